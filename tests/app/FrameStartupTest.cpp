// The main frame's start-up continuation over a scripted command line and scripted boxes (what
// is opened, imported, remembered and armed), and the private messages of its title bar,
// panes, workers, produce window and library drags, each reaching its step.
#include "app/AppShellServices.h"
#include "app/AutoSave.h"
#include "app/CaptionButtons.h"
#include "app/EditWnd.h"
#include "app/ProjectLoader.h"
#include "app/ReelforgeApp.h"
#include "app/ReelforgeFrame.h"
#include "app/TitleBarManager.h"
#include "canvas/CanvasWnd.h"
#include "canvas/RFEditablePreviewWnd.h"
#include "controls/DpiScale.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/DragKinds.h"
#include "document/ElementFactories.h"
#include "document/FrameCacheKey.h"
#include "document/LegacyProjectConverter.h"
#include "document/MediaFrameCacheManager.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/ProjectFile.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "editing/Command.h"
#include "editing/CommandHistory.h"
#include "imaging/DIBFactory.h"
#include "notices/HeraldClient.h"
#include "platform/mfc/DragDrop.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/TextConversion.h"
#include "settings/AdvancedOptions.h"
#include "settings/DragDropWnd.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FrameTest.h"
#include "tests/app/TitleBarImageSizes.h"
#include "tests/document/LegacyArchiveWriter.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "timeline_view/TrackTitleWnd.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test = rf::mfc::test;

namespace {

// Every text lookup gets back the English default it was called with, so the notices client needs
// no language data.
class StartupAppContext : public QorID::AppContext {
public:
    std::wstring GetAppName() const override { return L"Kestra Reelforge 4"; }
    std::wstring GetProductName() const override { return L"Kestra Reelforge 4"; }
    std::wstring GetProductRegistryKey() const override { return L"Software\\Test\\Product"; }
    std::wstring GetLanguageText(const std::wstring&, const std::wstring&,
                                 const std::wstring& englishDefault) const override {
        return englishDefault;
    }
};

// The notices client, writing down the update checks asked of it.
class RecordingHerald : public QorID::Herald2Stub {
public:
    struct Check {
        int mode;
        bool forced;
        HWND parent;
    };
    // The names go to the base from the context, and the vector is only borrowed: it belongs to
    // the test and must outlive this object.
    RecordingHerald(QorID::AppContext* owner, std::vector<Check>* checks)
        : Herald2Stub(owner, owner->GetProductRegistryKey(), L"Test", owner->GetAppName(), L"", 1),
          m_checks(checks) {}
    // The call ends here and never reaches the base class; false is returned whatever the
    // arguments are.
    bool CheckForUpdates(int mode, bool forced, HWND parent) override {
        m_checks->push_back({mode, forced, parent});
        return false;
    }

private:
    std::vector<Check>* m_checks;
};

// The preview reports itself available and stopped at all times, so a pause counted here comes
// from the frame's own decision to call Pause, not from a playing state.
class CountingPreview : public IFramePreviewControl {
public:
    int pauses = 0;
    bool IsAvailable() const override { return true; }
    bool IsStopped() const override { return true; }
    void Pause() override { ++pauses; }
    void StartPlayback() override {}
};

// One call of ImportMediaFiles. The fields stand in the order of its parameters because the
// recorder fills them by position.
struct Import {
    std::vector<CString> paths;
    int itemFlag;
    int rememberFolder;
    int checkDrives;
};

class StartupRecordingShell : public IAppShellServices {
public:
    std::vector<Import> imports;
    void ImportMediaFiles(const std::vector<CString>& paths, int itemFlag, int rememberFolder,
                          int checkDrives) override {
        imports.push_back({paths, itemFlag, rememberFolder, checkDrives});
    }
    CString GetThemeSoundFolder() const override { return L""; }
    void RefreshCanvasDisplayArea() override {}
};

// The frame with the notices client, the first-run test and the commands it sends itself
// recorded; its project flows are the real ones.
class StartupFrame : public CReelforgeFrame {
public:
    // Read while the continuation runs inside Start, so a test has to set it before that call.
    bool firstRun = false;
    int updateChecks = 0;
    int indicatorUpdates = 0;
    int toolbarRefreshes = 0;
    int prompts = 0;
    std::vector<UINT> commands;
    std::vector<UINT_PTR> timers;

    bool IsFirstRunForUser() override { return firstRun; }
    // With useNotices the check goes on to the notices client.
    bool useNotices = false;
    // The count goes up in both modes. Without useNotices the call stops here, so tests that don't
    // install a notices client never reach one.
    void StartSilentUpdateCheck() override {
        ++updateChecks;
        if (useNotices)
            CReelforgeFrame::StartSilentUpdateCheck();
    }
    void UpdateMessagesIndicator() override { ++indicatorUpdates; }
    void RefreshEditToolbar() override { ++toolbarRefreshes; }
    // Only the count is added; the answer is the real one, so a project opens or is held back
    // exactly as the frame decides.
    bool PromptSaveCurrentProject() override {
        ++prompts;
        return CReelforgeFrame::PromptSaveCurrentProject();
    }

protected:
    // Kept here: the commands' own handlers are tested with them.
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        // The low word of wParam is the command id; the high word, which tells menu from
        // accelerator, is dropped. TRUE marks the command as handled, so it goes no further.
        commands.push_back(LOWORD(wParam));
        return TRUE;
    }
    void OnTimer(UINT_PTR id) override {
        // Noted before the real handler runs, so the list keeps the firing order whatever the
        // handler does to its timers.
        timers.push_back(id);
        CReelforgeFrame::OnTimer(id);
    }
};

// The progress window of a production, a real window the frame can hide.
class ProgressStandIn : public IProduceProcessWindow {
public:
    // The style lacks WS_VISIBLE, so the window starts hidden and a test must show it before it
    // can see the frame hide it.
    ProgressStandIn() { window.CreatePopup(CRect(10, 10, 200, 100), CS_DBLCLKS, WS_POPUP); }
    // The handle is checked first because the window may already have been destroyed by the time
    // its owner lets go of this object.
    ~ProgressStandIn() override {
        if (window.GetSafeHwnd())
            window.DestroyWindow();
    }
    HWND GetWindowHandle() const override { return window.GetSafeHwnd(); }
    bool CreateProgressWindow(CWnd*) override { return true; }
    void SetTarget(ProduceTarget) override {}
    void SetProduceSettings(const CProduceSettings&) override {}
    void SetUploadSettings(const CUploadSettings&) override {}
    void ResetForNewRun() override {}
    void StartRender() override {}
    void StartRenderAndUpload() override {}

    RecordingWnd window;
};

// A property pane that writes down what it is told.
class ObservingRecordingPane : public RecordingWnd, public CObserver {
public:
    // The source and the kind of each notification in order of arrival; -1 stands for a
    // notification that carried no data.
    std::vector<std::pair<CObservable*, int>> told;
    int Notify(CObservable* source, CObserverNotificationData* data) override {
        told.emplace_back(source, data ? data->kind : -1);
        return 0;
    }
};

class BlankRender : public IDragDropRender {
public:
    void DrawDragImage(CDC*, BOOL, int) override {}
};

// Lays the 32-bit values end to end in the machine's own byte order, as a drag payload in global
// memory holds them. Three words such as {11, 1, 3} give 12 bytes, one word gives 4.
std::vector<char> Words(const std::vector<std::int32_t>& words) {
    std::vector<char> bytes(words.size() * sizeof(std::int32_t));
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Registering the same name again returns the same id for the whole session, so this matches the
// format of any code that registers that name. Registered ids lie between 0xC000 and 0xFFFF and
// fit the 16-bit CLIPFORMAT.
CLIPFORMAT LibraryFormat() {
    return static_cast<CLIPFORMAT>(RegisterClipboardFormat(L"RF_DRAGDROP"));
}

// SetUp only constructs the frame object; its window and the start-up continuation come with
// Start. A test therefore sets its flags, its request and its scripted answers in between, because
// by the time Start returns the continuation has run.
class FrameStartup : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        InstallElementFactories();
        options =
            std::make_unique<COptions>(CString(L"Software\\Qor Systems\\Kestra Reelforge\\40"));
        SetOptions(options.get());
        std::filesystem::create_directory(folders.File("autosave"));
        std::filesystem::create_directory(folders.File("projects"));
        // WithOptionsGroup is handed no options object, so SetOptions has to come first. The
        // interval of 1 is one minute, which the timer test counts on, and the copies go into the
        // test's own folder.
        WithOptionsGroup<CAdvancedOptions>(&COptions::GetAdvancedOptions, [&](CAdvancedOptions& a) {
            a.autoSaveEnable = 1;
            a.autoSaveInterval = 1;
            a.autoSaveFolder = Wide(folders.File("autosave"));
        });
        // Some tests call TearDown and SetUp again for each case on the same fixture object, so
        // imports of the case before would still be here.
        shell.imports.clear();
        SetAppShellServices(&shell);
        // The converter and the document are plain pointers in the app; TearDown deletes them and
        // sets them to null, which lets SetUp run again.
        app.m_legacyConverter = new CLegacyProjectConverter();
        app.m_document = new CTDocument();
        app.m_document->NewDocument();
        SetCurrentDocument(app.m_document);
        frame = new StartupFrame();
    }
    void TearDown() override {
        CDragDropWndManager::DestroyInstance();
        // Cleared while the frame still exists, so the app never holds a pointer to a deleted main
        // window.
        app.m_pMainWnd = nullptr;
        // Three states are told apart. A live window is destroyed, and the frame object goes with
        // it. A frame that never got a window is deleted by hand. If the handle is set but the
        // window is gone, the frame has already deleted itself and must not be touched.
        if (hwnd && ::IsWindow(hwnd))
            frame->DestroyWindow();
        else if (!hwnd)
            delete frame;
        frame = nullptr;
        hwnd = nullptr;
        preview = nullptr;
        // The global pointers are cleared before the objects behind them are deleted, here for the
        // document and below for the options.
        SetDocumentSwitchTarget(nullptr);
        SetCurrentDocument(nullptr);
        delete app.m_document;
        app.m_document = nullptr;
        delete app.m_legacyConverter;
        app.m_legacyConverter = nullptr;
        CCommandHistory::Destroy();
        SetAppShellServices(nullptr);
        SetOptions(nullptr);
        options.reset();
        FrameTest::TearDown();
    }

    // Makes the frame; its creation posts the continuation, which runs here.
    void Start(bool opensProject = false) {
        // The raw pointer is taken before the move, since the frame owns the control afterwards.
        // It is good for reading the pause count as long as the frame lives.
        auto preview = std::make_unique<CountingPreview>();
        this->preview = preview.get();
        frame->SetPreviewControl(std::move(preview));
        // The load progress dialog runs by itself.
        if (opensProject)
            test::AnswerNextDialog([](HWND) {});
        // A failed ASSERT leaves only this helper, not the calling test; hwnd then stays null and
        // TearDown takes its branch for a frame without a window.
        ASSERT_TRUE(frame->LoadFrame(kMainFrameResource, kMainFrameStyle));
        hwnd = frame->GetSafeHwnd();
        app.m_pMainWnd = frame;
        frame->SetWindowPos(nullptr, 100, 80, 1100, 800, SWP_NOZORDER);
        frame->ShowWindow(SW_SHOWNORMAL);
        // The posted continuation runs in this pump, after the app knows its main window and the
        // frame is visible at a fixed size.
        test::PumpMessages();
    }

    // Writes the request the continuation will read, so it has to be called before Start. The
    // structure is reset first so that no field of an earlier request survives, and hasFiles is
    // set to 1 even if no path is given; a test that wants 0 overwrites it afterwards.
    void Request(int kinds, const std::string& project, const std::vector<CString>& media,
                 int restored = 0) {
        CommandLineFiles& files = app.m_startupFiles;
        files = CommandLineFiles();
        files.hasFiles = 1;
        files.kinds = kinds;
        files.projectPath = project.empty() ? CString() : Wide(project);
        files.mediaPaths = media;
        files.fromRecovery = restored;
    }

    // A project of one extra track.
    std::string WriteProject(const std::string& name) {
        // The document is a local one and never becomes the current one, so writing the file
        // leaves the frame's project alone. The name may contain a folder, which must exist
        // already; SetUp makes \"projects\" and \"autosave\".
        CTDocument document;
        document.NewDocument();
        auto track = CreateTrackElement(&document, 0);
        document.AddChild(track);
        document.RenumberDefaultTrackNames();
        const std::string path = folders.File(name);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and is complete when the path is returned.
        std::ofstream(path, std::ios::binary) << WriteProjectText(document, 0, 0);
        return path;
    }

    // The list is copied out inside the callback, so the caller keeps its own snapshot of the
    // remembered projects.
    std::vector<CString> History() const {
        std::vector<CString> history;
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
            history = g.historyOpenedFiles;
        });
        return history;
    }
    CString Title() const {
        CString title;
        frame->GetWindowText(title);
        return title;
    }
    // The send runs the frame's handler before it returns; the pump then delivers whatever the
    // handler posted, so a test can check the outcome at once.
    void Click(int kind) {
        ::SendMessage(hwnd, WM_CAPTION_BUTTON_CLICKED, static_cast<WPARAM>(kind), 0);
        test::PumpMessages();
    }
    // Window rectangles are in screen coordinates, which is what the scripted drags are given.
    CPoint ScreenCentre(const CWnd* wnd) const {
        CRect r;
        wnd->GetWindowRect(&r);
        return r.CenterPoint();
    }

    // Declared first and so destroyed last, after the app and the options that refer to paths
    // inside it.
    AppFolders folders;
    CReelforgeApp app;
    std::unique_ptr<COptions> options;
    StartupRecordingShell shell;
    StartupFrame* frame = nullptr;
    CountingPreview* preview = nullptr;
    // A copy of the handle, kept apart from the frame because TearDown has to ask about the window
    // when the frame object may already be gone.
    HWND hwnd = nullptr;
    // The recording shell only stores these paths, so the files need not exist.
    const std::vector<CString> media{L"/media/clip one.mp4", L"/media/song.mp3"};

private:
};

// --- the command line

TEST_F(FrameStartup, AProjectWithMediaOpensIsRememberedAndBringsItsMedia) {
    const std::string path = WriteProject("projects/named.rfpjx");
    Request(kCommandLineKindProject | kCommandLineKindMedia, path, media);
    Start(true);
    EXPECT_EQ(Title(), L"Kestra Reelforge 4 - named.rfpjx");
    // The question about unsaved changes is asked once, even though the project being left is a
    // new one.
    EXPECT_EQ(frame->prompts, 1);
    EXPECT_EQ(History(), (std::vector<CString>{Wide(path)}));
    // The history keeps the full path, while the menu built from it shows just the file name.
    CMenu& recent = frame->GetRecentProjectsMenu();
    ASSERT_EQ(recent.GetMenuItemCount(), 1);
    CString item;
    recent.GetMenuString(0, item, MF_BYPOSITION);
    EXPECT_EQ(item, CString(L"named.rfpjx"));
    ASSERT_EQ(shell.imports.size(), 1u);
    EXPECT_EQ(shell.imports[0].paths, media);
    EXPECT_EQ(shell.imports[0].itemFlag, 1);
    EXPECT_EQ(shell.imports[0].rememberFolder, 0);
    EXPECT_EQ(shell.imports[0].checkDrives, 1) << "files on other drives are asked about";
    // The request is used up, so a second pass over it would find nothing to open.
    EXPECT_EQ(app.m_startupFiles.hasFiles, 0);
}

// The file name loses its \".autosave\" part on opening: last.autosave.rfpjx becomes the project
// last.rfpjx, and its next copy gets the old name again. Neither the history nor the recent menu
// may list the copy, or the user would later open it as a project of its own.
TEST_F(FrameStartup, ARestoredAutoSaveOpensButIsNotARecentProject) {
    const std::string path = WriteProject("autosave/last.autosave.rfpjx");
    Request(kCommandLineKindProject, path, {}, 1);
    Start(true);
    // The user's project again, under its own name; its auto-save copy goes on as before.
    EXPECT_EQ(GetCurrentDocument()->GetName(), L"last.rfpjx");
    EXPECT_EQ(GetCurrentDocument()->GetAutoSaveName(), L"last.autosave.rfpjx");
    EXPECT_EQ(GetCurrentDocument()->IsOpenedFromAutoSave(), 1);
    EXPECT_TRUE(History().empty());
    EXPECT_EQ(frame->GetRecentProjectsMenu().GetMenuItemCount(), 0);
    EXPECT_EQ(app.m_startupFiles.hasFiles, 0);
    EXPECT_EQ(app.m_startupFiles.fromRecovery, 0);
    EXPECT_TRUE(shell.imports.empty());
}

// The request has both kinds, but the media depend on the project: they would otherwise land in
// whichever document was open before.
TEST_F(FrameStartup, AProjectThatFailsToOpenImportsNoMedia) {
    const std::string broken = folders.File("projects/broken.rfpjx");
    std::ofstream(broken) << "{ not json";
    Request(kCommandLineKindProject | kCommandLineKindMedia, broken, media);
    ShownBox box;
    // The answer is set up before Start because the box comes up inside Start's message pump and
    // would wait there.
    AnswerNextProgramBox(IDOK, &box);
    CTDocument* const before = GetCurrentDocument();
    Start();
    EXPECT_TRUE(box.shown) << "the failure is shown";
    // The same document object is still current, so a load that fails must not replace it halfway.
    EXPECT_EQ(GetCurrentDocument(), before);
    EXPECT_TRUE(shell.imports.empty());
    EXPECT_TRUE(History().empty());
    EXPECT_EQ(app.m_startupFiles.hasFiles, 0);
}

// The converted document keeps the path of the legacy file and is marked as converted. It takes
// its media like any opened project, but it isn't added to the history.
TEST_F(FrameStartup, AReadableLegacyProjectOpensConvertedWithItsMedia) {
    const std::string legacy = folders.File("projects/old.rfpj");
    std::ofstream(legacy, std::ios::binary) << WriteLegacyProject(LegacyProjectSpec());
    Request(kCommandLineKindProject | kCommandLineKindMedia, legacy, media);
    Start(true);
    EXPECT_EQ(GetCurrentDocument()->IsFromConvertedProject(), 1);
    EXPECT_EQ(GetCurrentDocument()->GetFilePath(), Wide(legacy));
    EXPECT_EQ(frame->prompts, 1);
    ASSERT_EQ(shell.imports.size(), 1u);
    EXPECT_EQ(shell.imports[0].paths, media);
    EXPECT_TRUE(History().empty());
    EXPECT_EQ(app.m_startupFiles.hasFiles, 0);
}

// Unlike a broken project in the current format, this one brings up no box. The save question
// isn't reached either, so the file is turned down before the open project is put at stake. The
// request still counts as used.
TEST_F(FrameStartup, AnUnreadableLegacyProjectIsSkippedSilentlyWithItsMedia) {
    const std::string legacy = folders.File("projects/old.rfpj");
    std::ofstream(legacy, std::ios::binary) << "not an archive";
    Request(kCommandLineKindProject | kCommandLineKindMedia, legacy, media);
    CTDocument* const before = GetCurrentDocument();
    // A box would be left unanswered here and end the test.
    Start();
    EXPECT_EQ(GetCurrentDocument(), before);
    EXPECT_EQ(frame->prompts, 0);
    EXPECT_TRUE(shell.imports.empty());
    EXPECT_EQ(app.m_startupFiles.hasFiles, 0);
}

// The project kind is absent and its path is empty, so the save question is never asked and the
// media go to the document that is already open.
TEST_F(FrameStartup, MediaAloneAreImportedWithTheDriveQuestionAndNothingOpens) {
    Request(kCommandLineKindMedia, "", media);
    CTDocument* const before = GetCurrentDocument();
    Start();
    EXPECT_EQ(GetCurrentDocument(), before);
    EXPECT_EQ(frame->prompts, 0);
    ASSERT_EQ(shell.imports.size(), 1u);
    EXPECT_EQ(shell.imports[0].paths, media);
    EXPECT_EQ(shell.imports[0].checkDrives, 1);
    EXPECT_EQ(shell.imports[0].rememberFolder, 0);
}

TEST_F(FrameStartup, CommandLineMediaReachTheMediaBin) {
    // These files have to exist because the real shell services take the place of the recorder; a
    // few bytes of filler are enough for them to be listed.
    const std::vector<CString> files{Wide(folders.File("one.png")), Wide(folders.File("two.wav"))};
    for (const CString& f : files)
        std::ofstream(f.ToUtf8()) << "bytes";
    CAppShellServices real;
    SetAppShellServices(&real);
    Request(kCommandLineKindMedia, "", files);
    Start();
    const CMediaInfoManager* bin = GetCurrentDocument()->GetMediaInfoManager();
    ASSERT_NE(bin, nullptr);
    ASSERT_EQ(bin->GetCount(), 2);
    // The order in the bin is not part of the check, so the first file may be at either index.
    EXPECT_EQ(bin->GetAt(0)->GetPath() == files[0] || bin->GetAt(1)->GetPath() == files[0], true);
    // The real services are a local of this test, while TearDown runs after it has ended, so the
    // shared recorder is put back.
    SetAppShellServices(&shell);
}

TEST_F(FrameStartup, ARequestWithNothingUsableOpensAndImportsNothing) {
    const struct {
        const char* what;
        int hasFiles;
        int kinds;
    } cases[] = {{"no files", 0, kCommandLineKindMedia}, {"no kinds", 1, 0}};
    // The framework has already run SetUp once, and a frame can be started only once. Each case
    // therefore ends the current fixture and builds a new one; the framework's own TearDown then
    // matches the last SetUp.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Request(c.kinds, "", media);
        // Request always writes 1 here, so the case's value has to follow it. The first case has
        // media kinds but no files flagged, the second has the flag but no kind, and both carry
        // the media paths.
        app.m_startupFiles.hasFiles = c.hasFiles;
        Start();
        EXPECT_TRUE(shell.imports.empty());
        EXPECT_EQ(frame->prompts, 0);
        EXPECT_EQ(frame->indicatorUpdates, 1) << "the rest of the continuation runs";
    }
}

// --- notices and timers

TEST_F(FrameStartup, TheFirstRunSkipsOnlyTheUpdateCheck) {
    for (const bool firstRun : {true, false}) {
        SCOPED_TRACE(firstRun ? "first run" : "later run");
        TearDown();
        SetUp();
        frame->firstRun = firstRun;
        Start();
        // The badge is updated in both runs, which shows that the first run leaves out the check
        // alone and not the steps around it.
        EXPECT_EQ(frame->updateChecks, firstRun ? 0 : 1);
        EXPECT_EQ(frame->indicatorUpdates, 1);
    }
}

// The vector and the context are declared before the client is set up because the recorder points
// to both.
TEST_F(FrameStartup, TheUpdateCheckIsTheNoticesClientsSilentOne) {
    std::vector<RecordingHerald::Check> checks;
    StartupAppContext context;
    QorID::HeraldClient::InitializeWithStub(&context,
                                            std::make_unique<RecordingHerald>(&context, &checks));
    frame->useNotices = true;
    Start();
    // Shut down before the checks: a failing ASSERT returns at once, and the client must not
    // outlive the local context and vector.
    QorID::HeraldClient::Shutdown();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].mode, QorID::kSilentUpdateCheck);
    EXPECT_FALSE(checks[0].forced);
    EXPECT_EQ(checks[0].parent, hwnd);
}

TEST_F(FrameStartup, TheContinuationArmsTheBadgeMessagesAndAutoSaveTimers) {
    // A first run keeps the update check out, leaving just the timers to look at.
    frame->firstRun = true;
    Start();
    // The manual clock stands still during Start, so the timers are armed but none has fired.
    EXPECT_TRUE(frame->timers.empty());
    test::AdvanceClock(kMessagesRefreshStartupMs);
    EXPECT_EQ(frame->timers, (std::vector<UINT_PTR>{kMessagesRefreshStartupTimerId}));
    // One update came from the continuation itself and one from this timer, which makes two.
    EXPECT_EQ(frame->indicatorUpdates, 2) << "the badge once more after 30 s";
    // The clock has already moved by the 30-second delay, so this adds the other 30000 ms and
    // stops at exactly 60000, the auto-save interval of one minute set in SetUp.
    test::AdvanceClock(60000 - kMessagesRefreshStartupMs);
    EXPECT_EQ(frame->timers.back(), kAutoSaveTimerId) << "the one-minute auto-save";
    test::AdvanceClock(GetMessagesTimerInterval());
    // Counted rather than read from the end of the list, because auto-save keeps firing every
    // minute while the clock moves through the longer interval.
    EXPECT_EQ(std::count(frame->timers.begin(), frame->timers.end(), kMessagesTimerId), 1);
    EXPECT_EQ(
        std::count(frame->timers.begin(), frame->timers.end(), kMessagesRefreshStartupTimerId), 1)
        << "the 30-second refresh runs once";
}

// --- title-bar buttons

TEST_F(FrameStartup, TitleBarButtonsActByTheirKind) {
    Start();
    // An empty list means the button sends no command through OnCommand. The loop clears the
    // record before each click, so each case sees its own commands only, and it also checks that
    // no button here hides or minimises the frame.
    const struct {
        int kind;
        std::vector<UINT> commands;
    } cases[] = {
        {CTitleBarManager::kRecord, {34129}},
        {CTitleBarManager::kMessages, {183}},
        {CTitleBarManager::kDimension, {10014}},
        {CTitleBarManager::kIcon, {}},
        {CTitleBarManager::kMenuFile, {}},
        {CTitleBarManager::kMenuHelp, {}},
        {CTitleBarManager::kZoom, {}},
        {CTitleBarManager::kProperties, {}},
        {17, {}},
        {20, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        frame->commands.clear();
        Click(c.kind);
        EXPECT_EQ(frame->commands, c.commands);
        EXPECT_TRUE(frame->IsWindowVisible());
        EXPECT_FALSE(frame->IsIconic());
    }
}

TEST_F(FrameStartup, ProduceAndShareStartsTheProduceEntryForTheWholeTimeline) {
    Start();
    ShownBox box;
    // The box is modal, so its answer must be ready before the click. The new project's empty
    // timeline is what makes the produce entry stop at this message, and the text proves that the
    // click got that far.
    AnswerNextProgramBox(IDOK, &box);
    Click(CTitleBarManager::kProduce);
    EXPECT_EQ(box.text, L"There is no media on the Timeline that can be produced.");
}

TEST_F(FrameStartup, TheToolButtonsSwitchTheCanvas) {
    Start();
    const CCanvasWnd* canvas = frame->GetCanvasWnd();
    ASSERT_NE(canvas, nullptr);
    const std::shared_ptr<CRFEditablePreviewWnd> view = canvas->GetView();
    ASSERT_TRUE(view && view->GetSafeHwnd());
    // Pan is switched on again between the edit and crop steps, so each expected 0 is a real
    // change from 1 and not a value left over.
    const struct {
        int kind;
        int pan;
    } steps[] = {{CTitleBarManager::kToolPan, 1},
                 {CTitleBarManager::kToolEdit, 0},
                 {CTitleBarManager::kToolPan, 1},
                 {CTitleBarManager::kToolCrop, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.kind);
        Click(s.kind);
        EXPECT_EQ(view->IsPanMode(), s.pan);
    }
}

TEST_F(FrameStartup, MinimizeAndRestoreComeAsSystemCommands) {
    Start();
    Click(CTitleBarManager::kMinimize);
    EXPECT_TRUE(frame->IsIconic());
    Click(CTitleBarManager::kRestore);
    EXPECT_FALSE(frame->IsIconic());
}

// --- pane and worker messages

TEST_F(FrameStartup, DocumentChangesRefreshTheEditToolbar) {
    Start();
    // Start may refresh the toolbar by itself, so counting begins here. Two posted messages must
    // give two refreshes, as they are not merged into one.
    frame->toolbarRefreshes = 0;
    ::PostMessage(hwnd, kMsgDocumentChanged, 0, 0);
    ::PostMessage(hwnd, kMsgDocumentChanged, 0, 0);
    test::PumpMessages();
    EXPECT_EQ(frame->toolbarRefreshes, 2);
}

TEST_F(FrameStartup, ThePausesBeforeProducingNeedTheDocumentAndThePlayerToolbar) {
    Start();
    const CEditWnd* edit = frame->GetEditWnd();
    ASSERT_NE(edit, nullptr);
    // Whether the player toolbar exists decides the expected count: 1 with it, 0 without it.
    const int withToolbar = edit->GetPlayerToolbar() ? 1 : 0;
    ::SendMessage(hwnd, WM_RF_PAUSE_PREVIEW, 0, 0);
    EXPECT_EQ(preview->pauses, withToolbar);
    CTDocument* document = GetCurrentDocument();
    SetCurrentDocument(nullptr);
    ::SendMessage(hwnd, WM_RF_PAUSE_PREVIEW, 0, 0);
    // The document is restored right after the send, before anything else can run without one. The
    // count must be the same as before, so this second message added no pause.
    SetCurrentDocument(document);
    EXPECT_EQ(preview->pauses, withToolbar) << "no document, no pause";
}

TEST_F(FrameStartup, ACachedFrameBecomesTheVideoClipsThumbnail) {
    Start();
    CTDocument* document = GetCurrentDocument();
    ASSERT_GT(document->GetChildCount(), 0);
    auto* track = dynamic_cast<CTContainer*>(document->GetChildAt(0).get());
    ASSERT_NE(track, nullptr);
    auto item = std::make_shared<CVideoInfo>(CString(L"/media/cached.mp4"));
    // The cache key is built from this media id and the clip's in-point, not from the clip's
    // element id, so the 7 here has to match the one in MakeFrameKey below.
    item->SetId(7);
    auto clip = std::make_shared<CTVideo>(track, document, item.get());
    track->AddChild(clip);
    // The factory must exist before GetDIBFactory is asked for the test picture further down.
    CreateDIBFactory();
    // Another element's id and an unknown id change nothing.
    ::PostMessage(hwnd, kMsgFrameCached, static_cast<WPARAM>(track->GetID()), 0);
    ::PostMessage(hwnd, kMsgFrameCached, 987654, 0);
    ::PostMessage(hwnd, kMsgFrameCached, static_cast<WPARAM>(clip->GetID()), 0);
    test::PumpMessages();
    // The clip's own message came through too, but with no picture under its key the thumbnail
    // stays empty.
    EXPECT_EQ(clip->GetThumbnail(), nullptr) << "nothing cached yet";
    ASSERT_TRUE(document->GetMediaInfoManager()->GetThumbnailCache()->Insert(
        MakeFrameKey(7, clip->GetInPoint()),
        GetDIBFactory()->GetDIB(16, 9, 32, 0, nullptr, nullptr, FALSE, 0)));
    ::PostMessage(hwnd, kMsgFrameCached, static_cast<WPARAM>(clip->GetID()), 0);
    test::PumpMessages();
    EXPECT_NE(clip->GetThumbnail(), nullptr);
    // The clip was built with a bare pointer to the media item, which ends with this test, while
    // the document lives on until TearDown. The clip is taken out before that.
    track->RemoveChild(clip);
}

TEST_F(FrameStartup, TheEndOfAProductionShowsTheFrameAgain) {
    Start();
    auto progress = std::make_unique<ProgressStandIn>();
    // Read before the move below, after which the local pointer is empty.
    const HWND progressWindow = progress->GetWindowHandle();
    ASSERT_NE(progressWindow, nullptr);
    ::ShowWindow(progressWindow, SW_SHOW);
    frame->m_produceProcess = std::move(progress);
    // The running production is imitated by setting the state by hand: a visible progress window,
    // the flag at 1 and a hidden frame. The finish message has to undo all three.
    frame->m_producing = 1;
    frame->ShowWindow(SW_HIDE);
    ::PostMessage(hwnd, WM_PRODUCE_FINISHED, 0, 0);
    test::PumpMessages();
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_FALSE(::IsWindowVisible(progressWindow));
    EXPECT_EQ(frame->m_producing, 0);
}

TEST_F(FrameStartup, APresentedFrameTellsThePropertyPaneOfTheImage) {
    Start();
    // Kept so that it can be put back: the pane that replaces it is a local object, and the frame
    // would otherwise hold a dangling pointer after the test.
    CWnd* const own = frame->m_propertiesPane;
    // The pane that is no observer is left alone.
    ::PostMessage(hwnd, WM_RF_PREVIEW_FRAME_PRESENTED, 0, 0);
    test::PumpMessages();
    ObservingRecordingPane pane;
    frame->m_propertiesPane = &pane;
    ::PostMessage(hwnd, WM_RF_PREVIEW_FRAME_PRESENTED, 0, 0);
    test::PumpMessages();
    // Restored before the first ASSERT, which would leave the test on failure.
    frame->m_propertiesPane = own;
    ASSERT_EQ(pane.told.size(), 1u);
    // The cast turns the document into its CObservable part, so that two pointers of the same type
    // are compared.
    EXPECT_EQ(pane.told[0].first, static_cast<CObservable*>(GetCurrentDocument()));
    EXPECT_EQ(pane.told[0].second, 4);
}

// --- library drags over the frame

TEST_F(FrameStartup, ALibraryDragShowsTheFeedbackWhichHidesWhereTheTimelineTakesIt) {
    Start();
    const CEditWnd* edit = frame->GetEditWnd();
    ASSERT_TRUE(edit && edit->GetTrackTitles());
    const CPoint onTitles = ScreenCentre(edit->GetTrackTitles());
    const CPoint onLibrary = ScreenCentre(frame->m_libraryPane);
    // The manager only borrows the renderer, so it is declared outside the loop and outlives each
    // case's manager.
    BlankRender render;
    // The first and third cases share the same place and differ in kind, while the first two
    // differ in place. Together they show that the feedback is hidden by kind and place combined,
    // not by either alone.
    const struct {
        const char* what;
        int kind;
        CPoint over;
        bool shown;
    } cases[] = {
        {"media over the title column", kDragKindMediaThumbnails, onTitles, false},
        {"media over the library", kDragKindMediaList, onLibrary, true},
        {"a kind outside the table", 11, onTitles, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
        manager->m_pRender = &render;
        manager->m_rcItem = CRect(0, 0, 40, 30);
        test::ExternalDrag drag;
        // The first word of the payload is the drag kind; the other two are the same in all cases.
        drag.SetFormat(LibraryFormat(), Words({c.kind, 1, 3}));
        // Each drag enters over the library, where the feedback appears even for the case that
        // hides it later. The frame shows the picture but offers no drop effect of its own.
        EXPECT_EQ(drag.Enter(hwnd, onLibrary), static_cast<DROPEFFECT>(DROPEFFECT_NONE));
        ASSERT_TRUE(manager->m_pDragWnd && manager->m_pDragWnd->GetSafeHwnd());
        EXPECT_TRUE(manager->m_pDragWnd->IsWindowVisible());
        drag.Over(hwnd, c.over);
        test::PumpMessages();
        EXPECT_EQ(manager->m_pDragWnd->IsWindowVisible() != FALSE, c.shown);
        if (c.shown) {
            CRect r;
            manager->m_pDragWnd->GetWindowRect(&r);
            // Only the centre is compared: the picture follows the pointer by its middle, whatever
            // its size.
            EXPECT_EQ(r.CenterPoint(), c.over);
        }
        drag.Leave(hwnd);
        CDragDropWndManager::DestroyInstance();
    }
}

TEST_F(FrameStartup, ADragWithoutTheLibraryPayloadShowsNoFeedback) {
    Start();
    // Three ways to miss the payload: full length with kind 0, a single word of 4 bytes, and a
    // plain file drag that lacks the library format altogether.
    const struct {
        const char* what;
        std::vector<std::int32_t> words;
    } cases[] = {{"kind 0", {0, 1, 3}}, {"too short", {1}}, {"no payload", {}}};
    BlankRender render;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
        manager->m_pRender = &render;
        test::ExternalDrag drag;
        if (c.words.empty())
            drag.SetFiles({L"/media/file.mp4"});
        else
            drag.SetFormat(LibraryFormat(), Words(c.words));
        drag.Enter(hwnd, ScreenCentre(frame->m_libraryPane));
        drag.Over(hwnd, ScreenCentre(frame->m_libraryPane));
        // The drag window is created on demand, so a null pointer proves the feedback was never
        // started, not just hidden.
        EXPECT_EQ(manager->m_pDragWnd, nullptr);
        drag.Leave(hwnd);
        CDragDropWndManager::DestroyInstance();
    }
}

} // namespace
