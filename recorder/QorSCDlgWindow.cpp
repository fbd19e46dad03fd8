// The panel as a window: its system commands, keyboard filtering, hit testing, painting and
// icons.
#include "controls/DpiScale.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/ResourcePictures.h"
#include "recorder/GeneralOptions.h"
#include "recorder/OptionPage.h"
#include "recorder/Options.h"
#include "recorder/QorSCDlg.h"

namespace recorder {

namespace {

// A multiple of 16 survives the mask in OnSysCommand, which clears the low four bits because
// Windows uses them internally; 17 would be taken for 16.
constexpr UINT kAboutCommand = 16;
constexpr WPARAM kIconSmall = 0;
constexpr WPARAM kIconBig = 1;

} // namespace

LRESULT CQorSCDlg::OnSysCommand(WPARAM wParam, LPARAM) {
    const UINT command = static_cast<UINT>(wParam) & 0xFFF0;
    // Returning 0 without Default() is what holds off the screen saver or monitor power-down.
    // Outside a recording block stays 0, so both go ahead.
    if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) {
        int block = 0;
        if (m_recordState == kRecording)
            WithAppGroup<CGeneralOptions>(&COptions::GetGeneralOptions,
                                          [&](CGeneralOptions& g) { block = g.GetScreensaver(); });
        return block ? 0 : Default();
    }
    if (command == SC_MINIMIZE) {
        // Taken before Default() minimizes the window, because SC_RESTORE needs the on-screen
        // rectangle to tell whether the panel would come back over the region.
        GetWindowRect(&m_savedPanelRect);
        return Default();
    }
    if (command == kAboutCommand) {
        OnAbout();
        return 0;
    }
    if (command == SC_RESTORE) {
        EnumerateMonitors();
        const CRect region = m_regionWnd.GetSafeHwnd() ? m_regionWnd.GetRect() : CRect();
        CRect common;
        // Without a region window the region is empty, the intersection fails and the panel
        // returns to its old place. Both branches show the window themselves, so Default() is not
        // called.
        if (m_recordState != kRecording || !common.IntersectRect(&m_savedPanelRect, &region))
            ShowWindow(SW_RESTORE);
        else
            PlacePanelOutsideRegion();
        return 0;
    }
    return Default();
}

void CQorSCDlg::PlacePanelOutsideRegion() {
    const CSize size(CDpiScale::ScaleXByStep(691) + m_extraWidth,
                     CDpiScale::ScaleYByStep(m_expanded ? 410 : 125) + m_extraHeight);
    const CRect region = m_regionWnd.GetSafeHwnd() ? m_regionWnd.GetRect() : CRect();
    const std::optional<CPoint> place =
        FindPlaceOutsideRegion(MonitorList(), region, size, CDpiScale::ScaleYByStep(1));
    // Restored before the result is tested, so the panel comes back even when no place was found
    // and then keeps its former position.
    ShowWindow(SW_RESTORE);
    if (!place)
        return;
    MoveWindow(place->x, place->y, size.cx, size.cy, TRUE);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

BOOL CQorSCDlg::PreTranslateMessage(MSG* msg) {
    const HWND focus = ::GetFocus();
    const bool inSizeEdit =
        focus && (focus == m_widthEdit.GetSafeHwnd() || focus == m_heightEdit.GetSafeHwnd());
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return FALSE; // not to dialog navigation: Escape never closes the panel
    // Ctrl combinations arrive as control characters, such as 3 for Ctrl+C, and would fail the
    // digit test, so they are let through. GetKeyState is negative while a key is down.
    if (msg->message == WM_CHAR && inSizeEdit && GetKeyState(VK_CONTROL) >= 0) {
        const WPARAM c = msg->wParam;
        if (!((c >= L'0' && c <= L'9') || c == VK_BACK))
            return TRUE;
    }
    // Swallowing Tab on the record button and Shift+Tab on the width edit keeps the focus from
    // moving past these two ends.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        if (!shift && focus && focus == m_recordButton.GetSafeHwnd())
            return TRUE;
        if (shift && focus && focus == m_widthEdit.GetSafeHwnd())
            return TRUE;
    }
    // Enter applies the edit that has the focus and is swallowed wherever the focus is, so dialog
    // navigation cannot turn it into a press of the default button.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        if (focus && focus == m_widthEdit.GetSafeHwnd())
            OnWidthEdited();
        else if (focus && focus == m_heightEdit.GetSafeHwnd())
            OnHeightEdited();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CQorSCDlg::OnNcHitTest(CPoint screenPoint) {
    const LRESULT hit = CDialog::OnNcHitTest(screenPoint);
    return hit == HTBORDER ? HTCAPTION : hit;
}

void CQorSCDlg::OnLButtonDown(UINT flags, CPoint point) {
    // An edit that loses the focus applies its value.
    SetFocus();
    CDialog::OnLButtonDown(flags, point);
}

void CQorSCDlg::OnPaint() {
    // Tested before a CPaintDC exists: its constructor validates the update region, and the base
    // OnPaint would then find nothing to draw.
    if (!IsIconic() || !m_largeIcon) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const int cx = CDpiScale::ScaleX(32);
    const int cy = CDpiScale::ScaleY(32);
    DrawIconEx(dc.GetSafeHdc(), (client.Width() - cx + 1) / 2, (client.Height() - cy + 1) / 2,
               m_largeIcon, cx, cy, 0, nullptr, DI_NORMAL);
}

LRESULT CQorSCDlg::OnQueryDragIcon(WPARAM, LPARAM) {
    return reinterpret_cast<LRESULT>(m_icon);
}

LRESULT CQorSCDlg::OnGetIcon(WPARAM kind, LPARAM) {
    // Other kinds, and an icon that is null, fall through to the default handling.
    const HICON icon = kind == kIconSmall ? m_smallIcon : kind == kIconBig ? m_largeIcon : nullptr;
    return icon ? reinterpret_cast<LRESULT>(icon) : Default();
}

} // namespace recorder
