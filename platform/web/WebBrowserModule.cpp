// CreateEmbeddedWebBrowser loads the web view module on its first call: Qt WebEngine, linked
// into a program, starts its engine and a shared GL context (software GL on most machines,
// about 80 MB in all) inside the application object whether or not a page is ever shown.
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"
#include "platform/web/WebBrowser.h"
#include "platform/web/detail/WebViewModule.h"
#include "platform/win/Log.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"

#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr wchar_t kModuleName[] = L"WebViewModule.so";

void LogFromModule(const char* text) {
    LogError("web", "%s", text);
}

// While it lives, Qt's two warnings that the engine was loaded after the application object are
// dropped: that is what the module is for, and the engine sets up its shared GL then.
class QuietLateEngineStart {
public:
    QuietLateEngineStart() : m_previous(qInstallMessageHandler(&Filter)) {
        s_previous = m_previous;
    }
    ~QuietLateEngineStart() { qInstallMessageHandler(m_previous); }
    QuietLateEngineStart(const QuietLateEngineStart&) = delete;
    QuietLateEngineStart& operator=(const QuietLateEngineStart&) = delete;

private:
    static void Filter(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        const std::string line = text.toStdString();
        for (const std::string_view late : {"Qt WebEngine seems to be initialized from a plugin",
                                            "Attribute Qt::AA_ShareOpenGLContexts must be set"})
            if (line.rfind(late, 0) == 0)
                return;
        if (s_previous)
            s_previous(type, context, text);
        else
            qt_message_output(type, context, text);
    }

    static inline QtMessageHandler s_previous = nullptr;
    QtMessageHandler m_previous;
};

// The module, loaded once for the process and never unloaded (its browsers' code lives there).
class WebViewModule {
public:
    static WebViewModule& Instance() {
        static WebViewModule module;
        return module;
    }

    // The module's entry, or null when it cannot be loaded (the cause logged once).
    WebViewCreateFunction Entry() {
        std::call_once(m_once, [this] { Load(); });
        return m_entry;
    }

private:
    void Load() {
        const QuietLateEngineStart quiet;
        const std::string file = ModuleFileFor(kModuleName, GetProgramFolder());
        void* handle = file.empty() ? nullptr : dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            LogError("web", "the web view module %s could not be loaded: %s", file.c_str(),
                     why ? why : "no program folder");
            return;
        }
        m_entry = reinterpret_cast<WebViewCreateFunction>(dlsym(handle, kWebViewEntry));
        if (!m_entry)
            LogError("web", "the web view module %s has no entry %s", file.c_str(), kWebViewEntry);
    }

    std::once_flag m_once;
    WebViewCreateFunction m_entry = nullptr;
};

// The engine's own sandbox cannot start for the super-user and ends the process instead; that
// case is refused here with its cause.
bool SandboxCanStart() {
    if (::geteuid() != 0)
        return true;
    if (const char* off = std::getenv("QTWEBENGINE_DISABLE_SANDBOX"); off && *off && *off != '0')
        return true;
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    return flags && std::string(flags).find("--no-sandbox") != std::string::npos;
}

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
    if (!SandboxCanStart()) {
        LogError("web", "embedded browser: the engine's sandbox cannot start for the super-user; "
                        "set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without");
        WebBrowserFailure() = L"the web view's sandbox cannot start for the super-user (with "
                              L"QTWEBENGINE_DISABLE_SANDBOX=1 it runs without)";
        return nullptr;
    }
    const WebViewCreateFunction create = WebViewModule::Instance().Entry();
    if (!create) {
        WebBrowserFailure() = L"the web view's module is missing or damaged in the program folder";
        return nullptr;
    }
    std::unique_ptr<IWebBrowser> browser;
    {
        const QuietLateEngineStart quiet;
        browser.reset(create(widget, &options, events, &LogFromModule));
    }
    if (!browser)
        WebBrowserFailure() = L"the web view could not be started";
    return browser;
}
