/*
 * Shows a modal question with an editable field filled from the stored caption history, and ends
 * with IDOK once the text is stored or with IDCANCEL. Button clicks arrive through OnCommand and
 * the Enter key through PreTranslateMessage, and both lead to the same handlers. The frame, title
 * and close button come from CCustomBaseDlg, while the look of the field and the order of the
 * history come from the helpers of the caption page.
 */
#include "recorder/CaptionPromptDlg.h"

#include "controls/DpiScale.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinUser.h"
#include "recorder/CaptionDlg.h"
#include "recorder/CaptionPromptOptionDlg.h"
#include "recorder/LangText.h"

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"CaptionPromptDlg";

int X(int n) {
    return CDpiScale::ScaleX(n);
}
int Y(int n) {
    return CDpiScale::ScaleY(n);
}

} // namespace

CCaptionPromptDlg::CCaptionPromptDlg(CWnd* parent) : CCustomBaseDlg(IDD, parent) {}

CCaptionPromptDlg::~CCaptionPromptDlg() = default;

void CCaptionPromptDlg::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, kCaptionBoxId, m_captionBox);
    DDX_Control(dx, kOptionsId, m_optionsButton);
    DDX_Control(dx, kOkId, m_okButton);
    DDX_Control(dx, kCancelId, m_cancelButton);
}

BOOL CCaptionPromptDlg::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    // PaintFrame reads this window text back to draw the title, since the system caption is
    // removed.
    SetWindowText(
        LoadLangIniString(kSection, L"IDS_STATIC_CAPTION_PROMPT_TITLE", L"Kestra Reelcapture 3"));
    InitTexts();
    FillCaptionList();
    // The resize sends WM_SIZE, and with the controls attached by now LayoutControls can place
    // them. Centring comes last because it depends on the final size.
    MoveWindow(0, 0, X(400), Y(120), TRUE);
    CenterWindow();
    return TRUE;
}

void CCaptionPromptDlg::InitTexts() {
    SetUpCaptionBox(m_captionBox);
    // The table holds references, so the loop sets up the member buttons themselves.
    const struct {
        CThemedButton& button;
        const wchar_t* key;
        const wchar_t* english;
    } buttons[] = {{m_optionsButton, L"IDS_STATIC_CAPTION_PROMPT_OPTION", L"Options"},
                   {m_okButton, L"IDS_STATIC_CAPTION_PROMPT_OK", L"OK"},
                   {m_cancelButton, L"IDS_STATIC_CAPTION_PROMPT_CANCEL", L"Cancel"}};
    for (const auto& b : buttons) {
        b.button.SetWindowText(LoadLangIniString(kSection, b.key, b.english));
        b.button.SetTheme(CThemedButton::kDarkTheme);
    }
}

void CCaptionPromptDlg::FillCaptionList() {
    WithAppGroup<CAnnotationOptions>(&COptions::GetAnnotationOptions,
                                     [&](CAnnotationOptions& g) { g.GetCaptionLines(m_history); });
    FillCaptionBox(m_captionBox, m_history);
}

// With the history {A, B}, typing C stores {C, A, B} and picking B stores {B, A}. The list is
// written before EndDialog, so that a caller which receives IDOK finds the new caption at entry 0.
void CCaptionPromptDlg::OnOkClicked() {
    CString text;
    m_captionBox.GetWindowText(text);
    MoveCaptionToFront(m_history, text);
    WithAppGroup<CAnnotationOptions>(&COptions::GetAnnotationOptions,
                                     [&](CAnnotationOptions& g) { g.SetCaptionLines(m_history); });
    EndDialog(IDOK);
}

// The close image and the text have to be set before DoModal, because the dialog reads them while
// it initialises. Its return value is dropped, as it writes its own values to the options.
void CCaptionPromptDlg::OnOptionsClicked() {
    CString text;
    m_captionBox.GetWindowText(text);
    CCaptionPromptOptionDlg options(nullptr);
    options.UseApplicationCloseImage();
    options.SetCaptionText(text);
    options.DoModal();
}

// The buttons have ids of their own, not IDOK and IDCANCEL, so the framework would not end the
// dialog for them. Other commands, such as the IDCANCEL that Escape sends or the click on the
// close button, go on to the base class.
BOOL CCaptionPromptDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kOkId:
            OnOkClicked();
            return TRUE;
        case kCancelId:
            EndDialog(IDCANCEL);
            return TRUE;
        case kOptionsId:
            OnOptionsClicked();
            return TRUE;
        default:
            break;
        }
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

// Enter is taken here before the dialog manager can turn it into a default button command. Focus
// decides the result: Cancel and Options act as if clicked, and elsewhere the text is stored.
BOOL CCaptionPromptDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        const HWND focus = ::GetFocus();
        if (focus && focus == m_cancelButton.GetSafeHwnd())
            EndDialog(IDCANCEL);
        else if (focus && focus == m_optionsButton.GetSafeHwnd())
            OnOptionsClicked();
        else
            // In the field too: the typed caption is stored as OK stores it.
            OnOkClicked();
        return TRUE;
    }
    return CCustomBaseDlg::PreTranslateMessage(msg);
}

// The base class reports the background as erased without drawing it, so PaintFrame has to fill
// the entire client area.
void CCaptionPromptDlg::OnPaint() {
    CPaintDC dc(this);
    PaintFrame(this, &dc);
}

void CCaptionPromptDlg::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    LayoutControls();
}

void CCaptionPromptDlg::LayoutControls() {
    if (!m_captionBox.GetSafeHwnd() || !m_optionsButton.GetSafeHwnd() ||
        !m_okButton.GetSafeHwnd() || !m_cancelButton.GetSafeHwnd())
        return;
    CRect r;
    GetClientRect(&r);
    const int L = r.left;
    const int T = r.top;
    m_captionBox.MoveWindow(L + X(20), T + Y(45), X(275), Y(22), TRUE);
    // With a client 400 units wide at scale 1, this button gets 75 units from 305 and ends at 380,
    // which leaves the same margin of 20 as on the left. OK and Cancel span 119 to 281 and so sit
    // centred at that width.
    m_optionsButton.MoveWindow(L + X(305), T + Y(45), r.right - L - X(325), Y(22), TRUE);
    m_okButton.MoveWindow(L + X(119), T + Y(80), X(76), Y(22), TRUE);
    m_cancelButton.MoveWindow(L + X(205), T + Y(80), X(76), Y(22), TRUE);
}

} // namespace recorder
