/*
 * Checks small helpers through their results alone: the system version test, colour mixing, and
 * the two that write debug output. For the latter a CDebugOutputCapture has to exist before the
 * call, since it collects what is written during its lifetime.
 */
#include "platform/win/DebugOutput.h"
#include "platform/win/Semaphore.h"
#include "platform/win/String.h"
#include "platform/win/SystemVersion.h"
#include "shell/BlendColor.h"
#include "shell/DebugTrace.h"
#include "shell/OsVersion.h"
#include "tests/platform/win/TempFolder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(OsVersion, TheSystemAnswersWindows10) {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    struct Case {
        unsigned major, minor;
        bool expected;
    };
    // The major number decides first and the minor only on a tie. 9.99 holds because 9 is below
    // 10, while 10.1 fails because the system's minor number is 0.
    const Case cases[] = {{10, 0, true},  {6, 3, true},   {9, 99, true},
                          {10, 1, false}, {11, 0, false}, {0, 0, true}};
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.major << "." << row.minor);
        EXPECT_EQ(IsOsVersionAtLeast(row.major, row.minor), row.expected);
    }
}

TEST(OsVersion, EveryLevelUpTo12HoldsAndOthersAreRefused) {
    for (int level = 0; level <= 12; ++level) {
        SCOPED_TRACE(level);
        EXPECT_TRUE(IsOsLevelAtLeast(level));
    }
    EXPECT_FALSE(IsOsLevelAtLeast(13));
    EXPECT_FALSE(IsOsLevelAtLeast(-1));
}

TEST(BlendColor, MixesEachChannelTowardTheFirstColour) {
    struct Case {
        COLORREF a, b;
        double t;
        COLORREF expected;
    };
    const Case cases[] = {
        {RGB(200, 100, 50), RGB(0, 0, 0), 0.0, RGB(0, 0, 0)},
        {RGB(200, 100, 50), RGB(0, 0, 0), 1.0, RGB(200, 100, 50)},
        // Red 255 x 0.25 + 0 x 0.75 = 63.75 -> 63; green 250 x 0.25 + 10 x 0.75 = 70;
        // blue 0 x 0.25 + 255 x 0.75 = 191.25 -> 191.
        {RGB(0, 10, 255), RGB(255, 250, 0), 0.75, RGB(63, 70, 191)},
        // The top byte of the inputs never reaches the result.
        {0xFF0000FF, 0xFF00FF00, 0.5, RGB(127, 127, 0)},
    };
    // The last row gives 255 x 0.5 = 127.5 for red and green, cut to 127, not rounded. Its inputs
    // have 0xFF in the top byte, which must come out as 0.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.t);
        EXPECT_EQ(BlendColor(row.a, row.b, row.t), row.expected);
        EXPECT_EQ(BlendColor(row.a, row.b, row.t) >> 24, 0u);
    }
}

TEST(ReportLastError, AppendsTheSystemTextOfTheLastError) {
    CDebugOutputCapture capture;
    // Set directly before the call, because other system calls in between could replace the last
    // error.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReportLastError(L"LoadPlugIn %s (%d)", L"a.apl", 3), 1);
    EXPECT_EQ(capture.Text(),
              L"LoadPlugIn a.apl (3) : The system cannot find the file specified.\r\n");
}

TEST(ReportLastError, AnErrorWithoutSystemTextOutputsNothing) {
    CDebugOutputCapture capture;
    SetLastError(0x2FFFFFFF);
    EXPECT_EQ(ReportLastError(L"anything"), 0);
    EXPECT_TRUE(capture.Texts().empty());
}

// The line is written by the destructor, so the inner braces end the timer's life before the
// output is checked.
TEST(DeltaTimer, PrintsItsLabelWhenItGoesAndNothingWithoutOne) {
    CDebugOutputCapture capture;
    { DeltaTimer silent(nullptr); }
    EXPECT_TRUE(capture.Texts().empty());
    { DeltaTimer stage(L"CDemosaik::Run"); }
    ASSERT_EQ(capture.Texts().size(), 1u);
    const std::wstring line = capture.Texts()[0];
    // rfind from position 0 only matches at the start. The time itself varies, so just the label
    // and the ending are compared.
    EXPECT_EQ(line.rfind(L"CDemosaik::Run: ", 0), 0u) << CString(line.c_str()).ToUtf8();
    EXPECT_EQ(line.substr(line.size() - 4), L" ms\n");
}

TEST(DeltaTimer, ALongLabelIsCutTo255Characters) {
    CDebugOutputCapture capture;
    const std::wstring label(400, L'L');
    { DeltaTimer stage(label.c_str()); }
    ASSERT_EQ(capture.Texts().size(), 1u);
    // The limit applies to the finished line, not just the label, so the time and the newline are
    // cut off as well.
    EXPECT_EQ(capture.Texts()[0], std::wstring(255, L'L'));
}

} // namespace
