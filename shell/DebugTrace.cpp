/*
 * Sends diagnostic lines to the debugger through OutputDebugStringW. ReportLastError joins a
 * caller's message to the system's error text, while DeltaTimer reads the performance counter when
 * built and again in Print, which its destructor calls for a labelled timer. Both format through
 * WidePrintfV and limit the length of what they format.
 */
#include "shell/DebugTrace.h"

#include "platform/win/Clock.h"
#include "platform/win/SystemMessage.h"
#include "platform/win/WidePrintf.h"

#include <cstdarg>
#include <cwchar>
#include <string>

namespace {

constexpr int kDebugTextSize = 4096;
constexpr int kTimerLineSize = 256;

std::wstring FormatWide(const wchar_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::wstring text = WidePrintfV(format, arguments);
    va_end(arguments);
    return text;
}

} // namespace

int ReportLastError(const wchar_t* format, ...) {
    // Read first, because the calls below may overwrite the thread's last error.
    const DWORD error = GetLastError();
    wchar_t* systemText = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                        nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                        reinterpret_cast<LPWSTR>(&systemText), 0, nullptr);
    if (length == 0 || !systemText)
        return 0;
    va_list arguments;
    va_start(arguments, format);
    std::wstring line = WidePrintfV(format, arguments);
    va_end(arguments);
    // The cut comes before the system text is added, so a long message cannot push the error out.
    if (line.size() > kDebugTextSize - 1)
        line.resize(kDebugTextSize - 1);
    line += L" : ";
    line += systemText;
    LocalFree(systemText);
    OutputDebugStringW(line.c_str());
    return 1;
}

DeltaTimer::DeltaTimer(const wchar_t* label) {
    if (label) {
        const std::size_t length = std::wcslen(label);
        m_label = std::make_unique<wchar_t[]>(length + 1);
        std::wmemcpy(m_label.get(), label, length + 1);
    }
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    m_frequency = static_cast<float>(frequency.QuadPart);
    LARGE_INTEGER start{};
    QueryPerformanceCounter(&start);
    m_start = start.QuadPart;
}

DeltaTimer::~DeltaTimer() {
    if (m_label)
        Print();
}

void DeltaTimer::Print() const {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // Subtracting as 64-bit integers first matters: a float has 24 significant bits and would lose
    // short intervals from a large counter.
    const float elapsed = static_cast<float>(now.QuadPart - m_start);
    // With 10,000,000 ticks per second, 156,000 ticks give 15.6, then 16.1 after the half is
    // added, printed as 16.
    const int milliseconds = static_cast<int>(elapsed / m_frequency * 1000.0f + 0.5f);
    std::wstring line = FormatWide(L"%s: %5d ms\n", m_label.get(), milliseconds);
    if (line.size() > kTimerLineSize - 1)
        line.resize(kTimerLineSize - 1);
    OutputDebugStringW(line.c_str());
}
