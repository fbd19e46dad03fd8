// The picture and sound settings a side of a benchmark wrote into its file (pixel format, colour
// range and matrix, the sound's codec, rate, channels and bit rate), read back so that the
// benchmark prints what every side made rather than what it was asked for.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>
#include <string>

namespace rfbench {

// "h264 yuv420p range=tv matrix=bt709 8000 kbit/s; aac 48000 Hz 2 ch 128 kbit/s", or why it cannot
// be read.
inline std::string StreamSettings(const std::string& path) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return "unreadable";
    std::string video = "no video", audio = "no sound";
    if (avformat_find_stream_info(input, nullptr) >= 0)
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVCodecParameters* p = input->streams[i]->codecpar;
            char text[160];
            if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
                const char* format = av_get_pix_fmt_name(AVPixelFormat(p->format));
                std::snprintf(text, sizeof(text), "%s %s range=%s matrix=%s %lld kbit/s",
                              avcodec_get_name(p->codec_id), format ? format : "?",
                              av_color_range_name(p->color_range),
                              av_color_space_name(p->color_space),
                              static_cast<long long>((p->bit_rate + 500) / 1000));
                video = text;
            } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
                std::snprintf(text, sizeof(text), "%s %d Hz %d ch %lld kbit/s",
                              avcodec_get_name(p->codec_id), p->sample_rate,
                              p->ch_layout.nb_channels,
                              static_cast<long long>((p->bit_rate + 500) / 1000));
                audio = text;
            }
        }
    avformat_close_input(&input);
    return video + "; " + audio;
}

} // namespace rfbench
