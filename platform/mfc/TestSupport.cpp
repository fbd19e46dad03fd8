/*
 * Feeds made-up mouse, wheel and key events to the window layer and reads back the pixels it
 * paints. Input is sent straight to a widget: the one under the pointer or holding the capture for
 * the mouse, the focus window's for keys. The widget last under the pointer, the held buttons and
 * the modifiers live in globals that carry over from call to call, so each press needs its release
 * before unrelated input follows. The reading functions first empty the queue and paint what is
 * pending. EnsureApplication has to come before any of this.
 */
#include "platform/mfc/TestSupport.h"

#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/MessagePump.h"
#include "platform/mfc/detail/TimerService.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

using namespace rf::mfc::detail;

namespace rf::mfc::test {
namespace {

// A QPointer turns null when its widget is destroyed, so no leave event goes to a dead widget.
QPointer<QWidget> g_under; // the widget the synthetic mouse is over
Qt::MouseButtons g_buttons;
Qt::KeyboardModifiers g_mods;

Qt::MouseButton QtButton(Button b) {
    switch (b) {
    case Button::Left:
        return Qt::LeftButton;
    case Button::Right:
        return Qt::RightButton;
    case Button::Middle:
        return Qt::MiddleButton;
    }
    return Qt::LeftButton;
}

QWidget* WidgetOf(CWnd* wnd) {
    return wnd ? WndAccess::State(wnd).widget.data() : nullptr;
}

// Enter and leave as the window system sends them when the pointer crosses windows.
QWidget* TrackPointer(QPoint global) {
    QWidget* now = WidgetOf(WindowAt(global));
    if (now != g_under) {
        if (g_under) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(g_under, &leave);
        }
        // Updated before the enter event is sent, so that input made by its handler already sees
        // the new widget.
        g_under = now;
        if (now) {
            const QPointF local = now->mapFromGlobal(QPointF(global));
            QEnterEvent enter(local, local, QPointF(global));
            QCoreApplication::sendEvent(now, &enter);
        }
    }
    return now;
}

// Enter and leave follow the real pointer position even during a capture; only the event itself is
// redirected. With no window at the point and no capture it is dropped.
void SendMouse(QEvent::Type type, Qt::MouseButton button, POINT screen, DWORD time) {
    const QPoint global(screen.x, screen.y);
    QWidget* target = TrackPointer(global);
    // While a window holds the capture the events reach it wherever the pointer is.
    if (CWnd* captured = LookupWindow(::GetCapture()))
        target = WidgetOf(captured);
    if (!target)
        return;
    // Under capture the local position may be negative or beyond the widget's edge.
    const QPointF local = target->mapFromGlobal(QPointF(global));
    QMouseEvent e(type, local, local, QPointF(global), button, g_buttons, g_mods);
    e.setTimestamp(time);
    QCoreApplication::sendEvent(target, &e);
}

int QtKeyOf(UINT vk) {
    static const int candidates[] = {
        Qt::Key_Backspace, Qt::Key_Tab,      Qt::Key_Return,   Qt::Key_Shift,  Qt::Key_Control,
        Qt::Key_Alt,       Qt::Key_Pause,    Qt::Key_CapsLock, Qt::Key_Escape, Qt::Key_Space,
        Qt::Key_PageUp,    Qt::Key_PageDown, Qt::Key_End,      Qt::Key_Home,   Qt::Key_Left,
        Qt::Key_Up,        Qt::Key_Right,    Qt::Key_Down,     Qt::Key_Insert, Qt::Key_Delete,
        Qt::Key_Equal,     Qt::Key_Minus,    Qt::Key_Period,   Qt::Key_Comma,  Qt::Key_Slash,
        Qt::Key_Semicolon};
    // Letters and digits have the same code as virtual keys and as Qt keys.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return static_cast<int>(vk);
    // The function keys are consecutive on both sides: VK_F1 + 4 becomes Qt::Key_F1 + 4, which is
    // F5.
    if (vk >= VK_F1 && vk <= VK_F1 + 23)
        return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    // The rest are found by running the layer's own mapping backwards, so the two directions
    // cannot disagree. A key missing from the candidates gives 0.
    for (int key : candidates)
        if (VirtualKeyFromQt(key, Qt::NoModifier) == vk)
            return key;
    return 0;
}

Qt::KeyboardModifier ModifierOf(UINT vk) {
    switch (vk) {
    case VK_SHIFT:
        return Qt::ShiftModifier;
    case VK_CONTROL:
        return Qt::ControlModifier;
    case VK_MENU:
        return Qt::AltModifier;
    default:
        return Qt::NoModifier;
    }
}

void SendKey(bool down, UINT vk, const wchar_t* text, bool autoRepeat) {
    CWnd* focus = LookupWindow(::GetFocus());
    QWidget* target = WidgetOf(focus);
    if (!target)
        return;
    // Modifiers change before the event is built: pressing Shift already carries ShiftModifier,
    // and releasing it no longer does. Without a focus window the function has returned by now and
    // the modifiers stay as they were.
    if (down)
        g_mods |= ModifierOf(vk);
    else
        g_mods &= ~ModifierOf(vk);
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, QtKeyOf(vk), g_mods,
                text ? QString::fromWCharArray(text) : QString(), autoRepeat);
    QCoreApplication::sendEvent(target, &e);
}

// The window's state once what was pending is painted; null when there is no such window.
const WndState* PaintedState(HWND hwnd) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return nullptr;
    // Messages are handled first because they may invalidate more of the window; painting then
    // brings the surface up to date.
    PumpMessages();
    PaintPending(wnd);
    return &WndAccess::State(wnd);
}

// A surface pixel, transparent black off the surface.
DWORD SurfacePixel(const WndState& s, int x, int y) {
    if (!s.surface.rect().contains(x, y))
        return 0;
    // Indexing the scan line by DWORD requires a surface with four bytes a pixel.
    return reinterpret_cast<const DWORD*>(s.surface.constScanLine(y))[x];
}

DWORD PixelAt(HWND hwnd, int x, int y, bool client) {
    const WndState* s = PaintedState(hwnd);
    if (!s)
        return 0;
    // The surface covers the whole window. With the client area at (4, 24), client pixel (0, 0) is
    // read at (4, 24); a negative coordinate reaches into the frame.
    if (client)
        x += s->clientArea.left, y += s->clientArea.top;
    return SurfacePixel(*s, x, y);
}

} // namespace

void EnsureApplication() {
    if (QApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt needs the argument array for as long as the application object lives, so both are static.
    static char name[] = "rf-tests";
    static char* argv[] = {name, nullptr};
    AfxWinInit(1, argv);
}

void PumpMessages() {
    rf::mfc::detail::PumpUntilIdle();
}

void UseManualClock(bool manual) {
    TimerService::Instance().UseManualClock(manual);
}

void AdvanceClock(DWORD ms) {
    // Step from due time to due time, serving the queue in between, as a program that keeps
    // up with its messages would.
    TimerService& timers = TimerService::Instance();
    // With a timer every 40 ms, advancing from 0 by 100 stops at 40, 80 and 100.
    const std::uint64_t target = timers.NowMs() + ms;
    for (;;) {
        const std::uint64_t next = std::min(timers.NextDue(), target);
        // A timer that is already overdue gives a step of 0; the inner min keeps the unsigned
        // subtraction from wrapping round.
        timers.Advance(next - std::min(next, timers.NowMs()));
        PumpMessages();
        if (next >= target)
            break;
    }
}

void MoveMouse(POINT screen, DWORD time) {
    SendMouse(QEvent::MouseMove, Qt::NoButton, screen, time);
}

void PressMouse(Button button, POINT screen, DWORD time) {
    // Qt's button state includes the button being pressed, so it is added before the event; a
    // release removes it first for the same reason.
    g_buttons |= QtButton(button);
    SendMouse(QEvent::MouseButtonPress, QtButton(button), screen, time);
}

void ReleaseMouse(Button button, POINT screen, DWORD time) {
    g_buttons &= ~QtButton(button);
    SendMouse(QEvent::MouseButtonRelease, QtButton(button), screen, time);
}

// With time 1000 the four events are stamped 1000, 1010, 1100 and 1110.
void DoubleClick(Button button, POINT screen, DWORD time) {
    PressMouse(button, screen, time);
    ReleaseMouse(button, screen, time + 10);
    // The window system reports the second press as a double click; the layer decides itself.
    g_buttons |= QtButton(button);
    SendMouse(QEvent::MouseButtonDblClick, QtButton(button), screen, time + 100);
    ReleaseMouse(button, screen, time + 110);
}

void DeactivateApplication() {
    // This goes to the application object, not to a window; held buttons and modifiers are not
    // reset.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
}

void TurnWheel(POINT screen, int delta) {
    const QPoint global(screen.x, screen.y);
    QWidget* target = TrackPointer(global);
    if (CWnd* captured = LookupWindow(::GetCapture()))
        target = WidgetOf(captured);
    if (!target)
        return;
    const QPointF local = target->mapFromGlobal(QPointF(global));
    // The delta is passed as Qt's angle delta, where one notch of a usual wheel is 120; the pixel
    // delta stays empty.
    QWheelEvent e(local, QPointF(global), QPoint(), QPoint(0, delta), g_buttons, g_mods,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &e);
}

void PressKey(UINT virtualKey, const wchar_t* text, bool autoRepeat) {
    SendKey(true, virtualKey, text, autoRepeat);
}

void ReleaseKey(UINT virtualKey) {
    SendKey(false, virtualKey, nullptr, false);
}

DWORD WindowPixel(HWND hwnd, int x, int y) {
    return PixelAt(hwnd, x, y, true);
}
DWORD WindowPixelNonClient(HWND hwnd, int x, int y) {
    return PixelAt(hwnd, x, y, false);
}

std::vector<DWORD> WindowClientPixels(HWND hwnd) {
    const WndState* s = PaintedState(hwnd);
    if (!s)
        return {};
    const RECT& client = s->clientArea;
    // An inverted client area counts as empty; a negative size would become huge when converted to
    // size_t.
    const int width = std::max(0, int(client.right - client.left));
    const int height = std::max(0, int(client.bottom - client.top));
    std::vector<DWORD> pixels(std::size_t(width) * std::size_t(height));
    // Pixels are stored row by row: in a picture 10 wide, (3, 2) is element 23.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                SurfacePixel(*s, int(client.left) + x, int(client.top) + y);
    return pixels;
}

bool SaveWindowPicture(HWND hwnd, const char* path) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd || !path)
        return false;
    PumpMessages();
    // The picture includes child windows, so every live window is painted, not just the one asked
    // for. Handles that no longer lead to a window are skipped.
    for (const HWND live : LiveWindows())
        if (CWnd* each = LookupWindow(live))
            PaintPending(each);
    QWidget* widget = WndAccess::State(wnd).widget.data();
    // The result is also false when the window has no widget or the file cannot be written.
    return widget && widget->grab().save(QString::fromUtf8(path), "PNG");
}

} // namespace rf::mfc::test
