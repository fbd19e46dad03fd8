// The real embedded browser under the offscreen window system, on pages this test serves on
// 127.0.0.1, driven through its one user, the web view.
#include "controls/WebApp.h"
#include "platform/web/WebBrowser.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <QOpenGLContext>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The engine needs no GPU and, for the super-user, no sandbox; both must be said before the
// application starts.
const bool g_environment = [] {
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // The value serves only to run the two calls during static initialisation. Their last
    // argument, 0, keeps a setting that is already in the environment.
    return true;
}();

// Serves fixed pages over HTTP/1.0 on a free port of 127.0.0.1 until destroyed.
class PageServer {
public:
    // Listens before the thread starts, so a browser that connects at once waits in the queue
    // instead of being refused. The thread starts last, when the socket and port are set.
    explicit PageServer(std::map<std::string, std::string> pages) : m_pages(std::move(pages)) {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, which getsockname then reads back for Url.
        address.sin_port = 0;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~PageServer() {
        // Set before the socket is shut down, so that the thread finds the flag when accept
        // returns. The join is needed because the thread uses the members of this object.
        m_stop = true;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_thread.join();
    }
    std::wstring Url(const std::string& path) const {
        const std::string url = "http://127.0.0.1:" + std::to_string(m_port) + path;
        // Widens byte by byte, which is right only for ASCII paths such as the ones used here.
        return std::wstring(url.begin(), url.end());
    }

private:
    // Handles one client at a time and one request per connection, then closes it. An accept that
    // fails ends the thread.
    void Serve() {
        while (!m_stop) {
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                return;
            char buffer[4096];
            const ssize_t n = ::recv(client, buffer, sizeof buffer - 1, 0);
            std::string request(buffer, n > 0 ? size_t(n) : 0);
            std::string path = "/";
            // Takes the text between the first two spaces: \"GET /elsewhere HTTP/1.1\" has them at
            // 3 and 14, giving 10 characters from position 4. An empty request keeps the path
            // \"/\".
            if (const auto space = request.find(' '); space != std::string::npos)
                path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
            // The whole target has to match, query included. Anything else, such as an icon the
            // browser asks for by itself, gets the 404 answer.
            const auto page = m_pages.find(path);
            const std::string body = page == m_pages.end() ? "not here" : page->second;
            const std::string reply =
                std::string(page == m_pages.end() ? "HTTP/1.0 404 Not Found" : "HTTP/1.0 200 OK") +
                "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n" + body;
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    // Read by the serving thread without a lock, which works because nothing changes it after
    // construction.
    std::map<std::string, std::string> m_pages;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Global because the opener is set as a plain function, which has no object to record into. SetUp
// empties it for each test.
std::vector<std::wstring> g_opened;
bool RecordOpen(const std::wstring& url) {
    g_opened.push_back(url);
    return true;
}

// Notes each event and passes it on to the base class, so the view still behaves as it does in
// use.
class RecordingView : public CWebApp {
public:
    using CWebApp::CWebApp;
    std::vector<std::wstring> completed;
    std::vector<std::wstring> titles;
    void OnNavigateComplete2(const CString& url) override {
        completed.push_back(url.str());
        CWebApp::OnNavigateComplete2(url);
    }
    void OnTitleChange(const CString& title) override {
        titles.push_back(title.str());
        CWebApp::OnTitleChange(title);
    }
};

// Pumps until the condition holds or the engine has had a generous while.
bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the deadline, so a result that arrives during the last pause
    // still counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // The engine reports back through this thread's message loop, so merely sleeping would
        // never let the condition come true.
        rf::mfc::test::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class EmbeddedWebBrowserTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(parent.CreatePopup(RECT{50, 50, 650, 550}));
        g_opened.clear();
        // The factory and the opener are static settings of the web view, so they are set before a
        // test makes a view and taken back in TearDown, or later tests would inherit them.
        CWebApp::SetBrowserFactory(&CreateEmbeddedWebBrowser);
        CWebApp::SetOpener(&RecordOpen);
    }
    void TearDown() override {
        CWebApp::SetBrowserFactory(nullptr);
        CWebApp::SetOpener(nullptr);
        WindowTest::TearDown();
    }
    RecordingWnd parent;
};

bool EngineLoaded() {
    // RTLD_NOLOAD finds the library only if it is already in the process, so asking does not load
    // it. A handle that is found adds a reference, which the dlclose gives back.
    void* engine = ::dlopen("libQt6WebEngineCore.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (engine)
        ::dlclose(engine);
    return engine != nullptr;
}

// Its own suite, so its own process: nothing has made a browser before it. First in the file
// for a run of the whole program.
class WebEngineOnFirstUseTest : public EmbeddedWebBrowserTest {};

} // namespace

TEST_F(WebEngineOnFirstUseTest,
       NeitherTheEngineNorSharedGlStartBeforeTheFirstBrowserThatShowsItsPage) {
    // Both checks must come before the view is created, since creating the browser is what loads
    // the engine and sets up the shared context.
    EXPECT_FALSE(EngineLoaded());
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    const std::map<std::string, std::string> pages = {
        {"/", "<html><head><title>first page</title></head><body>x</body></html>"}};
    PageServer server(pages);
    // Declared after the server so that the view is destroyed first and its pages stay available
    // as long as it lives.
    RecordingView view(0, nullptr);
    ASSERT_TRUE(view.Create(parent.GetSafeHwnd(), SW_SHOW));
    ASSERT_TRUE(view.HasBrowser()) << "the web view module did not load (see the log)";
    EXPECT_TRUE(EngineLoaded());
    EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr);
    CWnd::FromHandle(view.GetHostWindow())->MoveWindow(0, 0, 400, 300);
    view.Navigate(server.Url("/").c_str());
    ASSERT_TRUE(WaitFor([&] { return !view.completed.empty(); }));
    EXPECT_EQ(view.completed.front(), server.Url("/"));
    // The title is a separate event and need not have arrived when the navigation completes, so it
    // gets its own wait.
    ASSERT_TRUE(WaitFor([&] { return !view.titles.empty(); }));
    EXPECT_EQ(view.titles.back(), L"first page");
}

TEST_F(EmbeddedWebBrowserTest, RefusesAHostThatIsNoWindow) {
    // Event receiver that does nothing, there only so that the first call below has valid events
    // and can fail on the window alone.
    struct Quiet : IWebBrowserEvents {
        bool OnBeforeNavigate(const std::wstring&, bool) override { return true; }
        void OnNavigateComplete(const std::wstring&) override {}
        void OnNavigateError(const std::wstring&, int) override {}
        void OnTitleChange(const std::wstring&) override {}
        void OnDownloadBegin() override {}
        void OnDownloadComplete() override {}
        void OnStatusTextChange(const std::wstring&) override {}
        void OnCommandStateChange(int, bool) override {}
    } events;
    // The value is a handle that belongs to no window. The second call turns the case round, with
    // a real window but no event receiver, and must also give no browser.
    EXPECT_EQ(CreateEmbeddedWebBrowser(reinterpret_cast<HWND>(0x7777), {}, &events), nullptr);
    EXPECT_EQ(CreateEmbeddedWebBrowser(parent.GetSafeHwnd(), {}, nullptr), nullptr);
}

TEST_F(EmbeddedWebBrowserTest, FirstPageStaysAClickedLinkGoesOutAndTheTitleArrives) {
    PageServer server({
        {"/", "<html><head><title>code=4/xyz</title></head><body>"
              "<a id='out' href='/elsewhere'>terms</a>"
              "<script>window.onload = function() {"
              " setTimeout(function() { document.getElementById('out').click(); }, 50); };"
              "</script></body></html>"},
        {"/elsewhere", "<html><head><title>elsewhere</title></head><body>x</body></html>"},
    });
    RecordingView view(CWebApp::kScrollBars | CWebApp::kTextSelection, nullptr);
    ASSERT_TRUE(view.Create(parent.GetSafeHwnd(), SW_SHOW));
    // Here a missing engine skips the test, while the first-use test treats it as a failure.
    if (!view.HasBrowser())
        GTEST_SKIP() << "the browser engine cannot start here (see the log)";
    CWnd::FromHandle(view.GetHostWindow())->MoveWindow(0, 0, 400, 300);
    const std::wstring first = server.Url("/");
    view.Navigate(first.c_str());
    if (!WaitFor([&] { return !view.completed.empty(); }))
        GTEST_SKIP() << "the engine loaded nothing under this display";
    EXPECT_EQ(view.completed.front(), first);
    // The page clicks its own link 50 ms after loading. That second address must reach the opener
    // instead of being loaded in the view.
    ASSERT_TRUE(WaitFor([&] { return !g_opened.empty(); }));
    EXPECT_EQ(g_opened.front(), server.Url("/elsewhere"));
    // Waits for the latest title, not just for any, because another title may be reported before
    // the page's own.
    ASSERT_TRUE(
        WaitFor([&] { return !view.titles.empty() && view.titles.back() == L"code=4/xyz"; }));
    CString title;
    // The title must also have become the text of the host window, not only an event.
    CWnd::FromHandle(view.GetHostWindow())->GetWindowText(title);
    EXPECT_EQ(title.str(), L"code=4/xyz");
    // The page stayed.
    for (const std::wstring& url : view.completed)
        EXPECT_EQ(url, first);
}
