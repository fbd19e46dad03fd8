// Decode-and-convert speed of a 1080p H.264 file (pictures to bottom-up BGRA), beside the time
// ffmpeg's command line takes to decode the same file to nothing. The ratio counter is our
// frames per second over ffmpeg's; the aim is 0.8 or more.
#include "engine/VideoDecoder.h"
#include "tests/engine/TestMediaWriter.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kFrames = 600; // 20 s: long enough that ffmpeg's start-up counts for little

// The file is made once per run in a folder of its own, removed at the end.
struct BenchFile {
    std::string folder;
    std::string path;
    std::string reason;
    BenchFile() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "rf-engine-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        rf::testmedia::MediaSpec spec;
        spec.width = 1920;
        spec.height = 1080;
        spec.frameCount = kFrames;
        spec.keyFrameInterval = 30;
        spec.withSound = false;
        const std::string file = folder + "/decode-1080p.mp4";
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

// Frames per second of ffmpeg decoding the file to the null muxer; 0 when it is not installed.
double FfmpegFramesPerSecond(const std::string& path) {
    const std::string command = "ffmpeg -nostdin -v quiet -i '" + path + "' -f null - 2>/dev/null";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return 0;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return kFrames / took.count();
}

void DecodeAndConvert1080p(benchmark::State& state) {
    const BenchFile& file = File();
    if (file.path.empty()) {
        state.SkipWithError(("no test file: " + file.reason).c_str());
        return;
    }
    int64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QorVE::impl::VideoDecoder decoder;
        if (!decoder.Open(file.path, 0, 0, 30)) {
            state.SkipWithError("open failed");
            return;
        }
        while (auto picture = decoder.Next()) {
            benchmark::DoNotOptimize(picture->Pixels());
            ++frames;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double ours = frames / seconds;
    state.counters["fps"] = ours;
    const double theirs = FfmpegFramesPerSecond(file.path);
    if (theirs > 0) {
        state.counters["ffmpeg_fps"] = theirs;
        state.counters["ratio_to_ffmpeg"] = ours / theirs;
    } else {
        state.SetLabel("ffmpeg not installed: no comparison");
    }
}
BENCHMARK(DecodeAndConvert1080p)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
