// The list of recently used LUT files, kept in the registry under the product's key.
#pragma once

#include "platform/win/String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CFallbackRegKey;

// The key of the list under HKEY_CURRENT_USER; one sub-key "LUTFile%d" per entry.
inline constexpr const wchar_t* kRecentLUTsKey =
    L"Software\\Qor Systems\\Kestra Reelforge\\40\\RecentLUTs";

struct RecentLutEntry {
    CString label;
    CString filePath;
    std::uint32_t lastUsedTime = 0; // seconds since 1970
};

// Appends the entries in the order the registry lists their sub-keys, skipping one without a
// "filename" or a "lastusedtime" value; selectedIndex becomes the position of the (last) entry
// marked selected and is left alone when none is. Main thread.
void LoadRecentLUTs(std::vector<RecentLutEntry>& list, int& selectedIndex);
// The same through a key the caller opened (its fallback pair included).
void LoadRecentLUTs(const CFallbackRegKey& key, std::vector<RecentLutEntry>& list,
                    int& selectedIndex);

// Replaces the list: every sub-key goes, then each entry in key order (empty pointers skipped)
// is written as "LUTFile0", "LUTFile1", ... with "selected" set for selectedKey. Main thread.
void SaveRecentLUTs(const std::map<std::int64_t, std::shared_ptr<RecentLutEntry>>& entries,
                    std::int64_t selectedKey);
void SaveRecentLUTs(CFallbackRegKey& key,
                    const std::map<std::int64_t, std::shared_ptr<RecentLutEntry>>& entries,
                    std::int64_t selectedKey);
