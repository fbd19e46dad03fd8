/*
 * Paints the feedback that clips give while something is dragged from the library, and checks
 * single pixels of the result. A test sets the state of the shared drag manager, lays out a clip
 * with fixed answers to the drop questions, draws one pass onto a canvas of paper colour and
 * compares positions with colours worked out by hand. Outlines and transition zones depend on both
 * the drag kind and the clip's answer, so the tables vary them separately. The last tests paint a
 * whole document and shifted origins, where a partial paint must match the same region of a full
 * one. The drag state is global, so the fixture resets it before and after a test.
 */
#include "PaintTestSupport.h"
#include "TestElements.h"
#include "document/DragKinds.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"
#include "settings/DragDropWnd.h"

namespace {

// The pure zone colour. The thin bars are drawn in it unchanged, while the wide zones are blended
// with the paper and need OverAtAlpha.
constexpr COLORREF kZone = RGB(249, 194, 3);

// A clip whose answers to the library's drop tests are set by the test.
class DropClip : public TestClip {
public:
    using TestClip::TestClip;
    // One filter type is accepted at a time, 7 by default, so dragging item 8 is refused.
    int CanAddFilter(int filterType) const override { return filterType == filter; }
    int CanAddAudioEffect() const override { return audioEffect; }
    int CanAddClipSpeed() const override { return clipSpeed; }
    int CanAddAnimation() const override { return animation; }
    // The reverse of the filter rule: any preset is taken except the one the clip is said to carry
    // already.
    int CanAddBehavior(int presetId) const override { return presetId != carriedBehavior; }
    int CanAddTransition() const override { return transition; }

    int filter = 7;
    int audioEffect = 1;
    int clipSpeed = 0;
    int animation = 1;
    int carriedBehavior = 12;
    int transition = 1;
};

// One channel of c at alpha over the paper's.
COLORREF OverAtAlpha(COLORREF c, COLORREF paper, int alpha) {
    // Whole-number division drops the fraction: a channel of 249 at alpha 100 over paper p gives
    // (24900 + 155p) / 255. The drawing may round another way, so callers compare with a small
    // tolerance.
    auto mix = [&](int a, int b) {
        return static_cast<BYTE>((a * alpha + b * (255 - alpha)) / 255);
    };
    return RGB(mix(GetRValue(c), GetRValue(paper)), mix(GetGValue(c), GetGValue(paper)),
               mix(GetBValue(c), GetBValue(paper)));
}

// Holds a document tied to a fake view of 1000 x 300 pixels. The document has no tracks until a
// test calls NewDocument, so most clips here are laid out by themselves.
class DropFeedbackPaintTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        EnsurePaintTheme();
        document.SetView(&view);
        view.client = CRect(0, 0, 1000, 300);
        // The track area starts at y = 46, which is added to a clip's content position when it is
        // converted to the view. A row from 0 to 55 therefore spans 46 to 101, and the clip, 2
        // pixels in from either edge, spans 48 to 99.
        view.view = CRect(0, 46, 1000, 300);
        Drag(0, 0, -1);
    }
    void TearDown() override {
        Drag(0, 0, -1);
        ModelTest::TearDown();
    }
    // Writes straight into the drag manager's fields, so no real drag or window is needed. Passing
    // 0, 0, -1 is the idle state used by the fixture.
    static void Drag(int dragging, int kind, int itemId) {
        CDragDropWndManager* drag = CDragDropWndManager::GetInstance();
        drag->m_bDragging = dragging;
        drag->m_nKind = kind;
        drag->m_nItemId = itemId;
    }
    // A clip at [from, to) on the row 0 to 55: 48 to 99 on the view (100 px a second).
    std::shared_ptr<DropClip> Laid(CTimeStamp from, CTimeStamp to, int layers = 0) {
        // The clip has no parent track; only the document is given. The layers must be in place
        // before LayoutOnTrack, as the layout further down is what the drawing relies on.
        auto clip = std::make_shared<DropClip>(nullptr, &document);
        if (layers) {
            auto controller = std::make_unique<CPropertyController>(clip.get());
            for (int i = 0; i < layers; ++i)
                controller->AppendLayer(
                    CPropertyController::CreatePropertyLayer(controller.get(), 4));
            clip->Give(std::move(controller));
        }
        clip->SetBegin(from);
        clip->SetEnd(to);
        clip->LayoutOnTrack(CRect(0, 0, 5000, 55));
        return clip;
    }
    // Whether the column x, from y0 to y1, holds a pixel near the colour.
    static bool ColumnHas(const PaintCanvas& canvas, int x, int y0, int y1, COLORREF color) {
        // Both ends of the range are included, and the wide tolerance of 40 accepts an edge pixel
        // that smoothing has mixed with the paper. The range allows the line to lie a little to
        // either side of the exact edge.
        for (int y = y0; y <= y1; ++y)
            if (ColorNear(canvas.At(x, y), color, 40))
                return true;
        return false;
    }

    // Whether the row y, from x0 to x1, holds a pixel near the colour.
    static bool RowHas(const PaintCanvas& canvas, int y, int x0, int x1, COLORREF color) {
        for (int x = x0; x <= x1; ++x)
            if (ColorNear(canvas.At(x, y), color, 40))
                return true;
        return false;
    }

    CTDocument document;
    FakeTrackView view;
};

// A clip with an image property, so that its controller holds transitions.
class PictureDropClip : public DropClip {
public:
    using DropClip::DropClip;
    // The fixed answer spares the test a real picture.
    int HasImageProperty() const override { return 1; }
};

TEST_F(DropFeedbackPaintTest, TheOutlineFollowsTheDragKindAndTheClipsCapability) {
    // The item number matters only for filters and behaviours, since the other questions take no
    // argument. The clip accepts filter 7, refuses filter 8, and refuses behaviour 12 because it
    // carries it. Being the current drop target changes the colour and not whether the outline is
    // drawn.
    const struct Case {
        const char* what;
        int dragging, kind, itemId, target;
        bool outline;
    } cases[] = {
        {"a filter the clip takes", 1, kDragKindFilter, 7, 0, true},
        {"the current drop target", 1, kDragKindFilter, 7, 1, true},
        {"a filter the clip does not take", 1, kDragKindFilter, 8, 0, false},
        {"an audio effect", 1, kDragKindAudioEffect, -1, 0, true},
        {"a clip speed the clip does not take", 1, kDragKindClipSpeed, -1, 0, false},
        {"an animation", 1, kDragKindAnimation, 3, 1, true},
        {"a behaviour the clip lacks", 1, kDragKindBehavior, 11, 0, true},
        {"a behaviour the clip already carries", 1, kDragKindBehavior, 12, 0, false},
        {"a transition has zones, no outline", 1, kDragKindTransition, 0, 0, false},
        {"media", 1, kDragKindMediaList, 0, 0, false},
        {"an overlay", 1, kDragKindOverlay, 0, 0, false},
        {"an annotation", 1, kDragKindAnnotation, 0, 0, false},
        {"no drag running", 0, kDragKindFilter, 7, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drag(c.dragging, c.kind, c.itemId);
        // A new clip for a case keeps the target mark of the previous one from carrying over.
        auto clip = Laid({1, 0}, {3, 0});
        clip->SetDropTarget(c.target);
        PaintCanvas canvas(1000, 300, kPaper);
        clip->DrawDropTarget(canvas.dc, POINT{0, 0});
        // In the cases without an outline this colour has to be missing from both edges, so the
        // same lookup serves both outcomes.
        const COLORREF color = c.target ? CUITheme::GetColor152() : CUITheme::GetColor151();
        // Along the top and the left edge of the client rectangle 100..300 x 48..99.
        EXPECT_EQ(ColumnHas(canvas, 200, 46, 51, color), c.outline);
        EXPECT_EQ(RowHas(canvas, 70, 98, 103, color), c.outline);
        // The inside stays untouched.
        EXPECT_EQ(canvas.At(200, 70), kPaper);
    }
}

// The width decides the shape. A clip of 200 pixels gets a zone of 50 at both ends, 100..150 and
// 250..300, with paper between. At 40 pixels a zone is a third, 40 / 3 = 13, giving 100..113 and
// 127..140. At 8 pixels there is no room for zones and two solid bars of one pixel are drawn
// instead.
TEST_F(DropFeedbackPaintTest, TransitionZonesAtBothEndsOrTwoThinBars) {
    Drag(1, kDragKindTransition, 0);
    const COLORREF zone = OverAtAlpha(kZone, kPaper, 100);
    {
        SCOPED_TRACE("200 px: zones of 50");
        auto clip = Laid({1, 0}, {3, 0});
        PaintCanvas canvas(1000, 300, kPaper);
        clip->DrawTransitionDropZones(canvas.dc, POINT{0, 0});
        EXPECT_TRUE(ColorNear(canvas.At(125, 70), zone, 2));
        EXPECT_TRUE(ColorNear(canvas.At(149, 70), zone, 2));
        EXPECT_EQ(canvas.At(151, 70), kPaper);
        EXPECT_EQ(canvas.At(248, 70), kPaper);
        EXPECT_TRUE(ColorNear(canvas.At(251, 70), zone, 2));
        EXPECT_TRUE(ColorNear(canvas.At(299, 70), zone, 2));
    }
    {
        SCOPED_TRACE("40 px: zones of a third, 13");
        // Twelve frames at 30 a second are 0.4 s, which is 40 pixels at 100 pixels a second.
        auto clip = Laid({1, 0}, {1, 12}); // 100 to 140
        PaintCanvas canvas(1000, 300, kPaper);
        clip->DrawTransitionDropZones(canvas.dc, POINT{0, 0});
        EXPECT_TRUE(ColorNear(canvas.At(112, 70), zone, 2));
        EXPECT_EQ(canvas.At(114, 70), kPaper);
        EXPECT_EQ(canvas.At(126, 70), kPaper);
        EXPECT_TRUE(ColorNear(canvas.At(127, 70), zone, 2));
    }
    {
        SCOPED_TRACE("8 px: two bars");
        CTimeline::GetInstance().SetZoomLevel(25); // 12 px a second: 20 frames are 8 px
        auto clip = Laid({1, 0}, {1, 20});         // 12 to 20
        ASSERT_EQ(clip->GetClientRect().Width(), 8);
        PaintCanvas canvas(1000, 300, kPaper);
        clip->DrawTransitionDropZones(canvas.dc, POINT{0, 0});
        // The clip covers the columns 12 to 19, so the bars stand one pixel in from the first and
        // from the last column.
        const int bars[] = {13, 18};
        // The scan runs past both ends of the clip and compares exactly, so a bar that is too
        // wide, misplaced or blended fails at its column.
        for (int x = 10; x < 22; ++x) {
            const bool bar = x == bars[0] || x == bars[1];
            EXPECT_EQ(canvas.At(x, 70) == kZone, bar) << x;
        }
        // From 3 below the top to 3 above the bottom.
        EXPECT_EQ(canvas.At(13, 48 + 3), kZone);
        EXPECT_EQ(canvas.At(13, 48 + 2), kPaper);
        // The bottom edge is exclusive: 99 - 4 = 95 is the last painted row and 96 is paper again.
        EXPECT_EQ(canvas.At(13, 99 - 4), kZone);
        EXPECT_EQ(canvas.At(13, 99 - 3), kPaper);
    }
}

// In a row of the table one condition is missing while the others hold, so a zone that appears
// points to the condition that was not checked. The sampled columns 125 and 275 lie inside the two
// 50-pixel zones that a 200-pixel clip would otherwise show.
TEST_F(DropFeedbackPaintTest, TransitionZonesOnlyWhileATakingClipIsDraggedOver) {
    const struct Case {
        const char* what;
        int dragging, kind, takes;
    } cases[] = {
        {"no drag", 0, kDragKindTransition, 1},
        {"a filter drag", 1, kDragKindFilter, 1},
        {"a clip that takes no transition", 1, kDragKindTransition, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drag(c.dragging, c.kind, 0);
        auto clip = Laid({1, 0}, {3, 0});
        clip->transition = c.takes;
        PaintCanvas canvas(1000, 300, kPaper);
        clip->DrawTransitionDropZones(canvas.dc, POINT{0, 0});
        EXPECT_EQ(canvas.At(125, 70), kPaper);
        EXPECT_EQ(canvas.At(275, 70), kPaper);
    }
}

TEST_F(DropFeedbackPaintTest, ExpandedRowsKeepTheZonesAboveThemAndDrawTheirRows) {
    Drag(1, kDragKindTransition, 0);
    auto clip = Laid({1, 0}, {3, 0}, 2);
    clip->SetPropertyRowsExpanded(1);
    // Laid has already placed the clip with folded rows. A second layout is needed after
    // expanding, or the rectangle of the rows would not match.
    clip->LayoutOnTrack(CRect(0, 0, 5000, 55));
    const CRect rows = clip->ContentToClient(clip->GetPropertyRowsRect());
    ASSERT_FALSE(rows.IsRectEmpty());
    PaintCanvas canvas(1000, 300, kPaper);
    clip->DrawTransitionDropZones(canvas.dc, POINT{0, 0});
    const COLORREF zone = OverAtAlpha(kZone, kPaper, 100);
    // The zones stop where the rows begin: five pixels above the first row there is still zone
    // colour, one pixel inside it there is none.
    EXPECT_TRUE(ColorNear(canvas.At(125, rows.top - 5), zone, 2));
    EXPECT_EQ(canvas.At(125, rows.top + 1), kPaper);

    // The layer pass fills each row; collapsed rows draw nothing.
    PaintCanvas layers(1000, 300, kPaper);
    clip->DrawPropertyLayers(layers.dc, POINT{0, 0});
    const int rowHeight = CDpiScale::ScaleYByStep(17);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(layers.At(200, rows.top + row * rowHeight + rowHeight / 2),
                  CUITheme::GetColor118())
            << row;
    clip->SetPropertyRowsExpanded(0);
    PaintCanvas collapsed(1000, 300, kPaper);
    clip->DrawPropertyLayers(collapsed.dc, POINT{0, 0});
    // Steps of three pixels cannot skip a row 17 pixels high, so any row still drawn would be
    // found.
    for (int y = 0; y < 300; y += 3)
        ASSERT_EQ(collapsed.At(200, y), kPaper) << y;
}

TEST_F(DropFeedbackPaintTest, TheTransitionPassDrawsEveryTransitionTheClipHolds) {
    auto clip = std::make_shared<PictureDropClip>(nullptr, &document);
    clip->SetBegin({1, 0});
    clip->SetEnd({5, 0});
    clip->Give(std::make_unique<CPropertyController>(clip.get()));
    CPropertyController& controller = *clip->GetPropertyController();
    // Makes one half of a transition lasting one second. The property is created through the
    // general property factory and cast back, so a wrong type would show up as null.
    auto make = [&](int direction, int pending) {
        auto half = std::dynamic_pointer_cast<CTransitionProperty>(
            CPropertyController::CreateProperty(&controller, kTransitionPropertyType, 10));
        half->SetDirection(direction);
        half->SetPending(pending);
        half->ApplyDuration(CTimeStamp(1, 0));
        return half;
    };
    const auto begin = make(CTransitionProperty::kBegin, 0);
    const auto end = make(CTransitionProperty::kEnd, 0);
    controller.GetTransitionController()->SetBegin(begin);
    controller.GetTransitionController()->SetEnd(end);
    // The clip is laid out first and its transitions after it, with both halves already in the
    // transition controller so that the second call reaches them.
    clip->LayoutOnTrack(CRect(0, 0, 5000, 55));
    controller.LayoutTransitions();

    PaintCanvas pass(1000, 300, kPaper);
    clip->DrawTransitions(pass.dc, POINT{0, 0});
    // The reference picture: the two halves drawn one by one without the clip. The pass must give
    // the same pixels over an area 10 pixels wider than the clip on both sides.
    PaintCanvas alone(1000, 300, kPaper);
    begin->Draw(alone.dc, POINT{0, 0});
    end->Draw(alone.dc, POINT{0, 0});
    // Two blank canvases would also be equal, so the painted pixels are counted to make sure that
    // something was drawn.
    int drawn = 0;
    for (int y = 40; y < 110; ++y)
        for (int x = 90; x < 510; ++x) {
            ASSERT_EQ(pass.At(x, y), alone.At(x, y)) << x << "," << y;
            drawn += pass.At(x, y) != kPaper;
        }
    EXPECT_GT(drawn, 0);
    // A clip without a controller draws nothing.
    auto bare = Laid({1, 0}, {5, 0});
    PaintCanvas none(1000, 300, kPaper);
    bare->DrawTransitions(none.dc, POINT{0, 0});
    EXPECT_EQ(none.At(150, 70), kPaper);
}

TEST_F(DropFeedbackPaintTest, TheDocumentOutlinesEveryTakingClipAfterTheTracks) {
    document.NewDocument();
    auto track = std::static_pointer_cast<CTTrack>(document.GetChildAt(1));
    auto first = std::make_shared<DropClip>(track.get(), &document);
    first->SetBegin({1, 0});
    first->SetEnd({3, 0});
    auto second = std::make_shared<DropClip>(track.get(), &document);
    second->SetBegin({4, 0});
    second->SetEnd({6, 0});
    track->AddChild(first);
    track->AddChild(second);
    // Lays out the tracks with their clips at once, so the client rectangles read below are valid.
    document.LayoutOnTrack(view.view);
    Drag(1, kDragKindFilter, 7);
    second->SetDropTarget(1);

    PaintCanvas full(1000, 300, kPaper);
    document.Draw(full.dc, POINT{0, 0});
    const CRect a = first->GetClientRect();
    const CRect b = second->GetClientRect();
    EXPECT_TRUE(
        ColumnHas(full, (a.left + a.right) / 2, a.top - 2, a.top + 3, CUITheme::GetColor151()));
    EXPECT_TRUE(
        ColumnHas(full, (b.left + b.right) / 2, b.top - 2, b.top + 3, CUITheme::GetColor152()));

    // An update rectangle painted with its origin equals that region of the whole paint.
    const CRect update(300, 40, 700, 200);
    PaintCanvas part(update.Width(), update.Height(), kPaper);
    // The origin is taken off the drawing positions: the view's point (300, 40) lands at (0, 0) of
    // the small canvas. The region starts at the right edge of the first clip and takes in the
    // second one, so an outline is cut at the border and must still agree.
    document.Draw(part.dc, update.TopLeft());
    for (int y = update.top; y < update.bottom; ++y)
        for (int x = update.left; x < update.right; ++x)
            ASSERT_EQ(part.At(x - update.left, y - update.top), full.At(x, y)) << x << "," << y;
}

// Both passes are called for both drag kinds, but the kind decides which of them paints. With the
// origin (300, 20) the clip's left edge moves from 400 to 100, and the compared area reaches 10
// pixels beyond the clip to catch marks at its edges.
TEST_F(DropFeedbackPaintTest, AnOriginMovesZonesAndOutlinesAlike) {
    for (const int kind : {kDragKindTransition, kDragKindFilter}) {
        SCOPED_TRACE(kind);
        // The number 7 is the filter the clip accepts; for the transition kind the clip's answer
        // does not look at it.
        Drag(1, kind, 7);
        auto clip = Laid({4, 0}, {6, 0}); // 400 to 600
        clip->SetSelected(1);
        auto paint = [&](POINT origin) {
            auto canvas = std::make_unique<PaintCanvas>(1000, 300, kPaper);
            clip->DrawTransitionDropZones(canvas->dc, origin);
            clip->DrawDropTarget(canvas->dc, origin);
            return canvas;
        };
        const auto full = paint({0, 0});
        const auto update = paint({300, 20});
        for (int x = 390; x < 610; ++x)
            for (int y = 40; y < 105; ++y)
                ASSERT_EQ(update->At(x - 300, y - 20), full->At(x, y)) << x << ", " << y;
    }
}

} // namespace
