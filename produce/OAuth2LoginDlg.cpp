#include "produce/OAuth2LoginDlg.h"

#include "controls/DpiScale.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowIcon.h"
#include "platform/win/Log.h"
#include "produce/OAuth2WebCtrl.h"
#include "produce/UploadServiceConfig.h"
#include "shell/MultiLanguage.h"

namespace {

constexpr UINT kProgramIcon = 128;

CString LoginTitle(ProduceTarget kind) {
    if (kind == ProduceTarget::Vimeo)
        return GetMultiLanguage()->GetString(L"UploadVimeo", L"IDS_VIMEO_LOGIN_TITLE",
                                             L"Vimeo - Login");
    return GetMultiLanguage()->GetString(L"UploadYoutube", L"IDS_YOUTUBE_LOGIN_TITLE",
                                         L"YouTube - Login");
}

} // namespace

COAuth2LoginDlg::COAuth2LoginDlg(CWnd* parent) : CDialog(IDD, parent) {}

COAuth2LoginDlg::~COAuth2LoginDlg() {
    if (m_icon)
        DestroyIcon(m_icon);
}

BOOL COAuth2LoginDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(LoginTitle(m_kind));
    m_icon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(kProgramIcon));
    if (m_icon)
        SetWindowIcon(GetSafeHwnd(), m_icon);

    const int service = static_cast<int>(m_kind);
    m_web = std::make_unique<COAuth2WebCtrl>(m_kind, CUploadServiceConfig::Load().Service(service));
    COAuth2WebCtrl::RegisterWindowClass(AfxGetInstanceHandle());
    if (!m_web->Create(GetSafeHwnd(), SW_HIDE))
        LogError("produce", "sign-in: the browser window could not be made");
    m_web->SetDialogWindow(GetSafeHwnd());
    FitBrowser();
    if (HWND host = m_web->GetHostWindow())
        ::ShowWindow(host, SW_SHOW);

    const CString address = m_web->BuildAuthorizeUrl();
    if (!address.IsEmpty())
        m_web->Navigate(address.GetString());
    if (m_kind == ProduceTarget::YouTube && CDpiScale::ScaleX(96) != 96)
        m_web->SetZoomFollowsDpi(true);
    return TRUE;
}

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

void COAuth2LoginDlg::OnDestroy() {
    m_web.reset();
    CDialog::OnDestroy();
}

BOOL COAuth2LoginDlg::PreTranslateMessage(MSG* msg) {
    // The browser has had the key first (it takes what it uses before the key reaches a window
    // of ours); of the rest, Enter down and Space up would end or press something here.
    if ((msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) ||
        (msg->message == WM_KEYUP && msg->wParam == VK_SPACE))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

LRESULT COAuth2LoginDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_OAUTH2_CODE_FOUND) {
        if (m_web)
            m_code = m_web->GetAuthorizationCode();
        EndDialog(IDOK);
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
