/*
 * Turns mouse input into an on or off state and paints that state from borrowed image strips. A
 * press records its point and whether it hit the knob, a move after a knob press becomes a
 * captured drag, and the release settles the state, clears the press flags and posts the click.
 * The handlers only change fields and invalidate; DrawItem picks the pictures from those fields.
 * SetImages has to come before the first paint and before hit testing, since the knob's size sets
 * its resting place and its hit area.
 */
#include "recorder/RFSwitchButton.h"

#include "controls/DpiScale.h"
#include "platform/mfc/DC.h"

#include <algorithm>

namespace recorder {
namespace {

int X1() {
    return CDpiScale::ScaleX(1);
}

// An image of w x h centred in W x H, never stretched.
CPoint Centred(const CRect& r, int w, int h) {
    // An odd spare pixel goes to the right or bottom: 51 in 60 leaves 9, of which 4 lie on the
    // left. A larger image gets a negative offset and spills over both sides.
    return CPoint(r.left + (r.Width() - w) / 2, r.top + (r.Height() - h) / 2);
}

} // namespace

BEGIN_MESSAGE_MAP(CRFSwitchButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_ERASEBKGND()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CRFSwitchButton::CRFSwitchButton() = default;
CRFSwitchButton::~CRFSwitchButton() = default;

void CRFSwitchButton::PreSubclassWindow() {
    MakeOwnerDrawButton(*this);
    CButton::PreSubclassWindow();
}

void CRFSwitchButton::SetImages(HBITMAP offBitmap, CSize offSize, int offFrames, int offSideBySide,
                                COLORREF background, HBITMAP onTrack, CSize onTrackSize,
                                HBITMAP knob, CSize knobSize, int knobFrames, int knobSideBySide) {
    m_off = StripImage{offBitmap, offSize, offFrames, offSideBySide};
    m_background = background;
    // The track is a single frame, so a disabled switch that is on differs only in its knob.
    m_onTrack = StripImage{onTrack, onTrackSize, 1, 1};
    m_knob = StripImage{knob, knobSize, knobFrames, knobSideBySide};
}

int CRFSwitchButton::KnobRightRest() const {
    CRect client;
    GetClientRect(&client);
    return client.right - m_knob.size.cx - X1();
}

void CRFSwitchButton::SetState(int state) {
    if (state == m_state)
        return;
    m_state = state;
    // Needs the window and the knob's size, as the right rest is measured from the client area.
    m_knobPosition = state == kStateOn ? KnobRightRest() : 0;
    m_dragging = 0;
    m_pressedOnKnob = 0;
    Invalidate(TRUE);
}

int CRFSwitchButton::KnobLeft() const {
    CRect client;
    GetClientRect(&client);
    return m_state == kStateOn ? KnobRightRest() : client.left + X1();
}

bool CRFSwitchButton::OnKnob(CPoint p) const {
    const int left = KnobLeft();
    const int top = X1();
    // Measured from the resting place of the stored state, not from m_knobPosition. Both edges
    // count as hits.
    return left <= p.x && p.x <= left + m_knob.size.cx && top <= p.y && p.y <= top + m_knob.size.cy;
}

void CRFSwitchButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* screen = CDC::FromHandle(dis->hDC);
    CMemoryPaint paint(*screen, CRect(dis->rcItem));
    CDC& dc = paint.dc();
    const CRect r = paint.Rect();
    dc.FillSolidRect(r, m_background);
    const int x1 = X1();
    auto drawOff = [&](int frame) {
        const CPoint at = Centred(r, m_off.FrameWidth(), m_off.FrameHeight());
        m_off.DrawFrame(dc, frame, at.x, at.y, m_blend);
    };
    auto drawOn = [&](int knobFrame, int knobLeft) {
        const CPoint at = Centred(r, m_onTrack.size.cx, m_onTrack.size.cy);
        m_onTrack.DrawFrame(dc, 0, at.x, at.y, m_blend);
        m_knob.DrawFrame(dc, knobFrame, knobLeft, x1, m_blend);
    };
    const int knobAtRight = r.right - m_knob.FrameWidth() - x1;
    // The order matters: disabled states come first, then a resting on state. What remains is a
    // drag from either state or an off switch, which shows the on track while the knob is hovered.
    if (!m_enabled && m_state == kStateOff)
        drawOff(1);
    else if (!m_enabled && m_state == kStateOn)
        drawOn(1, knobAtRight);
    else if (m_state == kStateOn && !m_dragging)
        drawOn(0, knobAtRight);
    else if (m_hovering || m_dragging)
        drawOn(0, m_knobPosition);
    else
        drawOff(0);
    paint.Flush();
}

void CRFSwitchButton::OnLButtonDown(UINT, CPoint point) {
    SetFocus();
    if (!m_enabled)
        return;
    // The base handler is not called, so the button's own press tracking does not start;
    // OnLButtonUp posts the click instead.
    m_pressed = 1;
    m_pressPoint = point;
    m_pressedOnKnob = OnKnob(point) ? 1 : 0;
    Invalidate(TRUE);
}

void CRFSwitchButton::OnMouseMove(UINT flags, CPoint point) {
    if (!m_enabled)
        return;
    // A leave request is used up once WM_MOUSELEAVE arrives, so OnMouseLeave sets this flag again
    // and the next move renews the request.
    if (m_leaveTracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 50};
        if (::TrackMouseEvent(&track))
            m_leaveTracking = 0;
    }
    if (m_pressedOnKnob) {
        if (point.x != m_pressPoint.x) {
            m_dragging = 1;
            // With the capture, moves and the release still arrive when the pointer is outside the
            // button.
            SetCapture();
            CRect client;
            GetClientRect(&client);
            // The state does not change during a drag, so the offset is taken from a fixed start
            // and does not build up. With a client width of 60, a knob of 20 and X1() of 1, a
            // press at 10 moved to 25 gives 1 + 15 = 16, and a move to 60 gives 51, held at 39.
            // The std::max keeps the upper bound from falling below the lower one, which
            // std::clamp does not allow.
            m_knobPosition = std::clamp(
                KnobLeft() + (point.x - m_pressPoint.x), static_cast<int>(client.left) + X1(),
                std::max(static_cast<int>(client.left) + X1(), KnobRightRest()));
            Invalidate(TRUE);
        }
        CButton::OnMouseMove(flags, point);
        return;
    }
    m_hovering = OnKnob(point) ? 1 : 0;
    Invalidate(TRUE);
    CButton::OnMouseMove(flags, point);
}

void CRFSwitchButton::OnMouseLeave() {
    if (!m_enabled)
        return;
    m_hovering = 0;
    m_leaveTracking = 1;
    Invalidate(TRUE);
    UpdateWindow();
}

void CRFSwitchButton::OnLButtonUp(UINT flags, CPoint point) {
    if (!m_enabled)
        return;
    CRect client;
    GetClientRect(&client);
    // After a drag the half decides: in a width of 60, 31 is on and 30 is off. The state may end
    // as it began, and the click is still posted.
    if (m_dragging)
        m_state = point.x > client.Width() / 2 ? kStateOn : kStateOff;
    else
        m_state = m_state == kStateOff ? kStateOn : kStateOff;
    m_knobPosition = m_state == kStateOff ? 0 : KnobRightRest();
    const int wasPressed = m_pressed;
    m_pressed = m_dragging = m_pressedOnKnob = 0;
    if (wasPressed) {
        Invalidate(TRUE);
        PostButtonClick(*this);
    }
    ReleaseCapture();
    CButton::OnLButtonUp(flags, point);
}

BOOL CRFSwitchButton::OnEraseBkgnd(CDC*) {
    // DrawItem fills the whole item with m_background, so erasing first would only add flicker.
    return TRUE;
}

BOOL CRFSwitchButton::PreTranslateMessage(MSG* msg) {
    // The message map has no double-click entry, so the second press of a fast pair has to be
    // rewritten to reach OnLButtonDown.
    if (msg && msg->hwnd == m_hWnd)
        RewriteDoubleClick(msg);
    return CButton::PreTranslateMessage(msg);
}

} // namespace recorder
