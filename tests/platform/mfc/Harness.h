// The fixture of window tests: one offscreen application for the test program, a manual clock,
// and every window destroyed after each test.
#pragma once

#include "platform/mfc/TestSupport.h"

#include <chrono>
#include <gtest/gtest.h>

// Where the control tests place the window their controls live in.
constexpr RECT kParentRect{100, 100, 400, 300};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A modal dialog, message box or menu that nothing answers within the limit fails the running
// test with what it shows and is closed as cancelled. The program starts with
// DefaultUnansweredModalLimit(); zero waits for ever.
void FailUnansweredModalsAfter(std::chrono::milliseconds limit);
// RF_TEST_MODAL_LIMIT_S seconds, 60 when unset or unreadable.
std::chrono::milliseconds DefaultUnansweredModalLimit();
