/*
 * Checks how the caption settings are read from the registry, saved back, reset and lent out under
 * a lock. Each test has its own registry store in a temporary folder, so values are written there
 * first and a CCaptionOptions constructed afterwards picks them up. Reading happens in the
 * constructor, which is why a test that wants to see a change in the store builds a second object.
 * COptions wraps the same group: it writes on SaveAll and hands out the group through holders that
 * share one lock.
 */
#include "settings/CaptionOptions.h"

#include "platform/mfc/TestSupport.h"
#include "platform/win/TextConversion.h"
#include "settings/Options.h"
#include "tests/platform/win/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr const wchar_t* kCaptionOptionsKey = L"Software\\Qor Systems\\Kestra Reelforge\\40";

class CaptionOptionsTest : public ::testing::Test {
protected:
    // The store is closed before the path changes, so that the next registry call opens the file
    // in this test's folder and not one left open by an earlier test.
    void SetUp() override {
        rf::mfc::test::EnsureApplication();
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", folder.File("registry.sqlite3"));
    }
    // The store is closed while its folder still exists, since the members are destroyed only
    // after this. The environment variable is put back last.
    void TearDown() override {
        RegistryCloseStore();
        env.reset();
    }
    // Creates the key if it is missing, so even a plain read through ReadDword leaves the key
    // behind. The caller has to close the handle.
    HKEY Key() {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kCaptionOptionsKey, 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    void StoreBytes(const wchar_t* name, DWORD type, const std::string& bytes) {
        HKEY key = Key();
        RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    }
    void StoreDword(const wchar_t* name, DWORD value) {
        StoreBytes(name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
    }
    void StoreText(const wchar_t* name, const std::wstring& text) {
        // A REG_SZ value counts its terminator in the size, and in UTF-16 that is two zero bytes.
        StoreBytes(name, REG_SZ, WideToUtf16LEBytes(text) + std::string(2, '\0'));
    }
    bool ReadDword(const wchar_t* name, DWORD& value) {
        HKEY key = Key();
        // The size goes in as the room available, 4 bytes. A longer value makes the query fail, so
        // it reads as false just like a missing one.
        DWORD size = sizeof(value);
        const bool ok = RegQueryValueExW(key, name, nullptr, nullptr,
                                         reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }
    TempFolder folder;
    std::unique_ptr<ScopedEnv> env;
};

TEST_F(CaptionOptionsTest, AnEmptyRegistryGivesTheMissingValueDefaults) {
    const CCaptionOptions options(kCaptionOptionsKey);
    EXPECT_EQ(options.alignmentPreset, 2);
    EXPECT_EQ(options.fontType, L"Tahoma");
    EXPECT_EQ(options.bkgColor, 0u);
    // Unreadable size: 36, not the reset value 64.
    EXPECT_EQ(options.fontSize, 36);
    EXPECT_EQ(options.textColor, 0xFFFFFFu);
    EXPECT_EQ(options.opacity, 100);
    EXPECT_EQ(options.position, 0);
    EXPECT_FALSE(options.InstalledFonts.empty());
}

TEST_F(CaptionOptionsTest, ResetAndSaveWriteTheResetValues) {
    // Constructing the settings must not write anything. The failed read below proves it before
    // the reset and the save.
    COptions settings(kCaptionOptionsKey);
    DWORD size = 0;
    EXPECT_FALSE(ReadDword(L"CaptionFontSize", size)); // nothing written before SaveAll
    settings.ResetAllToDefaults();
    settings.SaveAll();
    ASSERT_TRUE(ReadDword(L"CaptionFontSize", size));
    EXPECT_EQ(size, 64u);
    DWORD colour = 0;
    ASSERT_TRUE(ReadDword(L"CaptionTextColor", colour));
    EXPECT_EQ(colour, 0xFFFFFFu);
}

TEST_F(CaptionOptionsTest, ReadsStoredValuesAndSavesThemBack) {
    StoreDword(L"CaptionAlignmentPreset", 3);
    StoreDword(L"CaptionBkgColor", 0x0000FF);
    StoreDword(L"CaptionFontSize", 48);
    // The opacity is stored under exactly this spelling. With the name corrected, the read below
    // would give the default 100 and not 40.
    StoreDword(L"CaptionOpacoity", 40);
    StoreDword(L"CaptionPosition", 5);
    CCaptionOptions options(kCaptionOptionsKey);
    EXPECT_EQ(options.alignmentPreset, 3);
    EXPECT_EQ(options.bkgColor, 0x0000FFu);
    EXPECT_EQ(options.fontSize, 48);
    EXPECT_EQ(options.opacity, 40);
    EXPECT_EQ(options.position, 5);
    options.opacity = 75;
    options.Save();
    // A new object reads from the registry again, so 75 here comes from what Save wrote and not
    // from memory.
    const CCaptionOptions again(kCaptionOptionsKey);
    EXPECT_EQ(again.opacity, 75);
    EXPECT_EQ(again.fontSize, 48);
}

TEST_F(CaptionOptionsTest, AValueLongerThanFourBytesCountsAsMissing) {
    StoreBytes(L"CaptionFontSize", REG_QWORD, std::string(8, '\x01'));
    // The type does not matter, only the length: four binary bytes are read as a little-endian
    // number, 0x32 = 50. The explicit length 4 keeps the zero bytes, at which the string
    // constructor would otherwise stop.
    StoreBytes(L"CaptionOpacoity", REG_BINARY, std::string("\x32\0\0\0", 4)); // 4 bytes: 50
    const CCaptionOptions options(kCaptionOptionsKey);
    EXPECT_EQ(options.fontSize, 36);
    EXPECT_EQ(options.opacity, 50);
}

TEST_F(CaptionOptionsTest, KeepsAnInstalledFontAsStoredAndReplacesAnUninstalledOne) {
    // Fonts differ between machines, so the test takes a name from the list that the class itself
    // found.
    const CCaptionOptions probe(kCaptionOptionsKey);
    ASSERT_FALSE(probe.InstalledFonts.empty());
    const CString installed = probe.InstalledFonts.front();
    // The expected text is the upper-case form, so the lookup ignores case but the stored spelling
    // is kept and not replaced by the list's.
    CString otherCase = installed;
    otherCase.MakeUpper();
    const struct {
        CString stored;
        CString expected;
    } cases[] = {{otherCase, otherCase}, {L"No Such Family 1234", L"Tahoma"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.stored.GetString()));
        StoreText(L"CaptionFontType", c.stored.GetString());
        const CCaptionOptions options(kCaptionOptionsKey);
        EXPECT_EQ(options.fontType, c.expected);
        EXPECT_TRUE(options.IsFontInstalled(installed));
    }
}

TEST_F(CaptionOptionsTest, CountsTheFacesTheFontRulesBindAsInstalled) {
    const CCaptionOptions options(kCaptionOptionsKey);
    EXPECT_TRUE(options.IsFontInstalled(L"tahoma"));
    EXPECT_TRUE(options.IsFontInstalled(L"Arial"));
    EXPECT_FALSE(options.IsFontInstalled(L"No Such Family 1234"));
    EXPECT_FALSE(options.IsFontInstalled(L""));
}

TEST_F(CaptionOptionsTest, LendsTheGroupUnderItsLockToOneHolderAtATime) {
    COptions settings(kCaptionOptionsKey);
    LockedHolderHandle first = settings.GetCaptionOptions();
    LockedHolderHandle second = settings.GetCaptionOptions();
    EXPECT_EQ(first, second);
    LockedHolderGuard<CCaptionOptions> guard(first);
    CCaptionOptions* group = guard.LockOptionsGroup();
    ASSERT_NE(group, nullptr);
    group->fontSize = 20;
    bool otherThreadGotIt = true;
    // The attempt needs another thread: on the thread that holds the lock, a recursive mutex would
    // grant it again and for a plain one the call is undefined.
    std::thread other([&] {
        otherThreadGotIt = first->lock.try_lock();
        if (otherThreadGotIt)
            first->lock.unlock();
    });
    // Joining first makes the flag readable here without a race.
    other.join();
    EXPECT_FALSE(otherThreadGotIt);
    guard.LockedHolderUnlock();
    // Dropping every lent handle frees nothing: the settings object keeps its own reference.
    first.reset();
    second.reset();
    // The 20 set through the first holder is seen through a new one without any save, because both
    // reach the same group.
    LockedHolderGuard<CCaptionOptions> later(settings.GetCaptionOptions());
    EXPECT_EQ(later.LockOptionsGroup()->fontSize, 20);
}

} // namespace
