// The fixture of window tests: one offscreen application for the test program, a manual clock,
// and every window destroyed after each test.
#pragma once

#include "platform/mfc/TestSupport.h"

#include <gtest/gtest.h>

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
