// An embeddable web browser that fills a window of the window layer: it loads pages, asks before
// every navigation, and reports titles, completed addresses, loading, hovered links, history and
// zoom. The interface is all a user includes; the browser itself (CreateEmbeddedWebBrowser) lives
// in rf_web, which only its users link.
#pragma once

#include "platform/win/WinTypes.h"

#include <memory>
#include <string>

struct WebBrowserOptions {
    bool contextMenu = false;   // the page's own context menu
    bool scrollBars = false;    // the page may show scroll bars
    bool textSelection = false; // text can be selected
    bool dropTarget = false;    // things can be dropped on the page
    bool noBorder = false;      // without a sunken border
};

// What the browser reports, on the window layer's thread.
class IWebBrowserEvents {
public:
    virtual ~IWebBrowserEvents() = default;
    // Before any navigation, the program's own included; false cancels it. newWindow: the page
    // asked for the address in a new window (which never opens in this view).
    virtual bool OnBeforeNavigate(const std::wstring& url, bool newWindow) = 0;
    virtual void OnNavigateComplete(const std::wstring& url) = 0;
    virtual void OnNavigateError(const std::wstring& url, int statusCode) = 0;
    virtual void OnTitleChange(const std::wstring& title) = 0;
    virtual void OnDownloadBegin() = 0;
    virtual void OnDownloadComplete() = 0;
    virtual void OnStatusTextChange(const std::wstring& text) = 0;
    // command 1: forward, 2: back.
    virtual void OnCommandStateChange(int command, bool enable) = 0;
};

class IWebBrowser {
public:
    virtual ~IWebBrowser() = default;
    virtual void Navigate(const std::wstring& url) = 0;
    // The address of the page the view shows now (or is committed to show).
    virtual std::wstring CurrentUrl() const = 0;
    // In the host window's client coordinates.
    virtual void SetBounds(int x, int y, int width, int height) = 0;
    // 1.0 is 100 %.
    virtual double ZoomFactor() const = 0;
    virtual void SetZoomFactor(double factor) = 0;
    virtual void SetDropTarget(bool accept) = 0;
    // No script error dialogs (the browser shows none anyway).
    virtual void SetSilent(bool silent) = 0;
};

// Why the last browser this thread asked for could not be made, in words a user can read (empty:
// none). A factory that returns null sets it; its callers clear it before asking.
inline std::wstring& WebBrowserFailure() {
    thread_local std::wstring reason;
    return reason;
}

// The browser in the host window, with a profile that keeps nothing on disk. Null, with the
// cause logged and in WebBrowserFailure, when the host is not a window or the browser engine
// cannot start here.
std::unique_ptr<IWebBrowser> CreateEmbeddedWebBrowser(HWND host, const WebBrowserOptions& options,
                                                      IWebBrowserEvents* events);
