// The menu bar's layout, painting and opening, for the default window procedure.
#pragma once

#include "platform/win/Rect.h"

#include <vector>

class CDC;
class CWnd;

namespace rf::mfc::detail {

bool HasMenuBar(CWnd* wnd);
// Window coordinates; empty without a bar.
RECT MenuBarRect(CWnd* wnd);
std::vector<RECT> MenuBarTitleRects(CWnd* wnd);
// The title under the point (window coordinates), or -1.
int MenuBarTitleAt(CWnd* wnd, POINT window);
// Into the window DC.
void PaintMenuBar(CWnd* wnd, CDC* dc);
// Shows the title's pop-up below it until the user picks or dismisses.
void OpenMenuBarTitle(CWnd* wnd, int position);

} // namespace rf::mfc::detail
