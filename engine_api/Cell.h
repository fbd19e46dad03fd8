// Engine cells: one clip of the timeline as the engine plays it, and the media it plays.
#pragma once

#include "engine_api/TimeStamp.h"
#include "engine_api/Unknown.h"
#include "platform/win/WinTypes.h"

#include <vector>

namespace QorVE::layer {

// What a cell media stands for.
enum QorVEMediaKind : int {
    kMediaKindNone = 0,
    kMediaKindVideo = 2,
    kMediaKindAudio = 3,
    kMediaKindVideoWithGain = 4, // video whose sound passes the cell's gain callback
    kMediaKindOverlay = 5,
    kMediaKindStillImage = 6,
};

// The gain of a cell's sound at a time of the timeline: 1.0 plays it unchanged, 0 silences it.
// Called on the engine's decoding threads with the cell's callback context.
using QorVEGainCallback = float (*)(VETimeStamp time, void* context);

// A frozen stretch of a video cell: the picture at position is held for length.
struct QorVEFreezeFrame {
    VETimeStamp position;
    VETimeStamp length;
};

// The source side of a cell: which file, of what kind, from where and for how long.
class QorVECellMedia : public IQorVEUnknown {
public:
    virtual void SetKind(int kind) = 0;
    // Copies the path; a null path counts as empty.
    virtual void SetPath(LPCWSTR path) = 0;
    // The source time where play starts.
    virtual void SetInPoint(VETimeStamp inPoint) = 0;
    // The source length played.
    virtual void SetDuration(VETimeStamp duration) = 0;

    virtual int GetKind() const = 0;
    // Valid while the media lives and its path is not set again.
    virtual LPCWSTR GetPath() const = 0;
    virtual VETimeStamp GetInPoint() const = 0;
    virtual VETimeStamp GetDuration() const = 0;

protected:
    ~QorVECellMedia() = default;
};

// One clip on an engine layer. The cell holds a reference of its own to its media and to an
// attached cell; the setters that take an interface add that reference, so callers release
// theirs as usual.
class QorVECell : public IQorVEUnknown {
public:
    virtual UINT GetId() const = 0;
    virtual void SetId(UINT id) = 0;
    // The cell's begin on the timeline.
    virtual VETimeStamp GetBegin() const = 0;
    virtual void SetBegin(VETimeStamp begin) = 0;
    // The cell's length on the timeline.
    virtual VETimeStamp GetDuration() const = 0;
    virtual void SetDuration(VETimeStamp duration) = 0;
    // No reference is added for the caller; null until SetCellMedia.
    virtual QorVECellMedia* GetCellMedia() const = 0;
    // Adds the cell's reference to media (null clears) and drops the previous media's.
    virtual void SetCellMedia(QorVECellMedia* media) = 0;
    virtual void SetRotation(UINT degrees) = 0;
    virtual void SetGainCallback(QorVEGainCallback callback) = 0;
    // Handed back to the gain callback; not owned.
    virtual void SetCallbackContext(void* context) = 0;
    virtual void SetSpeed(double factor) = 0;
    // Copies the list.
    virtual void SetFreezeFrames(const std::vector<QorVEFreezeFrame>& freezeFrames) = 0;
    // Adds the cell's reference to the second cell (an overlay's mask); null detaches.
    virtual void AttachCell(QorVECell* cell) = 0;
    // Marks this cell as the second cell of another.
    virtual void SetAttached(bool attached) = 0;

    virtual UINT GetRotation() const = 0;
    virtual QorVEGainCallback GetGainCallback() const = 0;
    virtual void* GetCallbackContext() const = 0;
    virtual double GetSpeed() const = 0;
    virtual std::vector<QorVEFreezeFrame> GetFreezeFrames() const = 0;
    // No reference is added for the caller; null without an attached cell.
    virtual QorVECell* GetAttachedCell() const = 0;
    virtual bool IsAttached() const = 0;
    // The gain at a time: the callback's answer, 1.0 without a callback.
    virtual float GainAt(VETimeStamp time) const = 0;

protected:
    ~QorVECell() = default;
};

// One track of the timeline: its id, its length and its cells in the track's order.
class QorVELayer : public IQorVEUnknown {
public:
    virtual void SetId(INT32 id) = 0;
    virtual void SetLength(VETimeStamp length) = 0;
    // Takes a reference of the layer's own to each cell (null entries are skipped) and drops
    // those of an earlier list. A layer whose list was never set has no cell list at all.
    virtual void SetCells(const std::vector<QorVECell*>& cells) = 0;

    virtual INT32 GetId() const = 0;
    virtual VETimeStamp GetLength() const = 0;
    virtual bool HasCellList() const = 0;
    // No references are added for the caller.
    virtual std::vector<QorVECell*> GetCells() const = 0;

protected:
    ~QorVELayer() = default;
};

} // namespace QorVE::layer

namespace QorVE {

// Each returns a new object with one reference held by the caller, or null when out of memory.
layer::QorVECell* CreateCell();
layer::QorVECellMedia* CreateCellMedia();
layer::QorVELayer* CreateLayer();

} // namespace QorVE
