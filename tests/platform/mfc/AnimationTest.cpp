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
    const Case cases[] = {
        {0.0, 1.0, 0.0, 0.0},  {0.5, 1.0, 0.0, 0.25},   {1.0, 1.0, 0.0, 1.0},
        {0.5, 0.0, 0.0, 0.5},  {0.25, 0.5, 0.5, 0.125}, {0.75, 0.5, 0.5, 0.875},
        {0.5, 0.0, 1.0, 0.75}, {2.0, 1.0, 0.0, 1.0},    {-1.0, 1.0, 0.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AccelerateDecelerateProgress(c.t, c.a, c.d), c.expected, 1e-9)
            << c.t << " " << c.a << " " << c.d;
}

TEST_F(AnimationTest, AVariableReachesItsTargetAfterItsTimeOnTheManualClock) {
    CAnimationManager manager;
    int updates = 0;
    manager.SetPostUpdateHandler([&] { ++updates; });
    auto height = manager.CreateVariable(285, 0, 1000);
    manager.ScheduleAccelerateDecelerate(height, 0.2, 0, 1.0, 0.0);
    EXPECT_TRUE(manager.IsBusy());
    rf::mfc::test::AdvanceClock(96);
    // Half the time with an even acceleration: a quarter of the way.
    EXPECT_GT(height->GetValue(), 285 * 0.7);
    EXPECT_LT(height->GetValue(), 285 * 0.8);
    rf::mfc::test::AdvanceClock(94);
    EXPECT_GT(height->GetIntegerValue(), 0) << "still on its way before its time is up";
    // The first update at or after its time (within one frame) puts it at its target.
    rf::mfc::test::AdvanceClock(10 + CAnimationManager::kFrameMs);
    EXPECT_EQ(height->GetIntegerValue(), 0);
    EXPECT_FALSE(manager.IsBusy());
    const int seen = updates;
    rf::mfc::test::AdvanceClock(200);
    EXPECT_EQ(updates, seen) << "updates stop with the transition";
    EXPECT_GE(seen, 10);
}

TEST_F(AnimationTest, ANewTransitionOfTheVariableReplacesTheRunningOneAndBoundsHold) {
    CAnimationManager manager;
    auto v = manager.CreateVariable(0, 0, 1000);
    manager.ScheduleAccelerateDecelerate(v, 0.2, 500, 1.0, 0.0);
    rf::mfc::test::AdvanceClock(48);
    manager.ScheduleAccelerateDecelerate(v, 0.2, 2000, 1.0, 0.0);
    rf::mfc::test::AdvanceClock(400);
    EXPECT_EQ(v->GetIntegerValue(), 1000);
    EXPECT_EQ(CAnimationVariable(-5, 0, 10).GetValue(), 0);
}

TEST_F(AnimationTest, TestMonitorsAnswerTheMonitorFunctionsInTheirOrder) {
    SetTestMonitors({{RECT{-1920, 0, 0, 1080}, RECT{-1920, 0, 0, 1040}, false},
                     {RECT{0, 0, 1366, 768}, RECT{0, 0, 1366, 728}, true}});
    std::vector<RECT> seen;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR, HDC, LPRECT rect, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<RECT>*>(data)->push_back(*rect);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].left, -1920);
    EXPECT_EQ(seen[1].right, 1366);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1366);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(MonitorFromPoint(POINT{2000, 2000}, MONITOR_DEFAULTTONULL), nullptr);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(POINT{-5, 5}, MONITOR_DEFAULTTONULL), &info));
    EXPECT_EQ(info.rcMonitor.left, -1920);
    EXPECT_EQ(info.dwFlags, 0u);
    SetTestMonitors({});
    EXPECT_NE(GetSystemMetrics(SM_CXSCREEN), 1366);
}
