// A large JPEG loaded into an image buffer through the picture-file helpers (the still-image
// test, the still-image source and our JPEG module), beside libvips loading the same file into
// memory, both in this process.
//
// What is matched, so that the ratio measures the load and nothing else:
//  - the same file: a 6000 x 4000 photo-like JPEG (quality 90) that this program writes with
//    libjpeg before it measures;
//  - the same result: every pixel decoded at full size into one block of 8-bit BGR or RGB
//    samples (vips_image_copy_memory forces the whole decode, as our load does);
//  - the same thread count: one (our module decodes on the calling thread; vips' concurrency
//    is set to 1), all on the same core;
//  - vips' operation and file caches off, so no run reuses an earlier one's result; the plug-in
//    host is started and has scanned its folder before the first timed run, as in the program;
//  - each figure is the median of alternated runs (ours, vips, ours, ...).
//
// Usage: bench_still_load_vips [rounds]   (7 by default)
#include "PeerRun.h"
#include "bench/Stated.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"
#include "settings/ImageFileHelpers.h"
#include "tests/plugins/modules/Fixtures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <vips/vips.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "rf-still-load-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

bool StartPlugInHost() {
    PlugInHostParams params;
    params.companyName = L"Qor Systems";
    params.productName = L"Kestra Reelforge 4";
    params.quiet = 1;
    static int resources = 0;
    params.resourceModule = reinterpret_cast<HINSTANCE>(&resources);
    CPlugInManager& manager = GetPlugInManager();
    manager.Init(params, 0);
    manager.AddFolder(Utf8ToWide(rfbench::ProgramFolder() + "/../bin/PlugIns").c_str());
    manager.Scan(kDecoderKind);
    return manager.GetFormatIdForExtension(L"x.jpg") != kNoFormat;
}

double Seconds(const std::function<bool()>& run) {
    const auto start = std::chrono::steady_clock::now();
    if (!run())
        return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated(
        "still load",
        "libvips loading the same JPEG into memory in this process (caches off, decode forced)",
        "6000x4000 JPEG quality 90; one thread on one core on both sides; medians of 7 alternated "
        "rounds");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const ScratchFolder folder;
    if (folder.path.empty()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    // The plug-in host keeps its settings there, not in the user's.
    setenv("QOR_REGISTRY_PATH", (folder.path + "/registry.sqlite3").c_str(), 1);
    if (VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "vips does not start: %s\n", vips_error_buffer());
        return 1;
    }
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_cache_set_max_files(0);
    vips_concurrency_set(1);
    const int cores = rfbench::PinToFirstCores(1);

    CreateDIBFactory();
    if (!StartPlugInHost()) {
        std::fprintf(stderr, "no JPEG plug-in in %s/../bin/PlugIns\n",
                     rfbench::ProgramFolder().c_str());
        return 1;
    }
    const std::string file = folder.path + "/big.jpg";
    WriteFile(file, WriteJpeg(kWidth, kHeight, false, false, 0, 90));
    const std::wstring widePath = Utf8ToWide(file);

    int ourBits = 0;
    const std::function<bool()> ours = [&] {
        CDIBPtr picture;
        if (!LoadStillImageFile(widePath.c_str(), picture))
            return false;
        ourBits = picture->GetBitCount();
        return picture->GetWidth() == kWidth && picture->GetHeight() == kHeight;
    };
    int vipsBands = 0;
    const std::function<bool()> theirs = [&] {
        VipsImage* image = vips_image_new_from_file(file.c_str(), nullptr);
        if (!image)
            return false;
        VipsImage* memory = vips_image_copy_memory(image);
        g_object_unref(image);
        if (!memory)
            return false;
        vipsBands = memory->Bands;
        const bool whole = memory->Xsize == kWidth && memory->Ysize == kHeight;
        g_object_unref(memory);
        return whole;
    };

    // One untimed run each: the code is paged in and the file is in the page cache.
    if (!ours() || !theirs()) {
        std::fprintf(stderr, "a side failed: %s\n", vips_error_buffer());
        return 1;
    }
    std::vector<double> mine, vipsTimes;
    for (int r = 0; r < rounds; ++r) {
        mine.push_back(Seconds(ours));
        vipsTimes.push_back(Seconds(theirs));
    }
    for (const double t : mine)
        if (t <= 0)
            return std::fprintf(stderr, "our load failed\n"), 1;
    for (const double t : vipsTimes)
        if (t <= 0)
            return std::fprintf(stderr, "vips failed: %s\n", vips_error_buffer()), 1;
    const double a = rfbench::Median(mine);
    const double b = rfbench::Median(vipsTimes);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("JPEG %d x %d into memory, %d core(s), one thread each, median of %d alternated "
                "runs, load %.1f %.1f %.1f\n",
                kWidth, kHeight, cores, rounds, load[0], load[1], load[2]);
    std::printf("ours (LoadStillImageFile -> CDIB, %d bits): %8.1f ms\n", ourBits, a * 1e3);
    std::printf("vips (new_from_file + copy_memory, %d bands): %8.1f ms\n", vipsBands, b * 1e3);
    std::printf("ratio ours / vips: %.2f (below 1: ours is faster)\n", a / b);
    vips_shutdown();
    return 0;
}
