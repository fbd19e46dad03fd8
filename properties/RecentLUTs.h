// The list of recently used LUT files, kept in the registry under the product's key.
#pragma once

#include "platform/win/String.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CFallbackRegKey;

// The key of the list under HKEY_CURRENT_USER; one sub-key "LUTFile%d" per entry.
inline constexpr const wchar_t* kRecentLUTsKey =
    L"Software\\Qor Systems\\Kestra Reelforge\\40\\RecentLUTs";

// One remembered LUT file, shared between the colour-LUT page and its file-check workers: the
// label, path and time are written on the main thread only; the state by either.
struct RecentLUTInfo {
    enum State : std::int32_t { kUnchecked = 0, kPresent = 1, kMissing = 2 };

    RecentLUTInfo() = default;
    RecentLUTInfo(CString label, CString filePath, std::int64_t lastUsedTime,
                  std::int32_t state = kUnchecked)
        : label(std::move(label)), filePath(std::move(filePath)), lastUsedTime(lastUsedTime),
          state(state) {}
    RecentLUTInfo(const RecentLUTInfo& other)
        : label(other.label), filePath(other.filePath), lastUsedTime(other.lastUsedTime),
          state(other.state.load()) {}
    RecentLUTInfo& operator=(const RecentLUTInfo& other) {
        label = other.label;
        filePath = other.filePath;
        lastUsedTime = other.lastUsedTime;
        state = other.state.load();
        return *this;
    }

    CString label;
    CString filePath;
    std::int64_t lastUsedTime = 0; // seconds since 1970
    std::atomic<std::int32_t> state{kUnchecked};
};
// One recent LUT as the registry keeps it.
using RecentLutEntry = RecentLUTInfo;

// Appends the entries in the order the registry lists their sub-keys, skipping one without a
// "filename" or a "lastusedtime" value; selectedIndex becomes the position of the (last) entry
// marked selected and is left alone when none is. Main thread.
void LoadRecentLUTs(std::vector<RecentLutEntry>& list, int& selectedIndex);
// The same through a key the caller opened (its fallback pair included).
void LoadRecentLUTs(const CFallbackRegKey& key, std::vector<RecentLutEntry>& list,
                    int& selectedIndex);

// Replaces the list: every sub-key goes, then each entry in key order (empty pointers skipped)
// is written as "LUTFile0", "LUTFile1", ... with "selected" set for selectedKey. Main thread.
void SaveRecentLUTs(const std::map<std::int64_t, std::shared_ptr<RecentLUTInfo>>& entries,
                    std::int64_t selectedKey);
void SaveRecentLUTs(CFallbackRegKey& key,
                    const std::map<std::int64_t, std::shared_ptr<RecentLUTInfo>>& entries,
                    std::int64_t selectedKey);
