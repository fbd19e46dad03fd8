/*
 * Pins CrtRand to the recurrence state = state * 214013 + 2531011 (mod 2^32), where each value is
 * the state shifted right by 16 and masked to 15 bits. The state belongs to the thread, so each
 * test seeds before it draws and does not depend on the tests before it.
 */
#include "platform/win/CrtRand.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

std::vector<int> Draw(int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(CrtRand());
    return values;
}

TEST(CrtRand, SeedOneGivesTheWindowsSequence) {
    CrtSrand(1);
    // state 1 -> 1 * 214013 + 2531011 = 2745024; 2745024 >> 16 = 41, and so on.
    EXPECT_EQ(Draw(5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

TEST(CrtRand, OtherSeedsFollowTheSameRecurrence) {
    struct Case {
        unsigned seed;
        int first;
    } cases[] = {
        {0, 38},           // 2531011 >> 16 = 38
        {12345, 7584},     // 12345 * 214013 + 2531011 = 2644521496; >> 16 = 40352; & 0x7FFF = 7584
        {0xFFFFFFFFu, 35}, // -214013 + 2531011 = 2316998 (mod 2^32); >> 16 = 35
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        CrtSrand(c.seed);
        EXPECT_EQ(CrtRand(), c.first);
    }
}

TEST(CrtRand, ReseedingRepeatsTheSequence) {
    CrtSrand(777);
    const auto first = Draw(20);
    CrtSrand(777);
    EXPECT_EQ(Draw(20), first);
}

TEST(CrtRand, ValuesStayWithinTheMaximum) {
    CrtSrand(3);
    for (int value : Draw(100000)) {
        ASSERT_GE(value, 0);
        ASSERT_LE(value, CRT_RAND_MAX);
    }
    EXPECT_EQ(CRT_RAND_MAX, 32767);
}

TEST(CrtRand, EachThreadHasItsOwnStateStartingFromSeedOne) {
    CrtSrand(99);
    const int mainNext = [] {
        CrtSrand(99);
        return CrtRand();
    }();
    // Seeding again makes mainNext the next value here. With a shared state, the two draws on the
    // other thread would move it on and the last check would fail.
    CrtSrand(99);
    std::vector<int> fromThread;
    std::thread([&] { fromThread = Draw(2); }).join();
    EXPECT_EQ(fromThread, (std::vector<int>{41, 18467}));
    EXPECT_EQ(CrtRand(), mainNext); // the other thread did not move this one
}

} // namespace
