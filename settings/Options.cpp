#include "settings/Options.h"

#include <atomic>

namespace {

std::atomic<COptions*> g_options{nullptr};

} // namespace

COptions::~COptions() {
    for (SlotState& slot : m_slots) {
        if (!slot.holder)
            continue;
        const std::lock_guard<std::recursive_mutex> hold(slot.holder->lock);
        slot.holder->object = nullptr;
        slot.group.reset();
    }
    for (auto slot = m_slots.rbegin(); slot != m_slots.rend(); ++slot)
        slot->holder.reset();
}

void COptions::InstallHolder(Slot slot, COptionsTemplate* group) {
    SlotState& state = m_slots[slot];
    state.holder.reset();
    state.holder = std::make_shared<LockedHolder>();
    state.holder->object = group;
}

template <typename Group, bool loadAfterConstruction>
LockedHolderHandle COptions::GetGroup(Slot slot) {
    const std::lock_guard<std::mutex> hold(m_slotLock);
    SlotState& state = m_slots[slot];
    if (!state.holder) {
        auto group = std::make_unique<Group>(m_registryKey);
        if constexpr (loadAfterConstruction)
            group->Load();
        state.group = std::move(group);
        InstallHolder(slot, state.group.get());
    }
    return state.holder;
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
        LockedHolderGuard<COptionsTemplate> guard(GetSlot(slot));
        if (COptionsTemplate* group = guard.LockOptionsGroup())
            group->ResetToDefaults();
    }
}

void COptions::SaveAll() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        LockedHolderHandle holder;
        {
            const std::lock_guard<std::mutex> hold(m_slotLock);
            holder = m_slots[static_cast<size_t>(slot)].holder;
        }
        LockedHolderGuard<COptionsTemplate> guard(std::move(holder));
        if (COptionsTemplate* group = guard.LockOptionsGroup())
            group->Save();
    }
}

COptions* GetOptions() {
    return g_options.load();
}

void SetOptions(COptions* options) {
    g_options.store(options);
}
