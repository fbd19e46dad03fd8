// The tone and colour pass of a rendered 24-megapixel 16-bit picture (exposure, contrast, fill
// light and a master tone curve) beside ffmpeg's curves and eq in this process, on the same
// rgb48 frame, at the same thread counts, the median of three alternated runs of each side after an
// untimed one.
// ffmpeg's eq works on 8-bit YUV only, so its row includes the conversions libavfilter inserts
// around it; curves runs on rgb48 itself.
// Usage: bench_tone_color
#include "AvFilterPeer.h"
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "develop/DevelopProcessor.h"
#include "imaging/DIB.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kRounds = 3;
constexpr const char* kCurve = "curves=master='0/0 0.4/0.6 1/1'";

// Our settings for the same kind of change: exposure, contrast and fill, and the curve above.
void ToneSettings(CDevelopParams& p) {
    p.Exposure->Active = 1;
    p.Exposure->Exposure = 0.3;
    p.Exposure->Contrast = 20;
    p.Exposure->FillLight = 0.2;
    DevelopCurves& c = *p.ToneCurves;
    c.Active = 1;
    c.RGB.NodeCount = 3;
    c.RGB.NodesX[1] = 0.4, c.RGB.NodesY[1] = 0.6;
    c.RGB.NodesX[2] = 1, c.RGB.NodesY[2] = 1;
}

} // namespace

int main() {
    rfbench::PrintStated(
        "tone and colour",
        "ffmpeg's curves (on rgb48) and eq (8-bit YUV, its conversions included) through "
        "libavfilter in this process",
        "24-megapixel 16-bit picture, exposure, contrast, fill light and a tone curve; the same "
        "thread counts on both sides; medians of 3 alternated runs after an untimed one");
    const rfbench::ImagingFactory imaging;
    const CDIBPtr picture24 = rfbench::NoiseImage(kWidth, kHeight, 24, 5);
    // The 8-bit frame ffmpeg converts to rgb48 (each byte times 257), and the same frame as our
    // 64-bit picture.
    std::vector<unsigned char> bgra(std::size_t(kWidth) * kHeight * 4, 255);
    CDIBPtr picture64 = GetDIBFactory()->GetDIB(kWidth, kHeight, 64, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < kHeight; ++y) {
        const BYTE* from = picture24->GetRow(kHeight - 1 - y);
        WORD* to = reinterpret_cast<WORD*>(picture64->GetRow(kHeight - 1 - y));
        for (int x = 0; x < kWidth; ++x) {
            std::memcpy(&bgra[(std::size_t(y) * kWidth + x) * 4], from + 3 * x, 3);
            to[4 * x] = WORD(from[3 * x + 2] * 257);
            to[4 * x + 1] = WORD(from[3 * x + 1] * 257);
            to[4 * x + 2] = WORD(from[3 * x] * 257);
            to[4 * x + 3] = 65535;
        }
    }

    CDevelopParams settings;
    ToneSettings(settings);
    const RECT whole{0, 0, kWidth, kHeight};
    rfbench::PrintRatioHeader("tone and colour pass, 6000 x 4000, 16 bits a sample", kRounds);
    for (const int threads : rfbench::ThreadCounts()) {
        rfpar::SetThreadLimit(threads);
        CDevelopProcessor processor;
        const auto ours = [&] {
            return bool(processor.ApplyToneAndColor(picture64, whole, settings, 0, 1, CDIBPtr(),
                                                    CDIBPtr(), 0, 0, 0, 0, 0, 0, 0, 0));
        };
        for (const std::string& chain :
             {std::string("format=rgb48le,") + kCurve,
              std::string("format=rgb48le,eq=contrast=1.2:brightness=0.05,") + kCurve}) {
            rfbench::AvFilterPeer peer(bgra.data(), kWidth, kHeight, chain, threads);
            if (!peer.Ready()) {
                std::printf("%s: %s\n", chain.c_str(), peer.Why().c_str());
                continue;
            }
            const std::vector<double> t = rfbench::AlternatedInProcess(
                {ours, [&] { return peer.MsPerFrame(1) > 0; }}, kRounds);
            const std::string name = chain.find("eq=") != std::string::npos
                                         ? "tone pass / ffmpeg eq + curves"
                                         : "tone pass / ffmpeg curves";
            rfbench::PrintRatio(name.c_str(), threads, t[0], t[1], peer.Format().c_str());
        }
    }
    return 0;
}
