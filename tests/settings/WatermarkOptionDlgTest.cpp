// The Watermark page driven as the user drives it: the switch, the nine position buttons and
// the opacity slider by mouse, Enter on the focused controls, pictures chosen through the file
// dialog's scripted answers; both previews, and what OK and "Reset to Default" leave in the
// watermark group.
#include "settings/WatermarkOptionDlg.h"

#include "platform/win/TextConversion.h"
#include "settings/WatermarkOptions.h"
#include "tests/settings/OptionPageFixture.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace {

using namespace rf::mfc;

// A 24-bit bitmap file of one colour.
void WriteBmp(const std::string& path, int width, int height) {
    // Bitmap rows are padded to a multiple of four bytes. A width of 64 needs 192 bytes and no
    // padding; a width of 5 needs 15, which becomes 16.
    const int stride = (width * 3 + 3) & ~3;
    const std::uint32_t pixels = static_cast<std::uint32_t>(stride * height);
    std::vector<std::uint8_t> out;
    // Bitmap headers are little-endian, so the low byte goes first here and the low half goes
    // first in u32.
    const auto u16 = [&](std::uint32_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    // The file size is the 14-byte file header, the 40-byte info header and the pixels. A 64 by 32
    // picture has 192 * 32 = 6144 pixel bytes, so 6198 in total.
    u32(54 + pixels);
    u32(0);
    // The pixels start right after the two headers, since a 24-bit bitmap needs no palette.
    u32(54);
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(height));
    u16(1);
    u16(24);
    u32(0);
    u32(pixels);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // Pixels are stored blue, green, red, so every third byte is the red 220 and the other two are
    // 40. Bytes past width * 3 are the row padding and stay zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < stride; ++x)
            out.push_back(x < width * 3 ? std::uint8_t(x % 3 == 2 ? 220 : 40) : 0);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a caller hands its path to the page.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// A plain copy of the watermark group's four values, so tests can compare them outside the
// WithGroup callback.
struct Shown {
    int enabled;
    CString path;
    int position;
    int opacity;
};

class WatermarkPageTest : public OptionPageTest {
protected:
    CWatermarkOptionDlg& Page() { return dialog.WatermarkPage(); }
    Shown Group() {
        Shown values{};
        WithGroup<CWatermarkOptions>(options->GetWatermarkOptions(), [&](CWatermarkOptions& w) {
            values = {w.enabled, w.GetPath(), w.position, w.opacity};
        });
        return values;
    }
    // Used before the dialog opens, so that the page shows these values when it is filled.
    void SetGroup(const Shown& values) {
        WithGroup<CWatermarkOptions>(options->GetWatermarkOptions(), [&](CWatermarkOptions& w) {
            w.enabled = values.enabled;
            w.SetWatermarkPath(values.path);
            w.position = values.position;
            w.opacity = values.opacity;
        });
    }
    // The checked position buttons, in grid order.
    static std::vector<int> Checked(CWatermarkOptionDlg& page) {
        // Returning a list rather than one index lets a test notice that no button, or more than
        // one, is checked.
        std::vector<int> checked;
        for (int n = 0; n < CWatermarkOptionDlg::kPositionCount; ++n)
            if (page.PositionButton(n).IsChecked())
                checked.push_back(n);
        return checked;
    }
    // Drags the slider's thumb to the middle of its channel; the check runs before the release.
    void DragSliderToMiddle(CRFSlider& slider, const std::function<void()>& whileHeld) {
        // The rectangles are relative to the slider, so ScreenPoint converts them for the mouse
        // functions. Both points use the thumb's own height, which makes the drag purely
        // horizontal.
        const CRect thumb = slider.ThumbRect();
        const CRect channel = slider.ChannelRect();
        const POINT from = ScreenPoint(slider, thumb.CenterPoint().x, thumb.CenterPoint().y);
        const POINT to = ScreenPoint(slider, channel.CenterPoint().x, thumb.CenterPoint().y);
        // Every event gets a later time from the fixture's clock; keep that order when adding
        // steps.
        test::MoveMouse(from, clock += 100);
        test::PressMouse(test::Button::Left, from, clock += 1000);
        test::MoveMouse(to, clock += 50);
        // The move has to be handled before whileHeld looks at the controls, or it would see the
        // state from before the drag.
        test::PumpMessages();
        whileHeld();
        test::ReleaseMouse(test::Button::Left, to, clock += 10);
        test::PumpMessages();
    }
    std::string Picture(const char* name) {
        const std::string path = folder.File(name);
        WriteBmp(path, 64, 32);
        return path;
    }
};

TEST_F(WatermarkPageTest, TheDefaultsShowTheSwitchOffTheCentreAndFullOpacity) {
    Open(COptionDlg::kPageWatermark);
    EXPECT_TRUE(Page().IsWindowVisible());
    EXPECT_FALSE(Page().EnableCheck().IsChecked());
    EXPECT_FALSE(Page().PathEdit().IsWindowEnabled());
    EXPECT_FALSE(Page().BrowseButton().IsWindowEnabled());
    // Buttons are numbered row by row from the top left, so the centre of the 3 by 3 grid is 1 * 3
    // + 1 = 4.
    EXPECT_EQ(Checked(Page()), std::vector<int>{4});
    EXPECT_EQ(Page().PositionPreview().m_position, 4);
    EXPECT_EQ(Page().OpacitySlider().GetPos(), 100);
    const CRect thumb = Page().OpacitySlider().ThumbRect();
    const CRect channel = Page().OpacitySlider().ChannelRect();
    EXPECT_EQ(Page().OpacitySlider().FilledLength(), channel.Width()) << "filled to the end";
    EXPECT_GE(thumb.right, channel.right) << "the thumb at the right end";
    EXPECT_EQ(TextOf(Page().OpacityLabel()), CString(L"100%"));
    // Both previews are the same kind of window; m_opacityMode tells them apart, 1 for the opacity
    // preview and 0 for the position preview.
    EXPECT_EQ(Page().OpacityPreview().m_opacityMode, 1);
    EXPECT_EQ(Page().OpacityPreview().m_opacity, 100);
    EXPECT_EQ(Page().PositionPreview().m_opacityMode, 0);
    EXPECT_EQ(Page().PositionPreview().GetImagePath(), CWatermarkOptions::GetDemoPicturePath());
    EXPECT_EQ(TextOf(Page().PathEdit()), CWatermarkOptions::GetDemoPicturePath());
    // Both previews placed right of the controls, the slider created as its own control.
    EXPECT_EQ(Page().OpacitySlider().GetDlgCtrlID(),
              static_cast<int>(CWatermarkOptionDlg::kSliderId));
}

TEST_F(WatermarkPageTest, DraggingTheSliderUpdatesTheLabelAndThePreviewWhileHeld) {
    Open(COptionDlg::kPageWatermark);
    CRFSlider& slider = Page().OpacitySlider();
    // Starting at -1 makes the range check below fail if the callback never runs.
    int held = -1;
    CString label;
    int previewed = -1;
    // The values are captured while the button is down and compared after the release, so the last
    // check also proves that letting go does not move the slider.
    DragSliderToMiddle(slider, [&] {
        held = slider.GetPos();
        label = TextOf(Page().OpacityLabel());
        previewed = Page().OpacityPreview().m_opacity;
    });
    // A range is used because the exact value depends on the channel's width in pixels.
    EXPECT_GE(held, 40);
    EXPECT_LE(held, 60);
    CString expected;
    expected.Format(L"%d%%", held);
    EXPECT_EQ(label, expected);
    EXPECT_EQ(previewed, held);
    EXPECT_EQ(slider.GetPos(), held);
}

TEST_F(WatermarkPageTest, WithTheSwitchOffOkStillStoresThePlaceAndTheOpacityShown) {
    const std::string picture = Picture("mark.bmp");
    SetGroup({0, CString(Utf8ToWide(picture).c_str()), 4, 100});
    COptionDlg modal;
    RunModal(modal, [&] {
        modal.ShowPage(COptionDlg::kPageWatermark);
        CWatermarkOptionDlg& page = modal.WatermarkPage();
        // Index 2 is the right end of the top row, clearly different from the stored 4.
        Click(page.PositionButton(2));
        EXPECT_EQ(Checked(page), std::vector<int>{2});
        DragSliderToMiddle(page.OpacitySlider(), [] {});
        // Clicks and drags change the page alone; the group still holds the old position until OK
        // is clicked.
        EXPECT_EQ(Group().position, 4) << "nothing before OK";
        Click(modal.OkButton());
    });
    const Shown stored = Group();
    // The switch stays off, yet position and opacity are stored: OK does not skip the other values
    // when the watermark is disabled.
    EXPECT_EQ(stored.enabled, 0);
    EXPECT_EQ(stored.position, 2);
    EXPECT_GE(stored.opacity, 40);
    EXPECT_LE(stored.opacity, 60);
    EXPECT_EQ(stored.path, CString(Utf8ToWide(picture).c_str()));
}

TEST_F(WatermarkPageTest, TurningItOnAndChoosingBottomRightStoresEightCancelNothing) {
    // Cancel has to run first. After an OK pass the group would already hold 1 and 8, and the
    // Cancel pass, which expects 0 and 4, would fail.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        COptionDlg modal;
        bool editEnabled = false;
        RunModal(modal, [&] {
            modal.ShowPage(COptionDlg::kPageWatermark);
            CWatermarkOptionDlg& page = modal.WatermarkPage();
            Click(page.EnableCheck());
            // Read inside the callback, while the dialog is still running, and checked after it
            // has ended.
            editEnabled =
                page.PathEdit().IsWindowEnabled() && page.BrowseButton().IsWindowEnabled();
            Click(page.PositionButton(8));
            EXPECT_EQ(page.PositionPreview().m_position, 8);
            Click(ok ? modal.OkButton() : modal.CancelButton());
        });
        EXPECT_TRUE(editEnabled);
        EXPECT_EQ(Group().enabled, ok ? 1 : 0);
        EXPECT_EQ(Group().position, ok ? 8 : 4);
    }
}

TEST_F(WatermarkPageTest, AChosenPictureFillsTheFieldAndBothPreviewsAShortcutIsRefused) {
    const std::string picture = Picture("logo.bmp");
    // WriteBmp gives this file real bitmap content whatever its name, so a refusal can only come
    // from the extension. The capitals show that case does not help it through.
    const std::string shortcut = Picture("logo.LNK");
    SetGroup({1, L"/pictures/old.png", 4, 100});
    Open(COptionDlg::kPageWatermark);
    // The answer must be queued before the click, because the click opens the dialog that uses it.
    test::AnswerNextFileDialog({Utf8ToWide(picture)});
    Click(Page().BrowseButton());
    const CString chosen(Utf8ToWide(picture).c_str());
    EXPECT_EQ(TextOf(Page().PathEdit()), chosen);
    for (rf::canvas::CRFTextPosWnd* preview :
         {&Page().PositionPreview(), &Page().OpacityPreview()}) {
        EXPECT_EQ(preview->GetImagePath(), chosen);
        EXPECT_FALSE(preview->GetImage().IsNull());
    }
    test::AnswerNextFileDialog({Utf8ToWide(shortcut)});
    Click(Page().BrowseButton());
    EXPECT_EQ(TextOf(Page().PathEdit()), chosen) << "a shortcut changes nothing";
    EXPECT_EQ(Page().OpacityPreview().GetImagePath(), chosen);
    // An empty answer stands for a user who cancels the file dialog.
    test::AnswerNextFileDialog({});
    Click(Page().BrowseButton());
    EXPECT_EQ(TextOf(Page().PathEdit()), chosen) << "a cancelled dialog changes nothing";

    // Typed by hand: the previews stay, the text is stored on OK.
    Page().PathEdit().SetWindowText(L"/typed/by/hand.png");
    // Typing changes the edit field alone. The previews follow a choice made through the browse
    // button, so here the field and the previews differ.
    EXPECT_EQ(Page().PositionPreview().GetImagePath(), chosen);
    // StoreValues takes the path from the edit field, not from the previews, and stores it even
    // though no picture was loaded from it.
    Page().StoreValues();
    EXPECT_EQ(Group().path, CString(L"/typed/by/hand.png"));
}

TEST_F(WatermarkPageTest, TheFileFilterNamesTheFormatsInTheFrameworksForm) {
    EXPECT_EQ(CWatermarkOptionDlg::FileFilter(),
              CString(L"Supported Watermark Formats (*.png;*.jpeg;*.jpg;*.bmp;*.gif)|"
                      L"*.png;*.jpeg;*.jpg;*.bmp;*.gif|"));
}

TEST_F(WatermarkPageTest, ResetShowsTheDemoPictureTheCentreAndFullOpacity) {
    const std::string picture = Picture("mine.bmp");
    // All four values differ from the defaults, so each check after the reset needs a real change
    // to pass.
    SetGroup({1, CString(Utf8ToWide(picture).c_str()), 6, 30});
    COptionDlg modal;
    std::vector<int> checked;
    CString label, positionPath, opacityPath, text;
    // These start at values the reset must not produce, as does editEnabled below, so a callback
    // that stops early cannot pass unnoticed.
    int slider = -1, opacity = -1;
    bool editEnabled = true;
    RunModal(modal, [&] {
        CWatermarkOptionDlg& page = modal.WatermarkPage();
        EXPECT_EQ(Checked(page), std::vector<int>{6});
        EXPECT_EQ(TextOf(page.OpacityLabel()), CString(L"30%"));
        Click(modal.ResetButton());
        // The results are collected before Cancel ends the dialog; they show what the reset did to
        // the controls, not what was stored.
        checked = Checked(page);
        label = TextOf(page.OpacityLabel());
        positionPath = page.PositionPreview().GetImagePath();
        opacityPath = page.OpacityPreview().GetImagePath();
        text = TextOf(page.PathEdit());
        slider = page.OpacitySlider().GetPos();
        opacity = page.OpacityPreview().m_opacity;
        editEnabled = page.PathEdit().IsWindowEnabled() != FALSE;
        Click(modal.CancelButton());
    });
    const CString demo = CWatermarkOptions::GetDemoPicturePath();
    EXPECT_EQ(checked, std::vector<int>{4});
    EXPECT_EQ(label, CString(L"100%"));
    EXPECT_EQ(slider, 100);
    EXPECT_EQ(opacity, 100);
    EXPECT_EQ(positionPath, demo);
    EXPECT_EQ(opacityPath, demo);
    EXPECT_EQ(text, demo);
    // Resetting turns the switch off, and the path field is disabled along with it.
    EXPECT_FALSE(editEnabled);
}

TEST_F(WatermarkPageTest, EnterTogglesTheSwitchAndOpensTheFileDialogAndNeverCloses) {
    const std::string picture = Picture("enter.bmp");
    COptionDlg modal;
    bool on = false, open = false;
    CString path;
    RunModal(modal, [&] {
        modal.ShowPage(COptionDlg::kPageWatermark);
        CWatermarkOptionDlg& page = modal.WatermarkPage();
        // Enter goes to the focused control, so focus has to be set before each key press. If the
        // dialog took the key as its default button, it would close instead.
        page.EnableCheck().SetFocus();
        Key(VK_RETURN);
        on = page.EnableCheck().IsChecked() && page.BrowseButton().IsWindowEnabled();
        test::AnswerNextFileDialog({Utf8ToWide(picture)});
        page.BrowseButton().SetFocus();
        Key(VK_RETURN);
        path = TextOf(page.PathEdit());
        // ContinueModal turns false once the modal loop is asked to end, so true here means that
        // neither Enter closed the dialog.
        open = modal.ContinueModal() != FALSE;
        // This ends the dialog; without it RunModal would have nothing left to make it return.
        Key(VK_ESCAPE);
    });
    EXPECT_TRUE(on);
    EXPECT_EQ(path, CString(Utf8ToWide(picture).c_str()));
    EXPECT_TRUE(open);
    EXPECT_EQ(Group().enabled, 0) << "Escape cancelled the dialog";
}

TEST_F(WatermarkPageTest, AStoredPositionOffTheGridChecksNoButtonAndStoresTopLeft) {
    // The grid has positions 0 to 8, so 12 matches no button.
    SetGroup({1, L"", 12, 100});
    COptionDlg modal;
    // The initial -1 keeps the list from being empty by accident: it is empty at the end only if
    // the callback replaced it.
    std::vector<int> checked{-1};
    int previewed = -1;
    RunModal(modal, [&] {
        checked = Checked(modal.WatermarkPage());
        previewed = modal.WatermarkPage().PositionPreview().m_position;
        Click(modal.OkButton());
    });
    EXPECT_TRUE(checked.empty());
    // The preview falls back to 0, the top left, and OK stores that 0 in place of the 12, although
    // no button was checked.
    EXPECT_EQ(previewed, 0);
    EXPECT_EQ(Group().position, 0);
}

} // namespace
