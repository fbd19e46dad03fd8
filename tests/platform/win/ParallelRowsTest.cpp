/*
 * Checks the loops that spread an index range over threads: that each index runs once, which
 * thread runs a part, and how a limit or nesting changes that. The bodies may run on several
 * threads at once, so they gather results in atomics or under a mutex. The totals are read right
 * after the call, which works only because a loop returns when all its parts are done.
 */
#include "platform/win/ParallelRows.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Sets a limit for one scope and puts it back to 0 at the end, also when an ASSERT leaves the test
// early. Otherwise the limit would still hold in later tests.
struct ThreadLimit {
    explicit ThreadLimit(int n) { rfpar::SetThreadLimit(n); }
    ~ThreadLimit() { rfpar::SetThreadLimit(0); }
};

TEST(ParallelRows, EveryIndexRunsExactlyOnceForOddSizesAndGrains) {
    struct Case {
        int begin, end, grain;
    };
    // The empty {0, 0} and the reversed {5, 3} must run nothing. The others cover a negative
    // start, a grain of 0 and a grain of 100 for a single index.
    const Case cases[] = {{0, 0, 8},     {5, 3, 8},     {0, 1, 8},    {0, 7, 8},    {0, 17, 8},
                          {-9, 1000, 1}, {3, 1081, 16}, {0, 4099, 0}, {10, 11, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.begin << ".." << c.end << " grain " << c.grain);
        // For {5, 3} this is max(0, -2) = 0; a negative n would turn into a huge vector size
        // below.
        const int n = std::max(0, c.end - c.begin);
        std::vector<std::atomic<int>> seen(std::size_t(n) + 1);
        rfpar::ForEach(c.begin, c.end, c.grain, [&](int i) {
            // An ASSERT inside the lambda leaves only this one call, which keeps a bad index from
            // touching the counters.
            ASSERT_GE(i, c.begin);
            ASSERT_LT(i, c.end);
            seen[std::size_t(i - c.begin)]++;
        });
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(seen[std::size_t(i)].load(), 1) << "index " << i;
    }
}

TEST(ParallelRows, RangesAreContiguousAndCoverTheWholeSpan) {
    std::mutex mutex;
    std::vector<std::pair<long, long>> ranges;
    rfpar::ForRanges(7L, 1087L, 16L, [&](long first, long last) {
        std::lock_guard guard(mutex);
        ranges.emplace_back(first, last);
    });
    // The ranges were added in whatever order the threads came by, so they are sorted by start
    // before neighbours are compared.
    std::sort(ranges.begin(), ranges.end());
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.front().first, 7);
    EXPECT_EQ(ranges.back().second, 1087);
    // No range may be empty, and each must start where the one before it ended. Together with the
    // two ends checked above, this rules out gaps and overlaps.
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_LT(ranges[i].first, ranges[i].second);
        if (i) {
            EXPECT_EQ(ranges[i - 1].second, ranges[i].first);
        }
    }
}

TEST(ParallelRows, ALimitOfOneRunsOnTheCallingThreadOnly) {
    ThreadLimit one(1);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    rfpar::ForEachPart(64, [&](int) {
        if (std::this_thread::get_id() != caller)
            ++elsewhere;
    });
    EXPECT_EQ(elsewhere.load(), 0);
}

TEST(ParallelRows, ALimitCapsTheThreadsOfOneLoop) {
    // With fewer cores the cap of two could hold by itself, and the test would show nothing.
    if (rfpar::UsableCores() < 3)
        GTEST_SKIP() << "needs three cores";
    ThreadLimit two(2);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0}, most{0};
    rfpar::ForEachPart(200, [&](int) {
        const int now = ++running;
        int seen = most.load();
        // Raises most to now unless another thread has stored a larger value. A failed exchange
        // loads the current value into seen, so the loop compares again and ends once seen has
        // caught up.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        {
            std::lock_guard guard(mutex);
            threads.insert(std::this_thread::get_id());
        }
        // Stretches each part so that parts on different threads overlap; a third thread could go
        // unnoticed if the bodies ended at once.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --running;
    });
    EXPECT_LE(most.load(), 2);
    EXPECT_LE(threads.size(), 2u);
}

TEST(ParallelRows, TheFirstPartRunsOnTheCallingThread) {
    for (int round = 0; round < 200; ++round) {
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> firstOnCaller{false};
        rfpar::ForEachPart(8, [&](int i) {
            if (i == 0)
                firstOnCaller = std::this_thread::get_id() == caller;
        });
        ASSERT_TRUE(firstOnCaller.load()) << "round " << round;
    }
}

TEST(ParallelRows, NestedLoopsRunSeriallyInsideTheirPart) {
    std::atomic<int> total{0};
    std::atomic<int> nestedOffThread{0};
    rfpar::ForEachPart(16, [&](int) {
        EXPECT_TRUE(rfpar::InParallelPart());
        const std::thread::id part = std::this_thread::get_id();
        rfpar::ForEach(0, 100, 1, [&](int) {
            if (std::this_thread::get_id() != part)
                ++nestedOffThread;
            ++total;
        });
    });
    EXPECT_FALSE(rfpar::InParallelPart());
    // 16 parts with 100 indices each.
    EXPECT_EQ(total.load(), 1600);
    EXPECT_EQ(nestedOffThread.load(), 0);
}

TEST(ParallelRows, LoopsStartedFromSeveralThreadsAtOnceAllComplete) {
    std::vector<std::thread> starters;
    std::atomic<long long> sum{0};
    for (int t = 0; t < 6; ++t)
        starters.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                rfpar::ForEach(0, 1000, 8, [&](int i) { sum += i; });
        });
    for (auto& t : starters)
        t.join();
    // Each of the 300 loops adds 0 to 999, which is 499500, so the sum is 149850000.
    EXPECT_EQ(sum.load(), 6LL * 50 * (999LL * 1000 / 2));
}

} // namespace
