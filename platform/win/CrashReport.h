// Crash reports in place of the Windows unhandled-exception filter and minidumps: handlers for
// SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT (which an uncaught C++ exception ends in) run on
// an alternate stack, write a report (signal, address, backtrace, memory map) into the crash
// folder under a fresh, unpredictable name with mode 0600, run the program's callback, and let
// the signal end the process.
#pragma once

#include <string>

struct CrashReportSetup {
    // Created with mode 0700 where missing (every level); it must be ours.
    std::string folder;
    // The readable start of the file name, such as "Kestra Reelforge 4_4.0.0.933". The handler
    // adds "_<local date>_<time>_<process id>_<thread id>_<random>.dmp".
    std::string namePrefix;
    // Runs inside the signal handler once the report is written, with its path: only
    // async-signal-safe work (such as starting the program that shows the message).
    void (*afterReport)(const char* reportPath) = nullptr;
};

// Whether folder may take reports: each level exists or was just created with mode 0700, and
// none of them is a link or another user's (a shared temporary folder, such as /tmp itself,
// may be the starting point).
bool PrepareCrashFolder(const std::string& folder);

// Arms the handlers; false (and nothing armed) when the folder is refused or the prefix does
// not fit. Call once, early, on the main thread: the alternate stack belongs to that thread.
bool InstallCrashReporting(const CrashReportSetup& setup);
