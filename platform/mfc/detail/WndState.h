// The private state of a CWnd: its widget, styles, surface and input tracking.
#pragma once

#include "platform/mfc/WinUser.h"

#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CDC;

namespace rf::mfc::detail {

class WndWidget;

struct WndState {
    QPointer<WndWidget> widget;
    std::wstring className;
    std::wstring text;
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT classStyle = 0;
    HCURSOR classCursor = nullptr;
    HBRUSH classBackground = nullptr;
    int id = 0;
    HWND owner = nullptr;
    HWND parent = nullptr;
    HFONT font = nullptr;             // WM_SETFONT
    HWND listPart = nullptr;          // a combo box's dropped list, a pop-up outside it
    std::shared_ptr<void> systemMenu; // the HMENU of GetSystemMenu, destroyed with the state
    HMENU menuBar = nullptr;          // SetMenu's, not owned
    int menuBarOpen = -1;             // the bar title whose pop-up shows
    bool destroying = false;
    bool created = false;

    // Everything drawn into the window lands here first (window coordinates), so that DCs work
    // outside paint events and tests can read what was drawn.
    QImage surface;
    // Window rectangle: screen coordinates for top-level windows, the parent's client
    // coordinates for child windows.
    RECT windowRect{0, 0, 0, 0};
    // The client area in window coordinates, as WM_NCCALCSIZE left it.
    RECT clientArea{0, 0, 0, 0};
    QRegion invalid; // client coordinates
    bool erasePending = false;
    bool framePending = true;
    bool painting = false;

    // Mouse tracking.
    DWORD trackFlags = 0;
    UINT hoverTimeMs = 400;
    QPoint hoverAnchor; // screen coordinates
    bool hoverArmed = false;
    bool mouseInside = false;
    UINT lastDownMessage = 0;
    DWORD lastDownTime = 0;
    QPoint lastDownPos; // screen coordinates
    bool lastWasDoubleClick = false;

    std::set<UINT_PTR> timersQueued; // WM_TIMER waiting in the queue, one per id
    std::vector<MSG> currentMessages;

    QEventLoop* modalLoop = nullptr;
    int* modalResult = nullptr; // the running RunModalLoop's result
    bool modalEnded = false;
    bool maximized = false;
    RECT restoreRect{0, 0, 0, 0};
    BYTE opacity = 255;
    HRGN windowRegion = nullptr; // the window's shape, owned by the window (window coordinates)
};

} // namespace rf::mfc::detail
