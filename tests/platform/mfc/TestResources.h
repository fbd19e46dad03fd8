// The tests' own resources, added once to the program's.
#pragma once

#include "platform/mfc/Resources.h"

#include <gtest/gtest.h>

inline void LoadTestResources() {
    static const bool loaded = [] {
        std::string error;
        const bool ok =
            rf::mfc::ProgramResources().AddFile(RF_MFC_TEST_DATA L"/controls.rfres", &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    ASSERT_TRUE(loaded);
}
