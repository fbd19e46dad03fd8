// Cells and cell media: plain data objects that the timeline fills and the player reads.
#include "engine_api/Cell.h"

#include "engine/RefCounted.h"
#include "engine_api/ComPtr.h"

#include <new>
#include <string>
#include <utility>

namespace QorVE {
namespace {

using layer::QorVECell;
using layer::QorVECellMedia;
using layer::QorVEFreezeFrame;
using layer::QorVEGainCallback;

// Holds a timeline cell and its media as stored values behind the engine's interfaces. The setters
// do no range checks, and what was set is what the getters return, apart from a null path and a
// cell attached to itself. A cell keeps its media and its attached cell through ComPtr members,
// while the callback context is a bare pointer. The two functions at the end create the objects,
// since both classes are hidden in this file.
class CellMedia final : public impl::RefCounted<QorVECellMedia> {
public:
    void SetKind(int kind) override { kind_ = kind; }
    // A null path is stored as an empty string, so GetPath gives a valid string in either case.
    void SetPath(LPCWSTR path) override { path_ = path ? path : L""; }
    void SetInPoint(VETimeStamp inPoint) override { inPoint_ = inPoint; }
    void SetDuration(VETimeStamp duration) override { duration_ = duration; }
    int GetKind() const override { return kind_; }
    // The pointer is into path_, so it holds only until the next SetPath or the end of this
    // object.
    LPCWSTR GetPath() const override { return path_.c_str(); }
    VETimeStamp GetInPoint() const override { return inPoint_; }
    VETimeStamp GetDuration() const override { return duration_; }

private:
    ~CellMedia() override = default;

    int kind_ = layer::kMediaKindNone;
    std::wstring path_;
    VETimeStamp inPoint_;
    VETimeStamp duration_;
};

// A new cell has id 0, no rotation, speed 1.0 and no gain callback, so it plays as it is until
// told otherwise.
class Cell final : public impl::RefCounted<QorVECell> {
public:
    UINT GetId() const override { return id_; }
    void SetId(UINT id) override { id_ = id; }
    VETimeStamp GetBegin() const override { return begin_; }
    void SetBegin(VETimeStamp begin) override { begin_ = begin; }
    VETimeStamp GetDuration() const override { return duration_; }
    void SetDuration(VETimeStamp duration) override { duration_ = duration; }
    QorVECellMedia* GetCellMedia() const override { return media_.Get(); }
    void SetCellMedia(QorVECellMedia* media) override { media_ = ComPtr<QorVECellMedia>(media); }
    void SetRotation(UINT degrees) override { rotation_ = degrees; }
    void SetGainCallback(QorVEGainCallback callback) override { gain_ = callback; }
    // Stored unowned and handed back to the gain callback, so whoever sets it must keep it alive
    // while GainAt can be called.
    void SetCallbackContext(void* context) override { context_ = context; }
    void SetSpeed(double factor) override { speed_ = factor; }
    void SetFreezeFrames(const std::vector<QorVEFreezeFrame>& freezeFrames) override {
        freezeFrames_ = freezeFrames;
    }
    void AttachCell(QorVECell* cell) override {
        // A cell attached to itself would keep itself alive for ever.
        if (cell == this)
            return;
        attached_ = ComPtr<QorVECell>(cell);
    }
    void SetAttached(bool attached) override { isAttached_ = attached; }

    UINT GetRotation() const override { return rotation_; }
    QorVEGainCallback GetGainCallback() const override { return gain_; }
    void* GetCallbackContext() const override { return context_; }
    double GetSpeed() const override { return speed_; }
    // Returns a copy, so changing the result leaves the cell as it was.
    std::vector<QorVEFreezeFrame> GetFreezeFrames() const override { return freezeFrames_; }
    QorVECell* GetAttachedCell() const override { return attached_.Get(); }
    bool IsAttached() const override { return isAttached_; }
    // Without a callback the gain is 1.0, which leaves the sound unchanged.
    float GainAt(VETimeStamp time) const override { return gain_ ? gain_(time, context_) : 1.0f; }

private:
    ~Cell() override = default;

    UINT id_ = 0;
    VETimeStamp begin_;
    VETimeStamp duration_;
    ComPtr<QorVECellMedia> media_;
    UINT rotation_ = 0;
    QorVEGainCallback gain_ = nullptr;
    void* context_ = nullptr;
    double speed_ = 1.0;
    std::vector<QorVEFreezeFrame> freezeFrames_;
    ComPtr<QorVECell> attached_;
    bool isAttached_ = false;
};

} // namespace

layer::QorVECell* CreateCell() {
    // The nothrow form gives null when memory runs out, so callers must check the result.
    return new (std::nothrow) Cell();
}

layer::QorVECellMedia* CreateCellMedia() {
    return new (std::nothrow) CellMedia();
}

} // namespace QorVE
