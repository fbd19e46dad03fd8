// Global hotkeys: a key combination that reaches a window as WM_HOTKEY whichever program has
// the focus. In a Wayland session whose bus offers the desktop's GlobalShortcuts portal, the
// process's hotkeys are bound there in one session, the combination as the preferred trigger;
// one the portal does not bind fails to register. Under X11 the combination is grabbed on the root
// window (also with Caps Lock and Num Lock on); a combination another program holds fails to
// register, and so does one this process has registered already. A combination of modifiers without
// a key (virtual key 0) is registered but never grabbed, so it never fires. Without an X11 display
// (the offscreen platform) a stand-in back end keeps the registrations, which tests press and
// occupy through rf::mfc::test. Main thread only.
#pragma once

#include "platform/mfc/WinUser.h"

constexpr UINT WM_HOTKEY = 0x0312;

constexpr UINT MOD_ALT = 0x0001;
constexpr UINT MOD_CONTROL = 0x0002;
constexpr UINT MOD_SHIFT = 0x0004;
constexpr UINT MOD_WIN = 0x0008;
constexpr UINT MOD_NOREPEAT = 0x4000;

constexpr UINT VK_SNAPSHOT = 0x2C;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_HOTKEY_ALREADY_REGISTERED = 1409;
constexpr DWORD ERROR_HOTKEY_NOT_REGISTERED = 1419;

// Keys that can be grabbed: 'A'-'Z', '0'-'9', VK_F1-VK_F12 and VK_SNAPSHOT (and 0, no key).
// FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that is not there, ERROR_INVALID_PARAMETER
// for another key or MOD_WIN, ERROR_HOTKEY_ALREADY_REGISTERED when this or another program
// holds the combination. Each key press then posts WM_HOTKEY (wParam the id, lParam the
// modifiers in the low word and the key in the high word) to the window.
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey);
// Lets go of the window's hotkey of that id; FALSE with ERROR_HOTKEY_NOT_REGISTERED when it has
// none. A destroyed window's hotkeys go at the next registration.
BOOL UnregisterHotKey(HWND hwnd, int id);

namespace rf::mfc {
// What the desktop's shortcut settings show for the hotkey of that id (Wayland sessions).
void SetHotKeyDescription(int id, const wchar_t* description);
} // namespace rf::mfc

namespace rf::mfc::test {
// Lets go of every hotkey and chooses the back end again at the next call, from the session
// as it is then; whether that is the desktop's portal.
void ChooseHotKeyBackendAgain();
bool UsesHotKeyPortal();
// The stand-in back end: whether another program holds the combination (registrations of it
// then fail), and a press of it, delivered as the X server would.
void HoldHotKeyElsewhere(UINT modifiers, UINT virtualKey, bool held);
void PressHotKey(UINT modifiers, UINT virtualKey);
// Whether the combination is grabbed from the window system right now (either back end).
bool IsHotKeyGrabbed(UINT modifiers, UINT virtualKey);
} // namespace rf::mfc::test
