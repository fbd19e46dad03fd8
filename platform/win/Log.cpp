/*
 * Formats log events and hands them out as single lines. The printf-style functions pass their
 * arguments through a shared formatter to LogLine, which builds the line, delivers it to the debug
 * capture and then decides whether it also goes to standard error.
 */
#include "platform/win/Log.h"

#include "platform/win/DebugOutput.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

bool DebugOutputWanted() {
    const char* value = std::getenv("RF_DEBUG_OUTPUT");
    return value && std::strcmp(value, "1") == 0;
}

std::string FormatV(const char* format, va_list args) {
    // The first vsnprintf only measures but uses up its argument list, so it runs on a copy and
    // args stays fresh for the second.
    va_list probe;
    va_copy(probe, args);
    const int length = std::vsnprintf(nullptr, 0, format, probe);
    va_end(probe);
    if (length <= 0)
        return {};
    // One byte more for the terminating zero: "abc" measures 3, gets a buffer of 4 and is cut back
    // to 3.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void LogFormatted(LogLevel level, const char* library, const char* format, va_list args) {
    LogLine(level, library ? library : "", format ? FormatV(format, args) : std::string());
}

} // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Error:
        return "error";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Info:
        return "info";
    }
    return "info";
}

void LogLine(LogLevel level, std::string_view library, std::string_view message) {
    std::string line;
    // 16 covers what is added besides the two texts: at most 12, from two separators of 2,
    // "warning" with 7 and the line end.
    line.reserve(library.size() + message.size() + 16);
    line.append(library).append(": ").append(LogLevelName(level)).append(": ").append(message);
    line.push_back('\n');
    CDebugOutputCapture::Deliver(line);
    if (level != LogLevel::Info || DebugOutputWanted()) {
        static std::mutex stderrMutex;
        std::lock_guard guard(stderrMutex);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
}

void LogError(const char* library, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogFormatted(LogLevel::Error, library, format, args);
    va_end(args);
}

void LogWarning(const char* library, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogFormatted(LogLevel::Warning, library, format, args);
    va_end(args);
}

void LogInfo(const char* library, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogFormatted(LogLevel::Info, library, format, args);
    va_end(args);
}
