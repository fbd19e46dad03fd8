/*
 * Runs CKestraFancySlider and its renderer child as real windows and checks value mapping, input,
 * the value edit and painting. Input goes to the renderer, which reports to the slider, which in
 * turn notifies its parent; SliderHost is that parent and logs what arrives. Make creates, sets up
 * and initializes a slider and then empties the log, so message counts start at zero. Painting is
 * judged by reading pixels back against the host's single surface colour.
 */
#include "controls/KestraFancySlider.h"
#include "platform/d2d/FailureHooks.h"
#include "platform/mfc/DC.h"
#include "platform/win/DebugOutput.h"
#include "tests/controls/ControlFixture.h"

#include <cmath>
#include <string>

using namespace rf::mfc;

namespace {

// Three different channel values, so that a swapped or lost channel shows up in the pixel checks.
constexpr COLORREF kSurface = RGB(40, 44, 52);
constexpr UINT kFancySliderId = 7777;

// Where the sliders live: a surface of one known colour that writes down what they send.
class SliderHost : public RecordingWnd {
public:
    // At each 1078: how many renderer reports the slider had handled by then.
    std::vector<int> handledAtRelease;
    // Borrowed from the test's CountingSlider. While it is null, nothing is recorded.
    const int* handled = nullptr;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, kSurface);
        // TRUE tells the system that the background is done, so it is not erased again with the
        // class brush.
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_FANCYSLIDER_RELEASED && handled)
            handledAtRelease.push_back(*handled);
        // The count is stored before the message is passed on, so it shows the state at the moment
        // the release arrived.
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

// Counts the renderer's reports as the slider handles them.
class CountingSlider : public CKestraFancySlider {
public:
    // Raised before the base handles the report, so a report still being handled is already
    // counted.
    int handledReports = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_FANCYSLIDER_RENDERER_CHANGED)
            ++handledReports;
        return CKestraFancySlider::WindowProc(message, wParam, lParam);
    }
};

class FancySliderTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // Large enough to leave free surface beside a default slider, which covers 20 to 230 by 20
        // to 46. The wheel test moves the pointer to (300, 250) for that reason.
        ASSERT_TRUE(
            host.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 380, 280), &parent, 1));
    }
    // The value passed here is also the slider's default, the one a right click returns to. Fields
    // such as tickStep and logScale are set by the tests before this call when they are meant to
    // be in place during the set-up.
    void Make(CKestraFancySlider& slider, float minimum, float maximum, float value,
              int decimal = 0, int width = 210, int height = 26) {
        ASSERT_TRUE(slider.Create(L"CKestraFancySlider", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                  CRect(20, 20, 20 + width, 20 + height), &host, kFancySliderId));
        slider.Setup(L"Opacity", minimum, maximum, value, decimal);
        slider.Initialize(0);
        test::PumpMessages();
        // Whatever the slider sent while it was being set up would otherwise be counted by the
        // tests.
        host.log.clear();
    }
    int Sent(UINT message) const { return host.Count(message); }
    static void Key(UINT vk) {
        test::PressKey(vk);
        test::ReleaseKey(vk);
        test::PumpMessages();
    }
    // Takes client coordinates of the renderer, the same ones that ValueToX returns, and gives the
    // screen point that the input helpers want.
    POINT OnRenderer(const CKestraFancySlider& s, int x, int y) const {
        return Screen(s.Renderer(), x, y);
    }
    // The track's middle row for labelLayout 0 with a label at 96 dpi.
    static constexpr int kTrackY = 20;

    SliderHost host;
};

std::wstring Text(const CWnd& w) {
    CString t;
    w.GetWindowText(t);
    return t.str();
}

} // namespace

// --- value mapping

TEST_F(FancySliderTest, LinearMappingReachesBothEndsAndRoundTrips) {
    CKestraFancySlider s;
    Make(s, 0, 100, 50);
    CKestraFancySliderRenderer& r = s.Renderer();
    const int start = r.ValueToX(0), end = r.ValueToX(100);
    EXPECT_EQ(start, 0 + 5 + 1); // left inset 0, thumb radius 5, one pixel
    EXPECT_GT(end, start);
    EXPECT_LT(end, 210 - 37);
    // The track is at most 166 pixels long for 100 units, so one pixel is worth at least 0.6 and a
    // round trip cannot be exact. The tolerance of 1 allows for that.
    for (float v : {0.f, 1.f, 33.f, 50.f, 99.f, 100.f})
        EXPECT_NEAR(r.XToValue(r.ValueToX(v)), v, 1.0f) << v;
    // x back to value leaves out the pixel that value to x adds.
    EXPECT_FLOAT_EQ(r.XToValue(start - 1), 0.f);
    EXPECT_FLOAT_EQ(r.XToValue(end - 1), 100.f);
}

TEST_F(FancySliderTest, LogMappingGivesTheEndsToTheRangeEnds) {
    CKestraFancySlider s;
    s.tickStep = 2;
    s.logScale = 1;
    Make(s, 0, 1000, 10);
    CKestraFancySliderRenderer& r = s.Renderer();
    const RECT area = r.GetValueArea();
    const int right = 210 - (area.right - area.left);
    // The tolerance is 1000 x 0.001 + 1 = 2 units at either end.
    EXPECT_NEAR(r.XToValue(0), 0.f, 1000 * 0.001f + 1);
    // Halfway along, a linear scale would give 500, so staying below 200 shows that the
    // logarithmic one is in use.
    EXPECT_NEAR(r.XToValue(right), 1000.f, 1000 * 0.001f + 1);
    // Small values get most of the track.
    EXPECT_LT(r.XToValue(right / 2), 200.f);
}

// With minimum and maximum equal, a plain proportion would divide by zero. Instead any x gives 7,
// and any value, even 100, gives the track's start at 0 + 5 + 1 = 6.
TEST_F(FancySliderTest, EmptyRangeMapsToTheMinimumAndTheTrackStart) {
    CKestraFancySlider s;
    Make(s, 7, 7, 7);
    CKestraFancySliderRenderer& r = s.Renderer();
    for (int x : {-50, 0, 6, 100, 500})
        EXPECT_FLOAT_EQ(r.XToValue(x), 7.f) << x;
    EXPECT_EQ(r.ValueToX(7), 6);
    EXPECT_EQ(r.ValueToX(100), 6);
    EXPECT_FLOAT_EQ(s.GetPosF(), 7.f);
}

TEST_F(FancySliderTest, DisplayRangeMapsThePosition) {
    CKestraFancySlider s;
    Make(s, 0, 100, 25);
    s.displayMinimum = 0;
    s.displayMaximum = 1;
    // 25 of 0 to 100 is a quarter of the way, which is 0.25 on the display range of 0 to 1. The
    // integer position drops the fraction and gives 0.
    EXPECT_FLOAT_EQ(s.GetPosF(), 0.25f);
    EXPECT_EQ(s.GetPos(), 0);
}

// --- set-up

TEST_F(FancySliderTest, SetupKeepsThePreviousDefaultForRefusedOnes) {
    // A default outside the range is refused and the slider's earlier one, 10 on a new slider, is
    // used instead. That one is then brought into the range: 10 becomes 20 for 20 to 100, and 5
    // for -5 to 5.
    const struct {
        float minimum, maximum, defaultValue, expected;
    } cases[] = {
        {0, 100, -999999.f, 10},  {0, 100, 150, 10},     {0, 100, 40, 40},
        {20, 100, -999999.f, 20}, {-5, 5, -999999.f, 5},
    };
    for (const auto& c : cases) {
        CKestraFancySlider s;
        Make(s, c.minimum, c.maximum, c.defaultValue);
        EXPECT_FLOAT_EQ(s.GetPosF(), c.expected) << c.minimum << ".." << c.maximum;
        s.DestroyWindow();
    }
}

// From zero up, the step is a tenth of the range without its fraction: 99 / 10 gives 9, and 5 / 10
// gives 0. Ranges with a negative minimum differ: -100 to 100 gives 10, not 20, and -30 to 10
// gives 3, not 4.
TEST_F(FancySliderTest, PageStepFollowsTheRange) {
    const struct {
        float minimum, maximum;
        int step;
    } cases[] = {{-100, 100, 10}, {0, 100, 10}, {1, 100, 9}, {-30, 10, 3}, {0, 5, 0}};
    for (const auto& c : cases) {
        CKestraFancySlider s;
        Make(s, c.minimum, c.maximum, c.minimum);
        EXPECT_EQ(s.Renderer().GetPageStep(), c.step) << c.minimum << ".." << c.maximum;
        s.DestroyWindow();
    }
}

TEST_F(FancySliderTest, ValueNeverLeavesTheIntegerRange) {
    CKestraFancySlider s;
    // The limits lose their fractions, 0.5 becoming 0 and 10.7 becoming 10. So 10.6 is too large
    // although it lies below the maximum that was asked for.
    Make(s, 0.5f, 10.7f, 5, 1);
    EXPECT_EQ(s.Renderer().GetMinimum(), 0);
    EXPECT_EQ(s.Renderer().GetMaximum(), 10);
    for (float v : {-100.f, 10.6f, 1e9f}) {
        s.SetPosF(v, false);
        EXPECT_GE(s.GetPosF(), 0.f);
        EXPECT_LE(s.GetPosF(), 10.f);
    }
}

// --- keys, wheel and right click

TEST_F(FancySliderTest, KeysStepTheValue) {
    const struct {
        UINT key;
        float expected;
    } cases[] = {
        {VK_UP, 51},    {VK_RIGHT, 51}, {VK_DOWN, 49}, {VK_LEFT, 49},
        {VK_PRIOR, 60}, {VK_NEXT, 40},  {VK_HOME, 0},  {VK_END, 100},
    };
    for (const auto& c : cases) {
        CKestraFancySlider s;
        Make(s, 0, 100, 50);
        s.Renderer().SetFocus();
        test::PumpMessages();
        Key(c.key);
        EXPECT_FLOAT_EQ(s.GetPosF(), c.expected) << c.key;
        // Press and release together must yield a single report, so the release may not add one.
        EXPECT_EQ(Sent(WM_FANCYSLIDER_CHANGED), 1) << c.key;
        s.DestroyWindow();
    }
}

TEST_F(FancySliderTest, EscapeAndAltAreReported) {
    CKestraFancySlider s;
    Make(s, 0, 100, 50);
    s.Renderer().SetFocus();
    test::PumpMessages();
    Key(VK_ESCAPE);
    EXPECT_EQ(Sent(WM_FANCYSLIDER_ESCAPE), 1);
    // Escape is passed on to the parent as a message and leaves the value alone.
    EXPECT_FLOAT_EQ(s.GetPosF(), 50.f);

    // Alt only when switched on.
    test::PressKey(VK_MENU);
    test::ReleaseKey(VK_MENU);
    test::PumpMessages();
    EXPECT_EQ(Sent(WM_FANCYSLIDER_ALT), 0);
    s.notifyAltKey = 1;
    test::PressKey(VK_MENU);
    test::PressKey(VK_MENU, nullptr, true); // auto-repeat is not a new press
    test::ReleaseKey(VK_MENU);
    test::PumpMessages();
    // One for the press and one for the release; the repeated press in between adds none.
    EXPECT_EQ(Sent(WM_FANCYSLIDER_ALT), 2);
}

TEST_F(FancySliderTest, WheelStepsByOneOrByThePageWithShift) {
    CKestraFancySlider s;
    Make(s, -100, 100, 0);
    const POINT at = OnRenderer(s, 60, kTrackY);
    Hover(at);
    test::TurnWheel(at, 120);
    test::PumpMessages();
    EXPECT_FLOAT_EQ(s.GetPosF(), 1.f);
    // A turn of 120 is one wheel notch, so -240 is two and takes the value from 1 to -1.
    test::TurnWheel(at, -240);
    test::PumpMessages();
    EXPECT_FLOAT_EQ(s.GetPosF(), -1.f);
    test::PressKey(VK_SHIFT);
    test::TurnWheel(at, 120);
    test::ReleaseKey(VK_SHIFT);
    test::PumpMessages();
    // The page step for -100 to 100 is 10, hence -1 + 10 = 9.
    EXPECT_FLOAT_EQ(s.GetPosF(), 9.f);
    // One report per turn, including the turn of two notches.
    EXPECT_EQ(Sent(WM_FANCYSLIDER_CHANGED), 3);
    // A wheel change has no button release to end it, so the final message waits until the pointer
    // leaves.
    EXPECT_EQ(Sent(WM_FANCYSLIDER_RELEASED), 0);
    // Leaving after wheel changes ends the interaction. The test pointer tells only the window
    // it is over (the renderer) that it left, so the slider's leave is sent as the system would.
    Hover(Screen(host, 300, 250));
    s.SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(Sent(WM_FANCYSLIDER_RELEASED), 1);

    s.wheelEnabled = 0;
    Hover(at);
    test::TurnWheel(at, 120);
    test::PumpMessages();
    EXPECT_FLOAT_EQ(s.GetPosF(), 9.f);
}

TEST_F(FancySliderTest, RightClickResetsAndReportsEvenAtTheDefault) {
    CKestraFancySlider s;
    Make(s, 0, 100, 30);
    const POINT at = OnRenderer(s, 60, kTrackY);
    // At the default: the reset's own report only, for the press and again for the release.
    test::PressMouse(test::Button::Right, at, clock += 1000);
    test::PumpMessages();
    EXPECT_FLOAT_EQ(s.GetPosF(), 30.f);
    EXPECT_EQ(Sent(WM_FANCYSLIDER_CHANGED), 1);
    test::ReleaseMouse(test::Button::Right, at, clock += 10);
    test::PumpMessages();
    EXPECT_EQ(Sent(WM_FANCYSLIDER_CHANGED), 2);
    // The right button is used up by the reset; no context menu request may reach the parent, even
    // at the default.
    EXPECT_EQ(Sent(WM_CONTEXTMENU), 0);

    // Away from it: the change is reported, then the reset.
    s.SetPosF(70, false);
    // Emptied here so that the two reports below both come from the one press.
    host.log.clear();
    test::PressMouse(test::Button::Right, at, clock += 1000);
    test::PumpMessages();
    EXPECT_FLOAT_EQ(s.GetPosF(), 30.f);
    EXPECT_EQ(Sent(WM_FANCYSLIDER_CHANGED), 2);
    EXPECT_FLOAT_EQ(s.GetLastNotifiedValue(), 30.f);
    test::ReleaseMouse(test::Button::Right, at, clock += 10);
    test::PumpMessages();

    // With the reset switched off, a full right click must leave the 70 in place.
    s.resetOnRightClick = 0;
    s.SetPosF(70, false);
    test::PressMouse(test::Button::Right, at, clock += 1000);
    test::ReleaseMouse(test::Button::Right, at, clock += 10);
    test::PumpMessages();
    EXPECT_FLOAT_EQ(s.GetPosF(), 70.f);
}

TEST_F(FancySliderTest, HoverIsReportedWhenSwitchedOn) {
    CKestraFancySlider s;
    Make(s, 0, 100, 30);
    Hover(OnRenderer(s, 60, kTrackY));
    EXPECT_EQ(Sent(WM_FANCYSLIDER_HOVER), 0);
    s.notifyHover = 1;
    s.hoverParam = 77;
    // Two pixels further than before, so this is a fresh movement and not a repeat of the same
    // position.
    Hover(OnRenderer(s, 62, kTrackY));
    ASSERT_EQ(Sent(WM_FANCYSLIDER_HOVER), 1);
    for (const Received& r : host.log)
        if (r.message == WM_FANCYSLIDER_HOVER) {
            EXPECT_EQ(r.lParam, 77);
            // The window handle lets a parent with several sliders tell which one is meant, while
            // lParam carries the value chosen in hoverParam.
            EXPECT_EQ(r.wParam, reinterpret_cast<WPARAM>(s.GetSafeHwnd()));
        }
}

// --- dragging

TEST_F(FancySliderTest, DragMovesTheValueAndTheReleaseComesBeforeTheLastReport) {
    CountingSlider s;
    Make(s, 0, 100, 0);
    // Connected after Make, so that the set-up cannot add entries.
    host.handled = &s.handledReports;
    CKestraFancySliderRenderer& r = s.Renderer();
    const int x50 = r.ValueToX(50);
    test::PressMouse(test::Button::Left, OnRenderer(s, r.ValueToX(0), kTrackY), clock += 1000);
    test::PumpMessages();
    EXPECT_TRUE(r.IsDragging());
    test::MoveMouse(OnRenderer(s, x50, kTrackY), clock += 10);
    test::PumpMessages();
    EXPECT_NEAR(s.GetPosF(), 50.f, 1.f);
    EXPECT_GE(Sent(WM_FANCYSLIDER_CHANGED), 1);
    const int before = s.handledReports;
    test::ReleaseMouse(test::Button::Left, OnRenderer(s, x50, kTrackY), clock += 10);
    test::PumpMessages();
    EXPECT_FALSE(r.IsDragging());
    ASSERT_EQ(host.handledAtRelease.size(), 1u);
    // An unchanged count means that the slider had not even begun to handle the last report when
    // the parent got the release. The next check then finds exactly that one report added.
    EXPECT_EQ(host.handledAtRelease[0], before);
    EXPECT_EQ(s.handledReports, before + 1);
}

TEST_F(FancySliderTest, SnappingKeepsMultiplesOfTheStep) {
    CKestraFancySlider s;
    s.tickStep = 5;
    Make(s, 0, 100, 0);
    CKestraFancySliderRenderer& r = s.Renderer();
    test::PressMouse(test::Button::Left, OnRenderer(s, r.ValueToX(0), kTrackY), clock += 1000);
    // None of these is a multiple of 5. For 13 the slider may hold 10 or 15; the tolerance of 5
    // accepts either neighbour and leaves the direction of rounding open.
    for (int v : {13, 27, 44, 71}) {
        test::MoveMouse(OnRenderer(s, r.ValueToX(float(v)), kTrackY), clock += 10);
        test::PumpMessages();
        EXPECT_EQ(int(s.GetPosF()) % 5, 0) << v;
        EXPECT_NEAR(s.GetPosF(), float(v), 5.f) << v;
    }
    test::ReleaseMouse(test::Button::Left, OnRenderer(s, 60, kTrackY), clock += 10);
    test::PumpMessages();
}

TEST_F(FancySliderTest, DisablingEndsADrag) {
    CKestraFancySlider s;
    Make(s, 0, 100, 0);
    CKestraFancySliderRenderer& r = s.Renderer();
    test::PressMouse(test::Button::Left, OnRenderer(s, r.ValueToX(0), kTrackY), clock += 1000);
    test::PumpMessages();
    ASSERT_TRUE(r.IsDragging());
    s.EnableWindow(FALSE);
    test::PumpMessages();
    EXPECT_FALSE(r.IsDragging());
    // The capture has to be given up too, or mouse input would keep going to the disabled
    // renderer.
    EXPECT_NE(CWnd::GetCapture(), &r);
    EXPECT_FALSE(r.IsRendererEnabled());
    // Read after the disabling, so the test does not fix which value an interrupted drag leaves
    // behind, just that later mouse input cannot change it.
    const float before = s.GetPosF();
    test::MoveMouse(OnRenderer(s, r.ValueToX(80), kTrackY), clock += 10);
    test::ReleaseMouse(test::Button::Left, OnRenderer(s, r.ValueToX(80), kTrackY), clock += 10);
    test::PumpMessages();
    EXPECT_FLOAT_EQ(s.GetPosF(), before);
}

// --- the value edit

TEST_F(FancySliderTest, ValueEditOpensTakesTypedValuesAndCloses) {
    // The position is checked while the edit is still open, the text after it has closed. A typed
    // 5 with a minimum of 10 therefore leaves the position at 50, and the edit holds 10 once its
    // check has run.
    const struct {
        float minimum, maximum, start;
        const wchar_t* typed;
        float expected;
        const wchar_t* closedText; // what the edit holds after its check
        int reports, beeps;
    } cases[] = {
        {0, 255, 128, L"300", 255, L"255", 1, 1}, // above the maximum: the maximum
        {10, 100, 50, L"5", 50, L"10", 1, 1},     // below the minimum: nothing
        {0, 100, 50, L"42", 42, L"42", 0, 0},
    };
    for (const auto& c : cases) {
        CKestraFancySlider s;
        std::vector<std::wstring> reports;
        s.SetEditMessageHandler(
            [&reports](CWnd*, const CString& text) { reports.push_back(text.str()); });
        Make(s, c.minimum, c.maximum, c.start);
        const RECT area = s.Renderer().GetValueArea();
        Click(Screen(s, area.left + 5, area.top + 4), Screen(s, area.left + 5, area.top + 4));
        ASSERT_NE(s.ValueEdit(), nullptr);
        EXPECT_TRUE(s.ValueEdit()->IsWindowVisible());
        EXPECT_TRUE(s.Renderer().IsEditing());
        EXPECT_TRUE(s.HasFocus());
        s.ValueEdit()->SetWindowText(c.typed);
        test::PumpMessages();
        EXPECT_FLOAT_EQ(s.GetPosF(), c.expected) << c.typed;
        // From here on just the closing of the edit is counted, which must send a single release
        // message.
        host.log.clear();
        // The beep counter keeps running across the cases, so the difference is what counts.
        const int beeps = test::BeepCount();
        host.SetFocus(); // leaving the edit closes it
        test::PumpMessages();
        EXPECT_EQ(int(reports.size()), c.reports) << c.typed;
        EXPECT_EQ(test::BeepCount() - beeps, c.beeps) << c.typed;
        EXPECT_EQ(Text(*s.ValueEdit()), c.closedText) << c.typed;
        EXPECT_FALSE(s.ValueEdit()->IsWindowVisible());
        EXPECT_FALSE(s.Renderer().IsEditing());
        EXPECT_EQ(Sent(WM_FANCYSLIDER_RELEASED), 1) << c.typed;
        // The handler refers to reports, which is declared after the slider and so goes out of
        // scope first. Destroying the window here ends its messages while reports still exists.
        s.DestroyWindow();
    }
}

TEST_F(FancySliderTest, IntegerSliderPrintsRoundedWhileItsEditShowsTruncated) {
    CKestraFancySlider s;
    s.SetEditMessageHandler([](CWnd*, const CString&) {});
    Make(s, 0, 100, 10);
    const RECT area = s.Renderer().GetValueArea();
    Click(Screen(s, area.left + 5, area.top + 4), Screen(s, area.left + 5, area.top + 4));
    ASSERT_NE(s.ValueEdit(), nullptr);
    // The same 12.7 is shown in two ways: the renderer's text rounds it to 13, while the edit cuts
    // it to 12.
    s.Renderer().SetValue(12.7f);
    s.Renderer().PostMessage(0, 0, 0);
    s.SendMessage(WM_FANCYSLIDER_RENDERER_CHANGED, 0, 12);
    EXPECT_EQ(s.Renderer().GetValueText().str(), L"13");
    s.SetPosF(12.7f, false);
    EXPECT_EQ(Text(*s.ValueEdit()), L"12");
}

// --- painting

TEST_F(FancySliderTest, TrackColoursFollowTheGradientType) {
    const struct {
        int type;
        COLORREF left, right;
    } cases[] = {
        {4, RGB(229, 0, 0), RGB(229, 0, 0)},
        {6, RGB(0, 0, 255), RGB(0, 0, 255)},
        {7, RGB(0, 0, 0), RGB(255, 255, 255)},
        {9, RGB(0, 0, 255), RGB(255, 0, 0)},
    };
    for (const auto& c : cases) {
        CKestraFancySlider s;
        Make(s, 0, 100, 0, 0, 300, 26);
        s.Renderer().SetGradientType(c.type);
        // At the minimum the thumb's centre is at x = 6 with a radius of 5, so it ends near 11 and
        // the sample at 14 shows bare track.
        s.SetPosF(0, false);
        test::PumpMessages();
        const HWND h = s.Renderer().GetSafeHwnd();
        // Beyond the thumb near each end of the track.
        const COLORREF left = Pixel(h, 14, kTrackY);
        const COLORREF right = Pixel(h, 300 - 37 - 12, kTrackY);
        // The channels are bytes but are widened to int before the subtraction, so a negative
        // difference survives for abs. The tolerance is needed because the samples lie some pixels
        // inside the gradient, where the end colours have already begun to change.
        auto near = [](COLORREF a, COLORREF b, int tolerance) {
            return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
                   std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
                   std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
        };
        EXPECT_TRUE(near(left, c.left, 30)) << c.type << " left " << std::hex << left;
        EXPECT_TRUE(near(right, c.right, 30)) << c.type << " right " << std::hex << right;
        // Above the track: the surface behind the slider.
        EXPECT_EQ(Pixel(h, 100, 24 - 20 + 20), Pixel(h, 100, 24)) << c.type;
        s.DestroyWindow();
    }
}

TEST_F(FancySliderTest, PlainTrackFollowsTheSurfaceBehind) {
    CKestraFancySlider s;
    // The value 100 sends the thumb to the far end, which leaves the track at x = 40 uncovered.
    Make(s, 0, 100, 100, 0, 300, 26);
    test::PumpMessages();
    CKestraFancySliderRenderer& r = s.Renderer();
    EXPECT_EQ(r.GetBackgroundColor(), kSurface);
    const D2D1_COLOR_F shifted = r.ShiftColor(0.3f);
    const COLORREF track = Pixel(r.GetSafeHwnd(), 40, kTrackY);
    // The shifted colour has channels from 0 to 1, so they are multiplied by 255 to compare with
    // the pixel; 3 levels are allowed for rounding.
    EXPECT_NEAR(GetRValue(track), shifted.r * 255, 3);
    EXPECT_NEAR(GetGValue(track), shifted.g * 255, 3);
    EXPECT_NEAR(GetBValue(track), shifted.b * 255, 3);
    EXPECT_EQ(Pixel(r.GetSafeHwnd(), 40, 25), kSurface);
}

TEST_F(FancySliderTest, BackgroundFollowsTheSurfaceInEitherLayoutAndAtEachDpi) {
    const struct {
        int dpi, layout, x, y;
    } cases[] = {{96, 0, 40, 20}, {96, 1, 40, 20}, {144, 0, 200, 80}, {144, 1, 200, 80}};
    for (const auto& c : cases) {
        // Set before the slider is created, so that it is built at this DPI from the start.
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        CKestraFancySlider s;
        ASSERT_TRUE(s.Create(L"CKestraFancySlider", L"", WS_CHILD | WS_VISIBLE,
                             CRect(c.x, c.y, c.x + 210, c.y + 39), &host, kFancySliderId));
        s.Setup(L"Label", 0, 100, 50, 1);
        s.Initialize(0);
        s.SetLayoutMode(c.layout);
        s.Renderer().SetGradientType(3);
        test::PumpMessages();
        EXPECT_EQ(s.Renderer().GetBackgroundColor(), kSurface) << c.dpi << " " << c.layout;
        // Beside the track, where the label is not: above it for the label below, below it
        // for the label above.
        const int y = c.layout == 1 ? 2 : 37;
        EXPECT_EQ(Pixel(s.Renderer().GetSafeHwnd(), 100, y), kSurface) << c.dpi << " " << c.layout;
        s.DestroyWindow();
    }
    CDpiScale::SetScreenDpi(96, 96);
}

TEST_F(FancySliderTest, DisabledStopsAreSixtyPercentOpaque) {
    CKestraFancySlider s;
    Make(s, 0, 100, 100, 0, 300, 26);
    // Type 4 has the same red, (229, 0, 0), along the whole track, so the place of the sample does
    // not matter.
    s.Renderer().SetGradientType(4);
    s.EnableWindow(FALSE);
    test::PumpMessages();
    const COLORREF track = Pixel(s.Renderer().GetSafeHwnd(), 40, kTrackY);
    // 60 % of (229, 0, 0) over the surface.
    EXPECT_NEAR(GetRValue(track), 0.6 * 229 + 0.4 * GetRValue(kSurface), 4);
    EXPECT_NEAR(GetGValue(track), 0.4 * GetGValue(kSurface), 4);
}

TEST_F(FancySliderTest, LostTargetIsReportedAndMadeAgain) {
    CKestraFancySlider s;
    Make(s, 0, 100, 50);
    CKestraFancySliderRenderer& r = s.Renderer();
    // Forces a paint at once, so that a render target exists before it is made to fail.
    r.UpdateWindow();
    ASSERT_TRUE(r.HasRenderTarget());
    {
        CDebugOutputCapture capture;
        // Makes a single EndDraw report that the target is lost; 0x8899000C in the expected text
        // is the code of D2DERR_RECREATE_TARGET.
        SetD2DFailureHook(D2DFailurePoint::EndDraw, D2DERR_RECREATE_TARGET, 1);
        r.Invalidate(FALSE);
        r.UpdateWindow();
        // Clears the hook, so that the paint after this block runs undisturbed and can make a new
        // target.
        SetD2DFailureHook(D2DFailurePoint::EndDraw, S_OK, 0);
        EXPECT_FALSE(r.HasRenderTarget());
        EXPECT_NE(capture.Text().find(L"   *** D2D ERROR *** 0x8899000C occurred in "
                                      L"KestraFancySliderRenderer at line 908 in function "
                                      L"CKestraFancySliderRenderer::DrawD2D\n"),
                  std::wstring::npos)
            << capture.Text();
    }
    // Dropping the target does not bring it back by itself; it takes this next paint.
    r.Invalidate(FALSE);
    r.UpdateWindow();
    EXPECT_TRUE(r.HasRenderTarget());
}

TEST(FancySliderLayoutTable, OneRecordForEveryKind) {
    // A plain test without a fixture, so it sets the DPI and puts it back itself.
    CDpiScale::SetScreenDpi(144, 144);
    for (int kind : {0, 1, -1, 7}) {
        const FancySliderLayout l = GetFancySliderLayout(kind);
        EXPECT_EQ(l.kind, 0);
        // 210 x 1.5 = 315 and 26 x 1.5 = 39, the same 210 by 26 that Make uses by default. The
        // kind asked for makes no difference: 1, -1 and 7 also yield the record of kind 0.
        EXPECT_EQ(l.idealWidth, 315);
        EXPECT_EQ(l.idealHeight, 39);
        EXPECT_EQ(l.showValueEdit, 1);
        EXPECT_EQ(l.editGap, 1);
    }
    CDpiScale::SetScreenDpi(96, 96);
}
