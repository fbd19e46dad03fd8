/*
 * Drives the recorder's main panel with window messages and checks the controls, the stored
 * options and the region frame that result. Monitors and capture sources come from test lists, so
 * the expected rows and rectangles can be worked out by hand. PanelTest runs the whole dialog
 * fixture set-up before the test body, while StoredPanelTest holds the application start back so
 * that a test can fill the registry first. The order is therefore stored values and monitors, then
 * Start where it applies, then Open. After Open, helpers imitate typing, spinning and choosing by
 * sending the panel the notifications that a user's action would cause.
 */
#include "recorder/QorSCDlg.h"

#include "notices/HeraldClient.h"
#include "notices/HeraldValues.h"
#include "notices/Storage.h"
#include "platform/dsound/DirectSoundCapture.h"
#include "platform/mfc/HotKey.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/RangeControls.h"
#include "recorder/AnnotationOptions.h"
#include "recorder/CaptionPromptDlg.h"
#include "recorder/GeneralOptions.h"
#include "recorder/HotkeyOptions.h"
#include "recorder/OptionDlg.h"
#include "recorder/RecordOptions.h"
#include "shell/ProductName.h"
#include "tests/library/PrivateSoundServer.h"
#include "tests/recorder/RecorderDialogFixture.h"
#include "tests/recorder/RectPrinter.h"

#include <filesystem>
#include <fstream>

using namespace recorder;

namespace {

class PanelTest : public RecorderDialogTest {
protected:
    void SetUp() override {
        // Monitors and the source lister are in place before the base set-up runs, so nothing it
        // does can see the real screens or sound devices.
        SetTestMonitors({Monitor(0, 0, 1920, 1080, true)});
        // The lister copies the member each time it is called, so a test may refill or clear the
        // list between two panels.
        SetCaptureSourceLister([this] { return std::optional(sources); });
        RecorderDialogTest::SetUp();
    }
    void TearDown() override {
        // A test may already have destroyed the window or dropped the panel, so both are checked.
        // The window goes before the object, and both go before the base fixture takes down what
        // they use.
        if (panel && panel->GetSafeHwnd())
            panel->DestroyWindow();
        panel.reset();
        RecorderDialogTest::TearDown();
        // The lister holds a pointer to this fixture and must not outlive it.
        SetCaptureSourceLister(nullptr);
        SetTestMonitors({});
    }
    // Creates and shows the panel under test. The theme folder is chosen before the dialog is
    // created, and the pump at the end lets posted messages finish before the test looks at the
    // result.
    void Open() {
        app->SetThemeFolder(CString(RF_TEST_THEME_DIR) + L"/Dark/100/");
        panel = std::make_unique<CQorSCDlg>();
        ASSERT_TRUE(panel->Create(CQorSCDlg::IDD, nullptr));
        panel->ShowWindow(SW_SHOW);
        rf::mfc::test::PumpMessages();
    }
    template <typename Use>
    void Record(Use&& use) {
        With<CRecordOptions>(&COptions::GetRecordOptions, use);
    }
    // Returns the kinds in row order, so that one comparison checks both which rows exist and
    // their sequence.
    std::vector<int> RowKinds() const {
        std::vector<int> kinds;
        for (const RegionChoice& r : panel->RegionChoices())
            kinds.push_back(r.kind);
        return kinds;
    }
    CString ComboText(CRFComboBox& combo, int row) {
        CString text;
        combo.GetLBText(row, text);
        return text;
    }
    // Setting the text alone does not commit a size. The edit loses focus first, then the panel
    // gets the EN_KILLFOCUS notification on which it reads the number.
    void TypeWidth(int value) {
        CString text;
        text.Format(L"%d", value);
        panel->WidthEdit().SetWindowText(text);
        panel->WidthEdit().SendMessage(WM_KILLFOCUS, 0, 0);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(kIdWidthEdit, EN_KILLFOCUS),
                           reinterpret_cast<LPARAM>(panel->WidthEdit().m_hWnd));
    }
    // Sends the notification an up-down control gives before it moves. The delta is the proposed
    // change, so 1 takes a width of 1919 to 1920 and -1 takes a height of 41 to 40.
    void Spin(UINT id, int delta) {
        NMUPDOWN step{};
        step.hdr.idFrom = id;
        step.hdr.code = UDN_DELTAPOS;
        step.hdr.hwndFrom = panel->GetDlgItem(id)->m_hWnd;
        step.iDelta = delta;
        panel->SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&step));
    }
    void Choose(int row) {
        // SetCurSel does not notify the parent, so CBN_SELCHANGE has to be sent by hand for the
        // panel to react.
        panel->RegionChoiceCombo().SetCurSel(row);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(kIdRegionChoice, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(panel->RegionChoiceCombo().m_hWnd));
    }
    // A custom region stored before start-up.
    void StoreRegion(int x, int y, int w, int h) {
        // The region only counts as custom with the full-screen flag off and row 1 selected, so
        // both are written along with the position and size.
        StoreDword(L"ScreenCaptureIsFullScreen", 0);
        StoreDword(L"ScreenCaptureDimensionSel", 1);
        StoreDword(L"ScreenCaptureLastSrcX", static_cast<DWORD>(x));
        StoreDword(L"ScreenCaptureLastSrcY", static_cast<DWORD>(y));
        StoreDword(L"ScreenCaptureLastRecordWidth", static_cast<DWORD>(w));
        StoreDword(L"ScreenCaptureLastRecordHeight", static_cast<DWORD>(h));
    }

    // What the lister reports; while it is empty the panel finds no microphone.
    std::vector<CaptureSourceInfo> sources;
    std::unique_ptr<CQorSCDlg> panel;
};

// Start-up from a registry the test fills before the application reads it.
class StoredPanelTest : public PanelTest {
protected:
    void SetUp() override {
        SetTestMonitors({Monitor(0, 0, 1920, 1080, true)});
        // Calls the deeper base on purpose, passing over PanelTest and the dialog fixture, because
        // the application must not start yet. The clock, answers and scale are therefore set here.
        // TearDown is still the one inherited from PanelTest.
        RecorderTest::SetUp();
        SetCaptureSourceLister([this] { return std::optional(sources); });
        rf::mfc::test::UseManualClock(true);
        rf::mfc::test::ClearAnswers();
        UseScale(96);
    }
    // Call it after the last stored value and before Open; values stored later miss the start-up
    // read.
    void Start() { StartApplication(); }
};

} // namespace

TEST_F(PanelTest, RegionRowsFollowThePrimaryScreen) {
    SetTestMonitors({Monitor(0, 0, 1280, 1024, true)});
    Open();
    // The list depends on the screen. 1280 pixels are too few for the 1440X900 row, so 1280X720
    // stands at row 2 here, while on a 1920 x 1080 screen it is row 3. A row number therefore does
    // not identify a preset.
    EXPECT_EQ(RowKinds(), (std::vector<int>{1, 7, 3, 4, 5, 6}));
    ASSERT_EQ(panel->RegionChoiceCombo().GetCount(), 6);
    EXPECT_EQ(ComboText(panel->RegionChoiceCombo(), 0), CString(L"Full Screen"));
    EXPECT_EQ(ComboText(panel->RegionChoiceCombo(), 2), CString(L"1280X720 - Wide Screen"));
    EXPECT_EQ(panel->RegionChoiceCombo().GetCurSel(), 0);
}

TEST_F(PanelTest, APendingUpdateLeavesThePanelOpen) {
    // What an answered notice leaves: the newer build published for the product.
    ASSERT_NE(QorID::HeraldClient::GetHerald(), nullptr) << "the notices client runs";
    for (const auto& [name, text] :
         {std::pair<const wchar_t*, std::wstring>{kHeraldValueUpdateVersion,
                                                  std::to_wstring(kBuildNumber + 1)},
          {kHeraldValueUpdateAddress, L"https://download.service.test/rf"}})
        ASSERT_TRUE(QorID::RegStorage().SetString(
            HKEY_CURRENT_USER, HeraldKeyOf(kProductRegistryKey), name, text, KEY_ALL_ACCESS));
    // Without this precondition the test would also pass when no update was pending at all.
    ASSERT_TRUE(QorID::HeraldClient::GetStub()->IsMandatoryUpdatePending());
    bool asked = false;
    // If a dialog did appear, this answer would record it and cancel it, so the test would fail
    // instead of waiting in a modal loop.
    rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
        asked = true;
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    Open();
    rf::mfc::test::PumpMessages();
    EXPECT_FALSE(asked) << "no dialog before the panel";
    EXPECT_TRUE(panel->IsWindowVisible()) << "the recorder goes on";
    // The answer was never used and refers to a local variable, so it is dropped before that
    // variable goes out of scope.
    rf::mfc::test::ClearAnswers();
}

TEST_F(PanelTest, ThePanelIsLaidOutAtItsSizeAndLendsItsPictures) {
    Open();
    CRect client;
    panel->GetClientRect(&client);
    // The window is 691 wide with its frame; only the height gets the frame's extra.
    EXPECT_EQ(client.Width(), 691 - panel->ExtraWidth());
    EXPECT_EQ(client.Height(), 410);
    CRect record;
    panel->GetDlgItem(kIdRecord)->GetWindowRect(&record);
    // GetWindowRect gives screen coordinates; the expected rectangle is relative to the panel's
    // client area.
    panel->ScreenToClient(&record);
    EXPECT_EQ(record, CRect(621, 23, 671, 73));
    EXPECT_TRUE(panel->GetDlgItem(kIdRecord)->IsWindowVisible());
    // An idle, expanded panel offers Record and Collapse; their counterparts Pause and Expand stay
    // hidden.
    EXPECT_FALSE(panel->GetDlgItem(kIdPause)->IsWindowVisible());
    EXPECT_FALSE(panel->GetDlgItem(kIdExpand)->IsWindowVisible());
    EXPECT_TRUE(panel->GetDlgItem(kIdCollapse)->IsWindowVisible());
    EXPECT_EQ(panel->ElapsedTime().GetText(), CString(L"00:00:00"));
    EXPECT_NE(panel->BackgroundBitmap().bitmap, nullptr);
    // The background is as wide as the whole window, not as the narrower client area checked
    // above.
    EXPECT_EQ(panel->BackgroundBitmap().width, 691);
    EXPECT_NE(app->GetDialogCloseImage().bitmap, nullptr);
    EXPECT_NE(app->GetAboutBannerImage().bitmap, nullptr);
    EXPECT_EQ(ComboText(panel->WebcamCombo(), 0), CString(L"No webcam detected"));
    // The window must carry the very menu the panel owns, since other tests change and read that
    // object and expect to see the window's menu.
    EXPECT_EQ(panel->GetMenu()->GetSafeHmenu(), panel->Menu().GetSafeHmenu());
    CString title;
    panel->GetWindowText(title);
    EXPECT_EQ(title, CString(L"Kestra Reelcapture 4"));
    panel->DestroyWindow();
    panel.reset();
    // The same picture was present above, so an empty one here shows that the end of the panel
    // withdrew it from the application.
    EXPECT_EQ(app->GetDialogCloseImage().bitmap, nullptr) << "lent pictures end with the panel";
}

TEST_F(StoredPanelTest, AStoredRegionLargerThanTheScreenStartsOverAtFullScreen) {
    SetTestMonitors({Monitor(0, 0, 1366, 768, true)});
    // 1920 x 1080 cannot fit on 1366 x 768. The stored flag says "not full screen", so the 1 read
    // back below shows that the options themselves were rewritten, not just the display.
    StoreRegion(0, 0, 1920, 1080);
    Start();
    Open();
    Record([](CRecordOptions& r) {
        EXPECT_EQ(r.GetIsFullScreen(), 1);
        EXPECT_EQ(r.GetLastSrcX(), 0);
        EXPECT_EQ(r.GetLastRecordWidth(), 1366);
        EXPECT_EQ(r.GetLastRecordHeight(), 768);
    });
    EXPECT_EQ(panel->RegionChoiceCombo().GetCurSel(), 0);
    EXPECT_EQ(panel->GetRegionWidth(), 1366);
}

TEST_F(StoredPanelTest, AStoredRowTheListLacksSelectsFullScreen) {
    SetTestMonitors({Monitor(0, 0, 800, 600, true)});
    StoreRegion(10, 10, 300, 200);
    // An 800 x 600 screen leaves three rows, 0 to 2, so a stored row 5 points past the end of the
    // list. The option falls back to 0, while the stored 300 x 200 region is kept.
    StoreDword(L"ScreenCaptureDimensionSel", 5);
    Start();
    Open();
    EXPECT_EQ(panel->RegionChoiceCombo().GetCount(), 3);
    Record([](CRecordOptions& r) { EXPECT_EQ(r.GetDimensionSel(), 0); });
    // The frame's first size report then picks the row of its size.
    EXPECT_EQ(panel->RegionChoiceCombo().GetCurSel(), 1);
}

TEST_F(StoredPanelTest, WithOneMonitorThePanelGoesBelowTheFrameItWouldCover) {
    StoreRegion(500, 100, 1000, 400);
    Start();
    Open();
    CRect window;
    panel->GetWindowRect(&window);
    // The frame covers y 100 to 500, so the panel starts one pixel below it at 501. The right
    // edges line up at 500 + 1000 = 1500.
    EXPECT_EQ(window.top, 501);
    EXPECT_EQ(window.right, 1500);
    EXPECT_EQ(window.Height(), 410 + panel->ExtraHeight());
}

TEST_F(StoredPanelTest, WithTwoMonitorsThePanelIsCentredOnTheOtherOne) {
    SetTestMonitors({Monitor(0, 0, 1920, 1080, true), Monitor(1920, 0, 1280, 1024, false)});
    StoreRegion(500, 100, 1000, 400);
    Start();
    Open();
    CRect window;
    panel->GetWindowRect(&window);
    // The frame lies on the first monitor, so the panel takes the second, which starts at x 1920.
    // 1280 - 691 leaves 589, half of it rounds down to 294, and the left edge is 2214.
    EXPECT_EQ(window.left, 1920 + (1280 - 691) / 2);
    EXPECT_EQ(window.top, (1024 - (410 + panel->ExtraHeight())) / 2);
    ASSERT_EQ(CQorSCDlg::MonitorList().size(), 2u);
    EXPECT_EQ(CQorSCDlg::PrimaryMonitorRect(), CRect(0, 0, 1920, 1080));
}

TEST_F(StoredPanelTest, MenuTextsComeFromTheLanguageFile) {
    Start();
    const std::string ini = folder.File("reelcapture.ini");
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the application is told to read it.
    std::ofstream(ini) << "[KestraCapture]\nIDS_MENU_CAPTURE=Aufnahme\n"
                          "IDS_TYPE_FULL_SCREEN=Ganzer Bildschirm\n"
                          "[Menu]\nIDS_ADD_CAPTION=Untertitel\nIDS_ANNOTATION=Notizen\n";
    // The language file is set before Open so that the menu and the region rows are already built
    // with its texts.
    app->SetLanguageFile(CString(ini.c_str()));
    Open();
    CString text;
    panel->Menu().GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, CString(L"Aufnahme"));
    panel->Menu().GetMenuString(1, text, MF_BYPOSITION);
    // The file has no entry for this title, so the built-in English text stays. The About item
    // below falls back in the same way.
    EXPECT_EQ(text, CString(L"Tools"));
    panel->Menu().GetMenuString(kCmdCaption, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString(L"Untertitel"));
    panel->Menu().GetSubMenu(1)->GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, CString(L"Notizen"));
    // Renaming an item that opens a submenu must not turn it into a plain command, or the
    // annotation toggles would be out of reach.
    ASSERT_NE(panel->Menu().GetSubMenu(1)->GetSubMenu(0), nullptr) << "the submenu stays";
    panel->Menu().GetMenuString(kCmdAbout, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString(L"About Kestra Reelcapture 4"));
    EXPECT_EQ(ComboText(panel->RegionChoiceCombo(), 0), CString(L"Ganzer Bildschirm"));
}

TEST_F(PanelTest, TheAnnotationTogglesFlipTheirFlagAndCheckTwiceBack) {
    Open();
    CMenu* annotation = panel->Menu().GetSubMenu(1)->GetSubMenu(0);
    ASSERT_NE(annotation, nullptr);
    const auto checked = [&](UINT position) {
        return (annotation->GetMenuState(position, MF_BYPOSITION) & MF_CHECKED) != 0;
    };
    // Starts at a value that is neither off nor on, so a read that never took place would show up
    // in the checks.
    int caption = -1;
    const auto read = [&] {
        With<CAnnotationOptions>(&COptions::GetAnnotationOptions,
                                 [&](CAnnotationOptions& a) { caption = a.GetCaptionAdd(); });
    };
    read();
    // The starting state is read rather than assumed. The test then follows one flip and one flip
    // back from wherever the option stood.
    const int first = caption;
    EXPECT_EQ(checked(1), first != 0);
    panel->SendMessage(WM_COMMAND, kCmdCaption, 0);
    // The option is read again after each command because the menu's check mark and the stored
    // flag are two separate records that must agree.
    read();
    EXPECT_EQ(caption, first ? 0 : 1);
    EXPECT_EQ(checked(1), caption != 0);
    panel->SendMessage(WM_COMMAND, kCmdCaption, 0);
    read();
    EXPECT_EQ(caption, first);
    EXPECT_EQ(checked(1), first != 0);
    panel->SendMessage(WM_COMMAND, kCmdTimeStamp, 0);
    EXPECT_NE(checked(0), false);
    panel->EnableSettingsMenus(FALSE);
    // Disabling reaches both levels: an item of the Tools menu and one inside its annotation
    // submenu.
    EXPECT_TRUE(panel->Menu().GetSubMenu(1)->GetMenuState(2, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_TRUE(annotation->GetMenuState(2, MF_BYPOSITION) & MF_DISABLED);
    panel->EnableSettingsMenus(TRUE);
    EXPECT_FALSE(annotation->GetMenuState(0, MF_BYPOSITION) & MF_GRAYED);
}

TEST_F(StoredPanelTest, MicrophoneRowsComeFromAPrivateSoundServer) {
    // Removes the test's list so that the panel asks the sound system itself, which here is the
    // private server started on the next line.
    SetCaptureSourceLister(nullptr);
    PrivateSoundServer server;
    if (!server.Answers())
        GTEST_SKIP() << "no PulseAudio server could be started";
    StoreDword(L"ScreenCaptureIsMicrophone", 1);
    Start();
    Open();
    CRFComboBox& combo = panel->MicrophoneCombo();
    ASSERT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(ComboText(combo, 0), CString(L"Studio_Mic"));
    EXPECT_EQ(ComboText(combo, 1), CString(L"Headset_Mic"));
    // Each row keeps the wave-in number of its device beside its name, because the number, not the
    // text, tells the devices apart.
    EXPECT_EQ(panel->WaveInNumbers(), (std::vector<int>{0, 1}));
    EXPECT_EQ(panel->AudioDeviceNames().size(), 2u);
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(panel->GetMicrophoneName(), CString(L"Studio_Mic"));
    EXPECT_EQ(panel->MicrophoneSwitch().GetState(), CRFSwitchButton::kStateOn);
    // The stored option is on and a microphone exists, so the switch and the panel's own flag both
    // come up on with the first device selected.
    EXPECT_EQ(panel->IsMicrophoneOn(), 1);
}

TEST_F(StoredPanelTest, ElevenMicrophonesEachGetTheirWaveInNumberInOrder) {
    // Twelve sources are listed, but the one at index 3 has its last field set and gets no row,
    // which leaves eleven.
    for (int i = 0; i < 12; ++i)
        sources.push_back({"mic." + std::to_string(i), "Mic " + std::to_string(i), i == 3});
    StoreDword(L"ScreenCaptureIsMicrophone", 1);
    Start();
    Open();
    CRFComboBox& combo = panel->MicrophoneCombo();
    ASSERT_EQ(combo.GetCount(), 11);
    // The source left out shifts the later ones up by one: row 3 shows Mic 4 and row 10 shows Mic
    // 11.
    EXPECT_EQ(ComboText(combo, 3), CString(L"Mic 4"));
    EXPECT_EQ(ComboText(combo, 10), CString(L"Mic 11"));
    ASSERT_EQ(panel->WaveInNumbers().size(), 11u);
    // Numbers count the rows that are kept, so the last one is 10, although its source stands at
    // index 11 in the list.
    EXPECT_EQ(panel->WaveInNumbers()[10], 10);
}

TEST_F(StoredPanelTest, MicrophonePlaceholders) {
    struct Case {
        int option;
        bool rows;
        int count;
        CString shown;
    };
    const Case cases[] = {
        {0, true, 2, L"No microphone selected"},
        {1, false, 1, L"No microphone detected"},
        {0, false, 1, L"No microphone detected"},
    };
    Start();
    for (const Case& c : cases) {
        sources.clear();
        if (c.rows)
            sources = {{"a", "Mic A", false}};
        // The option is written before Open because each round checks what a newly created panel
        // makes of it.
        Record([&](CRecordOptions& r) { r.SetIsMicrophone(c.option); });
        Open();
        CRFComboBox& combo = panel->MicrophoneCombo();
        EXPECT_EQ(combo.GetCount(), c.count) << c.option;
        EXPECT_EQ(ComboText(combo, combo.GetCurSel()), c.shown) << c.option;
        // Holds in the second case too: a stored 1 is turned back to 0 when there is no device to
        // record from.
        EXPECT_EQ(panel->GetMicrophoneOption(), 0);
        EXPECT_EQ(panel->MicrophoneSwitch().GetState(), CRFSwitchButton::kStateOff);
        // The old window has to be gone before the next round's Open puts a new dialog in the same
        // pointer.
        panel->DestroyWindow();
        panel.reset();
    }
}

TEST_F(PanelTest, TheTickShowsTheSessionTimeLessThePausesOnlyWhileRecording) {
    Open();
    double elapsed = 3600 + 5;
    // The panel calls this source on each tick while recording, so assigning the variable below is
    // enough to move the session time.
    panel->SetElapsedSecondsSource([&] { return elapsed; });
    panel->SendMessage(WM_RECORD_TICK, 0, 0);
    EXPECT_EQ(panel->ElapsedTime().GetText(), CString(L"00:00:00")) << "not recording";
    panel->SetRecordStateForTick(kRecording);
    struct Case {
        double elapsed, paused;
        CString shown;
    };
    const Case cases[] = {
        {3605, 5, L"01:00:00"},    {3604.9, 5, L"00:59:59"}, {15, 0, L"00:00:15"},
        {20.5, 5.25, L"00:00:15"}, {7322, 0, L"02:02:02"},
    };
    for (const Case& c : cases) {
        elapsed = c.elapsed;
        panel->SetPausedSeconds(c.paused);
        EXPECT_EQ(panel->SendMessage(WM_RECORD_TICK, 0, 0), 1);
        EXPECT_EQ(panel->ElapsedTime().GetText(), c.shown) << c.elapsed;
    }
}

TEST_F(PanelTest, FindPresetForSizeFollowsTheFramesMonitor) {
    Open();
    EXPECT_EQ(panel->FindPresetForSize(1280, 720), kRegion1280x720);
    // 1920 x 1080 is the size of the monitor set up by the fixture, so it means full screen. A
    // size that matches neither the monitor nor a preset is custom.
    EXPECT_EQ(panel->FindPresetForSize(1920, 1080), kRegionFullScreen);
    EXPECT_EQ(panel->FindPresetForSize(1000, 700), kRegionCustom);
}

TEST_F(StoredPanelTest, TypedSizesAreClampedAndAPresetSizeSelectsItsRow) {
    StoreRegion(100, 100, 400, 300);
    Start();
    Open();
    ASSERT_EQ(panel->RegionChoiceCombo().GetCurSel(), 1);
    EXPECT_TRUE(panel->WidthEdit().IsWindowEnabled());
    TypeWidth(5000);
    // The limit is the full screen width, not the room to the right of the frame's left edge,
    // which stood at x 100.
    EXPECT_EQ(panel->GetRegionWidth(), 1920);
    TypeWidth(1);
    EXPECT_EQ(panel->GetRegionWidth(), kRegionMinimumSize);
    // The height goes first. With the width still at its minimum no preset fits, so only the width
    // typed next completes 1280 x 720 and changes the row.
    panel->HeightEdit().SetWindowText(L"720");
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(kIdHeightEdit, EN_KILLFOCUS), 0);
    TypeWidth(1280);
    EXPECT_EQ(panel->RegionChoiceCombo().GetCurSel(), 3) << "the 1280X720 row";
    EXPECT_EQ(panel->RegionFrame().GetRect().Size(), CSize(1280, 720));
}

TEST_F(StoredPanelTest, WithTheLockATypedWidthKeepsTheShape) {
    StoreRegion(0, 0, 1600, 900);
    Start();
    Open();
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(kIdAspectLock, BN_CLICKED),
                       reinterpret_cast<LPARAM>(panel->AspectLockButton().m_hWnd));
    EXPECT_EQ(panel->IsAspectLocked(), 1);
    TypeWidth(1280);
    // 1600 x 900 has the shape 16:9, so a width of 1280 gives 1280 * 900 / 1600 = 720.
    EXPECT_EQ(panel->GetRegionHeight(), 720);
    TypeWidth(4000);
    // A width of 4000 would need a height of 2250. Both sides are reduced together, so the limit
    // of the screen does not break the locked shape.
    EXPECT_EQ(CSize(panel->GetRegionWidth(), panel->GetRegionHeight()), CSize(1920, 1080));
}

TEST_F(StoredPanelTest, SpinsStopAtTheMinimumAndAtTheScreen) {
    // Both sides start one step from their limits, so the first spin reaches the limit and the
    // second must leave the size as it is.
    StoreRegion(0, 0, 1919, 41);
    Start();
    Open();
    Spin(kIdWidthSpin, 1);
    EXPECT_EQ(panel->GetRegionWidth(), 1920);
    Spin(kIdWidthSpin, 1);
    EXPECT_EQ(panel->GetRegionWidth(), 1920);
    Spin(kIdHeightSpin, -1);
    EXPECT_EQ(panel->GetRegionHeight(), 40);
    Spin(kIdHeightSpin, -1);
    EXPECT_EQ(panel->GetRegionHeight(), 40);
    EXPECT_EQ(panel->RegionChoiceCombo().GetCurSel(), 1) << "a spin leaves the row";
}

TEST_F(StoredPanelTest, APresetMovesTheFrameInsideItsBounds) {
    StoreRegion(1000, 500, 300, 200);
    Start();
    Open();
    Choose(2); // 1440X900
    // Kept at its corner, a 1440 x 900 frame would end at 2440, 1400, off the screen. It is pushed
    // back until it fits: left 1920 - 1440 = 480, top 1080 - 900 = 180.
    EXPECT_EQ(panel->RegionFrame().GetRect(), CRect(480, 180, 1920, 1080));
    // A preset fixes the size, so typing is only open while the custom row is selected.
    EXPECT_FALSE(panel->WidthEdit().IsWindowEnabled());
    Record([](CRecordOptions& r) {
        EXPECT_EQ(r.GetIsFullScreen(), 0);
        EXPECT_EQ(r.GetDimensionSel(), 2);
        EXPECT_EQ(r.GetLastRecordWidth(), 1440);
    });
}

TEST_F(StoredPanelTest, AFrameResizedToItsMonitorTurnsFullScreenAndBack) {
    StoreRegion(100, 100, 400, 300);
    Start();
    Open();
    panel->RegionFrame().SetRegionRect(CRect(0, 0, 1920, 1080));
    // Moving the frame from code is followed by the message that makes the panel read the new
    // rectangle and update its row and options.
    panel->SendMessage(WM_REGION_CHANGED, 0, 0);
    EXPECT_EQ(panel->RegionChoiceCombo().GetCurSel(), 0);
    Record([](CRecordOptions& r) { EXPECT_EQ(r.GetIsFullScreen(), 1); });
    panel->RegionFrame().SetRegionRect(CRect(10, 10, 610, 410));
    panel->SendMessage(WM_REGION_CHANGED, 0, 0);
    EXPECT_EQ(panel->RegionChoiceCombo().GetCurSel(), 1) << "custom";
    Record([](CRecordOptions& r) { EXPECT_EQ(r.GetIsFullScreen(), 0); });
    EXPECT_EQ(panel->GetRegionWidth(), 600);
    EXPECT_TRUE(panel->WidthEdit().IsWindowEnabled());
}

TEST_F(PanelTest, CollapsingAndExpandingAnimateTheHeightInItsTime) {
    Open();
    CRect window;
    panel->GetWindowRect(&window);
    const int full = window.Height();
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(kIdCollapse, BN_CLICKED), 0);
    // The clock moves only when told to. At 100 ms the animation is half done, so the height must
    // lie strictly between the two end sizes.
    rf::mfc::test::AdvanceClock(100);
    panel->GetWindowRect(&window);
    EXPECT_LT(window.Height(), full);
    EXPECT_GT(window.Height(), panel->CollapsedRect().Height());
    // One extra frame is added so that a timer step falls after the 200 ms are over and sets the
    // final height.
    rf::mfc::test::AdvanceClock(100 + CAnimationTimer::kFrameMs);
    panel->GetWindowRect(&window);
    EXPECT_EQ(window.Height(), panel->CollapsedRect().Height());
    EXPECT_TRUE(panel->GetDlgItem(kIdExpand)->IsWindowVisible());
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(kIdExpand, BN_CLICKED), 0);
    // Keeping a reference to the first variable prevents its address from being used again, which
    // makes the comparison after the second expand meaningful.
    const std::shared_ptr<CAnimationVariable> first = panel->HeightVariable();
    const std::weak_ptr<CAnimationVariable> released = first;
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(kIdExpand, BN_CLICKED), 0);
    EXPECT_NE(panel->HeightVariable(), first) << "a second expand makes a new variable";
    rf::mfc::test::AdvanceClock(200 + CAnimationTimer::kFrameMs);
    panel->GetWindowRect(&window);
    // Two expands in a row must still end at the original height.
    EXPECT_EQ(window.Height(), full);
}

TEST_F(PanelTest, TheRecordingMonitorIsTheOneThatHoldsTheWholeFrame) {
    SetTestMonitors({Monitor(0, 0, 1920, 1080, true), Monitor(1920, 0, 1280, 1024, false)});
    Open();
    CRegionWnd& frame = panel->RegionFrame();
    frame.SetRegionRect(CRect(2000, 100, 2600, 500));
    // The frame from x 2000 to 2600 lies wholly within the second monitor, which spans 1920 to
    // 3200, so that monitor's full rectangle comes back.
    EXPECT_EQ(panel->GetRecordingMonitorRect(), CRect(1920, 0, 3200, 1024));
    frame.SetRegionRect(CRect(1800, 100, 2400, 500));
    // From 1800 to 2400 the frame crosses the border at 1920, so neither monitor holds it and its
    // own rectangle is used instead.
    EXPECT_EQ(panel->GetRecordingMonitorRect(), frame.GetRect()) << "across both monitors";
    // The monitors change while the panel stays open, and the next call already answers from the
    // new list. An empty rectangle stands for "no monitor".
    SetTestMonitors({Monitor(5000, 0, 800, 600, true)});
    EXPECT_EQ(panel->GetRecordingMonitorRect(), CRect(0, 0, 0, 0)) << "on no monitor";
}

namespace {

TEST_F(PanelTest, ToolsOptionsRunsTheOptionsDialogWithThePanelsHotkeysLetGo) {
    With<CHotkeyOptions>(&COptions::GetHotkeyOptions, [](CHotkeyOptions& g) {
        g.SetStartCtrl(1);
        g.SetStartShift(0);
        g.SetStartAlt(0);
        g.SetStartKey(L"F8");
    });
    // The changed keys are loaded before Open so that the panel registers Ctrl+F8 when it is
    // created. VK_F1 + 7 is the code of F8.
    app->LoadHotkeys();
    Open();
    EXPECT_TRUE(rf::mfc::test::IsHotKeyGrabbed(MOD_CONTROL, VK_F1 + 7));
    bool opened = false;
    Answer([&](HWND hwnd) {
        auto* options = dynamic_cast<COptionDlg*>(CWnd::FromHandle(hwnd));
        ASSERT_NE(options, nullptr);
        opened = true;
        // Checked while the dialog is up: the key must be free then, or pressing it in the dialog
        // would set off the panel instead.
        EXPECT_FALSE(rf::mfc::test::IsHotKeyGrabbed(MOD_CONTROL, VK_F1 + 7));
        options->ShowPage(COptionDlg::kWebcamPage);
        EXPECT_TRUE(options->WebcamPage().IsWindowVisible());
        // The dialog has to be closed from here, because the command sent below does not return
        // before it ends.
        Click(options->CancelButton());
    });
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(kCmdOptions, 0), 0);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(rf::mfc::test::IsHotKeyGrabbed(MOD_CONTROL, VK_F1 + 7)) << "registered again";
}

TEST_F(PanelTest, RecordAsksForTheCaptionOnlyWhileTheOverlayAndItsPromptAreOn) {
    Open();
    const struct {
        int prompt;
        int add;
        bool asked;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "prompt " << c.prompt << ", add " << c.add);
        With<CAnnotationOptions>(&COptions::GetAnnotationOptions, [&](CAnnotationOptions& g) {
            g.SetCaptionPrompt(c.prompt);
            g.SetCaptionAdd(c.add);
        });
        bool asked = false;
        rf::mfc::test::AnswerNextDialog([&](HWND hwnd) {
            // The answer also cancels a dialog of another type. An unexpected one then shows up as
            // a failed check rather than as a test that never ends.
            asked = dynamic_cast<CCaptionPromptDlg*>(CWnd::FromHandle(hwnd)) != nullptr;
            if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandle(hwnd)))
                dialog->EndDialog(IDCANCEL);
        });
        // TRUE means that recording may go on, which is also the result when nothing is asked.
        // FALSE comes from cancelling the prompt.
        EXPECT_EQ(panel->PromptForCaption(), c.asked ? FALSE : TRUE);
        EXPECT_EQ(asked, c.asked);
        // Rounds without a dialog leave their answer unused. It refers to this round's local flag
        // and must not be called in the next one.
        rf::mfc::test::ClearAnswers();
    }
    // The Record button asks too, once the output folder (on the fixed disk) raised no warning.
    std::filesystem::create_directories(mounts.Disk() + "/videos");
    With<CGeneralOptions>(&COptions::GetGeneralOptions, [&](CGeneralOptions& g) {
        g.SetOutputFolder(CString(Utf8ToWide(mounts.Disk() + "/videos").c_str()));
    });
    bool asked = false;
    With<CAnnotationOptions>(&COptions::GetAnnotationOptions, [&](CAnnotationOptions& g) {
        g.SetCaptionPrompt(1);
        g.SetCaptionAdd(1);
    });
    Answer([&](HWND hwnd) {
        auto* prompt = dynamic_cast<CCaptionPromptDlg*>(CWnd::FromHandle(hwnd));
        ASSERT_NE(prompt, nullptr);
        asked = true;
        Click(prompt->CancelButton());
    });
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(kIdRecord, BN_CLICKED), 0);
    EXPECT_TRUE(asked);
}

} // namespace
