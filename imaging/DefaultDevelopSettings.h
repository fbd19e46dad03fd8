// The stored default develop settings: develop settings texts kept in the current user's
// registry, one value per name under kDefaultDevelopSettingsKey, read at most once per name and
// run, and copied into a record group by group. Nothing in the program writes them.
#pragma once

#include "imaging/DevelopGroupMask.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class CDevelopParams;

inline constexpr const wchar_t* kDefaultDevelopSettingsKey =
    L"Software\\Qor Systems\\Develop Mode\\Default Raw Settings";

// The process-wide cache of what each name's value carried. Safe for any number of threads: one
// re-entrant lock is held for the whole load of a name, and the name's entry is in place, empty,
// before its value is read, so a text that asks for the defaults again while being read (the
// older flat form resets with them) gets none, and racing threads read the value once.
class DefaultDevelopSettingsCache {
public:
    static DefaultDevelopSettingsCache& Process();

    // Intersects mask with the groups the name's text carried and copies those groups into
    // target. Always true.
    bool Load(const wchar_t* name, DevelopGroupMask& mask, CDevelopParams& target);
    // Whether the name has been looked up this run.
    bool Contains(const wchar_t* name) const;

private:
    struct Entry {
        DevelopGroupMask mask;
        std::unique_ptr<CDevelopParams> settings;
    };

    mutable std::recursive_mutex m_lock;
    std::map<std::wstring, Entry> m_entries; // plain code-unit order, case-sensitive
};

bool LoadDefaultDevelopSettings(const wchar_t* name, DevelopGroupMask& mask,
                                CDevelopParams& target);
// The name "Generic", the only one the program asks for.
bool LoadGenericDevelopSettings(DevelopGroupMask& mask, CDevelopParams& target);

// Copies from source into target the settings whose flags are set in mask; the rest of target
// is left alone.
void CopyDevelopGroups(const CDevelopParams& source, CDevelopParams& target,
                       const DevelopGroupMask& mask);
