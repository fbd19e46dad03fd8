// Options of the transcoder's jobs: produce a timeline, mix sound files, mux video and sound.
#pragma once

#include "engine_api/Cell.h"
#include "engine_api/Sample.h"
#include "engine_api/StreamInfo.h"
#include "engine_api/TimeStamp.h"
#include "engine_api/Unknown.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace QorVE::options {

enum QorVEJobKind : int {
    kJobProduce = 5,
    kJobMixAudio = 6,
    kJobMuxVideoAudio = 7,
};

// The produced stretch of the timeline (40 bytes: begin, 8 unused bytes, end).
struct QorVETimeRange {
    VETimeStamp begin;
    std::byte unused[8]{};
    VETimeStamp end;
};
static_assert(sizeof(QorVETimeRange) == 40);

// Composes one output frame from a frame set: puts a new picture sample (one reference, which
// the engine takes over) into *out and its size into width and height. Returns 0, or -1 on
// failure. Called on the transcoder's thread.
using QorVEComposeFunction = int (*)(int engineModel, QorVEMediaSample** out,
                                     const EngineFrameSetRecord* frameSet, INT32* width,
                                     INT32* height, void* context);
// Frees the composition context; the three values are unused.
using QorVEReleaseFunction = void (*)(void* context, void* unused1, void* unused2, void* unused3);

// The per-frame composition hook of a produce job (32 bytes). With owns set, the engine calls
// release once when it no longer needs the context (at the latest when the option goes).
struct QorVECompositionCallback {
    QorVEComposeFunction compose = nullptr;
    void* context = nullptr;
    std::uint8_t owns = 0;
    QorVEReleaseFunction release = nullptr;
};
static_assert(sizeof(QorVECompositionCallback) == 32);

// Whether the picture of a layer (layers count from the bottom) hides every layer below it in
// the frame composed at a time, so that those need not be decoded: nonzero only where that is
// certain. Asked first with no picture (could the layer hide them, given an opaque picture that
// fills the frame?), then with the decoded one. Called on the job's decoding thread, ahead of
// that frame's composition, with the composition's context.
using QorVEHidesBelowFunction = int (*)(void* context, INT32 layer, VETimeStamp time,
                                        QorVEMediaSample* picture);
struct QorVEOcclusionTest {
    QorVEHidesBelowFunction hidesBelow = nullptr;
};

// A timeline produced into a file.
class QorVELayerMergeOption : public IQorVEUnknown {
public:
    virtual void SetJobKind(int kind) = 0;
    virtual void SetJobValue(int value) = 0;
    virtual void SetUseGpu(int useGpu) = 0;
    virtual void SetGpuType(int kind) = 0;
    virtual void SetOutputPath(LPCWSTR path) = 0;
    virtual void SetTimeRange(const QorVETimeRange& range) = 0;
    virtual void SetDuration(VETimeStamp duration) = 0;
    virtual void SetOutputWidth(INT32 width) = 0;
    virtual void SetOutputHeight(INT32 height) = 0;
    virtual void SetContainerId(int id) = 0;
    // Each takes a reference of the option's own; null removes the stream.
    virtual void SetVideoStreamInfo(codecs::QorVEVideoStreamInfo* info) = 0;
    virtual void SetAudioStreamInfo(codecs::QorVEAudioStreamInfo* info) = 0;
    virtual void SetLayers(const std::vector<layer::QorVELayer*>& layers) = 0;
    // Takes over the context when owns is set.
    virtual void SetCompositionCallback(const QorVECompositionCallback& callback) = 0;
    // Without one every layer is decoded for every frame.
    virtual void SetOcclusionTest(const QorVEOcclusionTest& test) = 0;

protected:
    ~QorVELayerMergeOption() = default;
};

// Several sound files mixed into one.
class QorVEMixAudioOption : public IQorVEUnknown {
public:
    virtual void SetJobKind(int kind) = 0;
    virtual void SetOutputPath(LPCWSTR path) = 0;
    virtual void SetInputPaths(const std::vector<std::wstring>& paths) = 0;
    virtual void SetAudioStreamInfo(codecs::QorVEAudioStreamInfo* info) = 0;
    virtual void SetContainerId(int id) = 0;

protected:
    ~QorVEMixAudioOption() = default;
};

// A video file and a sound file joined into one container.
class QorVEMuxVideoAudioOption : public IQorVEUnknown {
public:
    virtual void SetJobKind(int kind) = 0;
    virtual void SetOutputPath(LPCWSTR path) = 0;
    virtual void SetVideoInputPath(LPCWSTR path) = 0;
    virtual void SetVideoFormat(int id) = 0;
    virtual void SetAudioInputPath(LPCWSTR path) = 0;
    virtual void SetAudioFormat(int id) = 0;
    virtual void SetContainerId(int id) = 0;
    virtual void SetVideoStreamInfo(codecs::QorVEVideoStreamInfo* info) = 0;
    virtual void SetAudioStreamInfo(codecs::QorVEAudioStreamInfo* info) = 0;

protected:
    ~QorVEMuxVideoAudioOption() = default;
};

} // namespace QorVE::options

namespace QorVE {

// Each returns a new option with one reference held by the caller.
options::QorVELayerMergeOption* CreateLayerMergeOption();
options::QorVEMixAudioOption* CreateMixAudioOption();
options::QorVEMuxVideoAudioOption* CreateMuxVideoAudioOption();

} // namespace QorVE
