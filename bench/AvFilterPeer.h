// ffmpeg's filters in this process, fed the same decoded frame our side draws from, so that the
// figure is the filter's own work: no file read, no muxer, and no format conversion. The frame
// is converted once, outside the timing, to the format the filter takes on its input (the one
// libavfilter negotiates from BGRA), and the sink takes whatever the filter gives. The graph
// runs on as many threads as our pool may use; pinning this process pins both sides.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace rfbench {

class AvFilterPeer {
public:
    // `bgra` is width x height x 4 bytes, top row first.
    AvFilterPeer(const unsigned char* bgra, int width, int height, const std::string& filter,
                 int threads)
        : m_width(width), m_height(height), m_filter(filter), m_threads(threads) {
        Frame source(av_frame_alloc());
        source->format = AV_PIX_FMT_BGRA;
        source->width = width;
        source->height = height;
        if (av_frame_get_buffer(source.get(), 0) < 0) {
            m_why = "no frame";
            return;
        }
        for (int y = 0; y < height; ++y)
            std::memcpy(source->data[0] + std::ptrdiff_t(y) * source->linesize[0],
                        bgra + std::size_t(y) * std::size_t(width) * 4, std::size_t(width) * 4);
        const int format = InputFormatOf(filter);
        if (format < 0)
            return;
        m_input = Convert(source.get(), format);
        if (!m_input)
            return;
        m_graph = Build(format, filter, &m_source, &m_sink);
    }

    bool Ready() const { return m_graph != nullptr; }
    const std::string& Why() const { return m_why; }
    // The pixel format the filter runs on.
    std::string Format() const {
        const char* name = m_input ? av_get_pix_fmt_name(AVPixelFormat(m_input->format)) : nullptr;
        return name ? name : "?";
    }

    // Milliseconds per frame over `frames` frames; 0 on failure.
    double MsPerFrame(int frames) {
        if (!m_graph)
            return 0;
        Frame out(av_frame_alloc());
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            if (av_buffersrc_add_frame_flags(m_source, m_input.get(), AV_BUFFERSRC_FLAG_KEEP_REF) <
                    0 ||
                av_buffersink_get_frame(m_sink, out.get()) < 0) {
                m_why = "the graph did not run";
                return 0;
            }
            av_frame_unref(out.get());
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                   .count() /
               frames;
    }

private:
    struct FrameFree {
        void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    };
    struct GraphFree {
        void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
    };
    using Frame = std::unique_ptr<AVFrame, FrameFree>;
    using Graph = std::unique_ptr<AVFilterGraph, GraphFree>;

    // buffer (format) -> chain -> buffersink (any format). The first filter of the chain is
    // returned through `first` when asked.
    Graph Build(int format, const std::string& chain, AVFilterContext** source,
                AVFilterContext** sink, AVFilterContext** first = nullptr) {
        Graph graph(avfilter_graph_alloc());
        graph->nb_threads = m_threads;
        const std::string args = "video_size=" + std::to_string(m_width) + "x" +
                                 std::to_string(m_height) + ":pix_fmt=" + std::to_string(format) +
                                 ":time_base=1/30:pixel_aspect=1/1";
        if (avfilter_graph_create_filter(source, avfilter_get_by_name("buffer"), "in", args.c_str(),
                                         nullptr, graph.get()) < 0 ||
            avfilter_graph_create_filter(sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                         nullptr, graph.get()) < 0) {
            m_why = "no buffer filters";
            return nullptr;
        }
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = *source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = *sink;
        const int parsed =
            avfilter_graph_parse_ptr(graph.get(), chain.c_str(), &inputs, &outputs, nullptr);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (parsed < 0) {
            m_why = "ffmpeg does not know the filter " + chain;
            return nullptr;
        }
        if (first)
            *first = (*source)->outputs[0]->dst;
        if (avfilter_graph_config(graph.get(), nullptr) < 0) {
            m_why = "the graph does not configure for " + chain;
            return nullptr;
        }
        return graph;
    }

    int InputFormatOf(const std::string& chain) {
        AVFilterContext *source = nullptr, *sink = nullptr, *first = nullptr;
        const Graph probe = Build(AV_PIX_FMT_BGRA, chain, &source, &sink, &first);
        if (!probe || !first || first->nb_inputs == 0)
            return -1;
        return first->inputs[0]->format;
    }

    Frame Convert(AVFrame* source, int format) {
        if (format == AV_PIX_FMT_BGRA)
            return Frame(av_frame_clone(source));
        AVFilterContext *in = nullptr, *out = nullptr;
        const std::string name = av_get_pix_fmt_name(AVPixelFormat(format));
        const Graph graph = Build(AV_PIX_FMT_BGRA, "format=" + name, &in, &out);
        Frame converted(av_frame_alloc());
        if (!graph || av_buffersrc_add_frame_flags(in, source, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
            av_buffersink_get_frame(out, converted.get()) < 0) {
            m_why = "the frame does not convert to " + name;
            return nullptr;
        }
        return converted;
    }

    const int m_width, m_height;
    const std::string m_filter;
    const int m_threads;
    std::string m_why;
    Frame m_input;
    Graph m_graph;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
};

} // namespace rfbench
