// The Snapshots page driven as the user drives it, and the page tree switching between all five
// pages of the Options dialog.
#include "settings/SnapshotOptionDlg.h"

#include "platform/win/TextConversion.h"
#include "settings/SnapshotOptions.h"
#include "tests/settings/OptionPageFixture.h"

#include <filesystem>

namespace {

using namespace rf::mfc;

// Folder and AddToMediaBin read the stored options group, not the controls, so they show what a
// closed dialog really left behind.
class SnapshotPageTest : public OptionPageTest {
protected:
    CSnapshotOptionDlg& Page() { return dialog.SnapshotsPage(); }
    CString Folder() {
        return Read<CSnapshotOptions>(options->GetSnapshotOptions(),
                                      &CSnapshotOptions::snapshotFolder);
    }
    int AddToMediaBin() {
        return Read<CSnapshotOptions>(options->GetSnapshotOptions(),
                                      &CSnapshotOptions::snapshotAddFilesToMediaBin);
    }
};

TEST_F(SnapshotPageTest, ShowsTheGroupAndOkStoresTheTypedFolderAndTheSwitchCancelNothing) {
    // None of these folders exist, so the check at the end can tell storing the text from creating
    // the folder.
    const std::wstring typed = Path("shots/not/made");
    // Cancel has to go first. It stores nothing, so the OK pass still finds the switch on; the
    // other way round, OK would leave it at 0 and the next dialog would open unchecked.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        const CString before = Folder();
        COptionDlg modal;
        CString shown;
        bool checked = false;
        RunModal(modal, [&] {
            modal.ShowPage(COptionDlg::kPageSnapshots);
            CSnapshotOptionDlg& page = modal.SnapshotsPage();
            shown = TextOf(page.FolderEdit());
            checked = page.AddToMediaBinCheck().IsChecked() != FALSE;
            page.FolderEdit().SetWindowText(typed.c_str());
            Click(page.AddToMediaBinCheck());
            Click(ok ? modal.OkButton() : modal.CancelButton());
        });
        EXPECT_EQ(shown, before);
        EXPECT_TRUE(checked);
        // One comparison serves both passes: the typed folder must be stored after OK and must not
        // be after Cancel.
        EXPECT_EQ(Folder() == CString(typed.c_str()), ok);
        EXPECT_EQ(AddToMediaBin(), ok ? 0 : 1);
    }
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(typed))) << "nothing is made on OK";
}

TEST_F(SnapshotPageTest, ResetRestoresTheFolderAndTheSwitchButNotTheMessage) {
    // Changes the stored group before the dialog is opened, so that all three members differ from
    // what a full reset would be expected to show.
    WithGroup<CSnapshotOptions>(options->GetSnapshotOptions(), [&](CSnapshotOptions& s) {
        s.snapshotFolder = CString(Path("elsewhere").c_str());
        s.snapshotAddFilesToMediaBin = 0;
        s.snapshotShowMessage = 0;
    });
    COptionDlg modal;
    CString shown;
    bool checked = false;
    RunModal(modal, [&] {
        // The test does not open the Snapshots page first, so the reset has to reach it whichever
        // page is showing.
        Click(modal.ResetButton());
        // The controls are read at once, while their windows exist; the Cancel click then closes
        // the dialog.
        shown = TextOf(modal.SnapshotsPage().FolderEdit());
        checked = modal.SnapshotsPage().AddToMediaBinCheck().IsChecked() != FALSE;
        Click(modal.CancelButton());
    });
    EXPECT_EQ(shown, CSnapshotOptions::GetDefaultFolder());
    EXPECT_TRUE(checked);
    EXPECT_EQ(Read<CSnapshotOptions>(options->GetSnapshotOptions(),
                                     &CSnapshotOptions::snapshotShowMessage),
              0);
}

TEST_F(SnapshotPageTest, BrowsingFillsTheFieldEnterActsOnTheFocusEscapeCancels) {
    const std::wstring picked = Path("picked/shots");
    std::filesystem::create_directories(WideToUtf8(picked));
    COptionDlg modal;
    CString afterClick, afterCancel;
    bool toggled = true, open = false;
    EXPECT_EQ(RunModal(modal,
                       [&] {
                           modal.ShowPage(COptionDlg::kPageSnapshots);
                           CSnapshotOptionDlg& page = modal.SnapshotsPage();
                           // The answer must be set before the click, because the folder dialog
                           // opens and is answered within it.
                           test::AnswerNextFileDialog({picked});
                           Click(page.BrowseButton());
                           afterClick = TextOf(page.FolderEdit());
                           // An empty list stands for a cancelled folder dialog, after which the
                           // field must keep the path picked before.
                           test::AnswerNextFileDialog({});
                           // Enter on the Browse button opens the folder dialog again instead of
                           // pressing OK.
                           page.BrowseButton().SetFocus();
                           Key(VK_RETURN);
                           afterCancel = TextOf(page.FolderEdit());
                           // Here Enter toggles the check box, which starts checked, so it should
                           // now be clear.
                           page.AddToMediaBinCheck().SetFocus();
                           Key(VK_RETURN);
                           toggled = page.AddToMediaBinCheck().IsChecked() == FALSE;
                           // ContinueModal stays true until something ends the dialog, so this
                           // shows that neither Enter closed it.
                           open = modal.ContinueModal() != FALSE;
                           Key(VK_ESCAPE);
                       }),
              IDCANCEL);
    EXPECT_EQ(afterClick, CString(picked.c_str()));
    EXPECT_EQ(afterCancel, CString(picked.c_str()));
    EXPECT_TRUE(toggled);
    EXPECT_TRUE(open);
    // The box was cleared on the page, but Escape cancels, so the stored switch is still 1.
    EXPECT_EQ(AddToMediaBin(), 1);
}

TEST_F(SnapshotPageTest, EachTreeLinkShowsItsPageAndOnlyThat) {
    Open(COptionDlg::kPageDuration);
    CLinkGroupList& tree = dialog.TreePane().TaskPanel();
    for (int g = tree.GetGroupCount() - 1; g >= 0; --g) {
        for (int i = 0; i < tree.GetAt(g)->GetItemCount(); ++i) {
            const CLinkGroupItem* item = tree.GetAt(g)->GetAt(i);
            SCOPED_TRACE(WideToUtf8(item->GetCaption().str()));
            // The link's rectangle is in the tree's own coordinates, so its centre is turned into
            // a screen point before the click.
            const CRect link = item->GetRect();
            Click(ScreenPoint(tree, link.CenterPoint().x, link.CenterPoint().y));
            // The page ids run without gaps from kPageDuration to kPageSnapshots. For each link
            // every page is checked, so a page left visible behind the new one fails as well.
            for (int id = COptionDlg::kPageDuration; id <= COptionDlg::kPageSnapshots; ++id)
                EXPECT_EQ(dialog.PageWindow(id)->IsWindowVisible() != FALSE, id == item->GetID());
        }
    }
    // Every page fills the same rectangle right of the tree.
    CRect first;
    // A hidden window still has a rectangle, so the pages can be compared without showing each
    // one.
    dialog.PageWindow(COptionDlg::kPageDuration)->GetWindowRect(&first);
    for (int id = COptionDlg::kPageAdvanced; id <= COptionDlg::kPageSnapshots; ++id) {
        CRect page;
        dialog.PageWindow(id)->GetWindowRect(&page);
        EXPECT_EQ(page, first);
    }
}

TEST_F(SnapshotPageTest, EveryPageIsPaintedInThePageColourAndLaidOutAtTwiceTheScale) {
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        // The scale has to be set before the dialog is created, because the expected positions are
        // those of a dialog built at that scale.
        UseScale(dpi);
        const int k = dpi / 96;
        COptionDlg scaled;
        // Created without a modal loop, so the test pumps the messages itself and must destroy the
        // window at the end of each pass.
        ASSERT_TRUE(scaled.Create(COptionDlg::IDD, nullptr));
        scaled.ShowWindow(SW_SHOW);
        scaled.ShowPage(COptionDlg::kPageSnapshots);
        test::PumpMessages();
        CSnapshotOptionDlg& page = scaled.SnapshotsPage();
        CRect client, group, edit, check;
        page.GetClientRect(&client);
        page.GroupBox().GetWindowRect(&group);
        page.FolderEdit().GetWindowRect(&edit);
        page.AddToMediaBinCheck().GetWindowRect(&check);
        // GetWindowRect gives screen coordinates; these calls bring them into the page's own, in
        // which the layout is expressed.
        page.ScreenToClient(&group);
        page.ScreenToClient(&edit);
        page.ScreenToClient(&check);
        // The margins scale along with the sizes: at 192 DPI k is 2, so the box starts at 2, 24,
        // ends at 144 and stops 2 short of the right edge.
        EXPECT_EQ(group, CRect(1 * k, 12 * k, client.right - 1 * k, 72 * k));
        EXPECT_EQ(edit.TopLeft(), CPoint(16 * k, 37 * k));
        EXPECT_EQ(edit.Height(), 22 * k);
        EXPECT_EQ(check.top, 92 * k);
        // Two pixels in from the lower right corner lies below the group box, so this reads the
        // page's background.
        EXPECT_EQ(Pixel(page, client.right - 2, client.bottom - 2), CUITheme::GetColor054());
        scaled.ShowPage(COptionDlg::kPageAdvanced);
        test::PumpMessages();
        CAdvancedOptionDlg& advanced = scaled.AdvancedPage();
        // At 192 DPI the sum below doubles to 152, 474, 202, 522.
        CRect interval;
        advanced.IntervalEdit().GetWindowRect(&interval);
        advanced.ScreenToClient(&interval);
        // The autosave group at 12 + 60 + 15 + 90 + 15 = 192, its row 20 + 22 + 3 lower.
        EXPECT_EQ(interval, CRect(76 * k, 237 * k, 101 * k, 261 * k)); // 1 + 15 + 60, 25 wide
        // client was measured on the Snapshots page; it serves here because all pages share one
        // rectangle.
        EXPECT_EQ(Pixel(advanced, client.right - 2, client.bottom - 2), CUITheme::GetColor054());
        scaled.DestroyWindow();
    }
}

} // namespace
