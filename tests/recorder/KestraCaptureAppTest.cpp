/*
 * Runs the recorder's application object through start-up and exit without its panel, and checks
 * what it prepares, reports and saves. InitInstance sets up the theme and language paths, options,
 * drive list, notices client and a receiver window for later starts; ExitInstance writes the
 * options and takes these down again. Apart from the error report test, the tests call the two as
 * a pair. Message boxes are answered from a queue that has to be filled before the box appears.
 * The screen resolution and that queue are shared by the whole process, so the fixture resets
 * them.
 */
#include "controls/DpiScale.h"
#include "notices/HeraldClient.h"
#include "notices/HeraldValues.h"
#include "notices/Storage.h"
#include "platform/mfc/InstanceWindow.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/win/Paths.h"
#include "recorder/InstanceActivation.h"
#include "recorder/Options.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/recorder/RecorderFixture.h"

#include <fstream>

using namespace recorder;

namespace {

// The recorder's settings object, not the editor's.
using COptions = recorder::COptions;

class KestraCaptureAppTest : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        // 96 DPI is the unscaled case; the theme folder "100" expected by the start-up test
        // depends on it.
        CDpiScale::SetScreenDpi(96, 96);
    }
    void TearDown() override {
        rf::mfc::test::ClearAnswers();
        CDpiScale::SetScreenDpi(96, 96);
        RecorderTest::TearDown();
    }
    // Looks for a start-up step in the application's trace; the text has to match a whole entry.
    static bool Ran(const CKestraCaptureApp& app, const std::string& step) {
        const auto& trace = app.GetStepTrace();
        return std::find(trace.begin(), trace.end(), step) != trace.end();
    }
};

TEST_F(KestraCaptureAppTest, TheThemeScaleFollowsTheSteppedScreenResolution) {
    // Each pair is a resolution and the theme scale expected for it. The scale steps up at 120,
    // 144 and 192 and otherwise rounds down, so 143 still gives 125 and 191 still gives 150; 240
    // stays at 200.
    const int cases[][2] = {{96, 100},  {119, 100}, {120, 125}, {143, 125},
                            {144, 150}, {191, 150}, {192, 200}, {240, 200}};
    for (const auto& c : cases) {
        // The resolution is set before InitInstance, which picks the theme folder from it, so
        // every pair needs a new application.
        CDpiScale::SetScreenDpi(c[0], c[0]);
        CKestraCaptureApp app(WithoutPanel());
        app.InitInstance();
        EXPECT_TRUE(
            app.GetThemeFolder().view().ends_with(L"/theme/Dark/" + std::to_wstring(c[1]) + L"/"))
            << c[0];
        app.ExitInstance();
    }
}

TEST_F(KestraCaptureAppTest, StartUpPreparesWhatTheRecordersWindowsReachAndExitSavesIt) {
    CKestraCaptureApp app(WithoutPanel());
    EXPECT_EQ(app.GetAppName(), L"Kestra Reelforge 4");
    // In MFC a FALSE result makes the framework leave without entering its message loop, so here
    // it does not mean that start-up failed.
    EXPECT_FALSE(app.InitInstance()) << "the framework runs no message loop of its own";
    const CString program(GetProgramFolder());
    EXPECT_EQ(app.GetThemeFolder(), program + L"/theme/Dark/100/");
    EXPECT_EQ(app.GetLanguageFile(), program + L"/Languages/reelcapture.ini");
    EXPECT_EQ(app.GetRegistryKey(), L"Software\\Qor Systems\\Kestra Reelforge\\40\\Reelcapture");
    ASSERT_NE(app.GetOptions(), nullptr);
    ASSERT_NE(app.GetDriveList(), nullptr);
    EXPECT_FALSE(app.GetDriveList()->empty());
    EXPECT_TRUE(Ran(app, "notices client"));
    EXPECT_NE(QorID::HeraldClient::GetHerald(), nullptr);
    EXPECT_TRUE(Ran(app, "main window: left out"));
    EXPECT_EQ(app.GetComboArrowImage().bitmap, nullptr) << "empty until the panel fills it";
    // The handle is a made-up marker that the test only compares. The size packs two 32-bit halves
    // into one number, 18 in the upper and 36 in the lower.
    SkinImage close{reinterpret_cast<HBITMAP>(0x10), (ULONGLONG{18} << 32) | 36, 2, 1};
    app.SetSkinImage(SkinImageSlot::DialogClose, close);
    EXPECT_EQ(app.GetDialogCloseImage().bitmap, close.bitmap);
    EXPECT_EQ(app.GetDialogCloseImage().size, close.size);
    // Filling one slot must not affect another.
    EXPECT_EQ(app.GetAboutBannerImage().bitmap, nullptr);
    LOGFONTW large{}, normal{};
    app.GetLargeFont().GetLogFont(&large);
    app.GetNormalFont().GetLogFont(&normal);
    // A positive lfHeight asks GDI for a cell height, while a negative one would ask for a
    // character height, so the sign matters.
    EXPECT_EQ(large.lfHeight, 27);
    EXPECT_EQ(large.lfWidth, 10);
    EXPECT_EQ(normal.lfHeight, 14);
    EXPECT_EQ(normal.lfWeight, 400);
    // The change is made in memory only. The registry is still empty before the exit, and the 0
    // appears there afterwards.
    WithGroup<CGeneralOptions>(*app.GetOptions(), &COptions::GetGeneralOptions,
                               [](auto& g) { g.SetPrompt(0); });
    EXPECT_TRUE(Values().empty()) << "nothing is written before the exit";
    app.ExitInstance();
    EXPECT_EQ(app.GetOptions(), nullptr);
    EXPECT_EQ(QorID::HeraldClient::GetHerald(), nullptr);
    std::uint64_t lastRun = 0;
    // The path is the recorder's own registry key without its last part, Reelcapture, which is the
    // editor's key.
    EXPECT_TRUE(QorID::RegStorage().GetQword(
        HKEY_CURRENT_USER, HeraldKeyOf(L"Software\\Qor Systems\\Kestra Reelforge\\40"),
        kHeraldValueLastRunTime, lastRun, KEY_READ))
        << "the recorder runs under the editor's identity";
    EXPECT_NE(lastRun, 0u);
    EXPECT_EQ(StoredDword(L"ScreenCapturePrompt"), 0u);
    // No folder was stored beforehand, so start-up picked one on the fixed disk and created it;
    // the exit then saved that choice.
    EXPECT_EQ(StoredText(L"ScreenCaptureTempFolder"),
              Utf8ToWide(mounts.Disk() + PrivateTempName()));
    EXPECT_TRUE(std::filesystem::is_directory(mounts.Disk() + PrivateTempName()));
}

TEST_F(KestraCaptureAppTest, ATemporaryFolderThatCannotBeMadeWarnsOnceAndStartUpGoesOn) {
    // A regular file stands where the parent folder would have to be, so creating "a-file/temp"
    // under it must fail.
    const std::string file = folder.File("a-file");
    std::ofstream(file) << "x";
    StoreText(L"ScreenCaptureTempFolder", Utf8ToWide(file + "/temp"));
    UseMounts({}); // no place for a default either
    rf::mfc::test::AnswerNextMessageBox(IDOK);
    CKestraCaptureApp app(WithoutPanel());
    app.InitInstance();
    const auto* box = rf::mfc::test::LastMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->caption, L"Warning");
    EXPECT_EQ(box->text, L"Your temporary storage folder can not be found. Please go to Tools | "
                         L"Options and select another folder.");
    // This step comes after the warning in start-up, so finding it shows that the missing folder
    // did not stop the rest.
    EXPECT_TRUE(Ran(app, "main window: left out"));
    app.ExitInstance();
}

TEST_F(KestraCaptureAppTest, ReportLastErrorShowsTheCallersTextTheCodeAndTheSystemsText) {
    CKestraCaptureApp app(WithoutPanel());
    rf::mfc::test::AnswerNextMessageBox(IDOK);
    // The error code is set last, directly before the call, because any API call in between could
    // replace it.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(app.ReportLastError(L"Failed"), ERROR_ACCESS_DENIED);
    const auto* box = rf::mfc::test::LastMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->caption, L"Error");
    // The low four bits hold the button set; the icon and other flags lie above them and are left
    // open here.
    EXPECT_EQ(box->type & 0xF, static_cast<UINT>(MB_OK));
    EXPECT_TRUE(box->text.starts_with(L"Failed with error 5: Access is denied."))
        << WideToUtf8(box->text);
}

TEST_F(KestraCaptureAppTest, TheDriveTestWarnsForRemovableAndNetworkFoldersOnly) {
    CKestraCaptureApp app(WithoutPanel());
    app.InitInstance();
    // An empty path names no drive and counts as not external.
    EXPECT_FALSE(app.IsExternalDrive(L""));
    EXPECT_FALSE(app.IsExternalDrive(CString(Utf8ToWide(mounts.Disk() + "/out"))));
    EXPECT_TRUE(app.IsExternalDrive(CString(Utf8ToWide(mounts.Stick() + "/out"))));
    EXPECT_TRUE(app.IsExternalDrive(CString(Utf8ToWide(mounts.Net()))));
    app.ExitInstance();
}

TEST_F(KestraCaptureAppTest, TheFirstRecorderRaisesItsPanelForASecondStart) {
    CKestraCaptureApp app(WithoutPanel());
    app.InitInstance();
    // The receiver is looked up by its class name, since a second start shares no pointers with
    // the first.
    const HWND receiver = FindWindowW(kRecorderWindowClassName, nullptr);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(SendMessage(receiver, WM_RC_ACTIVATE_INSTANCE, 0, 0), 0) << "no panel yet";
    RecordingWnd panel;
    ASSERT_TRUE(panel.CreatePopup(RECT{10, 10, 200, 100}));
    panel.ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(panel.IsIconic());
    // The receiver raises whatever m_pMainWnd points to, so a plain test window can stand for the
    // panel. The reply changes from 0 to 1 once there is a window to restore.
    app.m_pMainWnd = &panel;
    EXPECT_EQ(SendMessage(receiver, WM_RC_ACTIVATE_INSTANCE, 0, 0), 1);
    EXPECT_FALSE(panel.IsIconic());
    // The panel is a local object, so the application has to forget it before it is destroyed and
    // before ExitInstance runs.
    app.m_pMainWnd = nullptr;
    panel.DestroyWindow();
    app.ExitInstance();
    // The receiver has to be gone after the exit, or a later start would find it and take the
    // recorder to be still running.
    EXPECT_EQ(FindWindowW(kRecorderWindowClassName, nullptr), nullptr);
}

} // namespace
