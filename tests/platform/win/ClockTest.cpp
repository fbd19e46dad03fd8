/*
 * Checks the tick counts, the performance counter and Sleep against a clock that the test moves by
 * hand, so the expected times are exact. A test builds a CManualClock, puts it in force with a
 * CClockOverride for the length of a scope, and then advances it. Where a second thread waits, the
 * test first lets it register as a waiter and only then advances or notifies. That order keeps the
 * outcome independent of thread scheduling.
 */
#include "platform/win/Clock.h"

#include "platform/win/ManualClock.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Clock, TickCountsReadTheCurrentClockInMilliseconds) {
    CManualClock clock(5s);
    // The clock is declared before its override, so the override ends first and the clock outlives
    // its time in force.
    CClockOverride use(clock);
    EXPECT_EQ(GetTickCount(), 5000u);
    clock.Advance(250ms + 999us); // part of a millisecond does not count yet
    // The clock now stands at 5250.999 ms; both counts drop the fraction instead of rounding to
    // 5251.
    EXPECT_EQ(GetTickCount(), 5250u);
    EXPECT_EQ(GetTickCount64(), 5250u);
}

TEST(Clock, TickCountWrapsAt32BitsWhileTheLongCountGoesOn) {
    // 2^32 ms is 49.7 days; 7 ms later the 32-bit count starts again from 7.
    CManualClock clock(std::chrono::milliseconds((1ull << 32) + 7));
    CClockOverride use(clock);
    EXPECT_EQ(GetTickCount(), 7u);
    EXPECT_EQ(GetTickCount64(), (1ull << 32) + 7);
}

TEST(Clock, PerformanceCounterCountsNanoseconds) {
    CManualClock clock(1500ms);
    CClockOverride use(clock);
    LARGE_INTEGER frequency{}, count{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_TRUE(QueryPerformanceCounter(&count));
    EXPECT_EQ(frequency.QuadPart, 1'000'000'000);
    EXPECT_EQ(count.QuadPart, 1'500'000'000);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(Clock, SystemClockIsTheDefaultAndNeverGoesBack) {
    EXPECT_EQ(&CurrentClock(), &CSystemClock::Instance());
    LARGE_INTEGER first{}, second{};
    QueryPerformanceCounter(&first);
    QueryPerformanceCounter(&second);
    // Equal readings are allowed, because both calls may fall within one step of the clock.
    EXPECT_LE(first.QuadPart, second.QuadPart);
}

TEST(Clock, OverridesNestAndRestoreThePreviousClock) {
    CManualClock outer(1s), inner(2s);
    {
        CClockOverride useOuter(outer);
        {
            CClockOverride useInner(inner);
            EXPECT_EQ(GetTickCount(), 2000u);
        }
        EXPECT_EQ(GetTickCount(), 1000u);
    }
    EXPECT_EQ(&CurrentClock(), &CSystemClock::Instance());
}

TEST(Clock, SleepWakesOnlyWhenTheManualClockReachesItsEnd) {
    CManualClock clock;
    CClockOverride use(clock);
    std::thread sleeper([] { Sleep(100); });
    // If the clock moved before the sleeper had started its wait, the 100 ms would count from the
    // later time and the join below would hang.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_TRUE(clock.IsWaiting(sleeper.get_id()));
    EXPECT_FALSE(clock.IsWaiting(std::this_thread::get_id()));
    clock.Advance(99ms);
    EXPECT_EQ(clock.WaiterCount(), 1u); // not yet due: still asleep
    clock.Advance(1ms);
    // A joined thread reports an empty id, so the id is taken before the join.
    const auto id = sleeper.get_id();
    sleeper.join();
    EXPECT_EQ(clock.WaiterCount(), 0u);
    EXPECT_FALSE(clock.IsWaiting(id));
}

TEST(Clock, SleepersWakeInTheOrderOfTheirEnds) {
    CManualClock clock;
    CClockOverride use(clock);
    std::thread shortSleeper([] { Sleep(10); });
    std::thread longSleeper([] { Sleep(30); });
    // Both sleepers must have started at 0 ms, so that their ends are 10 ms and 30 ms.
    ASSERT_TRUE(clock.WaitForWaiters(2));
    clock.Advance(10ms);
    shortSleeper.join();
    EXPECT_EQ(clock.WaiterCount(), 1u);
    clock.Advance(20ms);
    longSleeper.join();
}

TEST(Clock, SleepOfZeroReturnsWithoutWaitingOnTheClock) {
    CManualClock clock;
    CClockOverride use(clock);
    Sleep(0);
    EXPECT_EQ(clock.WaiterCount(), 0u);
}

TEST(Clock, ManualWaitReturnsWhenNotifiedBeforeItsDeadline) {
    CManualClock clock;
    std::mutex mutex;
    std::condition_variable wake;
    bool ready = false;
    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        while (!ready)
            clock.WaitUntil(wake, lock, 1h);
    });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    {
        // Setting the flag under the mutex means the waiter either sees it or is already waiting
        // when the notification comes.
        std::lock_guard guard(mutex);
        ready = true;
    }
    wake.notify_all();
    waiter.join();
    // Time never moved, so the notification ended the wait and not the one-hour deadline.
    EXPECT_EQ(clock.Now(), 0ns);
}

TEST(Clock, ManualWaitWhoseDeadlineHasPassedReturnsAtOnce) {
    CManualClock clock(10s);
    std::mutex mutex;
    std::condition_variable wake;
    std::unique_lock lock(mutex);
    clock.WaitUntil(wake, lock, 5s);
    EXPECT_TRUE(lock.owns_lock());
    EXPECT_EQ(clock.WaiterCount(), 0u);
}

} // namespace
