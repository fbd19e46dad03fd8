// Kills a writing process at random moments, many times, and checks what it leaves each time:
// for every store that must survive a crash (the registry now, project files later).
#pragma once

#include "platform/win/Process.h"

#include <chrono>
#include <csignal>
#include <filesystem>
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
    // When set, the writer creates this file once it begins to write, and the moments count
    // from then instead of from its start: every kill falls among the writes, however long the
    // start took on a loaded machine.
    std::string readyFile;
};

// Each round starts program with args(round), kills it with SIGKILL after a random time of the
// plan (from its start or its ready file) and then calls check(round), which reports what is wrong
// with the state left behind. A writer that ends by itself first is a failure: it was to be killed
// while writing.
inline void KillAtRandomMoments(const std::string& program,
                                const std::function<std::vector<std::string>(int)>& args,
                                const KillPlan& plan, const std::function<void(int)>& check) {
    std::mt19937 random(plan.seed);
    std::uniform_int_distribution<int> delay(plan.minMs, plan.maxMs);
    for (int round = 0; round < plan.rounds; ++round) {
        const int ms = delay(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(ms) +
                     " ms (seed " + std::to_string(plan.seed) + ")");
        std::error_code error;
        if (!plan.readyFile.empty())
            std::filesystem::remove(plan.readyFile, error);
        auto child = CChildProcess::Start(program, args(round));
        ASSERT_NE(child, nullptr);
        if (!plan.readyFile.empty()) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!std::filesystem::exists(plan.readyFile, error) &&
                   std::chrono::steady_clock::now() < limit && !child->Wait(2)) {
            }
            if (!std::filesystem::exists(plan.readyFile, error)) {
                ::kill(child->Pid(), SIGKILL);
                child->Wait(20000);
                FAIL() << "the writer never began to write";
            }
        }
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
