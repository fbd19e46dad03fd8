/*
 * Keeps the desktop's screen saver off by two independent routes, a suspend through the X
 * extension and an Inhibit call on the session bus, and later takes back just what took hold.
 * SetScreenSaverActive tries both and records the outcome of each in one static state, together
 * with the cookie the bus returned. That state has no lock of its own.
 */
#include "platform/mfc/detail/ScreenSaver.h"

#include "platform/win/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace rf::mfc::detail {

namespace {

constexpr char kService[] = "org.freedesktop.ScreenSaver";
constexpr char kPath[] = "/org/freedesktop/ScreenSaver";

struct ScreenSaverState {
    bool active = true;
    bool suspendedOnX = false;
    unsigned cookie = 0;
    bool inhibitedOnBus = false;
};

ScreenSaverState& State() {
    static ScreenSaverState state;
    return state;
}

Display* X11Display() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

bool SuspendOnX(bool suspend) {
    Display* display = X11Display();
    int event = 0;
    int error = 0;
    if (!display || !XScreenSaverQueryExtension(display, &event, &error))
        return false;
    XScreenSaverSuspend(display, suspend ? True : False);
    // Xlib buffers requests, so without the flush the suspend could sit unsent until some later X
    // call.
    XFlush(display);
    return true;
}

bool InhibitOnBus(ScreenSaverState& state) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Inhibit");
    call << QStringLiteral("reelcapture") << QStringLiteral("Recording the screen");
    // Waits up to 2000 ms for the answer, because the cookie in it is needed later to undo the
    // call.
    const QDBusReply<unsigned> reply = bus.call(call, QDBus::Block, 2000);
    if (!reply.isValid()) {
        LogInfo("mfc", "screen saver: no inhibit on the session bus (%s)",
                reply.error().message().toUtf8().constData());
        return false;
    }
    state.cookie = reply.value();
    return true;
}

void UninhibitOnBus(ScreenSaverState& state) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "UnInhibit");
    call << state.cookie;
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

} // namespace

bool SetScreenSaverActive(bool active) {
    ScreenSaverState& state = State();
    // A repeated false has to stop here: a second Inhibit would overwrite the cookie, and the
    // first one could no longer be released.
    if (state.active == active)
        return true;
    state.active = active;
    if (!active) {
        state.suspendedOnX = SuspendOnX(true);
        state.inhibitedOnBus = InhibitOnBus(state);
        if (!state.suspendedOnX && !state.inhibitedOnBus)
            LogInfo("mfc", "screen saver: neither the X extension nor the session bus holds it "
                           "off; only the state is kept");
        return true;
    }
    if (state.suspendedOnX)
        SuspendOnX(false);
    if (state.inhibitedOnBus)
        UninhibitOnBus(state);
    state.suspendedOnX = false;
    state.inhibitedOnBus = false;
    return true;
}

bool IsScreenSaverActive() {
    return State().active;
}

} // namespace rf::mfc::detail
