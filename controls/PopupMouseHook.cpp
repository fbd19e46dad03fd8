/*
 * Routes left presses and wheel turns to the current pop-up through one shared record holding the
 * hook handle, the target window and the installed flag. The procedure reads that record on each
 * event, so changing the target redirects a live hook without reinstalling it. Nested pop-ups swap
 * the target on Open and put it back on Close, so they must close in the reverse order of opening.
 */
#include "controls/PopupMouseHook.h"

#include "platform/win/Log.h"

PopupHookConfig& GetPopupHookConfig() {
    static PopupHookConfig config;
    return config;
}

void InitPopupHookConfig() {
    PopupHookConfig& c = GetPopupHookConfig();
    c.hookType = WH_MOUSE_LL;
    c.procedure = &PopupMouseHookProc;
    c.clickMessage = WM_POPUP_HOOK_CLICK;
    c.enabled = TRUE;
    c.installed = FALSE;
}

bool InstallPopupMouseHook() {
    PopupHookConfig& c = GetPopupHookConfig();
    // An installed hook is left alone, which lets a nested Open call this unconditionally without
    // overwriting the first handle.
    if (!c.enabled || c.installed)
        return false;
    c.hook = SetWindowsHookExW(c.hookType, c.procedure, nullptr, 0);
    if (!c.hook) {
        LogError("controls", "install pop-up mouse hook: the window layer refused hook kind %d",
                 c.hookType);
        return false;
    }
    c.installed = TRUE;
    return true;
}

bool UninstallPopupMouseHook() {
    PopupHookConfig& c = GetPopupHookConfig();
    if (!c.enabled || !c.installed)
        return false;
    UnhookWindowsHookEx(c.hook);
    c.hook = nullptr;
    c.installed = FALSE;
    c.target = nullptr;
    return true;
}

LRESULT PopupMouseHookProc(int code, WPARAM wParam, LPARAM lParam) {
    PopupHookConfig& c = GetPopupHookConfig();
    // The hook handle is read before the target runs: a target that removes the hook still
    // passes the event on.
    const HHOOK hook = c.hook;
    if (code != HC_ACTION)
        return CallNextHookEx(hook, code, wParam, lParam);
    const auto* record = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    if (wParam == WM_LBUTTONDOWN && record) {
        // The target gets a pointer to this local, valid only until SendMessage returns; it must
        // copy the point to keep it.
        POINT point = record->pt;
        if (c.target)
            ::SendMessage(c.target, c.clickMessage, WM_LBUTTONDOWN,
                          reinterpret_cast<LPARAM>(&point));
    } else if (wParam == WM_MOUSEWHEEL && record) {
        // The wheel delta sits in the high word of mouseData.
        if (c.target && ::SendMessage(c.target, WM_POPUP_HOOK_WHEEL, 0,
                                      static_cast<LPARAM>(record->mouseData)) != 0)
            return 1;
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

void CNestedPopupHook::Open(HWND popup) {
    PopupHookConfig& c = GetPopupHookConfig();
    m_previousTarget = c.target;
    m_hadHook = c.installed;
    m_open = true;
    c.target = popup;
    InstallPopupMouseHook();
}

void CNestedPopupHook::Close() {
    if (!m_open)
        return;
    m_open = false;
    PopupHookConfig& c = GetPopupHookConfig();
    // With a hook already there, only the target goes back.
    if (m_hadHook) {
        c.target = m_previousTarget;
        return;
    }
    UninstallPopupMouseHook();
}
