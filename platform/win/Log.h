// One log line per event: "<library>: <level>: <message>", where the message names the
// operation, the values concerned (path, id, index) and the cause. Errors are failed user
// actions, warnings skipped or degraded work, info probe verdicts. Never pass a secret.
//
// Every line reaches the debugger output capture (tests read it there). Errors and warnings
// also go to standard error; info lines only when RF_DEBUG_OUTPUT=1. Any thread.
#pragma once

#include <string_view>

enum class LogLevel { Error, Warning, Info };

const char* LogLevelName(LogLevel level);

// Writes one line; a line end is added. The library is a short prefix such as "engine".
void LogLine(LogLevel level, std::string_view library, std::string_view message);

// printf-style forms (narrow: paths and texts are UTF-8, see WideToUtf8).
void LogError(const char* library, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogWarning(const char* library, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogInfo(const char* library, const char* format, ...) __attribute__((format(printf, 2, 3)));
