/*
 * Checks which navigations a web view keeps in its window, which it hands to the user's browser
 * and which it drops, and also its zoom, options and event handling. The fixture installs a
 * scripted browser and a recording opener before a view is created, since Create gets its browser
 * from the factory. A scripted navigation first asks the view through OnBeforeNavigate and changes
 * the shown page only if it is let through. Tests therefore read the outcome from two places:
 * shown for what stayed inside, g_opened for what went out.
 */
#include "controls/WebApp.h"

#include "platform/mfc/WinControls.h"
#include "tests/controls/ControlFixture.h"

#include <string>
#include <vector>

using namespace rf::mfc;

namespace {

// A browser that follows a script: Navigate and Click ask before navigating, as a real one does,
// and a navigation that is let through completes at once.
class ScriptedBrowser : public IWebBrowser {
public:
    // The browser made most recently. The view owns it, so the pointer is valid only while that
    // view lives; SetUp clears it for each test.
    static ScriptedBrowser* last;
    // Set by MakeScripted before the view gets the browser; Go uses it without a null check.
    IWebBrowserEvents* events = nullptr;
    WebBrowserOptions options;
    std::wstring shown; // the page in the view
    std::vector<std::wstring> asked;
    double zoom = 1.0;
    bool silent = false;
    bool dropTarget = false;
    RECT bounds{};

    void Navigate(const std::wstring& url) override { Go(url, false); }
    std::wstring CurrentUrl() const override { return shown; }
    void SetBounds(int x, int y, int w, int h) override { bounds = {x, y, x + w, y + h}; }
    double ZoomFactor() const override { return zoom; }
    void SetZoomFactor(double f) override { zoom = f; }
    void SetDropTarget(bool accept) override { dropTarget = accept; }
    void SetSilent(bool s) override { silent = s; }

    // The page's own navigations.
    void Click(const std::wstring& url) { Go(url, false); }
    void OpenNewWindow(const std::wstring& url) { Go(url, true); }

private:
    // Runs the whole navigation before it returns, so tests can check the result without pumping
    // messages. A refused address is still recorded in asked, but shown keeps the old page.
    void Go(const std::wstring& url, bool newWindow) {
        asked.push_back(url);
        if (!events->OnBeforeNavigate(url, newWindow))
            return;
        events->OnDownloadBegin();
        // Set before the completion event, so that a handler asking CurrentUrl gets the new page.
        shown = url;
        events->OnNavigateComplete(url);
        events->OnDownloadComplete();
    }
};
ScriptedBrowser* ScriptedBrowser::last = nullptr;

std::unique_ptr<IWebBrowser> MakeScripted(HWND, const WebBrowserOptions& options,
                                          IWebBrowserEvents* events) {
    auto browser = std::make_unique<ScriptedBrowser>();
    browser->events = events;
    browser->options = options;
    // Kept before ownership passes to the caller, as the test has no other way to reach the
    // browser.
    ScriptedBrowser::last = browser.get();
    return browser;
}

// Global because the opener is a plain function, which cannot capture a test's variables.
std::vector<std::wstring> g_opened;
bool RecordOpen(const std::wstring& url) {
    g_opened.push_back(url);
    return true;
}

// Gives the three possible answers for the text after "herald:": true with an address to go to,
// true with an empty buffer for a known link without a target, and false for an unknown one.
class MapResolver : public WebLinkResolver {
public:
    std::vector<std::wstring> asked;
    bool Resolve(const wchar_t* rest, wchar_t* buffer, int capacity) override {
        asked.push_back(rest);
        const std::wstring r = rest;
        if (r == L"help")
            wcsncpy(buffer, L"https://example.org/help", size_t(capacity));
        else if (r == L"nothing")
            buffer[0] = L'\0';
        else
            return false;
        return true;
    }
};

class TitleRecorder : public CWebApp {
public:
    using CWebApp::CWebApp;
    std::vector<std::wstring> statuses;
    bool silent = false;
    // Asked while the view is being created, so a test sets silent before it calls Open.
    bool IsSilent() override { return silent; }
    void OnStatusTextChange(const CString& text) override {
        statuses.push_back(text.str());
        CWebApp::OnStatusTextChange(text);
    }
};

class WebAppTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        g_opened.clear();
        ScriptedBrowser::last = nullptr;
        CWebApp::SetBrowserFactory(&MakeScripted);
        CWebApp::SetOpener(&RecordOpen);
    }
    void TearDown() override {
        // The hooks are static and would otherwise stay in force for views outside this fixture.
        CWebApp::SetBrowserFactory(nullptr);
        CWebApp::SetOpener(nullptr);
        ControlTest::TearDown();
    }
    // The returned reference lives only as long as the view, which must not be destroyed before
    // the last use.
    ScriptedBrowser& Open(CWebApp& view) {
        EXPECT_TRUE(view.Create(parent.GetSafeHwnd(), SW_SHOW));
        EXPECT_NE(ScriptedBrowser::last, nullptr);
        return *ScriptedBrowser::last;
    }
};

std::wstring WindowText(HWND hwnd) {
    CString t;
    CWnd::FromHandle(hwnd)->GetWindowText(t);
    return t.str();
}

} // namespace

TEST_F(WebAppTest, FirstNavigationStaysLaterOnesGoToTheUsersBrowser) {
    CWebApp view(6, nullptr);
    ScriptedBrowser& b = Open(view);
    view.Navigate(L"https://video.example/sign-in");
    EXPECT_EQ(b.shown, L"https://video.example/sign-in");
    // The first navigation has moved the state from 0 to 1; from now on the page's own links leave
    // the window.
    EXPECT_EQ(view.GetNavigationState(), 1);
    b.Click(L"https://video.example/terms");
    EXPECT_EQ(b.shown, L"https://video.example/sign-in");
    EXPECT_EQ(g_opened, (std::vector<std::wstring>{L"https://video.example/terms"}));
    // The program's own navigation stays in again.
    view.Navigate(L"http://video.example/second");
    EXPECT_EQ(b.shown, L"http://video.example/second");
    // The scheme is recognised in capitals too, and the address is passed on as it was written.
    b.Click(L"HTTP://video.example/third");
    EXPECT_EQ(g_opened.back(), L"HTTP://video.example/third");
}

TEST_F(WebAppTest, OnlyWebAddressesLeaveTheWindow) {
    // "https:" and "http:/x" carry a web scheme but lack the two slashes, so they count as refused
    // like the foreign schemes.
    const wchar_t* refused[] = {
        L"file:///etc/passwd",
        L"javascript:alert(1)",
        L"mailto:a@b.c",
        L"ms-settings:display",
        L"/usr/bin/xterm",
        L"https:",
        L"http:/x",
        L"ftp://host/file",
        L"data:text/html,hi",
    };
    CWebApp view(6, nullptr);
    ScriptedBrowser& b = Open(view);
    // Uses up the one navigation that stays inside, so that each click below is treated as
    // leaving.
    view.Navigate(L"https://video.example/");
    for (const wchar_t* url : refused) {
        b.Click(url);
        EXPECT_EQ(b.shown, L"https://video.example/") << url;
    }
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(WebAppTest, InPlaceNavigationKeepsEveryLinkInside) {
    CWebApp view(6, nullptr);
    ScriptedBrowser& b = Open(view);
    // The argument false sets the state to -1, in which the page's links stay in the view without
    // limit.
    view.AllowInPlaceNavigation(false);
    EXPECT_EQ(view.GetNavigationState(), -1);
    view.Navigate(L"https://a.example/");
    b.Click(L"https://a.example/next");
    b.Click(L"https://b.example/");
    EXPECT_EQ(b.shown, L"https://b.example/");
    EXPECT_TRUE(g_opened.empty());
    // Allowing again starts over: the next navigation stays, the one after goes out.
    view.AllowInPlaceNavigation(true);
    EXPECT_EQ(view.GetNavigationState(), 0);
    b.Click(L"https://c.example/");
    b.Click(L"https://d.example/");
    EXPECT_EQ(b.shown, L"https://c.example/");
    EXPECT_EQ(g_opened, (std::vector<std::wstring>{L"https://d.example/"}));
    // True does nothing unless the state was -1.
    view.AllowInPlaceNavigation(true);
    EXPECT_EQ(view.GetNavigationState(), 1);
}

TEST_F(WebAppTest, ResolverTakesHeraldLinksInAnyLetterCase) {
    MapResolver resolver;
    CWebApp view(6, &resolver);
    ScriptedBrowser& b = Open(view);
    view.Navigate(L"https://a.example/");
    for (const wchar_t* link : {L"herald:help", L"HERALD:help", L"HeRaLd:help"}) {
        b.Click(link);
        EXPECT_EQ(b.shown, L"https://example.org/help") << link;
        // Going back to another page makes sure the next pass cannot succeed on the page left by
        // the previous one.
        view.Navigate(L"https://a.example/");
    }
    // One question per herald link: the https navigations in between never reach the resolver.
    EXPECT_EQ(resolver.asked.size(), 3u);
    EXPECT_EQ(resolver.asked[0], L"help");
    // Known but empty: cancelled, nothing opened.
    b.Click(L"herald:nothing");
    EXPECT_EQ(b.shown, L"https://a.example/");
    // Unknown: like any other link (out, and refused there for its scheme).
    b.Click(L"herald:unknown");
    EXPECT_EQ(b.shown, L"https://a.example/");
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(WebAppTest, WithoutResolverHeraldLinksAreOrdinaryLinks) {
    CWebApp view(6, nullptr);
    ScriptedBrowser& b = Open(view);
    b.Click(L"herald:help"); // the first navigation stays
    EXPECT_EQ(b.shown, L"herald:help");
    b.Click(L"herald:help");
    EXPECT_TRUE(g_opened.empty()); // not a web address
}

TEST_F(WebAppTest, NewWindowsCountAsOutsideNavigations) {
    CWebApp view(6, nullptr);
    ScriptedBrowser& b = Open(view);
    // Even in state -1, where ordinary links stay, a new window is sent out; the file address is
    // then dropped for its scheme.
    view.AllowInPlaceNavigation(false);
    view.Navigate(L"https://a.example/");
    b.OpenNewWindow(L"https://popup.example/");
    b.OpenNewWindow(L"file:///tmp/x.sh");
    EXPECT_EQ(b.shown, L"https://a.example/");
    EXPECT_EQ(g_opened, (std::vector<std::wstring>{L"https://popup.example/"}));
}

TEST_F(WebAppTest, ZoomFollowsTheScreenDpi) {
    const struct {
        int dpi;
        double base;
        double expected;
    } cases[] = {
        {96, 1.0, 1.0},  {120, 1.0, 1.25}, {144, 1.0, 1.5},
        {192, 1.0, 2.0}, {144, 3.0, 3.0}, // a base above 200 % is taken as 200
    };
    for (const auto& c : cases) {
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        CWebApp view(6, nullptr);
        ScriptedBrowser& b = Open(view);
        // Set before the first page, because the view takes its base from the browser's zoom when
        // a page is shown. The result is base x dpi / 96 with the base capped at 2: at 144 dpi a
        // base of 3.0 gives 2 x 1.5 = 3.
        b.zoom = c.base;
        view.SetZoomFollowsDpi(true);
        view.Navigate(L"https://a.example/");
        EXPECT_NEAR(b.zoom, c.expected, 1e-9) << c.dpi;
        // The base is read once: a second page does not compound it.
        view.Navigate(L"https://a.example/2");
        // At 120 dpi a compounded zoom would be 1.25 x 1.25 = 1.5625.
        EXPECT_NEAR(b.zoom, c.expected, 1e-9) << c.dpi;
    }
    CDpiScale::SetScreenDpi(96, 96);
    CWebApp still(6, nullptr);
    ScriptedBrowser& b = Open(still);
    b.zoom = 1.1;
    still.Navigate(L"https://a.example/");
    EXPECT_DOUBLE_EQ(b.zoom, 1.1);
    // Without SetZoomFollowsDpi the base is not read and stays 0, and the browser keeps its own
    // zoom.
    EXPECT_EQ(still.GetBaseZoom(), 0);
}

TEST_F(WebAppTest, TitleStatusHistoryAndOptions) {
    TitleRecorder view(CWebApp::kScrollBars | CWebApp::kTextSelection | CWebApp::kDropTarget,
                       nullptr);
    view.silent = true;
    ScriptedBrowser& b = Open(view);
    EXPECT_TRUE(b.options.scrollBars);
    EXPECT_TRUE(b.options.textSelection);
    EXPECT_TRUE(b.options.dropTarget);
    // Flags not passed to the constructor must arrive as false.
    EXPECT_FALSE(b.options.contextMenu);
    EXPECT_FALSE(b.options.noBorder);
    EXPECT_TRUE(b.dropTarget);
    EXPECT_TRUE(b.silent);

    b.events->OnTitleChange(L"code=4/abc&scope=upload");
    EXPECT_EQ(WindowText(view.GetHostWindow()), L"code=4/abc&scope=upload");
    b.events->OnTitleChange(std::wstring(400, L'x'));
    // The window title is limited to 259 characters, so the 400 sent are cut.
    EXPECT_EQ(WindowText(view.GetHostWindow()).size(), 259u);

    b.events->OnStatusTextChange(L"https://a.example/link");
    EXPECT_EQ(view.statuses.back(), L"https://a.example/link");
    b.events->OnStatusTextChange(std::wstring(600, L'y')); // cut, not lost
    EXPECT_EQ(view.statuses.back().size(), 600u);

    // Command 2 governs going back and 1 going forward; each event changes only its own flag.
    b.events->OnCommandStateChange(2, true);
    EXPECT_TRUE(view.CanGoBack());
    EXPECT_FALSE(view.CanGoForward());
    b.events->OnCommandStateChange(1, true);
    b.events->OnCommandStateChange(2, false);
    EXPECT_TRUE(view.CanGoForward());
    EXPECT_FALSE(view.CanGoBack());

    // The host's size reaches the browser.
    CWnd::FromHandle(view.GetHostWindow())->MoveWindow(0, 0, 300, 200);
    // Lets the host window handle its size change before the bounds are read.
    test::PumpMessages();
    EXPECT_EQ(b.bounds.right, 300);
    EXPECT_EQ(b.bounds.bottom, 200);
}

TEST_F(WebAppTest, WithoutABrowserEverythingIsIgnored) {
    CWebApp::SetBrowserFactory(nullptr);
    CWebApp view(6, nullptr);
    // Create succeeds without a factory; the view then has a host window but no browser.
    EXPECT_TRUE(view.Create(parent.GetSafeHwnd(), SW_SHOW));
    EXPECT_FALSE(view.HasBrowser());
    view.Navigate(L"https://a.example/");
    // The ignored navigation does not count as the first one, so the state stays 0.
    EXPECT_EQ(view.GetNavigationState(), 0);
    EXPECT_EQ(ScriptedBrowser::last, nullptr);
}
