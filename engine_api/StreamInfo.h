// Stream descriptions: what probing found in a file, and what a produce job should write.
#pragma once

#include "engine_api/Sample.h"
#include "engine_api/Unknown.h"
#include "platform/win/WinTypes.h"

namespace QorVE::codecs {

// A video stream. Probing fills every value; a produce job reads the ones its caller set.
class QorVEVideoStreamInfo : public IQorVEUnknown {
public:
    virtual void SetCodecId(int id) = 0;
    virtual void SetBitRate(INT32 bitsPerSecond) = 0;
    virtual void SetWidth(INT32 width) = 0;
    virtual void SetHeight(INT32 height) = 0;
    virtual void SetDisplayHeight(INT32 height) = 0;
    virtual void SetDisplayWidth(INT32 width) = 0;
    virtual void SetFrameRate(double framesPerSecond) = 0;
    virtual void SetFormatCode(int code) = 0;
    virtual void SetLoopCount(INT32 count) = 0;

    virtual int GetCodecId() const = 0;
    virtual INT32 GetBitRate() const = 0;
    virtual INT32 GetWidth() const = 0;
    virtual INT32 GetHeight() const = 0;
    virtual INT32 GetDisplayHeight() const = 0;
    virtual INT32 GetDisplayWidth() const = 0;
    virtual double GetFrameRate() const = 0;
    virtual int GetFormatCode() const = 0;
    virtual INT32 GetLoopCount() const = 0;

    // Probing results.
    virtual double GetDuration() const = 0; // seconds
    // The decoder's short name ("h264", "vp8" ...); valid while the description lives.
    virtual LPCWSTR GetFormatName() const = 0;
    // The picture's display aspect as a reduced fraction (16 and 9 for 1920 x 1080 square
    // pixels).
    virtual INT32 GetAspectNumerator() const = 0;
    virtual INT32 GetAspectDenominator() const = 0;
    // Clockwise degrees the picture is to be turned for display (0, 90, 180, 270).
    virtual INT32 GetRotation() const = 0;
    virtual INT64 GetFrameCount() const = 0;
    // The first picture, or null when it was not asked for or could not be decoded. No
    // reference is added; valid while the description lives.
    virtual QorVEMediaSample* GetFirstFrame() const = 0;

protected:
    ~QorVEVideoStreamInfo() = default;
};

// A sound stream.
class QorVEAudioStreamInfo : public IQorVEUnknown {
public:
    virtual void SetCodecId(int id) = 0;
    // A per-format value; 8 for MP3 output.
    virtual void SetBitsPerSample(INT32 bits) = 0;
    virtual void SetBitRate(INT32 bitsPerSecond) = 0;
    virtual void SetChannels(INT32 channels) = 0;
    virtual void SetSampleRate(INT32 samplesPerSecond) = 0;

    virtual int GetCodecId() const = 0;
    virtual INT32 GetBitsPerSample() const = 0;
    virtual INT32 GetBitRate() const = 0;
    virtual INT32 GetChannels() const = 0;
    virtual INT32 GetSampleRate() const = 0;

    // Probing results.
    virtual double GetDuration() const = 0; // seconds
    virtual LPCWSTR GetFormatName() const = 0;

protected:
    ~QorVEAudioStreamInfo() = default;
};

} // namespace QorVE::codecs

namespace QorVE {

// Each returns a new, empty description with one reference held by the caller.
codecs::QorVEVideoStreamInfo* CreateVideoStreamInfo();
codecs::QorVEAudioStreamInfo* CreateAudioStreamInfo();

// The result of probing one file: its first video and first sound stream.
class QorVEMediaInfo : public IQorVEUnknown {
public:
    // No reference is added; null when the file has no such stream. Valid while the media
    // information lives.
    virtual codecs::QorVEVideoStreamInfo* GetVideoStreamInfo() const = 0;
    virtual codecs::QorVEAudioStreamInfo* GetAudioStreamInfo() const = 0;

protected:
    ~QorVEMediaInfo() = default;
};

} // namespace QorVE
