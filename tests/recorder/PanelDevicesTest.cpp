// The panel's lower half with devices of the test's own: clips as cameras, a private sound
// server, test monitor lists.
#include "engine_api/Webcam.h"
#include "platform/dsound/DirectSoundCapture.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/Monitor.h"
#include "platform/win/NativePath.h"
#include "recorder/GeneralOptions.h"
#include "recorder/QorSCDlg.h"
#include "recorder/RecordOptions.h"
#include "recorder/WebcamOverlay.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/library/PrivateSoundServer.h"
#include "tests/platform/dsound/SoundServerModules.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/recorder/RecorderDialogFixture.h"

#include <chrono>
#include <filesystem>
#include <thread>

using namespace recorder;
namespace fs = std::filesystem;

namespace {

// Pumps until done() holds, for at most about ten seconds of real time.
bool PumpPanelUntil(const std::function<bool()>& done) {
    // The condition is checked once per round, after the pump, so it sees the effect of messages
    // just handled. Conditions may therefore have side effects, as those that count pictures or
    // collect levels do: once one returns true it is not called again. The bound is 2000 rounds of
    // 5 ms, plus whatever the pumping and the condition take.
    for (int i = 0; i < 2000; ++i) {
        rf::mfc::test::PumpMessages();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The shared ground of the panel tests. SetUp puts the monitors and the camera folder in place but
// creates no panel; a test adds its cameras or sound sources first and then calls Open(), so that
// the panel finds them in its first listing. The helpers act as the user would, by sending the
// notifications a real control sends, and read the results back from the panel's controls and
// pixels.
class DevicesPanelTest : public RecorderDialogTest {
protected:
    void SetUp() override {
        // One monitor of fixed size makes the positions and sizes that the tests expect
        // independent of the machine they run on.
        SetTestMonitors({Monitor(0, 0, 1920, 1080, true)});
        QorVE::UseWebcamClipFolder(clips.Path());
        RecorderDialogTest::SetUp();
    }
    void TearDown() override {
        // Both checks are needed: a skipped test has no panel at all, and a failed Create leaves a
        // panel without a window. The window goes before its C++ object, and the panel goes before
        // the settings below are cleared.
        if (panel && panel->GetSafeHwnd())
            panel->DestroyWindow();
        panel.reset();
        RecorderDialogTest::TearDown();
        // The clip folder, the source lister and the monitor list are set through free or static
        // functions and not through the fixture, so they are cleared here to keep one test's
        // devices out of the next.
        QorVE::UseWebcamClipFolder("");
        SetCaptureSourceLister(nullptr);
        SetTestMonitors({});
    }
    // Must stay void, because a fatal assertion returns from the function it stands in. The theme
    // folder is set before the panel is created, and the final pump handles what creating and
    // showing the window left in the queue.
    void Open() {
        app->SetThemeFolder(CString(RF_TEST_THEME_DIR) + L"/Dark/100/");
        panel = std::make_unique<CQorSCDlg>();
        ASSERT_TRUE(panel->Create(CQorSCDlg::IDD, nullptr));
        panel->ShowWindow(SW_SHOW);
        rf::mfc::test::PumpMessages();
    }
    // A clip of numbered pictures (the number's low bits at the top) as camera "video0".
    void AddClipCamera() {
        // Twelve pictures give the numbers 0 to 11, which fit into bits 0 to 3, the top row of
        // blocks that ShownNumber() reads. When no encoder is available the skip leaves only this
        // helper, so each caller has to check IsSkipped() itself and return.
        rf::testmedia::MediaSpec spec;
        spec.width = 160;
        spec.height = 120;
        spec.frameCount = 12;
        spec.withSound = false;
        std::string reason;
        if (!rf::testmedia::EncodersAvailable(spec, &reason))
            GTEST_SKIP() << reason;
        // Written under a name that tells the writer its container, then named like a node.
        ASSERT_TRUE(rf::testmedia::WriteMedia(clips.File("clip.mp4"), spec, &reason)) << reason;
        fs::rename(clips.File("clip.mp4"), clips.File("video0"));
    }
    std::vector<std::wstring> Rows(CRFComboBox& combo) {
        std::vector<std::wstring> rows;
        for (int i = 0; i < combo.GetCount(); ++i) {
            CString text;
            combo.GetLBText(i, text);
            rows.emplace_back(text.GetString());
        }
        return rows;
    }
    std::wstring Selected(CRFComboBox& combo) {
        CString text;
        // With nothing selected GetCurSel() is negative and the result is an empty string, which
        // differs from every row text the tests compare with.
        if (combo.GetCurSel() >= 0)
            combo.GetLBText(combo.GetCurSel(), text);
        return text.GetString();
    }
    // The user flips a switch: it changes its state, then reports the click.
    void Flip(CRFSwitchButton& button, UINT id) {
        button.SetState(button.GetState() == CRFSwitchButton::kStateOn ? CRFSwitchButton::kStateOff
                                                                       : CRFSwitchButton::kStateOn);
        // SendMessage returns only after the panel has handled the click, so a test can check the
        // state on the next line without pumping.
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                           reinterpret_cast<LPARAM>(button.m_hWnd));
    }
    void Choose(CRFComboBox& combo, UINT id, int row) {
        // Setting the selection from code sends no CBN_SELCHANGE, so the notification that a
        // user's choice would cause is sent separately. Choosing the row that is already selected
        // therefore reaches the handler too, which the test of the level meter relies on.
        combo.SetCurSel(row);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(combo.m_hWnd));
    }
    // The frame number the webcam view shows, read from its 4 x 4 blocks (bit 0 top left).
    int ShownNumber() {
        // Samples one pixel at the centre of each of the 16 blocks and builds the number from the
        // bright ones. The view is read as it stands on screen, so a result is only meaningful
        // once a picture has been presented.
        const HWND view = panel->WebcamPicture().m_hWnd;
        CRect client;
        ::GetClientRect(view, &client);
        int number = 0;
        for (int bit = 0; bit < 16; ++bit) {
            // Block centres lie at odd eighths of the view: in a view 160 wide, columns 0 to 3 are
            // read at x = 20, 60, 100 and 140. Keeping to the centres avoids the blurred edges
            // that scaling and compression leave between blocks.
            const int x = client.Width() * (2 * (bit % 4) + 1) / 8;
            const int y = client.Height() * (2 * (bit / 4) + 1) / 8;
            const DWORD p = rf::mfc::test::WindowPixel(view, x, y);
            // The mean of the three colour bytes. Above 200 the bit is set and up to 60 it is
            // clear; a value between the two makes the whole reading -1 instead of a wrong number.
            const int grey =
                static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
            if (grey > 200)
                number |= 1 << bit;
            else if (grey > 60)
                return -1;
        }
        return number;
    }

    // Declared before the panel, so it is destroyed after it: the folder outlives whatever still
    // has a clip open.
    TempFolder clips;
    std::unique_ptr<CQorSCDlg> panel;
};

// --- the webcam ---------------------------------------------------------------------------------

class WebcamPanelTest : public DevicesPanelTest {
protected:
    // The lister returns a filled optional holding an empty list, which says that there are no
    // capture sources, as opposed to giving no answer. It is set before any panel exists, so these
    // tests need no sound server.
    void SetUp() override {
        SetCaptureSourceLister([] { return std::optional(std::vector<CaptureSourceInfo>{}); });
        DevicesPanelTest::SetUp();
    }
};

TEST_F(WebcamPanelTest, WithNoCameraTheSwitchSaysSoAndStaysOff) {
    Open();
    EXPECT_EQ(Rows(panel->WebcamCombo()), std::vector<std::wstring>{L"No webcam detected"});
    std::wstring text;
    // The answer is arranged before the click because the message box opens inside Flip(), which
    // would otherwise not return. The text of the box is stored for the check below.
    AnswerMessageBox(IDOK, &text);
    Flip(panel->WebcamSwitch(), kIdWebcamSwitch);
    EXPECT_EQ(text, L"No webcam detected");
    // The refused switch must leave the combo as it was: still one row, not a second copy of the
    // message.
    EXPECT_EQ(Rows(panel->WebcamCombo()), std::vector<std::wstring>{L"No webcam detected"});
    EXPECT_EQ(panel->WebcamCombo().GetCurSel(), 0);
    EXPECT_EQ(panel->WebcamSwitch().GetState(), CRFSwitchButton::kStateOff);
    EXPECT_EQ(panel->IsWebcamOpen(), 0);
}

TEST_F(WebcamPanelTest, AClipCameraShowsUprightInTheViewAndASecondOpenIsRefused) {
    ASSERT_NO_FATAL_FAILURE(AddClipCamera());
    if (IsSkipped())
        return;
    Open();
    // While the switch is off the list ends with a row that is no camera, and that row is the
    // selected one. Turning the switch on removes it, which leaves the camera as row 0.
    EXPECT_EQ(Rows(panel->WebcamCombo()),
              (std::vector<std::wstring>{L"Test camera video0", L"No webcam selected"}));
    EXPECT_EQ(Selected(panel->WebcamCombo()), L"No webcam selected");
    Flip(panel->WebcamSwitch(), kIdWebcamSwitch);
    ASSERT_EQ(panel->IsWebcamOpen(), 1);
    EXPECT_EQ(Rows(panel->WebcamCombo()), std::vector<std::wstring>{L"Test camera video0"});
    EXPECT_EQ(panel->WebcamCombo().GetCurSel(), 0);
    std::wstring open;
    // The open device is named by the full path of its clip, not by the text shown in the combo.
    EXPECT_EQ(panel->WebcamPreview().GetOpenDevice(open), 1);
    EXPECT_EQ(open, WidePath(fs::path(clips.File("video0"))));
    // A preview that is running refuses another open with 0, both for the device it already shows
    // and for an empty name. The pictures counted below show that the refusals did not stop it.
    EXPECT_EQ(panel->WebcamPreview().OpenDevice(open, panel->WebcamPicture().m_hWnd), 0);
    EXPECT_EQ(panel->WebcamPreview().OpenDevice(L"", panel->WebcamPicture().m_hWnd), 0);
    // Numbers read upright stay below the clip's 12 pictures: a picture turned over would put
    // bits 0-3 into 12-15.
    int nonZero = 0;
    // A black view also reads as 0, so only the numbers 1 to 11 count as proof of a picture. Three
    // such readings end the wait, and they may be of the same picture. Turned over, picture 5
    // (bits 0 and 2) would read as bits 12 and 14, which is 20480, and fail the upper bound.
    ASSERT_TRUE(PumpPanelUntil([&] {
        if (panel->WebcamPreview().PresentedCount() < 2)
            return false;
        const int n = ShownNumber();
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 12);
        nonZero += n > 0 && n < 12;
        return nonZero >= 3;
    }));
    // Off: the preview ends and the combo says no webcam is selected.
    Flip(panel->WebcamSwitch(), kIdWebcamSwitch);
    EXPECT_EQ(panel->IsWebcamOpen(), 0);
    EXPECT_FALSE(panel->WebcamPreview().IsWebcamOpen());
    EXPECT_EQ(Rows(panel->WebcamCombo()),
              (std::vector<std::wstring>{L"Test camera video0", L"No webcam selected"}));
    // Turning the switch off has already ended the preview, so a further Stop() finds nothing to
    // stop and returns 0.
    EXPECT_EQ(panel->WebcamPreview().Stop(), 0);
}

TEST_F(WebcamPanelTest, RemovingTheClipLosesTheCameraOnceAndTurnsTheSwitchOff) {
    ASSERT_NO_FATAL_FAILURE(AddClipCamera());
    if (IsSkipped())
        return;
    Open();
    Flip(panel->WebcamSwitch(), kIdWebcamSwitch);
    ASSERT_EQ(panel->IsWebcamOpen(), 1);
    // At least one picture has to be shown before the clip is removed, so that the loss hits a
    // running camera and not one still starting.
    ASSERT_TRUE(PumpPanelUntil([&] { return panel->WebcamPreview().PresentedCount() > 0; }));
    fs::remove(clips.File("video0"));
    // Nobody flips the switch here. The panel has to learn of the loss through its messages while
    // the test pumps, and close the webcam itself.
    ASSERT_TRUE(PumpPanelUntil([&] { return panel->IsWebcamOpen() == 0; }));
    // A second loss message would have added a second row.
    for (int i = 0; i < 40; ++i) {
        rf::mfc::test::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The camera's row is still listed although its clip is gone. The added row reads "No webcam
    // detected", whereas a user who turns the switch off gets "No webcam selected".
    EXPECT_EQ(Rows(panel->WebcamCombo()),
              (std::vector<std::wstring>{L"Test camera video0", L"No webcam detected"}));
    EXPECT_EQ(Selected(panel->WebcamCombo()), L"No webcam detected");
    EXPECT_EQ(panel->WebcamSwitch().GetState(), CRFSwitchButton::kStateOff);
    EXPECT_FALSE(panel->WebcamPreview().IsWebcamOpen());
    EXPECT_EQ(panel->WebcamPreview().Stop(), 0);
}

TEST_F(WebcamPanelTest, TheOverlayCallbackPastesTheOpenCameraIntoAFrame) {
    ASSERT_NO_FATAL_FAILURE(AddClipCamera());
    if (IsSkipped())
        return;
    Open();
    // Every pixel starts with the same marker value, so the pixels that the callback writes can be
    // counted. The first call comes while the webcam is off and must leave all 76800 of them
    // alone.
    std::vector<std::uint32_t> frame(320 * 240, 0x11223344);
    WebcamOverlayCallback(frame.data(), 320, 240, 32, panel.get());
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x11223344u), 320 * 240);
    Flip(panel->WebcamSwitch(), kIdWebcamSwitch);
    ASSERT_TRUE(PumpPanelUntil([&] { return panel->WebcamPreview().PresentedCount() > 2; }));
    WebcamOverlayCallback(frame.data(), 320, 240, 32, panel.get());
    // The webcam group's defaults: 10 % of the width in cell 4, a box of 32 x 24 at (1, 108).
    const auto changed = 320 * 240 - std::count(frame.begin(), frame.end(), 0x11223344u);
    // 10 % of 320 is 32, the clip's 160 x 120 shape makes that 24 high, and (240 - 24) / 2 gives
    // the top edge of 108. The count also shows that the box is filled completely, since one pixel
    // left out would lower it.
    EXPECT_EQ(changed, 32 * 24);
    // Pixels are found at y * 320 + x. The pixel at (1, 108) is the first inside the box and the
    // one at (0, 108) lies just outside, which fixes the left edge exactly.
    EXPECT_NE(frame[108 * 320 + 1], 0x11223344u);
    EXPECT_EQ(frame[108 * 320 + 0], 0x11223344u);
}

// --- microphones and the level meter ------------------------------------------------------------

// Synthetic buffers straight to the handler: no server needed.
TEST_F(WebcamPanelTest, TheMeterShowsThePeakAndFallsByFourPerBufferOfSilence) {
    Open();
    panel->MicrophoneSwitch().SetState(CRFSwitchButton::kStateOn);
    // 512 bytes hold 128 frames of two 16-bit samples. Offset 130 is the second sample of frame
    // 32, so the peak is found only if both channels are searched.
    std::vector<char> loud(512, 0);
    // The lowest 16-bit sample has no positive counterpart of the same width. Its magnitude of
    // 32768 has to be taken in a wider type, and 32768 >> 6 gives the 512 expected below.
    const std::int16_t lowest = -32768;
    std::memcpy(loud.data() + 2 * 64 + 2, &lowest, 2); // the right channel of one frame
    std::vector<char> quiet(512, 0);
    const std::int16_t soft = 640; // 640 >> 6 = 10
    std::memcpy(quiet.data() + 8, &soft, 2);
    // The header can live on the stack because SendMessage returns only after the panel has dealt
    // with it. The buffer length stays at 512 while the recorded byte count varies, so an empty
    // delivery can be told from a full one.
    const auto deliver = [&](std::vector<char>& data, DWORD bytes) {
        WAVEHDR header{};
        header.lpData = data.data();
        header.dwBufferLength = 512;
        header.dwBytesRecorded = bytes;
        panel->SendMessage(MM_WIM_DATA, 0, reinterpret_cast<LPARAM>(&header));
        return panel->GetLastLevel();
    };
    EXPECT_EQ(deliver(loud, 512), 512);
    EXPECT_EQ(panel->LevelMeter().GetPos(), 512);
    std::vector<int> fall;
    for (int i = 0; i < 3; ++i)
        fall.push_back(deliver(quiet, 512));
    // The quiet buffer's own peak is 10, far below the level shown, so each delivery lowers the
    // level by 4 from 512 instead of jumping down to 10.
    EXPECT_EQ(fall, (std::vector<int>{508, 504, 500}));
    // A buffer with no recorded bytes sets the level to 0 at once, without the gradual fall. The
    // next quiet buffer then shows its own peak of 10, since that is a rise.
    EXPECT_EQ(deliver(quiet, 0), 0);
    EXPECT_EQ(deliver(quiet, 512), 10);
    // With the switch off the slider is not touched.
    panel->MicrophoneSwitch().SetState(CRFSwitchButton::kStateOff);
    deliver(loud, 512);
    // The slider still shows the 10 of the last delivery made with the switch on, although the
    // loud buffer would have taken it to 512.
    EXPECT_EQ(panel->LevelMeter().GetPos(), 10);
}

// Runs the panel against a sound server that belongs to the test. It derives from DevicesPanelTest
// and not from WebcamPanelTest, whose empty source list would hide the server's microphones. The
// server is a member, so it exists before SetUp and outlasts TearDown, and the microphone option
// is turned on before Open(), so that the panel starts with its meter running.
class SoundPanelTest : public DevicesPanelTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Answers()) << "the test's sound server did not start";
        DevicesPanelTest::SetUp();
        With<CRecordOptions>(&COptions::GetRecordOptions,
                             [](CRecordOptions& r) { r.SetIsMicrophone(1); });
    }
    PrivateSoundServer server;
};

TEST_F(SoundPanelTest, TheMicrophoneSwitchStopsAndStartsTheMeter) {
    Open();
    EXPECT_EQ(Rows(panel->MicrophoneCombo()),
              (std::vector<std::wstring>{L"Studio_Mic", L"Headset_Mic"}));
    EXPECT_EQ(panel->MicrophoneSwitch().GetState(), CRFSwitchButton::kStateOn);
    EXPECT_TRUE(panel->IsLevelMeterRunning());
    // Turning the switch off stops the meter, clears both the level and the slider, and adds a
    // last row that is no microphone and becomes the selection.
    Flip(panel->MicrophoneSwitch(), kIdMicrophoneSwitch);
    EXPECT_FALSE(panel->IsLevelMeterRunning());
    EXPECT_EQ(
        Rows(panel->MicrophoneCombo()),
        (std::vector<std::wstring>{L"Studio_Mic", L"Headset_Mic", L"No microphone selected"}));
    EXPECT_EQ(Selected(panel->MicrophoneCombo()), L"No microphone selected");
    EXPECT_EQ(panel->GetLastLevel(), 0);
    EXPECT_EQ(panel->LevelMeter().GetPos(), 0);
    EXPECT_EQ(panel->IsMicrophoneOn(), 0);
    // The close that follows changes nothing.
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(Rows(panel->MicrophoneCombo()).size(), 3u);
    // Turning it on again removes the extra row and goes to the first microphone, so the combo row
    // and the wave-in id are both 0.
    Flip(panel->MicrophoneSwitch(), kIdMicrophoneSwitch);
    EXPECT_TRUE(panel->IsLevelMeterRunning());
    EXPECT_EQ(Rows(panel->MicrophoneCombo()),
              (std::vector<std::wstring>{L"Studio_Mic", L"Headset_Mic"}));
    EXPECT_EQ(panel->MicrophoneCombo().GetCurSel(), 0);
    EXPECT_EQ(panel->GetSelectedWaveInId(), 0);
    EXPECT_EQ(panel->IsMicrophoneOn(), 1);
    EXPECT_EQ(panel->GetMicrophoneOption(), 1);
}

TEST_F(SoundPanelTest, TheMeterFollowsAToneAndAnotherRowRestartsItButTheSameRowDoesNot) {
    // The sine plays into the speakers, and the remapped source offers what the speakers play as a
    // microphone called Tone. Both are loaded before Open() so that the first listing has all
    // three rows. The sine's module number is kept because unloading it later is how the test
    // makes silence.
    const auto sine = sound_test::LoadModule("module-sine", "sink=speakers frequency=441");
    ASSERT_TRUE(sine);
    ASSERT_TRUE(sound_test::LoadModule(
        "module-remap-source",
        "master=speakers.monitor source_name=tone source_properties=device.description=Tone"));
    Open();
    ASSERT_EQ(Rows(panel->MicrophoneCombo()),
              (std::vector<std::wstring>{L"Studio_Mic", L"Headset_Mic", L"Tone"}));
    Choose(panel->MicrophoneCombo(), kIdMicrophoneChoice, 0);
    EXPECT_EQ(panel->GetSelectedWaveInId(), 0);
    // The device handle tells whether the meter was restarted: choosing the same row again must
    // leave the very same handle open.
    const HWAVEIN first = panel->LevelMeterDevice();
    Choose(panel->MicrophoneCombo(), kIdMicrophoneChoice, 0);
    EXPECT_EQ(panel->LevelMeterDevice(), first);
    Choose(panel->MicrophoneCombo(), kIdMicrophoneChoice, 2);
    EXPECT_EQ(panel->GetSelectedWaveInId(), 2);
    ASSERT_TRUE(panel->IsLevelMeterRunning());
    ASSERT_TRUE(PumpPanelUntil([&] { return panel->GetLastLevel() > 50; }));
    // The restart's close was expected: the switch stays on.
    EXPECT_EQ(panel->MicrophoneSwitch().GetState(), CRFSwitchButton::kStateOn);
    // Silence: the level falls by 4 a buffer, never at once.
    ASSERT_TRUE(sound_test::UnloadModule(*sine));
    // Collects each level that differs from the one before until the meter reaches 0. One pump may
    // handle several buffers, so neighbouring entries can be 8 or 12 apart and not only 4.
    std::vector<int> seen;
    ASSERT_TRUE(PumpPanelUntil([&] {
        const int level = panel->GetLastLevel();
        if (seen.empty() || seen.back() != level)
            seen.push_back(level);
        return level == 0;
    }));
    ASSERT_GE(seen.size(), 3u);
    // The last step is left out because it ends at 0 and may be shorter than 4: a level of 2 has
    // only 2 left to fall.
    for (std::size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_EQ((seen[i - 1] - seen[i]) % 4, 0) << seen[i - 1] << " then " << seen[i];
    // Sorted when read backwards means that the level did not rise at any point during the
    // silence.
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
}

// Adds a second listener for device changes, so that a test can wait until the system has
// announced a device and need not guess how long that takes. PlugIn() and Unplug() change the
// sources of the private server and return after the announcement has come.
class DeviceEventTest : public SoundPanelTest {
protected:
    void SetUp() override {
        SoundPanelTest::SetUp();
        // A window of the test's own hears the same broadcasts as the panel.
        ASSERT_TRUE(ear.CreatePopup(CRect(0, 0, 1, 1), CS_DBLCLKS, WS_POPUP));
        DEV_BROADCAST_DEVICEINTERFACE filter{};
        filter.dbcc_size = 32;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        // With DEVICE_NOTIFY_ALL_INTERFACE_CLASSES the class in the filter is ignored, so it can
        // stay zero.
        notification =
            RegisterDeviceNotification(ear.m_hWnd, &filter, DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    }
    void TearDown() override {
        // The handle is null if SetUp stopped early. It is given back while the window that
        // receives its messages still exists.
        if (notification)
            UnregisterDeviceNotification(notification);
        ear.DestroyWindow();
        SoundPanelTest::TearDown();
    }
    bool HasRow(const wchar_t* text) {
        const std::vector<std::wstring> rows = Rows(panel->MicrophoneCombo());
        return std::find(rows.begin(), rows.end(), text) != rows.end();
    }
    // Counts the device messages of one kind that the window has received so far. The callers
    // compare two counts, as the log also holds the events of earlier steps.
    int Events(WPARAM kind) const {
        int n = 0;
        for (const Received& r : ear.log)
            n += r.message == WM_DEVICECHANGE && r.wParam == kind;
        return n;
    }
    // Returns the module number that Unplug() needs, or 0 if loading failed. The checks are EXPECT
    // and not ASSERT because a function that returns a value cannot hold a fatal assertion. The
    // arrival count is taken before loading, so only a new arrival ends the wait.
    std::uint32_t PlugIn() {
        const int before = Events(DBT_DEVICEARRIVAL);
        const auto module =
            sound_test::LoadModule("module-null-source", "source_name=usb.mic description=USB_Mic");
        EXPECT_TRUE(module);
        EXPECT_TRUE(PumpPanelUntil([&] { return Events(DBT_DEVICEARRIVAL) > before; }));
        // Outside a recording the arrival refreshes the list.
        EXPECT_TRUE(PumpPanelUntil([&] { return HasRow(L"USB_Mic"); }));
        return module.value_or(0);
    }
    void Unplug(std::uint32_t module) {
        const int before = Events(DBT_DEVICEREMOVECOMPLETE);
        EXPECT_TRUE(sound_test::UnloadModule(module));
        EXPECT_TRUE(PumpPanelUntil([&] { return Events(DBT_DEVICEREMOVECOMPLETE) > before; }));
        // The test's window may hear of the removal before the panel does; one more pump lets the
        // panel handle its own message.
        rf::mfc::test::PumpMessages();
    }

    RecordingWnd ear;
    HDEVNOTIFY notification = nullptr;
};

TEST_F(DeviceEventTest, UnpluggingTheChosenMicrophoneWhilePausedRefreshesTheListOnly) {
    Open();
    const std::uint32_t usb = PlugIn();
    ASSERT_EQ(Rows(panel->MicrophoneCombo()),
              (std::vector<std::wstring>{L"Studio_Mic", L"Headset_Mic", L"USB_Mic"}));
    Choose(panel->MicrophoneCombo(), kIdMicrophoneChoice, 2);
    // Sets the state alone, with no recording behind it. The removal has to be judged by that
    // state: paused, the loss of the chosen microphone refreshes the list and leaves the lost flag
    // at 0.
    panel->SetRecordStateForTick(kPaused);
    Unplug(usb);
    EXPECT_TRUE(PumpPanelUntil([&] { return !HasRow(L"USB_Mic"); }));
    EXPECT_EQ(panel->GetRecordState(), kPaused);
    EXPECT_EQ(panel->MicrophoneLostFlag(), 0);
    const std::vector<std::wstring> rows = Rows(panel->MicrophoneCombo());
    EXPECT_EQ(std::count(rows.begin(), rows.end(), L"USB_Mic"), 0);
    EXPECT_EQ(rows.front(), L"Studio_Mic");
}

// The broadcast as the system sends it, built by the test: which of the meter's close and the
// removal comes first is the server's affair.
TEST_F(SoundPanelTest, TheChosenMicrophoneRemovedWhileRecordingRaisesTheLostFlag) {
    Open();
    ASSERT_EQ(Selected(panel->MicrophoneCombo()), L"Studio_Mic");
    panel->SetRecordStateForTick(kRecording);
    // Builds the removal message for one source. The structure ends in a name of variable length,
    // so the block is sized for the structure plus the name and its terminator, and dbcc_size
    // covers the whole block. The source's GUID stands in braces at the end of the name, and it is
    // the only part that differs between the two messages sent.
    const auto send = [&](const CString& guid) {
        const std::wstring name =
            L"\\\\?\\PULSEAUDIO#SOURCE#{" + std::wstring(guid.GetString()) + L"}";
        std::vector<unsigned char> block(sizeof(DEV_BROADCAST_DEVICEINTERFACE) +
                                         (name.size() + 1) * sizeof(wchar_t));
        auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE*>(block.data());
        broadcast->dbcc_size = static_cast<DWORD>(block.size());
        broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        std::copy(name.begin(), name.end(), broadcast->dbcc_name);
        broadcast->dbcc_name[name.size()] = 0;
        panel->SendMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE,
                           reinterpret_cast<LPARAM>(broadcast));
    };
    const std::vector<CaptureDeviceEntry>& names = panel->AudioDeviceNames();
    ASSERT_EQ(names.size(), 2u);
    ASSERT_EQ(names[0].description, CString(L"Studio_Mic"));
    // The other microphone goes first and must not raise the flag; only the GUID of the selected
    // row does.
    send(names[1].guidText);
    EXPECT_EQ(panel->MicrophoneLostFlag(), 0);
    send(names[0].guidText);
    EXPECT_EQ(panel->MicrophoneLostFlag(), 1);
    std::int32_t lost = 0;
    // The callback receives the panel as its untyped context, returns 1 and writes the flag to the
    // integer it is given.
    EXPECT_EQ(MicrophoneLostCallback(&lost, panel.get()), 1);
    EXPECT_EQ(lost, 1);
    // The list is refreshed and keeps the chosen row.
    EXPECT_EQ(Selected(panel->MicrophoneCombo()), L"Studio_Mic");
}

TEST_F(DeviceEventTest, UnpluggingAnotherMicrophoneChangesNothing) {
    Open();
    const std::uint32_t usb = PlugIn();
    ASSERT_EQ(Selected(panel->MicrophoneCombo()), L"Studio_Mic");
    panel->SetRecordStateForTick(kRecording);
    // Kept to show that the removal of another device does not restart the meter: the handle must
    // be the same afterwards.
    const HWAVEIN meter = panel->LevelMeterDevice();
    Unplug(usb);
    EXPECT_EQ(panel->MicrophoneLostFlag(), 0);
    // While recording the list is not refreshed, so the row of the unplugged microphone is still
    // there.
    EXPECT_EQ(Rows(panel->MicrophoneCombo()),
              (std::vector<std::wstring>{L"Studio_Mic", L"Headset_Mic", L"USB_Mic"}));
    EXPECT_EQ(Selected(panel->MicrophoneCombo()), L"Studio_Mic");
    EXPECT_EQ(panel->LevelMeterDevice(), meter);
    EXPECT_EQ(panel->MicrophoneSwitch().GetState(), CRFSwitchButton::kStateOn);
}

// --- the panel as a window ----------------------------------------------------------------------

class WindowPanelTest : public WebcamPanelTest {
protected:
    // Minimised from where it stands, then restored.
    CRect MinimiseAndRestore() {
        // Goes through the same system commands as the title bar and the taskbar, so the panel's
        // own handling of a restore runs. The pumps let each change of state finish before the
        // next step, and the result is where the window ends up on the screen.
        panel->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        rf::mfc::test::PumpMessages();
        panel->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        rf::mfc::test::PumpMessages();
        CRect r;
        panel->GetWindowRect(&r);
        return r;
    }
};

TEST_F(WindowPanelTest, ARestoreWhileRecordingKeepsThePanelOffTheRegion) {
    Open();
    panel->RegionFrame().SetRegionRect(CRect(0, 0, 800, 500));
    panel->MoveWindow(100, 100, panel->ExpandedRect().Width(), panel->ExpandedRect().Height());
    // The size expected after a restore while recording: 691 x 410 plus the panel's extra width
    // and height, which are asked for and not written down here.
    const CSize size(691 + panel->ExtraWidth(), 410 + panel->ExtraHeight());
    panel->SetRecordStateForTick(kRecording);
    // One monitor: below the region at the monitor's right edge.
    CRect r = MinimiseAndRestore();
    EXPECT_EQ(r.TopLeft(), CPoint(1920 - size.cx, panel->RegionFrame().GetRect().bottom + 1));
    EXPECT_EQ(r.Size(), size);
    // Two monitors: centred on the one apart from the region.
    SetTestMonitors({Monitor(0, 0, 1920, 1080, true), Monitor(1920, 0, 1280, 1024, false)});
    // The first restore moved the panel away, so it is put back over the region; otherwise there
    // would be no overlap left to resolve.
    panel->MoveWindow(100, 100, size.cx, size.cy);
    r = MinimiseAndRestore();
    EXPECT_EQ(r.TopLeft(), CPoint(1920 + (1280 - size.cx) / 2, (1024 - size.cy) / 2));
    // Not recording: the panel stays where it was.
    panel->SetRecordStateForTick(kReady);
    panel->MoveWindow(100, 100, size.cx, size.cy);
    r = MinimiseAndRestore();
    // (100, 100) lies inside the 800 x 500 region, so overlapping alone does not move the panel:
    // the state has to be recording as well.
    EXPECT_EQ(r.TopLeft(), CPoint(100, 100));
}

TEST_F(WindowPanelTest, EscapeAndEnterDoNothingAndLettersAreDroppedInTheSizeEdits) {
    Open();
    panel->RegionChoiceCombo().SetCurSel(1);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(kIdRegionChoice, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(panel->RegionChoiceCombo().m_hWnd));
    panel->WidthEdit().SetFocus();
    panel->WidthEdit().SetWindowText(L"");
    // Virtual key codes for letters are those of the capitals, so 'a' is sent as 'A' together with
    // its lower-case text, while digits use their own character code. Of a, 7, x, 0, 0 only the
    // digits may arrive, which gives 700.
    for (const wchar_t* key : {L"a", L"7", L"x", L"0", L"0"})
        rf::mfc::test::PressKey(key[0] >= L'a' ? static_cast<UINT>(key[0] - L'a' + 'A')
                                               : static_cast<UINT>(key[0]),
                                key);
    rf::mfc::test::PumpMessages();
    CString text;
    panel->WidthEdit().GetWindowText(text);
    EXPECT_EQ(text, CString(L"700"));
    // Enter applies the typed width and closes nothing; Escape closes nothing.
    rf::mfc::test::PressKey(VK_RETURN);
    rf::mfc::test::PressKey(VK_ESCAPE);
    rf::mfc::test::PumpMessages();
    EXPECT_TRUE(panel->IsWindowVisible());
    // The width has to reach both the panel's own value and the frame on the screen, not just the
    // text of the edit.
    EXPECT_EQ(panel->GetRegionWidth(), 700);
    EXPECT_EQ(panel->RegionFrame().GetRect().Width(), 700);
}

TEST_F(WindowPanelTest, TabStaysOnTheRecordButtonAndShiftTabInTheWidthEdit) {
    Open();
    panel->RegionChoiceCombo().SetCurSel(1);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(kIdRegionChoice, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(panel->RegionChoiceCombo().m_hWnd));
    CWnd* record = panel->GetDlgItem(kIdRecord);
    record->SetFocus();
    rf::mfc::test::PressKey(VK_TAB);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(::GetFocus(), record->m_hWnd);
    panel->WidthEdit().SetFocus();
    // Shift is held down while Tab is pressed and let go afterwards, so that the later key presses
    // are plain again.
    rf::mfc::test::PressKey(VK_SHIFT);
    rf::mfc::test::PressKey(VK_TAB);
    rf::mfc::test::ReleaseKey(VK_SHIFT);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(::GetFocus(), panel->WidthEdit().m_hWnd);
}

TEST_F(WindowPanelTest, TheIconsAreTheSmallAndLargeOnesLoadedAtStartUp) {
    Open();
    // For WM_GETICON, 0 asks for the small icon and 1 for the large one. A result of 0 would mean
    // that the window has none, and equal handles that one icon serves for both.
    EXPECT_NE(panel->SendMessage(WM_GETICON, 0, 0), 0);
    EXPECT_NE(panel->SendMessage(WM_GETICON, 1, 0), 0);
    EXPECT_NE(panel->SendMessage(WM_GETICON, 0, 0), panel->SendMessage(WM_GETICON, 1, 0));
}

} // namespace
