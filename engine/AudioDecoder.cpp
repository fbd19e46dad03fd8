#include "engine/AudioDecoder.h"

#include "engine/MediaFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace QorVE::impl {

bool AudioDecoder::Open(const std::string& path, int sampleRate, int channels, int timeRate) {
    *this = AudioDecoder();
    if (sampleRate < 1000 || sampleRate > 384000 || channels < 1 || channels > 2)
        return false;
    FormatInputPtr input = OpenMediaInput(path);
    if (!input)
        return false;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0)
        return false;
    CodecContextPtr codec = OpenStreamDecoder(input->streams[stream], 1);
    if (!codec)
        return false;
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_)
        return false;
    rate_ = sampleRate;
    channels_ = channels;
    timeRate_ = timeRate > 0 ? timeRate : 30;
    offset_ = input->start_time != AV_NOPTS_VALUE && input->start_time > 0
                  ? static_cast<double>(input->start_time) / AV_TIME_BASE
                  : 0.0;
    stream_ = stream;
    input_ = std::move(input);
    codec_ = std::move(codec);
    return ResetResampler();
}

bool AudioDecoder::ResetResampler() {
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, channels_);
    AVChannelLayout inLayout{};
    if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || codec_->ch_layout.nb_channels < 1)
        av_channel_layout_default(&inLayout, std::max(1, codec_->ch_layout.nb_channels));
    else
        av_channel_layout_copy(&inLayout, &codec_->ch_layout);
    SwrContext* raw = nullptr;
    const int made = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, rate_, &inLayout,
                                         codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    swr_.reset(raw);
    flushedResampler_ = false;
    return made >= 0 && swr_ && swr_init(swr_.get()) >= 0;
}

bool AudioDecoder::DecodeFrame() {
    for (;;) {
        const int received = avcodec_receive_frame(codec_.get(), frame_.get());
        if (received == 0)
            return true;
        if (received != AVERROR(EAGAIN) || drained_)
            return false;
        for (;;) {
            if (av_read_frame(input_.get(), packet_.get()) < 0) {
                avcodec_send_packet(codec_.get(), nullptr);
                drained_ = true;
                break;
            }
            const bool ours = packet_->stream_index == stream_;
            if (ours)
                avcodec_send_packet(codec_.get(), packet_.get());
            av_packet_unref(packet_.get());
            if (ours)
                break;
        }
    }
}

double AudioDecoder::FrameSeconds() const {
    int64_t pts = frame_->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = frame_->pts;
    if (pts == AV_NOPTS_VALUE)
        return base_ + static_cast<double>(delivered_) / rate_;
    return pts * av_q2d(input_->streams[stream_]->time_base) - offset_;
}

ComPtr<SoundSample> AudioDecoder::MakeSample(const uint8_t* bytes, int samples) {
    const size_t size = static_cast<size_t>(samples) * channels_ * 2;
    std::vector<BYTE> data(bytes, bytes + size);
    const double seconds = base_ + static_cast<double>(delivered_) / rate_;
    delivered_ += samples;
    return SoundSample::Create(std::move(data), rate_, channels_, seconds,
                               TimeStampFromSeconds(seconds, timeRate_));
}

ComPtr<SoundSample> AudioDecoder::Next() {
    if (!codec_)
        return {};
    std::vector<uint8_t> buffer;
    for (;;) {
        if (!DecodeFrame()) {
            if (flushedResampler_)
                return {};
            // What the resampler still holds belongs at the end.
            flushedResampler_ = true;
            const int room = static_cast<int>(swr_get_delay(swr_.get(), rate_)) + 64;
            buffer.resize(static_cast<size_t>(room) * channels_ * 2);
            uint8_t* out[1] = {buffer.data()};
            const int got = swr_convert(swr_.get(), out, room, nullptr, 0);
            if (got <= 0 || trimUntil_ >= 0)
                return {};
            return MakeSample(buffer.data(), got);
        }
        const double start = FrameSeconds();
        const int room = swr_get_out_samples(swr_.get(), frame_->nb_samples) + 64;
        buffer.resize(static_cast<size_t>(room) * channels_ * 2);
        uint8_t* out[1] = {buffer.data()};
        const int got =
            swr_convert(swr_.get(), out, room, const_cast<const uint8_t**>(frame_->extended_data),
                        frame_->nb_samples);
        av_frame_unref(frame_.get());
        if (got <= 0)
            continue;
        int skip = 0;
        if (trimUntil_ >= 0) {
            // After a seek: drop what lies before the target, then count from the target.
            skip = static_cast<int>(std::lround((trimUntil_ - start) * rate_));
            if (skip >= got)
                continue;
            skip = std::max(0, skip);
            base_ = skip > 0 ? trimUntil_ : start;
            delivered_ = 0;
            trimUntil_ = -1;
        }
        return MakeSample(buffer.data() + static_cast<size_t>(skip) * channels_ * 2, got - skip);
    }
}

bool AudioDecoder::Seek(double seconds) {
    if (!codec_)
        return false;
    seconds = std::max(0.0, seconds);
    const AVStream* st = input_->streams[stream_];
    // Half a second early, so that a demuxer whose index is coarse still lands before the
    // target; the difference is decoded and dropped.
    const double landAt = std::max(0.0, seconds - 0.5) + offset_;
    int64_t ts = static_cast<int64_t>(std::floor(landAt / av_q2d(st->time_base)));
    if (st->start_time != AV_NOPTS_VALUE && ts < st->start_time)
        ts = st->start_time;
    if (av_seek_frame(input_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(input_.get(), -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0)
        return false;
    avcodec_flush_buffers(codec_.get());
    drained_ = false;
    if (!ResetResampler())
        return false;
    trimUntil_ = seconds;
    base_ = seconds;
    delivered_ = 0;
    return true;
}

} // namespace QorVE::impl
