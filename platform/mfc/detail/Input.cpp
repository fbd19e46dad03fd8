// Mouse and keyboard: Qt's events become the window messages in Windows' order.
#include "platform/mfc/Resources.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/MessagePump.h"
#include "platform/mfc/detail/MoveSizeLoop.h"
#include "platform/mfc/detail/TimerService.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <array>
#include <cstdlib>
#include <vector>

namespace rf::mfc::detail {
namespace {

// The pointer's last position in screen coordinates, as the input events and SetCursorPos reported
// it. Until g_cursorKnown is set it means nothing, and LastCursorPos asks Qt instead.
QPoint g_cursor;
bool g_cursorKnown = false;
// Indexed by virtual key code, with the mouse buttons included; GetKeyState answers from it.
std::array<bool, 256> g_keyDown{};
HCURSOR g_currentCursor = nullptr;

// x goes in the low word and y in the high word. A negative coordinate keeps its low 16 bits, so
// -5 travels as 0xFFFB and the receiver must read the word as signed.
LPARAM PackPoint(QPoint p) {
    return MAKELPARAM(static_cast<WORD>(p.x()), static_cast<WORD>(p.y()));
}

WPARAM KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    WPARAM k = 0;
    if (buttons & Qt::LeftButton)
        k |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        k |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        k |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        k |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        k |= MK_CONTROL;
    return k;
}

// Each event overwrites these six entries with the state Qt reports, so a release that was never
// delivered here is made good by the next event.
void NoteModifiers(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    g_keyDown[VK_SHIFT] = mods & Qt::ShiftModifier;
    g_keyDown[VK_CONTROL] = mods & Qt::ControlModifier;
    g_keyDown[VK_MENU] = mods & Qt::AltModifier;
    g_keyDown[VK_LBUTTON] = buttons & Qt::LeftButton;
    g_keyDown[VK_RBUTTON] = buttons & Qt::RightButton;
    g_keyDown[VK_MBUTTON] = buttons & Qt::MiddleButton;
}

bool InsideHoverRect(QPoint anchor, QPoint p) {
    // SPI_GETMOUSEHOVERWIDTH/HEIGHT default to 4: a 4x4 box round the anchor.
    return std::abs(p.x() - anchor.x()) <= 2 && std::abs(p.y() - anchor.y()) <= 2;
}

void ArmHover(CWnd* wnd);

// Runs when the hover time is up. It works from the handle and looks the window up again, because
// the window may be gone by then.
void HoverDue(HWND hwnd) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return;
    WndState& s = WndAccess::State(wnd);
    // Killing the timer first makes it fire once; ArmHover sets it anew if the wait has to go on.
    TimerService::Instance().Kill(hwnd, TimerKind::Hover, 1);
    if (!s.hoverArmed)
        return;
    // The mouse has left the box since the wait began, so a full new wait starts round its present
    // position.
    if (!InsideHoverRect(s.hoverAnchor, g_cursor)) {
        s.hoverAnchor = g_cursor;
        ArmHover(wnd);
        return;
    }
    s.hoverArmed = false;
    const bool nonClient = s.trackFlags & TME_NONCLIENT;
    // A hover is reported once per request. A leave request in the same flags stays in force.
    s.trackFlags &= ~TME_HOVER;
    WPARAM keys = KeyFlags(QApplication::mouseButtons(), QApplication::keyboardModifiers());
    // The non-client message carries the hit-test code and screen coordinates, the client one the
    // key flags and client coordinates.
    if (nonClient) {
        const LRESULT hit = Deliver(wnd, WM_NCHITTEST, 0, PackPoint(g_cursor));
        PostMessage(hwnd, WM_NCMOUSEHOVER, static_cast<WPARAM>(hit), PackPoint(g_cursor));
    } else {
        PostMessage(hwnd, WM_MOUSEHOVER, keys, PackPoint(g_cursor - ClientOriginOnScreen(wnd)));
    }
}

// The callback captures the handle and not the CWnd pointer, which could dangle by the time the
// timer fires.
void ArmHover(CWnd* wnd) {
    WndState& s = WndAccess::State(wnd);
    const HWND hwnd = wnd->m_hWnd;
    TimerService::Instance().Set(hwnd, TimerKind::Hover, 1, s.hoverTimeMs,
                                 [hwnd] { HoverDue(hwnd); });
}

// Ends tracking of the named area and posts its leave message, provided a leave was asked for and
// for that same area. Clearing the flags makes it a single message: the program has to call
// TrackMouseEvent again for another.
void LeaveNow(CWnd* wnd, bool nonClient) {
    WndState& s = WndAccess::State(wnd);
    const DWORD wanted = nonClient ? TME_NONCLIENT : 0;
    if (!(s.trackFlags & TME_LEAVE) || (s.trackFlags & TME_NONCLIENT) != wanted)
        return;
    s.trackFlags = 0;
    s.hoverArmed = false;
    TimerService::Instance().Kill(wnd->m_hWnd, TimerKind::Hover, 1);
    PostMessage(wnd->m_hWnd, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
}

// Relies on the message numbers running down, up, double for left, then right, then middle. A
// right button release is WM_LBUTTONDOWN + 3 + 1, which is 0x0201 + 4 = 0x0205, WM_RBUTTONUP. The
// non-client messages follow the same pattern from their own base.
UINT ButtonMessage(Qt::MouseButton button, int kind /* 0 down, 1 up, 2 double */, bool nonClient) {
    const UINT base = nonClient ? WM_NCLBUTTONDOWN : WM_LBUTTONDOWN;
    UINT offset = 0; // left
    if (button == Qt::RightButton)
        offset = 3;
    else if (button == Qt::MiddleButton)
        offset = 6;
    if (nonClient && offset == 6)
        return 0; // no middle-button non-client messages are used
    return base + offset + static_cast<UINT>(kind);
}

// The message of a press: a second press of the same button soon enough and near enough is a
// double click, for windows whose class asks for double clicks (in the client area and out).
UINT PressMessage(WndState& s, Qt::MouseButton button, QPoint global, DWORD time, bool nonClient) {
    // The plain press message also serves as the key for comparison: it differs by button and by
    // area, so a press in the caption followed by one in the client area is no double click.
    const UINT message = ButtonMessage(button, 0, nonClient);
    const int dx = std::abs(global.x() - s.lastDownPos.x());
    const int dy = std::abs(global.y() - s.lastDownPos.y());
    // A press right after a double click counts as a first press again, so four quick presses give
    // down, double, down, double. The time difference is unsigned and stays right when the clock
    // wraps round.
    const bool isDouble = (s.classStyle & CS_DBLCLKS) && s.lastDownMessage == message &&
                          !s.lastWasDoubleClick &&
                          time - s.lastDownTime <= ::GetDoubleClickTime() &&
                          dx <= ::GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                          dy <= ::GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    s.lastWasDoubleClick = isDouble;
    s.lastDownMessage = message;
    s.lastDownTime = time;
    s.lastDownPos = global;
    return isDouble ? ButtonMessage(button, 2, nonClient) : message;
}

} // namespace

QPoint LastCursorPos() {
    return g_cursorKnown ? g_cursor : QCursor::pos();
}

void NoteDragCursorPos(QPoint global) {
    g_cursor = global;
    g_cursorKnown = true;
}

// Returns true without dispatching when HoldInput takes the message. KeyInput reads false as a
// message that was swallowed.
bool DispatchInput(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{wnd->m_hWnd, message, wParam, lParam, 0, {g_cursor.x(), g_cursor.y()}};
    if (HoldInput(msg))
        return true;
    return DispatchQueued(msg);
}

// Turns one Qt mouse event into window messages in a fixed order: hit test, WM_SETCURSOR, hover
// and leave tracking, then the move or button message. Handlers run in between and may destroy the
// window, hence the checks for a live handle.
void MouseInput(CWnd* wnd, QEvent::Type type, Qt::MouseButton button, QPoint global,
                Qt::MouseButtons buttons, Qt::KeyboardModifiers mods, DWORD time) {
    g_cursor = global;
    g_cursorKnown = true;
    NoteModifiers(buttons, mods);
    // Position and key state are recorded before this, so they stay current even while a move or
    // size loop takes the events.
    if (MoveSizeLoopMouse(type, button, global))
        return;
    CWnd* target = wnd;
    const HWND capture = ::GetCapture();
    if (CWnd* c = LookupWindow(capture))
        target = c;
    // True only if the capture handle was found as a window. With a stale handle the event goes on
    // to the hit test as if nothing were captured.
    const bool captured = capture != nullptr && target->m_hWnd == capture;

    // Any type but press and release counts as -1, a move. Double clicks are worked out in
    // PressMessage and not from Qt's event type.
    const int kind = type == QEvent::MouseButtonPress     ? 0
                     : type == QEvent::MouseButtonRelease ? 1
                                                          : -1;
    LRESULT hit = HTCLIENT;
    if (!captured) {
        // A window that answers HTTRANSPARENT lets the window beneath it, its parent, have the
        // mouse; HTERROR swallows the event.
        for (;;) {
            // The handle is copied before the call because the handler may destroy the window,
            // after which target must not be read.
            const HWND probe = target->m_hWnd;
            hit = Deliver(target, WM_NCHITTEST, 0, PackPoint(global));
            if (!IsLiveWindow(probe) || hit == HTERROR)
                return;
            if (hit != HTTRANSPARENT)
                break;
            // Only a child window passes the mouse on. A top-level window that answers
            // HTTRANSPARENT drops the event.
            CWnd* below = (target->GetStyle() & WS_CHILD) ? target->GetParent() : nullptr;
            if (!below)
                return;
            target = below;
        }
    }
    WndState& s = WndAccess::State(target);
    const HWND hwnd = target->m_hWnd;
    // A window that has the capture gets no WM_SETCURSOR, as on Windows, so the cursor keeps its
    // shape through a drag.
    if (!captured) {
        const UINT mouseMsg = kind < 0 ? WM_MOUSEMOVE : ButtonMessage(button, kind, false);
        Deliver(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(mouseMsg)));
        if (!IsLiveWindow(hwnd))
            return;
    }
    // With capture everything is reported as client input, even from outside the window, so the
    // client coordinates below can be negative or beyond its size.
    const bool client = captured || hit == HTCLIENT;
    s.mouseInside = true;

    if (kind < 0) {
        // Movement within the box leaves the running timer alone; leaving the box starts the full
        // hover time again from here.
        if (s.hoverArmed && !InsideHoverRect(s.hoverAnchor, global)) {
            s.hoverAnchor = global;
            ArmHover(target);
        }
        // Tracking of one area ends when the mouse moves to the other.
        LeaveNow(target, /*nonClient=*/client);
    }

    const WPARAM keys = KeyFlags(buttons, mods);
    if (client) {
        const QPoint pt = global - ClientOriginOnScreen(target);
        UINT message = WM_MOUSEMOVE;
        if (kind == 0) {
            message = PressMessage(s, button, global, time, false);
        } else if (kind == 1) {
            message = ButtonMessage(button, 1, false);
        }
        DispatchInput(target, message, keys, PackPoint(pt));
        return;
    }
    UINT message = WM_NCMOUSEMOVE;
    if (kind >= 0) {
        message = kind == 0 ? PressMessage(s, button, global, time, true)
                            : ButtonMessage(button, kind, true);
        // ButtonMessage gives 0 for the middle button outside the client area, and nothing is sent
        // for it.
        if (message == 0)
            return;
    }
    DispatchInput(target, message, static_cast<WPARAM>(hit), PackPoint(global));
}

void WheelInput(CWnd* wnd, QPoint global, QPoint angleDelta, Qt::MouseButtons buttons,
                Qt::KeyboardModifiers mods) {
    g_cursor = global;
    g_cursorKnown = true;
    NoteModifiers(buttons, mods);
    CWnd* target = wnd;
    // The window with the capture gets the wheel ahead of the one under the pointer.
    if (CWnd* c = LookupWindow(::GetCapture()))
        target = c;
    // An event with movement on both axes is sent as vertical only: (40, 120) becomes a
    // WM_MOUSEWHEEL of 120 and the 40 is dropped.
    const bool horizontal = angleDelta.y() == 0 && angleDelta.x() != 0;
    const int delta = horizontal ? angleDelta.x() : angleDelta.y();
    // The delta fills the high word as a signed value, so -120 goes out as 0xFF88. Wheel messages
    // carry screen coordinates, unlike the other client mouse messages.
    const WPARAM wp =
        MAKEWPARAM(static_cast<WORD>(KeyFlags(buttons, mods)), static_cast<WORD>(delta));
    DispatchInput(target, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, wp, PackPoint(global));
}

// TrackMouseEvent reads this flag to decide whether a leave request must be answered at once.
void EnterInput(CWnd* wnd) {
    WndAccess::State(wnd).mouseInside = true;
}

void LeaveInput(CWnd* wnd) {
    WndState& s = WndAccess::State(wnd);
    s.mouseInside = false;
    // The window's own tracking flag is passed back in, so the area test in LeaveNow matches
    // whichever area was being tracked.
    LeaveNow(wnd, (s.trackFlags & TME_NONCLIENT) != 0);
}

// Gives 0 for a key without a mapping. KeyInput then sends no key message, but the key's text
// still produces characters.
UINT VirtualKeyFromQt(int key, Qt::KeyboardModifiers mods) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<UINT>(key); // same codes as VK 'A'..'Z'
    // Qt uses the same code for both sets of digits and tells them apart by the modifier. A keypad
    // 5 becomes VK_NUMPAD0 + 5, while a 5 from the main block keeps its code 0x35.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return (mods & Qt::KeypadModifier) ? VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0)
                                           : static_cast<UINT>(key);
    // Both sets of codes run without gaps, so F5 becomes VK_F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    const bool keypad = mods & Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    // Off the keypad, a shifted character maps to the key that bears it on a US keyboard: '*' to
    // the 8 key, and '+' to the same key as '='.
    case Qt::Key_Asterisk:
        return keypad ? VK_MULTIPLY : '8';
    case Qt::Key_Plus:
        return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Equal:
        return VK_OEM_PLUS;
    case Qt::Key_Minus:
        return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Period:
        return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Comma:
        return VK_OEM_COMMA;
    case Qt::Key_Slash:
        return keypad ? VK_DIVIDE : VK_OEM_2;
    case Qt::Key_Semicolon:
        return VK_OEM_1;
    default:
        return 0;
    }
}

// Sends the key message first and then, for a press that was not swallowed, one character message
// for each character of the text. Both go to the window with the focus; wnd serves only when there
// is none.
void KeyInput(CWnd* wnd, bool down, int qtKey, Qt::KeyboardModifiers mods, const QString& text,
              bool autoRepeat) {
    if (MoveSizeLoopKey(qtKey, down))
        return;
    CWnd* target = LookupWindow(::GetFocus());
    if (!target)
        target = wnd;
    const UINT vk = VirtualKeyFromQt(qtKey, mods);
    NoteModifiers(QApplication::mouseButtons(), mods);
    // The old state is read before it is overwritten, since it supplies the previous-state bit.
    // The key's own state is stored after NoteModifiers, so for Shift or Control the event itself
    // decides and not the modifier mask.
    const bool wasDown = vk && g_keyDown[vk];
    if (vk)
        g_keyDown[vk] = down;
    if (qtKey == Qt::Key_Alt)
        g_keyDown[VK_MENU] = down;
    // The press of Alt itself counts as Alt held, so it goes out as WM_SYSKEYDOWN whatever the
    // mask says.
    const bool alt = (mods & Qt::AltModifier) || (qtKey == Qt::Key_Alt && down);
    const bool sys = alt || vk == VK_F1 + 9; // F10 is a system key
    // lParam: repeat count 1, context bit 29 with Alt, bit 30 the previous key state, bit 31 up.
    LPARAM lp = 1;
    if (alt)
        lp |= LPARAM{1} << 29;
    // A release always reports the key as previously down, so it sets both bits 30 and 31. A first
    // press sets neither: Alt+X starts as 0x20000001, and its repeats add bit 30.
    if (!down)
        lp |= KF_REPEAT_BIT | KF_UP_BIT;
    else if (autoRepeat || wasDown)
        lp |= KF_REPEAT_BIT;
    if (vk) {
        const UINT message =
            down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        const HWND hwnd = target->m_hWnd;
        // As on Windows, a key-down swallowed before translation makes no character.
        if (!DispatchInput(target, message, vk, lp) || !IsLiveWindow(hwnd))
            return;
    }
    // X reports Delete with the text U+007F; Windows makes no character of that key, and a
    // text editor given one would insert it.
    if (!down || text.isEmpty() || vk == VK_DELETE)
        return;
    // One message goes out per code point, so a character above 0xFFFF arrives whole and not as
    // two surrogates.
    for (const char32_t ch : text.toUcs4()) {
        // The focus is looked up again for each character, because the key-down handler or an
        // earlier character may have moved it.
        CWnd* current = LookupWindow(::GetFocus());
        if (!current)
            current = target;
        if (!IsLiveWindow(current->m_hWnd))
            return;
        DispatchInput(current, alt ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(ch), lp);
    }
}

// The test keeps a focus event for the window that already has the focus from setting it a second
// time.
void FocusInFromSystem(CWnd* wnd) {
    if (::GetFocus() != wnd->m_hWnd)
        ::SetFocus(wnd->m_hWnd);
}

CWnd* WindowAt(QPoint global) {
    // Top-level windows: the last shown or raised first.
    QWidget* top = QApplication::widgetAt(global);
    // widgetAt may return a plain Qt widget inside one of our windows, so the search climbs to the
    // nearest ancestor that has a CWnd.
    for (QWidget* w = top; w; w = w->parentWidget())
        if (auto* ww = dynamic_cast<WndWidget*>(w); ww && ww->Window())
            return ww->Window();
    // The offscreen platform does not always answer widgetAt: search the table.
    CWnd* best = nullptr;
    for (HWND h : LiveWindows()) {
        CWnd* c = LookupWindow(h);
        WndState& s = WndAccess::State(c);
        if (!s.widget || !s.widget->isVisible())
            continue;
        const QRect r(s.widget->mapToGlobal(QPoint(0, 0)), s.widget->size());
        if (!r.contains(global))
            continue;
        // Later windows and deeper children win.
        best = c;
    }
    return best;
}

// Stops a pending hover timer so that it does not fire for this handle later.
void ForgetWindowInput(HWND hwnd) {
    TimerService::Instance().Kill(hwnd, TimerKind::Hover, 1);
}

} // namespace rf::mfc::detail

using namespace rf::mfc::detail;

// Handles three kinds of call: a query copies the current request into the caller's structure, a
// cancel drops requests, and anything else starts a new one. A structure smaller than expected is
// refused before its other fields are read.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track || track->cbSize < sizeof(TRACKMOUSEEVENT))
        return FALSE;
    CWnd* wnd = LookupWindow(track->hwndTrack);
    if (track->dwFlags & TME_QUERY) {
        if (!wnd)
            return FALSE;
        WndState& s = WndAccess::State(wnd);
        track->dwFlags = s.trackFlags;
        track->dwHoverTime = s.hoverTimeMs;
        return TRUE;
    }
    if (!wnd)
        return FALSE;
    WndState& s = WndAccess::State(wnd);
    if (track->dwFlags & TME_CANCEL) {
        // Drops just the requests named in the call; the others, and the mark for the non-client
        // area, stay.
        s.trackFlags &= ~(track->dwFlags & (TME_HOVER | TME_LEAVE));
        if (track->dwFlags & TME_HOVER) {
            s.hoverArmed = false;
            TimerService::Instance().Kill(wnd->m_hWnd, TimerKind::Hover, 1);
        }
        return TRUE;
    }
    // The new flags replace the old ones, so a program that wants both hover and leave must ask
    // for both in one call.
    s.trackFlags = track->dwFlags & (TME_HOVER | TME_LEAVE | TME_NONCLIENT);
    if (track->dwFlags & TME_HOVER) {
        // The default hover time is 400 milliseconds. It is stored already resolved, so a later
        // query returns 400 and not HOVER_DEFAULT.
        s.hoverTimeMs = track->dwHoverTime == HOVER_DEFAULT ? 400 : track->dwHoverTime;
        s.hoverAnchor = LastCursorPos();
        s.hoverArmed = true;
        ArmHover(wnd);
    }
    // A request made while the mouse is already elsewhere is answered at once.
    if ((track->dwFlags & TME_LEAVE) && !s.mouseInside) {
        // The flags are cleared because this message uses up the request. It is posted, so the
        // caller receives it after this function has returned.
        s.trackFlags = 0;
        PostMessage(wnd->m_hWnd, (track->dwFlags & TME_NONCLIENT) ? WM_NCMOUSELEAVE : WM_MOUSELEAVE,
                    0, 0);
    }
    return TRUE;
}

BOOL GetCursorPos(POINT* pt) {
    if (!pt)
        return FALSE;
    // Gives the position of the last input event handled, which agrees with the message being
    // processed even if the pointer has moved on since.
    const QPoint p = LastCursorPos();
    *pt = POINT{p.x(), p.y()};
    return TRUE;
}

// The confinement is kept as state only: capture already gives a drag its moves, and the
// window system gives programs no say over the pointer outside their windows.
namespace {
// Kept apart from the rectangle, which is all zeros when there is no confinement and could be so
// when there is one.
bool g_cursorClipped = false;
RECT g_cursorClip{};
} // namespace

BOOL ClipCursor(const RECT* rect) {
    g_cursorClipped = rect != nullptr;
    g_cursorClip = rect ? *rect : RECT{};
    return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
    if (!rect)
        return FALSE;
    *rect = g_cursorClip;
    return TRUE;
}

bool IsCursorClipped() {
    return g_cursorClipped;
}

BOOL SetCursorPos(int x, int y) {
    QCursor::setPos(x, y);
    // Recorded at once, so a GetCursorPos straight after sees the new position without waiting for
    // Qt's move event.
    g_cursor = QPoint(x, y);
    g_cursorKnown = true;
    return TRUE;
}

SHORT GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    // 0x8000 makes the SHORT negative, so callers may test either the high bit or the sign.
    return g_keyDown[static_cast<size_t>(virtualKey)] ? static_cast<SHORT>(0x8000) : 0;
}

// Reads the same table as GetKeyState, so it too is as recent as the last event handled.
SHORT GetAsyncKeyState(int virtualKey) {
    return GetKeyState(virtualKey);
}

UINT ImmGetVirtualKey(HWND) {
    return VK_PROCESSKEY;
}

UINT GetDoubleClickTime() {
    // In milliseconds. PressMessage counts a second press at exactly 500 as still in time.
    return 500;
}

namespace {

// Width and height are those asked for and not the picture's own; 0 by 0 stands for the picture's
// own size.
struct ResourceCursor {
    UINT id;
    int width;
    int height;
    QCursor cursor;
};

// Handles of resource cursors, by (id, size); each is made once and kept, as shared cursors
// are on Windows. Their handles lie above the system cursor ids.
std::vector<ResourceCursor>& ResourceCursors() {
    // Allocated and never freed, so no QCursor is destroyed during exit after the application
    // object has gone. Handles are positions in this list, so entries must not be removed or
    // reordered.
    static auto* cursors = new std::vector<ResourceCursor>;
    return *cursors;
}

HCURSOR ResourceCursorHandle(std::size_t index) {
    // The first cursor is 0x10000 and the third 0x10002. Resource ids fit in 16 bits, so the two
    // ranges cannot meet.
    return reinterpret_cast<HCURSOR>(std::uintptr_t{0x10000} + index);
}

const QCursor* FindResourceCursor(HCURSOR cursor) {
    const auto value = reinterpret_cast<std::uintptr_t>(cursor);
    if (value < 0x10000 || value - 0x10000 >= ResourceCursors().size())
        return nullptr;
    // The pointer leads into the vector and is good only until the next cursor is loaded, which
    // may move the entries.
    return &ResourceCursors()[value - 0x10000].cursor;
}

} // namespace

namespace rf::mfc::detail {

// Returns the kept cursor for the same id and size, or else reads the picture and adds it. A
// failure is not remembered, so the next call tries again.
HCURSOR LoadResourceCursor(UINT id, int cx, int cy) {
    auto& cursors = ResourceCursors();
    for (std::size_t i = 0; i < cursors.size(); ++i)
        if (cursors[i].id == id && cursors[i].width == cx && cursors[i].height == cy)
            return ResourceCursorHandle(i);
    const CursorTemplate* entry = ProgramResources().FindCursor(id);
    if (!entry)
        return nullptr;
    QImage picture(QString::fromStdWString(entry->file));
    if (picture.isNull()) {
        LogError("mfc", "load cursor %u: cannot read %s", id, WideToUtf8(entry->file).c_str());
        return nullptr;
    }
    int hotX = entry->hotX;
    int hotY = entry->hotY;
    if (cx > 0 && cy > 0 && (cx != picture.width() || cy != picture.height())) {
        // The hot spot is scaled first, while picture still has its original size. Multiplying
        // before dividing keeps the precision: 8 in a 32-pixel picture drawn at 48 gives 8 * 48 /
        // 32 = 12, where 8 / 32 alone would be 0.
        hotX = hotX * cx / picture.width();
        hotY = hotY * cy / picture.height();
        picture = picture.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    cursors.push_back(ResourceCursor{id, cx, cy, QCursor(QPixmap::fromImage(picture), hotX, hotY)});
    return ResourceCursorHandle(cursors.size() - 1);
}

} // namespace rf::mfc::detail

HCURSOR LoadCursor(HINSTANCE, LPCWSTR id) {
    // The id is a small number carried in a pointer. Numbers in the system range become the handle
    // unchanged, which ShapeOf later reads back; a pointer to a real name is too large for either
    // range and gives null.
    const auto value = reinterpret_cast<std::uintptr_t>(id);
    if (value >= 32512 && value <= 32651)
        return reinterpret_cast<HCURSOR>(value);
    // Other numbers name the program's own cursor resources, at their own size.
    return value > 0 && value < 0x10000 ? LoadResourceCursor(static_cast<UINT>(value), 0, 0)
                                        : nullptr;
}

namespace {
Qt::CursorShape ShapeOf(HCURSOR cursor) {
    switch (reinterpret_cast<std::uintptr_t>(cursor)) {
    case 32513:
        return Qt::IBeamCursor;
    case 32514:
        return Qt::WaitCursor;
    case 32515:
        return Qt::CrossCursor;
    case 32642:
        return Qt::SizeFDiagCursor;
    case 32643:
        return Qt::SizeBDiagCursor;
    case 32644:
        return Qt::SizeHorCursor;
    case 32645:
        return Qt::SizeVerCursor;
    case 32646:
        return Qt::SizeAllCursor;
    case 32648:
        return Qt::ForbiddenCursor;
    case 32649:
        return Qt::PointingHandCursor;
    case 32650:
        return Qt::BusyCursor;
    // System cursors without a case above show the arrow.
    default:
        return Qt::ArrowCursor;
    }
}
} // namespace

HCURSOR SetCursor(HCURSOR cursor) {
    // The handle is recorded even when no window lies under the pointer, so GetCursor and the next
    // call's return value stay right. A null cursor hides the pointer over that window.
    const HCURSOR old = std::exchange(g_currentCursor, cursor);
    // The cursor shows over the window the mouse is on.
    if (CWnd* wnd = WindowAt(LastCursorPos()))
        if (WndState& s = WndAccess::State(wnd); s.widget)
            s.widget->setCursor(!cursor                      ? QCursor(Qt::BlankCursor)
                                : FindResourceCursor(cursor) ? *FindResourceCursor(cursor)
                                                             : QCursor(ShapeOf(cursor)));
    return old;
}

HCURSOR GetCursor() {
    return g_currentCursor;
}

int ShowCursor(BOOL show) {
    static int count = 0;
    const int before = count;
    count += show ? 1 : -1;
    // Qt keeps a stack of override cursors, so one is pushed only on the step from 0 to -1 and
    // popped only on the way back. Two hides and two shows count -1, -2, -1, 0, with one push at
    // the first and one pop at the last.
    if (before >= 0 && count < 0)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    else if (before < 0 && count >= 0)
        QGuiApplication::restoreOverrideCursor();
    return count;
}
