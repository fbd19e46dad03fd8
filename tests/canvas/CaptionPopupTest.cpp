// The caption style pop-up on its own, under a window that writes down what it is told: loading
// without reports, the buttons, the font list, the sliders and colour pickers turned into the
// panel's messages, Enter, the painting and the self-deletion.
#include "canvas/CaptionEditOptionDialog.h"
#include "settings/CaptionOptions.h"
#include "settings/ColorConversion.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/settings/DialogFixture.h"

#include <string>

namespace {

using rf::mfc::test::PumpMessages;

// The families a test offers instead of the installed ones.
class FixedFamiliesDialog : public CCaptionEditOptionDialog {
public:
    // The vector is moved into the member that InstalledFamilies returns, so list positions in the
    // tests are fixed, whatever fonts the machine has. The flag is optional, but when given it
    // must outlive the dialog, because the destructor writes through it.
    FixedFamiliesDialog(CWnd* panel, std::vector<CString> families, bool* deleted = nullptr)
        : CCaptionEditOptionDialog(panel), m_families(std::move(families)), m_deleted(deleted) {}
    // Raises the flag from inside the deletion. Once the object is gone its pointer can't be asked
    // anything, so a flag held outside it is how a test can notice.
    ~FixedFamiliesDialog() override {
        if (m_deleted)
            *m_deleted = true;
    }

protected:
    std::vector<CString> InstalledFamilies() const override { return m_families; }

private:
    std::vector<CString> m_families;
    bool* m_deleted;
};

// The panel's messages, all in one range.
bool IsPopupMessage(UINT message) {
    // The test is by range, so it holds only while the style message is the lowest and the
    // eyedropper message the highest of the group. A message numbered outside these two would
    // silently vanish from Told.
    return message >= WM_CAPTIONPOPUP_STYLE && message <= WM_CAPTIONPOPUP_EYEDROPPER;
}

// Owns the panel window and at most one pop-up at a time. Tests set the options first, then call
// Open, act on the controls and compare Told with the expected lines.
class CaptionPopupTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(panel.CreatePopup(CRect(40, 40, 640, 340)));
    }
    // The pop-up goes before the panel it was created with. Both checks matter: the pointer is
    // null in a test that never opened the pop-up or has already destroyed it, and the handle is
    // null when no window was created.
    void TearDown() override {
        // The pop-up deletes itself with its window.
        if (popup && popup->GetSafeHwnd())
            popup->DestroyWindow();
        popup = nullptr;
        panel.DestroyWindow();
        DialogTest::TearDown();
    }
    // Changes the live option group in place. An open pop-up doesn't pick this up by itself here;
    // the tests call ShowAt afterwards to have the values loaded.
    void Options(const std::function<void(CCaptionOptions&)>& change) {
        WithGroup<CCaptionOptions>(options->GetCaptionOptions(), change);
    }
    // The default list puts a family with an at sign at index 1, between two plain ones at 0 and
    // 2. The new object is never deleted by the fixture, since it frees itself with its window.
    // Messages are pumped before returning, so a report posted while loading is already in the log
    // when the test looks.
    CCaptionEditOptionDialog& Open(std::vector<CString> families = {
                                       L"Liberation Sans", L"@Vert Gothic", L"DejaVu Sans"}) {
        popup = new FixedFamiliesDialog(&panel, std::move(families), &deleted);
        EXPECT_TRUE(popup->CreatePopup());
        popup->ShowAt(100, 120);
        PumpMessages();
        return *popup;
    }
    // What the panel was told, as (message - 1525, wParam, lParam) lines.
    std::vector<std::string> Told() {
        // Reading empties the whole log, so each call shows just what arrived since the last one,
        // and a test that expects nothing must first have read the earlier lines. The font report
        // carries a pointer in wParam, which would print as an unpredictable number; tests look at
        // that one through Count and Last instead.
        std::vector<std::string> lines;
        // The base subtracted is 1024 + 476 = 1500, so message 1525 prints as 25. Messages outside
        // the pop-up's range are dropped from the result but still cleared with the rest.
        for (const Received& r : panel.log)
            if (IsPopupMessage(r.message))
                lines.push_back(std::to_string(r.message - (WM_USER + 476)) + " " +
                                std::to_string(r.wParam) + " " + std::to_string(r.lParam));
        panel.log.clear();
        return lines;
    }
    // Setting the selection from code makes a combo box send no notification, so the CBN_SELCHANGE
    // a user's choice would cause is sent by hand, with the list's id and handle as Windows would
    // pass them.
    void SelectFont(int index) {
        popup->FontList().SetCurSel(index);
        popup->SendMessage(WM_COMMAND,
                           MAKEWPARAM(CCaptionEditOptionDialog::kFontListId, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(popup->FontList().GetSafeHwnd()));
    }
    // Plays a whole drag between two slider values, using the renderer's own mapping from value to
    // x. The clock jumps 1000 before the press, to keep it apart from earlier clicks, then 10 per
    // step. Pumping after each step lets the slider handle press, move and release one by one.
    void Drag(CKestraFancySlider& slider, int from, int to) {
        CKestraFancySliderRenderer& r = slider.Renderer();
        const int y = r.GetSafeHwnd() ? 20 : 0;
        rf::mfc::test::PressMouse(rf::mfc::test::Button::Left,
                                  ScreenPoint(r, r.ValueToX(float(from)), y), clock += 1000);
        PumpMessages();
        rf::mfc::test::MoveMouse(ScreenPoint(r, r.ValueToX(float(to)), y), clock += 10);
        PumpMessages();
        rf::mfc::test::ReleaseMouse(rf::mfc::test::Button::Left,
                                    ScreenPoint(r, r.ValueToX(float(to)), y), clock += 10);
        PumpMessages();
    }

    RecordingWnd panel;
    // Not an owner: the object may free itself, so a test that destroys the window must null this
    // pointer before TearDown runs.
    FixedFamiliesDialog* popup = nullptr;
    // Lives in the fixture, and so is still there when the pop-up's destructor writes to it.
    bool deleted = false;
};

TEST_F(CaptionPopupTest, ShowingLoadsTheOptionsWithoutReportingAndAtTheFixedSize) {
    // The family is spelt in lower case on purpose, while the offered one is "DejaVu Sans" at
    // index 2.
    Options([](CCaptionOptions& c) {
        c.fontType = L"dejavu sans";
        c.fontSize = 40;
        c.opacity = 70;
        c.textColor = RGB(255, 0, 0);
        c.bkgColor = RGB(0, 0, 255);
        c.alignmentPreset = 3;
        c.position = 2;
    });
    CCaptionEditOptionDialog& dlg = Open();
    EXPECT_TRUE(Told().empty()) << "loading sends nothing, the sliders included";
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_FALSE(dlg.GetStyle() & WS_CAPTION);
    CRect window;
    dlg.GetWindowRect(&window);
    EXPECT_EQ(window, CRect(100, 120, 100 + 275, 120 + 313));
    EXPECT_EQ(dlg.FontList().GetCurSel(), 2) << "the family matched without letter case";
    EXPECT_EQ(dlg.SizeSlider().GetPos(), 40);
    EXPECT_EQ(dlg.OpacitySlider().GetPos(), 70);
    EXPECT_EQ(HsvToRgb(dlg.TextColorPicker().m_currentColor), RGB(255, 0, 0));
    EXPECT_EQ(HsvToRgb(dlg.BkColorPicker().m_currentColor), RGB(0, 0, 255));
    // Checks the whole row, so a second button left on fails as surely as the right one left off.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dlg.AlignButton(i).IsOn(), i == 3) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dlg.PositionButton(i).IsOn(), i == 2) << i;

    // Values changed elsewhere (an undo, say) show at the next opening, still without reports.
    dlg.ShowWindow(SW_HIDE);
    // Presets 9 and 7 lie beyond the four alignment and three position buttons, so both groups
    // must fall back to their first button.
    Options([](CCaptionOptions& c) {
        c.fontSize = 120;
        c.opacity = 5;
        c.alignmentPreset = 9;
        c.position = 7;
    });
    dlg.ShowAt(10, 10);
    PumpMessages();
    EXPECT_TRUE(Told().empty());
    EXPECT_EQ(dlg.SizeSlider().GetPos(), 120);
    EXPECT_EQ(dlg.OpacitySlider().GetPos(), 5);
    EXPECT_TRUE(dlg.AlignButton(0).IsOn()) << "an unknown preset shows as normal";
    EXPECT_TRUE(dlg.PositionButton(0).IsOn()) << "an unknown position shows as bottom";
}

// What is shown and what is stored part ways here: the list and GetFontFamily give the first
// family, while the option keeps the missing name until the user picks another.
TEST_F(CaptionPopupTest, AMissingFamilyShowsTheFirstWithoutChangingTheOptions) {
    Options([](CCaptionOptions& c) { c.fontType = L"Gone Sans"; });
    CCaptionEditOptionDialog& dlg = Open();
    EXPECT_EQ(dlg.FontList().GetCurSel(), 0);
    EXPECT_EQ(dlg.GetFontFamily(), CString(L"Liberation Sans"));
    Options([](CCaptionOptions& c) { EXPECT_EQ(c.fontType, CString(L"Gone Sans")); });
    EXPECT_TRUE(Told().empty());
}

TEST_F(CaptionPopupTest, AFamilyIsReportedWithoutItsAtSignAndTheCurrentOneNotAtAll) {
    Options([](CCaptionOptions& c) { c.fontType = L"Liberation Sans"; });
    CCaptionEditOptionDialog& dlg = Open();
    SelectFont(0);
    EXPECT_TRUE(Told().empty()) << "the family already current";
    SelectFont(1);
    // The count is checked first, because Last is dereferenced on the next line.
    ASSERT_EQ(panel.Count(WM_CAPTIONPOPUP_FONT), 1);
    // wParam holds the address of the family's text rather than a copy, so it can be read only
    // while the string behind it lives.
    const auto* family = reinterpret_cast<LPCWSTR>(panel.Last(WM_CAPTIONPOPUP_FONT)->wParam);
    EXPECT_EQ(CString(family), CString(L"Vert Gothic"));
    EXPECT_EQ(dlg.GetFontFamily(), CString(L"Vert Gothic"));
    panel.log.clear();
    // The list entry is "@Vert Gothic" but the current family is now "Vert Gothic", so the
    // comparison must be made after the at sign is removed; otherwise this would report again.
    SelectFont(1);
    EXPECT_TRUE(Told().empty());
}

TEST_F(CaptionPopupTest, ButtonsToggleStylesAndChooseAlignmentAndPositionOnce) {
    CCaptionEditOptionDialog& dlg = Open();
    // Clicks are posted by the buttons, so each is pumped through.
    Click(dlg.StyleButton(1));
    Click(dlg.StyleButton(1));
    Click(dlg.StyleButton(2));
    // For a style, wParam is the new state and lParam the button's index: "25 1 1" turns button 1
    // on, "25 0 1" turns it off again.
    EXPECT_EQ(Told(), (std::vector<std::string>{"25 1 1", "25 0 1", "25 1 2"}));
    EXPECT_TRUE(dlg.StyleButton(2).IsOn());
    // Centre is the default preset; clicking it again sends nothing.
    Click(dlg.AlignButton(2));
    EXPECT_TRUE(Told().empty());
    Click(dlg.AlignButton(1));
    Click(dlg.AlignButton(1));
    // Two clicks give one line, as alignment buttons choose and don't toggle. Here wParam is the
    // chosen index.
    EXPECT_EQ(Told(), (std::vector<std::string>{"33 1 0"}));
    EXPECT_TRUE(dlg.AlignButton(1).IsOn());
    EXPECT_FALSE(dlg.AlignButton(2).IsOn());
    Click(dlg.PositionButton(0));
    EXPECT_TRUE(Told().empty()) << "bottom is on already";
    Click(dlg.PositionButton(2));
    EXPECT_EQ(Told(), (std::vector<std::string>{"34 2 0"}));
}

TEST_F(CaptionPopupTest, APressReleasedOutsideTheButtonClicksNothing) {
    CCaptionEditOptionDialog& dlg = Open();
    CCaptionEditOptionDlgButton& bold = dlg.StyleButton(0);
    const POINT inside = CentreOf(bold);
    rf::mfc::test::MoveMouse(inside, clock += 100);
    rf::mfc::test::PressMouse(rf::mfc::test::Button::Left, inside, clock += 1000);
    PumpMessages();
    EXPECT_TRUE(bold.IsPressed());
    // The centre of this button is at 92, 40 in the pop-up, so the point lands at 292, 190, beyond
    // its width of 275. The button can learn of this release only by holding the mouse.
    const POINT outside{inside.x + 200, inside.y + 150};
    rf::mfc::test::MoveMouse(outside, clock += 10);
    rf::mfc::test::ReleaseMouse(rf::mfc::test::Button::Left, outside, clock += 10);
    PumpMessages();
    EXPECT_FALSE(bold.IsPressed());
    EXPECT_FALSE(bold.IsOn());
    EXPECT_TRUE(Told().empty());
}

// In a slider report wParam is the value and lParam tells a live change (0) from the final release
// (1).
TEST_F(CaptionPopupTest, SlidersReportLiveValuesAndTheirRelease) {
    Options([](CCaptionOptions& c) {
        c.fontSize = 20;
        c.opacity = 10;
    });
    CCaptionEditOptionDialog& dlg = Open();
    Drag(dlg.SizeSlider(), 20, 60);
    const std::vector<std::string> size = Told();
    ASSERT_GE(size.size(), 2u);
    // Stops before the last line, which is checked apart; how many live reports a drag makes is
    // left open.
    for (size_t i = 0; i + 1 < size.size(); ++i)
        EXPECT_EQ(size[i].substr(0, 3), "32 ") << size[i];
    EXPECT_EQ(size.back(), "32 " + std::to_string(dlg.SizeSlider().GetPos()) + " 1");
    EXPECT_EQ(size[size.size() - 2].back(), '0');
    // A pixel position doesn't map back to every value exactly, so one unit either way is allowed.
    EXPECT_NEAR(dlg.SizeSlider().GetPos(), 60, 1);

    Drag(dlg.OpacitySlider(), 10, 80);
    const std::vector<std::string> opacity = Told();
    ASSERT_GE(opacity.size(), 2u);
    EXPECT_EQ(opacity.front().substr(0, 3), "31 ");
    EXPECT_EQ(opacity.back(), "31 " + std::to_string(dlg.OpacitySlider().GetPos()) + " 1");

    // A release of the size slider while the focus is elsewhere is not a commit.
    dlg.SetFocus();
    dlg.SendMessage(WM_FANCYSLIDER_RELEASED,
                    reinterpret_cast<WPARAM>(dlg.SizeSlider().GetSafeHwnd()), 0);
    dlg.SendMessage(WM_FANCYSLIDER_RELEASED,
                    reinterpret_cast<WPARAM>(dlg.OpacitySlider().GetSafeHwnd()), 0);
    EXPECT_EQ(Told(), (std::vector<std::string>{
                          "31 " + std::to_string(dlg.OpacitySlider().GetPos()) + " 1"}));
    // Reports of any other window are answered 0 and passed on to nobody.
    EXPECT_EQ(dlg.SendMessage(WM_FANCYSLIDER_CHANGED, reinterpret_cast<WPARAM>(panel.m_hWnd), 0),
              0);
    EXPECT_TRUE(Told().empty());
}

TEST_F(CaptionPopupTest, ColourPickersReportChangesAndTheColourBeforeOpening) {
    Options([](CCaptionOptions& c) {
        c.textColor = RGB(255, 255, 255);
        c.bkgColor = RGB(0, 0, 0);
    });
    CCaptionEditOptionDialog& dlg = Open();
    CRFColorPickerButton& text = dlg.TextColorPicker();
    text.OpenPicker();
    text.OnPickerColorChanged(text.GetSafeHwnd(), RgbToHsv(RGB(255, 0, 0)));
    text.OnPickerColorChanged(text.GetSafeHwnd(), RgbToHsv(RGB(255, 0, 0)));
    text.OnPickerColorChanged(text.GetSafeHwnd(), RgbToHsv(RGB(0, 255, 0)));
    text.OnPickerClose(TRUE);
    PumpMessages();
    // Red, red, green gives two change lines, which carry no colour; the panel has to ask
    // GetTextColor. Closing then sends the colour from before the opening, white, as 16777215.
    EXPECT_EQ(Told(), (std::vector<std::string>{"27 0 0", "27 0 0",
                                                "28 " + std::to_string(RGB(255, 255, 255)) + " 0"}))
        << "the same colour twice is one report";
    EXPECT_EQ(dlg.GetTextColor(), RGB(0, 255, 0));

    CRFColorPickerButton& back = dlg.BkColorPicker();
    back.OpenPicker();
    back.OnPickerColorChanged(back.GetSafeHwnd(), RgbToHsv(RGB(0, 0, 255)));
    back.OnPickerClose(TRUE);
    PumpMessages();
    // The old background was black, whose value is 0, so the closing line "30 0 0" does carry a
    // colour.
    EXPECT_EQ(Told(), (std::vector<std::string>{"29 0 0", "30 0 0"}));
    EXPECT_EQ(dlg.GetBkColor(), RGB(0, 0, 255));

    // The eyedropper's start and end are passed on as they came.
    dlg.SendMessage(WM_COLORPICKER_EYEDROPPER, 1, 77);
    EXPECT_EQ(Told(), (std::vector<std::string>{"35 1 77"}));
}

TEST_F(CaptionPopupTest, EnterIsSwallowedAndThePopupStays) {
    CCaptionEditOptionDialog& dlg = Open();
    MSG enter{dlg.StyleButton(0).GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    // TRUE means the message is used up and goes no further. Only the key-down is taken; the
    // matching key-up passes.
    EXPECT_TRUE(dlg.PreTranslateMessage(&enter));
    MSG other{dlg.StyleButton(0).GetSafeHwnd(), WM_KEYUP, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_FALSE(dlg.PreTranslateMessage(&other));
    // The same key again by way of the real input path, with a button focused, which must neither
    // click it nor close the pop-up.
    dlg.StyleButton(0).SetFocus();
    Key(VK_RETURN);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_TRUE(Told().empty());
}

TEST_F(CaptionPopupTest, PaintsBandsLabelsBorderAndTheOnFrameOfItsButtons) {
    Options([](CCaptionOptions& c) { c.alignmentPreset = 0; });
    CCaptionEditOptionDialog& dlg = Open();
    // RDW_UPDATENOW paints before the call returns, and RDW_ALLCHILDREN includes the buttons,
    // whose pixels are read below.
    dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpMessages();
    const COLORREF surface = CUITheme::GetColor091(), band = CUITheme::GetColor085();
    EXPECT_EQ(Pixel(dlg, 5, 5), band) << "the Text Style band";
    EXPECT_EQ(Pixel(dlg, 5, 70), band) << "the Global Properties band";
    EXPECT_EQ(Pixel(dlg, 250, 116), band) << "a separator line";
    EXPECT_EQ(Pixel(dlg, 250, 140), surface);
    EXPECT_EQ(Pixel(dlg, 0, 150), CUITheme::GetColor080()) << "outer left line";
    EXPECT_EQ(Pixel(dlg, 1, 150), CUITheme::GetColor002()) << "inner left line";
    EXPECT_EQ(Pixel(dlg, 274, 150), CUITheme::GetColor002()) << "outer right line";
    EXPECT_EQ(Pixel(dlg, 273, 150), CUITheme::GetColor080()) << "inner right line";
    // Somewhere in "Text Style" the label colour shows.
    bool labelled = false;
    // Any pixel that differs from the band counts as text, so the check doesn't depend on the
    // exact glyph shapes or their smoothing.
    for (int x = 100; x < 175 && !labelled; ++x)
        for (int y = 6; y < 18 && !labelled; ++y)
            labelled = Pixel(dlg, x, y) != band;
    EXPECT_TRUE(labelled);
    // The normal-alignment button is on: the strip's second frame.
    EXPECT_EQ(dlg.AlignButton(0).CurrentImageFrame(), 1);
    EXPECT_EQ(dlg.AlignButton(1).CurrentImageFrame(), 0);
    EXPECT_EQ(Pixel(dlg.AlignButton(1), 1, 1), CUITheme::GetColor048());
}

TEST_F(CaptionPopupTest, LaysItsControlsOutInTheFixedGrid) {
    CCaptionEditOptionDialog& dlg = Open();
    // Gives a control's rectangle in the pop-up's client coordinates, which makes the numbers
    // independent of where Open placed the window.
    const auto at = [&](CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        dlg.ScreenToClient(&r);
        return r;
    };
    // Buttons are 24 pixels square and touch: index 2 starts at 80 + 2 * 24 = 128, and alignment
    // button 3 at 85 + 3 * 24 = 157.
    EXPECT_EQ(at(dlg.StyleButton(0)), CRect(80, 28, 104, 52));
    EXPECT_EQ(at(dlg.StyleButton(2)), CRect(128, 28, 152, 52));
    EXPECT_EQ(at(dlg.FontList()).TopLeft(), CPoint(85, 89));
    EXPECT_EQ(at(dlg.TextColorPicker()), CRect(220, 89, 260, 111));
    EXPECT_EQ(at(dlg.BkColorPicker()), CRect(220, 163, 260, 185));
    EXPECT_EQ(at(dlg.SizeSlider()), CRect(74, 123, 254, 149));
    EXPECT_EQ(at(dlg.OpacitySlider()), CRect(76, 193, 256, 219));
    EXPECT_EQ(at(dlg.AlignButton(0)), CRect(85, 235, 109, 259));
    EXPECT_EQ(at(dlg.AlignButton(3)), CRect(157, 235, 181, 259));
    EXPECT_EQ(at(dlg.PositionButton(0)), CRect(80, 277, 104, 301));
    EXPECT_TRUE(dlg.SizeSlider().IsWindowVisible());
}

TEST_F(CaptionPopupTest, DeletesItselfWhenItsWindowIsDestroyed) {
    Open();
    ASSERT_FALSE(deleted);
    popup->DestroyWindow();
    // The pointer dangles as soon as the window is destroyed; without this line TearDown would
    // call into a freed object.
    popup = nullptr;
    EXPECT_TRUE(deleted);
}

} // namespace
