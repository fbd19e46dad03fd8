// The Gaussian blur beside libvips' vips_gaussblur, both in this process on the same threads:
//  - the tent kernels through CGaussianBlur::Run (output allocation included) on 6000 x 4000
//    images of 24-bit colour, 8-bit gray and 16-bit gray, beside vips at the tent's own
//    deviation (half-width / sqrt 6, the deviation of one tent pass per direction);
//  - 32-bit images through the drawing engine's Gaussian blur (deviation radius / 3) beside vips
//    on 4 bands at that deviation;
// at radii 2, 10 and 30, on 1, 2 and every core; vips' results are forced into new blocks.
// Usage: bench_blur [rounds [image [radius]]]   (3 rounds by default; image picks the rows whose
// name starts with it, e.g. 24-bit, and radius one of 2, 10, 30)
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "effects/Direct2DManager.h"
#include "effects/FilterGpuRunner.h"
#include "imaging/GaussianBlur.h"
#include "platform/win/CpuFeatures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct Case {
    const char* name;
    int bits;
    int bands;
    VipsBandFormat format;
};

const Case kCases[] = {
    {"24-bit colour, tent", 24, 3, VIPS_FORMAT_UCHAR},
    {"8-bit gray, tent", 8, 1, VIPS_FORMAT_UCHAR},
    {"16-bit gray, tent", 16, 1, VIPS_FORMAT_USHORT},
    {"32-bit, drawing engine", 32, 4, VIPS_FORMAT_UCHAR},
};

CDIBPtr Source(const Case& c) {
    CDIBPtr noise = rfbench::NoiseImage(kWidth, kHeight, c.bits == 16 ? 8 : c.bits, 5);
    if (c.bits != 16 || !noise)
        return noise;
    // 16-bit gray: the noise bytes spread over the 16-bit range.
    CDIBPtr gray = GetDIBFactory()->GetDIB(kWidth, kHeight, 16, 0, nullptr, nullptr, TRUE, 0);
    if (!gray)
        return gray;
    for (int y = 0; y < kHeight; ++y) {
        const BYTE* s = noise->GetRow(y);
        WORD* d = reinterpret_cast<WORD*>(gray->GetRow(y));
        for (int x = 0; x < kWidth; ++x)
            d[x] = WORD(s[x] * 257);
    }
    return gray;
}

// The deviation each side blurs with at this radius.
double Deviation(const Case& c, float radius) {
    if (c.bits == 32)
        return double(radius * 0.33333334f);
    const float r = 0.75f * radius;
    return double(std::sqrt(r * r + 1.0f)) / std::sqrt(6.0);
}

void PrintRatio(const char* name, float radius, double sigma, int threads, double ours,
                double theirs) {
    if (ours <= 0 || theirs <= 0) {
        std::printf("%-24s %6.0f %6.2f %7d %9s %9s\n", name, double(radius), sigma, threads,
                    ours > 0 ? "" : "failed", theirs > 0 ? "" : "failed");
        return;
    }
    std::printf("%-24s %6.0f %6.2f %7d %9.1f %9.1f %7.2f\n", name, double(radius), sigma, threads,
                ours * 1e3, theirs * 1e3, ours / theirs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated("blur",
                         "libvips vips_gaussblur in this process (results forced into new blocks)",
                         "6000x4000 24-bit, 8- and 16-bit gray (tent kernels) and 32-bit (drawing "
                         "engine's blur); vips at the same deviation; radii 2, 10, 30; 1, 2 and "
                         "every core on both sides; medians of alternated rounds");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const char* onlyImage = argc > 2 ? argv[2] : "";
    const float onlyRadius = argc > 3 ? float(std::atof(argv[3])) : 0.0f;
    if (!rfbench::StartVips(argv[0]))
        return 1;
    rfbench::ImagingFactory factory;
    CDirect2DManager::CreateInstance();
    InstallFilterGpuRunner();
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("%d x %d, median of %d alternated runs, load %.1f %.1f %.1f; ratio = ours / "
                "vips_gaussblur (below 1: ours is faster)\n",
                kWidth, kHeight, rounds, load[0], load[1], load[2]);
    std::printf("tent and unpremultiply rows: %s\n", rfcpu::HasAvx2() ? "AVX2" : "general");
    std::printf("%-24s %6s %6s %7s %9s %9s %7s\n", "image", "radius", "sigma", "threads", "ours ms",
                "vips ms", "ratio");
    int failures = 0;
    for (const Case& c : kCases) {
        if (std::strncmp(c.name, onlyImage, std::strlen(onlyImage)) != 0)
            continue;
        const CDIBPtr source = Source(c);
        const std::size_t bytes = std::size_t(kWidth) * kHeight * c.bands * (c.bits == 16 ? 2 : 1);
        if (!source || source->GetImageSize() != bytes) {
            std::fprintf(stderr, "%s: the source could not be made unpadded\n", c.name);
            return 1;
        }
        VipsImage* vipsSource = vips_image_new_from_memory(source->GetBits(), bytes, kWidth,
                                                           kHeight, c.bands, c.format);
        for (const float radius : {2.0f, 10.0f, 30.0f}) {
            if (onlyRadius > 0 && radius != onlyRadius)
                continue;
            const double sigma = Deviation(c, radius);
            for (const int threads : rfbench::ThreadCounts()) {
                rfbench::SetVipsAndOurThreads(threads);
                CGaussianBlur blur;
                CGaussianBlurParams params;
                params.radius = radius;
                const std::vector<double> m = rfbench::AlternatedInProcess(
                    {[&] { return bool(blur.Run(source, params)); },
                     [&] {
                         rfbench::VipsImages images;
                         VipsImage** out = images.Next();
                         return vips_gaussblur(vipsSource, out, sigma, nullptr) == 0 &&
                                rfbench::ForceVips(*out);
                     }},
                    rounds);
                PrintRatio(c.name, radius, sigma, threads, m[0], m[1]);
                failures += m[0] <= 0 || m[1] <= 0;
            }
        }
        g_object_unref(vipsSource);
    }
    rfpar::SetThreadLimit(0);
    SetFilterGpuRunner(nullptr);
    CDirect2DManager::ReleaseInstance();
    vips_shutdown();
    return failures ? 1 : 0;
}
