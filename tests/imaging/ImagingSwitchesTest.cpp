/*
 * Pins the 124-entry switch table value by value and checks that GetImagingSwitch agrees with it
 * inside the range and answers 0 outside.
 */
#include "imaging/ImagingSwitches.h"

#include <gtest/gtest.h>
#include <set>

TEST(ImagingSwitchesTest, EveryEntryIsOnExceptTheFourteenOffOnes) {
    // Index 117 is absent from the run 113 to 123 because that switch is on.
    const std::set<int> off = {50, 55, 63, 86, 113, 114, 115, 116, 118, 119, 120, 121, 122, 123};
    ASSERT_EQ(ImagingSwitches.size(), 124u);
    for (int n = 0; n < 124; ++n) {
        SCOPED_TRACE(n);
        const int expected = off.count(n) ? 0 : 1;
        EXPECT_EQ(ImagingSwitches[static_cast<std::size_t>(n)], expected);
        EXPECT_EQ(GetImagingSwitch(n), expected);
    }
}

TEST(ImagingSwitchesTest, TheSwitchesTheImagingCodeAndItsNeighboursRead) {
    const struct {
        int index;
        int value;
    } cases[] = {{kImagingSwitchDisplayCopyWithAlpha, 1},
                 {50, 0},
                 {112, 1},
                 {113, 0},
                 {117, 1},
                 {0, 1},
                 {123, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetImagingSwitch(c.index), c.value) << c.index;
    EXPECT_EQ(kImagingSwitchDisplayCopyWithAlpha, 93);
}

// The indices are one below the first, one past the last and one far beyond, so both ends of the
// range check are exercised.
TEST(ImagingSwitchesTest, AnIndexOutsideTheTableReadsOff) {
    for (const int n : {-1, 124, 1000})
        EXPECT_EQ(GetImagingSwitch(n), 0) << n;
}
