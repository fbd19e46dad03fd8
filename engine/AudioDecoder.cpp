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
    if (!stream_.Open(path, AVMEDIA_TYPE_AUDIO, 1))
        return false;
    rate_ = sampleRate;
    channels_ = channels;
    timeRate_ = timeRate > 0 ? timeRate : 30;
    if (!ResetResampler()) {
        stream_ = StreamDecoder();
        return false;
    }
    return true;
}

bool AudioDecoder::ResetResampler() {
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, channels_);
    const AVCodecContext* codec = stream_.Codec();
    AVChannelLayout inLayout{};
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || codec->ch_layout.nb_channels < 1)
        av_channel_layout_default(&inLayout, std::max(1, codec->ch_layout.nb_channels));
    else
        av_channel_layout_copy(&inLayout, &codec->ch_layout);
    SwrContext* raw = nullptr;
    const int made = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, rate_, &inLayout,
                                         codec->sample_fmt, codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    swr_.reset(raw);
    flushedResampler_ = false;
    return made >= 0 && swr_ && swr_init(swr_.get()) >= 0;
}

double AudioDecoder::FrameSeconds() const {
    // A frame without a time follows on from what was delivered.
    return stream_.FrameSeconds(stream_.Frame())
        .value_or(base_ + static_cast<double>(delivered_) / rate_);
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
    if (!stream_.IsOpen())
        return {};
    AVFrame* frame = stream_.Frame();
    std::vector<uint8_t> buffer;
    for (;;) {
        if (!stream_.DecodeFrame()) {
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
        const int room = swr_get_out_samples(swr_.get(), frame->nb_samples) + 64;
        buffer.resize(static_cast<size_t>(room) * channels_ * 2);
        uint8_t* out[1] = {buffer.data()};
        const int got =
            swr_convert(swr_.get(), out, room, const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
        av_frame_unref(frame);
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

bool AudioDecoder::AppendTo(std::deque<int16_t>& fifo, size_t wanted) {
    while (fifo.size() < wanted) {
        ComPtr<SoundSample> sound = Next();
        if (!sound)
            return false;
        const auto* data = reinterpret_cast<const int16_t*>(sound->Data());
        fifo.insert(fifo.end(), data, data + sound->Length() / 2);
    }
    return true;
}

bool AudioDecoder::Seek(double seconds) {
    if (!stream_.IsOpen())
        return false;
    seconds = std::max(0.0, seconds);
    const AVStream* st = stream_.Stream();
    // Half a second early, so that a demuxer whose index is coarse still lands before the
    // target; the difference is decoded and dropped.
    const double landAt = std::max(0.0, seconds - 0.5) + stream_.Offset();
    const auto ts = static_cast<int64_t>(std::floor(landAt / av_q2d(st->time_base)));
    if (!stream_.SeekBackward(ts, true))
        return false;
    if (!ResetResampler())
        return false;
    trimUntil_ = seconds;
    base_ = seconds;
    delivered_ = 0;
    return true;
}

} // namespace QorVE::impl
