#include "recorder/Options.h"

namespace recorder {

COptions::~COptions() {
    WaitForEncoderWorker();
    for (SlotState& slot : m_slots) {
        if (!slot.holder)
            continue;
        {
            const std::lock_guard<std::recursive_mutex> hold(slot.holder->lock);
            slot.holder->object = nullptr;
        }
        slot.group.reset();
    }
    for (auto slot = m_slots.rbegin(); slot != m_slots.rend(); ++slot)
        slot->holder.reset();
}

template <typename Group, typename... Args>
LockedHolderHandle COptions::GetGroup(Slot slot, bool* made, Args&&... args) {
    const std::lock_guard<std::mutex> hold(m_slotLock);
    SlotState& state = m_slots[slot];
    if (made)
        *made = !state.holder;
    if (!state.holder) {
        auto group = std::make_unique<Group>(m_registryKey, std::forward<Args>(args)...);
        state.holder = std::make_shared<LockedHolder>();
        state.holder->object = group.get();
        state.group = std::move(group);
    }
    return state.holder;
}

CGeneralOptions* COptions::General() {
    const std::lock_guard<std::mutex> hold(m_slotLock);
    return static_cast<CGeneralOptions*>(m_slots[kGeneral].group.get());
}

LockedHolderHandle COptions::GetGeneralOptions() {
    bool made = false;
    LockedHolderHandle holder = GetGroup<CGeneralOptions>(kGeneral, &made);
    // The worker writes through the holder, so it starts once the holder exists.
    if (made)
        General()->StartEncoderWorker(holder);
    return holder;
}
LockedHolderHandle COptions::GetAnnotationOptions() {
    return GetGroup<CAnnotationOptions>(kAnnotation, nullptr, m_themeFolder);
}
LockedHolderHandle COptions::GetInputOptions() {
    return GetGroup<CInputOptions>(kInput, nullptr);
}
LockedHolderHandle COptions::GetHotkeyOptions() {
    return GetGroup<CHotkeyOptions>(kHotkey, nullptr);
}
LockedHolderHandle COptions::GetWebCamOptions() {
    return GetGroup<CWebCamOptions>(kWebCam, nullptr);
}
LockedHolderHandle COptions::GetRecordOptions() {
    return GetGroup<CRecordOptions>(kRecord, nullptr);
}

void COptions::SaveAll() {
    for (SlotState& slot : m_slots) {
        if (!slot.holder)
            continue;
        LockedHolderGuard<::COptionsTemplate> guard(slot.holder);
        if (::COptionsTemplate* group = guard.LockOptionsGroup())
            group->Save();
    }
}

void COptions::WaitForEncoderWorker() {
    if (CGeneralOptions* general = General())
        general->JoinEncoderWorker();
}

} // namespace recorder
