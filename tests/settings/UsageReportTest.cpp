/*
 * Runs the launch usage report against the helper library in the test program folder and compares
 * the text file that library appends to. The first two cases go through
 * SendStartupUsageReportFrom, which keeps the library loaded between calls; the last loads it
 * directly and calls its two entry points with hand-made records.
 */
#include "settings/UsageReport.h"

#include "SettingsFixture.h"
#include "platform/win/Module.h"
#include "settings/UsageReportRecord.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

class UsageReportTest : public SettingsTest {
protected:
    // A loaded library outlives the call that loaded it and is used again whatever folder is
    // passed next. Left in place, it would let the case without a library write a line.
    void TearDown() override {
        FreeUsageReportLibrary();
        SettingsTest::TearDown();
    }
    std::string LaunchFile() const {
        return folder.File("data/Qor Systems/Countwise/launches.txt");
    }
    std::string ReadLaunches() const {
        // If the file is missing the stream does not open and the result is an empty string.
        std::ifstream in(LaunchFile(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::wstring ProgramDir() { return Utf8ToWide(RF_TEST_PROGRAM_DIR); }
};

constexpr const char* kLaunchLine = "launch\tkey=Software\\Qor Systems\\Kestra Reelforge\\40"
                                    "\tproduct=Kestra Reelforge 4\tversion=4.0.0.933\n";

TEST_F(UsageReportTest, TheLaunchIsRecordedInTheLibrarysOwnFileReadableByTheUserOnly) {
    EXPECT_EQ(SendStartupUsageReportFrom(ProgramDir()), 0);
    EXPECT_EQ(ReadLaunches(), kLaunchLine);
    struct stat info {};
    ASSERT_EQ(stat(LaunchFile().c_str(), &info), 0);
    // The mask keeps the nine permission bits; 0600 is read and write for the owner and nothing
    // for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The library stays loaded: the next launch report appends.
    EXPECT_EQ(SendStartupUsageReportFrom(L"/nonexistent"), 0);
    EXPECT_EQ(ReadLaunches(), std::string(kLaunchLine) + kLaunchLine);
}

TEST_F(UsageReportTest, WithoutTheLibraryNothingHappens) {
    EXPECT_EQ(SendStartupUsageReportFrom(Path("empty")), 0);
    EXPECT_FALSE(std::filesystem::exists(LaunchFile()));
}

TEST_F(UsageReportTest, TheLibraryReadsTheRecordsTextsAsUtf16AndWindows1252) {
    HMODULE library = LoadLibraryFromFolder(kUsageReportLibrary, ProgramDir());
    ASSERT_NE(library, nullptr);
    const auto send =
        reinterpret_cast<UsageReportEntry>(GetProcAddress(library, "fnSendFirstLaunch"));
    const auto pending =
        reinterpret_cast<UsageReportEntry>(GetProcAddress(library, "fnSendPendingPosts"));
    ASSERT_NE(send, nullptr);
    ASSERT_NE(pending, nullptr);
    struct Case {
        const char* label;
        std::int32_t kind;
        const char16_t* key;
        const char* name;
        const char* expected; // appended line, empty for none
    };
    // 0xE9 is e-acute and 0x80 the euro sign in Windows-1252; the tab would split the line.
    const Case cases[] = {
        {"ansi extras", 1, u"K\u00e9y", "Caf\xe9 \x80",
         "launch\tkey=K\xc3\xa9y\tproduct=Caf\xc3\xa9 \xe2\x82\xac\tversion=v\n"},
        {"control chars", 1, u"a\tb", "n", "launch\tkey=a?b\tproduct=n\tversion=v\n"},
        {"wrong kind", 2, u"k", "n", ""},
        {"no key", 1, nullptr, "n", ""},
    };
    // The file grows across the rows, so the expected text has to accumulate too; refused records
    // add nothing to it.
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UsageReportRecord record{};
        record.kind = c.kind;
        record.productKey = c.key;
        record.productName = c.name;
        record.productVersion = "v";
        // The pending entry reports 1 for a record that would be sent, yet writes no line itself:
        // after both calls the file holds a single new line.
        EXPECT_EQ(pending(&record), *c.expected ? 1 : 0);
        send(&record);
        expected += c.expected;
        EXPECT_EQ(ReadLaunches(), expected);
    }
    EXPECT_EQ(send(nullptr), 0);
    FreeLibrary(library);
}

} // namespace
