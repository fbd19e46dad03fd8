// The display-area dialog driven as the user drives it: the preset matching the size, typing and
// stepping with the ratio locked, the range tip, the key filter, the Tab order, the live writes
// into the settings and Cancel putting size and colour back.
#include "canvas/DimensionSettingsDlg.h"

#include "document/CanvasDimensionSettings.h"
#include "settings/ColorConversion.h"
#include "tests/settings/DialogFixture.h"

#include <memory>

namespace {

// The enumerators double as combo box indices: k720 is 2 and is compared with GetCurSel, kGif is 4
// and fetches that entry's label. kCustom is 5, the last of the six entries, so a new or moved
// entry in the combo has to be mirrored here.
enum Entry { k4K, k1080, k720, k480, kGif, kCustom };

class DimensionDlgTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        settings = std::make_shared<CCanvasDimensionSettings>();
    }
    // The dialog modal with the script run inside it; the result.
    INT_PTR Run(int width, int height, int lock,
                const std::function<void(CDimensionSettingsDlg&)>& script) {
        // The settings object lives for the whole test, so a second Run would otherwise open on
        // the size the first one left. The background colour is not touched here; a test that
        // needs one sets it before calling Run.
        settings->width = width;
        settings->height = height;
        settings->lockRatio = lock;
        // The dialog works on the same settings object the fixture holds, which lets a script read
        // the live writes while the dialog is still open.
        CDimensionSettingsDlg dialog(nullptr, settings);
        // The script has to be handed over before DoModal, which returns only when the dialog
        // ends. Each script therefore finishes with a click on Apply or Cancel.
        Answer(dialog, [&] { script(dialog); });
        return dialog.DoModal();
    }
    // Aims at the middle of the width, 3 pixels inside the top edge for a step up or the bottom
    // edge for a step down, so the point lands on the wanted arrow whatever the control's height
    // is.
    void ClickSpin(CSpinButton& spin, bool up) {
        CRect client;
        spin.GetClientRect(&client);
        Click(ScreenPoint(spin, client.Width() / 2, up ? 3 : client.Height() - 3));
    }

    std::shared_ptr<CCanvasDimensionSettings> settings;
};

TEST_F(DimensionDlgTest, APresetSizeSelectsItsEntryAndACustomOneEnablesTheEdits) {
    Run(1280, 720, 0, [&](CDimensionSettingsDlg& dlg) {
        EXPECT_EQ(dlg.PresetCombo().GetCount(), 6);
        EXPECT_EQ(dlg.PresetCombo().GetCurSel(), k720);
        EXPECT_FALSE(dlg.WidthEdit().IsWindowEnabled());
        EXPECT_FALSE(dlg.LockButton().IsWindowVisible());
        CString gif;
        dlg.PresetCombo().GetLBText(kGif, gif);
        EXPECT_EQ(gif, CString(L"GIF Size (480x270)"));
        Click(dlg.ApplyButton());
    });
    Run(1000, 600, 0, [&](CDimensionSettingsDlg& dlg) {
        EXPECT_EQ(dlg.PresetCombo().GetCurSel(), kCustom);
        EXPECT_TRUE(dlg.WidthEdit().IsWindowEnabled());
        EXPECT_TRUE(dlg.HeightSpin().IsWindowEnabled());
        EXPECT_TRUE(dlg.LockButton().IsWindowVisible());
        EXPECT_EQ(TextOf(dlg.WidthEdit()), CString(L"1000"));
        Click(dlg.ApplyButton());
    });
}

TEST_F(DimensionDlgTest, UnderTheLockTypingRoundsAndSpinsTruncate) {
    const INT_PTR result = Run(1000, 600, 0, [&](CDimensionSettingsDlg& dlg) {
        // 1920 x 1080 typed, then the lock: 16:9.
        TypeInto(dlg.WidthEdit(), L"1920");
        // The lock is still off, so typing the height leaves the width at 1920; the ratio is taken
        // from both fields at the moment the lock is clicked.
        TypeInto(dlg.HeightEdit(), L"1080");
        Click(dlg.LockButton());
        ASSERT_TRUE(dlg.IsLocked());
        EXPECT_DOUBLE_EQ(dlg.Ratio(), 1920.0 / 1080.0);
        // 1280 divided by 16/9 is exactly 720, and below 1080 times 16/9 is exactly 1920, so these
        // two steps check the direction of the conversion without involving any rounding.
        TypeInto(dlg.WidthEdit(), L"1280");
        EXPECT_EQ(TextOf(dlg.HeightEdit()), CString(L"720"));
        EXPECT_EQ(settings->width, 1280) << "written while the dialog is open";
        EXPECT_EQ(settings->height, 720);
        TypeInto(dlg.HeightEdit(), L"1080");
        EXPECT_EQ(TextOf(dlg.WidthEdit()), CString(L"1920"));
        // Typing 1921 rounds the height up; one spin step from 1920 truncates it.
        TypeInto(dlg.WidthEdit(), L"1921");
        EXPECT_EQ(TextOf(dlg.HeightEdit()), CString(L"1081"));
        // Typing 1920 again brings the height back to 1080, so that the spin step starts from a
        // clean pair. 1921 / (16/9) is 1080.56: typed it gave 1081, stepped it must give 1080.
        TypeInto(dlg.WidthEdit(), L"1920");
        dlg.WidthSpin().SetFocus();
        ClickSpin(dlg.WidthSpin(), true);
        EXPECT_EQ(TextOf(dlg.WidthEdit()), CString(L"1921"));
        EXPECT_EQ(TextOf(dlg.HeightEdit()), CString(L"1080"));
        EXPECT_EQ(settings->width, 1921);
        // Unlocking resets the ratio.
        Click(dlg.LockButton());
        EXPECT_FALSE(dlg.IsLocked());
        EXPECT_DOUBLE_EQ(dlg.Ratio(), 1.0);
        EXPECT_GT(dlg.PostedCount(1), 0);
        Click(dlg.ApplyButton());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(settings->width, 1921);
    EXPECT_EQ(settings->height, 1080);
    EXPECT_EQ(settings->lockRatio, 0);
}

TEST_F(DimensionDlgTest, AValueOutOfRangeShowsTheTipAndStoresTheLimit) {
    Run(1000, 600, 0, [&](CDimensionSettingsDlg& dlg) {
        TypeInto(dlg.WidthEdit(), L"5000");
        EXPECT_TRUE(dlg.IsOutOfRange());
        // The setting takes the nearest limit at once while the edit keeps the typed text, so a
        // user halfway through a number is not interrupted.
        EXPECT_EQ(settings->width, 4096);
        EXPECT_EQ(TextOf(dlg.WidthEdit()), CString(L"5000")) << "kept as typed";
        EXPECT_EQ(CDimensionSettingsDlg::RangeText(),
                  CString(L"Please enter a number between 52 and 4096"));
        // Leaving the edit is what replaces the typed 5000 with the stored 4096 and ends the
        // out-of-range state; the pump lets messages posted by the focus change arrive before the
        // text is read.
        dlg.HeightEdit().SetFocus();
        rf::mfc::test::PumpMessages();
        EXPECT_EQ(TextOf(dlg.WidthEdit()), CString(L"4096"));
        EXPECT_FALSE(dlg.IsOutOfRange());
        // Letters are swallowed; the spin at the top does nothing.
        TypeInto(dlg.HeightEdit(), L"7a0");
        EXPECT_EQ(TextOf(dlg.HeightEdit()), CString(L"70"));
        dlg.WidthSpin().SetFocus();
        ClickSpin(dlg.WidthSpin(), true);
        EXPECT_EQ(TextOf(dlg.WidthEdit()), CString(L"4096"));
        Click(dlg.ApplyButton());
    });
}

TEST_F(DimensionDlgTest, TabFromTheColourGoesToApplyAndShiftTabBack) {
    Run(1000, 600, 0, [&](CDimensionSettingsDlg& dlg) {
        dlg.ColorButton().SetFocus();
        Key(VK_TAB);
        EXPECT_EQ(::GetFocus(), dlg.ApplyButton().GetSafeHwnd());
        // Shift stays down over both Tabs: the first goes from Apply back to the colour, the
        // second from the colour to the height edit. It is released before Apply is clicked, so
        // the click carries no modifier.
        rf::mfc::test::PressKey(VK_SHIFT);
        Key(VK_TAB);
        EXPECT_EQ(::GetFocus(), dlg.ColorButton().GetSafeHwnd());
        Key(VK_TAB);
        rf::mfc::test::ReleaseKey(VK_SHIFT);
        EXPECT_EQ(::GetFocus(), dlg.HeightEdit().GetSafeHwnd());
        Click(dlg.ApplyButton());
    });
}

TEST_F(DimensionDlgTest, CancelRestoresTheSizeAndColourOfTheOpening) {
    // Set before the dialog opens because this is the colour Cancel has to bring back.
    settings->backgroundColor = RGB(10, 20, 30);
    const INT_PTR result = Run(1000, 600, 1, [&](CDimensionSettingsDlg& dlg) {
        TypeInto(dlg.WidthEdit(), L"1500");
        EXPECT_EQ(settings->width, 1500);
        // Stands in for a pick in the colour control: its current colour is changed first, then
        // the notification is sent. SendMessage returns after the dialog has handled it, so the
        // setting can be checked on the next line.
        dlg.ColorButton().m_currentColor = RgbToHsv(RGB(255, 0, 0));
        dlg.SendMessage(WM_COLORPICKER_COLOR_CHANGED, 0, 0);
        EXPECT_EQ(settings->backgroundColor, RGB(255, 0, 0));
        EXPECT_EQ(dlg.PostedCount(0), 1);
        Click(dlg.CancelButton());
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(settings->width, 1000);
    EXPECT_EQ(settings->height, 600);
    EXPECT_EQ(settings->backgroundColor, RGB(10, 20, 30));
    EXPECT_EQ(settings->lockRatio, 1);
}

} // namespace
