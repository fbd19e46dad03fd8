/*
 * Checks how a toolkit language module is found, recorded and put to use, with small INI files
 * written into a temporary folder. A scan fills the manager's map from language identifier to path
 * and table code and moves the current language, but leaves the toolkit's texts as they were; a
 * load, by code or by path, is the step that hands texts over. Those texts are shared by the whole
 * process, so the fixture's destructor and the manager's own both bring back English, and a test
 * may begin by expecting the built-in labels.
 */
#include "app/CodejockLanguageManger.h"

#include "platform/mfc/MessageBox.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/ToolkitTexts.h"
#include "platform/win/Paths.h"
#include "tests/platform/win/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

class ToolkitLanguageTest : public ::testing::Test {
protected:
    // An empty set of texts means the built-in English ones. Resetting in the destructor also
    // covers a test that an ASSERT ends early.
    ~ToolkitLanguageTest() override { rf::mfc::SetToolkitTexts({}); }

    // A toolkit resource module of that language with the given [Texts] lines.
    CString Write(const std::string& name, const std::string& langId,
                  const std::string& texts = "") {
        // The stream closes as the function returns, so the file is complete before a caller scans
        // it. Writing the same name again replaces the earlier contents, which the test of the
        // identifier spellings relies on.
        std::ofstream out(m_folder.File(name));
        out << "[Toolkit]\nLangID=" << langId << "\n[Texts]\n" << texts;
        return Path(name);
    }
    CString Path(const std::string& name) const { return CString(m_folder.File(name).c_str()); }

    TempFolder m_folder;
};

} // namespace

TEST(ToolkitLanguageTable, CodesAndIdentifiersInTableOrder) {
    const struct {
        int code;
        LANGID id;
    } rows[] = {{35202, 0x0804}, {35203, 0x0404}, {35208, 0x0409},
                {35211, 0x040C}, {35212, 0x0407}, {35217, 0x0411}};
    // The loop indexes both tables with i, so unequal sizes must stop the test here.
    ASSERT_EQ(ToolkitLanguageTable.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(ToolkitLanguageTable[i].languageCode, rows[i].code);
        EXPECT_EQ(ToolkitLanguageTable[i].languageId, rows[i].id);
        EXPECT_EQ(ToolkitLanguageIdOfCode(rows[i].code), rows[i].id);
        EXPECT_EQ(ToolkitLanguageCodeOfId(rows[i].id), rows[i].code);
    }
    // A miss gives 0 in both directions, and 0 itself is a miss, so the two lookups can be chained
    // without a check between them.
    EXPECT_EQ(ToolkitLanguageIdOfCode(0), 0);
    EXPECT_EQ(ToolkitLanguageIdOfCode(35209), 0);
    EXPECT_EQ(ToolkitLanguageCodeOfId(0x0412), 0); // Korean is not in the table
    EXPECT_EQ(ToolkitLanguageCodeOfId(0), 0);
}

TEST_F(ToolkitLanguageTest, NoModuleFileLeavesEverythingEmpty) {
    CCodejockLanguageManger manager;
    // A pattern that matches nothing still counts as a successful scan; it is the empty map that
    // tells that no module was found.
    EXPECT_TRUE(manager.ScanResourceModules(Path("XTPResource.ini")));
    EXPECT_TRUE(manager.GetModules().empty());
    EXPECT_EQ(manager.GetCurrentLanguage(), 0);
    // What the frame's creation then asks for: the code of language 0, which loads nothing.
    EXPECT_FALSE(manager.LoadLanguageCode(ToolkitLanguageCodeOfId(manager.GetCurrentLanguage())));
    EXPECT_EQ(manager.GetModule(), nullptr);
    EXPECT_EQ(rf::mfc::ToolkitText(rf::mfc::kToolkitTextYes), L"&Yes");
}

TEST_F(ToolkitLanguageTest, ScanRecordsTheModuleByItsLanguage) {
    const CString german = Write("XTPResource.ini", "0x0407", "Yes=&Ja\n");
    CCodejockLanguageManger manager;
    manager.ScanResourceModules(german);
    ASSERT_EQ(manager.GetModules().size(), 1u);
    const auto& entry = manager.GetModules().at(0x0407);
    EXPECT_EQ(entry.languageCode, 35212);
    EXPECT_EQ(entry.path, german);
    EXPECT_EQ(manager.GetCurrentLanguage(), 0x0407);
    // Scanning loads nothing into the toolkit.
    EXPECT_EQ(manager.GetModule(), nullptr);
    EXPECT_EQ(rf::mfc::ToolkitText(rf::mfc::kToolkitTextYes), L"&Yes");
}

TEST_F(ToolkitLanguageTest, ALanguageOutsideTheTableIsRecordedWithCodeZero) {
    CCodejockLanguageManger manager;
    // 0x0412 is 4 * 256 + 18 = 1042, so the decimal spelling ends up under the same key.
    manager.ScanResourceModules(Write("XTPResource.ini", "1042")); // Korean, 0x0412
    ASSERT_EQ(manager.GetModules().count(0x0412), 1u);
    EXPECT_EQ(manager.GetModules().at(0x0412).languageCode, 0);
    EXPECT_EQ(manager.GetCurrentLanguage(), 0x0412);
    // The frame asks for code 0, which maps to no language: nothing is loaded.
    EXPECT_FALSE(manager.LoadLanguageCode(ToolkitLanguageCodeOfId(manager.GetCurrentLanguage())));
    EXPECT_EQ(manager.GetModule(), nullptr);
}

TEST_F(ToolkitLanguageTest, ALaterFileOfTheSameLanguageReplacesTheEarlier) {
    const CString first = Write("a_XTPResource.ini", "0x040C");
    const CString second = Write("b_XTPResource.ini", "1036"); // French again, in decimal
    const CString japanese = Write("c_XTPResource.ini", "0x0411");
    Write("d_XTPResource.ini", "0"); // a neutral language is not recorded
    Write("e_XTPResource.ini", "nonsense");
    std::filesystem::create_directories(m_folder.File("f_XTPResource.ini"));
    Write("XTPResource.txt", "0x0407"); // does not match
    CCodejockLanguageManger manager;
    // Files a and b share 0x040C, d and e give no language, and f is a folder, so two entries
    // remain. The expected paths rest on the matches being taken in name order, with c the last
    // one recorded.
    EXPECT_TRUE(manager.ScanResourceModules(Path("*_XTPResource.ini")));
    ASSERT_EQ(manager.GetModules().size(), 2u);
    EXPECT_EQ(manager.GetModules().at(0x040C).path, second);
    EXPECT_EQ(manager.GetModules().at(0x040C).languageCode, 35211);
    EXPECT_EQ(manager.GetModules().at(0x0411).path, japanese);
    // The current language is the one found last.
    EXPECT_EQ(manager.GetCurrentLanguage(), 0x0411);
    // A new scan starts from an empty map.
    manager.ScanResourceModules(first);
    ASSERT_EQ(manager.GetModules().size(), 1u);
    EXPECT_EQ(manager.GetModules().at(0x040C).path, first);
}

TEST_F(ToolkitLanguageTest, LoadHandsTheTextsToTheToolkitAndAFailedLoadHandsNone) {
    const CString german =
        Write("XTPResource.ini", "0x0407", "Yes=&Ja\nNo=&Nein\nCancel=Abbrechen\nBogus=x\n");
    CCodejockLanguageManger manager;
    manager.ScanResourceModules(german);
    // Loading by code needs a scan first: 35212 stands for 0x0407, and the path comes from the
    // entry recorded for it.
    ASSERT_TRUE(manager.LoadLanguageCode(35212));
    EXPECT_EQ(manager.GetCurrentLanguage(), 0x0407);
    ASSERT_NE(manager.GetModule(), nullptr);
    EXPECT_EQ(CCodejockLanguageManger::GetModuleLanguage(manager.GetModule()), 0x0407);
    EXPECT_EQ(rf::mfc::ToolkitText(rf::mfc::kToolkitTextYes), L"&Ja");
    EXPECT_EQ(rf::mfc::ToolkitText(rf::mfc::kToolkitTextCancel), L"Abbrechen");
    // A text the module lacks stays English.
    EXPECT_EQ(rf::mfc::ToolkitText(rf::mfc::kToolkitTextOk), L"OK");

    // The box shows the module's labels.
    rf::mfc::test::AnswerNextMessageBox(IDNO);
    EXPECT_EQ(MessageBox(nullptr, L"Save?", L"Reelforge", MB_YESNOCANCEL), IDNO);
    const auto* shown = rf::mfc::test::LastMessageBox();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->buttons, (std::vector<std::wstring>{L"&Ja", L"&Nein", L"Abbrechen"}));

    // A failed load unloads the module: English again, language 0.
    EXPECT_FALSE(manager.LoadResourceModule(Path("missing.ini")));
    EXPECT_EQ(manager.GetCurrentLanguage(), 0);
    EXPECT_EQ(manager.GetModule(), nullptr);
    EXPECT_EQ(rf::mfc::ToolkitText(rf::mfc::kToolkitTextYes), L"&Yes");
    // An unknown code changes nothing.
    EXPECT_FALSE(manager.LoadLanguageCode(35203));
}

TEST_F(ToolkitLanguageTest, DestroyingTheManagerReturnsTheToolkitToEnglish) {
    const CString japanese = Write("XTPResource.ini", "0x0411", "OK=JP-OK\n");
    {
        // The inner scope ends the manager while the fixture is still alive, so the English label
        // read after it is the work of the manager's destructor, not of the fixture's.
        CCodejockLanguageManger manager;
        ASSERT_TRUE(manager.LoadResourceModule(japanese));
        EXPECT_EQ(rf::mfc::ToolkitText(rf::mfc::kToolkitTextOk), L"JP-OK");
    }
    EXPECT_EQ(rf::mfc::ToolkitText(rf::mfc::kToolkitTextOk), L"OK");
    EXPECT_EQ(CCodejockLanguageManger::GetModuleLanguage(nullptr), 0);
}

TEST_F(ToolkitLanguageTest, TheShippedEnglishModuleLoads) {
    CCodejockLanguageManger manager;
    manager.ScanResourceModules(CString(RF_TEST_PROGRAM_DIR "/Languages/XTPResource.ini"));
    ASSERT_EQ(manager.GetModules().count(0x0409), 1u);
    EXPECT_EQ(manager.GetModules().at(0x0409).languageCode, 35208);
    ASSERT_TRUE(manager.LoadLanguageCode(35208));
    // The loop below would pass for an empty module as well, since a missing text falls back to
    // English; the equal counts show that the module brings a text for as many keys as the toolkit
    // has.
    EXPECT_EQ(manager.GetModule()->texts.size(), rf::mfc::ToolkitTextKeys().size());
    for (const rf::mfc::ToolkitTextKey& key : rf::mfc::ToolkitTextKeys())
        EXPECT_EQ(rf::mfc::ToolkitText(key.key), key.english) << CString(key.key).ToUtf8();
}

TEST_F(ToolkitLanguageTest, TheDefaultScanLooksInTheProgramsLanguagesFolder) {
    CCodejockLanguageManger byDefault, byPath;
    // Both managers read the same folder, so the comparison holds whether or not a module is
    // installed there.
    EXPECT_TRUE(byDefault.ScanDefault());
    byPath.ScanResourceModules(CString(GetProgramFolder()) + L"/Languages/XTPResource.ini");
    ASSERT_EQ(byDefault.GetModules().size(), byPath.GetModules().size());
    for (const auto& [language, entry] : byPath.GetModules())
        EXPECT_EQ(byDefault.GetModules().at(language).path, entry.path);
    EXPECT_EQ(byDefault.GetCurrentLanguage(), byPath.GetCurrentLanguage());
}

TEST_F(ToolkitLanguageTest, LanguageIdentifiersAreDecimalOrHexadecimal) {
    // A leading zero does not mean octal: 0407 is four hundred and seven. A value past 16 bits,
    // such as 65536, gives 0 instead of wrapping, and one stray character spoils the whole number.
    const struct {
        const char* text;
        LANGID id;
    } cases[] = {{"1031", 0x0407}, {"0x0407", 0x0407}, {"0X40c", 0x040C}, {" 1041 ", 0x0411},
                 {"0407", 407},    {"-1031", 0},       {"0x", 0},         {"65536", 0},
                 {"0x10000", 0},   {"12ab", 0},        {"", 0},           {"de-DE", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::unique_ptr<ToolkitResourceModule> module =
            LoadToolkitResourceModule(Write("XTPResource.ini", c.text));
        // An identifier that cannot be read still yields a module, with language 0; null is kept
        // for a file that is not there.
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->language, c.id);
    }
    EXPECT_EQ(LoadToolkitResourceModule(Path("absent.ini")), nullptr);
}
