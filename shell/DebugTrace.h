// Diagnostics for the debugger alone (the programs keep no log file of these): the last
// error's system text, and a stopwatch that prints the time of the stage it is scoped around.
// DebugPrint itself is the platform's (platform/win/DebugOutput.h).
#pragma once

#include "platform/win/DebugOutput.h"
#include "platform/win/WinTypes.h"

#include <memory>

// Formats the text (Windows wide printf, at most 4095 characters; longer output is cut), then
// appends " : " and the system's text for the calling thread's last error, and sends the line
// to the debugger output. Returns 1; when the system has no text for the error, outputs
// nothing and returns 0. Any thread.
int ReportLastError(const wchar_t* format, ...);

// Prints "<label>: <ms> ms\n" when it goes, timed from its construction; without a label it
// prints nothing. One thread.
class DeltaTimer {
public:
    // Copies the label; null stays null.
    explicit DeltaTimer(const wchar_t* label);
    ~DeltaTimer();
    DeltaTimer(const DeltaTimer&) = delete;
    DeltaTimer& operator=(const DeltaTimer&) = delete;

    // The milliseconds so far, (now - start) / frequency x 1000 + 0.5 in single precision,
    // truncated, as "%s: %5d ms\n" cut to 255 characters.
    void Print() const;

private:
    std::unique_ptr<wchar_t[]> m_label;
    LONGLONG m_start = 0;
    float m_frequency = 0;
};
