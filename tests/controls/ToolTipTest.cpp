/*
 * Tests the tooltip window's text splitting, sizing, placement and painting, and the mouse hook
 * that tells a pop-up about input elsewhere in the program. The window tests fill the theme's
 * colours and fonts before a tip is created. The hook tests work on one global configuration: a
 * target is stored, the hook installed, input simulated, and HookTarget records what arrives. That
 * configuration is reset around each test because it would otherwise carry over to the next.
 */
#include "controls/PopupMouseHook.h"
#include "controls/ToolTipDlg.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "tests/controls/ControlFixture.h"

using namespace rf::mfc;

namespace {

class ToolTipTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        CUITheme::FillColorTable();
        CUITheme::CreateFonts();
    }
    // The width and height of a text in the tooltip's font.
    static CSize Extent(const wchar_t* text) {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CFont* old = dc.SelectObject(CUITheme::FontTahoma14);
        const CSize size = dc.GetTextExtent(text, static_cast<int>(wcslen(text)));
        // The theme's font is shared, so it is selected out before the device context goes.
        dc.SelectObject(old);
        return size;
    }
    static RECT Monitor() {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST), &info);
        return info.rcMonitor;
    }
};

// Keeps what the pop-up hook hands it while the call lasts.
class HookTarget : public CWnd {
public:
    std::vector<POINT> clicks;
    std::vector<LPARAM> wheels;
    LRESULT wheelAnswer = 0;
    bool uninstallOnClick = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_POPUP_HOOK_CLICK) {
            EXPECT_EQ(wParam, static_cast<WPARAM>(WM_LBUTTONDOWN));
            clicks.push_back(*reinterpret_cast<const POINT*>(lParam));
            if (uninstallOnClick)
                UninstallPopupMouseHook();
            // The answer to a click does not hold the press back; only the wheel's answer decides
            // whether its message is consumed.
            return 1;
        }
        if (message == WM_POPUP_HOOK_WHEEL) {
            wheels.push_back(lParam);
            return wheelAnswer;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

} // namespace

TEST(ToolTipText, LinesSplitAtLineBreaksOnly) {
    // A break ends a line rather than starting one, so a trailing one adds no empty line, but an
    // empty text still gives one line. Carriage returns are kept as text.
    struct Case {
        const wchar_t* text;
        std::vector<CString> lines;
    } cases[] = {
        {L"", {L""}},
        {L"one", {L"one"}},
        {L"a\nb", {L"a", L"b"}},
        {L"a\n", {L"a"}},
        {L"a\n\nb", {L"a", L"", L"b"}},
        {L"\n", {L""}},
        {L"a\r\nb", {L"a\r", L"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.size());
        EXPECT_EQ(CToolTipDlg::SplitLines(c.text), c.lines);
    }
}

TEST(ToolTipText, OnlyTheFirstColonSplitsALine) {
    // The colon stays with the label and the space after it with the value, so joining the two
    // gives back the line. Later colons, as in 0:00:05, belong to the value.
    struct Case {
        const wchar_t* line;
        const wchar_t* label;
        const wchar_t* value;
    } cases[] = {
        {L"Start: 0:00:05", L"Start:", L" 0:00:05"},
        {L"no colon", L"no colon", L""},
        {L":x", L":", L"x"},
        {L"end:", L"end:", L""},
    };
    for (const Case& c : cases) {
        const auto [label, value] = CToolTipDlg::SplitLine(c.line);
        EXPECT_EQ(label, CString(c.label));
        EXPECT_EQ(value, CString(c.value));
    }
}

TEST_F(ToolTipTest, SizeIsTheWidestLabelPlusTheWidestValue) {
    CToolTipDlg tip;
    ASSERT_TRUE(tip.Create(CToolTipDlg::IDD, nullptr));
    EXPECT_FALSE(tip.IsWindowVisible());
    tip.SetTipText(L"Start: 0:00:01:00 long value\nDuration: 5");
    const CSize start = Extent(L"Start:"), duration = Extent(L"Duration:"),
                longValue = Extent(L" 0:00:01:00 long value"), five = Extent(L" 5");
    // The two maxima come from different lines here, the label from the second and the long value
    // from the first, so the tip is wider than either line alone needs.
    EXPECT_EQ(tip.GetLabelWidth(), std::max(start.cx, duration.cx));
    // 10 is a margin of 5 pixels on both sides.
    EXPECT_EQ(tip.GetTipWidth(), tip.GetLabelWidth() + std::max(longValue.cx, five.cx) + 10);
    EXPECT_EQ(tip.GetTipHeight(),
              std::max(start.cy, longValue.cy) + std::max(duration.cy, five.cy) + 10);
    ASSERT_EQ(tip.GetLines().size(), 2u);
}

TEST_F(ToolTipTest, ClampingKeepsTheTipOnTheWholeMonitor) {
    CToolTipDlg tip;
    ASSERT_TRUE(tip.Create(CToolTipDlg::IDD, nullptr));
    tip.SetTipText(L"Position: 00:00:10");
    const RECT m = Monitor();
    const int w = tip.GetTipWidth(), h = tip.GetTipHeight();
    // Right and bottom overflow move the tip back until it just fits: on a monitor ending at x =
    // 1920, a tip 100 wide asked for at 1870 goes to 1820. Left overflow goes to the left edge,
    // but a point above the top is left as it is.
    struct Case {
        const char* name;
        POINT in, out;
    } cases[] = {
        {"inside", {m.left + 10, m.top + 10}, {m.left + 10, m.top + 10}},
        {"near the right edge", {m.right - w / 2, m.top + 10}, {m.right - w, m.top + 10}},
        {"past the right edge", {m.right + 50, m.top + 10}, {m.right - w, m.top + 10}},
        {"left of the monitor", {m.left - 40, m.top + 10}, {m.left, m.top + 10}},
        {"near the bottom", {m.left + 10, m.bottom - h / 2}, {m.left + 10, m.bottom - h}},
        {"above the top", {m.left + 10, m.top - 30}, {m.left + 10, m.top - 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        POINT p = c.in;
        tip.ClampToMonitor(p);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
    }
}

TEST_F(ToolTipTest, ShowAtPlacesAndMoveToOnlyMovesAVisibleTip) {
    CToolTipDlg tip;
    ASSERT_TRUE(tip.Create(CToolTipDlg::IDD, nullptr));
    tip.SetTipText(L"Clip: one\nLength: 2");
    // A hidden tip is neither moved nor shown, and the return value 0 says so.
    EXPECT_EQ(tip.MoveTo(POINT{40, 40}), 0) << "hidden";
    EXPECT_FALSE(tip.IsWindowVisible());
    CWnd* focus = CWnd::GetFocus();
    tip.ShowAt(POINT{30, 50});
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(CWnd::GetFocus(), focus) << "shown without activation";
    CRect rc;
    tip.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(30, 50, 30 + tip.GetTipWidth(), 50 + tip.GetTipHeight()));
    EXPECT_NE(tip.MoveTo(POINT{60, 70}), 0);
    tip.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(60, 70, 60 + tip.GetTipWidth(), 70 + tip.GetTipHeight()));
    const RECT m = Monitor();
    tip.MoveTo(POINT{m.right + 5, 70});
    tip.GetWindowRect(&rc);
    EXPECT_EQ(rc.right, m.right) << "moved back onto the monitor";
}

TEST_F(ToolTipTest, PaintShowsFillBorderAndText) {
    CToolTipDlg tip;
    ASSERT_TRUE(tip.Create(CToolTipDlg::IDD, nullptr));
    tip.SetTipText(L"Name: WWWW");
    tip.ShowAt(POINT{20, 20});
    const HWND hwnd = tip.GetSafeHwnd();
    EXPECT_EQ(Pixel(hwnd, 0, 3), CUITheme::GetColor115());
    EXPECT_EQ(Pixel(hwnd, 3, tip.GetTipHeight() - 1), CUITheme::GetColor115());
    EXPECT_EQ(Pixel(hwnd, 3, 3), CUITheme::GetColor114());
    int text = 0;
    // Counts only inside the value column: it starts after the 5-pixel margin and the label width,
    // and stops before the opposite margin.
    for (int y = 5; y < tip.GetTipHeight() - 5; ++y)
        for (int x = 5 + tip.GetLabelWidth(); x < tip.GetTipWidth() - 5; ++x)
            text += Pixel(hwnd, x, y) != CUITheme::GetColor114();
    EXPECT_GT(text, 10) << "the value column holds text";
}

class PopupHookTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // Starts from default values so that an earlier test's target or flags cannot leak in,
        // then lets the code under test set up the rest.
        GetPopupHookConfig() = PopupHookConfig{};
        InitPopupHookConfig();
    }
    void TearDown() override {
        // The hook goes first: once the configuration is overwritten, its flag would no longer
        // record that the hook is still installed.
        UninstallPopupMouseHook();
        GetPopupHookConfig() = PopupHookConfig{};
        ControlTest::TearDown();
    }
    // Targets are 50 pixels wide, so x = 20 and x = 90 keep two of them apart, and they lie well
    // below the clicked point 150,160.
    void MakeTarget(HookTarget& t, int x) {
        ASSERT_TRUE(t.CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP | WS_VISIBLE,
                               RECT{x, 420, x + 50, 460}, nullptr, 0));
    }
};

TEST_F(PopupHookTest, InstallAndRemoveFollowTheFlags) {
    GetPopupHookConfig().enabled = FALSE;
    EXPECT_FALSE(InstallPopupMouseHook()) << "not enabled";
    GetPopupHookConfig().enabled = TRUE;
    EXPECT_FALSE(UninstallPopupMouseHook()) << "not installed";
    EXPECT_TRUE(InstallPopupMouseHook());
    EXPECT_FALSE(InstallPopupMouseHook()) << "already installed";
    GetPopupHookConfig().target = parent.GetSafeHwnd();
    EXPECT_TRUE(UninstallPopupMouseHook());
    EXPECT_EQ(GetPopupHookConfig().target, nullptr);
    EXPECT_FALSE(GetPopupHookConfig().installed);
}

TEST_F(PopupHookTest, PressAnywhereReachesTheTargetAndGoesOn) {
    HookTarget target;
    MakeTarget(target, 20);
    GetPopupHookConfig().target = target.GetSafeHwnd();
    ASSERT_TRUE(InstallPopupMouseHook());
    const POINT inParent{150, 160};
    Click(inParent, inParent);
    ASSERT_EQ(target.clicks.size(), 1u);
    EXPECT_EQ(target.clicks[0].x, 150);
    EXPECT_EQ(target.clicks[0].y, 160);
    EXPECT_EQ(parent.Count(WM_LBUTTONDOWN), 1) << "the press goes on to its window";
    // Losing activation is reported as a click at kFocusLostPoint, so the target hears of it
    // through the same message as an outside press.
    test::DeactivateApplication();
    test::PumpMessages();
    ASSERT_EQ(target.clicks.size(), 2u) << "focus leaving the program counts as a press";
    EXPECT_EQ(target.clicks[1].x, kFocusLostPoint.x);
}

TEST_F(PopupHookTest, WheelIsConsumedOnlyWhenTheTargetSaysSo) {
    HookTarget target;
    MakeTarget(target, 20);
    GetPopupHookConfig().target = target.GetSafeHwnd();
    ASSERT_TRUE(InstallPopupMouseHook());
    test::TurnWheel(POINT{150, 160}, 120);
    test::PumpMessages();
    ASSERT_EQ(target.wheels.size(), 1u);
    // The signed wheel delta sits in the high word; without the cast to short a turn of -120 would
    // read as 65416.
    EXPECT_EQ(static_cast<short>(HIWORD(static_cast<DWORD>(target.wheels[0]))), 120);
    EXPECT_EQ(parent.Count(WM_MOUSEWHEEL), 1);
    target.wheelAnswer = 1;
    test::TurnWheel(POINT{150, 160}, -120);
    test::PumpMessages();
    EXPECT_EQ(target.wheels.size(), 2u);
    EXPECT_EQ(parent.Count(WM_MOUSEWHEEL), 1) << "consumed";
}

TEST_F(PopupHookTest, RemovedHookTellsNobody) {
    HookTarget target;
    MakeTarget(target, 20);
    GetPopupHookConfig().target = target.GetSafeHwnd();
    // The target removes the hook while the hook is still calling it; the press must go on and the
    // next one must not be reported.
    target.uninstallOnClick = true;
    ASSERT_TRUE(InstallPopupMouseHook());
    Click(POINT{150, 160}, POINT{150, 160});
    EXPECT_EQ(target.clicks.size(), 1u);
    EXPECT_FALSE(GetPopupHookConfig().installed);
    EXPECT_EQ(parent.Count(WM_LBUTTONDOWN), 1) << "removing the hook from inside passes it on";
    Click(POINT{150, 160}, POINT{150, 160});
    EXPECT_EQ(target.clicks.size(), 1u);
}

TEST_F(PopupHookTest, NestedPopupPutsThePreviousTargetBack) {
    HookTarget outer, inner;
    MakeTarget(outer, 20);
    MakeTarget(inner, 90);
    GetPopupHookConfig().target = outer.GetSafeHwnd();
    ASSERT_TRUE(InstallPopupMouseHook());
    CNestedPopupHook nested;
    // Open keeps the installed hook and only swaps the target for the inner one, so the outer
    // hears nothing until Close puts it back.
    nested.Open(inner.GetSafeHwnd());
    Click(POINT{150, 160}, POINT{150, 160});
    EXPECT_EQ(inner.clicks.size(), 1u);
    EXPECT_TRUE(outer.clicks.empty());
    nested.Close();
    EXPECT_TRUE(GetPopupHookConfig().installed);
    EXPECT_EQ(GetPopupHookConfig().target, outer.GetSafeHwnd());
    Click(POINT{150, 160}, POINT{150, 160});
    EXPECT_EQ(outer.clicks.size(), 1u);
    ASSERT_TRUE(UninstallPopupMouseHook());

    // Alone, the nested pop-up installs the hook and removes it again.
    CNestedPopupHook alone;
    // The earlier removal left no hook and a null target, so this Open installs the hook itself,
    // and Close returns to exactly that state instead of leaving it running.
    alone.Open(inner.GetSafeHwnd());
    EXPECT_TRUE(GetPopupHookConfig().installed);
    alone.Close();
    EXPECT_FALSE(GetPopupHookConfig().installed);
    EXPECT_EQ(GetPopupHookConfig().target, nullptr);
}
