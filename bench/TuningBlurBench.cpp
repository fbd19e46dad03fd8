// The tuning pass and the variable blur beside peers in this process, on the same threads:
//  - CDevelopTuningPartIII with clarity on a 6000 x 4000 64-bit (16 bits a sample) image, its
//    blur included (the drawing engine's Gaussian blur, deviation radius / 3), beside libvips'
//    vips_sharpen at that deviation on the same pixels as 16-bit RGB;
//  - CVariableBlur with a mask that covers the left half at full strength, one iteration of
//    largest radius 18, on 6000 x 4000 24-bit colour, beside ffmpeg's varblur (libavfilter)
//    with the same mask as its radius stream and max_r 18, fed planar frames made outside the
//    timing.
// Usage: bench_tuning_blur [rounds]   (3 by default)
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "develop/DevelopTuningPartIII.h"
#include "develop/VariableBlur.h"
#include "develop/VariableBlurPasses.h"
#include "effects/Direct2DManager.h"
#include "effects/FilterGpuRunner.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Every image, frame and graph argument below takes its size from these two, so both sides of a
// comparison work on the same pixels.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
// Goes to the peer as max_r. Our side reaches the same radius through the strength set in main, so
// the two must change together.
constexpr int kLargestRadius = 18;

// Builds the 16-bit input from the 8-bit noise, four WORDs a pixel. A failed allocation skips the
// loop and returns null, which main checks before any timing.
CDIBPtr Wide(const CDIBPtr& noise) {
    CDIBPtr wide = GetDIBFactory()->GetDIB(kWidth, kHeight, 64, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; wide && y < kHeight; ++y) {
        const BYTE* s = noise->GetRow(y);
        WORD* d = reinterpret_cast<WORD*>(wide->GetRow(y));
        for (int x = 0; x < kWidth; ++x) {
            // Multiplying by 257 spreads 0..255 over 0..65535, and the low bits of x then add
            // detail that no 8-bit source has: sample 100 at x = 300 gives 25700 + 44 = 25744.
            for (int k = 0; k < 3; ++k)
                d[4 * x + k] = WORD(s[3 * x + k] * 257 + (x & 255));
            // The fourth sample is held at the 16-bit maximum in every pixel.
            d[4 * x + 3] = 65535;
        }
    }
    return wide;
}

// Columns 0 to 2999 get 255 and columns 3000 to 5999 get 0, so exactly half of each row asks for
// the full radius. Returns null when the mask cannot be allocated.
CDIBPtr HalfMask() {
    CDIBPtr mask = GetDIBFactory()->GetGrayDIB(kWidth, kHeight, nullptr);
    for (int y = 0; mask && y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            mask->GetRow(y)[x] = x < kWidth / 2 ? 255 : 0;
    return mask;
}

// ffmpeg's varblur over a planar copy of our image with the mask as its radius stream.
class VarBlurPeer {
public:
    // Copies both images to planar frames first, then builds and configures the graph, so none of
    // that falls into a timed Run. Any failure leaves m_graph null, which is what Ready reports.
    VarBlurPeer(const CDIBPtr& bgr, const CDIBPtr& mask, int threads) {
        m_main = Planar(bgr, false);
        m_radius = Planar(mask, true);
        if (!m_main || !m_radius)
            return;
        AVFilterGraph* graph = avfilter_graph_alloc();
        m_graph.reset(graph);
        // Has to be set before the filters are created, since they take their threading from the
        // graph. That is why main makes a new peer for each thread count.
        graph->nb_threads = threads;
        // Both sources share this description, so the mask also has to arrive as three GBRP planes
        // although it is grey.
        const std::string args =
            "video_size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
            ":pix_fmt=" + std::to_string(AV_PIX_FMT_GBRP) + ":time_base=1/30:pixel_aspect=1/1";
        const std::string options = "min_r=0:max_r=" + std::to_string(kLargestRadius);
        AVFilterContext* blur = nullptr;
        // Input 0 of varblur is the picture and input 1 the radius stream; swapping the links
        // would blur the mask by the picture. The conditions run in order and stop at the first
        // failure.
        if (avfilter_graph_create_filter(&m_mainIn, avfilter_get_by_name("buffer"), "main",
                                         args.c_str(), nullptr, graph) < 0 ||
            avfilter_graph_create_filter(&m_radiusIn, avfilter_get_by_name("buffer"), "radius",
                                         args.c_str(), nullptr, graph) < 0 ||
            avfilter_graph_create_filter(&blur, avfilter_get_by_name("varblur"), "blur",
                                         options.c_str(), nullptr, graph) < 0 ||
            avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out",
                                         nullptr, nullptr, graph) < 0 ||
            avfilter_link(m_mainIn, 0, blur, 0) < 0 || avfilter_link(m_radiusIn, 0, blur, 1) < 0 ||
            avfilter_link(blur, 0, m_sink, 0) < 0 || avfilter_graph_config(graph, nullptr) < 0) {
            std::fprintf(stderr, "varblur: the graph does not configure\n");
            // Freeing the graph also frees its filter contexts, so m_mainIn, m_radiusIn and m_sink
            // must not be used once Ready is false.
            m_graph.reset();
        }
    }
    bool Ready() const { return m_graph != nullptr; }

    // Pushes one picture and one mask, then pulls one blurred frame; the result is dropped on
    // return. Call it only when Ready is true.
    bool Run() {
        // The filter pairs its two inputs by time, so both frames carry the same timestamp, and it
        // rises with each run as in a real stream.
        m_main->pts = m_radius->pts = m_pts++;
        // KEEP_REF leaves our frames holding their data. Without it the source would take the
        // reference over and the next round would have nothing to feed.
        if (av_buffersrc_add_frame_flags(m_mainIn, m_main.get(), AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
            av_buffersrc_add_frame_flags(m_radiusIn, m_radius.get(), AV_BUFFERSRC_FLAG_KEEP_REF) <
                0)
            return false;
        Frame out(av_frame_alloc());
        return av_buffersink_get_frame(m_sink, out.get()) >= 0;
    }

private:
    // av_frame_free wants the address of a pointer and nulls it; here that is only the deleter's
    // own copy.
    struct FrameFree {
        void operator()(AVFrame* f) const { av_frame_free(&f); }
    };
    struct GraphFree {
        void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
    };
    using Frame = std::unique_ptr<AVFrame, FrameFree>;

    // G, B, R planes, top row first; a grey image fills all three.
    static Frame Planar(const CDIBPtr& image, bool grey) {
        Frame f(av_frame_alloc());
        f->format = AV_PIX_FMT_GBRP;
        f->width = kWidth;
        f->height = kHeight;
        if (av_frame_get_buffer(f.get(), 0) < 0)
            return nullptr;
        const int from[3] = {1, 0, 2}; // G, B, R out of B, G, R
        for (int y = 0; y < kHeight; ++y) {
            // DIB rows are stored bottom row first, so frame row 0 reads image row 3999.
            const BYTE* s = image->GetRow(kHeight - 1 - y);
            for (int p = 0; p < 3; ++p) {
                // linesize can be larger than the width because of alignment padding, so each row
                // start is computed from it.
                uint8_t* d = f->data[p] + std::ptrdiff_t(y) * f->linesize[p];
                for (int x = 0; x < kWidth; ++x)
                    d[x] = grey ? s[x] : s[3 * x + from[p]];
            }
        }
        return f;
    }

    std::unique_ptr<AVFilterGraph, GraphFree> m_graph;
    // These three are borrowed from m_graph, which owns them.
    AVFilterContext* m_mainIn = nullptr;
    AVFilterContext* m_radiusIn = nullptr;
    AVFilterContext* m_sink = nullptr;
    Frame m_main, m_radius;
    int64_t m_pts = 0;
};

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated("tuning and variable blur",
                         "libvips vips_sharpen and ffmpeg's varblur through libavfilter (fed "
                         "planar frames made outside the timing), in this process",
                         "6000x4000, 16 bits a sample (tuning), 24-bit (variable blur, max radius "
                         "18); the same threads on both sides; medians of 3 rounds");
    // Text that is not a number reads as 0 and is raised to 1, so at least one round runs.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!rfbench::StartVips(argv[0]))
        return 1;
    rfbench::ImagingFactory factory;
    CDirect2DManager::CreateInstance();
    InstallFilterGpuRunner();
    int failures = 0;

    const CDIBPtr bgr = rfbench::NoiseImage(kWidth, kHeight, 24, 7);
    const CDIBPtr wide = Wide(bgr);
    const CDIBPtr mask = HalfMask();
    if (!bgr || !wide || !mask) {
        std::fprintf(stderr, "the 24-megapixel images could not be made\n");
        return 1;
    }

    rfbench::PrintRatioHeader("tuning pass, clarity, 6000 x 4000 64-bit", rounds);
    // libvips borrows this memory without copying it, so wide must outlive raw and everything
    // derived from it. It expects packed rows, which 6000 x 8 = 48000 bytes a row gives.
    VipsImage* raw = vips_image_new_from_memory(wide->GetBits(), wide->GetImageSize(), kWidth,
                                                kHeight, 4, VIPS_FORMAT_USHORT);
    VipsImage* rgb16 = nullptr;
    // Tags the samples as 16-bit RGB, so that the sharpening's colour conversion reads them on the
    // 0..65535 scale.
    vips_copy(raw, &rgb16, "interpretation", VIPS_INTERPRETATION_RGB16, nullptr);
    for (const int radius : {10, 30}) {
        for (const int threads : rfbench::ThreadCounts()) {
            rfbench::SetVipsAndOurThreads(threads);
            CDevelopTuningPartIIIParams p;
            p.clarityStrength = 0.5;
            p.clarityRadius = radius;
            // Radius 10 gives a deviation of about 3.33 and radius 30 gives 10.
            const double sigma = radius / 3.0;
            const std::vector<double> m = rfbench::AlternatedInProcess(
                {[&] {
                     CDevelopTuningPartIII tuning; // a fresh one per use, so no cached blur
                     return bool(tuning.Run(wide, p));
                 },
                 [&] {
                     rfbench::VipsImages images;
                     VipsImage** out = images.Next();
                     // vips_sharpen only sets up a lazy pipeline; the pixels are computed when
                     // ForceVips asks for them, so both belong in the timing.
                     return vips_sharpen(rgb16, out, "sigma", sigma, nullptr) == 0 &&
                            rfbench::ForceVips(*out);
                 }},
                rounds);
            const std::string name = "clarity, radius " + std::to_string(radius);
            rfbench::PrintRatio(name.c_str(), threads, m[0], m[1], "vips_sharpen");
            // A median of zero or less on either side counts as one failure; the remaining
            // measurements still run and the exit code becomes 1.
            failures += m[0] <= 0 || m[1] <= 0;
        }
    }
    g_object_unref(rgb16);
    g_object_unref(raw);

    rfbench::PrintRatioHeader("variable blur, half-covering mask, 6000 x 4000 24-bit", rounds);
    for (const int threads : rfbench::ThreadCounts()) {
        rfbench::SetVipsAndOurThreads(threads);
        VarBlurPeer peer(bgr, mask, threads);
        if (!peer.Ready())
            return 1;
        CVariableBlurParams p;
        p.mask = mask;
        p.passes = 1;
        // Must stay equal to the strength passed to MakeVariableBlurRadii at the end, which prints
        // the radius this value really yields.
        p.strength = 25.7f; // radius 17.99 at mask 255, whole radius 18
        const std::vector<double> m =
            rfbench::AlternatedInProcess({[&] {
                                              CVariableBlur blur;
                                              return bool(blur.Run(bgr, p));
                                          },
                                          [&] { return peer.Run(); }},
                                         rounds);
        rfbench::PrintRatio("mask, one iteration, radius 18", threads, m[0], m[1], "varblur");
        failures += m[0] <= 0 || m[1] <= 0;
    }
    std::printf("(largest whole radius of ours: %d)\n", MakeVariableBlurRadii(25.7f, 1).R[255]);

    rfpar::SetThreadLimit(0);
    // Taken down in the reverse order of set-up: the runner was installed after the manager was
    // created, so it goes first.
    SetFilterGpuRunner(nullptr);
    CDirect2DManager::ReleaseInstance();
    vips_shutdown();
    return failures ? 1 : 0;
}
