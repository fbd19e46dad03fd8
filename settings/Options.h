// COptions: the settings object that owns the ten option groups and lends them out under a lock.
#pragma once

#include "settings/AdvancedOptions.h"
#include "settings/AudioRecorderOptions.h"
#include "settings/CanvasOptions.h"
#include "settings/CaptionOptions.h"
#include "settings/GenericOptions.h"
#include "settings/ProduceOptions.h"
#include "settings/SnapshotOptions.h"
#include "settings/TimingOptions.h"
#include "settings/TrackOptions.h"
#include "settings/WatermarkOptions.h"

#include <array>
#include <memory>
#include <mutex>

// One lent-out group: the group (owned by COptions; null once it is gone), a lock the holding
// thread may take again. A handle (shared pointer) is one reference; COptions keeps one of its
// own.
struct LockedHolder {
    COptionsTemplate* object = nullptr;
    std::recursive_mutex lock;
};
using LockedHolderHandle = std::shared_ptr<LockedHolder>;

// Holds the holder's lock from LockOptionsGroup until Unlock or its end.
template <typename Group>
class LockedHolderGuard {
public:
    explicit LockedHolderGuard(LockedHolderHandle handle) : m_holder(std::move(handle)) {}
    ~LockedHolderGuard() { LockedHolderUnlock(); }
    LockedHolderGuard(const LockedHolderGuard&) = delete;
    LockedHolderGuard& operator=(const LockedHolderGuard&) = delete;

    // Enters the lock the first time; the group, or null for an empty handle.
    Group* LockOptionsGroup() {
        if (!m_holder)
            return nullptr;
        if (!m_locked) {
            m_holder->lock.lock();
            m_locked = true;
        }
        return static_cast<Group*>(m_holder->object);
    }
    void LockedHolderUnlock() {
        if (m_locked)
            m_holder->lock.unlock();
        m_locked = false;
    }

private:
    LockedHolderHandle m_holder;
    bool m_locked = false;
};

// Each group is made and loaded on its first request, by whichever thread asks first (making
// is guarded, so two threads asking at once get the one group), and lives until the settings
// object goes. A group never asked for is never written.
class COptions {
public:
    explicit COptions(const CString& registryKey) : m_registryKey(registryKey) {}
    // Destroys the groups in slot order, then lets go of the holders from the last slot to the
    // first; a handle still out then finds no group.
    virtual ~COptions();
    COptions(const COptions&) = delete;
    COptions& operator=(const COptions&) = delete;

    LockedHolderHandle GetGenericOptions();
    LockedHolderHandle GetTrackOptions();
    LockedHolderHandle GetAudioRecorderOptions();
    LockedHolderHandle GetCanvasOptions();
    LockedHolderHandle GetCaptionOptions();
    LockedHolderHandle GetTimingOptions();
    LockedHolderHandle GetAdvancedOptions();
    LockedHolderHandle GetWatermarkOptions();
    LockedHolderHandle GetProduceOptions();
    LockedHolderHandle GetSnapshotOptions();

    // Every group, made when missing, reset in memory one at a time under its lock; nothing is
    // written until SaveAll.
    void ResetAllToDefaults();
    // Every group made so far, saved one at a time under its lock.
    void SaveAll();

private:
    enum Slot {
        kGeneric,
        kTrack,
        kAudioRecorder,
        kCanvas,
        kCaption,
        kTiming,
        kAdvanced,
        kWatermark,
        kProduce,
        kSnapshot,
        kSlotCount
    };
    struct SlotState {
        std::unique_ptr<COptionsTemplate> group;
        LockedHolderHandle holder;
    };

    // The group's holder, making the group (and loading it after construction when the group's
    // constructor does not) on the first request.
    template <typename Group, bool loadAfterConstruction>
    LockedHolderHandle GetGroup(Slot slot);
    LockedHolderHandle GetSlot(int slot);
    void InstallHolder(Slot slot, COptionsTemplate* group);

    CString m_registryKey;
    std::mutex m_slotLock;
    std::array<SlotState, kSlotCount> m_slots;
};

// The application's settings object; null until the application makes it (not owned here).
COptions* GetOptions();
void SetOptions(COptions* options);

// Runs `use` on one option group under its lock; false without a settings object or group.
template <typename Group, typename Use>
bool WithOptionsGroup(LockedHolderHandle (COptions::*holder)(), Use&& use) {
    COptions* options = GetOptions();
    if (!options)
        return false;
    LockedHolderGuard<Group> guard((options->*holder)());
    Group* group = guard.LockOptionsGroup();
    if (!group)
        return false;
    use(*group);
    return true;
}

// One field of an option group, or fallback without a settings object or group.
template <typename Group, typename Value>
Value ReadOptionsField(LockedHolderHandle (COptions::*holder)(), Value Group::*field,
                       Value fallback) {
    Value value = fallback;
    WithOptionsGroup<Group>(holder, [&](Group& group) { value = group.*field; });
    return value;
}
