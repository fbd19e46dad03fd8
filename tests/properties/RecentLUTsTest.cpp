/*
 * Checks how the list of recent LUTs is saved to numbered registry subkeys and loaded again.
 * SaveRecentLUTs takes a map and the map key of the selected entry, while LoadRecentLUTs fills a
 * vector and gives the selection as an index into it, so the two numbers usually differ. The
 * fixture points the registry at a file in a temporary folder, which keeps the tests apart from
 * each other and from the user's settings.
 */
#include "properties/RecentLUTs.h"

#include "platform/win/Registry.h"
#include "shell/FallbackRegKey.h"
#include "tests/platform/win/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class RecentLUTsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is closed before the path changes, so that the next access opens the file in
        // this test's folder and not one left open earlier.
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", folder.File("registry.sqlite3"));
    }
    void TearDown() override {
        // Closing comes first here as well: the store must let go of the file before the variable
        // is restored and the folder is removed.
        RegistryCloseStore();
        env.reset();
    }
    static std::shared_ptr<RecentLUTInfo> Entry(const wchar_t* label, const wchar_t* path,
                                                std::uint32_t time) {
        return std::make_shared<RecentLUTInfo>(label, path, time);
    }

    TempFolder folder;
    std::unique_ptr<ScopedEnv> env;
};

// The map is walked in key order 2, 5, 7, 9 and the null entry at 5 takes no number, so a, b and c
// become LUTFile0 to LUTFile2. The selected map key 7 therefore comes back as index 1.
TEST_F(RecentLUTsTest, TheListRoundTripsInKeyOrder) {
    std::map<std::int64_t, std::shared_ptr<RecentLUTInfo>> entries;
    // This time is above 2147483647, the largest signed 32-bit value, so it would come back
    // negative if it were read as one.
    entries[7] = Entry(L"b", L"/looks/b.cube", 4000000000u);
    entries[2] = Entry(L"a", L"/looks/a \u00e9.3dl", 12);
    entries[5] = nullptr;
    // A time of 0 is a valid value and does not cause the entry to be dropped.
    entries[9] = Entry(L"c", L"/looks/c.cube", 0);
    SaveRecentLUTs(entries, 7);

    std::vector<RecentLUTInfo> list;
    int selected = 0;
    LoadRecentLUTs(list, selected);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].filePath, CString(L"/looks/a \u00e9.3dl"));
    EXPECT_EQ(list[0].lastUsedTime, 12);
    EXPECT_TRUE(list[0].label.IsEmpty()); // labels are written, never read back
    EXPECT_EQ(list[1].filePath, CString(L"/looks/b.cube"));
    EXPECT_EQ(list[1].lastUsedTime, 4000000000);
    EXPECT_EQ(selected, 1);

    const CFallbackRegKey key(HKEY_CURRENT_USER, kRecentLUTsKey);
    const CFallbackRegKey first = CFallbackRegKey::OpenSubKey(key, L"LUTFile0");
    EXPECT_EQ(CString(first.QueryStringAlloc(L"label").get()), CString(L"a"));
    EXPECT_EQ(CString(first.QueryStringAlloc(L"lastusedtime").get()), CString(L"12"));
    // The default passed here is 9, so a result of 0 proves that unselected entries store the
    // value explicitly.
    EXPECT_EQ(first.GetDword(L"selected", 9), 0u);
}

// LUTFile0 has no file name and LUTFile2 has no time, so only LUTFile1 and LUTFile3 load. The
// selection is the index among the loaded entries: LUTFile1 is marked and becomes 0.
TEST_F(RecentLUTsTest, EntriesWithoutFileOrTimeAreSkippedAndTheNextSaveRenumbers) {
    {
        CFallbackRegKey key(HKEY_CURRENT_USER, kRecentLUTsKey);
        CFallbackRegKey::OpenSubKey(key, L"LUTFile0").SetString(L"lastusedtime", L"5");
        auto kept = CFallbackRegKey::OpenSubKey(key, L"LUTFile1");
        kept.SetString(L"filename", L"/looks/kept.cube");
        kept.SetString(L"lastusedtime", L"");
        kept.SetDword(L"selected", 1);
        CFallbackRegKey::OpenSubKey(key, L"LUTFile2").SetString(L"filename", L"/no/time.cube");
        auto later = CFallbackRegKey::OpenSubKey(key, L"LUTFile3");
        later.SetString(L"filename", L"/looks/later.cube");
        // Only the leading digits count, so this text loads as 77.
        later.SetString(L"lastusedtime", L"77 seconds");
    }
    std::vector<RecentLUTInfo> list;
    int selected = 0;
    LoadRecentLUTs(list, selected);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].filePath, CString(L"/looks/kept.cube"));
    EXPECT_EQ(list[0].lastUsedTime, 0); // an empty text counts as present
    EXPECT_EQ(list[1].lastUsedTime, 77);
    EXPECT_EQ(selected, 0);

    std::map<std::int64_t, std::shared_ptr<RecentLUTInfo>> entries;
    for (std::size_t i = 0; i < list.size(); ++i)
        entries[static_cast<std::int64_t>(i)] = std::make_shared<RecentLUTInfo>(list[i]);
    SaveRecentLUTs(entries, 1);
    CFallbackRegKey key(HKEY_CURRENT_USER, kRecentLUTsKey);
    std::vector<std::wstring> names;
    key.EnumSubKeys(names);
    // Four subkeys existed before this save of two entries, so saving must also delete the old
    // ones beyond the new count.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"LUTFile0", L"LUTFile1"}));
}

// Entry 2 is saved as LUTFile2, but LUTFile10 sorts ahead of it by name. It therefore loads at
// position 3, and the selection must follow the entry and not keep its saved number.
TEST_F(RecentLUTsTest, ElevenEntriesReloadInTheRegistrysNameOrder) {
    std::map<std::int64_t, std::shared_ptr<RecentLUTInfo>> entries;
    for (int i = 0; i < 11; ++i)
        entries[i] = Entry(L"", (L"/looks/" + std::to_wstring(i) + L".cube").c_str(), i);
    SaveRecentLUTs(entries, 2);
    std::vector<RecentLUTInfo> list;
    int selected = -1;
    LoadRecentLUTs(list, selected);
    ASSERT_EQ(list.size(), 11u);
    // Names in case-insensitive order: LUTFile0, LUTFile1, LUTFile10, LUTFile2, ...
    EXPECT_EQ(list[2].filePath, CString(L"/looks/10.cube"));
    EXPECT_EQ(selected, 3);
}

TEST_F(RecentLUTsTest, AFallbackKeyServesReadsAndTakesWritesWhenThePrimaryCannot) {
    HKEY fallback = nullptr;
    // The key has to be created here first, because the RegOpenKeyExW call below opens only keys
    // that exist.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Fallback\\RecentLUTs", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &fallback, nullptr),
              ERROR_SUCCESS);
    HKEY fallbackRead = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Fallback\\RecentLUTs", 0, KEY_READ,
                            &fallbackRead),
              ERROR_SUCCESS);
    // A primary pair that reads nothing and cannot be written: the machine root.
    CFallbackRegKey key(HKEY_LOCAL_MACHINE, L"Software\\Qor Systems\\Nothing\\RecentLUTs");
    // The read handle goes first and the write handle second; both refer to the same key, so what
    // is saved through one can be loaded through the other.
    key.SetFallbackKeys(fallbackRead, fallback);
    std::map<std::int64_t, std::shared_ptr<RecentLUTInfo>> entries;
    entries[1] = Entry(L"x", L"/looks/x.cube", 3);
    entries[4] = Entry(L"y", L"/looks/y.cube", 8);
    SaveRecentLUTs(key, entries, 4);

    std::vector<RecentLUTInfo> list;
    int selected = 0;
    LoadRecentLUTs(key, list, selected);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].filePath, CString(L"/looks/y.cube"));
    EXPECT_EQ(list[1].lastUsedTime, 8);
    // Map key 4 is the second entry, hence index 1; the selection passes through the fallback key
    // along with the entries.
    EXPECT_EQ(selected, 1);
}

} // namespace
