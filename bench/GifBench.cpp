// Animated GIF: ours (gif_from_clip, the engine's produce job) beside ffmpeg's two-pass
// palettegen and paletteuse on the same frames, as ratios of time, file size and quality.
//
// Matched work: the first RF_BENCH_GIF_SECONDS (default 6) seconds of the detailed 1080p clip,
// scaled bilinearly to 480 x 270 at 15 frames per second, one palette for the whole clip,
// Sierra-2-4A dithering (paletteuse's default), loops for ever. Quality is the PSNR of each
// file's decoded frames against the source frames scaled the same way, measured for both by
// ffmpeg's psnr filter. Whole processes, alternated, three runs each, pinned to the same two
// cores; medians.
#include "bench/DetailedClip.h"
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const rfbench::StatedContext
    kStated("gif", "ffmpeg's two-pass palettegen + paletteuse",
            "first 6 s of the detailed 1080p clip to 480x270 at 15 fps, one palette, Sierra-2-4A "
            "dither, looping; PSNR by ffmpeg's psnr filter; whole processes alternated, pinned to "
            "the same 2 cores, 3 runs, medians");

constexpr int kCores = 2;
constexpr int kRounds = 3;
constexpr int kWidth = 480;
constexpr int kHeight = 270;
constexpr int kFps = 15;

int Seconds() {
    const char* text = std::getenv("RF_BENCH_GIF_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 6;
}

// The average PSNR (dB) ffmpeg's psnr filter gives for a GIF against the clip, 0 on failure.
double Psnr(const std::string& gif, const std::string& clip, int seconds,
            const std::string& folder) {
    const std::string log = folder + "/psnr.log";
    std::filesystem::remove(log);
    const std::string reference =
        "[1:v]trim=duration=" + std::to_string(seconds) + ",fps=" + std::to_string(kFps) +
        ",scale=" + std::to_string(kWidth) + ":" + std::to_string(kHeight) +
        ":flags=bilinear,format=rgb24[ref];"
        "[0:v]format=rgb24[gif];[gif][ref]psnr=stats_file=" +
        log;
    if (rfbench::TimeProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", gif, "-i", clip, "-lavfi",
                              reference, "-f", "null", "-"}) <= 0)
        return 0;
    // Lines "n:1 mse_avg:... psnr_avg:31.2 ...": the mean of the frames' MSE, as one PSNR.
    std::ifstream in(log);
    std::string line;
    double mse = 0;
    int frames = 0;
    while (std::getline(in, line)) {
        const size_t at = line.find("mse_avg:");
        if (at == std::string::npos)
            continue;
        mse += std::atof(line.c_str() + at + 8);
        ++frames;
    }
    if (frames == 0 || mse <= 0)
        return 0;
    mse /= frames;
    return 10 * std::log10(255.0 * 255.0 / mse);
}

void AnimatedGifOfADetailedClip(benchmark::State& state) {
    static const rfbench::DetailedClip clip("rf-gif", "detailed.mp4");
    if (clip.path.empty() || !clip.detailed) {
        state.SkipWithError(("no detailed clip (ffmpeg missing?) " + clip.reason).c_str());
        return;
    }
    const int cores = rfbench::PinToFirstCores(kCores);
    const int seconds = Seconds();
    const std::string ours = clip.folder + "/ours.gif";
    const std::string theirs = clip.folder + "/ffmpeg.gif";
    const std::string size = std::to_string(kWidth) + ":" + std::to_string(kHeight);
    const std::vector<std::vector<std::string>> commands = {
        {"ffmpeg", "-nostdin", "-y", "-v", "error", "-t", std::to_string(seconds), "-i", clip.path,
         "-filter_complex",
         "fps=" + std::to_string(kFps) + ",scale=" + size +
             ":flags=bilinear,split[a][b];[a]palettegen[p];[b][p]paletteuse",
         "-loop", "0", theirs},
        {rfbench::ProgramFolder() + "/gif_from_clip", clip.path, ours, std::to_string(kWidth),
         std::to_string(kHeight), std::to_string(kFps), std::to_string(seconds)}};
    std::vector<double> medians;
    for (auto _ : state)
        medians = rfbench::AlternatedMedians(commands, kRounds);
    rfbench::ReportAgainstFirst(state, medians, {"ffmpeg", "ours"});
    std::error_code error;
    const auto oursBytes = std::filesystem::file_size(ours, error);
    const auto theirBytes = std::filesystem::file_size(theirs, error);
    if (!error && theirBytes > 0) {
        state.counters["ours_kB"] = static_cast<double>(oursBytes) / 1000;
        state.counters["ffmpeg_kB"] = static_cast<double>(theirBytes) / 1000;
        state.counters["size_ours_over_ffmpeg"] =
            static_cast<double>(oursBytes) / static_cast<double>(theirBytes);
    }
    const double oursPsnr = Psnr(ours, clip.path, seconds, clip.folder);
    const double theirPsnr = Psnr(theirs, clip.path, seconds, clip.folder);
    if (oursPsnr > 0 && theirPsnr > 0) {
        state.counters["ours_psnr_dB"] = oursPsnr;
        state.counters["ffmpeg_psnr_dB"] = theirPsnr;
        state.counters["psnr_ours_minus_ffmpeg_dB"] = oursPsnr - theirPsnr;
    }
    state.counters["cores"] = cores;
}

BENCHMARK(AnimatedGifOfADetailedClip)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
