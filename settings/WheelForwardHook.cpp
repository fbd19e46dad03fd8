/*
 * Forwards wheel turns through a low-level mouse hook that one shared record describes.
 * StartWheelForwarding fills that record and ToggleMouseWheelHook acts on its installed flag, so
 * the same call installs or removes. StopWheelForwarding therefore checks the flag before it
 * toggles.
 */
#include "settings/WheelForwardHook.h"

#include "platform/win/Log.h"
#include "shell/OsVersion.h"

namespace {

WheelHookConfig g_config;
HHOOK g_hook = nullptr;
bool g_inUse = false;

} // namespace

WheelHookConfig& GetWheelHookConfig() {
    return g_config;
}

LRESULT CALLBACK WheelForwardHookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code != HC_ACTION || wParam != WM_MOUSEWHEEL)
        return CallNextHookEx(g_hook, code, wParam, lParam);
    const auto* record = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    // Points arrive in the window layer's own coordinates: there is no physical-to-logical
    // conversion to make.
    const POINT pt = record->pt;
    const HWND under = WindowFromPoint(pt);
    // The casts keep the low 16 bits, so a point left of the primary screen survives: x = -10
    // becomes 0xFFF6, which reads back as -10 when taken as signed.
    SendMessage(under, WM_MOUSEWHEEL, MAKEWPARAM(LOWORD(record->flags), HIWORD(record->mouseData)),
                MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
    return 1;
}

void ToggleMouseWheelHook() {
    if (g_config.installed) {
        UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
        g_config.installed = 0;
        return;
    }
    g_hook = SetWindowsHookExW(g_config.hookType, g_config.procedure, nullptr, 0);
    if (!g_hook) {
        LogError("settings", "wheel forwarding: hook kind %d could not be installed",
                 g_config.hookType);
        return;
    }
    g_config.installed = 1;
}

bool StartWheelForwarding(HWND mainFrame) {
    if (IsOsVersionAtLeast(10, 0))
        return false;
    // The toggle below installs the hook because installed starts at 0 here.
    g_config = WheelHookConfig{WH_MOUSE_LL, WheelForwardHookProc, mainFrame, 0, 1};
    g_inUse = true;
    ToggleMouseWheelHook();
    return true;
}

void StopWheelForwarding() {
    if (g_inUse && g_config.enabled && g_config.installed)
        ToggleMouseWheelHook();
    g_inUse = false;
}
