// COAuth2LoginDlg: the window in which the user signs in to a video-sharing service and grants
// the program access. It shows the service's pages in its browser (COAuth2WebCtrl) and ends with
// IDOK and the authorization code once the browser found one, or with IDCANCEL on a refusal or
// when the user closes it. Every upload starts with a new sign-in. Main thread only.
//
//     COAuth2LoginDlg signIn(wizard);
//     signIn.SetServiceKind(ProduceTarget::YouTube);
//     if (signIn.DoModal() == IDOK) page.SetAuthorizationCode(signIn.GetAuthorizationCode());
#pragma once

#include "controls/ThemedButton.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/Static.h"
#include "produce/ProduceWindowsInterface.h"

#include <memory>
#include <string>

class COAuth2WebCtrl;

class COAuth2LoginDlg : public CDialog {
public:
    static constexpr UINT IDD = 33869;

    explicit COAuth2LoginDlg(CWnd* parent = nullptr);
    ~COAuth2LoginDlg() override;

    // Before the window is shown.
    void SetServiceKind(ProduceTarget kind) { m_kind = kind; }
    ProduceTarget GetServiceKind() const { return m_kind; }
    // The code once the window ended with IDOK.
    const CString& GetAuthorizationCode() const { return m_code; }

    // The browser while the window exists.
    COAuth2WebCtrl* GetWebCtrl() const { return m_web.get(); }
    // When no sign-in page can be shown (the web view cannot start, or the service is not set
    // up), the window says why instead and offers Back, which ends it with IDCANCEL.
    bool IsSignInUnavailable() const { return m_unavailable; }
    CStatic& ReasonText() { return m_reason; }
    CThemedButton& BackButton() { return m_back; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FitBrowser();
    void ShowUnavailable(const std::wstring& reason);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    std::unique_ptr<COAuth2WebCtrl> m_web;
    CString m_code;
    ProduceTarget m_kind = ProduceTarget::YouTube;
    HICON m_icon = nullptr;
    bool m_unavailable = false;
    CStatic m_reason;
    CThemedButton m_back;
};
