/*
 * Stands in for windows of other processes and serves the receiving end of their messages.
 * FindWindowW looks through this process first, then probes the channel named after the class and,
 * on an answer, makes a handle that is only a key in a mutex-guarded table of class names.
 * SendToOtherProcessWindow turns such a handle back into its class name, copies the message into a
 * ChannelMessage and waits for the answer. At the other end Start pairs a channel listener with a
 * socket notifier, and the event loop replays what arrives into the window with SendMessage, whose
 * result is the answer.
 */
#include "platform/mfc/InstanceWindow.h"

#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/win/InstanceChannel.h"
#include "platform/win/Log.h"
#include "platform/win/NoDestructor.h"

#include <QSocketNotifier>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

using namespace rf::mfc::detail;

namespace {

// Handles of other processes' windows: far above the window table's own, never reused.
constexpr std::uintptr_t kFirstOtherWindow = 0x7F00000000000000ull;

// An entry is added for each successful probe and stays, so a handle keeps its meaning as long as
// the process runs.
struct OtherWindows {
    std::mutex mutex;
    std::map<std::uintptr_t, std::wstring> classOf;
    std::uintptr_t next = kFirstOtherWindow;
};

OtherWindows& TheOtherWindows() {
    static NoDestructor<OtherWindows> windows;
    return windows.get();
}

// Empty for a handle without a live window, which Start takes as a reason to refuse.
std::wstring ClassNameOf(HWND hwnd) {
    CWnd* wnd = LookupWindow(hwnd);
    return wnd && wnd->GetSafeHwnd() ? WndAccess::State(wnd).className : std::wstring();
}

// Copies the name out under the lock, so the caller can wait on the channel without holding the
// mutex.
bool OtherClassOf(HWND hwnd, std::wstring* className) {
    // Every SendMessage asks: the window table's own handles are answered without the lock.
    if (reinterpret_cast<std::uintptr_t>(hwnd) <= kFirstOtherWindow)
        return false;
    OtherWindows& windows = TheOtherWindows();
    std::lock_guard lock(windows.mutex);
    const auto it = windows.classOf.find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (it == windows.classOf.end())
        return false;
    *className = it->second;
    return true;
}

// How long a sender waits for the other instance to answer; a busy first instance (a modal
// dialog) still serves its event loop, so this only catches one that hangs.
constexpr int kAnswerTimeoutMs = 10000;

} // namespace

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    if (!className || !*className)
        return nullptr;
    // Child windows are skipped, and the class must match exactly, case included.
    for (HWND hwnd : LiveWindows()) {
        CWnd* wnd = LookupWindow(hwnd);
        if (!wnd || (wnd->GetStyle() & WS_CHILD) || ClassNameOf(hwnd) != className)
            continue;
        CString title;
        wnd->GetWindowText(title);
        if (!windowName || title == windowName)
            return hwnd;
    }
    // Another instance answers WM_NULL when it listens for the class.
    ChannelMessage probe;
    probe.message = WM_NULL;
    if (!SendToInstanceChannel(className, probe, nullptr, kAnswerTimeoutMs))
        return nullptr;
    // Locked only after the probe, so that a slow answer does not block other threads' lookups.
    // The first handle is kFirstOtherWindow + 4, which is why OtherClassOf can turn away
    // kFirstOtherWindow itself. Finding the same class twice gives two different handles with the
    // same name behind them.
    OtherWindows& windows = TheOtherWindows();
    std::lock_guard lock(windows.mutex);
    const std::uintptr_t key = (windows.next += 4);
    windows.classOf.emplace(key, className);
    return reinterpret_cast<HWND>(key);
}

bool IsOtherProcessWindow(HWND hwnd) {
    std::wstring className;
    return OtherClassOf(hwnd, &className);
}

namespace rf::mfc::detail {

// True means that the handle belongs to another process and the matter is settled, even when the
// message was refused or got no answer; false leaves the message to the caller.
bool SendToOtherProcessWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT* result) {
    std::wstring className;
    if (!OtherClassOf(hwnd, &className))
        return false;
    *result = 0;
    ChannelMessage sent;
    sent.message = message;
    sent.wParam = wParam;
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // A missing record, a length without bytes or more than kMaxChannelPayload bytes ends here
        // with answer 0. A null lpData is accepted when cbData is 0.
        if (!copy || (copy->cbData > 0 && !copy->lpData) || copy->cbData > kMaxChannelPayload)
            return true;
        sent.dwData = copy->dwData;
        sent.data.assign(static_cast<const char*>(copy->lpData), copy->cbData);
    } else if (lParam != 0) {
        // Any other lParam may be a pointer, which means nothing in another process.
        LogWarning("window", "message %u with an argument not sent to another process", message);
        return true;
    }
    if (!SendToInstanceChannel(className, sent, result, kAnswerTimeoutMs))
        LogWarning("window", "the other instance did not answer message %u", message);
    return true;
}

} // namespace rf::mfc::detail

struct CInstanceWindowListener::Impl {
    CInstanceChannelListener listener;
    // Declared after the listener so that it is destroyed first: a notifier must not go on
    // watching a descriptor that has been closed.
    std::unique_ptr<QSocketNotifier> notifier;
    HWND hwnd = nullptr;

    void ServeOne() {
        const auto result = listener.ServeOne(0, [this](const ChannelMessage& message) -> LRESULT {
            if (message.message == WM_COPYDATA) {
                COPYDATASTRUCT copy{message.dwData, static_cast<DWORD>(message.data.size()),
                                    const_cast<char*>(message.data.data())};
                return ::SendMessage(hwnd, WM_COPYDATA, message.wParam,
                                     reinterpret_cast<LPARAM>(&copy));
            }
            // The lParam is 0 because the sending side refuses any other value outside
            // WM_COPYDATA.
            return ::SendMessage(hwnd, message.message, message.wParam, 0);
        });
        if (result == CInstanceChannelListener::Result::RefusedPeer)
            LogWarning("window", "a message from another user's process was refused");
        else if (result == CInstanceChannelListener::Result::BadMessage)
            LogWarning("window", "a malformed message from another process was dropped");
    }
};

CInstanceWindowListener::CInstanceWindowListener() = default;

CInstanceWindowListener::~CInstanceWindowListener() {
    Stop();
}

bool CInstanceWindowListener::Start(HWND hwnd) {
    // One window at a time: Stop must come before another Start.
    if (m_impl)
        return false;
    const std::wstring className = ClassNameOf(hwnd);
    if (className.empty())
        return false;
    auto impl = std::make_unique<Impl>();
    impl->hwnd = hwnd;
    if (!impl->listener.Listen(className)) {
        LogWarning("window", "cannot listen for other instances of %ls", className.c_str());
        return false;
    }
    impl->notifier = std::make_unique<QSocketNotifier>(impl->listener.Fd(), QSocketNotifier::Read);
    // The pointer stays right when impl moves into m_impl, since only the ownership moves. The
    // connection ends with the notifier, which the same Impl owns.
    Impl* raw = impl.get();
    QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, [raw] { raw->ServeOne(); });
    // Set last, so a Start that failed leaves IsListening false and can be tried again.
    m_impl = std::move(impl);
    return true;
}

void CInstanceWindowListener::Stop() {
    m_impl.reset();
}
