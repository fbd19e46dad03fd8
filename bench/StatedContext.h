// What a Google Benchmark program compares with and under which settings, in its output's
// context (the console's head, the JSON's "context"): "<subject> peers" and "<subject>
// settings". A constant at namespace scope, so that both are there before the run.
#pragma once

#include <benchmark/benchmark.h>
#include <string>

namespace rfbench {

struct StatedContext {
    StatedContext(const std::string& subject, const char* peers, const char* settings) {
        benchmark::AddCustomContext(subject + " peers", peers);
        benchmark::AddCustomContext(subject + " settings", settings);
    }
};

} // namespace rfbench
