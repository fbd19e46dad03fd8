/*
 * Checks the text that the log calls hand to the debug output. A test opens a capture, logs, and
 * compares the captured wide text as a whole, so the prefix, the level word, the order of lines
 * and the closing newline all count. The capture has to exist before the first log call.
 */
#include "platform/win/Log.h"

#include "platform/win/DebugOutput.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Log, OneLinePerEventWithLibraryAndLevel) {
    struct Case {
        LogLevel level;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {LogLevel::Error, L"engine: error: open \"a b.mp4\": Invalid data\n"},
        {LogLevel::Warning, L"engine: warning: open \"a b.mp4\": Invalid data\n"},
        {LogLevel::Info, L"engine: info: open \"a b.mp4\": Invalid data\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(LogLevelName(c.level));
        // Made anew for each case, so that Text() holds this one line and none from the case
        // before.
        CDebugOutputCapture capture;
        LogLine(c.level, "engine", "open \"a b.mp4\": Invalid data");
        EXPECT_EQ(capture.Text(), c.expected);
    }
}

TEST(Log, PrintfFormsFormatNarrowTextsAsUtf8) {
    CDebugOutputCapture capture;
    // The path goes in as UTF-8 bytes: C3 A9 is U+00E9 and C3 B4 is U+00F4, as spelled in the
    // expected wide text.
    LogError("document", "load \"%s\": %s at line %d", "/home/J\xC3\xA9r\xC3\xB4me/p.rfpjx",
             "syntax error", 3);
    LogWarning("plugins", "skip %s", "x.apl");
    LogInfo("engine", "hardware encoder %s: %s", "/dev/dri/renderD128", "not available");
    EXPECT_EQ(
        capture.Texts(),
        (std::vector<std::wstring>{
            L"document: error: load \"/home/J\u00e9r\u00f4me/p.rfpjx\": syntax error at line 3\n",
            L"plugins: warning: skip x.apl\n",
            L"engine: info: hardware encoder /dev/dri/renderD128: not available\n"}));
}

} // namespace
