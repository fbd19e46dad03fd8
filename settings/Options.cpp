/*
 * Ties each option group to its slot and type, and holds the pointer to the application's settings
 * object. The public getters go through GetGroup, which has the slots make the group on the first
 * request and afterwards hand out the same holder. ResetAllToDefaults uses these getters and so
 * makes missing groups, whereas SaveAll leaves them unmade.
 */
#include "settings/Options.h"

#include <atomic>

namespace {

// Only the pointer is atomic. The object must stay alive while another thread may still use what
// GetOptions returned.
std::atomic<COptions*> g_options{nullptr};

} // namespace

template <typename Group, bool loadAfterConstruction>
LockedHolderHandle COptions::GetGroup(Slot slot) {
    // The slots run this with their non-recursive lock held, so a group's constructor or Load must
    // not ask the same settings object for a group: that would deadlock.
    return m_slots.Get(slot, [this] {
        auto group = std::make_unique<Group>(m_registryKey);
        // Loading happens before the holder exists, so no thread can get the group half loaded.
        if constexpr (loadAfterConstruction)
            group->Load();
        return group;
    });
}

LockedHolderHandle COptions::GetGenericOptions() {
    return GetGroup<CGenericOptions, false>(kGeneric);
}
LockedHolderHandle COptions::GetTrackOptions() {
    return GetGroup<CTrackOptions, true>(kTrack);
}
LockedHolderHandle COptions::GetAudioRecorderOptions() {
    return GetGroup<CAudioRecorderOptions, true>(kAudioRecorder);
}
LockedHolderHandle COptions::GetCanvasOptions() {
    return GetGroup<CCanvasOptions, false>(kCanvas);
}
LockedHolderHandle COptions::GetCaptionOptions() {
    return GetGroup<CCaptionOptions, false>(kCaption);
}
LockedHolderHandle COptions::GetTimingOptions() {
    return GetGroup<CTimingOptions, true>(kTiming);
}
LockedHolderHandle COptions::GetAdvancedOptions() {
    return GetGroup<CAdvancedOptions, false>(kAdvanced);
}
LockedHolderHandle COptions::GetWatermarkOptions() {
    return GetGroup<CWatermarkOptions, false>(kWatermark);
}
LockedHolderHandle COptions::GetProduceOptions() {
    return GetGroup<CProduceOptions, false>(kProduce);
}
LockedHolderHandle COptions::GetSnapshotOptions() {
    return GetGroup<CSnapshotOptions, false>(kSnapshot);
}

LockedHolderHandle COptions::GetSlot(int slot) {
    // Going through the getters keeps each group's type and loading choice in one place. A new
    // slot needs a case here, or ResetAllToDefaults passes over it silently.
    switch (slot) {
    case kGeneric:
        return GetGenericOptions();
    case kTrack:
        return GetTrackOptions();
    case kAudioRecorder:
        return GetAudioRecorderOptions();
    case kCanvas:
        return GetCanvasOptions();
    case kCaption:
        return GetCaptionOptions();
    case kTiming:
        return GetTimingOptions();
    case kAdvanced:
        return GetAdvancedOptions();
    case kWatermark:
        return GetWatermarkOptions();
    case kProduce:
        return GetProduceOptions();
    case kSnapshot:
        return GetSnapshotOptions();
    default:
        return nullptr;
    }
}

void COptions::ResetAllToDefaults() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // The guard lives for one pass, so no two group locks are held together by this loop.
        LockedHolderGuard<COptionsTemplate> guard(GetSlot(slot));
        if (COptionsTemplate* group = guard.LockOptionsGroup())
            group->ResetToDefaults();
    }
}

void COptions::SaveAll() {
    m_slots.SaveAll();
}

COptions* GetOptions() {
    return g_options.load();
}

void SetOptions(COptions* options) {
    // The previous object is not deleted. After storing null, WithOptionsGroup returns false and
    // ReadOptionsField gives its fallback.
    g_options.store(options);
}
