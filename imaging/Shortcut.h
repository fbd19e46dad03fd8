// Shortcut resolution. On this system a shortcut is a symbolic link (its target is the path)
// or, with the internet-shortcut flag, a desktop entry or internet-shortcut file whose "URL="
// line gives an address.
#pragma once

#include "platform/win/WinTypes.h"

#include <optional>
#include <string>

// S_OK with the target in outPath; E_FAIL, with outPath empty, when the path is neither. The
// owner, resolve flags and item-list output have no meaning here and are not used.
HRESULT ResolveShortcut(HWND owner, const wchar_t* shortcutPath,
                        std::optional<std::wstring>& outPath, DWORD resolveFlags, BOOL resolve,
                        BOOL internetShortcut, void** itemIdList);
