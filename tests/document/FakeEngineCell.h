// Recording fakes of the engine's cell and cell media: every call lands in one list, in order.
// The test program links QorVE::CreateCell and QorVE::CreateCellMedia from FakeEngineCell.cpp
// in place of the engine's; they hand out objects kept in FakeEngineCells() and
// FakeEngineMedia().
#pragma once

#include "engine_api/Cell.h"

#include <memory>
#include <string>
#include <vector>

// Declared ahead because the lists below name both classes before they are defined.
class FakeCell;
class FakeCellMedia;

// Returns the one shared list itself, not a copy, so a test can clear it as well as read it.
std::vector<std::string>& FakeEngineCalls();
// Set to make CreateCellMedia (CreateCell) answer null.
bool& FakeEngineMediaFails();
bool& FakeEngineCellFails();
// What the factories made, oldest first.
std::vector<std::unique_ptr<FakeCellMedia>>& FakeEngineMedia();
// Holds cells made by CreateCell. A FakeCell that a test declares itself is not in here, though
// its calls still land in the shared list.
std::vector<std::unique_ptr<FakeCell>>& FakeEngineCells();
// Forgets every call and object and clears the failure switches.
void ResetFakeEngine();

// Gives seconds:frames:thousandths@rate, the form used for times in the call list.
std::string ShowEngineTime(const QorVE::VETimeStamp& t);

// Stands in for the engine's media object: setters store and log, getters return the stored value
// without logging. Reading a fake therefore leaves the call list unchanged.
class FakeCellMedia : public QorVE::layer::QorVECellMedia {
public:
    ULONG AddRef() override { return ++refs; }
    // Only counts. Reaching 0 does not delete the object, because its owner is the unique_ptr in
    // FakeEngineMedia(); a test can still read the count and fields afterwards.
    ULONG Release() override { return --refs; }
    void SetKind(int k) override;
    void SetPath(LPCWSTR p) override;
    void SetInPoint(QorVE::VETimeStamp t) override;
    void SetDuration(QorVE::VETimeStamp t) override;
    int GetKind() const override { return kind; }
    // Points into the stored string, so it holds until the next SetPath or the end of the object.
    LPCWSTR GetPath() const override { return path.c_str(); }
    QorVE::VETimeStamp GetInPoint() const override { return inPoint; }
    QorVE::VETimeStamp GetDuration() const override { return duration; }

    // Starts at 1 for the reference the creator holds.
    ULONG refs = 1;
    int kind = 0;
    std::wstring path;
    QorVE::VETimeStamp inPoint, duration;
};

// Stands in for an engine cell and works both as a local in a test and as an object from the
// factory. It logs its setters in the same list as the media, which lets a test check the order of
// calls across the two.
class FakeCell : public QorVE::layer::QorVECell {
public:
    ULONG AddRef() override { return ++refs; }
    // Counts without deleting, which is what allows a cell on the stack to be passed to code that
    // adds and releases references.
    ULONG Release() override { return --refs; }
    UINT GetId() const override { return id; }
    void SetId(UINT v) override;
    QorVE::VETimeStamp GetBegin() const override { return begin; }
    void SetBegin(QorVE::VETimeStamp t) override;
    QorVE::VETimeStamp GetDuration() const override { return duration; }
    void SetDuration(QorVE::VETimeStamp t) override;
    QorVE::layer::QorVECellMedia* GetCellMedia() const override { return media; }
    void SetCellMedia(QorVE::layer::QorVECellMedia* m) override;
    void SetRotation(UINT d) override;
    void SetGainCallback(QorVE::layer::QorVEGainCallback c) override;
    void SetCallbackContext(void* c) override;
    void SetSpeed(double s) override;
    void SetFreezeFrames(const std::vector<QorVE::layer::QorVEFreezeFrame>& f) override;
    void AttachCell(QorVE::layer::QorVECell* cell) override;
    void SetAttached(bool value) override;
    UINT GetRotation() const override { return rotation; }
    QorVE::layer::QorVEGainCallback GetGainCallback() const override { return gain; }
    void* GetCallbackContext() const override { return context; }
    double GetSpeed() const override { return speed; }
    std::vector<QorVE::layer::QorVEFreezeFrame> GetFreezeFrames() const override {
        return freezeFrames;
    }
    QorVE::layer::QorVECell* GetAttachedCell() const override { return attachedCell; }
    bool IsAttached() const override { return attached; }
    // Calls the stored callback with the stored context, so both have to be set for a gain that
    // depends on the clip. Without a callback the gain is 1.
    float GainAt(QorVE::VETimeStamp t) const override { return gain ? gain(t, context) : 1.0f; }

    ULONG refs = 1;
    UINT id = 0;
    QorVE::VETimeStamp begin, duration;
    // A plain pointer: the cell adds to the media's count when it is set, but the count does not
    // keep the fake alive. The object lasts as long as its owner in the media list.
    QorVE::layer::QorVECellMedia* media = nullptr;
    UINT rotation = 0;
    QorVE::layer::QorVEGainCallback gain = nullptr;
    void* context = nullptr;
    // Starts at 0 rather than 1, so a speed that was never set can be told from normal speed.
    double speed = 0;
    std::vector<QorVE::layer::QorVEFreezeFrame> freezeFrames;
    // Also a plain pointer, counted once when attached.
    QorVE::layer::QorVECell* attachedCell = nullptr;
    bool attached = false;
};
