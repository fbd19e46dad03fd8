// A window's menu bar: one band of titles below the title band, in the non-client area. A click
// on a title opens its pop-up under it; the pick reaches the window as WM_COMMAND.
#include "platform/mfc/detail/MenuBar.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"

#include <optional>

using namespace rf::mfc::detail;

namespace {

// Pixels on each side of a title's text.
constexpr int kTitlePadding = 8;

std::optional<MenuBarColors>& BarColors() {
    static std::optional<MenuBarColors> colors;
    return colors;
}

// The window does not own its menu, which may have been destroyed since SetMenu, so the handle is
// tested at each use.
CWnd* WindowWithBar(HWND hwnd) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd)
        return nullptr;
    const HMENU menu = WndAccess::State(wnd).menuBar;
    return menu && IsMenu(menu) ? wnd : nullptr;
}

// Needs a live menu, since FromHandle gives null for any other; the callers test it first.
CString TitleOf(HMENU menu, int position) {
    CString text;
    CMenu::FromHandle(menu)->GetMenuString(static_cast<UINT>(position), text, MF_BYPOSITION);
    // The mnemonic marks are not drawn.
    CString shown;
    // A mark is skipped and the character after it is taken as it is: "&File" gives "File" and
    // "A&&B" gives "A&B". A mark at the very end stays.
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == L'&' && i + 1 < text.GetLength())
            ++i;
        shown += text[i];
    }
    return shown;
}

// Moves and resizes nothing; the frame change alone has the client area worked out again, which
// makes or takes back the bar's room.
void ChangeFrame(HWND hwnd) {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

} // namespace

BOOL SetMenu(HWND hwnd, HMENU menu) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd || (menu && !IsMenu(menu)))
        return FALSE;
    WndState& s = WndAccess::State(wnd);
    if (s.style & WS_CHILD)
        return FALSE;
    s.menuBar = menu;
    // -1 means that no title is open.
    s.menuBarOpen = -1;
    ChangeFrame(hwnd);
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    CWnd* wnd = WindowWithBar(hwnd);
    return wnd ? WndAccess::State(wnd).menuBar : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
    CWnd* wnd = WindowWithBar(hwnd);
    if (!wnd)
        return FALSE;
    // The bar lies outside the client area, so the frame is marked for painting besides the
    // invalidation.
    WndAccess::State(wnd).framePending = true;
    wnd->Invalidate(FALSE);
    return TRUE;
}

void SetMenuBarColors(const MenuBarColors* colors) {
    if (colors)
        BarColors() = *colors;
    else
        BarColors().reset();
}

BOOL CWnd::SetMenu(CMenu* menu) {
    return ::SetMenu(m_hWnd, menu ? menu->GetSafeHmenu() : nullptr);
}

CMenu* CWnd::GetMenu() const {
    const HMENU menu = ::GetMenu(m_hWnd);
    return menu ? CMenu::FromHandle(menu) : nullptr;
}

namespace rf::mfc::detail {

bool HasMenuBar(CWnd* wnd) {
    const HMENU menu = WndAccess::State(wnd).menuBar;
    return menu && IsMenu(menu);
}

RECT MenuBarRect(CWnd* wnd) {
    const WndState& s = WndAccess::State(wnd);
    if (!HasMenuBar(wnd))
        return RECT{0, 0, 0, 0};
    const RECT c = s.clientArea;
    // The band sits right on top of the client area: with the client top at 50 and a menu height
    // of 20 it runs from 30 to 50. It does not reach above the window's top edge.
    return RECT{c.left, std::max<LONG>(0, c.top - GetSystemMetrics(SM_CYMENU)), c.right, c.top};
}

// One rectangle for each item, in item order, so an index is also a menu position. Painting, hit
// testing and opening all use these, which keeps them in step.
std::vector<RECT> MenuBarTitleRects(CWnd* wnd) {
    std::vector<RECT> rects;
    if (!HasMenuBar(wnd))
        return rects;
    const HMENU menu = WndAccess::State(wnd).menuBar;
    const RECT band = MenuBarRect(wnd);
    CClientDC dc(nullptr);
    // Must be the font that PaintMenuBar draws with, or the titles would not fit their rectangles.
    CGdiObject* old = dc.SelectStockObject(DEFAULT_GUI_FONT);
    int x = band.left;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const CSize extent = dc.GetTextExtent(TitleOf(menu, i));
        const int width = extent.cx + 2 * kTitlePadding;
        rects.push_back(RECT{x, band.top, x + width, band.bottom});
        x += width;
    }
    dc.SelectObject(old);
    return rects;
}

// The point counts from the window's corner, as the rectangles do. PtInRect leaves out the right
// edge, so a point between two neighbours belongs to the right one only.
int MenuBarTitleAt(CWnd* wnd, POINT window) {
    const std::vector<RECT> rects = MenuBarTitleRects(wnd);
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], window))
            return static_cast<int>(i);
    return -1;
}

void PaintMenuBar(CWnd* wnd, CDC* dc) {
    if (!HasMenuBar(wnd))
        return;
    WndState& s = WndAccess::State(wnd);
    const MenuBarColors colors = BarColors().value_or(MenuBarColors{
        GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT), RGB(0x80, 0x80, 0x80)});
    RECT band = MenuBarRect(wnd);
    CBrush fill(colors.background);
    dc->FillRect(&band, &fill);
    dc->SetBkMode(TRANSPARENT);
    CGdiObject* old = dc->SelectStockObject(DEFAULT_GUI_FONT);
    const std::vector<RECT> rects = MenuBarTitleRects(wnd);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        RECT title = rects[i];
        const UINT state = GetMenuState(s.menuBar, static_cast<UINT>(i), MF_BYPOSITION);
        if (static_cast<int>(i) == s.menuBarOpen) {
            // Halving and adding 0x40 pulls each channel towards the middle, so the open title
            // stands out on light and dark bars alike: 0xF0 becomes 0xB8 and 0x20 becomes 0x50.
            // The highest result is 0xBF, so no channel overflows.
            CBrush open(RGB(GetRValue(colors.background) / 2 + 0x40,
                            GetGValue(colors.background) / 2 + 0x40,
                            GetBValue(colors.background) / 2 + 0x40));
            dc->FillRect(&title, &open);
        }
        dc->SetTextColor((state & (MF_GRAYED | MF_DISABLED)) ? colors.disabledText : colors.text);
        // TitleOf has already taken the marks out; an ampersand still there is text, hence
        // DT_NOPREFIX.
        dc->DrawText(TitleOf(s.menuBar, static_cast<int>(i)), &title,
                     DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    }
    dc->SelectObject(old);
}

void OpenMenuBarTitle(CWnd* wnd, int position) {
    WndState& s = WndAccess::State(wnd);
    if (!HasMenuBar(wnd) || position < 0)
        return;
    const HMENU popup = GetSubMenu(s.menuBar, position);
    const UINT state = GetMenuState(s.menuBar, static_cast<UINT>(position), MF_BYPOSITION);
    // A position past the end has no pop-up either, so this also guards the index into the
    // rectangles below.
    if (!popup || (state & (MF_GRAYED | MF_DISABLED)))
        return;
    const std::vector<RECT> rects = MenuBarTitleRects(wnd);
    RECT window{};
    ::GetWindowRect(wnd->m_hWnd, &window);
    const RECT& title = rects[static_cast<std::size_t>(position)];
    // Kept apart from wnd, because a handler may destroy the window while the menu is open.
    const HWND hwnd = wnd->m_hWnd;
    // Set before tracking starts, so the title is painted as open while its pop-up shows.
    s.menuBarOpen = position;
    DrawMenuBar(hwnd);
    // The rectangles count from the window's corner, so its screen position is added: a window at
    // 100 and a title at 8 give 108.
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN, window.left + title.left,
                   window.top + title.bottom, 0, hwnd, nullptr);
    // Looked up anew, since neither wnd nor s can be relied on after tracking.
    if (CWnd* still = LookupWindow(hwnd)) {
        WndAccess::State(still).menuBarOpen = -1;
        DrawMenuBar(hwnd);
    }
}

} // namespace rf::mfc::detail
