/*
 * Sends texts through OutputDebugString and DebugPrint and reads them back from a
 * CDebugOutputCapture, which receives them while it is in scope. The last test makes no capture
 * and checks the other route, to standard error, which the RF_DEBUG_OUTPUT variable switches on.
 */
#include "platform/win/DebugOutput.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

class DebugOutputToStandardError : public testing::Test {
protected:
    // Runs even after a failed assertion, so the variable does not leak into later tests.
    void TearDown() override { ::unsetenv("RF_DEBUG_OUTPUT"); }
};

TEST(DebugOutput, TextsReachTheCaptureUnchanged) {
    CDebugOutputCapture capture;
    OutputDebugStringW(L"first line\n");
    OutputDebugString(L"no line end");
    // A null text adds no entry, not even an empty one: the list below has two.
    OutputDebugStringW(nullptr);
    EXPECT_EQ(capture.Texts(), (std::vector<std::wstring>{L"first line\n", L"no line end"}));
}

TEST(DebugOutput, DebugPrintFormatsWithTheWindowsRules) {
    CDebugOutputCapture capture;
    // %s takes a wide string, as on Windows; no line end is added.
    DebugPrint(L"    GetFileSize() FAILED in %s, %d x %d, %.2d", L"LoadEffectFromFile", 1920, 1080,
               -1);
    // The precision of 2 counts digits and not the sign, so -1 becomes -01.
    EXPECT_EQ(capture.Text(), L"    GetFileSize() FAILED in LoadEffectFromFile, 1920 x 1080, -01");
}

TEST(DebugOutput, DebugPrintCutsAt4095Characters) {
    CDebugOutputCapture capture;
    const std::wstring longText(5000, L'x');
    // The full text would have 5001 characters, so the cut also takes the exclamation mark.
    DebugPrint(L"%s!", longText.c_str());
    ASSERT_EQ(capture.Texts().size(), 1u);
    EXPECT_EQ(capture.Text(), std::wstring(4095, L'x')); // 4096 with the terminator

    // This capture is now the newest and gets the next text, which just fits and loses nothing.
    CDebugOutputCapture exact;
    DebugPrint(L"%s", std::wstring(4095, L'y').c_str());
    EXPECT_EQ(exact.Text().size(), 4095u);
}

TEST(DebugOutput, NewestCaptureReceivesAndThePreviousComesBack) {
    CDebugOutputCapture outer;
    {
        CDebugOutputCapture inner;
        OutputDebugStringW(L"inner");
        EXPECT_EQ(inner.Text(), L"inner");
    }
    OutputDebugStringW(L"outer");
    EXPECT_EQ(outer.Text(), L"outer");
}

TEST(DebugOutput, TextsFromManyThreadsAreAllKept) {
    CDebugOutputCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i)
                DebugPrint(L"%d", i);
        });
    for (auto& thread : threads)
        thread.join();
    // 4 threads of 500 texts; their order depends on scheduling, so only the count is checked.
    EXPECT_EQ(capture.Texts().size(), 2000u);
}

TEST_F(DebugOutputToStandardError, WrittenOnlyWhenTheEnvironmentAsks) {
    struct Case {
        const char* value;
        std::string expected;
    } cases[] = {
        {nullptr, ""}, {"0", ""}, {"yes", ""}, {"1", "Vid\xC3\xA9o 42\n"}, // UTF-8 on the stream
    };
    // Only the exact value 1 switches the output on. The variable changes between rounds of one
    // process, so a setting read once and kept would fail here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            ::setenv("RF_DEBUG_OUTPUT", c.value, 1);
        else
            ::unsetenv("RF_DEBUG_OUTPUT");
        testing::internal::CaptureStderr();
        DebugPrint(L"Vid\u00E9o %d\n", 42);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
}

} // namespace
