/*
 * Hosts an embedded browser in a child window and rules on every navigation the browser reports.
 * Creating the host window makes the browser through the program-wide factory, so the factory has
 * to be installed before Create; destroying the window drops the browser. Browser events pass
 * through a sink to the owner's virtual handlers. A small state decides where a page may go: 0
 * lets the next navigation through and becomes 1, 1 sends navigations to the opener, and -1 lets
 * them proceed here.
 */
#include "controls/WebApp.h"

#include "controls/DpiScale.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"
#include "platform/win/Process.h"
#include "platform/win/StringNoCase.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cwctype>

namespace {

CWebApp::BrowserFactory g_factory = nullptr;

bool OpenInUsersBrowser(const std::wstring& url) {
    return OpenForUser(url);
}
// Never null, because SetOpener puts the default back when given null; OpenOutside therefore calls
// it unchecked.
CWebApp::Opener g_opener = &OpenInUsersBrowser;

constexpr wchar_t kHeraldScheme[] = L"herald:";
// sizeof counts the terminator: 8 characters less 1 gives 7, the length to compare and to skip.
constexpr size_t kHeraldLength = sizeof(kHeraldScheme) / sizeof(wchar_t) - 1;
constexpr int kResolvedCapacity = 260;
constexpr int kTitleLimit = 259;
constexpr size_t kStatusBytes = 260;

// Only web addresses leave the window: anything else (files, programs, other schemes) could
// start something on the user's machine.
bool IsWebAddress(const std::wstring& url) {
    const auto colon = url.find(L':');
    if (colon == std::wstring::npos)
        return false;
    std::wstring scheme = url.substr(0, colon);
    for (wchar_t& c : scheme)
        c = wchar_t(std::towlower(wint_t(c)));
    return (scheme == L"http" || scheme == L"https") && url.compare(colon, 3, L"://") == 0 &&
           url.size() > colon + 3;
}

} // namespace

// The host window: its messages drive the browser's life and size.
class CWebApp::HostWnd : public CWnd {
public:
    explicit HostWnd(CWebApp* owner) : m_owner(owner) {}
    void Detach() { m_owner = nullptr; }

protected:
    // Runs inside CreateEx, so the browser already exists, or has failed, when CreateEx returns. A
    // missing browser does not make the window's creation fail.
    int OnCreate(LPCREATESTRUCT cs) override {
        const int result = CWnd::OnCreate(cs);
        if (m_owner)
            m_owner->OnCreate();
        return result;
    }
    void OnDestroy() override {
        if (m_owner)
            m_owner->OnDestroy();
        CWnd::OnDestroy();
    }
    void OnSize(UINT type, int cx, int cy) override {
        CWnd::OnSize(type, cx, cy);
        if (m_owner)
            m_owner->OnSize(cx, cy);
    }
    // Claims the background is erased, so the class brush is not painted underneath the browser at
    // each redraw.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    CWebApp* m_owner;
};

// Hands the browser's reports to the owner's handlers.
class CWebApp::EventSink : public IWebBrowserEvents {
public:
    explicit EventSink(CWebApp* owner) : m_owner(owner) {}

    bool OnBeforeNavigate(const std::wstring& url, bool newWindow) override {
        bool cancel = false;
        // The two sides answer in opposite senses: the handler sets cancel to stop, while the
        // browser expects true to go on.
        m_owner->OnBeforeNavigate2(CString(url.c_str()), newWindow ? 1 : 0, CString(), &cancel);
        return !cancel;
    }
    void OnNavigateComplete(const std::wstring& url) override {
        m_owner->OnNavigateComplete2(CString(url.c_str()));
    }
    void OnNavigateError(const std::wstring& url, int statusCode) override {
        bool cancel = false;
        m_owner->OnNavigateError(CString(url.c_str()), CString(), statusCode, &cancel);
    }
    void OnTitleChange(const std::wstring& title) override {
        m_owner->OnTitleChange(CString(title.c_str()));
    }
    void OnDownloadBegin() override { m_owner->OnDownloadBegin(); }
    void OnDownloadComplete() override { m_owner->OnDownloadComplete(); }
    void OnStatusTextChange(const std::wstring& text) override {
        m_owner->OnStatusTextChange(CString(text.c_str()));
    }
    void OnCommandStateChange(int command, bool enable) override {
        m_owner->OnCommandStateChange(command, enable);
    }

private:
    CWebApp* m_owner;
};

void CWebApp::SetBrowserFactory(BrowserFactory factory) {
    g_factory = factory;
}

void CWebApp::SetOpener(Opener opener) {
    g_opener = opener ? opener : &OpenInUsersBrowser;
}

CWebApp::CWebApp(DWORD options, WebLinkResolver* resolver)
    : m_sink(std::make_unique<EventSink>(this)), m_options(options), m_resolver(resolver) {}

CWebApp::~CWebApp() {
    // Destroy comes before Detach so that the host's OnDestroy still reaches this object and
    // releases the browser while its window exists.
    if (m_window && m_window->GetSafeHwnd())
        m_window->DestroyWindow();
    if (m_window)
        m_window->Detach();
    // Members die in reverse order of declaration, which would free the sink before the browser
    // that holds a pointer to it. Resetting here keeps the sink alive longer than the browser.
    m_browser.reset();
}

BOOL CWebApp::RegisterWindowClass(HINSTANCE instance) {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kWebAppClassName;
    // A second registration fails without harm.
    return RegisterClass(&wc) != 0;
}

// TRUE means only that the host window exists; HasBrowser tells whether a page can be shown.
BOOL CWebApp::Create(HWND parent, int showCommand) {
    m_instance = AfxGetInstanceHandle();
    WNDCLASS known{};
    if (!GetClassInfo(m_instance, kWebAppClassName, &known))
        RegisterWindowClass(m_instance);
    // Stored before CreateEx because OnCreate, called during it, takes the browser's parent handle
    // from m_window.
    m_window = std::make_unique<HostWnd>(this);
    if (!m_window->CreateEx(0, kWebAppClassName, L"", WS_CHILD, CW_USEDEFAULT, CW_USEDEFAULT, 450,
                            450, parent, nullptr)) {
        LogError("controls", "web view: the host window was refused");
        m_window.reset();
        return FALSE;
    }
    m_window->ShowWindow(showCommand);
    m_window->UpdateWindow();
    return TRUE;
}

HWND CWebApp::GetHostWindow() const {
    return m_window ? m_window->GetSafeHwnd() : nullptr;
}

void CWebApp::OnCreate() {
    m_failure.clear();
    if (!g_factory) {
        LogError("controls", "web view: no browser is installed in this program");
        m_failure = L"no web view is installed in this program";
        return;
    }
    WebBrowserOptions options;
    options.contextMenu = (m_options & kContextMenu) != 0;
    options.scrollBars = (m_options & kScrollBars) != 0;
    options.textSelection = (m_options & kTextSelection) != 0;
    options.dropTarget = (m_options & kDropTarget) != 0;
    options.noBorder = (m_options & kNoBorder) != 0;
    // The failure text is shared, so an earlier reason is cleared before it could be reported for
    // this attempt.
    WebBrowserFailure().clear();
    m_browser = g_factory(m_window->GetSafeHwnd(), options, m_sink.get());
    if (!m_browser) {
        LogError("controls", "web view: the browser could not be created; no page is shown");
        m_failure = WebBrowserFailure().empty() ? L"the web view could not be started"
                                                : WebBrowserFailure();
        return;
    }
    m_browser->SetDropTarget(options.dropTarget);
    // IsSilent is asked here and not in the constructor, so a subclass's override is reached.
    if (IsSilent())
        m_browser->SetSilent(true);
}

void CWebApp::OnDestroy() {
    m_browser.reset();
}

void CWebApp::OnSize(int width, int height) {
    if (m_browser)
        m_browser->SetBounds(0, 0, width, height);
}

void CWebApp::Navigate(const wchar_t* url) {
    if (!m_browser || !url)
        return;
    // Rearms the one free navigation, so an address the program asks for itself is not sent
    // outside. State -1 is kept.
    if (m_navigationState == 1)
        m_navigationState = 0;
    m_browser->Navigate(url);
}

void CWebApp::AllowInPlaceNavigation(bool allow) {
    if (!allow)
        m_navigationState = -1;
    else if (m_navigationState == -1)
        m_navigationState = 0;
}

void CWebApp::OpenOutside(const CString& url) {
    const std::wstring address = url.str();
    if (!IsWebAddress(address)) {
        LogError("controls", "web view: an outside navigation to a non-web address was dropped");
        return;
    }
    if (!g_opener(address))
        LogError("controls", "web view: the user's browser did not take the address");
}

// The order of the tests matters: known herald links come first, even for a new window, then new
// windows, then the state. An unknown herald link falls through to the later rules.
void CWebApp::OnBeforeNavigate2(const CString& url, int flags, const CString&, bool* cancel) {
    const wchar_t* text = url.GetString();
    if (m_resolver && size_t(url.GetLength()) >= kHeraldLength &&
        _wcsnicmp(text, kHeraldScheme, kHeraldLength) == 0) {
        wchar_t resolved[kResolvedCapacity] = {};
        if (m_resolver->Resolve(text + kHeraldLength, resolved, kResolvedCapacity)) {
            *cancel = true;
            // Guards the use as a string below if the resolver filled the whole buffer.
            resolved[kResolvedCapacity - 1] = L'\0';
            if (resolved[0] && m_browser) {
                // The resolved address comes back through this handler as a new navigation;
                // without the reset, state 1 would send it outside.
                if (m_navigationState == 1)
                    m_navigationState = 0;
                m_browser->Navigate(resolved);
            }
            return;
        }
    }
    // A new window never opens in this view: it counts as an outside navigation.
    if (flags & 1) {
        *cancel = true;
        OpenOutside(url);
        return;
    }
    switch (m_navigationState) {
    case 0:
        m_navigationState = 1;
        break;
    case -1:
        break;
    default:
        *cancel = true;
        OpenOutside(url);
        break;
    }
}

void CWebApp::OnNavigateComplete2(const CString&) {
    if (!m_zoomFollowsDpi || !m_browser)
        return;
    // The base is read once. Later readings would include the factor set below, and the scaling
    // would compound on each page.
    if (m_baseZoom == 0) {
        m_baseZoom = int(m_browser->ZoomFactor() * 100.0 + 0.5);
        // Systems that zoom pages themselves report the zoom already scaled; 200 caps it.
        if (m_baseZoom > 200)
            m_baseZoom = 200;
    }
    const int dpiX = CDpiScale::ScaleX(96);
    // With a base of 100 and dpiX of 144, zoom is 150 and the factor 1.5.
    const int zoom = int(double(m_baseZoom) * (double(dpiX) / 96.0));
    m_browser->SetZoomFactor(zoom / 100.0);
}

void CWebApp::OnTitleChange(const CString& title) {
    if (!m_window || !m_window->GetSafeHwnd())
        return;
    std::wstring text = title.str();
    if (text.size() > size_t(kTitleLimit))
        text.resize(kTitleLimit);
    m_window->SetWindowText(text.c_str());
}

void CWebApp::OnCommandStateChange(int command, bool enable) {
    if (command == 1)
        m_canGoForward = enable ? 1 : 0;
    else if (command == 2)
        m_canGoBack = enable ? 1 : 0;
}

void CWebApp::OnStatusTextChange(const CString& text) {
    if (!m_window || !m_window->GetSafeHwnd())
        return;
    // An ANSI copy of at most 260 bytes with its terminator: the text is cut until it fits.
    char ansi[kStatusBytes] = {};
    std::wstring wide = text.str().substr(0, kStatusBytes - 1);
    // A character may need several bytes, so 259 of them can still overflow. The conversion then
    // returns 0 and one character is dropped per round.
    while (!wide.empty() && WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi,
                                                int(kStatusBytes), nullptr, nullptr) == 0)
        wide.pop_back();
    // A failed conversion may have left partial bytes in the buffer.
    if (wide.empty())
        ansi[0] = '\0';
    // SendMessage returns after the handler has run, so the local buffer stays valid for it; a
    // receiver that keeps the text must copy it.
    m_window->SendMessage(WM_WEBAPP_STATUS_TEXT, 0, reinterpret_cast<LPARAM>(ansi));
}
