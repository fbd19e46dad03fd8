/*
 * Tests the slider and progress controls from the outside, as children of a window that logs what
 * it receives. A test creates a control, sends it mouse input or sets its position, pumps the
 * message queue, then checks position, geometry, painted pixels and the parent's log. The pump
 * must come before the log is read, so that queued reports have arrived. With a 200-pixel channel
 * and a range of 0 to 100, one position step is two pixels, which gives the expected numbers
 * below.
 */
#include "controls/RFProgress.h"
#include "controls/RFRoundProgress.h"
#include "controls/RFSlider.h"
#include "controls/RFVolumeSlider.h"
#include "tests/controls/ControlFixture.h"

using namespace rf::mfc;

namespace {

// A 220 x 20 slider whose 200-pixel channel starts at x 10 (thumb 20 wide).
constexpr RECT kSliderRect{20, 20, 240, 40};
constexpr UINT kSliderId = 601;
const COLORREF kSliderBackground = RGB(5, 6, 7);

// The strips and the thumb have different colours, so a single pixel shows what was painted there:
// red for the filled part, blue for the rest, green for the thumb.
class SliderTest : public ControlTest {
protected:
    // A template, so that one helper serves sliders, progress bars and volume sliders. Passing
    // false for thumb leaves the whole channel visible to pixel checks.
    template <class Slider>
    void Make(Slider& s, int maximum = 100, int minimum = 0, bool thumb = true) {
        s.SetSkin(kSliderBackground, MakeStrip(200, 6, {kRed}), MakeStrip(200, 6, {kBlue}),
                  thumb ? MakeStrip(20, 20, {kGreen}) : nullptr, CSize(20, 20), CSize(200, 6),
                  TRUE);
        // A fatal assertion returns from this helper only; the calling test carries on, with a
        // control that has no window.
        ASSERT_TRUE(s.Create(WS_CHILD | WS_VISIBLE, kSliderRect, &parent, kSliderId));
        s.SetRange(minimum, maximum);
        s.MoveWindow(&kSliderRect); // the layout waits for a size
        s.MoveWindow(kSliderRect.left, kSliderRect.top, 220, 20);
    }
    // A screen point of the channel at a fraction of its length.
    static POINT At(const CRFSlider& s, int channelX) { return Screen(s, 10 + channelX, 10); }
    // Collects the wParam of each logged message of one kind in order of arrival; the reports
    // carry the new position there.
    std::vector<WPARAM> Reports(UINT message) const {
        std::vector<WPARAM> out;
        for (const Received& r : parent.log)
            if (r.message == message)
                out.push_back(r.wParam);
        return out;
    }
};

} // namespace

// The 6-pixel channel is centred in 20 pixels of height: (20 - 6) / 2 = 7. At position 50 the
// thumb's centre is at 10 + 100, so its left edge is at 110 - 10 = 100.
TEST_F(SliderTest, LayoutCentresTheChannel) {
    CRFSlider s;
    Make(s);
    EXPECT_EQ(s.ChannelRect(), CRect(10, 7, 210, 13));
    s.SetPosition(50);
    EXPECT_EQ(s.ThumbRect(), CRect(100, 0, 120, 20));
}

// Channel pixel 50 of 200 maps to position 25, which is taken over and reported at the release.
TEST_F(SliderTest, ClickWithoutMovePostsOnePositionAtRelease) {
    CRFSlider s;
    Make(s);
    test::PressMouse(test::Button::Left, At(s, 50), clock += 1000);
    test::PumpMessages();
    EXPECT_EQ(s.GetPos(), 0) << "the press alone moves nothing";
    test::ReleaseMouse(test::Button::Left, At(s, 50), clock += 10);
    test::PumpMessages();
    EXPECT_EQ(Reports(WM_RFSLIDER_POSITION), std::vector<WPARAM>{25});
    EXPECT_EQ(s.GetPos(), 25);
}

// Pixel 150 gives 75, pixel 400 is held at 100 and pixel -300 at 0. The release reports 0 a second
// time: this slider reports at release even when the position has not changed.
TEST_F(SliderTest, DragsPastBothEndsClampToTheRange) {
    CRFSlider s;
    Make(s);
    test::PressMouse(test::Button::Left, At(s, 100), clock += 1000);
    test::MoveMouse(At(s, 150), clock += 10);
    test::MoveMouse(At(s, 400), clock += 10);
    test::PumpMessages();
    EXPECT_EQ(s.GetPos(), 100);
    EXPECT_EQ(s.ThumbRect().left, 10 + 200 - 10) << "the thumb stops at the channel end";
    test::MoveMouse(At(s, -300), clock += 10);
    test::ReleaseMouse(test::Button::Left, At(s, -300), clock += 10);
    test::PumpMessages();
    EXPECT_EQ(s.GetPos(), 0);
    EXPECT_EQ(Reports(WM_RFSLIDER_POSITION), (std::vector<WPARAM>{75, 100, 0, 0}));
}

// Made without a thumb, which would otherwise cover x 100 to 120. Position 50 fills 100 pixels, so
// channel pixel 50 is red and 150 is blue, while x 5 lies left of the channel.
TEST_F(SliderTest, PaintFillsUpToThePosition) {
    CRFSlider s;
    Make(s, 100, 0, false);
    s.SetPosition(50);
    EXPECT_EQ(s.FilledLength(), 100);
    EXPECT_EQ(Pixel(s.GetSafeHwnd(), 10 + 50, 10), kRed);
    EXPECT_EQ(Pixel(s.GetSafeHwnd(), 10 + 150, 10), kBlue);
    EXPECT_EQ(Pixel(s.GetSafeHwnd(), 5, 10), kSliderBackground);
}

// The three controls share one rectangle and id, so each is destroyed before the next is made. The
// pointer is at channel pixel 100, over the control, when the wheel turns.
TEST_F(SliderTest, WheelChangesNothing) {
    CRFSlider slider;
    CRFProgress progress;
    CRFVolumeSlider volume;
    CRFSlider* all[] = {&slider, &progress, &volume};
    for (CRFSlider* s : all) {
        Make(*s);
        s->SetPosition(40);
        test::TurnWheel(At(*s, 100), 120);
        test::TurnWheel(At(*s, 100), -240);
        test::PumpMessages();
        EXPECT_EQ(s->GetPos(), 40);
        s->DestroyWindow();
    }
    EXPECT_TRUE(parent.log.empty() || Reports(WM_RFSLIDER_POSITION).empty());
}

// Pixel 100 is position 50, where the bar already stands, so that click is silent. In the drag,
// pixel 120 reports 60 once despite two moves, and the release at 160 reports 80. The reports use
// the progress bar's own message, not the slider's.
TEST_F(SliderTest, ProgressSendsOnlyChanges) {
    CRFProgress p;
    Make(p);
    p.SetPosition(50);
    Click(At(p, 100), At(p, 100));
    EXPECT_TRUE(Reports(WM_RFPROGRESS_POSITION).empty()) << "released where it already was";
    test::PressMouse(test::Button::Left, At(p, 100), clock += 1000);
    test::MoveMouse(At(p, 120), clock += 10);
    test::MoveMouse(At(p, 120), clock += 10);
    test::ReleaseMouse(test::Button::Left, At(p, 160), clock += 10);
    test::PumpMessages();
    EXPECT_EQ(Reports(WM_RFPROGRESS_POSITION), (std::vector<WPARAM>{60, 80}));
    EXPECT_TRUE(Reports(WM_RFSLIDER_POSITION).empty());
}

// Pixel 180 would mean position 90 on a plain slider; here 30 stays, and no mouse capture is left
// after the release.
TEST_F(SliderTest, VolumeSliderIsDeafToTheMouse) {
    CRFVolumeSlider v;
    Make(v, 100, 0, false);
    v.SetPosition(30);
    test::PressMouse(test::Button::Left, At(v, 180), clock += 1000);
    test::MoveMouse(At(v, 190), clock += 10);
    test::ReleaseMouse(test::Button::Left, At(v, 190), clock += 10);
    test::PumpMessages();
    EXPECT_EQ(v.GetPos(), 30);
    EXPECT_TRUE(Reports(WM_RFSLIDER_POSITION).empty());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// With minimum equal to maximum there is no span to divide by. Setting 5 is clamped to 0, the fill
// is 0 long, and a click at pixel 150 still gives 0.
TEST_F(SliderTest, EmptyRangesDrawNoFillAndKeepTheThumbAtTheStart) {
    CRFSlider s;
    Make(s, 0, 0);
    s.SetPosition(5);
    EXPECT_EQ(s.GetPos(), 0);
    EXPECT_EQ(s.FilledLength(), 0);
    EXPECT_EQ(s.ThumbRect(), CRect(0, 0, 20, 20)) << "the thumb at the channel start";
    EXPECT_EQ(Pixel(s.GetSafeHwnd(), 10 + 100, 10), kBlue) << "no fill";
    EXPECT_EQ(Pixel(s.GetSafeHwnd(), 10 + 3, 10), kGreen) << "the thumb is drawn";
    Click(At(s, 150), At(s, 150));
    EXPECT_EQ(s.GetPos(), 0);

    // Placed below the slider under the next id, as both windows exist at once.
    CRFRoundProgress round;
    ASSERT_TRUE(round.Create(WS_CHILD | WS_VISIBLE, RECT{20, 60, 220, 80}, &parent, kSliderId + 1));
    round.SetRange32(0, 0);
    EXPECT_EQ(round.FilledRight(), 0);
    EXPECT_EQ(Pixel(round.GetSafeHwnd(), 100, 10), RGB(0x3B, 0x45, 0x4C));
}

// The control is 200 pixels wide, so position 50 puts the fill's right edge at 100: x 50 is filled
// and x 150 is still track. The corner pixel keeps a third colour even at the maximum, since the
// rounded shape does not reach it.
TEST_F(SliderTest, RoundProgressFillsUpToThePosition) {
    CRFRoundProgress round;
    ASSERT_TRUE(round.Create(WS_CHILD | WS_VISIBLE, RECT{20, 60, 220, 80}, &parent, kSliderId + 1));
    round.SetRange32(0, 100);
    const COLORREF track = RGB(0x3B, 0x45, 0x4C), fill = RGB(0x2F, 0x73, 0xBD);
    EXPECT_EQ(Pixel(round.GetSafeHwnd(), 100, 10), track) << "position 0: track only";
    round.SetPos(50);
    EXPECT_EQ(round.FilledRight(), 100);
    EXPECT_EQ(Pixel(round.GetSafeHwnd(), 50, 10), fill);
    EXPECT_EQ(Pixel(round.GetSafeHwnd(), 150, 10), track);
    round.SetPos(100);
    EXPECT_EQ(Pixel(round.GetSafeHwnd(), 190, 10), fill) << "the maximum fills the track";
    EXPECT_EQ(Pixel(round.GetSafeHwnd(), 0, 0), RGB(0x1E, 0x25, 0x2B)) << "rounded corner";
}
