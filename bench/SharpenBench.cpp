// The unsharp mask beside libvips' vips_sharpen and GraphicsMagick's UnsharpMaskImage, all in
// this process on the same threads, on 6000 x 4000 images:
//  - 24-bit colour and 64-bit colour at radii 1 and 4, on 1, 2 and every core; our side runs
//    cold (ReleaseCache first: split, blur, correction, conversion back and the output), vips
//    and GraphicsMagick at the deviation of our blur (the tent's, half-width / sqrt 6);
//    GraphicsMagick takes the 24-bit images only (its copy of the pixels is made untimed);
//  - the 64-bit streaming path beside the plane path, in time and in peak memory above the
//    start of the run (the allocator's bytes in use less the kept pixel blocks, sampled);
//  - a second run with only the amount changed, which reuses the planes and the blurred luma.
// Usage: bench_sharpen [rounds] [paths]   (3 rounds by default; "paths": only the last two)
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "imaging/UnsharpMask.h"
#include "platform/win/KeptBlocks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <thread>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

double TentDeviation(float radius) {
    const float r = 0.75f * radius;
    return double(std::sqrt(r * r + 1.0f)) / std::sqrt(6.0);
}

// Memory in use: what the allocator has handed out (mapped blocks and the arenas' blocks in
// use), less the pixel blocks kept for reuse, which are out of the allocator but free. The
// allocator's own counts move at once; the resident size lags behind the workers' page faults.
double InUseMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return (double(info.hblkhd) + double(info.uordblks) - double(rfmem::KeptBytes())) /
           (1024.0 * 1024.0);
}

// Megabytes a run adds to the memory in use at its peak, sampled every half millisecond.
double PeakMegabytes(const std::function<bool()>& run) {
    const double before = InUseMegabytes();
    std::atomic<bool> done{false};
    double peak = before;
    std::thread monitor([&] {
        while (!done.load()) {
            peak = std::max(peak, InUseMegabytes());
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    run();
    done = true;
    monitor.join();
    return peak - before;
}

CDIBPtr Source(int bits) {
    return rfbench::NoiseImage(kWidth, kHeight, bits, 5);
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated("sharpen",
                         "libvips vips_sharpen and GraphicsMagick UnsharpMaskImage in this "
                         "process, at our blur's deviation",
                         "6000x4000 24- and 64-bit colour, radii 1 and 4; 1, 2 and every core on "
                         "both sides; medians of 3 rounds");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!rfbench::StartVips(argv[0]))
        return 1;
    rfbench::StartGraphicsMagick(argv[0], rfpar::UsableCores());
    rfbench::ImagingFactory factory;
    char subject[96];
    std::snprintf(subject, sizeof subject, "%d x %d unsharp mask", kWidth, kHeight);
    rfbench::PrintRatioHeader(subject, rounds);
    int failures = 0;
    const bool pathsOnly = argc > 2 && std::strcmp(argv[2], "paths") == 0;

    for (const int bits : {24, 64}) {
        if (pathsOnly)
            break;
        const CDIBPtr source = Source(bits);
        const int bands = bits / 8 / (bits == 64 ? 2 : 1);
        const std::size_t bytes = std::size_t(kWidth) * kHeight * std::size_t(bits / 8);
        if (!source || source->GetImageSize() != bytes) {
            std::fprintf(stderr, "%d bits: the source could not be made unpadded\n", bits);
            return 1;
        }
        VipsImage* vipsSource =
            vips_image_new_from_memory(source->GetBits(), bytes, kWidth, kHeight, bands,
                                       bits == 64 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
        vipsSource->Type = bits == 64 ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
        Image* magick = bits == 24 ? rfbench::MagickCopyOf(source) : nullptr;
        for (const float radius : {1.0f, 4.0f}) {
            const double sigma = TentDeviation(radius);
            for (const int threads : rfbench::ThreadCounts()) {
                rfbench::SetVipsAndOurThreads(threads);
                SetMagickResourceLimit(ThreadsResource, threads);
                CUnsharpMask filter;
                CUnsharpMaskParams params;
                params.radius = radius;
                std::vector<std::function<bool()>> sides = {
                    [&] {
                        filter.ReleaseCache();
                        return bool(filter.Run(source, params));
                    },
                    [&] {
                        rfbench::VipsImages images;
                        VipsImage** out = images.Next();
                        return vips_sharpen(vipsSource, out, "sigma", sigma, nullptr) == 0 &&
                               rfbench::ForceVips(*out);
                    }};
                if (magick)
                    sides.push_back([&] {
                        ExceptionInfo exception;
                        GetExceptionInfo(&exception);
                        rfbench::MagickImage out(
                            UnsharpMaskImage(magick, 0.0, sigma, 2.0, 0.0, &exception));
                        DestroyExceptionInfo(&exception);
                        return out.image != nullptr;
                    });
                const std::vector<double> m = rfbench::AlternatedInProcess(sides, rounds);
                const std::string name =
                    std::to_string(bits) + "-bit, radius " + std::to_string(int(radius));
                rfbench::PrintRatio(name.c_str(), threads, m[0], m[1], "vips_sharpen");
                failures += m[0] <= 0 || m[1] <= 0;
                if (magick) {
                    rfbench::PrintRatio(name.c_str(), threads, m[0], m[2], "UnsharpMaskImage");
                    failures += m[2] <= 0;
                }
            }
        }
        if (magick)
            DestroyImage(magick);
        g_object_unref(vipsSource);
    }

    // The 64-bit paths and the cache, on every core.
    rfpar::SetThreadLimit(0);
    const CDIBPtr source = Source(64);
    CUnsharpMaskParams planes;
    CUnsharpMaskParams streaming;
    streaming.allowStreaming = 1;
    CUnsharpMask filter;
    const auto cold = [&](CUnsharpMaskParams& p) {
        return [&] {
            filter.ReleaseCache();
            return bool(filter.Run(source, p));
        };
    };
    const std::vector<double> paths =
        rfbench::AlternatedInProcess({cold(streaming), cold(planes)}, rounds);
    rfbench::PrintRatio("64-bit streaming / planes, radius 4", rfpar::ThreadCount(), paths[0],
                        paths[1], "plane path");
    // The planes of an earlier run are let go first, so that neither side counts their release.
    const auto peak = [&](CUnsharpMaskParams& p) {
        filter.ReleaseCache();
        return PeakMegabytes([&] { return bool(filter.Run(source, p)); });
    };
    const double streamingMB = peak(streaming);
    const double planesMB = peak(planes);
    std::printf("%-40s %7s %9.1f %9.1f %7.2f  (peak MB in use above the start)\n",
                "64-bit streaming / planes, memory", "", streamingMB, planesMB,
                planesMB > 0 ? streamingMB / planesMB : 0.0);

    const CDIBPtr colour = Source(24);
    CUnsharpMaskParams strength;
    int amount = 200;
    const std::vector<double> cache =
        rfbench::AlternatedInProcess({[&] {
                                          strength.amount = (amount = amount == 200 ? 300 : 200);
                                          return bool(filter.Run(colour, strength));
                                      },
                                      [&] {
                                          filter.ReleaseCache();
                                          return bool(filter.Run(colour, strength));
                                      }},
                                     rounds);
    rfbench::PrintRatio("24-bit amount changed / cold, radius 4", rfpar::ThreadCount(), cache[0],
                        cache[1], "cold run");
    failures += paths[0] <= 0 || paths[1] <= 0 || cache[0] <= 0 || cache[1] <= 0;

    vips_shutdown();
    return failures ? 1 : 0;
}
