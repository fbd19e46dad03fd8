/*
 * Turns each getter into a slot request that carries a factory for the group, so no group exists
 * before it is asked for. The general group alone needs a further step, since its worker has to be
 * started with the finished holder.
 */
#include "recorder/Options.h"

namespace recorder {

template <typename Group, typename... Args>
LockedHolderHandle COptions::GetGroup(Slot slot, bool* made, const Args&... args) {
    // The factory holds args by reference, so it is good only during this call.
    return m_slots.Get(
        slot, [&] { return std::make_unique<Group>(m_registryKey, args...); }, made);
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
    m_slots.SaveAll();
}

// Does not make the general group: with none made there is no worker to join.
void COptions::WaitForEncoderWorker() {
    if (CGeneralOptions* general = General())
        general->JoinEncoderWorker();
}

} // namespace recorder
