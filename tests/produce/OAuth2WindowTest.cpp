// The real sign-in window: the embedded browser, offscreen with software rendering (and without
// its sandbox when run as root), against pages the local HTTPS server serves on 127.0.0.1 as the
// configured endpoints. The engine is told once per process where the test hosts lead and which
// server key to trust, so one server serves every test of the process.
#include "platform/web/WebBrowser.h"
#include "produce/OAuth2LoginDlg.h"
#include "produce/OAuth2WebCtrl.h"
#include "tests/produce/UploadFixture.h"
#include "tests/settings/DialogFixture.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using rf::test::CHttpsTestServer;
using rf::test::CTestCertificateAuthority;
using rf::test::Reply;
using rf::test::ScriptedAnswer;

// Lives as long as the process: the engine keeps its host rules and trusted key for ever.
CHttpsTestServer& Server() {
    static auto* authority = new CTestCertificateAuthority;
    static auto* server = [] {
        auto* s = new CHttpsTestServer(*authority, rf::test::kServiceHosts);
        const std::string flags = "--disable-gpu --no-sandbox --no-proxy-server "
                                  "--host-resolver-rules=\"MAP *.test 127.0.0.1:" +
                                  std::to_string(s->Port()) +
                                  "\" --ignore-certificate-errors-spki-list=" + s->PublicKeyHash();
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        return s;
    }();
    return *server;
}

ScriptedAnswer Page(const std::string& path, const std::string& html) {
    ScriptedAnswer answer = Reply(200, "OK", html);
    answer.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    answer.path = path;
    return answer;
}

// A page that reads this sign-in's state from its own address and runs the script with it.
std::string WithState(const std::string& title, const std::string& script) {
    return "<html><head><title>" + title +
           "</title></head><body>Sign in<script>var s = new "
           "URLSearchParams(location.search).get('state');" +
           script + "</script></body></html>";
}

bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        rf::mfc::test::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class SignInWindowTest : public DialogTest {
protected:
    void SetUp() override {
        Server();
        DialogTest::SetUp();
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Qor Systems\\Kestra Reelforge\\40\\Upload");
        ASSERT_TRUE(rf::test::ConfiguredServices().Save());
        CWebApp::SetBrowserFactory(&CreateEmbeddedWebBrowser);
    }
    void TearDown() override {
        CWebApp::SetBrowserFactory(nullptr);
        DialogTest::TearDown();
    }

    // Runs the window until the browser's result, or the script, ends it. A window whose
    // engine cannot start here is cancelled and the test skipped.
    INT_PTR Run(COAuth2LoginDlg& window, const std::function<void(COAuth2WebCtrl&)>& script) {
        bool skipped = false;
        rf::mfc::test::AnswerNextDialog([&](HWND) {
            COAuth2WebCtrl* web = window.GetWebCtrl();
            if (!web || !web->HasBrowser()) {
                skipped = true;
                window.EndDialog(-3);
                return;
            }
            script(*web);
            if (!WaitFor([&] { return !window.ContinueModal(); })) {
                ADD_FAILURE() << "the sign-in did not end";
                window.EndDialog(-2);
            }
        });
        const INT_PTR result = window.DoModal();
        if (skipped)
            ADD_FAILURE() << "the browser engine could not start here (see the log)";
        return result;
    }
};

} // namespace

TEST_F(SignInWindowTest, AResultTitleOnTheSignInPageEndsItWithTheCode) {
    Server().Script(
        Page("/o/oauth2/auth", WithState("Sign in", "document.title = 'Success state=' + s + "
                                                    "'&code=4/0AbCd-efGH_ij.kl';")));
    COAuth2LoginDlg window;
    window.SetServiceKind(ProduceTarget::YouTube);
    EXPECT_EQ(Run(window, [](COAuth2WebCtrl&) {}), IDOK);
    EXPECT_EQ(window.GetAuthorizationCode().str(), L"4/0AbCd-efGH_ij.kl");
    // The sign-in asked for the configured client with the encoded redirect and a state.
    bool asked = false;
    for (const auto& request : Server().Requests())
        if (request.target.rfind("/o/oauth2/auth?", 0) == 0) {
            asked = true;
            EXPECT_NE(request.target.find("&client_id=tube-client-4711&state="), std::string::npos);
            EXPECT_NE(request.target.find("redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob"),
                      std::string::npos);
        }
    EXPECT_TRUE(asked);
}

TEST_F(SignInWindowTest, ARedirectCarryingCodeAndStateEndsIt) {
    Server().Script(Page("/oauth/authorize",
                         WithState("Authorize", "location.replace('https://vid.test/signed-in?"
                                                "code=VIM30&state=' + s + '&more=1');")));
    Server().Script(Page("/signed-in", "<html><head><title>Done</title></head></html>"));
    COAuth2LoginDlg window;
    window.SetServiceKind(ProduceTarget::Vimeo);
    EXPECT_EQ(Run(window, [](COAuth2WebCtrl&) {}), IDOK);
    EXPECT_EQ(window.GetAuthorizationCode().str(), L"VIM30");
}

TEST_F(SignInWindowTest, ARefusalPageAndTheCloseBoxCancelIt) {
    Server().Script(Page("/o/oauth2/auth",
                         "<html><head><title>Denied error=access_denied</title></head></html>"));
    COAuth2LoginDlg refused;
    refused.SetServiceKind(ProduceTarget::YouTube);
    EXPECT_EQ(Run(refused, [](COAuth2WebCtrl&) {}), IDCANCEL);
    EXPECT_TRUE(refused.GetAuthorizationCode().IsEmpty());

    Server().Script(Page("/o/oauth2/auth",
                         "<html><head><title>Sign in</title></head><body style='font: 24px "
                         "sans-serif'><h1>Sign in to the test service</h1><p>Served on "
                         "127.0.0.1 for the sign-in test.</p></body></html>"));
    COAuth2LoginDlg closed;
    closed.SetServiceKind(ProduceTarget::YouTube);
    EXPECT_EQ(Run(closed,
                  [&](COAuth2WebCtrl& web) {
                      ASSERT_TRUE(WaitFor([&] {
                          CString title;
                          CWnd::FromHandle(web.GetHostWindow())->GetWindowText(title);
                          return title == L"Sign in";
                      }));
                      // For a photograph under a real X server: the window as the user sees it.
                      if (const char* hold = std::getenv("RF_SIGNIN_HOLD_SECONDS"))
                          WaitFor([] { return false; }, std::atoi(hold));
                      closed.PostMessage(WM_CLOSE, 0, 0);
                  }),
              IDCANCEL);
    EXPECT_TRUE(closed.GetAuthorizationCode().IsEmpty());
}
