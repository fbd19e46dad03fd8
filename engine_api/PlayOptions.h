// Play options: what the player service is to open, as property bags.
#pragma once

#include "engine_api/Cell.h"
#include "engine_api/SampleRates.h"
#include "engine_api/TimeStamp.h"
#include "engine_api/Unknown.h"
#include "platform/win/WinTypes.h"

#include <vector>

namespace QorVE::options {

enum QorVEStreamSelection : int {
    kStreamsVideo = 1,
    kStreamsSound = 2,
    kStreamsBoth = 3,
};

// One file played on its own. Pictures come at the width, height and frame rate asked for (0
// keeps the file's own), sound at the sample rate and channel count asked for (0 keeps
// kDefaultSampleRate and 2; only 16 bits per sample are delivered).
class QorVESinglePlayOption : public IQorVEUnknown {
public:
    virtual void SetPlayDuration(VETimeStamp duration) = 0;
    virtual void SetWidth(INT32 width) = 0;
    virtual void SetHeight(INT32 height) = 0;
    virtual void SetAspectNumerator(INT32 value) = 0;
    virtual void SetAspectDenominator(INT32 value) = 0;
    virtual void SetFrameRate(double framesPerSecond) = 0;
    virtual void SetFormatCode(int code) = 0;
    virtual void SetSampleRate(INT32 samplesPerSecond) = 0;
    virtual void SetChannels(INT32 channels) = 0;
    virtual void SetBitsPerSample(INT32 bits) = 0;
    virtual void SetSourcePath(LPCWSTR path) = 0;
    virtual void SetRotation(INT32 degrees) = 0;
    virtual void SetStreams(int selection) = 0;
    virtual void SetMode(int mode) = 0;
    // Where Open writes the length of the opened file; not owned, may be null, must outlive
    // the Open call.
    virtual void SetLengthOut(VETimeStamp* length) = 0;

    virtual VETimeStamp GetPlayDuration() const = 0;
    virtual INT32 GetWidth() const = 0;
    virtual INT32 GetHeight() const = 0;
    virtual INT32 GetAspectNumerator() const = 0;
    virtual INT32 GetAspectDenominator() const = 0;
    virtual double GetFrameRate() const = 0;
    virtual int GetFormatCode() const = 0;
    virtual INT32 GetSampleRate() const = 0;
    virtual INT32 GetChannels() const = 0;
    virtual INT32 GetBitsPerSample() const = 0;
    virtual LPCWSTR GetSourcePath() const = 0;
    virtual INT32 GetRotation() const = 0;
    // kStreamsBoth unless set.
    virtual int GetStreams() const = 0;
    virtual int GetMode() const = 0;
    virtual VETimeStamp* GetLengthOut() const = 0;

protected:
    ~QorVESinglePlayOption() = default;
};

// A timeline played as a graph of layers.
class QorVELayerPlayOption : public IQorVEUnknown {
public:
    virtual void SetDuration(VETimeStamp duration) = 0;
    virtual void SetFrameWidth(INT32 width) = 0;
    virtual void SetFrameHeight(INT32 height) = 0;
    virtual void SetAspectHorizontal(INT32 value) = 0;
    virtual void SetAspectVertical(INT32 value) = 0;
    virtual void SetFrameRate(double framesPerSecond) = 0;
    virtual void SetFormatCode(int code) = 0;
    virtual void SetSampleRate(INT32 samplesPerSecond) = 0;
    virtual void SetChannels(INT32 channels) = 0;
    virtual void SetBitsPerSample(INT32 bits) = 0;
    // Takes a reference of the option's own to each layer.
    virtual void SetLayers(const std::vector<layer::QorVELayer*>& layers) = 0;
    // The most bytes of pictures the graph decodes ahead; 0, the default, keeps the engine's
    // own bound.
    virtual void SetAheadBytes(UINT64 bytes) = 0;

    virtual VETimeStamp GetDuration() const = 0;
    virtual INT32 GetFrameWidth() const = 0;
    virtual INT32 GetFrameHeight() const = 0;
    virtual INT32 GetAspectHorizontal() const = 0;
    virtual INT32 GetAspectVertical() const = 0;
    virtual double GetFrameRate() const = 0;
    virtual int GetFormatCode() const = 0;
    virtual INT32 GetSampleRate() const = 0;
    virtual INT32 GetChannels() const = 0;
    virtual INT32 GetBitsPerSample() const = 0;
    virtual UINT64 GetAheadBytes() const = 0;
    // No references are added for the caller.
    virtual std::vector<layer::QorVELayer*> GetLayers() const = 0;

protected:
    ~QorVELayerPlayOption() = default;
};

} // namespace QorVE::options

namespace QorVE {

// Each returns a new option with default values and one reference held by the caller.
options::QorVESinglePlayOption* CreateSinglePlayOption();
options::QorVELayerPlayOption* CreateLayerPlayOption();

} // namespace QorVE
