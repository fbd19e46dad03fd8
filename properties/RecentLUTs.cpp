/*
 * Keeps the list of recent LUT files in the registry, one sub-key per file. Loading turns the
 * sub-keys into list entries; saving clears them and writes the entries anew. In both directions
 * the shorter overload opens the key and hands it to the one that does the work. The time is
 * stored as decimal text and the selection as a flag on its entry.
 */
#include "properties/RecentLUTs.h"

#include "shell/FallbackRegKey.h"

#include <cwchar>
#include <string>

namespace {

// The sub-key names of one handle, collected before any of them is deleted.
std::vector<std::wstring> SubKeyNames(HKEY key) {
    // Deleting during the enumeration would shift the indexes and skip keys. A null handle gives
    // an empty list.
    std::vector<std::wstring> names;
    for (DWORD index = 0; key; ++index) {
        wchar_t name[513];
        // Set again on each pass, since the call overwrites it with the length of the name found.
        DWORD chars = 513;
        if (RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name, chars);
    }
    return names;
}

void DeleteSubKeys(HKEY key) {
    for (const std::wstring& name : SubKeyNames(key))
        RegDeleteTreeW(key, name.c_str());
}

// The decimal number the text starts with, as the stored 32-bit count; 0 when it starts with
// none.
std::uint32_t LeadingUnsigned(const wchar_t* text) {
    // Wraps modulo 2^32: "12ab" gives 12, "4294967296" gives 0.
    std::uint32_t value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text)
        value = value * 10 + static_cast<std::uint32_t>(*text - L'0');
    return value;
}

} // namespace

void LoadRecentLUTs(std::vector<RecentLUTInfo>& list, int& selectedIndex) {
    const CFallbackRegKey key(HKEY_CURRENT_USER, kRecentLUTsKey);
    LoadRecentLUTs(key, list, selectedIndex);
}

void LoadRecentLUTs(const CFallbackRegKey& key, std::vector<RecentLUTInfo>& list,
                    int& selectedIndex) {
    std::vector<std::wstring> names;
    key.EnumSubKeys(names);
    for (const std::wstring& name : names) {
        const CFallbackRegKey entryKey = CFallbackRegKey::OpenSubKey(key, name.c_str());
        const auto fileName = entryKey.QueryStringAlloc(L"filename");
        if (!fileName)
            continue;
        const auto time = entryKey.QueryStringAlloc(L"lastusedtime");
        if (!time)
            continue;
        list.emplace_back(CString(), CString(fileName.get()), LeadingUnsigned(time.get()));
        // The position counts entries the caller's list already held: with two there before, a
        // selected first sub-key gives 2.
        if (entryKey.GetDword(L"selected", 0) != 0)
            selectedIndex = static_cast<int>(list.size()) - 1;
    }
}

void SaveRecentLUTs(const std::map<std::int64_t, std::shared_ptr<RecentLUTInfo>>& entries,
                    std::int64_t selectedKey) {
    CFallbackRegKey key(HKEY_CURRENT_USER, kRecentLUTsKey);
    SaveRecentLUTs(key, entries, selectedKey);
}

void SaveRecentLUTs(CFallbackRegKey& key,
                    const std::map<std::int64_t, std::shared_ptr<RecentLUTInfo>>& entries,
                    std::int64_t selectedKey) {
    // Both keys are emptied, so that old entries do not linger in either one beside the new list.
    DeleteSubKeys(key.GetFallbackWriteKey());
    DeleteSubKeys(key.GetWriteKey());
    int position = 0;
    for (const auto& [entryKey, entry] : entries) {
        if (!entry)
            continue;
        // Advances only for entries that are written, so skipped pointers leave no gap in the
        // numbering.
        CString name;
        name.Format(L"LUTFile%d", position++);
        CFallbackRegKey sub = CFallbackRegKey::OpenSubKey(key, name.GetString());
        sub.SetDword(L"selected", entryKey == selectedKey ? 1 : 0);
        sub.SetString(L"label", entry->label.str());
        sub.SetString(L"filename", entry->filePath.str());
        CString time;
        // Stored as the unsigned 32-bit count it has always been.
        time.Format(L"%u", static_cast<std::uint32_t>(entry->lastUsedTime));
        sub.SetString(L"lastusedtime", time.str());
    }
}
