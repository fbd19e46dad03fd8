// Conversions between wide text and the encodings met at the boundaries: UTF-8 (paths, JSON,
// INI, Qt), UTF-16LE (binary records, registry data, archives) and Windows-1252 (the ANSI code
// page). Invalid input never yields a lone surrogate: it becomes U+FFFD.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <string_view>

// UTF-16 halves: a high one followed by a low one is one code point past U+FFFF.
constexpr bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
constexpr char32_t JoinSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

constexpr UINT CP_ACP = 0; // the ANSI code page: Windows-1252 here
constexpr UINT CP_1252 = 1252;
constexpr UINT CP_UTF8 = 65001;

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

// UTF-16 code units in host order (the bytes are little-endian on this machine).
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);
// Exact little-endian bytes, without a terminator.
std::string WideToUtf16LEBytes(std::wstring_view text);
std::wstring Utf16LEBytesToWide(std::string_view bytes);

// Characters outside Windows-1252 become '?'.
std::string WideToWindows1252(std::wstring_view text);
std::wstring Windows1252ToWide(std::string_view text);

// The Win32 calls, with their counting rules: a source length of -1 means "up to and including
// the terminating null", and then the result counts the terminator too; a destination size of
// 0 asks for the size needed. Returns 0 and sets ERROR_INSUFFICIENT_BUFFER when it does not fit.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceBytes,
                        wchar_t* destination, int destinationChars);
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* source, int sourceChars,
                        char* destination, int destinationBytes, const char* defaultChar,
                        BOOL* usedDefaultChar);
