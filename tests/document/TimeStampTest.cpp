/*
 * Checks a time value made of seconds, frames, thousandths of a frame and a rate. Arithmetic,
 * comparison and ratios treat it as one number, the key, counted in thousandths of a frame: 1 s 15
 * f 500 t at 30 per second is 45500. An operand at another rate is first converted to the
 * receiver's rate and loses what is less than a frame. Sums come back normalised, while equality
 * looks at the raw fields, and near the integer limits values stop at the limit.
 */
#include "document/TimeStamp.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Writes out all four fields, so comparing two of these texts is as strict as == and a failure
// shows which field is off.
std::string Show(const CTimeStamp& t) {
    return std::to_string(t.seconds) + "s " + std::to_string(t.frames) + "f " +
           std::to_string(t.thousandths) + "t @" + std::to_string(t.rate);
}

// One sum or difference. Fields left out of a time's braces take their defaults, so {0, 15} is 15
// frames at 30 per second.
struct ArithmeticCase {
    const char* what;
    CTimeStamp receiver;
    CTimeStamp operand;
    bool add;
    CTimeStamp expected;
};

TEST(TimeStamp, DefaultIsZeroAtThirtyFramesPerSecond) {
    EXPECT_EQ(CTimeStamp(), CTimeStamp(0, 0, 0, 30));
    EXPECT_EQ(CTimeStamp::OneFrame(), CTimeStamp(0, 1, 0, 30));
}

TEST(TimeStamp, AddAndSubtractNormaliseWithTheSignOfTheWhole) {
    // In the first case 29 f 600 t plus 500 t is 29600 + 500 = 30100 thousandths, which is 1 s 0 f
    // 100 t.
    const ArithmeticCase cases[] = {
        {"thousandths carry into a second", {0, 29, 600}, {0, 0, 500}, true, {1, 0, 100}},
        {"one frame before zero", {0, 0}, {0, 1}, false, {0, -1, 0}},
        {"one thousandth before a second", {1, 0}, {0, 0, 1}, false, {0, 29, 999}},
        // 0 s 12 f 500 t at 25 is 0.5 s: 15 frames at 30, its thousandths dropped.
        {"operand at 25 loses its fraction", {0, 0}, {0, 12, 500, 25}, true, {0, 15}},
        // 2 s 12 f at 25 = 2.48 s = 2 s 14.4 f at 30 -> 2 s 14 f.
        {"operand at 25 truncates to a frame", {0, 0}, {2, 12, 0, 25}, true, {2, 14}},
        // 1 s - 2 s 10 f = -1 s 10 f.
        {"negative result carries the sign in every field", {1, 0}, {2, 10}, false, {-1, -10}},
        {"unnormalised receiver is normalised", {0, 45}, {0, 0}, true, {1, 15}},
        // At 25 per second: 1 s at 30 converts to 1 s 0 f at 25.
        {"receiver rate is kept", {0, 20, 0, 25}, {1, 0}, true, {1, 20, 0, 25}},
        {"negative thousandths", {0, 0}, {0, 0, 1}, false, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Add and Subtract change their receiver, so each case works on a copy of its const row.
        CTimeStamp receiver = c.receiver;
        CTimeStamp out;
        CTimeStamp& returned =
            c.add ? receiver.Add(out, c.operand) : receiver.Subtract(out, c.operand);
        EXPECT_EQ(Show(out), Show(c.expected));
        EXPECT_EQ(Show(receiver), Show(c.expected)) << "the receiver changes in place";
        EXPECT_EQ(&returned, &out);
    }
}

// Unlike Subtract, Minus can be called on a const time; the difference goes to out or comes back
// by value.
TEST(TimeStamp, MinusLeavesTheReceiverUnchanged) {
    const CTimeStamp receiver(1, 0);
    CTimeStamp out;
    receiver.Minus(out, CTimeStamp(0, 1));
    EXPECT_EQ(out, CTimeStamp(0, 29));
    EXPECT_EQ(receiver, CTimeStamp(1, 0));
    EXPECT_EQ(receiver.Minus(CTimeStamp(2, 0)), CTimeStamp(-1, 0));
}

TEST(TimeStamp, ComparisonConvertsTheOperandToTheReceiversRate) {
    struct Case {
        const char* what;
        CTimeStamp a, b;
        bool after, before;
    } const cases[] = {
        // 0 s 24 f at 25 = 0.96 s = 28.8 frames at 30 -> 28 frames.
        {"1 s at 30 is after 0 s 24 f at 25", {1, 0}, {0, 24, 0, 25}, true, false},
        {"0 s 28 f at 30 equals 0 s 24 f at 25 once converted",
         {0, 28},
         {0, 24, 0, 25},
         false,
         false},
        {"unnormalised times compare by key", {0, 45}, {1, 15}, false, false},
        {"negative before zero", {0, -1}, {0, 0}, false, true},
        {"thousandths count at the same rate", {0, 1, 1}, {0, 1}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // When both answers are false the two times rank as equal, even where == tells them apart,
        // as with 0 s 45 f and 1 s 15 f.
        EXPECT_EQ(c.a.IsAfter(c.b), c.after);
        EXPECT_EQ(c.a.IsBefore(c.b), c.before);
    }
}

// The same moment written in two ways is not equal: 0 s 45 f and 1 s 15 f are both 45 frames.
// Normalise before using == to compare moments.
TEST(TimeStamp, EqualityIsFieldByField) {
    EXPECT_NE(CTimeStamp(0, 45), CTimeStamp(1, 15));
    EXPECT_NE(CTimeStamp(1, 0, 0, 30), CTimeStamp(1, 0, 0, 25));
    EXPECT_EQ(CTimeStamp(1, 2, 3, 30), CTimeStamp(1, 2, 3, 30));
}

TEST(TimeStamp, RatioToDividesTheKeys) {
    EXPECT_DOUBLE_EQ(CTimeStamp(0, 15).RatioTo(CTimeStamp(1, 0)), 0.5);
    // A zero divisor raises no error; the quotient is simply not finite, so a caller has to test
    // for that.
    EXPECT_FALSE(std::isfinite(CTimeStamp(0, 15).RatioTo(CTimeStamp())));
}

// The carry follows the time's own rate: 24 f 700 t at 25 becomes 25 frames, a full second. On the
// negative side the fraction is cut towards zero, so -1 f -600 t gives -1 f and not -2 f.
TEST(TimeStamp, RoundToFrameRoundsHalfUpAndDropsNegativeThousandths) {
    struct Case {
        CTimeStamp in, out;
    } const cases[] = {
        {{0, 29, 500}, {1, 0}},         {{0, 29, 499}, {0, 29}},           {{0, -1, -600}, {0, -1}},
        {{2, 3, 0, 25}, {2, 3, 0, 25}}, {{0, 24, 700, 25}, {1, 0, 0, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.in));
        EXPECT_EQ(Show(CTimeStamp::RoundToFrame(c.in)), Show(c.out));
    }
}

TEST(TimeStamp, FrameCountsAreWrittenAtTheOwnRateAndReadAtThirty) {
    EXPECT_EQ(CTimeStamp::FromFrameCount(45), CTimeStamp(1, 15));
    EXPECT_EQ(CTimeStamp::FromFrameCount(-1), CTimeStamp(0, -1));
    // A frame count has no room for thousandths, so even 999 of them are dropped: 30 + 15 = 45.
    EXPECT_EQ(CTimeStamp(1, 15, 999).ToFrameCount(), 45);
    // At 25 per second 2 s 3 f is 53 frames; read back at 30 it is 1 s 23 f.
    EXPECT_EQ(CTimeStamp(2, 3, 0, 25).ToFrameCount(), 53);
}

// Here the fraction survives, since 45 frames and 500 thousandths are 45 x 1000 + 500 = 45500.
TEST(TimeStamp, ThousandthsCountsRoundTripAtThirty) {
    EXPECT_EQ(CTimeStamp::FromThousandthsCount(45500), CTimeStamp(1, 15, 500));
    EXPECT_EQ(CTimeStamp(1, 15, 500).ToThousandthsCount(), 45500);
    EXPECT_EQ(CTimeStamp::FromThousandthsCount(-1500), CTimeStamp(0, -1, -500));
    // 100 hours need more than 32 bits: 360000 x 30 x 1000.
    EXPECT_EQ(CTimeStamp(360000, 0).ToThousandthsCount(), 10800000000LL);
    EXPECT_EQ(CTimeStamp::FromThousandthsCount(10800000000LL), CTimeStamp(360000, 0));
}

} // namespace

namespace {

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

TEST(TimeStamp, ConversionsNearTheLimitsSaturateInsteadOfWrapping) {
    // The seconds alone times 30 would overflow 32 bits, so the count stops at the limit on either
    // side.
    EXPECT_EQ(CTimeStamp(kIntMax, 29).ToFrameCount(), kIntMax);
    EXPECT_EQ(CTimeStamp(kIntMin, -29).ToFrameCount(), kIntMin);
    EXPECT_EQ(CTimeStamp(1000, 5).ToFrameCount(), 30005);
    // Another rate: the seconds stay at their limit rather than turning negative.
    const CTimeStamp at25 = CTimeStamp(0, 0, 0, 25).ConvertedToRateOf(CTimeStamp(kIntMax, 29));
    EXPECT_EQ(at25.seconds, kIntMax) << Show(at25);
    // The limit in frames is 71582788 whole seconds at 30 per second, and whole seconds are the
    // same at any rate.
    EXPECT_EQ(CTimeStamp(0, 0, 0, 25).ConvertedToRateOf(CTimeStamp(0, kIntMax, 999)).seconds,
              kIntMax / 30);
    EXPECT_EQ(CTimeStamp::FromKey(std::numeric_limits<std::int64_t>::max(), 30).seconds, kIntMax);
    EXPECT_EQ(CTimeStamp::FromKey(std::numeric_limits<std::int64_t>::min(), 30).seconds, kIntMin);
    EXPECT_EQ(CTimeStamp(kIntMax - 1, 0).Plus(CTimeStamp(10, 0)).seconds, kIntMax);
    EXPECT_EQ(CTimeStamp::FromThousandthsCount(std::numeric_limits<std::int64_t>::max()).seconds,
              kIntMax);
}

TEST(TimeStamp, AFrameCountIsReadWithinHalfTheRangeSoThatAnEndStaysRepresentable) {
    struct Case {
        std::int32_t count;
        std::int32_t read;
    };
    const Case cases[] = {
        {0, 0},
        {45, 45},
        {kMaxReadFrameCount, kMaxReadFrameCount},
        {kIntMax, kMaxReadFrameCount},
        {-45, -45},
        {kIntMin, -kMaxReadFrameCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(CTimeStamp::FromFrameCount(c.count).ToFrameCount(), c.read);
        // Begin plus length of two such counts still fits the count written back.
        const CTimeStamp end =
            CTimeStamp::FromFrameCount(c.count).Plus(CTimeStamp::FromFrameCount(c.count));
        // Doubled in 64 bits, so that the expected value cannot overflow itself; an end that had
        // hit the limit would show up as a mismatch.
        EXPECT_EQ(static_cast<std::int64_t>(end.ToFrameCount()), 2 * std::int64_t{c.read});
    }
}

TEST(TimeStampModulo, TakesTheRemainderOnThousandths) {
    struct Case {
        CTimeStamp time, divisor;
        CTimeStamp remainder;
    };
    const Case cases[] = {
        {CTimeStamp(3, 10), CTimeStamp(1, 0), CTimeStamp(0, 10)},
        {CTimeStamp(2, 5, 500), CTimeStamp(0, 10), CTimeStamp(0, 5, 500)},
        {CTimeStamp(4, 0, 0, 25), CTimeStamp(1, 15), CTimeStamp(1, 1, 0, 25)},
        {CTimeStamp(3, 10), CTimeStamp(0, 0), CTimeStamp(3, 10)},
    };
    for (const Case& c : cases) {
        CTimeStamp t = c.time;
        CTimeStamp out;
        SCOPED_TRACE(Show(c.time));
        // Modulo also changes its receiver, so both the returned time and t must hold the
        // remainder.
        EXPECT_EQ(Show(t.Modulo(out, c.divisor)), Show(c.remainder));
        EXPECT_EQ(Show(t), Show(c.remainder));
    }
}

} // namespace
