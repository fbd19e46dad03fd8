// The main frame's project flows with scripted dialogs and boxes: saving with and without the
// file dialog, the extension rule, a failing write, the save question, opening that fails,
// Recent Projects, the zip steps, the document switch and the produce entry.
#include "app/AutoSave.h"
#include "app/ExportToZipDlg.h"
#include "app/FrameCommands.h"
#include "app/ImportFromZippedDlg.h"
#include "app/LibraryWnd.h"
#include "app/ProjectFlows.h"
#include "app/ProjectLoader.h"
#include "app/ReelforgeApp.h"
#include "app/ReelforgeFrame.h"
#include "app/TitleBarManager.h"
#include "app/ZipPackage.h"
#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/LegacyProjectConverter.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/ProjectFile.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "editing/CommandHistory.h"
#include "library/TabPageItem.h"
#include "library/TabPageItemBaseWnd.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/TextConversion.h"
#include "platform/zip/ZipArchive.h"
#include "settings/AdvancedOptions.h"
#include "settings/CustomMsgBox.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "shell/ProductName.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FrameTest.h"
#include "tests/app/TitleBarImageSizes.h"
#include "tests/document/LegacyArchiveWriter.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <json/value.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace test = rf::mfc::test;

namespace {

// Writes with the rights of nobody while it lives, so that a read-only folder refuses the
// write also when the tests run as root.
class Unprivileged {
public:
    // The && order matters: seteuid runs only when the process is root, so an ordinary user
    // changes nothing and m_switched stays false. It is true only when the switch really took
    // place.
    Unprivileged() : m_switched(geteuid() == 0 && seteuid(65534) == 0) {}
    ~Unprivileged() {
        // Going back is possible because only the effective id was lowered. A failed return is
        // recorded as a test failure, since a destructor has no result and later tests would go on
        // with the reduced rights.
        if (m_switched && seteuid(0) != 0)
            ADD_FAILURE() << "the test could not become root again";
    }
    // A copy would carry m_switched along and give root back at the end of its own life, while the
    // first object still counts on the lower rights.
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    // Tells the destructor whether there is anything to undo.
    bool m_switched;
};

// The progress window: a real window, so that the frame can show it and send it its state.
class ProgressWindow : public RecordingWnd {
public:
    // Borrowed from the owner, which must keep the list alive as long as this window can receive
    // messages. While it is null nothing is recorded.
    std::vector<std::string>* events = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The lParam of this message carries a pointer to wide text. A null pointer is logged as
        // "?", which keeps it apart from an empty text: state 1 with empty text becomes state 1
        // "".
        if (message == WM_PRODUCE_STATE && events) {
            const auto* text = reinterpret_cast<const wchar_t*>(lParam);
            events->push_back("state " + std::to_string(wParam) + " \"" +
                              WideToUtf8(text ? text : L"?") + "\"");
        }
        // A non-zero wParam means that the window is being shown; hiding it leaves no entry.
        if (message == WM_SHOWWINDOW && wParam && events)
            events->push_back("shown");
        // Recording does not consume the message: the base class still gets it and gives the
        // result.
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

// Logs the frame's calls into the same list that its window uses for messages, so one sequence
// shows how calls and messages follow one another.
class ScriptedProgress : public IProduceProcessWindow {
public:
    // The window gets the list before it has a handle, so even a message sent during creation
    // would be recorded.
    explicit ScriptedProgress(std::vector<std::string>* events) : m_events(events) {
        window.events = events;
    }
    // Runs while the window member is still whole, so the handle goes before the C++ object behind
    // it. The event list must still exist here, because destruction can send messages.
    ~ScriptedProgress() override {
        if (window.GetSafeHwnd())
            window.DestroyWindow();
    }
    HWND GetWindowHandle() const override { return window.GetSafeHwnd(); }
    bool CreateProgressWindow(CWnd*) override {
        m_events->push_back("create");
        // Created without WS_VISIBLE, so the "shown" entry comes from a later ShowWindow and not
        // from the creation itself.
        return window.CreatePopup(CRect(10, 10, 300, 120), CS_DBLCLKS, WS_POPUP) != FALSE;
    }
    void SetTarget(ProduceTarget target) override {
        // The target is logged by its enum number; ProduceTarget::File appears as "target 0" in
        // the expected sequence.
        m_events->push_back("target " + std::to_string(static_cast<int>(target)));
    }
    void SetProduceSettings(const CProduceSettings& settings) override {
        m_events->push_back("settings " + WideToUtf8(settings.outputPath.str()));
    }
    void SetUploadSettings(const CUploadSettings& settings) override {
        // An empty title leaves "upload " with its trailing space, which the expected list has to
        // match exactly.
        m_events->push_back("upload " + WideToUtf8(settings.title.str()));
    }
    void ResetForNewRun() override { m_events->push_back("reset"); }
    void StartRender() override { m_events->push_back("render"); }
    void StartRenderAndUpload() override { m_events->push_back("render and upload"); }

    ProgressWindow window;

private:
    std::vector<std::string>* m_events;
};

// A wizard without a window: DoModal logs the call and returns the prepared answer at once, and
// GetResult hands out the prepared choices whatever that answer was.
class FlowScriptedWizard : public IProduceWizard {
public:
    // The result is taken by value, so a test may change the script afterwards for the next run
    // without touching a wizard that already exists.
    FlowScriptedWizard(std::vector<std::string>* events, INT_PTR answer, ProduceWizardResult result)
        : m_events(events), m_answer(answer), m_result(std::move(result)) {}
    INT_PTR DoModal() override {
        m_events->push_back("wizard");
        return m_answer;
    }
    ProduceWizardResult GetResult() const override { return m_result; }

private:
    std::vector<std::string>* m_events;
    INT_PTR m_answer;
    ProduceWizardResult m_result;
};

// The factory that a test installs with SetProduceWindows. Its public fields are the script, read
// when a wizard is made, so they can be changed between two runs. The windows it makes hold a
// pointer to its event list and must not outlive it.
class ScriptedProduceWindows : public IProduceWindows {
public:
    std::vector<std::string> events;
    INT_PTR wizardAnswer = IDOK;
    ProduceWizardResult result;
    // Counts the progress windows made over all runs, which is how a test tells a reused window
    // from a second one.
    int progressWindowsMade = 0;

    std::unique_ptr<IProduceWizard> MakeWizard(CWnd*) override {
        return std::make_unique<FlowScriptedWizard>(&events, wizardAnswer, result);
    }
    std::unique_ptr<IProduceProcessWindow> MakeProgressWindow() override {
        ++progressWindowsMade;
        return std::make_unique<ScriptedProgress>(&events);
    }
};

// The frame, writing down the commands that reach it.
class FlowRecordingFrame : public CReelforgeFrame {
public:
    // Command ids in the order of arrival, also those that the frame then leaves unhandled.
    std::vector<UINT> commands;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // The low word is the command id; the high word holds the notification code and would
        // spoil a comparison by id.
        commands.push_back(LOWORD(wParam));
        return CReelforgeFrame::OnCommand(wParam, lParam);
    }
};

// A pane with menus of its own whose easing commands share ids with Recent Projects.
class EasingPane : public RecordingWnd {
public:
    // The ids that reached this pane, to be compared with the ids that reached the frame.
    std::vector<UINT> easings;

protected:
    void OnEasing(UINT id) { easings.push_back(id); }
    DECLARE_MESSAGE_MAP()
};

// The range overlaps the Recent Projects ids, which run from 2900 by history position: the seventh
// entry has id 2906, the first id of this range.
BEGIN_MESSAGE_MAP(EasingPane, RecordingWnd)
ON_COMMAND_RANGE(2906, 2910, OnEasing)
END_MESSAGE_MAP()

bool Exists(const std::string& path) {
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Gives each test a real frame window, a new document and options with auto-save on, all working
// in folders of its own. Dialogs and boxes are answered from queues, so an answer has to be queued
// before the call that opens the dialog.
class FrameProjectFlows : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The document created below and those written by WriteProject build their elements
        // through these factories, so they are installed first.
        InstallElementFactories();
        options =
            std::make_unique<COptions>(CString(L"Software\\Qor Systems\\Kestra Reelforge\\40"));
        SetOptions(options.get());
        std::filesystem::create_directory(folders.File("autosave"));
        std::filesystem::create_directory(folders.File("projects"));
        std::filesystem::create_directory(folders.File("saves"));
        // The auto-save interval of 1 falls due after 60000 ms of the test clock, the step that
        // the timer checks use. The save folder and the auto-save folder differ, so a test can
        // tell which of them a dialog proposes.
        WithOptionsGroup<CAdvancedOptions>(&COptions::GetAdvancedOptions, [&](CAdvancedOptions& a) {
            a.autoSaveEnable = 1;
            a.autoSaveInterval = 1;
            a.autoSaveFolder = Wide(folders.File("autosave"));
            a.saveFolder = Wide(folders.File("saves"));
        });
        // The document is held through app.m_document, and opening a project replaces it. The
        // teardown therefore deletes whatever the app holds at the end, not this particular
        // object.
        app.m_document = new CTDocument();
        app.m_document->NewDocument();
        SetCurrentDocument(app.m_document);
        // A plain pointer without a matching delete in the fixture: as is usual for MFC frame
        // windows, the end is left to destroying the window.
        frame = new FlowRecordingFrame();
        // Set before LoadFrame, so that the frame already has its preview control when its window
        // is created.
        frame->SetPreviewControl(std::make_unique<NoPreview>());
        // If this fails, SetUp returns at once and hwnd stays null; the teardown then finds no
        // window to destroy.
        ASSERT_TRUE(frame->LoadFrame(kMainFrameResource, kMainFrameStyle));
        hwnd = frame->GetSafeHwnd();
        app.m_pMainWnd = frame;
        frame->SetWindowPos(nullptr, 100, 80, 1100, 800, SWP_NOZORDER);
        frame->ShowWindow(SW_SHOWNORMAL);
        // Handles the messages left over from creating, sizing and showing, so that they do not
        // mix with what the test itself triggers.
        test::PumpMessages();
    }
    // The order runs from the users to what they use: first the frame window goes, while document
    // and options still exist, then the global pointers are cleared, then the document is deleted,
    // and the options go last.
    void TearDown() override {
        SetProduceWindows(nullptr);
        app.m_pMainWnd = nullptr;
        // The handle is asked rather than the frame pointer, because after the window is gone the
        // pointer may no longer be valid.
        if (::IsWindow(hwnd))
            frame->DestroyWindow();
        SetDocumentSwitchTarget(nullptr);
        SetCurrentDocument(nullptr);
        delete app.m_document;
        app.m_document = nullptr;
        CCommandHistory::Destroy();
        SetOptions(nullptr);
        options.reset();
        FrameTest::TearDown();
    }

    // Looks the document up afresh on each call. Opening a project replaces it, so a pointer kept
    // from before an open may be used for comparing addresses but not for access.
    CTDocument* Document() const { return GetCurrentDocument(); }

    // A project of one extra track with a caption from 1 s to 3 s; iszip and media entries as
    // asked.
    std::string WriteProject(const std::string& name, int isZip = 0,
                             const std::vector<std::string>& media = {}) {
        // A separate local document, so writing a project file leaves the frame's current document
        // alone.
        CTDocument document;
        document.NewDocument();
        auto track = CreateTrackElement(&document, 0);
        document.AddChild(track);
        document.RenumberDefaultTrackNames();
        auto caption = CreateCaptionElement(&document, track.get());
        caption->SetBegin(CTimeStamp(1, 0));
        caption->SetEnd(CTimeStamp(3, 0));
        track->AddChild(caption);
        document.MoveTo(CTimeStamp());
        const std::string path = folders.File(name);
        { std::ofstream(path, std::ios::binary) << WriteProjectText(document, 0, 0); }
        // The file is read back as JSON and written a second time because the zip flag and the
        // media entries are set directly in the JSON. The braces above close the first stream,
        // otherwise its text might not be on the disk yet.
        Json::Value root;
        EXPECT_TRUE(ReadProjectJson(Wide(path), root));
        root["projectsetting"]["iszip"] = isZip;
        // Typed as an array from the start, so an empty media list is written as an empty array
        // and not as null.
        Json::Value bin(Json::arrayValue);
        for (const std::string& m : media) {
            Json::Value entry(Json::objectValue);
            // An entry holds just a path and nothing checks that the file exists, which lets a
            // test list media that is missing.
            entry["src"] = m;
            bin.append(entry);
        }
        root["mediabin"] = bin;
        // The temporary stream closes at the end of this statement, so the file is complete when
        // the path is returned.
        std::ofstream(path, std::ios::binary) << FormatProjectText(root);
        return path;
    }
    // The load progress dialog runs by itself; an answer queued for the boxes after it must not
    // be taken by it.
    static void LetProgressRun() {
        // Queues an answer that does nothing. It must be queued at the place in the order where
        // the progress dialog will come, before the answers for the boxes that follow it.
        test::AnswerNextDialog([](HWND) {});
    }
    bool Open(const std::string& path) {
        LetProgressRun();
        return frame->OpenProject(frame, Wide(path));
    }
    // The name follows the document's present path. Saving under another name changes it, so a
    // test that wants the old copy afterwards must take this path before saving.
    std::string AutoSaveFileOf(const CTDocument& document) const {
        return folders.File("autosave/" + WideToUtf8(document.GetAutoSaveName().str()));
    }
    void WriteAutoSaveFile(const CTDocument& document) const {
        // The text is a marker that no real project save produces: finding it again later shows
        // that the copy was not rewritten.
        std::ofstream(AutoSaveFileOf(document)) << "recovered work";
    }
    static const test::ShownFileDialog* LastFileDialog() { return test::LastFileDialog(); }
    CString Title() const {
        CString title;
        frame->GetWindowText(title);
        return title;
    }
    // The options group is reachable only inside the callback, so the value is copied out to be
    // used after it.
    CString SaveFolderOption() const {
        CString folder;
        WithOptionsGroup<CAdvancedOptions>(&COptions::GetAdvancedOptions,
                                           [&](CAdvancedOptions& a) { folder = a.saveFolder; });
        return folder;
    }
    void SetHistory(const std::vector<CString>& history) {
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
            g.historyOpenedFiles = history;
        });
    }
    std::vector<CString> History() const {
        std::vector<CString> history;
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
            history = g.historyOpenedFiles;
        });
        return history;
    }
    // The Recent Projects items as (id, text).
    std::vector<std::pair<UINT, std::wstring>> RecentItems() const {
        std::vector<std::pair<UINT, std::wstring>> items;
        CMenu& recent = frame->GetRecentProjectsMenu();
        for (int i = 0; i < recent.GetMenuItemCount(); ++i) {
            // Read by position, because ids can have gaps where a history entry was left out.
            CString text;
            recent.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            items.emplace_back(recent.GetMenuItemID(i), text.GetString());
        }
        return items;
    }
    HMENU FileMenu() const {
        return frame->GetLoadedMenu(kFileMenuId)->GetSubMenu(0)->GetSafeHmenu();
    }

    // Members are destroyed in reverse order, so the folders are declared first and are still
    // there while the options and the app go.
    AppFolders folders;
    CReelforgeApp app;
    std::unique_ptr<COptions> options;
    // Outlives the frame, whose progress window reports into it.
    ScriptedProduceWindows windows;
    // Not owned in the C++ sense; TearDown ends it by destroying its window.
    FlowRecordingFrame* frame = nullptr;
    HWND hwnd = nullptr;

private:
};

// --- saving

TEST_F(FrameProjectFlows, ATitledUnchangedProjectSavesWithoutADialog) {
    const std::string path = WriteProject("projects/titled.rfpjx");
    ASSERT_TRUE(Open(path));
    EXPECT_EQ(Title(), L"Kestra Reelforge 4 - titled.rfpjx");
    // With the file gone, its presence after the save proves that this save wrote it.
    std::filesystem::remove(path);
    // Any dialog would take this answer (and be seen); none may be shown.
    test::AnswerNextFileDialog({});
    test::ClearAnswers();
    EXPECT_TRUE(frame->SaveProject(0));
    EXPECT_EQ(LastFileDialog(), nullptr);
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(ReadAll(path), WriteProjectText(*Document(), 0, 0));
    // SetUp had set this option to "saves"; a successful save moves it to the project's own
    // folder.
    EXPECT_EQ(SaveFolderOption(), Wide(folders.File("projects")));
    // "AutoSaveEnable" is on: the auto-save copy is written at once.
    EXPECT_TRUE(Exists(AutoSaveFileOf(*Document())));
}

// Follows one document from untitled to titled: the dialog's proposal first, then what a
// successful save changes, and last the difference between SaveProject(0) and SaveProject(1) for a
// project that has a file.
TEST_F(FrameProjectFlows, AnUntitledProjectAlwaysAsksAndThenHasItsName) {
    ASSERT_EQ(Document()->IsNew(), 1);
    Document()->SetModified(1);
    // Taken before saving, since the save gives the document another folder and the dialog has to
    // be compared with the earlier one.
    const std::wstring folderBefore = Document()->GetFolder().GetString();
    // Typed without an extension: the file and the document's path must both end up as mine.rfpjx.
    const std::string chosen = folders.File("projects/mine");
    test::AnswerNextFileDialog({Utf8ToWide(chosen)});
    ASSERT_TRUE(frame->SaveProject(0));
    const test::ShownFileDialog* shown = LastFileDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->open);
    EXPECT_EQ(shown->fileName, L"Untitled.rfpjx");
    EXPECT_EQ(shown->title, L"Save As");
    EXPECT_EQ(shown->filter, L"All Projects (*.rfpjx)|*.rfpjx||");
    EXPECT_EQ(shown->defaultExt, L"rfpjx");
    EXPECT_EQ(shown->flags, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR);
    EXPECT_EQ(shown->parent, nullptr);
    EXPECT_EQ(shown->initialFolder, folderBefore);
    EXPECT_TRUE(Exists(chosen + ".rfpjx"));
    EXPECT_EQ(Document()->IsNew(), 0);
    EXPECT_EQ(Document()->IsModified(), 0);
    EXPECT_EQ(Document()->GetFilePath(), Wide(chosen + ".rfpjx"));
    EXPECT_EQ(SaveFolderOption(), Wide(folders.File("projects")));
    EXPECT_EQ(Title(), L"Kestra Reelforge 4 - mine.rfpjx");

    // Titled now: a plain save asks nothing, Save As asks again.
    test::ClearAnswers();
    EXPECT_TRUE(frame->SaveProject(0));
    EXPECT_EQ(LastFileDialog(), nullptr);
    // An empty answer is a cancelled dialog. SaveProject(1) asks although the project has a file,
    // and reports the cancel as false.
    test::AnswerNextFileDialog({});
    EXPECT_FALSE(frame->SaveProject(1));
    ASSERT_NE(LastFileDialog(), nullptr);
    EXPECT_EQ(LastFileDialog()->fileName, L"mine.rfpjx");
}

// Three flags each force the dialog although the project has a path. Only the converted project
// gets the newer extension in its proposal, clip.rfpjx; the other two propose clip.rfpj as it is.
TEST_F(FrameProjectFlows, ProjectsWithoutAFileOfTheirOwnAskWithTheirProposal) {
    const std::string folder = folders.File("projects");
    const struct {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so a row can carry the one
        // flag it sets.
        void (*set)(CTDocument&);
        std::wstring proposed;
        bool inSaveFolder;
    } cases[] = {
        {"converted", [](CTDocument& d) { d.SetFromConvertedProject(1); }, L"clip.rfpjx", false},
        {"older format", [](CTDocument& d) { d.SetVersion3(1); }, L"clip.rfpj", false},
        {"restored", [](CTDocument& d) { d.SetOpenedFromAutoSave(1); }, L"clip.rfpj", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTDocument* document = Document();
        // The rows share one document, so the flags are cleared and the path is set again each
        // time; otherwise a flag from the row before could be what brings up the dialog.
        document->SetNew(0);
        document->SetFromConvertedProject(0);
        document->SetVersion3(0);
        document->SetOpenedFromAutoSave(0);
        document->SetFilePath(Wide(folder + "/clip.rfpj"));
        c.set(*document);
        test::AnswerNextFileDialog({});
        EXPECT_FALSE(frame->SaveProject(0)) << "cancelled";
        ASSERT_NE(LastFileDialog(), nullptr);
        EXPECT_EQ(LastFileDialog()->fileName, c.proposed);
        EXPECT_EQ(LastFileDialog()->initialFolder,
                  Utf8ToWide(c.inSaveFolder ? folders.File("saves") : folder));
        // Drops what the row left in the answer queue before the next one starts.
        test::ClearAnswers();
    }
    // A cancelled dialog writes nothing and keeps the flags; the auto-save timer runs again.
    EXPECT_EQ(Document()->IsOpenedFromAutoSave(), 1);
    EXPECT_FALSE(Exists(folder + "/clip.rfpjx"));
    const std::string autoSave = AutoSaveFileOf(*Document());
    // Makes sure the copy is absent first, so that its presence below can only come from the
    // timer.
    ASSERT_FALSE(Exists(autoSave));
    // Moving the clock makes the timer due; pumping the messages then delivers it. 60000 ms is the
    // interval of 1 set in SetUp.
    test::AdvanceClock(60000);
    test::PumpMessages();
    EXPECT_TRUE(Exists(autoSave)) << "timer 1400 armed again after the cancel";
}

// The extension counts as present only when the name ends in .rfpjx in any letter case. Otherwise
// it is appended to the whole name and nothing is replaced: /p/clip.rfpj becomes
// /p/clip.rfpj.rfpjx, a final dot is kept, and a dot in a folder name does not count.
TEST_F(FrameProjectFlows, TheExtensionRule) {
    const struct {
        std::wstring typed;
        std::wstring saved;
    } cases[] = {
        {L"/p/name", L"/p/name.rfpjx"},           {L"/p/clip.rfpj", L"/p/clip.rfpj.rfpjx"},
        {L"/p/notes.txt", L"/p/notes.txt.rfpjx"}, {L"/p/upper.RFPJX", L"/p/upper.RFPJX"},
        {L"/p/plain.rfpjx", L"/p/plain.rfpjx"},   {L"/p.d/name", L"/p.d/name.rfpjx"},
        {L"/p/trailing.", L"/p/trailing..rfpjx"},
    };
    for (const auto& c : cases) {
        CString path(c.typed.c_str());
        // Changes the string in place.
        EnsureProjectExtension(path);
        EXPECT_EQ(path.GetString(), c.saved) << WideToUtf8(c.typed);
    }
    // Through Save As: a typed name without an extension, and a ".rfpj" name.
    for (const auto& [typed, saved] :
         {std::pair<std::string, std::string>{"projects/bare", "projects/bare.rfpjx"},
          {"projects/clip.rfpj", "projects/clip.rfpj.rfpjx"}}) {
        test::AnswerNextFileDialog({Utf8ToWide(folders.File(typed))});
        // The argument 1 is needed from the second round on: the document then has a file and
        // SaveProject(0) would not ask.
        ASSERT_TRUE(frame->SaveProject(1));
        EXPECT_TRUE(Exists(folders.File(saved))) << saved;
        EXPECT_EQ(Document()->GetFilePath(), Wide(folders.File(saved)));
    }
    // The typed name itself must not appear as a file beside the extended one.
    EXPECT_FALSE(Exists(folders.File("projects/clip.rfpj")));
}

// A failed write must leave the document's flags and path, the save folder option and the
// recovered copy as they were, and must not stop the auto-save timer.
TEST_F(FrameProjectFlows, AWriteIntoAReadOnlyFolderIsShownAndKeepsEverything) {
    std::filesystem::create_directory(folders.File("locked"));
    // The outer folder has to be passable for another user, so that the refusal comes from the
    // locked folder and not from the way to it.
    chmod(folders.File("").c_str(), 0755);
    // Reading and entering stay allowed; only creating a file inside is refused.
    chmod(folders.File("locked").c_str(), 0555);
    Document()->SetModified(1);
    WriteAutoSaveFile(*Document());
    const CString folderBefore = SaveFolderOption();
    const CString pathBefore = Document()->GetFilePath();
    test::AnswerNextFileDialog({Utf8ToWide(folders.File("locked/project.rfpjx"))});
    ShownBox box;
    AnswerNextProgramBox(IDOK, &box);
    bool saved = true;
    {
        // The block limits the lower rights to the save itself, so that the chmod and the checks
        // below run with the former rights again.
        Unprivileged nobody;
        saved = frame->SaveProject(0);
    }
    // Made writable again before the first check that could end the test, so the folder does not
    // stay locked for the cleanup.
    chmod(folders.File("locked").c_str(), 0755);
    EXPECT_FALSE(saved);
    ASSERT_TRUE(box.shown) << "the failure is shown";
    EXPECT_EQ(box.caption, L"Kestra Reelforge 4");
    EXPECT_NE(box.text.find(L"could not be saved"), std::wstring::npos);
    EXPECT_EQ(box.icon, CUITheme::GetMsgErrorImage()->GetBitmap());
    EXPECT_FALSE(Exists(folders.File("locked/project.rfpjx")));
    EXPECT_EQ(Document()->IsModified(), 1);
    EXPECT_EQ(Document()->IsNew(), 1);
    EXPECT_EQ(Document()->GetFilePath(), pathBefore);
    EXPECT_EQ(SaveFolderOption(), folderBefore);
    // The marker is still there, so the failed save neither deleted nor rewrote the auto-save
    // copy.
    EXPECT_EQ(ReadAll(AutoSaveFileOf(*Document())), "recovered work");
    // The timer still runs: the next auto-save falls due as usual.
    test::AdvanceClock(60000);
    test::PumpMessages();
    // This time a changed text is what is wanted: the timer has replaced the marker with a real
    // copy.
    EXPECT_NE(ReadAll(AutoSaveFileOf(*Document())), "recovered work");
}

// --- the save question

TEST_F(FrameProjectFlows, TheSaveQuestionAndItsThreeAnswers) {
    // Nothing changed and not restored: no question.
    EXPECT_TRUE(frame->PromptSaveCurrentProject());
    // The answer is queued before the question is asked, because the call returns only after the
    // box has been answered.
    const auto ask = [&](int answer, ShownBox& box) {
        AnswerNextProgramBox(answer, &box);
        return frame->PromptSaveCurrentProject();
    };
    // A restored auto-save unchanged still asks. No deletes its auto-save file.
    Document()->SetOpenedFromAutoSave(1);
    // The path is set before the marker file is written, since the copy's name is derived from it.
    Document()->SetFilePath(Wide(folders.File("autosave/last.autosave.rfpjx")));
    WriteAutoSaveFile(*Document());
    ShownBox cancelled;
    EXPECT_FALSE(ask(IDCANCEL, cancelled));
    ASSERT_TRUE(cancelled.shown);
    EXPECT_EQ(cancelled.text, L"Do you want to save the current project?");
    EXPECT_EQ(cancelled.buttonSet, CCustomMsgBox::kYesNoCancel);
    EXPECT_EQ(cancelled.icon, CUITheme::GetMsgWarningImage()->GetBitmap());
    EXPECT_TRUE(Exists(AutoSaveFileOf(*Document()))) << "Cancel keeps it";
    ShownBox closed;
    // 8 is IDCLOSE, none of the three buttons; it has to give the same result as Cancel.
    EXPECT_FALSE(ask(8, closed)) << "the close box cancels";
    ShownBox no;
    EXPECT_TRUE(ask(IDNO, no));
    EXPECT_TRUE(no.shown);
    // Compare with Cancel above: both leave the project unsaved, but only No gives the recovered
    // copy up.
    EXPECT_FALSE(Exists(AutoSaveFileOf(*Document()))) << "an explicit No discards it";

    // Yes saves; a cancelled Save As dialog cancels the whole question.
    Document()->SetOpenedFromAutoSave(0);
    Document()->SetModified(1);
    ShownBox yes;
    // The project still has no file of its own, so Yes leads on to Save As, and this empty answer
    // cancels that dialog.
    test::AnswerNextFileDialog({});
    EXPECT_FALSE(ask(IDYES, yes));
    test::AnswerNextFileDialog({Utf8ToWide(folders.File("projects/answered"))});
    EXPECT_TRUE(ask(IDYES, yes));
    EXPECT_TRUE(Exists(folders.File("projects/answered.rfpjx")));
    EXPECT_TRUE(frame->PromptSaveCurrentProject()) << "saved: nothing to ask";
}

TEST_F(FrameProjectFlows, SavingARestoredProjectLetsItsRecoveredCopyGo) {
    Document()->SetOpenedFromAutoSave(1);
    Document()->SetNew(0);
    Document()->SetFilePath(Wide(folders.File("autosave/last.autosave.rfpjx")));
    WriteAutoSaveFile(*Document());
    // Kept before saving: afterwards the document's auto-save name belongs to rescued.rfpjx and
    // would lead to a different file.
    const std::string recovered = AutoSaveFileOf(*Document());
    test::AnswerNextFileDialog({Utf8ToWide(folders.File("projects/rescued.rfpjx"))});
    ASSERT_TRUE(frame->SaveProject(0));
    // The project lies in the auto-save folder, which is no place to propose, so the dialog starts
    // in the save folder. A restored project that lies elsewhere keeps its own folder.
    EXPECT_EQ(LastFileDialog()->initialFolder, Utf8ToWide(folders.File("saves")));
    EXPECT_FALSE(Exists(recovered));
    EXPECT_EQ(Document()->IsOpenedFromAutoSave(), 0);
    EXPECT_EQ(Document()->GetAutoSaveName(), L"rescued.autosave.rfpjx");
    // The old copy is removed and a new one is written under the new name, so the saved project is
    // covered from the start.
    EXPECT_TRUE(Exists(folders.File("autosave/rescued.autosave.rfpjx")));
}

// --- opening

TEST_F(FrameProjectFlows, AFailedOpenKeepsTheCurrentDocument) {
    CTDocument* const current = Document();
    Document()->SetModified(1);
    const std::string broken = folders.File("projects/broken.rfpjx");
    // Text that is not JSON fails when the file is read, before a progress dialog appears, so just
    // the one box answer is queued here.
    std::ofstream(broken) << "{ not json";
    ShownBox unread;
    AnswerNextProgramBox(IDOK, &unread);
    EXPECT_FALSE(frame->OpenProject(frame, Wide(broken)));
    EXPECT_TRUE(unread.shown);
    EXPECT_EQ(unread.text,
              L"The project file cannot be opened. Make sure the selected file is a valid rfpjx "
              L"file.");
    EXPECT_EQ(unread.icon, CUITheme::GetMsgErrorImage()->GetBitmap());
    EXPECT_EQ(Document(), current);

    // A file the loader gives up on part-way (every time-to-pixel step throws at a zoom level
    // outside the table): the half-read document is dropped.
    const std::string good = WriteProject("projects/good.rfpjx");
    CTimeline& timeline = CTimeline::GetInstance();
    // The timeline is one shared instance, so its level has to be put back for whatever runs
    // later.
    const int level = timeline.GetZoomLevel();
    // Valid levels run from 0 to the unit count minus 1, so the count itself is the first one
    // outside the table.
    timeline.SetZoomLevel(timeline.GetUnitCount());
    LetProgressRun();
    ShownBox refused;
    AnswerNextProgramBox(IDOK, &refused);
    // The result is stored and checked later, so that the zoom level is restored before any check.
    const bool opened = frame->OpenProject(frame, Wide(good));
    timeline.SetZoomLevel(level);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(refused.shown);
    EXPECT_EQ(refused.icon, CUITheme::GetMsgErrorImage()->GetBitmap());
    EXPECT_EQ(Document(), current);
    // The flag set at the start survives both failures: the old document is kept with its unsaved
    // state and not just by its address.
    EXPECT_EQ(Document()->IsModified(), 1);
    EXPECT_EQ(Title(), L"Kestra Reelforge 4 - Untitled.rfpjx");
}

TEST_F(FrameProjectFlows, AnOpenReplacesTheDocumentAndLetsTheOldOneGo) {
    CTDocument* const old = Document();
    const std::string path = WriteProject("projects/next.rfpjx");
    ASSERT_TRUE(Open(path));
    // The old pointer is compared only; its document may already be gone.
    EXPECT_NE(Document(), old);
    EXPECT_EQ(Document()->GetFilePath(), Wide(path));
    EXPECT_EQ(Document()->IsOpenedFromAutoSave(), 0);
    EXPECT_EQ(Title(), L"Kestra Reelforge 4 - next.rfpjx");

    // The switch step lets a document's observers go.
    class Silent : public CObserver {
    public:
        int Notify(CObservable*, CObserverNotificationData*) override { return 0; }
    } observer;
    CTDocument other;
    other.Register(&observer);
    // Registered twice on purpose. The count becomes 2, so the switch must drop each registration
    // and not just one for each observer.
    other.Register(&observer);
    ASSERT_EQ(other.GetObserverCount(), 2u);
    // Called with a document that is not the current one, which shows that the step works on its
    // argument.
    frame->BeforeDocumentSwitch(other);
    EXPECT_EQ(other.GetObserverCount(), 0u);
}

TEST_F(FrameProjectFlows, AnOpenResetsThenReloadsTheLibrarysCaptionsAndMediaPages) {
    // Pages that log what the document switch asks of them, in place of the least pages.
    class LoggingPage : public CTabPageItemBaseWnd {
    public:
        LoggingPage(std::vector<std::string>& log, std::string name)
            : m_log(log), m_name(std::move(name)) {}
        // The three overrides write the page's name and a word, so a shared log shows the order
        // across both pages.
        void Refresh() override { m_log.push_back(m_name + " redraw"); }
        void ReloadContent() override { m_log.push_back(m_name + " reload"); }
        void ClearContent() override { m_log.push_back(m_name + " reset"); }

    private:
        // A reference to the test's list, shared by both pages, which must live as long as they
        // do.
        std::vector<std::string>& m_log;
        std::string m_name;
    };
    CLibraryWnd* library = frame->GetLibraryWnd();
    ASSERT_NE(library, nullptr);
    std::vector<std::string> log;
    for (const auto& [id, name] :
         {std::pair{kMediaPageId, "media"}, {kCaptionsPageId, "captions"}}) {
        CTabPageItem* item = library->FindItem(id);
        ASSERT_NE(item, nullptr);
        // The parent is read from the old page, because the new page must sit in the same
        // container and the old one is dropped below.
        CWnd* container = item->m_page->GetParent();
        auto page = std::make_unique<LoggingPage>(log, name);
        ASSERT_TRUE(page->Create(nullptr, L"", WS_CHILD, CRect(), container, 4000 + id));
        // Replaces the page that the library had made; the item owns the logging page from here
        // on.
        item->m_page = std::move(page);
    }
    ASSERT_TRUE(Open(WriteProject("projects/pages.rfpjx")));
    // The new document's own notifications may reload the Captions page again afterwards.
    ASSERT_GE(log.size(), 3u);
    // Captions must be cleared before they are reloaded, or items of the old document could
    // remain. Only the first three entries are fixed; later ones may vary.
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
              (std::vector<std::string>{"captions reset", "captions reload", "media reload"}));
}

TEST_F(FrameProjectFlows, TheStartupAutoSaveOpensAsRestored) {
    const std::string path = WriteProject("autosave/last.autosave.rfpjx");
    // These four fields describe a recovered file given at startup. The open compares its path
    // with them, so they must be set before it.
    app.m_startupFiles.hasFiles = 1;
    app.m_startupFiles.kinds = kCommandLineKindProject;
    app.m_startupFiles.projectPath = Wide(path);
    app.m_startupFiles.fromRecovery = 1;
    ASSERT_TRUE(Open(path));
    EXPECT_EQ(Document()->IsOpenedFromAutoSave(), 1);
    // The question comes although nothing changed.
    ShownBox box;
    // Cancel leaves the document and its copy alone, so the test can go on.
    AnswerNextProgramBox(IDCANCEL, &box);
    EXPECT_FALSE(frame->PromptSaveCurrentProject());
    EXPECT_TRUE(box.shown);
    // Another project opened later is not restored.
    ASSERT_TRUE(Open(WriteProject("projects/later.rfpjx")));
    EXPECT_EQ(Document()->IsOpenedFromAutoSave(), 0);
}

// A real auto-save copy is written for Trip.rfpjx and then opened as recovered. The document must
// take name and folder from the project and not from the copy, and must count as modified.
TEST_F(FrameProjectFlows, ARecoveredProjectIsTheUsersProjectUnderItsOwnNameAndFolder) {
    const std::string projects = folders.File("projects");
    Document()->SetNew(0);
    Document()->SetFilePath(Wide(projects + "/Trip.rfpjx"));
    // Writes the copy from a document that has a path, so the copy can lead back to its project.
    ASSERT_TRUE(AutoSaveProject(1));
    const std::string copy = AutoSaveFileOf(*Document());
    ASSERT_TRUE(Exists(copy));
    app.m_startupFiles.hasFiles = 1;
    app.m_startupFiles.kinds = kCommandLineKindProject;
    app.m_startupFiles.projectPath = Wide(copy);
    app.m_startupFiles.fromRecovery = 1;
    ASSERT_TRUE(Open(copy));
    EXPECT_EQ(Document()->IsOpenedFromAutoSave(), 1);
    EXPECT_EQ(Document()->GetName(), L"Trip.rfpjx");
    EXPECT_EQ(Document()->GetFolder(), Wide(projects));
    EXPECT_EQ(Document()->GetAutoSaveName(), L"Trip.autosave.rfpjx") << "its copy goes on";
    EXPECT_EQ(Document()->IsModified(), 1) << "the recovered work is not in its file yet";
    EXPECT_EQ(Title(), CString(kProductName) + L" - Trip.rfpjx");
    // The picture is an extra for looking at and is taken only when the variable names a folder;
    // the checks do not depend on it.
    if (const char* shots = std::getenv("RF_SHOT_DIR"))
        test::SaveWindowPicture(hwnd, (std::string(shots) + "/recovered-title.png").c_str());
    test::AnswerNextFileDialog({});
    // A plain save still asks, because a restored project has not yet been confirmed under a file
    // of its own, even though its name is known.
    EXPECT_FALSE(frame->SaveProject(0)) << "cancelled";
    ASSERT_NE(LastFileDialog(), nullptr);
    EXPECT_EQ(LastFileDialog()->fileName, L"Trip.rfpjx");
    EXPECT_EQ(LastFileDialog()->initialFolder, Utf8ToWide(projects));
    test::ClearAnswers();
}

// This copy was written as an ordinary project and not by the auto-save, so it names no origin.
// The stem is cut from the file name, last.autosave.rfpjx giving last.rfpjx, and the folder is the
// save folder instead of the auto-save folder.
TEST_F(FrameProjectFlows, ARecoveredCopyThatNamesNoProjectTakesItsStemInTheSaveFolder) {
    const std::string path = WriteProject("autosave/last.autosave.rfpjx");
    app.m_startupFiles.hasFiles = 1;
    app.m_startupFiles.kinds = kCommandLineKindProject;
    app.m_startupFiles.projectPath = Wide(path);
    app.m_startupFiles.fromRecovery = 1;
    ASSERT_TRUE(Open(path));
    EXPECT_EQ(Document()->GetName(), L"last.rfpjx");
    EXPECT_EQ(Document()->GetFolder(), Wide(folders.File("saves")));
    EXPECT_EQ(Document()->GetAutoSaveName(), L"last.autosave.rfpjx");
}

TEST_F(FrameProjectFlows, ALegacyProjectIsConvertedOpenedAndSavedUnderItsNameWithX) {
    // The test makes the converter and puts it into the app; it deletes it and clears the pointer
    // at the end.
    app.m_legacyConverter = new CLegacyProjectConverter();
    const std::string legacy = folders.File("projects/old.rfpj");
    std::ofstream(legacy, std::ios::binary) << WriteLegacyProject(LegacyProjectSpec());
    const std::string junk = folders.File("projects/junk.rfpj");
    std::ofstream(junk, std::ios::binary) << "not an archive";
    CTDocument* const before = Document();
    ShownBox refused;
    AnswerNextProgramBox(IDOK, &refused);
    // The junk file is refused before a load starts, so no progress answer is queued for it.
    EXPECT_FALSE(frame->OpenLegacyProject(frame, Wide(junk), CString()));
    EXPECT_EQ(refused.text, L"The project file cannot be opened. Make sure the selected file is a "
                            L"valid rfpj file.");
    EXPECT_EQ(Document(), before);

    LetProgressRun();
    ASSERT_TRUE(frame->OpenLegacyProject(frame, Wide(legacy), CString()));
    EXPECT_EQ(Document()->IsFromConvertedProject(), 1);
    // After converting, the document still points at the old file. That is why the plain save
    // below has to ask and not write there.
    EXPECT_EQ(Document()->GetFilePath(), Wide(legacy));
    EXPECT_EQ(Title(), L"Kestra Reelforge 4 - old.rfpj");
    test::AnswerNextFileDialog({Utf8ToWide(folders.File("projects/old.rfpjx"))});
    ASSERT_TRUE(frame->SaveProject(0));
    // The proposal turns old.rfpj into old.rfpjx, in the folder of the old file.
    EXPECT_EQ(LastFileDialog()->fileName, L"old.rfpjx");
    EXPECT_EQ(LastFileDialog()->initialFolder, Utf8ToWide(folders.File("projects")));
    EXPECT_EQ(Document()->IsFromConvertedProject(), 0);
    EXPECT_EQ(Title(), L"Kestra Reelforge 4 - old.rfpjx");
    EXPECT_TRUE(Exists(folders.File("projects/old.rfpjx")));
    EXPECT_TRUE(Exists(legacy)) << "the old file stays";
    delete app.m_legacyConverter;
    app.m_legacyConverter = nullptr;
}

TEST_F(FrameProjectFlows, AZipProjectWithMissingMediaSaysSoOnce) {
    // Paths to files that are not created anywhere in the test.
    const std::vector<std::string> missing = {folders.File("gone1.mp4"), folders.File("gone2.mp4"),
                                              folders.File("gone3.mp4")};
    // The message needs both conditions, the zip flag and missing media; the second and third rows
    // take one away each.
    const struct {
        const char* what;
        int isZip;
        std::vector<std::string> media;
        bool message;
    } cases[] = {
        {"zip, three missing", 1, missing, true},
        {"no zip flag, missing media", 0, missing, false},
        {"zip, no media", 1, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteProject("projects/zip.rfpjx", c.isZip, c.media);
        LetProgressRun();
        ShownBox first;
        ShownBox second;
        AnswerNextProgramBox(IDOK, &first);
        // A second answer is queued just to see whether a second box would come with three files
        // missing.
        AnswerNextProgramBox(IDOK, &second);
        ASSERT_TRUE(frame->OpenProject(frame, Wide(path)));
        EXPECT_EQ(first.shown, c.message);
        EXPECT_FALSE(second.shown) << "at most one message";
        if (c.message) {
            EXPECT_EQ(first.text, L"Cannot open projects located within zip files. Please unzip "
                                  L"the project and try reloading it.");
            EXPECT_EQ(first.icon, CUITheme::GetMsgHelpImage()->GetBitmap());
            // The project opens all the same, and the missing files stay listed in it.
            EXPECT_EQ(Document()->GetMediaInfoManager()->GetItems().size(), 3u);
        }
        // Unused answers hold pointers to this round's boxes, which end with the round, so they
        // must leave the queue here.
        test::ClearAnswers();
    }
}

// --- Recent Projects

TEST_F(FrameProjectFlows, RecentProjectsFromALongHistoryWithOddEntries) {
    HMENU file = FileMenu();
    // Recent Projects is found by position, the third entry of the File menu, and must be the same
    // menu that the frame updates.
    ASSERT_EQ(::GetSubMenu(file, 2), frame->GetRecentProjectsMenu().GetSafeHmenu());
    wchar_t text[64] = {};
    ::GetMenuString(file, 2, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"Recent Projects");
    EXPECT_EQ(::GetMenuItemID(file, 1), 136u) << "after Open Project";
    EXPECT_TRUE(::GetMenuState(file, 2, MF_BYPOSITION) & MF_GRAYED) << "empty history";

    // Only the first ten entries count, and an id is 2900 plus the position in the history.
    // Skipped entries keep their number: OLD.RFPJ at position 5 gets 2905. Skipped are the empty
    // text, a name without a folder, a path ending in a separator, and extensions other than rfpjx
    // and rfpj. The last two entries lie past the tenth.
    SetHistory({L"/p/one.rfpjx", L"", L"noseparator.rfpjx", L"/p/folder/", L"/p/notes.txt",
                L"/p/OLD.RFPJ", L"C:\\work\\windows.rfpjx", L"/p/noext", L"/p/eight.rfpjx",
                L"/p/nine.rfpj", L"/p/eleventh.rfpjx", L"/p/twelfth.rfpjx"});
    frame->UpdateRecentProjectsMenu();
    const std::vector<std::pair<UINT, std::wstring>> expected = {{2900, L"one.rfpjx"},
                                                                 {2905, L"OLD.RFPJ"},
                                                                 {2906, L"windows.rfpjx"},
                                                                 {2908, L"eight.rfpjx"},
                                                                 {2909, L"nine.rfpj"}};
    EXPECT_EQ(RecentItems(), expected);
    EXPECT_FALSE(::GetMenuState(file, 2, MF_BYPOSITION) & MF_GRAYED);

    // Rebuilt whole: a shorter history leaves nothing of the longer one.
    SetHistory({L"/q/only.rfpjx"});
    frame->UpdateRecentProjectsMenu();
    EXPECT_EQ(RecentItems(), (std::vector<std::pair<UINT, std::wstring>>{{2900, L"only.rfpjx"}}));
    // An entry that gives no item still keeps the menu enabled, since graying depends on the
    // history being empty and not on the items.
    SetHistory({L"/q/odd.txt"});
    frame->UpdateRecentProjectsMenu();
    EXPECT_TRUE(RecentItems().empty());
    EXPECT_FALSE(::GetMenuState(file, 2, MF_BYPOSITION) & MF_GRAYED) << "the history has entries";
    SetHistory({});
    frame->UpdateRecentProjectsMenu();
    EXPECT_TRUE(::GetMenuState(file, 2, MF_BYPOSITION) & MF_GRAYED);
}

TEST_F(FrameProjectFlows, RecentProjectIdsReachTheFrameOnlyFromItsOwnMenu) {
    // Ten paths whose files are not created, so picking one must end in the box that says the
    // project is not there.
    std::vector<CString> history;
    for (int i = 0; i < 10; ++i)
        history.push_back(Wide(folders.File("p" + std::to_string(i) + ".rfpjx")));
    SetHistory(history);
    frame->UpdateRecentProjectsMenu();
    ASSERT_EQ(RecentItems().size(), 10u);
    // The pane is a child of the frame, so a command that was passed on to the parent would show
    // up in the frame's list.
    EasingPane pane;
    ASSERT_TRUE(
        pane.Create(nullptr, L"viewer", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), frame, 2018));
    CMenu easing;
    ASSERT_TRUE(easing.CreatePopupMenu());
    easing.AppendMenu(MF_STRING, 2906, L"Linear");
    // The scripted pick returns the id; what decides the receiver is the window given to
    // TrackPopupMenu.
    test::AnswerNextPopupMenu([](HMENU) { return 2906u; });
    easing.TrackPopupMenu(TPM_LEFTBUTTON, 10, 10, &pane);
    // The pick arrives as a posted command, so it takes effect only when the messages are pumped.
    test::PumpMessages();
    EXPECT_EQ(pane.easings, std::vector<UINT>{2906});
    EXPECT_EQ(std::count(frame->commands.begin(), frame->commands.end(), 2906u), 0);
    // The same id picked from the frame's own Recent Projects goes to the frame, which says
    // that the project is not there.
    ShownBox notFound;
    AnswerNextProgramBox(IDOK, &notFound);
    test::AnswerNextPopupMenu([](HMENU) { return 2906u; });
    frame->GetRecentProjectsMenu().TrackPopupMenu(TPM_LEFTBUTTON, 10, 10, frame);
    test::PumpMessages();
    EXPECT_EQ(std::count(frame->commands.begin(), frame->commands.end(), 2906u), 1);
    EXPECT_TRUE(notFound.shown);
    // Still the one easing from before: the second pick did not go to the pane as well.
    EXPECT_EQ(pane.easings.size(), 1u);
    // The pane is a local object, so its window has to go before the object does.
    pane.DestroyWindow();
}

// --- the zip steps

TEST_F(FrameProjectFlows, TheUnpackedProjectOpensOnlyWhenAskedFor) {
    const std::string path = WriteProject("projects/unpacked.rfpjx");
    SetHistory({L"/p/older.rfpjx"});
    // Sets the user's option to open a project after importing it.
    const auto setOpenAfter = [&](int on) {
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
            g.openProjectAfterImport = on;
        });
    };
    CTDocument* const before = Document();
    // Each of the three calls lacks one condition: the option is off, the second argument is 0, or
    // the path is empty. None of them may touch the document.
    setOpenAfter(0);
    EXPECT_FALSE(ZipOpenProjectCallback(Wide(path), 1));
    setOpenAfter(1);
    EXPECT_FALSE(ZipOpenProjectCallback(Wide(path), 0));
    EXPECT_FALSE(ZipOpenProjectCallback(CString(), 1));
    EXPECT_EQ(Document(), before);
    // Modified, yet no question: the import asked before unpacking.
    Document()->SetModified(1);
    LetProgressRun();
    EXPECT_TRUE(ZipOpenProjectCallback(Wide(path), 1));
    EXPECT_NE(Document(), before);
    EXPECT_EQ(Document()->GetFilePath(), Wide(path));
    // The opened project goes to the front of the history and the menu is rebuilt at once, so the
    // older one moves from id 2900 to 2901.
    EXPECT_EQ(History(), (std::vector<CString>{Wide(path), L"/p/older.rfpjx"}));
    EXPECT_EQ(RecentItems(), (std::vector<std::pair<UINT, std::wstring>>{{2900, L"unpacked.rfpjx"},
                                                                         {2901, L"older.rfpjx"}}));
}

TEST_F(FrameProjectFlows, AnImportedPackageOpensItsProjectOverTheFrame) {
    const std::string project = WriteProject("projects/packed.rfpjx");
    const std::string zip = folders.File("packed.zip");
    ASSERT_EQ(rf::zip::PackFiles(zip, {{project, "packed.rfpjx", true}}), rf::zip::ZipStatus::kOk);
    std::filesystem::create_directory(folders.File("out"));
    test::AnswerNextDialog([&](HWND hwnd) {
        // Lets the dialog finish the messages of its start before its fields are filled, so they
        // cannot overwrite the entries.
        test::PumpMessages();
        auto* dialog = dynamic_cast<CImportFromZippedDlg*>(CWnd::FromHandle(hwnd));
        if (!dialog) {
            // An unexpected dialog is closed as well as reported, because the modal call would
            // otherwise not return.
            ADD_FAILURE() << "not the import dialog";
            ::SendMessage(hwnd, WM_CLOSE, 0, 0);
            return;
        }
        dialog->ZipEdit().SetWindowText(Wide(zip));
        dialog->TargetEdit().SetWindowText(Wide(folders.File("out")));
        dialog->OpenAfterCheck().SetChecked(TRUE);
        // Sent and not posted, so the dialog handles OK before this answer ends.
        dialog->SendMessage(WM_COMMAND, IDOK, 0);
    });
    // Queued second: the import dialog takes the first answer and the load progress the next one.
    LetProgressRun();
    int prompts = 0;
    const ZipImportResult result = ImportZippedProject(frame, [&] {
        // Counts the save questions asked by the import, which must be one for the whole run. The
        // document is unmodified, so the question passes without a box.
        ++prompts;
        return frame->PromptSaveCurrentProject();
    });
    EXPECT_TRUE(result.unpacked);
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(prompts, 1);
    const CString opened = Wide(folders.File("out/packed.rfpjx"));
    EXPECT_EQ(Document()->GetFilePath(), opened);
    ASSERT_FALSE(History().empty());
    EXPECT_EQ(History().front(), opened);
    EXPECT_EQ(Title(), L"Kestra Reelforge 4 - packed.rfpjx");
}

TEST_F(FrameProjectFlows, ThePackageCopyLeavesTheProjectAlone) {
    const std::string path = WriteProject("projects/own.rfpjx");
    ASSERT_TRUE(Open(path));
    // The file's text before the copy is made, to show afterwards that the project file was not
    // rewritten.
    const std::string own = ReadAll(path);
    // Set so that the test can see that writing the package copy does not clear it, as a normal
    // save would.
    Document()->SetModified(1);
    const std::string copy = folders.File("projects/.own.copy");
    ASSERT_TRUE(ZipSaveProjectCallback(Wide(copy)));
    // The copy is written with 1 as the second argument where the project's own save uses 0, so
    // the two texts are made differently on purpose.
    EXPECT_EQ(ReadAll(copy), WriteProjectText(*Document(), 1, 0));
    EXPECT_EQ(ReadAll(path), own);
    EXPECT_EQ(Document()->IsModified(), 1);
    EXPECT_EQ(Document()->GetFilePath(), Wide(path));
    // A folder that does not exist makes the write fail, which is reported as false.
    EXPECT_FALSE(ZipSaveProjectCallback(Wide(folders.File("missing/copy"))));
    // Removes the temporary copy once the package is done; the project file must survive it.
    ZipSaveCompleted(Wide(copy));
    EXPECT_FALSE(Exists(copy));
    EXPECT_EQ(ReadAll(path), own);
}

TEST_F(FrameProjectFlows, APackageExportedFromTheFileMenuImportsBackWithItsMedia) {
    std::filesystem::create_directory(folders.File("media"));
    const std::string clip = folders.File("media/clip.wav");
    // The content only has to come back unchanged, so a short text is enough.
    std::ofstream(clip, std::ios::binary) << "sound";
    ASSERT_TRUE(Open(WriteProject("projects/film.rfpjx")));
    std::vector<CString> rejected;
    // Refused files would come back in the list; the assertion after it makes sure the clip really
    // is in the project.
    Document()->GetMediaInfoManager()->ImportFiles({Wide(clip)}, rejected, 0);
    ASSERT_TRUE(rejected.empty());
    const std::string zip = folders.File("film.zip");
    test::AnswerNextDialog([&](HWND hwnd) {
        test::PumpMessages();
        CWnd* dialog = CWnd::FromHandle(hwnd);
        if (!dynamic_cast<CExportToZipDlg*>(dialog)) {
            ADD_FAILURE() << "not the export dialog";
            ::SendMessage(hwnd, WM_CLOSE, 0, 0);
            return;
        }
        dialog->GetDlgItem(CExportToZipDlg::kPathEditId)->SetWindowText(Wide(zip));
        dialog->SendMessage(WM_COMMAND, IDOK, 0);
    });
    // Sent as a menu command, so the route from the File menu to the dialog is covered too.
    frame->SendMessage(WM_COMMAND, FrameCmd::kExportAsZip, 0);
    ASSERT_TRUE(Exists(zip));
    EXPECT_EQ(Document()->GetFilePath(), Wide(folders.File("projects/film.rfpjx")));

    // Clears the change made by adding the clip. Otherwise the import would ask about saving
    // first, and that box would take an answer meant for the dialogs.
    Document()->SetModified(0);
    std::filesystem::create_directory(folders.File("out"));
    test::AnswerNextDialog([&](HWND hwnd) {
        test::PumpMessages();
        auto* dialog = dynamic_cast<CImportFromZippedDlg*>(CWnd::FromHandle(hwnd));
        if (!dialog) {
            ADD_FAILURE() << "not the import dialog";
            ::SendMessage(hwnd, WM_CLOSE, 0, 0);
            return;
        }
        dialog->ZipEdit().SetWindowText(Wide(zip));
        dialog->TargetEdit().SetWindowText(Wide(folders.File("out")));
        dialog->OpenAfterCheck().SetChecked(TRUE);
        dialog->SendMessage(WM_COMMAND, IDOK, 0);
    });
    LetProgressRun();
    frame->SendMessage(WM_COMMAND, FrameCmd::kImportZippedProject, 0);
    EXPECT_EQ(Document()->GetFilePath(), Wide(folders.File("out/film.rfpjx")));
    const CMediaInfoManager* bin = Document()->GetMediaInfoManager();
    ASSERT_EQ(bin->GetCount(), 1);
    // The media path must lead to the unpacked file and not to the original clip, which still
    // exists.
    EXPECT_EQ(bin->GetAt(0)->GetPath(), Wide(folders.File("out/clip.wav")));
    EXPECT_EQ(ReadAll(folders.File("out/clip.wav")), "sound");
    EXPECT_EQ(Title(), L"Kestra Reelforge 4 - film.rfpjx");
}

// --- producing

TEST_F(FrameProjectFlows, ProducingWithNothingProducibleWarns) {
    SetProduceWindows(&windows);
    ShownBox box;
    AnswerNextProgramBox(IDOK, &box);
    // The new document has nothing to produce, so the warning comes before a wizard is made and
    // the frame stays visible.
    frame->StartProduce(0);
    ASSERT_TRUE(box.shown);
    EXPECT_EQ(box.text, L"There is no media on the Timeline that can be produced.");
    EXPECT_EQ(box.icon, CUITheme::GetMsgWarningImage()->GetBitmap());
    EXPECT_TRUE(windows.events.empty()) << "no wizard";
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_EQ(frame->m_producing, 0);

    // A project with a caption from 1 s to 3 s, and a selection over empty time only.
    ASSERT_TRUE(Open(WriteProject("projects/caption.rfpjx")));
    // The caption runs from 1 s to 3 s and the selection from 5 s to 6 s, so there is content in
    // the project but none in the range.
    Document()->GetLeftHandle()->SetTime(CTimeStamp(5, 0));
    Document()->GetRightHandle()->SetTime(CTimeStamp(6, 0));
    ShownBox empty;
    AnswerNextProgramBox(IDOK, &empty);
    // With 1 the selection is what counts, not the whole timeline.
    frame->StartProduce(1);
    EXPECT_TRUE(empty.shown);
    EXPECT_TRUE(windows.events.empty());
}

TEST_F(FrameProjectFlows, ProducingRunsTheWizardThenRendersWithTheFrameHidden) {
    windows.result.target = ProduceTarget::File;
    windows.result.settings.outputPath = L"/out/movie.mp4";
    SetProduceWindows(&windows);
    ASSERT_TRUE(Open(WriteProject("projects/caption.rfpjx")));

    // Cancelling must end the run right after the wizard: no progress window, no producing flag,
    // and the frame still on the screen.
    windows.wizardAnswer = IDCANCEL;
    frame->StartProduce(0);
    EXPECT_EQ(windows.events, std::vector<std::string>{"wizard"});
    EXPECT_EQ(frame->m_producing, 0);
    EXPECT_TRUE(frame->IsWindowVisible());

    windows.events.clear();
    windows.wizardAnswer = IDOK;
    frame->StartProduce(0);
    test::PumpMessages();
    // The order is part of the contract: the window is created and given its settings before it is
    // shown, and it is reset and told its state before rendering starts.
    EXPECT_EQ(windows.events,
              (std::vector<std::string>{"wizard", "create", "target 0", "settings /out/movie.mp4",
                                        "upload ", "shown", "reset", "state 1 \"\"", "render"}));
    EXPECT_EQ(frame->m_producing, 1);
    EXPECT_FALSE(frame->IsWindowVisible());
    // Without a selection the range covers the whole document.
    EXPECT_EQ(Document()->GetProduceRangeBegin(), Document()->GetBegin());
    EXPECT_EQ(Document()->GetProduceRangeEnd(), Document()->GetEnd());

    // The next run reuses the window; an upload target renders and uploads.
    frame->m_producing = 0;
    frame->ShowWindow(SW_SHOW);
    windows.events.clear();
    windows.result.target = ProduceTarget::Vimeo;
    windows.result.upload.title = L"Trip";
    frame->StartProduce(0);
    // One window over both accepted runs, as the cancelled run made none. The missing "create"
    // entry below says the same for the window handle.
    EXPECT_EQ(windows.progressWindowsMade, 1);
    ASSERT_FALSE(windows.events.empty());
    EXPECT_EQ(windows.events.back(), "render and upload");
    EXPECT_NE(std::find(windows.events.begin(), windows.events.end(), "upload Trip"),
              windows.events.end());
    EXPECT_EQ(std::find(windows.events.begin(), windows.events.end(), "create"),
              windows.events.end());
}

} // namespace
