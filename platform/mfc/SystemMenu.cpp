/*
 * Builds a window's system menu on the first request and keeps it in the window's state, so later
 * requests return the same handle. CWnd::GetSystemMenu wraps that handle in a CMenu.
 */
#include "platform/mfc/Menu.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"

using namespace rf::mfc::detail;

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    if (!wnd)
        return nullptr;
    WndState& s = WndAccess::State(wnd);
    // Reverting drops the kept menu and returns null; the next plain request builds a fresh one.
    if (revert) {
        s.systemMenu.reset();
        return nullptr;
    }
    if (!s.systemMenu) {
        HMENU menu = CreatePopupMenu();
        if (!menu)
            return nullptr;
        const bool maximized = wnd->IsZoomed() != FALSE;
        const bool restorable = maximized || wnd->IsIconic();
        // Greying is decided while the menu is built: for a maximized window Restore is enabled,
        // while Move, Size and Maximize are grey.
        const auto state = [](bool enabled) { return MF_STRING | (enabled ? 0u : MF_GRAYED); };
        AppendMenu(menu, state(restorable), SC_RESTORE, L"&Restore");
        AppendMenu(menu, state(!maximized), SC_MOVE, L"&Move");
        AppendMenu(menu, state(!maximized), SC_SIZE, L"&Size");
        AppendMenu(menu, MF_STRING, SC_MINIMIZE, L"Mi&nimize");
        AppendMenu(menu, state(!maximized), SC_MAXIMIZE, L"Ma&ximize");
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenu(menu, MF_STRING, SC_CLOSE, L"&Close\tAlt+F4");
        s.systemMenu = std::shared_ptr<void>(menu, [](void* m) {
            // A menu that has already been destroyed elsewhere is not destroyed a second time.
            if (IsMenu(static_cast<HMENU>(m)))
                DestroyMenu(static_cast<HMENU>(m));
        });
    }
    return static_cast<HMENU>(s.systemMenu.get());
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const {
    const HMENU menu = ::GetSystemMenu(m_hWnd, revert);
    return menu ? CMenu::FromHandle(menu) : nullptr;
}
