// Comparisons of the Windows runtime that ignore case (_wcsicmp, lstrcmpiW, ...), over the
// locale-independent case mapping, and CharUpperW. 8-bit texts are Windows-1252.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>

int _wcsicmp(const wchar_t* first, const wchar_t* second) noexcept;
int _wcsnicmp(const wchar_t* first, const wchar_t* second, std::size_t count) noexcept;
int lstrcmpiW(LPCWSTR first, LPCWSTR second) noexcept;
int lstrcmpiA(LPCSTR first, LPCSTR second);
// The first place where `needle` occurs in `text` without regard to case, or null.
LPWSTR StrStrIW(LPCWSTR text, LPCWSTR needle) noexcept;
// The same for Windows-1252 texts.
LPSTR StrStrIA(LPCSTR text, LPCSTR needle);
// Upper-cases the text in place; returns it.
LPWSTR CharUpperW(LPWSTR text) noexcept;
