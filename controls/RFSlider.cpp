/*
 * Paints a slider from three bitmaps and turns a mouse drag into positions of the underlying
 * trackbar. SetSkin has to come before window creation, where OnCreate turns the orientation into
 * a style, and before OnSize, which lays out m_channelRect from the sizes. SetPosition stores the
 * value in the trackbar and has PlaceThumb derive m_thumbRect from the channel, so it belongs
 * after sizing. A drag goes through FollowPoint to the same SetPosition, and OnPaint works from
 * the position and the two rectangles.
 */
#include "controls/RFSlider.h"

#include <algorithm>

void CRFSlider::SetSkin(COLORREF backgroundColor, HBITMAP filledImage, HBITMAP emptyImage,
                        HBITMAP thumbImage, CSize thumbSize, CSize channelSize, BOOL horizontal) {
    m_backgroundColor = backgroundColor;
    m_filledImage = filledImage;
    m_emptyImage = emptyImage;
    m_thumbImage = thumbImage;
    m_thumbSize = thumbSize;
    m_channelSize = channelSize;
    m_horizontal = horizontal;
}

int CRFSlider::OnCreate(LPCREATESTRUCT cs) {
    if (m_horizontal)
        ModifyStyle(TBS_VERT, 0);
    else
        ModifyStyle(0, TBS_VERT);
    return CSliderCtrl::OnCreate(cs);
}

void CRFSlider::OnSize(UINT type, int cx, int cy) {
    CSliderCtrl::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    const int h = client.Height();
    int x = 0;
    int y = 0;
    if (m_horizontal) {
        // A channel that fits together with the thumb is centred; otherwise it starts half a thumb
        // in, so that a thumb at offset 0 still begins at the window edge. With a channel of 200
        // and a thumb of 20, width 240 gives x = 20 and width 210 gives x = 10.
        x = (m_channelSize.cx + m_thumbSize.cx > w ? m_thumbSize.cx : w - m_channelSize.cx) / 2;
        y = (h - m_channelSize.cy) / 2;
    } else {
        x = (w - m_channelSize.cx) / 2;
        y = h >= m_channelSize.cy + m_thumbSize.cy ? (h - m_channelSize.cy) / 2
                                                   : m_thumbSize.cy / 2;
    }
    m_channelRect = CRect(x, y, x + m_channelSize.cx, y + m_channelSize.cy);
    Invalidate();
    UpdateWindow();
}

int CRFSlider::ChannelLength() const {
    return m_horizontal ? m_channelRect.Width() : m_channelRect.Height();
}

void CRFSlider::SetPosition(int position) {
    int minimum = 0;
    int maximum = 0;
    GetRange(minimum, maximum);
    position = std::max(minimum, std::min(position, maximum));
    SendMessage(TBM_SETPOS, TRUE, position);
    // An empty range has no length to divide: the thumb stays at the channel start.
    PlaceThumb(position);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
}

void CRFSlider::PlaceThumb(int position) {
    int minimum = 0;
    int maximum = 0;
    GetRange(minimum, maximum);
    const long long span = static_cast<long long>(maximum) - minimum;
    // The product is formed in 64 bits because position times length can exceed an int. For a
    // range of 0 to 100 on a channel of 200, position 50 gives offset 100, and the thumb's middle
    // is put there.
    int offset =
        span ? static_cast<int>(static_cast<long long>(position) * ChannelLength() / span) : 0;
    if (offset < 0)
        offset = 0;
    CRect client;
    GetClientRect(&client);
    int left = 0;
    int top = 0;
    if (m_horizontal) {
        left = m_channelRect.left + offset - m_thumbSize.cx / 2;
        top = (client.Height() - m_thumbSize.cy) / 2;
    } else {
        left = (client.Width() - m_thumbSize.cx) / 2;
        top = m_channelRect.top + offset - m_thumbSize.cy / 2;
    }
    m_thumbRect = CRect(left, top, left + m_thumbSize.cx, top + m_thumbSize.cy);
}

bool CRFSlider::FollowPoint(CPoint point) {
    int minimum = 0;
    int maximum = 0;
    GetRange(minimum, maximum);
    const int length = ChannelLength();
    const int along = m_horizontal ? point.x - m_channelRect.left : point.y - m_channelRect.top;
    // A slider without a channel yet maps every point to the range start.
    const long long span = static_cast<long long>(maximum) - minimum;
    // With a range of 0 to 100, a point 50 pixels into a channel of 200 gives 25. A captured mouse
    // can be beyond either end; SetPosition clamps the result.
    const int position = length > 0 ? static_cast<int>(minimum + span * along / length) : minimum;
    if (position == GetPos())
        return false;
    SetPosition(position);
    return true;
}

int CRFSlider::FilledLength() const {
    int minimum = 0;
    int maximum = 0;
    GetRange(minimum, maximum);
    if (maximum == 0)
        return 0;
    // Dividing as double keeps the fraction: a channel of 50 and a maximum of 100 at position 80
    // fill 40 pixels, where integer division would give 0.
    return static_cast<int>(static_cast<double>(ChannelLength()) / maximum * GetPos());
}

void CRFSlider::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    dc.FillSolidRect(paint.Rect(), m_backgroundColor);
    const int f = FilledLength();
    const CRect& ch = m_channelRect;
    const StripImage filled{m_filledImage, m_channelSize, 1, 1};
    const StripImage empty{m_emptyImage, m_channelSize, 1, 1};
    if (m_horizontal) {
        filled.DrawPart(dc, CRect(ch.left, ch.top, ch.left + f, ch.bottom),
                        CRect(0, 0, f, ch.Height()), m_blend);
        empty.DrawPart(dc, CRect(ch.left + f, ch.top, ch.right, ch.bottom),
                       CRect(f, 0, ch.Width(), ch.Height()), m_blend);
    } else {
        filled.DrawPart(dc, CRect(ch.left, ch.top, ch.right, ch.top + f),
                        CRect(0, 0, ch.Width(), f), m_blend);
        empty.DrawPart(dc, CRect(ch.left, ch.top + f, ch.right, ch.bottom),
                       CRect(0, f, ch.Width(), ch.Height()), m_blend);
    }
    const StripImage thumb{m_thumbImage, m_thumbSize, 1, 1};
    thumb.DrawPart(dc, m_thumbRect, CRect(0, 0, m_thumbSize.cx, m_thumbSize.cy), m_blend);
    paint.Flush();
}

// The base class is not called, since the trackbar would start its own tracking. The press alone
// moves nothing; the capture keeps moves and the release coming when the pointer leaves the
// window.
void CRFSlider::OnLButtonDown(UINT, CPoint) {
    if (!m_dragging) {
        m_dragging = 1;
        SetCapture();
    }
}

void CRFSlider::OnMouseMove(UINT, CPoint point) {
    if (m_dragging && FollowPoint(point))
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_RFSLIDER_POSITION, static_cast<WPARAM>(GetPos()), 0);
}

void CRFSlider::OnLButtonUp(UINT, CPoint point) {
    if (!m_dragging)
        return;
    m_dragging = 0;
    ::ReleaseCapture();
    FollowPoint(point);
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_RFSLIDER_POSITION, static_cast<WPARAM>(GetPos()), 0);
}

// Returning TRUE stops the wheel message before dispatch, so the trackbar cannot act on it.
BOOL CRFSlider::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_MOUSEWHEEL)
        return TRUE;
    return CSliderCtrl::PreTranslateMessage(msg);
}
