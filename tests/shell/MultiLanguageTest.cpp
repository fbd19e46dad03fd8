/*
 * Tests the lookup of interface texts in ini files and the filling of their printf-style
 * placeholders. A module joins a folder and a file name into one path, and a lookup by section and
 * key falls back to the caller's default when it finds nothing there. The lookups run against text
 * given in the test, against the build's English file or against no file at all. The module that
 * the application shares is global state, so the test that replaces it resets it before it ends.
 */
#include "shell/MultiLanguage.h"

#include "platform/win/Paths.h"
#include "tests/settings/LanguageFile.h"

#include <gtest/gtest.h>

namespace {

// A file name alone is not enough: while the folder is empty the path stays empty too, and a
// lookup returns the caller's default.
TEST(MultiLanguage, StartsWithTheEnglishFileNameAndNoPath) {
    const CMultiLanguage language;
    EXPECT_EQ(language.GetLanguagesFolder(), CString());
    EXPECT_EQ(language.GetLanguageCode(), CString(L"en"));
    EXPECT_EQ(language.GetFileName(), CString(L"1English.ini"));
    EXPECT_EQ(language.GetFilePath(), CString());
    EXPECT_EQ(language.GetString(L"Common", L"IDS_X", L"Default"), CString(L"Default"));
}

TEST(MultiLanguage, TheProgramTextFileLiesInLanguagesBesideTheProgram) {
    CMultiLanguage language;
    // Asserted, not just expected, because both paths below are built on the resolved folder.
    ASSERT_TRUE(language.ResolveLanguagesFolder());
    const CString folder = CString(GetProgramFolder().c_str()) + L"/Languages";
    EXPECT_EQ(language.GetLanguagesFolder(), folder);
    EXPECT_EQ(language.GetFilePath(), folder + L"/1English.ini");
    // Changes the file name only. The folder and the code "en" stay, so the path goes from
    // <folder>/1English.ini to <folder>/reelforge.ini.
    language.UseProgramTextFile();
    EXPECT_EQ(language.GetLanguageCode(), CString(L"en"));
    EXPECT_EQ(language.GetFileName(), CString(L"reelforge.ini"));
    EXPECT_EQ(language.GetFilePath(), folder + L"/reelforge.ini");
}

// The path is a plain join, so an empty folder yields "" + "/" + "reelforge.ini", which points at
// the root of the file system. The lookup counts on finding no IDS_X there.
TEST(MultiLanguage, UseProgramTextFileWithoutAFolderGivesASeparatorAndTheName) {
    CMultiLanguage language;
    language.UseProgramTextFile();
    EXPECT_EQ(language.GetFilePath(), CString(L"/reelforge.ini"));
    EXPECT_EQ(language.GetString(L"Common", L"IDS_X", L"Default"), CString(L"Default"));
}

TEST(MultiLanguage, LookupsFollowTheIniReader) {
    // Longer than a lookup returns: of these 600 characters the first 511 come back and the other
    // 89 are dropped.
    const std::string longText(600, 'x');
    // The text starts with a UTF-8 byte order mark. If the reader took it as part of the first
    // line, [Common] would not be recognised and its keys would all give the default. A hex escape
    // runs on while hex digits follow, so "\x89tape" works only because 't' is not one.
    const TestLanguageFile file("\xEF\xBB\xBF[Common]\n"
                                "IDS_PRESENT=Localised\n"
                                "IDS_EMPTY=\n"
                                "IDS_LONG=" +
                                longText +
                                "\n"
                                "IDS_UNICODE=\xC3\x89tape %d/%d\n"
                                "[OptionTiming]\n"
                                "IDS_RANGE=Please enter a number between %d and %d\n");
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        std::wstring expected;
    };
    // A key counts only within its own section: IDS_PRESENT is in Common, so asking for it in
    // Missing gives the default. The %d marks come back as they are, since a lookup fills no
    // placeholders.
    const Case cases[] = {
        {L"Common", L"IDS_PRESENT", L"Localised"},
        {L"common", L"ids_present", L"Localised"}, // names compare without case
        {L"Common", L"IDS_EMPTY", L""},            // present but empty: not the default
        {L"Common", L"IDS_LONG", std::wstring(511, L'x')},
        {L"Common", L"IDS_UNICODE", L"\u00C9tape %d/%d"},
        {L"Common", L"IDS_MISSING", L"Default"},
        {L"Missing", L"IDS_PRESENT", L"Default"},
        {L"OptionTiming", L"IDS_RANGE", L"Please enter a number between %d and %d"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message()
                     << "[" << CString(row.section).ToUtf8() << "] " << CString(row.key).ToUtf8());
        EXPECT_EQ(file.Module()->GetString(row.section, row.key, L"Default"),
                  CString(row.expected.c_str()));
    }
}

TEST(MultiLanguage, AMissingFileGivesEveryDefault) {
    CMultiLanguage language;
    language.UseTextFile(L"/nonexistent/Languages/reelforge.ini");
    EXPECT_EQ(language.GetString(L"Common", L"IDS_DOCUMENT_DEFAULT_NAME", L"Untitled"),
              CString(L"Untitled"));
    EXPECT_EQ(language.GetString(L"Common", L"IDS_EMPTY_DEFAULT", L""), CString());
}

// The English file the build puts in the program folder holds what the code falls back to.
TEST(MultiLanguage, TheShippedEnglishFileHoldsTheEnglishTexts) {
    CMultiLanguage language;
    // The macro must expand to a narrow string literal, because the compiler joins it to the
    // literal after it.
    language.UseTextFile(CString(RF_TEST_PROGRAM_DIR "/Languages/reelforge.ini"));
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* english;
    };
    const Case cases[] = {
        {L"Common", L"IDS_DOCUMENT_DEFAULT_NAME", L"Untitled"},
        {L"TrackViewer", L"IDS_TRACK_NAME", L"Track"},
        {L"MediaElement", L"IDS_MEDIA_ELEMENT_DURATION", L"Duration:"},
        {L"MediaInfo", L"IDS_MEDIA_INFO_DECODING_MEDIA", L"Decoding media file %s..."},
        {L"Deserialization", L"IDS_LOAD_PROJECT_LAYOUT_START", L"Loading document layout..."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(CString(row.key).ToUtf8());
        // The default is a text that no row expects. With the English text as default, a key
        // absent from the file would still pass.
        EXPECT_EQ(language.GetString(row.section, row.key, L"(absent)"), CString(row.english));
    }
}

TEST(MultiLanguage, TheApplicationModuleCanBeReplaced) {
    const TestLanguageFile file("[Common]\nIDS_X=Localised\n");
    // From here on the getter hands out this very module, not a copy, as the comparison of the two
    // pointers shows.
    SetMultiLanguage(file.Module());
    EXPECT_EQ(GetMultiLanguage(), file.Module());
    EXPECT_EQ(GetMultiLanguage()->GetString(L"Common", L"IDS_X", L"x"), CString(L"Localised"));
    // Null drops the replacement, and the next call of the getter supplies a module of its own.
    // That one is already set to reelforge.ini, whereas a newly constructed CMultiLanguage names
    // 1English.ini. The reset also keeps the test's texts from reaching later tests in the same
    // process.
    SetMultiLanguage(nullptr);
    const auto fresh = GetMultiLanguage();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, file.Module());
    EXPECT_EQ(fresh->GetFileName(), CString(L"reelforge.ini"));
    EXPECT_EQ(fresh, GetMultiLanguage()) << "one module, handed out again";
}

TEST(FillTextPlaceholders, ReplacesPlaceholdersInOrderAndKeepsTheRestLiteral) {
    struct Case {
        const wchar_t* text;
        std::vector<CString> values;
        const wchar_t* expected;
    };
    // Values are used up from left to right, one for each placeholder that is recognised. Length,
    // width and precision are skipped, not applied: "%5.1f" with "9.9" gives "9.9" without
    // padding. "%n" and "%I" stay in the text and use no value, so in "%n%p" the single value goes
    // to "%p". "%%" becomes "%", a lone "%" at the end stays, and surplus values are dropped.
    const Case cases[] = {
        {L"Decoding media file %s...", {L"/a/b.mp4"}, L"Decoding media file /a/b.mp4..."},
        {L"Please enter a number between %d and %d",
         {L"1", L"60"},
         L"Please enter a number between 1 and 60"},
        {L"Between %.2f and %5.1f", {L"0.10", L"9.9"}, L"Between 0.10 and 9.9"},
        {L"%ls and %u and %I", {L"a", L"7"}, L"a and 7 and %I"},
        {L"100%", {}, L"100%"},
        {L"50%% done", {}, L"50% done"},
        {L"%n%p", {L"x"}, L"%nx"},         // %n is never a conversion here
        {L"%s %s", {L"only"}, L"only %s"}, // missing values keep their placeholder
        {L"no placeholder", {L"dropped"}, L"no placeholder"},
        {L"%s", {L"%d%s%n"}, L"%d%s%n"}, // values are not scanned again
        {L"trailing %", {L"x"}, L"trailing %"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(CString(row.text).ToUtf8());
        EXPECT_EQ(FillTextPlaceholders(row.text, row.values), CString(row.expected));
    }
}

} // namespace
