// The media bin page and its two views, offscreen, on files the tests write: geometry as tables,
// the empty state, the mouse's selection gestures and rubber band, drags, wheel and keys, the
// context menu for each selection, the sort, delete and import flows, previews and details.
#include "controls/DpiScale.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/DragKinds.h"
#include "document/ElementFactories.h"
#include "document/MediaBinLinks.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "editing/AppShellServices.h"
#include "library/MediaBinPreview.h"
#include "library/MediaBinSubWnd.h"
#include "library/MediaBinWnd.h"
#include "library/MediaDetailsDialogs.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/DragDrop.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/TextConversion.h"
#include "playback/PreviewDialogs.h"
#include "settings/DragDropWnd.h"
#include "settings/GenericOptions.h"
#include "settings/TipWindowText.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/settings/DialogFixture.h"

#include <fstream>
#include <string>
#include <vector>

namespace mt = rf::mfc::test;

namespace {

// Packs client coordinates the way mouse messages carry them, x in the low word and y in the high
// word.
LPARAM At(int x, int y) {
    return MAKELPARAM(x, y);
}

// Ends a modal dialog from inside the test hook so that its message loop returns to the test. A
// window that is not a CDialog fails the cast and is left alone.
void EndModal(HWND hwnd) {
    if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandle(hwnd)))
        dialog->EndDialog(IDOK);
}

// Records what the views hand to the shell.
class BinRecordingShell : public IAppShellServices {
public:
    // The paths of successive calls pile up in imports, while flags keeps the values of the last
    // call alone.
    void ImportMediaFiles(const std::vector<CString>& paths, int itemFlag, int rememberFolder,
                          int checkDrives) override {
        imports.push_back(paths);
        flags = {itemFlag, rememberFolder, checkDrives};
    }
    void ImportDroppedFiles(const std::vector<CString>& files) override { drops.push_back(files); }
    CString GetThemeSoundFolder() const override { return L""; }
    void RefreshCanvasDisplayArea() override {}
    std::vector<std::vector<CString>> imports, drops;
    std::vector<int> flags;
};

// At namespace scope because RecordFolder is a plain function with no fixture to reach. SetUp
// empties it, so a test sees its own entries.
std::vector<CString> g_openedFolders;
bool RecordFolder(const CString& folder) {
    g_openedFolders.push_back(folder);
    return true;
}

// Fixture with a new current document, a recording shell and a page that exists once Open has run.
// Add and Open work in either order: Open reloads the page's content, and Add does so too when
// there is a page.
class MediaBinTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        InstallElementFactories();
        // The sort order lives in the options and not in the document, so a new document does not
        // reset it. It is set back here and again in TearDown.
        CMediaInfoManager::ResetSortOrder(kMediaSortByName, 0);
        document = std::make_unique<CTDocument>();
        document->NewDocument();
        // The document is made current before a page is opened, since the page attaches itself to
        // the bin of that document.
        SetCurrentDocument(document.get());
        app.m_pMainWnd = &tipOwner; // the tip window's frame
        SetMainFrameTipWindow(&tip);
        SetAppShellServices(&shell);
        SetMediaFolderOpener(&RecordFolder);
        g_openedFolders.clear();
        ASSERT_TRUE(parent.CreatePopup(RECT{0, 0, 800, 800}));
    }
    // Takes things down in the reverse order: the page first, while the document and the shell it
    // uses are still there, then the document, then the hooks.
    void TearDown() override {
        if (page && page->GetSafeHwnd())
            page->DestroyWindow();
        page.reset();
        if (parent.GetSafeHwnd())
            parent.DestroyWindow();
        // The current pointer is cleared before the document is deleted, so it does not point at a
        // dead object.
        SetCurrentDocument(nullptr);
        document.reset();
        SetMediaFolderOpener(nullptr);
        // The shell is a member of this fixture, so the global pointer to it must not outlast the
        // test.
        SetAppShellServices(nullptr);
        SetMainFrameTipWindow(nullptr);
        app.m_pMainWnd = nullptr;
        CMediaInfoManager::ResetSortOrder(kMediaSortByName, 0);
        DialogTest::TearDown();
    }

    // Asks the present document each time. Some tests replace the document, and a bin pointer kept
    // across that would be stale.
    CMediaInfoManager* Bin() { return document->GetMediaInfoManager(); }

    // The page sized so that its views are width x viewHeight (header 34, toolbar 30).
    void Open(int width, int viewHeight) {
        // The page is created once and later calls resize it, so references to its views stay good
        // across calls to Open as long as the test does not reset the page.
        if (!page) {
            page = std::make_unique<CMediaBinWnd>();
            ASSERT_TRUE(page->Create(nullptr, L"Media", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                     CRect(0, 0, 10, 10), &parent, 2049));
        }
        // Open(300, 400) gives a page 464 high: header to 34, views from 34 to 434, toolbar from
        // 434 to 464.
        page->MoveWindow(0, 0, width, viewHeight + 64, TRUE);
        page->ReloadContent();
    }
    // Both accessors go through the page, so Open must have run first.
    CMediaBinSubWnd& Thumbs() { return *page->GetThumbView(); }
    CMediaBinSubWnd& List() { return *page->GetListView(); }

    // Writes a file of filler bytes and returns its full path. The content is not real media,
    // which is why Add supplies the probe facts itself.
    std::string Write(const std::string& name, size_t bytes = 64) {
        const std::string path = folder.File(name);
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path;
    }
    // Items for the files, each loaded when its name does not begin with "u" (unprobed).
    void Add(const std::vector<std::string>& names) {
        std::vector<CString> paths;
        for (const std::string& name : names)
            paths.push_back(CString(Write(name).c_str()));
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        // The bin picks out files it does not take. A rejected name would shift the indices the
        // tests count on, so the check below stops here.
        Bin()->CreateItemsForFiles(paths, 0, items, rejected);
        ASSERT_TRUE(rejected.empty());
        for (const auto& item : items)
            if (item->GetFileName()[0] != L'u') {
                // Stands in for the result of probing the file: a duration of 4 and a size of 640
                // x 360. Items whose name begins with "u" skip this and stay unprobed.
                CMediaProbeResult facts;
                facts.duration = 4;
                facts.width = 640;
                facts.height = 360;
                item->TakeProbeResult(facts);
            }
        Bin()->AddItems(items);
        // Tests that fill the bin before opening the page have nothing to reload yet.
        if (page)
            page->ReloadContent();
    }
    void AddNumbered(int count, const char* extension = ".png") {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            char name[32];
            // Three digits with leading zeros make the order by name equal the order by number, so
            // m009 comes before m010 and index i is file i.
            std::snprintf(name, sizeof name, "m%03d%s", i, extension);
            names.push_back(name);
        }
        Add(names);
    }
    // The indices come out in rising order whatever order the items were clicked in, so they
    // compare directly with a sorted list.
    std::vector<int> Selected() {
        std::vector<int> out;
        for (int i = 0; i < Bin()->GetCount(); ++i)
            if (Bin()->GetAt(i)->m_selected)
                out.push_back(i);
        return out;
    }
    // The bin keeps cell and row rectangles in content coordinates. Taking off the scroll position
    // gives the client point a mouse message needs; view mode 0 is the list and uses the rows.
    CPoint CellCentre(const CMediaBinSubWnd& view, int index) {
        const CMediaInfo* item = Bin()->GetAt(index);
        const CRect& rect = view.GetViewMode() == 0 ? item->m_cellRect : item->m_rowRect;
        return CPoint(rect.CenterPoint().x, rect.CenterPoint().y - view.GetScrollPosition());
    }
    // A press and a release sent straight to the view. The button flag belongs to the press, while
    // Ctrl and Shift go with both.
    void Click(CMediaBinSubWnd& view, CPoint point, WPARAM keys = 0) {
        view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, At(point.x, point.y));
        view.SendMessage(WM_LBUTTONUP, keys, At(point.x, point.y));
    }
    // The commands of the context menu the view builds for the selection, in order.
    std::vector<UINT> MenuCommands(CMediaBinSubWnd& view) {
        CMenu* menu = view.BuildContextMenu(Bin()->GetSelectedCount());
        std::vector<UINT> ids;
        // No menu gives an empty list, which then fails the comparison instead of crashing the
        // test.
        if (!menu)
            return ids;
        // Separators have the id 0 and are left out. A sub-menu reports -1 as its id, so it passes
        // that test and is written as 1.
        for (int i = 0; i < menu->GetMenuItemCount(); ++i)
            if (menu->GetMenuItemID(i) != 0)
                ids.push_back(menu->GetSubMenu(i) ? 1u : menu->GetMenuItemID(i));
        return ids;
    }

    CWinApp app{L"test_library"};
    TempFolder folder;
    BinRecordingShell shell;
    RecordingWnd parent;
    std::unique_ptr<CTDocument> document;
    // Declared after the document, so the page would be destroyed first even without TearDown.
    std::unique_ptr<CMediaBinWnd> page;
};

} // namespace

TEST_F(MediaBinTest, ThePageHasItsButtonsAndViewsAndTheBinPostsToIt) {
    Open(300, 400);
    EXPECT_EQ(Bin()->GetBinWindow(), page->GetSafeHwnd());
    EXPECT_EQ(page->GetThumbView()->GetDlgCtrlID(), 2058);
    EXPECT_EQ(page->GetListView()->GetDlgCtrlID(), 2059);
    EXPECT_EQ(Thumbs().GetScrollControl().GetDlgCtrlID(), 2060);
    EXPECT_EQ(page->GetImportButton().GetDlgCtrlID(), 2054);
    EXPECT_EQ(page->GetDeleteButton().GetDlgCtrlID(), 2055);
    EXPECT_EQ(page->GetImportButton().GetText(), CString(L"Import Media"));
    EXPECT_EQ(page->GetThumbnailMode(), 1);
    EXPECT_TRUE(Thumbs().IsWindowVisible());
    EXPECT_FALSE(List().IsWindowVisible());
    EXPECT_TRUE(page->GetThumbButton().IsChecked());
    // The toolbar is the last 30 pixels of the 464 high page.
    EXPECT_EQ(page->GetToolbarRect(), CRect(0, 434, 300, 464));
    CRect view;
    Thumbs().GetWindowRect(&view);
    page->ScreenToClient(&view);
    EXPECT_EQ(view, CRect(0, 34, 300, 434));
    CRect button;
    page->GetDeleteButton().GetWindowRect(&button);
    page->ScreenToClient(&button);
    // The Delete button ends 10 pixels inside the page and is centred on the toolbar's middle
    // line, 434 + 15 = 449.
    EXPECT_EQ(button.right, 300 - 10);
    EXPECT_EQ(button.top + button.Height() / 2, 434 + 15);

    // A click reported by control 2057 brings up the list, and one by 2056 below brings the
    // thumbnails back. The two buttons' checks follow the view.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(2057, BN_CLICKED), 0);
    EXPECT_EQ(page->GetCurrentView(), &List());
    EXPECT_TRUE(List().IsWindowVisible());
    EXPECT_FALSE(Thumbs().IsWindowVisible());
    EXPECT_TRUE(page->GetListButton().IsChecked());
    EXPECT_FALSE(page->GetThumbButton().IsChecked());
    page->SendMessage(WM_COMMAND, MAKEWPARAM(2056, BN_CLICKED), 0);
    EXPECT_EQ(page->GetCurrentView(), &Thumbs());
}

TEST_F(MediaBinTest, ThumbnailColumnsAndGapsFollowTheWidthAndTheScrollBar) {
    // The gap is a third of the width that the columns and a shown bar leave: (250 - 120) / 3 =
    // 43, and with the bar (250 - 17 - 120) / 3 = 37.
    const struct {
        int width, items;
        bool bar;
        int gap;
    } cases[] = {
        {250, 1, false, 43},
        {400, 1, false, 13},
        {250, 20, true, 37},
        {400, 40, true, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, " << c.items << " items");
        // The page shows the old document's bin, so it goes before that document is replaced.
        page.reset();
        document = std::make_unique<CTDocument>();
        document->NewDocument();
        SetCurrentDocument(document.get());
        AddNumbered(c.items);
        Open(c.width, 300);
        EXPECT_EQ(Thumbs().IsScrollBarShown(), c.bar);
        // The bar's 17 pixels come off whether or not it shows, so showing it does not change the
        // columns: a width of 250 has one column, though two tiles of 120 would fit.
        const int columns = (c.width - 17) / 120;
        EXPECT_EQ(Bin()->GetColumns(), columns);
        const CRect first = Bin()->GetAt(0)->m_cellRect;
        EXPECT_EQ(first, CRect(c.gap, 10, c.gap + 120, 100));
        if (c.items > columns) {
            EXPECT_EQ(Bin()->GetAt(columns)->m_cellRect.top, 110) << "the next row";
        }
        // Rounds up to whole rows. Forty items in three columns need 42 / 3 = 14 rows, and the
        // content is 130 + 1260 + 20 = 1410 high.
        const int rows = (c.items + columns - 1) / columns;
        EXPECT_EQ(Thumbs().GetContentHeight(), (rows - 1) * 10 + rows * 90 + 20);
    }
}

TEST_F(MediaBinTest, ListRowsFillTheWidthLessTheScrollBarWhenItShows) {
    // The rows reach the right edge of the 300 wide view, or 300 - 17 = 283 when the bar shows.
    const struct {
        int items;
        bool bar;
        int right;
    } cases[] = {{3, false, 300}, {20, true, 283}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        page.reset();
        document = std::make_unique<CTDocument>();
        document->NewDocument();
        SetCurrentDocument(document.get());
        AddNumbered(c.items);
        Open(300, 300);
        // View mode 0 is the list. The rows are then laid out explicitly before their rectangles
        // are read.
        page->SetViewMode(0);
        List().RelayoutView();
        EXPECT_EQ(List().IsScrollBarShown(), c.bar);
        // Thirty pixels a row and 40 more: 130 for three items, which fits in 300, and 640 for
        // twenty, which needs the bar.
        EXPECT_EQ(List().GetContentHeight(), c.items * 30 + 40);
        // Rows start at the very top with no gap between them, so the third runs from 60 to 90.
        EXPECT_EQ(Bin()->GetAt(2)->m_rowRect, CRect(0, 60, c.right, 90));
    }
}

TEST_F(MediaBinTest, TheEmptyStateDropsTheTextFirstThenThePicture) {
    Open(300, 400);
    auto& thumbs = static_cast<CMediaBinThumView&>(Thumbs());
    // The picture and button sizes come from the theme's images, so the heights tried below are
    // computed from them and follow a change of artwork.
    const StripImage picture = StripImage::Of(CUITheme::GetMediaBinEmptyImage());
    const StripImage button = StripImage::Of(CUITheme::GetMediaBinImportImage());
    const int total = 75 + 56 + 10 + picture.FrameHeight() + button.FrameHeight();
    // From tall to short: 40 pixels to spare shows picture, text and button; 20 too few loses the
    // text; a view barely taller than the button keeps the button alone.
    const struct {
        int height;
        bool picture, text;
    } cases[] = {
        {total + 40, true, true},
        {total - 20, true, false},
        {button.FrameHeight() + 20, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // Resizes the page already open, so the thumbs reference taken above still holds.
        Open(300, c.height);
        EXPECT_EQ(!thumbs.GetEmptyImageRect().IsRectEmpty(), c.picture);
        EXPECT_EQ(!thumbs.GetEmptyTextRect().IsRectEmpty(), c.text);
        CMediaBinThumView& view = static_cast<CMediaBinThumView&>(Thumbs());
        EXPECT_TRUE(view.GetImportButton().IsWindowVisible());
        CRect placed;
        view.GetImportButton().GetWindowRect(&placed);
        view.ScreenToClient(&placed);
        EXPECT_EQ(placed.Width(), button.FrameWidth());
        EXPECT_EQ(placed.left, (300 - button.FrameWidth()) / 2) << "centred";
        if (c.text) {
            // What is shown is stacked with 28 pixels between neighbours. Without the text the
            // button moves up to 28 below the picture.
            EXPECT_EQ(thumbs.GetEmptyTextRect().top, thumbs.GetEmptyImageRect().bottom + 28);
            EXPECT_EQ(placed.top, thumbs.GetEmptyTextRect().bottom + 28);
        } else if (c.picture) {
            EXPECT_EQ(placed.top, thumbs.GetEmptyImageRect().bottom + 28);
        } else {
            // Alone, the button is centred in the height as well: 20 pixels to spare leave 10
            // above it.
            EXPECT_EQ(placed.top, (c.height - button.FrameHeight()) / 2);
        }
    }
    // The button asks the page to import, which opens the dialog.
    mt::AnswerNextFileDialog({});
    // The file dialog opens and closes inside this call, so its answer, here no files at all, had
    // to be set beforehand.
    thumbs.SendMessage(WM_COMMAND, MAKEWPARAM(kMediaBinEmptyImportId, BN_CLICKED), 0);
    ASSERT_NE(mt::LastFileDialog(), nullptr);
    EXPECT_EQ(mt::LastFileDialog()->title, L"Add Media Files");
    // An import beginning hides it; the items keep it hidden.
    page->SendMessage(kMsgMediaImportStarting, 0, 0);
    EXPECT_FALSE(thumbs.GetImportButton().IsWindowVisible());
    AddNumbered(1);
    EXPECT_FALSE(thumbs.GetImportButton().IsWindowVisible());
    EXPECT_TRUE(thumbs.GetEmptyImageRect().IsRectEmpty());
}

TEST_F(MediaBinTest, ClicksWithAndWithoutCtrlAndShiftSelectAsTheKeysSay) {
    AddNumbered(6);
    // Six items fill two rows of three and end at y = 200, which leaves the lower half of the view
    // as empty space to click on.
    Open(400, 400);
    CMediaBinSubWnd& view = Thumbs();
    Click(view, CellCentre(view, 1));
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    // A Ctrl click toggles its item without touching the others and becomes the new anchor, which
    // is why the Shift click below starts at 3 and not at 1.
    Click(view, CellCentre(view, 3), MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    Click(view, CellCentre(view, 5), MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{3, 4, 5})) << "from the anchor, the rest cleared";
    // This adds item 0 to 3, 4 and 5 and moves the anchor to it. Ctrl with Shift then adds 0 to 2
    // and keeps the rest, so the six are selected.
    Click(view, CellCentre(view, 0), MK_CONTROL);
    Click(view, CellCentre(view, 2), MK_CONTROL | MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 3, 4, 5})) << "a range added";

    // A plain press in the selection keeps it (for a drag); the release reduces it.
    const CPoint on4 = CellCentre(view, 4);
    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(on4.x, on4.y));
    EXPECT_EQ(Selected().size(), 6u);
    // The press alone does not decide between a drag and a click: the view notes a possible drag,
    // and the release without a move turns it into a plain click.
    EXPECT_TRUE(view.IsDragCandidate());
    view.SendMessage(WM_LBUTTONUP, 0, At(on4.x, on4.y));
    EXPECT_EQ(Selected(), (std::vector<int>{4}));
    // A click on empty space clears it.
    Click(view, CPoint(395, 395));
    EXPECT_TRUE(Selected().empty());
}

TEST_F(MediaBinTest, HoveringAnItemShowsItsTipOnceAndEmptySpaceHidesIt) {
    Add({"a.png", "b.png"});
    Open(400, 400);
    CMediaBinSubWnd& view = Thumbs();
    // The cursor message carries no coordinates, so the mouse must really be moved to the point
    // before the message is sent.
    const auto hover = [&](CPoint client) {
        view.ClientToScreen(&client);
        mt::MoveMouse(client);
        view.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(view.GetSafeHwnd()),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    };
    hover(CellCentre(view, 1));
    EXPECT_EQ(tip.GetText(), MakeTipWindowBody(Bin()->GetAt(1)->GetTooltipText()));
    EXPECT_EQ(Bin()->GetAt(1)->m_hover, 1);
    // The count is read after the first hover, so the check below does not depend on how many tips
    // were shown before.
    const int shows = Bin()->GetTooltipShowCount();
    // Five pixels from the centre is still well inside the 120 x 90 cell, so the hovered item is
    // the same.
    hover(CellCentre(view, 1) + CPoint(5, 5));
    EXPECT_EQ(Bin()->GetTooltipShowCount(), shows) << "the same item: once";
    hover(CPoint(395, 395));
    EXPECT_EQ(Bin()->GetAt(1)->m_hover, 0);
    // A tip that is still waiting to appear counts as shown, so both states have to be ruled out.
    EXPECT_FALSE(tip.IsWindowVisible() || tip.IsShowPending());
}

TEST_F(MediaBinTest, OnlyItemsThatCanLoadStartADrag) {
    Add({"a.png", "b.png", "c.png", "d.png", "ue.png"});
    Open(400, 400);
    // The load states are set by hand. The files themselves exist, and the view decides by the
    // state the item holds.
    Bin()->GetAt(1)->SetLoadState(MediaLoadState::Missing);
    Bin()->GetAt(2)->SetLoadState(MediaLoadState::Unreadable);
    Bin()->GetAt(3)->SetLoadState(MediaLoadState::Unsupported);
    // By index: a loaded item and the unprobed one may be dragged, the missing, unreadable and
    // unsupported ones may not.
    const bool expected[] = {true, false, false, false, true};
    CMediaBinSubWnd& view = Thumbs();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const CPoint p = CellCentre(view, i);
        view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(p.x, p.y));
        EXPECT_EQ(view.IsDragCandidate(), expected[i]);
        EXPECT_EQ(Selected(), (std::vector<int>{i})) << "selectable all the same";
        // Ends this press before the next item is tried, so that one round's drag candidate does
        // not carry over.
        view.SendMessage(WM_LBUTTONUP, 0, At(p.x, p.y));
    }
}

TEST_F(MediaBinTest, TheRubberBandAddsToTheSelectionAndScrollsBelowTheWindow) {
    AddNumbered(30);
    Open(400, 300);
    CMediaBinSubWnd& view = Thumbs();
    ASSERT_TRUE(view.IsScrollBarShown());
    const auto selected = [&](int index) {
        const std::vector<int> now = Selected();
        return std::find(now.begin(), now.end(), index) != now.end();
    };
    Click(view, CellCentre(view, 0));
    // From the gap above the second row, across two columns and past the bottom edge.
    const CRect second = Bin()->GetAt(3)->m_cellRect;
    // Item 3 opens the second row at (7, 110), so the press is at (57, 105), in the gap between
    // the rows.
    const CPoint press(second.left + 50, second.top - 5);
    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(press.x, press.y));
    EXPECT_TRUE(view.IsBandActive());
    EXPECT_TRUE(Selected().empty()) << "a press on empty space";
    view.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(press.x + 100, 350));
    // The mouse is at 350 in a view 300 high, so the view scrolls by the 50 pixels of difference.
    EXPECT_EQ(view.GetScrollPosition(), 50) << "by the distance below the bottom";
    // The band is kept in content coordinates: its lower edge is the mouse held at the bottom of
    // the view, 300, plus the scroll position of 50.
    EXPECT_EQ(view.GetBandRect(), CRect(press.x, press.y, press.x + 100, 300 + 50));
    // From x = 57 to 157 the band crosses the first two of three columns, and down to 350 it
    // reaches the rows that start at 110, 210 and 310. That gives items 3, 4, 6, 7, 9 and 10.
    EXPECT_EQ(Selected(), (std::vector<int>{3, 4, 6, 7, 9, 10}));
    view.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(press.x + 100, 400));
    // Another 100 pixels below the edge are added to the 50. The band now ends at 450 and reaches
    // the row at 410, with items 12 and 13.
    EXPECT_EQ(view.GetScrollPosition(), 150);
    EXPECT_TRUE(selected(12) && selected(13));
    // Back up inside: the band shrinks, what it touched stays selected.
    view.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(press.x + 100, 150));
    // The view does not scroll back while the mouse is inside it, so y = 150 is 150 + 150 = 300 in
    // the content.
    EXPECT_EQ(view.GetBandRect().bottom, 300);
    EXPECT_TRUE(selected(12) && selected(13));
    // Item 5 is in the third column, which the band does not touch at any point.
    EXPECT_FALSE(selected(5));
    view.SendMessage(WM_LBUTTONUP, 0, At(press.x + 100, 150));
    EXPECT_FALSE(view.IsBandActive());
    EXPECT_TRUE(selected(12)) << "the release keeps a band's selection";
}

TEST_F(MediaBinTest, TheViewsPaintTheirItemsTheBandAndTheEmptyState) {
    // The pixel comes back as ARGB with red in the high bytes, while a COLORREF has red in the
    // lowest, so the channels are taken apart and put together again.
    const auto rgb = [](HWND hwnd, int x, int y) {
        const DWORD argb = mt::WindowPixel(hwnd, x, y);
        return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    };
    // Allows a difference of 2 in each channel, because blending can round differently from the
    // integer formula below.
    const auto near = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) <= 2 &&
               std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
               std::abs(GetBValue(a) - GetBValue(b)) <= 2;
    };
    Open(400, 300);
    CMediaBinThumView& empty = static_cast<CMediaBinThumView&>(Thumbs());
    // Paints at once. A pixel read before this could still show the state before the change.
    empty.UpdateWindow();
    const CPoint picture = empty.GetEmptyImageRect().CenterPoint();
    EXPECT_FALSE(near(rgb(empty.GetSafeHwnd(), picture.x, picture.y), CUITheme::GetColor040()))
        << "the empty picture";
    EXPECT_TRUE(near(rgb(empty.GetSafeHwnd(), 2, 2), CUITheme::GetColor040()));

    AddNumbered(6);
    CMediaBinSubWnd& view = Thumbs();
    // The band is drawn from right to left, so its corners must be put in order to cover x 300 to
    // 390 and y 250 to 280. The items end at y = 200, which leaves plain background under it.
    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(390, 250));
    view.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(300, 280));
    view.UpdateWindow();
    // Blue 72 at 60 of 255 over the background 40, framed in 72.
    const COLORREF blue = CUITheme::GetColor072(), ground = CUITheme::GetColor040();
    // Sixty parts of the upper colour and 195 of the lower. For 200 over 50 this is (12000 + 9750)
    // / 255 = 85.
    const auto mix = [](int over, int under) { return (over * 60 + under * 195) / 255; };
    const COLORREF blended =
        RGB(mix(GetRValue(blue), GetRValue(ground)), mix(GetGValue(blue), GetGValue(ground)),
            mix(GetBValue(blue), GetBValue(ground)));
    EXPECT_TRUE(near(rgb(view.GetSafeHwnd(), 340, 265), blended));
    EXPECT_TRUE(near(rgb(view.GetSafeHwnd(), 340, 250), blue)) << "the band's top line";
    view.SendMessage(WM_LBUTTONUP, 0, At(300, 280));
    view.UpdateWindow();
    EXPECT_TRUE(near(rgb(view.GetSafeHwnd(), 340, 265), ground)) << "gone with the release";
    const CPoint cell = CellCentre(view, 0);
    EXPECT_FALSE(near(rgb(view.GetSafeHwnd(), cell.x, cell.y), ground)) << "a cell is drawn";
}

TEST_F(MediaBinTest, AWheelTurnScrollsWholeLinesOnly) {
    AddNumbered(30);
    Open(400, 300);
    CMediaBinSubWnd& view = Thumbs();
    // A signed turn of the wheel, 120 to a notch and negative for down, narrowed to the unsigned
    // high word the message expects.
    const auto wheel = [&](short delta) {
        view.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), At(0, 0));
    };
    wheel(-240);
    EXPECT_EQ(view.GetScrollPosition(), 40);
    // Half a notch moves nothing and is not saved up: the full notch that follows moves exactly
    // one line, from 40 to 20.
    wheel(-60);
    EXPECT_EQ(view.GetScrollPosition(), 40);
    wheel(120);
    EXPECT_EQ(view.GetScrollPosition(), 20);
    // Three notches up would be 60 pixels with 20 left, so the position stops at 0.
    wheel(360);
    EXPECT_EQ(view.GetScrollPosition(), 0);
    view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    // Ten rows are 1010 pixels of content, so the last position in a view of 300 is 710.
    EXPECT_EQ(view.GetScrollPosition(), view.GetContentHeight() - 300);
}

TEST_F(MediaBinTest, TheArrowKeysMoveTheSelectionAndStopAtTheEnds) {
    AddNumbered(6);
    Open(400, 400);
    CMediaBinSubWnd& thumbs = Thumbs();
    using namespace MediaBinCmd;
    Click(thumbs, CellCentre(thumbs, 4));
    // The row below has no item under number 4, so Down goes to the last item, 5.
    thumbs.MoveSelection(kDown);
    EXPECT_EQ(Selected(), (std::vector<int>{5}));
    thumbs.MoveSelection(kDown);
    EXPECT_EQ(Selected(), (std::vector<int>{5})) << "the last stays";
    thumbs.MoveSelection(kLeft);
    EXPECT_EQ(Selected(), (std::vector<int>{4}));
    // Up moves by a row of three: from 4 to 1, then to 0, where the third press stays.
    thumbs.MoveSelection(kUp);
    thumbs.MoveSelection(kUp);
    thumbs.MoveSelection(kUp);
    EXPECT_EQ(Selected(), (std::vector<int>{0}));

    // The list: Left and Right reduce a selection to its anchor, Down steps one row.
    page->SetViewMode(0);
    CMediaBinSubWnd& list = List();
    list.RelayoutView();
    // This click sets the anchor at 2 and the Shift click extends from it, so Left goes back to 2
    // and Down then counts from there.
    Click(list, CellCentre(list, 2));
    Click(list, CellCentre(list, 4), MK_SHIFT);
    ASSERT_EQ(Selected(), (std::vector<int>{2, 3, 4}));
    list.MoveSelection(kLeft);
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
    list.MoveSelection(kDown);
    EXPECT_EQ(Selected(), (std::vector<int>{3}));

    // A long list scrolls the moved item into view, its bottom at the view's bottom.
    AddNumbered(40, ".jpg");
    // The view now has 46 rows, 1420 pixels of content in a window of 400, and the new rows need
    // their rectangles before they can be clicked.
    list.RelayoutView();
    list.SendMessage(WM_COMMAND, MAKEWPARAM(kSelectAll, 0), 0);
    EXPECT_EQ(static_cast<int>(Selected().size()), Bin()->GetCount());
    Click(list, CellCentre(list, 8));
    EXPECT_EQ(Selected(), (std::vector<int>{8}));
    list.MoveSelection(kDown);
    EXPECT_EQ(list.GetScrollPosition(), 0) << "row 9 shows whole";
    for (int i = 0; i < 5; ++i)
        list.MoveSelection(kDown);
    EXPECT_EQ(Selected(), (std::vector<int>{14}));
    // Item 14 ends at 15 * 30 = 450, so 50 pixels of scrolling bring its bottom edge to the bottom
    // of the view.
    EXPECT_EQ(list.GetScrollPosition(), 15 * 30 - 400);
    // Shift+Up with nothing selected goes to the top, Down to the bottom.
    for (const auto& item : Bin()->GetItems())
        item->m_selected = 0;
    list.SendMessage(WM_COMMAND, MAKEWPARAM(kShiftUp, 0), 0);
    EXPECT_EQ(list.GetScrollPosition(), 0);
    list.MoveSelection(kDown);
    // With no item to start from, Down scrolls to the end of the content, 1420 - 400 = 1020.
    EXPECT_EQ(list.GetScrollPosition(), list.GetContentHeight() - 400);
}

TEST_F(MediaBinTest, TheContextMenuOffersWhatTheSelectionAllows) {
    Add({"a.png", "b.png", "c.png", "ud.png"});
    Open(400, 400);
    Bin()->GetAt(1)->SetLoadState(MediaLoadState::Missing);
    Bin()->GetAt(2)->SetLoadState(MediaLoadState::Unsupported);
    using namespace MediaBinCmd;
    CMediaBinSubWnd& view = Thumbs();
    // One loaded item gets the full menu. A missing file has no location to open, while an
    // unsupported one still has. Two items leave Remove as the one command that acts on the
    // selection, whatever their states.
    const struct {
        std::vector<int> selected;
        std::vector<UINT> commands; // 1 the Sort By sub-menu
    } cases[] = {
        {{}, {kImport, kRemoveUnused, 1}},
        {{0}, {kAddToTimeline, kPreview, kDetails, kRemove, kRemoveUnused, kOpenLocation, 1}},
        {{1}, {kRemove, kRemoveUnused, 1}},
        {{2}, {kRemove, kRemoveUnused, kOpenLocation, 1}},
        {{0, 3}, {kRemove, kRemoveUnused, 1}},
        {{0, 2}, {kRemove, kRemoveUnused, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected.size() << " selected");
        // Selection is set directly on the items, so the last case's marks have to be cleared
        // first.
        for (const auto& item : Bin()->GetItems())
            item->m_selected = 0;
        for (int i : c.selected)
            Bin()->GetAt(i)->m_selected = 1;
        EXPECT_EQ(MenuCommands(view), c.commands);
    }
    // Texts with their shortcuts, and the sort marks from the options.
    for (const auto& item : Bin()->GetItems())
        item->m_selected = 0;
    Bin()->GetAt(0)->m_selected = 1;
    // The menu depends on the number of selected items passed in, which must agree with the marks
    // set on the items.
    CMenu* menu = view.BuildContextMenu(1);
    ASSERT_NE(menu, nullptr);
    CString text;
    menu->GetMenuString(kAddToTimeline, text, MF_BYCOMMAND);
    // The part after the tab is the shortcut, which Windows draws in a column of its own.
    EXPECT_EQ(text, CString(L"Add to Timeline at Playhead\tAlt+A"));
    CMenu* sort = menu->GetSubMenu(menu->GetMenuItemCount() - 1);
    ASSERT_NE(sort, nullptr);
    // The sub-menu has no command id to ask for, so its text is fetched by position; it is the
    // last entry.
    menu->GetMenuString(static_cast<UINT>(menu->GetMenuItemCount() - 1), text, MF_BYPOSITION);
    EXPECT_EQ(text, CString(L"Sort By"));
    // SetUp put the order back to sorting by name, and the check marks are read from that setting.
    EXPECT_TRUE(sort->GetMenuState(kSortByName, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(sort->GetMenuState(kSortBySize, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(sort->GetMenuState(kAscending, MF_BYCOMMAND) & MF_CHECKED);

    // A right click on an unselected item selects it alone and opens the menu.
    UINT offered = 0;
    // The hook counts the entries and returns 0, which means that no command was chosen, so the
    // click has no effect beyond the selection.
    mt::AnswerNextPopupMenu([&](HMENU shown) {
        offered = static_cast<UINT>(::GetMenuItemCount(shown));
        return 0u;
    });
    const CPoint on1 = CellCentre(view, 1);
    view.SendMessage(WM_RBUTTONUP, 0, At(on1.x, on1.y));
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    // Item 1 is the missing file, so this is the short menu from the table, here with its
    // separator counted.
    EXPECT_EQ(offered, 4u) << "remove, remove unused, a separator, sort";
}

TEST_F(MediaBinTest, SortCommandsStoreTheOrderAndLayBothViewsOut) {
    Add({"b.png", "a.png", "c.png"});
    Open(400, 400);
    Bin()->GetAt(0)->m_selected = 1;
    using namespace MediaBinCmd;
    Thumbs().SendMessage(WM_COMMAND, MAKEWPARAM(kDescending, 0), 0);
    EXPECT_EQ(Bin()->GetAt(0)->GetFileName(), CString(L"c.png"));
    // The command writes the order to the options: type 2 for the name, and 0 as the direction for
    // descending.
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [](CGenericOptions& g) {
        EXPECT_EQ(g.mediaSortType, 2);
        EXPECT_EQ(g.mediaSortDirection, 0);
    });
    // Three columns of 120 in a width of 400 leave 40, and a third of that, 13, is the left edge
    // of the first cell.
    EXPECT_EQ(Bin()->GetAt(0)->m_cellRect.left, (400 - 360) / 3) << "laid out in the new order";
    // The type in use again: nothing re-sorted, both views laid out all the same.
    Bin()->GetAt(2)->m_cellRect = CRect();
    // With both rectangles emptied, finding them filled again proves that the layout ran for the
    // thumbnails and for the list.
    Bin()->GetAt(2)->m_rowRect = CRect();
    Thumbs().SendMessage(WM_COMMAND, MAKEWPARAM(kSortByName, 0), 0);
    EXPECT_EQ(Bin()->GetAt(0)->GetFileName(), CString(L"c.png"));
    EXPECT_FALSE(Bin()->GetAt(2)->m_cellRect.IsRectEmpty());
    EXPECT_FALSE(Bin()->GetAt(2)->m_rowRect.IsRectEmpty());
    Thumbs().SendMessage(WM_COMMAND, MAKEWPARAM(kSortByTime, 0), 0);
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [](CGenericOptions& g) {
        EXPECT_EQ(g.mediaSortType, 3);
        EXPECT_EQ(g.mediaSortDirection, 0) << "the direction kept";
    });
}

TEST_F(MediaBinTest, DeletingAPartlyUsedSelectionRemovesTheRestAndWarnsOnce) {
    Add({"a.png", "b.png", "c.png"});
    Open(400, 400);
    Bin()->GetAt(0)->m_selected = 1;
    // Puts the selected item on the timeline, which makes it a used item that Remove must leave in
    // the bin.
    document->AddMediaAtPlayhead();
    ASSERT_TRUE(document->NameEquals(Bin()->GetAt(0)->GetPath())) << "a clip uses it";
    for (const auto& item : Bin()->GetItems())
        item->m_selected = 1;
    int boxes = 0;
    // The box is modal, so the answer that counts and closes it must be in place before the
    // command is sent.
    mt::AnswerNextDialog([&](HWND box) {
        ++boxes;
        EndModal(box);
    });
    Thumbs().SendMessage(WM_COMMAND, MAKEWPARAM(MediaBinCmd::kRemove, 0), 0);
    EXPECT_EQ(boxes, 1);
    // Two of the three selected items are gone, and the one whose clip is on the timeline stays.
    ASSERT_EQ(Bin()->GetCount(), 1);
    EXPECT_EQ(Bin()->GetAt(0)->GetFileName(), CString(L"a.png"));
    // Nothing selected: nothing happens, no box.
    Bin()->GetAt(0)->m_selected = 0;
    mt::ClearAnswers();
    page->OnDeleteMedia();
    EXPECT_EQ(Bin()->GetCount(), 1);
}

TEST_F(MediaBinTest, TheImportDialogKeepsNewExistingFilesOnly) {
    Add({"in.png"});
    Open(400, 400);
    const std::string fresh = Write("new.jpeg");
    // Four paths and one survivor: in.png is in the bin already, gone.mp4 was not written to disk,
    // and new.jpeg is listed twice but imported once.
    mt::AnswerNextFileDialog({Utf8ToWide(folder.File("in.png")), Utf8ToWide(fresh),
                              Utf8ToWide(folder.File("gone.mp4")), Utf8ToWide(fresh)});
    page->SendMessage(WM_COMMAND, MAKEWPARAM(kMediaBinImportButtonId, BN_CLICKED), 0);
    ASSERT_EQ(shell.imports.size(), 1u);
    EXPECT_EQ(shell.imports[0], (std::vector<CString>{CString(Utf8ToWide(fresh).c_str())}));
    // In the order of the shell's parameters: item flag 0, remember the folder, check the drives.
    EXPECT_EQ(shell.flags, (std::vector<int>{0, 1, 1}));
    const mt::ShownFileDialog* shown = mt::LastFileDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->flags & OFN_ALLOWMULTISELECT);
    EXPECT_NE(shown->filter.find(L"*.jpeg"), std::wstring::npos);
    // Only duplicates: nothing to import, nothing said.
    mt::AnswerNextFileDialog({Utf8ToWide(folder.File("in.png"))});
    // The menu command on the view leads to the same import as the page's button above.
    Thumbs().SendMessage(WM_COMMAND, MAKEWPARAM(MediaBinCmd::kImport, 0), 0);
    EXPECT_EQ(shell.imports.size(), 1u);
}

TEST_F(MediaBinTest, ADragCarriesTheSelectionAndFilesDroppedOnTheViewGoToTheImport) {
    Add({"a.png", "b.png", "c.png"});
    Open(400, 400);
    CMediaBinSubWnd& view = Thumbs();
    Click(view, CellCentre(view, 0));
    Click(view, CellCentre(view, 2), MK_CONTROL);

    RecordingWnd target;
    ASSERT_TRUE(target.CreatePopup(RECT{600, 600, 700, 700}));
    struct Target : COleDropTarget {
        // The payload is copied out as the drag enters, then the block is unlocked and freed here,
        // because this target owns the handle it was given.
        DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override {
            const auto format = static_cast<CLIPFORMAT>(RegisterClipboardFormat(L"RF_DRAGDROP"));
            if (HGLOBAL block = data->GetGlobalData(format)) {
                const auto* p = static_cast<const int32_t*>(GlobalLock(block));
                payload.assign(p, p + GlobalSize(block) / sizeof(int32_t));
                GlobalUnlock(block);
                GlobalFree(block);
            }
            return DROPEFFECT_COPY;
        }
        DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override {
            return DROPEFFECT_COPY;
        }
        BOOL OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) override { return TRUE; }
        std::vector<int32_t> payload;
    } drop;
    ASSERT_TRUE(drop.Register(&target));
    // The point is the middle of the target window, in screen coordinates.
    mt::AnswerNextDrag(target.GetSafeHwnd(), POINT{650, 650});
    const CPoint on2 = CellCentre(view, 2);
    // Item 2 is part of the selection, so a plain press on it keeps both items selected and ready
    // to be dragged together.
    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(on2.x, on2.y));
    view.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(on2.x + 3, on2.y + 3));
    EXPECT_TRUE(drop.payload.empty()) << "three pixels are not yet a drag";
    // Distances are measured from the press and not from the last move: 4 pixels to the right of
    // it start the drag.
    view.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(on2.x + 4, on2.y));
    // The kind, the number of items and then their ids, in bin order. Thumbnails travel by id,
    // where the transition and overlay pages send a list position.
    EXPECT_EQ(drop.payload,
              (std::vector<int32_t>{kDragKindMediaThumbnails, 2, Bin()->GetAt(0)->GetId(),
                                    Bin()->GetAt(2)->GetId()}));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2})) << "the drag keeps the selection";
    EXPECT_EQ(CDragDropWndManager::GetInstance()->m_bDragging, 0);
    // The registration ends here, while the local target window still exists.
    drop.Revoke();

    // Files from the desktop: the media ones go to the import, other files are refused.
    CPoint inside(200, 300);
    view.ClientToScreen(&inside);
    const std::string clip = Write("drop.mp4"), text = Write("notes.txt");
    // A text file on its own is refused, so nothing reaches the shell.
    EXPECT_EQ(mt::DropFilesOn(view.GetSafeHwnd(), inside, {Utf8ToWide(text)}), DROPEFFECT_NONE);
    EXPECT_TRUE(shell.drops.empty());
    EXPECT_NE(mt::DropFilesOn(view.GetSafeHwnd(), inside, {Utf8ToWide(clip), Utf8ToWide(text)}),
              DROPEFFECT_NONE);
    ASSERT_EQ(shell.drops.size(), 1u);
    // From the mixed drop the text file is left out, and the clip goes on by itself.
    EXPECT_EQ(shell.drops[0], (std::vector<CString>{CString(Utf8ToWide(clip).c_str())}));
}

TEST_F(MediaBinTest, PreviewAndDetailsOpenForEachKindOfOneLoadedItem) {
    Add({"clip.mp4", "song.wav", "still.png", "unprobed.png"});
    Open(400, 400);
    CMediaBinSubWnd& view = Thumbs();
    // Sorted by name: clip, song, still, unprobed.
    const auto dblClick = [&](int index) {
        const CPoint p = CellCentre(view, index);
        Click(view, p);
        view.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(p.x, p.y));
    };
    dblClick(2);
    ASSERT_NE(view.GetPreviews().GetImagePreview(), nullptr);
    EXPECT_EQ(view.GetPreviews().GetImagePreview()->GetPath(),
              std::wstring(Bin()->GetAt(2)->GetPath().GetString()));
    dblClick(1);
    EXPECT_NE(view.GetPreviews().GetAudioPreview(), nullptr);
    // The menu's Preview command works on the selected item, which is still the sound file just
    // double-clicked.
    view.SendMessage(WM_COMMAND, MAKEWPARAM(MediaBinCmd::kPreview, 0), 0);
    EXPECT_NE(view.GetPreviews().GetAudioPreview(), nullptr) << "the next one replaces it";
    dblClick(0);
    EXPECT_NE(view.GetPreviews().GetVideoPreview(), nullptr);
    // The still image's preview stays open while sound and video are shown. Its pointer is kept to
    // see that the unprobed item leaves it in place.
    CPreviewImageDialog* image = view.GetPreviews().GetImagePreview();
    dblClick(3);
    EXPECT_EQ(view.GetPreviews().GetImagePreview(), image) << "an unprobed item opens nothing";

    // Details: the dialog of the item's kind, modal.
    const char* titles[] = {"video", "audio", "image"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(titles[i]);
        Click(view, CellCentre(view, i));
        HWND shown = nullptr;
        // The dialog blocks inside the command, so this callback both notes that it appeared and
        // closes it.
        mt::AnswerNextDialog([&](HWND dialog) {
            shown = dialog;
            EndModal(dialog);
        });
        view.SendMessage(WM_COMMAND, MAKEWPARAM(MediaBinCmd::kDetails, 0), 0);
        EXPECT_NE(shown, nullptr);
    }
    // Closes the previews that are still open before the fixture takes the page down.
    view.GetPreviews().CloseAll();
}

TEST(MediaBinPreviewSize, AQuarterTurnExchangesTheSides) {
    // Width and height change places at 90, 270 and -90 degrees. A half turn keeps them, and so
    // does 45, which is no quarter turn.
    const struct {
        int rotation;
        CSize size;
    } cases[] = {{0, {640, 360}},   {90, {360, 640}},  {180, {640, 360}},
                 {270, {360, 640}}, {-90, {360, 640}}, {45, {640, 360}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        EXPECT_EQ(CMediaBinPreviews::PreviewSize(640, 360, c.rotation), c.size);
    }
}

TEST_F(MediaBinTest, OpenFileLocationOpensTheFolderOfAReadableFileOnly) {
    Add({"a.png", "b.png"});
    Open(400, 400);
    Bin()->GetAt(1)->SetLoadState(MediaLoadState::Missing);
    Bin()->GetAt(0)->m_selected = 1;
    // The opener installed in SetUp receives the folder, so no file manager window appears during
    // the test.
    Thumbs().SendMessage(WM_COMMAND, MAKEWPARAM(MediaBinCmd::kOpenLocation, 0), 0);
    ASSERT_EQ(g_openedFolders.size(), 1u);
    // The folder alone is passed on, without the name of the file.
    EXPECT_EQ(g_openedFolders[0], CString(Utf8ToWide(folder.Path()).c_str()));
    Bin()->GetAt(0)->m_selected = 0;
    Bin()->GetAt(1)->m_selected = 1;
    Thumbs().SendMessage(WM_COMMAND, MAKEWPARAM(MediaBinCmd::kOpenLocation, 0), 0);
    EXPECT_EQ(g_openedFolders.size(), 1u) << "a missing file opens nothing";
}

TEST_F(MediaBinTest, AProbedItemIsPassedOnToTheDocumentOnlyWhileInTheBin) {
    Add({"a.png", "b.png"});
    Open(400, 400);
    const int id = Bin()->GetAt(1)->GetId();
    // The message names the item by id and not by pointer, so one that arrives late can be looked
    // up in the bin and dropped if the item has left.
    page->SendMessage(kMsgMediaItemProbed, 0, static_cast<LPARAM>(id));
    // Taken as a copy, not as a reference into the list that RemoveItems is about to change.
    const auto gone = Bin()->GetItems()[1];
    Bin()->RemoveItems({gone});
    // The message of an item that left meanwhile changes nothing.
    page->SendMessage(kMsgMediaItemProbed, 0, static_cast<LPARAM>(id));
    EXPECT_EQ(Bin()->GetCount(), 1);
    page->SendMessage(kMsgMediaItemsRemoved, 0, 0);
    // One item is left, a single row of 90 plus 20 pixels of margin.
    EXPECT_EQ(Thumbs().GetContentHeight(), 110);
    // The import button stays dimmed until the message that items were added brings its normal
    // look back.
    page->SendMessage(kMsgMediaImportButtonDimmed, 0, 0);
    EXPECT_FALSE(page->GetImportButton().IsEnabledLook());
    page->SendMessage(kMsgMediaItemsAdded, 0, 0);
    EXPECT_TRUE(page->GetImportButton().IsEnabledLook());
}
