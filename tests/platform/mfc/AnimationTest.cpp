/*
 * Checks the animation classes on a clock that the tests move by hand, and the monitor functions
 * against a made-up set of monitors. A storyboard carries a transition for a variable and is
 * scheduled at the timer's time; moving the clock then lets the timer update its manager, which
 * changes the variable's value. Since time passes only through AdvanceClock, values partway
 * through a transition can be checked within narrow limits.
 */
#include "platform/mfc/Animation.h"

#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinUser.h"
#include "tests/platform/mfc/Harness.h"

#include <vector>

namespace {

class AnimationTest : public WindowTest {};

} // namespace

TEST(AccelerateDecelerate, ProgressFollowsTheSpeedRampsAndEndsAtTheWholeWay) {
    struct Case {
        double t, a, d, expected;
    };
    // Speed rises over the fraction a, holds, then falls over the fraction d, and the area under
    // it is the progress. With a = d = 0.5 the peak speed is 2, so at t = 0.25 the way covered is
    // 2 x 0.25 x 0.25 / (2 x 0.5) = 0.125. With a = 1 progress is t squared. Times outside 0 to 1
    // are held to the ends.
    const Case cases[] = {
        {0.0, 1.0, 0.0, 0.0},  {0.5, 1.0, 0.0, 0.25},   {1.0, 1.0, 0.0, 1.0},
        {0.5, 0.0, 0.0, 0.5},  {0.25, 0.5, 0.5, 0.125}, {0.75, 0.5, 0.5, 0.875},
        {0.5, 0.0, 1.0, 0.75}, {2.0, 1.0, 0.0, 1.0},    {-1.0, 1.0, 0.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AccelerateDecelerateProgress(c.t, c.a, c.d), c.expected, 1e-9)
            << c.t << " " << c.a << " " << c.d;
}

// The manager, timer and transition library as a panel sets them up.
struct Animation {
    struct CountingHandler final : CAnimationTimerEventHandler {
        int updates = 0;
        HRESULT OnPostUpdate() override {
            ++updates;
            return S_OK;
        }
    };
    CAnimationManager manager;
    CAnimationTimer timer;
    CAnimationTransitionLibrary library;
    std::shared_ptr<CountingHandler> handler = std::make_shared<CountingHandler>();

    Animation() {
        // The timer drives the manager, and the handler counts the timer's updates.
        timer.SetTimerUpdateHandler(&manager);
        timer.SetTimerEventHandler(handler);
    }
    // Uses EXPECT, not ASSERT, because a fatal assertion can only return from a function without a
    // result.
    std::shared_ptr<CAnimationVariable> Variable(double value, double lower, double upper) {
        auto v = manager.CreateAnimationVariable(value);
        EXPECT_EQ(v->SetLowerBound(lower), S_OK);
        EXPECT_EQ(v->SetUpperBound(upper), S_OK);
        return v;
    }
    void MoveTo(const std::shared_ptr<CAnimationVariable>& v, double seconds, double target) {
        const auto storyboard = manager.CreateStoryboard();
        // The ratios 1.0 and 0.0 speed the value up over the whole duration, so the way covered is
        // the square of the time fraction.
        ASSERT_EQ(storyboard->AddTransition(
                      v, library.CreateAccelerateDecelerateTransition(seconds, target, 1.0, 0.0)),
                  S_OK);
        ASSERT_EQ(storyboard->Schedule(timer.GetTime()), S_OK);
    }
};

TEST_F(AnimationTest, AVariableReachesItsTargetAfterItsTimeOnTheManualClock) {
    Animation a;
    auto height = a.Variable(285, 0, 1000);
    a.MoveTo(height, 0.2, 0);
    EXPECT_TRUE(a.manager.IsBusy());
    // 96 of 200 ms: 0.48 squared is 0.23, which leaves about 219 of 285, between the limits of
    // 199.5 and 228.
    rf::mfc::test::AdvanceClock(96);
    // Half the time with an even acceleration: a quarter of the way.
    EXPECT_GT(height->GetValue(), 285 * 0.7);
    EXPECT_LT(height->GetValue(), 285 * 0.8);
    // Now at 190 ms: 0.95 squared is 0.9025, so about 28 of the 285 remain.
    rf::mfc::test::AdvanceClock(94);
    EXPECT_GT(height->GetIntegerValue(), 0) << "still on its way before its time is up";
    // The first update at or after its time (within one frame) puts it at its target.
    rf::mfc::test::AdvanceClock(10 + CAnimationTimer::kFrameMs);
    EXPECT_EQ(height->GetIntegerValue(), 0);
    EXPECT_FALSE(a.manager.IsBusy());
    const int seen = a.handler->updates;
    rf::mfc::test::AdvanceClock(200);
    EXPECT_EQ(a.handler->updates, seen) << "updates stop with the transition";
    EXPECT_GE(seen, 10);
}

TEST_F(AnimationTest, ANewTransitionOfTheVariableReplacesTheRunningOneAndBoundsHold) {
    Animation a;
    auto v = a.Variable(0, 0, 1000);
    a.MoveTo(v, 0.2, 500);
    rf::mfc::test::AdvanceClock(48);
    // The target lies above the upper bound of 1000, so the end value shows two things: 500 was
    // given up, and 2000 was held at the bound.
    a.MoveTo(v, 0.2, 2000);
    rf::mfc::test::AdvanceClock(400);
    EXPECT_EQ(v->GetIntegerValue(), 1000);
    CAnimationVariable below(-5);
    // Setting a bound moves a value already outside it, here from -5 to 0.
    EXPECT_EQ(below.SetLowerBound(0), S_OK);
    EXPECT_EQ(below.GetValue(), 0);
    EXPECT_EQ(below.SetUpperBound(-1), E_INVALIDARG) << "an upper bound below the lower one";
    // The refused bound leaves the former one in place, here the default of 1e300.
    EXPECT_EQ(below.GetUpperBound(), 1e300);
}

TEST_F(AnimationTest, ATimerWithoutItsManagerStopsAndAManagerWithoutATimerStaysPut) {
    // Held by pointer so that the whole set can be destroyed at a chosen moment, after its timer
    // has lost its manager.
    auto a = std::make_unique<Animation>();
    auto v = a->Variable(0, 0, 100);
    a->MoveTo(v, 0.1, 100);
    rf::mfc::test::AdvanceClock(50);
    const double midway = v->GetValue();
    EXPECT_GT(midway, 0);
    a->timer.SetTimerUpdateHandler(nullptr);
    rf::mfc::test::AdvanceClock(200);
    EXPECT_EQ(v->GetValue(), midway) << "no update without the timer";
    // A manager's end detaches it from the timer that updated it.
    CAnimationTimer timer;
    {
        // This manager dies at the end of the block with its transition still running, while the
        // timer lives on. Moving the clock afterwards must not reach the destroyed manager.
        CAnimationManager manager;
        timer.SetTimerUpdateHandler(&manager);
        auto w = manager.CreateAnimationVariable(0);
        const auto storyboard = manager.CreateStoryboard();
        storyboard->AddTransition(w, a->library.CreateAccelerateDecelerateTransition(1, 10, 0, 0));
        storyboard->Schedule(timer.GetTime());
    }
    rf::mfc::test::AdvanceClock(100);
    a.reset();
}

TEST_F(AnimationTest, TestMonitorsAnswerTheMonitorFunctionsInTheirOrder) {
    // The second monitor is the primary one and gives the screen size. The first lies to its left,
    // at negative x.
    SetTestMonitors({{RECT{-1920, 0, 0, 1080}, RECT{-1920, 0, 0, 1040}, false},
                     {RECT{0, 0, 1366, 768}, RECT{0, 0, 1366, 728}, true}});
    std::vector<RECT> seen;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR, HDC, LPRECT rect, LPARAM data) -> BOOL {
            // The callback is a plain function pointer and cannot capture, so the vector travels
            // through the LPARAM.
            reinterpret_cast<std::vector<RECT>*>(data)->push_back(*rect);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].left, -1920);
    EXPECT_EQ(seen[1].right, 1366);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1366);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    // This point lies on neither monitor, and the flag asks for null instead of the nearest one.
    EXPECT_EQ(MonitorFromPoint(POINT{2000, 2000}, MONITOR_DEFAULTTONULL), nullptr);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(POINT{-5, 5}, MONITOR_DEFAULTTONULL), &info));
    EXPECT_EQ(info.rcMonitor.left, -1920);
    EXPECT_EQ(info.dwFlags, 0u);
    // The monitor set outlives this test unless it is cleared here.
    SetTestMonitors({});
    EXPECT_NE(GetSystemMetrics(SM_CXSCREEN), 1366);
}
