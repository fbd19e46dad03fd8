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

namespace QorVE::impl {

class AudioDecoder {
public:
    // Opens the file's best sound stream, to be delivered at sampleRate with channels (1 or 2)
    // channels; sample times are stamped at timeRate frames per second.
    bool Open(const std::string& path, int sampleRate, int channels, int timeRate);
    bool IsOpen() const { return stream_.IsOpen(); }
    int SampleRate() const { return rate_; }
    int Channels() const { return channels_; }

    // The next stretch of sound; null at the end.
    ComPtr<SoundSample> Next();
    // Appends stretches to fifo until it holds at least `wanted` samples; false once the
    // sound has ended.
    bool AppendTo(std::deque<int16_t>& fifo, size_t wanted);
    // The next read starts with the sample at seconds; false past the end.
    bool Seek(double seconds);

private:
    bool ResetResampler();
    double FrameSeconds() const;
    ComPtr<SoundSample> MakeSample(const uint8_t* bytes, int samples);

    StreamDecoder stream_;
    SwrPtr swr_;
    int rate_ = kDefaultSampleRate;
    int channels_ = 2;
    int timeRate_ = 30;
    bool flushedResampler_ = false;
    // Sound before this time is dropped (after a seek); below 0 when nothing is to be dropped.
    double trimUntil_ = -1;
    double base_ = 0;       // time of the first sample delivered since open or seek
    int64_t delivered_ = 0; // samples per channel delivered since then
};

} // namespace QorVE::impl
