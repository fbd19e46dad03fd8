// The Options dialog over the application of RecorderDialogTest, with both folders on the
// fixture's fixed disk (so that no network question comes unless a test asks for one), and
// helpers that act on its pages as the user does.
#pragma once

#include "recorder/GeneralOptions.h"
#include "recorder/HotkeyOptions.h"
#include "recorder/InputOptions.h"
#include "recorder/OptionDlg.h"
#include "tests/recorder/RecorderDialogFixture.h"

#include <filesystem>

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
};
