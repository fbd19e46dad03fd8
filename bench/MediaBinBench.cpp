// The media bin filled with five thousand files until every thumbnail is in, beside the peer
// tools making the same pictures: ffmpeg the first-frame thumbnails of the clips (120 x 68),
// vipsthumbnail the thumbnails of the stills (within 120 x 70).
//
// Matched work: 1000 H.264 clips (640 x 360, 1 s, with sound), 1000 AAC sound files and 3000
// PNG stills (1280 x 720), each a file of its own (hard links of one file of each kind). Ours is
// media_bin_import: the bin in its thumbnail view (offscreen) imports all of them and serves its
// messages until the probe worker has loaded every item; ours also reads the sound files, which
// the peers leave alone. ffmpeg runs on batches of 50 clips per process, vipsthumbnail on
// batches of 500 stills, one batch after the other. Both sides are whole processes, one run
// each (the bin takes minutes), pinned to the same two cores. Also reported: the longest turn of
// the bin's message loop while it imports, probes, scrolls, selects all and re-sorts.
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"
#include "tests/engine/TestMediaWriter.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

const rfbench::StatedContext kStated("media bin",
                                     "ffmpeg (first-frame thumbnails, batches of 50) and "
                                     "vipsthumbnail (batches of 500) as whole processes",
                                     "1000 640x360 H.264 clips, 1000 AAC files, 3000 1280x720 "
                                     "PNGs; pinned to the same 2 cores, one run each");

constexpr int kClips = 1000;
constexpr int kSounds = 1000;
constexpr int kStills = 3000;
constexpr int kCores = 2;
constexpr int kRounds = 1;

struct Files {
    std::string folder;  // the bin's files
    std::string scratch; // the peers' pictures
    std::vector<std::string> clips, stills;
    std::string reason;
    bool ok = false;

    Files() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "rf-media-bin-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            reason = "no scratch folder";
            return;
        }
        scratch = pattern;
        folder = scratch + "/bin";
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(scratch + "/out");
        rf::testmedia::MediaSpec clip;
        clip.width = 640;
        clip.height = 360;
        clip.frameCount = 30;
        rf::testmedia::MediaSpec sound = clip;
        sound.withVideo = false;
        const std::string clipFile = scratch + "/clip.mp4", soundFile = scratch + "/sound.m4a",
                          stillFile = scratch + "/still.png";
        if (!rf::testmedia::WriteMedia(clipFile, clip, &reason) ||
            !rf::testmedia::WriteMedia(soundFile, sound, &reason))
            return;
        if (rfbench::TimeProcess({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                                  "testsrc2=size=1280x720", "-frames:v", "1", stillFile}) <= 0) {
            reason = "ffmpeg cannot make the still";
            return;
        }
        const auto link = [&](const std::string& from, const char* stem, int i, const char* ext) {
            const std::string to = folder + "/" + stem + std::to_string(10000 + i) + ext;
            std::error_code error;
            std::filesystem::create_hard_link(from, to, error);
            if (error)
                std::filesystem::copy_file(from, to, error);
            return to;
        };
        for (int i = 0; i < kClips; ++i)
            clips.push_back(link(clipFile, "clip", i, ".mp4"));
        for (int i = 0; i < kSounds; ++i)
            link(soundFile, "sound", i, ".m4a");
        for (int i = 0; i < kStills; ++i)
            stills.push_back(link(stillFile, "still", i, ".png"));
        ok = true;
    }
    ~Files() {
        std::error_code ignored;
        if (!scratch.empty())
            std::filesystem::remove_all(scratch, ignored);
    }
};

// The peers' side as one process: a small driver would add its own start-up, so the batches
// run from here, one after the other, and their times add up.
double PeerSeconds(const Files& files) {
    double total = 0;
    for (std::size_t first = 0; first < files.clips.size(); first += 50) {
        std::vector<std::string> args = {"ffmpeg", "-nostdin", "-y", "-v", "quiet"};
        const std::size_t last = std::min(files.clips.size(), first + 50);
        for (std::size_t i = first; i < last; ++i) {
            args.push_back("-i");
            args.push_back(files.clips[i]);
        }
        for (std::size_t i = first; i < last; ++i) {
            const std::string n = std::to_string(i - first);
            for (const std::string& a :
                 {std::string("-map"), n + ":v", std::string("-frames:v"), std::string("1"),
                  std::string("-vf"), std::string("scale=120:68"),
                  files.scratch + "/out/c" + std::to_string(i) + ".bmp"})
                args.push_back(a);
        }
        const double t = rfbench::TimeProcess(args);
        if (t <= 0)
            return 0;
        total += t;
    }
    for (std::size_t first = 0; first < files.stills.size(); first += 500) {
        std::vector<std::string> args = {"vipsthumbnail", "--size", "120x70", "-o",
                                         files.scratch + "/out/%s.png"};
        const std::size_t last = std::min(files.stills.size(), first + 500);
        for (std::size_t i = first; i < last; ++i)
            args.push_back(files.stills[i]);
        const double t = rfbench::TimeProcess(args);
        if (t <= 0)
            return 0;
        total += t;
    }
    return total;
}

void MediaBinFiveThousandItems(benchmark::State& state) {
    const Files files;
    if (!files.ok) {
        state.SkipWithError(("no test files: " + files.reason).c_str());
        return;
    }
    const int cores = rfbench::PinToFirstCores(kCores);
    const std::string report = files.scratch + "/report.txt";
    const std::vector<std::string> ours = {rfbench::ProgramFolder() + "/media_bin_import",
                                           files.folder, report};
    std::vector<double> oursTimes, peerTimes;
    for (auto _ : state)
        for (int r = 0; r < kRounds; ++r) {
            oursTimes.push_back(rfbench::TimeProcess(ours));
            peerTimes.push_back(PeerSeconds(files));
        }
    for (double t : oursTimes)
        if (t <= 0) {
            state.SkipWithError("our import failed");
            return;
        }
    const double mine = rfbench::Median(oursTimes);
    state.counters["cores"] = cores;
    state.counters["ours_s"] = mine;
    int count = 0, loaded = 0;
    double importTurn = 0, probing = 0, scrolling = 0, selecting = 0, sorting = 0;
    std::ifstream(report) >> count >> loaded >> importTurn >> probing >> scrolling >> selecting >>
        sorting;
    state.counters["items"] = count;
    state.counters["longest_turn_import_ms"] = importTurn;
    state.counters["longest_turn_probing_ms"] = probing;
    state.counters["longest_turn_scroll_ms"] = scrolling;
    state.counters["longest_turn_select_all_ms"] = selecting;
    state.counters["longest_turn_sort_ms"] = sorting;
    bool peersOk = true;
    for (double t : peerTimes)
        peersOk = peersOk && t > 0;
    if (peersOk) {
        const double theirs = rfbench::Median(peerTimes);
        state.counters["peers_s"] = theirs;
        // Our time over the peers': below 1 is faster.
        state.counters["ours_over_peers"] = mine / theirs;
    } else {
        state.SetLabel("ffmpeg or vipsthumbnail missing: no comparison");
    }
}
BENCHMARK(MediaBinFiveThousandItems)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
