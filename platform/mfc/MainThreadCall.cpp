#include "platform/mfc/MainThreadCall.h"

#include "platform/mfc/detail/MessagePump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class MainThreadQueue;
MainThreadQueue& Queue(QCoreApplication& app);

// Work for the main thread, handed over under a lock of ours: Qt's own queue is not built
// with the thread sanitizer, so the hand-over must not rest on it alone.
class MainThreadQueue : public QObject {
public:
    void Push(std::function<void()> work) {
        // Made before the lock is let go, so that its delivery follows the hand-over.
        auto* wake = new QEvent(QEvent::User);
        {
            std::lock_guard lock(m_mutex);
            m_work.push_back(std::move(work));
        }
        QCoreApplication::postEvent(this, wake);
    }

protected:
    void customEvent(QEvent*) override {
        // Reached through the guard of its making, which may have run on another thread.
        MainThreadQueue& self = Queue(*QCoreApplication::instance());
        std::deque<std::function<void()>> work;
        {
            std::lock_guard lock(self.m_mutex);
            work.swap(self.m_work);
        }
        for (std::function<void()>& w : work)
            w();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
};

MainThreadQueue& Queue(QCoreApplication& app) {
    static MainThreadQueue* queue = [&app] {
        auto* q = new MainThreadQueue;
        q->moveToThread(app.thread());
        return q;
    }();
    return *queue;
}

} // namespace

bool CallOnMainThread(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !work)
        return false;
    if (app->thread() == QThread::currentThread()) {
        work();
        return true;
    }
    return PostToMainThread(std::move(work));
}

bool PostToMainThread(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !work)
        return false;
    Queue(*app).Push(std::move(work));
    return true;
}

bool IsMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

void WaitServingSentMessages(const std::function<bool()>& done) {
    constexpr std::chrono::milliseconds kRecheck{2};
    const bool main = IsMainThread() && rf::mfc::detail::IsMainThread();
    while (!done()) {
        if (main)
            rf::mfc::detail::ServeSentMessages(kRecheck);
        else
            std::this_thread::sleep_for(kRecheck);
    }
}
