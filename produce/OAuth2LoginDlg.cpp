/*
 * Runs the sign-in as a modal window around one browser control. OnInitDialog makes the control,
 * asks it for the authorization address and then either navigates there or lets ShowUnavailable
 * put a reason and a Back button in its place. The outcome comes back as a posted message:
 * WM_OAUTH2_CODE_FOUND makes WindowProc copy the code and end with IDOK, while a refusal arrives
 * as WM_CLOSE. The code has to be copied before the window goes, because OnDestroy releases the
 * control that holds it.
 */
#include "produce/OAuth2LoginDlg.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowIcon.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "produce/OAuth2WebCtrl.h"
#include "produce/UploadServiceConfig.h"
#include "shell/MultiLanguage.h"

namespace {

constexpr UINT kProgramIcon = 128;

// Any kind other than Vimeo gets the YouTube title.
CString LoginTitle(ProduceTarget kind) {
    if (kind == ProduceTarget::Vimeo)
        return GetMultiLanguage()->GetString(L"UploadVimeo", L"IDS_VIMEO_LOGIN_TITLE",
                                             L"Vimeo - Login");
    return GetMultiLanguage()->GetString(L"UploadYoutube", L"IDS_YOUTUBE_LOGIN_TITLE",
                                         L"YouTube - Login");
}

constexpr UINT kReasonId = 33871;
constexpr UINT kBackId = 33872;

CString Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(L"UploadGeneralMsg", key, english);
}

} // namespace

COAuth2LoginDlg::COAuth2LoginDlg(CWnd* parent) : CDialog(IDD, parent) {}

COAuth2LoginDlg::~COAuth2LoginDlg() {
    if (m_icon)
        DestroyIcon(m_icon);
}

// The service kind must be set by now: the title, the endpoints and the address all follow from
// it.
BOOL COAuth2LoginDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(LoginTitle(m_kind));
    m_icon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(kProgramIcon));
    if (m_icon)
        SetWindowIcon(GetSafeHwnd(), m_icon);

    const int service = static_cast<int>(m_kind);
    const CUploadServiceConfig config = CUploadServiceConfig::Load();
    m_web = std::make_unique<COAuth2WebCtrl>(m_kind, config.Service(service));
    COAuth2WebCtrl::RegisterWindowClass(AfxGetInstanceHandle());
    if (!m_web->Create(GetSafeHwnd(), SW_HIDE))
        LogError("produce", "sign-in: the browser window could not be made");
    // This has to precede Navigate: the control posts its outcome only to a window it knows, and
    // its first result is final.
    m_web->SetDialogWindow(GetSafeHwnd());

    // The address comes before the browser check, so a service that is not set up is named as the
    // reason even when the web view failed too.
    const CString address = m_web->BuildAuthorizeUrl();
    // The sign-in needs its host and client identifier only; the rest is the upload's.
    if (address.IsEmpty()) {
        ShowUnavailable(Text(L"IDS_SIGN_IN_NOT_SET_UP",
                             L"the service is not set up for this user (see the output type page)")
                            .str());
        return TRUE;
    }
    if (!m_web->HasBrowser()) {
        const std::wstring& reason = m_web->GetFailureReason();
        ShowUnavailable(reason.empty() ? L"the web view could not be started" : reason);
        return TRUE;
    }
    // The browser was created hidden and is sized before it is shown, so it first appears filling
    // the client area.
    FitBrowser();
    if (HWND host = m_web->GetHostWindow())
        ::ShowWindow(host, SW_SHOW);
    m_web->Navigate(address.GetString());
    if (m_kind == ProduceTarget::YouTube && CDpiScale::ScaleX(96) != 96)
        m_web->SetZoomFollowsDpi(true);
    return TRUE;
}

void COAuth2LoginDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kReasonId, m_reason);
    DDX_Control(dx, kBackId, m_back);
}

void COAuth2LoginDlg::ShowUnavailable(const std::wstring& reason) {
    m_unavailable = true;
    LogError("produce", "sign-in to service %d: no sign-in page can be shown: %s",
             static_cast<int>(m_kind), WideToUtf8(reason).c_str());
    std::wstring text =
        Text(L"IDS_SIGN_IN_UNAVAILABLE", L"The sign-in page cannot be shown: {reason}.").str();
    // 8 is the length of "{reason}". A translation without the placeholder is shown as it stands,
    // and the reason is then found in the log only.
    if (const std::size_t at = text.find(L"{reason}"); at != std::wstring::npos)
        text.replace(at, 8, reason);
    text += L"\n\n" + Text(L"IDS_SIGN_IN_WAY_BACK",
                           L"Back returns to the produce wizard; nothing is uploaded.")
                          .str();
    if (HWND host = m_web ? m_web->GetHostWindow() : nullptr)
        ::ShowWindow(host, SW_HIDE);
    m_reason.SetWindowText(text.c_str());
    m_back.SetWindowText(Text(L"IDS_SIGN_IN_BACK", L"< Back"));
    m_back.SetTheme(CThemedButton::kDarkTheme);
    m_back.SetFont(CUITheme::FontArial14);
    m_reason.ShowWindow(SW_SHOW);
    m_back.ShowWindow(SW_SHOW);
    m_back.SetFocus();
}

// Back gives the same IDCANCEL as a refusal, so the caller needs no separate case for an
// unavailable sign-in.
BOOL COAuth2LoginDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kBackId && HIWORD(wParam) == BN_CLICKED) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Sizing can happen before the control is made or after it is released, hence the checks for a
// missing control and host window.
void COAuth2LoginDlg::FitBrowser() {
    HWND host = m_web ? m_web->GetHostWindow() : nullptr;
    if (!host)
        return;
    CRect client;
    GetClientRect(&client);
    if (CWnd* window = CWnd::FromHandle(host))
        window->MoveWindow(0, 0, client.Width(), client.Height());
}

void COAuth2LoginDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    FitBrowser();
}

// The browser is released while the dialog's window still exists. GetWebCtrl returns null from
// here on, but m_code stays readable for the caller of DoModal.
void COAuth2LoginDlg::OnDestroy() {
    m_web.reset();
    CDialog::OnDestroy();
}

BOOL COAuth2LoginDlg::PreTranslateMessage(MSG* msg) {
    // The browser has had the key first (it takes what it uses before the key reaches a window
    // of ours); of the rest, Enter down and Space up would end or press something here.
    if (m_unavailable && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    if ((msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) ||
        (msg->message == WM_KEYUP && msg->wParam == VK_SPACE))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

LRESULT COAuth2LoginDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The message was posted, so the control's own callback is not on the stack when the dialog
    // ends here.
    if (message == WM_OAUTH2_CODE_FOUND) {
        if (m_web)
            m_code = m_web->GetAuthorizationCode();
        EndDialog(IDOK);
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
