// The debugger output: the only place the programs' diagnostics go. Texts reach standard error
// when the environment has RF_DEBUG_OUTPUT=1, and a capture (for tests) while one is alive.
#pragma once

#include "platform/win/WinTypes.h"

#include <mutex>
#include <string>
#include <vector>

// Passes the text on as it is: no line end is added. Any thread.
void OutputDebugStringW(LPCWSTR text);
inline void OutputDebugString(LPCWSTR text) {
    OutputDebugStringW(text);
}

// Formats with the Windows wide printf rules into at most 4096 characters with the terminator
// (longer output is cut) and passes the result to OutputDebugStringW.
void DebugPrint(const wchar_t* format, ...);

// Collects every text sent to the debugger output while it lives, from any thread. The newest
// capture receives them; the one before it is restored when it goes.
class CDebugOutputCapture {
public:
    CDebugOutputCapture();
    ~CDebugOutputCapture();
    CDebugOutputCapture(const CDebugOutputCapture&) = delete;
    CDebugOutputCapture& operator=(const CDebugOutputCapture&) = delete;

    std::vector<std::wstring> Texts() const;
    // Everything received, joined.
    std::wstring Text() const;

    // Hands a UTF-8 text to the live capture only, without the standard-error echo of
    // OutputDebugStringW (the log writes its own). Any thread.
    static void Deliver(const std::string& utf8);

private:
    friend void OutputDebugStringW(LPCWSTR text);
    void Add(std::wstring text);

    CDebugOutputCapture* m_previous;
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_texts;
};
