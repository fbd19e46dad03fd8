// Thumbnails of a 1080p H.264 file through the media bin's frame cache, beside ffmpeg's command
// line extracting the same frames at the same size.
//
// Matched work: a clip with real detail (ffmpeg's testsrc2, 1080p30, 20 s, libx264 veryfast at
// 8 Mbit/s with a key frame every second); one thumbnail at each whole second, so every frame
// asked for is a key frame. Ours asks the thumbnail cache (120 x 70 box: 120 x 68 pictures) for
// each through DecodeAndCache, as the media bin's worker does; ffmpeg decodes the key frames
// only (-skip_frame nokey) and scales them to 120 x 68 BGRA. Both sides run as whole processes
// (ours is frame_cache_thumbnails), alternated, five runs each, pinned to the same two cores;
// medians.
#include "bench/DetailedClip.h"
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const rfbench::StatedContext
    kStated("thumbnails",
            "ffmpeg's command line extracting the same key frames (-skip_frame nokey) scaled to "
            "120x68 BGRA",
            "1080p30 H.264 clip, 20 s (testsrc2, libx264 veryfast 8 Mbit/s), one thumbnail a "
            "second; whole processes alternated, pinned to the same 2 cores, 5 runs, medians");

constexpr int kSeconds = rfbench::DetailedClip::kFrames / 30;
constexpr int kCores = 2;
constexpr int kRounds = 5;

const rfbench::DetailedClip& File() {
    static const rfbench::DetailedClip file("rf-frame-cache-bench", "thumbnails-1080p.mp4");
    return file;
}

void Thumbnails1080p(benchmark::State& state) {
    const rfbench::DetailedClip& file = File();
    if (file.path.empty()) {
        state.SkipWithError(("no test file: " + file.reason).c_str());
        return;
    }
    const int cores = rfbench::PinToFirstCores(kCores);
    std::vector<double> medians;
    for (auto _ : state)
        medians = rfbench::AlternatedMedians(
            {{rfbench::ProgramFolder() + "/frame_cache_thumbnails", file.path,
              std::to_string(kSeconds)},
             {"ffmpeg", "-nostdin", "-v", "quiet", "-skip_frame", "nokey", "-i", file.path, "-vf",
              "scale=120:68", "-pix_fmt", "bgra", "-f", "null", "-"}},
            kRounds);
    if (medians[0] <= 0) {
        state.SkipWithError("our thumbnails failed");
        return;
    }
    state.counters["cores"] = cores;
    state.counters["ours_thumbnails_per_s"] = kSeconds / medians[0];
    if (medians[1] > 0) {
        state.counters["ffmpeg_thumbnails_per_s"] = kSeconds / medians[1];
        // Our speed over ffmpeg's: above 1 is faster.
        state.counters["speed_vs_ffmpeg"] = medians[1] / medians[0];
    }
    std::string label = file.detailed ? "testsrc2" : "block pictures (no ffmpeg to make testsrc2)";
    if (medians[1] <= 0)
        label += "; ffmpeg not installed: no comparison";
    state.SetLabel(label);
}
BENCHMARK(Thumbnails1080p)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
