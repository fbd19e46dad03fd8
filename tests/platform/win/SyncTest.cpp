/*
 * Tests the Windows-style events, semaphores, waits, threads, critical sections and interlocked
 * functions, mostly by having one thread block while another signals. Zero time-outs serve to
 * probe an object's state without blocking, while infinite waits serve where a signal is certain
 * to come, so a lost wake shows as a hang. Time-outs run on a manual clock that a test advances
 * once the waiter is known to be blocked. Handles sit mostly in an owning pointer that closes them
 * at scope end, so objects are declared before the threads that use them.
 */
#include "platform/win/Sync.h"

#include "platform/win/Clock.h"
#include "platform/win/ManualClock.h"
#include "tests/platform/win/TempFolder.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The ends of LONG's range, used where counts and counters must be refused or wrap at the limit.
constexpr LONG kLongMax = std::numeric_limits<LONG>::max();
constexpr LONG kLongMin = std::numeric_limits<LONG>::min();

// unique_ptr does not call its deleter for null, so a creation that failed leaves nothing to
// close.
struct HandleCloser {
    void operator()(void* handle) const { CloseHandle(handle); }
};
using ScopedHandle = std::unique_ptr<void, HandleCloser>;

// Creates an unnamed event, since names are refused. With manualReset false, a successful wait
// uses up the signal.
ScopedHandle NewEvent(bool manualReset, bool signalled = false) {
    return ScopedHandle(CreateEvent(nullptr, manualReset, signalled, nullptr));
}

// Holds null if the counts are refused, so a test that expects success finds out at its first
// wait.
ScopedHandle NewSemaphore(LONG initial, LONG maximum) {
    return ScopedHandle(CreateSemaphore(nullptr, initial, maximum, nullptr));
}

// The wait's result becomes the thread's exit code, which lets a test read from outside how the
// wait ended.
DWORD WINAPI WaitForEventProc(LPVOID event) {
    return WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
}

// Hands the low 32 bits of the pointer back as the exit code; the pointer is a plain number here
// and is not followed.
DWORD WINAPI ReturnParameterProc(LPVOID value) {
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(value));
}

// The result owns the handle, not the thread: closing it neither stops nor joins the thread, so a
// test must wait for the thread itself when that matters.
ScopedHandle StartThread(LPTHREAD_START_ROUTINE proc, void* parameter, DWORD flags = 0) {
    return ScopedHandle(CreateThread(nullptr, 0, proc, parameter, flags, nullptr));
}

// --- events -----------------------------------------------------------------------------------

TEST(Event, ManualResetReleasesEveryWaiterAndStaysSignalled) {
    auto event = NewEvent(true);
    auto first = StartThread(WaitForEventProc, event.get());
    auto second = StartThread(WaitForEventProc, event.get());
    // The threads may reach their wait before or after this line. Either way they pass, because
    // the event stays signalled until it is reset.
    ASSERT_TRUE(SetEvent(event.get()));
    HANDLE threads[] = {first.get(), second.get()};
    EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    for (HANDLE thread : threads) {
        ASSERT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, WAIT_OBJECT_0);
    }
    // Two waiters have already passed and the signal is still there; ResetEvent is what ends it.
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event.get()));
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
}

TEST(Event, AutoResetReleasesOneWaiterPerSignal) {
    auto event = NewEvent(false);
    auto first = StartThread(WaitForEventProc, event.get());
    auto second = StartThread(WaitForEventProc, event.get());
    HANDLE threads[] = {first.get(), second.get()};

    ASSERT_TRUE(SetEvent(event.get()));
    // Waiting for any gives WAIT_OBJECT_0 plus the index of the thread that ended. The check below
    // keeps that index to 0 or 1, so that 1 minus it picks the other thread.
    const DWORD woken = WaitForMultipleObjects(2, threads, FALSE, INFINITE);
    ASSERT_LT(woken, WAIT_OBJECT_0 + 2);
    // The signal was used up by the one that woke: the other stays blocked.
    HANDLE other = threads[1 - (woken - WAIT_OBJECT_0)];
    EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);

    // A second signal frees the thread still blocked, so both have finished with the event before
    // its handle is closed.
    ASSERT_TRUE(SetEvent(event.get()));
    EXPECT_EQ(WaitForSingleObject(other, INFINITE), WAIT_OBJECT_0);
}

TEST(Event, AutoResetSignalWaitsForTheFirstWaiter) {
    // Created signalled with nobody waiting: the signal is kept, the first wait takes it and the
    // second finds none.
    auto event = NewEvent(false, true);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
}

TEST(Event, NamedEventsAreRefused) {
    // The name makes creation fail outright instead of giving an unnamed event that other users of
    // the name would not share.
    EXPECT_EQ(CreateEvent(nullptr, TRUE, FALSE, L"SomeName"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

// --- time-outs on the manual clock -----------------------------------------------------------

TEST(Wait, TimedWaitExpiresWhenTheClockPassesItsTimeOut) {
    // Declared before the override that refers to it, so that it is destroyed after the override.
    CManualClock clock;
    CClockOverride use(clock);
    auto event = NewEvent(true);
    DWORD result = 0;
    std::thread waiter([&] { result = WaitForSingleObject(event.get(), 500); });
    // The waiter must be blocked before time moves. Were the clock advanced first, the deadline
    // would be counted from the later time and the steps below would not reach it.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    // At 499 of 500 ms the waiter must still be blocked; the next 1 ms reaches the deadline
    // exactly, and that is enough to end the wait.
    clock.Advance(499ms);
    EXPECT_EQ(clock.WaiterCount(), 1u);
    clock.Advance(1ms);
    waiter.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);
}

TEST(Wait, TimedWaitReturnsAsSoonAsTheObjectIsSignalled) {
    CManualClock clock;
    CClockOverride use(clock);
    auto event = NewEvent(true);
    DWORD result = 0;
    std::thread waiter([&] { result = WaitForSingleObject(event.get(), 1000); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    SetEvent(event.get());
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    // The clock has not moved, so it was the signal that ended the wait and not the time-out.
    EXPECT_EQ(clock.Now(), 0ns);
}

TEST(Wait, ZeroTimeOutOnlyTests) {
    CManualClock clock;
    CClockOverride use(clock);
    auto event = NewEvent(true);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
    // A zero time-out returns without registering with the clock, so no one has to advance it.
    EXPECT_EQ(clock.WaiterCount(), 0u);
}

// --- several objects --------------------------------------------------------------------------

TEST(Wait, WaitForAnyGivesTheLowestSignalledIndexAndTakesOnlyThatObject) {
    // Auto-reset events show which object a wait took. With 1 and 2 signalled, the first wait
    // takes 1 and leaves 2 for the second, and the third finds nothing.
    auto e0 = NewEvent(false), e1 = NewEvent(false), e2 = NewEvent(false);
    HANDLE events[] = {e0.get(), e1.get(), e2.get()};
    SetEvent(e1.get());
    SetEvent(e2.get());
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Wait, WaitForAllTakesNothingUntilEveryObjectIsSignalled) {
    auto event = NewEvent(false);
    auto semaphore = NewSemaphore(0, 5);
    HANDLE objects[] = {event.get(), semaphore.get()};
    SetEvent(event.get());
    // The semaphore's count is 0, so the wait fails as a whole and must not use up the event's
    // signal on the way.
    EXPECT_EQ(WaitForMultipleObjects(2, objects, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0); // was left signalled

    SetEvent(event.get());
    ReleaseSemaphore(semaphore.get(), 1, nullptr);
    // With both ready, one wait takes both: the event is reset and the count drops from 1 to 0, as
    // the two probes below show.
    EXPECT_EQ(WaitForMultipleObjects(2, objects, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_TIMEOUT);
}

TEST(Wait, WaitForAllWakesWhenAnotherThreadSignalsTheLastObject) {
    auto event = NewEvent(true);
    auto semaphore = NewSemaphore(0, 1);
    // Starts as a failure, so a wait that did not deliver a result cannot pass for success.
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] {
        HANDLE objects[] = {event.get(), semaphore.get()};
        result = WaitForMultipleObjects(2, objects, TRUE, INFINITE);
    });
    // The event alone does not satisfy the wait; the release completes it. The waiter may arrive
    // before, between or after the two calls, and each order must end the same way.
    SetEvent(event.get());
    ReleaseSemaphore(semaphore.get(), 1, nullptr);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
}

TEST(Wait, WaitForAllTimesOutOnTheClockWhenOneObjectStaysUnsignalled) {
    CManualClock clock;
    CClockOverride use(clock);
    // The first event is signalled from the start, so the second alone holds the wait back until
    // 200 ms have passed.
    auto first = NewEvent(true, true), second = NewEvent(true);
    DWORD result = 0;
    std::thread waiter([&] {
        HANDLE objects[] = {first.get(), second.get()};
        result = WaitForMultipleObjects(2, objects, TRUE, 200);
    });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(200ms);
    waiter.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);
}

TEST(Wait, BadRequestsFail) {
    auto event = NewEvent(true, true);
    // Closed at once but its value is kept, to serve as a stale handle in the table below.
    HANDLE closed = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    HANDLE twice[] = {event.get(), event.get()};
    HANDLE withClosed[] = {event.get(), closed};
    // One handle more than a single wait accepts. The handle itself is valid, so the count is what
    // gets refused.
    std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, event.get());
    struct Case {
        const char* name;
        DWORD count;
        const HANDLE* handles;
        BOOL waitAll;
        DWORD error;
    } cases[] = {
        {"no array", 1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
        {"no objects", 0, twice, FALSE, ERROR_INVALID_PARAMETER},
        {"too many objects", static_cast<DWORD>(tooMany.size()), tooMany.data(), FALSE,
         ERROR_INVALID_PARAMETER},
        {"the same object twice in a wait for all", 2, twice, TRUE, ERROR_INVALID_PARAMETER},
        {"a closed handle", 2, withClosed, FALSE, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the code left by the row before, which could otherwise satisfy the check when a
        // call sets none.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Waiting for any of the same object twice is allowed.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
}

TEST(Wait, ClosingAHandleWhileAnotherThreadWaitsOnItIsSafe) {
    CManualClock clock;
    CClockOverride use(clock);
    // A plain handle, because the test closes it itself while the waiter is still using it.
    HANDLE doomed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    auto other = NewEvent(true);
    DWORD result = 0;
    std::thread waiter([&] {
        HANDLE objects[] = {doomed, other.get()};
        result = WaitForMultipleObjects(2, objects, FALSE, 10000);
    });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    // Closing the handle does not end the wait. The waiter goes on with the other event and
    // reports index 1 when that is signalled.
    ASSERT_TRUE(CloseHandle(doomed));
    SetEvent(other.get());
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
}

TEST(Handle, ClosingTwiceFailsTheSecondTime) {
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    ASSERT_NE(event, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(event));
    // The closed value must stay unknown to later calls: a second close is refused, and so is
    // signalling through it.
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(event));
}

// --- semaphores -------------------------------------------------------------------------------

TEST(Semaphore, AnotherThreadMayRelease) {
    // A lock that starts taken and is opened by a different thread than the one waiting.
    auto semaphore = NewSemaphore(0, 1);
    // The release may come before or after the wait starts. Its count is kept until taken, so both
    // orders pass.
    std::thread releaser([&] { EXPECT_TRUE(ReleaseSemaphore(semaphore.get(), 1, nullptr)); });
    EXPECT_EQ(WaitForSingleObject(semaphore.get(), INFINITE), WAIT_OBJECT_0);
    releaser.join();
    EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_TIMEOUT);
}

TEST(Semaphore, ReleaseReportsThePreviousCountAndRefusesToPassTheMaximum) {
    auto semaphore = NewSemaphore(1, 2);
    LONG previous = -1;
    // The count goes from 1 to 2, the maximum, and the value before the call is reported. One more
    // would make 3 and is refused without changing the count.
    EXPECT_TRUE(ReleaseSemaphore(semaphore.get(), 1, &previous));
    EXPECT_EQ(previous, 1);
    previous = -1;
    EXPECT_FALSE(ReleaseSemaphore(semaphore.get(), 1, &previous));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    // The count stayed at 2: two waits pass, the third does not.
    EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_TIMEOUT);
    // Adds 2 at once to an empty semaphore, which just fits the maximum. A release of 0 is refused
    // as an invalid argument.
    EXPECT_TRUE(ReleaseSemaphore(semaphore.get(), 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(semaphore.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Semaphore, CountsOutsideTheirRangeAreRefused) {
    // The maximum must be at least 1 and the initial count must lie between 0 and the maximum,
    // both ends included: 0 of 1 and 1 of 1 are created, while 0 of 0 and 2 of 1 are refused.
    struct Case {
        LONG initial, maximum;
        bool created;
    } cases[] = {{0, 1, true},   {1, 1, true},  {3, 7, true},   {0, 0, false},
                 {-1, 1, false}, {2, 1, false}, {0, -5, false}, {kLongMax, kLongMax, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << " of " << c.maximum);
        ScopedHandle semaphore(CreateSemaphore(nullptr, c.initial, c.maximum, nullptr));
        EXPECT_EQ(semaphore != nullptr, c.created);
        if (!c.created) {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        }
    }
}

TEST(Semaphore, ReleaseNearTheLargestCountDoesNotWrap) {
    auto semaphore = NewSemaphore(kLongMax - 1, kLongMax);
    // The sum, kLongMax + 1, does not fit a LONG. Had it wrapped to a negative number, it would
    // look smaller than the maximum and be let through. The refused call leaves the count alone,
    // so a release of 1 still fits.
    EXPECT_FALSE(ReleaseSemaphore(semaphore.get(), 2, nullptr));
    EXPECT_TRUE(ReleaseSemaphore(semaphore.get(), 1, nullptr));
}

TEST(Semaphore, ANamedOneExistsWhileItsFirstCreatorHoldsIt) {
    TempFolder runtime;
    // Gives the test a runtime directory of its own. The folder is declared first, so it is still
    // there when the variable's holder is destroyed.
    ScopedEnv privateRuntime("XDG_RUNTIME_DIR", runtime.Path());
    HANDLE first = CreateSemaphoreW(nullptr, 0, 1, L"RfTestInstance");
    ASSERT_NE(first, nullptr);
    // Creation returns a usable handle whether the name is new or taken; the last error tells the
    // two apart and must be read before another call changes it.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateSemaphoreW(nullptr, 1, 1, L"RfTestInstance");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // A handle to an existing semaphore is a semaphore all the same.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseSemaphore(second, 1, nullptr));
    EXPECT_FALSE(ReleaseSemaphore(second, 1, nullptr));
    // Closing a later handle does not free the name, as the next creation shows.
    CloseHandle(second);
    HANDLE still = CreateSemaphoreW(nullptr, 0, 1, L"RfTestInstance");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "the first creator still holds it";
    CloseHandle(still);
    // Once the first creator's handle is gone, the same name counts as new again.
    CloseHandle(first);
    HANDLE again = CreateSemaphoreW(nullptr, 0, 1, L"RfTestInstance");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "gone with its creator's handle";
    CloseHandle(again);
}

// --- threads ----------------------------------------------------------------------------------

TEST(Thread, ExitCodeIsStillActiveUntilTheProcedureReturnsThenItsResult) {
    // Keeps the thread blocked until the test opens it, so the still-active checks do not race
    // with the thread's end.
    auto gate = NewEvent(true);
    auto thread = StartThread(WaitForEventProc, gate.get());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_TIMEOUT);
    SetEvent(gate.get());
    EXPECT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, WAIT_OBJECT_0);
}

TEST(Thread, ExitCodeIsTheProcedureResult) {
    // The last value uses the top bit and must come back as the same unsigned number.
    for (DWORD value : {0u, 1u, 42u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(value);
        auto thread =
            StartThread(ReturnParameterProc, reinterpret_cast<void*>(std::uintptr_t{value}));
        ASSERT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
        EXPECT_EQ(code, value);
        // A finished thread stays signalled.
        EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_OBJECT_0);
    }
}

// A global, since the procedure ignores its parameter; atomic, since the new thread writes it
// while the test may read it.
std::atomic<int> g_suspendedRuns{0};
DWORD WINAPI CountRunProc(LPVOID) {
    ++g_suspendedRuns;
    return 7;
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
    // Reset here so that running the test again in the same process starts from zero.
    g_suspendedRuns = 0;
    DWORD id = 0;
    ScopedHandle thread(CreateThread(nullptr, 0, CountRunProc, nullptr, CREATE_SUSPENDED, &id));
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(g_suspendedRuns, 0);
    // ResumeThread returns the suspend count from before the call: 1 for a thread created
    // suspended, and 0 at the end of the test, when nothing is left to resume.
    EXPECT_EQ(ResumeThread(thread.get()), 1u);
    EXPECT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(g_suspendedRuns, 1);
    EXPECT_EQ(ResumeThread(thread.get()), 0u);
}

TEST(Thread, ResumeOfSomethingElseFails) {
    auto event = NewEvent(true);
    // The handle is valid but belongs to an event. Failure is all bits set, because 0 is a normal
    // result for a thread that was not suspended.
    EXPECT_EQ(ResumeThread(event.get()), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(event.get(), &code));
}

DWORD WINAPI ReportIdProc(LPVOID out) {
    *static_cast<DWORD*>(out) = GetCurrentThreadId();
    // The id has been stored before the procedure ends, so whoever waits for the thread can read
    // it afterwards.
    return 0;
}

TEST(Thread, ThreadIdGivenAtCreationIsTheThreadsOwn) {
    // The new thread writes seen on this stack frame, so the wait must come before both the
    // comparison and the end of the scope.
    DWORD seen = 0, given = 0;
    ScopedHandle thread(CreateThread(nullptr, 0, ReportIdProc, &seen, 0, &given));
    ASSERT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(seen, given);
    EXPECT_NE(given, GetCurrentThreadId());
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
}

unsigned __stdcall BeginThreadProc(void* value) {
    // The parameter points to the test's own variable, which has to stay alive until the thread
    // has been waited for.
    return *static_cast<unsigned*>(value) * 2;
}

TEST(Thread, BeginThreadExStartsSuspendedAndGivesItsResult) {
    unsigned value = 21, id = 0;
    // _beginthreadex returns an integer, hence the cast. Its failure value 0 becomes a null
    // handle, which the check below catches. The second argument is the stack size in bytes.
    ScopedHandle thread(reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 131072, BeginThreadProc, &value, CREATE_SUSPENDED, &id)));
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_TIMEOUT);
    ResumeThread(thread.get());
    ASSERT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread.get(), &code);
    // 21 doubled by the procedure, showing that its unsigned result arrives as the exit code.
    EXPECT_EQ(code, 42u);
}

TEST(Thread, ThreadOutlivesItsClosedHandle) {
    auto gate = NewEvent(true);
    auto done = NewEvent(true);
    struct Work {
        HANDLE gate, done;
    } work{gate.get(), done.get()};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* w = static_cast<Work*>(p);
            WaitForSingleObject(w->gate, INFINITE);
            SetEvent(w->done);
            return 0;
        },
        &work, 0, nullptr);
    // The thread is still blocked on the gate here, or about to be. That done is signalled later
    // proves it ran on without a handle.
    ASSERT_TRUE(CloseHandle(thread));
    SetEvent(gate.get());
    // Also keeps work, which lives on this stack, in place until the thread has read both handles
    // from it.
    EXPECT_EQ(WaitForSingleObject(done.get(), INFINITE), WAIT_OBJECT_0);
}

// --- critical sections ------------------------------------------------------------------------

bool TryFromAnotherThread(CRITICAL_SECTION& section) {
    // The attempt needs a thread of its own, since the holder could enter again. The section is
    // left at once if taken, so a call does not change its state, and the join makes the result
    // ready to read.
    bool taken = false;
    std::thread([&] {
        taken = TryEnterCriticalSection(&section) != FALSE;
        if (taken)
            LeaveCriticalSection(&section);
    }).join();
    return taken;
}

TEST(CriticalSection, HolderMayEnterAgainAndOthersWaitForTheLastLeave) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section)); // the holder again
    EXPECT_FALSE(TryFromAnotherThread(section));
    // Two entries need two leaves. This one lowers the depth from 2 to 1, so others are still kept
    // out.
    LeaveCriticalSection(&section);
    EXPECT_FALSE(TryFromAnotherThread(section)); // one entry is still held
    LeaveCriticalSection(&section);
    EXPECT_TRUE(TryFromAnotherThread(section));
    DeleteCriticalSection(&section);
}

TEST(CriticalSection, LockHolderLeavesAtScopeEnd) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    {
        // The inner lock relies on the holder being able to enter again. Both leave at the closing
        // brace, which has to come before the section is deleted.
        CCriticalSectionLock outer(section);
        CCriticalSectionLock inner(section);
        EXPECT_FALSE(TryFromAnotherThread(section));
    }
    EXPECT_TRUE(TryFromAnotherThread(section));
    DeleteCriticalSection(&section);
}

// --- interlocked ------------------------------------------------------------------------------

TEST(Interlocked, ResultsAreThoseOfWindows) {
    // Increment and decrement return the new value; exchange, exchange-add and compare-exchange
    // return the old one. So adding 3 to 9 returns 9 and leaves 12.
    LONG value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
    EXPECT_EQ(value, 12);
    // The comparand comes last: 11 does not equal 12, so 1 is not stored. The returned 12 tells
    // the caller that the exchange failed.
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 11), 12); // no match: unchanged
    EXPECT_EQ(value, 12);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
    EXPECT_EQ(value, 1);
    // Passing the top wraps to the lowest value and back, where plain signed arithmetic would be
    // undefined.
    value = kLongMax;
    EXPECT_EQ(InterlockedIncrement(&value), kLongMin);
    EXPECT_EQ(InterlockedDecrement(&value), kLongMax);
}

TEST(Interlocked, ConcurrentIncrementsAreNotLost) {
    volatile LONG counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Four threads add 20000 each, for 80000 in all. If the read and the write were
            // separate steps, two threads could store the same value and the total would fall
            // short.
            for (int i = 0; i < 20000; ++i)
                InterlockedIncrement(&counter);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 4 * 20000);
}

} // namespace

// The kernel's scheduling attributes of the calling thread: its slice, 0 for the default.
std::uint64_t CurrentSlice() {
    // The order and width of the fields must match the kernel's sched_attr, as the call fills the
    // memory directly. The fields add up to 56 bytes with no padding, and that size is passed
    // along.
    struct {
        std::uint32_t size, policy;
        std::uint64_t flags;
        std::int32_t nice;
        std::uint32_t priority;
        std::uint64_t runtime, deadline, period;
        std::uint32_t utilMin, utilMax;
    } attr{};
    // Pid 0 means the calling thread. A failed call gives the largest value, which cannot be
    // confused with the 0 of a default slice.
    return syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0 ? attr.runtime : ~0ull;
}

TEST(Thread, AHigherPriorityShortensTheCallersSliceAndTimerSlackAndNormalGivesThemBack) {
    // Runs on a thread of its own, so the changed settings stay away from the thread that runs the
    // other tests.
    std::thread([] {
        const std::uint64_t defaultSlice = CurrentSlice();
        const int defaultSlack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
        // The slack is in nanoseconds. The value 1 is the smallest that can be set, since 0 asks
        // the kernel to restore the default.
        EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
        // Kernels before custom slices keep the default.
        const std::uint64_t slice = CurrentSlice();
        // 500'000 ns is half a millisecond.
        EXPECT_TRUE(slice == 500'000 || slice == defaultSlice) << slice;
        ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
        EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), defaultSlack);
        EXPECT_EQ(CurrentSlice(), defaultSlice);
    }).join();
    int other = 0;
    // A new thread takes its slack from the thread that creates it, so this also shows that the
    // test's own thread was not affected.
    std::thread([&] { other = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0); }).join();
    EXPECT_GT(other, 1) << "another thread keeps its slack";
    // Left suspended so that the thread is certainly alive when its priority is refused; a
    // finished thread could be refused for a different reason.
    const HANDLE thread = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, CREATE_SUSPENDED, nullptr);
    ASSERT_TRUE(thread);
    EXPECT_FALSE(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE)) << "only the calling thread's";
    // Without this the infinite wait below would not return.
    ResumeThread(thread);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

namespace {

// The system clock, counting the waits made against it.
class CountingClock final : public IClock {
public:
    std::chrono::nanoseconds Now() const override { return CSystemClock::Instance().Now(); }
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   std::chrono::nanoseconds deadline) override {
        // Counted before blocking, so once the test sees 1 the waiter has already found its object
        // unsignalled and turned to the clock.
        ++waits;
        CSystemClock::Instance().WaitUntil(wake, lock, deadline);
    }
    // Passed on without counting, so that sleeps do not blur the number of waits.
    void SleepUntil(std::chrono::nanoseconds deadline) override {
        CSystemClock::Instance().SleepUntil(deadline);
    }
    // Atomic because the waiter raises it while the test's thread polls it.
    std::atomic<int> waits{0};
};

} // namespace

// A waiting thread sleeps through the signals of objects it does not wait for (each woke every
// waiter of the process, which then tested its objects and slept again), and still wakes for its
// own.
TEST(Wait, AWaiterSleepsThroughTheSignalsOfOtherObjects) {
    CountingClock clock;
    const CClockOverride use(clock);
    auto mine = NewEvent(true);
    auto other = NewEvent(false);
    auto semaphore = NewSemaphore(0, 1);
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] { result = WaitForSingleObject(mine.get(), 60000); });
    // Polls for up to about a second until the waiter has gone to wait, since signals sent earlier
    // would prove nothing.
    for (int i = 0; i < 1000 && clock.waits.load() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(clock.waits.load(), 1);
    // Each round signals one object of each kind and takes the signal back with a zero time-out,
    // so the next round starts unsignalled and the semaphore stays within its maximum of 1.
    for (int round = 0; round < 20; ++round) {
        SetEvent(other.get());
        EXPECT_EQ(WaitForSingleObject(other.get(), 0), WAIT_OBJECT_0);
        ReleaseSemaphore(semaphore.get(), 1, nullptr);
        EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_OBJECT_0);
        // Gives a waiter woken by mistake time to test its object and wait again, which would
        // raise the count. Waking once per round would push it far above the limit of 2 checked
        // below.
        std::this_thread::sleep_for(2ms);
    }
    // Read before the waiter's own event is signalled, so that its proper wake has no part in the
    // number.
    const int waitsBeforeMine = clock.waits.load();
    SetEvent(mine.get());
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    // The zero time-outs above return before waiting; one more allows a spurious wake.
    EXPECT_LE(waitsBeforeMine, 2);
}
