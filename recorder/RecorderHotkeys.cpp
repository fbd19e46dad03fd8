/*
 * Turns stored hotkey settings into the arguments of RegisterHotKey. Three modifier flags become
 * one code from 0 to 7, the key text becomes a virtual key plus a has-key flag, and
 * RegisterRecorderHotKey combines them for the system call. The functions keep no state of their
 * own.
 */
#include "recorder/RecorderHotkeys.h"

#include "platform/mfc/HotKey.h"

#include <cwchar>

namespace recorder {

int HotkeyModifierCode(int ctrl, int shift, int alt) {
    const bool c = ctrl != 0, s = shift != 0, a = alt != 0;
    // Larger combinations are tested first, since a single test would match them too: Ctrl+Alt
    // must reach 5 here before the Alt test below returns 3.
    if (c && s && a)
        return 7;
    if (s && a)
        return 6;
    if (c && a)
        return 5;
    if (c && s)
        return 4;
    if (a)
        return 3;
    if (s)
        return 2;
    return c ? 1 : 0;
}

UINT HotkeyModifierFlags(int modifierCode) {
    // Indexed by modifier code, so the order must follow the codes HotkeyModifierCode returns.
    static constexpr UINT kFlags[] = {0,
                                      MOD_CONTROL,
                                      MOD_SHIFT,
                                      MOD_ALT,
                                      MOD_CONTROL | MOD_SHIFT,
                                      MOD_CONTROL | MOD_ALT,
                                      MOD_SHIFT | MOD_ALT,
                                      MOD_CONTROL | MOD_SHIFT | MOD_ALT};
    return modifierCode >= 0 && modifierCode < 8 ? kFlags[modifierCode] : 0;
}

void DecodeHotkeyKey(const CString& keyText, UINT& virtualKey, int& hasKey) {
    if (keyText == L"None") {
        hasKey = 0;
        return;
    }
    hasKey = 1;
    if (keyText.GetLength() == 1) {
        // The character's low byte as a signed 8-bit value, as the stored form was read.
        virtualKey = static_cast<UINT>(static_cast<signed char>(keyText[0] & 0xFF));
    } else if (keyText == L"Print Screen") {
        // The name is longer than one character and has no number, so it needs its own branch
        // ahead of the function keys.
        virtualKey = VK_SNAPSHOT;
    } else {
        // Skips the leading letter: "F5" gives 5 and 111 + 5 = 116, which is VK_F5. The empty test
        // keeps the + 1 from stepping past the terminator.
        const wchar_t* number = keyText.IsEmpty() ? L"" : keyText.GetString() + 1;
        virtualKey = static_cast<UINT>(111 + static_cast<int>(std::wcstol(number, nullptr, 10)));
    }
}

BOOL RegisterRecorderHotKey(HWND window, int id, int hasKey, int modifierCode, UINT virtualKey) {
    // Named in the desktop's shortcut settings, where its portal binds them.
    if (id == kHotkeyIdStart)
        rf::mfc::SetHotKeyDescription(id, L"Start, pause or resume the recording");
    else if (id == kHotkeyIdSave)
        rf::mfc::SetHotKeyDescription(id, L"Stop and save the recording");
    if (modifierCode == 0)
        return hasKey ? RegisterHotKey(window, id, 0, virtualKey) : FALSE;
    if (modifierCode < 1 || modifierCode > 7)
        return FALSE;
    // Without a key the virtual key is replaced by 0, because DecodeHotkeyKey leaves the caller's
    // old value there for "None".
    return RegisterHotKey(window, id, HotkeyModifierFlags(modifierCode), hasKey ? virtualKey : 0);
}

} // namespace recorder
