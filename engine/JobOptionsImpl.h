// Our job options: property bags the transcoder reads back.
#pragma once

#include "engine/RefCounted.h"
#include "engine_api/ComPtr.h"
#include "engine_api/JobOptions.h"

#include <string>
#include <vector>

namespace QorVE::impl {

// The settings of a job that renders layers. Apart from SetLayers and SetCompositionCallback, the
// setters store what they get without checking it against the other settings, so they can be
// called in whatever order, and a repeated call replaces the earlier value.
class LayerMergeOption final : public RefCounted<options::QorVELayerMergeOption> {
public:
    void SetJobKind(int kind) override { jobKind_ = kind; }
    void SetJobValue(int value) override { jobValue_ = value; }
    void SetUseGpu(int useGpu) override { useGpu_ = useGpu; }
    void SetGpuType(int kind) override { gpuType_ = kind; }
    // A null path is stored as an empty one, because assigning a null pointer to a std::wstring is
    // undefined. A reader therefore cannot tell null from empty.
    void SetOutputPath(LPCWSTR path) override { outputPath_ = path ? path : L""; }
    void SetTimeRange(const options::QorVETimeRange& range) override {
        range_ = range;
        hasRange_ = true;
    }
    void SetDuration(VETimeStamp duration) override { duration_ = duration; }
    void SetOutputWidth(INT32 width) override { width_ = width; }
    void SetOutputHeight(INT32 height) override { height_ = height; }
    void SetContainerId(int id) override { containerId_ = id; }
    void SetVideoStreamInfo(codecs::QorVEVideoStreamInfo* info) override {
        video_ = ComPtr<codecs::QorVEVideoStreamInfo>(info);
    }
    void SetAudioStreamInfo(codecs::QorVEAudioStreamInfo* info) override {
        audio_ = ComPtr<codecs::QorVEAudioStreamInfo>(info);
    }
    void SetLayers(const std::vector<layer::QorVELayer*>& layers) override;
    void SetCompositionCallback(const options::QorVECompositionCallback& callback) override;
    // Replaced with no release step, unlike the composition callback: nothing in this class frees
    // what a test refers to.
    void SetOcclusionTest(const options::QorVEOcclusionTest& test) override { occlusion_ = test; }

    // Read by the transcoder.
    int jobKind_ = 0;
    int jobValue_ = 0;
    int useGpu_ = 0;
    int gpuType_ = 0;
    std::wstring outputPath_;
    options::QorVETimeRange range_{};
    // Tells a range that was given from the zeroed default in range_. No setter turns it back to
    // false, so a range once set can be replaced but not withdrawn.
    bool hasRange_ = false;
    VETimeStamp duration_;
    INT32 width_ = 0;
    INT32 height_ = 0;
    int containerId_ = 0;
    ComPtr<codecs::QorVEVideoStreamInfo> video_;
    ComPtr<codecs::QorVEAudioStreamInfo> audio_;
    // Holds no null entries, since SetLayers filters them out; the remaining layers keep the order
    // they were given in.
    std::vector<ComPtr<layer::QorVELayer>> layers_;
    // Starts zeroed, so a release before a callback was ever set finds owns at 0 and does nothing.
    options::QorVECompositionCallback compose_{};
    options::QorVEOcclusionTest occlusion_{};

    // The pointers are borrowed from layers_, in the same order. Ownership stays with the option,
    // so a caller should not count on them after SetLayers has replaced the list or the option is
    // gone.
    std::vector<layer::QorVELayer*> Layers() const;
    // Calls the release function once for a context the option owns.
    void ReleaseComposition();

private:
    // Being private, it keeps outside code from putting an option on the stack or deleting it
    // through this type. It frees a context still owned at the end; one released earlier has owns
    // cleared and is left alone.
    ~LayerMergeOption() override { ReleaseComposition(); }
};

// The settings of a job with a list of sound inputs and one output. It owns no callback context,
// so the default destructor is enough.
class MixAudioOption final : public RefCounted<options::QorVEMixAudioOption> {
public:
    void SetJobKind(int kind) override { jobKind_ = kind; }
    void SetOutputPath(LPCWSTR path) override { outputPath_ = path ? path : L""; }
    // Copies the whole list in its order, empty strings and duplicates included, and replaces the
    // earlier list instead of adding to it.
    void SetInputPaths(const std::vector<std::wstring>& paths) override { inputs_ = paths; }
    void SetAudioStreamInfo(codecs::QorVEAudioStreamInfo* info) override {
        audio_ = ComPtr<codecs::QorVEAudioStreamInfo>(info);
    }
    void SetContainerId(int id) override { containerId_ = id; }

    int jobKind_ = 0;
    std::wstring outputPath_;
    std::vector<std::wstring> inputs_;
    ComPtr<codecs::QorVEAudioStreamInfo> audio_;
    int containerId_ = 0;

private:
    ~MixAudioOption() override = default;
};

// The settings of a job that joins one video input and one audio input. Each input has its own
// path and format id, and the two are set by separate calls, so changing a path leaves the old
// format id in place.
class MuxVideoAudioOption final : public RefCounted<options::QorVEMuxVideoAudioOption> {
public:
    void SetJobKind(int kind) override { jobKind_ = kind; }
    void SetOutputPath(LPCWSTR path) override { outputPath_ = path ? path : L""; }
    void SetVideoInputPath(LPCWSTR path) override { videoInput_ = path ? path : L""; }
    void SetVideoFormat(int id) override { videoFormat_ = id; }
    void SetAudioInputPath(LPCWSTR path) override { audioInput_ = path ? path : L""; }
    void SetAudioFormat(int id) override { audioFormat_ = id; }
    void SetContainerId(int id) override { containerId_ = id; }
    void SetVideoStreamInfo(codecs::QorVEVideoStreamInfo* info) override {
        video_ = ComPtr<codecs::QorVEVideoStreamInfo>(info);
    }
    void SetAudioStreamInfo(codecs::QorVEAudioStreamInfo* info) override {
        audio_ = ComPtr<codecs::QorVEAudioStreamInfo>(info);
    }

    // The ids start at 0 and the paths empty, which is also what a reader finds when a setter was
    // not called.
    int jobKind_ = 0;
    std::wstring outputPath_;
    std::wstring videoInput_;
    int videoFormat_ = 0;
    std::wstring audioInput_;
    int audioFormat_ = 0;
    int containerId_ = 0;
    ComPtr<codecs::QorVEVideoStreamInfo> video_;
    ComPtr<codecs::QorVEAudioStreamInfo> audio_;

private:
    ~MuxVideoAudioOption() override = default;
};

} // namespace QorVE::impl
