// The recorder's two global hotkeys: decoding the stored flags and key text, and registering
// one decoded hotkey with the system.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

namespace recorder {

inline constexpr int kHotkeyStart = 0; // start, pause and resume
inline constexpr int kHotkeySave = 1;
inline constexpr int kHotkeyIdStart = 5001;
inline constexpr int kHotkeyIdSave = 5002;

// One hotkey as the settings give it: whether it has a key, the virtual key, and the modifier
// code (0 none, 1 Ctrl, 2 Shift, 3 Alt, 4 Ctrl+Shift, 5 Ctrl+Alt, 6 Shift+Alt, 7 all three).
struct DecodedHotkey {
    int hasKey = 0;
    UINT virtualKey = 0;
    int modifierCode = 0;
};

// The modifier code of the three flags (non-zero: pressed).
int HotkeyModifierCode(int ctrl, int shift, int alt);
// The MOD_* flags a modifier code registers; 0 for a code outside 0 to 7.
UINT HotkeyModifierFlags(int modifierCode);
// The stored key text: "None" gives no key and leaves the virtual key; one character gives its
// code; "Print Screen" VK_SNAPSHOT; anything else 111 plus the number after its first
// character ("F1" 112, "F12" 123).
void DecodeHotkeyKey(const CString& keyText, UINT& virtualKey, int& hasKey);

// Registers one hotkey for the window: modifier code 0 with a key registers the key alone, 0
// without a key nothing (FALSE); codes 1 to 7 register their modifiers with the key, or with
// virtual key 0 when there is none; any other code registers nothing (FALSE). Main thread.
BOOL RegisterRecorderHotKey(HWND window, int id, int hasKey, int modifierCode, UINT virtualKey);

} // namespace recorder
