/*
 * Tests a registry key object that reads from a primary key and falls back to a second one. Each
 * test works on a private registry store in a temporary folder, prepares raw values with the
 * fixture's helpers, runs CFallbackRegKey and reads the raw values back.
 * RegistrySetCurrentUserReadOnly is switched on around construction to obtain keys without write
 * access. Together the cases fix which key serves a read, where a write lands, how malformed bytes
 * are decoded and how subkey objects inherit from their parent.
 */
#include "shell/FallbackRegKey.h"

#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kPrimary = L"Software\\Qor Systems\\Test\\Primary";
constexpr const wchar_t* kFallback = L"Software\\Qor Systems\\Test\\Fallback";

class FallbackRegKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A store left open would still belong to the old path, so it is closed before the
        // variable names the new file.
        RegistryCloseStore();
        m_env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", m_folder.File("registry.sqlite3"));
    }
    void TearDown() override {
        // The flag is shared state, so it is cleared even if a test stopped halfway; the store is
        // closed before its path variable and folder go away.
        RegistrySetCurrentUserReadOnly(false);
        RegistryCloseStore();
        m_env.reset();
    }

    static HKEY Open(const wchar_t* path, REGSAM access = CFallbackRegKey::kWriteAccess) {
        // The key is created if it does not exist, and the caller owns the handle. A failure is
        // recorded but does not stop the test, and null is returned.
        HKEY key = nullptr;
        EXPECT_EQ(
            RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, access, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        return key;
    }
    static void Store(const wchar_t* path, const wchar_t* name, DWORD type,
                      const std::string& bytes) {
        HKEY key = Open(path);
        // The bytes are stored exactly as given, with no terminator added, which lets the tests
        // write malformed texts and lists.
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void StoreDword(const wchar_t* path, const wchar_t* name, DWORD value) {
        Store(path, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
    }
    // The value's bytes, or "<missing>".
    static std::string Read(const wchar_t* path, const wchar_t* name) {
        HKEY key = nullptr;
        // Opening does not create, so looking at a key leaves no trace. A missing key, a missing
        // value and one too large for the buffer all give the same answer.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "<missing>";
        char data[1024];
        DWORD size = sizeof(data);
        const LONG error =
            RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        return error == ERROR_SUCCESS ? std::string(data, size) : "<missing>";
    }
    static std::string Dword(DWORD value) {
        return std::string(reinterpret_cast<const char*>(&value), 4);
    }
    // The primary key with the fallback key as its fallback pair (one handle for both).
    static CFallbackRegKey WithFallback() {
        CFallbackRegKey key(HKEY_CURRENT_USER, kPrimary);
        const HKEY fallback = Open(kFallback);
        // The same handle serves as the read and the write key of the fallback, so both go to the
        // same place.
        key.SetFallbackKeys(fallback, fallback);
        return key;
    }

private:
    // Declared before m_env, so the folder is destroyed after the variable that names a file
    // inside it.
    TempFolder m_folder;
    std::unique_ptr<ScopedEnv> m_env;
};

TEST_F(FallbackRegKeyTest, AKeyOpenedReadOnlyRefusesEveryWrite) {
    // Storing a value also creates the primary key; a read-only root could not create it, and
    // there would be nothing to read from.
    StoreDword(kPrimary, L"Kept", 5);
    // The flag matters only while the key is being opened. It is off again before the writes, so
    // the refusals come from the access the object was given, not from the root.
    RegistrySetCurrentUserReadOnly(true);
    CFallbackRegKey key(HKEY_CURRENT_USER, kPrimary);
    RegistrySetCurrentUserReadOnly(false);
    ASSERT_NE(key.GetReadKey(), nullptr);
    EXPECT_EQ(key.GetWriteKey(), nullptr);
    EXPECT_EQ(key.GetDword(L"Kept", 0), 5u);
    const BYTE bytes[2] = {1, 2};
    EXPECT_EQ(key.SetDword(L"Kept", 9), static_cast<LONG>(ERROR_CANTWRITE));
    EXPECT_EQ(key.SetString(L"New", L"x"), static_cast<LONG>(ERROR_CANTWRITE));
    EXPECT_EQ(key.SetBinary(L"New", bytes, 2), static_cast<LONG>(ERROR_CANTWRITE));
    EXPECT_EQ(key.SetNarrowStringZ(L"New", "x"), static_cast<LONG>(ERROR_CANTWRITE));
    EXPECT_EQ(key.SetMultiString(L"New", {"a"}), static_cast<LONG>(ERROR_CANTWRITE));
    // The error codes alone would not prove that nothing was written, so the raw values are
    // checked as well.
    EXPECT_EQ(Read(kPrimary, L"Kept"), Dword(5));
    EXPECT_EQ(Read(kPrimary, L"New"), "<missing>");
}

TEST_F(FallbackRegKeyTest, AKeyThatCannotBeOpenedReadsNothing) {
    // The primary key was never created in this test, and a read-only root cannot create it, so
    // the object ends up without a read key.
    RegistrySetCurrentUserReadOnly(true);
    const CFallbackRegKey key(HKEY_CURRENT_USER, kPrimary);
    RegistrySetCurrentUserReadOnly(false);
    EXPECT_EQ(key.GetReadKey(), nullptr);
    EXPECT_EQ(key.GetSubKey(), kPrimary);
    EXPECT_EQ(key.GetDword(L"Any", 77), 77u);
    EXPECT_EQ(key.QueryValueAlloc(L"Any"), nullptr);
    EXPECT_EQ(key.QueryStringAlloc(L"Any"), nullptr);
    // The stale entry shows that the list is cleared even when the read fails.
    std::vector<std::string> list{"stale"};
    EXPECT_NE(key.GetMultiString(L"Any", list), ERROR_SUCCESS);
    EXPECT_TRUE(list.empty());
    std::vector<std::wstring> names;
    // Listing subkeys without an open key counts as success with nothing found, unlike
    // GetMultiString above.
    EXPECT_EQ(key.EnumSubKeys(names), ERROR_SUCCESS);
    EXPECT_TRUE(names.empty());
}

TEST_F(FallbackRegKeyTest, ReadsTakeThePrimaryValueElseTheFallbackCopy) {
    const struct {
        const char* what;
        bool inPrimary;
        bool inFallback;
        // The number also names the source: 1 is the primary, 2 the fallback and 99 the caller's
        // default. The checks in the loop rely on that code.
        DWORD expected;
    } cases[] = {
        {"primary only", true, false, 1},
        {"both: primary wins", true, true, 1},
        {"fallback only", false, true, 2},
        {"neither: default", false, false, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Deleting the common parent removes both keys, so no value from an earlier row can answer
        // a later read.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Qor Systems\\Test");
        if (c.inPrimary) {
            StoreDword(kPrimary, L"Value", 1);
            Store(kPrimary, L"Text", REG_SZ, WideToUtf16LEBytes(L"one") + std::string(2, '\0'));
        }
        if (c.inFallback) {
            StoreDword(kFallback, L"Value", 2);
            Store(kFallback, L"Text", REG_SZ, WideToUtf16LEBytes(L"two") + std::string(2, '\0'));
        }
        const CFallbackRegKey key = WithFallback();
        EXPECT_EQ(key.GetDword(L"Value", 99), c.expected);
        DWORD size = 0;
        // A null buffer asks just for the size. A DWORD reports 4 bytes; a value missing from both
        // keys reports an error and 0.
        EXPECT_EQ(key.QueryValue(L"Value", nullptr, &size),
                  c.expected == 99 ? static_cast<LONG>(ERROR_FILE_NOT_FOUND) : ERROR_SUCCESS);
        EXPECT_EQ(size, c.expected == 99 ? 0u : 4u);
        const std::unique_ptr<wchar_t[]> text = key.QueryStringAlloc(L"Text");
        if (c.expected == 99) {
            EXPECT_EQ(text, nullptr);
        } else {
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::wstring(text.get()), c.expected == 1 ? L"one" : L"two");
        }
        // Starts at 123 to show that the size is overwritten even when nothing is found. The texts
        // have three letters and a terminator, so (3 + 1) * 2 = 8 bytes.
        DWORD bytes = 123;
        const std::unique_ptr<BYTE[]> raw = key.QueryValueAlloc(L"Text", &bytes);
        EXPECT_EQ(bytes, c.expected == 99 ? 0u : 8u);
        EXPECT_EQ(raw == nullptr, c.expected == 99);
    }
}

TEST_F(FallbackRegKeyTest, WritesFollowTheOneRule) {
    // A read-only primary over a writable fallback: made while the user root is read-only.
    const HKEY fallback = Open(kFallback);
    // This makes the primary key exist, so that it can still be opened for reading while the root
    // is read-only.
    StoreDword(kPrimary, L"Old", 1);
    RegistrySetCurrentUserReadOnly(true);
    CFallbackRegKey readOnly(HKEY_CURRENT_USER, kPrimary);
    RegistrySetCurrentUserReadOnly(false);
    // The fallback handle was opened before the flag was set and keeps its write access, which
    // gives a refused primary over a writable fallback.
    readOnly.SetFallbackKeys(fallback, fallback);
    CFallbackRegKey writable = WithFallback();

    const struct {
        const char* what;
        CFallbackRegKey* key;
        bool copyBefore;
        std::string primary;
        std::string fallbackAfter;
    } cases[] = {
        {"primary written, fallback copy removed", &writable, true, Dword(7), "<missing>"},
        {"primary written, no copy to remove", &writable, false, Dword(7), "<missing>"},
        {"primary refused: written to the fallback", &readOnly, false, "<missing>", Dword(7)},
        {"primary refused: fallback copy replaced", &readOnly, true, "<missing>", Dword(7)},
    };
    // The order of the rows matters. The second row finds no fallback copy because the first
    // removed it, and the third depends on the second in the same way. The fourth overwrites the 7
    // left by the third with 3, then expects 7 again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The primary value is removed through a separate handle, because the read-only object
        // could not do it.
        HKEY cleanup = Open(kPrimary);
        RegDeleteValueW(cleanup, L"Value");
        RegCloseKey(cleanup);
        if (c.copyBefore)
            StoreDword(kFallback, L"Value", 3);
        // A write that reaches the primary also deletes the fallback copy, so an outdated value
        // cannot reappear if the primary one is later removed.
        EXPECT_EQ(c.key->SetDword(L"Value", 7), ERROR_SUCCESS);
        EXPECT_EQ(Read(kPrimary, L"Value"), c.primary);
        EXPECT_EQ(Read(kFallback, L"Value"), c.fallbackAfter);
    }
}

TEST_F(FallbackRegKeyTest, EachWriteStoresItsTypeAndBytes) {
    CFallbackRegKey key(HKEY_CURRENT_USER, kPrimary);
    const BYTE binary[3] = {9, 8, 7};
    // Stored low byte first, so 0x01020304 is expected as 04 03 02 01.
    EXPECT_EQ(key.SetDword(L"D", 0x01020304), ERROR_SUCCESS);
    EXPECT_EQ(key.SetBinary(L"B", binary, 3), ERROR_SUCCESS);
    // The terminator is part of the stored value: two letters and a zero make six bytes.
    EXPECT_EQ(key.SetString(L"S", L"h\u00e9"), ERROR_SUCCESS);
    // The narrow text is read as Windows-1252, where 0xE9 is e-acute, and stored as UTF-16 with a
    // terminator.
    EXPECT_EQ(key.SetNarrowStringZ(L"N", "caf\xe9"), ERROR_SUCCESS);
    // Takes an explicit length and stores just those characters, six bytes here, without a
    // terminator.
    EXPECT_EQ(key.SetNarrowString(L"U", "abc", 3), ERROR_SUCCESS);
    EXPECT_EQ(key.SetValue(L"V", binary, 2, REG_EXPAND_SZ), ERROR_SUCCESS);
    const struct {
        const wchar_t* name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {L"D", REG_DWORD, std::string("\x04\x03\x02\x01", 4)},
        {L"B", REG_BINARY, std::string("\x09\x08\x07", 3)},
        {L"S", REG_SZ, WideToUtf16LEBytes(L"h\u00e9") + std::string(2, '\0')},
        {L"N", REG_SZ, WideToUtf16LEBytes(L"caf\u00e9") + std::string(2, '\0')},
        {L"U", REG_SZ, WideToUtf16LEBytes(L"abc")},
        {L"V", REG_EXPAND_SZ, std::string("\x09\x08", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.name));
        DWORD type = 0;
        char data[64];
        DWORD size = sizeof(data);
        // Queried directly, not through the object's own getters, so that a mistake shared by
        // writing and reading would still show.
        ASSERT_EQ(RegQueryValueExW(key.GetReadKey(), c.name, nullptr, &type,
                                   reinterpret_cast<BYTE*>(data), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::string(data, size), c.bytes);
    }
    const std::unique_ptr<wchar_t[]> narrow = key.QueryStringAlloc(L"N");
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::wstring(narrow.get()), L"caf\u00e9");
}

// As with the option integers, the size counts and the type does not: up to four bytes are used,
// and 34 12 reads as 0x1234. Eight bytes give the default 42 instead of their first four.
TEST_F(FallbackRegKeyTest, DwordsOfOtherSizesAndTypes) {
    const struct {
        const char* what;
        DWORD type;
        std::string bytes;
        DWORD expected;
    } cases[] = {
        {"missing", REG_NONE, "<missing>", 42},
        {"dword", REG_DWORD, Dword(5), 5},
        {"four-byte binary", REG_BINARY, Dword(6), 6},
        {"eight-byte binary", REG_BINARY, std::string(8, '\x01'), 42},
        {"qword", REG_QWORD, std::string(8, '\0'), 42},
        {"two bytes", REG_BINARY, std::string("\x34\x12", 2), 0x1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPrimary);
        // The marker text means that no value is stored, which is different from storing an empty
        // one.
        if (c.bytes != "<missing>")
            Store(kPrimary, L"Value", c.type, c.bytes);
        const CFallbackRegKey key(HKEY_CURRENT_USER, kPrimary);
        EXPECT_EQ(key.GetDword(L"Value", 42), c.expected);
    }
}

// A value that exists gives a non-null text even if it is empty or one byte long; null is kept for
// a missing value. Seven bytes hold three whole characters, so the last byte is ignored.
TEST_F(FallbackRegKeyTest, StringsAreReadWithinTheValueAndAlwaysTerminated) {
    const struct {
        const char* what;
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"terminated", WideToUtf16LEBytes(L"abc") + std::string(2, '\0'), L"abc"},
        {"no terminator", WideToUtf16LEBytes(L"abc"), L"abc"},
        {"odd last byte", WideToUtf16LEBytes(L"abc") + "\x41", L"abc"},
        {"one byte", "\x41", L""},
        {"empty", "", L""},
        {"inner zero ends the text", WideToUtf16LEBytes(std::wstring(L"ab\0cd", 5)), L"ab"},
        {"outside the BMP", WideToUtf16LEBytes(L"\U0001F600"), L"\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Store(kPrimary, L"Text", REG_SZ, c.bytes);
        const CFallbackRegKey key(HKEY_CURRENT_USER, kPrimary);
        const std::unique_ptr<wchar_t[]> text = key.QueryStringAlloc(L"Text");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::wstring(text.get()), c.text);
    }
}

TEST_F(FallbackRegKeyTest, MultiStringsRoundTripAndMalformedOnesReadSafely) {
    CFallbackRegKey key(HKEY_CURRENT_USER, kPrimary);
    const std::vector<std::vector<std::string>> lists = {{}, {"a"}, {"one", "two", "three"}};
    for (const auto& list : lists) {
        SCOPED_TRACE(list.size());
        ASSERT_EQ(key.SetMultiString(L"List", list), ERROR_SUCCESS);
        // The stale entry proves that reading replaces the list instead of adding to it.
        std::vector<std::string> read{"stale"};
        EXPECT_EQ(key.GetMultiString(L"List", read), ERROR_SUCCESS);
        EXPECT_EQ(read, list);
    }
    // The last list is still stored. Every string ends in a zero and one more closes the list: 4 +
    // 4 + 6 + 1 = 15 bytes.
    EXPECT_EQ(Read(kPrimary, L"List"), std::string("one\0two\0three\0\0", 15));
    ASSERT_EQ(key.SetMultiString(L"Empty", {}), ERROR_SUCCESS);
    // An empty list is just the closing zero, not a value of no bytes.
    EXPECT_EQ(Read(kPrimary, L"Empty"), std::string(1, '\0'));

    // A string counts only if its own terminator lies inside the value, so "abc" without one gives
    // nothing and the cut-off "de" is dropped. The first empty string ends the list, and running
    // out of bytes ends it as well. None of these is reported as an error.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> read;
    } malformed[] = {
        {"no terminator at all", "abc", {}},
        {"last string cut off", std::string("abc\0de", 6), {"abc"}},
        {"no closing empty string", std::string("a\0b\0", 4), {"a", "b"}},
        {"strings after the empty one", std::string("a\0\0b\0\0", 6), {"a"}},
        {"zero bytes", "", {}},
        {"empty first", std::string("\0a\0\0", 4), {}},
    };
    for (const auto& m : malformed) {
        SCOPED_TRACE(m.what);
        Store(kPrimary, L"Bad", REG_BINARY, m.bytes);
        std::vector<std::string> read{"stale"};
        EXPECT_EQ(key.GetMultiString(L"Bad", read), ERROR_SUCCESS);
        EXPECT_EQ(read, m.read);
    }
    std::vector<std::string> read{"stale"};
    // A missing value, unlike a malformed one, does report an error, and it clears the list too.
    EXPECT_EQ(key.GetMultiString(L"Missing", read), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(read.empty());
}

TEST_F(FallbackRegKeyTest, MultiStringsComeFromTheFallbackWhenThePrimaryLacksThem) {
    Store(kFallback, L"List", REG_BINARY, std::string("x\0y\0\0", 5));
    const CFallbackRegKey key = WithFallback();
    std::vector<std::string> read;
    EXPECT_EQ(key.GetMultiString(L"List", read), ERROR_SUCCESS);
    EXPECT_EQ(read, (std::vector<std::string>{"x", "y"}));
}

// The fallback is a replacement, not an addition: with b and A in the primary, the fallback's z is
// not listed. It is used when the primary has no subkeys and the fallback pair is set.
TEST_F(FallbackRegKeyTest, SubKeysAreListedFromThePrimaryElseFromTheFallback) {
    const struct {
        const char* what;
        std::vector<std::wstring> primary;
        std::vector<std::wstring> fallback;
        bool withFallback;
        std::vector<std::wstring> listed;
    } cases[] = {
        {"none, no fallback", {}, {}, false, {}},
        {"primary in name order", {L"b", L"A"}, {L"z"}, true, {L"A", L"b"}},
        {"primary empty: fallback", {}, {L"z", L"y"}, true, {L"y", L"z"}},
        {"fallback ignored without the pair", {}, {L"z"}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Qor Systems\\Test");
        // Opening creates the key and closing gives the handle back at once. Both parents must
        // exist again after the tree was deleted.
        RegCloseKey(Open(kPrimary));
        RegCloseKey(Open(kFallback));
        for (const std::wstring& name : c.primary)
            RegCloseKey(Open((std::wstring(kPrimary) + L"\\" + name).c_str()));
        for (const std::wstring& name : c.fallback)
            RegCloseKey(Open((std::wstring(kFallback) + L"\\" + name).c_str()));
        const CFallbackRegKey key =
            c.withFallback ? WithFallback() : CFallbackRegKey(HKEY_CURRENT_USER, kPrimary);
        // The extra name shows that EnumSubKeys appends to the vector and leaves earlier entries
        // alone, whereas GetMultiString clears its list first.
        std::vector<std::wstring> names{L"kept"};
        EXPECT_EQ(key.EnumSubKeys(names), ERROR_SUCCESS);
        std::vector<std::wstring> expected{L"kept"};
        expected.insert(expected.end(), c.listed.begin(), c.listed.end());
        EXPECT_EQ(names, expected);
    }
}

TEST_F(FallbackRegKeyTest, ASubKeyObjectBuildsItsPairFromItsParent) {
    const CFallbackRegKey parent = WithFallback();
    // The child key is opened under both of the parent's keys and created where it is missing, as
    // neither Child existed before.
    CFallbackRegKey child = CFallbackRegKey::OpenSubKey(parent, L"Child");
    EXPECT_EQ(child.GetSubKey(), L"Child");
    ASSERT_NE(child.GetWriteKey(), nullptr);
    EXPECT_EQ(child.GetReadKey(), child.GetWriteKey());
    ASSERT_NE(child.GetFallbackWriteKey(), nullptr);
    EXPECT_EQ(child.GetFallbackReadKey(), child.GetFallbackWriteKey());
    // Written after the child was opened, and visible through its handle. The write below then
    // moves the value: 5 lands in the primary and the fallback's 4 is removed.
    Store(L"Software\\Qor Systems\\Test\\Fallback\\Child", L"Old", REG_DWORD, Dword(4));
    EXPECT_EQ(child.GetDword(L"Old", 0), 4u);
    EXPECT_EQ(child.SetDword(L"Old", 5), ERROR_SUCCESS);
    EXPECT_EQ(Read(L"Software\\Qor Systems\\Test\\Primary\\Child", L"Old"), Dword(5));
    EXPECT_EQ(Read(L"Software\\Qor Systems\\Test\\Fallback\\Child", L"Old"), "<missing>");

    // Under a read-only parent the child opens read-only, and only where the key exists.
    RegistrySetCurrentUserReadOnly(true);
    const CFallbackRegKey readOnly(HKEY_CURRENT_USER, kPrimary);
    RegistrySetCurrentUserReadOnly(false);
    // The root is writable again by now, so the missing write key is inherited from the parent.
    // The 5 is the value written through the first child above.
    const CFallbackRegKey existing = CFallbackRegKey::OpenSubKey(readOnly, L"Child");
    EXPECT_EQ(existing.GetWriteKey(), nullptr);
    EXPECT_EQ(existing.GetDword(L"Old", 0), 5u);
    const CFallbackRegKey missing = CFallbackRegKey::OpenSubKey(readOnly, L"Nowhere");
    EXPECT_EQ(missing.GetReadKey(), nullptr);
    // The parent has no fallback pair, so the child gets none either.
    EXPECT_EQ(missing.GetFallbackReadKey(), nullptr);
}

TEST_F(FallbackRegKeyTest, ReopeningAMissingKeyKeepsTheOldReadKey) {
    StoreDword(kPrimary, L"Value", 8);
    CFallbackRegKey key;
    // An object built without a key still answers reads, with the caller's default.
    EXPECT_EQ(key.GetDword(L"Value", 1), 1u);
    EXPECT_EQ(key.ReopenReadKey(HKEY_CURRENT_USER, kPrimary), ERROR_SUCCESS);
    EXPECT_EQ(key.GetDword(L"Value", 1), 8u);
    EXPECT_EQ(key.ReopenReadKey(HKEY_CURRENT_USER, L"Software\\Nowhere"),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // The failed reopening left the earlier key in place, so the value 8 is still found.
    EXPECT_EQ(key.GetDword(L"Value", 1), 8u);
    // ReopenReadKey sets the read key alone. Without a write key or a fallback, the write below is
    // refused.
    EXPECT_EQ(key.GetWriteKey(), nullptr);
    EXPECT_EQ(key.SetDword(L"Value", 2), static_cast<LONG>(ERROR_CANTWRITE));
    // The machine root is read-only.
    EXPECT_NE(key.ReopenReadKey(HKEY_LOCAL_MACHINE, L"Software\\Nowhere"), ERROR_SUCCESS);
}

} // namespace
