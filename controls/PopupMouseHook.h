// The pop-up mouse hook: one application-wide hook that tells the pop-up of the moment about a
// left press anywhere in the program (1230 with the screen point) and offers it the wheel (1260;
// a non-zero answer consumes the turn). It sees only the program's own windows; the program
// losing the focus counts as a press outside. Main thread only.
#pragma once

#include "platform/mfc/Hooks.h"

constexpr UINT WM_POPUP_HOOK_CLICK = WM_USER + 206;
constexpr UINT WM_POPUP_HOOK_WHEEL = WM_USER + 236;

LRESULT PopupMouseHookProc(int code, WPARAM wParam, LPARAM lParam);

struct PopupHookConfig {
    int hookType = WH_MOUSE_LL;
    HOOKPROC procedure = &PopupMouseHookProc;
    UINT clickMessage = WM_POPUP_HOOK_CLICK;
    BOOL installed = FALSE;
    BOOL enabled = FALSE;
    HWND target = nullptr;
    HHOOK hook = nullptr;
};

// The one record of the program.
PopupHookConfig& GetPopupHookConfig();
// What start-up does: the hook type, procedure and message, enabled and not installed.
void InitPopupHookConfig();
// True when it installed the hook; the caller sets the target first.
bool InstallPopupMouseHook();
// True when it removed the hook, which also clears the target.
bool UninstallPopupMouseHook();

// For a pop-up that opens inside another one: Open keeps the previous target and the hook's
// state, Close puts them back (removing the hook only when there was none before).
class CNestedPopupHook {
public:
    void Open(HWND popup);
    void Close();

private:
    HWND m_previousTarget = nullptr;
    bool m_hadHook = false;
    bool m_open = false;
};
