// Producing a 60-second 1920 x 1080 two-track timeline to MP4, ours (produce_timeline, the
// editor's produce job) beside melt and ffmpeg compositing the same two clips, each as a ratio
// to the pure transcode of the same frames.
//
// Matched work: the same two clips with sound (the test-media writer's 1080p pictures at 30 fps,
// tones of 440 and 660 Hz at 44100 Hz); clip a a full frame below, clip b above at half size,
// centred, at half opacity (melt: composite at 480/270:960x540:0.5; ffmpeg: scale, alpha at half
// and overlay), the sound of both mixed (melt: mix; ffmpeg: amix without normalising). Every
// side encodes libx264 veryfast at 8 Mbit/s with a key frame every 60 frames and AAC at
// 192 kbit/s, 44100 Hz stereo, 30 fps (melt: -profile atsc_1080p_30); x264 takes as many threads
// as there are cores on every side (ours by the cores it may run on, melt by threads=) and melt's
// consumer renders on as many. The pure transcode decodes both clips as the composition must
// and encodes clip a alone with the same settings (clip b goes to the null muxer), with no
// compositing. Whole processes, alternated, three runs each, pinned to the same two cores;
// medians. Where the machine has a render node, ours runs once more with the hardware setting
// on (VA-API H.264 at the same bit rate and key frames). Ours runs once more ("ours_wizard") with
// the settings the production wizard builds from the shipped MP4 format's default choices at the
// 1080p canvas; the peers' settings above are the same values. RF_BENCH_PRODUCE_SECONDS shortens
// the clips while iterating.
#include "bench/BenchClips.h"
#include "bench/PeerRun.h"
#include "tests/engine/TestMediaWriter.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kCores = 2;
constexpr int kRounds = 3;
constexpr int kFps = 30;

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

void ProduceTwoTrackTimeline(benchmark::State& state) {
    const int seconds = ClipSeconds();
    static const rfbench::BenchClips clips("rf-produce", seconds, {440.0, 660.0});
    if (clips.paths.empty()) {
        state.SkipWithError(("no source clips: " + clips.why).c_str());
        return;
    }
    const int cores = rfbench::PinToFirstCores(kCores);
    const std::string last = "out=" + std::to_string(seconds * kFps - 1);
    const std::string out = clips.folder + "/out-";
    const std::vector<std::string> encode = {
        "-c:v", "libx264", "-preset", "veryfast", "-b:v", "8M",  "-g",    "60",  "-r",
        "30",   "-c:a",    "aac",     "-b:a",     "192k", "-ar", "44100", "-ac", "2"};
    const auto ffmpeg = [&](std::vector<std::string> args, const std::vector<std::string>& tail) {
        args.insert(args.begin(), {"ffmpeg", "-nostdin", "-y", "-v", "quiet", "-i", clips.paths[0],
                                   "-i", clips.paths[1]});
        args.insert(args.end(), encode.begin(), encode.end());
        args.insert(args.end(), tail.begin(), tail.end());
        return args;
    };
    std::vector<std::vector<std::string>> commands = {
        ffmpeg({"-map", "0:v", "-map", "0:a"},
               {out + "transcode.mp4", "-map", "1:v", "-map", "1:a", "-f", "null", "-"}),
        {rfbench::ProgramFolder() + "/produce_timeline", clips.paths[0], clips.paths[1],
         out + "ours.mp4", std::to_string(seconds)},
        ffmpeg({"-filter_complex",
                "[1:v]scale=960:540,format=yuva420p,colorchannelmixer=aa=0.5[top];"
                "[0:v][top]overlay=480:270,format=yuv420p[v];"
                "[0:a][1:a]amix=inputs=2:normalize=0[a]",
                "-map", "[v]", "-map", "[a]"},
               {out + "ffmpeg.mp4"}),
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
         "geometry=480/270:960x540:0.5",
         "-transition",
         "mix",
         "a_track=0",
         "b_track=1",
         "always_active=1",
         "sum=1",
         "-consumer",
         "avformat:" + out + "melt.mp4",
         "vcodec=libx264",
         "preset=veryfast",
         "vb=8M",
         "g=60",
         "acodec=aac",
         "ab=192k",
         "ar=44100",
         "channels=2",
         "real_time=-" + std::to_string(cores),
         "threads=" + std::to_string(cores)},
    };
    std::vector<std::string> names = {"transcode", "ours", "ffmpeg_overlay", "melt"};
    std::vector<std::string> wizard = commands[1];
    wizard[3] = out + "ours-wizard.mp4";
    wizard.push_back("wizard");
    commands.push_back(wizard);
    names.push_back("ours_wizard");
    // Ours again with the hardware setting, where a render node may encode (the engine falls
    // back to software on a node that cannot, so without one the row would repeat ours).
    const bool hardwareRow = HasRenderNode();
    if (hardwareRow) {
        std::vector<std::string> hardware = commands[1];
        hardware[3] = out + "ours-hardware.mp4";
        hardware.push_back("hardware");
        commands.push_back(hardware);
        names.push_back("ours_hardware");
    }
    std::vector<double> medians;
    for (auto _ : state)
        medians = rfbench::AlternatedMedians(commands, kRounds);
    if (medians[1] <= 0) {
        state.SkipWithError("our produce failed");
        return;
    }
    state.counters["cores"] = cores;
    state.counters["seconds"] = seconds;
    state.counters["hardware_row"] = hardwareRow; // 0: no render node on this machine
    rfbench::ReportAgainstFirst(state, medians, names);
}
BENCHMARK(ProduceTwoTrackTimeline)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
