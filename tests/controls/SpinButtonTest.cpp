/*
 * Tests the spin button by clicking its arrows, holding them, pressing keys and sending up-down
 * messages. Each step passes through the host window: the spin first asks with UDN_DELTAPOS, and
 * if the host does not refuse, it moves and tells the new position in a scroll message. The host
 * records both halves, so tests can compare what was asked with what happened. Tests of held
 * arrows replace the running clock with a manual one and must switch it back before they end.
 */
#include "controls/SpinButton.h"

#include "platform/mfc/Edit.h"
#include "platform/mfc/ScrollBar.h"
#include "tests/controls/ControlFixture.h"

#include <string>
#include <vector>

using namespace rf::mfc;

namespace {

constexpr UINT kSpinId = 3456;

// Writes down the deltas it is asked about and the positions it is told, and can refuse.
class SpinParent : public RecordingWnd {
public:
    std::vector<int> deltas;
    std::vector<int> asked; // iPos of each question
    std::vector<int> positions;
    int scrollEnds = 0;
    bool refuse = false;

protected:
    // A nonzero answer to UDN_DELTAPOS cancels the step. The delta is recorded before the answer,
    // so refused steps are counted as well.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NOTIFY) {
            // Each WM_NOTIFY structure begins with an NMHDR, so the code can be read through this
            // cast; the other fields are valid only once it is known to be UDN_DELTAPOS.
            const auto* info = reinterpret_cast<const NMUPDOWN*>(lParam);
            if (info->hdr.code == UDN_DELTAPOS) {
                deltas.push_back(info->iDelta);
                asked.push_back(info->iPos);
                return refuse ? 1 : 0;
            }
        }
        if (message == WM_VSCROLL || message == WM_HSCROLL) {
            // The position travels in the 16-bit high word, and the cast to short restores its
            // sign: 0xFFFF is read as -1.
            if (LOWORD(wParam) == SB_THUMBPOSITION)
                positions.push_back(short(HIWORD(wParam)));
            else if (LOWORD(wParam) == SB_ENDSCROLL)
                ++scrollEnds;
        }
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

class SpinButtonTest : public ControlTest {
protected:
    // The host stands between the fixture's parent and the spin, so the spin's notifications reach
    // the host. The base setup runs first because the host is created as a child of that parent.
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_TRUE(
            host.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &parent, 1));
    }
    void Make(DWORD style = 0) {
        ASSERT_TRUE(
            spin.Create(WS_CHILD | WS_VISIBLE | style, CRect(100, 20, 116, 44), &host, kSpinId));
    }
    // The spin is 16 x 24 pixels, so y 3 falls in the upper half and y 20 in the lower. The point
    // is worked out at each call and so follows a spin that has been moved.
    POINT UpArrow() const { return Screen(spin, 8, 3); }
    POINT DownArrow() const { return Screen(spin, 8, 20); }
    void Press(POINT at) {
        test::PressMouse(test::Button::Left, at, clock += 1000);
        test::PumpMessages();
    }
    void Release(POINT at) {
        test::ReleaseMouse(test::Button::Left, at, clock += 10);
        test::PumpMessages();
    }
    // Press pumps the queue before Release is called, so the step is handled while the button is
    // still down.
    void ClickArrow(POINT at) {
        Press(at);
        Release(at);
    }

    // Declared before the spin, so that it is destroyed after it.
    SpinParent host;
    CSpinButton spin;
};

} // namespace

// The up arrow steps towards the upper limit, whichever number is larger. With lower 100 and upper
// 0 that is -1, so 50 becomes 49; with 0 to 100 it is 1, giving 51.
TEST_F(SpinButtonTest, ArrowSignsFollowTheRangeOrder) {
    const struct {
        int lower, upper, start;
        bool up;
        int delta, after;
    } cases[] = {
        {100, 0, 50, true, -1, 49}, // the default, reversed range: up counts down
        {100, 0, 50, false, 1, 51},  {0, 100, 50, true, 1, 51},
        {0, 100, 50, false, -1, 49}, {-10, 10, 0, true, 1, 1},
    };
    // A new spin is read before any range is set, to pin down its reversed default of 100 to 0.
    Make();
    int lower = 0, upper = 0;
    spin.GetRange32(lower, upper);
    EXPECT_EQ(lower, 100);
    EXPECT_EQ(upper, 0);
    for (const auto& c : cases) {
        spin.SetRange32(c.lower, c.upper);
        spin.SetPos32(c.start);
        // Cleared after the position is set, so that only the click below is counted.
        host.deltas.clear();
        host.positions.clear();
        ClickArrow(c.up ? UpArrow() : DownArrow());
        ASSERT_EQ(host.deltas.size(), 1u) << c.lower << ".." << c.upper;
        EXPECT_EQ(host.deltas[0], c.delta);
        EXPECT_EQ(spin.GetPos32(), c.after);
        ASSERT_EQ(host.positions.size(), 1u);
        EXPECT_EQ(host.positions[0], c.after);
    }
}

// In the range 0 to 10, an up step from 10 stays at 10, or goes to 0 with UDS_WRAP. The delta
// asked about is still 1, not the -10 that the position really moves.
TEST_F(SpinButtonTest, LimitsHoldWithoutWrapAndWrapWithIt) {
    const struct {
        DWORD style;
        int start;
        bool up;
        int after;
    } cases[] = {
        {0, 10, true, 10},
        {0, 0, false, 0},
        {UDS_WRAP, 10, true, 0},
        {UDS_WRAP, 0, false, 10},
    };
    for (const auto& c : cases) {
        // The style is given at creation and one spin object serves all cases, so the previous
        // window has to go first.
        if (spin.GetSafeHwnd())
            spin.DestroyWindow();
        Make(c.style);
        spin.SetRange32(0, 10);
        spin.SetPos32(c.start);
        host.deltas.clear();
        ClickArrow(c.up ? UpArrow() : DownArrow());
        // The parent is asked even at the limit, with the delta it would take.
        ASSERT_EQ(host.deltas.size(), 1u);
        EXPECT_EQ(host.deltas[0], c.up ? 1 : -1);
        EXPECT_EQ(spin.GetPos32(), c.after) << c.style << " " << c.start;
    }
}

// A refused step leaves the position at 5 and sends no position message; only the question is
// seen.
TEST_F(SpinButtonTest, ParentCanRefuseAStep) {
    Make();
    spin.SetRange32(0, 100);
    spin.SetPos32(5);
    host.refuse = true;
    ClickArrow(UpArrow());
    EXPECT_EQ(host.deltas.size(), 1u);
    EXPECT_EQ(spin.GetPos32(), 5);
    EXPECT_TRUE(host.positions.empty());
}

TEST_F(SpinButtonTest, HeldArrowRepeatsAndAccelerates) {
    Make();
    spin.SetRange32(0, 10000);
    spin.SetPos32(0);
    // Switched on before the press, so that the hold is timed by the manual clock from its start.
    test::UseManualClock(true);
    Press(UpArrow());
    EXPECT_EQ(host.deltas, (std::vector<int>{1}));
    // One millisecond short of the first delay nothing may repeat; the next millisecond brings the
    // second step.
    test::AdvanceClock(CSpinButton::kFirstRepeatMs - 1);
    test::PumpMessages();
    EXPECT_EQ(host.deltas.size(), 1u);
    test::AdvanceClock(1);
    test::PumpMessages();
    EXPECT_EQ(host.deltas.size(), 2u);
    // Up to 2 s held: steps of 1; then 5; from 5 s: 20.
    for (int i = 0; i < 60; ++i) {
        // Advances one interval per pump, so each repeat is handled on its own. With the press and
        // the first repeat this makes 62 steps.
        test::AdvanceClock(CSpinButton::kRepeatMs);
        test::PumpMessages();
    }
    Release(UpArrow());
    // Restored before the fatal assertion below, which could otherwise leave the test with the
    // manual clock still on.
    test::UseManualClock(false);
    ASSERT_EQ(host.deltas.size(), 62u);
    // Held time after tick n (n >= 1): 500 + (n - 1) * 100 ms.
    for (size_t n = 0; n < host.deltas.size(); ++n) {
        // Step 0 is the press itself. Step 16 falls at 500 + 15 * 100 = 2000 ms, the first of 5,
        // and step 46 at 5000 ms, the first of 20.
        const int held = n == 0 ? 0 : 500 + int(n - 1) * 100;
        const int expected = held >= 5000 ? 20 : held >= 2000 ? 5 : 1;
        EXPECT_EQ(host.deltas[n], expected) << n;
    }
    // 16 steps of 1, 30 of 5 and 16 of 20 make 486, far below the limit of 10000, so clamping
    // cannot hide a wrong step.
    int sum = 0;
    for (int d : host.deltas)
        sum += d;
    EXPECT_EQ(spin.GetPos32(), sum);
    EXPECT_EQ(host.scrollEnds, 1);
}

// A second with the pointer off the arrow adds no step. Once it is back, one interval adds exactly
// one, so the missed repeats are not made up.
TEST_F(SpinButtonTest, RepeatPausesOffThePressedArrow) {
    Make();
    spin.SetRange32(0, 100);
    test::UseManualClock(true);
    Press(UpArrow());
    test::MoveMouse(Screen(host, 250, 150), clock += 10);
    test::PumpMessages();
    test::AdvanceClock(1000);
    test::PumpMessages();
    EXPECT_EQ(host.deltas.size(), 1u);
    test::MoveMouse(UpArrow(), clock += 10);
    test::PumpMessages();
    test::AdvanceClock(CSpinButton::kRepeatMs);
    test::PumpMessages();
    EXPECT_EQ(host.deltas.size(), 2u);
    Release(UpArrow());
    test::UseManualClock(false);
}

TEST_F(SpinButtonTest, AccelerationTableCanBeReplaced) {
    Make();
    // A single entry: from 0 seconds on, step by 3. Reading back offers room for four entries but
    // returns 1, the number in the table, and the first click already moves by 3.
    const UDACCEL table[] = {{0, 3}};
    EXPECT_EQ(spin.SendMessage(UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(table)), TRUE);
    UDACCEL read[4]{};
    EXPECT_EQ(spin.SendMessage(UDM_GETACCEL, 4, reinterpret_cast<LPARAM>(read)), 1);
    EXPECT_EQ(read[0].nInc, 3u);
    spin.SetRange32(0, 100);
    spin.SetPos32(0);
    ClickArrow(UpArrow());
    EXPECT_EQ(spin.GetPos32(), 3);
}

// UDS_SETBUDDYINT normally has an up-down control write its position into the buddy. Here two
// clicks move the position to 2 while the formatted text stays as it was.
TEST_F(SpinButtonTest, BuddyIsNeverWritten) {
    CEdit buddy;
    ASSERT_TRUE(buddy.Create(WS_CHILD | WS_VISIBLE, CRect(20, 20, 100, 44), &host, 901));
    buddy.SetWindowText(L"1,500.00 px");
    Make(UDS_SETBUDDYINT | UDS_ALIGNRIGHT);
    spin.SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy.GetSafeHwnd()), 0);
    EXPECT_EQ(reinterpret_cast<HWND>(spin.SendMessage(UDM_GETBUDDY, 0, 0)), buddy.GetSafeHwnd());
    // Aligned at the buddy's right edge, the buddy narrower by the spin's width.
    CRect b, s;
    buddy.GetWindowRect(&b);
    spin.GetWindowRect(&s);
    // The edit spans x 20 to 100; giving up 16 pixels leaves 64, so it ends at 84 and the spin
    // moves from 100 to start there.
    EXPECT_EQ(b.Width(), 80 - 16);
    EXPECT_EQ(s.left, b.right);
    spin.SetRange32(0, 100);
    ClickArrow(UpArrow());
    ClickArrow(UpArrow());
    EXPECT_EQ(spin.GetPos32(), 2);
    CString text;
    buddy.GetWindowText(text);
    EXPECT_EQ(text.str(), L"1,500.00 px");
}

TEST_F(SpinButtonTest, RangeAndPositionMessages) {
    Make();
    // UDM_SETRANGE packs the upper limit in the low word and the lower in the high word, and
    // UDM_GETRANGE answers in the same layout. Positions outside 5 to 50 are clamped: 80 becomes
    // 50 and -3 becomes 5.
    spin.SendMessage(UDM_SETRANGE, 0, MAKELPARAM(50, 5)); // upper 50, lower 5
    int lower = 0, upper = 0;
    spin.SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                     reinterpret_cast<LPARAM>(&upper));
    EXPECT_EQ(lower, 5);
    EXPECT_EQ(upper, 50);
    EXPECT_EQ(spin.SendMessage(UDM_GETRANGE, 0, 0), MAKELONG(50, 5));
    spin.SendMessage(UDM_SETPOS32, 0, 80);
    EXPECT_EQ(spin.SendMessage(UDM_GETPOS32, 0, 0), 50);
    spin.SendMessage(UDM_SETPOS32, 0, -3);
    EXPECT_EQ(spin.GetPos32(), 5);
}

TEST_F(SpinButtonTest, ArrowKeysStepWhenAsked) {
    Make(UDS_ARROWKEYS);
    spin.SetRange32(0, 100);
    // Key messages go to the window with the focus, so the spin must have it before the keys are
    // pressed.
    spin.SetFocus();
    test::PumpMessages();
    test::PressKey(VK_UP);
    test::ReleaseKey(VK_UP);
    test::PressKey(VK_UP);
    test::ReleaseKey(VK_UP);
    test::PressKey(VK_DOWN);
    test::ReleaseKey(VK_DOWN);
    test::PumpMessages();
    // Up, up, down runs 1, 2, 1, and each key press asks the host just as a click does.
    EXPECT_EQ(spin.GetPos32(), 1);
    EXPECT_EQ(host.deltas, (std::vector<int>{1, 1, -1}));
}
