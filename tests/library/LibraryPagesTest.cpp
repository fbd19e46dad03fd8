// The Transitions, Filters and Overlays pages: their windows and ids, the category bars, the
// filter grid's geometry, scrolling and drag threshold, and every drag payload through the test
// drag hook.
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/DragKinds.h"
#include "document/FilterItem.h"
#include "document/LibraryItems.h"
#include "document/OverlayLibraryStore.h"
#include "document/TransitionLibraryStore.h"
#include "imaging/DIBFactory.h"
#include "library/ImageFilterLibraryWnd.h"
#include "library/OverlayLibraryWnd.h"
#include "library/TransitionLibraryWnd.h"
#include "platform/mfc/DragDrop.h"
#include "platform/win/TextConversion.h"
#include "tests/library/DragRecordingTarget.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/win/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace mt = rf::mfc::test;

namespace {

// The parent popup does not start at the screen's corner, so client and screen coordinates differ
// and a point must be converted before it goes to the mouse helpers.
constexpr POINT kPagesOrigin{40, 30};

// Fixture with a parent popup, a separate drop target window and one page at a time. A test makes
// its page, arms the drag hook where a drag may follow, plays a gesture given in client
// coordinates and reads what the target recorded in drop.seen.
class LibraryPagesTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        CDpiScale::SetScreenDpi(96, 96);
        CUITheme::FillColorTable();
        CreateDIBFactory();
        // Both stores are singletons that outlive a test, so they are dropped here as well as in
        // TearDown. The page then works on a fresh store and not on one that an earlier test
        // filled or narrowed.
        CTransitionLibraryStore::DestroyInstance();
        COverlayLibraryStore::DestroyInstance();
        ASSERT_TRUE(parent.CreatePopup(
            RECT{kPagesOrigin.x, kPagesOrigin.y, kPagesOrigin.x + 900, kPagesOrigin.y + 1000}));
        // The parent ends at x = 940 and the target begins at 950, so they do not overlap and a
        // drop at (1000, 150) lands in the middle of the target.
        ASSERT_TRUE(target.CreatePopup(RECT{950, 100, 1050, 200}));
        ASSERT_TRUE(drop.Register(&target));
    }
    void TearDown() override {
        // The registration is given up while the target's window still exists.
        drop.Revoke();
        // The page goes before the stores, because the transition store's owner window is the
        // page's own grid. A test may already have reset the page, hence the null check.
        if (page && page->GetSafeHwnd())
            page->DestroyWindow();
        page.reset();
        CTransitionLibraryStore::DestroyInstance();
        COverlayLibraryStore::DestroyInstance();
        WindowTest::TearDown();
    }

    // Creates the page as a child of the parent and keeps it in the fixture. The caller gets a
    // borrowed pointer, good until the next MakePage or TearDown.
    template <class Page>
    Page* MakePage(int width, int height, UINT id) {
        auto made = std::make_unique<Page>();
        Page* raw = made.get();
        // This assignment deletes the page of an earlier call, if there is one, before the new
        // window is created.
        page = std::move(made);
        // An EXPECT, because the fatal ASSERT macros return without a value and do not compile in
        // a function that returns a pointer.
        EXPECT_TRUE(page->Create(nullptr, L"Page", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                 CRect(0, 0, width, height), &parent, id));
        page->MoveWindow(0, 0, width, height, TRUE);
        return raw;
    }
    // Presses at the point of the window and moves by (dx, dy) with the button held.
    void PressAndMove(CWnd& wnd, CPoint at, int dx, int dy) {
        // Both points are taken in the window's client coordinates and turned into screen
        // coordinates below, which the mouse helpers use.
        CPoint press = at, moved(at.x + dx, at.y + dy);
        wnd.ClientToScreen(&press);
        wnd.ClientToScreen(&moved);
        // Each gesture starts 1000 after the last one, beyond Windows' default double-click time
        // of 500 ms, so two presses on the same spot do not merge into a double click. Within a
        // gesture the press is at +10, the move at +20 and the release at +30.
        m_time += 1000;
        mt::MoveMouse(press, m_time);
        mt::PressMouse(mt::Button::Left, press, m_time + 10);
        mt::MoveMouse(moved, m_time + 20);
        mt::PumpMessages();
    }
    // Ends the gesture PressAndMove began: it reuses the same m_time, so it must follow that call.
    // The point is a copy, and converting it leaves the caller's value alone.
    void Release(CWnd& wnd, CPoint at) {
        wnd.ClientToScreen(&at);
        mt::ReleaseMouse(mt::Button::Left, at, m_time + 30);
        mt::PumpMessages();
    }
    // Arms one answer: the next drag ends at this screen point over the target. It must be called
    // before the gesture, and again for each further drag.
    void AnswerDrag() { mt::AnswerNextDrag(target.GetSafeHwnd(), POINT{1000, 150}); }
    // A point 20 pixels in from the top left corner. In a 120 x 90 tile this leaves room for moves
    // of a few pixels that stay on the tile.
    static CPoint Inside(const CRect& r) { return CPoint(r.left + 20, r.top + 20); }

    RecordingWnd parent;
    RecordingWnd target;
    DragRecordingTarget drop;
    // Owns the page under test. Declared after the windows, it would also be destroyed before
    // them.
    std::unique_ptr<CWnd> page;
    DWORD m_time = 0;
};

// The child's window rectangle in the client coordinates of the given parent, which makes the
// expected layouts independent of where the popup stands on the screen.
CRect RectIn(CWnd& child, CWnd& parent) {
    CRect r;
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

// --- transitions -----------------------------------------------------------------------------

TEST_F(LibraryPagesTest, TheTransitionPageHasItsBarAndGridBelowTheHeader) {
    auto* transitions = MakePage<CTransitionLibraryWnd>(300, 700, 2051);
    CLibraryCategoryBar* bar = transitions->GetCategoryBar();
    CLibraryItemsWnd* grid = transitions->GetGrid();
    ASSERT_TRUE(bar && grid);
    EXPECT_EQ(bar->GetDlgCtrlID(), 33901);
    EXPECT_EQ(bar->GetLabel().GetDlgCtrlID(), 33902);
    EXPECT_EQ(bar->GetComboBox().GetDlgCtrlID(), 33903);
    EXPECT_EQ(grid->GetDlgCtrlID(), 2063);
    EXPECT_EQ(grid->GetScrollControl().GetDlgCtrlID(), 2064);
    // The header takes the top 34 pixels, the bar the next 40, and the grid the remaining 626 of
    // the page's 700.
    EXPECT_EQ(RectIn(*bar, *transitions), CRect(0, 34, 300, 74));
    EXPECT_EQ(RectIn(*grid, *transitions), CRect(0, 74, 300, 700));
    EXPECT_EQ(RectIn(bar->GetLabel(), *bar), CRect(10, 8, 45, 32));
    // The combo box starts where the label ends, at 45, and stops 10 pixels short of the bar's
    // right edge: 300 - 10 = 290.
    EXPECT_EQ(RectIn(bar->GetComboBox(), *bar).left, 45);
    EXPECT_EQ(RectIn(bar->GetComboBox(), *bar).right, 290);
    EXPECT_EQ(bar->GetLabel().GetText(), CString(L"Type:"));

    ASSERT_EQ(bar->GetEntries().size(), 6u);
    EXPECT_EQ(bar->GetEntries()[1], (std::pair<int, CString>{1, L"Fades"}));
    EXPECT_EQ(bar->GetComboBox().GetCount(), 6);
    EXPECT_EQ(bar->GetSelectedCategory(), 0) << "All";
    // SetUp destroyed the store, so the items counted here came into being with this page and are
    // not left from another test.
    CTransitionLibraryStore* store = CTransitionLibraryStore::Instance();
    EXPECT_EQ(store->GetItemCount(), 30) << "built with the list window";
    EXPECT_EQ(store->GetVisibleItems().size(), 30u);
    EXPECT_EQ(store->GetOwnerWindow(), grid);
    EXPECT_EQ(store->GetItem(7)->GetOwner(), grid);
}

TEST_F(LibraryPagesTest, ChoosingACategoryNarrowsTheGridAndTheCurrentOneOnlyLaysItOutAgain) {
    auto* transitions = MakePage<CTransitionLibraryWnd>(300, 700, 2051);
    CTransitionLibraryStore* store = CTransitionLibraryStore::Instance();
    ASSERT_TRUE(transitions->GetCategoryBar()->ChooseCategory(TRANSITION_CATEGORY_FADE));
    EXPECT_EQ(store->GetCurrentCategory(), TRANSITION_CATEGORY_FADE);
    ASSERT_EQ(store->GetVisibleItems().size(), 3u);
    EXPECT_EQ(store->GetRows(), 2) << "three tiles in two columns";
    // Two columns leave 300 - 2 * 120 = 60 pixels, and a third of that is the gap of 20. The
    // second tile therefore starts at 20 + 120 + 20 = 160.
    EXPECT_EQ(store->GetVisibleItem(1)->GetItemRect(), CRect(160, 10, 280, 100));
    EXPECT_TRUE(store->GetItem(0)->GetItemRect().IsRectEmpty()) << "Slide Left is hidden";
    EXPECT_FALSE(transitions->GetGrid()->IsScrollBarShown());

    const std::vector<CRFMiniVideoPreviewCtrl*> before = store->GetVisibleItems();
    // The first tile's rectangles are emptied by hand, so that finding them filled again proves a
    // new layout even though the list of visible items stays the same.
    store->GetVisibleItem(0)->SetRects(CRect(), CRect(), CRect());
    EXPECT_EQ(transitions->SendMessage(kMsgTransitionCategory, TRANSITION_CATEGORY_FADE, 0), 1);
    EXPECT_EQ(store->GetVisibleItems(), before);
    EXPECT_EQ(store->GetVisibleItem(0)->GetItemRect(), CRect(20, 10, 140, 100)) << "laid out";

    EXPECT_FALSE(transitions->GetCategoryBar()->ChooseCategory(6)) << "no such entry";
    ASSERT_TRUE(transitions->GetCategoryBar()->ChooseCategory(TRANSITION_CATEGORY_ALL));
    EXPECT_EQ(store->GetVisibleItems().size(), 30u);
    // Thirty tiles in two columns make 15 rows, 1350 pixels for the tiles alone, against a grid
    // 626 high.
    EXPECT_TRUE(transitions->GetGrid()->IsScrollBarShown());
}

TEST_F(LibraryPagesTest, ATransitionDragCarriesThePositionInTheNarrowedList) {
    auto* transitions = MakePage<CTransitionLibraryWnd>(300, 700, 2051);
    CTransitionLibraryStore* store = CTransitionLibraryStore::Instance();
    transitions->GetCategoryBar()->ChooseCategory(TRANSITION_CATEGORY_FADE);
    CLibraryItemsWnd& grid = *transitions->GetGrid();
    // The answer has to be waiting before the move, since the whole drag runs inside PressAndMove;
    // the checks below come before the button is released.
    AnswerDrag();
    const CPoint at = Inside(store->GetVisibleItem(1)->GetItemRect());
    PressAndMove(grid, at, 5, 0);
    ASSERT_EQ(drop.seen.size(), 1u);
    // The payload is the kind, the number of items and then one value for the item. Here that
    // value is position 1 in the narrowed list, not the transition's type, which is 13.
    EXPECT_EQ(drop.seen[0].payload, (std::vector<int32_t>{kDragKindTransition, 1, 1}));
    EXPECT_EQ(drop.seen[0].dragging, 1);
    EXPECT_EQ(drop.seen[0].kind, kDragKindTransition);
    // A filter drag puts its type here; a transition drag leaves the id at -1.
    EXPECT_EQ(drop.seen[0].id, -1);
    // The receiver turns the position back into a transition through the store, which gives the
    // right one while the same category is chosen.
    EXPECT_EQ(store->GetVisibleTransition(drop.seen[0].payload[2])->GetTransitionType(), 13);
    EXPECT_EQ(CDragDropWndManager::GetInstance()->m_bDragging, 0);
    EXPECT_EQ(store->GetVisibleItem(1)->IsHighlighted(), 0);
    Release(grid, at);
}

// --- filters ---------------------------------------------------------------------------------

TEST_F(LibraryPagesTest, TheFilterListGoesWithItsWindowAndNamesTypesMeanwhile) {
    // Without a filter page there is no list to look in, and the lookup answers with an empty
    // string.
    EXPECT_EQ(GetFilterName(8), CString());
    auto* filters = MakePage<CImageFilterLibraryWnd>(300, 700, 2089);
    CImageFilterLibrarySubWnd* grid = filters->GetItemsWnd();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetDlgCtrlID(), 2090);
    EXPECT_EQ(grid->GetScrollControl().GetDlgCtrlID(), 2064);
    // This page has no category bar, so the grid begins directly under the 34 pixel header.
    EXPECT_EQ(RectIn(*grid, *filters), CRect(0, 34, 300, 700));
    const std::vector<FILTER_ITEM>& items = grid->GetFilterList()->items;
    ASSERT_EQ(items.size(), 23u);
    EXPECT_EQ(items[5].name, CString(L"Tonara\u2122")) << "the tile's name";
    EXPECT_EQ(items[4].name, CString(L"Blur"));
    EXPECT_EQ(items[22].name, CString(L"Blur Background"));
    // Keyed by filter type, which is not the tile's position: the Blur tile at position 4 drags as
    // type 6. Types without a name give an empty string.
    const struct {
        int type;
        const wchar_t* name;
    } names[] = {{8, L"Tonara\u2122"},
                 {1, L"Black & White"},
                 {28, L"Blur Background"},
                 {25, L"Portion Mosaic"},
                 {5, L""},
                 {7, L""},
                 {23, L""},
                 {0, L""}};
    for (const auto& n : names)
        EXPECT_EQ(GetFilterName(n.type), CString(n.name)) << n.type;
    // Type 25 has a name in the lookup above, yet none of the 23 tiles carries it.
    for (const FILTER_ITEM& item : items)
        EXPECT_NE(item.type, 25) << "the portion mosaic is no tile";
    page->DestroyWindow();
    page.reset();
    EXPECT_EQ(GetFilterName(8), CString()) << "gone with the list window";
}

TEST_F(LibraryPagesTest, FilterTilesFillColumnsAndRowsAndScrollWithinTheContent) {
    // Width and height are those of the grid; the page is made 34 pixels taller for its header.
    // The gap is a third of the width left over: (300 - 17 - 240) / 3 = 14 with a scroll bar, (400
    // - 360) / 3 = 13 without, and 0 where a tile is wider than the grid.
    const struct {
        int width, height;
        int rows;
        bool bar;
        CRect first, last;
    } cases[] = {
        // (300 - 17) / 120 = 2 columns, 12 rows: 90 * 12 + 10 * 11 + 20 = 1210.
        {300, 600, 12, true, {14, 10, 134, 100}, {14, 1110, 134, 1200}},
        // (400 - 17) / 120 = 3 columns, 8 rows: 810, all shown.
        {400, 844, 8, false, {13, 10, 133, 100}, {146, 710, 266, 800}},
        // Narrower than a tile: one column.
        {100, 600, 23, true, {0, 10, 120, 100}, {0, 2210, 120, 2300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        auto* filters = MakePage<CImageFilterLibraryWnd>(c.width, c.height + 34, 2089);
        CImageFilterLibrarySubWnd& grid = *filters->GetItemsWnd();
        const std::vector<FILTER_ITEM>& items = grid.GetFilterList()->items;
        EXPECT_EQ(grid.IsScrollBarShown(), c.bar);
        EXPECT_EQ(items.front().rect, c.first);
        EXPECT_EQ(items.back().rect, c.last);
        // Tiles of 90, gaps of 10 between rows and 10 at either end. For 23 rows this is 2070 +
        // 220 + 20 = 2310.
        const int content = 90 * c.rows + 10 * (c.rows - 1) + 20;
        // Sends one scroll request as the scroll control would, with its handle in the LPARAM, and
        // returns the position that results.
        const auto scroll = [&](UINT code, int thumb = 0) {
            grid.SendMessage(WM_VSCROLL, MAKEWPARAM(code, thumb),
                             reinterpret_cast<LPARAM>(grid.GetScrollControl().GetSafeHwnd()));
            return grid.GetScrollPosition();
        };
        // The content of 810 fits in 844, so a scroll request leaves the position at 0.
        if (!c.bar) {
            EXPECT_EQ(scroll(SB_LINEDOWN), 0);
            continue;
        }
        // The furthest position puts the end of the content at the bottom of the grid: 1210 - 600
        // = 610 in the first case.
        const int end = content - c.height;
        EXPECT_EQ(scroll(SB_LINEDOWN), 20);
        // The filter tiles' rectangles are kept in client coordinates, already shifted by the
        // scroll position, so they can be used for mouse points as they are.
        EXPECT_EQ(items.front().rect.top, 10 - 20) << "moved up by the position";
        EXPECT_EQ(scroll(SB_LINEUP), 0);
        EXPECT_EQ(scroll(SB_LINEUP), 0);
        EXPECT_EQ(scroll(SB_PAGEDOWN), c.height);
        EXPECT_EQ(scroll(SB_BOTTOM), end);
        EXPECT_EQ(scroll(SB_PAGEDOWN), end);
        EXPECT_EQ(scroll(SB_THUMBTRACK, 77), 77);
        // A thumb position past the end is cut back to the end, 660 to 610 in the first case.
        EXPECT_EQ(scroll(SB_THUMBPOSITION, end + 50), end);
        EXPECT_EQ(scroll(SB_TOP), 0);
        // A negative delta turns the wheel down. One notch is 120 and moves 20 pixels, so -240
        // gives 40.
        grid.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -240), 0);
        EXPECT_EQ(grid.GetScrollPosition(), 40) << "two notches";
    }
}

TEST_F(LibraryPagesTest, AFilterDragStartsOnlyPastThreePixelsAndCarriesTheType) {
    // The grid is 866 high and its content 810, so no tile needs scrolling into reach and the
    // rectangles stay put throughout.
    auto* filters = MakePage<CImageFilterLibraryWnd>(400, 900, 2089);
    CImageFilterLibrarySubWnd& grid = *filters->GetItemsWnd();
    const std::vector<FILTER_ITEM>& items = grid.GetFilterList()->items;
    const CPoint blur = Inside(items[4].rect);
    AnswerDrag();
    // Each axis is measured by itself: (-3, -3) is more than four pixels long as a diagonal and
    // still starts nothing. The answer armed above stays unused through these three gestures.
    for (const CSize move : {CSize(3, 0), CSize(0, 3), CSize(-3, -3)}) {
        PressAndMove(grid, blur, move.cx, move.cy);
        EXPECT_TRUE(drop.seen.empty()) << move.cx << ", " << move.cy;
        EXPECT_EQ(items[4].highlighted, 1) << "pressed";
        Release(grid, blur);
    }
    PressAndMove(grid, blur, 0, -4);
    ASSERT_EQ(drop.seen.size(), 1u) << "four pixels";
    // The last value is the filter's type, 6, although the tile stands at position 4.
    EXPECT_EQ(drop.seen[0].payload, (std::vector<int32_t>{kDragKindFilter, 1, 6}));
    EXPECT_EQ(drop.seen[0].kind, kDragKindFilter);
    EXPECT_EQ(drop.seen[0].id, 6);
    EXPECT_EQ(CDragDropWndManager::GetInstance()->m_nItemId, -1);
    EXPECT_EQ(grid.GetHighlightedItem(), nullptr) << "cleared after the drag";
    Release(grid, blur);

    // Every tile's payload: kind 4, one item, its filter type.
    drop.seen.clear();
    for (const FILTER_ITEM& item : items) {
        // One answer serves one drag, so it is armed anew for each tile.
        AnswerDrag();
        PressAndMove(grid, Inside(item.rect), 5, 5);
        Release(grid, Inside(item.rect));
    }
    ASSERT_EQ(drop.seen.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(drop.seen[i].payload, (std::vector<int32_t>{kDragKindFilter, 1, items[i].type}))
            << i;
    EXPECT_EQ(drop.seen.back().payload[2], 28) << "Blur Background";
}

TEST_F(LibraryPagesTest, AFilterTileLightsUnderTheMouseAndADoubleClickChangesNothing) {
    auto* filters = MakePage<CImageFilterLibraryWnd>(400, 900, 2089);
    CImageFilterLibrarySubWnd& grid = *filters->GetItemsWnd();
    const std::vector<FILTER_ITEM>& items = grid.GetFilterList()->items;
    // Sent straight to the grid, so the point is in client coordinates. The first tile starts at
    // (13, 10), which leaves (2, 2) outside it.
    grid.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(Inside(items[2].rect).x, Inside(items[2].rect).y));
    EXPECT_EQ(grid.GetHighlightedItem(), &items[2]);
    grid.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(grid.GetHighlightedItem(), nullptr) << "between tiles";
    // Armed so that a drag started by the double click would reach the target and show up in
    // drop.seen.
    AnswerDrag();
    CPoint at = Inside(items[9].rect);
    grid.ClientToScreen(&at);
    mt::DoubleClick(mt::Button::Left, at, 5000);
    mt::PumpMessages();
    EXPECT_TRUE(drop.seen.empty());
    mt::ReleaseMouse(mt::Button::Left, at, 5100);
    mt::PumpMessages();
}

// --- overlays --------------------------------------------------------------------------------

class OverlayPageTest : public LibraryPagesTest {
protected:
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before anything reads it.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(folder.File(name), std::ios::binary) << text;
    }
    // One overlay's JSON. The id, the category and the element clip vary; the caption follows from
    // the id, as in "Overlay 40", which the tooltip check relies on.
    static std::string Descriptor(int id, int category, const std::string& element) {
        return "{\"id\": " + std::to_string(id) +
               ", \"blend_mode\": 0, \"category\": " + std::to_string(category) +
               ", \"caption_key\": \"IDS_NONE\", \"default_caption\": \"Overlay " +
               std::to_string(id) +
               "\", \"preview_video\": \"p.mp4\", \"preview_thumbnail\": \"t.png\", "
               "\"preview_video_duration\": 60, \"element_video\": \"" +
               element + "\", \"element_video_duration\": 90}";
    }
    // The descriptors are loaded before the page is made. Their file order gives the ids 30, 10,
    // 20, 40, so a list in id order must have been sorted. No clip is written for id 40.
    COverlayLibraryWnd* Load() {
        Write("a.json", Descriptor(30, 2, "film30.mp4"));
        Write("b.json", Descriptor(10, 1, "leak10.mp4"));
        Write("c.json", Descriptor(20, 2, "film20.mp4"));
        Write("d.json", Descriptor(40, 2, "gone.mp4"));
        for (const char* clip : {"film30.mp4", "leak10.mp4", "film20.mp4"})
            Write(clip, "clip");
        COverlayLibraryStore::Instance()->LoadDescriptors(
            CString(Utf8ToWide(folder.Path()).c_str()));
        return MakePage<COverlayLibraryWnd>(300, 700, 34034);
    }
    TempFolder folder;
};

TEST_F(OverlayPageTest, TheOverlayPageOwnsTheItemsAndNarrowsByCategoryInIdOrder) {
    COverlayLibraryWnd* overlays = Load();
    CLibraryCategoryBar* bar = overlays->GetCategoryBar();
    ASSERT_TRUE(bar && overlays->GetGrid());
    EXPECT_EQ(bar->GetDlgCtrlID(), 33905);
    EXPECT_EQ(bar->GetLabel().GetDlgCtrlID(), 33906);
    EXPECT_EQ(bar->GetComboBox().GetDlgCtrlID(), 33907);
    EXPECT_EQ(overlays->GetGrid()->GetDlgCtrlID(), 34035);
    ASSERT_EQ(bar->GetEntries().size(), 14u);
    EXPECT_EQ(bar->GetEntries()[9].second, CString(L"Festival"));
    EXPECT_EQ(bar->GetEntries()[13].second, CString(L"Count Down"));
    EXPECT_EQ(bar->GetSelectedCategory(), 0);
    COverlayLibraryStore* store = COverlayLibraryStore::Instance();
    // The items were loaded before the grid existed, so their owner was set when the page was
    // made.
    for (const auto& item : store->GetItems())
        EXPECT_EQ(item->GetOwner(), overlays->GetGrid());

    ASSERT_TRUE(bar->ChooseCategory(2));
    ASSERT_EQ(store->GetVisibleItems().size(), 3u);
    EXPECT_EQ(store->GetVisibleOverlay(0)->GetId(), 20);
    EXPECT_EQ(store->GetVisibleOverlay(1)->GetId(), 30);
    EXPECT_EQ(store->GetVisibleOverlay(2)->GetId(), 40);
    EXPECT_EQ(store->GetVisibleItem(1)->GetItemRect(), CRect(160, 10, 280, 100));

    // The first Film tile drags as position 0 of the narrowed list.
    CLibraryItemsWnd& grid = *overlays->GetGrid();
    AnswerDrag();
    // Id 20 leads the narrowed list, and the payload carries its position 0, not its id.
    const CPoint at = Inside(store->GetVisibleItem(0)->GetItemRect());
    PressAndMove(grid, at, 5, 0);
    ASSERT_EQ(drop.seen.size(), 1u);
    EXPECT_EQ(drop.seen[0].payload, (std::vector<int32_t>{kDragKindOverlay, 1, 0}));
    EXPECT_EQ(drop.seen[0].kind, kDragKindOverlay);
    EXPECT_EQ(drop.seen[0].id, -1);
    EXPECT_EQ(store->GetVisibleOverlay(0)->GetState(), COverlayItem::kElementPresent);
    Release(grid, at);
}

TEST_F(OverlayPageTest, AMissingElementClipRefusesTheDragWhileTheTipAndPreviewWork) {
    COverlayLibraryWnd* overlays = Load();
    COverlayLibraryStore* store = COverlayLibraryStore::Instance();
    CLibraryItemsWnd& grid = *overlays->GetGrid();
    COverlayItem* gone = store->GetItemById(40);
    ASSERT_NE(gone, nullptr);
    const CPoint at = Inside(gone->GetItemRect());
    // The hover message is sent directly, without waiting for the system to report that the mouse
    // has rested.
    grid.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(grid.GetHoveredIndex(), gone->GetIndex());
    EXPECT_EQ(store->GetTooltipText(gone->GetIndex()), CString(L"Overlay 40"));
    EXPECT_EQ(gone->IsPlaying(), 1) << "its preview starts";
    grid.SendMessage(WM_MOUSELEAVE, 0, 0);
    // The preview has to be over before the drag gesture begins on the same tile.
    gone->WaitForPreviewEnd();

    AnswerDrag();
    PressAndMove(grid, at, 5, 0);
    EXPECT_TRUE(drop.seen.empty());
    // The clip's absence is recorded in the item's state once the drag has been tried.
    EXPECT_EQ(gone->GetState(), COverlayItem::kElementMissing);
    Release(grid, at);
    // The drag hook is still armed: a present clip's tile takes it.
    const CPoint other = Inside(store->GetItemById(10)->GetItemRect());
    // With all categories showing, id 10 is the lowest and stands at position 0.
    PressAndMove(grid, other, 5, 0);
    ASSERT_EQ(drop.seen.size(), 1u);
    EXPECT_EQ(drop.seen[0].payload, (std::vector<int32_t>{kDragKindOverlay, 1, 0}));
    Release(grid, other);
}

TEST_F(OverlayPageTest, AnEmptyFolderShowsAnEmptyGrid) {
    auto* overlays = MakePage<COverlayLibraryWnd>(300, 700, 34034);
    EXPECT_TRUE(COverlayLibraryStore::Instance()->GetVisibleItems().empty());
    EXPECT_FALSE(overlays->GetGrid()->IsScrollBarShown());
    // The category message is answered with 1 even when there are no overlays to narrow.
    EXPECT_EQ(overlays->SendMessage(kMsgOverlayCategory, 3, 0), 1);
}

} // namespace
