/*
 * Draws filter bars into an in-memory bitmap and reads single pixels back to check shape, grips,
 * clipping and colours. The fixture lays one filter out on a ten-second clip, and the tests then
 * change the selection, the clip's place, the drawing origin or the theme before calling Draw. A
 * property has to be added to the controller and laid out before it is drawn, so the mosaic test
 * repeats those steps for its own property. Draw returns false when there is nothing to show.
 */
#include "PropertyTestSupport.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TestSupport.h"
#include "properties/FilterProperties.h"

namespace {

constexpr COLORREF kFilterPaper = RGB(255, 255, 255);
// Expected fill of the fixture's filter, sub id 1, while it is not selected.
constexpr COLORREF kFilterBar = RGB(0x1A, 0x68, 0xC5);
constexpr COLORREF kSelectedBar = RGB(0xFF, 0xC8, 0x2E);

// The track view's surface: white, 1100 x 120 pixels.
class FilterBarTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        rf::mfc::test::EnsureApplication();
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, 1100, 120);
        // Drawing and GetPixel work on the selected bitmap, so it goes in before the white fill.
        // The bitmap it replaces is kept for TearDown.
        previous = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 1100, 120, kFilterPaper);
        // The filter [2 s, 4 s] sits in the row 20 to 37, so its bar spans 200 to 400 and,
        // below the 46-pixel ruler, 66 to 82.
        clip.Place(0, 0, 1000, 40);
        // The clip shows 10 s on 1000 pixels, so one second is 100 pixels wide.
        filter->SetRange(Sec(2), Sec(4));
        clip.Controller().AddLayerProperty(filter, -1);
        clip.Controller().LayoutLayers(RECT{0, 20, 1000, 37});
    }
    void TearDown() override {
        // The bitmap member is destroyed before dc, and GDI does not delete a bitmap that is still
        // selected, so the earlier one goes back in first.
        dc.SelectObject(previous);
        PropertyTest::TearDown();
    }

    // Has to be declared before filter, whose initialiser uses this clip's controller.
    TestElement clip{1, Sec(0), Sec(10)};
    std::shared_ptr<CFilterProperty> filter =
        CPropertyController::CreateFilterProperty(&clip.Controller(), 1);
    CDC dc;
    CBitmap bitmap;
    CBitmap* previous = nullptr;
};

TEST_F(FilterBarTest, TheBarIsARoundedRectangleWithGripsAtBothEnds) {
    ASSERT_TRUE(filter->Draw(dc, POINT{0, 0}));
    EXPECT_EQ(dc.GetPixel(300, 74), kFilterBar);
    EXPECT_NE(dc.GetPixel(200, 66), kFilterBar) << "rounded corner";
    // The left edge is inclusive: 200 is the first column of the bar. The bottom edge is
    // exclusive, so row 82 is paper again.
    EXPECT_EQ(dc.GetPixel(199, 74), kFilterPaper);
    EXPECT_EQ(dc.GetPixel(300, 65), kFilterPaper);
    EXPECT_EQ(dc.GetPixel(300, 82), kFilterPaper);
    // Three one-pixel lines stand 5, 7 and 9 pixels in from the edges at 200 and 400, with the
    // bar's colour between them.
    for (int x : {205, 207, 209, 391, 393, 395}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(dc.GetPixel(x, 74), RGB(255, 255, 255));
    }
    EXPECT_EQ(dc.GetPixel(206, 74), kFilterBar);
    EXPECT_EQ(dc.GetPixel(205, 67), kFilterBar) << "grips keep 3 pixels from the bar's edges";
}

TEST_F(FilterBarTest, ASelectedBarUsesTheSelectionColours) {
    filter->SetSelected(1);
    ASSERT_TRUE(filter->Draw(dc, POINT{0, 0}));
    EXPECT_EQ(dc.GetPixel(300, 74), kSelectedBar);
    // The grip lines change from white to this dark colour along with the bar.
    EXPECT_EQ(dc.GetPixel(205, 74), RGB(0x39, 0x43, 0x4C));
}

TEST_F(FilterBarTest, ABarCutByTheElementsEdgeKeepsAStraightEnd) {
    // The element now starts at 300, while the bar laid out in SetUp still spans 200 to 400. That
    // hides 100 pixels on the left, and the uncut right end stays rounded.
    clip.Place(300, 0, 700, 40);
    ASSERT_TRUE(filter->Draw(dc, POINT{0, 0}));
    EXPECT_EQ(dc.GetPixel(299, 74), kFilterPaper);
    EXPECT_EQ(dc.GetPixel(300, 66), kFilterBar) << "straight where more than 3 pixels are hidden";
    EXPECT_NE(dc.GetPixel(399, 66), kFilterBar);
}

TEST_F(FilterBarTest, TheOriginShiftsTheBarAndNothingShowsOutsideTheElement) {
    // The origin is subtracted: the bar moves to columns 100 to 300 and to rows 56 to 72.
    ASSERT_TRUE(filter->Draw(dc, POINT{100, 10}));
    EXPECT_EQ(dc.GetPixel(200, 64), kFilterBar);
    EXPECT_EQ(dc.GetPixel(310, 64), kFilterPaper);

    // The bar ends at 400, left of the element's new start at 500.
    clip.Place(500, 0, 500, 40);
    EXPECT_FALSE(filter->Draw(dc, POINT{0, 0}));
    filter->SetRange(Sec(11), Sec(12));
    // Puts the element back first, so that the range beyond the layer's 10 s is the sole reason
    // for the false result.
    clip.Place(0, 0, 1000, 40);
    EXPECT_FALSE(filter->Draw(dc, POINT{0, 0})) << "outside the layer's range";
}

} // namespace

namespace {

TEST_F(FilterBarTest, APortionMosaicBarDrawsItsGripLinesIntoTheBar) {
    // Takes the fixture's filter out, so that the mosaic is laid out in the row alone.
    clip.Controller().RemoveLayerProperty(filter);
    auto mosaic = CPropertyController::CreateFilterProperty(&clip.Controller(), 25);
    mosaic->SetRange(Sec(2), Sec(4));
    clip.Controller().AddLayerProperty(mosaic, -1);
    clip.Controller().LayoutLayers(RECT{0, 20, 1000, 37});
    ASSERT_TRUE(mosaic->Draw(dc, POINT{0, 0}));
    const COLORREF bar = RGB(0x12, 0x46, 0x85);
    EXPECT_EQ(dc.GetPixel(300, 74), bar);
    // The lines stand 6, 8 and 10 pixels in from the edges, one pixel further than on an ordinary
    // filter bar.
    for (int x : {206, 208, 210, 394, 392, 390}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(dc.GetPixel(x, 74), RGB(255, 255, 255));
        EXPECT_EQ(dc.GetPixel(x, 69), bar) << "lines start 3 pixels below the handle's top";
    }
    EXPECT_EQ(dc.GetPixel(205, 74), bar);
}

} // namespace

namespace {

// Each theme slot a bar reads gets a colour of its own, so the answer names its slot.
TEST_F(FilterBarTest, BarColoursAreTheThemesSlots) {
    // The slot number becomes the red part, while green and blue are the same in every slot, so a
    // wrong slot shows up as a wrong red value.
    for (const int slot : {131, 132, 136, 138})
        CUITheme::ColorTable[slot] = RGB(slot, 7, 9);
    const struct {
        const char* what;
        int subId;
        int selectedSlot;
        int unselectedSlot;
    } cases[] = {
        {"a filter", 1, 132, 131},
        {"colour lookup", 23, 132, 138},
        {"remove colour", 24, 132, 136},
        {"portion mosaic", 25, 132, 136},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto property = CPropertyController::CreateFilterProperty(&clip.Controller(), c.subId);
        ASSERT_TRUE(property);
        property->SetSelected(0);
        // Unselected bars differ by kind of filter; the selected colour is slot 132 in all four
        // cases.
        EXPECT_EQ(property->GetBarColor(), RGB(c.unselectedSlot, 7, 9));
        property->SetSelected(1);
        EXPECT_EQ(property->GetBarColor(), RGB(c.selectedSlot, 7, 9));
    }
    // The row behind a bar is slot 118.
    CUITheme::ColorTable[118] = RGB(118, 7, 9);
    ASSERT_TRUE(filter->Draw(dc, POINT{0, 0}));
    // The rounded corner shows the row, give or take the edge's antialiasing.
    const COLORREF corner = dc.GetPixel(200, 66);
    // The edge blends the bar's red of 131 into the row's 118, hence the tolerance. Green and blue
    // are equal in both colours, so blending leaves them exact.
    EXPECT_NEAR(GetRValue(corner), 118, 1);
    EXPECT_EQ(GetGValue(corner), 7);
    EXPECT_EQ(GetBValue(corner), 9);
}

} // namespace
