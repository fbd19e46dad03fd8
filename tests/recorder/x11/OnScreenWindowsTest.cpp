// The region frame and the recording border on a real X server, driven by xdotool: the layer's
// own drag with a pointer grab, window shapes that let clicks through, and the fit to the window
// beneath the frame.
#include "capture/CaptureRecord.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/Process.h"
#include "recorder/MaskWnd.h"
#include "recorder/RegionWnd.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/recorder/RectPrinter.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace recorder {
namespace {

constexpr const char* kXdotool = "/usr/bin/xdotool";

void Xdotool(const std::vector<std::string>& args) {
    auto child = CChildProcess::Start(kXdotool, args);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->Wait(30000));
    ASSERT_EQ(child->ExitCode(), 0);
}

// Serves messages until the condition holds or a bound of rounds passed.
bool Await(const std::function<bool()>& condition, int rounds = 300) {
    for (int round = 0; round < rounds; ++round) {
        rf::mfc::test::PumpMessages();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Lets the X server and the program settle: what was mapped or moved has been seen.
void Settle() {
    Await([] { return false; }, 8);
}

void MoveTo(int x, int y) {
    Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
}

// A press, then the drag once the window took the pointer, then the release.
void Drag(CWnd& window, POINT from, POINT to) {
    MoveTo(from.x, from.y);
    Settle();
    Xdotool({"mousedown", "1"});
    ASSERT_TRUE(Await([&] { return CWnd::GetCapture() == &window; }));
    MoveTo((from.x + to.x) / 2, (from.y + to.y) / 2);
    Settle();
    MoveTo(to.x, to.y);
    Settle();
    Xdotool({"mouseup", "1"});
    ASSERT_TRUE(Await([] { return CWnd::GetCapture() == nullptr; }));
}

// A window of the test that covers the screen beneath the frame or the border.
class Below : public RecordingWnd {
public:
    int Presses() const { return Count(WM_LBUTTONDOWN); }
};

class OnScreenWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(below.CreatePopup(RECT{0, 0, 1280, 800}));
        Settle();
    }
    void TearDown() override {
        below.DestroyWindow();
        Settle();
    }
    Below below;
};

class RegionOnScreenTest : public OnScreenWindowsTest {
protected:
    void SetUp() override {
        OnScreenWindowsTest::SetUp();
        ASSERT_TRUE(owner.CreatePopup(RECT{1200, 740, 1260, 780}));
        ASSERT_NE(frame.Create(&owner, RECT{100, 100, 500, 400}), 0);
        std::vector<CRect> monitors{{0, 0, 1280, 800}};
        frame.SetBounds(monitors);
        frame.ShowWindow(SW_SHOW);
        Settle();
        owner.log.clear();
    }
    void TearDown() override {
        frame.DestroyWindow();
        owner.DestroyWindow();
        OnScreenWindowsTest::TearDown();
    }
    RecordingWnd owner;
    CRegionWnd frame;
};

TEST_F(RegionOnScreenTest, DraggingAHandleResizesByTheRulesAndTellsTheOwner) {
    Drag(frame, POINT{495, 395}, POINT{595, 445});
    EXPECT_EQ(frame.GetRect(), CRect(100, 100, 600, 450));
    EXPECT_TRUE(Await([&] { return owner.Count(recorder::WM_REGION_CHANGED) > 0; }));
    // The left edge pulled past the right one stops at the least width.
    Drag(frame, POINT{104, 275}, POINT{900, 275});
    EXPECT_EQ(frame.GetRect(), CRect(560, 100, 600, 450));
}

TEST_F(RegionOnScreenTest, TheMoveSymbolMovesTheFrameWithinTheScreen) {
    Drag(frame, POINT{300, 250}, POINT{1270, 790});
    EXPECT_EQ(frame.GetRect(), CRect(880, 500, 1280, 800));
}

TEST_F(RegionOnScreenTest, AClickInsideTheFrameOffItsLinesReachesTheWindowBelow) {
    MoveTo(150, 170);
    Xdotool({"click", "1"});
    EXPECT_TRUE(Await([&] { return below.Presses() == 1; }));
    EXPECT_EQ(frame.GetRect(), CRect(100, 100, 500, 400));
}

TEST_F(RegionOnScreenTest, ADoubleClickOnTheMoveSymbolFitsTheFrameToTheWindowBeneath) {
    RecordingWnd target;
    ASSERT_TRUE(target.CreatePopup(RECT{250, 180, 730, 520}));
    frame.SetRegionRect(RECT{100, 100, 500, 400});
    Settle();
    MoveTo(300, 250);
    Settle();
    for (int i = 0; i < 2; ++i) {
        Xdotool({"mousedown", "1"});
        Settle();
        Xdotool({"mouseup", "1"});
        Settle();
    }
    EXPECT_TRUE(Await([&] { return frame.GetRect() == CRect(250, 180, 730, 520); }))
        << "the frame is at " << frame.GetRect().left << ", " << frame.GetRect().top;
    target.DestroyWindow();
}

class BorderOnScreenTest : public OnScreenWindowsTest {
protected:
    void SetUp() override {
        OnScreenWindowsTest::SetUp();
        ASSERT_EQ(pthread_mutex_init(&block.originLock, nullptr), 0);
    }
    void TearDown() override {
        border.DestroyWindow();
        pthread_mutex_destroy(&block.originLock);
        OnScreenWindowsTest::TearDown();
    }
    void Show(const RECT& region) {
        border.SetBounds(RECT{0, 0, 1280, 800});
        ASSERT_TRUE(border.Create(region));
        border.ShowWindow(SW_SHOW);
        border.SetVideoBlock(&block);
        Settle();
    }
    CPoint Origin() {
        pthread_mutex_lock(&block.originLock);
        const CPoint p(block.x, block.y);
        pthread_mutex_unlock(&block.originLock);
        return p;
    }
    CRect Window() {
        CRect r;
        border.GetWindowRect(&r);
        return r;
    }
    RecorderVideoBlock block{};
    CMaskWnd border;
};

TEST_F(BorderOnScreenTest, DraggingAMarkMovesTheOriginAndStopsAtTheMonitorsEdges) {
    Show(RECT{100, 100, 740, 580});
    // The bottom-right mark pulled past the screen's corner.
    Drag(border, POINT{743, 583}, POINT{1279, 799});
    EXPECT_EQ(Window(), CRect(631, 315, 1281, 805));
    EXPECT_EQ(Origin(), CPoint(636, 320));
    EXPECT_EQ(border.GetRegionRect().Size(), CSize(640, 480));
}

TEST_F(BorderOnScreenTest, AboveTheTopTheRegionStopsOnTheEdge) {
    Show(RECT{20, 20, 660, 500});
    Drag(border, POINT{17, 17}, POINT{0, 0});
    EXPECT_EQ(Window(), CRect(-2, -5, 648, 485));
    EXPECT_EQ(Origin(), CPoint(3, 0));
}

TEST_F(BorderOnScreenTest, AClickBetweenTheBarsReachesTheWindowBelow) {
    Show(RECT{100, 100, 740, 580});
    MoveTo(400, 300);
    Xdotool({"click", "1"});
    EXPECT_TRUE(Await([&] { return below.Presses() == 1; }));
    // Between two bars of one corner, too.
    MoveTo(120, 120);
    Xdotool({"click", "1"});
    EXPECT_TRUE(Await([&] { return below.Presses() == 2; }));
    EXPECT_EQ(Origin(), CPoint(0, 0));
}

} // namespace
} // namespace recorder
