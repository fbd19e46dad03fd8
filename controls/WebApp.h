// CWebApp: a child window that shows one web page in an embedded browser. The first navigation
// stays in the window; later ones open in the user's browser (http and https only) unless
// in-place navigation is allowed, and "herald:" links go to the owner's resolver. The page zoom
// can follow the screen's DPI.
#pragma once

#include "controls/WebLinkResolver.h"
#include "platform/mfc/Wnd.h"
#include "platform/web/WebBrowser.h"

#include <memory>
#include <string>

constexpr UINT WM_WEBAPP_STATUS_TEXT = WM_USER + 11; // 1035, to the host window
inline constexpr wchar_t kWebAppClassName[] = L"HTMLCtrlClassName";

class CWebApp {
public:
    enum Option : DWORD {
        kContextMenu = 0x01,
        kScrollBars = 0x02,
        kTextSelection = 0x04,
        kDropTarget = 0x08,
        kNoBorder = 0x10,
    };
    using BrowserFactory = std::unique_ptr<IWebBrowser> (*)(HWND, const WebBrowserOptions&,
                                                            IWebBrowserEvents*);
    // The browser every later Create makes; the programs that show pages install the embedded
    // one (CreateEmbeddedWebBrowser). Without one no page is shown and Create logs why.
    static void SetBrowserFactory(BrowserFactory factory);
    // Where outside navigations go (http and https addresses only): the user's browser unless
    // replaced.
    using Opener = bool (*)(const std::wstring& url);
    static void SetOpener(Opener opener);

    CWebApp(DWORD options, WebLinkResolver* resolver);
    virtual ~CWebApp();
    CWebApp(const CWebApp&) = delete;
    CWebApp& operator=(const CWebApp&) = delete;

    static BOOL RegisterWindowClass(HINSTANCE instance);
    BOOL Create(HWND parent, int showCommand);
    void Navigate(const wchar_t* url);
    void SetZoomFollowsDpi(bool follow) { m_zoomFollowsDpi = follow ? 1 : 0; }
    void AllowInPlaceNavigation(bool allow);

    HWND GetHostWindow() const;
    bool HasBrowser() const { return m_browser != nullptr; }
    // Why no browser could be made, for the user (empty while there is one or none was asked).
    const std::wstring& GetFailureReason() const { return m_failure; }
    IWebBrowser* Browser() const { return m_browser.get(); }
    int GetNavigationState() const { return m_navigationState; }
    bool CanGoForward() const { return m_canGoForward != 0; }
    bool CanGoBack() const { return m_canGoBack != 0; }
    int GetBaseZoom() const { return m_baseZoom; }

    // Event handlers, in the order the subclasses know them.
    virtual bool IsSilent() { return false; }
    virtual void OnStatusTextChange(const CString& text);
    virtual void OnTitleChange(const CString& title);
    virtual void OnDownloadBegin() {}
    virtual void OnDownloadComplete() {}
    virtual void OnPropertyChange(const CString&) {}
    virtual void OnCommandStateChange(int command, bool enable);
    // flags: 1 when the page asked for a new window.
    virtual void OnBeforeNavigate2(const CString& url, int flags, const CString& targetFrame,
                                   bool* cancel);
    virtual void OnNavigateComplete2(const CString& url);
    virtual void OnNavigateError(const CString&, const CString&, int, bool*) {}

private:
    class HostWnd;
    class EventSink;
    friend class HostWnd;
    friend class EventSink;

    void OnCreate();
    void OnDestroy();
    void OnSize(int width, int height);
    void OpenOutside(const CString& url);

    HINSTANCE m_instance = nullptr;
    std::unique_ptr<HostWnd> m_window;
    std::unique_ptr<IWebBrowser> m_browser;
    std::unique_ptr<EventSink> m_sink;
    int m_canGoForward = 0;
    int m_canGoBack = 0;
    int m_navigationState = 0;
    DWORD m_options;
    WebLinkResolver* m_resolver;
    int m_zoomFollowsDpi = 0;
    int m_baseZoom = 0;
    std::wstring m_failure;
};
