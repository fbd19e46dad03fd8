// The filter framework's own costs, and the two kernels it carries, beside their peers:
//  - Run on a 6000 x 4000 32-bit image through a filter that lists only 24-bit (so Run converts
//    there and back and copies the alpha), as a ratio to the same filter's bare Apply on the
//    24-bit image and to a plain copy of the 32-bit image;
//  - BuildHSLPlanes beside vips' sRGB2HSV (8-bit HSV out, forced) at 1, 2 and every core;
//  - AddNoise24 (in CAddNoise::Apply, output allocation included) beside GraphicsMagick's
//    uniform AddNoiseImage, on one thread (our noise is one sequence over the whole image).
// Usage: bench_filter_framework [rounds]   (7 by default)
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "imaging/AddNoise.h"
#include "imaging/FilterCaches.h"
#include "imaging/ImageFilter.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/RowLoop.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// The cheapest whole-image filter: every byte inverted, rows over the pool.
class CInvert24 : public CImageFilter {
public:
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams&) override {
        CDIBPtr out = GetDIBFactory()->GetDIB(in->GetWidth(), in->GetHeight(), 24, 0, nullptr,
                                              nullptr, FALSE, 0);
        if (!out)
            return out;
        const std::size_t bytes = std::size_t(in->GetWidth()) * 3;
        RunRowsParallel(in->GetHeight(), nullptr, nullptr, [&](int y) {
            const BYTE* s = in->GetRow(y);
            BYTE* d = out->GetRow(y);
            for (std::size_t i = 0; i < bytes; ++i)
                d[i] = BYTE(255 - s[i]);
        });
        return out;
    }
};

class CNoParams : public CFilterParamsOf<CNoParams> {
public:
    auto Fields() const { return std::tie(); }
};

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated("filter framework",
                         "libvips sRGB2HSV (forced) and GraphicsMagick AddNoiseImage in this "
                         "process; the same filter's bare Apply and a plain copy",
                         "6000x4000; 1, 2 and every core (HSL planes), one thread (noise); medians "
                         "of 7 alternated rounds");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (!rfbench::StartVips(argv[0]))
        return 1;
    rfbench::StartGraphicsMagick(argv[0], 1);
    rfbench::ImagingFactory factory;
    const CDIBPtr bgra = rfbench::NoiseImage(kWidth, kHeight, 32, 3);
    const CDIBPtr bgr = rfbench::NoiseImage(kWidth, kHeight, 24, 4);
    if (!bgra || !bgr) {
        std::fprintf(stderr, "the source images could not be made\n");
        return 1;
    }
    rfbench::PrintRatioHeader("6000 x 4000", rounds);
    int failures = 0;

    CInvert24 invert;
    CNoParams none;
    for (const int threads : rfbench::ThreadCounts()) {
        rfbench::SetVipsAndOurThreads(threads);
        const std::vector<double> m =
            rfbench::AlternatedInProcess({[&] { return bool(invert.Run(bgra, none)); },
                                          [&] { return bool(invert.Apply(bgr, none)); },
                                          [&] { return bool(GetDIBFactory()->Duplicate(bgra)); }},
                                         rounds);
        rfbench::PrintRatio("Run 32-bit through a 24-bit filter", threads, m[0], m[1],
                            "bare Apply 24-bit");
        rfbench::PrintRatio("Run 32-bit through a 24-bit filter", threads, m[0], m[2],
                            "copy 32-bit");
        failures += m[0] <= 0 || m[1] <= 0 || m[2] <= 0;
    }

    VipsImage* vipsSource = rfbench::WrapForVips(bgr, 3);
    if (!vipsSource) {
        std::fprintf(stderr, "the 24-bit source's rows are padded\n");
        return 1;
    }
    for (const int threads : rfbench::ThreadCounts()) {
        rfbench::SetVipsAndOurThreads(threads);
        const std::vector<double> m = rfbench::AlternatedInProcess(
            {[&] { return bool(BuildHSLPlanes(bgr, nullptr, nullptr)); },
             [&] {
                 rfbench::VipsImages images;
                 VipsImage** out = images.Next();
                 return vips_sRGB2HSV(vipsSource, out, nullptr) == 0 && rfbench::ForceVips(*out);
             }},
            rounds);
        rfbench::PrintRatio("BuildHSLPlanes 24-bit", threads, m[0], m[1], "vips sRGB2HSV");
        failures += m[0] <= 0 || m[1] <= 0;
    }
    g_object_unref(vipsSource);

    {
        rfbench::SetVipsAndOurThreads(1);
        rfbench::MagickImage magickSource(rfbench::MagickCopyOf(bgr));
        CAddNoise noise;
        CAddNoiseParams params;
        params.density = 1000;
        params.range = 32;
        const std::vector<double> m =
            rfbench::AlternatedInProcess({[&] { return bool(noise.Apply(bgr, params)); },
                                          [&] {
                                              ExceptionInfo exception;
                                              GetExceptionInfo(&exception);
                                              rfbench::MagickImage out(AddNoiseImage(
                                                  magickSource.image, UniformNoise, &exception));
                                              DestroyExceptionInfo(&exception);
                                              return out.image != nullptr;
                                          }},
                                         rounds);
        rfbench::PrintRatio("AddNoise24 (Apply)", 1, m[0], m[1],
                            "GraphicsMagick AddNoiseImage uniform");
        failures += m[0] <= 0 || m[1] <= 0;
    }
    rfpar::SetThreadLimit(0);
    vips_shutdown();
    DestroyMagick();
    return failures ? 1 : 0;
}
