// Decode-and-convert speed of a 1080p H.264 file (pictures to bottom-up BGRA), ours beside
// ffmpeg's command line doing the same work.
//
// Matched work: a clip with real detail (ffmpeg's testsrc2, 1080p30, 20 s, libx264 veryfast at
// 8 Mbit/s with a key frame every second); ffmpeg converts to BGRA too (-pix_fmt bgra -f null);
// both sides run as whole processes (ours is engine_decode_file), alternated, five runs each,
// pinned to the same two cores, each decoder choosing its threads for those cores; medians.
#include "bench/PeerRun.h"
#include "tests/engine/TestMediaWriter.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kFrames = 600; // 20 s: long enough that start-up counts for little
constexpr int kCores = 2;
constexpr int kRounds = 5;

// The file is made once per run in a folder of its own, removed at the end. Without ffmpeg the
// test-media writer's block pictures stand in, and the label says so.
struct BenchFile {
    std::string folder;
    std::string path;
    std::string reason;
    bool detailed = false;
    BenchFile() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "rf-engine-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        const std::string file = folder + "/decode-1080p.mp4";
        if (rfbench::TimeProcess(
                {"ffmpeg",   "-nostdin", "-y",
                 "-v",       "error",    "-f",
                 "lavfi",    "-i",       "testsrc2=size=1920x1080:rate=30:duration=20",
                 "-c:v",     "libx264",  "-preset",
                 "veryfast", "-b:v",     "8M",
                 "-g",       "30",       "-pix_fmt",
                 "yuv420p",  file}) > 0) {
            path = file;
            detailed = true;
            return;
        }
        rf::testmedia::MediaSpec spec;
        spec.width = 1920;
        spec.height = 1080;
        spec.frameCount = kFrames;
        spec.keyFrameInterval = 30;
        spec.withSound = false;
        if (rf::testmedia::WriteMedia(file, spec, &reason))
            path = file;
    }
    ~BenchFile() {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
};

const BenchFile& File() {
    static const BenchFile file;
    return file;
}

void DecodeAndConvert1080p(benchmark::State& state) {
    const BenchFile& file = File();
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
