/*
 * Paints a progress bar in layers, background, track and fill, with FilledRight turning the
 * control's position into the fill's right edge.
 */
#include "controls/RFRoundProgress.h"

#include "controls/DpiScale.h"
#include "platform/mfc/DC.h"

int CRFRoundProgress::FilledRight() const {
    // PBM_GETRANGE returns the low limit for TRUE and the high limit for FALSE.
    const int minimum = static_cast<int>(::SendMessage(m_hWnd, PBM_GETRANGE, TRUE, 0));
    const int maximum = static_cast<int>(::SendMessage(m_hWnd, PBM_GETRANGE, FALSE, 0));
    if (maximum == minimum)
        return 0;
    CRect client;
    GetClientRect(&client);
    // Doubles keep the product from overflowing an int. Position 30 in a range of 0 to 120, 200
    // pixels wide, gives 50.
    return static_cast<int>(static_cast<double>(GetPos()) * client.Width() /
                            (static_cast<double>(maximum) - minimum));
}

void CRFRoundProgress::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    const int ex = CDpiScale::ScaleX(15);
    const int ey = CDpiScale::ScaleY(15);
    dc.SetBkMode(TRANSPARENT);
    CGdiObject* oldPen = dc.SelectStockObject(NULL_PEN);
    // Shows in the corners that the rounded track leaves uncovered.
    dc.FillSolidRect(&r, m_backgroundColor);
    CBrush track(m_trackColor);
    CBrush* oldBrush = dc.SelectObject(&track);
    dc.RoundRect(r.left, r.top, r.right, r.bottom, ex, ey);
    CBrush fill(m_fillColor);
    dc.SelectObject(&fill);
    dc.RoundRect(r.left, r.top, FilledRight(), r.bottom, ex, ey);
    // Takes the fill brush out before both local brushes are destroyed.
    dc.SelectObject(oldBrush);
    if (oldPen)
        dc.SelectObject(oldPen->GetSafeHandle());
}
