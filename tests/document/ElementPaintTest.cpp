#include "PaintTestSupport.h"
#include "TestElements.h"

namespace {

// A clip that can show a hover highlight.
class HighlightClip : public TestClip {
public:
    using TestClip::TestClip;
    int ShowsHighlight() const override { return 1; }
};

class ElementPaintTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        EnsurePaintTheme();
        document.SetView(&view);
        view.client = CRect(0, 0, 1000, 300);
        view.view = CRect(0, 46, 1000, 300);
    }
    // A clip of the document at [from, to) seconds on the row 0 to 55, which puts it 2 to 53
    // below the 46-pixel ruler: 48 to 99 on the view.
    template <class Clip = TestClip>
    std::shared_ptr<Clip> Laid(int from, int to) {
        auto clip = std::make_shared<Clip>(nullptr, &document);
        clip->SetBegin(CTimeStamp(from, 0));
        clip->SetEnd(CTimeStamp(to, 0));
        clip->LayoutOnTrack(CRect(0, 0, 5000, 55));
        return clip;
    }
    CTDocument document;
    FakeTrackView view;
};

TEST_F(ElementPaintTest, TheVisibleClientRectangleReachesPastTheWindowWhereItWasCut) {
    // 100 pixels a second. Clips draw for the view (1000 wide) widened by 500 on the left and
    // 1000 on the right, on whole cells of 500 of the scroll. A cut edge moves out by
    // ScaleXByStep(2 x ScaleXByStep(3)) = 6.
    const struct Case {
        const char* what;
        int from, to, scrollX;
        CRect visible;
    } cases[] = {
        {"inside the view", 1, 3, 0, {100, 48, 300, 99}},
        {"left of the view, inside the window", 1, 3, 150, {-50, 48, 150, 99}},
        // The window is 500 to 3000 of the timeline.
        {"starting left of the window", 3, 8, 1150, {-656, 48, -350, 99}},
        {"ending right of the window", 18, 25, 0, {1800, 48, 2006, 99}},
        {"across the whole window", 0, 50, 1100, {-606, 48, 1906, 99}},
        {"outside the window", 20, 21, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        document.SetScroll(c.scrollX, 0);
        EXPECT_EQ(Laid(c.from, c.to)->GetVisibleClientRect(), c.visible);
    }
}

TEST_F(ElementPaintTest, BodiesAreFilledInTheEnabledOrDisabledElementColour) {
    for (const int enabled : {1, 0}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        auto clip = Laid(1, 3);
        clip->SetEnabled(enabled);
        PaintCanvas canvas(1000, 300, kPaper);
        clip->DrawBody(canvas.dc, POINT{0, 0});
        EXPECT_EQ(canvas.At(200, 70), enabled ? CUITheme::GetColor077() : CUITheme::GetColor078());
        // The rounded corner leaves the corner pixel mostly paper.
        EXPECT_TRUE(ColorNear(canvas.At(100, 48), kPaper, 80));
        EXPECT_EQ(canvas.At(99, 70), kPaper);
    }
}

TEST_F(ElementPaintTest, AClipRunningOutOfTheViewShowsNoRoundedCornerAtTheEdge) {
    document.SetScroll(150, 0);
    auto clip = Laid(1, 3);
    PaintCanvas canvas(1000, 300, kPaper);
    clip->DrawBody(canvas.dc, POINT{0, 0});
    EXPECT_EQ(canvas.At(0, 48), CUITheme::GetColor077());
    EXPECT_EQ(canvas.At(0, 98), CUITheme::GetColor077());
}

TEST_F(ElementPaintTest, AnUpdateRectangleOriginMovesEveryPartAlike) {
    auto clip = Laid<HighlightClip>(4, 6);
    clip->SetSelected(1);
    clip->SetHighlighted(1);
    auto paint = [&](POINT origin) {
        auto canvas = std::make_unique<PaintCanvas>(1000, 300, kPaper);
        clip->DrawBody(canvas->dc, origin);
        clip->DrawHighlight(canvas->dc, origin);
        clip->DrawSelectionBorder(canvas->dc, origin);
        return canvas;
    };
    const auto full = paint({0, 0});
    const auto update = paint({300, 0});
    for (int x = 390; x < 610; x += 3)
        for (int y = 45; y < 102; y += 2)
            ASSERT_EQ(update->At(x - 300, y), full->At(x, y)) << x << ", " << y;
}

TEST_F(ElementPaintTest, OnlyHoveredClipsThatShowAHighlightAreLightened) {
    const struct Case {
        const char* what;
        bool shows;
        int highlighted;
        bool lighter;
    } cases[] = {
        {"highlighted", true, 1, true},
        {"not highlighted", true, 0, false},
        {"a kind without highlight", false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<TestClip> clip = c.shows ? Laid<HighlightClip>(1, 3) : Laid(1, 3);
        clip->SetEnabled(0);
        clip->SetHighlighted(c.highlighted);
        PaintCanvas canvas(1000, 300, kPaper);
        clip->DrawBody(canvas.dc, POINT{0, 0});
        clip->DrawHighlight(canvas.dc, POINT{0, 0});
        // Colour 77 at alpha 120 over the disabled body 78 lands between the two.
        const COLORREF body = CUITheme::GetColor078();
        EXPECT_EQ(canvas.At(200, 70) != body, c.lighter);
    }
}

// A clip with one (empty) filter layer, so that it has a layer strip and a rows toggle.
class LayeredPaintTest : public ElementPaintTest {
protected:
    std::shared_ptr<TestClip> LaidWithLayer(CTimeStamp from, CTimeStamp to) {
        auto clip = std::make_shared<TestClip>(nullptr, &document);
        auto controller = std::make_unique<CPropertyController>(clip.get());
        controller->AppendLayer(CPropertyController::CreatePropertyLayer(controller.get(), 4));
        clip->Give(std::move(controller));
        clip->SetBegin(from);
        clip->SetEnd(to);
        clip->LayoutOnTrack(CRect(0, 0, 5000, 55));
        return clip;
    }
};

TEST_F(LayeredPaintTest, TheLayerStripRoundsOnlyItsBottomCorners) {
    // The clip 100 to 300, 48 to 99 on the view; the strip is its last 7 rows, 92 to 99.
    auto clip = LaidWithLayer({1, 0}, {3, 0});
    PaintCanvas canvas(1000, 300, kPaper);
    clip->DrawLayerStrip(canvas.dc, POINT{0, 0});
    EXPECT_EQ(canvas.At(200, 95), CUITheme::GetColor119());
    EXPECT_EQ(canvas.At(100, 92), CUITheme::GetColor119());
    EXPECT_EQ(canvas.At(299, 92), CUITheme::GetColor119());
    EXPECT_TRUE(ColorNear(canvas.At(100, 98), kPaper, 80));
    EXPECT_EQ(canvas.At(200, 91), kPaper);
}

TEST_F(LayeredPaintTest, TheRowsToggleShowsTheArrowOfTheRowsState) {
    // The toggle is 14 x 14 around the clip's middle, 193 to 207 and 85 to 99 on the view.
    auto clip = LaidWithLayer({1, 0}, {3, 0});
    const CRect toggle(193, 85, 207, 99);
    auto paint = [&](int expanded) {
        clip->SetPropertyRowsExpanded(expanded);
        auto canvas = std::make_unique<PaintCanvas>(1000, 300, kPaper);
        clip->DrawRowsToggle(canvas->dc, POINT{0, 0});
        return canvas;
    };
    const auto collapsed = paint(0);
    const auto expanded = paint(1);
    int differing = 0;
    for (int y = toggle.top; y < toggle.bottom; ++y)
        for (int x = toggle.left; x < toggle.right; ++x) {
            ASSERT_NE(collapsed->At(x, y), kPaper) << x << ", " << y;
            differing += collapsed->At(x, y) != expanded->At(x, y);
        }
    EXPECT_GT(differing, 0);
    EXPECT_EQ(collapsed->At(toggle.left - 1, toggle.top), kPaper);
}

TEST_F(LayeredPaintTest, TheRowsToggleIsLeftOutWhereItDoesNotFit) {
    const struct Case {
        const char* what;
        CTimeStamp from, to;
        int scrollX;
        CRect probe;
    } cases[] = {
        // 3 frames are 10 pixels, narrower than the 14-pixel toggle.
        {"narrower than the toggle", {1, 0}, {1, 3}, 0, {95, 85, 115, 99}},
        // Scrolled by 195 the toggle spans -2 to 12: not wholly inside the view.
        {"cut by the view's edge", {1, 0}, {3, 0}, 195, {0, 85, 12, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        document.SetScroll(c.scrollX, 0);
        auto clip = LaidWithLayer(c.from, c.to);
        PaintCanvas canvas(1000, 300, kPaper);
        clip->DrawRowsToggle(canvas.dc, POINT{0, 0});
        for (int y = c.probe.top; y < c.probe.bottom; ++y)
            for (int x = c.probe.left; x < c.probe.right; ++x)
                ASSERT_EQ(canvas.At(x, y), kPaper) << x << ", " << y;
    }
}

} // namespace
