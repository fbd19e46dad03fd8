// FormatMessage over the system's table of error texts (the Win32 errors this layer reports),
// and the LocalFree that releases the texts it allocates.
#pragma once

#include "platform/win/WinTypes.h"

using HLOCAL = void*;

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

constexpr WORD MAKELANGID(WORD primary, WORD sub) {
    return static_cast<WORD>((sub << 10) | primary);
}
constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;

// Only FORMAT_MESSAGE_FROM_SYSTEM is offered: the English text of the error, ending in "\r\n" as
// Windows' do, written to `buffer` (at most `size` characters with the terminator) or, with
// FORMAT_MESSAGE_ALLOCATE_BUFFER, to a new buffer whose address goes to *(LPWSTR*)buffer and
// which LocalFree releases. Returns the characters written without the terminator; 0 with
// ERROR_MR_MID_NOT_FOUND for an error that has no text, ERROR_INSUFFICIENT_BUFFER when the text
// does not fit, ERROR_INVALID_PARAMETER for any other source.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPWSTR buffer, DWORD size, void* arguments);

// Frees what FormatMessageW allocated; null is allowed. Returns null.
HLOCAL LocalFree(HLOCAL memory);
