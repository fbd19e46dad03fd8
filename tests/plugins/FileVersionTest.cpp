/*
 * Reads version numbers from test modules built in several variants and checks three routes to
 * them: the CFileVersionInfo object, the fixed record from ReadFixedFileInfo, and
 * CompareFileVersions. Module names the built file, and the tests hand over a path alone, never a
 * loaded module. Files without a record answer with a status, false or a zero size.
 */
#include "platform/win/TextConversion.h"
#include "plugins/FileVersionInfo.h"
#include "tests/platform/win/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

std::wstring Module(const std::string& variant, const std::string& file) {
    return Utf8ToWide(std::string(RF_TEST_MODULES_DIR) + "/" + variant + "/" + file);
}

TEST(FileVersion, TheStampedRecordIsReadWithoutLoadingTheModule) {
    CFileVersionInfo info(Module("wide", "ID_WIDE.apl").c_str());
    ASSERT_EQ(info.GetStatus(), CFileVersionInfo::kReady);
    FileVersionNumbers numbers;
    ASSERT_EQ(info.GetFileVersion(numbers), 0);
    EXPECT_EQ(numbers.major, 1u);
    EXPECT_EQ(numbers.minor, 2u);
    EXPECT_EQ(numbers.build, 3u);
    EXPECT_EQ(numbers.revision, 4u);

    VS_FIXEDFILEINFO fixed{};
    ASSERT_TRUE(ReadFixedFileInfo(Module("wide", "ID_WIDE.apl").c_str(), fixed));
    EXPECT_EQ(fixed.dwSignature, kFixedFileInfoSignature);
    // The high word holds the major number and the low word the minor, so 1.2 packs to 0x00010002;
    // build and revision share the next value the same way.
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00030004u);
}

TEST(FileVersion, FilesWithoutARecord) {
    TempFolder folder;
    std::ofstream(folder.File("plain.apl")) << "not a module";
    const std::wstring cases[] = {Utf8ToWide(folder.File("plain.apl")), L"/proc/self/exe",
                                  Utf8ToWide(folder.File("missing.apl")), L""};
    for (const std::wstring& path : cases) {
        SCOPED_TRACE(WideToUtf8(path));
        CFileVersionInfo info(path.c_str());
        FileVersionNumbers numbers;
        EXPECT_EQ(info.GetFileVersion(numbers), CFileVersionInfo::kNoVersionRecord);
        VS_FIXEDFILEINFO fixed{};
        EXPECT_FALSE(ReadFixedFileInfo(path.c_str(), fixed));
        DWORD handle = 1;
        EXPECT_EQ(GetFileVersionInfoSizeW(path.c_str(), &handle), 0u);
    }
}

TEST(FileVersion, ComparisonsGoByNumbersInOrder) {
    const std::wstring v1_2 = Module("png_c", "ID_C.APL");  // 1.2.0.0
    const std::wstring v1_10 = Module("cr2", "ID_CR2.apl"); // 1.10.0.0
    const std::wstring v2_0_0_5 = Module("fault_open", "ID_FAULTOPEN.apl");
    const std::wstring v2_0_0_3 = Module("throw_page", "ID_THROWPAGE.apl");
    const std::wstring v1_0_0_1 = Module("same_old", "ID_SAME.apl");
    const std::wstring v2_0_0_0 = Module("same_new", "ID_SAME.apl");
    const std::wstring none = L"/proc/self/exe";
    // Holds references, so the path strings above must outlive the table.
    struct Case {
        const std::wstring& a;
        const std::wstring& b;
        int expected;
    };
    // The first number that differs decides, and its difference is the answer: 1.2 against 1.10
    // gives 2 - 10 = -8, where comparing text would call 1.10 the older. A file without a record
    // ranks below 1.2, and two such files are equal.
    const Case cases[] = {
        {v1_2, v1_10, -8},        {v1_10, v1_2, 8},        {v2_0_0_5, v2_0_0_3, 2},
        {v1_0_0_1, v2_0_0_0, -1}, {v2_0_0_0, v2_0_0_0, 0}, {none, v1_2, -1},
        {v1_2, none, 1},          {none, none, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.a) + " / " + WideToUtf8(c.b));
        EXPECT_EQ(CompareFileVersions(c.a.c_str(), c.b.c_str()), c.expected);
    }
}

} // namespace
