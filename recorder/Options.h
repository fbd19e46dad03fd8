// recorder::COptions: the recorder's settings object. It owns the six option groups, makes each
// on its first request (which reads it from the registry) and lends it out through a counted
// holder with the group's own lock (LockedHolder, LockedHolderGuard); the registry is written
// once, by SaveAll at exit.
#pragma once

#include "recorder/AnnotationOptions.h"
#include "recorder/GeneralOptions.h"
#include "recorder/HotkeyOptions.h"
#include "recorder/InputOptions.h"
#include "recorder/RecordOptions.h"
#include "recorder/WebCamOptions.h"
#include "settings/OptionGroupSlots.h"

namespace recorder {

class COptions {
public:
    // Stores the key path; makes no group and touches no registry value.
    explicit COptions(const CString& registryKey) : m_registryKey(registryKey) {}
    // Waits for the encoder worker, deletes the groups (general, annotation, input, hotkey,
    // webcam, record), then lets go of the holders from the last to the first; a reference still
    // out then finds no group.
    virtual ~COptions() { WaitForEncoderWorker(); }
    COptions(const COptions&) = delete;
    COptions& operator=(const COptions&) = delete;

    // The theme folder (with its trailing separator) that holds the demonstration watermark;
    // set before the annotation group is first requested.
    void SetThemeFolder(const CString& folder) { m_themeFolder = folder; }

    // Each returns a new reference to the group's holder, making the group on the first
    // request; the general group's first request also starts its encoder worker.
    LockedHolderHandle GetGeneralOptions();
    LockedHolderHandle GetAnnotationOptions();
    LockedHolderHandle GetInputOptions();
    LockedHolderHandle GetHotkeyOptions();
    LockedHolderHandle GetWebCamOptions();
    LockedHolderHandle GetRecordOptions();

    // Every group made so far saves itself under its own lock, in the slot order.
    void SaveAll();
    // Returns once the encoder worker (if one was started) has ended. Not under any group lock.
    void WaitForEncoderWorker();

private:
    enum Slot { kGeneral, kAnnotation, kInput, kHotkey, kWebCam, kRecord, kSlotCount };

    // *made (when given) tells whether this request made the group.
    template <typename Group, typename... Args>
    LockedHolderHandle GetGroup(Slot slot, bool* made, const Args&... args);
    CGeneralOptions* General() { return static_cast<CGeneralOptions*>(m_slots.Made(kGeneral)); }

    CString m_registryKey;
    CString m_themeFolder;
    COptionGroupSlots<kSlotCount> m_slots;
};

// Runs `use` on one group of the settings object under its lock (the access protocol: group
// request, guard, lock, use, unlock, release). False without a group.
template <typename Group, typename Use>
bool WithGroup(COptions& options, LockedHolderHandle (COptions::*request)(), Use&& use) {
    LockedHolderGuard<Group> guard((options.*request)());
    Group* group = guard.LockOptionsGroup();
    if (!group)
        return false;
    use(*group);
    return true;
}

} // namespace recorder
