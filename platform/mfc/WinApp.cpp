#include "platform/mfc/WinApp.h"

#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/FontRules.h"
#include "platform/mfc/detail/MessagePump.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/win/Clock.h"
#include "platform/win/HeapPolicy.h"
#include "platform/win/Process.h"
#include "platform/win/Thread.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

using namespace rf::mfc::detail;

namespace {

CWinApp* g_app = nullptr;

struct Application {
    int argc = 0;
    std::vector<std::string> args;
    std::vector<char*> argv;
    std::unique_ptr<QApplication> qt;
    // Past main, Qt's own statics may be gone already: an application still alive then (no
    // AfxWinTerm) is left to the process's end rather than torn down out of order.
    ~Application() { (void)qt.release(); }
};

Application& TheApplication() {
    static Application app;
    return app;
}

} // namespace

CWinApp::CWinApp(LPCWSTR appName) : m_pszAppName(appName ? appName : L"") {
    // The application object is made on the thread that will run its message loop.
    m_nThreadID = ::GetCurrentThreadId();
    g_app = this;
}

void CWinApp::SetRegistryKey(LPCWSTR key) {
    m_pszRegistryKey = key ? key : L"";
    m_pszProfileName = m_pszAppName;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const {
    const std::vector<std::wstring> arguments = GetProgramArgumentsW();
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        // Only "-" marks a flag here: "/" starts an absolute path.
        const bool flag = argument.size() > 1 && argument[0] == L'-';
        info.ParseParam(argument.c_str() + (flag ? 1 : 0), flag ? TRUE : FALSE,
                        i + 1 == arguments.size() ? TRUE : FALSE);
    }
}

void CCommandLineInfo::ParseParam(const wchar_t* param, BOOL flag, BOOL /*last*/) {
    if (flag || !m_strFileName.IsEmpty())
        return;
    m_strFileName = param;
    m_nShellCommand = FileOpen;
}

CWinApp::~CWinApp() {
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* AfxGetApp() {
    return g_app;
}

CWnd* AfxGetMainWnd() {
    return g_app ? g_app->m_pMainWnd : nullptr;
}

int CWinThread::Run() {
    QCoreApplication* qt = QCoreApplication::instance();
    if (!qt)
        return -1;
    // Idle processing: whenever the loop is about to wait, OnIdle runs with a count that grows
    // while it keeps asking for more and starts again from 0 after it said it was done.
    LONG count = 0;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QMetaObject::Connection idle;
    if (dispatcher)
        idle =
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this, &count] {
                if (OnIdle(count++))
                    QTimer::singleShot(0, [] {});
                else
                    count = 0;
            });
    const int code = qt->exec();
    QObject::disconnect(idle);
    return code;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
    if (!msg || !msg->hwnd)
        return FALSE;
    return CWnd::WalkPreTranslateTree(nullptr, msg);
}

BOOL CWinThread::OnIdle(LONG) {
    return FALSE;
}

void CWinThread::OnThreadMessage(MSG*) {}

BOOL AfxWinInit(int argc, char** argv) {
    Application& app = TheApplication();
    if (app.qt)
        return TRUE;
    // Before Qt and the decoders start threads that allocate.
    rfmem::SetHeapPolicy();
    InstallFontRules();
    app.args.clear();
    for (int i = 0; i < argc; ++i)
        app.args.emplace_back(argv[i]);
    if (app.args.empty())
        app.args.emplace_back("reelforge");
    app.argv.clear();
    for (std::string& a : app.args)
        app.argv.push_back(a.data());
    app.argv.push_back(nullptr);
    app.argc = static_cast<int>(app.args.size());
    // No shared GL contexts asked for here: the application would make its global one at once,
    // starting GL (software GL on most machines) in every program. The web view module sets
    // them up the first time a page is shown (platform/web).
    app.qt = std::make_unique<QApplication>(app.argc, app.argv.data());
    // Qt takes the locale from the environment; numbers in files must not follow it.
    std::setlocale(LC_NUMERIC, "C");
    CreateMessagePump();
    if (g_app)
        g_app->m_nThreadID = MainThreadId();
    return TRUE;
}

void AfxWinTerm() {
    Application& app = TheApplication();
    if (!app.qt)
        return;
    for (HWND h : LiveWindows())
        if (CWnd* w = LookupWindow(h); w && !(w->GetStyle() & WS_CHILD))
            w->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DestroyMessagePump();
    app.qt.reset();
}

void AfxServePendingMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void AfxServeMessagesFor(DWORD ms) {
    IClock& clock = CurrentClock();
    const auto deadline = clock.Now() + std::chrono::milliseconds(ms);
    // Short steps: a clock that tests move by hand is read again after each one.
    constexpr auto kStep = std::chrono::milliseconds(10);
    for (auto now = clock.Now(); now < deadline; now = clock.Now()) {
        AfxServePendingMessages();
        clock.SleepUntil(std::min<std::chrono::nanoseconds>(deadline, now + kStep));
    }
}

int AfxWinMain(int argc, char** argv) {
    if (!AfxWinInit(argc, argv))
        return -1;
    CWinApp* app = AfxGetApp();
    int code = -1;
    if (app) {
        if (app->InitInstance())
            app->Run();
        code = app->ExitInstance();
    }
    AfxWinTerm();
    return code;
}

HINSTANCE AfxGetInstanceHandle() {
    static char program;
    return reinterpret_cast<HINSTANCE>(&program);
}

HINSTANCE AfxGetResourceHandle() {
    return AfxGetInstanceHandle();
}
