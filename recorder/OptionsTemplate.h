// recorder::COptionsTemplate: the base of the recorder's six option groups. It is the settings
// store's group base, so that the recorder lends its groups out through the same holder and
// guard as the editor; every value lies directly under the recorder's key in HKEY_CURRENT_USER.
#pragma once

#include "settings/OptionsTemplate.h"

#include <span>

namespace recorder {

class COptionsTemplate : public ::COptionsTemplate {
public:
    using ::COptionsTemplate::COptionsTemplate;

    // The recorder never resets a group in memory: the slot stays empty in every group.
    void ResetToDefaults() override {}
};

// One number of a group: its registry value, where it lives, its load default.
template <typename Group>
struct IntValue {
    LPCWSTR name;
    int Group::*field;
    int loadDefault;
    bool saved = true; // false: read at every start, never written
};

// Reads every number of the table (the default when missing or unreadable).
template <typename Group>
void LoadInts(Group& group, const CFallbackRegKey& key, std::span<const IntValue<Group>> table) {
    for (const IntValue<Group>& value : table)
        group.*value.field = rf::options::ReadInt(key, value.name, value.loadDefault);
}

// Writes every number of the table that is saved; failed writes are dropped.
template <typename Group>
void SaveInts(const Group& group, CFallbackRegKey& key, std::span<const IntValue<Group>> table) {
    for (const IntValue<Group>& value : table)
        if (value.saved)
            rf::options::WriteInt(key, value.name, group.*value.field);
}

// A text value; empty when missing, then the default when one is given.
CString ReadText(const CFallbackRegKey& key, LPCWSTR name, const CString& emptyDefault = {});

} // namespace recorder
