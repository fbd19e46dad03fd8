/*
 * Exercises the Win32-style registry calls against a store kept in a SQLite file, checking status
 * codes, sizes and stored bytes as a Windows caller would see them. The fixture points
 * QOR_REGISTRY_PATH at a file in its own temporary folder and closes the store around the test, so
 * that the next registry call opens that file. Tests create a key, write through it and read back,
 * often through a second handle, after a store close, or from values written by child processes.
 * The last two tests need no fixture, as they check the path choice and the name folding directly.
 */
#include "platform/win/Registry.h"

#include "platform/win/Process.h"
#include "platform/win/RegistryStore.h"
#include "platform/win/TextConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Four levels deep, so the first create in a fresh store also has to make the parent keys
// "Software", "Qor Systems" and "Kestra Reelforge".
constexpr const wchar_t* kProductKey = L"Software\\Qor Systems\\Kestra Reelforge\\40";

// Takes ints because a braced value such as 0xFF would be a narrowing error for a signed char.
// Bytes are appended one by one, so zeros inside the data are kept instead of ending the string.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

// GoogleTest builds a new fixture object for each test, so keys written by one test are not there
// for the next one to find.
class RegistryTest : public ::testing::Test {
protected:
    // The close comes first: a store left open from before would go on serving its old file,
    // whatever the variable says now.
    void SetUp() override {
        RegistryCloseStore();
        m_env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", StorePath());
    }
    // Runs before the members are destroyed, so the store lets go of its file while the folder and
    // the variable are still in place.
    void TearDown() override {
        RegistryCloseStore();
        m_env.reset();
    }
    std::string StorePath() const { return m_folder.File("registry.sqlite3"); }

    // Uses EXPECT because ASSERT cannot return from a function with a result. After a failure the
    // test therefore goes on with whatever handle came back, null if the call left it alone. The
    // caller closes the handle.
    HKEY Create(HKEY root, const wchar_t* path, REGSAM access = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // The size is passed in bytes and taken from the string, so string types must bring their own
    // UTF-16 terminator in the data. A failing ASSERT leaves this helper but not the test that
    // called it.
    static void Set(HKEY key, const wchar_t* name, DWORD type, const std::string& data) {
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    }
    static void SetDword(HKEY key, const wchar_t* name, DWORD value) {
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof value),
                  ERROR_SUCCESS);
    }
    // The value's bytes read the way callers do: a size probe, then the read.
    static LONG Read(HKEY key, const wchar_t* name, DWORD* type, std::string* data) {
        // With a null data pointer the call reports the size and copies nothing. If this probe
        // fails, the status is returned and *data keeps its old content, so callers check the
        // status first.
        DWORD size = 0;
        LONG status = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
        if (status != ERROR_SUCCESS)
            return status;
        // For an empty value the size is 0, yet data() is still not null, so the second call is a
        // real read and not another probe.
        std::string buffer(size, '\0');
        status = RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(buffer.data()),
                                  &size);
        // The second call writes the size back, and trimming to it makes a wrong count show up as
        // a difference in the data.
        buffer.resize(size);
        *data = buffer;
        return status;
    }

    TempFolder m_folder;
    // Declared after m_folder so that it is destroyed before it. SetUp needs the folder as well,
    // since StorePath() asks it for the file name.
    std::unique_ptr<ScopedEnv> m_env;
};

TEST_F(RegistryTest, TypedValuesRoundTripWithWindowsBytesAndSizes) {
    struct Case {
        const char* what;
        DWORD type;
        std::string data;
    };
    // The wide strings are built with explicit lengths because their embedded zeros would
    // otherwise cut them short. "a\0bc\0\0" with length 6 is a, 0, b, c, 0, 0, which makes 12
    // bytes: two strings and the closing empty one.
    const Case cases[] = {
        // "1" and its terminator: 2 UTF-16 units, 4 bytes.
        {"REG_SZ counts its UTF-16 terminator", REG_SZ, Bytes({'1', 0, 0, 0})},
        {"REG_SZ outside Latin-1", REG_SZ, WideToUtf16LEBytes(std::wstring(L"\u00e9\u20ac\0", 3))},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, WideToUtf16LEBytes(std::wstring(L"%TEMP%\0", 7))},
        {"REG_MULTI_SZ ends with an empty string", REG_MULTI_SZ,
         WideToUtf16LEBytes(std::wstring(L"a\0bc\0\0", 6))},
        // 343 = 0x157, little-endian.
        {"REG_DWORD is four bytes", REG_DWORD, Bytes({0x57, 0x01, 0, 0})},
        {"REG_QWORD is eight bytes", REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {"REG_BINARY keeps zeros", REG_BINARY, Bytes({0, 0xFF, 0, 0x80, 0})},
        {"REG_BINARY of no bytes", REG_BINARY, std::string()},
    };
    HKEY key = Create(HKEY_CURRENT_USER, kProductKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same name is used in each round, so a write must replace the type along with the
        // data. A REG_QWORD read after the REG_DWORD has to give 8 bytes, not 4.
        Set(key, L"Value", c.type, c.data);
        DWORD type = REG_NONE;
        DWORD size = 0;
        // The probe is checked apart from Read(), which hides the size it got. The type has to be
        // filled in by a probe too, and the size counts bytes including any terminator.
        ASSERT_EQ(RegQueryValueExW(key, L"Value", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(size, c.data.size());
        std::string data;
        ASSERT_EQ(Read(key, L"Value", &type, &data), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, c.data);
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, ABufferTooSmallGivesMoreDataAndTheNeededSize) {
    HKEY key = Create(HKEY_CURRENT_USER, kProductKey);
    SetDword(key, L"HandleExceptions", 1);
    BYTE oneByte = 0x7F;
    // The size goes in as the room in the buffer, 1, and comes back as the room needed, 4. The
    // type is reported even though the data did not fit.
    DWORD size = sizeof oneByte;
    DWORD type = REG_NONE;
    EXPECT_EQ(RegQueryValueExW(key, L"HandleExceptions", nullptr, &type, &oneByte, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, REG_DWORD);
    // The exact size then succeeds.
    DWORD value = 0;
    size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, L"HandleExceptions", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, MissingValuesAndKeysAreFileNotFound) {
    HKEY key = Create(HKEY_CURRENT_USER, kProductKey);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"NoSuchValue", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(key, L"NoSuchValue"), ERROR_FILE_NOT_FOUND);
    // Starts as null so that the check after the failed open shows that no handle was handed out.
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Nobody", 0, KEY_READ, &missing),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Closing the same handle twice must be noticed and answered with an error, so a closed handle
    // has to be recognisable as no longer valid.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, KeyAndValueNamesCompareWithoutCase) {
    HKEY key = Create(HKEY_CURRENT_USER, kProductKey);
    SetDword(key, L"AutoSaveEnable", 1);
    // Differs from the line before in case alone, so it overwrites the 1 with 2 and adds no second
    // value.
    SetDword(key, L"AUTOSAVEENABLE", 2);
    RegCloseKey(key);

    HKEY other = nullptr;
    // The path differs from kProductKey in the case of its letters at each level that has any, so
    // the match has to hold for parent keys as well as for the last one.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\qor systems\\KESTRA REELFORGE\\40", 0,
                            KEY_READ, &other),
              ERROR_SUCCESS);
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(other, L"autosaveenable", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    // One value, still under the name it was first written with.
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(other, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 1u);
    wchar_t name[64];
    // Goes in as the room in characters, terminator included, and comes back as the length without
    // it.
    DWORD nameChars = 64;
    ASSERT_EQ(RegEnumValueW(other, 0, name, &nameChars, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, L"AutoSaveEnable");
    RegCloseKey(other);
}

TEST_F(RegistryTest, SubKeysAndValuesEnumerateInCaseInsensitiveOrder) {
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Qor Systems\\RecentLUTs");
    // This order of creation tells the sortings apart: by creation it would be beta, Alpha, GAMMA,
    // delta, and by plain character code Alpha, GAMMA, beta, delta. Folding the case gives Alpha,
    // beta, delta, GAMMA.
    for (const wchar_t* name : {L"beta", L"Alpha", L"GAMMA", L"delta"}) {
        HKEY sub = Create(key, name);
        RegCloseKey(sub);
        SetDword(key, name, 0);
    }
    const std::vector<std::wstring> expected = {L"Alpha", L"beta", L"delta", L"GAMMA"};
    std::vector<std::wstring> keys, values;
    std::vector<std::string> narrowKeys;
    // The index rises until a call does not succeed, which is the usual way to list sub-keys. The
    // room is set again in each round because the call overwrites it with the length of the name.
    for (DWORD i = 0;; ++i) {
        wchar_t name[32];
        DWORD chars = 32;
        if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        // Built from the returned length and not up to the terminator, so a count that included
        // the terminator would make the strings unequal.
        keys.emplace_back(name, chars);
    }
    for (DWORD i = 0;; ++i) {
        char name[32];
        DWORD chars = 32;
        // The narrow call has to give the same keys in the same order as the wide one.
        if (RegEnumKeyExA(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        narrowKeys.emplace_back(name, chars);
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[32];
        DWORD chars = 32;
        if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        values.emplace_back(name, chars);
    }
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(values, expected);
    EXPECT_EQ(narrowKeys, (std::vector<std::string>{"Alpha", "beta", "delta", "GAMMA"}));

    wchar_t name[32];
    DWORD chars = 32;
    // The four keys have indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(RegEnumKeyExW(key, 4, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    // "Alpha" needs 6 characters with its terminator.
    chars = 5;
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    RegCloseKey(key);
}

TEST_F(RegistryTest, InfoAndValueEnumerationGiveCountsLengthsAndData) {
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Qor Systems\\PlugIns\\V2");
    RegCloseKey(Create(key, L"ab"));
    // One call makes two levels, "InfoCache" and "AMP" below it. "AMP" is there to show that
    // grandchildren are left out of the count.
    RegCloseKey(Create(key, L"InfoCache\\AMP"));
    Set(key, L"x", REG_BINARY, std::string(10, '\x01'));
    SetDword(key, L"longer", 7);
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                               &values, &maxName, &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    // Only direct sub-keys count: "ab" and "InfoCache" (9 characters).
    EXPECT_EQ(subKeys, 2u);
    // Name lengths are in characters without the terminator, while the data length is in bytes.
    // The longest name, "longer", and the largest data, the 10 bytes of "x", belong to different
    // values, so each maximum has to be found on its own.
    EXPECT_EQ(maxSubKey, 9u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 6u);
    EXPECT_EQ(maxData, 10u);

    wchar_t name[16];
    DWORD nameChars = 16, type = REG_NONE, value = 0, size = sizeof value;
    // "longer" sorts before "x".
    ASSERT_EQ(RegEnumValueW(key, 0, name, &nameChars, nullptr, &type,
                            reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, L"longer");
    EXPECT_EQ(nameChars, 6u);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 7u);
    // Both counts were overwritten by the call before and must be set again, or the name would be
    // offered room for 6 characters only.
    nameChars = 16;
    size = 4;
    EXPECT_EQ(RegEnumValueW(key, 1, name, &nameChars, nullptr, &type,
                            reinterpret_cast<BYTE*>(&value), &size),
              ERROR_MORE_DATA);
    // The 10 bytes of "x" do not fit in the 4 offered, and the size comes back as the full need,
    // just as it does from RegQueryValueExW.
    EXPECT_EQ(size, 10u);
    nameChars = 16;
    EXPECT_EQ(RegEnumValueW(key, 2, name, &nameChars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeleteKeyRefusesAKeyWithSubKeysAndDeleteTreeRemovesThemAll) {
    // This handle stays open two levels below the key where the deletion starts, so that the
    // effect on handles into a removed tree can be seen.
    HKEY leaf = Create(HKEY_CURRENT_USER, L"Software\\Qor Systems\\RecentLUTs\\LUTFile0\\Deep");
    SetDword(leaf, L"selected", 1);
    HKEY parent = Create(HKEY_CURRENT_USER, L"Software\\Qor Systems\\RecentLUTs");

    // "Deep" is still below LUTFile0, so the plain delete must refuse and leave the tree whole for
    // the next call.
    EXPECT_EQ(RegDeleteKeyW(parent, L"LUTFile0"), ERROR_ACCESS_DENIED);
    // The name is given in another case, so the delete has to fold names in the same way as the
    // open does.
    EXPECT_EQ(RegDeleteTreeW(parent, L"lutfile0"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(parent, L"LUTFile0", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    // A handle to a deleted key no longer writes or reads.
    EXPECT_EQ(RegSetValueExW(leaf, L"selected", 0, REG_BINARY, nullptr, 0), ERROR_KEY_DELETED);
    DWORD size = 0;
    // The answer is ERROR_KEY_DELETED and not ERROR_FILE_NOT_FOUND, so a caller can tell a lost
    // key from a missing value.
    EXPECT_EQ(RegQueryValueExW(leaf, L"selected", nullptr, nullptr, nullptr, &size),
              ERROR_KEY_DELETED);

    HKEY lone = Create(parent, L"LUTFile1");
    RegCloseKey(lone);
    EXPECT_EQ(RegDeleteKeyW(parent, L"LUTFile1"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(parent, L"LUTFile1"), ERROR_FILE_NOT_FOUND);
    // The handle outlives its key and still has to be closed by its owner.
    RegCloseKey(leaf);
    RegCloseKey(parent);
}

TEST_F(RegistryTest, DeleteTreeWithoutSubKeyEmptiesTheKeyButKeepsIt) {
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Qor Systems\\Scratch");
    SetDword(key, L"a", 1);
    RegCloseKey(Create(key, L"child"));
    ASSERT_EQ(RegDeleteTreeW(key, nullptr), ERROR_SUCCESS);
    // Start at 9 so that the zeros checked below must have been written by the call.
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    // A write through the same handle still succeeds, which shows that the key was emptied and not
    // marked as deleted.
    SetDword(key, L"b", 2);
    RegCloseKey(key);
}

TEST_F(RegistryTest, MachineRootRefusesWritesAndOpensWhatSetupRegisteredForReading) {
    HKEY key = nullptr;
    // The access asked for includes writing, which is enough for a refusal under the machine root,
    // and no handle is given out.
    EXPECT_EQ(RegCreateKeyExW(
                  HKEY_LOCAL_MACHINE, L"Software\\Qor Systems", 0, nullptr, REG_OPTION_NON_VOLATILE,
                  KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
    // Read access alone does not help here: the key is missing, so the call would have to create
    // it. The plain open that follows reports the same path as not found instead.
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Missing", 0, nullptr, 0, KEY_READ,
                              nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Missing", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);

    HKEY setup = nullptr;
    // Machine keys are made through this separate call, and the handle it gives can write, unlike
    // those from the ordinary calls below.
    ASSERT_EQ(RegistryCreateMachineKeyForSetup(L"Software\\Qor Systems\\QorIDHerald2\\20", &setup),
              ERROR_SUCCESS);
    SetDword(setup, L"EnableLog", 1);
    RegCloseKey(setup);

    // On a key that exists, create acts as an open, so reading is allowed. The path differs in
    // case, and the KEY_WOW64_32KEY flag must still lead to the key that setup wrote.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor Systems\\QorIDHerald2\\20", 0,
                              nullptr, 0, KEY_READ | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, L"EnableLog", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(RegSetValueExW(key, L"EnableLog", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value),
                             sizeof value),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(key, L"EnableLog"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);

    // The two roots are apart: the same path under the user's root is a different key.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Qor Systems\\QorIDHerald2\\20", 0,
                            KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, AKeyOpenedForReadingRefusesWrites) {
    RegCloseKey(Create(HKEY_CURRENT_USER, kProductKey));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    const DWORD value = 1;
    EXPECT_EQ(RegSetValueExW(key, L"ExitUnexpected", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    // Asking for full access to the new key changes nothing: the right to create comes from the
    // parent handle, which was opened for reading.
    EXPECT_EQ(
        RegCreateKeyExW(key, L"Reelcapture", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
        ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

TEST_F(RegistryTest, CreateReportsWhetherTheKeyIsNewAndAnEmptyPathReopensTheKey) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    SetDword(key, L"ThemeID", 3);
    HKEY same = nullptr;
    // An empty path means the key behind the handle itself. The second handle must then see the
    // ThemeID written through the first one.
    ASSERT_EQ(
        RegCreateKeyExW(key, L"", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &same, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(same, L"ThemeID", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);
    RegCloseKey(same);
    RegCloseKey(key);
}

TEST_F(RegistryTest, NarrowStringsAreStoredAsUtf16AndReadBackWide) {
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Qor Systems\\PlugIns\\V2");
    // "café" in Windows-1252 with its terminator: 5 bytes become 5 UTF-16 units.
    const char text[] = "caf\xe9";
    ASSERT_EQ(
        RegSetValueExA(key, "version", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
        ERROR_SUCCESS);
    DWORD type = REG_NONE;
    std::string data;
    ASSERT_EQ(Read(key, L"VERSION", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Five units of two bytes each, low byte first: 0xE9 becomes E9 00, and the terminator becomes
    // two zero bytes.
    EXPECT_EQ(data, Bytes({'c', 0, 'a', 0, 'f', 0, 0xE9, 0, 0, 0}));
    // Binary data through the narrow call is stored untouched.
    const char binary[] = {'a', '\0', '\0'};
    // Conversion depends on the type, not on the narrow call: treated as text, these 3 bytes would
    // have grown to 6.
    ASSERT_EQ(RegSetValueExA(key, "quarantinedfiles", 0, REG_BINARY,
                             reinterpret_cast<const BYTE*>(binary), sizeof binary),
              ERROR_SUCCESS);
    ASSERT_EQ(Read(key, L"quarantinedfiles", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string(binary, sizeof binary));
    RegCloseKey(key);
}

TEST_F(RegistryTest, ValuesSurviveAReopenOfTheStore) {
    HKEY key = Create(HKEY_CURRENT_USER, kProductKey);
    SetDword(key, L"AutoSaveInterval", 5);
    // Closes the store while a key handle is still open. Handles therefore must not depend on the
    // connection they were opened with.
    RegistryCloseStore();
    // The open handle keeps working against the reopened store.
    SetDword(key, L"EditWndHeight", 343);
    RegCloseKey(key);
    // This second close makes the reads below come from the reopened file and not from a
    // connection that was kept.
    RegistryCloseStore();

    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, &again), ERROR_SUCCESS);
    // The first element names std::pair so that the list type can be deduced, and the second pair
    // of braces then converts to it.
    for (auto [name, expected] : {std::pair{L"AutoSaveInterval", 5u}, {L"EditWndHeight", 343u}}) {
        // The trace takes narrow text, so the wide name goes through GoogleTest's printer.
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        DWORD value = 0, size = sizeof value;
        EXPECT_EQ(
            RegQueryValueExW(again, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
        EXPECT_EQ(value, expected);
    }
    RegCloseKey(again);
}

TEST_F(RegistryTest, TheStoreFolderIsCreatedOnFirstUse) {
    const std::string nested = m_folder.File("config/Qor Systems/registry.sqlite3");
    // Replaces the fixture's path for this test and is destroyed at the end of the body, before
    // TearDown runs.
    ScopedEnv env("QOR_REGISTRY_PATH", nested);
    RegistryCloseStore();
    HKEY key = Create(HKEY_CURRENT_USER, kProductKey);
    SetDword(key, L"ThemeID", 1);
    RegCloseKey(key);
    RegistryCloseStore();
    // Neither "config" nor "Qor Systems" was made by the test, so the file can exist only if
    // opening the store created both folders.
    EXPECT_TRUE(std::filesystem::is_regular_file(nested));
}

TEST_F(RegistryTest, ACorruptStoreIsReportedOnceMovedAsideAndReplacedByDefaults) {
    const std::string garbage(4096, 'x');
    {
        // Written before the first registry call, so the store meets these bytes when it opens.
        // The inner block closes the stream, which flushes the bytes to the file.
        std::ofstream out(StorePath(), std::ios::binary);
        out << garbage;
    }
    // Private as the store keeps it: a looser file would add the tightening's own line.
    std::filesystem::permissions(StorePath(), std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_write);
    // Capture starts before Create() because that call opens the store and so triggers the report.
    testing::internal::CaptureStderr();
    HKEY key = Create(HKEY_CURRENT_USER, kProductKey);
    DWORD size = 0;
    // The damaged file yields no values, so the value is simply missing and the caller falls back
    // to its default.
    EXPECT_EQ(RegQueryValueExW(key, L"ThemeID", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    SetDword(key, L"ThemeID", 2);
    RegCloseKey(key);
    const std::string report = testing::internal::GetCapturedStderr();

    EXPECT_NE(report.find(StorePath()), std::string::npos) << report;
    // The first and last positions of the tag are equal only if it is not repeated, so later calls
    // must not report the same damage again.
    EXPECT_EQ(report.find("registry:"), report.rfind("registry:")) << report;
    // The old bytes are kept, renamed aside.
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path())) {
        const std::string name = entry.path().filename().string();
        // The prefix is 25 characters long, so the search for another hyphen starts right behind
        // it. This skips side files with a further suffix, such as SQLite's "-wal", and counts the
        // main file alone.
        if (name.rfind("registry.sqlite3.corrupt-", 0) == 0 &&
            name.find('-', 25) == std::string::npos)
            aside.push_back(entry.path().string());
    }
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream in(aside[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);

    // The fresh store keeps new writes.
    RegistryCloseStore();
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, &again), ERROR_SUCCESS);
    // A size probe is enough here, as it succeeds only if the value written after the replacement
    // is in the new file.
    EXPECT_EQ(RegQueryValueExW(again, L"ThemeID", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(again);
}

TEST_F(RegistryTest, TwoProcessesWritingAThousandValuesEachLoseNone) {
    constexpr int kCount = 1000;
    // Create the store first so that both writers find its tables.
    RegCloseKey(Create(HKEY_CURRENT_USER, L"Software\\Qor Systems\\Shared"));
    // The parent lets go of the store before the children start, and its own checks later open it
    // again.
    RegistryCloseStore();

    auto editor = CChildProcess::Start(RF_REGISTRY_WRITER, {"editor", std::to_string(kCount)});
    // Both writers are started before either is waited for, so that their writes can overlap. The
    // prefixes keep the names apart, "editor0" to "editor999" and "recorder0" to "recorder999", so
    // neither can overwrite the other's values.
    auto recorder = CChildProcess::Start(RF_REGISTRY_WRITER, {"recorder", std::to_string(kCount)});
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(recorder, nullptr);
    for (CChildProcess* writer : {editor.get(), recorder.get()}) {
        ASSERT_TRUE(writer->Wait(120000));
        // The writer exits with 0 only if it opened the key and each of its writes succeeded, so a
        // write refused because of the other process shows up here.
        EXPECT_EQ(writer->ExitCode(), 0);
    }

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Qor Systems\\Shared", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // The count alone would miss a wrong value under a right name, so the loop below also reads
    // each value back.
    EXPECT_EQ(values, 2u * kCount);
    int wrong = 0;
    for (const wchar_t* prefix : {L"editor", L"recorder"}) {
        for (int n = 0; n < kCount; ++n) {
            // Starts at a number outside 0 to 999, so a read that succeeds without filling it in
            // counts as wrong.
            DWORD value = 0xFFFFFFFF, size = sizeof value;
            const std::wstring name = prefix + std::to_wstring(n);
            if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
                value != static_cast<DWORD>(n))
                ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
    RegCloseKey(key);
}

TEST(RegistryStorePath, FollowsTheOverrideThenTheXdgConfigFolder) {
    struct Case {
        const char* what;
        const char* overridePath;
        const char* xdgConfig;
        const char* home;
        std::string expected;
    };
    // Each row also sets the sources of lower rank: the first has all three and the second still
    // has HOME, so the order of choice is tested and not just each source alone.
    const Case cases[] = {
        {"override wins", "/tmp/x/reg.sqlite3", "/cfg", "/home/u", "/tmp/x/reg.sqlite3"},
        {"XDG config home", nullptr, "/cfg", "/home/u", "/cfg/Qor Systems/registry.sqlite3"},
        {"default ~/.config", nullptr, nullptr, "/home/u",
         "/home/u/.config/Qor Systems/registry.sqlite3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv home("HOME", c.home);
        ScopedEnv overridePath("QOR_REGISTRY_PATH", "");
        ScopedEnv xdg("XDG_CONFIG_HOME", "");
        // A null in the table means that the variable is absent, which setenv cannot express, so
        // it is removed with unsetenv.
        if (c.overridePath != nullptr)
            setenv("QOR_REGISTRY_PATH", c.overridePath, 1);
        else
            unsetenv("QOR_REGISTRY_PATH");
        if (c.xdgConfig != nullptr)
            setenv("XDG_CONFIG_HOME", c.xdgConfig, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // The path must be worked out from the environment on each call. A result kept from the
        // first row would fail the second.
        EXPECT_EQ(rf::registry::DefaultStorePath(), c.expected);
    }
}

TEST(RegistryFoldName, IgnoresCaseBeyondAscii) {
    // Compares two folded names and not a fixed result, so folding to either case would do. The
    // second check rules out a fold that makes different letters equal.
    EXPECT_EQ(rf::registry::FoldName(L"Caf\u00e9"), rf::registry::FoldName(L"CAF\u00c9"));
    EXPECT_NE(rf::registry::FoldName(L"a"), rf::registry::FoldName(L"b"));
}

} // namespace
