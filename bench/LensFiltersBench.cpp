// The convolution, edge, tone and relief filters and the lens correction on a 6000 x 4000
// 24-bit picture beside libvips and GraphicsMagick doing the nearest work in this process, at
// 1, 2 and every core:
//  - CConvolve with a 3 x 3 and a 5 x 5 box beside vips_conv (integer precision, same scale);
//  - CSobel beside vips_sobel; CEdgeDetect beside vips_conv with the same Laplacian;
//  - CEmboss, CSolarize, CThreshold and COilPaint beside GraphicsMagick's EmbossImage,
//    SolarizeImage, ThresholdImage and OilPaintImage (the last three work in place, so their
//    side includes a clone, as ours includes its output);
//  - CDistortionCorrection (cubic 10, bilinear) beside vips_mapim with the same map computed
//    beforehand (vips is spared the model);
// and the lens correction of ten 1920 x 1080 frames beside ffmpeg's lenscorrection (bilinear),
// both as whole processes reading the same raw file.
// Usage: bench_lens_filters [rounds] [name filter]   (5 rounds by default)
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "imaging/Convolution.h"
#include "imaging/DistortionCorrection.h"
#include "imaging/FilterKindTable.h"
#include "imaging/ToneReliefFilters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Runs each filter and its nearest library counterpart in alternation over one noise picture and
// prints the two medians as a ratio. Each side is wrapped in a closure that returns whether it
// succeeded, so one helper can time them all, and the outer loop sets the thread limits before the
// closures run. Afterwards the lens correction is timed again as whole processes reading raw
// frames from disk. The libraries are started before any of their images exist and shut down after
// the last is released. The exit code is 0 only when no comparison failed.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// An integer mask whose sums vips divides by scale, as ours divides by the kernel's sum.
VipsImage* Mask(const std::vector<int>& kernel, double scale) {
    // The kernel has to be square, as its side is the root of its length: 9 values give 3, 25 give
    // 5.
    const int side = int(std::sqrt(double(kernel.size())));
    std::vector<double> values(kernel.begin(), kernel.end());
    VipsImage* mask =
        vips_image_new_matrix_from_array(side, side, values.data(), int(values.size()));
    if (mask)
        vips_image_set_double(mask, "scale", scale);
    return mask;
}

// Where the lens correction samples each pixel of a w x h picture (cubic model, k), as two
// float bands, the radial solution taken per pixel.
VipsImage* LensMap(int w, int h, double k) {
    // Two floats for each pixel: at 6000 x 4000 that is 48 million values, or 192 MB. The width is
    // widened to size_t before the product is taken.
    std::vector<float> map(std::size_t(w) * h * 2);
    // Radii are measured in parts of the full diagonal, about 7211 pixels here, so a corner lies
    // at 0.5.
    const double cx = w * 0.5, cy = h * 0.5, D = std::sqrt(double(w) * w + double(h) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - cx, dy = y - cy, r = std::sqrt(dx * dx + dy * dy) / D;
            // The factor is the solved radius over the given one and scales both offsets from the
            // centre. At the exact centre, x 3000 and y 2000, the radius is 0, so 1.0 avoids the
            // division and the pixel maps to itself.
            const double f = r > 0 ? SolveDistortionCubic(k, r) / r : 1.0;
            float* m = &map[(std::size_t(y) * w + x) * 2];
            m[0] = float(cx + dx * f);
            m[1] = float(cy + dy * f);
        }
    // The copying constructor is needed because the vector is freed on return. The size is passed
    // in bytes, not in values.
    return vips_image_new_from_memory_copy(map.data(), map.size() * sizeof(float), w, h, 2,
                                           VIPS_FORMAT_FLOAT);
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated(
        "lens filters",
        "libvips (conv, sobel, mapim) and GraphicsMagick (Emboss, Solarize, Threshold, OilPaint) "
        "in this process; ffmpeg's lenscorrection as a whole process on the same raw frames",
        "6000x4000 24-bit; 1, 2 and every core on both sides; medians of 5 alternated rounds");
    // Text that is not a number reads as 0 and is raised to 1 round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The empty default is found in every name, so all comparisons run.
    const char* only = argc > 2 ? argv[2] : "";
    if (!rfbench::StartVips(argv[0]))
        return 1;
    rfbench::StartGraphicsMagick(argv[0], rfpar::UsableCores());
    // Declared before the picture, so it is destroyed after it.
    rfbench::ImagingFactory factory;
    const CDIBPtr bgr = rfbench::NoiseImage(kWidth, kHeight, 24, 4);
    // A row takes 6000 x 3 = 18000 bytes, a multiple of 4, so aligning rows to 4 bytes adds no
    // padding. Changing the width can break this.
    VipsImage* source = bgr ? rfbench::WrapForVips(bgr, 3) : nullptr;
    if (!source) {
        std::fprintf(stderr, "the 24-bit source could not be made or its rows are padded\n");
        return 1;
    }
    rfbench::MagickImage magickSource(rfbench::MagickCopyOf(bgr));
    rfbench::PrintRatioHeader("6000 x 4000 24-bit", rounds);
    int failures = 0;
    // Runs one comparison unless the name filter excludes it. The thread count is only printed
    // here; the limits must already be set by the caller.
    const auto compare = [&](const char* name, int threads, const std::function<bool()>& ours,
                             const std::function<bool()>& theirs, const char* peer) {
        if (!std::strstr(name, only))
            return;
        const std::vector<double> m = rfbench::AlternatedInProcess({ours, theirs}, rounds);
        rfbench::PrintRatio(name, threads, m[0], m[1], peer);
        // A median of 0 or less marks a failed side. A comparison adds at most 1, even when both
        // sides fail.
        failures += m[0] <= 0 || m[1] <= 0;
    };
    const auto ourKind = [&](int kind, CFilterParams& params) {
        // The kind is copied because it is a parameter that is gone by the time the closure runs.
        // The parameters object is held by reference, so it has to outlive the comparison. Each
        // run creates a new filter, and a kind that yields none counts as a failure.
        return [&, kind] {
            const std::unique_ptr<CImageFilter> filter = CreateFilterOfKind(kind);
            return filter && bool(filter->Run(bgr, params));
        };
    };
    const auto magick = [&](auto make) {
        // The callable is copied for the same reason, while the source picture is shared by all
        // runs and must not be changed by them.
        return [&, make] {
            ExceptionInfo exception;
            GetExceptionInfo(&exception);
            rfbench::MagickImage out(make(magickSource.image, &exception));
            DestroyExceptionInfo(&exception);
            return out.image != nullptr;
        };
    };
    const auto inPlace = [&](auto change) {
        return magick([change](Image* in, ExceptionInfo* exception) -> Image* {
            // These operations overwrite their input, so each run works on a clone and leaves the
            // shared source intact. Zero columns and rows ask for the source's own size.
            Image* copy = CloneImage(in, 0, 0, 1, exception);
            if (copy && change(copy) == MagickFail) {
                // A failed change frees the clone here, since returning null leaves nobody else to
                // do it.
                DestroyImage(copy);
                return nullptr;
            }
            return copy;
        });
    };
    const auto conv = [&](VipsImage* mask) {
        return rfbench::VipsSide(source, [mask](VipsImage* in, rfbench::VipsImages& images) {
            VipsImage** out = images.Next();
            // vips evaluates lazily: 0 means that the operation was set up, not that its pixels
            // were computed. The nullptr ends the list of optional arguments and cannot be
            // dropped.
            return vips_conv(in, out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr) == 0
                       ? *out
                       : nullptr;
        });
    };

    CConvolveParams box3;
    box3.kernel.assign(9, 1);
    CConvolveParams box5;
    box5.kernel.assign(25, 1);
    // The scale equals the sum of the ones, so both sides give a mean: nine samples adding up to
    // 900 become 100.
    VipsImage* mask3 = Mask(box3.kernel, 9);
    VipsImage* mask5 = Mask(box5.kernel, 25);
    // Taking the kernel from our own filter keeps both sides on the same weights; a scale of 1
    // leaves the sum undivided.
    VipsImage* laplacian = Mask(CEdgeDetect::Kernel(), 1);
    CEdgeDetectParams plain;
    CEmbossParams emboss;
    emboss.restoreFormat = 0;
    CSolarizeParams solarize;
    CThresholdParams threshold;
    COilPaintParams oil;
    CDistortionCorrectionParams lens;
    // The amount of 10 goes with the 0.1 given to LensMap, and with the 10 and the k1 of -0.1
    // passed to the two processes below. Change them together, or the sides correct by different
    // strengths.
    lens.amount = 10;
    lens.interpolation = 1;
    // Computed once, before any timing, and reused at each thread count.
    VipsImage* lensMap = LensMap(kWidth, kHeight, 0.1);
    VipsInterpolate* bilinear = vips_interpolate_new("bilinear");

    for (const int threads : rfbench::ThreadCounts()) {
        // GraphicsMagick keeps its own limit, so it is set separately on the next line.
        rfbench::SetVipsAndOurThreads(threads);
        SetMagickResourceLimit(ThreadsResource, threads);
        compare("convolve 3 x 3 box", threads, ourKind(CConvolve::kKind, box3), conv(mask3),
                "vips_conv integer");
        compare("convolve 5 x 5 box", threads, ourKind(CConvolve::kKind, box5), conv(mask5),
                "vips_conv integer");
        compare("Sobel", threads, ourKind(CSobel::kKind, plain),
                rfbench::VipsSide(source,
                                  [](VipsImage* in, rfbench::VipsImages& images) {
                                      VipsImage** out = images.Next();
                                      return vips_sobel(in, out, nullptr) == 0 ? *out : nullptr;
                                  }),
                "vips_sobel");
        compare(
            "edge detection", threads,
            [&] {
                // This filter is constructed directly, not looked up by its kind as in the other
                // rows.
                CEdgeDetect detect;
                return bool(detect.Run(bgr, plain));
            },
            conv(laplacian), "vips_conv Laplacian");
        compare("emboss", threads, ourKind(CEmboss::kKind, emboss),
                magick([](Image* in, ExceptionInfo* e) { return EmbossImage(in, 1.0, 0.5, e); }),
                "GraphicsMagick EmbossImage");
        // An 8-bit level times 257 gives the 16-bit one: 255 becomes 65535, and 128 becomes 32896.
        // This holds for a GraphicsMagick with 16-bit samples, and the threshold below relies on
        // it too.
        compare("solarize", threads, ourKind(CSolarize::kKind, solarize),
                inPlace([](Image* im) { return SolarizeImage(im, 128.0 * 257); }),
                "GraphicsMagick SolarizeImage");
        compare("threshold", threads, ourKind(CThreshold::kKind, threshold),
                inPlace([](Image* im) { return ThresholdImage(im, 128.0 * 257); }),
                "GraphicsMagick ThresholdImage");
        compare("oil paint radius 3", threads, ourKind(COilPaint::kKind, oil),
                magick([](Image* in, ExceptionInfo* e) { return OilPaintImage(in, 3.0, e); }),
                "GraphicsMagick OilPaintImage 3");
        compare("lens correction cubic 10, bilinear", threads,
                ourKind(CDistortionCorrection::kKind, lens),
                rfbench::VipsSide(source,
                                  [&](VipsImage* in, rfbench::VipsImages& images) {
                                      VipsImage** out = images.Next();
                                      // The map and the interpolator are used again at each thread
                                      // count, so they are released only after the loop.
                                      return vips_mapim(in, out, lensMap, "interpolate", bilinear,
                                                        nullptr) == 0
                                                 ? *out
                                                 : nullptr;
                                  }),
                "vips_mapim, map given");
    }
    // The closures above hold bare pointers to these images, so they can go only now. Mask and
    // LensMap may return null, which g_object_unref does not accept.
    for (VipsImage* image : {mask3, mask5, laplacian, lensMap, source})
        if (image)
            g_object_unref(image);
    g_object_unref(bilinear);

    // Whole processes over the same ten frames: ours and ffmpeg's lenscorrection.
    if (std::strstr("lens frames", only)) {
        // The process id keeps the files of simultaneous runs apart.
        const std::string stem = "/tmp/rf_bench_lens_" + std::to_string(getpid());
        constexpr int kFrames = 10;
        // The same frames are written in two layouts, packed for our program and planar for
        // ffmpeg.
        if (!rfbench::WriteRawFrames(stem + ".bgr", stem + ".gbrp", kFrames, 9)) {
            std::fprintf(stderr, "the raw frames could not be written\n");
            ++failures;
        } else {
            for (const int threads : rfbench::ThreadCounts()) {
                // Our program is looked up beside this one, so both have to be in the same folder.
                const std::vector<std::string> ours = {rfbench::ProgramFolder() +
                                                           "/lens_correction_frames",
                                                       stem + ".bgr",
                                                       std::to_string(kFrames),
                                                       "10",
                                                       "1",
                                                       std::to_string(threads)};
                // Raw video has no header, so the size and pixel format must be stated and match
                // the file: one frame is 1920 x 1080 x 3 = 6220800 bytes. The null output discards
                // the result, so no encoding or writing is timed.
                const std::vector<std::string> peer = {"ffmpeg",
                                                       "-nostdin",
                                                       "-v",
                                                       "error",
                                                       "-threads",
                                                       std::to_string(threads),
                                                       "-filter_threads",
                                                       std::to_string(threads),
                                                       "-f",
                                                       "rawvideo",
                                                       "-pix_fmt",
                                                       "gbrp",
                                                       "-s",
                                                       "1920x1080",
                                                       "-i",
                                                       stem + ".gbrp",
                                                       "-vf",
                                                       "lenscorrection=k1=-0.1:k2=0:i=bilinear",
                                                       "-f",
                                                       "null",
                                                       "-"};
                const std::vector<double> m = rfbench::AlternatedMedians({ours, peer}, rounds);
                rfbench::PrintRatio("lens 10 frames 1920 x 1080, bilinear", threads, m[0], m[1],
                                    "ffmpeg lenscorrection");
                failures += m[0] <= 0 || m[1] <= 0;
            }
            // The files serve all thread counts, so they are removed after the last.
            std::remove((stem + ".bgr").c_str());
            std::remove((stem + ".gbrp").c_str());
        }
    }
    // GraphicsMagick's images go before GraphicsMagick itself.
    DestroyImage(magickSource.image);
    // Cleared so that the holder, which lives until main returns, does not keep a pointer to a
    // destroyed image.
    magickSource.image = nullptr;
    rfpar::SetThreadLimit(0);
    vips_shutdown();
    DestroyMagick();
    return failures == 0 ? 0 : 1;
}
