// Whole-page decodes of 24-megapixel pictures through the image plug-in host and our modules,
// beside `vips avg` reading the same files, and the RAW module's sensor unpack of a
// 24-megapixel DNG beside LibRaw's `dcraw_emu` in document mode (no demosaic).
//
// Matched work: the files are the tests' synthetic picture (6000 x 4000) written by the same
// libraries the modules read with; both sides run as whole processes (ours is
// plugin_decode_still, which also scans the folder), alternated, five runs each, pinned to the
// same two cores; medians, reported as our speed over the peer's (above 1 is faster).
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"
#include "tests/plugins/modules/Fixtures.h"
#include "tests/support/TestDng.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const rfbench::StatedContext
    kStated("still decode",
            "`vips avg` reading the same files; LibRaw's dcraw_emu in document mode (no demosaic)",
            "6000x4000 pictures in every format, a 24-megapixel DNG; whole processes alternated, "
            "pinned to the same 2 cores, 5 runs, medians");

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kCores = 2;
constexpr int kRounds = 5;

struct BenchFolder {
    std::string path;
    BenchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "rf-plugin-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        path = pattern;
        // The host keeps its settings there, not in the user's.
        setenv("QOR_REGISTRY_PATH", (path + "/registry.sqlite3").c_str(), 1);
    }
    ~BenchFolder() {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

const BenchFolder& Folder() {
    static const BenchFolder folder;
    return folder;
}

std::string Written(const std::string& name, Bytes (*write)()) {
    const std::string path = Folder().path + "/" + name;
    if (!std::filesystem::exists(path))
        WriteFile(path, write());
    return path;
}

void Compare(benchmark::State& state, const std::string& file, const std::vector<std::string>& peer,
             const char* peerName) {
    if (Folder().path.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const int cores = rfbench::PinToFirstCores(kCores);
    const std::string plugIns = rfbench::ProgramFolder() + "/../bin/PlugIns";
    std::vector<double> medians;
    for (auto _ : state)
        medians = rfbench::AlternatedMedians(
            {{rfbench::ProgramFolder() + "/plugin_decode_still", plugIns, file}, peer}, kRounds);
    if (medians[0] <= 0) {
        state.SkipWithError("our decode failed");
        return;
    }
    state.counters["cores"] = cores;
    state.counters["ours_s"] = medians[0];
    if (medians[1] > 0) {
        state.counters["peer_s"] = medians[1];
        state.counters["speed_vs_peer"] = medians[1] / medians[0];
        state.SetLabel(std::string("beside ") + peerName);
    } else {
        state.SetLabel(std::string(peerName) + " not installed or failed: no comparison");
    }
}

void VipsAvg(benchmark::State& state, const std::string& file) {
    Compare(state, file, {"vips", "avg", file}, "vips avg");
}

void Jpeg(benchmark::State& state) {
    VipsAvg(state,
            Written("big.jpg", [] { return WriteJpeg(kWidth, kHeight, false, false, 0, 90); }));
}
void Png(benchmark::State& state) {
    VipsAvg(state, Written("big.png", [] { return WritePng(kWidth, kHeight, 2, 8, false); }));
}
void Tiff(benchmark::State& state) {
    VipsAvg(state, Written("big.tif", [] {
                return WriteTiff({{kWidth, kHeight, 2, 8, false, false, false, false, 5}});
            }));
}
void Webp(benchmark::State& state) {
    VipsAvg(state, Written("big.webp", [] { return WriteWebp(kWidth, kHeight, false, false); }));
}
void Heic(benchmark::State& state) {
    VipsAvg(state, Written("big.heic", [] { return WriteHeic({{kWidth, kHeight}}); }));
}
void RawUnpack(benchmark::State& state) {
    const std::string file = Written("big.dng", [] {
        testdng::Shot shot;
        shot.width = kWidth;
        shot.height = kHeight;
        return testdng::WriteDng(shot);
    });
    Compare(state, file, {"dcraw_emu", "-D", "-4", "-Z", "-", file}, "dcraw_emu -D");
}

BENCHMARK(Jpeg)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(Png)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(Tiff)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(Webp)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(Heic)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(RawUnpack)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
