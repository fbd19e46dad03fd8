#include "recorder/Transcribe.h"

#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/ManualClock.h"
#include "recorder/InputOptions.h"
#include "recorder/Options.h"
#include "recorder/TickTimer.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/platform/win/SleepSkippingClock.h"
#include "tests/recorder/RecorderDialogFixture.h"
#include "tests/recorder/session/SessionMedia.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using recorder::CTranscribe;

// The main window as the session sees it: it keeps the messages it is sent and posted.
class PanelWnd : public CWnd {
public:
    // wParam 0 marks progress; in these tests a last report of 1 goes with a saved recording and 3
    // with a failed one.
    struct Report {
        WPARAM wParam;
        int percent;
    };
    std::vector<Report> reports;
    int ticks = 0;

    // lParam points at a live counter, so the percentage is copied when the message is handled,
    // not when it was posted. Messages pumped late can therefore show a higher number than the one
    // they were posted for. Both messages still go on to CWnd.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == recorder::WM_RECORDER_SAVE_PROGRESS)
            reports.push_back({wParam, reinterpret_cast<const std::atomic<int>*>(lParam)->load()});
        if (message == recorder::WM_RECORDER_TICK)
            ++ticks;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<WPARAM> Results() const {
        std::vector<WPARAM> out;
        for (const Report& r : reports)
            out.push_back(r.wParam);
        return out;
    }
};

// A file that is not there reads as empty text, so Calls() gives an empty list after ForgetCalls()
// when no library was called since.
std::string ReadTranscriptText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Owns one session at a time, together with the window, the clock and the environment it runs in.
// A session still alive at the end of a test is destroyed by TearDown, so a test that leaves one
// recording prepares the answer to its discard question first.
class TranscribeTest : public RecorderDialogTest {
protected:
    void SetUp() override {
        // The session's pauses while the libraries stop and the windows settle show nothing
        // here.
        m_clock.emplace(CSleepSkippingClock::Shared());
        RecorderDialogTest::SetUp();
        // Both folders must exist early: FilesIn() throws on a folder that is missing, and a test
        // may look into the output folder before anything was saved.
        fs::create_directories(TempPlace());
        fs::create_directories(OutputPlace());
        Options([&](recorder::CGeneralOptions& general) {
            general.SetTempFolder(CString(Utf8ToWide(TempPlace()).c_str()));
            general.SetOutputFolder(CString(Utf8ToWide(OutputPlace()).c_str()));
        });
        // Both libraries append to this one log, which is what lets a test compare the order of
        // calls across the two of them.
        m_env.push_back(std::make_unique<ScopedEnv>("RF_TEST_CAPTURE_LOG", folder.File("calls")));
        UseLibraries("full");
        ASSERT_TRUE(panel.CreateEx(0, AfxRegisterWndClass(0), L"panel", WS_POPUP,
                                   CRect(0, 0, 200, 60), nullptr, 0));
    }
    // The session goes first because its destructor still calls the libraries, which need the log
    // variable, and may still ask a question. The library folder is static state of CTranscribe
    // and would otherwise carry over into the next test. The clock override is set first in SetUp
    // and taken off last here.
    void TearDown() override {
        session.reset();
        panel.DestroyWindow();
        CTranscribe::SetLibraryFolder(L"");
        m_env.clear();
        RecorderDialogTest::TearDown();
        m_clock.reset();
    }

    template <typename Use>
    void Options(Use&& use) {
        recorder::WithGroup<recorder::CGeneralOptions>(*app->GetOptions(),
                                                       &recorder::COptions::GetGeneralOptions, use);
    }
    std::string TempPlace() const { return folder.File("temp"); }
    std::string OutputPlace() const { return folder.File("out"); }
    // Picks a subfolder by name, so "nomerge" becomes RF_TEST_CAPTURE_DIR/nomerge. Call it before
    // Start(), which is where the libraries are loaded.
    static void UseLibraries(const char* which) {
        CTranscribe::SetLibraryFolder(Utf8ToWide(std::string(RF_TEST_CAPTURE_DIR "/") + which));
    }
    // Working files the libraries hand back when stopped.
    void WithMedia() {
        // Call this before Stop(): the libraries read the two variables when they are waited on
        // after the stop. Without them no working file is named in the record and the save ends as
        // failed. The media is made on first use and shared by later tests.
        const SessionMedia& media = SharedSessionMedia();
        ASSERT_FALSE(media.video.empty()) << media.reason;
        m_env.push_back(std::make_unique<ScopedEnv>("RF_TEST_CAPTURE_VIDEO", media.video));
        m_env.push_back(std::make_unique<ScopedEnv>("RF_TEST_CAPTURE_WAV", media.wav));
    }
    // With prompt 1 the stop asks for a path through the file dialog; with 0 it picks a default
    // name such as Capture-1.mp4. The returned reference is good only until session is reset or
    // replaced. The new session is built before an old one is destroyed, so tests that loop reset
    // the old one first.
    CTranscribe& NewSession(int systemSound, int microphone, int prompt = 0) {
        session = std::make_unique<CTranscribe>();
        session->SetPrompt(prompt);
        session->SetSystemAudio(systemSound);
        session->SetMicrophone(microphone);
        session->SetRegion(10, 20, 320, 240, 0, 0);
        session->SetMonitorRect(RECT{0, 0, 1280, 1024});
        return *session;
    }
    // Keeps only the name of each call: "InitVideoRecorder 320x240+10 at 30" becomes
    // "InitVideoRecorder". A line without a space is kept whole.
    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadTranscriptText(folder.File("calls")));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(0, line.find(' ')));
        return lines;
    }
    // Removing a log that does not exist is no error, and the next logged call creates the file
    // again.
    void ForgetCalls() const { fs::remove(folder.File("calls")); }
    // Waits for the save worker and handles what it posted.
    void AwaitSave() {
        // The order matters: once the worker has ended, its posts are in the queue, so a single
        // pump afterwards handles them. Pumping first could miss the final result.
        session->WaitForWorker();
        rf::mfc::test::PumpMessages();
    }
    // StopAndSave takes the flag by pointer; it gets the address of this local copy, so anything
    // written back is dropped. With 1, cancelling the file dialog discards the recording; with 0,
    // recording goes on.
    static int Stop(CTranscribe& s, int discardOnCancel = 0) {
        return s.StopAndSave(&discardOnCancel);
    }
    // Sorted because a directory is listed in no fixed order. Subfolders are listed too, not only
    // files.
    std::vector<std::string> FilesIn(const std::string& path) const {
        std::vector<std::string> names;
        // The session's claim on its working folder is no recording file.
        for (const auto& entry : fs::directory_iterator(path))
            if (entry.path().filename() != ".owner")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::optional<CClockOverride> m_clock;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    PanelWnd panel;
    std::unique_ptr<CTranscribe> session;
};

using CallList = std::vector<std::string>;

// The session's own texts in the debug output, without the log lines of others.
std::vector<std::wstring> LibraryTexts(const CDebugOutputCapture& debug) {
    std::vector<std::wstring> texts;
    for (const std::wstring& text : debug.Texts())
        if (text.starts_with(L"Grabix"))
            texts.push_back(text);
    return texts;
}

// Pausing and resuming both go through the same Pause calls, so the two toggles log two pairs and
// the third pair is the stop's own pause. A save stops sound before video, while the waits run
// video first. No working files are given here, as only the calls count; FreeVideoRecorder comes
// with the destruction of the session.
TEST_F(TranscribeTest, ASaveWithSoundStopsTheLibrariesInTheSaveOrder) {
    CTranscribe& s = NewSession(0, 1);
    ASSERT_EQ(s.Start(&panel), 1);
    s.TogglePause();
    s.TogglePause();
    ASSERT_EQ(Stop(s), 1);
    AwaitSave();
    session.reset();
    EXPECT_EQ(Calls(), (CallList{"InitVideoRecorder", "InitAudioRecorder", "StartVideoRecorder",
                                 "StartAudioRecorder", "PauseVideoRecorder", "PauseAudioRecorder",
                                 "PauseVideoRecorder", "PauseAudioRecorder", "PauseVideoRecorder",
                                 "PauseAudioRecorder", "StopAudioRecorder", "StopVideoRecorder",
                                 "WaitVideoStopEventEnd", "WaitAudioStopEventEnd",
                                 "SetProgressHwnd", "FreeVideoRecorder"}));
}

TEST_F(TranscribeTest, WithoutSoundTheSoundLibraryIsInitialisedAndWaitedOnOnly) {
    WithMedia();
    CTranscribe& s = NewSession(0, 0);
    ASSERT_EQ(s.Start(&panel), 1);
    // With audio at 0 the sound library is never started, paused or stopped, yet it still gets its
    // Init and its Wait.
    EXPECT_EQ(s.GetRecord().audio, 0);
    ASSERT_EQ(Stop(s), 1);
    AwaitSave();
    EXPECT_EQ(Calls(), (CallList{"InitVideoRecorder", "InitAudioRecorder", "StartVideoRecorder",
                                 "PauseVideoRecorder", "StopVideoRecorder", "WaitVideoStopEventEnd",
                                 "WaitAudioStopEventEnd", "SetProgressHwnd"}));
    // The move worker: a rename, whose only report is 100, then the result.
    EXPECT_EQ(s.GetPhase(), CTranscribe::kPhaseSaved);
    ASSERT_EQ(panel.reports.size(), 2u);
    EXPECT_EQ(panel.reports[0].wParam, 0u);
    EXPECT_EQ(panel.reports[0].percent, 100);
    EXPECT_EQ(panel.reports[1].wParam, 1u);
    EXPECT_TRUE(fs::is_regular_file(OutputPlace() + "/Capture-1.mp4"));
    EXPECT_EQ(app->GetSavedRecordingPath(),
              CString(Utf8ToWide(OutputPlace() + "/Capture-1.mp4").c_str()));
    EXPECT_TRUE(FilesIn(s.GetWorkingFolder().string()).empty());
}

// Here video stops before sound, the reverse of a save. One prepared answer serves both calls:
// once Discard() has finished the session, ConfirmDiscard() returns 1 without a second question.
TEST_F(TranscribeTest, ADiscardStopsVideoFirstAndLeavesNothing) {
    WithMedia();
    CTranscribe& s = NewSession(1, 1);
    ASSERT_EQ(s.Start(&panel), 1);
    AnswerMessageBox(IDOK);
    EXPECT_EQ(s.Discard(), 1);
    EXPECT_EQ(s.IsFinished(), 1);
    EXPECT_EQ(s.GetRecord().video, nullptr);
    EXPECT_EQ(s.ConfirmDiscard(), 1);
    // The path is copied because the session is destroyed before the folder is looked for.
    // Discarding empties the folder; only the destructor removes it.
    const fs::path working = s.GetWorkingFolder();
    EXPECT_TRUE(FilesIn(working.string()).empty());
    session.reset();
    EXPECT_FALSE(fs::exists(working));
    EXPECT_EQ(Calls(), (CallList{"InitVideoRecorder", "InitAudioRecorder", "StartVideoRecorder",
                                 "StartAudioRecorder", "PauseVideoRecorder", "PauseAudioRecorder",
                                 "StopVideoRecorder", "StopAudioRecorder", "WaitVideoStopEventEnd",
                                 "WaitAudioStopEventEnd", "FreeVideoRecorder"}));
    EXPECT_TRUE(FilesIn(OutputPlace()).empty());
}

// The session pauses itself while it asks. The first refusal finds it recording before the
// question, so it resumes; the second finds it paused by the user, so it stays paused.
TEST_F(TranscribeTest, ARefusedDiscardResumesOnlyWhatItPaused) {
    CTranscribe& s = NewSession(0, 0);
    ASSERT_EQ(s.Start(&panel), 1);
    AnswerMessageBox(IDCANCEL);
    EXPECT_EQ(s.Discard(), 0);
    EXPECT_FALSE(CTranscribe::IsPaused());
    s.TogglePause();
    AnswerMessageBox(IDCANCEL);
    EXPECT_EQ(s.ConfirmDiscard(), 0);
    EXPECT_TRUE(CTranscribe::IsPaused());
    EXPECT_EQ(s.IsFinished(), 0);
    // Refused again at destruction: the libraries still stop before their blocks go.
    ForgetCalls();
    // The log holds no Pause call because the user's pause is still in force when the destructor
    // runs.
    AnswerMessageBox(IDCANCEL);
    session.reset();
    EXPECT_EQ(Calls(), (CallList{"StopVideoRecorder", "WaitVideoStopEventEnd",
                                 "WaitAudioStopEventEnd", "FreeVideoRecorder"}));
}

// The cancelled dialog comes after the session has paused, and the libraries are then stopped in
// the order of a save, sound first, not in that of Discard(). Without a save there is no
// SetProgressHwnd call. A later Stop() finds the session finished and returns 0.
TEST_F(TranscribeTest, ASaveCancelledIntoADiscardSkipsTheProgressWindow) {
    WithMedia();
    CTranscribe& s = NewSession(0, 1, 1);
    ASSERT_EQ(s.Start(&panel), 1);
    rf::mfc::test::AnswerNextFileDialog({});
    EXPECT_EQ(Stop(s, 1), 0);
    EXPECT_EQ(s.IsFinished(), 1);
    EXPECT_TRUE(FilesIn(s.GetWorkingFolder().string()).empty());
    EXPECT_EQ(Calls(), (CallList{"InitVideoRecorder", "InitAudioRecorder", "StartVideoRecorder",
                                 "StartAudioRecorder", "PauseVideoRecorder", "PauseAudioRecorder",
                                 "StopAudioRecorder", "StopVideoRecorder", "WaitVideoStopEventEnd",
                                 "WaitAudioStopEventEnd"}));
    EXPECT_EQ(Stop(s), 0);
}

TEST_F(TranscribeTest, ACancelledSaveDialogResumesOnlyTheSessionsOwnPause) {
    for (const bool userPaused : {false, true}) {
        SCOPED_TRACE(userPaused ? "paused by the user" : "recording");
        CTranscribe& s = NewSession(0, 0, 1);
        ASSERT_EQ(s.Start(&panel), 1);
        if (userPaused)
            s.TogglePause();
        rf::mfc::test::AnswerNextFileDialog({});
        EXPECT_EQ(Stop(s), 0);
        EXPECT_EQ(CTranscribe::IsPaused(), userPaused);
        EXPECT_EQ(s.IsFinished(), 0);
        // The session is still recording or paused here, so its destructor asks about discarding
        // and needs an answer.
        AnswerMessageBox(IDOK);
        session.reset();
    }
}

TEST_F(TranscribeTest, ASecondStopDoesNothing) {
    WithMedia();
    CTranscribe& s = NewSession(0, 0);
    ASSERT_EQ(s.Start(&panel), 1);
    ASSERT_EQ(Stop(s), 1);
    AwaitSave();
    ForgetCalls();
    EXPECT_EQ(Stop(s), 0);
    EXPECT_TRUE(Calls().empty());
}

// Capture-1 and Capture-2 are taken, so the first free number is 3, and the existing files keep
// their content.
TEST_F(TranscribeTest, DefaultNamesGoBesideExistingFiles) {
    WithMedia();
    std::ofstream(OutputPlace() + "/Capture-1.mp4") << "mine";
    std::ofstream(OutputPlace() + "/Capture-2.mp4") << "mine";
    CTranscribe& s = NewSession(0, 0);
    ASSERT_EQ(s.Start(&panel), 1);
    ASSERT_EQ(Stop(s), 1);
    AwaitSave();
    EXPECT_EQ(s.GetTargetPath(), CString(Utf8ToWide(OutputPlace() + "/Capture-3.mp4").c_str()));
    EXPECT_EQ(ReadTranscriptText(OutputPlace() + "/Capture-1.mp4"), "mine");
    EXPECT_TRUE(fs::is_regular_file(OutputPlace() + "/Capture-3.mp4"));
}

// The folder is stored with its trailing slash: choosing videos/clip.mp4 gives "videos/".
TEST_F(TranscribeTest, TheChosenPathsFolderBecomesTheOutputFolder) {
    WithMedia();
    fs::create_directories(folder.File("videos"));
    CTranscribe& s = NewSession(0, 0, 1);
    ASSERT_EQ(s.Start(&panel), 1);
    rf::mfc::test::AnswerNextFileDialog({Utf8ToWide(folder.File("videos/clip.mp4"))});
    ASSERT_EQ(Stop(s), 1);
    AwaitSave();
    CString output;
    Options([&](recorder::CGeneralOptions& general) { output = general.GetOutputFolder(); });
    EXPECT_EQ(output, CString(Utf8ToWide(folder.File("videos/")).c_str()));
    EXPECT_TRUE(fs::is_regular_file(folder.File("videos/clip.mp4")));
}

TEST_F(TranscribeTest, AFailedSaveKeepsTheFileThatWasThere) {
    // No working file comes back: the move fails.
    const std::string target = OutputPlace() + "/old.mp4";
    std::ofstream(target) << "the user's old recording";
    CTranscribe& s = NewSession(0, 0, 1);
    ASSERT_EQ(s.Start(&panel), 1);
    rf::mfc::test::AnswerNextFileDialog({Utf8ToWide(target)});
    ASSERT_EQ(Stop(s), 1);
    AwaitSave();
    EXPECT_EQ(s.GetPhase(), CTranscribe::kPhaseFailed);
    // A failed move reports no progress at all, only its result.
    EXPECT_EQ(panel.Results(), std::vector<WPARAM>{3});
    EXPECT_EQ(ReadTranscriptText(target), "the user's old recording");
    EXPECT_EQ(FilesIn(OutputPlace()), std::vector<std::string>{"old.mp4"});
}

// The answers are used up in order: the dialog names the folder, the message box turns it down,
// and the second dialog is cancelled. That cancel makes Stop() return 0 and leaves the session
// unfinished, so TearDown needs the last answer.
TEST_F(TranscribeTest, ATargetThatIsAFolderIsRefusedAndTheDialogAsksAgain) {
    fs::create_directories(OutputPlace() + "/taken.mp4");
    CTranscribe& s = NewSession(0, 0, 1);
    ASSERT_EQ(s.Start(&panel), 1);
    rf::mfc::test::AnswerNextFileDialog({Utf8ToWide(OutputPlace() + "/taken.mp4")});
    rf::mfc::test::AnswerNextMessageBox(IDOK);
    rf::mfc::test::AnswerNextFileDialog({});
    EXPECT_EQ(Stop(s), 0);
    EXPECT_TRUE(fs::is_directory(OutputPlace() + "/taken.mp4"));
    EXPECT_EQ(s.IsFinished(), 0);
    AnswerMessageBox(IDOK);
}

// System sound and microphone both deliver the same tone. The old target is replaced once the mux
// has succeeded, and no helper file may stay beside it or in the working folder.
TEST_F(TranscribeTest, MicrophoneSoundIsMixedAndMuxedIntoTheTarget) {
    WithMedia();
    const std::string target = OutputPlace() + "/talk.mp4";
    std::ofstream(target) << "replaced only on success";
    CTranscribe& s = NewSession(1, 1, 1);
    ASSERT_EQ(s.Start(&panel), 1);
    rf::mfc::test::AnswerNextFileDialog({Utf8ToWide(target)});
    ASSERT_EQ(Stop(s), 1);
    AwaitSave();
    ASSERT_EQ(s.GetPhase(), CTranscribe::kPhaseSaved);
    ASSERT_FALSE(panel.reports.empty());
    EXPECT_EQ(panel.reports.back().wParam, 1u);
    // At most one report per percent of the mix (0-50) and of the mux (50-100).
    EXPECT_LE(panel.reports.size(), 101u);
    // The bound of 101 is 100 possible rises of the percentage plus the result, so everything
    // before the last report must be progress.
    for (std::size_t i = 0; i + 1 < panel.reports.size(); ++i)
        EXPECT_EQ(panel.reports[i].wParam, 0u);
    EXPECT_EQ(panel.reports.back().percent, 100);
    QorVE::IQorVideoEngine* engine = QorVE::GetQorVedioEngine(QorVE::kEngineModelMain);
    QorVE::ComPtr<QorVE::QorVEMediaInfo> info(engine->OpenMediaInfo(Utf8ToWide(target).c_str(), 0),
                                              QorVE::kAdopt);
    ASSERT_TRUE(info);
    ASSERT_NE(info->GetVideoStreamInfo(), nullptr);
    ASSERT_NE(info->GetAudioStreamInfo(), nullptr);
    EXPECT_EQ(info->GetVideoStreamInfo()->GetFrameCount(), 30);
    EXPECT_NEAR(info->GetAudioStreamInfo()->GetDuration(), 1.0, 0.1);
    EXPECT_EQ(FilesIn(OutputPlace()), std::vector<std::string>{"talk.mp4"});
    EXPECT_TRUE(FilesIn(s.GetWorkingFolder().string()).empty());
}

TEST_F(TranscribeTest, WhichWorkerRuns) {
    WithMedia();
    // Post-processing is needed as soon as one sound file comes back. System sound that was asked
    // for but is absent does not count: {1, true, 0} is a plain move, while {1, true, 1} still has
    // the microphone to mix.
    const struct {
        int systemSound;
        bool absent;
        int microphone;
        bool postProcessing;
    } cases[] = {
        {0, false, 0, false}, {1, true, 0, false}, {1, false, 0, true},
        {0, false, 1, true},  {1, true, 1, true},  {1, false, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.systemSound << c.absent << c.microphone);
        // The variable has to stay set until the stop, because the sound library looks at it when
        // it is waited on.
        std::unique_ptr<ScopedEnv> absent;
        if (c.absent)
            absent = std::make_unique<ScopedEnv>("RF_TEST_CAPTURE_NO_SYSTEM_SOUND", "1");
        panel.reports.clear();
        CTranscribe& s = NewSession(c.systemSound, 0 + c.microphone);
        ASSERT_EQ(s.Start(&panel), 1);
        ASSERT_EQ(Stop(s), 1);
        // The post-processing path reports the mix, then the mux; the move only 100.
        AwaitSave();
        EXPECT_EQ(s.GetPhase(), CTranscribe::kPhaseSaved);
        // The percentages are read after the worker has ended, so the counter may already stand at
        // 100 and no value below it be seen. The number of reports decides then: a move gives
        // exactly two, 100 and the result.
        const bool sawMixing =
            std::any_of(panel.reports.begin(), panel.reports.end(),
                        [](const auto& r) { return r.wParam == 0 && r.percent < 100; });
        EXPECT_EQ(sawMixing || panel.reports.size() > 2, c.postProcessing);
        session.reset();
        // Emptying the output folder lets the next round start from the same state and default
        // name.
        for (const auto& name : FilesIn(OutputPlace()))
            fs::remove(OutputPlace() + "/" + name);
    }
}

// Cancel() comes right after Stop() with no check on how far the worker has got, so either end
// phase is accepted. In both the old target keeps its content and no partial file is left.
TEST_F(TranscribeTest, ACancelBeforeTheMixEndsAsCancelledOrFailedAndKeepsTheTarget) {
    WithMedia();
    const std::string target = OutputPlace() + "/kept.mp4";
    std::ofstream(target) << "old";
    CTranscribe& s = NewSession(0, 1, 1);
    ASSERT_EQ(s.Start(&panel), 1);
    rf::mfc::test::AnswerNextFileDialog({Utf8ToWide(target)});
    ASSERT_EQ(Stop(s), 1);
    s.Cancel();
    AwaitSave();
    EXPECT_TRUE(s.GetPhase() == CTranscribe::kPhaseCancelled ||
                s.GetPhase() == CTranscribe::kPhaseFailed);
    EXPECT_EQ(ReadTranscriptText(target), "old");
    EXPECT_EQ(FilesIn(OutputPlace()), std::vector<std::string>{"kept.mp4"});
    EXPECT_TRUE(FilesIn(s.GetWorkingFolder().string()).empty());
}

TEST_F(TranscribeTest, ALibraryWithoutMergeVideoAndAudioIsRefused) {
    UseLibraries("nomerge");
    CDebugOutputCapture debug;
    CTranscribe& s = NewSession(0, 0);
    EXPECT_EQ(s.Start(&panel), 0);
    EXPECT_EQ(LibraryTexts(debug),
              std::vector<std::wstring>{L"GrabixRecorder.dll--init failed!\n"});
    // The screen library is initialised before the session refuses it, and the sound library is
    // not reached.
    EXPECT_EQ(Calls(), CallList{"InitVideoRecorder"});
    EXPECT_EQ(s.AreLibrariesReady(), 0);
    AnswerMessageBox(IDOK);
}

// The folder holds only the screen library. The reason is given by GetStartFailure() and not by
// the debug output, and the library already initialised must still be freed.
TEST_F(TranscribeTest, AMissingSoundLibraryFailsSilentlyAfterTheScreenLibrarysInit) {
    UseLibraries("alone");
    CDebugOutputCapture debug;
    CTranscribe& s = NewSession(0, 0);
    EXPECT_EQ(s.Start(&panel), 0);
    EXPECT_TRUE(LibraryTexts(debug).empty());
    EXPECT_EQ(Calls(), CallList{"InitVideoRecorder"});
    EXPECT_EQ(s.GetStartFailure(), CString(L"The sound capture library cannot be loaded."));
    // Nothing records, so there is nothing to save or to ask about: going, it only frees.
    EXPECT_EQ(Stop(s), 0);
    session.reset();
    EXPECT_EQ(Calls(), (CallList{"InitVideoRecorder", "FreeVideoRecorder"}));
}

TEST_F(TranscribeTest, AMissingScreenLibrarySaysSo) {
    UseLibraries("none");
    CDebugOutputCapture debug;
    EXPECT_EQ(NewSession(0, 0).Start(&panel), 0);
    EXPECT_EQ(LibraryTexts(debug),
              std::vector<std::wstring>{L"GrabixRecorder.dll--load failed!\n"});
}

// Reads by byte offset instead of by field name, so a field that moves within the record fails the
// test even where code using its name would still compile. The copy also avoids any alignment
// demand; T must be trivially copyable.
template <typename T>
T At(const void* base, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof value);
    return value;
}

// Selections 0 to 5 have their own frame rates; values outside that range, here 6 and -1, fall
// back to 120.
TEST_F(TranscribeTest, TheRecordsBytesForChosenSettings) {
    for (const auto& [selection, fps] : std::vector<std::pair<int, int>>{
             {0, 120}, {1, 60}, {2, 30}, {3, 15}, {4, 10}, {5, 1}, {6, 120}, {-1, 120}}) {
        recorder::WithGroup<recorder::CInputOptions>(
            *app->GetOptions(), &recorder::COptions::GetInputOptions,
            [&](recorder::CInputOptions& input) { input.SetVideoFrameRateSel(selection); });
        CTranscribe& s = NewSession(0, 1);
        // The odd width is rounded down to 1280 in the record and in the border, while the odd
        // height of 721 is kept.
        s.SetRegion(7, 9, 1281, 721, 0, 0);
        s.SetAudioDevice(3);
        s.SetMonitorCount(2);
        s.SetGpu(0, 3);
        ASSERT_EQ(s.Start(&panel), 1);
        const RecorderSettingsRecord& record = s.GetRecord();
        const void* video = record.video;
        const void* sound = record.sound;
        EXPECT_EQ(At<int32_t>(video, 0x34), fps) << selection;
        // The full comparison runs once, for 30 frames per second; the other selections check only
        // the rate.
        if (selection != 2) {
            AnswerMessageBox(IDOK);
            session.reset();
            continue;
        }
        const struct {
            const void* base;
            std::size_t offset;
            int32_t value;
        } ints[] = {
            {&record, 0x018, 1},        {&record, 0x01C, 1},   {&record, 0x020, 0},
            {&record, 0x024, 0},        {&record, 0x060, 10},  {&record, 0x064, 9},
            {&record, 0x068, 0},        {&record, 0x074, 1},   {&record, 0x0DC, 0x00FF00},
            {&record, 0x0E8, 0},        {&record, 0x0F4, 100}, {&record, 0x110, 0},
            {&record, 0x17C, 0x00FF00}, {&record, 0x190, 2},   {video, 0x00, 0},
            {video, 0x08, 0},           {video, 0x0C, 0},      {video, 0x10, 1280},
            {video, 0x14, 721},         {video, 0x18, 7},      {video, 0x1C, 9},
            {video, 0x20, 7000},        {video, 0x24, 5},      {video, 0x28, 0},
            {video, 0x2C, 1},           {video, 0x30, 200},    {video, 0x40, 0},
            {video, 0x44, 1},           {sound, 0x00, 3},      {sound, 0x04, 2},
            {sound, 0x08, 16},          {sound, 0x0C, 48000},  {sound, 0x10, 100},
            {sound, 0x14, 0},           {sound, 0x18, 1},      {sound, 0x1C, 0},
            {sound, 0x20, 1},           {sound, 0x24, 0},      {sound, 0x28, 0},
        };
        for (const auto& c : ints)
            EXPECT_EQ(At<int32_t>(c.base, c.offset), c.value) << (c.base == &record ? "record"
                                                                  : c.base == video ? "video"
                                                                                    : "sound")
                                                              << " 0x" << std::hex << c.offset;
        EXPECT_EQ(At<uint64_t>(&record, 0x188), 0u);
        EXPECT_EQ(At<uintptr_t>(&record, 0x040), 0u);
        EXPECT_EQ(At<uintptr_t>(&record, 0x0100), 0u); // no watermark picture
        // The temporary folder is the session's own, inside the chosen one, for the user only.
        const fs::path working = s.GetWorkingFolder();
        EXPECT_EQ(working.parent_path(), fs::path(TempPlace()));
        // The mask keeps just the permission bits, leaving out special ones such as set-group-ID.
        EXPECT_EQ(fs::status(working).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record.tempFolder)),
                  WideToUtf16(Utf8ToWide(working.string())));
        // The target path must point at an empty string, not be null, since it is read through
        // here.
        EXPECT_EQ(*record.targetPath, 0);
        EXPECT_EQ(s.GetBorder().GetRegionRect().Width(), 1280);
        AnswerMessageBox(IDOK);
        session.reset();
    }
}

// A picture that cannot be read does not stop the recording: the watermark is hidden and its
// picture left null, while the chosen opacity is still stored.
TEST_F(TranscribeTest, AWatermarkThatIsNoPictureIsSwitchedOff) {
    std::ofstream(folder.File("mark.png")) << "not a picture";
    CTranscribe& s = NewSession(0, 0);
    s.SetWatermark(1, 3, CString(Utf8ToWide(folder.File("mark.png")).c_str()), 0, 50);
    ASSERT_EQ(s.Start(&panel), 1);
    EXPECT_EQ(s.GetRecord().watermark.shown, 0);
    EXPECT_EQ(s.GetRecord().watermark.picture, nullptr);
    EXPECT_EQ(s.GetRecord().watermark.opacity, 50);
    AnswerMessageBox(IDOK);
}

// The session makes and removes a folder of its own in the temporary folder, so another folder
// there must survive with its content, even one left by an earlier run.
TEST_F(TranscribeTest, TheUsersFilesInTheTemporaryFolderStay) {
    std::ofstream(TempPlace() + "/mine.txt") << "keep";
    fs::create_directories(TempPlace() + "/reelcapture-left");
    std::ofstream(TempPlace() + "/reelcapture-left/screen.mp4") << "from a killed run";
    WithMedia();
    CTranscribe& s = NewSession(0, 1);
    ASSERT_EQ(s.Start(&panel), 1);
    ASSERT_EQ(Stop(s), 1);
    AwaitSave();
    session.reset();
    EXPECT_EQ(FilesIn(TempPlace()), (std::vector<std::string>{"mine.txt", "reelcapture-left"}));
    EXPECT_EQ(ReadTranscriptText(TempPlace() + "/reelcapture-left/screen.mp4"),
              "from a killed run");
}

// OnProgress() is called directly, with no worker running: 3 of 10 would be progress inside a mix,
// but here nothing may be posted.
TEST_F(TranscribeTest, ProgressRisesAtMostOncePerPercent) {
    CTranscribe& s = NewSession(0, 0);
    s.Start(&panel);
    // Outside a mix or a mux every report maps to 0, which is no rise.
    s.OnProgress(3, 10);
    rf::mfc::test::PumpMessages();
    EXPECT_TRUE(panel.reports.empty());
    AnswerMessageBox(IDOK);
}

TEST(TickTimerTest, TicksOnTheClockSkipsWhilePausedAndStopsWithASendInProgress) {
    rf::mfc::test::EnsureApplication();
    CManualClock clock;
    CClockOverride use(clock);
    PanelWnd panel;
    ASSERT_TRUE(panel.CreateEx(0, AfxRegisterWndClass(0), L"panel", WS_POPUP, CRect(0, 0, 10, 10),
                               nullptr, 0));
    // Declared before the timer so that it outlives it: the timer keeps looking at this flag,
    // which is how the change further down takes effect.
    std::atomic<int> paused{0};
    recorder::CTickTimer timer(panel.GetSafeHwnd(), recorder::WM_RECORDER_TICK, paused);
    // The timer must already be waiting on the clock before time is moved, otherwise it could
    // start its wait after the step and miss it. The same wait stands before later steps for that
    // reason.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(std::chrono::milliseconds(999));
    ASSERT_TRUE(clock.WaitForWaiters(1));
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(panel.ticks, 0);
    // 999 ms gave no tick; this last one completes 1000. The tick is sent from the timer's own
    // thread, so this thread keeps pumping until it has arrived.
    clock.Advance(std::chrono::milliseconds(1));
    while (panel.ticks < 1)
        rf::mfc::test::PumpMessages();
    ASSERT_TRUE(clock.WaitForWaiters(1));
    // A full period passes while paused: the tick is skipped and not made up for later, so both
    // counts stay at 1.
    paused = 1;
    clock.Advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(clock.WaitForWaiters(1));
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(panel.ticks, 1);
    EXPECT_EQ(timer.TicksSent(), 1);
    paused = 0;
    // The next send may be under way: killing answers it instead of waiting on it for ever.
    clock.Advance(std::chrono::milliseconds(1000));
    timer.Kill();
    // The last tick may or may not have been delivered before the kill, so 1 and 2 are both right.
    EXPECT_LE(panel.ticks, 2);
    panel.DestroyWindow();
}

} // namespace
