// The panel's recording state machine over the test capture libraries: Record through the
// countdown, pause and resume on a manual clock, stop and save through the progress dialog, the
// hotkeys in every state, closing, and the hand-off of each saved file.
#include "engine/MediaFile.h"
#include "engine/StreamInfoImpl.h"
#include "platform/mfc/HotKey.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/ManualClock.h"
#include "platform/win/Process.h"
#include "recorder/DlgProduceProcess.h"
#include "recorder/GeneralOptions.h"
#include "recorder/QorSCDlg.h"
#include "recorder/Transcribe.h"
#include "recorder/WorkingFolders.h"
#include "shell/RecorderHandOff.h"
#include "tests/platform/win/SmallFileSystem.h"
#include "tests/recorder/RecorderDialogFixture.h"
#include "tests/recorder/session/SessionMedia.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace recorder;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The processes that pid started, from the system's record of it.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    // This lists the children of the process's main thread. If the file cannot be read, the list
    // is empty.
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; list >> child;)
        children.push_back(child);
    return children;
}

// While it lives, moves the manual clock on whenever the creating thread sleeps or waits on it,
// so that the session's pauses of a few hundred milliseconds pass on the main thread; the
// capture threads' own waits leave the clock alone, or their time would count as recorded.
class ClockMover {
public:
    explicit ClockMover(CManualClock& clock) : m_clock(clock) {
        // The thread id is taken while the lambda is being made, so it is the creating thread's
        // and not that of the new thread.
        m_thread = std::thread([this, owner = std::this_thread::get_id()] {
            while (!m_stop.load()) {
                // The clock moves in steps of 250 ms and only while the owner is waiting on it, so
                // time passes for the main thread's pauses and not for its work.
                if (m_clock.IsWaiting(owner))
                    m_clock.Advance(250ms);
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    ~ClockMover() {
        // The flag comes before the join; without it the loop would not end and the join would
        // block for good.
        m_stop.store(true);
        m_thread.join();
    }

private:
    CManualClock& m_clock;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class RecordingPanelTest : public RecorderDialogTest {
protected:
    void SetUp() override {
        const RECT screen{0, 0, 1920, 1080};
        // A single 1920 x 1080 monitor, whatever the machine has, set before the base fixture
        // builds anything on it.
        SetTestMonitors({TestMonitor{screen, screen, true}});
        RecorderDialogTest::SetUp();
        fs::create_directories(mounts.Disk() + "/scratch");
        fs::create_directories(Output());
        General([&](CGeneralOptions& g) {
            g.SetTempFolder(CString(Utf8ToWide(mounts.Disk() + "/scratch").c_str()));
            g.SetOutputFolder(CString(Utf8ToWide(Output()).c_str()));
            // With the prompt off, a save asks for no name and takes the default one,
            // Capture-1.mp4.
            g.SetPrompt(0);
        });
        const SessionMedia& media = SharedSessionMedia();
        // Without the sample video there is nothing to record from. A fatal failure in SetUp keeps
        // the test body from running, and it gives the reason.
        ASSERT_FALSE(media.video.empty()) << media.reason;
        m_env.push_back(std::make_unique<ScopedEnv>("RF_TEST_CAPTURE_VIDEO", media.video));
        m_env.push_back(std::make_unique<ScopedEnv>("RF_TEST_CAPTURE_WAV", media.wav));
        m_env.push_back(std::make_unique<ScopedEnv>("RF_TEST_CAPTURE_LOG", folder.File("calls")));
        // No session bus: the saved file's folder goes to the opener, which the test records.
        m_env.push_back(
            std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"));
        CTranscribe::SetLibraryFolder(Utf8ToWide(RF_TEST_CAPTURE_DIR "/full"));
        static int serial = 0;
        // The process id and a running number keep the hand-off's names apart between test
        // programs running side by side and between the tests of one program.
        const std::string tag = std::to_string(getpid()) + "-panel-" + std::to_string(++serial);
        SetRecorderHandOffNames(Utf8ToWide("QorRF3Map-test-" + tag),
                                Utf8ToWide("QorRF3Event-test-" + tag));
        // This test program runs, so the editor counts as running and nothing is started.
        CQorSCDlg::PanelServices().editorProgram = "test_capture_session";
        // A result of 1 lets the panel start; the test of the startup checks returns 3 to end it.
        CQorSCDlg::PanelServices().runStartupChecks = [](HWND) { return 1; };
        const std::string opener = folder.File("opener");
        // The script adds its first argument as a line to the file "opened", which Opened() reads
        // back.
        std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << folder.File("opened") << "'\n";
        // Includes the right to execute, which a file written by a stream does not have.
        fs::permissions(opener, fs::perms::owner_all);
        SetDesktopOpener(opener);
    }
    void TearDown() override {
        // The listener's thread writes into this fixture's paths, so it is stopped before anything
        // else is taken down.
        if (listener)
            listener->Stop();
        listener.reset();
        // Some tests end the window themselves, so there may be only the object left to delete.
        if (panel && panel->GetSafeHwnd())
            panel->DestroyWindow();
        panel.reset();
        SetDesktopOpener("");
        // The services, hand-off names, opener and library folder are shared by the whole program;
        // left set, they would reach into the next test.
        CQorSCDlg::PanelServices() = CQorSCDlg::Services{};
        SetRecorderHandOffNames({}, {});
        CTranscribe::SetLibraryFolder(L"");
        RecorderDialogTest::TearDown();
        // The environment is given back late, after the panel and the base fixture are gone, so
        // that they still see the test's values while closing.
        m_env.clear();
        SetTestMonitors({});
    }

    template <typename Use>
    void General(Use&& use) {
        With<CGeneralOptions>(&COptions::GetGeneralOptions, use);
    }
    // On the fixture's fixed disk, so that no drive warning comes unless a test asks for one.
    std::string Output() const { return mounts.Disk() + "/videos"; }
    // Anything the panel may ask on starting, such as a message box, needs its answer registered
    // before this call, because the pump at the end already handles the panel's posted messages.
    void Open() {
        app->SetThemeFolder(CString(RF_TEST_THEME_DIR) + L"/Dark/100/");
        panel = std::make_unique<CQorSCDlg>();
        ASSERT_TRUE(panel->Create(CQorSCDlg::IDD, nullptr));
        panel->ShowWindow(SW_SHOW);
        rf::mfc::test::PumpMessages();
    }
    // The paths the editor's side reads, collected on its listener thread.
    void Listen() {
        listener = std::make_unique<CRecorderHandOffListener>();
        // The shared objects must exist before the panel hands anything off.
        ASSERT_TRUE(listener->HasHandOffObjects());
        listener->Start([this] {
            return listener->Listen([this](const std::wstring& path) {
                // This runs on the listener's thread while the test reads the paths on its own,
                // hence the lock here and in HandedOff.
                std::lock_guard<std::mutex> hold(m_pathsLock);
                m_paths.push_back(path);
            });
        });
    }
    std::vector<std::wstring> HandedOff() {
        std::lock_guard<std::mutex> hold(m_pathsLock);
        // Returns a copy, so the caller can look at it after the lock is released.
        return m_paths;
    }
    // Pumps first, then tests, for at most 2000 rounds of 5 ms, so about 10 seconds. It returns
    // false when the time is up and leaves it to the caller to fail.
    bool PumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            rf::mfc::test::PumpMessages();
            if (done())
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    void Press(UINT id) {
        // SendMessage returns only when the handler is done, including the countdown, message
        // boxes and dialogs it runs. Answers to those must therefore be registered before Press.
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        rf::mfc::test::PumpMessages();
    }
    void Hotkey(int id) {
        // Sends the message straight to the panel, so no key has to be registered with or pressed
        // on the desktop.
        panel->SendMessage(WM_HOTKEY, static_cast<WPARAM>(id), 0);
        rf::mfc::test::PumpMessages();
    }
    // The next countdown runs to its end.
    static void AnswerCountdown() {
        // Called from inside the countdown's dialog, it moves the test clock on by four seconds
        // instead of waiting for them.
        Answer([](HWND) { rf::mfc::test::AdvanceClock(4000); });
    }
    CString Elapsed() {
        // The time shown is renewed by a tick. Sending one here makes the text current without
        // waiting for the session's timer.
        panel->SendMessage(WM_RECORD_TICK, 0, 0);
        return panel->ElapsedTime().GetText();
    }
    CString MenuText() {
        CString text;
        panel->Menu().GetMenuString(kCmdStartRecording, text, MF_BYCOMMAND);
        return text;
    }
    // The list is empty until the opener script has run. The script is a process of its own, so
    // tests wait with PumpUntil before they compare.
    std::vector<std::string> Opened() const {
        std::vector<std::string> lines;
        std::ifstream in(folder.File("opened"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::unique_ptr<CQorSCDlg> panel;
    std::unique_ptr<CRecorderHandOffListener> listener;
    // Each entry overrides one environment variable until the list is cleared.
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    std::mutex m_pathsLock;
    std::vector<std::wstring> m_paths;
};

// What SetRecordState shows in one state.
struct Look {
    // The stopLook field stands for the Stop and the Discard button, which are expected to change
    // together. The regionEnabledLook field is the opposite of the combo's disabled look.
    bool record, pause, resume, stopLook, lockLook, regionEnabledLook, switchesClickable;
    const wchar_t* menu;
    bool optionsEnabled;
};

Look LookOf(CQorSCDlg& p) {
    CString menu;
    p.Menu().GetMenuString(kCmdStartRecording, menu, MF_BYCOMMAND);
    // Static, because the returned Look holds only a pointer to the text. The next call overwrites
    // it, so a result has to be compared before LookOf is called again.
    static CString text;
    text = menu;
    // The options entry is found by position: third item of the second submenu. Moving menu items
    // changes what is tested here.
    const UINT options = p.Menu().GetSubMenu(1)->GetMenuState(2, MF_BYPOSITION);
    // The values are matched to the fields of Look by their order alone.
    return Look{p.RecordButton().IsWindowVisible() != FALSE,
                p.PauseButton().IsWindowVisible() != FALSE,
                p.ResumeButton().IsWindowVisible() != FALSE,
                p.StopSaveButton().IsEnabledLook() != FALSE,
                p.AspectLockButton().IsEnabledLook() != FALSE,
                p.RegionChoiceCombo().IsDisabledLook() == FALSE,
                p.MicrophoneSwitch().IsEnabled() != FALSE,
                text.GetString(),
                (options & MF_GRAYED) == 0};
}

void ExpectLook(CQorSCDlg& p, const Look& want, const char* state) {
    SCOPED_TRACE(state);
    const Look got = LookOf(p);
    EXPECT_EQ(got.record, want.record);
    EXPECT_EQ(got.pause, want.pause);
    EXPECT_EQ(got.resume, want.resume);
    EXPECT_EQ(got.stopLook, want.stopLook);
    // LookOf does not carry the Discard button, so it is read from the panel and held to the Stop
    // button's value.
    EXPECT_EQ(p.DiscardButton().IsEnabledLook() != FALSE, want.stopLook);
    EXPECT_EQ(got.lockLook, want.lockLook);
    EXPECT_EQ(got.regionEnabledLook, want.regionEnabledLook);
    EXPECT_EQ(got.switchesClickable, want.switchesClickable);
    // Wrapped in CString so that the texts are compared, not the two pointers.
    EXPECT_EQ(CString(got.menu), CString(want.menu));
    EXPECT_EQ(got.optionsEnabled, want.optionsEnabled);
}

TEST_F(RecordingPanelTest, EachStateShowsItsButtonsMenuAndSwitchesAndASaveIsHandedOffOnce) {
    General([](CGeneralOptions& g) { g.SetScreensaver(1); });
    Open();
    Listen();
    const Look ready{true, false, false, false, true, true, true, L"Record", true};
    const Look recording{false, true, false, true, false, false, false, L"Stop", false};
    const Look paused{false, false, true, true, false, false, false, L"Stop", false};
    ExpectLook(*panel, ready, "ready at start");
    BOOL active = FALSE;
    SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    // The screen saver has to be active beforehand, or the check during the recording would prove
    // nothing.
    EXPECT_TRUE(active);

    AnswerCountdown();
    Press(kIdRecord);
    ASSERT_EQ(panel->GetRecordState(), kRecording);
    ExpectLook(*panel, recording, "recording");
    EXPECT_FALSE(panel->WidthEdit().IsWindowEnabled());
    SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    EXPECT_FALSE(active) << "held off while recording, with its option";

    Press(kIdPause);
    EXPECT_EQ(panel->GetRecordState(), kPaused);
    ExpectLook(*panel, paused, "paused");
    Press(kIdResume);
    EXPECT_EQ(panel->GetRecordState(), kRecording);

    // Stop: the default name, the progress dialog while the file moves, then Ready.
    RecordState during = kReady;
    // The saving state exists only while the progress dialog is up, so it is read from inside the
    // dialog's answer.
    rf::mfc::test::AnswerNextDialog([&](HWND) { during = panel->GetRecordState(); });
    Press(kIdStopSave);
    EXPECT_EQ(during, kSaving);
    EXPECT_EQ(panel->GetRecordState(), kReady);
    // The session object is gone after a save; only its file is left.
    EXPECT_EQ(panel->Session(), nullptr);
    ExpectLook(*panel, ready, "ready after the save");
    EXPECT_EQ(panel->ElapsedTime().GetText(), CString(L"00:00:00"));
    SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    EXPECT_TRUE(active);

    const std::wstring saved = Utf8ToWide(Output() + "/Capture-1.mp4");
    EXPECT_TRUE(fs::is_regular_file(saved));
    // The path arrives on the listener's thread, so the test pumps until it is there.
    ASSERT_TRUE(PumpUntil([&] { return !HandedOff().empty(); }));
    // One more round gives a second hand-off the chance to show before the list is compared with
    // exactly one path.
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(HandedOff(), std::vector<std::wstring>{saved});
    EXPECT_TRUE(PumpUntil([&] { return !Opened().empty(); }));
    EXPECT_EQ(Opened(), std::vector<std::string>{Output()}) << "the saved file's folder";
}

TEST_F(RecordingPanelTest, WithoutItsOptionTheScreenSaverIsNotTouched) {
    General([](CGeneralOptions& g) { g.SetScreensaver(0); });
    Open();
    // Switched off by the test, not the panel. If the panel touched the setting without its
    // option, it would be on again after the recording.
    SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
    AnswerCountdown();
    Press(kIdRecord);
    ASSERT_EQ(panel->GetRecordState(), kRecording);
    AnswerMessageBox(IDOK); // the session's discard question
    Press(kIdDiscard);
    EXPECT_EQ(panel->GetRecordState(), kReady);
    BOOL active = TRUE;
    SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    EXPECT_FALSE(active) << "left as the test set it";
    // The setting outlives this test, so it is put back for those that follow.
    SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
}

TEST_F(RecordingPanelTest, BothHotkeysActAsTheirButtonsInEveryState) {
    Open();
    // Ready: 5002 does nothing, 5001 records like the Record button (countdown included).
    Hotkey(5002);
    // With nothing recording, the stop key must neither start nor save anything.
    EXPECT_EQ(panel->GetRecordState(), kReady);
    AnswerCountdown();
    Hotkey(5001);
    ASSERT_EQ(panel->GetRecordState(), kRecording);
    // The same key goes round: record, then pause, then resume.
    Hotkey(5001);
    EXPECT_EQ(panel->GetRecordState(), kPaused);
    Hotkey(5001);
    EXPECT_EQ(panel->GetRecordState(), kRecording);
    // Saving: neither does anything, and closing is refused.
    std::vector<RecordState> inSaving;
    // Runs while the save is under way inside the outer Hotkey(5002), so the keys and the close
    // sent here arrive in the middle of that call.
    rf::mfc::test::AnswerNextDialog([&](HWND) {
        inSaving.push_back(panel->GetRecordState());
        Hotkey(5001);
        Hotkey(5002);
        panel->SendMessage(WM_CLOSE, 0, 0);
        rf::mfc::test::PumpMessages();
        inSaving.push_back(panel->GetRecordState());
        EXPECT_TRUE(panel->IsWindowVisible()) << "closing while saving is refused";
    });
    Hotkey(5002);
    // The state is the same before and after the keys and the close, so none of them ended or
    // repeated the save.
    EXPECT_EQ(inSaving, (std::vector<RecordState>{kSaving, kSaving}));
    EXPECT_EQ(panel->GetRecordState(), kReady);
    EXPECT_TRUE(fs::is_regular_file(Output() + "/Capture-1.mp4"));
    EXPECT_FALSE(fs::exists(Output() + "/Capture-2.mp4")) << "one save only";
}

TEST_F(RecordingPanelTest, PausedTimeIsLeftOutOfTheElapsedTimeAlsoAcrossACancelledSaveDialog) {
    CManualClock clock;
    // Declared after the clock, so the override ends before the clock it points to is destroyed.
    CClockOverride use(clock);
    Open();
    AnswerCountdown();
    Press(kIdRecord);
    ASSERT_EQ(panel->GetRecordState(), kRecording);
    clock.Advance(10s);
    EXPECT_EQ(Elapsed(), CString(L"00:00:10"));
    Press(kIdPause);
    clock.Advance(5s);
    // Five seconds have passed on the clock, but a tick in the paused state leaves the shown time
    // alone.
    EXPECT_EQ(Elapsed(), CString(L"00:00:10")) << "no tick is shown while paused";
    Press(kIdResume);
    clock.Advance(5s);
    // 10 seconds before the pause and 5 after it; the 5 between them are left out.
    EXPECT_EQ(Elapsed(), CString(L"00:00:15"));

    // The Save dialog cancelled: the recording goes on, and its time does not count.
    General([](CGeneralOptions& g) { g.SetPrompt(1); });
    // The session is already running, so it is told directly as well as through the options.
    panel->Session()->SetPrompt(1);
    // An empty answer stands for a cancelled file dialog.
    rf::mfc::test::AnswerNextFileDialog({});
    const auto before = clock.Now();
    {
        // Stopping sleeps on the manual clock, which nobody else moves while Press is busy.
        // Without the mover Press would not come back. The inner block ends it as soon as the
        // button's work is done.
        ClockMover mover(clock);
        Press(kIdStopSave);
    }
    // With steps of 250 ms this takes at least three of them.
    EXPECT_GE(clock.Now() - before, 700ms) << "the session's pauses passed";
    EXPECT_EQ(panel->GetRecordState(), kRecording);
    // The time spent in the cancelled save is treated like a pause: still 15 seconds.
    EXPECT_EQ(Elapsed(), CString(L"00:00:15"));

    AnswerMessageBox(IDOK);
    {
        ClockMover mover(clock);
        Press(kIdDiscard);
    }
    EXPECT_EQ(panel->GetRecordState(), kReady);
}

TEST_F(RecordingPanelTest, ClosingWhileRecordingAsksAndANoKeepsRecording) {
    Open();
    AnswerCountdown();
    Press(kIdRecord);
    ASSERT_EQ(panel->GetRecordState(), kRecording);
    // The box's second button: do not discard. The panel must stay open with its session still
    // running.
    AnswerMessageBox(IDCANCEL);
    panel->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_EQ(panel->GetRecordState(), kRecording);
    EXPECT_NE(panel->Session(), nullptr);
    // This time the question is answered with yes, and the close drops the recording.
    AnswerMessageBox(IDOK);
    panel->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_EQ(panel->GetRecordState(), kReady);
    EXPECT_EQ(panel->Session(), nullptr);
    EXPECT_TRUE(HandedOff().empty());
}

TEST_F(RecordingPanelTest, ACountdownClosedBeforeZeroStartsNothingAndBringsThePanelBack) {
    Open();
    CRect before;
    panel->GetWindowRect(&before);
    // Closes the countdown from its own answer, as a user would before it reaches zero.
    Answer([](HWND countdown) { ::SendMessage(countdown, WM_CLOSE, 0, 0); });
    Press(kIdRecord);
    EXPECT_EQ(panel->GetRecordState(), kReady);
    EXPECT_EQ(panel->Session(), nullptr);
    EXPECT_FALSE(panel->IsIconic());
    CRect after;
    panel->GetWindowRect(&after);
    // The panel must come back neither minimised nor moved, and the region frame must be visible
    // again.
    EXPECT_EQ(after, before);
    EXPECT_TRUE(panel->RegionFrame().IsWindowVisible());
}

TEST_F(RecordingPanelTest, AnOutputFolderOnAUsbStickWarnsAndOnlyNoGoesOn) {
    // The stick is a mount of the fixture, so the warning depends on the kind of drive the folder
    // is on and not on its name.
    fs::create_directories(mounts.Stick() + "/videos");
    General([&](CGeneralOptions& g) {
        g.SetOutputFolder(CString(Utf8ToWide(mounts.Stick() + "/videos").c_str()));
    });
    Open();
    // The box asks whether to choose another way first: OK, its first button, stops the start and
    // leaves the panel ready, Cancel goes on to record.
    for (const UINT answer : {IDOK, IDCANCEL}) {
        std::wstring said;
        AnswerMessageBox(answer, &said); // Yes, No
        // Only the second round gets as far as a countdown. An answer registered in the first
        // would be left over.
        if (answer == IDCANCEL)
            AnswerCountdown();
        Press(kIdRecord);
        EXPECT_NE(said.find(L"network or USB drive"), std::wstring::npos);
        EXPECT_EQ(panel->GetRecordState(), answer == IDOK ? kReady : kRecording);
    }
    // The second round leaves a recording running; it is discarded so that the test ends in the
    // ready state.
    AnswerMessageBox(IDOK);
    Press(kIdDiscard);
}

TEST_F(RecordingPanelTest, AStartThatFailsSaysWhyAndStaysReady) {
    // A folder that was never made, so loading the capture library fails.
    CTranscribe::SetLibraryFolder(Utf8ToWide(folder.File("no-libraries")));
    Open();
    // The failure shows only after the countdown, so both the countdown and the message box need
    // an answer.
    AnswerCountdown();
    std::wstring said;
    AnswerMessageBox(IDOK, &said);
    Press(kIdRecord);
    EXPECT_EQ(panel->GetRecordState(), kReady);
    EXPECT_EQ(panel->Session(), nullptr);
    EXPECT_NE(said.find(L"The screen capture library cannot be loaded."), std::wstring::npos)
        << std::string(said.begin(), said.end());
    // A failed start has to bring back what it had hidden.
    EXPECT_TRUE(panel->RegionFrame().IsWindowVisible());
}

TEST_F(RecordingPanelTest, AScreenShareTheDesktopRefusesFailsTheStartWithItsReason) {
    // Set before Record is pressed, so the capture libraries fail while starting, with this text
    // as their reason.
    ScopedEnv refused("RF_TEST_CAPTURE_FAILURE", "The screen share was cancelled.");
    Open();
    AnswerCountdown();
    std::wstring said;
    AnswerMessageBox(IDOK, &said);
    Press(kIdRecord);
    EXPECT_EQ(panel->GetRecordState(), kReady);
    EXPECT_EQ(panel->Session(), nullptr);
    EXPECT_NE(said.find(L"The screen share was cancelled."), std::wstring::npos)
        << std::string(said.begin(), said.end());
}

TEST_F(RecordingPanelTest, AScreenShareTheDesktopEndsIsReportedAndWhatWasRecordedSaved) {
    Open();
    AnswerCountdown();
    Press(kIdRecord);
    ASSERT_EQ(panel->GetRecordState(), kRecording);
    // Set only once the recording is running: the start succeeds and the failure is met on a later
    // tick.
    ScopedEnv ended("RF_TEST_CAPTURE_FAILURE", "The desktop ended the screen share.");
    std::wstring said;
    AnswerMessageBox(IDOK, &said);
    rf::mfc::test::AnswerNextDialog([](HWND) {}); // the save's progress
    // Sent by hand, so the report and the whole save happen inside this call and the state can be
    // checked right after it.
    panel->SendMessage(WM_RECORD_TICK, 0, 0);
    EXPECT_NE(said.find(L"The desktop ended the screen share."), std::wstring::npos)
        << std::string(said.begin(), said.end());
    EXPECT_EQ(panel->GetRecordState(), kReady);
    EXPECT_TRUE(fs::is_regular_file(Output() + "/Capture-1.mp4"));
}

// The tick comes from the session's own timer thread, as in a real recording: its handler
// reports the failure and saves, which stops that very timer while its send is being answered.
TEST_F(RecordingPanelTest, ACaptureFailureOnATimerTickSavesAndTheWindowAnswersAfterwards) {
    Open();
    AnswerCountdown();
    Press(kIdRecord);
    ASSERT_EQ(panel->GetRecordState(), kRecording);
    ScopedEnv ended("RF_TEST_CAPTURE_FAILURE", "The desktop ended the screen share.");
    std::wstring said;
    AnswerMessageBox(IDOK, &said);
    rf::mfc::test::AnswerNextDialog([](HWND) {}); // the save's progress
    // A frozen window never comes back to the test: the watchdog says so instead of hanging.
    std::atomic<bool> finished{false};
    // A frozen main thread could not fail the test by itself, so another thread ends the program.
    // Its 30 seconds are longer than the two waits of about 10 seconds below, so an ordinary
    // failure is reported by those first.
    std::thread watchdog([&] {
        for (int i = 0; i < 3000 && !finished.load(); ++i)
            std::this_thread::sleep_for(10ms);
        if (!finished.load()) {
            std::fprintf(stderr, "the recorder window froze after the capture failure\n");
            std::abort();
        }
    });
    // No tick is sent here; the test only pumps and lets the session's timer deliver it.
    const bool saved = PumpUntil([&] { return panel->GetRecordState() == kReady; });
    // Another thread's send is answered: the window still serves its messages.
    auto answer = std::async(std::launch::async, [hwnd = panel->GetSafeHwnd()] {
        // The handle is copied into the lambda on the test's thread. WM_NULL does nothing, so an
        // answer shows just that the window handles messages sent from other threads.
        return ::SendMessage(hwnd, WM_NULL, 0, 0);
    });
    const bool answered =
        PumpUntil([&] { return answer.wait_for(0ms) == std::future_status::ready; });
    // Comes before the join, so the watchdog leaves its loop within one step instead of running
    // out its time and aborting.
    finished.store(true);
    watchdog.join();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(answered);
    EXPECT_NE(said.find(L"The desktop ended the screen share."), std::wstring::npos)
        << std::string(said.begin(), said.end());
    EXPECT_TRUE(fs::is_regular_file(Output() + "/Capture-1.mp4"));
}

// The working folders in the temporary folder.
std::vector<fs::path> WorkingFolders(const std::string& temp) {
    std::vector<fs::path> folders;
    // Matching at position 0 only makes this a test for a name that begins with the prefix.
    for (const auto& entry : fs::directory_iterator(temp))
        if (entry.path().filename().string().rfind("reelcapture-", 0) == 0)
            folders.push_back(entry.path());
    return folders;
}

TEST_F(RecordingPanelTest, AFullOutputFolderKeepsTheRecordingAndSaysWhyAndWhere) {
    // A file system of 64 KB takes the place of the output folder, so the scratch folder with the
    // recording is not affected. Where it cannot be mounted, the test is skipped.
    SmallFileSystem disk(Output(), "64k");
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    // Filled before the recording starts, so the save has no room for the file.
    disk.Fill();
    Open();
    AnswerCountdown();
    Press(kIdRecord);
    ASSERT_EQ(panel->GetRecordState(), kRecording);
    // The progress dialog: once it shows the failure, its Finish button.
    bool failedShown = false;
    rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
        CWnd* text = CWnd::FromHandle(dialog)->GetDlgItem(CDlgProduceProcess::kFailureTextId);
        // The failure arrives while the dialog is open, so the messages are pumped from inside its
        // answer, for about 10 seconds at most. The condition also stores the result in
        // failedShown, which is checked after the dialog has closed.
        for (int i = 0; i < 2000 && !(failedShown = text && text->IsWindowVisible()); ++i) {
            rf::mfc::test::PumpMessages();
            std::this_thread::sleep_for(5ms);
        }
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(CDlgProduceProcess::kButtonId, BN_CLICKED), 0);
    });
    std::wstring said;
    AnswerMessageBox(IDOK, &said);
    Press(kIdStopSave);
    // The dialog and the message box are over by the time the panel is ready, so their results can
    // be read from here on.
    ASSERT_TRUE(PumpUntil([&] { return panel->GetRecordState() == kReady; }));
    EXPECT_TRUE(failedShown);
    EXPECT_FALSE(fs::exists(Output() + "/Capture-1.mp4"));
    const std::string text = WideToUtf8(said);
    EXPECT_NE(text.find("The disk holding \"" + Output() + "\" is full."), std::string::npos)
        << text;
    // The recording stays whole where the message says.
    const std::vector<fs::path> left = WorkingFolders(mounts.Disk() + "/scratch");
    // Exactly one working folder, that of this recording; its path is then looked for in the
    // message.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(text.find("The recording stays in \"" + left[0].string() + "\""), std::string::npos)
        << text;
    // The folder must still hold the video, not just exist.
    EXPECT_FALSE(recorder::FindWorkingFiles(left[0]).video.empty());
}

// A recorder killed while recording leaves its working folder; the next start offers it. A
// folder that a running recorder holds is not offered.
TEST_F(RecordingPanelTest, ARecordingLeftByAKilledRecorderIsOfferedAndSavedOrDeleted) {
    const std::string temp = mounts.Disk() + "/scratch";
    const SessionMedia& media = SharedSessionMedia();
    // Builds what a recording leaves behind: a screen video and a microphone track in a folder
    // with the working prefix.
    const auto makeLeft = [&](const std::string& name) {
        const fs::path folder = fs::path(temp) / name;
        fs::create_directories(folder);
        fs::copy_file(media.video, folder / "screen-a1b2c3.mp4");
        fs::copy_file(media.wav, folder / "Microphone-1.wav");
        return folder;
    };
    const fs::path held = makeLeft("reelcapture-running");
    // Held until the test ends, so this folder looks in use in both rounds and must outlive them.
    recorder::CWorkingFolderClaim running(held);
    ASSERT_TRUE(running.Held());
    // Yes and No, the box's first and second buttons.
    for (const UINT button : {IDOK, IDCANCEL}) {
        const bool yes = button == IDOK;
        SCOPED_TRACE(yes ? "saved" : "deleted");
        const fs::path left = makeLeft(yes ? "reelcapture-killed" : "reelcapture-gone");
        // Its recorder held it, and was killed.
        auto owner = CChildProcess::Start("/usr/bin/flock",
                                          {"-o", (left / ".owner").string(), "sleep", "60"});
        ASSERT_NE(owner, nullptr);
        // Each try makes a claim that ends with the expression. While it succeeds, flock does not
        // have its lock yet, so the loop waits until a try fails.
        for (int i = 0; i < 2000 && recorder::CWorkingFolderClaim(left).Held(); ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_FALSE(recorder::CWorkingFolderClaim(left).Held());
        // flock's sleeping child does not hold the lock; it goes too, so that it does not keep
        // the test's output open for its minute.
        std::vector<pid_t> sleepers = ChildrenOf(owner->Pid());
        // The sleeper is looked up while flock is still alive: once its parent is killed, a
        // process is no longer listed under it.
        for (int i = 0; i < 2000 && sleepers.empty(); ++i) {
            std::this_thread::sleep_for(5ms);
            sleepers = ChildrenOf(owner->Pid());
        }
        ASSERT_FALSE(sleepers.empty());
        kill(owner->Pid(), SIGKILL);
        // The lock goes with the process that held it, so the folder is free only after flock has
        // really ended.
        ASSERT_TRUE(owner->Wait(20000));
        for (const pid_t sleeper : sleepers)
            kill(sleeper, SIGKILL);

        std::wstring said;
        // The question comes while the panel starts, so its answer has to be in place before Open.
        AnswerMessageBox(button, &said);
        if (yes)
            rf::mfc::test::AnswerNextDialog([](HWND) {}); // the save's progress
        Open();
        // Saved or deleted, the working folder is gone in the end.
        EXPECT_TRUE(PumpUntil([&] { return !fs::exists(left); })) << "no working folder stays";
        ASSERT_TRUE(PumpUntil([&] { return panel->GetRecordState() == kReady; }));
        EXPECT_NE(WideToUtf8(said).find(left.string()), std::string::npos) << WideToUtf8(said);
        const std::string saved = Output() + "/Capture-1.mp4";
        // Only the round answered with yes may leave a file in the output folder.
        EXPECT_EQ(fs::exists(saved), yes);
        if (yes) {
            // A file that merely exists could be an empty copy, so it is probed for a video stream
            // and for sound.
            auto info = QorVE::impl::ProbeMediaFile(saved, false);
            ASSERT_TRUE(info && info->video_) << "a playable file";
            EXPECT_TRUE(info->audio_) << "with the microphone's sound";
            // Removed so that the second round starts with an empty output folder and can show
            // that nothing was saved.
            fs::remove(saved);
        }
        EXPECT_TRUE(fs::exists(held)) << "a running recorder's folder is left alone";
        // The leftover folders are looked for when a panel starts, so each round needs a new one.
        panel->DestroyWindow();
        panel.reset();
    }
}

// No file manager answers on the session bus: the folder goes to the opener, its name as it is.
TEST_F(RecordingPanelTest, ARecordingSavedInAFolderWithAnAccentIsShownInThatFolder) {
    // The accented letter takes two bytes in UTF-8, so a path that is cut or converted wrongly on
    // its way no longer matches.
    const std::string videos = mounts.Disk() + "/Vid\u00e9os";
    fs::create_directories(videos);
    General([&](CGeneralOptions& g) { g.SetOutputFolder(CString(Utf8ToWide(videos).c_str())); });
    Open();
    AnswerCountdown();
    Press(kIdRecord);
    ASSERT_EQ(panel->GetRecordState(), kRecording);
    rf::mfc::test::AnswerNextDialog([](HWND) {}); // the save's progress
    Press(kIdStopSave);
    ASSERT_TRUE(PumpUntil([&] { return panel->GetRecordState() == kReady; }));
    EXPECT_TRUE(fs::is_regular_file(videos + "/Capture-1.mp4"));
    EXPECT_TRUE(PumpUntil([&] { return !Opened().empty(); }));
    // The opener must get the folder's real bytes, not a percent-encoded form as in a file URI.
    EXPECT_EQ(Opened(), std::vector<std::string>{videos});
}

TEST_F(RecordingPanelTest, StartupChecksThatSayCloseEndThePanel) {
    int asked = 0;
    CQorSCDlg::PanelServices().runStartupChecks = [&](HWND) {
        ++asked;
        // The other outcome than the fixture's 1: the panel has to close instead of going on.
        return 3;
    };
    Open();
    rf::mfc::test::PumpMessages();
    // The checks run once for each start, even with messages pumped again afterwards.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(panel->IsWindowVisible()) << "the panel ended";
}

TEST_F(RecordingPanelTest, APathTooLongForTheBlockIsNotHandedOff) {
    Open();
    Listen();
    const struct {
        std::size_t length;
        // The limit from both sides: 1023 characters are the longest path handed off, one more is
        // refused.
        bool handed;
    } cases[] = {{1023, true}, {1024, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::wstring path = L"/";
        // The slash, the filler and the 4 characters of the ending add up to the length: 1 + (1023
        // - 5) + 4 = 1023.
        path += std::wstring(c.length - 5, L'a');
        path += L".mp4";
        ASSERT_EQ(path.size(), c.length);
        m_paths.clear();
        app->SetSavedRecordingPath(CString(path.c_str()));
        // Starts the hand-off directly with the path stored in the application, so neither a
        // recording nor a real file of that name is needed.
        panel->SendMessage(WM_HAND_OFF, 0, 0);
        if (c.handed) {
            ASSERT_TRUE(PumpUntil([&] { return !HandedOff().empty(); }));
            EXPECT_EQ(HandedOff(), std::vector<std::wstring>{path});
        } else {
            rf::mfc::test::PumpMessages();
            // Nothing arriving cannot be waited for, so the listener's thread gets 200 ms in which
            // a wrong hand-off would show.
            std::this_thread::sleep_for(200ms);
            EXPECT_TRUE(HandedOff().empty());
        }
    }
}

} // namespace
