// The launch report: the usage-report library "CountwiseDLL.dll" is told that the editor started.
// Main thread only.
#pragma once

#include <string>

inline constexpr const wchar_t* kUsageReportLibrary = L"CountwiseDLL.dll";
inline constexpr const wchar_t* kUsageReportProductKey =
    L"Software\\Qor Systems\\Kestra Reelforge\\40";
inline constexpr const wchar_t* kUsageReportVersion = L"4.0.0.933";

// Loads the library from the program folder on first use (never through the search path) and
// calls "fnSendPendingPosts", then "fnSendFirstLaunch", each with the record. A missing library
// or export is skipped silently. Returns 0.
int SendStartupUsageReport();
// The same with the library looked up in folder (tests, and a program folder found elsewhere).
int SendStartupUsageReportFrom(const std::wstring& folder);
// Unloads the library at shutdown; harmless when it was never loaded.
void FreeUsageReportLibrary();
