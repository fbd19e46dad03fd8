// COptions: the settings object that owns the ten option groups and lends them out under a lock.
#pragma once

#include "settings/AdvancedOptions.h"
#include "settings/AudioRecorderOptions.h"
#include "settings/CanvasOptions.h"
#include "settings/CaptionOptions.h"
#include "settings/GenericOptions.h"
#include "settings/OptionGroupSlots.h"
#include "settings/ProduceOptions.h"
#include "settings/SnapshotOptions.h"
#include "settings/TimingOptions.h"
#include "settings/TrackOptions.h"
#include "settings/WatermarkOptions.h"

#include <array>
#include <memory>
#include <mutex>

// Each group is made and loaded on its first request, by whichever thread asks first (making
// is guarded, so two threads asking at once get the one group), and lives until the settings
// object goes. A group never asked for is never written.
class COptions {
public:
    explicit COptions(const CString& registryKey) : m_registryKey(registryKey) {}
    // Destroys the groups in slot order, then lets go of the holders from the last slot to the
    // first; a handle still out then finds no group.
    virtual ~COptions() = default;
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
    // The group's holder, making the group (and loading it after construction when the group's
    // constructor does not) on the first request.
    template <typename Group, bool loadAfterConstruction>
    LockedHolderHandle GetGroup(Slot slot);
    LockedHolderHandle GetSlot(int slot);

    CString m_registryKey;
    COptionGroupSlots<kSlotCount> m_slots;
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
