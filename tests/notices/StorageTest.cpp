/*
 * Covers the registry code at three levels: typed reads and writes through RegStorage, the
 * RegistryPrivateStorage bound to one key, and the free functions that keep a product's herald
 * values. Most tests seed raw values through the fixture and read them back through the code under
 * test; the write tests go the other way and check the stored type, size or presence. Much of the
 * interest lies in failure: which calls keep their out value, and which report success without
 * filling it.
 */
#include "notices/Storage.h"

#include "notices/HeraldValues.h"
#include "notices/PrivateStorage.h"
#include "tests/notices/NoticesFixture.h"

#include <ctime>

namespace {

class Storage : public NoticesTest {
protected:
    QorID::RegStorage storage;
};

TEST_F(Storage, ADwordIsAnyValueOfExactlyFourBytes) {
    // "a" and its terminator: 61 00 00 00.
    SeedText(L"one", L"a");
    // One byte short of a dword. The size alone decides: the text value above passes although it
    // was never written as a number.
    SeedBytes(L"three", REG_BINARY, std::string("\x01\x02\x03", 3));
    std::uint32_t value = 7;
    ASSERT_TRUE(storage.GetDword(HKEY_CURRENT_USER, HeraldKey(), L"one", value, KEY_READ));
    // The four bytes are read in little-endian order, so 61 00 00 00 gives 0x61.
    EXPECT_EQ(value, 0x61u);
    EXPECT_FALSE(storage.GetDword(HKEY_CURRENT_USER, HeraldKey(), L"three", value, KEY_READ));
    EXPECT_EQ(value, 0x61u) << "a failed read keeps the out value";
    // A qword needs eight bytes, so the four-byte value that passed as a dword is refused here.
    std::uint64_t wide = 0;
    EXPECT_FALSE(storage.GetQword(HKEY_CURRENT_USER, HeraldKey(), L"one", wide, KEY_READ));
}

TEST_F(Storage, ABoolIsTrueOnlyForTheNumberOne) {
    for (const std::uint32_t number : {0u, 1u, 2u}) {
        SCOPED_TRACE(number);
        SeedDword(L"flag", number);
        // Starts as the opposite of the expected answer, so a read that succeeds without storing
        // anything is caught. For 2 it starts true and has to become false: a nonzero number is
        // not enough.
        bool value = number != 1;
        ASSERT_TRUE(storage.GetBool(HKEY_CURRENT_USER, HeraldKey(), L"flag", value, KEY_READ));
        EXPECT_EQ(value, number == 1);
    }
}

TEST_F(Storage, TextReadsTheSameWithOrWithoutItsTerminator) {
    SeedText(L"with", L"build");
    // Ten bytes for five characters, with no zero at the end and a binary type. The reader may
    // neither cut the last character nor ask for a text type.
    SeedBytes(L"without", REG_BINARY, WideToUtf16LEBytes(L"build"));
    for (const wchar_t* name : {L"with", L"without"}) {
        std::wstring text;
        ASSERT_TRUE(storage.GetString(HKEY_CURRENT_USER, HeraldKey(), name, text, KEY_READ));
        EXPECT_EQ(text, L"build");
    }
    std::wstring kept = L"kept";
    EXPECT_FALSE(storage.GetString(HKEY_CURRENT_USER, HeraldKey(), L"missing", kept, KEY_READ));
    EXPECT_EQ(kept, L"kept");
}

TEST_F(Storage, WritesCreateEveryMissingLevelWithTheirTypeAndSize) {
    const std::wstring deep = L"Software\\A\\B\\C";
    // This first write has to create the missing levels; the later ones find the key in place.
    ASSERT_TRUE(storage.SetString(HKEY_CURRENT_USER, deep, L"s", L"xy", KEY_ALL_ACCESS));
    ASSERT_TRUE(storage.SetBinaryFromWide(HKEY_CURRENT_USER, deep, L"w", L"xy", KEY_ALL_ACCESS));
    ASSERT_TRUE(storage.SetBinaryFromNarrow(HKEY_CURRENT_USER, deep, L"n", "xy", KEY_ALL_ACCESS));
    // A number above 32 bits: if a write or read cut it to a dword, 0 would come back.
    ASSERT_TRUE(storage.SetQword(HKEY_CURRENT_USER, deep, L"q", 1ull << 40, KEY_ALL_ACCESS));
    ASSERT_TRUE(storage.SetBool(HKEY_CURRENT_USER, deep, L"b", true, KEY_ALL_ACCESS));
    struct Case {
        const wchar_t* name;
        DWORD type;
        DWORD size;
    };
    // Wide text takes two bytes a character: "xy" is 4 bytes as binary and 4 + 2 = 6 as text with
    // its terminator. The narrow form takes one byte a character and stores no terminator.
    const Case cases[] = {{L"s", REG_SZ, 6},     // two characters and the terminator
                          {L"w", REG_BINARY, 4}, // two characters
                          {L"n", REG_BINARY, 2},
                          {L"q", REG_QWORD, 8},
                          {L"b", REG_DWORD, 4}};
    QorID::CRegKeyHolder key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, deep, KEY_READ), ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        DWORD type = 0;
        DWORD size = 0;
        // Asks the registry itself for type and size, with no data buffer, so the check doesn't
        // depend on the reads of the class under test.
        ASSERT_EQ(RegQueryValueExW(key.Get(), c.name, nullptr, &type, nullptr, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
    }
    std::uint64_t q = 0;
    ASSERT_TRUE(storage.GetQword(HKEY_CURRENT_USER, deep, L"q", q, KEY_READ));
    EXPECT_EQ(q, 1ull << 40);
    std::string narrow;
    ASSERT_TRUE(storage.GetNarrowString(HKEY_CURRENT_USER, deep, L"n", narrow, KEY_READ));
    EXPECT_EQ(narrow, "xy");
}

TEST_F(Storage, BinaryReadsReportTheSizeAndRefuseASmallBuffer) {
    SeedBytes(L"ten", REG_BINARY, std::string("0123456789"));
    DWORD size = 0;
    // A null buffer of length 0 is a question for the size, and it succeeds.
    ASSERT_TRUE(
        storage.GetBinary(HKEY_CURRENT_USER, HeraldKey(), L"ten", nullptr, 0, size, KEY_READ));
    EXPECT_EQ(size, 10u);
    BYTE buffer[10] = {};
    // Cleared so that the 10 from the query above can't pass for an answer. With 9 bytes, one too
    // few, the read fails and doesn't report the size needed; a caller has to ask with a null
    // buffer first.
    size = 0;
    EXPECT_FALSE(
        storage.GetBinary(HKEY_CURRENT_USER, HeraldKey(), L"ten", buffer, 9, size, KEY_READ));
    EXPECT_EQ(size, 0u);
    ASSERT_TRUE(
        storage.GetBinary(HKEY_CURRENT_USER, HeraldKey(), L"ten", buffer, 10, size, KEY_READ));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), "0123456789");
}

TEST_F(Storage, DeletingAnswersTheRegistrysCode) {
    // The result is a registry error code, not a bool: success is 0, so testing it for truth would
    // read it backwards.
    EXPECT_EQ(storage.DeleteValue(HKEY_CURRENT_USER, L"Software\\Nowhere", L"v", KEY_ALL_ACCESS),
              ERROR_FILE_NOT_FOUND);
    SeedDword(L"v", 1);
    EXPECT_EQ(storage.DeleteValue(HKEY_CURRENT_USER, HeraldKey(), L"v", KEY_ALL_ACCESS),
              ERROR_SUCCESS);
    EXPECT_FALSE(HasValue(L"v"));
}

class PrivateStorage : public NoticesTest {};

TEST_F(PrivateStorage, ReadsAnswerAsForAMissingValueWhereTheyCannotRead) {
    RegistryPrivateStorage values(HKEY_CURRENT_USER, HeraldKey());
    SeedBytes(L"eight", REG_BINARY, std::string(8, '\x01'));
    SeedText(L"empty", L"");
    std::uint32_t dword = 9;
    // True here means that the value exists, not that it could be read: eight bytes don't fit a
    // dword, so the out value becomes 0 instead of keeping its 9. RegStorage::GetDword answers
    // false for a wrong size and leaves the out value alone.
    EXPECT_TRUE(values.GetDword(L"eight", dword));
    EXPECT_EQ(dword, 0u) << "longer than four bytes";
    EXPECT_TRUE(values.Exists(L"eight"));
    EXPECT_FALSE(values.Exists(L"missing"));
    std::wstring text = L"kept";
    EXPECT_TRUE(values.GetString(L"empty", text));
    EXPECT_EQ(text, L"kept") << "an empty text leaves the out value";
    EXPECT_FALSE(values.GetString(L"missing", text));
}

TEST_F(PrivateStorage, WritesFailForAUserWhoMayOnlyRead) {
    // Seeded before the user is made read-only, so the last read can show that the refused write
    // of 2 left the 1 in place.
    SeedDword(L"v", 1);
    RegistrySetCurrentUserReadOnly(true);
    RegistryPrivateStorage values(HKEY_CURRENT_USER, HeraldKey());
    EXPECT_FALSE(values.SetDword(L"v", 2));
    EXPECT_FALSE(values.SetString(L"t", L"x"));
    std::uint32_t dword = 0;
    EXPECT_TRUE(values.GetDword(L"v", dword));
    EXPECT_EQ(dword, 1u);
}

class HeraldValues : public NoticesTest {};

TEST_F(HeraldValues, TheLastRunTimeIsWrittenOnlyForATimeAndAProduct) {
    // A time of 0 counts as no time, and the value isn't even created.
    RecordLastRunTime(kTestProductKey, 0);
    EXPECT_FALSE(HasValue(kHeraldValueLastRunTime));
    RecordLastRunTime(kTestProductKey, 1766100000);
    EXPECT_EQ(LastRunTime(), 1766100000u);

    // An empty product key would reach the hive's root: nothing is written there.
    RecordLastRunTime(L"", 1766100000);
    EXPECT_FALSE(HasValue(kHeraldValueLastRunTime, L""));
    EXPECT_FALSE(WriteNotificationPermission(L"", true));
    EXPECT_FALSE(HasValue(kHeraldValueCanNotify, L""));
    std::wstring version;
    EXPECT_FALSE(ReadUpdateValues(L"", &version, nullptr));
    // The path stays empty instead of becoming a bare subkey name. A store would take an empty
    // path as the hive's root, as the next test shows, so the functions above have to turn it down
    // themselves.
    EXPECT_EQ(HeraldKeyOf(L""), L"");
}

TEST_F(HeraldValues, AStoreWithAnEmptyPathWritesAtTheHivesRoot) {
    RegistryPrivateStorage root(HKEY_CURRENT_USER, L"");
    ASSERT_TRUE(root.SetDword(L"atRoot", 3));
    EXPECT_TRUE(HasValue(L"atRoot", L""));
}

TEST_F(HeraldValues, UpdateValuesAreReadAndWrittenInPairs) {
    ASSERT_TRUE(WriteUpdateValues(kTestProductKey, L"950", L"https://example.test/get"));
    std::wstring version, address;
    ASSERT_TRUE(ReadUpdateValues(kTestProductKey, &version, &address));
    EXPECT_EQ(version, L"950");
    EXPECT_EQ(address, L"https://example.test/get");
    QorID::RegStorage().DeleteValue(HKEY_CURRENT_USER, HeraldKey(), kHeraldValueUpdateAddress,
                                    KEY_ALL_ACCESS);
    // A null out pointer means that value isn't asked for, so the deleted address does no harm
    // here. The next call asks for both and fails.
    EXPECT_TRUE(ReadUpdateValues(kTestProductKey, &version, nullptr));
    EXPECT_FALSE(ReadUpdateValues(kTestProductKey, &version, &address));
}

TEST_F(HeraldValues, TheNotificationPermissionIsADword) {
    for (const bool allowed : {true, false}) {
        ASSERT_TRUE(WriteNotificationPermission(kTestProductKey, allowed));
        // 7 is neither of the two expected numbers, so a stale out value can't pass.
        std::uint32_t value = 7;
        ASSERT_TRUE(QorID::RegStorage().GetDword(HKEY_CURRENT_USER, HeraldKey(),
                                                 kHeraldValueCanNotify, value, KEY_READ));
        EXPECT_EQ(value, allowed ? 1u : 0u);
    }
}

// Builds the expected times in the machine's own zone. tm counts years from 1900 and months from
// 0, so December 2026 is 126 and 11; tm_isdst of -1 lets mktime work out whether daylight-saving
// time applies.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

TEST_F(HeraldValues, MessageTimesConvertOnlyWithSixFieldsInRange) {
    struct Case {
        const wchar_t* text;
        std::time_t expected; // 0: not convertible
    };
    // Each failing row breaks one rule: a field out of range, too few or too many fields, or one
    // that isn't a number. Days are checked against 31 whatever the month, so February 30 passes
    // and becomes March 2, as 2026 has 28 days in February. The 1900 row lies before the epoch, so
    // its time is negative and still differs from the 0 that marks a failure.
    const Case cases[] = {
        {L"2026-12-19-20-05-09", LocalTime(2026, 12, 19, 20, 5, 9)},
        {L"2026-2-30-10-0-0", LocalTime(2026, 3, 2, 10, 0, 0)}, // February 30 rolls into March
        {L"1900-1-1-0-0-0", LocalTime(1900, 1, 1, 0, 0, 0)},
        {L"1899-12-31-0-0-0", 0},
        {L"2026-13-1-0-0-0", 0},
        {L"2026-1-32-0-0-0", 0},
        {L"2026-1-1-24-0-0", 0},
        {L"2026-1-1-0-60-0", 0},
        {L"2026-1-1-0-0-60", 0},
        {L"2026-1-1-0-0", 0},
        {L"2026-1-1-0-0-0-0", 0},
        {L"2026-1-1-0-0-x", 0},
        {L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        std::time_t time = 0;
        EXPECT_EQ(ParseMessageTime(c.text, time), c.expected != 0);
        EXPECT_EQ(time, c.expected);
    }
}

TEST_F(HeraldValues, TheUnreadStateNeedsAFourByteCountAndATimeText) {
    std::int64_t count = -1;
    std::time_t time = 5;
    EXPECT_FALSE(ReadUnreadMessageState(kTestProductKey, &count, &time)) << "no key";

    SeedDword(kHeraldValueUnreadCount, 4);
    EXPECT_FALSE(ReadUnreadMessageState(kTestProductKey, &count, &time)) << "no time text";

    SeedText(kHeraldValueLastMessageTime, L"2026-12-19-20-05-60");
    // The time text has to exist but need not convert: the count is delivered, and the time keeps
    // its 5. True is therefore no proof that the time was set.
    ASSERT_TRUE(ReadUnreadMessageState(kTestProductKey, &count, &time));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(time, 5) << "seconds of 60 leave the time";

    SeedText(kHeraldValueLastMessageTime, L"2026-12-19-20-05-09");
    ASSERT_TRUE(ReadUnreadMessageState(kTestProductKey, nullptr, &time));
    EXPECT_EQ(time, LocalTime(2026, 12, 19, 20, 5, 9));

    // The time text above is still valid, so only the width of the count can make this read fail.
    SeedBytes(kHeraldValueUnreadCount, REG_QWORD, std::string(8, '\0'));
    EXPECT_FALSE(ReadUnreadMessageState(kTestProductKey, &count, &time)) << "an 8-byte count";
}

} // namespace
