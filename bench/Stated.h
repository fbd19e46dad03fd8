// What a benchmark program that prints its own figures compares with and under which settings,
// stated first so that no figure is read without them: "<subject> peers: ..." and "<subject>
// settings: ...". Google Benchmark programs state the same in their context (StatedContext.h).
#pragma once

#include <cstdio>

namespace rfbench {

inline void PrintStated(const char* subject, const char* peers, const char* settings) {
    std::printf("%s peers: %s\n%s settings: %s\n", subject, peers, subject, settings);
    std::fflush(stdout);
}

} // namespace rfbench
