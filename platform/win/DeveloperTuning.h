// Developer tuning values: integers a developer sets in an INI file to try other constants in the
// photo filters and lighting curves. The file is read only when the variable RF_DEVELOP_TUNING
// names it and it is a regular file of the user's own that nobody else may write; without it
// every value is its default, as on a machine without the file.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>

inline constexpr const char* kDeveloperTuningVariable = "RF_DEVELOP_TUNING";

// The file the variable names when it may be read, else empty (a refusal writes a log line).
std::wstring DeveloperTuningFile();

// The key's value in section of file, or defaultValue when file is empty, the key is missing or
// its value lies outside [minimum, maximum] (logged).
int ReadDeveloperTuningInt(const std::wstring& file, LPCWSTR section, LPCWSTR key, int defaultValue,
                           int minimum, int maximum);
