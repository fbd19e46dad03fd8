/*
 * Runs code that faults on purpose under RunUnderCrashGuard and checks the outcome, the signal
 * number and whether the thread still counts as guarded afterwards. The first tests stay in this
 * process, since a guarded fault must let it go on, also on worker threads and after a stack
 * overflow. The death tests use a child process, because there a fault may end the program or
 * crash reporting is armed.
 */
#include "platform/win/CrashGuard.h"

#include "platform/win/CrashReport.h"
#include "tests/platform/win/TempFolder.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Read through a volatile pointer so that no optimiser can prove the store null and drop it.
int* volatile g_nowhere = nullptr;

void Fault() {
    *g_nowhere = 1;
}

// At 2^30 levels of at least 512 bytes each, the recursion would need 512 GiB, so the stack runs
// out long before the limit. Being volatile, the limit cannot be used by the compiler to reason
// the recursion away.
volatile int g_depthLimit = 1 << 30;

int Recurse(int depth) {
    if (depth > g_depthLimit)
        return 0;
    volatile char buffer[512];
    buffer[0] = static_cast<char>(depth);
    // Reading the buffer after the inner call keeps each frame alive; a plain tail call could
    // become a loop that uses no stack.
    return Recurse(depth + 1) + buffer[0];
}

TEST(CrashGuard, ACompletedCallKeepsItsResult) {
    int result = 0;
    // Starting from -1 shows that the guard itself writes the 0 for a completed call.
    int signal = -1;
    EXPECT_EQ(RunUnderCrashGuard([&] { result = 42; }, &signal), CrashGuardOutcome::Completed);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(signal, 0);
    EXPECT_FALSE(IsInsideCrashGuard());
}

TEST(CrashGuard, EachProcessorFaultReturnsToTheGuard) {
    struct Case {
        const char* name;
        int signal;
        void (*raise)();
    };
    // Only the first case is a real fault; raise sends the others to the calling thread, which is
    // the guarded one.
    const Case cases[] = {
        {"access violation", SIGSEGV, Fault},
        {"bus error", SIGBUS, [] { std::raise(SIGBUS); }},
        {"arithmetic", SIGFPE, [] { std::raise(SIGFPE); }},
        {"illegal instruction", SIGILL, [] { std::raise(SIGILL); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int signal = 0;
        EXPECT_EQ(RunUnderCrashGuard(c.raise, &signal), CrashGuardOutcome::Fault);
        EXPECT_EQ(signal, c.signal);
        EXPECT_FALSE(IsInsideCrashGuard());
    }
    // The caught signal is not left blocked: a second fault is caught again.
    EXPECT_EQ(RunUnderCrashGuard(Fault), CrashGuardOutcome::Fault);
}

TEST(CrashGuard, AnExceptionLeavingTheCallIsCaught) {
    EXPECT_EQ(RunUnderCrashGuard([] { throw std::runtime_error("x"); }),
              CrashGuardOutcome::Exception);
    // An int has no std::exception base, so this passes only if the guard catches every type.
    EXPECT_EQ(RunUnderCrashGuard([] { throw 5; }), CrashGuardOutcome::Exception);
}

TEST(CrashGuard, AnInnerGuardCatchesItsOwnFaultAndTheOuterGoesOn) {
    CrashGuardOutcome inner = CrashGuardOutcome::Completed;
    bool after = false;
    const auto outer = RunUnderCrashGuard([&] {
        inner = RunUnderCrashGuard(Fault);
        // The inner fault must end the inner guard alone and leave the outer one in force.
        EXPECT_TRUE(IsInsideCrashGuard());
        after = true;
    });
    EXPECT_EQ(inner, CrashGuardOutcome::Fault);
    EXPECT_EQ(outer, CrashGuardOutcome::Completed);
    EXPECT_TRUE(after);
}

TEST(CrashGuard, FaultsOnWorkerThreadsAreTrappedThereAndTheProcessGoesOn) {
    std::atomic<int> faults{0};
    std::atomic<int> overflows{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                if (RunUnderCrashGuard(Fault) == CrashGuardOutcome::Fault)
                    ++faults;
            // A stack overflow is caught on the thread's own alternate stack.
            if (RunUnderCrashGuard([] { Recurse(0); }) == CrashGuardOutcome::Fault)
                ++overflows;
        });
    }
    for (auto& worker : workers)
        worker.join();
    // 4 threads of 20 rounds give 80 faults, and one overflow each gives 4.
    EXPECT_EQ(faults.load(), 80);
    EXPECT_EQ(overflows.load(), 4);
}

TEST(CrashGuardDeathTest, AFaultOutsideAGuardStillEndsTheProcess) {
    // This style runs the test program afresh for the child instead of only forking it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A guard is used first, so the check covers the state that it leaves behind.
    RunUnderCrashGuard([] {});
    EXPECT_EXIT(Fault(), ::testing::KilledBySignal(SIGSEGV), "");
}

TEST(CrashGuardDeathTest, WithCrashReportsArmedAGuardedFaultWritesNoReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder folder;
    const std::string reports = folder.File("crashes");
    // The child's exit code tells what went wrong: 3 if reporting could not be armed, 1 if the
    // fault was not caught or a report was written, 0 if all held.
    EXPECT_EXIT(
        {
            CrashReportSetup setup;
            setup.folder = reports;
            setup.namePrefix = "guard";
            if (!InstallCrashReporting(setup))
                _exit(3);
            const bool caught = RunUnderCrashGuard(Fault) == CrashGuardOutcome::Fault;
            const bool empty = std::filesystem::is_empty(reports);
            _exit(caught && empty ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
