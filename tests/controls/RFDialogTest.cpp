/*
 * Drives a CRFDialog window with non-client messages and checks its frame: the margins around the
 * client area, the caption buttons and the painted bands. A test opens a RecordingDialog through
 * the fixture's Open, which loads a text template, sizes the window to 400 x 300 and asks for a
 * frame paint, so the expected numbers build on that size. Mouse input is sent as screen points,
 * for buttons worked out from their current rectangles. Results are read back from the recorded
 * commands and layouts, the button flags or the window's pixels.
 */
#include "controls/RFDialog.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/Resources.h"
#include "platform/mfc/WinControls.h"
#include "tests/controls/ControlFixture.h"

#include <gtest/gtest.h>
#include <vector>

using namespace rf::mfc::test;

namespace {

// SetUp registers a DIALOG text with this same number; the two must change together, or Create
// finds no template.
constexpr UINT kTemplate = 9713;

// Records the system commands the frame issues instead of carrying them out.
class RecordingDialog : public CRFDialog {
public:
    RecordingDialog() : CRFDialog(kTemplate) {}
    std::vector<UINT> commands;
    std::vector<CRect> layouts;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SYSCOMMAND) {
            // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked
            // off before the value is compared with SC_ constants. Returning without the base
            // class keeps the window open and at its size after a click.
            commands.push_back(static_cast<UINT>(wParam & 0xFFF0));
            return 0;
        }
        return CRFDialog::WindowProc(message, wParam, lParam);
    }
    void LayoutClient(const CRect& client) override { layouts.push_back(client); }
    using CRFDialog::SetCustomFrameDisabled;
};

class RFDialogTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        CUITheme::FillColorTable();
        // FramePaintsItsBands tells the bands apart by colour alone, so two equal colours would
        // let a misplaced band pass.
        ASSERT_NE(CUITheme::GetColor080(), CUITheme::GetColor002());
        ASSERT_NE(CUITheme::GetColor003(), CUITheme::GetColor002());
        // Static, so the template is added once per process and shared with the derived fixtures.
        // A failed add leaves the flag false and the next test tries again.
        static bool added = false;
        if (!added) {
            ASSERT_TRUE(rf::mfc::ProgramResources().AddText(
                "DIALOG 9713 0 0 200 120\n  STYLE WS_POPUP | WS_THICKFRAME | WS_VISIBLE\nEND\n"));
            added = true;
        }
    }
    void Open(RecordingDialog& dlg, bool customFrameDisabled = false) {
        // Must come before Create, because Windows asks a window for its client area while the
        // window is being created.
        dlg.SetCustomFrameDisabled(customFrameDisabled);
        ASSERT_TRUE(dlg.Create(kTemplate, nullptr));
        dlg.MoveWindow(50, 60, 400, 300);
        dlg.ShowWindow(SW_SHOW);
        PumpMessages();
        // A wParam of 1 asks for the whole frame rather than an update region.
        dlg.SendMessage(WM_NCPAINT, 1, 0);
    }
    // Where the client area starts and ends inside the window.
    static CRect ClientInWindow(const CWnd& w) {
        CRect window, client;
        w.GetWindowRect(&window);
        w.GetClientRect(&client);
        w.ClientToScreen(&client);
        // Right and bottom hold margin widths, not coordinates: a 400 pixel window with a 396
        // pixel client in its middle gives 2 on the left and 2 on the right.
        return CRect(client.left - window.left, client.top - window.top,
                     window.right - client.right, window.bottom - client.bottom);
    }
    // The screen point in the middle of a caption button.
    static POINT On(const CRFDialog& dlg, int id) {
        CRect window;
        dlg.GetWindowRect(&window);
        // Button rectangles count from the window's corner, so the window origin is added. Close
        // spans (366, 2) to (398, 34); its centre (382, 18) in a window at (50, 60) becomes (432,
        // 78).
        const CRect& b = dlg.CaptionButtons()[id].buttonRect;
        return POINT{window.left + b.CenterPoint().x, window.top + b.CenterPoint().y};
    }
    static LPARAM At(POINT p) { return MAKELPARAM(p.x, p.y); }
};

struct InsetCase {
    int dpi;
    CRect insets;
};

class DialogInsetTest : public RFDialogTest, public ::testing::WithParamInterface<InsetCase> {};

TEST_P(DialogInsetTest, NormalFrameBands) {
    // The DPI is set before the dialog exists. MoveWindow takes pixels, so the window stays 400
    // wide at each step and the last layout must be 396, 394 or 392 wide.
    CDpiScale::SetScreenDpi(GetParam().dpi, GetParam().dpi);
    RecordingDialog dlg;
    Open(dlg);
    EXPECT_EQ(ClientInWindow(dlg), GetParam().insets);
    ASSERT_FALSE(dlg.layouts.empty());
    EXPECT_EQ(dlg.layouts.back().Width(), 400 - GetParam().insets.left - GetParam().insets.right);
    dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Steps, DialogInsetTest,
                         ::testing::Values(InsetCase{96, CRect(2, 36, 2, 2)},
                                           InsetCase{144, CRect(3, 54, 3, 3)},
                                           InsetCase{192, CRect(4, 72, 4, 4)}));

TEST_F(RFDialogTest, MaximisedFrameHasNoFixedOverhang) {
    RecordingDialog dlg;
    Open(dlg);
    // The maximise command is recorded; carry it out through the window itself.
    dlg.ShowWindow(SW_MAXIMIZE);
    PumpMessages();
    ASSERT_TRUE(dlg.IsZoomed());
    EXPECT_EQ(dlg.MaximizedOverhang(), CRect(0, 0, 0, 0));
    // The side and bottom margins vanish when maximised, while the caption keeps its 36 pixels.
    EXPECT_EQ(ClientInWindow(dlg), CRect(0, 36, 0, 0));
    dlg.SendMessage(WM_NCPAINT, 1, 0);
    EXPECT_FALSE(dlg.CaptionButtons()[RFDialogCaptionButton::Maximize].visible);
    EXPECT_TRUE(dlg.CaptionButtons()[RFDialogCaptionButton::Restore].visible);
    CRect window;
    dlg.GetWindowRect(&window);
    // The buttons still stop 2 pixels short of the edge, although the client area now reaches it.
    EXPECT_EQ(dlg.CaptionButtons()[RFDialogCaptionButton::Close].buttonRect.right,
              window.Width() - 2);
    dlg.DestroyWindow();
}

TEST_F(RFDialogTest, CaptionButtonsLineUpFromTheRight) {
    RecordingDialog dlg;
    Open(dlg);
    const auto& b = dlg.CaptionButtons();
    ASSERT_EQ(b.size(), 4u);
    // Buttons are 32 pixels square and run leftwards from the 2 pixel border: Close starts at 366,
    // Maximize at 334 and Minimize at 302.
    EXPECT_EQ(b[0].buttonRect, CRect(400 - 2 - 32, 2, 400 - 2, 34));
    EXPECT_EQ(b[1].buttonRect, CRect(400 - 2 - 64, 2, 400 - 2 - 32, 34));
    // Maximize and Restore share one place, so only one of them may be visible at a time.
    EXPECT_EQ(b[2].buttonRect, b[1].buttonRect);
    EXPECT_EQ(b[3].buttonRect, CRect(400 - 2 - 96, 2, 400 - 2 - 64, 34));
    EXPECT_TRUE(b[1].visible);
    EXPECT_FALSE(b[2].visible);
    EXPECT_EQ(b[0].name, CString(L"Close"));
    EXPECT_EQ(b[3].name, CString(L"Minimize"));
    dlg.DestroyWindow();
}

struct ClickCase {
    const char* name;
    int pressOn;   // a button id, or -1 for the title band
    int releaseOn; // the same
    bool disableMaximize;
    std::vector<UINT> commands;
};

class CaptionClickTest : public RFDialogTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(CaptionClickTest, OnlyAPressAndReleaseOnOneEnabledButtonFires) {
    const ClickCase& c = GetParam();
    RecordingDialog dlg;
    Open(dlg);
    if (c.disableMaximize)
        dlg.DisableMaximizeButton();
    CRect window;
    dlg.GetWindowRect(&window);
    // 100 pixels in and 15 down lies inside the 36 pixel caption and well left of the first button
    // at 302.
    const POINT band{window.left + 100, window.top + 15};
    const POINT down = c.pressOn < 0 ? band : On(dlg, c.pressOn);
    const POINT up = c.releaseOn < 0 ? band : On(dlg, c.releaseOn);
    // The hit code is HTCAPTION even over a button, so the dialog has to find the button from the
    // point.
    dlg.SendMessage(WM_NCMOUSEMOVE, HTCAPTION, At(down));
    dlg.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, At(down));
    // The disabled Maximize row passes here too: a disabled button still takes the press, and only
    // its command is held back.
    if (c.pressOn >= 0) {
        EXPECT_TRUE(dlg.CaptionButtons()[c.pressOn].pressed);
        EXPECT_TRUE(dlg.CaptionButtons()[c.pressOn].active);
    }
    dlg.SendMessage(WM_NCMOUSEMOVE, HTCAPTION, At(up));
    dlg.SendMessage(WM_NCLBUTTONUP, HTCAPTION, At(up));
    EXPECT_EQ(dlg.commands, c.commands);
    // The release clears the flags on each button, including the pressed one when the mouse has
    // slid to another.
    for (const RFDialogCaptionButton& b : dlg.CaptionButtons())
        EXPECT_FALSE(b.pressed || b.active);
    dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Table, CaptionClickTest,
                         ::testing::Values(ClickCase{"close", 0, 0, false, {SC_CLOSE}},
                                           ClickCase{"maximize", 1, 1, false, {SC_MAXIMIZE}},
                                           ClickCase{"minimize", 3, 3, false, {SC_MINIMIZE}},
                                           ClickCase{"slid onto another button", 0, 3, false, {}},
                                           ClickCase{"pressed on the band", -1, 0, false, {}},
                                           ClickCase{"released on the band", 0, -1, false, {}},
                                           ClickCase{"disabled maximize", 1, 1, true, {}}));

TEST_F(RFDialogTest, HoverFollowsTheButtonUnderTheMouse) {
    RecordingDialog dlg;
    Open(dlg);
    dlg.SendMessage(WM_NCMOUSEMOVE, HTCAPTION, At(On(dlg, 0)));
    EXPECT_TRUE(dlg.CaptionButtons()[0].hovered);
    dlg.SendMessage(WM_NCMOUSEMOVE, HTCAPTION, At(On(dlg, 3)));
    EXPECT_FALSE(dlg.CaptionButtons()[0].hovered);
    EXPECT_TRUE(dlg.CaptionButtons()[3].hovered);
    CRect window;
    dlg.GetWindowRect(&window);
    dlg.SendMessage(WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(window.left + 100, window.top + 15));
    for (const RFDialogCaptionButton& b : dlg.CaptionButtons())
        EXPECT_FALSE(b.hovered);
    dlg.DestroyWindow();
}

TEST_F(RFDialogTest, DoubleClickOnTheBandToggles) {
    RecordingDialog dlg;
    Open(dlg);
    // Disabling the button must not stop the double click on the band from maximising.
    dlg.DisableMaximizeButton();
    CRect window;
    dlg.GetWindowRect(&window);
    const LPARAM band = MAKELPARAM(window.left + 100, window.top + 15);
    dlg.SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, band);
    // A double click over Close adds no command, so the final list holds just the two from the
    // band.
    dlg.SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, At(On(dlg, 0)));
    dlg.ShowWindow(SW_MAXIMIZE);
    PumpMessages();
    // Maximising moves the window, so the band point is worked out again from the new rectangle.
    dlg.GetWindowRect(&window);
    dlg.SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(window.left + 100, window.top + 15));
    EXPECT_EQ(dlg.commands, (std::vector<UINT>{SC_MAXIMIZE, SC_RESTORE}));
    dlg.DestroyWindow();
}

TEST_F(RFDialogTest, FramePaintsItsBands) {
    RecordingDialog dlg;
    Open(dlg);
    const HWND h = dlg.GetSafeHwnd();
    auto pixel = [&](int x, int y) {
        const DWORD argb = WindowPixelNonClient(h, x, y);
        // The captured pixel is ARGB with blue in the low byte, whereas COLORREF keeps red there,
        // so the channels are repacked.
        return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    };
    // The border is two lines, an outer one in GetColor080 and an inner one in GetColor002. In a
    // 300 pixel high window they are rows 0 and 1 at the top and rows 299 and 298 at the bottom.
    EXPECT_EQ(pixel(100, 0), CUITheme::GetColor080());
    EXPECT_EQ(pixel(100, 1), CUITheme::GetColor002());
    EXPECT_EQ(pixel(0, 100), CUITheme::GetColor080());
    EXPECT_EQ(pixel(100, 20), CUITheme::GetColor003());
    EXPECT_EQ(pixel(100, 298), CUITheme::GetColor002());
    EXPECT_EQ(pixel(100, 299), CUITheme::GetColor080());
    dlg.DestroyWindow();
}

TEST_F(RFDialogTest, DisabledCustomFrameHasNoNonClientArea) {
    RecordingDialog dlg;
    Open(dlg, true);
    // The client area fills the window although the template asks for WS_THICKFRAME.
    EXPECT_EQ(ClientInWindow(dlg), CRect(0, 0, 0, 0));
    dlg.DestroyWindow();
}

TEST_F(RFDialogTest, ActivationIsAnsweredWithoutRepaint) {
    RecordingDialog dlg;
    Open(dlg);
    // With wParam FALSE, an answer of FALSE would tell Windows to refuse the change to the
    // inactive state.
    EXPECT_EQ(dlg.SendMessage(WM_NCACTIVATE, FALSE, 0), TRUE);
    dlg.DestroyWindow();
}

} // namespace
