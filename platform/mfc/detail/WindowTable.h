// The process-wide table of window handles. Handles are never reused, so a stale handle can
// only ever miss.
#pragma once

#include "platform/win/WinTypes.h"

#include <vector>

class CWnd;

namespace rf::mfc::detail {

// Main thread. A fresh handle for the window.
HWND RegisterWindow(CWnd* wnd);
// Main thread. The handle now names another window object (subclassing).
void RebindWindow(HWND hwnd, CWnd* wnd);
// Main thread. The handle stops resolving at once, on every thread.
void UnregisterWindow(HWND hwnd);
// Main thread. The window of a live handle, else nullptr.
CWnd* LookupWindow(HWND hwnd);
// Any thread.
bool IsLiveWindow(HWND hwnd);
// Main thread. Live handles in creation order.
std::vector<HWND> LiveWindows();

} // namespace rf::mfc::detail
