/*
 * Drives the General page of the option dialog through its controls and checks what it shows,
 * refuses and stores. Tests that need other stored values or another encoder list set them up and
 * restart the application before opening the page, because both are taken in at the start. Message
 * boxes and folder dialogs are modal, so their answers are queued before the action that brings
 * them up. Edits stay on the page until ApplyToOptions, and its result tells whether they were
 * accepted.
 */
#include "tests/recorder/OptionDialogFixture.h"

namespace {

using recorder::CGeneralSettingDlg;

constexpr wchar_t kEqualFolders[] =
    L"Output directory cannot be the same as the temporary storage folder. Please select another "
    L"output directory.";

class GeneralSettingDlgTest : public OptionDialogTest {
protected:
    CGeneralSettingDlg& Page() { return dialog->GeneralPage(); }
    // Starts the application again over values stored now.
    void Restart(const std::function<void()>& store) {
        // Values are stored while no application runs, so that the new one loads them. The wait at
        // the end makes sure the encoder list is complete before a test opens the page.
        StopApplication();
        store();
        StartApplication();
        app->GetOptions()->WaitForEncoderWorker();
    }
    // Answers every message box that comes with OK and counts them.
    void CountMessageBoxes(int upTo, int& count, std::wstring* text = nullptr) {
        // One queued answer serves one box. Answers left over stay queued, so a test that asks for
        // more than it uses has to clear them. The counter and text are written later, when a box
        // appears, and must outlive this call.
        for (int i = 0; i < upTo; ++i)
            Answer([&count, text](HWND box) {
                ++count;
                if (text)
                    *text = TextOf(*CWnd::FromHandle(box)->GetDlgItem(1056)).GetString();
                ::SendMessage(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            });
    }
    static CString Wide(const std::string& path) { return CString(Utf8ToWide(path).c_str()); }
    // Taking a pointer to the getter lets one helper read each whole-number setting. A -1 means
    // that the group was never reached.
    int StoredInt(int (recorder::CGeneralOptions::*get)() const) {
        int value = -1;
        With<recorder::CGeneralOptions>(&recorder::COptions::GetGeneralOptions,
                                        [&](recorder::CGeneralOptions& g) { value = (g.*get)(); });
        return value;
    }
};

TEST_F(GeneralSettingDlgTest, OpensWithTheStoredValuesAndTexts) {
    Open();
    EXPECT_EQ(TextOf(Page().OutputField()), Wide(Output()));
    EXPECT_EQ(TextOf(Page().TempField()), Wide(Temp()));
    EXPECT_TRUE(Page().ScreensaverBox().IsChecked());
    EXPECT_TRUE(Page().PromptBox().IsChecked());
    EXPECT_EQ(TextOf(Page().ScreensaverBox()), CString(L"Disable screensaver during recording"));
    EXPECT_EQ(Page().OutputLabel().GetText(), CString(L"Output Directory:"));
    EXPECT_EQ(TextOf(Page().OutputBrowseButton()), CString(L"..."));
    EXPECT_EQ(TextOf(Page().HardwareGroup()), CString(L"Hardware Acceleration"));
}

TEST_F(GeneralSettingDlgTest, EqualStoredFoldersWarnOnceWhileThePageOpens) {
    const std::string same = mounts.Disk() + "/same";
    // On a Linux disk these are two separate folders, and both are made so that the stored paths
    // stand. The page ignores letter case when it compares them and still warns.
    const std::string upper = mounts.Disk() + "/SAME";
    std::filesystem::create_directories(same);
    std::filesystem::create_directories(upper);
    Restart([&] {
        StoreText(L"ScreenCaptureOutputFolder", Utf8ToWide(same));
        StoreText(L"ScreenCaptureTempFolder", Utf8ToWide(upper));
    });
    int count = 0;
    std::wstring text;
    // Two answers are queued although one box is expected. A second warning would then be counted
    // and fail the test instead of leaving it waiting.
    CountMessageBoxes(2, count, &text);
    Open();
    rf::mfc::test::ClearAnswers();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(text, kEqualFolders);
    EXPECT_EQ(TextOf(Page().TempField()), Wide(upper)) << "the stored value";
    EXPECT_EQ(TextOf(Page().OutputField()), Wide(same));
}

TEST_F(GeneralSettingDlgTest, TypingTheOtherFolderWarnsAndPutsTheStoredOneBack) {
    const std::string numbered = mounts.Disk() + "/scratch12";
    std::filesystem::create_directories(numbered);
    Restart([&] { StoreText(L"ScreenCaptureTempFolder", Utf8ToWide(numbered)); });
    Open();
    int count = 0;
    CountMessageBoxes(1, count);
    CRFNumberEdit& field = Page().OutputField();
    // Setting the text already runs the comparison: scratch1 is one character short of scratch12,
    // so nothing is said yet.
    field.SetWindowText(Wide(mounts.Disk() + "/scratch1"));
    EXPECT_EQ(count, 0) << "not the same yet";
    field.SetFocus();
    field.SetSel(TextOf(field).GetLength(), TextOf(field).GetLength());
    // The last character is a digit because the field accepts no typed letters. It completes
    // scratch12, the page warns, and the output folder from the settings replaces the text.
    Type(L"2");
    EXPECT_EQ(count, 1) << WideToUtf8(TextOf(field).GetString());
    EXPECT_EQ(TextOf(field), Wide(Output()));
    // Letters and the colon are not typed into a folder field.
    field.SetSel(TextOf(field).GetLength(), TextOf(field).GetLength());
    Type(L"C:");
    EXPECT_EQ(TextOf(field), Wide(Output()));
}

TEST_F(GeneralSettingDlgTest, TheBrowserOpensAtTheFieldsFolderAndSetsTheChosenOne) {
    Open();
    const struct {
        std::string field;
        std::string start;
    } cases[] = {{Output() + "/", Output()}, {"/", "/"}, {Output(), Output()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Page().OutputField().SetWindowText(Wide(c.field));
        // An empty answer stands for cancelling, after which the field keeps its text, trailing
        // slash included.
        rf::mfc::test::AnswerNextFileDialog({});
        Click(Page().OutputBrowseButton());
        ASSERT_NE(rf::mfc::test::LastFileDialog(), nullptr);
        EXPECT_EQ(rf::mfc::test::LastFileDialog()->initialFolder, Utf8ToWide(c.start));
        EXPECT_EQ(rf::mfc::test::LastFileDialog()->title, L"Select Folder");
        EXPECT_EQ(TextOf(Page().OutputField()), Wide(c.field)) << "cancelled";
    }
    EXPECT_EQ(rf::mfc::test::LastFileDialog()->flags, DWORD(0x51));
    // A folder without a path that fits leaves OK disabled: nothing is chosen.
    Page().OutputField().SetWindowText(Wide(Output()));
    // With the slash this path has 301 characters, more than the 260 of MAX_PATH.
    rf::mfc::test::AnswerNextFileDialog({L"/" + std::wstring(300, L'd')});
    Click(Page().OutputBrowseButton());
    EXPECT_EQ(TextOf(Page().OutputField()), Wide(Output()));
    const std::string chosen = mounts.Disk() + "/chosen";
    rf::mfc::test::AnswerNextFileDialog({Utf8ToWide(chosen)});
    // Enter on the focused browse button opens the dialog just as a click does. The chosen folder
    // was never created, so the page takes the path without needing it to exist.
    Page().TempBrowseButton().SetFocus();
    Key(VK_RETURN);
    EXPECT_EQ(TextOf(Page().TempField()), Wide(chosen));
    EXPECT_EQ(rf::mfc::test::LastFileDialog()->initialFolder, Utf8ToWide(Temp()));
}

TEST_F(GeneralSettingDlgTest, TheLaterEncoderOfTheStoredKindIsSelected) {
    engine.Answer(true, {{2, L"First two"}, {3, L"Three"}, {2, L"Second two"}});
    Restart([&] {
        StoreDword(L"ScreenCaptureGPUType", 2);
        StoreDword(L"ScreenCaptureUseGPU", 0);
    });
    Open();
    CRFComboBox& list = Page().EncoderList();
    ASSERT_EQ(list.GetCount(), 3);
    // The list is ordered by kind: First two, Second two, Three. Two entries match the stored kind
    // 2, and the later one is selected.
    EXPECT_EQ(recorder::SelectedText(list), CString(L"Second two"));
    EXPECT_FALSE(Page().HardwareBox().IsChecked());
    EXPECT_FALSE(list.IsWindowEnabled()) << "disabled while the box is clear";
    // Unchecked, the stored kind stays whatever the list shows.
    Choose(list, 2);
    ASSERT_TRUE(Page().ApplyToOptions());
    EXPECT_EQ(StoredInt(&recorder::CGeneralOptions::GetGPUType), 2);
    // Enter flips the box without the list following; a click makes the list follow.
    Page().HardwareBox().SetFocus();
    Key(VK_RETURN);
    EXPECT_TRUE(Page().HardwareBox().IsChecked());
    EXPECT_FALSE(list.IsWindowEnabled());
    // Enter has left the box checked with the list still disabled. The first click clears the box,
    // and the second checks it again and enables the list. Applying then stores the kind of the
    // entry chosen earlier, 3.
    Click(Page().HardwareBox());
    Click(Page().HardwareBox());
    EXPECT_TRUE(list.IsWindowEnabled());
    ASSERT_TRUE(Page().ApplyToOptions());
    EXPECT_EQ(StoredInt(&recorder::CGeneralOptions::GetUseGPU), 1);
    EXPECT_EQ(StoredInt(&recorder::CGeneralOptions::GetGPUType), 3);
}

TEST_F(GeneralSettingDlgTest, WithoutEncodersTheHardwareBoxIsOffAndStoredOff) {
    engine.Answer(true, {});
    // Nothing new is stored; the restart is there so that the engine is asked again and gives its
    // empty answer.
    Restart([] {});
    Open();
    EXPECT_FALSE(Page().HardwareBox().IsWindowEnabled());
    EXPECT_FALSE(Page().HardwareBox().IsChecked());
    ASSERT_EQ(Page().EncoderList().GetCount(), 1);
    EXPECT_EQ(recorder::SelectedText(Page().EncoderList()),
              CString(L"No Hardware Device Detected."));
    EXPECT_FALSE(Page().EncoderList().IsWindowEnabled());
    ASSERT_TRUE(Page().ApplyToOptions());
    // An empty list does not change the loaded setting by itself, so this 0 comes from applying
    // the page with its box clear.
    EXPECT_EQ(StoredInt(&recorder::CGeneralOptions::GetUseGPU), 0);
}

TEST_F(GeneralSettingDlgTest, AnOutputFolderOnAUsbDriveAsksAndEachAnswerDecides) {
    const std::string stick = mounts.Stick() + "/videos";
    std::filesystem::create_directories(stick);
    Open();
    Page().OutputField().SetWindowText(Wide(stick));
    // The box starts checked, so this click clears it. The stored prompt value then shows whether
    // the page was applied: 1 if it was refused, 0 if it went through.
    Click(Page().PromptBox());
    const struct {
        UINT answer;
        BOOL applied;
    } cases[] = {
        {IDOK, FALSE}, {recorder::CCustomBaseDlg::kCloseButtonId, FALSE}, {IDCANCEL, TRUE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        AnswerMessageBox(c.answer);
        EXPECT_EQ(Page().ApplyToOptions(), c.applied);
        EXPECT_EQ(StoredInt(&recorder::CGeneralOptions::GetPrompt), c.applied ? 0 : 1);
    }
    // A folder on the fixed disk asks nothing.
    Page().OutputField().SetWindowText(Wide(Output()));
    // No answer is queued here, since a folder on the fixed disk must bring up no box.
    EXPECT_TRUE(Page().ApplyToOptions());
}

TEST_F(GeneralSettingDlgTest, LayoutFollowsTheClientRectangle) {
    Open();
    CRect client;
    Page().GetClientRect(&client);
    const auto rectOf = [this](CWnd& control) {
        CRect rect;
        // GetWindowRect gives screen coordinates, so they are converted to the page's own before
        // comparing.
        control.GetWindowRect(&rect);
        Page().ScreenToClient(&rect);
        return rect;
    };
    EXPECT_EQ(rectOf(Page().RecordGroup()), CRect(5, 5, client.right - 5, 66));
    EXPECT_EQ(rectOf(Page().SavingGroup()), CRect(5, 82, client.right - 5, 188));
    // The output row has fixed places: a field 286 wide, a gap of 5 and a button 20 wide. The
    // groups and the encoder list stretch with the page's right edge instead, and the hardware
    // group with its bottom edge too.
    EXPECT_EQ(rectOf(Page().OutputField()), CRect(25, 132, 311, 154));
    EXPECT_EQ(rectOf(Page().OutputBrowseButton()), CRect(316, 132, 336, 154));
    EXPECT_EQ(rectOf(Page().TempGroup()), CRect(5, 204, client.right - 5, 274));
    EXPECT_EQ(rectOf(Page().HardwareGroup()), CRect(5, 290, client.right - 5, client.bottom - 17));
    EXPECT_EQ(rectOf(Page().EncoderList()), CRect(25, 335, client.right - 25, 357));
}

} // namespace
