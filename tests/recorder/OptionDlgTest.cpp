/*
 * Drives the Options dialog with simulated clicks, list choices and keys, and reads the stored
 * settings back to see what was applied. Tests of the page list open the dialog modeless and step
 * through it; tests of OK, Cancel and the questions run it modally, with a script that acts inside
 * and must end the dialog. Any message box a click brings up needs its answer arranged before that
 * click. Several tests change the frame rate on the input page as a marker: whether the stored
 * choice moves shows whether OK went through.
 */
#include "platform/mfc/HotKey.h"
#include "tests/recorder/OptionDialogFixture.h"

namespace {

using recorder::COptionDlg;

class OptionDlgTest : public OptionDialogTest {
protected:
    // The list item of a page, and a click on it.
    CLinkGroupItem* Item(int page) {
        // Searches the groups in order for the item whose id is the page number. A page without an
        // item gives null, which the callers use unchecked, so the number must be one of the ids 0
        // to 6.
        CTreeViewerExplorer& list = dialog->TreePane().TaskPanel();
        for (int g = 0; g < list.GetGroupCount(); ++g)
            for (int i = 0; i < list.GetAt(g)->GetItemCount(); ++i)
                if (list.GetAt(g)->GetAt(i)->GetID() == page)
                    return list.GetAt(g)->GetAt(i);
        return nullptr;
    }
    void ClickItem(int page) {
        // The click goes to the middle of the item, and the panel is passed along because the
        // item's rectangle is relative to it.
        const CRect rect = Item(page)->GetRect();
        Click(ScreenPoint(dialog->TreePane().TaskPanel(), rect.CenterPoint().x,
                          rect.CenterPoint().y));
    }
    using CTreeViewerExplorer = recorder::CTreeViewerExplorer;
    // Which of the pages are visible: general, input, hotkey, then the watermark page.
    std::array<bool, 4> Shown() const {
        // BOOL is an int, so each value is compared with FALSE to get a bool; an int would be a
        // narrowing conversion in this braced list. The time stamp, caption and webcam pages are
        // not covered here.
        return {dialog->GeneralPage().IsWindowVisible() != FALSE,
                dialog->InputPage().IsWindowVisible() != FALSE,
                dialog->HotkeyPage().IsWindowVisible() != FALSE,
                dialog->WatermarkPage().IsWindowVisible() != FALSE};
    }
};

TEST_F(OptionDlgTest, OpensOnTheGeneralPageWithFiveGroupsAndSevenItems) {
    Open();
    EXPECT_EQ(TextOf(*dialog), CString(L"Options"));
    CRect window;
    dialog->GetWindowRect(&window);
    EXPECT_EQ(window.Size(), CSize(546, 483));
    EXPECT_FALSE(dialog->ResetButton().IsWindowVisible()) << "the dialog offers no reset";
    EXPECT_EQ(TextOf(dialog->OkButton()), CString(L"OK"));
    EXPECT_EQ(TextOf(dialog->CancelButton()), CString(L"Cancel"));
    recorder::CTreeViewerExplorer& list = dialog->TreePane().TaskPanel();
    // The item ids run on across the groups, from 0 for the general page to 6 for the webcam page,
    // and serve as page numbers elsewhere in these tests.
    const struct {
        const wchar_t* group;
        std::vector<std::pair<const wchar_t*, int>> items;
    } expected[] = {
        {L"General", {{L"General Settings", 0}}},
        {L"Annotation", {{L"System Time Stamp", 1}, {L"Caption", 2}, {L"Watermark", 3}}},
        {L"Input", {{L"Input Settings", 4}}},
        {L"Hotkey", {{L"Hotkey Settings", 5}}},
        {L"Webcam", {{L"Webcam Settings", 6}}},
    };
    // A wrong count has to end the test here, since the loop below uses g as an index into both
    // the list and the table.
    ASSERT_EQ(list.GetGroupCount(), 5);
    for (int g = 0; g < 5; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(list.GetAt(g)->GetCaption(), CString(expected[g].group));
        ASSERT_EQ(list.GetAt(g)->GetItemCount(), static_cast<int>(expected[g].items.size()));
        for (int i = 0; i < list.GetAt(g)->GetItemCount(); ++i) {
            EXPECT_EQ(list.GetAt(g)->GetAt(i)->GetCaption(), CString(expected[g].items[i].first));
            EXPECT_EQ(list.GetAt(g)->GetAt(i)->GetID(), expected[g].items[i].second);
            // At the start the single item of the first group is the selected one; items of the
            // other groups must not be.
            EXPECT_EQ(list.GetAt(g)->GetAt(i)->IsItemSelected() != FALSE, g == 0);
        }
    }
    EXPECT_EQ(Shown(), (std::array<bool, 4>{true, false, false, false}));
    // Pages right of the list, below the title strip, all in one place.
    CRect general, hotkey, pane;
    dialog->GeneralPage().GetWindowRect(&general);
    dialog->HotkeyPage().GetWindowRect(&hotkey);
    dialog->TreePane().GetWindowRect(&pane);
    // The window rectangles are in screen coordinates and are made relative to the dialog's client
    // area before they are compared with fixed numbers.
    dialog->ScreenToClient(&general);
    dialog->ScreenToClient(&pane);
    dialog->ScreenToClient(&hotkey);
    EXPECT_EQ(general, CRect(178, 41, 539, 436));
    EXPECT_EQ(hotkey, general);
    EXPECT_EQ(pane, CRect(11, 50, 171, 420));
}

TEST_F(OptionDlgTest, AClickOnAnItemShowsItsPageAndASecondClickChangesNothing) {
    Open();
    ClickItem(COptionDlg::kHotkeyPage);
    EXPECT_EQ(Shown(), (std::array<bool, 4>{false, false, true, false}));
    EXPECT_TRUE(Item(COptionDlg::kHotkeyPage)->IsItemSelected());
    EXPECT_FALSE(Item(COptionDlg::kGeneralPage)->IsItemSelected());
    ClickItem(COptionDlg::kHotkeyPage);
    EXPECT_EQ(Shown(), (std::array<bool, 4>{false, false, true, false}));
    ClickItem(COptionDlg::kInputPage);
    EXPECT_EQ(Shown(), (std::array<bool, 4>{false, true, false, false}));
    ClickItem(COptionDlg::kWatermarkPage);
    EXPECT_EQ(Shown(), (std::array<bool, 4>{false, false, false, true}));
    // Goes through the page windows by number, which also covers the pages Shown leaves out.
    for (int page = 0; page < COptionDlg::kPageCount; ++page) {
        SCOPED_TRACE(page);
        ASSERT_NE(dialog->PageWindow(page), nullptr);
        EXPECT_EQ(dialog->PageWindow(page)->IsWindowVisible() != FALSE,
                  page == COptionDlg::kWatermarkPage);
    }
    EXPECT_TRUE(Item(COptionDlg::kWatermarkPage)->IsItemSelected());
    ClickItem(COptionDlg::kGeneralPage);
    EXPECT_EQ(Shown(), (std::array<bool, 4>{true, false, false, false}));
    // The numbers 7 and -1 lie just outside the item ids 0 to 6. Such a request must leave the
    // current page showing.
    dialog->ShowPage(7);
    dialog->ShowPage(-1);
    EXPECT_EQ(Shown(), (std::array<bool, 4>{true, false, false, false}));
}

TEST_F(OptionDlgTest, OkAppliesEveryPageAndDecodesTheNewHotkeys) {
    COptionDlg modal;
    const INT_PTR result = RunModal(modal, [&] {
        // Each of the three pages changed here gets a value unlike its default: the screensaver
        // setting goes from 1 to 0, the start key from F9 to F8 and the frame rate choice from 2
        // to 4. One click on OK must store them all.
        Click(modal.GeneralPage().ScreensaverBox());
        Choose(modal.HotkeyPage().KeyBox(recorder::kHotkeyStart), IndexOfKey(L"F8"));
        Choose(modal.InputPage().FrameRateList(), 4);
        Click(modal.OkButton());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(StoredScreensaver(), 0);
    EXPECT_EQ(StoredStartKey(), CString(L"F8"));
    EXPECT_EQ(StoredFrameRate(), 4);
    // The function keys have consecutive codes, so F8 is VK_F1 + 7. The application must hold the
    // new code at once, not just the stored text.
    EXPECT_EQ(app->GetStartHotkey().virtualKey, UINT(VK_F1 + 7)) << "decoded again";
    EXPECT_FALSE(rf::mfc::test::IsHotKeyGrabbed(0, VK_F1 + 7)) << "the test registration went";
}

TEST_F(OptionDlgTest, AHotkeyHeldElsewhereIsNamedAndNothingIsAppliedUntilCancel) {
    const struct {
        int which;
        UINT modifiers;
        const wchar_t* firstLine;
    } cases[] = {
        {recorder::kHotkeyStart, 0, L"Start/Resume/Pause hotkey (F9)\n"},
        {recorder::kHotkeySave, MOD_CONTROL | MOD_ALT, L"Save hotkey (Ctrl +Alt +F10)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        // These are the default keys: F9 is VK_F1 + 8 for start and F10 is VK_F1 + 9 for save.
        const UINT key = c.which == recorder::kHotkeyStart ? VK_F1 + 8 : VK_F1 + 9;
        rf::mfc::test::HoldHotKeyElsewhere(c.modifiers, key, true);
        COptionDlg modal;
        std::wstring text;
        bool stayedOpen = false;
        const INT_PTR result = RunModal(modal, [&] {
            recorder::CHotkeyDlg& page = modal.HotkeyPage();
            // The save case holds F10 together with Ctrl and Alt, so the dialog has to ask for the
            // same combination. Boxes 0 and 2 add those two modifiers, and the page is shown first
            // because the clicks need it visible.
            if (c.modifiers) {
                modal.ShowPage(COptionDlg::kHotkeyPage);
                Click(page.CheckBox(recorder::kHotkeySave, 0));
                Click(page.CheckBox(recorder::kHotkeySave, 2));
            }
            // A pending change on another page: it must still read 2 in the settings after the
            // refused OK and the Cancel.
            Choose(modal.InputPage().FrameRateList(), 5);
            AnswerMessageBox(IDOK, &text);
            Click(modal.OkButton());
            // Read before the click on Cancel, which ends the modal loop and would make the answer
            // false in either case.
            stayedOpen = modal.ContinueModal() != FALSE;
            Click(modal.CancelButton());
        });
        // The combination is given back before the checks, so a failed check cannot leave it held
        // for the next case.
        rf::mfc::test::HoldHotKeyElsewhere(c.modifiers, key, false);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(text, std::wstring(c.firstLine) +
                            L"These hotkeys are registered to another program. Please change the "
                            L"default hotkeys.");
        EXPECT_EQ(StoredFrameRate(), 2) << "nothing was applied";
        EXPECT_FALSE(rf::mfc::test::IsHotKeyGrabbed(0, VK_F1 + 8));
    }
}

TEST_F(OptionDlgTest, AHotkeyWithNeitherKeyNorModifierCannotBeRegistered) {
    COptionDlg modal;
    std::wstring text;
    RunModal(modal, [&] {
        // Entry 0 of the key list is the empty key. No modifier is set by default either, so the
        // message names the hotkey with empty parentheses.
        Choose(modal.HotkeyPage().KeyBox(recorder::kHotkeyStart), 0);
        AnswerMessageBox(VK_RETURN, &text);
        Click(modal.OkButton());
        // The refused OK leaves the dialog open, so the script has to close it for DoModal to
        // return.
        Click(modal.CloseButton());
    });
    // Compares the part before the first line break, which is the line naming the hotkey.
    EXPECT_EQ(text.substr(0, text.find(L'\n')), L"Start/Resume/Pause hotkey ()");
    EXPECT_EQ(StoredStartKey(), CString(L"F9"));
}

TEST_F(OptionDlgTest, EnterOnOkOrCancelActsAsTheirClickAndEscapeFromAPageCancels) {
    {
        // The three blocks share one set of stored settings. This one stores choice 3; the next
        // two pick 1 and leave by a cancelling way, so finding 3 afterwards shows that their
        // change was dropped.
        COptionDlg modal;
        EXPECT_EQ(RunModal(modal,
                           [&] {
                               Choose(modal.InputPage().FrameRateList(), 3);
                               modal.OkButton().SetFocus();
                               Key(VK_RETURN);
                           }),
                  IDOK);
        EXPECT_EQ(StoredFrameRate(), 3);
    }
    {
        COptionDlg modal;
        EXPECT_EQ(RunModal(modal,
                           [&] {
                               Choose(modal.InputPage().FrameRateList(), 1);
                               modal.CancelButton().SetFocus();
                               Key(VK_RETURN);
                           }),
                  IDCANCEL);
        EXPECT_EQ(StoredFrameRate(), 3);
    }
    {
        COptionDlg modal;
        EXPECT_EQ(RunModal(modal,
                           [&] {
                               Choose(modal.InputPage().FrameRateList(), 1);
                               // Enter in a text field must neither apply nor close. This is
                               // checked inside the script, while the dialog is still running;
                               // Escape from a check box then cancels it.
                               modal.GeneralPage().OutputField().SetFocus();
                               Key(VK_RETURN);
                               EXPECT_TRUE(modal.ContinueModal()) << "Enter in a field";
                               modal.GeneralPage().PromptBox().SetFocus();
                               Key(VK_ESCAPE);
                           }),
                  IDCANCEL);
        EXPECT_EQ(StoredFrameRate(), 3);
    }
}

TEST_F(OptionDlgTest, ANetworkOutputFolderAskedAboutAppliesNothingUnlessTheAnswerIsNo) {
    const std::string share = mounts.Net() + "/videos";
    std::filesystem::create_directories(share);
    COptionDlg modal;
    std::wstring question;
    CSize questionSize;
    // Reads the stored folder anew on each call, so it can be used between the clicks as well as
    // after the dialog has ended.
    const auto storedOutput = [this] {
        CString folder;
        With<recorder::CGeneralOptions>(
            &recorder::COptions::GetGeneralOptions,
            [&](recorder::CGeneralOptions& g) { folder = g.GetOutputFolder(); });
        return folder;
    };
    const INT_PTR result = RunModal(modal, [&] {
        modal.GeneralPage().OutputField().SetWindowText(CString(Utf8ToWide(share).c_str()));
        Choose(modal.InputPage().FrameRateList(), 5);
        // Yes (change the folder) and the close button keep the dialog open with nothing applied.
        for (const UINT answer : {UINT(IDOK), recorder::CCustomBaseDlg::kCloseButtonId}) {
            SCOPED_TRACE(answer);
            // Each click on OK asks the question again, so an answer is arranged in every round.
            // IDOK is the first button, Yes.
            AnswerMessageBox(answer);
            Click(modal.OkButton());
            EXPECT_TRUE(modal.ContinueModal());
            EXPECT_EQ(StoredFrameRate(), 2);
            EXPECT_EQ(storedOutput(), CString(Utf8ToWide(Output()).c_str()));
        }
        // The last round needs the window of the question itself, to take its size and text before
        // answering. The second button has the id IDCANCEL though it reads No, and it lets OK
        // finish with the network folder kept.
        Answer([&](HWND box) {
            CRect rect;
            ::GetWindowRect(box, &rect);
            questionSize = rect.Size();
            question = TextOf(*CWnd::FromHandle(box)->GetDlgItem(1056)).GetString();
            Click(*CWnd::FromHandle(box)->GetDlgItem(IDCANCEL)); // No
        });
        Click(modal.OkButton());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(questionSize, CSize(450, 270));
    EXPECT_EQ(question,
              L"To prevent poor performance or crashes, it is recommended that you avoid saving "
              L"your screen recordings to a network or USB drive.\r\n\r\nTo change your screen "
              L"recording location to your hard drive, go to Tools | Options | General "
              L"Settings.\r\n\r\nWould you like to change the screen recording location to your "
              L"hard drive?");
    EXPECT_EQ(StoredFrameRate(), 5);
    EXPECT_EQ(storedOutput(), CString(Utf8ToWide(share).c_str()));
}

} // namespace
