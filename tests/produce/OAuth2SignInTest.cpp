// The sign-in: the authorization addresses, what a result must carry and where it must come
// from, through a scripted browser; then the real window with the embedded browser against pages
// the local HTTPS server serves on 127.0.0.1 as the configured endpoints.
#include "platform/mfc/WinApp.h"
#include "platform/web/WebBrowser.h"
#include "produce/OAuth2LoginDlg.h"
#include "produce/OAuth2WebCtrl.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/produce/UploadFixture.h"
#include "tests/settings/DialogFixture.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using rf::test::ConfiguredServices;

// Builds the configuration once and hands out references into that static copy, so a reference
// stays valid for the whole process. It is shared by every test here, which is why a test that
// needs other values copies the endpoints first and changes the copy.
const CUploadServiceEndpoints& Endpoints(ProduceTarget kind) {
    static const CUploadServiceConfig config = ConfiguredServices();
    return config.Service(static_cast<int>(kind));
}

// Puts with in place of each occurrence of what. The search goes on behind the inserted text, so a
// replacement that itself contains the search text is not replaced again. The search text must not
// be empty, as an empty one matches at every position.
std::wstring Replace(std::wstring text, const std::wstring& what, const std::wstring& with) {
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at))
        text.replace(at, what.size(), with), at += with.size();
    return text;
}

// Shows what it is told and reports it as the engine would.
class ScriptedBrowser : public IWebBrowser {
public:
    // The browser the factory made last, without ownership. The control that was handed the
    // browser owns it, so this may be used only while that control lives.
    static inline ScriptedBrowser* last = nullptr;
    IWebBrowserEvents* events = nullptr;
    std::wstring shown;
    std::vector<std::wstring> asked;

    // Notes the address first, so a vetoed navigation still shows up in asked while shown keeps
    // the old page. The address is set before completion is reported, so a handler that calls
    // CurrentUrl during that call already reads the new page.
    void Navigate(const std::wstring& url) override {
        asked.push_back(url);
        if (!events->OnBeforeNavigate(url, false))
            return;
        shown = url;
        events->OnNavigateComplete(url);
    }
    std::wstring CurrentUrl() const override { return shown; }
    void SetBounds(int, int, int, int) override {}
    double ZoomFactor() const override { return zoom; }
    void SetZoomFactor(double factor) override { zoom = factor; }
    void SetDropTarget(bool) override {}
    void SetSilent(bool) override {}

    // Reports a title for whatever page is in shown. The address is left alone, so a test picks
    // the origin with Navigate first and then sends the title.
    void Title(const std::wstring& title) { events->OnTitleChange(title); }
    // Only asks, as for a page that wants a window of its own, and drops the answer. If shown
    // changes after this, it is because the control called Navigate on this browser itself.
    void NewWindow(const std::wstring& url) { events->OnBeforeNavigate(url, true); }
    double zoom = 1.0;
};

// Stands in for the embedded browser's factory. The events pointer has to be in place before the
// browser is returned, since Navigate uses it without a check, and the raw pointer is taken before
// ownership moves to the caller.
std::unique_ptr<IWebBrowser> MakeScripted(HWND, const WebBrowserOptions&,
                                          IWebBrowserEvents* events) {
    auto browser = std::make_unique<ScriptedBrowser>();
    browser->events = events;
    ScriptedBrowser::last = browser.get();
    return browser;
}

class SignInTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Clears what an earlier run may have stored, so the upload settings hold just what is
        // saved on the next line.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Qor Systems\\Kestra Reelforge\\40\\Upload");
        ASSERT_TRUE(ConfiguredServices().Save());
        ASSERT_TRUE(parent.CreatePopup(RECT{0, 0, 400, 300}));
        ASSERT_TRUE(dialog.CreatePopup(RECT{0, 0, 10, 10}));
        // Has to happen before a test creates a control or opens the sign-in window, as that is
        // when the factory is asked for a browser.
        CWebApp::SetBrowserFactory(&MakeScripted);
    }
    void TearDown() override {
        // The factory setting outlives the fixture, so it is taken back here and later tests do
        // not get the scripted browser.
        CWebApp::SetBrowserFactory(nullptr);
        DialogTest::TearDown();
    }
    // A control in the parent that posts to the recording dialog.
    std::unique_ptr<COAuth2WebCtrl> Make(ProduceTarget kind) {
        // The control has no window or browser yet. That is enough for the tests that only build
        // addresses or call CheckForResult; the others go through Open.
        auto web = std::make_unique<COAuth2WebCtrl>(kind, Endpoints(kind));
        web->SetDialogWindow(dialog.GetSafeHwnd());
        return web;
    }
    // Creating the control makes it ask the factory for a browser, which sets last. The reference
    // returned belongs to web and ends with it; a later Open for another control does not disturb
    // it.
    ScriptedBrowser& Open(COAuth2WebCtrl& web) {
        EXPECT_TRUE(web.Create(parent.GetSafeHwnd(), SW_SHOW));
        return *ScriptedBrowser::last;
    }
    RecordingWnd parent;
    // Receives what the controls post, so a test can count the code and close messages without a
    // real sign-in window.
    RecordingWnd dialog;
};

} // namespace

TEST_F(SignInTest, TheAuthorizationAddressesCarryEncodedValuesAndAFreshState) {
    auto tube = Make(ProduceTarget::YouTube);
    auto vid = Make(ProduceTarget::Vimeo);
    // The state exists as soon as the control is constructed and stays the same for its life, so
    // it can be compared with the address built later. Sixteen bytes are 128 bits; at 6 bits a
    // character that takes 21.3, hence at least 22 characters.
    const std::wstring tubeState = tube->GetState(), vidState = vid->GetState();
    // At least 16 random bytes, URL-safe, and never the same twice.
    EXPECT_GE(tubeState.size(), 22u);
    EXPECT_EQ(tubeState.find_first_not_of(
                  L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::wstring::npos);
    EXPECT_NE(tubeState, vidState);
    // A second control for the same service differs too, so the state belongs to one sign-in and
    // not to the service.
    EXPECT_NE(Make(ProduceTarget::YouTube)->GetState(), tubeState);

    // The whole address is compared, so the order of the parameters counts as well, with the state
    // last. Colons and slashes inside values are escaped, and in the second address the spaces of
    // the scope become %20 rather than a plus sign.
    EXPECT_EQ(tube->BuildAuthorizeUrl().str(),
              L"https://accounts.tube.test/o/oauth2/auth?scope=https%3A%2F%2Fapi.tube.test%2Fauth%"
              L"2Fyoutube&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&response_type=code&"
              L"client_id=tube-client-4711&state=" +
                  tubeState);
    EXPECT_EQ(vid->BuildAuthorizeUrl().str(),
              L"https://api.vid.test/oauth/authorize?client_id=vid-client-0815&response_type=code&"
              L"redirect_uri=https%3A%2F%2Fvid.test%2Fsigned-in&scope=public%20private%20upload%"
              L"20edit&state=" +
                  vidState);

    // A client identifier with characters of the query's own is encoded, not obeyed.
    CUploadServiceEndpoints odd = Endpoints(ProduceTarget::Vimeo);
    // The ampersand becomes %26, the equals sign %3D, the space %20 and the hash %23. The search
    // text below ends with a bare ampersand, which shows that the value stops where the next
    // parameter starts.
    odd.clientId = L"a&scope=all #x";
    COAuth2WebCtrl crafted(ProduceTarget::Vimeo, odd);
    EXPECT_NE(crafted.BuildAuthorizeUrl().str().find(L"client_id=a%26scope%3Dall%20%23x&"),
              std::wstring::npos);

    // No service, or one without its sign-in host or client: no address.
    EXPECT_TRUE(Make(ProduceTarget::File)->BuildAuthorizeUrl().IsEmpty());
    // The endpoints given here are complete, so the empty address can only come from the kind.
    EXPECT_TRUE(COAuth2WebCtrl(static_cast<ProduceTarget>(7), Endpoints(ProduceTarget::Vimeo))
                    .BuildAuthorizeUrl()
                    .IsEmpty());
    CUploadServiceEndpoints unconfigured = Endpoints(ProduceTarget::YouTube);
    unconfigured.clientId.Empty();
    EXPECT_TRUE(COAuth2WebCtrl(ProduceTarget::YouTube, unconfigured).BuildAuthorizeUrl().IsEmpty());
}

// Calls CheckForResult directly, with no browser and no page address, so this covers the reading
// of the text alone. Where a text may come from is the matter of the origin and redirect tests
// below.
TEST_F(SignInTest, ResultsAreTakenOnlyWithThisSignInsStateAndAPlainCode) {
    // With kNothing the control goes on waiting and neither flag is set; kRefused ends the sign-in
    // without a code.
    enum Outcome { kNothing, kCode, kRefused };
    // The state must match as a whole, so STATEx is refused although it starts correctly. Values
    // are decoded before they are judged: %58YZ gives XYZ, while a%26grant_type%3Dx turns into
    // a&grant_type=x and is refused for its extra characters. The errcode text contains "code="
    // and is therefore examined, but it has no parameter of the name code, so it is refused
    // instead of passed over.
    const struct {
        const wchar_t* text; // STATE stands for this sign-in's state
        Outcome outcome;
        const wchar_t* code;
    } cases[] = {
        {L"Success state=STATE&code=4/0Ab-c_d.e", kCode, L"4/0Ab-c_d.e"},
        {L"Success code=4/xyz&state=STATE", kCode, L"4/xyz"},
        // The Vimeo redirect: the code parameter alone, whatever follows or precedes it.
        {L"https://vid.test/signed-in?state=STATE&code=XYZ&extra=1", kCode, L"XYZ"},
        {L"https://vid.test/signed-in?code=XYZ&state=STATE#done", kCode, L"XYZ"},
        {L"https://vid.test/signed-in?code=%58YZ&state=STATE", kCode, L"XYZ"},
        // "code=" at the very start is no result.
        {L"code=4/xyz&state=STATE", kNothing, L""},
        {L"Sign in - Accounts", kNothing, L""},
        {L"Denied error=access_denied", kRefused, L""},
        {L"Success code=4/xyz", kRefused, L""},
        {L"Success state=other&code=4/xyz", kRefused, L""},
        {L"Success state=STATEx&code=4/xyz", kRefused, L""},
        {L"Success state=&code=4/xyz", kRefused, L""},
        {L"Success state=STATE&code=", kRefused, L""},
        {L"Success state=STATE&code=a%26grant_type%3Dx", kRefused, L""},
        {L"Success state=STATE&code=a+b", kRefused, L""},
        {L"Success state=STATE&code=x;y", kRefused, L""},
        {L"Success state=STATE&errcode=4", kRefused, L""},
    };
    for (const auto& c : cases) {
        auto web = Make(ProduceTarget::Vimeo);
        // Each case has a new control and with it a new state, so the placeholder can only be
        // filled in here.
        const std::wstring text = Replace(c.text, L"STATE", web->GetState());
        SCOPED_TRACE(text);
        // A window of its own: the close request ends the one it reaches.
        RecordingWnd sink;
        ASSERT_TRUE(sink.CreatePopup(RECT{0, 0, 10, 10}));
        web->SetDialogWindow(sink.GetSafeHwnd());
        web->CheckForResult(CString(text.c_str()));
        // The control posts its message instead of sending it, so the queue has to run before the
        // sink can count anything.
        rf::mfc::test::PumpMessages();
        // Both flags are checked in every case, so a text that set the two at once would be
        // noticed.
        EXPECT_EQ(web->IsCodeFound(), c.outcome == kCode);
        EXPECT_EQ(web->IsRefused(), c.outcome == kRefused);
        EXPECT_EQ(web->GetAuthorizationCode().str(), c.code);
        EXPECT_EQ(sink.Count(WM_OAUTH2_CODE_FOUND), c.outcome == kCode ? 1 : 0);
        EXPECT_EQ(sink.Count(WM_CLOSE), c.outcome == kRefused ? 1 : 0);
    }
}

// Runs both orders: a code followed by another code and a refusal, then a refusal followed by a
// valid code. In each the later texts must change nothing.
TEST_F(SignInTest, TheFirstResultIsFinal) {
    auto web = Make(ProduceTarget::YouTube);
    const std::wstring state = web->GetState();
    web->CheckForResult(CString((L"Success state=" + state + L"&code=first").c_str()));
    web->CheckForResult(CString((L"Success state=" + state + L"&code=second").c_str()));
    web->CheckForResult(L"Denied error=access_denied");
    // Pumped only after all three calls, so a second code message or a late close request would be
    // in the counts below.
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(web->GetAuthorizationCode().str(), L"first");
    EXPECT_FALSE(web->IsRefused());
    EXPECT_EQ(dialog.Count(WM_OAUTH2_CODE_FOUND), 1);
    EXPECT_EQ(dialog.Count(WM_CLOSE), 0);

    auto refused = Make(ProduceTarget::YouTube);
    refused->CheckForResult(L"Denied error=access_denied");
    // This text would be accepted on a fresh control, with the right state and a plain code. Only
    // the earlier refusal keeps it out.
    refused->CheckForResult(
        CString((L"Success state=" + refused->GetState() + L"&code=late").c_str()));
    EXPECT_TRUE(refused->IsRefused());
    EXPECT_FALSE(refused->IsCodeFound());
    EXPECT_TRUE(refused->GetAuthorizationCode().IsEmpty());
}

// Scheme, host and port must all match the configured sign-in address, with letter case ignored. A
// host that merely begins with the right name, the name inside a query, a user part before the
// host and another port all leave the title unread.
TEST_F(SignInTest, YouTubeTitlesCountOnlyOnTheConfiguredSignInOrigin) {
    const struct {
        const wchar_t* page;
        bool examined;
    } pages[] = {
        {L"https://accounts.tube.test/o/oauth2/approval", true},
        {L"HTTPS://Accounts.Tube.Test/approval?x=1", true},
        {L"http://accounts.tube.test/o/oauth2/approval", false},
        {L"https://accounts.tube.test.evil.test/approval", false},
        {L"https://evil.test/?accounts.tube.test", false},
        {L"https://user@accounts.tube.test/", false},
        {L"https://accounts.tube.test:8443/", false},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        auto web = Make(ProduceTarget::YouTube);
        ScriptedBrowser& browser = Open(*web);
        browser.Navigate(p.page);
        // The title carries the right state and a plain code on every page, so the address alone
        // decides the outcome.
        browser.Title(L"Success state=" + web->GetState() + L"&code=4/abc");
        EXPECT_EQ(web->IsCodeFound(), p.examined);
        EXPECT_EQ(web->GetAuthorizationCode().str(), p.examined ? L"4/abc" : L"");
        // A refusal is not taken from a foreign page either.
        auto other = Make(ProduceTarget::YouTube);
        // The first control is still alive beside this one, so each has its own browser.
        ScriptedBrowser& second = Open(*other);
        second.Navigate(p.page);
        second.Title(L"Denied error=access_denied");
        EXPECT_EQ(other->IsRefused(), p.examined);
    }
}

TEST_F(SignInTest, OnlyTheFirst260CharactersOfATitleAreExamined) {
    auto web = Make(ProduceTarget::YouTube);
    ScriptedBrowser& browser = Open(*web);
    browser.Navigate(L"https://accounts.tube.test/approval");
    const std::wstring head = L"Success state=" + web->GetState() + L"&code=";
    // Fills the title to exactly 260 characters and adds four more. With a state of 22 characters
    // the head has 14 + 22 + 6 = 42, leaving 218 times "a"; the four "b" lie beyond the limit. The
    // code must be those letters exactly, so a limit one character shorter or longer would fail.
    browser.Title(head + std::wstring(260 - head.size(), L'a') + L"bbbb");
    EXPECT_EQ(web->GetAuthorizationCode().str(), std::wstring(260 - head.size(), L'a'));
}

// The address has to begin with the redirect and the redirect's path has to end there, so neither
// signed-in-elsewhere nor the redirect quoted in another page's query counts. Once the address
// does match and has a code, a wrong or absent state is a refusal.
TEST_F(SignInTest, VimeoResultsComeOnlyFromTheRedirectAddress) {
    const struct {
        const wchar_t* address; // STATE stands for the state
        bool found;
        bool refused;
    } cases[] = {
        {L"https://vid.test/signed-in?state=STATE&code=XYZ", true, false},
        {L"http://vid.test/signed-in?code=XYZ&state=STATE", true, false},
        {L"https://vid.test/signed-in?state=wrong&code=XYZ", false, true},
        {L"https://vid.test/signed-in?code=XYZ", false, true},
        // The service's refusal arrives without a code: the page stays for the user to close.
        {L"https://vid.test/signed-in?error=access_denied&state=STATE", false, false},
        {L"https://vid.test/signed-in-elsewhere?state=STATE&code=XYZ", false, false},
        {L"https://evil.test/signed-in?state=STATE&code=XYZ", false, false},
        {L"https://evil.test/?r=https://vid.test/signed-in&state=STATE&code=XYZ", false, false},
    };
    for (const auto& c : cases) {
        auto web = Make(ProduceTarget::Vimeo);
        const std::wstring address = Replace(c.address, L"STATE", web->GetState());
        SCOPED_TRACE(address);
        ScriptedBrowser& browser = Open(*web);
        // No title is sent, so whatever the control finds it has read from the address.
        browser.Navigate(address);
        EXPECT_EQ(web->IsCodeFound(), c.found);
        EXPECT_EQ(web->IsRefused(), c.refused);
        EXPECT_EQ(web->GetAuthorizationCode().str(), c.found ? L"XYZ" : L"");
    }
    // A page title elsewhere hands over nothing.
    auto web = Make(ProduceTarget::Vimeo);
    ScriptedBrowser& browser = Open(*web);
    browser.Navigate(L"https://api.vid.test/oauth/authorize");
    // The state and code are valid, but for Vimeo a title is not a source of results.
    browser.Title(L"Success state=" + web->GetState() + L"&code=XYZ");
    EXPECT_FALSE(web->IsCodeFound());
}

TEST_F(SignInTest, EveryNavigationStaysInTheView) {
    auto web = Make(ProduceTarget::YouTube);
    ScriptedBrowser& browser = Open(*web);
    // Loads the first page through the control, while the two navigations after it come from the
    // browser, as when the user follows links.
    web->Navigate(web->BuildAuthorizeUrl().GetString());
    browser.Navigate(L"https://accounts.tube.test/next");
    browser.Navigate(L"https://accounts.tube.test/consent");
    EXPECT_EQ(browser.shown, L"https://accounts.tube.test/consent");
    // The scripted browser does not move for such a request by itself. That it shows the help page
    // means the control refused the new window and loaded the address in its own view.
    browser.NewWindow(L"https://accounts.tube.test/help");
    EXPECT_EQ(browser.shown, L"https://accounts.tube.test/help");
    // An address that is not a web page is not carried over into the view, so the help page stays.
    browser.NewWindow(L"file:///etc/passwd");
    EXPECT_EQ(browser.shown, L"https://accounts.tube.test/help");
}

// Runs the whole window modally for both services, then ends it by refusal and by the close box.
TEST_F(SignInTest, TheWindowTakesTheCodeOrCancelsAndSwallowsEnterAndSpace) {
    // The zoom follows the screen for YouTube, 144 / 96 = 1.5, while the Vimeo page stays at 1.0
    // at the same resolution.
    const struct {
        ProduceTarget kind;
        int dpi;
        const wchar_t* title;
        double zoom; // after a completed navigation at page zoom 1
    } kinds[] = {
        {ProduceTarget::YouTube, 96, L"YouTube - Login", 1.0},
        {ProduceTarget::YouTube, 144, L"YouTube - Login", 1.5},
        {ProduceTarget::Vimeo, 144, L"Vimeo - Login", 1.0},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.dpi);
        CDpiScale::SetScreenDpi(k.dpi, k.dpi);
        COAuth2LoginDlg window;
        window.SetServiceKind(k.kind);
        // The script is only queued here and runs inside DoModal below. A failed ASSERT in it
        // leaves the script, not the test.
        Answer(window, [&] {
            COAuth2WebCtrl* web = window.GetWebCtrl();
            ASSERT_NE(web, nullptr);
            CString caption;
            window.GetWindowText(caption);
            EXPECT_EQ(caption.str(), k.title);
            ScriptedBrowser& browser = *ScriptedBrowser::last;
            // The window has loaded the authorization address on its own, before the script did
            // anything.
            EXPECT_EQ(browser.asked.front(), web->BuildAuthorizeUrl().str());
            // A completed navigation is what makes the control set the zoom; the page itself does
            // not matter here.
            browser.Navigate(L"https://accounts.tube.test/consent");
            EXPECT_DOUBLE_EQ(browser.zoom, k.zoom);
            // The browser fills the client area.
            CRect client, host;
            window.GetClientRect(&client);
            CWnd::FromHandle(web->GetHostWindow())->GetClientRect(&host);
            EXPECT_EQ(host.Size(), client.Size());
            // Enter down and Space up the browser left are swallowed; Escape still cancels.
            MSG enter{window.GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
            MSG space{window.GetSafeHwnd(), WM_KEYUP, VK_SPACE, 0, 0, {}};
            EXPECT_TRUE(window.PreTranslateMessage(&enter));
            EXPECT_TRUE(window.PreTranslateMessage(&space));
            rf::mfc::test::PumpMessages();
            // Had either key reached a button or closed the window, the modal loop would have
            // ended by now.
            EXPECT_TRUE(window.ContinueModal());
            // Each service gives its result in its own way: YouTube by the title of a page on the
            // sign-in origin, Vimeo by the redirect address.
            if (k.kind == ProduceTarget::YouTube) {
                browser.Title(L"Success state=" + web->GetState() + L"&code=4/ok");
            } else {
                browser.Navigate(L"https://vid.test/signed-in?state=" + web->GetState() +
                                 L"&code=OK1");
            }
            // Lets the posted code message arrive, which ends the modal loop with IDOK.
            rf::mfc::test::PumpMessages();
        });
        EXPECT_EQ(window.DoModal(), IDOK);
        EXPECT_EQ(window.GetAuthorizationCode().str(),
                  k.kind == ProduceTarget::YouTube ? L"4/ok" : L"OK1");
    }

    // A refusal and the close box end it without a code.
    for (bool closeBox : {false, true}) {
        COAuth2LoginDlg window;
        window.SetServiceKind(ProduceTarget::YouTube);
        Answer(window, [&] {
            if (closeBox) {
                window.PostMessage(WM_CLOSE, 0, 0);
            } else {
                // The refusal counts only on the sign-in origin, so the browser is taken there
                // before the title is sent.
                ScriptedBrowser::last->Navigate(L"https://accounts.tube.test/approval");
                ScriptedBrowser::last->Title(L"Denied error=access_denied");
            }
            rf::mfc::test::PumpMessages();
        });
        EXPECT_EQ(window.DoModal(), IDCANCEL);
        EXPECT_TRUE(window.GetAuthorizationCode().IsEmpty());
    }
}
