/*
 * Shows warning balloons and a colour readout in test windows, then checks their rectangles,
 * pixels and visibility. The balloon tests keep one balloon in a shared owner, and showing another
 * replaces it. They also watch the global popup hook settings, which are reset around each test
 * because a shown balloon registers itself there and gives the hook back when it hides or is
 * destroyed. Time is moved by hand, so hiding on a timer needs no real waiting. The readout tests
 * have their own fixture and a single dialog.
 */
#include "controls/ColorPickerTooltipDlg.h"
#include "controls/CustomTooltipWnd.h"
#include "controls/PopupMouseHook.h"
#include "controls/UITheme.h"
#include "shell/MultiLanguage.h"
#include "tests/controls/ControlFixture.h"

#include <cstdio>
#include <memory>
#include <string>

using namespace rf::mfc;

namespace {

class BalloonTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // The colour table and fonts are filled before a balloon exists, since it paints with them
        // and the tests compare its pixels with the same table.
        CUITheme::FillColorTable();
        CUITheme::CreateFonts();
        GetPopupHookConfig() = PopupHookConfig{};
        InitPopupHookConfig();
    }
    void TearDown() override {
        // The balloon goes first, while its parent and the hook settings still exist. The
        // uninstall after it covers a hook that a failed test left in place.
        cell.reset();
        UninstallPopupMouseHook();
        GetPopupHookConfig() = PopupHookConfig{};
        ControlTest::TearDown();
    }
    // The editor's balloon: tail on the bottom edge, its tip at the point.
    CCustomTooltipWnd& Show(POINT tip, HBITMAP icon = nullptr, int iconSize = 0) {
        // This replaces whatever the cell held, so a reference from an earlier Show must not be
        // used afterwards. The tail, style, icon and text are all set before the window is
        // created.
        CCustomTooltipWnd& t = RecreateCustomTooltip(cell);
        t.hasTail = 1;
        t.tailVertical = 1;
        t.tailOffset = CDpiScale::ScaleXByStep(7);
        t.tailWidth = CDpiScale::ScaleXByStep(16);
        t.tailHeight = CDpiScale::ScaleYByStep(11);
        t.SetWarningStyle();
        // The theme's own warning picture, if another test loaded it, is replaced.
        t.SetIcon(icon, iconSize, iconSize);
        t.text = L"The animation cannot be pasted here.";
        // Works back from the tip to the window's left edge. With an offset of 7 and a width of
        // 16, a tip at x = 200 puts the edge at 200 - 7 - 8 = 185.
        const int left = tip.x - t.tailOffset - t.tailWidth / 2;
        EXPECT_TRUE(t.Create(RECT{left, tip.y - 90, left + 260, tip.y}, &parent));
        t.ShowTip();
        test::PumpMessages();
        return t;
    }
    std::unique_ptr<CCustomTooltipWnd> cell;
};

} // namespace

TEST_F(BalloonTest, TailPolygonPerEdge) {
    // No window is created here: the polygon depends on the tail fields and the client rectangle
    // passed in.
    CCustomTooltipWnd t;
    t.tailOffset = 7;
    t.tailWidth = 16;
    t.tailHeight = 11;
    const CRect client(0, 0, 200, 100);
    // On the top and bottom edges the tail spans 7 to 7 + 16 = 23, with its tip at 15, and takes
    // 11 pixels from the body. On the sides the measures swap: it spans 7 to 7 + 11 = 18, with its
    // tip at 7 + 11 / 2 = 12, and takes 16. The points are compared in order, so the starting
    // corner matters too.
    struct Case {
        const char* name;
        int vertical, top, right;
        CRect body;
        std::array<POINT, 7> points;
    } cases[] = {
        {"top",
         1,
         1,
         0,
         CRect(0, 11, 200, 100),
         {{{0, 11}, {7, 11}, {15, 0}, {23, 11}, {200, 11}, {200, 100}, {0, 100}}}},
        {"bottom",
         1,
         0,
         0,
         CRect(0, 0, 200, 89),
         {{{0, 89}, {7, 89}, {15, 100}, {23, 89}, {200, 89}, {200, 0}, {0, 0}}}},
        {"right",
         0,
         0,
         1,
         CRect(0, 0, 184, 100),
         {{{0, 0}, {184, 0}, {184, 7}, {200, 12}, {184, 18}, {184, 100}, {0, 100}}}},
        {"left",
         0,
         0,
         0,
         CRect(16, 0, 200, 100),
         {{{16, 0}, {16, 7}, {0, 12}, {16, 18}, {16, 100}, {200, 100}, {200, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.tailVertical = c.vertical;
        t.tailAtTop = c.top;
        t.tailAtRight = c.right;
        CRect body;
        const auto points = t.TailPolygon(client, body);
        EXPECT_EQ(body, c.body);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(points[i].x, c.points[i].x) << i;
            EXPECT_EQ(points[i].y, c.points[i].y) << i;
        }
    }
}

TEST_F(BalloonTest, WindowTakesTheShapeOfItsTail) {
    CCustomTooltipWnd& t = Show(POINT{200, 300});
    EXPECT_TRUE(t.IsWindowVisible());
    EXPECT_EQ(t.GetTitle(), CString(L"Warning"));
    EXPECT_EQ(t.GetOwnerHandle(), parent.GetSafeHwnd());
    CRgn shape;
    // GetWindowRgn copies into a region that already exists, so an empty one is made first. It
    // returns ERROR for a window that has no region.
    shape.CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(t.GetSafeHwnd(), static_cast<HRGN>(shape.m_hObject)), ERROR);
    // The window is 90 high and the tail takes the last 11 rows, so the body ends at 79. Row 88 is
    // inside the shape only near the tip, and (200, 85) falls in the part cut away.
    EXPECT_TRUE(shape.PtInRegion(t.tailOffset + t.tailWidth / 2, 88)) << "near the tip";
    EXPECT_FALSE(shape.PtInRegion(200, 85)) << "beside the tail";
    EXPECT_TRUE(shape.PtInRegion(200, 40)) << "the body";
    EXPECT_EQ(t.BodyRect(), CRect(0, 0, 260, 90 - 11));
    EXPECT_EQ(Pixel(t.GetSafeHwnd(), 100, 5), CUITheme::GetColor144());
    EXPECT_EQ(Pixel(t.GetSafeHwnd(), 100, 0), CUITheme::GetColor145()) << "outline";
}

TEST_F(BalloonTest, LayoutAtTwoScales) {
    // At 96 dpi the icon's right edge stays at 43 whatever its size: 11 + 32, 27 + 16 and 43 + 0.
    // A 48 pixel picture is held to a 32 pixel box there but keeps its full size at 144 dpi. The
    // title's left edge does not depend on the icon.
    struct Case {
        int dpi;
        int iconSize;
        int iconLeft, iconWidth, titleLeft;
    } cases[] = {
        {96, 32, 1 + 10, 32, 1 + 54},       {96, 48, 1 + 10, 32, 1 + 54},
        {96, 16, 1 + 26, 16, 1 + 54},       {96, 0, 1 + 42, 0, 1 + 54},
        {144, 48, 1 + 14, 48, 1 + 63 + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        SCOPED_TRACE(c.iconSize);
        // The scale has to be set before Show, which uses it to work out the tail's measures.
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        HBITMAP icon = c.iconSize ? MakeStrip(c.iconSize, c.iconSize, {kGreen}) : nullptr;
        CCustomTooltipWnd& t = Show(POINT{250, 300}, icon, c.iconSize);
        EXPECT_EQ(t.IconRect().left, c.iconLeft);
        EXPECT_EQ(t.IconRect().Width(), c.iconWidth);
        EXPECT_EQ(t.IconRect().Height(), c.iconWidth);
        EXPECT_EQ(t.TitleRect().left, c.titleLeft);
        EXPECT_EQ(t.TextRect().left, c.titleLeft);
        EXPECT_EQ(t.TextRect().top, t.TitleRect().bottom + CDpiScale::ScaleXByStep(3));
        if (c.iconSize) {
            const CPoint mid = t.IconRect().CenterPoint();
            EXPECT_EQ(Pixel(t.GetSafeHwnd(), mid.x, mid.y), kGreen);
            // A 48 pixel picture drawn unscaled from x = 11 would cover this pixel at x = 44.
            EXPECT_EQ(Pixel(t.GetSafeHwnd(), t.IconRect().right + 1, mid.y),
                      CUITheme::GetColor144())
                << "the icon is drawn no larger than its box";
        }
        t.HideTip();
    }
}

TEST_F(BalloonTest, HidesItselfOnTheClock) {
    CCustomTooltipWnd& t = Show(POINT{200, 300});
    EXPECT_TRUE(GetPopupHookConfig().installed);
    EXPECT_EQ(GetPopupHookConfig().target, t.GetSafeHwnd());
    // The two steps bracket ten seconds: still visible at 9,990 ms, hidden by 10,010 ms.
    test::AdvanceClock(9990);
    EXPECT_TRUE(t.IsWindowVisible());
    test::AdvanceClock(20);
    EXPECT_FALSE(t.IsWindowVisible());
    EXPECT_FALSE(GetPopupHookConfig().installed);
    EXPECT_FALSE(t.HideTip()) << "hiding a hidden balloon does nothing";
}

TEST_F(BalloonTest, AnyPressOrFocusLossHidesIt) {
    CCustomTooltipWnd& t = Show(POINT{200, 300});
    Click(POINT{150, 120}, POINT{150, 120});
    EXPECT_FALSE(t.IsWindowVisible());
    EXPECT_EQ(parent.Count(WM_LBUTTONDOWN), 1) << "the press still reaches its window";
    EXPECT_FALSE(GetPopupHookConfig().installed);

    // Show replaces the first balloon, so the checks on it had to come before this and the
    // following ones use the new reference.
    CCustomTooltipWnd& second = Show(POINT{200, 300});
    test::DeactivateApplication();
    test::PumpMessages();
    EXPECT_FALSE(second.IsWindowVisible());

    CCustomTooltipWnd& third = Show(POINT{200, 300});
    POINT onBalloon{150, 250};
    Click(onBalloon, onBalloon);
    EXPECT_FALSE(third.IsWindowVisible()) << "a press on the balloon itself";
}

TEST_F(BalloonTest, OnlyOneBalloonAtATime) {
    CCustomTooltipWnd& first = Show(POINT{200, 300});
    // The handle is saved now because the first balloon cannot be asked for it after the second
    // Show.
    const HWND firstHandle = first.GetSafeHwnd();
    CCustomTooltipWnd& second = Show(POINT{220, 320});
    EXPECT_EQ(CWnd::FromHandle(firstHandle), nullptr) << "the first window is gone";
    EXPECT_TRUE(second.IsWindowVisible());
    EXPECT_EQ(GetPopupHookConfig().target, second.GetSafeHwnd());
    // The balloon is destroyed while still visible, without HideTip, so its own clean-up has to
    // release the hook.
    cell.reset();
    EXPECT_FALSE(GetPopupHookConfig().installed) << "the owner ending gives the hook back";
}

class ReadoutTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        CUITheme::FillColorTable();
        CUITheme::CreateFonts();
        // The readout is created without a parent, so ShowAt and GetWindowRect can be compared
        // directly in screen coordinates.
        ASSERT_TRUE(readout.Create(CToolTipDlg::IDD, nullptr));
    }
    static RECT Monitor() {
        MONITORINFO info{};
        // GetMonitorInfo fails unless cbSize is filled in first. The result is the full monitor
        // rectangle, not the work area without the taskbar.
        info.cbSize = sizeof(info);
        GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST), &info);
        return info.rcMonitor;
    }
    int TextPixels(int rowTop) {
        int n = 0;
        // Rows start 17 pixels apart. Scanning 15 lines from rowTop + 1 leaves out the separator
        // lines at 17 and 34.
        for (int y = rowTop + 1; y < rowTop + 16; ++y)
            for (int x = 50; x < 71; ++x) {
                // Both channels are needed to tell text from background: the blue row's own colour
                // has blue 200 but no green, and the green row reaches only 100.
                const COLORREF c = Pixel(readout.GetSafeHwnd(), x, y);
                n += GetGValue(c) > 150 && GetBValue(c) > 150; // the light text colour
            }
        return n;
    }
    CColorPickerTooltipDlg readout;
};

TEST_F(ReadoutTest, StaysOnTheMonitorExceptAtTheTop) {
    const RECT m = Monitor();
    // The readout is 72 by 52. Ten pixels from the right edge it would stick out, so it moves back
    // to right - 72; likewise bottom - 5 becomes bottom - 52. A point above the top is kept as
    // given.
    struct Case {
        const char* name;
        POINT in, out;
    } cases[] = {
        {"right edge", {m.right - 10, 100}, {m.right - 72, 100}},
        {"left of the monitor", {m.left - 30, 100}, {m.left, 100}},
        {"above the top", {100, m.top - 20}, {100, m.top - 20}},
        {"bottom edge", {100, m.bottom - 5}, {100, m.bottom - 52}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readout.ShowAt(c.in);
        CRect rc;
        readout.GetWindowRect(&rc);
        EXPECT_EQ(rc, CRect(c.out.x, c.out.y, c.out.x + 72, c.out.y + 52));
    }
}

TEST_F(ReadoutTest, ShowsTheColourAndItsValues) {
    readout.ShowAt(POINT{50, 50});
    const HWND hwnd = readout.GetSafeHwnd();
    const COLORREF line = CUITheme::GetColor027();
    readout.color = RGB(0, 0, 0);
    // The colour is a plain field, so the window must be told to repaint before its pixels are
    // read.
    readout.Invalidate();
    EXPECT_EQ(Pixel(hwnd, 20, 25), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(hwnd, 48, 25), line) << "the swatch's right edge";
    // With black as the shown colour, the red, green and blue here can come only from the rows'
    // own backgrounds.
    EXPECT_EQ(Pixel(hwnd, 51, 3), RGB(0x7F, 0, 0));
    EXPECT_EQ(Pixel(hwnd, 51, 20), RGB(0, 0x64, 0));
    EXPECT_EQ(Pixel(hwnd, 51, 37), RGB(0, 0, 0xC8));
    EXPECT_EQ(Pixel(hwnd, 55, 17), line) << "line over the green row";
    EXPECT_EQ(Pixel(hwnd, 55, 34), line) << "line over the blue row";
    EXPECT_EQ(Pixel(hwnd, 0, 10), line);
    EXPECT_EQ(Pixel(hwnd, 71, 10), line);
    // Counted while each row shows 0, before the colour changes, as the baseline for the wider 255
    // below.
    const int zero[3] = {TextPixels(0), TextPixels(17), TextPixels(34)};

    readout.color = RGB(255, 255, 255);
    readout.Invalidate();
    EXPECT_EQ(Pixel(hwnd, 20, 25), RGB(255, 255, 255));
    for (int i = 0; i < 3; ++i) {
        // Without this check, a row that drew no text for 0 would still pass the comparison that
        // follows.
        EXPECT_GT(zero[i], 0) << "a value is shown in row " << i;
        EXPECT_GT(TextPixels(17 * i), zero[i]) << "255 is wider than 0, row " << i;
    }
}

TEST_F(BalloonTest, WarningTitleComesFromTheLanguageFile) {
    const std::string path = ::testing::TempDir() + "balloon-language.ini";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[CustomTooltipWnd]\nIDS_CUSTOM_TOOLTIP_WARING=Achtung\n", f);
        // Closing writes the buffered text out, so the file is complete before the language object
        // is pointed at it.
        std::fclose(f);
    }
    auto language = std::make_shared<CMultiLanguage>();
    language->UseTextFile(CString(std::wstring(path.begin(), path.end()).c_str()));
    // The language must be in place before SetWarningStyle, which is where the title is looked up.
    SetMultiLanguage(language);
    CCustomTooltipWnd tip;
    tip.SetWarningStyle();
    EXPECT_EQ(tip.GetTitle(), CString(L"Achtung"));
    // Taking the language away restores the built-in title for the second balloon and keeps the
    // translated one from reaching later tests.
    SetMultiLanguage(nullptr);
    CCustomTooltipWnd english;
    english.SetWarningStyle();
    EXPECT_EQ(english.GetTitle(), CString(L"Warning")) << "the default without the file";
    std::remove(path.c_str());
}
