// Rendering a 60-second 1920 x 1080 two-track timeline with a 4-second cross-fade in the
// middle and the sound of both clips mixed, ours beside melt rendering the same timeline and
// ffmpeg's xfade filter graph, each as a ratio to the pure transcode of the same frames.
//
// Matched work: two different 32-second clips with sound (testsrc2 and a hue-turned testsrc2,
// tones of 440 and 660 Hz); every side encodes libx264 veryfast at 8 Mbit/s with a key frame
// every 60 frames and AAC at 128 kbit/s, 44100 Hz stereo; melt keeps 30 frames per second
// (-profile atsc_1080p_30) and renders on as many threads as there are cores; every side runs
// as a whole process (ours is engine_render_timeline), alternated, three runs each, pinned to
// the same two cores; medians. The pure transcode decodes both clips and encodes 60 s with the
// same settings, with no compositing (ffmpeg's concat).
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const rfbench::StatedContext
    kStated("render",
            "melt rendering the same timeline, ffmpeg's xfade graph; the ffmpeg transcode (concat) "
            "as the reference",
            "60 s 1920x1080 two-track timeline, 4 s cross-fade, sound mixed; libx264 veryfast 8 "
            "Mbit/s, key frame every 60, AAC 128 kbit/s 44100 Hz stereo on every side; whole "
            "processes alternated, pinned to the same 2 cores, 3 runs, medians");

constexpr int kCores = 2;
constexpr int kRounds = 3;

const std::vector<std::string> kEncode = {"-c:v", "libx264", "-preset", "veryfast", "-b:v", "8M",
                                          "-g",   "60",      "-c:a",    "aac",      "-b:a", "128k",
                                          "-ar",  "44100",   "-ac",     "2"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The two clips, made once per run by ffmpeg in a folder of their own, removed at the end.
struct Clips {
    std::string folder, a, b;
    Clips() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "rf-engine-render-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        const auto make = [&](const std::string& picture, int hz, const std::string& path) {
            return rfbench::TimeProcess(Join(
                       {"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i", picture,
                        "-f", "lavfi", "-i",
                        "sine=frequency=" + std::to_string(hz) + ":sample_rate=44100:duration=32",
                        "-pix_fmt", "yuv420p", "-shortest"},
                       Join(kEncode, {path}))) > 0;
        };
        if (make("testsrc2=size=1920x1080:rate=30:duration=32", 440, folder + "/a.mp4") &&
            make("testsrc2=size=1920x1080:rate=30:duration=32,hue=h=120", 660, folder + "/b.mp4")) {
            a = folder + "/a.mp4";
            b = folder + "/b.mp4";
        }
    }
    ~Clips() {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
};

void RenderCrossFadeTimeline(benchmark::State& state) {
    static const Clips clips;
    if (clips.a.empty()) {
        state.SkipWithError("no source clips: ffmpeg is needed to make them");
        return;
    }
    const int cores = rfbench::PinToFirstCores(kCores);
    const std::string& a = clips.a;
    const std::string& b = clips.b;
    const std::string out = clips.folder + "/out-";
    const std::vector<std::vector<std::string>> commands = {
        // the pure transcode of the same frames
        Join({"ffmpeg", "-nostdin", "-y", "-v", "quiet", "-i", a, "-i", b, "-filter_complex",
              "[0:v][0:a][1:v][1:a]concat=n=2:v=1:a=1[v][a]", "-map", "[v]", "-map", "[a]", "-t",
              "60"},
             Join(kEncode, {out + "transcode.mp4"})),
        {rfbench::ProgramFolder() + "/engine_render_timeline", a, b, out + "ours.mp4"},
        Join({"ffmpeg", "-nostdin", "-y", "-v", "quiet", "-i", a, "-i", b, "-filter_complex",
              "[0:v][1:v]xfade=transition=fade:duration=4:offset=28,format=yuv420p[v];"
              "[0:a][1:a]acrossfade=d=4[a]",
              "-map", "[v]", "-map", "[a]"},
             Join(kEncode, {out + "ffmpeg.mp4"})),
        {"melt",
         "-quiet",
         "-profile",
         "atsc_1080p_30",
         a,
         "in=0",
         "out=959",
         b,
         "in=0",
         "out=959",
         "-mix",
         "120",
         "-mixer",
         "luma",
         "-mixer",
         "mix:-1",
         "-consumer",
         "avformat:" + out + "melt.mp4",
         "vcodec=libx264",
         "preset=veryfast",
         "vb=8M",
         "g=60",
         "acodec=aac",
         "ab=128k",
         "ar=44100",
         "channels=2",
         "real_time=-" + std::to_string(cores),
         "threads=" + std::to_string(cores)},
    };
    std::vector<double> medians;
    for (auto _ : state)
        medians = rfbench::AlternatedMedians(commands, kRounds);
    if (medians[1] <= 0) {
        state.SkipWithError("our render failed");
        return;
    }
    state.counters["cores"] = cores;
    rfbench::ReportAgainstFirst(state, medians, {"transcode", "ours", "ffmpeg_xfade", "melt"});
}

BENCHMARK(RenderCrossFadeTimeline)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
