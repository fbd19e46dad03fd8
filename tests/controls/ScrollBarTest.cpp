/*
 * Checks a CRFScrollControl from the outside: its geometry, the standard scroll messages, input by
 * mouse, wheel, keyboard and menu, and its skinned drawing. Input goes to the bar through the
 * fixture's helpers or as direct messages; the bar notifies its parent, whose log Scrolls and
 * Codes filter and decode for comparison. Make must run first, then SetInfo, as the positions
 * probed depend on both. Timed behaviour depends on advancing the fixture's clock and then pumping
 * messages. Most numbers follow from a 240 pixel bar with 20 pixel arrows, where 100 units share
 * 200 pixels.
 */
#include "controls/GlobalMemoryDCManager.h"
#include "controls/RFScrollControl.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/WinControls.h"
#include "tests/controls/ControlFixture.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace rf::mfc::test;

namespace {

constexpr UINT kBarId = 77;

// A scroll notification the parent received: the code and, for thumb codes, the position.
struct Scroll {
    UINT message;
    WORD code;
    WORD position;
    // Lets EXPECT_EQ compare whole vectors, so a missing, extra or reordered notification fails
    // the test.
    bool operator==(const Scroll& o) const {
        return message == o.message && code == o.code && position == o.position;
    }
};

class ScrollBarTest : public ControlTest {
protected:
    // Width and height are those of the window, whichever way the bar runs, so a vertical bar
    // needs the long side as height.
    void Make(bool horizontal, int width, int height, DWORD extraStyle = 0) {
        const DWORD style = WS_CHILD | WS_VISIBLE | (horizontal ? SBS_HORZ : SBS_VERT) | extraStyle;
        ASSERT_TRUE(bar.Create(style, RECT{10, 10, 10 + width, 10 + height}, &parent, kBarId));
    }
    // Goes through the system's SetScrollInfo rather than a method of the bar, so the tests also
    // depend on that call reaching it. extraMask adds flags such as SIF_DISABLENOSCROLL.
    void SetInfo(int min, int max, int page, int pos, UINT extraMask = 0) {
        SCROLLINFO info{sizeof(SCROLLINFO),
                        SIF_RANGE | SIF_PAGE | SIF_POS | extraMask,
                        min,
                        max,
                        static_cast<UINT>(page),
                        pos,
                        0};
        ::SetScrollInfo(bar.GetSafeHwnd(), SB_CTL, &info, TRUE);
    }
    std::vector<Scroll> Scrolls() const {
        std::vector<Scroll> out;
        // Keeps only scroll messages that carry this bar's handle in lParam, in the order
        // received. The low word of wParam is the code and the high word the position.
        for (const Received& r : parent.log)
            if ((r.message == WM_HSCROLL || r.message == WM_VSCROLL) &&
                r.lParam == reinterpret_cast<LPARAM>(bar.GetSafeHwnd()))
                out.push_back({r.message, LOWORD(r.wParam), HIWORD(r.wParam)});
        return out;
    }
    std::vector<WORD> Codes() const {
        std::vector<WORD> out;
        for (const Scroll& s : Scrolls())
            out.push_back(s.code);
        return out;
    }
    // Turns a point in the bar into the screen point that the mouse helpers take.
    POINT At(int x, int y) const { return Screen(bar, x, y); }

    // Destroyed before the parent window, which belongs to the base class.
    CRFScrollControl bar;
};

// Lead, length and end are measured along the bar, so the same row form serves both directions.
struct GeometryCase {
    const char* name;
    bool horizontal;
    int length, thickness;
    int min, max, page, pos;
    int arrow;
    int thumbLead, thumbLength; // thumbLength 0: no thumb
    int channel1End;
    int maxPosition;
};

// Two arrows of 20 leave 200 of the 240 pixels. A page of 10 in 100 units gives a thumb of 20, and
// position 90 puts it at 20 + 90 * 2 = 200. The largest position is max - page + 1, and a page
// beyond the range counts as the full range, which leaves 0. One unit in a thousand would give a
// thumb below one pixel, so it is raised to 8; it then travels 192 pixels, and position 500 of 999
// lands at 20 + 96 = 116. Arrows that do not fit take half the length each.
const GeometryCase kGeometry[] = {
    {"page ten of a hundred", true, 240, 20, 0, 99, 10, 0, 20, 20, 20, 20, 90},
    {"at the end", true, 240, 20, 0, 99, 10, 90, 20, 200, 20, 200, 90},
    {"vertical", false, 240, 20, 0, 99, 10, 45, 20, 110, 20, 110, 90},
    {"page beyond the range", true, 240, 20, 0, 99, 500, 0, 20, 20, 200, 20, 0},
    {"minimum thumb at the end", true, 240, 20, 0, 999, 1, 999, 20, 212, 8, 212, 999},
    {"minimum thumb in the middle", true, 240, 20, 0, 999, 1, 500, 20, 116, 8, 116, 999},
    {"channel of eight has no thumb", true, 48, 20, 0, 99, 10, 0, 20, 0, 0, 28, 90},
    {"too short for a channel", true, 30, 20, 0, 99, 10, 0, 15, 0, 0, 15, 90},
};

class ScrollGeometryTest : public ScrollBarTest,
                           public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(ScrollGeometryTest, Rectangles) {
    const GeometryCase& c = GetParam();
    Make(c.horizontal, c.horizontal ? c.length : c.thickness,
         c.horizontal ? c.thickness : c.length);
    SetInfo(c.min, c.max, c.page, c.pos);
    // These two pick the edges along the bar, so one set of checks covers both directions.
    auto lead = [&](const CRect& r) { return c.horizontal ? r.left : r.top; };
    auto trail = [&](const CRect& r) { return c.horizontal ? r.right : r.bottom; };
    EXPECT_EQ(trail(bar.Arrow1Rect()), c.arrow);
    EXPECT_EQ(lead(bar.Arrow2Rect()), c.length - c.arrow);
    EXPECT_EQ(bar.GetMaxPosition(), c.maxPosition);
    // Without a thumb the first channel takes the whole gap between the arrows and the second is
    // empty.
    if (c.thumbLength == 0) {
        EXPECT_TRUE(bar.ThumbRect().IsRectEmpty());
        EXPECT_TRUE(bar.Channel2Rect().IsRectEmpty());
        EXPECT_EQ(trail(bar.Channel1Rect()), c.length - c.arrow);
    } else {
        EXPECT_EQ(lead(bar.ThumbRect()), c.thumbLead);
        EXPECT_EQ(trail(bar.ThumbRect()) - lead(bar.ThumbRect()), c.thumbLength);
        EXPECT_EQ(trail(bar.Channel1Rect()), c.channel1End);
        EXPECT_EQ(lead(bar.Channel2Rect()), trail(bar.ThumbRect()));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ScrollGeometryTest, ::testing::ValuesIn(kGeometry));

TEST_F(ScrollBarTest, PixelsPerUnitOfAHundredOnTwoHundred) {
    Make(true, 240, 20);
    SetInfo(0, 99, 10, 0);
    // The 200 pixels between the arrows are shared by the 100 units from 0 to 99, both ends
    // included.
    EXPECT_DOUBLE_EQ(bar.GetPixelsPerUnit(), 2.0);
}

TEST_F(ScrollBarTest, FrameworkScrollFunctionsReachTheBar) {
    Make(true, 240, 20);
    const HWND h = bar.GetSafeHwnd();
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 5, 50, 6, 200, 0};
    // Position 200 is limited to 50 - 6 + 1 = 45, and the call returns the position actually set.
    EXPECT_EQ(::SetScrollInfo(h, SB_CTL, &info, TRUE), 45);
    SCROLLINFO got{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(::GetScrollInfo(h, SB_CTL, &got));
    EXPECT_EQ(got.nMin, 5);
    EXPECT_EQ(got.nMax, 50);
    EXPECT_EQ(got.nPage, 6u);
    EXPECT_EQ(got.nPos, 45);
    // SetScrollPos returns the position before the change, here the limited 45.
    EXPECT_EQ(::SetScrollPos(h, SB_CTL, 10, TRUE), 45);
    EXPECT_EQ(::GetScrollPos(h, SB_CTL), 10);
    int lo = -1, hi = -1;
    EXPECT_TRUE(::GetScrollRange(h, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 50);
    // A range change that moves the position returns the old one.
    EXPECT_EQ(bar.SendMessage(SBM_SETRANGE, 0, 20), 0);
    EXPECT_EQ(::GetScrollPos(h, SB_CTL), 10);
    // With the page still 6, a range of 0 to 8 leaves 8 - 6 + 1 = 3 as the largest position. The
    // range 0 to 20 above allowed 15, so 10 was kept.
    EXPECT_EQ(bar.SendMessage(SBM_SETRANGE, 0, 8), 10);
    EXPECT_EQ(::GetScrollPos(h, SB_CTL), 3);
}

TEST_F(ScrollBarTest, RecordsOfTheWrongSizeAreRefused) {
    Make(true, 240, 20);
    SetInfo(0, 99, 10, 7);
    // One byte short of a SCROLLINFO. The set must change nothing and the get must not write into
    // the record, which the untouched nMax of 5 and the position of 7 confirm.
    SCROLLINFO info{27, SIF_ALL, 0, 5, 1, 2, 0};
    EXPECT_EQ(bar.SendMessage(SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(bar.SendMessage(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.nMax, 5);
    EXPECT_EQ(bar.SendMessage(SBM_GETPOS), 7);
    SCROLLBARINFO barInfo{};
    // Again one byte short of the full record.
    barInfo.cbSize = 59;
    EXPECT_EQ(bar.SendMessage(SBM_GETSCROLLBARINFO, 0, reinterpret_cast<LPARAM>(&barInfo)), 0);
    barInfo.cbSize = sizeof(SCROLLBARINFO);
    ASSERT_EQ(bar.SendMessage(SBM_GETSCROLLBARINFO, 0, reinterpret_cast<LPARAM>(&barInfo)), 1);
    EXPECT_EQ(barInfo.dxyLineButton, 20);
    // Position 7 at 2 pixels a unit starts the thumb at 20 + 14 = 34. These two fields run along
    // the bar, so they are x values here.
    EXPECT_EQ(barInfo.xyThumbTop, 34);
    EXPECT_EQ(barInfo.xyThumbBottom, 54);
    // The bar's rectangle is in screen coordinates, hence the parent's origin plus the 10 pixels
    // from Make.
    EXPECT_EQ(barInfo.rcScrollBar.left, kParentOrigin.x + 10);
    for (DWORD state : barInfo.rgstate)
        EXPECT_EQ(state, 0u);
}

struct DisableCase {
    int min, max, page;
    bool enabled;
};

class DisableNoScrollTest : public ScrollBarTest,
                            public ::testing::WithParamInterface<DisableCase> {};

TEST_P(DisableNoScrollTest, DisabledOnlyWhenNoStepIsLeft) {
    const DisableCase c = GetParam();
    Make(true, 240, 20);
    // SIF_DISABLENOSCROLL asks the bar to disable itself, instead of hiding, when the page covers
    // the range.
    SetInfo(c.min, c.max, c.page, 0, SIF_DISABLENOSCROLL);
    EXPECT_EQ(bar.IsBarEnabled() != 0, c.enabled);
    SCROLLBARINFO info{};
    info.cbSize = sizeof(info);
    bar.SendMessage(SBM_GETSCROLLBARINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The first state entry describes the bar as a whole and must agree with IsBarEnabled.
    EXPECT_EQ((info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE) != 0, !c.enabled);
    // A later position change enables a bar that disabled itself.
    bar.SendMessage(SBM_SETPOS, 0, TRUE);
    EXPECT_TRUE(bar.IsBarEnabled());
}

// A step is left while max - page + 1 exceeds min. A page of 10 on 0 to 10 leaves position 1, so
// the bar stays enabled; a page of 11 leaves only 0, as does a range of 0 to 0 with a page of 1.
INSTANTIATE_TEST_SUITE_P(Table, DisableNoScrollTest,
                         ::testing::Values(DisableCase{0, 10, 10, true},
                                           DisableCase{0, 10, 11, false},
                                           DisableCase{0, 10, 3, true},
                                           DisableCase{0, 0, 1, false}));

TEST_F(ScrollBarTest, EnableArrowsDisablesTheWholeBar) {
    Make(true, 240, 20);
    SetInfo(0, 99, 10, 0);
    // Naming just one arrow has the same effect as naming both: the bar is disabled and loses its
    // thumb until ESB_ENABLE_BOTH arrives.
    for (UINT flags : {ESB_DISABLE_LTUP, ESB_DISABLE_RTDN, ESB_DISABLE_BOTH}) {
        bar.SendMessage(SBM_ENABLE_ARROWS, flags);
        EXPECT_FALSE(bar.IsBarEnabled()) << flags;
        EXPECT_TRUE(bar.ThumbRect().IsRectEmpty());
        bar.SendMessage(SBM_ENABLE_ARROWS, ESB_ENABLE_BOTH);
        EXPECT_TRUE(bar.IsBarEnabled());
    }
}

TEST_F(ScrollBarTest, HoldingAnArrowRepeatsWhileOnIt) {
    Make(true, 240, 20);
    SetInfo(0, 99, 10, 50);
    // The second arrow covers 220 to 240, so x = 230 is inside it.
    PressMouse(Button::Left, At(230, 10), clock += 1000);
    // The first step is sent at once, before any queued message is handled.
    EXPECT_EQ(Codes(), std::vector<WORD>{SB_LINEDOWN});
    PumpMessages();
    // The first repeat is due 200 ms after the press, so nothing may come at 199; later repeats
    // follow every 50 ms.
    AdvanceClock(199);
    PumpMessages();
    EXPECT_EQ(Codes().size(), 1u);
    AdvanceClock(1);
    PumpMessages();
    EXPECT_EQ(Codes().size(), 2u);
    AdvanceClock(50);
    PumpMessages();
    EXPECT_EQ(Codes().size(), 3u);
    // Off the arrow the repeat pauses; back on it, it resumes.
    MoveMouse(At(120, 10), clock += 10);
    PumpMessages();
    // Twice the repeat interval passes off the arrow without a code, while the button is still
    // held.
    AdvanceClock(100);
    PumpMessages();
    EXPECT_EQ(Codes().size(), 3u);
    MoveMouse(At(230, 10), clock += 10);
    AdvanceClock(50);
    PumpMessages();
    EXPECT_EQ(Codes().size(), 4u);
    ReleaseMouse(Button::Left, At(230, 10), clock += 10);
    // Counted before pumping, to tell a posted message from one sent directly: the end code must
    // not be in the log yet.
    const size_t beforePump = Codes().size();
    PumpMessages();
    EXPECT_EQ(beforePump, 4u); // the end code is posted
    EXPECT_EQ(Codes().back(), SB_ENDSCROLL);
    // Far longer than the first delay, so a repeat timer left running would add a sixth code.
    AdvanceClock(500);
    PumpMessages();
    EXPECT_EQ(Codes().size(), 5u);
    EXPECT_FALSE(bar.IsPressed());
}

struct PressCase {
    int x;
    WORD code;
};

class ZonePressTest : public ScrollBarTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(ZonePressTest, PressSendsTheZonesCode) {
    Make(true, 240, 20);
    SetInfo(0, 99, 10, 40); // thumb 100-120
    // Pressed and released 10 ms apart, well before the first repeat, so exactly one code precedes
    // the end code.
    PressMouse(Button::Left, At(GetParam().x, 10), clock += 1000);
    EXPECT_TRUE(bar.IsPressed());
    ReleaseMouse(Button::Left, At(GetParam().x, 10), clock += 10);
    PumpMessages();
    EXPECT_EQ(Codes(), (std::vector<WORD>{GetParam().code, SB_ENDSCROLL}));
}

// The points lie in the first arrow, the second arrow, the channel before the thumb and the
// channel after it.
INSTANTIATE_TEST_SUITE_P(Table, ZonePressTest,
                         ::testing::Values(PressCase{5, SB_LINEUP}, PressCase{235, SB_LINEDOWN},
                                           PressCase{60, SB_PAGEUP}, PressCase{180, SB_PAGEDOWN}));

TEST_F(ScrollBarTest, DraggingTheThumbTracksThenSetsThePosition) {
    Make(true, 240, 20);
    SetInfo(0, 99, 10, 0); // thumb 20-40, 2 pixels a unit
    // The grab point is 5 pixels into the thumb, and positions are worked out from the distance
    // moved since then. The press itself sends nothing.
    PressMouse(Button::Left, At(25, 10), clock += 1000);
    PumpMessages();
    EXPECT_TRUE(Codes().empty());
    MoveMouse(At(25, 10), clock += 10); // first move: tracks even without a change
    PumpMessages();
    MoveMouse(At(35, 10), clock += 10); // 10 pixels: position 5
    PumpMessages();
    MoveMouse(At(36, 10), clock += 10); // 5.5 rounds toward zero: still 5
    PumpMessages();
    // 11 pixels are 5.5 units, so no new position is sent, yet the thumb has moved from 20 to 31.
    // It follows the mouse and not the rounded position.
    EXPECT_EQ(bar.ThumbRect().left, 31); // the thumb follows pixel by pixel
    MoveMouse(At(38, 10), clock += 10);  // 6.5: 6
    PumpMessages();
    MoveMouse(At(400, 10), clock += 10); // past the end: the largest position
    PumpMessages();
    // The mouse is far outside the bar, but the thumb stops at the second arrow.
    EXPECT_EQ(bar.ThumbRect().right, 220);
    ReleaseMouse(Button::Left, At(400, 10), clock += 10);
    PumpMessages();
    const std::vector<Scroll> expected = {
        {WM_HSCROLL, SB_THUMBTRACK, 0},     {WM_HSCROLL, SB_THUMBTRACK, 5},
        {WM_HSCROLL, SB_THUMBTRACK, 6},     {WM_HSCROLL, SB_THUMBTRACK, 90},
        {WM_HSCROLL, SB_THUMBPOSITION, 90}, {WM_HSCROLL, SB_ENDSCROLL, 0}};
    // Position 5 is listed once although two moves gave it: after the first move, only a changed
    // position is tracked. The release sends the final position and then the end code.
    EXPECT_EQ(Scrolls(), expected);
    // The owner did not move the position: the thumb snaps back to it.
    EXPECT_EQ(bar.ThumbRect().left, 20);
}

// The codes include the closing SB_ENDSCROLL; an empty list means that the bar sends nothing at
// all.
struct WheelCase {
    bool horizontal;
    int delta;
    std::vector<WORD> codes;
};

class WheelTest : public ScrollBarTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, WholeNotchesOnVerticalBars) {
    const WheelCase& c = GetParam();
    Make(c.horizontal, c.horizontal ? 240 : 20, c.horizontal ? 20 : 240);
    SetInfo(0, 99, 10, 50);
    // The delta is a signed value in the high word of wParam; the casts keep a negative delta to
    // its 16 bits.
    bar.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(c.delta))),
                    MAKELPARAM(120, 120));
    PumpMessages();
    EXPECT_EQ(Codes(), c.codes);
    for (const Scroll& s : Scrolls())
        EXPECT_EQ(s.message, static_cast<UINT>(WM_VSCROLL));
}

// One notch is 120 and the remainder is dropped toward zero: 60 gives no step and -359 gives two.
// Without a step there is no end code either, and a horizontal bar ignores the wheel.
INSTANTIATE_TEST_SUITE_P(
    Table, WheelTest,
    ::testing::Values(WheelCase{false, 60, {}},
                      WheelCase{false, 240, {SB_LINEUP, SB_LINEUP, SB_ENDSCROLL}},
                      WheelCase{false, -120, {SB_LINEDOWN, SB_ENDSCROLL}},
                      WheelCase{false, -359, {SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL}},
                      WheelCase{true, 240, {}}));

struct KeyCase {
    UINT key;
    WORD code;
};

class KeyTest : public ScrollBarTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, KeySendsItsCodeAndReleaseEnds) {
    // The keys go to the focused window, so the bar gets WS_TABSTOP and the focus before a key is
    // pressed.
    Make(false, 20, 240, WS_TABSTOP);
    SetInfo(0, 99, 10, 50);
    bar.SetFocus();
    PumpMessages();
    PressKey(GetParam().key);
    // Checked without pumping, so the code must have been sent directly during the key press; the
    // end code is only expected after the release and a pump.
    EXPECT_EQ(Codes(), std::vector<WORD>{GetParam().code});
    ReleaseKey(GetParam().key);
    PumpMessages();
    EXPECT_EQ(Codes(), (std::vector<WORD>{GetParam().code, SB_ENDSCROLL}));
}

// Both pairs of arrow keys work on this vertical bar: left and up step back, right and down step
// forward.
INSTANTIATE_TEST_SUITE_P(Table, KeyTest,
                         ::testing::Values(KeyCase{VK_PRIOR, SB_PAGEUP},
                                           KeyCase{VK_NEXT, SB_PAGEDOWN},
                                           KeyCase{VK_END, SB_BOTTOM}, KeyCase{VK_HOME, SB_TOP},
                                           KeyCase{VK_LEFT, SB_LINEUP}, KeyCase{VK_UP, SB_LINEUP},
                                           KeyCase{VK_RIGHT, SB_LINEDOWN},
                                           KeyCase{VK_DOWN, SB_LINEDOWN}));

TEST_F(ScrollBarTest, DialogCodes) {
    Make(true, 240, 20);
    // Without WS_TABSTOP the bar poses as static text when asked in general, and claims only the
    // arrow keys along its own direction.
    EXPECT_EQ(bar.SendMessage(WM_GETDLGCODE), DLGC_STATIC);
    MSG left{bar.GetSafeHwnd(), WM_KEYDOWN, VK_LEFT, 0, 0, {0, 0}};
    MSG up{bar.GetSafeHwnd(), WM_KEYDOWN, VK_UP, 0, 0, {0, 0}};
    MSG tab{bar.GetSafeHwnd(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_EQ(bar.SendMessage(WM_GETDLGCODE, VK_LEFT, reinterpret_cast<LPARAM>(&left)),
              DLGC_WANTMESSAGE);
    EXPECT_EQ(bar.SendMessage(WM_GETDLGCODE, VK_UP, reinterpret_cast<LPARAM>(&up)), 0);
    // With WS_TABSTOP it also claims the arrow keys across its direction, as VK_UP shows.
    bar.ModifyStyle(0, WS_TABSTOP);
    EXPECT_EQ(bar.SendMessage(WM_GETDLGCODE), DLGC_WANTTAB);
    EXPECT_EQ(bar.SendMessage(WM_GETDLGCODE, VK_UP, reinterpret_cast<LPARAM>(&up)),
              DLGC_WANTMESSAGE);
    // Tab is not claimed, so the dialog can still use it to move the focus on.
    EXPECT_EQ(bar.SendMessage(WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)), 0);
}

TEST_F(ScrollBarTest, FocusBlinksTheThumb) {
    Make(true, 240, 20, WS_TABSTOP);
    SetInfo(0, 99, 10, 0);
    EXPECT_TRUE(bar.IsThumbShown());
    bar.SetFocus();
    PumpMessages();
    // Gaining the focus hides the thumb at once; after that it changes every 500 ms.
    EXPECT_FALSE(bar.IsThumbShown());
    AdvanceClock(500);
    PumpMessages();
    EXPECT_TRUE(bar.IsThumbShown());
    AdvanceClock(500);
    PumpMessages();
    EXPECT_FALSE(bar.IsThumbShown());
    parent.SetFocus();
    PumpMessages();
    EXPECT_TRUE(bar.IsThumbShown());
    // Three blink periods, an odd number, so a timer still running would leave the thumb hidden.
    AdvanceClock(1500);
    PumpMessages();
    EXPECT_TRUE(bar.IsThumbShown());
}

struct MenuCase {
    UINT id;
    std::vector<Scroll> scrolls;
};

class MenuTest : public ScrollBarTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuTest, CommandSendsItsCodes) {
    Make(true, 240, 20);
    SetInfo(0, 99, 10, 0);
    std::vector<UINT> ids;
    // Has to be set up before WM_CONTEXTMENU is sent, since the menu is answered while that
    // message is handled. The callback notes the item ids and returns the one to choose; 0 stands
    // for closing the menu without a choice.
    AnswerNextPopupMenu([&](HMENU menu) {
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
            ids.push_back(::GetMenuItemID(menu, i));
        return GetParam().id;
    });
    const POINT at = At(120, 10);
    bar.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(bar.GetSafeHwnd()),
                    MAKELPARAM(at.x, at.y));
    PumpMessages();
    // Separators report id 0, so this fixes both the order of the commands and their grouping.
    const std::vector<UINT> order = {4100, 0, 4102, 4103, 0, 4098, 4099, 0, 4096, 4097};
    EXPECT_EQ(ids, order);
    EXPECT_EQ(Scrolls(), GetParam().scrolls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MenuTest,
    ::testing::Values(
        // 100 pixels past the first arrow at 2 pixels a unit.
        MenuCase{4100, {{WM_HSCROLL, SB_THUMBPOSITION, 50}, {WM_HSCROLL, SB_ENDSCROLL, 0}}},
        MenuCase{4102, {{WM_HSCROLL, SB_TOP, 0}, {WM_HSCROLL, SB_ENDSCROLL, 0}}},
        MenuCase{4103, {{WM_HSCROLL, SB_BOTTOM, 0}, {WM_HSCROLL, SB_ENDSCROLL, 0}}},
        MenuCase{4098, {{WM_HSCROLL, SB_PAGEUP, 0}, {WM_HSCROLL, SB_ENDSCROLL, 0}}},
        MenuCase{4099, {{WM_HSCROLL, SB_PAGEDOWN, 0}, {WM_HSCROLL, SB_ENDSCROLL, 0}}},
        MenuCase{4096, {{WM_HSCROLL, SB_LINEUP, 0}, {WM_HSCROLL, SB_ENDSCROLL, 0}}},
        MenuCase{4097, {{WM_HSCROLL, SB_LINEDOWN, 0}, {WM_HSCROLL, SB_ENDSCROLL, 0}}},
        MenuCase{0, {}}));

TEST_F(ScrollBarTest, GoneOwnerGetsNothing) {
    RecordingWnd* owner = new RecordingWnd();
    ASSERT_TRUE(owner->CreatePopup(RECT{300, 300, 600, 400}));
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 240, 20}, owner, kBarId));
    SetInfo(0, 99, 10, 0);
    // Move the bar to a parent of its own before the owner goes.
    bar.SetParent(&parent);
    owner->DestroyWindow();
    delete owner;
    // The bar must neither use the deleted owner nor turn to its new parent, whose log is the one
    // that Codes reads.
    bar.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    bar.SendMessage(WM_KEYUP, VK_RIGHT, 0);
    PumpMessages();
    EXPECT_TRUE(Codes().empty());
}

// --- the skin ---------------------------------------------------------------------------------

// Strip pixels tell the state (red) and the slice along the strip (green).
COLORREF SliceColor(int state, int along) {
    return RGB(40 + 50 * state, along, 100);
}

HBITMAP SliceStrip(bool horizontalBar) {
    // The strip is 80 pixels along the bar and holds four states of 16 pixels across it: stacked
    // downwards for a horizontal bar, side by side for a vertical one.
    const int w = horizontalBar ? 80 : 16 * 4;
    const int h = horizontalBar ? 16 * 4 : 80;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down, so y in the loop below is the
    // visible row.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    auto* bits = static_cast<DWORD*>(p);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int state = horizontalBar ? y / 16 : x / 16;
            const COLORREF c = SliceColor(state, horizontalBar ? x : y);
            // A DIB pixel has blue in its low byte and COLORREF has red there, so the channels are
            // repacked, with alpha set to opaque.
            bits[y * w + x] =
                0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    return bitmap;
}

class ScrollSkinTest : public ScrollBarTest {
protected:
    void SetUp() override {
        ScrollBarTest::SetUp();
        // The strips go into the theme's shared image slots before the manager is initialised, and
        // the tests then take their skin from the manager.
        for (int i = 0; i < 2; ++i) {
            CThemeImage* slot =
                i ? CUITheme::GetVerticalScrollImage() : CUITheme::GetHorizontalScrollImage();
            slot->SetBitmap(SliceStrip(i == 0));
            slot->SetSize(i ? 64 : 80, i ? 80 : 64);
            slot->SetStateCount(4);
            // The flag follows the way the states are laid out, not the bar's direction: it is set
            // for the vertical strip, whose states lie side by side.
            slot->SetHorizontal(i);
        }
        CDC reference;
        reference.CreateCompatibleDC(nullptr);
        CGlobalMemoryDCManager::GetInstance()->Initialize(&reference);
    }
    void TearDown() override {
        // The manager goes first, then the slots are emptied and their sizes cleared, because they
        // are shared and later tests must not find this skin.
        CGlobalMemoryDCManager::DeleteInstance();
        for (CThemeImage* slot :
             {CUITheme::GetHorizontalScrollImage(), CUITheme::GetVerticalScrollImage()}) {
            slot->Release();
            slot->SetSize(0, 0);
        }
        ScrollBarTest::TearDown();
    }
    COLORREF Shown(int x, int y) const { return Pixel(bar.GetSafeHwnd(), x, y); }
};

TEST_F(ScrollSkinTest, SlicesFollowTheLayoutAndTheState) {
    Make(true, 240, 16);
    // 17 matches the arrow slices of the strip; with it, 206 of the 240 pixels are left for the
    // channel.
    bar.SetArrowSize(17);
    SetInfo(0, 99, 50, 0);
    bar.SetSkin(CGlobalMemoryDCManager::GetInstance()->GetSkin());
    // Arrows 0-17 and 223-240; thumb from 17, 103 long (50 of 100 units on 206 pixels).
    ASSERT_EQ(bar.ThumbRect().left, 17);
    const int thumbEnd = bar.ThumbRect().right;
    // The strip divides as arrow 0 to 17, channel 17 to 26, thumb 26 to 54, channel 54 to 63 and
    // arrow 63 to 80. x = 230 is 7 pixels into the arrow at 223, hence 63 + 7. Channel pieces
    // repeat every 9 pixels, so 1 and 10 pixels past the thumb show the same slice.
    struct Probe {
        int x;
        int along;
    } probes[] = {
        {0, 0},                  // first arrow
        {16, 16},                //
        {230, 63 + 7},           // second arrow
        {thumbEnd + 1, 54 + 1},  // second channel, first piece
        {thumbEnd + 10, 54 + 1}, // second channel, second piece
        {17, 26 + 0},            // thumb's leading cap
        {17 + 5, 26 + 4 + 1},    // body before the grip
        {thumbEnd - 1, 26 + 27}, // trailing cap
    };
    for (const Probe& p : probes)
        EXPECT_EQ(Shown(p.x, 8), SliceColor(CRFScrollControl::SkinNormal, p.along)) << p.x;
    // The grip sits in the middle of the thumb.
    const int gripStart = 17 + 4 + (103 - 12 - 8) / 2;
    EXPECT_EQ(Shown(gripStart, 8), SliceColor(CRFScrollControl::SkinNormal, 26 + 8));
    // Hot and pressed zones take their strips.
    MoveMouse(At(230, 8), clock += 10);
    PumpMessages();
    EXPECT_EQ(Shown(230, 8), SliceColor(CRFScrollControl::SkinHot, 70));
    // Only the zone under the mouse turns hot; the first arrow keeps its normal strip.
    EXPECT_EQ(Shown(5, 8), SliceColor(CRFScrollControl::SkinNormal, 5));
    PressMouse(Button::Left, At(230, 8), clock += 1000);
    PumpMessages();
    EXPECT_EQ(Shown(230, 8), SliceColor(CRFScrollControl::SkinPressed, 70));
    ReleaseMouse(Button::Left, At(230, 8), clock += 10);
    PumpMessages();
    bar.EnableWindow(FALSE);
    PumpMessages();
    EXPECT_EQ(Shown(5, 8), SliceColor(CRFScrollControl::SkinDisabled, 5));
    // A disabled bar has no thumb, so the first channel's pieces run on from 17 across the whole
    // gap: (120 - 17) % 9 = 4 gives slice 21.
    EXPECT_EQ(Shown(120, 8), SliceColor(CRFScrollControl::SkinDisabled, 17 + (120 - 17) % 9));
}

TEST_F(ScrollSkinTest, VerticalBarsReadTheVerticalStrips) {
    Make(false, 16, 240);
    bar.SetArrowSize(17);
    // Position 99 is limited to 99 - 50 + 1 = 50, which puts the thumb at the bottom end and
    // leaves y = 20 in the first channel.
    SetInfo(0, 99, 50, 99);
    bar.SetSkin(CGlobalMemoryDCManager::GetInstance()->GetSkin());
    EXPECT_EQ(Shown(8, 3), SliceColor(CRFScrollControl::SkinNormal, 3));
    EXPECT_EQ(Shown(8, 20), SliceColor(CRFScrollControl::SkinNormal, 17 + 3));
    // The last pixel is 16 into the arrow that starts at 223, so it shows 63 + 16 = 79, the end of
    // the strip.
    EXPECT_EQ(Shown(8, 239), SliceColor(CRFScrollControl::SkinNormal, 79));
}

TEST_F(ScrollSkinTest, WithoutASkinNothingIsDrawn) {
    Make(true, 240, 16);
    SetInfo(0, 99, 50, 0);
    const COLORREF before = Shown(5, 8);
    // The image slots are filled by SetUp, but SetSkin has not been called, so the strip's colour
    // must not appear.
    EXPECT_NE(before, SliceColor(CRFScrollControl::SkinNormal, 5));
}

} // namespace
