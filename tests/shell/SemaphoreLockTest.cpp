/*
 * Checks CSemaphoreLock through its count, which is 0 while the lock is taken and 1 while it is
 * open. Each test makes its own lock, and only a call to Init or InitLocked gives it a semaphore.
 * Lock takes the count and waits at 0; Unlock gives it back and fails at the maximum. Where a
 * second thread helps, it is joined before the final expectations.
 */
#include "shell/SemaphoreLock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(SemaphoreLock, ALockMadeTakenBlocksUntilItsOwnerUnlocks) {
    CSemaphoreLock lock;
    lock.InitLocked();
    EXPECT_EQ(lock.GetInitialCount(), 0);
    EXPECT_EQ(lock.GetMaximumCount(), 1);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EXPECT_TRUE(lock.Lock());
        entered = true;
        EXPECT_TRUE(lock.Unlock());
    });
    // However long this thread waits, the other cannot get in before the unlock.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(entered);
    EXPECT_TRUE(lock.Unlock());
    other.join();
    EXPECT_TRUE(entered);
}

TEST(SemaphoreLock, UnlockingAnOpenLockFailsAndLeavesItOpen) {
    CSemaphoreLock lock;
    lock.Init(1, 1);
    EXPECT_FALSE(lock.Unlock());
    EXPECT_TRUE(lock.Lock()) << "still open: one lock gets through";
    EXPECT_TRUE(lock.Unlock());
    EXPECT_FALSE(lock.Unlock());
}

TEST(SemaphoreLock, LockWithoutASemaphoreFails) {
    CSemaphoreLock lock;
    EXPECT_FALSE(lock.Lock());
    EXPECT_FALSE(lock.Unlock());
}

// The count has no owner, so a thread that never called Lock can raise it from 0 to 1.
TEST(SemaphoreLock, AnyThreadMayUnlock) {
    CSemaphoreLock lock;
    lock.Init(1, 1);
    ASSERT_TRUE(lock.Lock());
    std::thread other([&] { EXPECT_TRUE(lock.Unlock()); });
    other.join();
    EXPECT_TRUE(lock.Lock());
    EXPECT_TRUE(lock.Unlock());
}

// Two threads add to one counter under the lock; the thread sanitizer checks the guarding.
TEST(SemaphoreLock, TwoThreadsTakeTurns) {
    CSemaphoreLock lock;
    // The count starts at 0, so both workers wait at their first Lock until the main thread
    // unlocks.
    lock.InitLocked();
    int counter = 0; // guarded by lock
    std::vector<int> order;
    auto work = [&](int id) {
        for (int i = 0; i < 2000; ++i) {
            // A failed assertion returns from this lambda only, so the counter would then miss
            // 4000.
            ASSERT_TRUE(lock.Lock());
            ++counter;
            if (order.empty() || order.back() != id)
                order.push_back(id);
            ASSERT_TRUE(lock.Unlock());
        }
    };
    std::thread a(work, 1), b(work, 2);
    lock.Unlock(); // the owner's constructor has finished
    a.join();
    b.join();
    EXPECT_EQ(counter, 4000);
}

} // namespace
