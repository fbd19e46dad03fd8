/*
 * Runs a pop-up menu for an owner window until it closes, logging an error and returning 0 when
 * either one is missing.
 */
#include "controls/ThemedPopupMenu.h"

#include "platform/mfc/Wnd.h"
#include "platform/win/Log.h"

UINT CThemedPopupMenu::TrackPopup(HMENU menu, UINT flags, int x, int y, CWnd* owner) {
    if (!menu || !owner || !owner->GetSafeHwnd()) {
        LogError("controls", "pop-up menu: %s", menu ? "no owner window" : "no menu");
        return 0;
    }
    return static_cast<UINT>(
        ::TrackPopupMenu(menu, flags | TPM_RIGHTBUTTON, x, y, 0, owner->GetSafeHwnd(), nullptr));
}
