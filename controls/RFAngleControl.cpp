/*
 * Turns mouse positions into a continuous angle in radians and paints it as a dial with an
 * arrowhead needle. A new angle or size is followed by UpdateNeedle, which computes the points
 * that DrawItem reads. Screen y grows downward, so y differences are negated to make angles grow
 * counter-clockwise from the right. A press stores the starting angle, and the release compares
 * with it to decide whether a finished change is posted.
 */
#include "controls/RFAngleControl.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"

#include <algorithm>
#include <cmath>

namespace {

// The angle within one turn; keeps the sign of the angle.
float WithinTurn(float angle) {
    // In degrees, 450 holds one whole turn and leaves 90, while -450 leaves -90.
    return angle - std::trunc(angle / CRFAngleControl::kTwoPi) * 2 * CRFAngleControl::kPi;
}

Gdiplus::Color Opaque(COLORREF c) {
    return Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace

CRFAngleControl::CRFAngleControl()
    : m_radius(CDpiScale::ScaleX(10)), m_headWidth(CDpiScale::ScaleX(6)),
      m_headLength(CDpiScale::ScaleY(5)) {}

float CRFAngleControl::GetAngle() const {
    return m_angle * 180 / kPi;
}

// Posts nothing to the parent, so a handler of the dial's messages can call it without starting a
// loop. Before the window exists, only the needle points are updated.
void CRFAngleControl::SetAngle(float degrees) {
    const float radians = degrees * kPi / 180;
    if (radians == m_angle)
        return;
    m_angle = radians;
    UpdateNeedle();
    if (GetSafeHwnd()) {
        Invalidate();
        UpdateWindow();
    }
}

// The new colours show at the next paint; nothing is invalidated here.
void CRFAngleControl::SetColors(COLORREF background, COLORREF dial, COLORREF needle) {
    m_backgroundColor = background;
    m_dialColor = dial;
    m_needleColor = needle;
}

void CRFAngleControl::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    MakeOwnerDrawButton(*this);
}

BOOL CRFAngleControl::PreTranslateMessage(MSG* msg) {
    RewriteDoubleClick(msg);
    return CButton::PreTranslateMessage(msg);
}

void CRFAngleControl::OnSize(UINT type, int cx, int cy) {
    CButton::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;
    m_centerX = client.Width() / 2;
    m_centerY = client.Height() / 2;
    // The radius may not exceed either half of the client: with radius 10, a 16 by 30 client gives
    // centre (8, 15) and radius 8.
    m_radius = std::min({m_radius, m_centerX, m_centerY});
    UpdateNeedle();
}

void CRFAngleControl::UpdateNeedle() {
    const float a = WithinTurn(m_angle);
    const float r = static_cast<float>(m_radius);
    m_needlePoints[0] = {m_centerX + static_cast<LONG>(std::trunc(std::cos(a) * r)),
                         m_centerY - static_cast<LONG>(std::trunc(std::sin(a) * r))};
    // The head's back corners lie h to each side of the needle at distance d from the centre. With
    // radius 10, width 6 and length 5, h is 3 and d is 5, so the corners are about 5.83 out and 31
    // degrees to either side.
    const int h = m_headWidth / 2;
    const int d = m_radius - m_headLength;
    const float b = std::atan2(static_cast<float>(h), static_cast<float>(d));
    const float s = std::sqrt(static_cast<float>(d * d + h * h));
    m_needlePoints[1] = {m_centerX + static_cast<LONG>(std::trunc(std::cos(a - b) * s)),
                         m_centerY - static_cast<LONG>(std::trunc(std::sin(a - b) * s))};
    m_needlePoints[2] = {m_centerX + static_cast<LONG>(std::trunc(std::cos(a + b) * s)),
                         m_centerY - static_cast<LONG>(std::trunc(std::sin(a + b) * s))};
}

void CRFAngleControl::TrackAngle(CPoint point) {
    // atan2 answers between -pi and pi, so negative results are lifted by a turn. A point on the
    // centre gives 0, which is to the right.
    float p = std::atan2(static_cast<float>(m_centerY - point.y),
                         static_cast<float>(point.x - m_centerX));
    if (p < 0)
        p += kTwoPi;
    float k = WithinTurn(m_angle);
    if (k < 0)
        k += kTwoPi;
    float e = std::fabs(k - p);
    if (e > kPi)
        e = kTwoPi - e;
    // In degrees, a needle at 350 and a mouse at 10 give e = 340, shortened to 20. As 10 is below
    // 350 - 180, the turn is counter-clockwise and the angle becomes 370, not 10. From 10 to 350
    // it goes clockwise to -10.
    const bool counterClockwise = k <= kPi ? (k <= p && p <= k + kPi) : (p < k - kPi || p > k);
    const float angle = counterClockwise ? m_angle + e : m_angle - e;
    if (angle == m_angle)
        return;
    m_angle = angle;
    UpdateNeedle();
    Invalidate();
    UpdateWindow();
}

void CRFAngleControl::Notify(UINT message) const {
    if (CWnd* parent = GetParent())
        parent->PostMessage(message, reinterpret_cast<WPARAM>(GetSafeHwnd()), 0);
}

void CRFAngleControl::OnLButtonDown(UINT, CPoint point) {
    m_angleAtPress = m_angle;
    SetCapture();
    // Posted before the turn, yet handled only after control returns to the message loop, when the
    // angle is already updated.
    Notify(WM_RFANGLE_CHANGING);
    TrackAngle(point);
}

void CRFAngleControl::OnMouseMove(UINT flags, CPoint point) {
    if (!(flags & MK_LBUTTON))
        return;
    TrackAngle(point);
    Notify(WM_RFANGLE_CHANGING);
}

void CRFAngleControl::OnLButtonUp(UINT, CPoint) {
    ::ReleaseCapture();
    // The press's own turn counts: a click that moved the needle is a finished change too.
    if (m_angle != m_angleAtPress)
        Notify(WM_RFANGLE_CHANGED);
}

void CRFAngleControl::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* target = CDC::FromHandle(dis->hDC);
    const CRect item(dis->rcItem);
    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(target) ||
        !bitmap.CreateCompatibleBitmap(target, item.Width(), item.Height()))
        return;
    CBitmap* previous = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, item.Width(), item.Height(), m_backgroundColor);
    {
        // The block ends the Graphics object before the blit, so that its drawing has reached the
        // bitmap.
        Gdiplus::Graphics g(memory.GetSafeHdc());
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        Gdiplus::SolidBrush dial(Opaque(m_dialColor));
        g.FillEllipse(&dial, m_centerX - m_radius, m_centerY - m_radius, 2 * m_radius,
                      2 * m_radius);
        Gdiplus::Pen needle(Opaque(m_needleColor), 1.0f);
        g.DrawLine(&needle, m_centerX, m_centerY, static_cast<INT>(m_needlePoints[0].x),
                   static_cast<INT>(m_needlePoints[0].y));
        Gdiplus::SolidBrush head(Opaque(m_needleColor));
        Gdiplus::Point points[3];
        for (int i = 0; i < 3; ++i)
            points[i] = Gdiplus::Point(m_needlePoints[i].x, m_needlePoints[i].y);
        g.FillPolygon(&head, points, 3);
    }
    target->BitBlt(item.left, item.top, item.Width(), item.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory DC, and GDI cannot delete a bitmap that is still
    // selected.
    memory.SelectObject(previous);
}
