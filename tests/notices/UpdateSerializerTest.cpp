/*
 * Fixes the format of the update file from both sides: the writer's exact bytes, and what the
 * reader accepts, skips or turns into defaults. Small helpers build the markup by hand, so the
 * reader is also tested on files the writer would not produce. Records go through string streams,
 * and no file or registry is touched. The expected texts depend on the order of the elements,
 * which the writer fixes and the reader relies on for the required ones.
 */
#include "notices/UpdateSerializer.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Lines end in CR LF in the file itself, so both pieces spell it out.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<updates>\r\n";
const std::string kTail = "</updates>\r\n";

// Sets every field, with quotes, angle brackets, spaces and an ampersand among the values, so that
// the writer's escapes are all put to use.
UpdateRecord Notice() {
    UpdateRecord record;
    record.pid = L"KestraReelforge4";
    record.id = L"rf-950";
    record.downloadUrl = L"https://download.test/rf?v=950&lang=ja";
    record.url = L"https://news.test/rf";
    record.contentUrl = L"";
    record.date = L"2026-12-01";
    record.version = L"950";
    record.title = L"Reelforge 4.1 \"Autumn\" <update>";
    record.status = New;
    record.changeLogUrl = L"https://news.test/rf/log.txt";
    record.reminder = 1798761600;
    return record;
}

std::string Written(const std::vector<UpdateRecord>& records) {
    std::ostringstream out;
    EXPECT_TRUE(XmlUpdateSerializer().Write(records, out));
    return out.str();
}

// Returns the records whatever the reader's result was; a test that cares whether a root was found
// passes rooted.
std::vector<UpdateRecord> ReadBack(const std::string& bytes, bool* rooted = nullptr) {
    std::istringstream in(bytes);
    std::vector<UpdateRecord> records;
    const bool result = XmlUpdateSerializer().Read(in, records);
    if (rooted)
        *rooted = result;
    return records;
}

// A record's lines as the message centre writes them by hand, fields given in order.
std::string Update(const std::string& fields) {
    return "\t<update>\r\n" + fields + "\t</update>\r\n";
}
std::string Field(const std::string& name, const std::string& value) {
    return "\t\t<" + name + ">" + value + "</" + name + ">\r\n";
}
// The seven fields a record must have, in the order the reader expects; the optional ones can be
// added behind them.
std::string Required(const std::string& status = "1") {
    return Field("pid", "P") + Field("id", "I") + Field("title", "T") +
           Field("download-url", "https://d.test/") + Field("date", "D") + Field("version", "5") +
           Field("status", status);
}

TEST(UpdateSerializerTest, TheWriterGivesTheFileByteForByte) {
    // An empty list still gives a root, which reads back as a proper file without records.
    EXPECT_EQ(Written({}), kHead + kTail);

    // Fields left unset are written as empty elements and not left out, as the second record below
    // shows.
    UpdateRecord negative;
    negative.pid = L"p";
    negative.id = L"é→";
    negative.status = -7;
    // Below the 32-bit range, so the reminder has to pass through as 64 bits.
    negative.reminder = -9000000000LL;
    // Special characters become three-digit decimal references: a space is 32 and gives &#032;, a
    // quote gives &#034;. Letters beyond ASCII stay as UTF-8 bytes, so é is C3 A9.
    const std::string expected =
        kHead + "\t<update>\r\n" + Field("pid", "KestraReelforge4") + Field("id", "rf-950") +
        Field("title", "Reelforge&#032;4.1&#032;&#034;Autumn&#034;&#032;&#060;update&#062;") +
        Field("content-url", "") +
        Field("download-url", "https://download.test/rf?v=950&#038;lang=ja") +
        Field("date", "2026-12-01") + Field("url", "https://news.test/rf") +
        Field("version", "950") + Field("status", "1") + Field("reminder", "1798761600") +
        Field("change-log-url", "https://news.test/rf/log.txt") + "\t</update>\r\n" +
        "\t<update>\r\n" + Field("pid", "p") + Field("id", "\xC3\xA9\xE2\x86\x92") +
        Field("title", "") + Field("content-url", "") + Field("download-url", "") +
        Field("date", "") + Field("url", "") + Field("version", "") + Field("status", "-7") +
        Field("reminder", "-9000000000") + Field("change-log-url", "") + "\t</update>\r\n" + kTail;
    EXPECT_EQ(Written({Notice(), negative}), expected);
    // Tab and line feed are left as they are, while the apostrophe, 39, is escaped.
    EXPECT_EQ(EscapeToUtf8(L"a'b\tc\n"), "a&#039;b\tc\n");
}

TEST(UpdateSerializerTest, EveryFileWrittenReadsBackEqual) {
    UpdateRecord tricky = Notice();
    // The ampersand must itself be escaped, or this text would come back with a space in place of
    // the reference.
    tricky.id = L"already &#032; escaped & spaced";
    // Outer spaces, the tab and the line break are part of the value; a reader that trimmed or
    // joined lines would lose them.
    tricky.title = L"  tabs\tand\r\nlines  ";
    tricky.status = Ignored;
    tricky.reminder = 0;
    // An optional field may be empty without costing the record, unlike a required one.
    tricky.url.clear();
    UpdateRecord later = Notice();
    later.id = L"rf-951";
    later.status = RemindLater;
    const std::vector<UpdateRecord> records = {Notice(), tricky, later};
    EXPECT_EQ(ReadBack(Written(records)), records);
}

TEST(UpdateSerializerTest, TheReaderKeepsItsRules) {
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::wstring> ids; // of the records read, in order
    };
    // A good record placed after a bad one, to show that the reader goes on.
    const std::string id2 = Field("pid", "P") + Field("id", "I2") + Field("title", "T") +
                            Field("download-url", "u") + Field("date", "D") +
                            Field("version", "5") + Field("status", "1");
    // Required fields are taken in order, so an id before its pid drops that record alone. Unknown
    // children and a second pid are skipped. An update inside another element is not a child of
    // the root and is not read, which is why I2 is missing from the last case.
    const std::vector<Case> cases = {
        {"id before pid drops the record",
         Update(Field("id", "X") + Field("pid", "P") + Field("title", "T") +
                Field("download-url", "u") + Field("date", "D") + Field("version", "5") +
                Field("status", "1")) +
             Update(id2),
         {L"I2"}},
        {"an empty required field drops it alone",
         Update(Field("pid", "P") + Field("id", "E") + Field("title", "") +
                Field("download-url", "u") + Field("date", "D") + Field("version", "5") +
                Field("status", "1")) +
             Update(Required()) + Update(id2),
         {L"I", L"I2"}},
        {"other elements and other children are passed over",
         "\t<note>x</note>\r\n" +
             Update(Field("extra", "x") + Field("pid", "P") + Field("pid", "Q") + Field("id", "I") +
                    Field("title", "T") + Field("download-url", "u") + Field("date", "D") +
                    Field("version", "5") + Field("status", "1")) +
             "\t<wrap>" + Update(id2) + "</wrap>\r\n",
         {L"I"}},
    };
    for (const Case& c : cases) {
        const std::vector<UpdateRecord> records = ReadBack(kHead + c.body + kTail);
        std::vector<std::wstring> ids;
        for (const UpdateRecord& record : records)
            ids.push_back(record.id);
        EXPECT_EQ(ids, c.ids) << c.what;
    }
}

TEST(UpdateSerializerTest, StatusReminderAndValuesReadAsTheyStand) {
    struct Case {
        std::string status;
        std::string reminder; // "-" for no element
        std::int32_t wantStatus;
        std::int64_t wantReminder;
    };
    // Leading space, a sign and trailing letters are tolerated: " +42z" gives 42. A status outside
    // the known ones, such as 7 or -1, becomes 0. The last two rows would wrap to valid statuses:
    // 4294967298 is 2^32 + 2 and would give 2, and 18446744073709551617 is 2^64 + 1 and would give
    // 1.
    const std::vector<Case> cases = {
        {"2", "1798761600", 2, 1798761600},
        {"7", "", 0, 0},
        {"-1", "-", 0, 0},
        {"2x", " +42z", 2, 42},
        {" 3", "-5", 3, -5},
        {"0", "abc", 0, 0},
        // Numbers that do not fit are refused, never wrapped or negated past the range.
        {"1", "-9223372036854775808", 1, INT64_MIN},
        {"1", "9223372036854775807", 1, INT64_MAX},
        {"1", "9223372036854775808", 1, 0},
        {"1", "-9223372036854775809", 1, 0},
        {"1", "18446744073709551617", 1, 0},
        {"18446744073709551617", "", 0, 0},
        {"4294967298", "", 0, 0},
    };
    for (const Case& c : cases) {
        std::string fields = Required(c.status);
        // "-" leaves the element out and "" writes it empty; both read as 0.
        if (c.reminder != "-")
            fields += Field("reminder", c.reminder);
        const auto records = ReadBack(kHead + Update(fields) + kTail);
        ASSERT_EQ(records.size(), 1u) << c.status;
        EXPECT_EQ(records[0].status, c.wantStatus) << c.status;
        EXPECT_EQ(records[0].reminder, c.wantReminder) << c.reminder;
    }
    // Spaces around a value belong to it, references are decoded, and the text of a CDATA section
    // is taken literally, so its ampersand needs no escape.
    const auto spaced =
        ReadBack(kHead +
                 Update(Field("pid", " P ") + Field("id", "I") + Field("title", "a&#032;b") +
                        Field("download-url", "u") + Field("date", "D") + Field("version", "5") +
                        Field("status", "1") + Field("change-log-url", "<![CDATA[x&y]]>")) +
                 kTail);
    ASSERT_EQ(spaced.size(), 1u);
    EXPECT_EQ(spaced[0].pid, L" P ");
    EXPECT_EQ(spaced[0].title, L"a b");
    EXPECT_EQ(spaced[0].changeLogUrl, L"x&y");
    EXPECT_EQ(spaced[0].url, L"");
}

TEST(UpdateSerializerTest, TheRootMayHaveAnyNameAndAZeroByteEndsTheText) {
    bool rooted = false;
    // There is no XML declaration here either, and the records are still found.
    auto other = ReadBack("<list>" + Update(Required()) + "</list>", &rooted);
    EXPECT_TRUE(rooted);
    EXPECT_EQ(other.size(), 1u);

    std::string cut = kHead + Update(Required()) + kTail;
    // The length is given because the literal alone would end at its zero and insert nothing.
    cut.insert(cut.find("\t<update>"), std::string("\0", 1));
    EXPECT_TRUE(ReadBack(cut, &rooted).empty()) << "the text ends before the root closes";
    EXPECT_FALSE(rooted);

    // Nine bytes: the zero, seven letters and a stray bracket that must not be parsed, as the root
    // is already closed.
    std::string tail = kHead + Update(Required()) + kTail + std::string("\0garbage<", 9);
    EXPECT_EQ(ReadBack(tail, &rooted).size(), 1u);
    EXPECT_TRUE(rooted);

    for (const std::string& rootless :
         {std::string(), std::string("no markup"), std::string("<a>")}) {
        // Starts with one record, since the reader appends to the list it is given and must leave
        // it alone when it fails.
        std::vector<UpdateRecord> records = {Notice()};
        std::istringstream in(rootless);
        EXPECT_FALSE(XmlUpdateSerializer().Read(in, records)) << rootless;
        EXPECT_EQ(records.size(), 1u) << "nothing appended";
    }
    const auto invalid =
        ReadBack(kHead +
                 Update(Field("pid", "\xFF") + Field("id", "I") + Field("title", "T") +
                        Field("download-url", "u") + Field("date", "D") + Field("version", "5") +
                        Field("status", "1")) +
                 kTail);
    ASSERT_EQ(invalid.size(), 1u);
    // A byte that is not UTF-8 becomes the replacement character, and the record is kept.
    EXPECT_EQ(invalid[0].pid, L"\uFFFD");
}

} // namespace
