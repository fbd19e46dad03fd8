// Our image conversions, premultiply and resize beside libvips, both in this process.
//
// What is matched, so that the ratio measures the code and nothing else:
//  - the same bytes: vips reads our source image's own pixels (no copy, no file);
//  - the same bands and depth in and out: 8 bits a sample, 3 or 4 bands (vips' premultiply
//    works in float, so its result is cast back to 8 bits as ours is);
//  - the same thread count: our pool's limit and vips_concurrency_set, 1, 2 and every usable
//    core;
//  - vips' operation cache off, so no run reuses an earlier one's result;
//  - vips' result forced: every pixel is written into a new block, as ours writes a new image,
//    so vips' laziness hides no work; both targets come from our pixel allocator, so that
//    neither side gains by how its memory is mapped;
//  - resize: vips_reduce with the same kernel and reduction (no box pre-shrink, gap 0), and
//    vips_resize with its defaults as a second row;
//  - each figure is the median of alternated runs (ours, vips, ours, ...), so a change in the
//    machine's load touches both sides alike.
//
// Usage: bench_imaging_vips [rounds]   (7 by default)
#include "FilterPeers.h"
#include "imaging/AlphaUtilities.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/ImageGeometry.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelMemory.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>
#include <vips/vips.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kReduction = 4;
constexpr int kLinear = 1; // our resampling methods
constexpr int kCubic = 5;

// Every byte noise, alpha included, so that premultiply has no opaque blocks to copy.
CDIBPtr Noise(int bits, std::uint32_t seed) {
    return rfbench::NoiseImage(kWidth, kHeight, bits, seed);
}

using rfbench::VipsImages;

// One vips run: builds the pipeline from the source and forces it.
using VipsRun = std::function<bool(VipsImage* source)>;

// The operations set side by side.
struct Row {
    const char* name;
    const CDIBPtr* source;
    int bands; // of the source, as vips sees it
    std::function<bool(const CDIBPtr&)> ours;
    VipsRun vips;
};

// Median seconds of ours and of vips, alternated; 0 for a side that failed.
std::pair<double, double> Measure(const Row& row, VipsImage* source, int rounds) {
    const std::vector<double> medians = rfbench::AlternatedInProcess(
        {[&] { return row.ours(*row.source); }, [&] { return row.vips(source); }}, rounds);
    if (medians[0] <= 0 || medians[1] <= 0) {
        std::fprintf(stderr, "%s: %s\n", row.name, vips_error_buffer());
        vips_error_clear();
    }
    return {medians[0], medians[1]};
}

bool Resized(const CDIBPtr& source, int method) {
    const SIZE target{kWidth / kReduction, kHeight / kReduction};
    return bool(ResampleDIB(source, target, method, nullptr, nullptr));
}

bool VipsReduce(VipsImage* source, VipsKernel kernel) {
    VipsImages images;
    VipsImage** out = images.Next();
    return vips_reduce(source, out, double(kReduction), double(kReduction), "kernel", kernel, "gap",
                       0.0, nullptr) == 0 &&
           rfbench::ForceVips(*out);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (!rfbench::StartVips(argv[0]))
        return 1;
    rfbench::ImagingFactory factory;
    const CDIBPtr bgr = Noise(24, 1);
    const CDIBPtr bgra = Noise(32, 2);
    if (!bgr || !bgra || bgra->GetPixelFormat() != PF_BGRA32) {
        std::fprintf(stderr, "the source images could not be made\n");
        return 1;
    }

    const std::vector<Row> rows = {
        {"BGR24 to BGRA32", &bgr, 3,
         [](const CDIBPtr& s) { return bool(ConvertDIB(s, PF_BGRA32)); },
         [](VipsImage* s) {
             VipsImages images;
             VipsImage** out = images.Next();
             return vips_bandjoin_const1(s, out, 255.0, nullptr) == 0 && rfbench::ForceVips(*out);
         }},
        {"BGRA32 to BGR24", &bgra, 4,
         [](const CDIBPtr& s) { return bool(ConvertDIB(s, PF_BGR24)); },
         [](VipsImage* s) {
             VipsImages images;
             VipsImage** out = images.Next();
             return vips_extract_band(s, out, 0, "n", 3, nullptr) == 0 && rfbench::ForceVips(*out);
         }},
        {"premultiply BGRA32", &bgra, 4, [](const CDIBPtr& s) { return bool(PremultiplyDIB(s)); },
         [](VipsImage* s) {
             VipsImages images;
             VipsImage** multiplied = images.Next();
             VipsImage** out = images.Next();
             return vips_premultiply(s, multiplied, nullptr) == 0 &&
                    vips_cast_uchar(*multiplied, out, nullptr) == 0 && rfbench::ForceVips(*out);
         }},
        {"resize 1/4 linear : reduce linear", &bgr, 3,
         [](const CDIBPtr& s) { return Resized(s, kLinear); },
         [](VipsImage* s) { return VipsReduce(s, VIPS_KERNEL_LINEAR); }},
        {"resize 1/4 cubic : reduce cubic", &bgr, 3,
         [](const CDIBPtr& s) { return Resized(s, kCubic); },
         [](VipsImage* s) { return VipsReduce(s, VIPS_KERNEL_CUBIC); }},
        // Over an image in memory vips_resize (shrink, then reduce) takes several times what it
        // takes over a mapped .v file; this row is what a caller with pixels in memory gets.
        {"resize 1/4 cubic : resize default", &bgr, 3,
         [](const CDIBPtr& s) { return Resized(s, kCubic); },
         [](VipsImage* s) {
             VipsImages images;
             VipsImage** out = images.Next();
             return vips_resize(s, out, 1.0 / kReduction, nullptr) == 0 && rfbench::ForceVips(*out);
         }},
    };

    const std::vector<int> threadCounts = rfbench::ThreadCounts();
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("%d x %d, 8-bit samples, median of %d alternated runs, load %.1f %.1f %.1f; "
                "ratio = ours / vips (below 1: ours is faster)\n",
                kWidth, kHeight, rounds, load[0], load[1], load[2]);
    std::printf("%-36s %7s %9s %9s %7s\n", "operation (ours : vips)", "threads", "ours ms",
                "vips ms", "ratio");
    int failures = 0;
    for (const Row& row : rows) {
        VipsImage* source = rfbench::WrapForVips(*row.source, row.bands);
        if (!source) {
            std::fprintf(stderr, "%s: the source's rows are padded\n", row.name);
            ++failures;
            continue;
        }
        for (const int threads : threadCounts) {
            rfbench::SetVipsAndOurThreads(threads);
            const auto [ours, theirs] = Measure(row, source, rounds);
            if (ours <= 0 || theirs <= 0) {
                std::printf("%-36s %7d %9s %9s %7s\n", row.name, threads, ours > 0 ? "" : "failed",
                            theirs > 0 ? "" : "failed", "");
                ++failures;
                continue;
            }
            std::printf("%-36s %7d %9.1f %9.1f %7.2f\n", row.name, threads, ours * 1e3,
                        theirs * 1e3, ours / theirs);
            std::fflush(stdout);
        }
        g_object_unref(source);
    }
    rfpar::SetThreadLimit(0);
    vips_shutdown();
    return failures ? 1 : 0;
}
