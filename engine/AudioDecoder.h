// Decoding the sound of one file into 16-bit signed interleaved samples at a chosen rate.
#pragma once

#include "engine/FfmpegHolders.h"
#include "engine/MediaSample.h"
#include "engine/StreamDecoder.h"
#include "engine_api/ComPtr.h"
#include "engine_api/SampleRates.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace QorVE::impl {

class AudioDecoder {
public:
    AudioDecoder() = default;
    ~AudioDecoder();
    AudioDecoder(AudioDecoder&& other) noexcept;
    AudioDecoder& operator=(AudioDecoder&& other) noexcept;

    // Opens the file's best sound stream, to be delivered at sampleRate with channels (1 or 2)
    // channels; sample times are stamped at timeRate frames per second.
    bool Open(const std::string& path, int sampleRate, int channels, int timeRate);
    bool IsOpen() const { return stream_.IsOpen(); }
    int SampleRate() const { return rate_; }
    int Channels() const { return channels_; }

    // The next stretch of sound; null at the end. Sound is placed by its timestamps: a stream
    // that starts late, or resumes after a gap, comes with silence in front.
    ComPtr<SoundSample> Next();
    // Appends stretches to fifo until it holds at least `wanted` samples; false once the
    // sound has ended.
    bool AppendTo(std::deque<int16_t>& fifo, size_t wanted);
    // The next read starts with the sample at seconds; false past the end.
    bool Seek(double seconds);

private:
    // True when the resampler was made for the frame's format, rate and layout.
    bool Matches(const AVFrame* frame) const;
    // Makes the resampler for the frame unless it matches; false for a frame it cannot read.
    bool ConfigureFor(const AVFrame* frame);
    // Appends what the resampler still holds to buffer; the samples appended.
    int Drain(std::vector<uint8_t>& buffer);
    double FrameSeconds() const;
    // samples of sound after `silence` samples of silence, stamped at the delivered position.
    ComPtr<SoundSample> MakeSample(const uint8_t* bytes, int samples, int silence = 0);
    // The silence to put before a frame whose skip (samples to drop from its front) is
    // negative: none for rounding or a broken timestamp.
    int SilenceBefore(int skip);

    StreamDecoder stream_;
    SwrPtr swr_;
    // What swr_ was made for.
    AVChannelLayout inLayout_{};
    int inFormat_ = -1;
    int inRate_ = 0;
    int rate_ = kDefaultSampleRate;
    int channels_ = 2;
    int timeRate_ = 30;
    bool flushedResampler_ = false;
    // Sound before this time is dropped (after a seek); below 0 when nothing is to be dropped.
    double trimUntil_ = -1;
    double base_ = 0;       // time of the first sample delivered since open or seek
    int64_t delivered_ = 0; // samples per channel delivered since then
    bool reportedJump_ = false;
};

} // namespace QorVE::impl
