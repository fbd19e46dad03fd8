/*
 * Drives the main frame's one tip window from a button's hover and leave, doing nothing when that
 * window is missing and answering 1 in either case.
 */
#include "library/HoveredControlTip.h"

#include "document/AppServices.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/Wnd.h"
#include "settings/TipWindowText.h"

namespace {
// The tool buttons' tips: shown after a short rest, for five seconds.
constexpr int kTipDelayMs = 500;
constexpr int kTipShownMs = 5000;
} // namespace

LRESULT ShowHoveredControlTip(const CWnd* control) {
    CTipWindow* tip = GetMainFrameTipWindow();
    if (!tip || !control || !control->GetSafeHwnd())
        return 1;
    CRect rect;
    // The rectangle is in screen coordinates, so its corner goes to the tip without conversion.
    control->GetWindowRect(&rect);
    CString text;
    control->GetWindowText(text);
    ShowTipWindowText(tip, POINT{rect.right, rect.bottom}, text, L"", kTipDelayMs, kTipShownMs, 0);
    return 1;
}

LRESULT HideHoveredControlTip() {
    CTipWindow* tip = GetMainFrameTipWindow();
    // A tip that is not visible is left alone.
    if (tip && tip->IsWindowVisible())
        HideTipWindowText(tip);
    return 1;
}
