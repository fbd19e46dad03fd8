/*
 * Paints transition bars into an off-screen bitmap and reads single pixels to check their shape,
 * colour, grips and position. A test makes a half for clip b, calls CalcLayout with the clip's
 * body and then Draw; the layout has to come first because it places the bar that Draw paints.
 * Draw returns true for the bars wide enough to get grips and false for the narrow ones. One
 * second is 100 pixels wide at the fixture's zoom, so the sampled columns follow directly from the
 * durations.
 */
#include "TransitionTestSupport.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/TestSupport.h"

#include <cstdlib>

namespace {

constexpr COLORREF kTransitionPaper = RGB(255, 255, 255);
constexpr COLORREF kTransitionBar = RGB(0x0A, 0x9D, 0x8E);
constexpr COLORREF kPendingNew = RGB(0x62, 0xE2, 0xE9);
constexpr COLORREF kPendingReplacing = RGB(0xCD, 0x70, 0x81);
constexpr COLORREF kSelected = RGB(0xFF, 0xC8, 0x2E);
// Grips and paper have the same colour, so a white pixel proves a grip only where the bar around
// it is known to be painted.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The colour blended at alpha over white paper.
COLORREF OverPaper(COLORREF colour, int alpha) {
    // Blends one channel with integer division: 0x0A at alpha 190 gives (10 * 190 + 255 * 65) /
    // 255 = 72.
    const auto mix = [alpha](int channel) { return (channel * alpha + 255 * (255 - alpha)) / 255; };
    return RGB(mix(GetRValue(colour)), mix(GetGValue(colour)), mix(GetBValue(colour)));
}

::testing::AssertionResult Near(COLORREF actual, COLORREF expected) {
    // Gives the distance in one channel; a COLORREF holds red at shift 0, green at 8 and blue at
    // 16.
    const auto off = [&](int shift) {
        return std::abs(static_cast<int>((actual >> shift) & 0xFF) -
                        static_cast<int>((expected >> shift) & 0xFF));
    };
    // Two steps per channel leave room for blending that rounds differently from OverPaper.
    if (off(0) <= 2 && off(8) <= 2 && off(16) <= 2)
        return ::testing::AssertionSuccess();
    // Printed as a plain number, a COLORREF reads blue, green, red from left to right.
    return ::testing::AssertionFailure()
           << std::hex << "0x" << actual << " is not near 0x" << expected;
}

// b's body spans 200 to 600 and 20 to 60, so a bar's client rows are 67 to 105 (below the
// 46-pixel ruler, one pixel down from the body's top); the middle row is 86.
class TransitionBarTest : public TransitionTest {
protected:
    void SetUp() override {
        // The base fixture goes first, since it provides the clips that the bars belong to.
        TransitionTest::SetUp();
        rf::mfc::test::EnsureApplication();
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, 1100, 120);
        previous = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 1100, 120, kTransitionPaper);
    }
    void TearDown() override {
        // The bitmap member is destroyed before dc, and GDI cannot delete a bitmap that is still
        // selected.
        dc.SelectObject(previous);
        TransitionTest::TearDown();
    }
    // A pending half of b, as a library drag shows it.
    Transition Pending(int direction, CTimeStamp duration) {
        auto half = std::dynamic_pointer_cast<CTransitionProperty>(
            CPropertyController::CreateProperty(&b->Controller(), kTransitionPropertyType, 1));
        // The direction is set before the duration, so the length is applied to a half that
        // already knows its side. The half is not stored in either slot of b.
        half->SetDirection(direction);
        half->ApplyDuration(duration);
        return half;
    }

    // 400 pixels wide, which matches the four seconds of b at 100 pixels a second.
    const RECT body{200, 20, 600, 60};
    CDC dc;
    CBitmap bitmap;
    CBitmap* previous = nullptr;
};

// One second covers columns 200 to 299, so 199 and 300 must still be paper, as must row 66 just
// above the bar. The grips stand 7, 5 and 3 pixels in from the inner end at 300.
TEST_F(TransitionBarTest, ABarIsRoundedTranslucentAndGrippedAtItsInnerEnd) {
    const Transition half = AddHalf(*b, 0, Sec(1));
    half->CalcLayout(body);
    ASSERT_TRUE(half->Draw(dc, POINT{0, 0}));
    EXPECT_TRUE(Near(dc.GetPixel(250, 86), OverPaper(kTransitionBar, 190)));
    EXPECT_EQ(dc.GetPixel(199, 86), kTransitionPaper);
    EXPECT_EQ(dc.GetPixel(300, 86), kTransitionPaper);
    EXPECT_EQ(dc.GetPixel(250, 66), kTransitionPaper);
    EXPECT_FALSE(Near(dc.GetPixel(200, 67), OverPaper(kTransitionBar, 190))) << "rounded corner";
    // Grips at 293, 295 and 297 from row 81 to row 90.
    for (int x : {293, 295, 297}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(dc.GetPixel(x, 81), kWhite);
        EXPECT_EQ(dc.GetPixel(x, 86), kWhite);
        EXPECT_EQ(dc.GetPixel(x, 90), kWhite);
        // Rows 79 and 92 lie above and below the grips and show the bar colour, so the grips do
        // not run the full height.
        EXPECT_TRUE(Near(dc.GetPixel(x, 79), OverPaper(kTransitionBar, 190)));
        EXPECT_TRUE(Near(dc.GetPixel(x, 92), OverPaper(kTransitionBar, 190)));
    }
    EXPECT_TRUE(Near(dc.GetPixel(294, 86), OverPaper(kTransitionBar, 190)));
    EXPECT_TRUE(Near(dc.GetPixel(291, 86), OverPaper(kTransitionBar, 190)));
}

// Fifteen frames are 50 pixels at 3 frames per 10 pixels, so the bar covers 550 to 599. Its inner
// end is on the left, and the grips mirror those of a begin bar at 3, 5 and 7 pixels from it.
TEST_F(TransitionBarTest, AnEndBarGrowsFromTheClipsEndWithGripsAtItsLeft) {
    const Transition half = AddHalf(*b, 1, Sec(0, 15));
    half->CalcLayout(body);
    ASSERT_TRUE(half->Draw(dc, POINT{0, 0}));
    EXPECT_TRUE(Near(dc.GetPixel(570, 86), OverPaper(kTransitionBar, 190)));
    EXPECT_EQ(dc.GetPixel(549, 86), kTransitionPaper);
    EXPECT_EQ(dc.GetPixel(600, 86), kTransitionPaper);
    for (int x : {553, 555, 557})
        EXPECT_EQ(dc.GetPixel(x, 86), kWhite) << x;
    EXPECT_TRUE(Near(dc.GetPixel(559, 86), OverPaper(kTransitionBar, 190)));
}

struct ColourCase {
    const char* name;
    bool pending;
    bool sideTaken; // the clip already has a transition at that end
    bool selected;
    COLORREF expected;
};

class TransitionBarColourTest : public TransitionBarTest,
                                public ::testing::WithParamInterface<ColourCase> {};

TEST_P(TransitionBarColourTest, TheColourFollowsTheState) {
    const ColourCase& p = GetParam();
    // The two-second half only occupies the slot and is never drawn. It would reach column 400, so
    // the paper at 310 shows that just the one-second half was painted.
    if (p.sideTaken)
        AddHalf(*b, 0, Sec(2));
    const Transition half = p.pending ? Pending(0, Sec(1)) : AddHalf(*b, 0, Sec(1));
    half->SetSelected(p.selected ? 1 : 0);
    half->CalcLayout(body);
    ASSERT_TRUE(half->Draw(dc, POINT{0, 0}));
    EXPECT_TRUE(Near(dc.GetPixel(250, 86), p.expected));
    EXPECT_EQ(dc.GetPixel(310, 86), kTransitionPaper);
}

// Selection takes precedence over the pending colours. The selected and replacing colours are
// expected unblended, which means opaque, while the other two are blended at alpha 190.
INSTANTIATE_TEST_SUITE_P(
    States, TransitionBarColourTest,
    ::testing::Values(ColourCase{"Committed", false, false, false, OverPaper(kTransitionBar, 190)},
                      ColourCase{"PendingOnAFreeSide", true, false, false,
                                 OverPaper(kPendingNew, 190)},
                      ColourCase{"PendingOverAnExistingOne", true, true, false, kPendingReplacing},
                      ColourCase{"Selected", false, false, true, kSelected},
                      ColourCase{"SelectedWhilePending", true, true, true, kSelected}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransitionBarTest, NarrowBarsAreOpaqueSmallRoundedRectanglesWithoutGrips) {
    // A zero duration still gives a visible bar of three pixels, columns 200 to 202.
    const Transition empty = AddHalf(*b, 0, Sec(0));
    empty->CalcLayout(body);
    EXPECT_FALSE(empty->Draw(dc, POINT{0, 0}));
    EXPECT_EQ(dc.GetPixel(201, 86), kTransitionBar) << "three pixels wide and opaque";
    EXPECT_EQ(dc.GetPixel(203, 86), kTransitionPaper);

    const Transition narrow = AddHalf(*b, 1, Sec(0, 1)); // 3 pixels: 597 to 600
    narrow->CalcLayout(body);
    EXPECT_FALSE(narrow->Draw(dc, POINT{0, 0}));
    EXPECT_EQ(dc.GetPixel(598, 86), kTransitionBar);
    EXPECT_EQ(dc.GetPixel(596, 86), kTransitionPaper);

    // Seven to nine pixels: rounded and translucent, but still no grips.
    const Transition short_ = AddHalf(*b, 0, Sec(0, 2));
    // Wipes the two bars above, so that the pixels checked next come from this bar alone.
    dc.FillSolidRect(0, 0, 1100, 120, kTransitionPaper);
    // Two frames are 6.67 pixels, which rounds to 7: columns 200 to 206.
    short_->ApplyDuration(CTimeStamp(0, 2)); // 7 pixels
    short_->CalcLayout(body);
    EXPECT_FALSE(short_->Draw(dc, POINT{0, 0}));
    EXPECT_TRUE(Near(dc.GetPixel(204, 86), OverPaper(kTransitionBar, 190)));
    // Paper and grips are both white, so this shows at once that the bar covers all seven columns
    // and that none of them holds a grip.
    for (int x = 200; x < 207; ++x)
        EXPECT_NE(dc.GetPixel(x, 86), kWhite) << x;
}

TEST_F(TransitionBarTest, TheOriginShiftsTheBar) {
    const Transition half = AddHalf(*b, 0, Sec(1));
    half->CalcLayout(body);
    // The origin is subtracted from both coordinates: the bar centre at (250, 86) moves to (150,
    // 76) and the grip at 293 moves to 193. Column 250 lies beyond the shifted end at 200.
    ASSERT_TRUE(half->Draw(dc, POINT{100, 10}));
    EXPECT_TRUE(Near(dc.GetPixel(150, 76), OverPaper(kTransitionBar, 190)));
    EXPECT_EQ(dc.GetPixel(250, 76), kTransitionPaper);
    EXPECT_EQ(dc.GetPixel(193, 76), kWhite);
}

} // namespace
