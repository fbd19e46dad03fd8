/*
 * Runs a modal box whose look and buttons come from members the caller sets before starting it.
 * DoDataExchange binds seven template buttons, OnInitDialog hides those outside the button set,
 * creates the optional check box and then resizes the window, and the resulting OnSize runs
 * Layout. Layout computes the icon rectangle that OnPaint draws into and right-aligns the shown
 * buttons. A click or Enter on a button ends the dialog with that button's code, while a Cancel
 * click and other commands go on to the base class.
 */
#include "settings/CustomMsgBox.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinGdi.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// The index of an entry is also the index of its control in m_buttons. Binding, captions,
// visibility and ButtonOf rely on this, so a new entry needs both array sizes raised together.
const std::array<CCustomMsgBox::ButtonEntry, 7> CCustomMsgBox::kButtons{{
    {IDOK, L"IDS_APP_OK", L"OK"},
    {IDCANCEL, L"IDS_APP_CANCEL", L"Cancel"},
    {IDYES, L"IDS_YES", L"Yes"},
    {IDNO, L"IDS_NO", L"No"},
    {IDRETRY, L"IDS_RETRY", L"Retry"},
    {IDABORT, L"IDS_ABORT", L"Abort"},
    {IDIGNORE, L"IDS_IGNORE", L"Ignore"},
}};

// The brush is made once and kept for the life of the box, because OnCtlColor hands it out on each
// button paint and the system does not free it.
CCustomMsgBox::CCustomMsgBox(CWnd* parent)
    : CCustomBaseDlg(IDD, parent), m_hCheckBrush(::CreateSolidBrush(CUITheme::GetColor086())) {}

CCustomMsgBox::~CCustomMsgBox() {
    if (m_hCheckBrush)
        ::DeleteObject(m_hCheckBrush);
}

// A class other than 1 or 2 gets the lowest height, 180 before scaling.
CSize CCustomMsgBox::SizeOfClass(int sizeClass) {
    const int height = sizeClass == 2 ? 270 : sizeClass == 1 ? 230 : 180;
    return CSize(CDpiScale::ScaleX(450), CDpiScale::ScaleY(height));
}

std::vector<int> CCustomMsgBox::CodesOf(int buttonSet) {
    switch (buttonSet) {
    case kOK:
        return {IDOK};
    case kOKCancel:
        return {IDOK, IDCANCEL};
    case kYesNo:
        return {IDYES, IDNO};
    case kYesNoCancel:
        return {IDYES, IDNO, IDCANCEL};
    case kAbortRetryIgnore:
        return {IDABORT, IDRETRY, IDIGNORE};
    case kRetryCancel:
        return {IDRETRY, IDCANCEL};
    // The empty answer makes OnInitDialog show OK alone, and Layout then moves no button.
    default:
        return {};
    }
}

// Null also serves as an answer: OnCommand uses it to tell the result buttons from other controls.
CThemedButton* CCustomMsgBox::ButtonOf(int code) {
    for (size_t i = 0; i < kButtons.size(); ++i)
        if (kButtons[i].code == code)
            return &m_buttons[i];
    return nullptr;
}

void CCustomMsgBox::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, kTextId, m_text);
    for (size_t i = 0; i < kButtons.size(); ++i)
        DDX_Control(dx, kButtons[i].code, m_buttons[i]);
}

// The order matters. The base class and the data exchange come first, the check box must exist
// before the final MoveWindow, and that move triggers the layout.
BOOL CCustomMsgBox::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    // The base class paints the window text as the title, so the caption needs no drawing here.
    SetWindowText(m_strCaption);
    const auto language = GetMultiLanguage();

    m_text.SetText(m_strText);
    m_text.SetBkColor(CUITheme::GetColor086());
    m_text.SetTextColors(CUITheme::GetColor089(), RGB(0xFF, 0xFF, 0xFF));
    m_text.SetFont(CUITheme::FontArial15);
    // The template's icon control stays hidden because OnPaint draws the picture itself at
    // m_rcIcon.
    if (CWnd* placeholder = GetDlgItem(kIconPlaceholderId))
        placeholder->ShowWindow(SW_HIDE);

    const std::vector<int> shown = CodesOf(m_nButtonSet);
    for (size_t i = 0; i < kButtons.size(); ++i) {
        const bool show =
            shown.empty() ? kButtons[i].code == IDOK
                          : std::find(shown.begin(), shown.end(), kButtons[i].code) != shown.end();
        m_buttons[i].ShowWindow(show ? SW_SHOW : SW_HIDE);
    }

    if (m_bShowAgainOption) {
        const CString text =
            L" " + language->GetString(L"CommonDialog", L"IDS_COMMON_DLG_DONOT_SHOW_AGAIN",
                                       L"Do not show again.");
        // The empty rectangle is only a start; Layout gives the box its place and size.
        m_chkShowAgain.Create(text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                              CRect(0, 0, 0, 0), this, kShowAgainId);
        m_chkShowAgain.SetTheme(CThemedButton::kDarkTheme);
        m_chkShowAgain.SetButtonStyle(BS_AUTOCHECKBOX, TRUE);
        m_chkShowAgain.SetFont(CUITheme::FontArial15);
        m_chkShowAgain.SetChecked(FALSE);
    }

    for (size_t i = 0; i < kButtons.size(); ++i) {
        CThemedButton& button = m_buttons[i];
        button.SetWindowText(language->GetString(L"Common", kButtons[i].key, kButtons[i].english));
        button.SetTheme(CThemedButton::kDarkTheme);
        button.SetChecked(FALSE);
        button.Invalidate();
    }

    // Kept last: the size change reaches OnSize, and Layout does nothing while the text control or
    // a requested check box has no window.
    const CSize size = SizeOfClass(m_nSizeClass);
    MoveWindow(0, 0, size.cx, size.cy, TRUE);
    CenterWindow();
    return TRUE;
}

void CCustomMsgBox::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    Layout(cx, cy);
}

void CCustomMsgBox::Layout(int cx, int cy) {
    // Size messages can arrive while the dialog is still being created, before its controls are
    // bound. Those are skipped, and the MoveWindow in OnInitDialog brings a later one.
    if (!m_text.GetSafeHwnd() || (m_bShowAgainOption && !m_chkShowAgain.GetSafeHwnd()))
        return;
    m_rcIcon.left = CDpiScale::ScaleX(20);
    m_rcIcon.top = CDpiScale::ScaleYByStep(kTitleHeight) + CDpiScale::ScaleY(15);
    m_rcIcon.right = m_rcIcon.left + CDpiScale::ScaleXByStep(64);
    m_rcIcon.bottom = m_rcIcon.top + CDpiScale::ScaleYByStep(64);

    const int margin = CDpiScale::ScaleX(20);
    const int gapY = CDpiScale::ScaleY(15);
    const int buttonHeight = CDpiScale::ScaleY(23);
    // With a scale of 1 and a client of 450 by 180, the icon spans x 20 to 84 and y 45 to 109. The
    // text then starts at (104, 54), is 326 wide and 73 high, and ends 20 from the right edge and
    // 15 above the buttons.
    m_text.MoveWindow(m_rcIcon.right + margin, m_rcIcon.bottom / 2,
                      cx - margin - margin - m_rcIcon.right,
                      cy - gapY - gapY - buttonHeight - m_rcIcon.bottom / 2, TRUE);

    CRect client;
    GetClientRect(&client);
    const int slotTop = client.bottom - gapY - buttonHeight;
    int right = client.right - margin;
    // Slots are filled from the right edge inwards. With a scale of 1 and a width of 450, slot 2
    // spans 354 to 430, slot 1 258 to 334 and slot 0 162 to 238.
    for (int i = 2; i >= 0; --i) {
        const int left = right - CDpiScale::ScaleX(76);
        m_slots[i] = CRect(left, slotTop, right, slotTop + buttonHeight);
        right = left - margin;
    }

    const std::vector<int> shown = CodesOf(m_nButtonSet);
    // Shorter sets use the rightmost slots: two buttons start at slot 1, one button at slot 2. An
    // empty set gives 3 and the loop below does not run. The subtraction needs sets of no more
    // than three codes.
    const size_t first = m_slots.size() - shown.size();
    // ButtonOf cannot return null here, since each code CodesOf gives is also in kButtons. A new
    // set must keep to that.
    for (size_t k = 0; k < shown.size(); ++k)
        ButtonOf(shown[k])->MoveWindow(&m_slots[first + k], TRUE);

    if (m_bShowAgainOption)
        m_chkShowAgain.MoveWindow(m_rcIcon.left, slotTop, CDpiScale::ScaleX(150), buttonHeight,
                                  TRUE);
}

void CCustomMsgBox::OnPaint() {
    CPaintDC dc(this);
    PaintFrame(&dc);
    if (!m_hIconBitmap)
        return;
    // Copied unstretched from its top-left corner; a picture smaller than the icon place is
    // drawn whole instead of asking for pixels it does not have.
    BITMAP info{};
    ::GetObject(m_hIconBitmap, sizeof info, &info);
    const int width = std::min<int>(m_rcIcon.Width(), info.bmWidth);
    const int height = std::min<int>(m_rcIcon.Height(), std::abs(info.bmHeight));
    // This also covers a failed GetObject, which leaves the zeroed sizes in place.
    if (width <= 0 || height <= 0)
        return;
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    const HGDIOBJ previous = memory.SelectObject(m_hIconBitmap);
    // The constant alpha of 255 leaves the blending to the alpha of each pixel, which is why the
    // bitmap must be premultiplied.
    dc.AlphaBlend(m_rcIcon.left, m_rcIcon.top, width, height, &memory, 0, 0, width, height,
                  BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    // The caller's bitmap is taken out again before the memory DC goes away, so it is free to be
    // selected elsewhere.
    memory.SelectObject(previous);
}

BOOL CCustomMsgBox::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // Each notification of the check box ends here, but only a click updates the answer the caller
    // reads after the dialog has closed.
    if (id == static_cast<int>(kShowAgainId)) {
        if (HIWORD(wParam) == BN_CLICKED)
            m_bDontShowAgain = m_chkShowAgain.GetCheck() == BST_CHECKED ? 1 : 0;
        return TRUE;
    }
    // IDCANCEL is left out on purpose of the test, so that the base class handles that command.
    if (HIWORD(wParam) == BN_CLICKED && id != IDCANCEL && ButtonOf(id)) {
        EndDialog(id);
        return TRUE;
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

BOOL CCustomMsgBox::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // Enter gives the code of the focused button, whichever it is. The null test matters
        // because a button without a window also reports a null handle and would otherwise match
        // when nothing has the focus.
        const HWND focus = ::GetFocus();
        for (size_t i = 0; i < kButtons.size(); ++i)
            if (focus && focus == m_buttons[i].GetSafeHwnd()) {
                EndDialog(kButtons[i].code);
                return TRUE;
            }
    }
    return CCustomBaseDlg::PreTranslateMessage(msg);
}

// The check box label is drawn on the same colour as the brush, so no differing patch shows behind
// its text.
HBRUSH CCustomMsgBox::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_BTN) {
        dc->SetBkColor(CUITheme::GetColor086());
        dc->SetTextColor(CUITheme::GetColor089());
        return m_hCheckBrush;
    }
    return CCustomBaseDlg::OnCtlColor(dc, wnd, ctlColor);
}
