/*
 * Checks the title at the left of a track: the rectangles it is laid out into, the default track
 * height, the grips that resize a track, and the area its painting may touch. Rectangles are empty
 * until a layout has run, so the grip and paint tests lay the title out first. Layout works in
 * content coordinates; the document's scroll offset is applied afterwards, in hit tests and in
 * drawing. Sizes depend on the screen dpi, which is set through a static call before the code that
 * should see it.
 */
#include "PaintTestSupport.h"
#include "TestElements.h"
#include "document/TTrackTitle.h"

namespace {

class TrackTitleTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        document.NewDocument();
        virtualTrack = std::static_pointer_cast<CTTrack>(document.GetChildAt(0));
        lastTrack = std::static_pointer_cast<CTTrack>(document.GetChildAt(1));
    }
    CTDocument document;
    std::shared_ptr<CTTrack> virtualTrack;
    std::shared_ptr<CTTrack> lastTrack;
};

TEST_F(TrackTitleTest, LaysOutTheSixRectanglesAt96And120Dpi) {
    // The rectangles are written left, top, right, bottom. The track is 1000 wide, yet the title
    // takes only its first 105 columns at 96 dpi.
    const struct Case {
        int dpi;
        CRect track;
        SIZE toggle;
        CRect title, name, enable, lock, topGrip, bottomGrip;
    } cases[] = {
        // 96 dpi: title 105 wide; name from 8 to 105 - 30, 10 in from top and bottom; toggle
        // column right edge 105 - (30 - 20) / 2 = 100; middle 100 + 55 / 2 = 127, so the
        // enable toggle ends 4 above it (123) and the lock toggle starts 4 below it (131);
        // grips 6 high.
        {96,
         {0, 100, 1000, 155},
         {20, 16},
         {0, 100, 105, 155},
         {8, 110, 75, 145},
         {80, 107, 100, 123},
         {80, 131, 100, 147},
         {0, 100, 105, 106},
         {0, 149, 105, 155}},
        // 120 dpi, step 1.25: 105 -> 131, 30 -> 37, 8 -> 10, 10 -> 12, 4 -> 5, 6 -> 7. Toggle
        // column right edge 131 - (37 - 25) / 2 = 125; middle 100 + 68 / 2 = 134, enable
        // toggle 134 - 20 - 5 to 134 - 5, lock toggle 134 + 5 to 134 + 5 + 20.
        {120,
         {0, 100, 1000, 168},
         {25, 20},
         {0, 100, 131, 168},
         {10, 112, 94, 156},
         {100, 109, 125, 129},
         {100, 139, 125, 159},
         {0, 100, 131, 107},
         {0, 161, 131, 168}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        // Must come before the layout, which scales its distances by the dpi and drops the
        // fractions: at 120 dpi 37.5 becomes 37 and 12.5 becomes 12.
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        CTTrackTitle& title = lastTrack->GetTitle();
        title.LayoutWithToggleSize(c.track, c.toggle);
        EXPECT_EQ(title.GetTitleRect(), c.title);
        EXPECT_EQ(title.GetNameRect(), c.name);
        EXPECT_EQ(title.GetEnableToggleRect(), c.enable);
        EXPECT_EQ(title.GetLockToggleRect(), c.lock);
        EXPECT_EQ(title.GetTopGripRect(), c.topGrip);
        EXPECT_EQ(title.GetBottomGripRect(), c.bottomGrip);
    }
}

TEST_F(TrackTitleTest, ANewTitleHasSixEmptyRectangles) {
    // Built directly on the track and never laid out, unlike the title the track itself holds.
    const CTTrackTitle title(lastTrack.get());
    for (const CRect& r :
         {title.GetTitleRect(), title.GetNameRect(), title.GetLockToggleRect(),
          title.GetEnableToggleRect(), title.GetTopGripRect(), title.GetBottomGripRect()})
        EXPECT_TRUE(r.IsRectEmpty());
}

TEST_F(TrackTitleTest, DefaultHeightsFollowTheHeightFactorAt96And120Dpi) {
    // For example, factor 10 at 96 dpi gives 55 + 5 x 20 = 155. Factor -5 would give 230 and is
    // held at 205. A virtual track keeps the base height whatever the factor.
    const struct Case {
        int dpi;
        int factor;
        int isVirtual;
        int height;
    } cases[] = {
        // 96 dpi: 55 + 5 x (30 - factor), at most 5 x 30 + 55 = 205.
        {96, 30, 0, 55},
        {96, 0, 0, 205},
        {96, 10, 0, 155},
        {96, -5, 0, 205},
        {96, 0, 1, 55},
        // 120 dpi: 55 -> 68, 5 -> 6; at most 6 x 30 + 68 = 248.
        {120, 30, 0, 68},
        {120, 0, 0, 248},
        {120, 10, 0, 188},
        {120, 0, 1, 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, factor " << c.factor);
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        document.SetTrackHeightFactor(c.factor);
        // A track made on the document but not added to it is enough here, since the factor is
        // read from the document.
        CTTrack track(&document);
        track.SetVirtual(c.isVirtual);
        EXPECT_EQ(track.GetDefaultHeight(), c.height);
    }
}

TEST_F(TrackTitleTest, GripsRespondExceptTheVirtualTopAndTheLastBottom) {
    // Both tracks 55 high; the virtual one first.
    virtualTrack->GetTitle().LayoutWithToggleSize(CRect(0, 0, 1000, 55), {20, 16});
    // Placed directly under the virtual track, so row 55 is the first row of this track's top
    // grip. Its bottom grip covers rows 104 to 109.
    lastTrack->GetTitle().LayoutWithToggleSize(CRect(0, 55, 1000, 110), {20, 16});
    // onGrip and side are what GetResizeGripAt reports from the geometry, with side 1 for the top
    // and 0 for the bottom. resizes is the answer of HitTestResizeGrip, which also refuses the
    // virtual track's top and the last track's bottom.
    const struct Case {
        const char* what;
        CTTrack* track;
        POINT point;
        bool onGrip;
        int side;
        bool resizes;
    } cases[] = {
        {"virtual track, top grip", virtualTrack.get(), {50, 2}, true, 1, false},
        {"virtual track, bottom grip", virtualTrack.get(), {50, 52}, true, 0, true},
        {"virtual track, middle", virtualTrack.get(), {50, 27}, false, -1, false},
        {"last track, top grip", lastTrack.get(), {50, 55}, true, 1, true},
        {"last track, bottom grip", lastTrack.get(), {50, 109}, true, 0, false},
        {"last track, below its bottom", lastTrack.get(), {50, 110}, false, -1, false},
        {"right of the title", lastTrack.get(), {105, 56}, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set to a value that names no grip, so the misses show that side is left untouched.
        int side = -1;
        EXPECT_EQ(c.track->GetResizeGripAt(side, c.point), c.onGrip);
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(c.track->HitTestResizeGrip(c.point), c.resizes);
    }
}

TEST_F(TrackTitleTest, GripsMoveUpWithTheVerticalScroll) {
    lastTrack->GetTitle().LayoutWithToggleSize(CRect(0, 55, 1000, 110), {20, 16});
    document.SetScroll(0, 40);
    int side = -1;
    // The top grip 55 to 61 now shows at 15 to 21.
    EXPECT_FALSE(lastTrack->GetResizeGripAt(side, {50, 56}));
    // Row 16 plus the scroll of 40 is content row 56, inside the top grip. Row 56 above became 96,
    // which lies between the two grips.
    EXPECT_TRUE(lastTrack->GetResizeGripAt(side, {50, 16}));
    EXPECT_EQ(side, 1);
    EXPECT_TRUE(lastTrack->HitTestResizeGrip({50, 16}));
}

// What a title paints, at any height, with either toggle state, lies within the bounds the
// track column tests before it paints a title: a title outside the column is skipped.
TEST_F(TrackTitleTest, EveryPixelATitleDrawsLiesWithinItsDrawnBounds) {
    EnsurePaintTheme();
    // A pixel still in this colour counts as not painted, so it should be a colour the title does
    // not use.
    constexpr COLORREF kPaper = RGB(1, 2, 3);
    const struct Case {
        const char* what;
        int top, height, scroll;
        bool enabled, locked;
    } cases[] = {
        {"ordinary", 40, 55, 0, true, false},
        {"scrolled", 140, 80, 100, false, true},
        {"shorter than its toggles", 60, 12, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lastTrack->SetEnabled(c.enabled);
        lastTrack->SetLocked(c.locked);
        CTTrackTitle& title = lastTrack->GetTitle();
        // A row 12 high from 60 has its middle at 66. Toggles 16 high would then reach from 46 to
        // 86 at 96 dpi, so the drawn bounds have to extend past the title rectangle on both sides.
        title.Layout(CRect(0, c.top, 1000, c.top + c.height));
        // Wider than the title, so that pixels painted to the right of it would be noticed.
        PaintCanvas canvas(200, 240, kPaper);
        title.Draw(canvas.dc, c.scroll, /*isVirtual=*/0, L"Track with a long name");
        CRect bounds = title.GetDrawnBounds();
        // The bounds are in content coordinates and the canvas shows the scrolled picture: the
        // title at 140 with scroll 100 appears at row 40.
        bounds.OffsetRect(0, -c.scroll);
        int changed = 0, outside = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 200; ++x) {
                if (canvas.At(x, y) == kPaper)
                    continue;
                ++changed;
                outside += !bounds.PtInRect(CPoint(x, y));
            }
        // A title that painted nothing would lie within any bounds, so some pixels must have
        // changed.
        EXPECT_GT(changed, 0);
        EXPECT_EQ(outside, 0);
    }
}

} // namespace
