// The region frame and the recording border driven through the layer's move and size loop with
// synthetic input (offscreen: no window shapes, so every press lands on the frame).
#include "recorder/RegionWnd.h"

#include "capture/CaptureRecord.h"
#include "platform/mfc/Menu.h"
#include "recorder/MaskWnd.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/recorder/RectPrinter.h"

#include <gtest/gtest.h>
#include <vector>

namespace recorder {
namespace {

using rf::mfc::test::Button;

// Notes the key of each WM_KEYDOWN that reaches the window procedure and passes the message on, so
// a test can tell a key taken before dispatch from one that was delivered.
class RecordingRegionWnd : public CRegionWnd {
public:
    std::vector<UINT> keys;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_KEYDOWN)
            keys.push_back(static_cast<UINT>(wParam));
        return CRegionWnd::WindowProc(message, wParam, lParam);
    }
};

class DragTest : public WindowTest {
protected:
    // The press is pumped on its own before the moves are injected, and the way to the target goes
    // through the midpoint, so a drag has two moves. With release false the button stays down and
    // the test has to inject the release itself.
    void Drag(POINT from, POINT to, bool release = true) {
        // A full second after the last input, longer than the usual 500 ms double-click time, so
        // two drags in one test are two single presses.
        rf::mfc::test::PressMouse(Button::Left, from, clock += 1000);
        rf::mfc::test::PumpMessages();
        rf::mfc::test::MoveMouse(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}, clock += 10);
        rf::mfc::test::MoveMouse(to, clock += 10);
        if (release)
            rf::mfc::test::ReleaseMouse(Button::Left, to, clock += 10);
        rf::mfc::test::PumpMessages();
    }
    // Time stamp of the last synthetic input. A test that releases the button by hand adds to it
    // too, so the times never run backwards.
    DWORD clock = 500000;
};

class RegionWndTest : public DragTest {
protected:
    void SetUp() override {
        DragTest::SetUp();
        // Placed clear of the frame's 100 to 500 by 100 to 400, so the presses of these tests do
        // not land on it.
        ASSERT_TRUE(owner.CreatePopup(RECT{900, 600, 1000, 700}));
        ASSERT_NE(frame.Create(&owner, RECT{100, 100, 500, 400}), 0);
        std::vector<CRect> monitors{{0, 0, 1280, 800}};
        frame.SetBounds(monitors);
        // SetBounds takes the list and leaves the caller's vector empty, so a test that sets other
        // bounds builds a new one.
        EXPECT_TRUE(monitors.empty());
        frame.ShowWindow(SW_SHOW);
        rf::mfc::test::PumpMessages();
        // Creating and showing the frame may have logged messages; the counts in the tests start
        // from here.
        owner.log.clear();
    }
    void TearDown() override {
        // The frame was created with the owner, so it goes first.
        frame.DestroyWindow();
        owner.DestroyWindow();
        DragTest::TearDown();
    }
    int RegionChanges() const { return owner.Count(WM_REGION_CHANGED); }

    RecordingWnd owner;
    RecordingRegionWnd frame;
};

TEST_F(RegionWndTest, DraggingTheBottomRightHandleResizesAndTellsTheOwner) {
    // The press is 5 pixels inside the corner at (500, 400) and that offset is kept: a move of
    // (100, 50) puts the corner at (600, 450), not under the pointer.
    Drag(POINT{495, 395}, POINT{595, 445});
    EXPECT_EQ(frame.GetRect(), CRect(100, 100, 600, 450));
    EXPECT_EQ(frame.GetDragMode(), kDragBottomRight);
    EXPECT_GE(RegionChanges(), 1);
    // The loop must give the mouse capture back when the button is released.
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(RegionWndTest, TheLeftEdgeDraggedPastTheRightStopsAtTheMinimum) {
    // The move of +596 would put the left edge at 696, beyond the right edge at 500. It stops 40
    // pixels short of the right edge, which does not move.
    Drag(POINT{104, 250}, POINT{700, 250});
    EXPECT_EQ(frame.GetRect(), CRect(460, 100, 500, 400));
}

TEST_F(RegionWndTest, TheLockKeepsTheRatioAndTheBoundsStopTheBottom) {
    std::vector<CRect> monitors{{0, 0, 1280, 600}};
    frame.SetBounds(monitors);
    frame.SetAspectLock(TRUE, 16.0 / 9.0);
    // The pointer moves 775, so the width asked for is 1175 and 16:9 gives a height of 660. From
    // top 100 only 500 fit above 600, and 500 * 16 / 9 is 888, hence the right edge at 988.
    Drag(POINT{495, 395}, POINT{1270, 395});
    // The height the width asks for (660) is beyond the bottom: the right edge follows 500.
    EXPECT_EQ(frame.GetRect(), CRect(100, 100, 988, 600));
}

TEST_F(RegionWndTest, MovingByTheSymbolKeepsTheFrameOnTheMonitor) {
    // The symbol sits in the frame's centre, (300, 250). The move of -600 would give a left edge
    // of -500; it is held at 0 with the size of 400 x 300 kept.
    Drag(POINT{300, 250}, POINT{-300, 250});
    EXPECT_EQ(frame.GetRect(), CRect(0, 100, 400, 400));
    EXPECT_EQ(frame.GetDragMode(), kDragMove);
    // The centre is now at (200, 250). Both axes overshoot, so the frame ends against the right
    // and bottom edges: 1280 - 400 = 880 and 800 - 300 = 500.
    Drag(POINT{200, 250}, POINT{2000, 2000});
    EXPECT_EQ(frame.GetRect(), CRect(880, 500, 1280, 800));
    // A move changes no size: the owner hears nothing.
    EXPECT_EQ(RegionChanges(), 0);
}

TEST_F(RegionWndTest, EscapePutsTheFrameBackWhereTheDragStarted) {
    Drag(POINT{495, 395}, POINT{700, 600}, /*release=*/false);
    // The frame follows the pointer during the drag: +205 both ways, before any release.
    EXPECT_EQ(frame.GetRect(), CRect(100, 100, 705, 605));
    rf::mfc::test::PressKey(VK_ESCAPE);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(frame.GetRect(), CRect(100, 100, 500, 400));
    // The button is still down after Escape. Its late release must not apply the cancelled drag
    // again.
    rf::mfc::test::ReleaseMouse(Button::Left, POINT{700, 600}, clock += 10);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(frame.GetRect(), CRect(100, 100, 500, 400));
}

TEST_F(RegionWndTest, APressOffTheHandlesAndTheSymbolStartsNoDrag) {
    // The point is inside the frame, 50 pixels from its corner and well away from its centre.
    Drag(POINT{150, 150}, POINT{250, 250});
    EXPECT_EQ(frame.GetRect(), CRect(100, 100, 500, 400));
    EXPECT_EQ(frame.GetDragMode(), kDragNone);
}

TEST_F(RegionWndTest, SetRegionRectPlacesTheFrameWithinTheBounds) {
    // The rectangle sticks out by 120 to the right and 100 below, so it is shifted back by that
    // much; its 400 x 200 are not cut.
    frame.SetRegionRect(RECT{1000, 700, 1400, 900});
    EXPECT_EQ(frame.GetRect(), CRect(880, 600, 1280, 800));
    frame.SetRegionRect(RECT{10, 20, 650, 500});
    EXPECT_EQ(frame.GetRect(), CRect(10, 20, 650, 500));
    rf::mfc::test::PumpMessages();
    EXPECT_GE(RegionChanges(), 1);
    EXPECT_EQ(frame.GetBoundsWidth(), 1280);
    EXPECT_EQ(frame.GetBoundsHeight(), 800);
}

TEST_F(RegionWndTest, EnterIsSwallowedAndTheScreenSaverIsTheOwnersToDecide) {
    frame.SetFocus();
    rf::mfc::test::PressKey(VK_RETURN);
    rf::mfc::test::PressKey('A', L"a");
    rf::mfc::test::PumpMessages();
    // Enter was sent first, yet only the letter arrived at the window procedure.
    EXPECT_EQ(frame.keys, std::vector<UINT>{'A'});
    frame.SendMessage(WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    // The lParam of 2 shows that both parameters travel to the owner, not just the command.
    frame.SendMessage(WM_SYSCOMMAND, SC_MONITORPOWER, 2);
    rf::mfc::test::PumpMessages();
    ASSERT_EQ(owner.Count(WM_SYSCOMMAND), 2);
    EXPECT_EQ(owner.Last(WM_SYSCOMMAND)->wParam, SC_MONITORPOWER);
    EXPECT_EQ(owner.Last(WM_SYSCOMMAND)->lParam, 2);
}

TEST_F(RegionWndTest, TheFrameDrawsItsHandlesOutlineAndSymbol) {
    frame.Invalidate();
    rf::mfc::test::PumpMessages();
    auto rgb = [&](int x, int y) {
        // Window coordinates, with the top byte masked off so that only the colour is compared.
        return rf::mfc::test::WindowPixel(frame.GetSafeHwnd(), x, y) & 0xFFFFFF;
    };
    // A handle's red edge and white middle, the outline's first dash, the symbol's red shaft.
    EXPECT_EQ(rgb(0, 0), 0xE61E1Eu);
    EXPECT_EQ(rgb(5, 5), 0xFFFFFFu);
    EXPECT_EQ(rgb(10, 0), 0xFF0000u);
    // (200, 150) is the middle of the 400 x 300 frame.
    EXPECT_EQ(rgb(200, 150), 0xE61E1Eu);
}

// --- the recording border ----------------------------------------------------------------------

class MaskWndTest : public DragTest {
protected:
    void SetUp() override {
        DragTest::SetUp();
        // The lock has to exist before the border is given the block, because the border writes
        // the origin under it.
        ASSERT_EQ(pthread_mutex_init(&block.originLock, nullptr), 0);
        border.SetBounds(RECT{0, 0, 1280, 800});
        ASSERT_TRUE(border.Create(RECT{100, 100, 740, 580}));
        border.ShowWindow(SW_SHOW);
        border.SetVideoBlock(&block);
        rf::mfc::test::PumpMessages();
    }
    void TearDown() override {
        // The border holds a pointer to the block, so it is destroyed before the lock in it.
        border.DestroyWindow();
        pthread_mutex_destroy(&block.originLock);
        DragTest::TearDown();
    }
    CPoint Origin() {
        pthread_mutex_lock(&block.originLock);
        const CPoint p(block.x, block.y);
        pthread_mutex_unlock(&block.originLock);
        return p;
    }

    // Zeroed, so the origin reads (0, 0) until a drag of the border writes it.
    RecorderVideoBlock block{};
    CMaskWnd border;
};

TEST_F(MaskWndTest, TheWindowLiesFivePixelsOutsideTheRegion) {
    CRect window;
    border.GetWindowRect(&window);
    EXPECT_EQ(window, CRect(95, 95, 745, 585));
    EXPECT_EQ(rf::mfc::test::WindowPixel(border.GetSafeHwnd(), 2, 2) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(rf::mfc::test::WindowPixel(border.GetSafeHwnd(), 20, 2) & 0xFFFFFF, 0x00FF00u);
    // The third point lies inside the border, where no green may be painted.
    EXPECT_NE(rf::mfc::test::WindowPixel(border.GetSafeHwnd(), 300, 200) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(MaskWndTest, DraggingAMarkMovesTheCaptureOriginUnderTheLock) {
    // The press lands in the 5 pixel margin. The move of (200, 100) shifts window and region
    // alike, and the origin is the region's corner, not the window's.
    Drag(POINT{97, 97}, POINT{297, 197});
    CRect window;
    border.GetWindowRect(&window);
    EXPECT_EQ(window, CRect(295, 195, 945, 685));
    EXPECT_EQ(Origin(), CPoint(300, 200));
    EXPECT_EQ(border.GetRegionRect(), CRect(300, 200, 940, 680));
}

TEST_F(MaskWndTest, TheMonitorsEdgesStopTheBorder) {
    // The region stops at the monitor's edge, not the window: the border may hang 5 pixels outside
    // it, hence -5.
    Drag(POINT{97, 97}, POINT{-400, -400});
    CRect window;
    border.GetWindowRect(&window);
    EXPECT_EQ(window, CRect(-5, -5, 645, 485));
    EXPECT_EQ(Origin(), CPoint(0, 0));
    // The left bar is now partly off the monitor, so it is pressed at x = -3. At the far corner
    // the region starts at 1280 - 640 = 640 and 800 - 480 = 320, and the window 5 before that.
    Drag(POINT{-3, 5}, POINT{3000, 3000});
    border.GetWindowRect(&window);
    EXPECT_EQ(window, CRect(635, 315, 1285, 805));
    EXPECT_EQ(Origin(), CPoint(640, 320));
}

TEST_F(MaskWndTest, APressBetweenTheBarsMovesNothing) {
    Drag(POINT{300, 300}, POINT{400, 400});
    // Still the zeroed block's value although the region starts at (100, 100): giving the border
    // its block writes no origin.
    EXPECT_EQ(Origin(), CPoint(0, 0));
    CRect window;
    border.GetWindowRect(&window);
    EXPECT_EQ(window, CRect(95, 95, 745, 585));
}

TEST_F(MaskWndTest, TheScreenSaverDoesNotStartWhileTheBorderIsInFront) {
    EXPECT_EQ(border.SendMessage(WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    EXPECT_TRUE(::IsWindow(border.GetSafeHwnd()));
    // Only the screen saver command is held back; a close command still ends the window.
    border.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(::IsWindow(border.GetSafeHwnd()));
}

} // namespace
} // namespace recorder
