// GetLocaleInfo for the number symbols of the user's locale. The user's locale is the one the
// environment names (LC_ALL, LC_NUMERIC, LANG), not the program's own numeric locale, which
// stays "C" so that numbers in files read the same everywhere.
#pragma once

#include "platform/win/WinTypes.h"

using LCID = DWORD;
using LCTYPE = DWORD;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCTYPE LOCALE_SDECIMAL = 0x0E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x0F;
constexpr LCTYPE LOCALE_SNEGATIVESIGN = 0x51;

// The symbol's text with its terminating zero into buffer; the count of characters written,
// zero included, or the count needed when size is 0; 0 for an unknown type or a short buffer.
int GetLocaleInfo(LCID locale, LCTYPE type, LPWSTR buffer, int size);
