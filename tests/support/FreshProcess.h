// ExpectInFreshProcess: runs a check in a new run of this test program that runs only the
// current test (GoogleTest's threadsafe death test). For what a process does once — a warning
// said once, a setting read once, a singleton made by its first use — since the tests of a suite
// share one process. The child's failed expectations fail the test, their text shown; a body
// that returns a text of problems fails it when the text is not empty.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>

template <class Body>
void ExpectInFreshProcess(Body&& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool failed = false;
            if constexpr (std::is_same_v<decltype(body()), std::string>) {
                const std::string problems = body();
                std::fputs(problems.c_str(), stderr);
                failed = !problems.empty();
            } else {
                body();
            }
            // The child reports nothing itself; the parent shows its standard error.
            const testing::TestResult& result =
                *testing::UnitTest::GetInstance()->current_test_info()->result();
            for (int i = 0; i < result.total_part_count(); ++i) {
                const testing::TestPartResult& part = result.GetTestPartResult(i);
                if (part.failed()) {
                    std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "",
                                 part.line_number(), part.message());
                    failed = true;
                }
            }
            std::fflush(nullptr);
            std::_Exit(failed ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
