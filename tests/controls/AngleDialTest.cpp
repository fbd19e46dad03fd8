/*
 * Turns an angle dial from code and with simulated mouse input, and checks its geometry, its
 * pixels and the messages its parent receives. Make has to run before the helpers that use the
 * dial's centre or handle. A drag presses, moves and releases at points computed around that
 * centre, pushing the shared clock forward at each step, and the parent's log then shows what was
 * posted. The last test shows a separate tracking bar and checks that the active window stays the
 * same.
 */
#include "controls/RFAngleControl.h"
#include "controls/SliderTrackingWnd.h"
#include "platform/mfc/WinControls.h"
#include "tests/controls/ControlFixture.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace rf::mfc::test;

namespace {

constexpr UINT kDialId = 55;

class AngleDialTest : public ControlTest {
protected:
    void Make(int size) {
        ASSERT_TRUE(dial.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                                CRect(20, 20, 20 + size, 20 + size), &parent, kDialId));
    }
    // The screen point at the given degrees on a circle around the dial's centre.
    POINT Toward(double degrees, double distance = 12) const {
        // Screen y grows downwards, so the sine is subtracted to make angles run
        // counter-clockwise. In a 30 pixel dial the centre is (15, 15), and 90 degrees at distance
        // 12 gives the client point (15, 3).
        const double r = degrees * 3.14159265358979 / 180;
        const CPoint c = dial.GetCenter();
        return Screen(dial, c.x + static_cast<int>(std::lround(std::cos(r) * distance)),
                      c.y - static_cast<int>(std::lround(std::sin(r) * distance)));
    }
    int Posted(UINT message) const {
        int n = 0;
        for (const Received& r : parent.log)
            n += r.message == message && r.wParam == reinterpret_cast<WPARAM>(dial.GetSafeHwnd());
        return n;
    }
    // Drags from `from` degrees by `turn` degrees in steps of 30 (counter-clockwise positive).
    void Drag(double from, double turn) {
        PressMouse(Button::Left, Toward(from), clock += 1000);
        PumpMessages();
        // Steps of 30 degrees stay well under half a turn, so the direction of each move is
        // unambiguous. Drag(0, 90) presses at 0, moves to 30, 60 and 90, and releases at 90.
        const int steps = static_cast<int>(std::fabs(turn) / 30);
        for (int i = 1; i <= steps; ++i) {
            MoveMouse(Toward(from + (turn > 0 ? 30 : -30) * i), clock += 10);
            PumpMessages();
        }
        ReleaseMouse(Button::Left, Toward(from + turn), clock += 10);
        PumpMessages();
    }
    CRFAngleControl dial;
};

TEST_F(AngleDialTest, RadiusFitsHalfTheClient) {
    // Half of 30 is 15, yet 10 is expected; sizes 15 and 8 give their whole halves, 7 and 4.
    struct {
        int size, radius;
    } cases[] = {{30, 10}, {15, 7}, {8, 4}};
    for (auto c : cases) {
        CRFAngleControl d;
        ASSERT_TRUE(d.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, c.size, c.size),
                             &parent, kDialId + 1));
        EXPECT_EQ(d.GetRadius(), c.radius) << c.size;
        EXPECT_EQ(d.GetCenter(), CPoint(c.size / 2, c.size / 2));
        d.DestroyWindow();
    }
}

TEST_F(AngleDialTest, SetAnglePlacesTheNeedle) {
    Make(30);
    // 450 must read back as 450 and not as 90, while the needle's tip lands in the same place for
    // both.
    struct {
        float degrees;
        POINT tip;
    } cases[] = {{90, {15, 5}}, {0, {25, 15}}, {180, {5, 15}}, {-90, {15, 25}}, {450, {15, 5}}};
    for (auto c : cases) {
        dial.SetAngle(c.degrees);
        EXPECT_NEAR(dial.GetAngle(), c.degrees, 1e-3) << c.degrees;
        EXPECT_NEAR(dial.GetNeedlePoints()[0].x, c.tip.x, 1) << c.degrees;
        EXPECT_NEAR(dial.GetNeedlePoints()[0].y, c.tip.y, 1) << c.degrees;
    }
    // Straight up: the head's corners lie right and left of the shaft, below the tip.
    dial.SetAngle(90);
    const POINT* p = dial.GetNeedlePoints();
    EXPECT_GT(p[1].x, 15); // a - b: clockwise of the shaft
    EXPECT_LT(p[2].x, 15);
    EXPECT_GT(p[1].y, p[0].y);
    // The needle shows black on the white dial, the corners outside the dial show the background.
    EXPECT_EQ(Pixel(dial.GetSafeHwnd(), 15, 8), RGB(0, 0, 0));
    // (21, 15) is 6 pixels beside the centre, inside the radius of 10 and off the upright needle;
    // (1, 1) is about 20 pixels away.
    EXPECT_EQ(Pixel(dial.GetSafeHwnd(), 21, 15), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(dial.GetSafeHwnd(), 1, 1), RGB(33, 43, 50));
}

TEST_F(AngleDialTest, TurnsKeepCountingEachWay) {
    Make(30);
    // Each drag starts where the needle already points, so only the turn counts: 720, then 720 -
    // 1080 = -360, then -360 + 90 = -270.
    Drag(0, 720);
    EXPECT_NEAR(dial.GetAngle(), 720, 3);
    Drag(0, -1080);
    EXPECT_NEAR(dial.GetAngle(), -360, 3);
    Drag(0, 90);
    EXPECT_NEAR(dial.GetAngle(), -270, 3);
}

TEST_F(AngleDialTest, PressAtTheNeedlePostsOnlyTheChange) {
    Make(30);
    PressMouse(Button::Left, Toward(0), clock += 1000);
    ReleaseMouse(Button::Left, Toward(0), clock += 10);
    PumpMessages();
    // A press where the needle already stands still posts one changing message; the changed
    // message needs an angle that differs by the release.
    EXPECT_EQ(Posted(WM_RFANGLE_CHANGING), 1);
    EXPECT_EQ(Posted(WM_RFANGLE_CHANGED), 0);
}

TEST_F(AngleDialTest, PressThatTurnsIsAFinishedChange) {
    Make(30);
    PressMouse(Button::Left, Toward(90), clock += 1000);
    ReleaseMouse(Button::Left, Toward(90), clock += 10);
    PumpMessages();
    EXPECT_NEAR(dial.GetAngle(), 90, 3);
    EXPECT_EQ(Posted(WM_RFANGLE_CHANGING), 1);
    EXPECT_EQ(Posted(WM_RFANGLE_CHANGED), 1);
}

TEST_F(AngleDialTest, MovesWithTheButtonPostChanging) {
    Make(30);
    Drag(0, 90);
    EXPECT_EQ(Posted(WM_RFANGLE_CHANGING), 4); // the press and three moves
    EXPECT_EQ(Posted(WM_RFANGLE_CHANGED), 1);
    // Without the button a move changes nothing.
    MoveMouse(Toward(180), clock += 10);
    PumpMessages();
    EXPECT_NEAR(dial.GetAngle(), 90, 3);
}

TEST_F(AngleDialTest, TrackingWindowIsShownWithoutActivation) {
    ::SetActiveWindow(parent.GetSafeHwnd());
    PumpMessages();
    const HWND active = ::GetActiveWindow();
    CSliderTrackingWnd bar;
    ASSERT_TRUE(bar.Create(RECT{300, 200, 306, 400}, &parent));
    PumpMessages();
    EXPECT_TRUE(bar.IsWindowVisible());
    EXPECT_EQ(::GetActiveWindow(), active);
    EXPECT_NE(::GetActiveWindow(), bar.GetSafeHwnd());
    EXPECT_TRUE(bar.GetExStyle() & WS_EX_TOPMOST);
    EXPECT_TRUE(bar.GetExStyle() & WS_EX_TOOLWINDOW);
    EXPECT_EQ(bar.GetOwner(), &parent);
    CRect rc;
    bar.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(300, 200, 306, 400));
    // The bar is 6 by 200 pixels, so this samples its middle.
    EXPECT_EQ(Pixel(bar.GetSafeHwnd(), 3, 100), CSliderTrackingWnd::kColor);
}

} // namespace
