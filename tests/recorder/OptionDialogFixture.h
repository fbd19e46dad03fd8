// The Options dialog over the application of RecorderDialogTest, with both folders on the
// fixture's fixed disk (so that no network question comes unless a test asks for one), and
// helpers that act on its pages as the user does.
#pragma once

#include "platform/mfc/Image.h"
#include "recorder/GeneralOptions.h"
#include "recorder/HotkeyOptions.h"
#include "recorder/InputOptions.h"
#include "recorder/OptionDlg.h"
#include "tests/recorder/RecorderDialogFixture.h"

#include <array>
#include <filesystem>
#include <functional>

class OptionDialogTest : public RecorderDialogTest {
protected:
    void BeforeStart() override {
        std::filesystem::create_directories(Output());
        std::filesystem::create_directories(Temp());
        StoreText(L"ScreenCaptureOutputFolder", Utf8ToWide(Output()));
        StoreText(L"ScreenCaptureTempFolder", Utf8ToWide(Temp()));
    }
    void SetUp() override {
        RecorderDialogTest::SetUp();
        app->GetOptions()->WaitForEncoderWorker();
        LendOverlayPictures();
    }
    // The theme folder of the build and the pictures the panel lends the overlay pages: the
    // position buttons and the three slider parts, premultiplied as the panel loads them.
    void LendOverlayPictures() {
        app->SetThemeFolder(CString(RF_TEST_THEME_DIR) + L"/Dark/100/");
        const struct {
            SkinImageSlot slot;
            const wchar_t* file;
            int states;
        } pictures[] = {
            {SkinImageSlot::PositionButton, L"Watermark_Position.png", 4},
            {SkinImageSlot::SliderLeft, L"Screen Capture/Screen_Capture_Watermark_Slider_Left.png",
             1},
            {SkinImageSlot::SliderRight,
             L"Screen Capture/Screen_Capture_Watermark_Slider_Right.png", 1},
            {SkinImageSlot::SliderHead, L"Screen Capture/Screen_Capture_Watermark_Slider_Head.png",
             1},
        };
        for (size_t i = 0; i < std::size(pictures); ++i) {
            CImage& image = lentPictures[i];
            image.Destroy();
            ASSERT_TRUE(SUCCEEDED(image.Load(app->GetThemeFolder() + pictures[i].file)));
            CUITheme::PremultiplyAlpha(image);
            app->SetSkinImage(pictures[i].slot, SkinImage{static_cast<HBITMAP>(image),
                                                          (ULONGLONG(image.GetHeight()) << 32) |
                                                              ULONGLONG(image.GetWidth()),
                                                          pictures[i].states, 1});
        }
    }
    void TearDown() override {
        if (dialog && dialog->GetSafeHwnd())
            dialog->DestroyWindow();
        dialog.reset();
        RecorderDialogTest::TearDown();
    }

    // The profile files as the build ships them beside the program.
    static CString ShippedProfiles() { return CString(RF_TEST_PROGRAM_DIR "/Profiles"); }
    std::string Output() const { return mounts.Disk() + "/videos"; }
    std::string Temp() const { return mounts.Disk() + "/scratch"; }

    // The dialog made modeless, so that a test can drive it between its own steps.
    void Open() {
        dialog = std::make_unique<recorder::COptionDlg>();
        dialog->UseApplicationCloseImage();
        dialog->InputPage().SetProfileFolder(ShippedProfiles());
        ASSERT_TRUE(dialog->Create(recorder::COptionDlg::IDD, nullptr));
        dialog->ShowWindow(SW_SHOW);
        rf::mfc::test::PumpMessages();
    }
    // A modal run: the script acts inside the dialog, which must then have ended.
    INT_PTR RunModal(recorder::COptionDlg& modal, std::function<void()> script) {
        modal.UseApplicationCloseImage();
        modal.InputPage().SetProfileFolder(ShippedProfiles());
        Answer([script](HWND) { script(); });
        return modal.DoModal();
    }
    // A choice in a list as the user makes it: the selection, then the list's notification.
    static void Choose(CComboBox& list, int index) {
        list.SetCurSel(index);
        list.GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(list.GetDlgCtrlID(), CBN_SELCHANGE),
                                      reinterpret_cast<LPARAM>(list.GetSafeHwnd()));
        rf::mfc::test::PumpMessages();
    }
    static int IndexOfKey(const wchar_t* key) {
        const std::vector<CString> keys = recorder::CHotkeyDlg::KeyList();
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key)
                return static_cast<int>(i);
        return -1;
    }
    void StoreHotkeys(int startCtrl, const wchar_t* startKey, int saveCtrl,
                      const wchar_t* saveKey) {
        With<recorder::CHotkeyOptions>(&recorder::COptions::GetHotkeyOptions,
                                       [&](recorder::CHotkeyOptions& g) {
                                           g.SetStartCtrl(startCtrl);
                                           g.SetStartKey(startKey);
                                           g.SetSaveCtrl(saveCtrl);
                                           g.SetSaveKey(saveKey);
                                       });
    }
    CString StoredStartKey() {
        CString key;
        With<recorder::CHotkeyOptions>(&recorder::COptions::GetHotkeyOptions,
                                       [&](recorder::CHotkeyOptions& g) { key = g.GetStartKey(); });
        return key;
    }
    int StoredFrameRate() {
        int choice = -1;
        With<recorder::CInputOptions>(
            &recorder::COptions::GetInputOptions,
            [&](recorder::CInputOptions& g) { choice = g.GetVideoFrameRateSel(); });
        return choice;
    }
    int StoredScreensaver() {
        int value = -1;
        With<recorder::CGeneralOptions>(
            &recorder::COptions::GetGeneralOptions,
            [&](recorder::CGeneralOptions& g) { value = g.GetScreensaver(); });
        return value;
    }

    std::unique_ptr<recorder::COptionDlg> dialog;
    std::array<CImage, 4> lentPictures;
};
