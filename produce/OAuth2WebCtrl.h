// COAuth2WebCtrl: the browser of the sign-in window. It opens the service's OAuth2 authorization
// page (authorization-code grant) and watches what follows: a result page of the configured
// sign-in origin (YouTube, by its title) or the configured redirect address (Vimeo, by its
// address) that carries this sign-in's state and a code ends the sign-in with the code; a refusal
// ends it without. The first result is final. Nothing of the sign-in is kept beyond the window
// and the code. Main thread only.
#pragma once

#include "controls/WebApp.h"
#include "produce/ProduceWindowsInterface.h"
#include "produce/UploadServiceConfig.h"

#include <string>

// Posted to the sign-in window when the code was found.
constexpr UINT WM_OAUTH2_CODE_FOUND = 32800;

class COAuth2WebCtrl : public CWebApp {
public:
    // The endpoints of the service of that kind; a fresh state for this sign-in.
    COAuth2WebCtrl(ProduceTarget kind, const CUploadServiceEndpoints& endpoints);
    ~COAuth2WebCtrl() override;

    // Where the results are posted.
    void SetDialogWindow(HWND dialog) { m_dialog = dialog; }

    // The service's authorization address, its query values percent-encoded; empty for a kind
    // that is no service or a service without its sign-in host or client identifier.
    CString BuildAuthorizeUrl() const;
    // Examines a page title or a redirect address: a code with this sign-in's state posts
    // WM_OAUTH2_CODE_FOUND, a refusal (or a code with a wrong or missing state, or one with
    // characters no service uses) posts WM_CLOSE. Once either happened, nothing more is examined.
    void CheckForResult(const CString& text);

    const CString& GetAuthorizationCode() const { return m_code; }
    bool IsCodeFound() const { return m_codeFound != 0; }
    bool IsRefused() const { return m_refused != 0; }
    // This sign-in's state value (URL-safe, from 16 random bytes; empty if none could be drawn).
    const std::wstring& GetState() const { return m_state; }

    void OnTitleChange(const CString& title) override;
    void OnNavigateComplete2(const CString& url) override;
    void OnBeforeNavigate2(const CString& url, int flags, const CString& targetFrame,
                           bool* cancel) override;

    // Whether the address is a page of the configured sign-in origin (https only), or the
    // configured redirect address (either scheme, its query and fragment aside).
    bool IsAuthorizationPage(const std::wstring& url) const;
    bool IsRedirectAddress(const std::wstring& url) const;

private:
    void Refuse(const char* cause);

    ProduceTarget m_kind;
    CUploadServiceEndpoints m_endpoints;
    std::wstring m_state;
    CString m_code;
    int m_codeFound = 0;
    int m_refused = 0;
    HWND m_dialog = nullptr;
};

// Whether a code holds only what the services put into one: letters, digits, "-", "_", ".", "/".
bool IsAcceptableAuthorizationCode(const std::wstring& code);
