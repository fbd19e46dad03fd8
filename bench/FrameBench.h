// What the 1080p frame benchmarks of the effects share: the frame size, a millisecond clock,
// and the copy of the same bytes that their times are set beside.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rfbench {

constexpr std::uint32_t kW = 1920, kH = 1080;
constexpr std::size_t kFrameBytes = std::size_t(kW) * kH * 4;

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds to copy `frames` frames of bytes once (each read once, written once), best of a
// few runs.
inline double CopyMs(int frames) {
    std::vector<unsigned char> from(kFrameBytes * std::size_t(frames), 1), to(from.size(), 0);
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        best = std::min(best, MsSince(start));
    }
    return best;
}

} // namespace rfbench
