// bench_library_filters [rounds [name part]]: the colour and artistic filters of the kind table on
// a 6000 x 4000 24-bit image, each through CImageFilter::Run (a fresh filter per run, so no cache
// carries over), beside the nearest peer in this process on the same number of threads:
//  - median (3 x 3 square) beside vips_median with the same window;
//  - RGB gains beside vips_linear (uchar out); channel mixer and saturation beside vips_recomb
//    with the same matrix (cast to uchar);
//  - posterize beside vips_maplut with the same table; colorize beside vips_recomb to the luma
//    and vips_maplut with the same three-band table;
//  - HSL shifts beside GraphicsMagick's ModulateImage (which works in place, so its side clones
//    the source first, as ours makes a new image);
//  - swirl, bulge and ripple beside GraphicsMagick's SwirlImage, ImplodeImage and WaveImage:
//    nearest peers, not the same effects (GraphicsMagick's wave shifts columns only and grows the
//    image).
// With a name part, only the operations whose name holds it run.
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "imaging/Colorize.h"
#include "imaging/ColourAdjustmentFilters.h"
#include "imaging/DistortionEffects.h"
#include "imaging/FilterKindTable.h"
#include "imaging/LibraryFilterRows.h"
#include "imaging/StylisingFilters.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

bool RunFresh(int kind, CFilterParams& params, const CDIBPtr& in) {
    const std::unique_ptr<CImageFilter> filter = CreateFilterOfKind(kind);
    return filter && bool(filter->Run(in, params));
}

VipsImage* Matrix(int width, int height, const double* values) {
    return vips_image_new_matrix_from_array(width, height, values, width * height);
}

VipsImage* Lut(const BYTE* table, int bands) {
    return vips_image_new_from_memory_copy(table, std::size_t(256) * bands, 256, 1, bands,
                                           VIPS_FORMAT_UCHAR);
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated(
        "library filters",
        "libvips (median, linear, recomb, maplut) and GraphicsMagick (ModulateImage, Swirl, "
        "Implode, Wave) in this process; nearest peers, named per line",
        "6000x4000 24-bit through CImageFilter::Run; the same threads on both sides; medians of 5 "
        "alternated rounds");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* only = argc > 2 ? argv[2] : "";
    if (!rfbench::StartVips(argv[0]))
        return 1;
    // Started for every core: its per-thread pixel views are sized at start, and a later,
    // higher thread limit would run past them.
    rfbench::StartGraphicsMagick(argv[0], rfpar::UsableCores());
    rfbench::ImagingFactory factory;
    const CDIBPtr bgr = rfbench::NoiseImage(kWidth, kHeight, 24, 4);
    VipsImage* source = bgr ? rfbench::WrapForVips(bgr, 3) : nullptr;
    if (!source) {
        std::fprintf(stderr, "the 24-bit source could not be made or its rows are padded\n");
        return 1;
    }
    rfbench::MagickImage magickSource(rfbench::MagickCopyOf(bgr));
    rfbench::PrintRatioHeader("6000 x 4000 24-bit", rounds);
    std::printf("our rows: %s\n", rflibrows::VectorRowsActive() ? "AVX2" : "general");
    int failures = 0;
    const auto compare = [&](const char* name, int threads, const std::function<bool()>& ours,
                             const std::function<bool()>& theirs, const char* peer) {
        if (!std::strstr(name, only))
            return;
        const std::vector<double> m = rfbench::AlternatedInProcess({ours, theirs}, rounds);
        rfbench::PrintRatio(name, threads, m[0], m[1], peer);
        failures += m[0] <= 0 || m[1] <= 0;
    };
    const auto magick = [&](auto make) {
        return [&, make] {
            ExceptionInfo exception;
            GetExceptionInfo(&exception);
            rfbench::MagickImage out(make(magickSource.image, &exception));
            DestroyExceptionInfo(&exception);
            return out.image != nullptr;
        };
    };

    // Posterize's and colorize's tables, as the filters build them.
    CPosterizeParams posterize;
    std::array<BYTE, 256> posterTable{};
    const std::array<int, 256> levels = PosterizeTable(posterize.levels);
    std::transform(levels.begin(), levels.end(), posterTable.begin(),
                   [](int v) { return BYTE(v); });
    CColorizeParams colorize;
    const std::array<BYTE, 768> toneTable = ColorizeTable(colorize);
    CRGBParams gains;
    gains.redGain = 40;
    gains.greenGain = -20;
    gains.blueGain = 10;
    CChannelMixerParams mixer;
    CSaturationParams saturation;
    saturation.saturationAmount = 60;
    const double f = 1 + saturation.saturationAmount * 0.01;
    // B, G, R bands: each output band x f plus the luminance weights x (1 - f)
    const double wr = (1 - f) * 79 / 256, wg = (1 - f) * 156 / 256, wb = (1 - f) * 21 / 256;
    const double saturationMatrix[9] = {wb + f, wg, wr, wb, wg + f, wr, wb, wg, wr + f};
    const double mixerMatrix[9] = {0.11, 0.59, 0.30, 0.11, 0.59, 0.30, 0.11, 0.59, 0.30};
    const double lumaMatrix[3] = {0.114, 0.587, 0.299};
    CMedianParams median;
    CHSLParams hsl;
    hsl.saturationShift = -20;
    hsl.lightnessShift = 10;
    CSwirlParams swirl;
    swirl.radius = 1000;
    CBulgeParams bulge;
    CRippleParams ripple;

    for (const int threads : rfbench::ThreadCounts()) {
        rfbench::SetVipsAndOurThreads(threads);
        SetMagickResourceLimit(ThreadsResource, threads);
        compare(
            "median 3 x 3", threads, [&] { return RunFresh(CMedian::kKind, median, bgr); },
            rfbench::VipsSide(source,
                              [](VipsImage* in, rfbench::VipsImages& images) {
                                  VipsImage** out = images.Next();
                                  return vips_median(in, out, 3, nullptr) == 0 ? *out : nullptr;
                              }),
            "vips_median 3");
        compare(
            "RGB gains", threads, [&] { return RunFresh(CRGB::kKind, gains, bgr); },
            rfbench::VipsSide(source,
                              [&](VipsImage* in, rfbench::VipsImages& images) {
                                  const double a[3] = {1 + gains.blueGain * 0.01,
                                                       1 + gains.greenGain * 0.01,
                                                       1 + gains.redGain * 0.01};
                                  const double b[3] = {0.5, 0.5, 0.5};
                                  VipsImage** out = images.Next();
                                  return vips_linear(in, out, a, b, 3, "uchar", TRUE, nullptr) == 0
                                             ? *out
                                             : nullptr;
                              }),
            "vips_linear uchar");
        for (const bool isMixer : {true, false}) {
            compare(
                isMixer ? "channel mixer" : "saturation +60", threads,
                [&] {
                    return isMixer ? RunFresh(CChannelMixer::kKind, mixer, bgr)
                                   : RunFresh(CSaturation::kKind, saturation, bgr);
                },
                rfbench::VipsSide(source,
                                  [&](VipsImage* in, rfbench::VipsImages& images) {
                                      VipsImage** m = images.Next();
                                      *m = Matrix(3, 3, isMixer ? mixerMatrix : saturationMatrix);
                                      VipsImage** mixed = images.Next();
                                      VipsImage** out = images.Next();
                                      return vips_recomb(in, mixed, *m, nullptr) == 0 &&
                                                     vips_cast_uchar(*mixed, out, nullptr) == 0
                                                 ? *out
                                                 : nullptr;
                                  }),
                "vips_recomb + cast");
        }
        compare(
            "posterize 4", threads, [&] { return RunFresh(CPosterize::kKind, posterize, bgr); },
            rfbench::VipsSide(source,
                              [&](VipsImage* in, rfbench::VipsImages& images) {
                                  VipsImage** lut = images.Next();
                                  *lut = Lut(posterTable.data(), 1);
                                  VipsImage** out = images.Next();
                                  return vips_maplut(in, out, *lut, nullptr) == 0 ? *out : nullptr;
                              }),
            "vips_maplut");
        compare(
            "colorize", threads, [&] { return RunFresh(CColorize::kKind, colorize, bgr); },
            rfbench::VipsSide(source,
                              [&](VipsImage* in, rfbench::VipsImages& images) {
                                  VipsImage** m = images.Next();
                                  *m = Matrix(3, 1, lumaMatrix);
                                  VipsImage** luma = images.Next();
                                  VipsImage** luma8 = images.Next();
                                  VipsImage** lut = images.Next();
                                  *lut = Lut(toneTable.data(), 3);
                                  VipsImage** out = images.Next();
                                  return vips_recomb(in, luma, *m, nullptr) == 0 &&
                                                 vips_cast_uchar(*luma, luma8, nullptr) == 0 &&
                                                 vips_maplut(*luma8, out, *lut, nullptr) == 0
                                             ? *out
                                             : nullptr;
                              }),
            "vips_recomb + maplut");
        compare(
            "HSL saturation -20, lightness +10", threads,
            [&] { return RunFresh(CHSL::kKind, hsl, bgr); },
            [&] {
                ExceptionInfo exception;
                GetExceptionInfo(&exception);
                rfbench::MagickImage copy(CloneImage(magickSource.image, 0, 0, 1, &exception));
                DestroyExceptionInfo(&exception);
                return copy.image && ModulateImage(copy.image, "110,80,100") != MagickFail;
            },
            "GM clone + ModulateImage");
        compare(
            "swirl (nearest peer)", threads, [&] { return RunFresh(CSwirl::kKind, swirl, bgr); },
            magick([](Image* image, ExceptionInfo* e) { return SwirlImage(image, 90.0, e); }),
            "GM SwirlImage 90");
        compare(
            "bulge (nearest peer)", threads, [&] { return RunFresh(CBulge::kKind, bulge, bgr); },
            magick([](Image* image, ExceptionInfo* e) { return ImplodeImage(image, -0.5, e); }),
            "GM ImplodeImage -0.5");
        compare(
            "ripple (nearest peer)", threads, [&] { return RunFresh(CRipple::kKind, ripple, bgr); },
            magick([](Image* image, ExceptionInfo* e) { return WaveImage(image, 25.0, 150.0, e); }),
            "GM WaveImage 25, 150");
    }
    g_object_unref(source);
    // GraphicsMagick's images go before GraphicsMagick itself.
    DestroyImage(magickSource.image);
    magickSource.image = nullptr;
    rfpar::SetThreadLimit(0);
    vips_shutdown();
    DestroyMagick();
    return failures ? 1 : 0;
}
