/*
 * Shows the scaling notice and ends with IDOK or IDCANCEL, leaving it to the caller to act on the
 * answer. Clicks arrive through OnCommand and Enter through PreTranslateMessage, and both end the
 * dialog with the same results. Placement depends on the client area alone and is redone on every
 * size change.
 */
#include "produce/DlgProduceDimensionWarning.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "shell/MultiLanguage.h"

namespace {

constexpr wchar_t kSection[] = L"ProduceDimensionWarning";

// Every text of this dialog is looked up here, so the section is named once.
CString Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kSection, key, english);
}

} // namespace

CDlgProduceDimensionWarning::CDlgProduceDimensionWarning(CWnd* parent)
    : CCustomBaseDlg(IDD, parent) {}

// The line breaks are added here, not taken from the language file. The second and third sentences
// are parted by a single break because the third qualifies the second; blank lines set off the
// others.
CString CDlgProduceDimensionWarning::MessageText() {
    return Text(L"IDS_PRODUCE_DIMENSION_WARNING_MESSAGE1",
                L"If the Display Area Dimensions are larger than your chosen output size, the "
                L"video will be automatically scaled down during production.") +
           L"\n\n" +
           Text(L"IDS_PRODUCE_DIMENSION_WARNING_MESSAGE2",
                L"If the Display Area Dimensions are smaller than your chosen output size, the "
                L"video will be automatically upscaled during production.") +
           L"\n" +
           Text(L"IDS_PRODUCE_DIMENSION_WARNING_MESSAGE3",
                L"Please note that scaling up will not result in a better quality output.") +
           L"\n\n" +
           Text(L"IDS_PRODUCE_DIMENSION_WARNING_MESSAGE4",
                L"Click \"Continue\" to proceed with your selected size, or click \"Cancel\" to "
                L"discard the changes.");
}

void CDlgProduceDimensionWarning::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, kContinueId, m_btnContinue);
    DDX_Control(dx, kCancelId, m_btnCancel);
    DDX_Control(dx, kMessageId, m_stcMessage);
}

// The base call comes first because the controls must be attached before they get texts and
// colours. The size is set before centring, which depends on it. The last LayoutControls places
// the controls even if the resize sent no size message.
BOOL CDlgProduceDimensionWarning::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    SetWindowText(Text(L"IDS_PRODUCE_DIMENSION_WARNING_TITLE", L"Warning"));
    InitControls();
    SetWindowPos(nullptr, 0, 0, CDpiScale::ScaleX(500), CDpiScale::ScaleY(250),
                 SWP_NOZORDER | SWP_NOMOVE);
    CenterWindow();
    LayoutControls();
    return TRUE;
}

void CDlgProduceDimensionWarning::InitControls() {
    m_btnContinue.SetWindowText(Text(L"IDS_PRODUCE_DIMENSION_WARNING_CONTINUE", L"Continue"));
    m_btnCancel.SetWindowText(Text(L"IDS_PRODUCE_DIMENSION_WARNING_CANCEL", L"Cancel"));
    for (CThemedButton* button : {&m_btnContinue, &m_btnCancel}) {
        button->SetTheme(CThemedButton::kDarkTheme);
        button->SetChecked(FALSE);
        button->SetFont(CUITheme::FontArial14);
    }
    m_stcMessage.SetBkColor(CUITheme::GetColor086());
    m_stcMessage.SetTextColors(CUITheme::GetColor089(), CUITheme::GetColor089());
    m_stcMessage.SetFont(CUITheme::FontArial14);
    m_stcMessage.SetText(MessageText());
}

// Handles Enter before the dialog's default key processing can turn it into a default button
// press. With the focus elsewhere, the key goes on to the base class.
BOOL CDlgProduceDimensionWarning::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        const HWND focus = ::GetFocus();
        // The null test keeps a missing focus from matching a button that has no window, as both
        // handles would be null.
        if (focus && focus == m_btnContinue.GetSafeHwnd()) {
            EndDialog(IDOK);
            return TRUE;
        }
        if (focus && focus == m_btnCancel.GetSafeHwnd()) {
            EndDialog(IDCANCEL);
            return TRUE;
        }
    }
    return CCustomBaseDlg::PreTranslateMessage(msg);
}

// The buttons have their own ids rather than IDOK and IDCANCEL, so they are mapped to those
// results here.
BOOL CDlgProduceDimensionWarning::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kContinueId:
        EndDialog(IDOK);
        return TRUE;
    case kCancelId:
        EndDialog(IDCANCEL);
        return TRUE;
    default:
        return CCustomBaseDlg::OnCommand(wParam, lParam);
    }
}

void CDlgProduceDimensionWarning::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    LayoutControls();
}

void CDlgProduceDimensionWarning::LayoutControls() {
    // A size message can arrive before the controls are attached; there is nothing to place until
    // all three have windows.
    if (!m_btnContinue.GetSafeHwnd() || !m_btnCancel.GetSafeHwnd() || !m_stcMessage.GetSafeHwnd())
        return;
    const auto X = [](int n) { return CDpiScale::ScaleX(n); };
    const auto Y = [](int n) { return CDpiScale::ScaleY(n); };
    CRect client;
    GetClientRect(&client);
    // Worked from the bottom right corner. Unscaled, a client area of 500 by 250 puts the buttons
    // at top 218, Cancel at left 401 and Continue at 314; the message gets 452 by 153 from (24,
    // 50).
    const int buttonTop = client.bottom - Y(12) - Y(20);
    const int cancelLeft = client.right - X(24) - X(75);
    m_btnCancel.MoveWindow(cancelLeft, buttonTop, X(75), Y(20), TRUE);
    m_btnContinue.MoveWindow(cancelLeft - X(12) - X(75), buttonTop, X(75), Y(20), TRUE);
    m_stcMessage.MoveWindow(X(24), Y(50), client.right - X(24) - X(24), buttonTop - Y(15) - Y(50),
                            TRUE);
}
