// GetVersionExW: the system reports itself as Windows 10.0, the version the programs declare
// they run on (their version tests then take the current-system paths).
#pragma once

#include "platform/win/WinTypes.h"

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    wchar_t szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// Fills 10.0, build 19045, VER_PLATFORM_WIN32_NT, no service pack. FALSE with
// ERROR_INVALID_PARAMETER unless dwOSVersionInfoSize is sizeof(OSVERSIONINFOW).
BOOL GetVersionExW(LPOSVERSIONINFOW info);
