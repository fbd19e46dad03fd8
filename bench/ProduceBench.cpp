// Producing a 60-second 1920 x 1080 two-track timeline with a cross-fade to MP4, ours
// (produce_timeline, the editor's produce job) beside ffmpeg and melt compositing the same two
// clips, each as a ratio to a pure transcode of the same picture, and ours as a ratio to each
// peer (ours_over_ffmpeg_overlay, ours_over_melt).
//
// Matched work: two clips of the test-media writer's detailed pictures (a panning texture with
// a drifting gradient, chroma texture and grain, a different one each; 8 Mbit/s H.264, 30 fps,
// a key frame every 60 frames) with tones of 440 and 660 Hz at 44100 Hz. Clip a fills the frame
// below; clip b lies above at half size in the middle of the frame and 50 % opacity, fading in
// over the first two seconds and out over the last two, so that every frame blends (ffmpeg:
// scale, alpha at half, alpha fades and overlay; melt: composite with a key-framed geometry and
// opacity); the sound of both is mixed (ffmpeg: amix without normalising; melt: mix). Every side
// encodes libx264 preset veryfast at constant quality 23 with a key frame every 60 frames, AAC
// at 128 kbit/s, 48000 Hz stereo, 30 fps: ours leaves the rate to x264 (its constant quality
// 23), the peers say -crf 23 / crf=23. x264 takes its own thread count on every side (melt:
// threads=0), melt's consumer renders on as many threads as there are cores. The x264 settings
// every side wrote into its file are read back and compared with ours (the "x264" label), and
// every side's picture and sound settings are printed from its file.
//
// The reference, "transcode", is a pure transcode of the composed picture: x264's cost follows
// what it encodes, and two textures moving apart under a 50 % blend cost it more than either
// clip alone (ours writes about an eighth more bits than a transcode of clip a at the same
// quality), so a transcode of one clip asks less of the encoder than any side that composes.
// Before the timed runs ffmpeg's overlay of the two clips is written once with the clips' own
// encoder settings (8 Mbit/s, veryfast, 2 B-frames, no scene cuts) and clip a's sound; the
// transcode decodes it and clip b (to the null muxer), so that it decodes two 8 Mbit/s streams
// as every side does, and encodes the first with the settings above. That picture has passed
// one more 8 Mbit/s encode and is a little smoother than a composed one (its transcode writes
// fewer bits than ours: the printed bit rates), so the reference is still slightly the lighter
// work. The former reference, clip a alone transcoded the same way beside clip b's decode, is
// kept as "transcode_one_clip" (ours_over_transcode_one_clip). Decoding: libavcodec's own
// thread count in ffmpeg and melt, one thread a layer in ours (two layers on two cores).
// Whole processes, alternated, five runs each, pinned to the same two cores; medians. Not
// matched, so set apart: where the machine has a render node, ours once more with the hardware
// setting (VA-API H.264 at 8 Mbit/s), and with RF_BENCH_PRODUCE_WIZARD=1 ours with the settings
// the production wizard builds from the shipped MP4 format's default choices (H.264 at 8
// Mbit/s). RF_BENCH_PRODUCE_SECONDS shortens the clips while iterating;
// RF_BENCH_PRODUCE_BASELINE names another build's produce_timeline, run as "ours_baseline" in
// the same alternation (matched work, a before and after on one machine state). Each side's
// processor time (user + system, its rusage) is printed beside its wall time as the share of
// the two cores it kept busy, with its page faults, the load average before and after, and
// each file's MD5.
#include "bench/BenchClips.h"
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"
#include "bench/StreamSettings.h"
#include "bench/X264Options.h"
#include "tests/engine/TestMediaWriter.h"

extern "C" {
#include <libavutil/md5.h>
}

#include <benchmark/benchmark.h>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCores = 2;
constexpr int kRounds = 5;
constexpr int kFps = 30;
constexpr int kFadeFrames = 2 * kFps;

const rfbench::StatedContext kStated(
    "produce",
    "ffmpeg (overlay of alpha-faded frames, amix), melt (composite with key-framed opacity, "
    "mix), the ffmpeg transcode of the composed picture as the reference",
    "1920x1080 30 fps, two detailed 8 Mbit/s clips, a half-size overlay at 50 % with 2 s fades "
    "in and out; libx264 veryfast CRF 23, key frame every 60, AAC 128 kbit/s 48000 Hz stereo "
    "on every side; the transcode of the composed picture (written once at the clips' 8 Mbit/s) "
    "decodes two 8 Mbit/s streams as every side; decoding on libavcodec's own threads in ffmpeg "
    "and melt, one a layer in ours; 2 pinned cores, "
    "whole processes alternated, 5 runs, medians");

int ClipSeconds() {
    const char* text = std::getenv("RF_BENCH_PRODUCE_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 60;
}

bool HasRenderNode() {
    std::error_code error;
    for (int minor = 128; minor < 136; ++minor)
        if (std::filesystem::exists("/dev/dri/renderD" + std::to_string(minor), error))
            return true;
    return false;
}

// The file's MD5 in hexadecimal, empty when it cannot be read.
std::string FileMd5(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "";
    struct Md5Deleter {
        void operator()(AVMD5* md5) const { av_free(md5); }
    };
    const std::unique_ptr<AVMD5, Md5Deleter> md5(av_md5_alloc());
    if (!md5)
        return "";
    av_md5_init(md5.get());
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0)
        av_md5_update(md5.get(), reinterpret_cast<const uint8_t*>(block.data()),
                      std::size_t(in.gcount()));
    uint8_t digest[16];
    av_md5_final(md5.get(), digest);
    std::string hex;
    for (const uint8_t byte : digest) {
        char two[3];
        std::snprintf(two, sizeof(two), "%02x", byte);
        hex += two;
    }
    return hex;
}

std::string LoadAverage() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3)
        return "unread";
    char text[64];
    std::snprintf(text, sizeof(text), "%.1f %.1f %.1f", load[0], load[1], load[2]);
    return text;
}

// The x264 settings each side wrote, against ours: "x264 matched" or the options that differ.
std::string CompareX264(const std::vector<std::string>& names,
                        const std::vector<std::string>& outputs) {
    const auto ours = rfbench::ReadX264Options(outputs[1]);
    if (ours.empty())
        return "x264 settings unread";
    std::string differences;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (i == 1 || outputs[i].empty())
            continue;
        const auto theirs = rfbench::ReadX264Options(outputs[i]);
        const std::string apart =
            theirs.empty() ? " (none read)" : rfbench::X264Differences(ours, theirs);
        if (!apart.empty())
            differences += " " + names[i] + ":" + apart;
    }
    std::string shown;
    for (const char* key : {"crf", "keyint", "bframes", "ref", "subme", "me", "trellis",
                            "rc_lookahead", "threads", "lookahead_threads", "sliced_threads"})
        shown += std::string(" ") + key + "=" + (ours.count(key) ? ours.at(key) : "-");
    std::printf("produce x264 (ours):%s\n", shown.c_str());
    return differences.empty() ? "x264 matched" : "x264 differs:" + differences;
}

void ProduceTwoTrackTimeline(benchmark::State& state) {
    const int seconds = ClipSeconds();
    static const rfbench::BenchClips clips("rf-produce", seconds, {440.0, 660.0},
                                           rf::testmedia::Picture::Detail);
    if (clips.paths.empty()) {
        state.SkipWithError(("no source clips: " + clips.why).c_str());
        return;
    }
    const int cores = rfbench::PinToFirstCores(kCores);
    const int frames = seconds * kFps;
    const std::string out = clips.folder + "/out-";
    const std::vector<std::string> encode = {
        "-c:v", "libx264", "-preset", "veryfast", "-crf", "23",  "-g",    "60",  "-r",
        "30",   "-c:a",    "aac",     "-b:a",     "128k", "-ar", "48000", "-ac", "2"};
    // ffmpeg over `first` and clip b.
    const auto ffmpeg = [&](const std::string& first, std::vector<std::string> args,
                            const std::vector<std::string>& tail) {
        args.insert(args.begin(),
                    {"ffmpeg", "-nostdin", "-y", "-v", "quiet", "-i", first, "-i", clips.paths[1]});
        args.insert(args.end(), encode.begin(), encode.end());
        args.insert(args.end(), tail.begin(), tail.end());
        return args;
    };
    const std::string fadeOut = std::to_string(seconds - 2);
    const std::string overlay = "[1:v]scale=960:540,format=yuva420p,colorchannelmixer=aa=0.5,"
                                "fade=t=in:st=0:d=2:alpha=1,fade=t=out:st=" +
                                fadeOut +
                                ":d=2:alpha=1[top];"
                                "[0:v][top]overlay=480:270,format=yuv420p[v]";
    // The composed picture as a clip of the sources' kind, written once and not timed.
    const std::string composed = clips.folder + "/composed.mp4";
    const std::vector<std::string> compose = {"ffmpeg",
                                              "-nostdin",
                                              "-y",
                                              "-v",
                                              "quiet",
                                              "-i",
                                              clips.paths[0],
                                              "-i",
                                              clips.paths[1],
                                              "-filter_complex",
                                              overlay,
                                              "-map",
                                              "[v]",
                                              "-map",
                                              "0:a",
                                              "-c:v",
                                              "libx264",
                                              "-preset",
                                              "veryfast",
                                              "-b:v",
                                              "8M",
                                              "-g",
                                              "60",
                                              "-keyint_min",
                                              "60",
                                              "-bf",
                                              "2",
                                              "-x264-params",
                                              "scenecut=0",
                                              "-c:a",
                                              "copy",
                                              composed};
    if (!std::filesystem::exists(composed) && rfbench::TimeProcess(compose) <= 0) {
        state.SkipWithError("the composed reference clip could not be written");
        return;
    }
    // Half size in the middle of the frame, at 50 % once faded in.
    const std::string size = "480/270:960x540:";
    const std::string opacity = "0=" + size + "0;" + std::to_string(kFadeFrames) + "=" + size +
                                "50;" + std::to_string(frames - 1 - kFadeFrames) + "=" + size +
                                "50;" + std::to_string(frames - 1) + "=" + size + "0";
    const std::string last = "out=" + std::to_string(frames - 1);
    std::vector<std::string> names = {"transcode", "ours", "ffmpeg_overlay", "melt",
                                      "transcode_one_clip"};
    std::vector<std::string> outputs;
    for (const std::string& name : names)
        outputs.push_back(out + name + ".mp4");
    // A transcode of `first` beside the decode of clip b.
    const auto transcode = [&](const std::string& first, const std::string& output) {
        return ffmpeg(first, {"-map", "0:v", "-map", "0:a"},
                      {output, "-map", "1:v", "-map", "1:a", "-f", "null", "-"});
    };
    std::vector<std::vector<std::string>> commands = {
        transcode(composed, outputs[0]),
        {rfbench::ProgramFolder() + "/produce_timeline", clips.paths[0], clips.paths[1], outputs[1],
         std::to_string(seconds)},
        ffmpeg(clips.paths[0],
               {"-filter_complex", overlay + ";[0:a][1:a]amix=inputs=2:normalize=0[a]", "-map",
                "[v]", "-map", "[a]"},
               {outputs[2]}),
        {"melt",
         "-quiet",
         "-profile",
         "atsc_1080p_30",
         clips.paths[0],
         "in=0",
         last,
         "-track",
         clips.paths[1],
         "in=0",
         last,
         "-transition",
         "composite",
         "a_track=0",
         "b_track=1",
         "always_active=1",
         "geometry=" + opacity,
         "-transition",
         "mix",
         "a_track=0",
         "b_track=1",
         "always_active=1",
         "sum=1",
         "-consumer",
         "avformat:" + outputs[3],
         "vcodec=libx264",
         "preset=veryfast",
         "crf=23",
         "g=60",
         "acodec=aac",
         "ab=128k",
         "ar=48000",
         "channels=2",
         "real_time=-" + std::to_string(cores),
         "threads=0"},
        transcode(clips.paths[0], outputs[4]),
    };
    // Rows that are not matched work, each ours once more with one more argument.
    const auto addOurs = [&](const std::string& name, const std::string& extra) {
        std::vector<std::string> row = commands[1];
        row[3] = out + name + ".mp4";
        row.push_back(extra);
        commands.push_back(row);
        names.push_back(name);
        outputs.push_back(""); // its encoder's settings differ by design
    };
    const char* wizard = std::getenv("RF_BENCH_PRODUCE_WIZARD");
    if (wizard && std::string(wizard) == "1")
        addOurs("ours_wizard_8M", "wizard");
    // The engine falls back to software on a node that cannot encode, so without a node the
    // row would repeat ours.
    const bool hardwareRow = HasRenderNode();
    if (hardwareRow)
        addOurs("ours_hardware_8M", "hardware");
    if (const char* baseline = std::getenv("RF_BENCH_PRODUCE_BASELINE")) {
        std::vector<std::string> row = commands[1];
        row[0] = baseline;
        row[3] = out + "ours_baseline.mp4";
        commands.push_back(row);
        names.push_back("ours_baseline");
        outputs.push_back(row[3]);
    }
    const std::string loadBefore = LoadAverage();
    rfbench::AlternatedCosts costs;
    for (auto _ : state)
        costs = rfbench::AlternatedRuns(commands, kRounds);
    const std::vector<double> medians = costs.Walls();
    std::printf("produce load average before: %s, after: %s\n", loadBefore.c_str(),
                LoadAverage().c_str());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const rfbench::ProcessCost& cost = costs.medians[i];
        if (cost.wall <= 0)
            continue;
        std::printf("produce cost (%s): wall %.2f s, cpu %.2f s, %.0f %% of %d cores busy, "
                    "%.0f k minor and %.0f major page faults\n",
                    names[i].c_str(), cost.wall, cost.cpu, 100.0 * cost.cpu / (cores * cost.wall),
                    cores, cost.minorFaults / 1000.0, cost.majorFaults);
    }
    if (medians[1] <= 0) {
        state.SkipWithError("our produce failed");
        return;
    }
    state.counters["cores"] = cores;
    state.counters["seconds"] = seconds;
    state.counters["rounds"] = kRounds;
    state.counters["hardware_row"] = hardwareRow; // 0: no render node on this machine
    const std::string missing = rfbench::ReportAgainstFirst(state, medians, names);
    for (const std::size_t peer : {std::size_t(2), std::size_t(3), std::size_t(4)})
        if (medians[peer] > 0)
            state.counters["ours_over_" + names[peer]] = medians[1] / medians[peer];
    if (names.back() == "ours_baseline" && medians.back() > 0)
        state.counters["ours_over_ours_baseline"] = medians[1] / medians.back();
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (!outputs[i].empty())
            std::printf("produce file (%s): %s md5 %s\n", names[i].c_str(),
                        rfbench::StreamSettings(outputs[i]).c_str(), FileMd5(outputs[i]).c_str());
    const std::string x264 = CompareX264(names, outputs);
    state.SetLabel(missing.empty() ? x264 : missing + "; " + x264);
}
BENCHMARK(ProduceTwoTrackTimeline)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
