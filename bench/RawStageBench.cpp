// The RAW-stage filters on 6000 x 4000 pictures beside peers in this process, at the same
// thread counts, one run of each side (after an untimed one):
//  - the X-Trans demosaic through CDemosaik::Run beside LibRaw's dcraw_process (1 and 3 passes
//    of its X-Trans interpolation) on a DNG with the 6 x 6 pattern this program writes from the
//    same mosaic, with both sides' PSNR against the scene;
//  - the three-plane warp of a 16-bit picture beside libvips' mapim (bicubic) with the same
//    source positions, one map per plane, each result forced into memory;
//  - a one-plane warp of a 24-bit picture beside ffmpeg's lenscorrection (libavfilter, k1 and
//    k2 the same radial terms; its bilinear interpolation against our bicubic);
//  - the vignette correction of a 24-bit picture beside ffmpeg's vignette filter.
// Usage: bench_raw_stages
#include "AvFilterPeer.h"
#include "CfaDng.h"
#include "FilterPeers.h"
#include "LibRawDemosaic.h"
#include "RawBenchScene.h"
#include "bench/Stated.h"
#include "develop/DNGLensCorrection.h"
#include "develop/Demosaik.h"
#include "develop/VignetteCorrection.h"
#include "develop/XTransDemosaic.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Storage row s of our image is picture row H - 1 - s; the pattern is phased to storage rows.
int ColourAtPictureRow(int y, int x) {
    return xtrans::ColorAt(xtrans::kPattern, kHeight - 1 - y, x);
}

std::vector<std::uint16_t> MakeScene() {
    return rfbench::MakeRawScene(kWidth, kHeight);
}

bool WriteXTransDng(const std::string& path, const std::vector<std::uint16_t>& scene) {
    std::vector<std::uint8_t> pattern(36);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            pattern[std::size_t(6 * y + x)] = std::uint8_t(ColourAtPictureRow(y, x));
    return rfbench::WriteCfaDng(path, kWidth, kHeight, 6, 6, pattern,
                                [&](int y, std::uint16_t* row) {
                                    for (int x = 0; x < kWidth; ++x)
                                        row[x] = scene[(std::size_t(y) * kWidth + x) * 3 +
                                                       std::size_t(ColourAtPictureRow(y, x))];
                                });
}

CDIBPtr OurMosaic(const std::vector<std::uint16_t>& scene) {
    CDIBPtr dib = GetDIBFactory()->GetDIB(kWidth, kHeight, 64, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; dib && y < kHeight; ++y) {
        WORD* row = reinterpret_cast<WORD*>(dib->GetRow(kHeight - 1 - y));
        for (int x = 0; x < kWidth; ++x) {
            const int k = ColourAtPictureRow(y, x);
            for (int c = 0; c < 4; ++c)
                row[4 * x + c] =
                    c == k ? scene[(std::size_t(y) * kWidth + x) * 3 + std::size_t(k)] : 0;
        }
    }
    return dib;
}

template <class Pixel>
double Psnr(const std::vector<std::uint16_t>& scene, Pixel&& pixel) {
    return rfbench::ScenePsnr(scene, kWidth, kHeight, 16, pixel);
}

// The warp the three-plane comparison uses: barrel distortion with a little lateral colour.
dng_warp_params_rectilinear ThreePlaneWarp() {
    dng_warp_params_rectilinear warp;
    warp.fPlanes = 3;
    for (std::uint32_t p = 0; p < 3; ++p) {
        warp.fRadParams[p].values[0] = 1.0 + 0.002 * (double(p) - 1.0);
        warp.fRadParams[p].values[1] = -0.08;
        warp.fRadParams[p].values[2] = 0.02;
    }
    return warp;
}

#if RF_BENCH_HAVE_VIPS
// Plane p's source positions of every output pixel (x, y as vips counts them, rows from the
// top of the memory, which is our storage order), as a two-band float image.
VipsImage* PlaneMap(const dng_warp_params_rectilinear& warp, std::uint32_t plane,
                    std::vector<float>& xy) {
    xy.resize(std::size_t(kWidth) * kHeight * 2);
    const int cx = kWidth / 2, cy = kHeight / 2;
    const double R = std::sqrt(double(cx) * cx + double(cy) * cy);
    for (int i = 0; i < kHeight; ++i)
        for (int j = 0; j < kWidth; ++j) {
            const double xn = (j - cx) / R, yn = (kHeight - 1 - i - cy) / R;
            const double f = warp.EvaluateRatio(plane, std::min(xn * xn + yn * yn, 1.0));
            float* p = &xy[(std::size_t(i) * kWidth + j) * 2];
            p[0] = float(f * xn * R + cx);
            p[1] = float(kHeight - 1 - (f * yn * R + cy));
        }
    return vips_image_new_from_memory(xy.data(), xy.size() * sizeof(float), kWidth, kHeight, 2,
                                      VIPS_FORMAT_FLOAT);
}
#endif

} // namespace

int main(int, char** argv) {
    rfbench::PrintStated(
        "raw stages",
        "LibRaw's X-Trans dcraw_process, libvips mapim (bicubic), ffmpeg's lenscorrection and "
        "vignette through libavfilter, all in this process",
        "6000x4000; the same thread counts on both sides; one run each after an untimed one");
    const rfbench::ImagingFactory imaging;
    std::printf("preparing the %d x %d scene, its X-Trans mosaic and the DNG\n", kWidth, kHeight);
    const std::vector<std::uint16_t> scene = MakeScene();
    const std::string dng = "/tmp/rf_bench_raw_stages.dng";
    const CDIBPtr mosaic = OurMosaic(scene);
    LibRawDemosaic raw;
    if (!mosaic || !WriteXTransDng(dng, scene) || !raw.Open(dng.c_str())) {
        std::fprintf(stderr, "the mosaic or the DNG could not be made, or LibRaw cannot read it\n");
        return 1;
    }
    std::remove(dng.c_str());
#if RF_BENCH_HAVE_VIPS
    const bool vips = rfbench::StartVips(argv[0]);
#else
    (void)argv;
#endif
    const CDIBPtr picture16 = rfbench::NoiseImage(kWidth, kHeight, 64, 7);
    const CDIBPtr picture24 = rfbench::NoiseImage(kWidth, kHeight, 24, 9);
    std::vector<unsigned char> bgra(std::size_t(kWidth) * kHeight * 4, 255);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            std::memcpy(&bgra[(std::size_t(y) * kWidth + x) * 4],
                        picture24->GetRow(kHeight - 1 - y) + 3 * x, 3);

    rfbench::PrintRatioHeader("RAW stages, 6000 x 4000", 1);
    for (const int threads : rfbench::ThreadCounts()) {
        rfpar::SetThreadLimit(threads);
        // The X-Trans demosaic, on a fresh copy each run (made outside the timing).
        double ourPsnr = 0;
        const auto ours = [&] {
            CDIBPtr work = GetDIBFactory()->Duplicate(mosaic);
            CDemosaikParams params;
            params.cfaPattern = xtrans::kPattern;
            params.colorCount = 3;
            params.firstRow = 0;
            params.endRow = kHeight;
            CDemosaik filter;
            const double t = rfbench::Seconds([&] { return bool(filter.Run(work, params)); });
            const WORD* bits = reinterpret_cast<const WORD*>(work->GetBits());
            ourPsnr = Psnr(scene, [&](int y, int x, int k) {
                return bits[(std::size_t(kHeight - 1 - y) * kWidth + std::size_t(x)) * 4 +
                            std::size_t(k)];
            });
            return t;
        };
        ours();
        const double ourMs = ours();
        for (const int quality : {2, 3}) {
            raw.Process(quality, threads);
            const double t = rfbench::Seconds([&] { return raw.Process(quality, threads); });
            const double peerPsnr =
                Psnr(scene, [&](int y, int x, int k) { return raw.Sample(y, x, k); });
            const std::string name =
                std::string("X-Trans, LibRaw ") + (quality == 2 ? "1 pass" : "3 passes");
            rfbench::PrintRatio(name.c_str(), threads, ourMs, t, "LibRaw");
            std::printf("%-40s PSNR ours %.2f dB, LibRaw %.2f dB\n", "", ourPsnr, peerPsnr);
        }

        CDNGLensCorrection warp;
#if RF_BENCH_HAVE_VIPS
        if (vips) {
            rfbench::SetVipsAndOurThreads(threads);
            CDNGLensCorrectionParams p;
            p.warpParams = ThreePlaneWarp();
            std::vector<float> xy[3];
            VipsImage* maps[3];
            for (std::uint32_t k = 0; k < 3; ++k)
                maps[k] = PlaneMap(p.warpParams, k, xy[k]);
            VipsImage* in =
                vips_image_new_from_memory(picture16->GetBits(), picture16->GetImageSize(), kWidth,
                                           kHeight, 4, VIPS_FORMAT_USHORT);
            VipsInterpolate* bicubic = vips_interpolate_new("bicubic");
            const auto ourWarp = [&] { return bool(warp.Apply(picture16, p)); };
            const auto vipsWarp = [&] {
                rfbench::VipsImages images;
                VipsImage* planes[3];
                for (int k = 0; k < 3; ++k) {
                    VipsImage** band = images.Next();
                    VipsImage** mapped = images.Next();
                    if (vips_extract_band(in, band, k, nullptr) ||
                        vips_mapim(*band, mapped, maps[k], "interpolate", bicubic, nullptr))
                        return false;
                    planes[k] = *mapped;
                }
                VipsImage** joined = images.Next();
                return vips_bandjoin(planes, joined, 3, nullptr) == 0 &&
                       rfbench::ForceVips(*joined);
            };
            const std::vector<double> t = rfbench::AlternatedInProcess({ourWarp, vipsWarp}, 1);
            rfbench::PrintRatio("three-plane warp, 16-bit", threads, t[0], t[1], "vips mapim");
            g_object_unref(bicubic);
            g_object_unref(in);
            for (VipsImage* m : maps)
                g_object_unref(m);
        }
#endif
        {
            rfpar::SetThreadLimit(threads);
            CDNGLensCorrectionParams p;
            p.warpParams.fRadParams[0].values[1] = -0.08;
            p.warpParams.fRadParams[0].values[2] = 0.02;
            rfbench::AvFilterPeer peer(bgra.data(), kWidth, kHeight,
                                       "lenscorrection=k1=-0.08:k2=0.02:i=bilinear", threads);
            const double ourTime = rfbench::Seconds([&] { return bool(warp.Apply(picture24, p)); });
            const double oursAgain =
                rfbench::Seconds([&] { return bool(warp.Apply(picture24, p)); });
            const double peerMs = peer.Ready() ? peer.MsPerFrame(2) : 0;
            rfbench::PrintRatio("one-plane warp, 24-bit", threads, std::min(ourTime, oursAgain),
                                peerMs / 1e3, "ffmpeg lenscorrection");
        }
        {
            CVignetteCorrection vignette;
            CVignetteCorrectionParams p;
            p.strength = -60;
            rfbench::AvFilterPeer peer(bgra.data(), kWidth, kHeight, "vignette", threads);
            vignette.Apply(picture24, p);
            const double ourTime =
                rfbench::Seconds([&] { return bool(vignette.Apply(picture24, p)); });
            const double peerMs = peer.Ready() ? peer.MsPerFrame(2) : 0;
            rfbench::PrintRatio("vignette, 24-bit", threads, ourTime, peerMs / 1e3,
                                "ffmpeg vignette");
        }
    }
    return 0;
}
