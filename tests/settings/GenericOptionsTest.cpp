/*
 * Checks how the generic option group loads, edits and saves its history of opened projects, and
 * how it settles on an output folder. A test puts raw values into the settings store through the
 * fixture, builds a CGenericOptions on kProductKey and compares its members. The constructor does
 * the loading, so a value has to be stored before the object is made. Most tests walk a table, and
 * SCOPED_TRACE names the row that failed.
 */
#include "settings/GenericOptions.h"

#include "tests/settings/SettingsFixture.h"

#include <filesystem>
#include <fstream>

namespace {

using GenericOptionsTest = SettingsTest;

// Copies the history into plain wide strings, so that one EXPECT_EQ compares the entries and their
// order.
std::vector<std::wstring> ListedEntries(const CGenericOptions& options) {
    std::vector<std::wstring> entries;
    for (const CString& entry : options.historyOpenedFiles)
        entries.push_back(entry.str());
    return entries;
}

// The stored text is split at semicolons and each part is trimmed of blanks and tabs. The first
// part left empty ends the list: "/p/a.rfpjx; ;/p/b.rfpjx" gives one entry, and the path after the
// gap is not loaded. Loading checks neither the extension nor the count, which is why "x" and a
// list of twelve come through.
TEST_F(GenericOptionsTest, LoadsTheHistoryUpToTheFirstBlankPart) {
    const struct {
        const char* what;
        std::wstring stored;
        std::vector<std::wstring> loaded;
    } cases[] = {
        {"two entries", L"/p/a.rfpjx;/p/b.rfpj", {L"/p/a.rfpjx", L"/p/b.rfpj"}},
        {"blanks trimmed", L"  /p/a.rfpjx \t; /p/b.rfpjx ", {L"/p/a.rfpjx", L"/p/b.rfpjx"}},
        {"a blank part stops", L"/p/a.rfpjx; ;/p/b.rfpjx", {L"/p/a.rfpjx"}},
        {"an empty part stops", L"/p/a.rfpjx;;/p/b.rfpjx", {L"/p/a.rfpjx"}},
        {"trailing separator", L"/p/a.rfpjx;", {L"/p/a.rfpjx"}},
        {"nothing is tested", L"video.mp4;x", {L"video.mp4", L"x"}},
        {"empty", L"", {}},
        {"twelve are all kept",
         L"/1.rfpjx;/2.rfpjx;/3.rfpjx;/4.rfpjx;/5.rfpjx;/6.rfpjx;/7.rfpjx;/8.rfpjx;/9.rfpjx;/"
         L"10.rfpjx;/11.rfpjx;/12.rfpjx",
         {L"/1.rfpjx", L"/2.rfpjx", L"/3.rfpjx", L"/4.rfpjx", L"/5.rfpjx", L"/6.rfpjx", L"/7.rfpjx",
          L"/8.rfpjx", L"/9.rfpjx", L"/10.rfpjx", L"/11.rfpjx", L"/12.rfpjx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreText(L"HistoryOpenedFiles", c.stored);
        const CGenericOptions options(kProductKey);
        EXPECT_EQ(ListedEntries(options), c.loaded);
    }
}

// An added path needs a folder part and a project extension in either case; anything else leaves
// the list as it was. Duplicates are matched with case, so Film and film are two entries. An
// addition to a full list drops one entry from the end: ten stay ten, and twelve stay twelve
// instead of being cut to ten.
TEST_F(GenericOptionsTest, AddsOnlyProjectPathsAndKeepsTheNewestFirst) {
    const struct {
        const char* what;
        std::vector<std::wstring> before;
        std::wstring added;
        std::vector<std::wstring> after;
    } cases[] = {
        {"capital extension", {}, L"/p/Film.RFPJX", {L"/p/Film.RFPJX"}},
        {"older extension", {L"/p/a.rfpjx"}, L"/p/b.rfpj", {L"/p/b.rfpj", L"/p/a.rfpjx"}},
        {"backslash path", {}, L"C:\\p\\a.rfpjx", {L"C:\\p\\a.rfpjx"}},
        {"case differs: both kept",
         {L"/p/Film.rfpjx"},
         L"/p/film.rfpjx",
         {L"/p/film.rfpjx", L"/p/Film.rfpjx"}},
        {"already listed: moved",
         {L"/a.rfpjx", L"/b.rfpjx", L"/c.rfpjx"},
         L"/c.rfpjx",
         {L"/c.rfpjx", L"/a.rfpjx", L"/b.rfpjx"}},
        {"bare name", {L"/a.rfpjx"}, L"b.rfpjx", {L"/a.rfpjx"}},
        {"ends in a separator", {}, L"/p/a.rfpjx/", {}},
        {"ends in a backslash", {}, L"C:\\p\\", {}},
        {"a video", {}, L"/p/clip.mp4", {}},
        {"empty", {}, L"", {}},
        {"eleventh drops the oldest",
         {L"/1.rfpjx", L"/2.rfpjx", L"/3.rfpjx", L"/4.rfpjx", L"/5.rfpjx", L"/6.rfpjx", L"/7.rfpjx",
          L"/8.rfpjx", L"/9.rfpjx", L"/10.rfpjx"},
         L"/11.rfpjx",
         {L"/11.rfpjx", L"/1.rfpjx", L"/2.rfpjx", L"/3.rfpjx", L"/4.rfpjx", L"/5.rfpjx",
          L"/6.rfpjx", L"/7.rfpjx", L"/8.rfpjx", L"/9.rfpjx"}},
        {"twelve stay twelve",
         {L"/1.rfpjx", L"/2.rfpjx", L"/3.rfpjx", L"/4.rfpjx", L"/5.rfpjx", L"/6.rfpjx", L"/7.rfpjx",
          L"/8.rfpjx", L"/9.rfpjx", L"/10.rfpjx", L"/11.rfpjx", L"/12.rfpjx"},
         L"/new.rfpjx",
         {L"/new.rfpjx", L"/1.rfpjx", L"/2.rfpjx", L"/3.rfpjx", L"/4.rfpjx", L"/5.rfpjx",
          L"/6.rfpjx", L"/7.rfpjx", L"/8.rfpjx", L"/9.rfpjx", L"/10.rfpjx", L"/11.rfpjx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGenericOptions options(kProductKey);
        // Fills the list directly, past both the loader and the adding rules, so that a row can
        // start from any list, even one longer than ten.
        options.historyOpenedFiles.assign(c.before.begin(), c.before.end());
        options.AddHistoryOpenedFile(c.added.c_str());
        EXPECT_EQ(ListedEntries(options), c.after);
    }
}

// Resetting this group changes neither the history nor the volume, so a reset placed between the
// edits and Save must not show in what is written.
TEST_F(GenericOptionsTest, SavesTheHistoryJoinedAndTheRestAsLoaded) {
    StoreDword(L"ApplicationVolume", 40);
    StoreDword(L"MediaSortType", 3);
    CGenericOptions options(kProductKey);
    EXPECT_EQ(options.applicationVolume, 40);
    EXPECT_EQ(options.mediaSortType, 3);
    options.AddHistoryOpenedFile(L"/p/a.rfpjx");
    options.AddHistoryOpenedFile(L"/p/b.rfpjx");
    options.ResetToDefaults();
    options.Save();
    // The path added last comes first in the joined text, the same order in which the loader reads
    // it back.
    EXPECT_EQ(ReadText(L"HistoryOpenedFiles"), L"/p/b.rfpjx;/p/a.rfpjx");
    DWORD volume = 0;
    ASSERT_TRUE(ReadDword(L"ApplicationVolume", volume));
    EXPECT_EQ(volume, 40u);
}

TEST_F(GenericOptionsTest, AnOutputFolderIsMadeWhenMissingElseTheDefaultIsTaken) {
    // A plain file stands where a folder would be needed: "file" is no directory, and "file/sub"
    // cannot be created below it.
    std::ofstream(folder.File("file")) << "x";
    const std::wstring defaultFolder = Path("home/Documents/Qor Systems/Kestra Reelforge/40");
    const struct {
        const char* what;
        std::wstring stored;
        std::wstring loaded;
        bool defaultMade;
    } cases[] = {
        {"missing folder is made", Path("out/a/b"), Path("out/a/b"), false},
        {"existing folder", Path("home"), Path("home"), false},
        {"below a file", Path("file/sub"), defaultFolder, false},
        {"a file", Path("file"), defaultFolder, false},
        {"relative", L"relative/out", defaultFolder, false},
        {"empty", L"", defaultFolder, false},
        {"missing value: the default, made", L"<none>", defaultFolder, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears a default folder left by an earlier row, so that the existence check below speaks
        // for this row alone.
        std::filesystem::remove_all(folder.File("home/Documents"));
        if (c.stored == L"<none>")
            RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
        else
            StoreText(L"OutputFolder", c.stored);
        const CGenericOptions options(kProductKey);
        EXPECT_EQ(options.outputFolder.str(), c.loaded);
        // An implication written as an or: the folder has to exist only in rows that expect the
        // default to be made.
        EXPECT_TRUE(std::filesystem::is_directory(WideToUtf8(options.outputFolder.str())) ||
                    !c.defaultMade);
        if (c.loaded == defaultFolder) {
            EXPECT_EQ(std::filesystem::exists(WideToUtf8(defaultFolder)), c.defaultMade)
                << "the default stands in without being made";
        }
    }
}

} // namespace
