// Our image conversions, premultiply, resize and composite beside libvips, both in this process.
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
//  - resize (CResample through ResampleDIB, output allocation included): Lanczos3 reductions
//    6000 x 4000 -> 1500 x 1000 beside vips_reduce with lanczos3 (no box pre-shrink, gap 0) and
//    vips_resize with lanczos3, enlargements x 2 (3000 x 2000 -> 6000 x 4000) beside
//    vips_resize with lanczos3, at 24, 32 and 64 bits (vips: 3 or 4 uchar or ushort bands);
//    Mitchell and triangle beside vips' mitchell and linear, nearest neighbour on 8-bit gray
//    beside vips' nearest, the drawing engine's high-quality cubic (method 9, 32 bits) beside
//    vips' cubic; GraphicsMagick's Lanczos ResizeImage as a second peer of the 24-bit rows;
//  - composite (CompositeDIB into a copy of the bottom image, the copy included) with the
//    multiply, screen and overlay blends of two opaque 24-bit images beside vips_composite2
//    with the same blend, cast back to 8 bits;
//  - each figure is the median of alternated runs (ours, vips, ours, ...), so a change in the
//    machine's load touches both sides alike.
//
// Usage: bench_imaging_vips [rounds [name part]]   (7 rounds by default; the rows whose name
// holds the part, "GM" for GraphicsMagick's, every row without one)
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "effects/FilterGpuRunner.h"
#include "imaging/AlphaUtilities.h"
#include "imaging/BlendModes.h"
#include "imaging/Composite.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/ImageGeometry.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelMemory.h"
#include "imaging/VectorRows.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>
#include <vips/vips.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kReduction = 4;
// Our resampling methods.
constexpr int kTriangle = 1;
constexpr int kLanczos3 = 5;
constexpr int kMitchell = 6;
constexpr int kNearest = 8;
constexpr int kDrawnCubic = 9;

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
    const char* peer;
};

// Our image's pixels as vips bands of 8 or 16 bits, read in place; null when rows are padded.
VipsImage* Wrap(const CDIBPtr& dib, int bands) {
    if (dib->GetBitCount() != 64)
        return rfbench::WrapForVips(dib, bands);
    const std::size_t bytes = std::size_t(dib->GetWidth()) * dib->GetHeight() * 8;
    if (dib->GetImageSize() != bytes)
        return nullptr;
    return vips_image_new_from_memory(dib->GetBits(), bytes, dib->GetWidth(), dib->GetHeight(), 4,
                                      VIPS_FORMAT_USHORT);
}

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

std::function<bool(const CDIBPtr&)> Resized(int method, double factor) {
    return [method, factor](const CDIBPtr& source) {
        const SIZE target{LONG(source->GetWidth() * factor), LONG(source->GetHeight() * factor)};
        return bool(ResampleDIB(source, target, method, nullptr, nullptr));
    };
}

VipsRun VipsReduce(VipsKernel kernel) {
    return [kernel](VipsImage* source) {
        VipsImages images;
        VipsImage** out = images.Next();
        return vips_reduce(source, out, double(kReduction), double(kReduction), "kernel", kernel,
                           "gap", 0.0, nullptr) == 0 &&
               rfbench::ForceVips(*out);
    };
}

VipsRun VipsResize(double factor, VipsKernel kernel) {
    return [factor, kernel](VipsImage* source) {
        VipsImages images;
        VipsImage** out = images.Next();
        return vips_resize(source, out, factor, "kernel", kernel, "gap", 0.0, nullptr) == 0 &&
               rfbench::ForceVips(*out);
    };
}

#if RF_BENCH_HAVE_GRAPHICSMAGICK
// GraphicsMagick's Lanczos resize of a copy of the 24-bit source made outside the timing.
void MeasureMagick(const char* name, const CDIBPtr& source, double factor, int method, int rounds) {
    rfbench::MagickImage copy(rfbench::MagickCopyOf(source));
    const unsigned long w = (unsigned long)(source->GetWidth() * factor);
    const unsigned long h = (unsigned long)(source->GetHeight() * factor);
    for (const int threads : rfbench::ThreadCounts()) {
        rfpar::SetThreadLimit(threads);
        SetMagickResourceLimit(ThreadsResource, threads);
        const std::vector<double> medians = rfbench::AlternatedInProcess(
            {[&] { return Resized(method, factor)(source); },
             [&] {
                 ExceptionInfo exception;
                 GetExceptionInfo(&exception);
                 Image* out = ResizeImage(copy.image, w, h, LanczosFilter, 1.0, &exception);
                 DestroyExceptionInfo(&exception);
                 if (out)
                     DestroyImage(out);
                 return out != nullptr;
             }},
            rounds);
        rfbench::PrintRatio(name, threads, medians[0], medians[1], "GM ResizeImage Lanczos");
    }
}
#endif

// Our composite of top over a copy of the bottom image with the blend.
std::function<bool(const CDIBPtr&)> Composited(const CDIBPtr& top, int blend) {
    return [top, blend](const CDIBPtr& bottom) {
        const CDIBPtr work = GetDIBFactory()->Duplicate(bottom);
        CompositeParams params;
        params.blendMode = blend;
        return work && CompositeDIB(work, CDIBPtr(), top, CDIBPtr(), params, nullptr, nullptr);
    };
}

VipsRun VipsComposite(VipsImage* const* top, VipsBlendMode mode) {
    return [top, mode](VipsImage* bottom) {
        VipsImages images;
        VipsImage** blended = images.Next();
        VipsImage** out = images.Next();
        return vips_composite2(bottom, *top, blended, mode, nullptr) == 0 &&
               vips_cast_uchar(*blended, out, nullptr) == 0 && rfbench::ForceVips(*out);
    };
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated(
        "imaging vs vips",
        "libvips in this process (conversions, premultiply, reduce/resize, composite2; cache off, "
        "results forced into new blocks); GraphicsMagick's Lanczos ResizeImage",
        "6000x4000, 8 bits a sample, 3 or 4 bands; vips_concurrency_set and our pool at 1, 2 and "
        "every core; medians of 7 alternated rounds");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (!rfbench::StartVips(argv[0]))
        return 1;
    rfbench::ImagingFactory factory;
    InstallFilterGpuRunner();
    const CDIBPtr bgr = Noise(24, 1);
    const CDIBPtr topBgr = Noise(24, 8);
    const CDIBPtr bgra = Noise(32, 2);
    const CDIBPtr rgba64 = Noise(64, 3);
    const CDIBPtr gray = Noise(8, 4);
    const CDIBPtr smallBgr = rfbench::NoiseImage(kWidth / 2, kHeight / 2, 24, 5);
    const CDIBPtr smallBgra = rfbench::NoiseImage(kWidth / 2, kHeight / 2, 32, 6);
    const CDIBPtr smallRgba64 = rfbench::NoiseImage(kWidth / 2, kHeight / 2, 64, 7);
    if (!bgr || !topBgr || !bgra || bgra->GetPixelFormat() != PF_BGRA32 || !rgba64 || !gray ||
        !smallBgr || !smallBgra || !smallRgba64) {
        std::fprintf(stderr, "the source images could not be made\n");
        return 1;
    }
    const double quarter = 1.0 / kReduction;
    VipsImage* const topVips = Wrap(topBgr, 3);
    if (!topVips) {
        std::fprintf(stderr, "the top image's rows are padded\n");
        return 1;
    }

    const std::vector<Row> rows = {
        {"BGR24 to BGRA32", &bgr, 3,
         [](const CDIBPtr& s) { return bool(ConvertDIB(s, PF_BGRA32)); },
         [](VipsImage* s) {
             VipsImages images;
             VipsImage** out = images.Next();
             return vips_bandjoin_const1(s, out, 255.0, nullptr) == 0 && rfbench::ForceVips(*out);
         },
         "vips_bandjoin_const1"},
        {"BGRA32 to BGR24", &bgra, 4,
         [](const CDIBPtr& s) { return bool(ConvertDIB(s, PF_BGR24)); },
         [](VipsImage* s) {
             VipsImages images;
             VipsImage** out = images.Next();
             return vips_extract_band(s, out, 0, "n", 3, nullptr) == 0 && rfbench::ForceVips(*out);
         },
         "vips_extract_band"},
        {"premultiply BGRA32", &bgra, 4, [](const CDIBPtr& s) { return bool(PremultiplyDIB(s)); },
         [](VipsImage* s) {
             VipsImages images;
             VipsImage** multiplied = images.Next();
             VipsImage** out = images.Next();
             return vips_premultiply(s, multiplied, nullptr) == 0 &&
                    vips_cast_uchar(*multiplied, out, nullptr) == 0 && rfbench::ForceVips(*out);
         },
         "vips_premultiply + cast"},
        {"Lanczos3 1/4, 24-bit", &bgr, 3, Resized(kLanczos3, quarter),
         VipsReduce(VIPS_KERNEL_LANCZOS3), "vips_reduce lanczos3"},
        {"Lanczos3 1/4, 24-bit", &bgr, 3, Resized(kLanczos3, quarter),
         VipsResize(quarter, VIPS_KERNEL_LANCZOS3), "vips_resize lanczos3"},
        {"Lanczos3 1/4, 32-bit", &bgra, 4, Resized(kLanczos3, quarter),
         VipsReduce(VIPS_KERNEL_LANCZOS3), "vips_reduce lanczos3"},
        {"Lanczos3 1/4, 64-bit", &rgba64, 4, Resized(kLanczos3, quarter),
         VipsReduce(VIPS_KERNEL_LANCZOS3), "vips_reduce lanczos3"},
        {"Lanczos3 x 2, 24-bit", &smallBgr, 3, Resized(kLanczos3, 2.0),
         VipsResize(2.0, VIPS_KERNEL_LANCZOS3), "vips_resize lanczos3"},
        {"Lanczos3 x 2, 32-bit", &smallBgra, 4, Resized(kLanczos3, 2.0),
         VipsResize(2.0, VIPS_KERNEL_LANCZOS3), "vips_resize lanczos3"},
        {"Lanczos3 x 2, 64-bit", &smallRgba64, 4, Resized(kLanczos3, 2.0),
         VipsResize(2.0, VIPS_KERNEL_LANCZOS3), "vips_resize lanczos3"},
        {"Mitchell 1/4, 24-bit", &bgr, 3, Resized(kMitchell, quarter),
         VipsReduce(VIPS_KERNEL_MITCHELL), "vips_reduce mitchell"},
        {"triangle 1/4, 24-bit", &bgr, 3, Resized(kTriangle, quarter),
         VipsReduce(VIPS_KERNEL_LINEAR), "vips_reduce linear"},
        {"nearest 1/4, 8-bit gray", &gray, 1, Resized(kNearest, quarter),
         VipsReduce(VIPS_KERNEL_NEAREST), "vips_reduce nearest"},
        {"drawn cubic 1/4, 32-bit", &bgra, 4, Resized(kDrawnCubic, quarter),
         VipsReduce(VIPS_KERNEL_CUBIC), "vips_reduce cubic"},
        {"composite multiply, 24-bit", &bgr, 3, Composited(topBgr, BLEND_MULTIPLY),
         VipsComposite(&topVips, VIPS_BLEND_MODE_MULTIPLY), "vips_composite2 multiply + cast"},
        {"composite screen, 24-bit", &bgr, 3, Composited(topBgr, BLEND_SCREEN),
         VipsComposite(&topVips, VIPS_BLEND_MODE_SCREEN), "vips_composite2 screen + cast"},
        {"composite overlay, 24-bit", &bgr, 3, Composited(topBgr, BLEND_OVERLAY),
         VipsComposite(&topVips, VIPS_BLEND_MODE_OVERLAY), "vips_composite2 overlay + cast"},
    };

    std::printf("conversion and resample rows: %s\n",
                rfrows::VectorFormsActive() ? "AVX2" : "general");
    const std::vector<int> threadCounts = rfbench::ThreadCounts();
    rfbench::PrintRatioHeader("6000 x 4000 sources (3000 x 2000 for x 2), noise", rounds);
    int failures = 0;
    const char* only = argc > 2 ? argv[2] : "";
    for (const Row& row : rows) {
        if (!std::strstr(row.name, only))
            continue;
        VipsImage* source = Wrap(*row.source, row.bands);
        if (!source) {
            std::fprintf(stderr, "%s: the source's rows are padded\n", row.name);
            ++failures;
            continue;
        }
        for (const int threads : threadCounts) {
            rfbench::SetVipsAndOurThreads(threads);
            const auto [ours, theirs] = Measure(row, source, rounds);
            failures += ours <= 0 || theirs <= 0;
            rfbench::PrintRatio(row.name, threads, ours, theirs, row.peer);
        }
        g_object_unref(source);
    }
#if RF_BENCH_HAVE_GRAPHICSMAGICK
    // The second peer's rows, with every row or under the part "GM".
    if (!*only || std::strcmp(only, "GM") == 0) {
        rfbench::StartGraphicsMagick(argv[0], rfpar::UsableCores());
        MeasureMagick("Lanczos3 1/4, 24-bit", bgr, quarter, kLanczos3, rounds);
        MeasureMagick("Lanczos3 x 2, 24-bit", smallBgr, 2.0, kLanczos3, rounds);
    }
#endif
    g_object_unref(topVips);
    SetFilterGpuRunner(nullptr);
    rfpar::SetThreadLimit(0);
    vips_shutdown();
    return failures ? 1 : 0;
}
