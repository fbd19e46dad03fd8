// ExpectInFreshProcess: runs a check in a new run of this test program that runs only the
// current test (GoogleTest's threadsafe death test). For what a process does once — a warning
// said once, a setting read once, a singleton made by its first use — since the tests of a suite
// share one process. The child's failed expectations fail the test, their text shown.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

template <class Body>
void ExpectInFreshProcess(Body&& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The parent shows the child's standard error only; GoogleTest reports to its output.
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            body();
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
