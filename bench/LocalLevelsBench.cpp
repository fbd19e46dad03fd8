// The local levels engine on a 24-megapixel photo: both maps at basis 0 (luminance, equal radii)
// and basis 1 (smallest and largest channel on two threads, black radius a fifth of the white),
// at the develop's radius (half the smaller side), beside:
//  - ffmpeg's bilateral filter (libavfilter, in this process, slice threads) on the same grey
//    plane: the edge-aware smoothing peer, at spatial sigma 512 (its largest) and a range sigma
//    of 0.05 (12.5 levels, where our default weights fall to one half);
//  - one of our passes beside libvips' gaussblur at the same radius (sigma radius / 3), at
//    radii 8, 40 and 200: a Gaussian's cost grows with the radius, a pass's hardly does. vips
//    at the full radius (a kernel of some 4000 taps) is left out: it runs for minutes.
// Both sides on the same threads: 1, 2 and every core. Usage: bench_local_levels [rounds]
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "develop/LocalLevels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A photo-like picture: smooth gradients and edges under a little noise.
CDIBPtr Photo() {
    CDIBPtr dib = GetDIBFactory()->GetDIB(kWidth, kHeight, 24, 0, nullptr, nullptr, FALSE, 0);
    std::uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y) {
        BYTE* row = dib->GetRow(y);
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            const int edge = ((x / 700 + y / 500) % 2) * 70;
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] =
                    BYTE(std::clamp((x * (c + 1)) / 60 + y / 40 + edge + noise, 0, 255));
        }
    }
    return dib;
}

// One bilateral filter graph over grey frames of the picture's size.
class BilateralPeer {
public:
    BilateralPeer(int threads, const std::vector<BYTE>& plane) {
        m_graph = avfilter_graph_alloc();
        m_graph->nb_threads = threads;
        char args[160];
        std::snprintf(args, sizeof args,
                      "video_size=%dx%d:pix_fmt=gray:time_base=1/25:pixel_aspect=1/1", kWidth,
                      kHeight);
        AVFilterContext* filter = nullptr;
        if (avfilter_graph_create_filter(&m_source, avfilter_get_by_name("buffer"), "in", args,
                                         nullptr, m_graph) < 0 ||
            avfilter_graph_create_filter(&filter, avfilter_get_by_name("bilateral"), "bilateral",
                                         "sigmaS=512:sigmaR=0.05", nullptr, m_graph) < 0 ||
            avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out",
                                         nullptr, nullptr, m_graph) < 0 ||
            avfilter_link(m_source, 0, filter, 0) < 0 || avfilter_link(filter, 0, m_sink, 0) < 0 ||
            avfilter_graph_config(m_graph, nullptr) < 0)
            return;
        m_frame = av_frame_alloc();
        m_frame->width = kWidth;
        m_frame->height = kHeight;
        m_frame->format = AV_PIX_FMT_GRAY8;
        if (av_frame_get_buffer(m_frame, 0) < 0)
            return;
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(m_frame->data[0] + std::ptrdiff_t(y) * m_frame->linesize[0],
                        &plane[std::size_t(y) * LocalLevelStride(kWidth)], kWidth);
        m_ready = true;
    }
    ~BilateralPeer() {
        av_frame_free(&m_frame);
        avfilter_graph_free(&m_graph);
    }
    BilateralPeer(const BilateralPeer&) = delete;
    BilateralPeer& operator=(const BilateralPeer&) = delete;

    bool Run() {
        if (!m_ready ||
            av_buffersrc_add_frame_flags(m_source, m_frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
            return false;
        AVFrame* out = av_frame_alloc();
        const bool ok = av_buffersink_get_frame(m_sink, out) >= 0;
        av_frame_free(&out);
        return ok;
    }

private:
    AVFilterGraph* m_graph = nullptr;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    AVFrame* m_frame = nullptr;
    bool m_ready = false;
};

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated(
        "local levels",
        "ffmpeg's bilateral filter through libavfilter in this process (slice threads), libvips "
        "gaussblur",
        "24-megapixel photo; 1, 2 and every core on both sides; medians of 3 rounds");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!rfbench::StartVips(argv[0]))
        return 1;
    av_log_set_level(AV_LOG_ERROR);
    rfbench::ImagingFactory factory;
    const CDIBPtr photo = Photo();
    if (!photo)
        return 1;
    const std::size_t bytes = std::size_t(LocalLevelStride(kWidth)) * kHeight;
    std::vector<BYTE> black(bytes), white(bytes), luminance(bytes), out(bytes);
    {
        LevelBuffer level;
        LocalLevelProgress record;
        if (!ExtractLuminance8(photo, &level, ReportLocalLevelProgress, &record))
            return 1;
        std::copy_n(level.get(), bytes, luminance.begin());
    }
    CDIBPtr grey = GetDIBFactory()->GetGrayDIB(kWidth, kHeight, nullptr);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(grey->GetRow(y), &luminance[std::size_t(y) * LocalLevelStride(kWidth)], kWidth);
    const int radius = std::min(kWidth, kHeight) / 2;

    rfbench::PrintRatioHeader("local level maps of a 6000 x 4000 photo", rounds);
    for (int threads : rfbench::ThreadCounts()) {
        rfbench::SetVipsAndOurThreads(threads);
        BilateralPeer bilateral(threads, luminance);
        const auto maps = [&](int basis) {
            return [&, basis] {
                return ComputeLocalLevelMaps(photo, black.data(), white.data(),
                                             basis == 0 ? radius : radius / 5, radius, basis, 2,
                                             nullptr, nullptr, 0, 1) == 1;
            };
        };
        const auto peer = [&] { return bilateral.Run(); };
        for (int basis : {0, 1}) {
            const std::vector<double> t = rfbench::AlternatedInProcess({maps(basis), peer}, rounds);
            rfbench::PrintRatio(basis == 0 ? "both maps, basis 0 / bilateral"
                                           : "both maps, basis 1 / bilateral",
                                threads, t[0], t[1], "ffmpeg bilateral");
        }
        for (int passRadius : {8, 40, 200}) {
            const LocalLevelTuning tuning;
            const BITMAPINFOHEADER header = grey->GetBitmapInfo()->bmiHeader;
            const auto pass = [&] {
                LocalLevelProgress record;
                return LocalRangeFilter(header, luminance.data(), out.data(), passRadius, 2,
                                        ReportLocalLevelProgress, &record, tuning) == 1;
            };
            const auto blur = [&] {
                rfbench::VipsImages images;
                VipsImage** in = images.Next();
                *in = rfbench::WrapForVips(grey, 1);
                VipsImage** blurred = images.Next();
                return *in && vips_gaussblur(*in, blurred, passRadius / 3.0, nullptr) == 0 &&
                       rfbench::ForceVips(*blurred);
            };
            const std::vector<double> t = rfbench::AlternatedInProcess({pass, blur}, rounds);
            char name[64];
            std::snprintf(name, sizeof name, "one pass r %d / gaussblur", passRadius);
            rfbench::PrintRatio(name, threads, t[0], t[1], "vips gaussblur");
        }
    }
    return 0;
}
