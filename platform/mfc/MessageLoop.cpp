// GetMessage over the window system's event loop. While a caller waits in GetMessage, the input
// that would reach a window (mouse and keys, already turned into window messages after hit
// testing, capture and focus) is held for it instead of dispatched; posted and sent messages,
// painting and timers are served as usual in the meantime.
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/MessagePump.h"
#include "platform/mfc/detail/WindowTable.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <deque>
#include <functional>

namespace rf::mfc::detail {
namespace {

int g_waiting = 0;       // GetMessage calls waiting now (nested loops count each)
bool g_scripted = false; // a test script feeds the loop: no more input once it is used up
std::deque<MSG>& Held() {
    static auto* held = new std::deque<MSG>;
    return *held;
}
std::function<void()>& NextScript() {
    static auto* next = new std::function<void()>;
    return *next;
}

} // namespace

bool HoldInput(const MSG& msg) {
    if (g_waiting == 0)
        return false;
    Held().push_back(msg);
    return true;
}

} // namespace rf::mfc::detail

using namespace rf::mfc::detail;

BOOL GetMessage(MSG* msg, HWND, UINT, UINT) {
    if (!msg)
        return -1;
    ++g_waiting;
    if (Held().empty()) {
        if (std::function<void()> script = std::exchange(NextScript(), nullptr)) {
            g_scripted = true;
            script();
        }
        // A scripted loop ends where its script ends: as if the program were told to quit.
        if (Held().empty() && g_scripted) {
            g_scripted = false;
            --g_waiting;
            *msg = MSG{nullptr, WM_QUIT, 0, 0, 0, {0, 0}};
            return FALSE;
        }
    }
    while (Held().empty() && QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    --g_waiting;
    if (Held().empty()) {
        *msg = MSG{nullptr, WM_QUIT, 0, 0, 0, {0, 0}};
        return FALSE;
    }
    *msg = Held().front();
    Held().pop_front();
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    // Characters come with their key already: nothing is left to add.
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN);
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd)
        return 0;
    CWnd* wnd = LookupWindow(msg->hwnd);
    return wnd ? Deliver(wnd, msg->message, msg->wParam, msg->lParam) : 0;
}

namespace rf::mfc::test {

void DuringNextMessageLoop(std::function<void()> script) {
    NextScript() = std::move(script);
}

} // namespace rf::mfc::test
