// The develop's retouching on a 24-megapixel photo, each beside a peer in this process on the
// same threads (1, 2 and every core):
//  - one heal stroke of 200 points (brush 40, feather 10), healed in place as the develop
//    processor asks, beside ffmpeg's delogo (libavfilter) over the same box: both refill an
//    area from its surroundings;
//  - red-eye removal of four eyes (in place) beside libvips' sRGB -> HSV -> sRGB round trip of
//    the same four eye squares: both take the eyes' pixels through a hue space and back.
// Usage: bench_retouch [rounds]
#include "AvFilterPeer.h"
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "develop/DevelopRedEye.h"
#include "develop/RepairBrush.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Smooth skin-like gradients under a little noise.
CDIBPtr Photo() {
    CDIBPtr dib = GetDIBFactory()->GetDIB(kWidth, kHeight, 24, 0, nullptr, nullptr, FALSE, 0);
    std::uint32_t seed = 3;
    for (int y = 0; y < kHeight; ++y) {
        BYTE* row = dib->GetRow(y);
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            row[3 * x] = BYTE(std::clamp(130 + x / 200 + noise, 0, 255));
            row[3 * x + 1] = BYTE(std::clamp(160 + y / 150 + noise, 0, 255));
            row[3 * x + 2] = BYTE(std::clamp(210 + noise, 0, 255));
        }
    }
    return dib;
}

// A horizontal stroke of 200 points through (2000, 1500), painted and boxed as the develop
// processor gives it.
CRepairBrushParams HealStroke() {
    CRepairBrushParams p;
    p.brushSize = 40;
    p.featherRadius = 10;
    for (int x = 2000; x < 2200; ++x)
        p.strokePoints.push_back({x, 1500});
    p.strokeMask = GetDIBFactory()->GetGrayDIB(kWidth, kHeight, nullptr);
    for (int y = 0; y < kHeight; ++y) {
        BYTE* row = p.strokeMask->GetRow(kHeight - 1 - y);
        std::fill_n(row, kWidth, BYTE(0));
        if (std::abs(y - 1500) > 20)
            continue;
        for (int x = 1980; x < 2220; ++x) {
            const int dx = x < 2000 ? 2000 - x : x > 2199 ? x - 2199 : 0;
            row[x] = dx * dx + (y - 1500) * (y - 1500) <= 400 ? 255 : 0;
        }
    }
    const int grow = 40 + 10;
    p.strokeRect = {2000 - grow, 1500 - grow, 2200 + grow, 1501 + grow};
    p.sourceOffset = {0, 300};
    p.inPlace = 1;
    return p;
}

// The picture as B, G, R, A bytes, top row first, for ffmpeg.
std::vector<unsigned char> Bgra(const CDIBPtr& dib) {
    std::vector<unsigned char> out(std::size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        const BYTE* s = dib->GetRow(kHeight - 1 - y);
        unsigned char* d = &out[std::size_t(y) * kWidth * 4];
        for (int x = 0; x < kWidth; ++x, s += 3, d += 4)
            d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
    }
    return out;
}

const DoublePoint kEyes[] = {{0.3, 0.4}, {0.36, 0.4}, {0.62, 0.45}, {0.68, 0.45}};
constexpr double kEyeSize = 0.006; // of the diagonal: squares of about 86 pixels

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated(
        "retouch",
        "ffmpeg's delogo through libavfilter and libvips' sRGB -> HSV -> sRGB, in this process",
        "24-megapixel photo, heal stroke of 200 points (brush 40, feather 10), four red eyes; 1, 2 "
        "and every core on both sides");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!rfbench::StartVips(argv[0]))
        return 1;
    av_log_set_level(AV_LOG_ERROR);
    rfbench::ImagingFactory factory;
    const CDIBPtr photo = Photo();
    if (!photo)
        return 1;
    const std::vector<unsigned char> bgra = Bgra(photo);
    CRepairBrushParams stroke = HealStroke();
    const RECT box = stroke.strokeRect;
    char delogo[96];
    std::snprintf(delogo, sizeof delogo, "delogo=x=%ld:y=%ld:w=%ld:h=%ld", long(box.left),
                  long(box.top), long(box.right - box.left), long(box.bottom - box.top));

    CRedEyeParams eyes;
    for (const DoublePoint& e : kEyes) {
        eyes.eyePositions.push_back(e);
        eyes.eyeSizes.push_back(kEyeSize);
        eyes.darkeningAmounts.push_back(0.8);
    }
    eyes.inPlace = 1;
    const int r = int(std::hypot(double(kWidth), double(kHeight)) * kEyeSize);

    rfbench::PrintRatioHeader("retouching a 6000 x 4000 photo", rounds);
    for (int threads : rfbench::ThreadCounts()) {
        rfbench::SetVipsAndOurThreads(threads);
        rfbench::AvFilterPeer peer(bgra.data(), kWidth, kHeight, delogo, threads);
        if (!peer.Ready())
            std::fprintf(stderr, "delogo: %s\n", peer.Why().c_str());
        const auto heal = [&] {
            CRepairBrush brush;
            return bool(brush.Run(photo, stroke));
        };
        const auto logo = [&] { return peer.Ready() && peer.MsPerFrame(1) > 0; };
        std::vector<double> t = rfbench::AlternatedInProcess({heal, logo}, rounds);
        rfbench::PrintRatio("heal stroke of 200 / delogo", threads, t[0], t[1], "ffmpeg delogo");

        const auto redEye = [&] {
            CDevelopRedEye filter;
            filter.SetInput({0, 0, kWidth, kHeight}, {kWidth, kHeight}, {kWidth, kHeight}, nullptr,
                            nullptr);
            return bool(filter.Run(photo, eyes));
        };
        const auto hsv = [&] {
            rfbench::VipsImages images;
            VipsImage** whole = images.Next();
            *whole = rfbench::WrapForVips(photo, 3);
            if (!*whole)
                return false;
            for (const DoublePoint& e : kEyes) {
                VipsImage** square = images.Next();
                VipsImage** hue = images.Next();
                VipsImage** back = images.Next();
                const int left = int(kWidth * e.x) - r, top = int(kHeight * e.y) - r;
                if (vips_extract_area(*whole, square, left, top, 2 * r, 2 * r, nullptr) != 0 ||
                    vips_sRGB2HSV(*square, hue, nullptr) != 0 ||
                    vips_HSV2sRGB(*hue, back, nullptr) != 0 || !rfbench::ForceVips(*back))
                    return false;
            }
            return true;
        };
        t = rfbench::AlternatedInProcess({redEye, hsv}, rounds);
        rfbench::PrintRatio("red eye, 4 eyes / HSV round trip", threads, t[0], t[1],
                            "vips sRGB2HSV + HSV2sRGB");
    }
    return 0;
}
