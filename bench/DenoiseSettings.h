// The settings every noise-removal benchmark runs with, shared by bench_denoise and its frame
// program so that both sides of every comparison do the same work.
#pragma once

#include "imaging/HybridNoiseRemoval.h"
#include "imaging/PyramidNoiseRemoval.h"

namespace rfbench {

// Every level cored, median-blended and smoothed once (chroma twice) at radius 2.
inline CPyramidNoiseRemovalParams BenchPyramidSettings() {
    CPyramidNoiseRemovalParams p;
    for (int k = 0; k < 4; ++k) {
        p.lumaLevels[std::size_t(k)] = {1, 10, 0.5, 0, 0.12, 2, 1};
        p.chromaLevels[std::size_t(k)] = {1, 14, 0.5, 0, 0.2, 2, 2};
    }
    return p;
}

// Window 10: radii 5, 2, 1 and 1.
inline CHybridNoiseRemovalParams BenchHybridSettings() {
    CHybridNoiseRemovalParams p;
    p.windowSize = 10;
    p.lumaTolerance = 0.5;
    p.chromaTolerance = 0.5;
    return p;
}

} // namespace rfbench
