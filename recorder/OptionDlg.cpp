/*
 * Builds an options dialog from a page list and child dialogs that share one rectangle, with one
 * page shown at a time. OnInitDialog makes the list and the pages and then resizes the window,
 * which lays everything out; ShowPage swaps the visible page and keeps the list's selection in
 * step. OK is a chain that can stop early: the hotkeys are tried, the general page may refuse, and
 * only then do the other pages write, the application reloads its hotkeys and the dialog closes.
 * The pages are members, and m_pages points to them by index so that loops can treat them alike.
 */
#include "recorder/OptionDlg.h"

#include "controls/DpiScale.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/HotKey.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "recorder/KestraCaptureApp.h"
#include "recorder/LangText.h"
#include "recorder/MyMessageBox.h"
#include "recorder/RecorderHotkeys.h"

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"Options";
constexpr wchar_t kHotkeySection[] = L"HotKeyOptionDlg";
// The page templates by page index.
constexpr std::array<UINT, COptionDlg::kPageCount> kPageTemplates{135, 167, 171, 169,
                                                                  175, 177, 179};

int X(int n) {
    return CDpiScale::ScaleX(n);
}
int Y(int n) {
    return CDpiScale::ScaleY(n);
}

} // namespace

COptionDlg::COptionDlg(CWnd* parent) : CCustomBaseDlg(IDD, parent) {
    // Each slot must match the template at the same index of kPageTemplates. The caption page,
    // index 2, is made from template 171 and the watermark page, index 3, from 169, so the numbers
    // do not simply rise with the index.
    m_pages[kGeneralPage] = &m_generalPage;
    m_pages[kTimeStampPage] = &m_timeStampPage;
    m_pages[kCaptionPage] = &m_captionPage;
    m_pages[kWatermarkPage] = &m_watermarkPage;
    m_pages[kInputPage] = &m_inputPage;
    m_pages[kHotkeyPage] = &m_hotkeyPage;
    m_pages[kWebcamPage] = &m_webcamPage;
}

COptionDlg::~COptionDlg() = default;

void COptionDlg::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, kOkId, m_okButton);
    DDX_Control(dx, kCancelId, m_cancelButton);
    DDX_Control(dx, kResetId, m_resetButton);
}

BOOL COptionDlg::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    SetWindowText(LoadLangIniString(kSection, L"IDS_STATIC_OPTION_TITLE", L"Options"));
    InitButtons();
    // Comes after InitButtons, because the size message from this call triggers the layout, which
    // does nothing until the buttons and the general page have windows.
    MoveWindow(0, 0, X(546), Y(483), TRUE);
    CenterWindow();
    return TRUE;
}

void COptionDlg::InitButtons() {
    m_resetButton.SetWindowText(
        LoadLangIniString(kSection, L"IDS_STATIC_OPTION_RESET", L"Reset to Default"));
    m_okButton.SetWindowText(LoadLangIniString(kSection, L"IDS_STATIC_OPTION_OK", L"OK"));
    m_cancelButton.SetWindowText(
        LoadLangIniString(kSection, L"IDS_STATIC_OPTION_CANCEL", L"Cancel"));
    for (CThemedButton* button : {&m_resetButton, &m_okButton, &m_cancelButton}) {
        button->SetTheme(CThemedButton::kDarkTheme);
        button->Invalidate();
    }
    // The dialog offers no reset.
    m_resetButton.ShowWindow(SW_HIDE);

    // If the list cannot be made the dialog still opens, and the layout skips it.
    if (m_treePane.Create(this)) {
        m_treePane.SetOwner(this);
        if (CKestraCaptureApp* app = GetKestraCaptureApp())
            m_treePane.TaskPanel().SetFont(&app->GetNormalFont());
    }

    for (int index = 0; index < kPageCount; ++index) {
        CDialog* page = m_pages[static_cast<size_t>(index)];
        if (!page)
            continue;
        // A page that fails here keeps a null window handle, which the layout and ShowPage test
        // before they use it.
        if (!page->Create(kPageTemplates[static_cast<size_t>(index)], this)) {
            LogError("recorder", "options dialog: page %u could not be made",
                     kPageTemplates[static_cast<size_t>(index)]);
            continue;
        }
        page->ShowWindow(index == kGeneralPage ? SW_SHOW : SW_HIDE);
    }
}

void COptionDlg::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    LayoutControls();
}

void COptionDlg::LayoutControls() {
    // Size messages also arrive while the dialog is being built. The general page is the first
    // page made, so the pages after it are tested one by one below.
    if (!m_okButton.GetSafeHwnd() || !m_cancelButton.GetSafeHwnd() ||
        !m_resetButton.GetSafeHwnd() || !m_generalPage.GetSafeHwnd())
        return;
    CRect r;
    GetClientRect(&r);
    // For an unscaled client area of 546 by 483 the button row starts at 440, Cancel at 460 and OK
    // at 373.
    const int b = r.bottom - Y(20) - Y(23);
    m_resetButton.MoveWindow(r.left + X(11), b, X(75) + X(15), Y(23), TRUE);
    m_cancelButton.MoveWindow(r.right - X(11) - X(75), b, X(75), Y(23), TRUE);
    m_okButton.MoveWindow(r.right - X(11) - X(75) - X(12) - X(75), b, X(75), Y(23), TRUE);
    // The title height is scaled by steps, unlike the other lengths here, so it cannot be merged
    // into a Y() sum.
    const int title = CDpiScale::ScaleYByStep(kTitleHeight);
    if (m_treePane.GetSafeHwnd()) {
        const int top = r.top + title + Y(20);
        m_treePane.MoveWindow(r.left + X(11), top, X(160), b - Y(20) - top, TRUE);
    }
    // Unscaled this is 178: the margin of 11, the list's 160 and a gap of 7. In a client area 546
    // wide the pages are then 361 wide.
    const int x = r.left + X(11) + X(160) + X(7);
    const int y = r.top + title + Y(11);
    for (CDialog* page : m_pages)
        if (page && page->GetSafeHwnd())
            page->MoveWindow(x, y, r.right - X(7) - x, b - Y(4) - y, TRUE);
}

void COptionDlg::ShowPage(int index) {
    if (index < 0 || index >= kPageCount)
        return;
    CDialog* shown = m_pages[static_cast<size_t>(index)];
    // IsWindowVisible is also false while the dialog itself is hidden, so before it appears a call
    // for the current page runs through all the steps again.
    if (shown && shown->GetSafeHwnd() && shown->IsWindowVisible())
        return;
    // The pages lie on top of each other, so the old one is hidden before the new one is shown.
    for (CDialog* page : m_pages)
        if (page && page != shown && page->GetSafeHwnd())
            page->ShowWindow(SW_HIDE);
    if (shown && shown->GetSafeHwnd())
        shown->ShowWindow(SW_SHOW);
    m_treePane.TaskPanel().SelectOnly(index);
}

void COptionDlg::OnPaint() {
    CPaintDC dc(this);
    PaintFrame(this, &dc);
}

BOOL COptionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        // The buttons have ids of their own instead of IDOK and IDCANCEL, so the IDOK command that
        // Enter can produce in a field matches no case here and does not apply the pages.
        switch (LOWORD(wParam)) {
        case kOkId:
            OnOkButton();
            return TRUE;
        case kCancelId:
            OnCloseButton();
            return TRUE;
        case kResetId:
            return TRUE;
        default:
            break;
        }
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

void COptionDlg::OnOkButton() {
    // The hotkeys are tested before any page writes, so that a refused OK leaves every group as
    // it was and Cancel still cancels.
    if (!TestHotkeys())
        return;
    // The one page whose result can stop the OK. It writes first, so a refusal leaves the other
    // pages' options untouched.
    if (!m_generalPage.ApplyToOptions())
        return;
    m_timeStampPage.ApplyToOptions();
    m_captionPage.ApplyToOptions();
    m_watermarkPage.ApplyToOptions();
    m_hotkeyPage.ApplyToOptions();
    m_inputPage.ApplyToOptions();
    m_webcamPage.ApplyToOptions();
    // Follows the hotkey page's write, because the trial in TestHotkeys released both keys again
    // and left nothing registered.
    if (CKestraCaptureApp* app = GetKestraCaptureApp())
        app->LoadHotkeys();
    // CDialog is named outright: this class's own OnOK is empty and would leave the dialog open.
    CDialog::OnOK();
}

BOOL COptionDlg::TestHotkeys() {
    // Indexed by the hotkey constants, so kHotkeyStart has to be 0 and kHotkeySave 1.
    const int ids[2] = {kHotkeyIdStart, kHotkeyIdSave};
    for (int which : {kHotkeyStart, kHotkeySave}) {
        const CHotkeyDlg::Shown hotkey = m_hotkeyPage.ShownHotkey(which);
        UINT virtualKey = 0;
        int hasKey = 0;
        DecodeHotkeyKey(hotkey.key, virtualKey, hasKey);
        const int code = HotkeyModifierCode(hotkey.ctrl, hotkey.shift, hotkey.alt);
        // On a failure nothing stays registered, since a hotkey that passed earlier in the loop
        // was released at once.
        if (!RegisterRecorderHotKey(GetSafeHwnd(), ids[which], hasKey, code, virtualKey)) {
            ReportHotkeyFailure(which, hotkey);
            return FALSE;
        }
        ::UnregisterHotKey(GetSafeHwnd(), ids[which]);
    }
    return TRUE;
}

void COptionDlg::ReportHotkeyFailure(int which, const CHotkeyDlg::Shown& hotkey) {
    CString text =
        which == kHotkeyStart
            ? LoadLangIniString(kHotkeySection, L"IDS_WARN_PAUSEHOTKEY_CONFLICT",
                                L"Start/Resume/Pause hotkey")
            : LoadLangIniString(kHotkeySection, L"IDS_WARN_SAVEHOTKEY_CONFLICT", L"Save hotkey");
    // With the English defaults, Ctrl, Shift and the key F9 give "(Ctrl +Shift +F9)".
    text += L" (";
    if (hotkey.ctrl)
        text += LoadLangIniString(kHotkeySection, L"IDS_STATIC_CTRL", L"Ctrl") + L" +";
    if (hotkey.shift)
        text += LoadLangIniString(kHotkeySection, L"IDS_STATIC_SHIFT", L"Shift") + L" +";
    if (hotkey.alt)
        text += LoadLangIniString(kHotkeySection, L"IDS_STATIC_ALT", L"Alt") + L" +";
    // The key text is in the display language, so "no key" is recognised by the same language
    // entry. The brackets then end after the last modifier, as in "(Ctrl +)".
    if (hotkey.key != LoadLangIniString(kHotkeySection, L"IDS_STATIC_HOTKEY_NONE", L"None"))
        text += hotkey.key;
    text += L")\n";
    text += LoadLangIniString(kHotkeySection, L"IDS_HOTKEY_REGISTERFAILED",
                              L"These hotkeys are registered to another program. Please change "
                              L"the default hotkeys.");
    CMyMessageBox box;
    box.UseApplicationImages();
    box.SetText(text);
    box.SetButtonsAndIcon(CMyMessageBox::kOk, CMyMessageBox::kWarningIcon);
    box.DoModal();
}

BOOL COptionDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        const HWND focus = ::GetFocus();
        // GetFocus gives null when no window of this thread has the focus, which would equal the
        // handle of a button not yet made; hence the null test.
        if (focus && focus == m_okButton.GetSafeHwnd()) {
            OnOkButton();
            return TRUE;
        }
        if (focus && focus == m_cancelButton.GetSafeHwnd()) {
            CDialog::OnCancel();
            return TRUE;
        }
    }
    return CCustomBaseDlg::PreTranslateMessage(msg);
}

} // namespace recorder
