// The play options: property bags that the player service reads at Open.
#include "engine_api/PlayOptions.h"

#include "engine/RefCounted.h"
#include "engine_api/ComPtr.h"

#include <new>
#include <string>

namespace QorVE {
namespace {

using options::QorVELayerPlayOption;
using options::QorVESinglePlayOption;

// Carries the settings of a single-file play to PlayerService::Open. The setters store values
// unchecked and leave odd ones to the reader: SingleFilePlayer::Open turns a width of -5 into 0
// and 6 channels into 2. Only the reference count is atomic; the fields are plain, so fill the
// object before another thread reads it.
class SinglePlayOption final : public impl::RefCounted<QorVESinglePlayOption> {
public:
    void SetPlayDuration(VETimeStamp v) override { duration_ = v; }
    void SetWidth(INT32 v) override { width_ = v; }
    void SetHeight(INT32 v) override { height_ = v; }
    void SetAspectNumerator(INT32 v) override { aspectNum_ = v; }
    void SetAspectDenominator(INT32 v) override { aspectDen_ = v; }
    void SetFrameRate(double v) override { frameRate_ = v; }
    void SetFormatCode(int v) override { formatCode_ = v; }
    void SetSampleRate(INT32 v) override { sampleRate_ = v; }
    void SetChannels(INT32 v) override { channels_ = v; }
    void SetBitsPerSample(INT32 v) override { bitsPerSample_ = v; }
    // A null path is stored as an empty one, because assigning a null pointer to a std::wstring is
    // undefined.
    void SetSourcePath(LPCWSTR path) override { path_ = path ? path : L""; }
    void SetRotation(INT32 v) override { rotation_ = v; }
    void SetStreams(int v) override { streams_ = v; }
    void SetMode(int v) override { mode_ = v; }
    // Keeps the pointer itself: SingleFilePlayer::Open writes the length through it once a stream
    // has opened, so the target must outlive that call. Null skips the write.
    void SetLengthOut(VETimeStamp* v) override { lengthOut_ = v; }

    VETimeStamp GetPlayDuration() const override { return duration_; }
    INT32 GetWidth() const override { return width_; }
    INT32 GetHeight() const override { return height_; }
    INT32 GetAspectNumerator() const override { return aspectNum_; }
    INT32 GetAspectDenominator() const override { return aspectDen_; }
    double GetFrameRate() const override { return frameRate_; }
    int GetFormatCode() const override { return formatCode_; }
    INT32 GetSampleRate() const override { return sampleRate_; }
    INT32 GetChannels() const override { return channels_; }
    INT32 GetBitsPerSample() const override { return bitsPerSample_; }
    // Points into path_, so it holds only until the next SetSourcePath or the end of this object.
    LPCWSTR GetSourcePath() const override { return path_.c_str(); }
    INT32 GetRotation() const override { return rotation_; }
    int GetStreams() const override { return streams_; }
    int GetMode() const override { return mode_; }
    VETimeStamp* GetLengthOut() const override { return lengthOut_; }

private:
    // Private, so that the object cannot live on the stack or be deleted from outside; it goes
    // when Release drops the last reference.
    ~SinglePlayOption() override = default;

    VETimeStamp duration_{0, 0, 0, 0};
    INT32 width_ = 0;
    INT32 height_ = 0;
    INT32 aspectNum_ = 0;
    INT32 aspectDen_ = 0;
    double frameRate_ = 0;
    int formatCode_ = 0;
    INT32 sampleRate_ = 0;
    INT32 channels_ = 0;
    INT32 bitsPerSample_ = 0;
    std::wstring path_;
    INT32 rotation_ = 0;
    int streams_ = options::kStreamsBoth;
    int mode_ = 0;
    VETimeStamp* lengthOut_ = nullptr;
};

// The options of a layer graph, which PlayerService::Open tells from the single-file ones by
// interface. Besides plain values it holds references to the layers.
class LayerPlayOption final : public impl::RefCounted<QorVELayerPlayOption> {
public:
    void SetDuration(VETimeStamp v) override { duration_ = v; }
    void SetFrameWidth(INT32 v) override { width_ = v; }
    void SetFrameHeight(INT32 v) override { height_ = v; }
    void SetAspectHorizontal(INT32 v) override { aspectH_ = v; }
    void SetAspectVertical(INT32 v) override { aspectV_ = v; }
    void SetFrameRate(double v) override { frameRate_ = v; }
    void SetFormatCode(int v) override { formatCode_ = v; }
    void SetSampleRate(INT32 v) override { sampleRate_ = v; }
    void SetChannels(INT32 v) override { channels_ = v; }
    void SetBitsPerSample(INT32 v) override { bitsPerSample_ = v; }
    void SetAheadBytes(UINT64 v) override { aheadBytes_ = v; }
    // Builds the new list aside and moves it in last, so a layer that is in both the old and the
    // new list keeps a reference throughout, and the old list survives a failed allocation. Null
    // entries are dropped: {A, null, B} is kept as {A, B}, so positions can shift.
    void SetLayers(const std::vector<layer::QorVELayer*>& layers) override {
        std::vector<ComPtr<layer::QorVELayer>> held;
        for (layer::QorVELayer* l : layers) {
            if (l)
                held.emplace_back(l);
        }
        layers_ = std::move(held);
    }

    VETimeStamp GetDuration() const override { return duration_; }
    INT32 GetFrameWidth() const override { return width_; }
    INT32 GetFrameHeight() const override { return height_; }
    INT32 GetAspectHorizontal() const override { return aspectH_; }
    INT32 GetAspectVertical() const override { return aspectV_; }
    double GetFrameRate() const override { return frameRate_; }
    int GetFormatCode() const override { return formatCode_; }
    INT32 GetSampleRate() const override { return sampleRate_; }
    INT32 GetChannels() const override { return channels_; }
    INT32 GetBitsPerSample() const override { return bitsPerSample_; }
    UINT64 GetAheadBytes() const override { return aheadBytes_; }
    // Borrowed pointers in the order set, with no reference added; a caller that keeps one beyond
    // the next SetLayers or the end of this object needs a reference of its own.
    std::vector<layer::QorVELayer*> GetLayers() const override {
        std::vector<layer::QorVELayer*> out;
        for (const auto& l : layers_)
            out.push_back(l.Get());
        return out;
    }

private:
    ~LayerPlayOption() override = default;

    VETimeStamp duration_;
    INT32 width_ = 0;
    INT32 height_ = 0;
    INT32 aspectH_ = 0;
    INT32 aspectV_ = 0;
    double frameRate_ = 0;
    int formatCode_ = 0;
    INT32 sampleRate_ = 0;
    INT32 channels_ = 0;
    INT32 bitsPerSample_ = 0;
    UINT64 aheadBytes_ = 0;
    std::vector<ComPtr<layer::QorVELayer>> layers_;
};

} // namespace

// The caller owns the first reference and gives it up with Release. Null when memory runs out.
options::QorVESinglePlayOption* CreateSinglePlayOption() {
    return new (std::nothrow) SinglePlayOption();
}

options::QorVELayerPlayOption* CreateLayerPlayOption() {
    return new (std::nothrow) LayerPlayOption();
}

} // namespace QorVE
