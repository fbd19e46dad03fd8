/*
 * Tests the still-image clip apart from its mouse handling and painting: its length, sizes, copies
 * and splits, trimming, engine cell, project form and selection. The fixture supplies a track, a
 * document, a probed media item and a prober whose picture size a test can change. Most tests walk
 * a table of cases and compare exact times or sizes; the split tests describe the expected result
 * as a list of pieces. Several settings outlive a call, such as the element factory, the engine's
 * call log and the current document, so the tests set or clear them before they rely on them.
 */
#include "FakeEngineCell.h"
#include "ImageClipTestSupport.h"
#include "document/BehaviorData.h"
#include "document/CurrentDocument.h"
#include "document/JsonRead.h"
#include "properties/BehaviorProperty.h"
#include "properties/ImageProperty.h"
#include "tests/document/JsonTestSupport.h"

#include <json/writer.h>

namespace {

// Removes the first child until none is left, reading the count afresh each time because the
// children move up.
void ClearTrack(CTTrack& track) {
    while (track.GetChildCount() > 0)
        track.RemoveChildAt(0);
}

// --- length and capabilities ------------------------------------------------------------------

TEST_F(ImageClipTest, ANewClipTakesTheImageDurationOnItsFirstPlacement) {
    // A clip without a length gets the image duration in whole frames: 2.5 s at 30 a second is 75
    // frames, so 10 s becomes 12 s 15, and 0.33 x 30 = 9.9 gives 9 frames. A clip that has a
    // length only moves: 3 s to 4 s 10 is 1 s 10, so from 20 s it ends at 21 s 10. An empty clip
    // counted at 25 frames a second stays empty.
    const struct {
        const char* what;
        double imageSeconds;
        CTimeStamp begin, end, placeAt, expectedEnd;
    } cases[] = {
        {"default settings", 5.0, {}, {}, {10, 0}, {15, 0}},
        {"two and a half seconds", 2.5, {}, {}, {10, 0}, {12, 15}},
        {"a fraction of a frame is dropped", 0.33, {}, {}, {1, 0}, {1, 9}},
        {"a clip with a length keeps it", 2.5, {3, 0}, {4, 10}, {20, 0}, {21, 10}},
        {"no length at another rate stays none",
         2.5,
         {0, 0, 0, 25},
         {0, 0, 0, 25},
         {10, 0},
         {10, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetTiming(c.imageSeconds, 1.0);
        // Built directly and not through the fixture's Add, so that MoveTo is its first placement.
        CTImage clip(track.get(), &document, item.get());
        clip.SetBegin(c.begin);
        clip.SetEnd(c.end);
        clip.MoveTo(c.placeAt);
        EXPECT_EQ(clip.GetBegin(), c.placeAt);
        EXPECT_EQ(clip.GetEnd().ToFrameCount(), c.expectedEnd.ToFrameCount());
    }
}

// The limit is inclusive and is measured at the clip's own frame rate: 20 of 30 frames is 0.67 s,
// which is enough for half a second but not for one, and 24 of 25 frames is 0.96 s, just short of
// one second. A lock refuses the animation whatever the length.
TEST_F(ImageClipTest, AnAnimationFitsOnlyAClipAtLeastAsLongAsTheAnimationDuration) {
    const struct {
        const char* what;
        double animationSeconds;
        CTimeStamp begin, end;
        int locked;
        int expected;
    } cases[] = {
        {"20 frames against one second", 1.0, {0, 0}, {0, 20}, 0, 0},
        {"20 frames against half a second", 0.5, {0, 0}, {0, 20}, 0, 1},
        {"exactly the duration", 1.0, {2, 0}, {3, 0}, 0, 1},
        {"one frame short", 1.0, {2, 0}, {2, 29}, 0, 0},
        {"a locked clip", 0.5, {0, 0}, {5, 0}, 1, 0},
        {"one second at 25 frames a second", 1.0, {0, 0, 0, 25}, {1, 0, 0, 25}, 0, 1},
        {"24 frames at 25 frames a second", 1.0, {0, 0, 0, 25}, {0, 24, 0, 25}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetTiming(5.0, c.animationSeconds);
        CTImage clip(track.get(), &document, item.get());
        clip.SetBegin(c.begin);
        clip.SetEnd(c.end);
        clip.SetLocked(c.locked);
        EXPECT_EQ(clip.CanAddAnimation(), c.expected);
    }
}

TEST_F(ImageClipTest, CapabilitiesOfAnEditableAndOfALockedClip) {
    CTImage clip(track.get(), &document, item.get());
    EXPECT_EQ(clip.GetType(), kElementImage);
    EXPECT_EQ(clip.GetTypeName(), CString(L"IMAGE"));
    EXPECT_EQ(clip.GetTypeDisplayName(), CString(L"IMAGE"));
    EXPECT_TRUE(clip.HasImageProperty() && clip.HasFreeDuration() && clip.ShowsHighlight() &&
                clip.IsMediaElement());
    // These three stop the test when a controller is missing, since the checks below depend on
    // them.
    ASSERT_NE(clip.GetPropertyController()->GetTransitionController(), nullptr);
    ASSERT_NE(clip.GetPropertyController()->GetAnimationController(), nullptr);
    ASSERT_NE(clip.GetPropertyController()->GetBehaviorController(), nullptr);
    EXPECT_EQ(clip.CanAddTransition(), 1);
    EXPECT_EQ(clip.CanAddBehavior(3), 1);
    EXPECT_EQ(clip.GetRotation(), 0);

    // Puts preset 3 into one phase of a behaviour on the clip. Asking for 3 again is then refused
    // while 4 is still accepted, so the answer depends on the preset's id and not on there being a
    // behaviour.
    auto behavior = std::make_shared<CBehaviorProperty>(clip.GetPropertyController(), 3);
    auto preset = std::make_shared<CBehaviorData>();
    preset->id = 3;
    preset->type = kBehaviorDuring;
    behavior->SetPhaseData(kBehaviorDuring, preset);
    clip.GetPropertyController()->RestoreBehavior(behavior);
    EXPECT_EQ(clip.CanAddBehavior(3), 0) << "a phase holds that preset";
    EXPECT_EQ(clip.CanAddBehavior(4), 1);

    // The lock overrides the rest: preset 4 was accepted a moment ago and is refused now.
    clip.SetLocked(1);
    EXPECT_EQ(clip.CanAddTransition(), 0);
    EXPECT_EQ(clip.CanAddBehavior(4), 0);
    EXPECT_EQ(clip.CanAddFilter(1), 0);
}

// --- sizes ------------------------------------------------------------------------------------

TEST(ImageClipSizes, TheWorkingSizeKeepsTheLongerSideAtMost1920InSinglePrecision) {
    // The longer side comes down to 1920 and the other one is scaled with it and cut to a whole
    // number: 100 x 1920 / 1921 = 99.9 gives 99, and 100 x 1920 / 5000 = 38.4 gives 38. Pictures
    // whose longer side is 1920 or less keep their size.
    const struct {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {
        {1921, 100, 1920, 99},    {3000, 4000, 1440, 1920}, {1920, 1920, 1920, 1920},
        {4000, 3000, 1920, 1440}, {1920, 1080, 1920, 1080}, {100, 5000, 38, 1920},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const CSize size = CTImage::WorkingSizeOf(c.width, c.height);
        EXPECT_EQ(size.cx, c.expectedWidth);
        EXPECT_EQ(size.cy, c.expectedHeight);
    }
}

TEST_F(ImageClipTest, SizesArePackedWidthLowHeightHigh) {
    // The item takes its size from the prober while it is probed, so these have to be set before
    // ProbeWith.
    prober.width = 4000;
    prober.height = 3000;
    CImageInfo large(folder.File("large.jpg"));
    large.ProbeWith(prober);
    CTImage clip(track.get(), &document, &large);
    // The braces make the height a 64-bit value before the shift; shifting a plain int by 32 would
    // be undefined.
    EXPECT_EQ(clip.GetMediaSize(), (std::uint64_t{3000} << 32) | 4000);
    EXPECT_EQ(clip.GetDisplaySize(), clip.GetMediaSize());
    // 4000 x 3000 scaled to a longer side of 1920 is 1920 x 1440, packed the same way as the media
    // size.
    EXPECT_EQ(clip.GetWorkingSize(), (std::uint64_t{1440} << 32) | 1920);
    EXPECT_EQ(clip.GetDisplayWorkingSize(), clip.GetWorkingSize());
}

// The crop values are edge positions as fractions of the picture, not amounts cut off: 0.25 to
// 0.75 of 1000 is 500, and twice the scale makes 1000 again. The crop applies to the working size,
// so 3840 x 2160 first becomes 1920 x 1080 and half of that is 960 x 540. The zoom is a fraction
// whose result is cut, 1000 / 3 = 333, and a denominator of 0 leaves the size alone even with a
// numerator of 3.
TEST_F(ImageClipTest, TheFitSizeAppliesCropScaleAndZoomToTheWorkingSize) {
    const struct {
        const char* what;
        int width, height;
        float cropLeft, cropTop, cropRight, cropBottom, xScale, yScale;
        int zoomNum, zoomDen;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {"half the width at twice the scale", 1000, 500, 0.25f, 0, 0.75f, 1, 2.0f, 1, 1, 1, 1000,
         500},
        {"uncropped", 640, 360, 0, 0, 1, 1, 1, 1, 1, 1, 640, 360},
        {"zoomed to a half", 640, 360, 0, 0, 1, 1, 1, 1, 1, 2, 320, 180},
        {"a large picture works at 1920 first", 3840, 2160, 0, 0, 0.5f, 0.5f, 1, 1, 1, 1, 960, 540},
        {"a third is truncated", 1000, 1000, 0, 0, 1, 1, 1, 1, 1, 3, 333, 333},
        {"no zoom denominator counts as no zoom", 640, 360, 0, 0, 1, 1, 1, 1, 3, 0, 640, 360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prober.width = c.width;
        prober.height = c.height;
        CImageInfo picture(folder.File("fit.png"));
        picture.ProbeWith(prober);
        CTImage clip(track.get(), &document, &picture);
        // A reference to the clip's own property object: the values written below take effect in
        // GetFitSize without a further call.
        CImageProperty& image = *clip.GetPropertyController()->GetImageProperty();
        image.m_transform.cropleft = c.cropLeft;
        image.m_transform.croptop = c.cropTop;
        image.m_transform.cropright = c.cropRight;
        image.m_transform.cropbottom = c.cropBottom;
        image.m_transform.xscale = c.xScale;
        image.m_transform.yscale = c.yScale;
        image.m_internalZoomNum = c.zoomNum;
        image.m_internalZoomDen = c.zoomDen;
        const CSize fit = clip.GetFitSize();
        EXPECT_EQ(fit.cx, c.expectedWidth);
        EXPECT_EQ(fit.cy, c.expectedHeight);
    }
}

// --- clone and split --------------------------------------------------------------------------

struct Piece {
    // One expected result of a copy or split. Expect compares a list of these with the real pieces
    // in the same order.
    CTimeStamp begin, end;
    // Whether the piece still has a transition at its begin and at its end; which transition it is
    // goes unchecked.
    bool beginTransition, endTransition;
    int selected;
};

// Adds to the image fixture a clip that has something to lose at both edges, and one comparison
// that all the split and copy tests share.
class ImageSplitTest : public ImageClipTest {
protected:
    // [10 s, 20 s] with a 1 s transition at each end.
    std::shared_ptr<CTImage> AddWithTransitions(int selected) {
        auto clip = Add({10, 0}, {20, 0});
        AddTransition(*clip, CTransitionProperty::kBegin, {1, 0});
        AddTransition(*clip, CTransitionProperty::kEnd, {1, 0});
        clip->SetSelected(selected);
        return clip;
    }
    // Checks the pieces one by one for type, times, transitions and selection. A wrong number of
    // pieces ends this function only, before the loop can run past the shorter list; the calling
    // test goes on.
    void Expect(const std::vector<std::shared_ptr<CTElement>>& pieces,
                const std::vector<Piece>& expected) {
        ASSERT_EQ(pieces.size(), expected.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            SCOPED_TRACE("piece " + std::to_string(i));
            const CTElement& piece = *pieces[i];
            EXPECT_NE(dynamic_cast<const CTImage*>(&piece), nullptr);
            EXPECT_EQ(piece.GetBegin(), expected[i].begin);
            EXPECT_EQ(piece.GetEnd(), expected[i].end);
            // TransitionAt takes the edge as a number, 0 for the begin and 1 for the end.
            EXPECT_EQ(TransitionAt(piece, 0) != nullptr, expected[i].beginTransition);
            EXPECT_EQ(TransitionAt(piece, 1) != nullptr, expected[i].endTransition);
            EXPECT_EQ(piece.IsSelected(), expected[i].selected);
        }
    }
};

// Each half keeps the transition at its outer edge, and neither half has one where the cut was
// made.
TEST_F(ImageSplitTest, SplittingKeepsEachTransitionOffTheCutEdge) {
    auto clip = AddWithTransitions(0);
    std::vector<std::shared_ptr<CTElement>> pieces;
    clip->SplitAt(pieces, {15, 0});
    Expect(pieces, {{{10, 0}, {15, 0}, true, false, 0}, {{15, 0}, {20, 0}, false, true, 0}});

    // Emptied so that the next comparison counts only the pieces of the second call.
    pieces.clear();
    // The second half starts at the given time and keeps its length: 15 s to 20 s becomes 30 s to
    // 35 s. The first half stays in its place.
    clip->SplitAtAndMove(pieces, {15, 0}, {30, 0});
    Expect(pieces, {{{10, 0}, {15, 0}, true, false, 0}, {{30, 0}, {35, 0}, false, true, 0}});
    EXPECT_EQ(clip->GetBegin(), CTimeStamp(10, 0)) << "the clip itself is not changed";
    EXPECT_NE(TransitionAt(*clip, 0), nullptr);
    EXPECT_NE(TransitionAt(*clip, 1), nullptr);
}

TEST_F(ImageSplitTest, ACloneCopiesNameTimesAndProperties) {
    auto clip = AddWithTransitions(0);
    clip->GetPropertyController()->GetImageProperty()->m_opacity = 40;
    auto copy = std::dynamic_pointer_cast<CTImage>(clip->Clone());
    ASSERT_NE(copy, nullptr);
    // The copy is an element of its own with a new id, while both clips refer to the same media
    // item.
    EXPECT_NE(copy->GetID(), clip->GetID());
    EXPECT_EQ(copy->GetName(), clip->GetName());
    EXPECT_EQ(copy->GetMediaInfo(), clip->GetMediaInfo());
    EXPECT_EQ(copy->GetBegin(), clip->GetBegin());
    EXPECT_EQ(copy->GetEnd(), clip->GetEnd());
    EXPECT_EQ(copy->GetPropertyController()->GetImageProperty()->m_opacity, 40);
    EXPECT_NE(TransitionAt(*copy, 0), nullptr);
    EXPECT_NE(TransitionAt(*copy, 1), nullptr);
}

// With whole set the range is ignored: 12 s to 18 s still gives 10 s to 20 s. Otherwise the range
// is cut down to the clip, so 5 s to 14 s gives 10 s to 14 s, and only an edge the range does not
// cut keeps its transition.
TEST_F(ImageSplitTest, ClonePartCutsTheRangeAndDropsTheTransitionsOfCutEdges) {
    const struct {
        const char* what;
        int whole;
        CTimeStamp from, to;
        Piece expected;
    } cases[] = {
        {"whole", 1, {12, 0}, {18, 0}, {{10, 0}, {20, 0}, true, true, 0}},
        {"range covering the clip", 0, {5, 0}, {25, 0}, {{10, 0}, {20, 0}, true, true, 0}},
        {"range over the start", 0, {5, 0}, {14, 0}, {{10, 0}, {14, 0}, true, false, 0}},
        {"range over the end", 0, {16, 0}, {25, 0}, {{16, 0}, {20, 0}, false, true, 0}},
        {"range inside", 0, {12, 0}, {18, 0}, {{12, 0}, {18, 0}, false, false, 0}},
    };
    // One clip serves all the rows, so the expected values hold only as long as ClonePart leaves
    // its source unchanged.
    auto clip = AddWithTransitions(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Expect({clip->ClonePart(c.whole, c.from, c.to)}, {c.expected});
    }
}

// What remains behind the range moves to the range's start: without 5 s to 14 s, the rest from 14
// s to 20 s lands at 5 s to 11 s, which is even before the clip's old begin. With a range inside
// the clip, 18 s to 20 s moves to 12 s to 14 s. A single remaining piece stays selected, two
// pieces both come back unselected, and a range that covers the clip leaves nothing.
TEST_F(ImageSplitTest, PiecesOutsideCloseTheGapBehindTheRange) {
    const struct {
        const char* what;
        CTimeStamp from, to;
        std::vector<Piece> expected;
    } cases[] = {
        {"range over the start", {5, 0}, {14, 0}, {{{5, 0}, {11, 0}, false, true, 1}}},
        {"range over the end", {16, 0}, {25, 0}, {{{10, 0}, {16, 0}, true, false, 1}}},
        {"range inside",
         {12, 0},
         {18, 0},
         {{{10, 0}, {12, 0}, true, false, 0}, {{12, 0}, {14, 0}, false, true, 0}}},
        {"range covering the clip", {5, 0}, {25, 0}, {}},
    };
    auto clip = AddWithTransitions(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::shared_ptr<CTElement>> pieces;
        clip->PiecesOutside(pieces, c.from, c.to);
        Expect(pieces, c.expected);
    }
}

// Differs from PiecesOutside in two ways. Without closeGap the rest stays where it was, so 14 s to
// 20 s is not moved. When the range lies inside the clip, the first of the two pieces takes over
// the selection and the second stays unselected.
TEST_F(ImageSplitTest, RipplePiecesTakeTheSelectionAndCloseTheGapOnlyWhenAsked) {
    const struct {
        const char* what;
        CTimeStamp from, to;
        int closeGap;
        std::vector<Piece> expected;
    } cases[] = {
        {"over the start, closing", {5, 0}, {14, 0}, 1, {{{5, 0}, {11, 0}, false, true, 1}}},
        {"over the start, staying", {5, 0}, {14, 0}, 0, {{{14, 0}, {20, 0}, false, true, 1}}},
        {"over the end", {16, 0}, {25, 0}, 1, {{{10, 0}, {16, 0}, true, false, 1}}},
        {"inside, closing",
         {12, 0},
         {18, 0},
         1,
         {{{10, 0}, {12, 0}, true, false, 1}, {{12, 0}, {14, 0}, false, true, 0}}},
        {"inside, staying",
         {12, 0},
         {18, 0},
         0,
         {{{10, 0}, {12, 0}, true, false, 1}, {{18, 0}, {20, 0}, false, true, 0}}},
        {"covering", {5, 0}, {25, 0}, 1, {}},
    };
    // The clip is selected so that the rows can tell which piece inherits the selection.
    auto clip = AddWithTransitions(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::shared_ptr<CTElement>> pieces;
        clip->PiecesOutsideRipple(pieces, c.from, c.to, c.closeGap);
        Expect(pieces, c.expected);
    }
}

// Copies are made through the installed element factory, so a factory that makes no still images
// leaves Clone and ClonePart with null. The three calls that collect pieces then add nothing at
// all, not even null entries.
TEST_F(ImageSplitTest, WithoutAFactoryForStillsThereAreNoCopies) {
    auto clip = AddWithTransitions(0);
    FakeTrackFactory other;
    // Swapped in only after the clip and its transitions exist, so that just the copying meets the
    // other factory.
    SetTrackElementFactory(&other);
    EXPECT_EQ(clip->Clone(), nullptr);
    EXPECT_EQ(clip->ClonePart(0, {12, 0}, {18, 0}), nullptr);
    std::vector<std::shared_ptr<CTElement>> pieces;
    clip->SplitAt(pieces, {15, 0});
    clip->PiecesOutside(pieces, {12, 0}, {18, 0});
    clip->PiecesOutsideRipple(pieces, {12, 0}, {18, 0}, 1);
    EXPECT_TRUE(pieces.empty());
}

// --- trimming ---------------------------------------------------------------------------------

TEST_F(ImageClipTest, FreeTrimmingStopsAtNeighboursTransitionsAndOneHundredHours) {
    // 100 pixels a second; the clip [10 s, 15 s] spans x 1000 to 1500, its handles 4 wide.
    const struct {
        const char* what;
        // Where the handle is pressed and where the mouse then goes; their distance is the wish,
        // and the limits cut it. 1001 to 501 is -500 pixels or -5 s, which would begin at 5 s but
        // stops at the previous clip's end, 8 s. 36001499 - 1499 is 36000000 pixels or 360000 s,
        // which added to 15 s stops at exactly 360000 s, one hundred hours.
        int grabX;
        int mouseX;
        // The end sets the limit in the transition rows: two transitions of 15 frames need 1 s, so
        // a clip ending at 11 s 15 can begin no later than 10 s 15, and one beginning at 10 s can
        // end no earlier than 11 s.
        CTimeStamp clipEnd;
        CTimeStamp transitions; // at each end
        bool previous, next;    // [5 s, 8 s] before, [18 s, 20 s] after
        // The value DragTrimHandle returns. One pixel is 0.3 of a frame, too little for a step, so
        // the result is 0 and the times stay.
        int moved;
        CTimeStamp begin, end;
    } cases[] = {
        {"left out to the previous clip", 1001, 501, {15, 0}, {}, true, false, 1, {8, 0}, {15, 0}},
        {"left out to zero", 1001, -499, {15, 0}, {}, false, false, 1, {0, 0}, {15, 0}},
        {"left in by a second", 1001, 1101, {15, 0}, {}, false, false, 1, {11, 0}, {15, 0}},
        {"left in stops one frame before the end",
         1001,
         3001,
         {15, 0},
         {},
         false,
         false,
         1,
         {14, 29},
         {15, 0}},
        {"left in stops where the transitions need the rest",
         1001,
         3001,
         {11, 15},
         {0, 15},
         false,
         false,
         1,
         {10, 15},
         {11, 15}},
        {"right in stops where the transitions need the rest",
         1499,
         0,
         {15, 0},
         {0, 15},
         false,
         false,
         1,
         {10, 0},
         {11, 0}},
        {"right in stops one frame after the begin",
         1499,
         0,
         {15, 0},
         {},
         false,
         false,
         1,
         {10, 0},
         {10, 1}},
        {"right out to the next clip", 1499, 2499, {15, 0}, {}, false, true, 1, {10, 0}, {18, 0}},
        {"right out to one hundred hours",
         1499,
         36001499,
         {15, 0},
         {},
         false,
         false,
         1,
         {10, 0},
         {360000, 0}},
        {"less than a frame does nothing",
         1001,
         1002,
         {15, 0},
         {},
         false,
         false,
         0,
         {10, 0},
         {15, 0}},
        {"no handle grabbed", 1200, 1500, {15, 0}, {}, false, false, 0, {10, 0}, {15, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The clips of the previous row would otherwise act as neighbours and limit this one.
        ClearTrack(*track);
        if (c.previous)
            Add({5, 0}, {8, 0});
        auto clip = Add({10, 0}, c.clipEnd);
        if (c.next)
            Add({18, 0}, {20, 0});
        // A default time stamp has the key 0 and stands for a row without transitions.
        if (c.transitions.Key() != 0) {
            AddTransition(*clip, CTransitionProperty::kBegin, c.transitions);
            AddTransition(*clip, CTransitionProperty::kEnd, c.transitions);
        }
        // The press has to come first: it records which handle is held and where. In the last row
        // x 1200 lies between the handles, so the drag that follows finds nothing to move.
        clip->HitTestTrimHandles({c.grabX, 20});
        EXPECT_EQ(clip->DragTrimHandle({c.mouseX, 20}), c.moved);
        EXPECT_EQ(clip->GetBegin(), c.begin);
        EXPECT_EQ(clip->GetEnd(), c.end);
    }
}

// --- engine cell and project file ---------------------------------------------------------------

TEST_F(ImageClipTest, TheCellIsAStillImageOfTheFileWithTheClipsTimes) {
    // The call log and the media list are shared by all users of the fake engine, so earlier
    // entries have to go before an exact comparison.
    FakeEngineCalls().clear();
    FakeEngineMedia().clear();
    auto clip = Add({2, 0}, {5, 15});
    FakeCell cell;
    clip->FillEngineCell(cell);
    // The whole sequence is compared, order included: the media is set up first, then the cell
    // gets its id and times. The media's in point and duration are zero, and the length is carried
    // by the cell alone: 5 s 15 - 2 s = 3 s 15. The path entry has no value in the log, so the
    // path itself is checked below.
    const std::vector<std::string> expected = {"cell.media",
                                               "media.kind 6",
                                               "media.path",
                                               "media.in 0:0:0@30",
                                               "media.duration 0:0:0@30",
                                               "cell.id " + std::to_string(clip->GetID()),
                                               "cell.begin 2:0:0@30",
                                               "cell.duration 3:15:0@30"};
    EXPECT_EQ(FakeEngineCalls(), expected);
    ASSERT_EQ(FakeEngineMedia().size(), 1u);
    EXPECT_EQ(CString(FakeEngineMedia()[0]->path.c_str()), item->GetPath());
    EXPECT_EQ(FakeEngineMedia()[0]->refs, 1u) << "only the cell's reference is left";

    FakeEngineCalls().clear();
    // Makes creating the media fail. The switch is shared, so it is turned back right after the
    // call and before the checks.
    FakeEngineMediaFails() = true;
    FakeCell bare;
    clip->FillEngineCell(bare);
    FakeEngineMediaFails() = false;
    EXPECT_EQ(bare.media, nullptr);
    EXPECT_EQ(bare.duration.seconds, 3) << "the times still reach the cell";
}

TEST_F(ImageClipTest, TheProjectFormReadsBackEqual) {
    auto clip = Add({3, 10}, {9, 0});
    // An opacity, a transition and an animation give the project form more to carry than the
    // times.
    clip->GetPropertyController()->GetImageProperty()->m_opacity = 70;
    AddTransition(*clip, CTransitionProperty::kBegin, {1, 0});
    AddAnimation(*clip, {4, 0}, {6, 0});
    Json::Value written;
    clip->WriteJson(written, 0);
    EXPECT_EQ(JsonString(written, "_type"), CString(L"IMAGE"));
    EXPECT_EQ(JsonString(written["attributesMediaFile"], "filename"), item->GetPath());

    // A fresh clip on the same media item, without times, transition or animation; what it has
    // later comes from the JSON.
    CTImage read(track.get(), &document, item.get());
    read.ReadJson(written, nullptr, nullptr, CString());
    EXPECT_EQ(read.GetBegin(), clip->GetBegin());
    EXPECT_EQ(read.GetEnd(), clip->GetEnd());
    Json::Value again;
    read.WriteJson(again, 0);
    // Writing the read clip again and comparing the text covers everything the form holds without
    // listing the properties: a value lost or altered on reading would make the two texts differ.
    EXPECT_EQ(JsonLine(again), JsonLine(written));
}

// --- selection and the current document -----------------------------------------------------

TEST_F(ImageClipTest, DeselectingRefreshesTheSelectedAnimations) {
    auto clip = Add({0, 0}, {10, 0});
    auto range = AddAnimation(*clip, {1, 0}, {3, 0});
    clip->SetSelected(1);
    range->SetSelected(1);
    // Enters the range in the controller's selection list, which is what the deselection has to
    // empty. The check that follows makes sure the list has an entry first, or finding it empty at
    // the end would prove nothing.
    clip->GetPropertyController()->SelectAnimation(range);
    ASSERT_EQ(clip->GetPropertyController()->GetAnimationController()->GetSelected().size(), 1u);
    clip->SetSelected(0);
    EXPECT_TRUE(clip->GetPropertyController()->GetAnimationController()->GetSelected().empty());
}

TEST_F(ImageClipTest, InTheCurrentDocumentTheTransitionsEvenOutWithTheirPartners) {
    auto left = Add({0, 0}, {10, 0});
    auto right = Add({10, 0}, {20, 0});
    auto a = AddTransition(*left, CTransitionProperty::kEnd, {2, 0});
    auto b = AddTransition(*right, CTransitionProperty::kBegin, {1, 0});
    // The same key on both sides makes the two transitions partners across the cut at 10 s.
    a->SetConnectionKey(CString(L"k"));
    b->SetConnectionKey(CString(L"k"));
    // Starts with no current document to show that the unequal durations, 2 s and 1 s, are then
    // left alone.
    SetCurrentDocument(nullptr);
    EXPECT_EQ(left->IsInCurrentDocument(), 0);
    EXPECT_EQ(a->GetDuration(), CTimeStamp(2, 0)) << "untouched outside the current document";
    SetCurrentDocument(&document);
    EXPECT_EQ(left->IsInCurrentDocument(), 1);
    // The durations are read after the document has stopped being current, so the change must have
    // been stored. The longer transition came down to the shorter one: 2 s and 1 s are now 1 s
    // each.
    SetCurrentDocument(nullptr);
    EXPECT_EQ(a->GetDuration(), CTimeStamp(1, 0));
    EXPECT_EQ(b->GetDuration(), CTimeStamp(1, 0));
}

} // namespace
