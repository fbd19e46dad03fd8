// The Win32 INI reader, over UTF-8 files (with or without a byte-order mark) and UTF-16LE files
// with a byte-order mark. A file is read again when it changed; one left alone for a while is
// kept parsed, as Windows keeps it.
#pragma once

#include "platform/win/WinTypes.h"

// Copies the value of key in section into buffer (at most size - 1 characters, always
// terminated) and returns the number of characters copied. Section and key compare without
// case, blanks around names and values are ignored, and one pair of quotes enclosing the whole
// value is removed. A missing file, section or key copies the default (null: empty), without
// its trailing blanks; a key with an empty value gives an empty text. Section and key must be
// given; the Windows listing forms with a null section or key are not offered.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName);

// The value as a decimal integer (an optional minus sign, then digits up to the first other
// character; no digits give 0). A missing file, section or key gives defaultValue.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
