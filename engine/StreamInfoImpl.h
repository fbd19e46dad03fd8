// Our stream descriptions and media information, filled by probing or by a job's caller.
#pragma once

#include "engine/RefCounted.h"
#include "engine_api/ComPtr.h"
#include "engine_api/StreamInfo.h"

#include <string>

namespace QorVE::impl {

// Plain storage behind the video description interface. The setters cover what a caller can
// describe; the public fields have getters but no setters, so probing code writes them directly.
// Numbers start at 0 and the name empty, so a value nobody filled in reads as 0 or as an empty
// string.
class VideoStreamInfo final : public RefCounted<codecs::QorVEVideoStreamInfo> {
public:
    // The constructor is private, so outside code gets its objects here and holds them by
    // reference.
    static ComPtr<VideoStreamInfo> Create();

    void SetCodecId(int id) override { codecId_ = id; }
    void SetBitRate(INT32 v) override { bitRate_ = v; }
    void SetWidth(INT32 v) override { width_ = v; }
    void SetHeight(INT32 v) override { height_ = v; }
    // Stored apart from the plain width and height; nothing here derives one pair from the other.
    void SetDisplayHeight(INT32 v) override { displayHeight_ = v; }
    void SetDisplayWidth(INT32 v) override { displayWidth_ = v; }
    void SetFrameRate(double v) override { frameRate_ = v; }
    void SetFormatCode(int v) override { formatCode_ = v; }
    void SetLoopCount(INT32 v) override { loopCount_ = v; }
    int GetCodecId() const override { return codecId_; }
    INT32 GetBitRate() const override { return bitRate_; }
    INT32 GetWidth() const override { return width_; }
    INT32 GetHeight() const override { return height_; }
    INT32 GetDisplayHeight() const override { return displayHeight_; }
    INT32 GetDisplayWidth() const override { return displayWidth_; }
    double GetFrameRate() const override { return frameRate_; }
    int GetFormatCode() const override { return formatCode_; }
    INT32 GetLoopCount() const override { return loopCount_; }
    double GetDuration() const override { return duration_; }
    // The pointer is into formatName_, so it ends with this object or with the next change to that
    // string. Copy the text to keep it longer.
    LPCWSTR GetFormatName() const override { return formatName_.c_str(); }
    INT32 GetAspectNumerator() const override { return aspectNum_; }
    INT32 GetAspectDenominator() const override { return aspectDen_; }
    INT32 GetRotation() const override { return rotation_; }
    INT64 GetFrameCount() const override { return frameCount_; }
    // Adds no reference for the caller; the picture is kept alive by firstFrame_. Null until that
    // field is filled.
    QorVEMediaSample* GetFirstFrame() const override { return firstFrame_.Get(); }

    // Filled by probing.
    double duration_ = 0;
    std::wstring formatName_;
    // Both parts of the aspect are 0 until filled, so check the denominator before dividing by it.
    INT32 aspectNum_ = 0;
    INT32 aspectDen_ = 0;
    INT32 rotation_ = 0;
    INT64 frameCount_ = 0;
    ComPtr<QorVEMediaSample> firstFrame_;

private:
    VideoStreamInfo() = default;
    ~VideoStreamInfo() override = default;

    int codecId_ = 0;
    INT32 bitRate_ = 0;
    INT32 width_ = 0;
    INT32 height_ = 0;
    INT32 displayHeight_ = 0;
    INT32 displayWidth_ = 0;
    double frameRate_ = 0;
    int formatCode_ = 0;
    INT32 loopCount_ = 0;
};

// The sound counterpart of VideoStreamInfo, with the same split between values set through the
// interface and fields written directly.
class AudioStreamInfo final : public RefCounted<codecs::QorVEAudioStreamInfo> {
public:
    static ComPtr<AudioStreamInfo> Create();

    void SetCodecId(int id) override { codecId_ = id; }
    void SetBitsPerSample(INT32 v) override { bitsPerSample_ = v; }
    void SetBitRate(INT32 v) override { bitRate_ = v; }
    void SetChannels(INT32 v) override { channels_ = v; }
    void SetSampleRate(INT32 v) override { sampleRate_ = v; }
    int GetCodecId() const override { return codecId_; }
    INT32 GetBitsPerSample() const override { return bitsPerSample_; }
    INT32 GetBitRate() const override { return bitRate_; }
    INT32 GetChannels() const override { return channels_; }
    INT32 GetSampleRate() const override { return sampleRate_; }
    double GetDuration() const override { return duration_; }
    LPCWSTR GetFormatName() const override { return formatName_.c_str(); }

    // In seconds: DecodeAudioPeaks multiplies it by a sample rate, so 2.5 at 8000 Hz stands for
    // 20000 samples.
    double duration_ = 0;
    std::wstring formatName_;

private:
    AudioStreamInfo() = default;
    ~AudioStreamInfo() override = default;

    int codecId_ = 0;
    INT32 bitsPerSample_ = 0;
    INT32 bitRate_ = 0;
    INT32 channels_ = 0;
    INT32 sampleRate_ = 0;
};

// Holds at most one video and one audio description. Either may be null, so test each before use,
// as DecodeAudioPeaks does with audio_.
class MediaInfo final : public RefCounted<QorVEMediaInfo> {
public:
    static ComPtr<MediaInfo> Create();

    // Like the audio getter below, this adds no reference: the result lasts only as long as
    // something still holds the description.
    codecs::QorVEVideoStreamInfo* GetVideoStreamInfo() const override { return video_.Get(); }
    codecs::QorVEAudioStreamInfo* GetAudioStreamInfo() const override { return audio_.Get(); }

    // Kept as the concrete classes, so that engine code can reach public fields such as duration_,
    // which the interface offers only through getters.
    ComPtr<VideoStreamInfo> video_;
    ComPtr<AudioStreamInfo> audio_;

private:
    MediaInfo() = default;
    ~MediaInfo() override = default;
};

// Probes a file; null for anything but a regular media file with a decodable stream. With
// firstFrame the first picture is decoded too.
ComPtr<MediaInfo> ProbeMediaFile(const std::string& path, bool firstFrame);

// The engine's id of a decoder's codec, 0 when it has none.
int EngineCodecId(AVCodecID id);

} // namespace QorVE::impl
