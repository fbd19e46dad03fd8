// Crash handling of the editor: a fault that nothing handles leaves a crash report in the
// user's cache folder and tells the user in one message box, shown by a small program of
// ours because the crashing process may not touch its windows any more.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

inline constexpr const wchar_t* kCrashDumpFolder = L"KestraCrashDumps";
inline constexpr const wchar_t* kCrashDumpSubFolder = L"KestraReelforge4";
// The program that shows the crash message, beside the editor.
inline constexpr const char* kCrashMessageProgram = "reelforge-crash-message";

struct CrashHandlingSetup {
    // The report folder; empty: the user's cache folder + "KestraCrashDumps/KestraReelforge4".
    std::wstring folder;
    // The program and its first arguments; the message program beside the editor when empty.
    // The handler adds "--caption", the caption, "--text", the text, "--report", the report.
    std::vector<std::string> messageCommand;
};

struct CrashFileVersion {
    DWORD major = 0, minor = 0, build = 0, revision = 0;
};

// The version of the running program from its version record; 0.0.0.0 without one.
CrashFileVersion ReadProgramFileVersion();
// "<product name>_<major>.<minor>.<build>.<revision>", the readable start of a report's name.
std::string CrashReportNamePrefix(const CrashFileVersion& version);
// The crash text with the product name in its one "%s" (a language text is never a format).
CString CrashMessageText();

// Start-up, first thing: everything the handler will need (folder, name prefix, message
// program and its arguments) is made now, since a signal handler may not allocate.
void InstallCrashHandling(const CrashHandlingSetup& setup = {});
// Start-up: arms the handler (the top-level exception filter). False when the report folder is
// refused (not ours, a link) or InstallCrashHandling did not run; the program then runs without.
bool SetTopLevelExceptionFilter();
// The handler's part once the report is written (async-signal-safe): starts the message
// program with the prepared arguments and the report's path; returns 1 as the filter does.
int TopLevelExceptionFilter(const char* reportPath);
