#include "engine/AudioDecoder.h"

#include "engine/MediaFile.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace QorVE::impl {

namespace {

// More channels than any layout FFmpeg names.
constexpr int kMaxChannels = 64;

// Sound that starts later than the samples before it end is placed at its time, after
// silence; closer than this it is the container's rounding. Further than the longest gap it
// is a broken timestamp, and the sound is read on without one.
constexpr double kGapSeconds = 0.002;
constexpr double kLongestGapSeconds = 60;

// The frame's own layout; an unspecified order gets the usual layout of its channel count.
AVChannelLayout FrameLayout(const AVFrame* frame) {
    AVChannelLayout layout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&layout, &frame->ch_layout);
    return layout;
}

} // namespace

AudioDecoder::~AudioDecoder() {
    av_channel_layout_uninit(&inLayout_);
}

AudioDecoder::AudioDecoder(AudioDecoder&& other) noexcept {
    *this = std::move(other);
}

AudioDecoder& AudioDecoder::operator=(AudioDecoder&& other) noexcept {
    if (this == &other)
        return *this;
    stream_ = std::move(other.stream_);
    swr_ = std::move(other.swr_);
    av_channel_layout_uninit(&inLayout_);
    inLayout_ = other.inLayout_;
    other.inLayout_ = AVChannelLayout{};
    inFormat_ = other.inFormat_;
    inRate_ = other.inRate_;
    rate_ = other.rate_;
    channels_ = other.channels_;
    timeRate_ = other.timeRate_;
    flushedResampler_ = other.flushedResampler_;
    trimUntil_ = other.trimUntil_;
    base_ = other.base_;
    delivered_ = other.delivered_;
    reportedJump_ = other.reportedJump_;
    return *this;
}

bool AudioDecoder::Open(const std::string& path, int sampleRate, int channels, int timeRate) {
    *this = AudioDecoder();
    if (!IsUsableSoundRate(sampleRate) || channels < 1 || channels > 2)
        return false;
    if (!stream_.Open(path, AVMEDIA_TYPE_AUDIO, 1))
        return false;
    const int sourceRate = stream_.Codec()->sample_rate;
    if (!IsUsableSoundRate(sourceRate)) {
        LogError("engine", "open sound of %s: sample rate %d Hz lies outside %d-%d Hz",
                 path.c_str(), sourceRate, kMinSoundRate, kMaxSoundRate);
        stream_ = StreamDecoder();
        return false;
    }
    rate_ = sampleRate;
    channels_ = channels;
    timeRate_ = timeRate > 0 ? timeRate : 30;
    return true;
}

bool AudioDecoder::Matches(const AVFrame* frame) const {
    if (!swr_ || frame->format != inFormat_ || frame->sample_rate != inRate_)
        return false;
    AVChannelLayout layout = FrameLayout(frame);
    const bool same = av_channel_layout_compare(&layout, &inLayout_) == 0;
    av_channel_layout_uninit(&layout);
    return same;
}

bool AudioDecoder::ConfigureFor(const AVFrame* frame) {
    // The resampler follows each frame: a stream may change its layout, format or rate
    // between frames (and a seek may land where it has), and a resampler made for two planes
    // would read a missing second plane of a one-channel frame.
    const int channels = frame->ch_layout.nb_channels;
    if (channels < 1 || channels > kMaxChannels || !IsUsableSoundRate(frame->sample_rate) ||
        frame->format < 0)
        return false;
    if (Matches(frame))
        return true;
    AVChannelLayout layout = FrameLayout(frame);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, channels_);
    SwrContext* raw = nullptr;
    const int made = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, rate_, &layout,
                                         static_cast<AVSampleFormat>(frame->format),
                                         frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    SwrPtr swr(raw);
    if (made < 0 || !swr || swr_init(swr.get()) < 0) {
        av_channel_layout_uninit(&layout);
        return false;
    }
    swr_ = std::move(swr);
    av_channel_layout_uninit(&inLayout_);
    inLayout_ = layout;
    inFormat_ = frame->format;
    inRate_ = frame->sample_rate;
    return true;
}

int AudioDecoder::Drain(std::vector<uint8_t>& buffer) {
    if (!swr_)
        return 0;
    const int room = static_cast<int>(swr_get_delay(swr_.get(), rate_)) + 64;
    const size_t used = buffer.size();
    buffer.resize(used + static_cast<size_t>(room) * channels_ * 2);
    uint8_t* out[1] = {buffer.data() + used};
    const int got = std::max(0, swr_convert(swr_.get(), out, room, nullptr, 0));
    buffer.resize(used + static_cast<size_t>(got) * channels_ * 2);
    return got;
}

double AudioDecoder::FrameSeconds() const {
    // A frame without a time follows on from what was delivered.
    return stream_.FrameSeconds(stream_.Frame())
        .value_or(base_ + static_cast<double>(delivered_) / rate_);
}

ComPtr<SoundSample> AudioDecoder::MakeSample(const uint8_t* bytes, int samples, int silence) {
    const size_t frameBytes = static_cast<size_t>(channels_) * 2;
    std::vector<BYTE> data(static_cast<size_t>(silence) * frameBytes, 0);
    data.insert(data.end(), bytes, bytes + static_cast<size_t>(samples) * frameBytes);
    samples += silence;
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
        buffer.clear();
        if (!stream_.DecodeFrame()) {
            if (flushedResampler_)
                return {};
            // What the resampler still holds belongs at the end.
            flushedResampler_ = true;
            const int got = Drain(buffer);
            if (got <= 0 || trimUntil_ >= 0)
                return {};
            return MakeSample(buffer.data(), got);
        }
        // When the stream changes, what the old resampler still holds comes first.
        const int pendingSamples = Matches(frame) ? 0 : Drain(buffer);
        const double start = FrameSeconds() - static_cast<double>(pendingSamples) / rate_;
        if (!ConfigureFor(frame)) {
            av_frame_unref(frame);
            if (pendingSamples > 0 && trimUntil_ < 0)
                return MakeSample(buffer.data(), pendingSamples);
            continue; // a frame no resampler can read is skipped
        }
        const size_t used = buffer.size();
        const int room = swr_get_out_samples(swr_.get(), frame->nb_samples) + 64;
        buffer.resize(used + static_cast<size_t>(room) * channels_ * 2);
        uint8_t* out[1] = {buffer.data() + used};
        const int converted =
            swr_convert(swr_.get(), out, room, const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
        av_frame_unref(frame);
        const int got = pendingSamples + std::max(0, converted);
        if (got <= 0)
            continue;
        int skip = 0;
        if (trimUntil_ >= 0) {
            // After a seek: drop what lies before the target, then count from the target.
            skip = static_cast<int>(std::lround((trimUntil_ - start) * rate_));
            if (skip >= got)
                continue;
            base_ = trimUntil_;
            delivered_ = 0;
            trimUntil_ = -1;
        } else {
            // Negative: the frame starts after the sound delivered so far ends; positive: it
            // overlaps that sound. Within the rounding of containers, neither.
            skip = static_cast<int>(
                std::lround((base_ + static_cast<double>(delivered_) / rate_ - start) * rate_));
            if (std::abs(skip) < kGapSeconds * rate_)
                skip = 0;
            if (skip >= got)
                continue;
        }
        const int silence = SilenceBefore(skip);
        skip = std::max(0, skip);
        return MakeSample(buffer.data() + static_cast<size_t>(skip) * channels_ * 2, got - skip,
                          silence);
    }
}

int AudioDecoder::SilenceBefore(int skip) {
    if (skip >= 0)
        return 0;
    if (-skip > kLongestGapSeconds * rate_) {
        if (!reportedJump_)
            LogWarning("engine", "sound: a timestamp jumps %.0f s ahead; read on without a gap",
                       -skip / static_cast<double>(rate_));
        reportedJump_ = true;
        return 0;
    }
    return -skip;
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
    // The next frame configures a fresh resampler: nothing from before the seek is kept.
    swr_.reset();
    flushedResampler_ = false;
    trimUntil_ = seconds;
    base_ = seconds;
    delivered_ = 0;
    return true;
}

} // namespace QorVE::impl
