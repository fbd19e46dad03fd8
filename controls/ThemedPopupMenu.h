// The themed pop-up menu: a menu tracked with the right button as well as the left, its command
// sent to the owner window (or returned with TPM_RETURNCMD).
#pragma once

#include "platform/mfc/Menu.h"

class CWnd;

class CThemedPopupMenu {
public:
    // The command with TPM_RETURNCMD, else TRUE when a command was sent; 0 when dismissed or
    // when there is no menu or owner.
    static UINT TrackPopup(HMENU menu, UINT flags, int x, int y, CWnd* owner);
};
