/*
 * Shows web pages in a Qt WebEngine view laid over a host widget and turns the engine's signals
 * into IWebBrowserEvents calls. The factory checks host, events and sandbox, then builds the
 * browser, whose page asks the events object before a main-frame navigation and answers requests
 * for new windows with a short-lived page that only reports them. During a load the address is
 * kept from urlChanged until loadFinished, which reports the outcome and then any change in
 * history. The events pointer is held but not owned, so it must stay valid as long as the browser.
 */
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"
#include "platform/web/WebBrowser.h"
#include "platform/win/Log.h"

#include <QFrame>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cstdlib>
#include <unistd.h>

namespace {

std::wstring Wide(const QString& s) {
    return s.toStdWString();
}

// The engine's own sandbox cannot start for the super-user and ends the process instead; that
// case is refused here with its cause.
bool SandboxCanStart() {
    if (::geteuid() != 0)
        return true;
    // Set to 1, the variable lets the super-user through; unset, empty or starting with 0 it does
    // not, and the flags are searched instead.
    if (const char* off = std::getenv("QTWEBENGINE_DISABLE_SANDBOX"); off && *off && *off != '0')
        return true;
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    return flags && std::string(flags).find("--no-sandbox") != std::string::npos;
}

// A page asked for a new window: its first navigation is reported as a new-window request and
// never loaded, and the page goes away.
class NewWindowPage : public QWebEnginePage {
public:
    NewWindowPage(QWebEngineProfile* profile, IWebBrowserEvents* events, QObject* parent)
        : QWebEnginePage(profile, parent), m_events(events) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        // Deletion is deferred, so further requests can still arrive; the flag keeps them from
        // being reported again.
        if (!m_reported) {
            m_reported = true;
            m_events->OnBeforeNavigate(Wide(url.toString()), true);
            // The engine is still inside a call on this page, so the deletion is left to the event
            // loop.
            deleteLater();
        }
        return false;
    }

private:
    IWebBrowserEvents* m_events;
    bool m_reported = false;
};

class ReportingPage : public QWebEnginePage {
public:
    ReportingPage(QWebEngineProfile* profile, IWebBrowserEvents* events, QObject* parent)
        : QWebEnginePage(profile, parent), m_events(events), m_profile(profile) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        // Frames inside the page load with it.
        if (!isMainFrame)
            return true;
        // The handler's answer is the page's answer: false stops the load.
        return m_events->OnBeforeNavigate(Wide(url.toString()), false);
    }
    QWebEnginePage* createWindow(WebWindowType) override {
        // The address is not known yet at this point, so a page is handed out to receive it. As a
        // child of this page it is freed with it even if no navigation ever comes.
        return new NewWindowPage(m_profile, m_events, this);
    }

private:
    IWebBrowserEvents* m_events;
    QWebEngineProfile* m_profile;
};

class EmbeddedWebBrowser final : public IWebBrowser {
public:
    // Frame and profile are children of the host, the view is a child of the frame and the page of
    // the view. The destructor deletes frame and profile itself, so the browser has to go while
    // the host still exists.
    EmbeddedWebBrowser(QWidget* host, const WebBrowserOptions& options, IWebBrowserEvents* events)
        : m_events(events) {
        // No storage name: nothing of the session reaches the disk.
        m_profile = new QWebEngineProfile(host);
        m_frame = new QFrame(host);
        m_frame->setFrameStyle(options.noBorder ? QFrame::NoFrame
                                                : (QFrame::StyledPanel | QFrame::Sunken));
        auto* layout = new QVBoxLayout(m_frame);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new QWebEngineView(m_frame);
        layout->addWidget(m_view);
        m_page = new ReportingPage(m_profile, events, m_view);
        m_view->setPage(m_page);
        m_view->setContextMenuPolicy(options.contextMenu ? Qt::DefaultContextMenu
                                                         : Qt::NoContextMenu);
        m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, options.scrollBars);
        if (!options.textSelection) {
            QWebEngineScript noSelection;
            noSelection.setName(QStringLiteral("no-selection"));
            noSelection.setInjectionPoint(QWebEngineScript::DocumentReady);
            // The application world keeps the script's variables apart from the page's, while both
            // work on the same document, so the style still takes effect.
            noSelection.setWorldId(QWebEngineScript::ApplicationWorld);
            noSelection.setSourceCode(
                QStringLiteral("document.documentElement.style.userSelect = 'none';"));
            m_page->scripts().insert(noSelection);
        }
        SetDropTarget(options.dropTarget);

        // With the view as context object, these connections end when it is destroyed, so the
        // captured browser is not called through them afterwards.
        QObject::connect(m_page, &QWebEnginePage::titleChanged, m_view,
                         [this](const QString& title) { m_events->OnTitleChange(Wide(title)); });
        QObject::connect(m_page, &QWebEnginePage::loadStarted, m_view,
                         [this] { m_events->OnDownloadBegin(); });
        QObject::connect(m_page, &QWebEnginePage::urlChanged, m_view,
                         [this](const QUrl& url) { m_pendingUrl = url; });
        QObject::connect(m_page, &QWebEnginePage::loadFinished, m_view, [this](bool ok) {
            // When no urlChanged came since the last finished load, the pending address is empty
            // and the page's current one is reported.
            const QUrl url = m_pendingUrl.isEmpty() ? m_page->url() : m_pendingUrl;
            m_pendingUrl.clear();
            // The signal carries only success or failure, so the status code is given as 0.
            if (ok)
                m_events->OnNavigateComplete(Wide(url.toString()));
            else
                m_events->OnNavigateError(Wide(url.toString()), 0);
            m_events->OnDownloadComplete();
            ReportHistory();
        });
        QObject::connect(m_page, &QWebEnginePage::linkHovered, m_view,
                         [this](const QString& url) { m_events->OnStatusTextChange(Wide(url)); });
        QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, m_view,
                         [](QWebEnginePage::RenderProcessTerminationStatus, int code) {
                             LogError("web", "the page's render process ended (exit code %d)",
                                      code);
                         });
        m_frame->setGeometry(0, 0, host->width(), host->height());
        m_frame->show();
    }

    ~EmbeddedWebBrowser() override {
        // The view before its profile: a page may not outlive the profile it was made with.
        delete m_frame;
        delete m_profile;
    }

    void Navigate(const std::wstring& url) override {
        m_view->setUrl(QUrl(QString::fromStdWString(url)));
    }
    std::wstring CurrentUrl() const override { return Wide(m_page->url().toString()); }
    void SetBounds(int x, int y, int width, int height) override {
        m_frame->setGeometry(x, y, width, height);
    }
    double ZoomFactor() const override { return m_view->zoomFactor(); }
    void SetZoomFactor(double factor) override { m_view->setZoomFactor(factor); }
    void SetDropTarget(bool accept) override {
        m_view->setAcceptDrops(accept);
        m_frame->setAcceptDrops(accept);
    }
    void SetSilent(bool silent) override { m_silent = silent; }

private:
    // Reports only differences from the last reported state. Both flags start false, so a first
    // page with no history sends nothing; when going back becomes possible, command 2 is sent once
    // with true, and the assignment in the argument stores that for the next comparison.
    void ReportHistory() {
        QWebEngineHistory* history = m_page->history();
        const bool forward = history->canGoForward(), back = history->canGoBack();
        if (forward != m_canGoForward)
            m_events->OnCommandStateChange(1, m_canGoForward = forward);
        if (back != m_canGoBack)
            m_events->OnCommandStateChange(2, m_canGoBack = back);
    }

    IWebBrowserEvents* m_events;
    QWebEngineProfile* m_profile = nullptr;
    QFrame* m_frame = nullptr;
    QWebEngineView* m_view = nullptr;
    ReportingPage* m_page = nullptr;
    QUrl m_pendingUrl;
    bool m_canGoForward = false;
    bool m_canGoBack = false;
    bool m_silent = false;
};

} // namespace

std::unique_ptr<IWebBrowser> CreateEmbeddedWebBrowser(HWND host, const WebBrowserOptions& options,
                                                      IWebBrowserEvents* events) {
    CWnd* window = rf::mfc::detail::LookupWindow(host);
    if (!window || !events) {
        LogError("web", "embedded browser: %s", !window ? "the host is not a window" : "no events");
        WebBrowserFailure() = L"the web view has no window to show its page in";
        return nullptr;
    }
    QWidget* widget = rf::mfc::detail::WndAccess::State(window).widget;
    if (!widget) {
        LogError("web", "embedded browser: the host window has no surface");
        WebBrowserFailure() = L"the web view has no window to show its page in";
        return nullptr;
    }
    // Asked before any engine object is made, since the engine would end the whole process and
    // leave no failure to return.
    if (!SandboxCanStart()) {
        LogError("web", "embedded browser: the engine's sandbox cannot start for the super-user; "
                        "set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without");
        WebBrowserFailure() = L"the web view's sandbox cannot start for the super-user (with "
                              L"QTWEBENGINE_DISABLE_SANDBOX=1 it runs without)";
        return nullptr;
    }
    return std::make_unique<EmbeddedWebBrowser>(widget, options, events);
}
