/*
 * Checks how dragging the inner edge of a transition changes its length, and where that edge has
 * to stop. The drags go through Drag in a fixed order: CalcLayout places the bar and its handle,
 * HitTest takes hold of the handle and records the grab offset, and OnEdgeDrag turns the pointer
 * position into a time. The outer edge stays on the clip's own edge, so a drag changes the
 * duration alone. Two parameterized suites cover the limits of b's begin transition and a's end
 * transition; the other tests cover handle geometry, an unmoved pointer and the anchor.
 */
#include "TransitionTestSupport.h"

namespace {

// At the default zoom one second is 100 pixels. b's body spans 200 to 600, a's 0 to 200.
class TransitionDragTest : public TransitionTest {
protected:
    // Lays the half out, grabs its handle 5 pixels from the inner edge and drags to x.
    static void Drag(const Transition& half, const RECT& body, int x) {
        // The grab point is computed from the handle, so the layout has to be made first, for the
        // half's present duration.
        half->CalcLayout(body);
        const CRect& handle = half->GetHandleRect();
        // The inner edge is the right one for a begin transition (direction 0) and the left one
        // for an end transition. A handle from 290 to 300 gives 295, one from 150 to 160 gives
        // 155.
        const int grab = half->GetDirection() == 0 ? handle.right - 5 : handle.left + 5;
        // A failed assertion leaves this function only; the calling test goes on with its own
        // checks.
        ASSERT_TRUE(half->HitTest(POINT{grab, 30}));
        EXPECT_EQ(half->GetGrabOffset(), 5);
        // The edge lands at the pointer plus the grab offset for a begin transition and minus it
        // for an end transition, so the pointer values in the cases are 5 pixels off the intended
        // edge.
        half->OnEdgeDrag(POINT{x, 30});
    }

    const RECT aBody{0, 20, 200, 60};
    const RECT bBody{200, 20, 600, 60};
};

TEST_F(TransitionDragTest, TheHandleIsTheBarsInnerTenPixels) {
    // One second makes a bar 100 pixels wide; 6 frames at 30 per second are 0.2 s, or 20 pixels.
    const Transition begin = AddHalf(*b, 0, Sec(1));
    const Transition end = AddHalf(*b, 1, Sec(0, 6));
    begin->CalcLayout(bBody);
    end->CalcLayout(bBody);
    EXPECT_EQ(begin->GetBarRect(), CRect(200, 21, 300, 60));
    EXPECT_EQ(begin->GetHandleRect(), CRect(290, 21, 300, 60));
    EXPECT_EQ(end->GetBarRect(), CRect(580, 21, 600, 60));
    EXPECT_EQ(end->GetHandleRect(), CRect(580, 21, 590, 60));

    // 289 is inside the bar but one pixel left of the handle, so it is a miss, and the hit state
    // and offset stay 0.
    EXPECT_FALSE(begin->HitTest(POINT{289, 30}));
    EXPECT_EQ(begin->IsHit(), 0);
    EXPECT_EQ(begin->GetGrabOffset(), 0);
    EXPECT_TRUE(begin->HitTest(POINT{292, 30}));
    EXPECT_EQ(begin->IsHit(), 1);
    // The offset is the distance to the inner edge: 300 - 292 = 8 here, and 583 - 580 = 3 for the
    // end transition.
    EXPECT_EQ(begin->GetGrabOffset(), 8);
    EXPECT_TRUE(end->HitTest(POINT{583, 30}));
    EXPECT_EQ(end->GetGrabOffset(), 3);
}

TEST_F(TransitionDragTest, NarrowBarsKeepThreePixelsAndAWholeBarHandle) {
    const Transition begin = AddHalf(*b, 0, Sec(0));
    const Transition end = AddHalf(*b, 1, Sec(0, 2)); // 7 pixels
    begin->CalcLayout(bBody);
    end->CalcLayout(bBody);
    // A transition of zero length still gets a bar 3 pixels wide. A bar narrower than ten pixels
    // is its own handle.
    EXPECT_EQ(begin->GetBarRect(), CRect(200, 21, 203, 60));
    EXPECT_EQ(begin->GetHandleRect(), CRect(200, 21, 203, 60));
    // 2 of 30 frames are 6.67 pixels, which become 7, measured back from the clip's end at 600.
    EXPECT_EQ(end->GetBarRect(), CRect(593, 21, 600, 60));
    EXPECT_EQ(end->GetHandleRect(), CRect(593, 21, 600, 60));
}

struct BeginDragCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    int x;                // pointer
    bool endTransition;   // b has [5 s, 6 s]
    bool partner;         // a's end transition, paired
    bool beforeHasBegin;  // a has a 15-frame begin transition
    CTimeStamp expectEnd; // of b's begin transition, which begins at 2 s
};

class TransitionBeginDragTest : public TransitionDragTest,
                                public ::testing::WithParamInterface<BeginDragCase> {};

TEST_P(TransitionBeginDragTest, TheEndMovesWithinItsLimits) {
    const BeginDragCase& c = GetParam();
    if (c.endTransition)
        AddHalf(*b, 1, Sec(1));
    // Without a partner the half gets no key, and a's length does not limit it.
    const Transition partner = c.partner ? AddHalf(*a, 1, Sec(1), 10, L"k") : nullptr;
    if (c.beforeHasBegin)
        AddHalf(*a, 0, Sec(0, 15));
    const Transition half = AddHalf(*b, 0, Sec(1), 10, c.partner ? L"k" : nullptr);
    Drag(half, bBody, c.x);
    EXPECT_EQ(half->GetBegin(), Sec(2));
    EXPECT_EQ(half->GetEnd(), c.expectEnd);
    if (partner) {
        EXPECT_EQ(partner->GetDuration(), half->GetDuration()) << "the partner follows";
        // The partner keeps ending on the cut at 2 s, so its begin is what moves.
        EXPECT_EQ(partner->GetEnd(), Sec(2));
    }
}

// 395 plus the offset of 5 is 400, which is 200 pixels or 2 s into b, so the end is at 4 s; 245
// gives 250 and 2 s 15 f. A pointer at 2000 runs into the limits: a lasts 2 s, so a pair can reach
// 4 s, and a's 15-frame begin transition leaves 1 s 15 f of that, so 3 s 15 f.
INSTANTIATE_TEST_SUITE_P(
    Limits, TransitionBeginDragTest,
    ::testing::Values(BeginDragCase{"Lengthen", 395, false, false, false, Sec(4)},
                      BeginDragCase{"ToTheClipsEnd", 2000, false, false, false, Sec(6)},
                      BeginDragCase{"ToTheOtherTransition", 2000, true, false, false, Sec(5)},
                      BeginDragCase{"ToThePreviousClipsLength", 2000, false, true, false, Sec(4)},
                      BeginDragCase{"ToThePreviousClipsBeginTransition", 2000, false, true, true,
                                    Sec(3, 15)},
                      BeginDragCase{"Shorten", 245, false, false, false, Sec(2, 15)},
                      BeginDragCase{"ShortenStopsAtOneFrame", -500, false, true, false, Sec(2, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransitionDragTest, APointerAtTheGrabPointStillAppliesTheUpperLimit) {
    AddHalf(*b, 1, Sec(3, 15)); // begins at 2 s 15 f, inside the begin transition
    const Transition half = AddHalf(*b, 0, Sec(1));
    // 295 is the grab point itself, so the pointer has not moved, yet the end goes back from 3 s
    // to where the end transition begins.
    Drag(half, bBody, 295);
    EXPECT_EQ(half->GetEnd(), Sec(2, 15));

    // Inside the limit the time does not move.
    b->Transitions().RemoveAt(1);
    // The bar now ends at 250, which makes 245 the grab point again. With the end transition gone,
    // nothing pulls the end back.
    Drag(half, bBody, 245);
    EXPECT_EQ(half->GetEnd(), Sec(2, 15));
    half->CalcLayout(bBody);
    ASSERT_TRUE(half->HitTest(POINT{half->GetHandleRect().right - 5, 30}));
    half->OnEdgeDrag(POINT{half->GetHandleRect().right - 5, 30});
    EXPECT_EQ(half->GetEnd(), Sec(2, 15));
}

struct EndDragCase {
    const char* name;
    int x;
    bool ownBegin;          // a has a 15-frame begin transition
    bool partner;           // b is [2 s, 3 s] with a paired begin transition
    bool afterHasEnd;       // b then has a 6-frame end transition
    CTimeStamp expectBegin; // of a's end transition, which ends at 2 s
};

class TransitionEndDragTest : public TransitionDragTest,
                              public ::testing::WithParamInterface<EndDragCase> {};

TEST_P(TransitionEndDragTest, TheBeginMovesWithinItsLimits) {
    const EndDragCase& c = GetParam();
    if (c.ownBegin)
        AddHalf(*a, 0, Sec(0, 15));
    Transition partner;
    if (c.partner) {
        // b is shortened before its halves are added, so they are placed on the new range. At 1 s
        // it is shorter than a and sets the limit for the pair.
        b->SetRange(Sec(2), Sec(3));
        partner = AddHalf(*b, 0, Sec(0, 15), 10, L"k");
        if (c.afterHasEnd)
            AddHalf(*b, 1, Sec(0, 6));
    }
    const Transition half = AddHalf(*a, 1, Sec(0, 15), 10, c.partner ? L"k" : nullptr);
    // The offset is subtracted on this side: 105 - 5 = 100 is 1 s, and 185 - 5 = 180 is 1 s 24 f.
    // When b lasts 1 s and has a 6-frame end transition, 24 frames remain for the pair, so the
    // begin stops at 1 s 6 f.
    Drag(half, aBody, c.x);
    EXPECT_EQ(half->GetEnd(), Sec(2));
    EXPECT_EQ(half->GetBegin(), c.expectBegin);
    if (partner) {
        EXPECT_EQ(partner->GetDuration(), half->GetDuration());
        EXPECT_EQ(partner->GetBegin(), Sec(2));
    }
}

// a's end transition [1 s 15 f, 2 s] has its handle at 150 to 160, grabbed at 155.
INSTANTIATE_TEST_SUITE_P(
    Limits, TransitionEndDragTest,
    ::testing::Values(EndDragCase{"Lengthen", 105, false, false, false, Sec(1)},
                      EndDragCase{"ToTheClipsBegin", -1000, false, false, false, Sec(0)},
                      EndDragCase{"ToTheOtherTransition", -1000, true, false, false, Sec(0, 15)},
                      EndDragCase{"ToTheNextClipsLength", -1000, false, true, false, Sec(1)},
                      EndDragCase{"ToTheNextClipsEndTransition", -1000, false, true, true,
                                  Sec(1, 6)},
                      EndDragCase{"Shorten", 185, false, false, false, Sec(1, 24)},
                      EndDragCase{"ShortenStopsAtOneFrame", 1000, false, true, false, Sec(1, 29)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransitionDragTest, TheAnchorKeepsTheDurationBeforeADrag) {
    const Transition half = AddHalf(*b, 0, Sec(1, 3));
    half->SaveAnchor(1);
    EXPECT_EQ(half->GetAnchor(), Sec(1, 3));
    // The edge goes to 400, a duration of 2 s, so an anchor that followed the drag would show up
    // in the next check.
    Drag(half, bBody, 395);
    EXPECT_EQ(half->GetAnchor(), Sec(1, 3));
    half->SaveAnchor(0);
    EXPECT_EQ(half->GetAnchor(), half->GetDuration());
}

} // namespace
