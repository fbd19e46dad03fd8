// The widget behind a CWnd: it turns the window system's events into window messages and shows
// the window's surface.
#pragma once

#include "platform/mfc/WinUser.h"

#include <QEvent>
#include <QWidget>

class CWnd;

namespace rf::mfc::detail {

class WndWidget : public QWidget {
public:
    WndWidget(CWnd* wnd, QWidget* parent, Qt::WindowFlags flags);
    CWnd* Window() const { return m_wnd; }
    void Rebind(CWnd* wnd) { m_wnd = wnd; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    CWnd* m_wnd;
};

// --- window operations the widget and the window functions share (Wnd.cpp) ---------------------

// False under the offscreen platform, which has no stacking, grabs or window shapes to change.
bool HasWindowSystem();

// The window's client area in its own window coordinates.
RECT ClientAreaOf(CWnd* wnd);
// Screen position of the window's top-left corner and of its client area's top-left corner.
QPoint WindowOriginOnScreen(CWnd* wnd);
QPoint ClientOriginOnScreen(CWnd* wnd);
// The opacity of a WS_EX_LAYERED window: the window system's for a top-level window, an effect
// over the widget and its children for a child, since Qt's acts on top-level windows only.
void ApplyLayeredOpacity(CWnd* wnd);
// The Qt parent of a top-level window: its owner's widget, so that the window manager keeps it
// with its owner, unless it is an application window (WS_EX_APPWINDOW), which has a taskbar
// entry of its own and so no transient parent. It keeps its owner either way.
QWidget* TopLevelQtParent(CWnd* wnd);
// Moves a top-level window to the Qt parent TopLevelQtParent gives after a style change.
void ApplyAppWindowStyle(CWnd* wnd);
// WM_NCPAINT and WM_PAINT for what is invalid, into the surface; nothing while the window or
// an ancestor is locked by LockWindowUpdate.
void PaintPending(CWnd* wnd);
bool IsUpdateLocked(HWND hwnd);
// Adopts a geometry the window system gave a top-level window (the user moved or sized it).
void AdoptWidgetGeometry(CWnd* wnd);
void OnWidgetShown(CWnd* wnd);
// Caret drawing over the surface, when the caret belongs to this window.
void DrawCaret(CWnd* wnd, QWidget* on);

// --- input (Input.cpp)
// ----------------------------------------------------------------------------

void MouseInput(CWnd* wnd, QEvent::Type type, Qt::MouseButton button, QPoint global,
                Qt::MouseButtons buttons, Qt::KeyboardModifiers mods, DWORD time);
void WheelInput(CWnd* wnd, QPoint global, QPoint angleDelta, Qt::MouseButtons buttons,
                Qt::KeyboardModifiers mods);
void EnterInput(CWnd* wnd);
void LeaveInput(CWnd* wnd);
void KeyInput(CWnd* wnd, bool down, int qtKey, Qt::KeyboardModifiers mods, const QString& text,
              bool autoRepeat);
void FocusInFromSystem(CWnd* wnd);
UINT VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers mods);
// The window a screen point falls on: the topmost visible window, then its deepest child.
CWnd* WindowAt(QPoint global);
// Input through PreTranslateMessage and the window procedure, as a queued message would go.
// False when the message was swallowed before its window saw it.
bool DispatchInput(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
// What the layer knows of the cursor, updated by every mouse event.
QPoint LastCursorPos();
// A drag moved the cursor there: drags take the mouse events, so nothing else tells the layer.
void NoteDragCursorPos(QPoint global);
void ForgetWindowInput(HWND hwnd);
// The cursor resource of the id at cx x cy (0 x 0: its own size), made on first use and shared;
// null for an unknown id or an unreadable picture.
HCURSOR LoadResourceCursor(UINT id, int cx, int cy);

} // namespace rf::mfc::detail
