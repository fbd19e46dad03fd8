// Decode-and-convert speed of a 1080p H.264 file (pictures to bottom-up BGRA), ours beside
// ffmpeg's command line doing the same work.
//
// Matched work: a clip with real detail (ffmpeg's testsrc2, 1080p30, 20 s, libx264 veryfast at
// 8 Mbit/s with a key frame every second); ffmpeg converts to BGRA too (-pix_fmt bgra -f null);
// both sides run as whole processes (ours is engine_decode_file), alternated, five runs each,
// pinned to the same two cores, each decoder choosing its threads for those cores; medians.
#include "bench/DetailedClip.h"
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const rfbench::StatedContext
    kStated("decode", "ffmpeg's command line decoding to BGRA (-pix_fmt bgra -f null)",
            "1080p30 H.264 clip, 20 s (testsrc2, libx264 veryfast 8 Mbit/s, key frame every 30); "
            "whole processes alternated, pinned to the same 2 cores, 5 runs, medians");

// 20 s: long enough that start-up counts for little.
constexpr int kFrames = rfbench::DetailedClip::kFrames;
constexpr int kCores = 2;
constexpr int kRounds = 5;

const rfbench::DetailedClip& File() {
    static const rfbench::DetailedClip file("rf-engine-bench", "decode-1080p.mp4");
    return file;
}

void DecodeAndConvert1080p(benchmark::State& state) {
    const rfbench::DetailedClip& file = File();
    if (file.path.empty()) {
        state.SkipWithError(("no test file: " + file.reason).c_str());
        return;
    }
    const int cores = rfbench::PinToFirstCores(kCores);
    std::vector<double> medians;
    for (auto _ : state)
        medians = rfbench::AlternatedMedians(
            {{rfbench::ProgramFolder() + "/engine_decode_file", file.path},
             {"ffmpeg", "-nostdin", "-v", "quiet", "-i", file.path, "-pix_fmt", "bgra", "-f",
              "null", "-"}},
            kRounds);
    if (medians[0] <= 0) {
        state.SkipWithError("our decode failed");
        return;
    }
    state.counters["cores"] = cores;
    state.counters["ours_fps"] = kFrames / medians[0];
    if (medians[1] > 0) {
        state.counters["ffmpeg_fps"] = kFrames / medians[1];
        // Our speed over ffmpeg's: above 1 is faster.
        state.counters["speed_vs_ffmpeg"] = medians[1] / medians[0];
    }
    std::string label = file.detailed ? "testsrc2" : "block pictures (no ffmpeg to make testsrc2)";
    if (medians[1] <= 0)
        label += "; ffmpeg not installed: no comparison";
    state.SetLabel(label);
}
BENCHMARK(DecodeAndConvert1080p)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
