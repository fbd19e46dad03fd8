/*
 * Tests of the project auto-save: the timer interval, when and under what name a copy is written,
 * when it is deleted, and how it is offered after an unexpected exit. The auto-save functions work
 * on global state, the options, the current document and the main window, and a test steers them
 * by changing it. A save writes into the configured folder and records the bare file name in the
 * options; recovery joins the two again. The last test leaves the fixture aside and hands a plan
 * of kills to a helper.
 */
#include "app/AutoSave.h"

#include "app/ReelforgeFrame.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/ProjectFile.h"
#include "document/TDocument.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/TextConversion.h"
#include "settings/CustomMsgBox.h"
#include "settings/Options.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/mfc/Harness.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Stands in for the main window and counts auto-save ticks, so no save runs.
class TimerCounter : public CWnd {
public:
    int ticks = 0;

protected:
    void OnTimer(UINT_PTR id) override {
        if (id == kAutoSaveTimerId)
            ++ticks;
    }
};

// Always available, so the tests steer the frame through the stopped flag alone.
class ScriptedPreview : public IFramePreviewControl {
public:
    bool stopped = true;
    bool IsAvailable() const override { return true; }
    bool IsStopped() const override { return stopped; }
    void Pause() override {}
    void StartPlayback() override {}
};

class AutoSave : public WindowTest {
protected:
    // The options have to exist before Advanced can set the folder. That folder is only named
    // here, not made, so a test can see whether a save makes it.
    void SetUp() override {
        WindowTest::SetUp();
        rf::mfc::test::ClearAnswers();
        UseBuiltTheme();
        InstallElementFactories();
        options =
            std::make_unique<COptions>(CString(L"Software\\Qor Systems\\Kestra Reelforge\\40"));
        SetOptions(options.get());
        folder = folders.File("auto/save");
        Advanced(
            [&](CAdvancedOptions& advanced) { advanced.autoSaveFolder = CString(folder.c_str()); });
        document.NewDocument();
        document.SetModified(1);
        SetCurrentDocument(&document);
    }
    // The globals are cleared before the fixture's objects go: the options are unpublished before
    // they are freed, and the document is a member that dies after this call.
    void TearDown() override {
        SetCurrentDocument(nullptr);
        app.m_pMainWnd = nullptr;
        SetOptions(nullptr);
        options.reset();
        rf::mfc::test::ClearAnswers();
        WindowTest::TearDown();
    }
    // Runs the change while the guard holds the advanced options locked, and unlocks when the
    // guard leaves scope. The change must not call Advanced or RecordedFile itself, as that would
    // ask for the lock a second time.
    template <typename Change>
    void Advanced(Change&& change) {
        LockedHolderGuard<CAdvancedOptions> guard(options->GetAdvancedOptions());
        change(*guard.LockOptionsGroup());
    }
    CString RecordedFile() {
        CString file;
        Advanced([&](CAdvancedOptions& advanced) { file = advanced.GetAutoSaveFile(); });
        return file;
    }
    std::string InFolder(const std::string& name) const { return folder + "/" + name; }

    AppFolders folders;
    CWinApp app{L"test_app"};
    std::unique_ptr<COptions> options;
    CTDocument document;
    std::string folder;
};

TEST(AutoSaveInterval, IsHeldToOneToHundredTwentyMinutes) {
    // The minutes are clamped to 1..120 and multiplied by 60000: 5 gives 300000, while 0 and -5
    // count as 1 and give 60000. INT_MAX has to be clamped first, as the multiplication would
    // overflow.
    const struct {
        int minutes;
        UINT ms;
    } cases[] = {{INT_MIN, 60000}, {-5, 60000},    {0, 60000},     {1, 60000},
                 {5, 300000},      {120, 7200000}, {121, 7200000}, {INT_MAX, 7200000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        EXPECT_EQ(GetAutoSaveIntervalMs(c.minutes), c.ms);
    }
}

TEST_F(AutoSave, TheTimerFiresAtTheIntervalAndOnlyWhileAutoSaveIsOn) {
    ArmAutoSaveTimer(); // nothing happens without a main window
    TimerCounter main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    app.m_pMainWnd = &main;
    // Five minutes are 300000 ms, so the clock stops one millisecond short and then steps onto the
    // tick. Auto-save is not switched on here: the options start with it on.
    Advanced([](CAdvancedOptions& advanced) { advanced.autoSaveInterval = 5; });
    ArmAutoSaveTimer();
    rf::mfc::test::AdvanceClock(299999);
    EXPECT_EQ(main.ticks, 0);
    rf::mfc::test::AdvanceClock(1);
    EXPECT_EQ(main.ticks, 1);

    // Off: arming stops the timer.
    Advanced([](CAdvancedOptions& advanced) { advanced.autoSaveEnable = 0; });
    ArmAutoSaveTimer();
    rf::mfc::test::AdvanceClock(3600000);
    EXPECT_EQ(main.ticks, 1);

    // A broken interval still saves once a minute, not without pause.
    Advanced([](CAdvancedOptions& advanced) {
        advanced.autoSaveEnable = 1;
        advanced.autoSaveInterval = 0;
    });
    ArmAutoSaveTimer();
    rf::mfc::test::AdvanceClock(59999);
    EXPECT_EQ(main.ticks, 1);
    rf::mfc::test::AdvanceClock(1);
    EXPECT_EQ(main.ticks, 2);
    main.DestroyWindow();
}

TEST_F(AutoSave, ANewProjectSavesAsUntitledIntoAFolderMadeForIt) {
    ASSERT_TRUE(AutoSaveProject(0));
    const std::string path = InFolder("Untitled.autosave.rfpjx");
    Json::Value root;
    ASSERT_TRUE(ReadProjectJson(CString(path.c_str()), root));
    EXPECT_EQ(root["projectsetting"]["isautosave"], 1);
    EXPECT_EQ(root["projectsetting"]["iszip"], 0);
    EXPECT_EQ(RecordedFile(), L"Untitled.autosave.rfpjx");
    EXPECT_EQ(document.IsModified(), 1) << "an auto-save is no save";
    EXPECT_EQ(document.IsNew(), 1);
}

TEST_F(AutoSave, TheNameFollowsTheProjectsFile) {
    // The directory and the extension are dropped and the auto-save ending is added, so
    // /home/u/Trip.rfpjx becomes Trip.autosave.rfpjx in the auto-save folder. The recovered
    // project keeps its name; treated like the first it would become Trip.autosave.autosave.rfpjx.
    const struct {
        const char* what;
        int fromAutoSave;
        const wchar_t* file;
        const char* saved;
    } cases[] = {
        {"a saved project", 0, L"/home/u/Trip.rfpjx", "Trip.autosave.rfpjx"},
        {"a recovered project writes its own file", 1, L"/x/Trip.autosave.rfpjx",
         "Trip.autosave.rfpjx"},
        {"a name without a dot", 0, L"/home/u/notes", "notes.autosave.rfpjx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first two cases give the same name, so a file left from the first would let the
        // second pass without a save.
        std::filesystem::remove_all(folder);
        CTDocument project;
        project.SetOpenedFromAutoSave(c.fromAutoSave);
        project.SetFilePath(c.file);
        SetCurrentDocument(&project);
        EXPECT_TRUE(AutoSaveProject(1));
        EXPECT_TRUE(std::filesystem::exists(InFolder(c.saved)));
        EXPECT_EQ(RecordedFile(), CString(c.saved));
        SetCurrentDocument(&document);
    }
}

TEST_F(AutoSave, OffItSavesOnlyWhenForcedAndAFolderItCannotMakeFailsQuietly) {
    Advanced([](CAdvancedOptions& advanced) { advanced.autoSaveEnable = 0; });
    EXPECT_FALSE(AutoSaveProject(0));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(AutoSaveProject(1));
    EXPECT_TRUE(std::filesystem::exists(InFolder("Untitled.autosave.rfpjx")));

    // With the parent replaced by a plain file, the folder auto/save cannot be made. The temporary
    // stream closes at the end of its statement, so the file is on disk before the save is tried.
    std::filesystem::remove_all(folders.File("auto"));
    std::ofstream(folders.File("auto")) << "a file where the folder goes";
    EXPECT_FALSE(AutoSaveProject(1));
    SetCurrentDocument(nullptr);
    EXPECT_FALSE(AutoSaveProject(1));
}

TEST_F(AutoSave, TheFramesTimerSavesUnlessAPreviewPlaysAndArmsAgain) {
    // Made with new and never deleted here: in MFC a frame window frees itself when its window is
    // destroyed.
    auto* frame = new CReelforgeFrame();
    auto preview = std::make_unique<ScriptedPreview>();
    // Kept because the frame owns the preview after the move, and the test still has to flip its
    // stopped flag.
    ScriptedPreview* playing = preview.get();
    frame->SetPreviewControl(std::move(preview));
    ASSERT_TRUE(frame->LoadFrame(kMainFrameResource, kMainFrameStyle));
    app.m_pMainWnd = frame;
    // Sent directly, so the first save comes without waiting for the clock. The handler also arms
    // the timer that the later steps wait for.
    frame->SendMessage(WM_TIMER, kAutoSaveTimerId, 0);
    EXPECT_TRUE(std::filesystem::exists(InFolder("Untitled.autosave.rfpjx")));
    std::filesystem::remove(InFolder("Untitled.autosave.rfpjx"));
    playing->stopped = false;
    rf::mfc::test::AdvanceClock(120000);
    rf::mfc::test::PumpMessages();
    EXPECT_FALSE(std::filesystem::exists(InFolder("Untitled.autosave.rfpjx")))
        << "armed again at two minutes, and skipped while the preview plays";
    // A tick skipped because of the preview does not end the timer: the next one, two minutes
    // later, saves.
    playing->stopped = true;
    rf::mfc::test::AdvanceClock(120000);
    rf::mfc::test::PumpMessages();
    EXPECT_TRUE(std::filesystem::exists(InFolder("Untitled.autosave.rfpjx")));
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
}

TEST_F(AutoSave, APlugInFaultAtTheFrameForcesAnAutoSave) {
    // With auto-save off, a file can only come from a forced save.
    Advanced([](CAdvancedOptions& advanced) { advanced.autoSaveEnable = 0; });
    auto* frame = new CReelforgeFrame();
    ASSERT_TRUE(frame->LoadFrame(kMainFrameResource, kMainFrameStyle));
    app.m_pMainWnd = frame;
    ::PostMessage(frame->GetSafeHwnd(), kMsgPlugInFault, 0, 0);
    rf::mfc::test::PumpMessages();
    EXPECT_TRUE(std::filesystem::exists(InFolder("Untitled.autosave.rfpjx")));
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
}

TEST_F(AutoSave, DeletingSparesARecoveredProjectsOwnFileUnlessTheUserDiscardedIt) {
    ASSERT_TRUE(AutoSaveProject(1));
    const std::string path = InFolder("Untitled.autosave.rfpjx");
    DeleteAutoSaveFile();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(RecordedFile(), L"Untitled.autosave.rfpjx") << "the value is left alone";

    // A project opened from the auto-save file has that file as its own path, so the save below
    // writes to the same place. A plain delete has to leave it; passing true removes it.
    CTDocument recovered;
    recovered.SetOpenedFromAutoSave(1);
    recovered.SetFilePath(CString(path.c_str()));
    SetCurrentDocument(&recovered);
    ASSERT_TRUE(AutoSaveProject(1));
    DeleteAutoSaveFile();
    EXPECT_TRUE(std::filesystem::exists(path)) << "maybe the only copy of the work";
    DeleteAutoSaveFile(true);
    EXPECT_FALSE(std::filesystem::exists(path));
    DeleteAutoSaveFile(true); // nothing left to delete
    SetCurrentDocument(&document);
}

TEST_F(AutoSave, TheRecoveryPathIsABareNameInsideTheFolder) {
    std::filesystem::create_directories(folder);
    std::ofstream(InFolder("last.rfpjx")) << "{}";
    // The file one level up really exists, so ../outside.rfpjx is turned down for leaving the
    // folder and not for being missing.
    std::ofstream(folders.File("auto/outside.rfpjx")) << "{}";
    const struct {
        // The empty name and .. would both lead to a directory, not to a file.
        const wchar_t* file;
        bool found;
    } cases[] = {{L"last.rfpjx", true},
                 {L"", false},
                 {L"missing.rfpjx", false},
                 {L"../outside.rfpjx", false},
                 {L"sub/last.rfpjx", false},
                 {L"..\\outside.rfpjx", false},
                 {L"..", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.file));
        Advanced([&](CAdvancedOptions& advanced) { advanced.SetAutoSaveFile(c.file); });
        EXPECT_EQ(GetAutoSaveRecoveryPath(),
                  c.found ? CString(InFolder(WideToUtf8(c.file)).c_str()) : CString());
    }
    Advanced([&](CAdvancedOptions& advanced) {
        advanced.SetAutoSaveFile(L"last.rfpjx");
        advanced.autoSaveFolder = CString(folders.File("nowhere").c_str());
    });
    EXPECT_EQ(GetAutoSaveRecoveryPath(), CString());
}

TEST_F(AutoSave, TheRecoveryQuestionDeletesTheFileOnlyOnAnExplicitNo) {
    const std::string path = InFolder("Untitled.autosave.rfpjx");
    const struct {
        const char* what;
        int exitUnexpected;
        int answer; // 0: no box expected
        bool opens;
        bool fileStays;
    } cases[] = {
        {"a clean last exit asks nothing", 0, 0, false, true},
        {"yes opens it", 1, IDYES, true, true},
        {"no deletes it", 1, IDNO, false, false},
        {"closing the box keeps it", 1, IDCANCEL, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Saved anew in each round, because the round that answers no deletes the file. The save
        // also records the name that the recovery path is built from.
        ASSERT_TRUE(AutoSaveProject(1));
        Advanced([&](CAdvancedOptions& advanced) { advanced.SetExitUnexpected(c.exitUnexpected); });
        ShownBox box;
        if (c.answer)
            AnswerNextProgramBox(c.answer, &box);
        CString opened;
        EXPECT_EQ(PromptRecoverAutoSave(opened), c.opens);
        EXPECT_EQ(box.shown, c.answer != 0);
        EXPECT_EQ(opened, c.opens ? CString(path.c_str()) : CString());
        EXPECT_EQ(std::filesystem::exists(path), c.fileStays);
        if (!box.shown)
            continue;
        EXPECT_EQ(box.caption, L"Kestra Reelforge 4");
        EXPECT_EQ(box.text, L"Your last project closed unexpectedly.\n\n\nWould you like Reelforge "
                            L"to attempt to recover and open the auto-saved version of your last "
                            L"project?");
        EXPECT_EQ(box.buttonSet, CCustomMsgBox::kYesNo);
        EXPECT_EQ(box.sizeClass, 1);
        EXPECT_EQ(box.icon, CUITheme::GetMsgHelpImage()->GetBitmap());
    }
    rf::mfc::test::ClearAnswers();
}

// Each kill leaves a whole auto-save file: the last one or the new one.
TEST(AutoSaveKill, AKillDuringAnAutoSaveLeavesTheLastGoodFile) {
    // The test only sets the paths and the plan, fifteen rounds with kills between 0 and 600 ms.
    // It has no check of its own; the verdict is left to the helper.
    AppFolders folders;
    const std::string folder = folders.File("autosave");
    const std::string path = folder + "/Untitled.autosave.rfpjx";
    const int tracks = 1000;
    KillPlan plan;
    plan.rounds = 15;
    // From the first of the saves: several of them, each killed at a random point.
    plan.minMs = 0;
    plan.maxMs = 600;
    plan.seed = 7;
    KillSavesAtRandomMoments("autosave", folder, path, tracks, plan);
}

} // namespace
