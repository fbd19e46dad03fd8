/*
 * Checks where the media bin places its items and how clicks, hovering and the rubber band act on
 * them. The fixture's AddItems fills the bin, computes the content height and lays the items out
 * before a test sends points to it. The view argument is 0 for thumbnails and 1 for the list,
 * whose rows are 30 pixels high. Selection is read back from the m_selected flags, and the anchor
 * carries a range from one click to the next.
 */
#include "MediaTestSupport.h"
#include "document/MediaInfoManager.h"

namespace {

class MediaBinLayoutTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // The sort order is static and may be left over from an earlier test; by name, item number
        // i stands at list index i.
        CMediaInfoManager::ResetSortOrder(kMediaSortByName, 0);
        document = std::make_unique<CTDocument>();
        bin = document->GetMediaInfoManager();
    }
    void TearDown() override {
        document.reset();
        MediaTest::TearDown();
    }
    // n items named item00 … in list order, laid out in the list view 300 pixels wide.
    void AddItems(int n, int listView = 1) {
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        std::vector<CString> paths;
        for (int i = 0; i < n; ++i) {
            char name[32];
            // The zero padding makes name order equal creation order.
            std::snprintf(name, sizeof name, "item%02d.mp4", i);
            paths.push_back(folder.File(name));
        }
        bin->CreateItemsForFiles(paths, 0, items, rejected);
        bin->AddItems(items);
        const CRect client(0, 0, 300, 600);
        // This call also settles the column and row counts, so it comes before LayoutItems and
        // uses the same width.
        bin->ComputeContentHeight(listView, client.Width());
        bin->LayoutItems(listView, client, 0);
    }
    // The centre of list row i.
    static POINT Row(int i) { return POINT{100, i * 30 + 15}; }
    // Walks the list from the top, so the indexes ascend whatever the order of the clicks was.
    std::vector<int> Selected() const {
        std::vector<int> out;
        for (int i = 0; i < bin->GetCount(); ++i)
            if (bin->GetAt(i)->m_selected)
                out.push_back(i);
        return out;
    }
    std::unique_ptr<CTDocument> document;
    CMediaInfoManager* bin = nullptr;
};

TEST_F(MediaBinLayoutTest, GivesTwentyFiveThumbnailsInFourHundredPixelsThreeColumnsAndNineRows) {
    AddItems(25, 0);
    // Cells are 120 x 90 pixels: 400 / 120 gives 3 columns, and 25 items fill 8 rows and start a
    // ninth. Eight gaps, nine rows and 20 pixels extra make 80 + 810 + 20 = 910.
    EXPECT_EQ(bin->ComputeContentHeight(0, 400), 8 * 10 + 9 * 90 + 20);
    EXPECT_EQ(bin->GetColumns(), 3);
    EXPECT_EQ(bin->GetRows(), 9);
    // The list ignores columns: 25 rows of 30 pixels plus 40 make 790.
    EXPECT_EQ(bin->ComputeContentHeight(1, 400), 25 * 30 + 40);
}

TEST_F(MediaBinLayoutTest, HasNoContentWhenEmptyOrNarrowerThanOneCell) {
    EXPECT_EQ(bin->ComputeContentHeight(0, 400), 0);
    EXPECT_EQ(bin->ComputeContentHeight(1, 400), 0);
    AddItems(3, 0);
    // 119 is one pixel less than a cell, so no column fits although there are items.
    EXPECT_EQ(bin->ComputeContentHeight(0, 119), 0);
    EXPECT_EQ(bin->GetColumns(), 0);
    // Has no expectation of its own: laying out with zero columns passes by returning.
    bin->LayoutItems(0, CRect(0, 0, 119, 300), 0);
}

TEST_F(MediaBinLayoutTest, PlacesThumbnailCellsRowByRowWithTheGapBetweenThem) {
    AddItems(4, 0);
    bin->ComputeContentHeight(0, 400);
    bin->LayoutItems(0, CRect(0, 0, 400, 600), 0);
    // gap = (400 - 360) / 3 = 13
    EXPECT_EQ(bin->GetAt(0)->m_cellRect, CRect(13, 10, 133, 100));
    // The second cell starts one cell and one gap further on, 13 + 120 + 13 = 146. Item 3 opens
    // the second row at 10 + 90 + 10 = 110.
    EXPECT_EQ(bin->GetAt(1)->m_cellRect, CRect(146, 10, 266, 100));
    EXPECT_EQ(bin->GetAt(3)->m_cellRect, CRect(13, 110, 133, 200));
    // The picture ends 20 pixels above the bottom of the cell. The label starts 2 pixels below it
    // and 24 in from the cell's left edge, at 13 + 24 = 37.
    EXPECT_EQ(bin->GetAt(0)->m_pictureRect.bottom, 80);
    EXPECT_EQ(bin->GetAt(0)->m_thumbLabelRect, CRect(13 + 4 + 16 + 4, 82, 133, 100));
}

TEST_F(MediaBinLayoutTest, ShiftClickWithoutAnAnchorSelectsOneItemThenTheRangeToIt) {
    AddItems(6);
    bin->SelectRangeOnShiftClick(Row(1), 1);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_EQ(bin->GetAnchor(), 1);
    // Item 5 lies outside the coming range 1 to 3, so it shows that a plain shift-click deselects
    // everything beyond the range. The anchor stays at 1 for the next one.
    bin->GetAt(5)->m_selected = 1;
    bin->SelectRangeOnShiftClick(Row(3), 1);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(bin->GetAnchor(), 1);
}

TEST_F(MediaBinLayoutTest, CtrlShiftClickAddsARangeWithoutDeselecting) {
    AddItems(6);
    bin->SelectOnClick(Row(4), 1);
    // The toggle also moves the anchor from 4 to 0, so the range below runs from 0 to 2. From an
    // anchor at 4 it would have taken in 3 as well.
    bin->ToggleOnCtrlClick(Row(0), 1);
    bin->AddRangeOnCtrlShiftClick(Row(2), 1);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 4}));
}

TEST_F(MediaBinLayoutTest, PressOnASelectedItemKeepsTheSelectionForADrag) {
    AddItems(4);
    bin->SelectOnClick(Row(0), 1);
    bin->ToggleOnCtrlClick(Row(2), 1);
    // Row 2 is already selected, so the press leaves row 0 selected too; otherwise a drag of
    // several items would shrink to one as it begins. Row 3 below is not selected and replaces the
    // selection.
    bin->SelectOnClick(Row(2), 1);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
    bin->SelectOnClick(Row(3), 1);
    EXPECT_EQ(Selected(), (std::vector<int>{3}));
    // Four rows end at y = 120, so this point meets none of them and clears both the selection and
    // the anchor.
    bin->SelectOnClick(POINT{100, 500}, 1);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(bin->GetAnchor(), -1);
}

TEST_F(MediaBinLayoutTest, RightClickKeepsAMultipleSelectionOnlyOnASelectedItem) {
    AddItems(4);
    bin->SelectOnClick(Row(0), 1);
    bin->ToggleOnCtrlClick(Row(1), 1);
    bin->SelectOnRightClickListRow(Row(1));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
    // Row 3 is outside the selection, so it becomes the only selected row.
    bin->SelectOnRightClickListRow(Row(3));
    EXPECT_EQ(Selected(), (std::vector<int>{3}));
    bin->SelectOnRightClickListRow(POINT{100, 500});
    EXPECT_TRUE(Selected().empty());
}

TEST_F(MediaBinLayoutTest, HoveringOnTheSameItemTwiceShowsItsTooltipOnce) {
    AddItems(3);
    EXPECT_TRUE(bin->HoverOrClickListRow(Row(1), 0));
    // y = 50 is still in row 1, which covers 30 to 60, so the tooltip is not shown a second time
    // although the point moved.
    EXPECT_TRUE(bin->HoverOrClickListRow(POINT{50, 50}, 0));
    EXPECT_EQ(bin->GetTooltipShowCount(), 1);
    EXPECT_EQ(bin->GetShownTooltip(), bin->GetAt(1)->GetTooltipText());
    EXPECT_TRUE(bin->HoverOrClickListRow(Row(2), 0));
    EXPECT_EQ(bin->GetTooltipShowCount(), 2);
    EXPECT_EQ(bin->GetAt(1)->m_hover, 0);
    // The result tells whether the point is over an item; three rows end at y = 90.
    EXPECT_FALSE(bin->HoverOrClickListRow(POINT{100, 500}, 0));
    bin->ClearHover();
    EXPECT_EQ(bin->GetAt(2)->m_hover, 0);
}

TEST_F(MediaBinLayoutTest, RubberBandAddsEveryRowItMeets) {
    AddItems(5);
    bin->GetAt(0)->m_selected = 1;
    // The band from y = 40 to 95 touches rows 1 (30 to 60), 2 and 3 (90 to 120) without covering 1
    // or 3 whole. Row 0 stays selected, since the band only adds.
    bin->SelectInRect(1, CRect(10, 40, 20, 95));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(MediaBinLayoutTest, MovesTheDrawnRowUpByTheScrollOffset) {
    AddItems(2);
    bin->LayoutItems(1, CRect(0, 0, 300, 600), 25);
    // The row rectangle stays in content coordinates and only the drawn one moves, 30 - 25 = 5.
    // The icon rectangle is in content coordinates too, 30 + 7 = 37.
    EXPECT_EQ(bin->GetAt(1)->m_rowRect, CRect(0, 30, 300, 60));
    EXPECT_EQ(bin->GetAt(1)->m_drawnRowRect, CRect(0, 5, 300, 35));
    EXPECT_EQ(bin->GetAt(1)->m_listIconRect, CRect(12, 37, 28, 53));
}

TEST_F(MediaBinLayoutTest, PaintsOnlyTheRowsThatMeetTheUpdateAreaAfterScrolling) {
    AddItems(10);
    EXPECT_EQ(bin->GetVisibleItems(1, CRect(0, 0, 300, 60), 0), (std::vector<int>{0, 1}));
    // Scrolled by 45, the area shows content from 45 to 105, which meets rows 1 to 3. At offset 0
    // row 2 is left out, because it only begins at the lower edge, 60. Ten rows end at 300, so at
    // 400 nothing is left.
    EXPECT_EQ(bin->GetVisibleItems(1, CRect(0, 0, 300, 60), 45), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(bin->GetVisibleItems(1, CRect(0, 0, 300, 60), 400).empty());
}

} // namespace
