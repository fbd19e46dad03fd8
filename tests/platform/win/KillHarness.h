// Kills a writing process at random moments, many times, and checks what it leaves each time:
// for every store that must survive a crash (the registry now, project files later).
#pragma once

#include "platform/win/Process.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

struct KillPlan {
    int rounds = 30;
    int minMs = 5;     // earliest kill after the start
    int maxMs = 250;   // latest kill after the start
    unsigned seed = 1; // the same seed gives the same moments
};

// Each round starts program with args(round), kills it with SIGKILL after a random time of the
// plan and then calls check(round), which reports what is wrong with the state left behind. A
// writer that ends by itself first is a failure: it was to be killed while writing.
inline void KillAtRandomMoments(const std::string& program,
                                const std::function<std::vector<std::string>(int)>& args,
                                const KillPlan& plan, const std::function<void(int)>& check) {
    std::mt19937 random(plan.seed);
    std::uniform_int_distribution<int> delay(plan.minMs, plan.maxMs);
    for (int round = 0; round < plan.rounds; ++round) {
        const int ms = delay(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(ms) +
                     " ms (seed " + std::to_string(plan.seed) + ")");
        auto child = CChildProcess::Start(program, args(round));
        ASSERT_NE(child, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(child->Pid(), SIGKILL);
        ASSERT_TRUE(child->Wait(20000));
        EXPECT_EQ(child->TermSignal(), SIGKILL)
            << "the writer ended by itself, code " << child->ExitCode();
        check(round);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}
