// Producing a stack of eight full-frame 1920 x 1080 clips, one a track with the top one opaque
// over the whole frame, ours (produce_stack, the editor's produce job) beside melt producing the
// same stacked timeline from MLT XML: each side's time and peak resident size, ours over melt's.
// Ours runs twice: as it is ("ours", the layers under the opaque top one not decoded) and with
// the production's occlusion test off ("ours_every", every layer decoded for every frame, the way
// before it), so the ratio ours_over_ours_every is the skip's own gain.
//
// Matched work: eight silent clips of the test-media writer's detailed pictures (each its own
// texture; 8 Mbit/s H.264, 30 fps, a key frame every 60 frames), the first at the bottom; melt
// composites each track over the bottom one with the composite transition (always active, the
// whole frame), as a stack of tracks composes there. Every side encodes libx264 preset veryfast
// at constant quality 23 with a key frame every 60 frames (ours leaves the rate to x264's
// constant quality 23, melt says crf=23) and silent AAC at 128 kbit/s, 48000 Hz stereo; melt's
// consumer renders on as many threads as there are cores, x264 takes its own thread count on
// every side. Whole processes, alternated, three runs each, pinned to the same two cores;
// medians. RF_BENCH_STACK_SECONDS sets the clips' length (10 s unless set).
#include "bench/BenchClips.h"
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"
#include "platform/win/CpuFeatures.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kCores = 2;
constexpr int kRounds = 3;
constexpr int kLayers = 8;
constexpr int kFps = 30;

const rfbench::StatedContext kStated(
    "produce_stack",
    "melt producing the same stacked timeline from MLT XML (composite transitions); ours with "
    "every layer decoded as the before",
    "eight 1920x1080 30 fps detailed 8 Mbit/s silent clips stacked full frame, the top one "
    "opaque; libx264 veryfast CRF 23, key frame every 60, AAC 128 kbit/s 48000 Hz stereo on "
    "every side; 2 pinned cores, whole processes alternated, 3 runs, medians of time and peak "
    "resident size");

int StackSeconds() {
    const char* text = std::getenv("RF_BENCH_STACK_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 10;
}

// The stack for melt: a playlist a track, each composited over the bottom one.
bool WriteMlt(const std::vector<std::string>& clips, int frames, const std::string& path) {
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt>\n"
        << "<profile width=\"1920\" height=\"1080\" frame_rate_num=\"" << kFps
        << "\" frame_rate_den=\"1\" progressive=\"1\" sample_aspect_num=\"1\" "
           "sample_aspect_den=\"1\" display_aspect_num=\"16\" display_aspect_den=\"9\" "
           "colorspace=\"709\"/>\n";
    for (std::size_t i = 0; i < clips.size(); ++i)
        out << "<producer id=\"clip" << i << "\"><property name=\"resource\">" << clips[i]
            << "</property></producer>\n"
            << "<playlist id=\"track" << i << "\"><entry producer=\"clip" << i
            << "\" in=\"0\" out=\"" << frames - 1 << "\"/></playlist>\n";
    out << "<tractor id=\"stack\"><multitrack>\n";
    for (std::size_t i = 0; i < clips.size(); ++i)
        out << "<track producer=\"track" << i << "\"/>\n";
    out << "</multitrack>\n";
    for (std::size_t i = 1; i < clips.size(); ++i)
        out << "<transition><property name=\"mlt_service\">composite</property>"
            << "<property name=\"a_track\">0</property><property name=\"b_track\">" << i
            << "</property><property name=\"always_active\">1</property>"
            << "<property name=\"geometry\">0/0:100%x100%:100</property></transition>\n";
    out << "</tractor>\n</mlt>\n";
    return bool(out);
}

void ProduceStackedLayers(benchmark::State& state) {
    const int seconds = StackSeconds();
    static const rfbench::BenchClips clips("rf-produce-stack", seconds,
                                           std::vector<double>(kLayers, 440.0),
                                           rf::testmedia::Picture::Detail, /*withSound=*/false);
    if (clips.paths.empty()) {
        state.SkipWithError(("no source clips: " + clips.why).c_str());
        return;
    }
    const int cores = rfbench::PinToFirstCores(kCores);
    const int frames = seconds * kFps;
    const std::string mlt = clips.folder + "/stack.mlt";
    if (!WriteMlt(clips.paths, frames, mlt)) {
        state.SkipWithError("the MLT XML could not be written");
        return;
    }
    const std::string out = clips.folder + "/out-";
    const auto ours = [&](const char* mode) {
        std::vector<std::string> args = {rfbench::ProgramFolder() + "/produce_stack",
                                         out + mode + ".mp4", std::to_string(seconds), mode};
        args.insert(args.end(), clips.paths.begin(), clips.paths.end());
        return args;
    };
    const std::vector<std::string> names = {"melt", "ours", "ours_every"};
    const std::vector<std::vector<std::string>> commands = {
        {"melt", "-quiet", mlt, "-consumer", "avformat:" + out + "melt.mp4", "vcodec=libx264",
         "preset=veryfast", "crf=23", "g=60", "acodec=aac", "ab=128k", "ar=48000", "channels=2",
         "real_time=-" + std::to_string(cores), "threads=0"},
        ours("skip"),
        ours("every"),
    };
    std::vector<std::vector<double>> times(commands.size()), peaks(commands.size());
    for (auto _ : state)
        for (int r = 0; r < kRounds; ++r)
            for (std::size_t c = 0; c < commands.size(); ++c) {
                const rfbench::ProcessCost run = rfbench::RunProcess(commands[c]);
                if (run.wall > 0) {
                    times[c].push_back(run.wall);
                    peaks[c].push_back(run.peakMb);
                }
            }
    std::vector<double> seconds_, peakMb;
    for (std::size_t c = 0; c < commands.size(); ++c) {
        seconds_.push_back(times[c].size() == kRounds ? rfbench::Median(times[c]) : 0);
        peakMb.push_back(peaks[c].size() == kRounds ? rfbench::Median(peaks[c]) : 0);
    }
    if (seconds_[1] <= 0 || seconds_[2] <= 0) {
        state.SkipWithError("our produce failed");
        return;
    }
    state.counters["cores"] = cores;
    state.counters["seconds"] = seconds;
    state.counters["layers"] = kLayers;
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (seconds_[c] <= 0)
            continue;
        state.counters[names[c] + "_s"] = seconds_[c];
        state.counters[names[c] + "_peak_MB"] = peakMb[c];
    }
    const auto ratio = [&](const char* name, double a, double b) {
        if (a > 0 && b > 0)
            state.counters[name] = a / b;
    };
    ratio("ours_over_melt", seconds_[1], seconds_[0]);
    ratio("ours_every_over_melt", seconds_[2], seconds_[0]);
    ratio("ours_over_ours_every", seconds_[1], seconds_[2]);
    ratio("ours_peak_over_melt", peakMb[1], peakMb[0]);
    ratio("ours_every_peak_over_melt", peakMb[2], peakMb[0]);
    ratio("ours_peak_over_ours_every", peakMb[1], peakMb[2]);
    // The skip must not change a pixel: both of our files, byte for byte.
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string skipped = bytes(out + "skip.mp4");
    state.counters["ours_files_identical"] =
        !skipped.empty() && skipped == bytes(out + "every.mp4");
    const char* vector = rfcpu::HasAvx512Full() ? "avx512" : rfcpu::HasAvx2() ? "avx2" : "general";
    state.SetLabel(std::string("vector path: ") + vector +
                   (seconds_[0] > 0 ? "" : "; melt not compared (missing or failed)"));
}
BENCHMARK(ProduceStackedLayers)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
