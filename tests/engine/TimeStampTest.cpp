/*
 * Checks the conversion between seconds and a time stamp of whole seconds, frames, thousandths of
 * a frame and a rate, in both directions.
 */
#include "engine_api/TimeStamp.h"

#include <gtest/gtest.h>

namespace {

using QorVE::TimeStampFromSeconds;
using QorVE::TimeStampToSeconds;
using QorVE::VETimeStamp;

TEST(TimeStampTest, ConvertsBetweenSecondsAndFrames) {
    struct Case {
        double seconds;
        int rate;
        VETimeStamp expected;
    };
    // Expected values read seconds, frames, thousandths, rate. The leftover after whole frames is
    // in thousandths of a frame, so 1.001 frames gives frame 1 and 1 thousandth.
    const Case cases[] = {
        {0.0, 30, {0, 0, 0, 30}},
        {59.0 / 30, 30, {1, 29, 0, 30}},  // frame 59 at 30/s, not 28 frames 999
        {2.48, 25, {2, 12, 0, 25}},       // 0.48 s x 25 = 12 frames
        {1.0 / 29.97, 30, {0, 1, 1, 30}}, // 30 / 29.97 = 1.001 frames
        {0.5, 0, {0, 15, 0, 30}},         // no rate counts as 30
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s at " << c.rate);
        const VETimeStamp t = TimeStampFromSeconds(c.seconds, c.rate);
        EXPECT_EQ(t.seconds, c.expected.seconds);
        EXPECT_EQ(t.frames, c.expected.frames);
        EXPECT_EQ(t.thousandths, c.expected.thousandths);
        EXPECT_EQ(t.rate, c.expected.rate);
    }
}

TEST(TimeStampTest, SecondsOfATimeCountFramesAndThousandths) {
    // 1 s + (15 x 1000 + 500) / 30000 = 1.51666...
    EXPECT_DOUBLE_EQ(TimeStampToSeconds({1, 15, 500, 30}), 1.0 + 15500.0 / 30000.0);
    // At rate 0 a frame has no length, so the 7 frames add nothing.
    EXPECT_DOUBLE_EQ(TimeStampToSeconds({3, 7, 0, 0}), 3.0);
}

} // namespace
