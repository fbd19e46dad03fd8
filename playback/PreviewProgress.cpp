/*
 * Draws a seek bar as stretched strip pictures. OnSize works out the channel rectangle from the
 * client area, and OnPaint divides it at the current position into a filled and a remaining part,
 * then puts the head over the join. Painting relies on the channel rectangle and on the picture
 * sizes held by the base class.
 */
#include "playback/PreviewProgress.h"

#include "controls/DpiScale.h"
#include "platform/mfc/DC.h"

void CPreviewProgress::OnSize(UINT type, int cx, int cy) {
    CSliderCtrl::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    const int top = (client.Height() - m_channelSize.cy) / 2;
    // Inset by half a head at both sides so that the head stays inside the window at either end:
    // with a 12-pixel head and a 212-pixel client the channel runs from 6 to 206.
    m_channelRect =
        CRect(m_thumbSize.cx / 2, top, client.Width() - m_thumbSize.cx / 2, top + m_channelSize.cy);
    PlaceThumb(GetPos());
    Invalidate();
    UpdateWindow();
}

void CPreviewProgress::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    dc.FillSolidRect(paint.Rect(), m_backgroundColor);
    int minimum = 0;
    int maximum = 0;
    GetRange(minimum, maximum);
    const int position = GetPos();
    const int bw = m_channelSize.cx;
    const int bh = m_channelSize.cy;
    const int left = m_channelRect.left;
    const int top = m_channelRect.top;
    const int right = m_channelRect.right;
    // An empty range has nothing filled.
    const int srcW = maximum > 0 ? int(double(bw) / maximum * position) : 0;
    // Two measures of the same share: srcW in the channel picture, fillW on screen. For a
    // 100-pixel picture, a 200-pixel channel, maximum 100 and position 25 they are 25 and 50.
    // Dividing as double keeps the fraction that integer division would drop.
    const int fillW = maximum > 0 ? int(double(right - left) / maximum * position) : 0;
    const int cap = CDpiScale::ScaleXByStep(4);
    const StripImage filled{m_filledImage, m_channelSize, 1, 1};
    const StripImage rest{m_emptyImage, m_channelSize, 1, 1};
    // A fill narrower than the cap has no room for cap and middle, so the matching slice of the
    // picture is drawn in one piece. Otherwise the first 4 source pixels form the cap and the
    // middle is stretched.
    if (fillW < cap) {
        filled.DrawPart(dc, CRect(left, top, left + fillW, top + bh), CRect(0, 0, srcW, bh),
                        m_blend);
    } else {
        filled.DrawPart(dc, CRect(left, top, left + cap, top + bh), CRect(0, 0, 4, bh), m_blend);
        filled.DrawPart(dc, CRect(left + cap, top, left + fillW, top + bh), CRect(4, 0, bw - 4, bh),
                        m_blend);
    }
    const int x = left + fillW;
    const int remW = right - fillW - left;
    // The mirror case: the remaining part keeps its cap at the right end, and when too short shows
    // the picture from srcW on.
    if (remW < cap) {
        rest.DrawPart(dc, CRect(x, top, x + remW, top + bh), CRect(srcW, 0, bw, bh), m_blend);
    } else {
        rest.DrawPart(dc, CRect(x, top, x + remW - cap, top + bh), CRect(4, 0, bw - 4, bh),
                      m_blend);
        rest.DrawPart(dc, CRect(x + remW - cap, top, x + remW, top + bh), CRect(bw - 4, 0, bw, bh),
                      m_blend);
    }
    const StripImage head{m_thumbImage, m_thumbSize, 1, 1};
    const int headTop = (client.Height() - m_thumbSize.cy) / 2;
    // The right edge is the left edge plus the full width, which keeps odd sizes exact: a 13-pixel
    // head goes from x - 6 to x + 7.
    head.DrawPart(dc,
                  CRect(x - m_thumbSize.cx / 2, headTop, x - m_thumbSize.cx / 2 + m_thumbSize.cx,
                        headTop + m_thumbSize.cy),
                  CRect(0, 0, m_thumbSize.cx, m_thumbSize.cy), m_blend);
    paint.Flush();
}
