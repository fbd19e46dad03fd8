// The web view module: the browser over Qt WebEngine, loaded by the program the first time it
// shows a web page (WebBrowserModule.cpp), so that the engine and the GL it starts cost nothing
// until then. It links none of our libraries: the host widget and the log come from the loader.
#include "platform/web/detail/WebViewModule.h"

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
#include <cstdarg>
#include <cstdio>

namespace {

std::wstring Wide(const QString& s) {
    return s.toStdWString();
}

WebViewLogFunction g_log = nullptr;

void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) {
    if (!g_log)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_log(text);
}

// A page asked for a new window: its first navigation is reported as a new-window request and
// never loaded, and the page goes away.
class NewWindowPage : public QWebEnginePage {
public:
    NewWindowPage(QWebEngineProfile* profile, IWebBrowserEvents* events, QObject* parent)
        : QWebEnginePage(profile, parent), m_events(events) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (!m_reported) {
            m_reported = true;
            m_events->OnBeforeNavigate(Wide(url.toString()), true);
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
        return m_events->OnBeforeNavigate(Wide(url.toString()), false);
    }
    QWebEnginePage* createWindow(WebWindowType) override {
        return new NewWindowPage(m_profile, m_events, this);
    }

private:
    IWebBrowserEvents* m_events;
    QWebEngineProfile* m_profile;
};

class EmbeddedWebBrowser final : public IWebBrowser {
public:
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
            noSelection.setWorldId(QWebEngineScript::ApplicationWorld);
            noSelection.setSourceCode(
                QStringLiteral("document.documentElement.style.userSelect = 'none';"));
            m_page->scripts().insert(noSelection);
        }
        SetDropTarget(options.dropTarget);

        QObject::connect(m_page, &QWebEnginePage::titleChanged, m_view,
                         [this](const QString& title) { m_events->OnTitleChange(Wide(title)); });
        QObject::connect(m_page, &QWebEnginePage::loadStarted, m_view,
                         [this] { m_events->OnDownloadBegin(); });
        QObject::connect(m_page, &QWebEnginePage::urlChanged, m_view,
                         [this](const QUrl& url) { m_pendingUrl = url; });
        QObject::connect(m_page, &QWebEnginePage::loadFinished, m_view, [this](bool ok) {
            const QUrl url = m_pendingUrl.isEmpty() ? m_page->url() : m_pendingUrl;
            m_pendingUrl.clear();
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
                             LogError("the page's render process ended (exit code %d)", code);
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

// The engine's own set-up of the GL context its views share, which a program that links the
// engine runs when its application object starts; the window layer does not ask for shared
// contexts, so that GL starts here, with the first page.
namespace QtWebEngineCore {
void initialize();
}

extern "C" IWebBrowser* RfWebViewCreate(QWidget* host, const WebBrowserOptions* options,
                                        IWebBrowserEvents* events, WebViewLogFunction log) {
    g_log = log;
    if (!host || !options || !events)
        return nullptr;
    static const bool started = [] {
        QtWebEngineCore::initialize();
        return true;
    }();
    (void)started;
    return new EmbeddedWebBrowser(host, *options, events);
}
