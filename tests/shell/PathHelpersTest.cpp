/*
 * Tests the helpers that split, join and create paths, copy strings and read file times, and the
 * pointer table that can own such copies. The path helpers take both '/' and '\' as separators, so
 * the tests mix them and then look at the real file system for the result. Folders are made inside
 * a temporary folder of the test. Some tests change the working directory, the umask or a global
 * counter, which belong to the whole process, and therefore set or restore them around the calls.
 */
#include "shell/PathHelpers.h"

#include "shell/Table.h"
#include "tests/platform/win/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Paths are built as std::string, which std::filesystem takes directly, and converted only for the
// call under test.
CString FromChars(const std::string& utf8) {
    return CString(utf8.c_str());
}

TEST(SplitPathAtSeparator, SplitsAtTheLastSeparatorOfEitherKind) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* file;
    };
    // The separator itself goes to neither part. So "/name" gives an empty folder, not "/", and a
    // path that ends in a separator gives an empty file name.
    const Case cases[] = {
        {L"C:\\Program Files\\Reelforge\\D2DEffect.cso", L"C:\\Program Files\\Reelforge",
         L"D2DEffect.cso"},
        {L"/usr/lib/reelforge/effect.cso", L"/usr/lib/reelforge", L"effect.cso"},
        {L"/mixed\\both/kinds\\name.txt", L"/mixed\\both/kinds", L"name.txt"},
        {L"name.txt", L"", L"name.txt"},
        {L"folder\\", L"folder", L""},
        {L"folder/", L"folder", L""},
        {L"/name", L"", L"name"},
        {L"", L"", L""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(CString(row.path).ToUtf8());
        // Both start with a text that no row expects, so a row with an empty part passes only if
        // the function really writes that part.
        CString folder = L"stale", file = L"stale";
        SplitPathAtSeparator(row.path, folder, file);
        EXPECT_EQ(folder, CString(row.folder));
        EXPECT_EQ(file, CString(row.file));
    }
}

TEST(CreateFolderTree, CreatesEveryMissingFolderWithEitherSeparator) {
    TempFolder temp;
    const std::string base = temp.Path();
    struct Case {
        std::string path;
        std::string expectFolder;
    };
    // The rows share one temporary folder and their order matters: the last finds "/a/b" because
    // the first made it. The doubled and the trailing separator in "/f\g//h/" add no level of
    // their own.
    const Case cases[] = {
        {base + "/a/b/c", base + "/a/b/c"},
        {base + "\\d\\e", base + "/d/e"},
        {base + "/f\\g//h/", base + "/f/g/h"},
        {base + "/a/b", base + "/a/b"}, // already there
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.path);
        EXPECT_TRUE(CreateFolderTree(FromChars(row.path)));
        EXPECT_TRUE(fs::is_directory(row.expectFolder));
    }
}

TEST(CreateFolderTree, AServerPathCreatesTheFoldersBelowTheShare) {
    // "\\tmp\rf-test-X\share\one\two": the first component of the temporary folder plays the
    // server, which is never tested; the share exists; both folders below it are made.
    TempFolder temp;
    fs::create_directory(temp.File("share"));
    std::string unc = temp.Path() + "/share/one/two";
    for (char& ch : unc)
        if (ch == '/')
            ch = '\\';
    unc = "\\" + unc; // the temporary path's leading separator plus one
    EXPECT_TRUE(CreateFolderTree(FromChars(unc)));
    EXPECT_TRUE(fs::is_directory(temp.File("share/one/two")));
}

TEST(CreateFolderTree, ADrivePrefixIsNeverTestedOrCreated) {
    TempFolder temp;
    const fs::path previous = fs::current_path();
    fs::current_path(temp.Path());
    // On this file system "C:" is an ordinary folder name. It is made by hand so that "one" has a
    // parent to be created in.
    fs::create_directory("C:");
    EXPECT_TRUE(CreateFolderTree(L"C:\\one\\two"));
    EXPECT_TRUE(fs::is_directory("C:/one/two"));
    // Puts the working directory back for the tests that follow. The checks above are EXPECTs,
    // which do not leave the function when they fail, so this line is still reached.
    fs::current_path(previous);
}

// An existing path is accepted whatever its kind, so success does not prove that the path is a
// folder. The failure shows one level further down, since nothing can be created below a file.
TEST(CreateFolderTree, AFileOnTheWayCountsAsExistingAndTheNextLevelFails) {
    TempFolder temp;
    std::ofstream(temp.File("file")) << "x";
    EXPECT_TRUE(CreateFolderTree(FromChars(temp.File("file"))));
    EXPECT_FALSE(CreateFolderTree(FromChars(temp.File("file/below"))));
}

TEST(CreateFolderTree, StopsAtTheFirstFolderItCannotCreateAndKeepsTheOnesBefore) {
    // A name longer than the file system takes (255 bytes) fails even for root; the two
    // folders before it stay. 4 + 256 = 260 characters, within the 263 the walk takes.
    TempFolder temp;
    const fs::path previous = fs::current_path();
    fs::current_path(temp.Path());
    // With "/z" the path has 4 + 256 + 2 = 262 characters, still under the limit of 264, so the
    // call fails on the long name and not on the length of the path.
    EXPECT_FALSE(CreateFolderTree(FromChars("x/y/" + std::string(256, 'n') + "/z")));
    EXPECT_TRUE(fs::is_directory("x/y"));
    fs::current_path(previous);
}

TEST(CreateFolderTree, RefusesPathsOf264CharactersOrMore) {
    TempFolder temp;
    std::string path = temp.Path() + "/";
    // Fills the path to exactly 263 characters with one long name: a start of 21 characters gets
    // 242 more. The start must have at least 8 characters, or the name would pass the 255 bytes a
    // file system takes, and no more than 263, or the unsigned subtraction would wrap.
    path += std::string(263 - path.size(), 'n');
    ASSERT_EQ(path.size(), 263u);
    EXPECT_TRUE(CreateFolderTree(FromChars(path)));
    EXPECT_FALSE(CreateFolderTree(FromChars(path + "m")));
    EXPECT_FALSE(fs::exists(path + "m"));
}

TEST(CreateFolderTree, NewFoldersHaveNormalPermissions) {
    TempFolder temp;
    // Fixes the mask so that the result does not depend on the caller's shell: 0777 without the
    // bits of 022 is 0755. The old mask is put back right after the call.
    const mode_t old = umask(022);
    ASSERT_TRUE(CreateFolderTree(FromChars(temp.File("p/q"))));
    umask(old);
    struct stat info {};
    ASSERT_EQ(stat(temp.File("p/q").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST(PathHelpers, CopyAndAppendPathAndGetPathFolder) {
    struct Case {
        const wchar_t* path;
        const wchar_t* part;
        const wchar_t* appended;
        const wchar_t* folder;
    };
    // The joining separator is '/', even after a path written with '\', and is not doubled when
    // the path already ends in one. A null part leaves the path as it is. The folder of "/a" is
    // "/", where SplitPathAtSeparator gives an empty one.
    const Case cases[] = {
        {L"/a/b", L"c.txt", L"/a/b/c.txt", L"/a"},
        {L"/a/b/", L"c.txt", L"/a/b/c.txt", L"/a/b"},
        {L"C:\\x", L"y", L"C:\\x/y", L"C:"},
        {L"/a", nullptr, L"/a", L"/"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(CString(row.path).ToUtf8());
        wchar_t buffer[MAX_PATH] = {};
        CopyAndAppendPath(buffer, row.path, row.part);
        EXPECT_EQ(CString(buffer), CString(row.appended));
        wchar_t folder[MAX_PATH] = {};
        GetPathFolder(row.path, folder);
        EXPECT_EQ(CString(folder), CString(row.folder));
    }
    // Source and target may be the same buffer.
    wchar_t same[MAX_PATH] = L"/one/two";
    EXPECT_TRUE(GetPathFolder(same, same));
    EXPECT_EQ(CString(same), CString(L"/one"));
    wchar_t untouched[MAX_PATH] = L"kept";
    CopyAndAppendPath(untouched, nullptr, L"x");
    EXPECT_EQ(CString(untouched), CString(L"kept"));
    // MAX_PATH characters leave no room for the terminator. Such a path is refused as a whole, not
    // cut, and the buffer keeps its old text, as it does for a null path.
    const std::wstring tooLong(MAX_PATH, L'z');
    CopyAndAppendPath(untouched, tooLong.c_str(), nullptr);
    EXPECT_EQ(CString(untouched), CString(L"kept"));
}

// The caller owns each copy and releases it with delete[]. Null gives an allocated empty string
// and not a null pointer, so those two are released as well.
TEST(PathHelpers, DuplicatedStringsAreFreshCopiesAndNullGivesEmpty) {
    char* narrow = DuplicateNarrowString("abc");
    wchar_t* wide = DuplicateWideString(L"\u00E9t\u00E9");
    char* emptyNarrow = DuplicateNarrowString(nullptr);
    wchar_t* emptyWide = DuplicateWideString(nullptr);
    EXPECT_STREQ(narrow, "abc");
    EXPECT_STREQ(wide, L"\u00E9t\u00E9");
    EXPECT_STREQ(emptyNarrow, "");
    EXPECT_STREQ(emptyWide, L"");
    delete[] narrow;
    delete[] wide;
    delete[] emptyNarrow;
    delete[] emptyWide;
}

TEST(PathHelpers, GetFileTimeAndSizeOfFilesFoldersAndMissingPaths) {
    TempFolder temp;
    // The stream is a temporary and closes at the end of this statement, so the seven bytes are in
    // the file before its size is read.
    std::ofstream(temp.File("seven.bin"), std::ios::binary) << "1234567";
    FILETIME time{};
    ULONGLONG size = 0;
    ASSERT_TRUE(GetFileTimeAndSize(FromChars(temp.File("seven.bin")), &time, &size));
    EXPECT_EQ(size, 7u);
    // 100 ns units since 1601: any file written now is past 2020 (132223104000000000).
    const ULONGLONG ticks = (ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    EXPECT_GT(ticks, 132223104000000000ull);
    // Either result may be left out by passing null; the call then only tells whether the file is
    // there.
    EXPECT_TRUE(GetFileTimeAndSize(FromChars(temp.File("seven.bin")), nullptr, nullptr));
    EXPECT_FALSE(GetFileTimeAndSize(FromChars(temp.File("missing")), &time, &size));
    EXPECT_FALSE(GetFileTimeAndSize(FromChars(temp.Path()), &time, &size));
}

// --- Table ----------------------------------------------------------------------------------

int g_deleted = 0;
// Stands in for the table's release function and counts its calls, so that a test can tell when
// items are released.
void CountingDelete(int* item) {
    ++g_deleted;
    delete item;
}

TEST(Table, GrowsBy64WhenFullAndIgnoresNull) {
    Table<int> table;
    EXPECT_EQ(table.GetCapacity(), 32);
    int items[100] = {};
    table.Add(nullptr);
    EXPECT_EQ(table.GetCount(), 0);
    struct Step {
        int count;
        int capacity;
    };
    // 32 fit the first array; the 33rd grows it to 32 + 64 = 96, the 97th to 160.
    const Step steps[] = {{1, 32}, {32, 32}, {33, 96}, {96, 96}, {97, 160}};
    int added = 0;
    for (const Step& step : steps) {
        // The table is never emptied between steps, so the counts must rise: the step from 33 to
        // 96 adds 63 items.
        while (added < step.count)
            table.Add(&items[added++]);
        SCOPED_TRACE(step.count);
        EXPECT_EQ(table.GetCount(), step.count);
        EXPECT_EQ(table.GetCapacity(), step.capacity);
    }
    // Growing must keep the items and their order, so each index is compared after both
    // enlargements.
    for (int i = 0; i < added; ++i)
        ASSERT_EQ(table[i], &items[i]);
}

TEST(Table, AnOwningTableReleasesItsItemsOnRemoveAllAndWhenItGoes) {
    g_deleted = 0;
    {
        Table<int> table(true, CountingDelete);
        for (int i = 0; i < 40; ++i)
            table.Add(new int(i));
        // Forty items had already pushed the table past its first 32 places. RemoveAll releases
        // them and goes back to 32, but the table stays usable and still owns what is added later.
        table.RemoveAll();
        EXPECT_EQ(g_deleted, 40);
        EXPECT_EQ(table.GetCount(), 0);
        EXPECT_EQ(table.GetCapacity(), 32);
        EXPECT_TRUE(table.IsOwning());
        table.Add(new int(1));
        table.Add(new int(2));
    }
    // The two items added after RemoveAll are released when the table goes out of scope: 40 + 2 =
    // 42.
    EXPECT_EQ(g_deleted, 42);
    g_deleted = 0;
    {
        int kept = 5;
        // The first argument decides on ownership, not the presence of a release function. The
        // item is a local variable, so deleting it would be undefined behaviour.
        Table<int> borrowing(false, CountingDelete);
        borrowing.Add(&kept);
        borrowing.RemoveAll();
    }
    EXPECT_EQ(g_deleted, 0);
}

// The tables take over the duplicates, which is why no delete[] follows here. The copy of a null
// string is a real, empty string and counts as an item, unlike a null pointer, which Add ignores.
TEST(Table, StringTablesOwnTheirDuplicates) {
    CWideStringTable wide;
    wide.Add(DuplicateWideString(L"one"));
    wide.Add(DuplicateWideString(nullptr));
    CNarrowStringTable narrow;
    narrow.Add(DuplicateNarrowString("two"));
    ASSERT_EQ(wide.GetCount(), 2);
    EXPECT_STREQ(wide[0], L"one");
    EXPECT_STREQ(wide[1], L"");
    EXPECT_STREQ(narrow[0], "two");
}

} // namespace
