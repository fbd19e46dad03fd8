/*
 * Tests opening project files, from the loader function that fills a document from a parsed JSON
 * tree, through the modal progress dialog, to LoadProjectFile, which runs both and swaps the
 * current document. The fixture writes sample projects into a temporary folder, and some tests
 * write broken or hand-made ones. To act inside a modal dialog or answer a message box, a test
 * queues a callback or an answer before the call that opens it. The effect of an open is read from
 * the global document, the application's document pointer, the command history and the ordered
 * calls kept by SwitchRecorder.
 */
#include "app/ProjectLoader.h"

#include "app/LoadProgressDlg.h"
#include "app/ReelforgeApp.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/LegacyProjectConverter.h"
#include "document/MediaInfoManager.h"
#include "document/ProjectFile.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "editing/Command.h"
#include "editing/CommandHistory.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/TextConversion.h"
#include "settings/Options.h"
#include "tests/app/AppTestSupport.h"
#include "tests/document/LegacyArchiveWriter.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/win/SleepSkippingClock.h"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>

namespace {

std::wstring StepTextOf(CLoadProgressDlg& dialog) {
    CString text;
    dialog.StepText().GetWindowText(text);
    return text.GetString();
}

// Does nothing when run or undone. It only gives the history an entry to count, so a test can tell
// an emptied history from an untouched one.
class NamedCommand : public CCommand {
public:
    void Execute() override {}
    void Undo() override {}
    void Redo() override {}
    CString GetName() const override { return L"test"; }
};

// Records what the frame is asked to do around a switch, in order.
class SwitchRecorder : public IDocumentSwitchTarget {
public:
    void BeforeDocumentSwitch(CTDocument& document) override {
        calls.push_back({"detach", &document});
    }
    void RegisterDocumentObservers(CTDocument& document) override {
        calls.push_back({"attach", &document});
    }
    // This callback receives no document, so the entry carries null.
    void AfterProjectLoaded() override { calls.push_back({"refresh", nullptr}); }
    std::vector<std::pair<std::string, CTDocument*>> calls;
};

class ProjectLoading : public WindowTest {
protected:
    void SetUp() override {
        // The loader's pauses for its progress texts show nothing here.
        m_sleeps.emplace(CSleepSkippingClock::Shared());
        WindowTest::SetUp();
        rf::mfc::test::ClearAnswers();
        UseBuiltTheme();
        InstallElementFactories();
        options =
            std::make_unique<COptions>(CString(L"Software\\Qor Systems\\Kestra Reelforge\\40"));
        SetOptions(options.get());
        // A raw pointer, because a successful open replaces it with the loaded document. TearDown
        // deletes whichever document the application holds by then, so a test must not delete the
        // loaded one itself.
        app.m_document = new CTDocument();
        app.m_document->NewDocument();
        SetCurrentDocument(app.m_document);
        SetDocumentSwitchTarget(&recorder);
    }
    void TearDown() override {
        // The recorder and the document are unhooked from the globals before they go away.
        SetDocumentSwitchTarget(nullptr);
        SetCurrentDocument(nullptr);
        delete app.m_document;
        app.m_document = nullptr;
        // The history is a shared instance, so it is destroyed here to keep commands pushed by one
        // test out of the next.
        CCommandHistory::Destroy();
        SetOptions(nullptr);
        options.reset();
        rf::mfc::test::ClearAnswers();
        WindowTest::TearDown();
        // Released last, as it was installed first: the clock override spans the base fixture's
        // setup and teardown too.
        m_sleeps.reset();
    }
    // A project of three named tracks, one holding a caption, written as the editor saves it.
    CString WriteProject(const std::string& name) {
        CTDocument document;
        document.NewDocument();
        auto track = CreateTrackElement(&document, 0);
        // A new document already brings two tracks, so this one becomes the third and is found at
        // index 2 after loading.
        document.AddChild(track);
        document.RenumberDefaultTrackNames();
        // Set after the default names are renumbered, so the saved name is this one.
        track->SetName(L"Voice");
        auto caption = CreateCaptionElement(&document, track.get());
        caption->SetBegin(CTimeStamp(1, 0));
        caption->SetEnd(CTimeStamp(3, 0));
        track->AddChild(caption);
        document.MoveTo(CTimeStamp());
        const std::string path = folders.File(name);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller gets the path.
        std::ofstream(path, std::ios::binary) << WriteProjectText(document, 0, 0);
        return CString(path.c_str());
    }

    AppFolders folders;
    CReelforgeApp app;
    std::unique_ptr<COptions> options;
    SwitchRecorder recorder;

private:
    std::optional<CClockOverride> m_sleeps;
};

// Collects what the loader reports. The static functions fit the loader's plain callback pointers
// and get the log back through the user data pointer. They run on the loader's thread, hence the
// mutex.
struct StepLog {
    std::mutex mutex;
    std::vector<std::pair<std::wstring, int>> steps;
    int completions = 0;
    std::thread::id thread;
    static void Progress(void* log, const CString& text, int step) {
        auto* self = static_cast<StepLog*>(log);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->steps.emplace_back(text.GetString(), step);
        // Overwritten by each step, so it ends up as the thread of the last report.
        self->thread = std::this_thread::get_id();
    }
    static void Completion(void* log) {
        auto* self = static_cast<StepLog*>(log);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->completions;
    }
};

TEST_F(ProjectLoading, TheLoaderReportsItsStepsInOrderThenTheDocumentsAndCompletesOnce) {
    Json::Value root;
    ASSERT_TRUE(ReadProjectJson(WriteProject("three.rfpjx"), root));
    CTDocument document;
    StepLog log;
    CThreadDeserializationObject parameter;
    EXPECT_EQ(parameter.document, nullptr);
    EXPECT_TRUE(parameter.root.isNull());
    parameter.document = &document;
    parameter.root = root;
    parameter.path = CString(folders.File("three.rfpjx").c_str());
    parameter.progress = &StepLog::Progress;
    parameter.completion = &StepLog::Completion;
    parameter.userData = &log;
    int returned = 0;
    std::thread loader([&] { returned = ProjectLoaderThread(&parameter); });
    // After the join the log and the parameter can be read without the mutex, since the thread
    // that wrote them has ended.
    loader.join();
    EXPECT_EQ(returned, 1);
    EXPECT_EQ(log.completions, 1);
    EXPECT_NE(log.thread, std::this_thread::get_id());
    ASSERT_GE(log.steps.size(), 3u);
    EXPECT_EQ(log.steps[0], std::make_pair(std::wstring(L"Loading project file..."), 0));
    EXPECT_EQ(log.steps[1],
              std::make_pair(std::wstring(L"Loading global application information..."), 1));
    EXPECT_GT(log.steps.size(), 2u) << "the document's own steps follow";
    // Starts at 2 so that the first document step is compared with the 1 just before it. Equal
    // values are allowed; going back is not.
    for (size_t i = 2; i < log.steps.size(); ++i)
        EXPECT_GE(log.steps[i].second, log.steps[i - 1].second) << i;
    EXPECT_EQ(parameter.result, ProjectLoadResult::kLoaded);
    EXPECT_TRUE(parameter.root.isNull()) << "the loader took the tree: no second copy stays";
    EXPECT_EQ(document.IsVersion4(), 1);
    ASSERT_EQ(document.GetChildCount(), 3);
    EXPECT_EQ(document.GetChildAt(2)->GetName(), L"Voice");
}

TEST_F(ProjectLoading, AnUnknownVersionIsRefusedOnTheThreadWithoutReadingAnElement) {
    Json::Value root;
    ASSERT_TRUE(ReadProjectJson(WriteProject("p.rfpjx"), root));
    // Changed in the parsed tree, so the file is still valid JSON and only the version check can
    // refuse it.
    root["appclient"]["version"] = "5.1";
    CTDocument document;
    StepLog log;
    CThreadDeserializationObject parameter;
    parameter.document = &document;
    parameter.root = root;
    parameter.completion = &StepLog::Completion;
    parameter.userData = &log;
    // Called directly, without a thread. It returns 1 here just as for a good load, so the outcome
    // has to be read from the result field. Completion is still reported once, which is what a
    // waiting dialog depends on.
    EXPECT_EQ(ProjectLoaderThread(&parameter), 1);
    EXPECT_EQ(parameter.result, ProjectLoadResult::kUnknownVersion);
    EXPECT_EQ(document.GetChildCount(), 0);
    EXPECT_EQ(log.completions, 1);
}

TEST_F(ProjectLoading, AnOpenSwapsTheDocumentBehindTheDialogAndEmptiesTheHistory) {
    const CString path = WriteProject("three.rfpjx");
    CTDocument* const previous = app.m_document;
    // An arbitrary handle value, looked for again on the new document's manager: the bin window
    // has to be carried over from the old document.
    previous->GetMediaInfoManager()->SetBinWindow(reinterpret_cast<HWND>(0x1234));
    CCommandHistory::Instance().Push(std::make_shared<NamedCommand>());
    ASSERT_EQ(CCommandHistory::Instance().GetUndoCount(), 1u);
    std::wstring title;
    // The title is read while the dialog is up. Should another kind of window appear, the cast
    // fails, the title stays empty and the check below fails.
    rf::mfc::test::AnswerNextDialog([&](HWND hwnd) {
        CString caption;
        if (auto* dialog = dynamic_cast<CLoadProgressDlg*>(CWnd::FromHandle(hwnd)))
            dialog->GetWindowText(caption);
        title = caption.GetString();
    });
    // The three fields are the file to read, the legacy source it was converted from, if there is
    // one, and whether it is an auto-save being recovered.
    EXPECT_EQ(LoadProjectFile(nullptr, {path, CString(), 0}), ProjectLoadResult::kLoaded);
    EXPECT_EQ(title, L"Loading Project...") << "the load ran behind the progress dialog";

    CTDocument* const loaded = GetCurrentDocument();
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, previous);
    EXPECT_EQ(app.m_document, loaded);
    EXPECT_EQ(loaded->GetChildCount(), 3);
    EXPECT_EQ(loaded->GetFilePath(), path);
    EXPECT_EQ(loaded->GetMediaInfoManager()->GetBinWindow(), reinterpret_cast<HWND>(0x1234));
    EXPECT_EQ(CCommandHistory::Instance().GetUndoCount(), 0u) << "nothing to undo after an open";
    // The order matters: the frame lets go of the old document, then observes the new one, then
    // refreshes. From the load onwards the old document is compared by address only and not read.
    const std::vector<std::pair<std::string, CTDocument*>> calls = {
        {"detach", previous}, {"attach", loaded}, {"refresh", nullptr}};
    EXPECT_EQ(recorder.calls, calls);
}

TEST_F(ProjectLoading, ARecoveredProjectKeepsItsFileAsItsAutoSaveName) {
    const CString path = WriteProject("Trip.autosave.rfpjx");
    // With the flag set, the document remembers the file name without its folder.
    EXPECT_EQ(LoadProjectFile(nullptr, {path, CString(), 1}), ProjectLoadResult::kLoaded);
    EXPECT_EQ(GetCurrentDocument()->IsOpenedFromAutoSave(), 1);
    EXPECT_EQ(GetCurrentDocument()->GetAutoSaveName(), L"Trip.autosave.rfpjx");
}

TEST_F(ProjectLoading, AFailedOpenKeepsTheCurrentProjectAndSaysSo) {
    const CString good = WriteProject("good.rfpjx");
    const std::string broken = folders.File("broken.rfpjx");
    // The text stops after the key, so parsing fails and no document is ever built from it.
    std::ofstream(broken) << "{\"appclient\": ";
    CTDocument* const previous = app.m_document;
    // One entry, so a wrongly cleared history would show as 0.
    CCommandHistory::Instance().Push(std::make_shared<NamedCommand>());

    // Refused before anything is made: the message, no dialog, nothing touched.
    ShownBox box;
    AnswerNextProgramBox(IDOK, &box);
    EXPECT_EQ(LoadProjectFile(nullptr, {CString(broken.c_str()), CString(), 0}),
              ProjectLoadResult::kNotJson);
    EXPECT_EQ(box.caption, L"Kestra Reelforge 4");
    EXPECT_EQ(box.text, L"The project file cannot be opened. Make sure the selected file is a "
                        L"valid rfpjx file.");
    EXPECT_EQ(GetCurrentDocument(), previous);
    EXPECT_EQ(CCommandHistory::Instance().GetUndoCount(), 1u);

    // Given up part-way on the thread (every time-to-pixel step throws at a zoom level outside
    // the table): the half-read document goes, the current one stays.
    CTimeline& timeline = CTimeline::GetInstance();
    // The timeline is a shared instance, so its level is saved to be put back for the tests that
    // follow.
    const int level = timeline.GetZoomLevel();
    // Valid levels run from 0 to the count minus one, so the count itself is the first one
    // outside.
    timeline.SetZoomLevel(timeline.GetUnitCount());
    rf::mfc::test::AnswerNextDialog([](HWND) {}); // the progress dialog runs its course
    ShownBox failed;
    AnswerNextProgramBox(IDOK, &failed);
    // The result is kept in a variable so that the zoom level is restored before anything is
    // checked.
    const ProjectLoadResult result = LoadProjectFile(nullptr, {good, CString(), 0});
    timeline.SetZoomLevel(level);
    EXPECT_EQ(result, ProjectLoadResult::kReadFailed);
    EXPECT_TRUE(failed.shown);
    EXPECT_EQ(GetCurrentDocument(), previous);
    EXPECT_EQ(app.m_document, previous);
    // Covers both failures: the frame is not even told to detach, because nothing was switched.
    EXPECT_TRUE(recorder.calls.empty());
}

// The dialog cannot be dismissed while the load runs; only the loader's end closes it.
TEST_F(ProjectLoading, AProjectWithMissingMediaOpensAndNamesTheFilesOnce) {
    const std::string path = folders.File("missing.rfpjx");
    // A video and an audio clip name the same file, yet the message lists it once. The name is
    // relative and is resolved against the project's own folder, as the expected text shows.
    std::ofstream(path) << R"({"appclient": {"version": "4.0.0.933"}, "mediabin": [],
      "timeline": {"tracks": [{"count": 2, "telements": [
        {"_type": "VIDEO", "attributesMediaFile": {"filename": "gone.mp4"}},
        {"_type": "AUDIO", "attributesMediaFile": {"filename": "gone.mp4"}}]}]}})";
    rf::mfc::test::AnswerNextDialog([](HWND) {}); // the progress dialog runs its course
    ShownBox box;
    AnswerNextProgramBox(IDOK, &box);
    // Missing media does not fail the open; it only adds the message after a successful load.
    EXPECT_EQ(LoadProjectFile(nullptr, {CString(path.c_str()), CString(), 0}),
              ProjectLoadResult::kLoaded);
    ASSERT_TRUE(box.shown);
    EXPECT_EQ(box.text, CString(L"These media files of the project are missing or cannot be "
                                L"read. Their clips are not shown, and the project keeps them "
                                L"as they were when saved:\n") +
                            CString(folders.File("gone.mp4").c_str()));
}

TEST_F(ProjectLoading, TheDialogIgnoresEscapeEnterAndCloseUntilTheLoaderEnds) {
    CLoadProgressDlg dialog(nullptr);
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    std::atomic<bool> started{false};
    // The loader reports one step and then blocks until released, so the dialog is certain to be
    // busy while the keys and close messages arrive. It has to run on a thread of its own, since
    // the dialog's thread is the one that releases it.
    dialog.SetLoader([&] {
        started = true;
        dialog.ReportStep(L"Loading project file...", 40);
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return go; });
        // Unlocked first, so the mutex is not held while the dialog is told to close.
        lock.unlock();
        dialog.NotifyLoaderFinished();
    });
    bool stillRunning = false;
    int position = -1;
    std::wstring text;
    rf::mfc::test::AnswerNextDialog([&](HWND hwnd) {
        // Messages are pumped while waiting, so that the dialog can handle the step coming from
        // the loader's thread.
        while (StepTextOf(dialog) != L"Loading project file...")
            rf::mfc::test::PumpMessages();
        text = StepTextOf(dialog);
        position = dialog.Progress().GetPos();
        rf::mfc::test::PressKey(VK_ESCAPE);
        rf::mfc::test::ReleaseKey(VK_ESCAPE);
        rf::mfc::test::PressKey(VK_RETURN);
        rf::mfc::test::ReleaseKey(VK_RETURN);
        ::SendMessage(hwnd, WM_CLOSE, 0, 0);
        ::SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        rf::mfc::test::PumpMessages();
        // Read before the loader is released, because afterwards the dialog may end at any moment.
        stillRunning = ::IsWindow(hwnd) && dialog.ContinueModal();
        {
            // Changing the flag under the mutex means the loader cannot check it, miss the
            // notification and then wait forever.
            std::lock_guard<std::mutex> lock(mutex);
            go = true;
        }
        released.notify_all();
    });
    // The loader's end counts as OK, not as a cancel.
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(started);
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(text, L"Loading project file...");
    EXPECT_EQ(position, 40);
}

// Before any step arrives: the title, the first text and an empty bar on the theme's body.
TEST_F(ProjectLoading, TheDialogShowsItsFirstTextOverAnEmptyBar) {
    CLoadProgressDlg dialog(nullptr);
    // Created modeless and without a loader, so no step can arrive and the first state stays on
    // screen. It must be destroyed by hand at the end.
    ASSERT_TRUE(dialog.Create(CLoadProgressDlg::IDD, nullptr));
    dialog.ShowWindow(SW_SHOW);
    rf::mfc::test::PumpMessages();
    CString title;
    dialog.GetWindowText(title);
    EXPECT_EQ(title, L"Loading Project...");
    EXPECT_EQ(StepTextOf(dialog), L"Loading...");
    EXPECT_EQ(dialog.Progress().GetPos(), 0);
    // Passes both when the button has no window and when its window is hidden.
    EXPECT_FALSE(dialog.CloseButton().GetSafeHwnd() && dialog.CloseButton().IsWindowVisible())
        << "nothing to close it with";
    CRect bar;
    dialog.Progress().GetClientRect(&bar);
    const HWND progress = dialog.Progress().GetSafeHwnd();
    const DWORD empty = rf::mfc::test::WindowPixel(progress, bar.Width() / 2, bar.Height() / 2);
    // Sent rather than posted, so the new position is in place before the next pixel is read. The
    // middle of the bar is uncovered at 0 and covered at 60.
    dialog.Progress().SendMessage(CLoadProgressDlg::kMsgSetPos, 60, 0);
    const DWORD filled = rf::mfc::test::WindowPixel(progress, bar.Width() / 2, bar.Height() / 2);
    // The mask drops the top byte, leaving the 24 colour bits to compare.
    EXPECT_EQ(filled & 0xFFFFFF, 0x2F73BDu) << "the fill reaches past the middle at 60";
    EXPECT_NE(empty, filled);
    dialog.DestroyWindow();
}

TEST_F(ProjectLoading, ALegacyProjectIsConvertedOnlyWhenItReadsWhole) {
    app.m_legacyConverter = new CLegacyProjectConverter();
    const std::string legacy = folders.File("old.rfpj");
    std::ofstream(legacy, std::ios::binary) << WriteLegacyProject(LegacyProjectSpec());
    const std::string junk = folders.File("junk.rfpj");
    std::ofstream(junk, std::ios::binary) << "not an archive";

    CString converted;
    // The unreadable file goes first, while the output path is still empty, so the next check
    // shows that a failed conversion leaves it alone.
    EXPECT_FALSE(ConvertLegacyProjectFile(CString(junk.c_str()), converted));
    EXPECT_TRUE(converted.IsEmpty());
    ASSERT_TRUE(ConvertLegacyProjectFile(CString(legacy.c_str()), converted));
    Json::Value root;
    EXPECT_TRUE(ReadProjectJson(converted, root));

    // Opened as a current project that remembers its source.
    EXPECT_EQ(LoadProjectFile(nullptr, {converted, CString(legacy.c_str()), 0}),
              ProjectLoadResult::kLoaded);
    EXPECT_EQ(GetCurrentDocument()->IsFromConvertedProject(), 1);
    EXPECT_EQ(GetCurrentDocument()->GetFilePath(), CString(legacy.c_str()));
    // The test made the converter and TearDown does not delete it, so it is freed and cleared
    // here.
    delete app.m_legacyConverter;
    app.m_legacyConverter = nullptr;
}

} // namespace
