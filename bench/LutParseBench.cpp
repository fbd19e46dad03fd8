// Reading a 65-point ".cube" LUT (274625 entries, about 6 MB of text) with our reader, beside
// ffmpeg's lut3d filter loading the same file in the same run ("ffmpeg_over_ours": above 1 we
// are faster). ffmpeg's share is its run with the filter over one tiny frame less the same run
// with the null filter, so its start-up and decoding drop out; ours is the parse alone.
#include "PeerRun.h"
#include "bench/StatedContext.h"
#include "platform/win/TextConversion.h"
#include "properties/LUTFileReader.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const rfbench::StatedContext kStated("cube reader",
                                     "ffmpeg's lut3d loading the same file, less its run with the "
                                     "null filter (start-up and decoding out)",
                                     "65-point .cube (274625 entries); 7 rounds, medians");

constexpr int kPoints = 65;
constexpr int kRounds = 7;

const std::string& CubePath() {
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / "rf-bench-look65.cube").string();
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fprintf(f, "TITLE \"Bench look\"\nLUT_3D_SIZE %d\n", kPoints);
        for (int b = 0; b < kPoints; ++b)
            for (int g = 0; g < kPoints; ++g)
                for (int r = 0; r < kPoints; ++r)
                    std::fprintf(f, "%.6f %.6f %.6f\n", r / 64.0 * 0.9, g / 64.0, 1.0 - b / 64.0);
        std::fclose(f);
        return file;
    }();
    return path;
}

// ffmpeg's load of the file in milliseconds, 0 when ffmpeg is missing or fails.
double FfmpegLoadMs() {
    const auto command = [](const std::string& filter) {
        return std::vector<std::string>{
            "ffmpeg", "-nostdin", "-v", "quiet",
            "-f",     "lavfi",    "-i", "color=size=16x16:duration=0.04:rate=25",
            "-vf",    filter,     "-f", "null",
            "-"};
    };
    const std::vector<double> m =
        rfbench::AlternatedMedians({command("null"), command("lut3d=file=" + CubePath())}, kRounds);
    if (m[0] <= 0 || m[1] <= 0)
        return 0;
    return std::max(0.0, (m[1] - m[0]) * 1000);
}

void BM_ParseCube65(benchmark::State& state) {
    const std::wstring path = Utf8ToWide(CubePath());
    std::vector<float> table;
    LutDimensions dimensions;
    CString title;
    LutLoadResult result = kLutInvalid;
    double total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ParseCubeLut(path, table, dimensions, title, result);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
        ++runs;
        benchmark::DoNotOptimize(table.data());
    }
    if (result != kLutLoaded || table.size() != 3u * kPoints * kPoints * kPoints) {
        state.SkipWithError("the cube file did not load");
        return;
    }
    const double ours = total / static_cast<double>(runs);
    state.counters["ms"] = ours;
    if (const double ffmpeg = FfmpegLoadMs(); ffmpeg > 0) {
        state.counters["ffmpeg_ms"] = ffmpeg;
        state.counters["ffmpeg_over_ours"] = ffmpeg / ours;
        state.SetLabel("ffmpeg lut3d load");
    } else {
        state.SetLabel("ffmpeg not installed or failed");
    }
}

BENCHMARK(BM_ParseCube65)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
