/*
 * Checks the file, folder, colour and message box dialogs without a user. Each test queues an
 * answer, runs the dialog and then compares the returned button and the values read back from it.
 * An answer must be queued before the dialog it is meant for, and the fixture clears leftovers so
 * that tests do not feed each other. The filter conversion is tested directly, as it needs no
 * dialog.
 */
#include "platform/mfc/CommonDialogs.h"

#include "platform/mfc/MessageBox.h"
#include "platform/mfc/ModalAnswers.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/TestResources.h"

using namespace rf::mfc;

namespace {

class CommonDialogsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // An answer that an earlier test queued but did not use would otherwise be taken by the
        // first dialog of this one.
        test::ClearAnswers();
    }
};

} // namespace

TEST_F(CommonDialogsTest, BarSeparatedFiltersBecomeNamedPatternLists) {
    struct Case {
        const wchar_t* filter;
        std::vector<std::wstring> expected;
    };
    // Labels and patterns alternate between bars, and semicolons within a pattern turn into
    // spaces. The pattern is appended even if the label already shows it, as in the first row. The
    // closing bars may be missing, and an empty filter gives an empty list.
    const Case cases[] = {
        {L"All Projects (*.rfpjx)|*.rfpjx||", {L"All Projects (*.rfpjx) (*.rfpjx)"}},
        {L"Media|*.mp4;*.mov;*.wav|All files|*.*||",
         {L"Media (*.mp4 *.mov *.wav)", L"All files (*.*)"}},
        {L"Images|*.png", {L"Images (*.png)"}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.filter)));
        EXPECT_EQ(CFileDialog::QtFilters(c.filter), c.expected);
    }
}

TEST_F(CommonDialogsTest, ASavedNameWithoutExtensionGetsTheDefaultOne) {
    struct Case {
        const wchar_t* defaultExt;
        const wchar_t* chosen;
        const wchar_t* path;
    };
    // The default extension works with or without its leading dot. It is added only if the last
    // path component has none: "cut.old" stays as it is, while the dot in the folder "/work.d"
    // does not count. A null default adds nothing.
    const Case cases[] = {
        {L".rfpjx", L"/work/cut", L"/work/cut.rfpjx"},
        {L"rfpjx", L"/work/cut", L"/work/cut.rfpjx"},
        {L"rfpjx", L"/work/cut.old", L"/work/cut.old"},
        {L"rfpjx", L"/work.d/cut", L"/work.d/cut.rfpjx"},
        {nullptr, L"/work/cut", L"/work/cut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.chosen)));
        CFileDialog dialog(FALSE, c.defaultExt, nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                           L"All Projects (*.rfpjx)|*.rfpjx||");
        test::AnswerNextFileDialog({c.chosen});
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.GetPathName(), c.path);
    }
}

TEST_F(CommonDialogsTest, AMultipleSelectionIsWalkedPathByPath) {
    const std::vector<std::wstring> chosen{L"/clips/a.mp4", L"/clips/b c.mov", L"/other/d.wav"};
    CFileDialog multi(TRUE, nullptr, L"*.*", OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
    test::AnswerNextFileDialog(chosen);
    ASSERT_EQ(multi.DoModal(), IDOK);
    std::vector<std::wstring> walked;
    // GetNextPathName moves pos on and sets it to null after the last path, which ends the loop.
    for (POSITION pos = multi.GetStartPosition(); pos;)
        walked.push_back(multi.GetNextPathName(pos).str());
    EXPECT_EQ(walked, chosen);
    // With several files chosen, the getters for a single name, extension and folder describe the
    // first one.
    EXPECT_EQ(multi.GetFileName(), L"a.mp4");
    EXPECT_EQ(multi.GetFileExt(), L"mp4");
    EXPECT_EQ(multi.GetFolderPath(), L"/clips");

    CFileDialog single(TRUE);
    // The same three paths are offered, but without OFN_ALLOWMULTISELECT only the first is kept,
    // so pos is null after one step.
    test::AnswerNextFileDialog(chosen);
    ASSERT_EQ(single.DoModal(), IDOK);
    POSITION pos = single.GetStartPosition();
    EXPECT_EQ(single.GetNextPathName(pos), L"/clips/a.mp4");
    EXPECT_EQ(pos, nullptr);
}

TEST_F(CommonDialogsTest, CancelledDialogsReturnCancelAndNoPath) {
    CFileDialog file(TRUE);
    // An empty list of paths stands for the user cancelling.
    test::AnswerNextFileDialog({});
    EXPECT_EQ(file.DoModal(), IDCANCEL);
    EXPECT_EQ(file.GetPathName(), L"");
    EXPECT_EQ(file.GetStartPosition(), nullptr);

    CFolderPickerDialog folder(L"/media");
    // The folder picker takes its answers from the same call as the file dialogs.
    test::AnswerNextFileDialog({});
    EXPECT_EQ(folder.DoModal(), IDCANCEL);
    test::AnswerNextFileDialog({L"/media/export"});
    EXPECT_EQ(folder.DoModal(), IDOK);
    EXPECT_EQ(folder.GetFolderPath(), L"/media/export");

    CColorDialog colour(RGB(10, 20, 30));
    test::AnswerNextColorDialog(std::nullopt);
    EXPECT_EQ(colour.DoModal(), IDCANCEL);
    // Cancelling leaves the colour given to the constructor in place.
    EXPECT_EQ(colour.GetColor(), RGB(10, 20, 30));
    test::AnswerNextColorDialog(RGB(200, 0, 100));
    EXPECT_EQ(colour.DoModal(), IDOK);
    EXPECT_EQ(colour.GetColor(), RGB(200, 0, 100));
}

TEST_F(CommonDialogsTest, TheFolderBrowserGivesTheChosenFolderNameEvenOutsideAscii) {
    // Covers plain ASCII, accented letters, characters above the Latin range and one beyond the
    // 16-bit range, which needs two units where wchar_t is 16 bits wide.
    const std::wstring names[] = {L"export", L"Vid\u00e9os d'\u00e9t\u00e9", L"\u6620\u50cf",
                                  L"clips \U0001F3AC"};
    for (const std::wstring& name : names) {
        SCOPED_TRACE(testing::PrintToString(name));
        // Starts with a placeholder, so a call that never writes the name cannot pass.
        wchar_t display[MAX_PATH] = L"?";
        BROWSEINFOW info{};
        info.pszDisplayName = display;
        test::AnswerNextFileDialog({L"/media/" + name});
        PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
        ASSERT_NE(item, nullptr);
        wchar_t path[MAX_PATH] = L"";
        EXPECT_TRUE(SHGetPathFromIDListW(item, path));
        // The caller owns the returned item list, so it is freed here, after the path has been
        // read from it.
        ILFree(item);
        EXPECT_EQ(std::wstring(display), name);
        EXPECT_EQ(std::wstring(path), L"/media/" + name);
    }
}

TEST_F(CommonDialogsTest, AScriptedMessageBoxAnswersAndRecordsTheQuestion) {
    LoadTestResources();
    test::AnswerNextMessageBox(IDNO);
    EXPECT_EQ(MessageBox(nullptr, L"Replace the clip?", L"", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_NE(test::LastMessageBox(), nullptr);
    EXPECT_EQ(test::LastMessageBox()->text, L"Replace the clip?");
    EXPECT_EQ(test::LastMessageBox()->type, MB_YESNO | MB_ICONQUESTION);

    test::AnswerNextMessageBox(IDOK);
    // This overload takes a string resource id, so the test resources must already be loaded; the
    // recorded text is the string found under 61000.
    EXPECT_EQ(AfxMessageBox(61000u, MB_ICONWARNING), IDOK);
    EXPECT_EQ(test::LastMessageBox()->text, L"Untitled");
    EXPECT_EQ(test::LastMessageBox()->type, MB_ICONWARNING);
}
