/*
 * Checks the Windows file search, file titles, error mode and caseless string functions on this
 * platform. The search tests fill a temporary folder and compare the names found with the expected
 * set; the others work on fixed texts alone.
 */
#include "platform/win/FileFind.h"

#include "platform/win/KernelObject.h"
#include "platform/win/StringNoCase.h"
#include "platform/win/TextConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Collects the names that a pattern finds, or an empty set if the search cannot start. A set is
// used so that the order of the folder's entries does not matter.
std::set<std::wstring> Find(const std::wstring& pattern) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        names.insert(data.cFileName);
    while (FindNextFileW(find, &data));
    // The error is read before FindClose, which might replace it. It shows that the loop stopped
    // at the end of the entries and not on a failure.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    return names;
}

TEST(FileFind, PatternsMatchWithoutCaseAndFoldersAreFound) {
    TempFolder folder;
    for (const char* name : {"a.apl", "B.APL", "c.Apl", "d.aplx", "e.txt"})
        std::ofstream(folder.File(name)) << "x";
    std::filesystem::create_directory(folder.File("dir.apl"));
    const std::wstring base = Utf8ToWide(folder.Path());
    EXPECT_EQ(Find(base + L"/*.APL"),
              (std::set<std::wstring>{L"a.apl", L"B.APL", L"c.Apl", L"dir.apl"}));
    // The question mark stands for exactly one character, so dir.apl drops out.
    EXPECT_EQ(Find(base + L"/?.apl"), (std::set<std::wstring>{L"a.apl", L"B.APL", L"c.Apl"}));
    EXPECT_EQ(Find(base + L"/b.apl"), (std::set<std::wstring>{L"B.APL"}));
    // The entries for the folder itself and its parent are not reported.
    EXPECT_EQ(Find(base + L"/*"), (std::set<std::wstring>{L"a.apl", L"B.APL", L"c.Apl", L"d.aplx",
                                                          L"e.txt", L"dir.apl"}));
    WIN32_FIND_DATAW data{};
    // An existing folder without a match and a missing folder give different errors.
    EXPECT_EQ(FindFirstFileW((base + L"/*.bmp").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileW((base + L"/none/*.apl").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // The entry's attributes and size.
    const HANDLE find = FindFirstFileW((base + L"/e.txt").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 1u);
    EXPECT_EQ(data.dwFileAttributes & 0x10, 0u);
    FindClose(find);
    // Closing the same handle twice must be reported as a failure.
    EXPECT_FALSE(FindClose(find));
}

TEST(FileFind, FileTitles) {
    struct Case {
        const wchar_t* path;
        WORD capacity;
        short result;
        const wchar_t* title;
    };
    // Only the last extension is removed, and a leading dot does not start one. A buffer that is
    // too small stays untouched and the needed size is returned: "long" takes 4 characters and a
    // terminator, so 5. A path without a file name gives -1.
    const Case cases[] = {
        {L"/p/IDE_QorStd.apl", 260, 0, L"IDE_QorStd"},
        {L"C:\\p\\ID_A.APL", 260, 0, L"ID_A"},
        {L"name", 260, 0, L"name"},
        {L"/p/a.b.c", 260, 0, L"a.b"},
        {L"/p/.hidden", 260, 0, L".hidden"},
        {L"/p/long.apl", 4, 5, L""},
        {L"/p/", 260, -1, L""},
        {L"", 260, -1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        wchar_t buffer[260] = {};
        EXPECT_EQ(GetFileTitleW(c.path, buffer, c.capacity), c.result);
        EXPECT_EQ(std::wstring(buffer), c.title);
    }
}

TEST(FileFind, TheErrorModeIsKeptAndGivenBack) {
    const UINT before = SetErrorMode(SEM_FAILCRITICALERRORS);
    // The call returns the mode it replaces, so it restores the old mode and checks the new one at
    // once.
    EXPECT_EQ(SetErrorMode(before), SEM_FAILCRITICALERRORS);
}

TEST(StringNoCase, Comparisons) {
    EXPECT_EQ(_wcsicmp(L"id_b.apl", L"ID_B.APL"), 0);
    EXPECT_LT(_wcsicmp(L"id_b.apl", L"ID_C.APL"), 0);
    // The third characters decide: 'e' is 0x65 and '_' is 0x5F. Folding to upper case would
    // compare 0x45 with 0x5F and reverse the result.
    EXPECT_GT(_wcsicmp(L"ide_x", L"ID_C"), 0); // '_' sorts before the letters once folded
    EXPECT_EQ(_wcsnicmp(L"AM_PACK.APL", L"am_pack.apl", 260), 0);
    EXPECT_EQ(_wcsnicmp(L"abcX", L"ABCy", 3), 0);
    EXPECT_EQ(lstrcmpiW(nullptr, L""), 0);
    EXPECT_EQ(lstrcmpiA("JPG", "jpg"), 0);
    EXPECT_EQ(lstrcmpiA("\xC9t\xE9", "\xE9T\xC9"), 0); // Windows-1252 letters fold too
    EXPECT_NE(lstrcmpiA("png", "pngx"), 0);
    const wchar_t* text = L"scan.TIFF";
    // The result points into the original text, just past the 5 characters of "scan.", and is not
    // a folded copy.
    EXPECT_EQ(StrStrIW(text, L"tif"), text + 5);
    EXPECT_EQ(StrStrIW(L"scan.png", L"tif"), nullptr);
    // The text ends in the middle of a possible match, and the search must stop there.
    EXPECT_EQ(StrStrIW(L"ti", L"tif"), nullptr);
    // The letters are changed in place, so this has to be an array and not a pointer to a literal.
    wchar_t upper[] = L"jpeg png\u00e9";
    EXPECT_EQ(std::wstring(CharUpperW(upper)), L"JPEG PNG\u00c9");
}

} // namespace
