#include "platform/mfc/MainThreadCall.h"

#include "platform/mfc/detail/MessagePump.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <thread>

bool CallOnMainThread(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !work)
        return false;
    if (app->thread() == QThread::currentThread()) {
        work();
        return true;
    }
    return QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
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
