// bench_photo_denoise [threads [width height]]: pyramid noise removal of a developed photo beside
// ffmpeg's denoisers, run through libavfilter in this process on the same number of threads, one
// run each. The picture is a synthetic photo (ramps, discs, bars, fine texture) with seeded
// Gaussian noise of deviation 8 (8-bit steps) in every channel; each line prints both times, the
// ratio ours / theirs (below 1: ours is faster) and each side's PSNR against the clean picture.
//  - 8 bits beside nlmeans with matched sizes: our luma patch 5 x 5 and search radius 2 at luma
//    amount 0.5 (a 5 x 5 window), our colour patch 3 x 3 (p=5:pc=3:r=5:rc=5);
//  - 8 and 16 bits beside the spatial hqdn3d.
// ffmpeg's format conversions to and from its planar YUV 4:4:4 run outside its timing; ours
// include our own plane conversions, which are part of the filter.
#include "bench/Stated.h"
#include "develop/PyramidNLMDenoise.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/win/ParallelRows.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace {

// av_frame_free takes the address of the pointer and nulls it. Here that is the parameter's own
// copy, which is enough because unique_ptr no longer uses the pointer once its deleter has run.
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
// Freeing a graph also frees the filter contexts created in it, so RunChain holds its source and
// sink as plain pointers and can return early without releasing them.
struct GraphFree {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Graph = std::unique_ptr<AVFilterGraph, GraphFree>;

// One frame through buffer (its format) -> chain -> buffersink; empty on failure.
Frame RunChain(const AVFrame* in, const std::string& chain, int threads, double* ms = nullptr) {
    Graph graph(avfilter_graph_alloc());
    // libavfilter wants the thread count before any filter is added to the graph.
    graph->nb_threads = threads;
    AVFilterContext *source = nullptr, *sink = nullptr;
    // buffer has to know the frame's shape before it sees one. A 6000 x 4000 frame gives
    // video_size=6000x4000, and pix_fmt is passed as the number of the enum value, which buffer
    // accepts as well as a name. The time base only has to be valid, since a single frame is sent.
    const std::string args = "video_size=" + std::to_string(in->width) + "x" +
                             std::to_string(in->height) + ":pix_fmt=" + std::to_string(in->format) +
                             ":time_base=1/30:pixel_aspect=1/1";
    if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.c_str(),
                                     nullptr, graph.get()) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, graph.get()) < 0)
        return nullptr;
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    // The names are seen from outside the chain: the open output is the source's, feeding the
    // chain's first input, and the open input is the sink's. A chain without labels is joined to
    // "in" and "out" by default. The names are duplicated with av_strdup because
    // avfilter_inout_free releases them.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    // Parsing takes the two lists by address and may change them, so whatever is left in them is
    // freed afterwards, whether or not it succeeded.
    const int parsed =
        avfilter_graph_parse_ptr(graph.get(), chain.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    // Configuring settles the pixel formats along the links and inserts a scaler where they
    // differ. That is what makes a bare "format=yuv444p" chain convert anything.
    if (parsed < 0 || avfilter_graph_config(graph.get(), nullptr) < 0) {
        std::fprintf(stderr, "ffmpeg does not run %s\n", chain.c_str());
        return nullptr;
    }
    Frame out(av_frame_alloc());
    // The clock covers only pushing the frame in and pulling the result out; building the graph is
    // left out.
    const auto start = std::chrono::steady_clock::now();
    // With KEEP_REF the source takes its own reference. Without it the frame would be emptied, and
    // Compare's caller uses the same noisy frame for more than one peer. No end of stream is sent,
    // so a chain that waits for further frames counts as failed.
    if (av_buffersrc_add_frame_flags(source, const_cast<AVFrame*>(in), AV_BUFFERSRC_FLAG_KEEP_REF) <
            0 ||
        av_buffersink_get_frame(sink, out.get()) < 0)
        return nullptr;
    if (ms)
        *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
    return out;
}

// The clean picture at 16 bits per channel, R, G, B, row 0 at the top.
std::vector<double> CleanPhoto(int w, int h) {
    // Widened before multiplying so that a large picture does not overflow int. At 6000 x 4000
    // this is 72 million doubles, 576 MB.
    std::vector<double> rgb(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Ramps in 8-bit steps: red rises from 50 to nearly 200 across the width, blue falls
            // from 190 to about 70, and green rises from 80 to nearly 170 down the height.
            double c[3] = {50 + 150.0 * x / w, 80 + 90.0 * y / h, 190 - 120.0 * x / w};
            for (int k = 0; k < 6; ++k) {
                // Six disc centres from 15% to 85% of the width, at 30, 37 and 44% of the height
                // in turn. With a radius of 9% of the height they stay clear of the texture above
                // and the bars below.
                const double dx = x - w * (0.15 + 0.14 * k), dy = y - h * (0.3 + 0.07 * (k % 3));
                if (dx * dx + dy * dy < std::pow(h * 0.09, 2))
                    c[0] = 40 + 35 * k, c[1] = 200 - 25 * k, c[2] = 70 + 20 * k;
            }
            // Dark bars 9 pixels wide, repeating every 27: x 0 to 8 is dark, 9 to 26 keeps the
            // ramps.
            if (y > h * 0.7 && (x / 9) % 3 == 0)
                c[0] = c[1] = c[2] = 30;
            if (y < h * 0.15) {
                const double t = 20 * std::sin(x * 0.21) * std::sin(y * 0.17);
                for (double& v : c)
                    v += t;
            }
            // 257 maps 8-bit steps exactly onto 16 bits: 255 * 257 = 65535.
            for (int i = 0; i < 3; ++i)
                rgb[(std::size_t(y) * w + x) * 3 + i] = std::clamp(c[i], 0.0, 255.0) * 257;
        }
    return rgb;
}

// noisy and frame hold the same rounded samples, so both filters start from identical input.
struct Photos {
    CDIBPtr clean, noisy; // ours: 24 or 64 bits
    Frame frame;          // the noisy picture for ffmpeg: bgr24 or rgb48le, top row first
};

// bits is 24 or 64 and sets the layout of all three pictures; clean must hold w * h * 3 values as
// CleanPhoto lays them out.
Photos MakePhotos(int w, int h, int bits, const std::vector<double>& clean) {
    Photos p;
    const auto factory = GetDIBFactory();
    p.clean = factory->GetDIB(w, h, bits, 0, nullptr, nullptr, FALSE, 0);
    p.noisy = factory->GetDIB(w, h, bits, 0, nullptr, nullptr, FALSE, 0);
    p.frame.reset(av_frame_alloc());
    p.frame->format = bits == 64 ? AV_PIX_FMT_RGB48LE : AV_PIX_FMT_BGR24;
    p.frame->width = w;
    p.frame->height = h;
    // av_frame_get_buffer reads the format and size set just above. It may pad the rows, so they
    // are addressed through linesize and not through the width.
    if (!p.clean || !p.noisy || av_frame_get_buffer(p.frame.get(), 0) < 0)
        return Photos{};
    // The seed restarts on each call and the samples are drawn in the same order, so the 8-bit and
    // 16-bit pictures get the same noise before rounding.
    std::mt19937 random(2024);
    std::normal_distribution<double> noise(0.0, 8.0 * 257);
    for (int y = 0; y < h; ++y) {
        // Our images store the bottom row first: with h = 4000, picture row 0 goes to storage row
        // 3999, while ffmpeg's frame keeps it at row 0.
        const int storage = h - 1 - y;
        BYTE* cleanRow = p.clean->GetRow(storage);
        BYTE* noisyRow = p.noisy->GetRow(storage);
        BYTE* frameRow = p.frame->data[0] + std::ptrdiff_t(y) * p.frame->linesize[0];
        for (int x = 0; x < w; ++x) {
            double c[3], n[3];
            for (int i = 0; i < 3; ++i) {
                c[i] = clean[(std::size_t(y) * w + x) * 3 + i];
                // Clamped because a value outside 0 to 65535 would not survive the conversion to
                // WORD or BYTE below.
                n[i] = std::clamp(c[i] + noise(random), 0.0, 65535.0);
            }
            if (bits == 64) {
                // Ours has four words a pixel and ffmpeg's rgb48le three, hence the different
                // strides; both keep R, G, B order.
                auto* a = reinterpret_cast<WORD*>(cleanRow) + 4 * x;
                auto* b = reinterpret_cast<WORD*>(noisyRow) + 4 * x;
                auto* f = reinterpret_cast<WORD*>(frameRow) + 3 * x;
                for (int i = 0; i < 3; ++i) {
                    a[i] = WORD(c[i] + 0.5);
                    b[i] = f[i] = WORD(n[i] + 0.5);
                }
                a[3] = b[3] = 65535;
            } else {
                for (int i = 0; i < 3; ++i) {
                    // 24-bit pixels are B, G, R, so channel 0 (red) lands in byte 2.
                    cleanRow[3 * x + 2 - i] = BYTE(c[i] / 257 + 0.5);
                    noisyRow[3 * x + 2 - i] = frameRow[3 * x + 2 - i] = BYTE(n[i] / 257 + 0.5);
                }
            }
        }
    }
    return p;
}

// PSNR of our image against the clean one, at its own depth.
double PsnrOurs(const CDIBPtr& out, const CDIBPtr& clean) {
    // Both images are ours and store their rows alike, so they are compared row for row without
    // flipping. The fourth word of a 64-bit pixel is left out.
    const bool wide = out->GetBitCount() == 64;
    const int w = out->GetWidth(), h = out->GetHeight();
    double e = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < 3; ++i) {
                const double a = wide ? reinterpret_cast<const WORD*>(out->GetRow(y))[4 * x + i]
                                      : out->GetRow(y)[3 * x + i];
                const double b = wide ? reinterpret_cast<const WORD*>(clean->GetRow(y))[4 * x + i]
                                      : clean->GetRow(y)[3 * x + i];
                e += (a - b) * (a - b);
            }
    const double peak = wide ? 65535.0 : 255.0;
    // The mean squared error is taken over all samples of the three channels. Noise of deviation 8
    // at 8 bits gives an error of about 64, so about 30 dB; identical pictures give infinity.
    return 10 * std::log10(peak * peak / (e / (3.0 * w * h)));
}

// PSNR of ffmpeg's frame (bgr24 or rgb48le, top row first) against our clean image.
double PsnrPeer(const AVFrame* f, const CDIBPtr& clean) {
    const bool wide = f->format == AV_PIX_FMT_RGB48LE;
    const int w = f->width, h = f->height;
    double e = 0;
    for (int y = 0; y < h; ++y) {
        const BYTE* row = f->data[0] + std::ptrdiff_t(y) * f->linesize[0];
        // Flips the row, since the frame starts at the top and our image at the bottom.
        const BYTE* c = clean->GetRow(h - 1 - y);
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < 3; ++i) {
                double a, b;
                if (wide) {
                    a = reinterpret_cast<const WORD*>(row)[3 * x + i];
                    b = reinterpret_cast<const WORD*>(c)[4 * x + i];
                } else {
                    a = row[3 * x + i];
                    b = c[3 * x + i];
                }
                e += (a - b) * (a - b);
            }
    }
    const double peak = wide ? 65535.0 : 255.0;
    return 10 * std::log10(peak * peak / (e / (3.0 * w * h)));
}

// Runs our filter, then the peer in three chains: to planar, the filter itself, and back. Only the
// middle one is timed. Returns 1 on failure, which main adds up.
int Compare(const char* name, const Photos& photos, const std::string& peerChain,
            const char* planar, int threads) {
    CPyramidNLMDenoiseParams p;
    p.lumaAmount = 0.5f;
    p.colorAmount = 0.5f;
    CPyramidNLMDenoise filter;
    const auto start = std::chrono::steady_clock::now();
    const CDIBPtr ours = filter.Run(photos.noisy, p);
    const double oursMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const bool wide = photos.noisy->GetBitCount() == 64;
    const Frame yuv = RunChain(photos.frame.get(), std::string("format=") + planar, threads);
    double peerMs = 0;
    const Frame cleaned = yuv ? RunChain(yuv.get(), peerChain, threads, &peerMs) : nullptr;
    // Back to the layout the frame started in, the one PsnrPeer reads.
    const Frame back =
        cleaned ? RunChain(cleaned.get(), wide ? "format=rgb48le" : "format=bgr24", threads)
                : nullptr;
    // A failed stage leaves the later ones null, so testing back covers all three chains.
    if (!ours || !back) {
        std::printf("%-34s failed (%s)\n", name, ours ? "ffmpeg" : "ours");
        return 1;
    }
    std::printf("%-34s %7d %10.0f %10.0f %7.2f %9.2f %9.2f %9.2f  %s\n", name, threads, oursMs,
                peerMs, oursMs / peerMs, PsnrOurs(photos.noisy, photos.clean),
                PsnrOurs(ours, photos.clean), PsnrPeer(back.get(), photos.clean),
                peerChain.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated(
        "photo denoise",
        "ffmpeg's nlmeans (p=5:pc=3:r=5:rc=5) and hqdn3d through libavfilter in this process "
        "(conversions outside its timing)",
        "synthetic photo with Gaussian noise of deviation 8; the same thread count on both sides "
        "(argument, default every core); one run each, PSNR against the clean picture");
    // An argument that is not a number becomes 1 thread. A width without a height is ignored.
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : rfpar::UsableCores();
    const int w = argc > 3 ? std::atoi(argv[2]) : 6000;
    const int h = argc > 3 ? std::atoi(argv[3]) : 4000;
    rfpar::SetThreadLimit(threads);
    // MakePhotos gets its images from this factory. The block below ends the pictures' lives
    // before the factory is destroyed.
    CreateDIBFactory();
    int failures = 0;
    {
        const std::vector<double> clean = CleanPhoto(w, h);
        std::printf(
            "pyramid noise removal, %d x %d, luma and colour amounts 0.5, noise 8, one run\n", w,
            h);
        std::printf("%-34s %7s %10s %10s %7s %9s %9s %9s  %s\n", "image", "threads", "ours ms",
                    "peer ms", "ratio", "PSNR in", "ours", "peer", "peer filter");
        {
            // This inner block releases the 8-bit pictures before the larger 64-bit ones are made.
            const Photos eight = MakePhotos(w, h, 24, clean);
            failures += Compare("8-bit, nlmeans (matched sizes)", eight,
                                "nlmeans=s=6:p=5:pc=3:r=5:rc=5", "yuv444p", threads);
            failures +=
                Compare("8-bit, hqdn3d spatial", eight, "hqdn3d=10:8:0:0", "yuv444p", threads);
        }
        const Photos sixteen = MakePhotos(w, h, 64, clean);
        failures +=
            Compare("16-bit, hqdn3d spatial", sixteen, "hqdn3d=10:8:0:0", "yuv444p16le", threads);
    }
    DestroyDIBFactory();
    // The exit status is the number of failed comparisons, 0 to 3.
    return failures;
}
