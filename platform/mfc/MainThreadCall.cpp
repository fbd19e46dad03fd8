#include "platform/mfc/MainThreadCall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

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
