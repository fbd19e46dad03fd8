// The private messages between the library pane's windows and the main frame.
#pragma once

#include "platform/win/WinTypes.h"

// To the main frame: the library's width changed by lParam (signed) pixels.
inline constexpr UINT WM_LIBRARY_WIDTH_CHANGED = 0x0400 + 204; // 1228
// To the tab page: the strip's splitter moved; lParam points to the offset {dx, dy}.
inline constexpr UINT WM_TAB_STRIP_RESIZED = 0x0400 + 205; // 1229
// To the strip, posted by its overflow pop-up: wParam is the chosen tab's index.
inline constexpr UINT WM_TAB_POPUP_ITEM_CHOSEN = 0x0400 + 207; // 1231
// To a tab's owner, the tab page: show the page of the tab in lParam (may be null).
inline constexpr UINT WM_SHOW_TAB_PAGE = 0x0400 + 208; // 1232
// To the main frame: wParam 1 shows the library's page area, 0 hides it.
inline constexpr UINT WM_SHOW_LIBRARY_PAGES = 0x0400 + 235; // 1259
