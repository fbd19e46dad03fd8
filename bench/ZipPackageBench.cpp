// Packing and unpacking a project package of 200 MB of media, ours beside Info-ZIP's zip and
// unzip doing the same work.
//
// Matched work: four 50 MB media files of incompressible bytes (as encoded video is) and a
// 2 MB project text. Both packers store the media and deflate the project at the default level
// (zip -n .mp4 keeps the media stored; -j writes bare names, as our layout does); a second
// comparison lets zip deflate everything, as it does unless told. Both unpackers write every
// entry into the same existing folder, replacing what is there. Whole processes (ours is
// zip_package), alternated, five runs each, pinned to the same core; medians. zip writes its
// archive to its output (/dev/null), which spares it the file that ours writes.
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

const rfbench::StatedContext
    kStated("zip package", "Info-ZIP zip and unzip as whole processes",
            "200 MB of incompressible media stored and a 2 MB project deflated at the default "
            "level (zip -n .mp4 -j), and zip deflating everything; alternated, pinned to the same "
            "core, 5 runs, medians");

constexpr int kMediaFiles = 4;
constexpr std::size_t kMediaBytes = 50u << 20;
constexpr int kRounds = 5;
constexpr double kTotalMegabytes = kMediaFiles * 50.0 + 2.0;

struct Package {
    std::string folder;
    std::vector<std::string> files;
    std::string archive;
};

std::string BenchFolder() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/rf-zip-bench";
}

const Package& Files() {
    static const Package package = [] {
        Package made;
        made.folder = BenchFolder();
        std::filesystem::create_directories(made.folder + "/media");
        std::mt19937_64 random(2024);
        std::vector<std::uint64_t> block(kMediaBytes / sizeof(std::uint64_t));
        for (int i = 0; i < kMediaFiles; ++i) {
            const std::string path = made.folder + "/media/clip" + std::to_string(i) + ".mp4";
            for (auto& word : block)
                word = random();
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(block.data()),
                       static_cast<std::streamsize>(kMediaBytes));
            made.files.push_back(path);
        }
        const std::string project = made.folder + "/media/Trip.rfpjx";
        std::ofstream text(project, std::ios::binary);
        for (int i = 0; text.tellp() < (2 << 20); ++i)
            text << "      {\r\n         \"_type\" : \"VIDEO\",\r\n         \"id\" : " << i
                 << ",\r\n         \"internalbegintimestamp\" : " << i * 30 << "\r\n      },\r\n";
        made.files.push_back(project);
        made.archive = made.folder + "/ours.zip";
        return made;
    }();
    return package;
}

std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

void PackPackage(benchmark::State& state) {
    const Package& package = Files();
    const int cores = rfbench::PinToFirstCores(1);
    std::vector<double> medians;
    for (auto _ : state) {
        // zip would add to an archive left by its previous run, so it writes a fresh one to its
        // output, which goes to /dev/null: it is spared writing the file, which we are not.
        medians = rfbench::AlternatedMedians(
            {With({rfbench::ProgramFolder() + "/zip_package", "pack", package.archive},
                  package.files),
             With({"zip", "-q", "-j", "-n", ".mp4", "-"}, package.files),
             With({"zip", "-q", "-j", "-"}, package.files)},
            kRounds);
    }
    if (medians[0] <= 0) {
        state.SkipWithError("our pack failed");
        return;
    }
    state.counters["cores"] = cores;
    state.counters["ours_MB_per_s"] = kTotalMegabytes / medians[0];
    if (medians[1] > 0) {
        // Their time over ours: above 1 is faster.
        state.counters["speed_vs_zip_stored"] = medians[1] / medians[0];
        state.counters["speed_vs_zip_default"] = medians[2] / medians[0];
    } else {
        state.SetLabel("zip not installed: no comparison");
    }
}
BENCHMARK(PackPackage)->Unit(benchmark::kSecond)->Iterations(1);

void UnpackPackage(benchmark::State& state) {
    const Package& package = Files();
    const int cores = rfbench::PinToFirstCores(1);
    if (rfbench::TimeProcess(With(
            {rfbench::ProgramFolder() + "/zip_package", "pack", package.archive}, package.files)) <=
        0) {
        state.SkipWithError("our pack failed");
        return;
    }
    const std::string ours = package.folder + "/unpacked-ours";
    const std::string theirs = package.folder + "/unpacked-unzip";
    std::filesystem::create_directories(ours);
    std::filesystem::create_directories(theirs);
    std::vector<double> medians;
    for (auto _ : state)
        medians = rfbench::AlternatedMedians(
            {{rfbench::ProgramFolder() + "/zip_package", "unpack", package.archive, ours},
             {"unzip", "-q", "-o", package.archive, "-d", theirs}},
            kRounds);
    if (medians[0] <= 0) {
        state.SkipWithError("our unpack failed");
        return;
    }
    state.counters["cores"] = cores;
    state.counters["ours_MB_per_s"] = kTotalMegabytes / medians[0];
    if (medians[1] > 0)
        state.counters["speed_vs_unzip"] = medians[1] / medians[0];
    else
        state.SetLabel("unzip not installed: no comparison");
}
BENCHMARK(UnpackPackage)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
