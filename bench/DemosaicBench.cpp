// The demosaic on a 6000 x 4000 RGGB mosaic (16-bit samples of a scene with sharp tiles and
// fine waves) beside the two peers in this process, at the same thread counts:
//  - LibRaw's dcraw_process on a DNG this program writes with libtiff from the same mosaic, at
//    linear, PPG and AHD interpolation, without white balance, scaling or colour conversion;
//    its copy of the raw samples into its four-channel image is inside its time;
//  - libswscale converting bayer_rggb16 to rgb48.
// Ours is CDemosaik through Run at levels 0, 1 and 2, and level 0 and 1 with every sensor row
// stored twice (8000 stored rows collapsed to 4000); the fresh copy of the mosaic each run
// works on is made outside the timing. Each line gives the medians of alternated runs, their
// ratio (ours / the peer's) and both sides' PSNR against the scene.
// Usage: bench_demosaic [rounds]   (3 by default)
#include "CfaDng.h"
#include "FilterPeers.h"
#include "LibRawDemosaic.h"
#include "RawBenchScene.h"
#include "bench/Stated.h"
#include "develop/Demosaik.h"
#include "imaging/PixelFormat.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// The scene, top-down R, G, B 16-bit.
std::vector<std::uint16_t> MakeScene() {
    return rfbench::MakeRawScene(kWidth, kHeight);
}

int RggbColour(int y, int x) {
    return (y % 2) + (x % 2);
}

// The mosaic, top-down, one sample a pixel.
std::vector<std::uint16_t> Mosaic(const std::vector<std::uint16_t>& scene) {
    std::vector<std::uint16_t> m(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            m[std::size_t(y) * kWidth + x] =
                scene[(std::size_t(y) * kWidth + x) * 3 + std::size_t(RggbColour(y, x))];
    return m;
}

// PSNR over the picture without an 8-pixel frame; pixel(y, x, k) gives a side's sample.
template <class Pixel>
double Psnr(const std::vector<std::uint16_t>& scene, Pixel&& pixel) {
    return rfbench::ScenePsnr(scene, kWidth, kHeight, 8, pixel);
}

bool WriteDng(const std::string& path, const std::vector<std::uint16_t>& mosaic) {
    return rfbench::WriteCfaDng(path, kWidth, kHeight, 2, 2, {0, 1, 1, 2},
                                [&](int y, std::uint16_t* row) {
                                    std::copy_n(&mosaic[std::size_t(y) * kWidth], kWidth, row);
                                });
}

// Our image: stored rows bottom-up, each mosaic row `repeat` times, the sample in its channel.
CDIBPtr OurMosaic(const std::vector<std::uint16_t>& mosaic, int repeat) {
    CDIBPtr dib =
        GetDIBFactory()->GetDIB(kWidth, kHeight * repeat, 64, 0, nullptr, nullptr, FALSE, 0);
    if (!dib)
        return dib;
    for (int y = 0; y < kHeight; ++y) {
        std::vector<WORD> row(std::size_t(kWidth) * 4, 0);
        for (int x = 0; x < kWidth; ++x)
            row[std::size_t(x) * 4 + std::size_t(RggbColour(y, x))] =
                mosaic[std::size_t(y) * kWidth + x];
        for (int k = 0; k < repeat; ++k)
            std::memcpy(dib->GetRow((kHeight - 1 - y) * repeat + k), row.data(), row.size() * 2);
    }
    return dib;
}

// Stored row s holds picture row H - 1 - s; with an even height, odd stored rows are R G.
int PatternWordOfStoredRows() {
    std::uint32_t word = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 2; ++c)
            word |= std::uint32_t(RggbColour(r % 2 ? 0 : 1, c)) << (2 * (2 * r + c));
    return int(word);
}

struct Result {
    double ms = 0;
    double psnr = 0;
};

double MedianMs(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t.empty() ? 0 : t[t.size() / 2] * 1e3;
}

void PrintLine(const char* ours, const char* peer, int threads, const Result& a, const Result& b) {
    if (a.ms <= 0 || b.ms <= 0) {
        std::printf("%-22s %-18s %7d   failed\n", ours, peer, threads);
        return;
    }
    std::printf("%-22s %-18s %7d %9.0f %9.0f %7.2f %8.2f %8.2f\n", ours, peer, threads, a.ms, b.ms,
                a.ms / b.ms, a.psnr, b.psnr);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated(
        "demosaic",
        "LibRaw's dcraw_process (linear, PPG, AHD; no white balance, scaling or colour conversion) "
        "on a DNG of the same mosaic, and libswscale bayer_rggb16 -> rgb48, both in this process",
        "6000x4000 RGGB 16-bit mosaic; the same thread counts on both sides; medians of alternated "
        "runs, PSNR against the scene");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const rfbench::ImagingFactory imaging;
    std::printf("preparing the %d x %d scene, its mosaic and the DNG\n", kWidth, kHeight);
    const std::vector<std::uint16_t> scene = MakeScene();
    const std::vector<std::uint16_t> mosaic = Mosaic(scene);
    const std::string dng = "/tmp/rf_bench_demosaic.dng";
    if (!WriteDng(dng, mosaic)) {
        std::fprintf(stderr, "the DNG could not be written\n");
        return 1;
    }
    const CDIBPtr single = OurMosaic(mosaic, 1);
    const CDIBPtr doubled = OurMosaic(mosaic, 2);
    LibRawDemosaic raw;
    if (!single || !doubled || !raw.Open(dng.c_str())) {
        std::fprintf(stderr, "the mosaics could not be made or LibRaw cannot read the DNG\n");
        return 1;
    }

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("median of %d alternated runs, load %.1f %.1f %.1f; ratio = ours / the peer's "
                "(below 1: ours is faster)\n",
                rounds, load[0], load[1], load[2]);
    std::printf("%-22s %-18s %7s %9s %9s %7s %8s %8s\n", "ours", "peer", "threads", "ours ms",
                "peer ms", "ratio", "our dB", "peer dB");

    // One run of ours on a fresh copy: the time, and the PSNR of the first run.
    const auto runOurs = [&](int level, int repeat, Result& result, std::vector<double>& times) {
        const CDIBPtr source = repeat == 1 ? single : doubled;
        const CDIBPtr work = GetDIBFactory()->Duplicate(source);
        CDemosaikParams params;
        params.cfaPattern = PatternWordOfStoredRows();
        params.interpolation = level;
        params.reductionA = repeat;
        params.firstRow = 0;
        params.endRow = kHeight;
        CDemosaik filter;
        const double t = rfbench::Seconds([&] { return bool(filter.Run(work, params)); });
        times.push_back(t);
        if (t > 0 && result.psnr == 0) {
            const WORD* bits = reinterpret_cast<const WORD*>(work->GetBits());
            result.psnr = Psnr(scene, [&](int y, int x, int k) {
                return bits[(std::size_t((kHeight - 1 - y) * repeat) * kWidth + std::size_t(x)) *
                                4 +
                            std::size_t(k)];
            });
        }
    };
    const auto runLibRaw = [&](int quality, int threads, Result& result,
                               std::vector<double>& times) {
        const double t = rfbench::Seconds([&] { return raw.Process(quality, threads); });
        times.push_back(t);
        if (t > 0 && result.psnr == 0)
            result.psnr = Psnr(scene, [&](int y, int x, int k) { return raw.Sample(y, x, k); });
    };
    const auto runSwscale = [&](int threads, Result& result, std::vector<double>& times) {
        SwsContext* sws = sws_alloc_context();
        av_opt_set_int(sws, "srcw", kWidth, 0);
        av_opt_set_int(sws, "srch", kHeight, 0);
        av_opt_set_int(sws, "src_format", AV_PIX_FMT_BAYER_RGGB16LE, 0);
        av_opt_set_int(sws, "dstw", kWidth, 0);
        av_opt_set_int(sws, "dsth", kHeight, 0);
        av_opt_set_int(sws, "dst_format", AV_PIX_FMT_RGB48LE, 0);
        av_opt_set_int(sws, "threads", threads, 0);
        std::vector<std::uint16_t> out(std::size_t(kWidth) * kHeight * 3);
        if (sws_init_context(sws, nullptr, nullptr) < 0) {
            sws_freeContext(sws);
            times.push_back(0);
            return;
        }
        const std::uint8_t* src[4] = {reinterpret_cast<const std::uint8_t*>(mosaic.data())};
        const int srcStride[4] = {kWidth * 2};
        std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(out.data())};
        const int dstStride[4] = {kWidth * 6};
        const double t = rfbench::Seconds(
            [&] { return sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride) == kHeight; });
        sws_freeContext(sws);
        times.push_back(t);
        if (t > 0 && result.psnr == 0)
            result.psnr = Psnr(scene, [&](int y, int x, int k) {
                return out[(std::size_t(y) * kWidth + std::size_t(x)) * 3 + std::size_t(k)];
            });
    };

    struct Ours {
        const char* name;
        int level, repeat;
    };
    const Ours ours[] = {{"level 0", 0, 1},
                         {"level 1", 1, 1},
                         {"level 2", 2, 1},
                         {"level 0, rows twice", 0, 2},
                         {"level 1, rows twice", 1, 2}};
    struct Peer {
        const char* name;
        int quality; // LibRaw's, or -1 for swscale
    };
    const Peer peers[] = {
        {"LibRaw linear", 0}, {"LibRaw PPG", 2}, {"LibRaw AHD", 3}, {"swscale", -1}};
    // Which of our runs each peer is set against: level 0 and 1 against the simple and the
    // directional peers, level 2 against AHD.
    const int pairs[][2] = {{0, 0}, {0, 3}, {1, 1}, {2, 2}, {3, 0}, {4, 1}};

    for (const int threads : rfbench::ThreadCounts()) {
        rfpar::SetThreadLimit(threads);
        Result ourResults[5], peerResults[4];
        std::vector<double> ourTimes[5], peerTimes[4];
        std::vector<double> scratch;
        Result unused;
        // One untimed run of each side first.
        runOurs(0, 1, unused, scratch);
        runLibRaw(0, threads, unused, scratch);
        for (int r = 0; r < rounds; ++r) {
            for (int o = 0; o < 5; ++o)
                runOurs(ours[o].level, ours[o].repeat, ourResults[o], ourTimes[o]);
            for (int p = 0; p < 4; ++p) {
                if (peers[p].quality >= 0)
                    runLibRaw(peers[p].quality, threads, peerResults[p], peerTimes[p]);
                else
                    runSwscale(threads, peerResults[p], peerTimes[p]);
            }
        }
        for (int o = 0; o < 5; ++o)
            ourResults[o].ms = MedianMs(ourTimes[o]);
        for (int p = 0; p < 4; ++p)
            peerResults[p].ms = MedianMs(peerTimes[p]);
        for (const auto& pair : pairs)
            PrintLine(ours[pair[0]].name, peers[pair[1]].name, threads, ourResults[pair[0]],
                      peerResults[pair[1]]);
    }
    std::remove(dng.c_str());
    return 0;
}
