#include "platform/mfc/detail/MessagePump.h"

#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/win/Thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace rf::mfc::detail {
namespace {

const QEvent::Type kQueuedMessage = static_cast<QEvent::Type>(QEvent::User + 0x400);
const QEvent::Type kSentMessage = static_cast<QEvent::Type>(QEvent::User + 0x401);

class QueuedMessageEvent : public QEvent {
public:
    explicit QueuedMessageEvent(const MSG& m) : QEvent(kQueuedMessage), msg(m) {}
    MSG msg;
};

// What a blocked sender waits on. Released also when the event is dropped unhandled (the
// application going away), so that a sender never waits for ever.
struct SendState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    LRESULT result = 0;

    void Finish(LRESULT r) {
        {
            std::lock_guard lock(mutex);
            if (finished)
                return;
            finished = true;
            result = r;
        }
        done.notify_all();
    }
};

class SentMessageEvent : public QEvent {
public:
    SentMessageEvent(const MSG& m, std::shared_ptr<SendState> s)
        : QEvent(kSentMessage), msg(m), state(std::move(s)) {}
    ~SentMessageEvent() override { state->Finish(0); }
    MSG msg;
    std::shared_ptr<SendState> state;
};

std::mutex g_pumpMutex;

class PumpObject : public QObject {
public:
    bool event(QEvent* e) override {
        // Events of other threads were made under the pump's lock and reach here through Qt's
        // queue, whose own locks the thread sanitizer does not see: taking the lock once
        // makes the hand-over visible.
        { std::lock_guard lock(g_pumpMutex); }
        if (e->type() == kQueuedMessage) {
            DispatchQueued(static_cast<QueuedMessageEvent*>(e)->msg);
            return true;
        }
        if (e->type() == kSentMessage) {
            auto* sent = static_cast<SentMessageEvent*>(e);
            CWnd* wnd = LookupWindow(sent->msg.hwnd);
            const LRESULT r =
                wnd ? Deliver(wnd, sent->msg.message, sent->msg.wParam, sent->msg.lParam) : 0;
            sent->state->Finish(r);
            return true;
        }
        return QObject::event(e);
    }
};

PumpObject* g_pump = nullptr; // owned by g_pumpOwner; read under g_pumpMutex from other threads
std::unique_ptr<PumpObject> g_pumpOwner;
std::atomic<DWORD> g_mainThreadId{0};
// Counts the sends from other threads, so that a main thread waiting in ServeSentMessages
// wakes for each.
std::mutex g_sentMutex;
std::condition_variable g_sentArrived;
std::uint64_t g_sentCount = 0;

int QtPriority(QueuePriority p) {
    switch (p) {
    case QueuePriority::Sent:
        return Qt::HighEventPriority;
    case QueuePriority::Posted:
        return Qt::NormalEventPriority;
    case QueuePriority::Timer:
        return Qt::LowEventPriority;
    }
    return Qt::NormalEventPriority;
}

} // namespace

DWORD CurrentThreadId() {
    return ::GetCurrentThreadId();
}

void CreateMessagePump() {
    std::lock_guard lock(g_pumpMutex);
    if (g_pumpOwner)
        return;
    g_pumpOwner = std::make_unique<PumpObject>();
    g_pump = g_pumpOwner.get();
    g_mainThreadId = CurrentThreadId();
}

void DestroyMessagePump() {
    std::unique_ptr<PumpObject> old;
    {
        std::lock_guard lock(g_pumpMutex);
        g_pump = nullptr;
        old = std::move(g_pumpOwner);
    }
    // Pending events are deleted with their receiver, which releases blocked senders.
}

bool IsMainThread() {
    return g_mainThreadId != 0 && CurrentThreadId() == g_mainThreadId;
}
DWORD MainThreadId() {
    return g_mainThreadId;
}

bool Enqueue(const MSG& msg, QueuePriority priority) {
    std::lock_guard lock(g_pumpMutex);
    if (!g_pump)
        return false;
    QCoreApplication::postEvent(g_pump, new QueuedMessageEvent(msg), QtPriority(priority));
    return true;
}

LRESULT SendFromOtherThread(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto state = std::make_shared<SendState>();
    {
        std::lock_guard lock(g_pumpMutex);
        if (!g_pump || !IsLiveWindow(hwnd))
            return 0;
        const MSG msg{hwnd, message, wParam, lParam, 0, {0, 0}};
        // Sent messages overtake posted ones, as on Windows.
        QCoreApplication::postEvent(g_pump, new SentMessageEvent(msg, state),
                                    Qt::HighEventPriority);
    }
    {
        std::lock_guard sent(g_sentMutex);
        ++g_sentCount;
    }
    g_sentArrived.notify_all();
    // No window lives on any thread but the main one, so nothing can be sent to this thread
    // while it waits; the main thread serves the send from whatever loop it runs, nested
    // modal loops included.
    std::unique_lock lock(state->mutex);
    state->done.wait(lock, [&] { return state->finished; });
    return state->result;
}

void ServeSentMessages(std::chrono::milliseconds limit) {
    std::uint64_t seen = 0;
    {
        std::lock_guard sent(g_sentMutex);
        seen = g_sentCount;
    }
    // Only the main thread creates or destroys the pump, and this is the main thread.
    if (g_pump)
        QCoreApplication::sendPostedEvents(g_pump, kSentMessage);
    std::unique_lock sent(g_sentMutex);
    g_sentArrived.wait_for(sent, limit, [&] { return g_sentCount != seen; });
}

LRESULT Deliver(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return WndAccess::Deliver(wnd, message, wParam, lParam);
}

bool DispatchQueued(MSG& msg) {
    if (msg.hwnd && !IsLiveWindow(msg.hwnd))
        return true; // the window went away while the message waited
    if (!WndAccess::BeforeQueuedDispatch(msg))
        return true;
    CWinThread* app = AfxGetApp();
    const BOOL swallowed =
        app ? app->PreTranslateMessage(&msg) : CWnd::WalkPreTranslateTree(nullptr, &msg);
    if (swallowed)
        return false;
    if (!msg.hwnd) {
        if (app)
            app->OnThreadMessage(&msg);
        return true;
    }
    if (CWnd* wnd = LookupWindow(msg.hwnd))
        Deliver(wnd, msg.message, msg.wParam, msg.lParam);
    return true;
}

void PumpUntilIdle() {
    for (int round = 0; round < 64; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Another round only if the last one left work behind.
        bool pending = false;
        {
            std::lock_guard lock(g_pumpMutex);
            pending = g_pump && QCoreApplication::instance() &&
                      QCoreApplication::instance()->thread() == QThread::currentThread() &&
                      round < 2;
        }
        if (!pending)
            break;
    }
}

} // namespace rf::mfc::detail
