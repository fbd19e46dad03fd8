// The main frame's commands on a frame whose flows are recorded: the table, the accelerator keys,
// the enabled tests, the File commands' dialogs, the display-area zoom and its texts, the tab keys,
// the track heights, drives that come and go and the recorder launch.
#include "app/FrameCommands.h"

#include "app/AppShellServices.h"
#include "app/CaptionButtons.h"
#include "app/EditWnd.h"
#include "app/HelpLinks.h"
#include "app/LibraryWnd.h"
#include "app/ProjectFlows.h"
#include "app/ReelforgeApp.h"
#include "app/ReelforgeFrame.h"
#include "app/TitleBarManager.h"
#include "controls/DpiScale.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "editing/CommandHistory.h"
#include "library/TabPageItem.h"
#include "platform/mfc/CmdUI.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/TextConversion.h"
#include "playback/PlayerToolBarWnd.h"
#include "settings/AdvancedOptions.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FrameTest.h"
#include "tests/app/TitleBarImageSizes.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/shell/MountFixture.h"
#include "timeline_view/TrackViewerAccessory.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace test = rf::mfc::test;

namespace {

// The frame with its project flows recorded; with swallow set, commands are only written down.
class CommandRecordingFrame : public CReelforgeFrame {
public:
    // Written in the order the flows are called, as text with the argument: Save gives "save 0",
    // Save As "save 1", an opened file "open " and its UTF-8 path. Tests compare the whole list,
    // so a missing, extra or misplaced call fails.
    std::vector<std::string> calls;
    std::vector<UINT> commands;
    // While set, OnCommand reports the command as handled without passing it to the base class, so
    // Exit or New can be pressed without running.
    bool swallow = false;
    // One result shared by the prompt, save and open flows. With false the prompt reads as
    // cancelled, so a flow that asks first must stop there and no "open" follows in calls.
    bool answer = true;

    bool PromptSaveCurrentProject() override {
        calls.push_back("prompt");
        return answer;
    }
    bool SaveProject(int saveAs) override {
        calls.push_back("save " + std::to_string(saveAs));
        return answer;
    }
    bool OpenProject(CWnd*, const CString& path) override {
        calls.push_back("open " + WideToUtf8(path.GetString()));
        return answer;
    }
    // Unlike the three flows above, the refresh is written down and still carried out, so the
    // library page really changes.
    void RefreshLibraryPage(int index) override {
        calls.push_back("refresh page " + std::to_string(index));
        CReelforgeFrame::RefreshLibraryPage(index);
    }

    // The button ids carried in wParam by WM_CAPTION_BUTTON_CLICKED, in order of arrival.
    std::vector<int> clicks;

protected:
    // The low word of wParam is the command id. The high word tells a menu from an accelerator, so
    // dropping it makes both routes give the same entry in commands.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back(LOWORD(wParam));
        return swallow ? TRUE : CReelforgeFrame::OnCommand(wParam, lParam);
    }
    // Messages are only observed here: the base class still gets each one, so a caption click is
    // recorded and then acted on.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CAPTION_BUTTON_CLICKED)
            clicks.push_back(static_cast<int>(wParam));
        return CReelforgeFrame::WindowProc(message, wParam, lParam);
    }
};

// Keeps the path lists handed to the import instead of importing. The other three arguments are
// checked on the spot, so any test that imports through the frame also checks them.
class CommandRecordingShell : public CAppShellServices {
public:
    std::vector<std::vector<CString>> imports;
    void ImportMediaFiles(const std::vector<CString>& paths, int itemFlag, int rememberFolder,
                          int checkDrives) override {
        EXPECT_EQ(itemFlag, 0);
        EXPECT_EQ(rememberFolder, 1);
        EXPECT_EQ(checkDrives, 1);
        imports.push_back(paths);
    }
};

class FrameCommands : public FrameTest {
protected:
    // Options, shell services and the current document are registered before LoadFrame, so they
    // are in place while the frame builds its windows. The frame is then shown at a fixed size and
    // the message queue emptied, so a test starts from a settled window.
    void SetUp() override {
        FrameTest::SetUp();
        InstallElementFactories();
        options =
            std::make_unique<COptions>(CString(L"Software\\Qor Systems\\Kestra Reelforge\\40"));
        SetOptions(options.get());
        SetAppShellServices(&shell);
        app.m_document = new CTDocument();
        app.m_document->NewDocument();
        SetCurrentDocument(app.m_document);
        frame = new CommandRecordingFrame();
        // Handed over before LoadFrame, so the frame already has its preview control when its
        // window is created.
        frame->SetPreviewControl(std::make_unique<NoPreview>());
        ASSERT_TRUE(frame->LoadFrame(kMainFrameResource, kMainFrameStyle));
        // Kept beside the pointer so that TearDown can ask whether the window still exists without
        // touching the frame object, which may be gone once its window is destroyed.
        hwnd = frame->GetSafeHwnd();
        app.m_pMainWnd = frame;
        frame->SetWindowPos(nullptr, 100, 80, 1100, 800, SWP_NOZORDER);
        frame->ShowWindow(SW_SHOWNORMAL);
        test::PumpMessages();
    }
    // Undoes SetUp from the user towards the used: the window goes first, then the shell and
    // document registrations, then the document itself. The options are unregistered before they
    // are freed, so the global pointer does not outlive the object.
    void TearDown() override {
        app.m_pMainWnd = nullptr;
        if (::IsWindow(hwnd))
            frame->DestroyWindow();
        SetAppShellServices(nullptr);
        // Both global references to the document are cleared before it is deleted, as neither may
        // point to a freed document when the next test starts.
        SetDocumentSwitchTarget(nullptr);
        SetCurrentDocument(nullptr);
        delete app.m_document;
        app.m_document = nullptr;
        CCommandHistory::Destroy();
        SetOptions(nullptr);
        options.reset();
        FrameTest::TearDown();
    }
    // An lParam of 0 marks the command as coming from a menu or a key, not from a control. Pumping
    // afterwards lets messages that the handler posted take effect before the test looks.
    void Command(UINT id) {
        frame->SendMessage(WM_COMMAND, id, 0);
        test::PumpMessages();
    }
    CTDocument* Document() const { return GetCurrentDocument(); }
    // The test's track is the document's second child. The cast yields null if that child is of
    // another type, and the callers use the result unchecked.
    std::shared_ptr<CTTrack> Track() const {
        return std::dynamic_pointer_cast<CTTrack>(Document()->GetChildAt(1));
    }
    // Puts the caption straight on the track rather than through a frame command, so tests can
    // change the document without the command route they are checking.
    std::shared_ptr<CTElement> AddCaption(int from, int to) {
        auto caption = CreateCaptionElement(Document(), Track().get());
        caption->SetBegin(CTimeStamp(from, 0));
        caption->SetEnd(CTimeStamp(to, 0));
        Track()->AddChild(caption);
        return caption;
    }
    CString ZoomText() const {
        return GetTitleBarManager()->FindButton(CTitleBarManager::kZoom)->GetText();
    }
    // Reads the check mark from the frame's loaded zoom menu, where MF_BYCOMMAND finds the item by
    // id whatever its position.
    bool FitChecked() const {
        CMenu* zoom = frame->GetLoadedMenu(kZoomMenuId)->GetSubMenu(0);
        return (zoom->GetMenuState(FrameCmd::kZoomFit, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    // Returns a copy taken inside the options callback, so the result stays as it was when a later
    // command changes the history.
    std::vector<CString> History() const {
        std::vector<CString> history;
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
            history = g.historyOpenedFiles;
        });
        return history;
    }

    // Declared first and therefore destroyed last: the folders remain until the application,
    // options and shell members are gone.
    AppFolders folders;
    CReelforgeApp app;
    std::unique_ptr<COptions> options;
    CommandRecordingShell shell;
    // Created with new in SetUp and not deleted by the fixture. TearDown destroys its window
    // instead.
    CommandRecordingFrame* frame = nullptr;
    HWND hwnd = nullptr;

private:
};

// --- the table and the keys

TEST(FrameCommandTable, EveryCommandIdReachesItsHandler) {
    // Ids are written as numbers and not as FrameCmd names, so a constant that moves fails here
    // instead of taking the expectation with it. A row covers first to last inclusive: 2900 to
    // 2910 is eleven recent-project ids sharing one handler, 10008 to 10013 the six zoom presets.
    const struct {
        UINT first;
        UINT last;
        const char* handler;
    } rows[] = {{135, 135, "OnFileNew"},
                {136, 136, "OnFileOpen"},
                {138, 138, "OnFileSave"},
                {139, 139, "OnFileSaveAs"},
                {2900, 2910, "OnRecentProject"},
                {140, 140, "OnProduce"},
                {141, 141, "OnProduceSelection"},
                {142, 142, "OnImportMedia"},
                {171, 171, "OnExportToZip"},
                {172, 172, "OnImportZippedProject"},
                {143, 143, "OnFileExit"},
                {34129, 34129, "OnNewRecording"},
                {162, 162, "OnEditUndo"},
                {163, 163, "OnEditRedo"},
                {164, 164, "OnEditCopy"},
                {165, 165, "OnEditCut"},
                {166, 166, "OnEditPaste"},
                {167, 167, "OnEditSplit"},
                {168, 168, "OnEditDelete"},
                {169, 169, "OnEditForwardDelete"},
                {34130, 34130, "OnSelectAll"},
                {174, 174, "OnDeselectAll"},
                {3014, 3014, "OnCopyProperties"},
                {3015, 3015, "OnPasteProperties"},
                {34131, 34131, "OnSelectPrecedingMedia"},
                {34132, 34132, "OnSelectSucceedingMedia"},
                {34133, 34133, "OnAddCaption"},
                {176, 176, "OnRemoveAllFromTimeline"},
                {177, 177, "OnRemoveAllFromMediaBin"},
                {170, 170, "OnRemoveAllCaptions"},
                {34158, 34158, "OnPlayheadHome"},
                {34159, 34159, "OnPlayheadEnd"},
                {10007, 10007, "OnZoomFit"},
                {10008, 10013, "OnZoomPreset"},
                {10014, 10014, "OnDisplayAreaSettings"},
                {175, 175, "OnOptions"},
                {34144, 34144, "OnSnapshot"},
                {34156, 34156, "OnToggleMute"},
                {34154, 34154, "OnEditTool"},
                {34153, 34153, "OnPanTool"},
                {34155, 34155, "OnCropTool"},
                {34157, 34157, "OnTogglePropertiesPane"},
                {34146, 34146, "OnToggleLibraryPane"},
                {34147, 34147, "OnCanvasZoomIn"},
                {34148, 34148, "OnCanvasZoomOut"},
                {34149, 34149, "OnTimelineZoomIn"},
                {34150, 34150, "OnTimelineZoomOut"},
                {34151, 34151, "OnIncreaseTrackHeights"},
                {34152, 34152, "OnDecreaseTrackHeights"},
                {181, 181, "OnHelpContents"},
                {404, 407, "OnPlayerKey"}};
    for (const auto& row : rows)
        for (UINT id = row.first; id <= row.last; ++id) {
            // Names the id in a failure, as several ids of a range go through the same lines.
            SCOPED_TRACE(id);
            const FrameCommand* command = FindFrameCommand(id);
            // Ends the test when the id has no entry, as the next line reads through the pointer.
            ASSERT_NE(command, nullptr);
            EXPECT_STREQ(command->handler, row.handler);
        }
    // The message map keeps the rest: Help's other items and the tab keys.
    for (UINT id : {180u, 182u, 183u, 188u, 193u, 194u, 34134u, 34143u, 2911u})
        EXPECT_EQ(FindFrameCommand(id), nullptr) << id;
}

TEST_F(FrameCommands, EveryAcceleratorKeyGivesItsId) {
    constexpr UINT C = VK_CONTROL, S = VK_SHIFT, A = VK_MENU;
    // Modifiers are listed in the order they are pressed. The same letter appears with different
    // modifiers, such as S alone, with Ctrl, with Ctrl+Shift and with Ctrl+Alt, so a key that
    // ignores part of its modifiers yields a wrong id.
    const struct {
        std::vector<UINT> held;
        UINT key;
        UINT id;
    } keys[] = {
        {{C}, 'N', 135},
        {{C}, 'O', 136},
        {{C}, 'S', 138},
        {{C}, 'P', 140},
        {{C}, 'W', 143},
        {{C}, 'R', 34129},
        {{C}, 'Z', 162},
        {{C}, 'Y', 163},
        {{C}, 'C', 164},
        {{C}, 'X', 165},
        {{C}, 'V', 166},
        {{C, S}, 'S', 167},
        {{}, VK_DELETE, 168},
        {{C}, VK_DELETE, 169},
        {{C}, 'A', 34130},
        {{C}, 'D', 174},
        {{A}, VK_LEFT, 34131},
        {{A}, VK_RIGHT, 34132},
        {{C, A}, 'C', 3014},
        {{C, A}, 'P', 3015},
        {{S}, 'C', 34133},
        {{C, A}, 'T', 176},
        {{C, A}, 'R', 177},
        {{C, A}, 'S', 170},
        {{A}, 'O', 175},
        {{}, 'S', 34144},
        {{}, VK_F1, 188},
        {{C}, '1', 34146},
        {{C}, '2', 34157},
        {{A}, 'M', 34156},
        {{C}, VK_OEM_PLUS, 34147},
        {{C}, VK_OEM_MINUS, 34148},
        {{C, S}, VK_OEM_PLUS, 34149},
        {{C, S}, VK_OEM_MINUS, 34150},
        {{A}, VK_OEM_PLUS, 34151},
        {{A}, VK_OEM_MINUS, 34152},
        {{C, S}, 'E', 34154},
        {{C, S}, 'P', 34153},
        {{C, S}, 'C', 34155},
        {{C}, VK_LEFT, 404},
        {{C}, VK_RIGHT, 405},
        {{C, S}, VK_LEFT, 406},
        {{C, S}, VK_RIGHT, 407},
        {{C}, VK_HOME, 34158},
        {{C}, VK_END, 34159},
        {{}, 'M', 34134},
        {{}, 'C', 34135},
        {{}, 'R', 34136},
        {{}, 'T', 34137},
        {{}, 'D', 34138},
        {{}, 'A', 34139},
        {{}, 'B', 34140},
        {{}, 'F', 34141},
        {{}, 'O', 34142},
        {{}, 'E', 34143},
    };
    // Keys such as Ctrl+W for Exit would otherwise run and end the frame in the middle of the
    // loop.
    frame->swallow = true;
    frame->SetFocus();
    for (const auto& k : keys) {
        SCOPED_TRACE(k.id);
        // Cleared for each key, so the comparison below sees this key's commands alone.
        frame->commands.clear();
        for (UINT held : k.held)
            test::PressKey(held);
        // The key goes down after its modifiers and up before them, as on a real keyboard.
        // Releasing a modifier first would leave the key held without it.
        test::PressKey(k.key);
        test::ReleaseKey(k.key);
        for (UINT held : k.held)
            test::ReleaseKey(held);
        test::PumpMessages();
        // Compares the whole list, not just its last entry: Ctrl+Shift+S must give 167 once and
        // must not also give 138, the id of Ctrl+S.
        EXPECT_EQ(frame->commands, std::vector<UINT>{k.id});
    }
}

// --- enabled tests

TEST_F(FrameCommands, TheEnabledTestsFollowTheDocument) {
    using namespace FrameCmd;
    // The third argument decides the snapshot test: with false kSnapshot is off here, and with
    // true it is on at the end of the test even without a document.
    const auto enabled = [&](UINT id) { return IsFrameCommandEnabled(id, Document(), false); };
    // An empty project: nothing to select, remove, cut or undo.
    for (UINT id :
         {kEditUndo, kEditRedo, kEditCopy, kEditCut, kEditForwardDelete, kSelectAll, kDeselectAll,
          kRemoveAllFromTimeline, kRemoveAllFromMediaBin, kRemoveAllCaptions, kSnapshot})
        EXPECT_FALSE(enabled(id)) << id;
    // Two captions, so that the partly selected state between none and all can be checked. Select
    // All must be on for one of two and off for two of two.
    auto first = AddCaption(0, 2);
    auto second = AddCaption(3, 5);
    // Starts from a known empty selection, whatever adding the captions left selected.
    Document()->SetSelected(0);
    for (UINT id : {kSelectAll, kRemoveAllFromTimeline, kRemoveAllCaptions})
        EXPECT_TRUE(enabled(id)) << id;
    for (UINT id : {kDeselectAll, kEditCut, kEditCopy, kEditForwardDelete})
        EXPECT_FALSE(enabled(id)) << id << " without a selection";
    first->SetSelected(1);
    for (UINT id : {kSelectAll, kDeselectAll, kEditCut, kEditCopy, kEditForwardDelete})
        EXPECT_TRUE(enabled(id)) << id;
    second->SetSelected(1);
    // With nothing left to add to the selection the command has no effect, so it is off although
    // the document has elements.
    EXPECT_FALSE(enabled(kSelectAll)) << "all are selected";
    // Track heights at both ends.
    const struct {
        int factor;
        bool increase;
        bool decrease;
    } heights[] = {{0, false, true}, {1, true, true}, {29, true, true}, {30, true, false}};
    // The factor runs from 0 to 30 and works backwards: a smaller factor means taller tracks. At 0
    // the heights can therefore only decrease, at 30 only increase, while 1 and 29 still allow
    // both.
    for (const auto& h : heights) {
        Document()->SetTrackHeightFactor(h.factor);
        EXPECT_EQ(enabled(kIncreaseTrackHeights), h.increase) << h.factor;
        EXPECT_EQ(enabled(kDecreaseTrackHeights), h.decrease) << h.factor;
    }
    // No document: every row that reads one is off; ids without a row stay on.
    EXPECT_FALSE(IsFrameCommandEnabled(kSelectAll, nullptr, true));
    EXPECT_TRUE(IsFrameCommandEnabled(kFileNew, nullptr, false));
    EXPECT_TRUE(IsFrameCommandEnabled(kSnapshot, nullptr, true));
}

TEST_F(FrameCommands, MenuItemsAndKeysFollowTheEnabledTests) {
    // The frame answers the update request of a menu item ...
    CMenu* edit = frame->GetLoadedMenu(kEditMenuId)->GetSubMenu(0);
    // Windows sends this message just before a pop-up shows, and the frame refreshes the items'
    // gray state in answer to it. Without it the menu would still have the state from its last
    // showing.
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit->GetSafeHmenu()), 0);
    EXPECT_TRUE(edit->GetMenuState(FrameCmd::kEditUndo, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(edit->GetMenuState(FrameCmd::kRemoveAllFromTimeline, MF_BYCOMMAND) & MF_GRAYED);
    AddCaption(0, 2);
    // Sent again because adding the caption does not touch the menu itself; the gray state changes
    // with the next update.
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit->GetSafeHmenu()), 0);
    EXPECT_FALSE(edit->GetMenuState(FrameCmd::kRemoveAllFromTimeline, MF_BYCOMMAND) & MF_GRAYED);
    // ... and a disabled command does not run from its key either.
    Document()->SetTrackHeightFactor(0);
    frame->calls.clear();
    Command(FrameCmd::kIncreaseTrackHeights);
    EXPECT_EQ(Document()->GetTrackHeightFactor(), 0);
}

namespace {

// The items of the menu and its sub-menus, after the frame brought each up to date as it shows.
void WalkMenu(CWnd* frame, CMenu& menu, std::vector<std::pair<UINT, bool>>& items) {
    // Sent for this menu before its items are read. A sub-menu gets its own message in the
    // recursive call, as it would when the user opens it.
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.GetSafeHmenu()), 0);
    for (int pos = 0; pos < menu.GetMenuItemCount(); ++pos) {
        const UINT id = menu.GetMenuItemID(pos);
        // GetMenuItemID gives -1, here 0xFFFFFFFF, for an item that opens a sub-menu and 0 for a
        // separator. The first is walked, the second skipped, and what remains are commands.
        if (id == 0xFFFFFFFF) {
            if (CMenu* sub = menu.GetSubMenu(pos))
                WalkMenu(frame, *sub, items);
        } else if (id != 0) {
            // Asked by position, as the loop stands on a position and the same id could occur more
            // than once.
            const bool grayed = (menu.GetMenuState(pos, MF_BYPOSITION) & MF_GRAYED) != 0;
            items.emplace_back(id, !grayed);
        }
    }
}

} // namespace

TEST_F(FrameCommands, EveryEnabledItemOfTheFramesMenusHasAHandler) {
    // One entry in the history gives the recent-projects menu a real item to walk. The file need
    // not exist, as the item is never chosen.
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [](CGenericOptions& g) {
        g.historyOpenedFiles = {L"/p/film.rfpjx"};
    });
    frame->UpdateRecentProjectsMenu();
    CMenu* file = frame->GetLoadedMenu(kFileMenuId)->GetSubMenu(0);
    // An id no handler knows, added to show that the check can tell the difference: the frame must
    // gray this item by itself when the menu is updated.
    constexpr UINT kPlanted = 60999;
    file->AppendMenu(MF_STRING, kPlanted, L"planted");
    std::vector<std::pair<UINT, bool>> items;
    for (int menuId :
         {kFileMenuId, kEditMenuId, kToolsMenuId, kViewMenuId, kHelpMenuId, kZoomMenuId})
        WalkMenu(frame, *frame->GetLoadedMenu(menuId)->GetSubMenu(0), items);
    WalkMenu(frame, frame->GetRecentProjectsMenu(), items);
    int enabled = 0;
    for (const auto& [id, on] : items) {
        int probe = 0;
        // As in MFC, a non-null last argument asks whether a handler exists without calling it.
        // With null the loop would run the commands it finds, Exit among them.
        const bool handled = frame->OnCmdMsg(id, static_cast<int>(CN_COMMAND), nullptr, &probe);
        // Grayed items pass with or without a handler; the rule is only that an enabled one must
        // have one.
        EXPECT_TRUE(!on || handled) << "item " << id << " is enabled without a handler";
        enabled += on ? 1 : 0;
        if (id == kPlanted) {
            EXPECT_FALSE(on) << "an item without a handler is grayed";
        }
        if (id == FrameCmd::kExportAsZip || id == FrameCmd::kImportZippedProject) {
            EXPECT_TRUE(on && handled) << id;
        }
    }
    // Guards against a walk that finds nothing, in which case the loop above would pass without
    // checking an item.
    EXPECT_GT(enabled, 30) << "the walk reached the menus";
    // The menu belongs to the frame, so the extra item is taken out again.
    file->DeleteMenu(kPlanted, MF_BYCOMMAND);
}

// --- File

TEST_F(FrameCommands, SaveAndSaveAsPutTheProjectFirstInRecentProjects) {
    const CString older = Wide(folders.File("older.rfpjx"));
    const CString saved = Wide(folders.File("saved.rfpjx"));
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
        // The project to be saved starts in second place, so the expected order can only come from
        // moving it. Two commands on the same path must still leave two entries.
        g.historyOpenedFiles = {older, saved};
    });
    Document()->SetFilePath(saved);
    Command(FrameCmd::kFileSave);
    Command(FrameCmd::kFileSaveAs);
    EXPECT_EQ(frame->calls, (std::vector<std::string>{"save 0", "save 1"}));
    EXPECT_EQ(History(), (std::vector<CString>{saved, older})) << "moved, not doubled";
    // A failed save records nothing.
    Document()->SetFilePath(Wide(folders.File("failed.rfpjx")));
    // Makes SaveProject report failure. The new path must then stay out of the history, which
    // keeps the order from before.
    frame->answer = false;
    Command(FrameCmd::kFileSave);
    EXPECT_EQ(History(), (std::vector<CString>{saved, older}));
}

TEST_F(FrameCommands, OpenAsksForAProjectAndRemembersWhereItCameFrom) {
    const std::string path = folders.File("chosen.rfpjx");
    std::ofstream(path) << "{}";
    // The answer is queued before the command because the dialog is modal: Command does not return
    // until the dialog has closed.
    test::AnswerNextFileDialog({Utf8ToWide(path)});
    Command(FrameCmd::kFileOpen);
    const test::ShownFileDialog* dialog = test::LastFileDialog();
    // The dialog's record is read through this pointer in the lines below, so a flow that showed
    // no dialog must end the test here.
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->open);
    EXPECT_EQ(dialog->flags, 4108u);
    EXPECT_EQ(dialog->filter, L"All Projects (*.rfpjx;*.rfpj)|*.rfpjx;*.rfpj||");
    EXPECT_EQ(dialog->title, L"Open");
    // The question about the current project comes before the open, so the user can still keep
    // unsaved work.
    EXPECT_EQ(frame->calls, (std::vector<std::string>{"prompt", "open " + path}));
    EXPECT_EQ(History(), std::vector<CString>{Wide(path)});
    CString folder;
    WithOptionsGroup<CAdvancedOptions>(&COptions::GetAdvancedOptions,
                                       [&](CAdvancedOptions& a) { folder = a.openFolder; });
    // File("") ends in a separator while the remembered folder has none, so the last character is
    // cut off before comparing.
    EXPECT_EQ(folder, Wide(folders.File("")).Left(Wide(folders.File("")).GetLength() - 1));
    // A cancelled save question opens nothing and records nothing.
    frame->calls.clear();
    // The prompt now returns false, so the list must end with "prompt" and the history must keep
    // the first project alone.
    frame->answer = false;
    const std::string other = folders.File("other.rfpjx");
    std::ofstream(other) << "{}";
    test::AnswerNextFileDialog({Utf8ToWide(other)});
    Command(FrameCmd::kFileOpen);
    EXPECT_EQ(frame->calls, std::vector<std::string>{"prompt"});
    EXPECT_EQ(History(), std::vector<CString>{Wide(path)});
}

TEST_F(FrameCommands, ARecentProjectThatIsGoneSaysSoAndKeepsItsEntry) {
    const CString gone = Wide(folders.File("gone.rfpjx"));
    const std::string there = folders.File("there.rfpjx");
    std::ofstream(there) << "{}";
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
        // The position in the history sets the menu id: the missing file is 2900 and the existing
        // one 2901.
        g.historyOpenedFiles = {gone, Wide(there)};
    });
    frame->UpdateRecentProjectsMenu();
    ShownBox box;
    AnswerNextProgramBox(IDOK, &box);
    // Queued first, as TrackPopupMenu waits for a choice. The answer stands for the user picking
    // the first project.
    test::AnswerNextPopupMenu([](HMENU) { return 2900u; });
    frame->GetRecentProjectsMenu().TrackPopupMenu(TPM_LEFTBUTTON, 10, 10, frame);
    test::PumpMessages();
    ASSERT_TRUE(box.shown);
    EXPECT_EQ(box.text, std::wstring(L"This file cannot be found:\n") + gone.GetString());
    // Not even the prompt was called: the missing file is noticed before the user is asked about
    // saving.
    EXPECT_TRUE(frame->calls.empty());
    test::AnswerNextPopupMenu([](HMENU) { return 2901u; });
    frame->GetRecentProjectsMenu().TrackPopupMenu(TPM_LEFTBUTTON, 10, 10, frame);
    test::PumpMessages();
    EXPECT_EQ(frame->calls, (std::vector<std::string>{"prompt", "open " + there}));
    EXPECT_EQ(History().size(), 2u) << "the history is not changed";
    // The same id from a child's own pop-up that the child leaves alone opens nothing.
    frame->calls.clear();
    // In the history 2901 is a file that exists, so if the frame took the child's command for its
    // own recent-project item, calls would hold a prompt and an open.
    RecordingWnd child;
    ASSERT_TRUE(
        child.Create(nullptr, L"child", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), frame, 2018));
    CMenu other;
    ASSERT_TRUE(other.CreatePopupMenu());
    other.AppendMenu(MF_STRING, 2901, L"Ease in");
    // Catches a message box that should not come, so the test can tell an ignored command from one
    // that ended in an error message.
    ShownBox unexpected;
    AnswerNextProgramBox(IDOK, &unexpected);
    test::AnswerNextPopupMenu([](HMENU) { return 2901u; });
    other.TrackPopupMenu(TPM_LEFTBUTTON, 10, 10, &child);
    test::PumpMessages();
    EXPECT_TRUE(frame->calls.empty());
    EXPECT_FALSE(unexpected.shown);
    child.DestroyWindow();
    // Beyond the history nothing happens.
    frame->calls.clear();
    // 2905 is position 5 while the history holds two entries, so the id is in the handler's range
    // but has no project behind it.
    Command(2905);
    EXPECT_TRUE(frame->calls.empty());
}

TEST_F(FrameCommands, ImportMediaTakesTheNewExistingFilesOnly) {
    // Names outside ASCII are as good as any.
    const std::string fresh = folders.File("fr\u00e9sh \u03c0 \u6620 \U0001F3AC.mp4");
    const std::string held = folders.File("held.mp3");
    std::ofstream(fresh) << "media";
    std::ofstream(held) << "media";
    // The held file has to be in the bin before the dialog is answered, as the import compares the
    // chosen files with what the bin already has.
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    Document()->GetMediaInfoManager()->CreateItemsForFiles({Wide(held)}, 0, items, rejected);
    for (const auto& item : items) {
        // The state is set by hand since the file holds only a word of text and could not be read
        // as real media.
        item->SetProbed(1);
        item->SetLoadState(MediaLoadState::Loaded);
    }
    Document()->GetMediaInfoManager()->AddItems(items);
    test::AnswerNextFileDialog(
        {Utf8ToWide(fresh), Utf8ToWide(held), Utf8ToWide(folders.File("missing.wav"))});
    Command(FrameCmd::kImportMedia);
    const test::ShownFileDialog* dialog = test::LastFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->flags, 1055238u);
    EXPECT_EQ(dialog->title, L"Add Media Files");
    EXPECT_EQ(dialog->filter.find(L"All Supported Formats (*.avi;*.mp4;"), 0u);
    EXPECT_NE(dialog->filter.find(L"|Supported Image Formats (*.jpg;*.jpeg;*.png;*.bmp;*.gif;"
                                  L"*.heic;*.tif;*.tiff;*.webp;*.dng;"),
              std::wstring::npos);
    // Of the three chosen paths one is new, one is already in the bin and one does not exist on
    // disk. A single import with the first alone must remain.
    ASSERT_EQ(shell.imports.size(), 1u);
    EXPECT_EQ(shell.imports[0], std::vector<CString>{Wide(fresh)});
    // Nothing new: nothing imported.
    test::AnswerNextFileDialog({Utf8ToWide(held)});
    Command(FrameCmd::kImportMedia);
    // The count stays at the one import from before: with no file left the shell is not called at
    // all, not even with an empty list.
    EXPECT_EQ(shell.imports.size(), 1u);
}

TEST_F(FrameCommands, AClosedMediaPreviewRefreshesThePlayerToolbar) {
    CPlayerToolBarWnd* toolbar = frame->GetEditWnd()->GetPlayerToolBarWnd();
    ASSERT_NE(toolbar, nullptr);
    // An empty project has no frame to snap.
    toolbar->SnapshotButton().SetEnabledLook(TRUE);
    // The button was just given an enabled look that does not fit the empty project, so the change
    // below can only come from the message. It is posted, not sent, and takes effect when the
    // queue is pumped.
    frame->PostMessage(WM_RF_MEDIA_PREVIEW_CLOSED, 0, 0);
    test::PumpMessages();
    EXPECT_FALSE(toolbar->SnapshotButton().IsEnabledLook());
}

TEST(FrameCommandFilters, TheMediaFilterListsEveryKindOnce) {
    const std::wstring filter = MediaImportFilter().GetString();
    const std::wstring all =
        L"*.avi;*.mp4;*.mpg;*.mpeg;*.wmv;*.flv;*.mov;*.ts;*.mts;*.m2ts;*.asf;*.m4v;*.mkv;*.webm;"
        L"*.ogv;*.wma;*.mp3;*.wav;*.aac;*.ac3;*.ogg;*.m4a;*.flac;*.opus;*.oga;*.mka;*.jpg;*.jpeg;"
        L"*.png;*.bmp;*.gif;*.heic;*.tif;*.tiff;*.webp;*.dng;*.cr2;*.cr3;*.crw;*.nef;*.nrw;*.arw;"
        L"*.srf;*.sr2;*.orf;*.rw2;*.raf;*.pef;*.srw;*.erf;*.mrw;*.dcr;*.kdc;"
        L"*.3fr;*.iiq;*.mos;*.mef;*.rwl;*.x3f";
    // rfind from position 0 is a test for how the text begins. A filter entry holds its patterns
    // twice, once in the visible label and once, after the bar, as the part that selects files.
    EXPECT_EQ(filter.rfind(L"All Supported Formats (" + all + L")|" + all + L"|", 0), 0u);
    EXPECT_NE(filter.find(L"|Supported Audio Formats (*.wma;*.mp3;*.wav;*.aac;*.ac3;*.ogg;*.m4a;"
                          L"*.flac;*.opus;*.oga;*.mka)|*.wma;*.mp3;*.wav;*.aac;*.ac3;*.ogg;*.m4a;"
                          L"*.flac;*.opus;*.oga;*.mka|"),
              std::wstring::npos);
    EXPECT_NE(filter.find(L"|All Files (*.*)|*.*|"), std::wstring::npos);
    // The dialog offers what the import takes by name, and nothing else.
    for (size_t at = 0; at < all.size();) {
        // The last pattern has no semicolon after it, so find returns npos and the length of the
        // text is used as its end.
        const size_t end = std::min(all.find(L';', at), all.size());
        // Drops the star and puts a name in its place. In the first round at is 0 and end is 5, so
        // ".avi" is taken and "clip.avi" tested; the next round starts at 6.
        const std::wstring name = L"clip" + all.substr(at + 1, end - at - 1);
        EXPECT_NE(CMediaInfoManager::GetMediaTypeOfFile(CString(name.c_str())), kMediaKindNone)
            << WideToUtf8(name);
        // After the last pattern this is one past the length, which ends the loop.
        at = end + 1;
    }
}

// --- the display-area zoom

TEST_F(FrameCommands, FitAndThePresetsSetTheZoomBoxAndTheFitCheck) {
    // Fetched once and read again after each command, so the commands must change this same object
    // and not replace it.
    const auto settings = GetCanvasScaleSetting();
    ASSERT_TRUE(settings);
    const struct {
        UINT id;
        const wchar_t* text;
        int percent;
    } presets[] = {{10008, L"25%", 25},   {10009, L"50%", 50},   {10010, L"75%", 75},
                   {10011, L"100%", 100}, {10012, L"200%", 200}, {10013, L"300%", 300}};
    for (const auto& p : presets) {
        SCOPED_TRACE(p.id);
        // Fit is chosen before each preset, so the check mark and fitChecked have to go from set
        // to clear every time instead of staying clear from the preset before.
        Command(FrameCmd::kZoomFit);
        EXPECT_TRUE(FitChecked());
        EXPECT_EQ(settings->fitChecked, 1);
        Command(p.id);
        EXPECT_FALSE(FitChecked());
        EXPECT_EQ(settings->fitChecked, 0);
        EXPECT_EQ(settings->scaleValue, p.percent);
        EXPECT_EQ(ZoomText(), p.text);
    }
    // Fit shows the view's own zoom with one decimal.
    Command(FrameCmd::kZoomFit);
    const CString fit = ZoomText();
    // Needs at least four characters, such as "8.5%", before the text is indexed from its end.
    ASSERT_GE(fit.GetLength(), 4);
    EXPECT_EQ(fit.Right(1), L"%");
    // With one decimal the point is third from the end: in "62.5%", five characters long, it is at
    // index 2.
    EXPECT_EQ(fit[fit.GetLength() - 3], L'.');
    EXPECT_EQ(GetTitleBarManager()->m_hotId, CTitleBarManager::kNone);
    // The View menu's canvas zoom steps from a level.
    Command(10011);
    // The steps are not of equal size: one step in takes 100 to 125, and two steps out from there
    // end at 85. Stepping sets a level of its own, so Fit stays unchecked.
    Command(FrameCmd::kCanvasZoomIn);
    EXPECT_EQ(ZoomText(), L"125%");
    Command(FrameCmd::kCanvasZoomOut);
    Command(FrameCmd::kCanvasZoomOut);
    EXPECT_EQ(ZoomText(), L"85%");
    EXPECT_FALSE(FitChecked());
}

// --- library tabs and panes

TEST_F(FrameCommands, TabKeysSelectTheirPageAndShowAHiddenLibrary) {
    CLibraryWnd* library = frame->GetLibraryWnd();
    ASSERT_NE(library, nullptr);
    // Reads the option anew at each call. The -1 shows that the options group was not reached,
    // which neither expected value, 0 or 1, could hide.
    const auto shown = [] {
        int value = -1;
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
            value = g.showTabpageContainer;
        });
        return value;
    };
    // The rest depends on this start: Media selected and the library shown. Otherwise the first
    // key press would already change something.
    ASSERT_TRUE(library->FindItem(kMediaPageId)->m_selected);
    ASSERT_EQ(shown(), 1);
    // Media is already selected: nothing changes, also not the library.
    frame->SendMessage(WM_RF_SHOW_LIBRARY_PANE, 0, 0);
    ASSERT_EQ(shown(), 0);
    // The id of the key M, for the Media page.
    Command(34134);
    EXPECT_EQ(shown(), 0);
    // Captions: selected, and the library comes back.
    Command(34135);
    EXPECT_TRUE(library->FindItem(kCaptionsPageId)->m_selected);
    EXPECT_FALSE(library->FindItem(kMediaPageId)->m_selected);
    EXPECT_EQ(shown(), 1);
    // Ctrl+1 hides it and shows it again with the page it had.
    Command(FrameCmd::kToggleLibraryPane);
    EXPECT_EQ(shown(), 0);
    Command(FrameCmd::kToggleLibraryPane);
    EXPECT_EQ(shown(), 1);
}

TEST(FrameCommandTrackHeights, FourStepsStoppingAtBothEnds) {
    // A step is 4 and growing lowers the level: 10 goes to 6, or to 14 when shrinking. Near the
    // ends the step is cut short, so 2 gives 0 instead of -2 and 28 gives 30 instead of 32.
    const struct {
        int level;
        int grow;
        int next;
    } cases[] = {{2, 1, 0}, {0, 1, 0}, {10, 1, 6}, {28, 0, 30}, {30, 0, 30}, {10, 0, 14}};
    for (const auto& c : cases)
        EXPECT_EQ(NextTrackHeightLevel(c.level, c.grow), c.next) << c.level << " " << c.grow;
}

TEST_F(FrameCommands, TrackHeightCommandsMoveTheSlider) {
    CEditWnd* edit = frame->GetEditWnd();
    ASSERT_NE(edit, nullptr);
    CTrackViewerAccessory* accessory = edit->GetViewerAccessory();
    ASSERT_NE(accessory, nullptr);
    // The level is set on the document while the result is read from the slider, so the command
    // has to start from the document's value and bring the accessory along.
    Document()->SetTrackHeightFactor(10);
    Command(FrameCmd::kIncreaseTrackHeights);
    EXPECT_EQ(accessory->GetHeightFactor(), 6);
    // Two below the upper end, so the full step of 4 does not fit and the slider must stop at 30.
    Document()->SetTrackHeightFactor(28);
    Command(FrameCmd::kDecreaseTrackHeights);
    EXPECT_EQ(accessory->GetHeightFactor(), 30);
}

TEST_F(FrameCommands, ToolKeysPressTheirTitleBarButtons) {
    CTitleBarManager* manager = GetTitleBarManager();
    // The tool buttons are check buttons, and the cast gives access to their checked state by
    // button id.
    const auto checked = [&](int id) {
        return dynamic_cast<CCaptionCheckImageButton*>(manager->FindButton(id))->IsChecked();
    };
    Command(FrameCmd::kCropTool);
    EXPECT_TRUE(checked(CTitleBarManager::kToolCrop));
    EXPECT_FALSE(checked(CTitleBarManager::kToolEdit));
    Command(FrameCmd::kEditTool);
    // The Edit button was checked by the command before. Clearing the list here leaves only the
    // click from pressing a button that is already checked.
    frame->clicks.clear();
    Command(FrameCmd::kEditTool);
    EXPECT_TRUE(checked(CTitleBarManager::kToolEdit)) << "pressing it again keeps it checked";
    EXPECT_FALSE(checked(CTitleBarManager::kToolCrop));
    EXPECT_EQ(frame->clicks, std::vector<int>{CTitleBarManager::kToolEdit}) << "and reports it";
    Command(FrameCmd::kPanTool);
    EXPECT_TRUE(checked(CTitleBarManager::kToolPan));
}

TEST_F(FrameCommands, PropertiesKeyHighlightsItsButtonWithThePane) {
    auto* button = dynamic_cast<CCaptionTextImageButton*>(
        GetTitleBarManager()->FindButton(CTitleBarManager::kProperties));
    ASSERT_NE(button, nullptr);
    const auto shown = [] {
        int value = -1;
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                          [&](CGenericOptions& g) { value = g.showPropertyWnd; });
        return value;
    };
    // The starting state is read and not assumed, so the test holds whether the pane begins shown
    // or hidden: 0 must become 1 and go back to 0, or the other way round.
    const int before = shown();
    Command(FrameCmd::kTogglePropertiesPane);
    EXPECT_EQ(button->IsHighlighted(), before == 0 ? 1 : 0);
    EXPECT_EQ(shown(), before == 0 ? 1 : 0) << "the pane follows the same option";
    Command(FrameCmd::kTogglePropertiesPane);
    EXPECT_EQ(button->IsHighlighted(), before == 0 ? 0 : 1);
    EXPECT_EQ(shown(), before);
}

TEST_F(FrameCommands, RemoveAllFromMediaBinTakesTheUnusedItemsWithoutAWord) {
    const std::string file = folders.File("unused.mp4");
    std::ofstream(file) << "media";
    CMediaInfoManager* bin = Document()->GetMediaInfoManager();
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    bin->CreateItemsForFiles({Wide(file)}, 0, items, rejected);
    // Marked as probed and loaded by hand, as the file holds no real media. No timeline element
    // uses the item, which makes it one the command may remove.
    for (const auto& item : items) {
        item->SetProbed(1);
        item->SetLoadState(MediaLoadState::Loaded);
    }
    bin->AddItems(items);
    ASSERT_EQ(bin->GetCount(), 1);
    // Set up to record a confirmation box if one came, and to answer it so that the test would
    // fail instead of waiting.
    ShownBox box;
    AnswerNextProgramBox(IDOK, &box);
    Command(FrameCmd::kRemoveAllFromMediaBin);
    EXPECT_EQ(bin->GetCount(), 0);
    EXPECT_FALSE(box.shown);
}

// --- drives

class RecordingDriveSteps : public IDriveChangeSteps {
public:
    int rebuilds = 0;
    int redraws = 0;
    void RebuildPlayGraph() override { ++rebuilds; }
    void RedrawMediaPage() override { ++redraws; }
};

TEST(FrameDriveChanges, ARemovalAndAnArrivalMarkMediaMissingAndBack) {
    // This test does not use the frame fixture and so has to see to the application object itself.
    test::EnsureApplication();
    MountFixture mounts;
    CTDocument document;
    CMediaInfoManager* bin = document.GetMediaInfoManager();
    const std::string onStick = MountFixture::Touch(mounts.Stick() + "/clip.mp4");
    const std::string onDisk = MountFixture::Touch(mounts.Disk() + "/song.mp3");
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    bin->CreateItemsForFiles({Wide(onStick), Wide(onDisk)}, 0, items, rejected);
    ASSERT_EQ(items.size(), 2u);
    for (const auto& item : items) {
        item->SetProbed(1);
        item->SetLoadState(MediaLoadState::Loaded);
    }
    bin->AddItems(items);
    // Both pointers are kept over all the changes below: the items stay in the bin and only their
    // load state changes.
    const CMediaInfo* clip = bin->FindByPath(Wide(onStick));
    const CMediaInfo* song = bin->FindByPath(Wide(onDisk));
    CDriveList drives;
    // Gives the list its first content from the full mount table, which the later changes are
    // compared with.
    RefreshDriveList(drives, mounts.table, mounts.SysRoot());
    // The mount tables are built by hand, so a drive goes or comes without touching the system's
    // real mounts.
    std::vector<MountEntry> withoutStick;
    for (const MountEntry& m : mounts.table)
        if (m.mountPoint != mounts.Stick())
            withoutStick.push_back(m);

    RecordingDriveSteps steps;
    // The same drives: nothing is looked at.
    EXPECT_FALSE(ApplyDriveChange(drives, mounts.table, mounts.SysRoot(), bin, steps));
    // The stick goes with its file.
    std::filesystem::remove(onStick);
    // The file was deleted as well, since leaving out the table entry does not make the folder on
    // disk disappear. The song on the other drive must keep its state.
    EXPECT_TRUE(ApplyDriveChange(drives, withoutStick, mounts.SysRoot(), bin, steps));
    EXPECT_EQ(clip->GetLoadState(), MediaLoadState::Missing);
    EXPECT_EQ(song->GetLoadState(), MediaLoadState::Loaded);
    EXPECT_EQ(steps.rebuilds, 1);
    EXPECT_EQ(steps.redraws, 1);
    EXPECT_FALSE(CDriveData::IsRemovableRoot(drives, Wide(mounts.Stick())));
    // It comes back.
    MountFixture::Touch(onStick);
    EXPECT_TRUE(ApplyDriveChange(drives, mounts.table, mounts.SysRoot(), bin, steps));
    // Asks only that the item is no longer missing; it may be in another state than Loaded after
    // its file came back.
    EXPECT_NE(clip->GetLoadState(), MediaLoadState::Missing);
    EXPECT_EQ(steps.rebuilds, 2);
    EXPECT_TRUE(CDriveData::IsRemovableRoot(drives, Wide(mounts.Stick())));
    // A drive that holds nothing used goes: only the list changes.
    std::vector<MountEntry> withoutNet;
    for (const MountEntry& m : mounts.table)
        if (m.mountPoint != mounts.Net())
            withoutNet.push_back(m);
    // The result of the change tells whether media were affected, not whether the list changed: it
    // is false below although the list loses an entry.
    const size_t before = drives.size();
    EXPECT_FALSE(ApplyDriveChange(drives, withoutNet, mounts.SysRoot(), bin, steps));
    EXPECT_EQ(steps.rebuilds, 2);
    EXPECT_EQ(drives.size(), before - 1);
    // Background work on the bin ends while the document and the files still exist, as both go at
    // the end of this scope.
    bin->StopWorkers();
}

// --- the recorder and the web

TEST_F(FrameCommands, NewRecordingStartsTheRecorderOfTheProgramFolderAndMinimises) {
    const std::string folder = folders.File("program");
    std::filesystem::create_directory(folder);
    const std::string marker = folders.File("started");
    {
        // The stream lives in its own block so that the script is written and closed before it is
        // started.
        std::ofstream script(folder + "/reelcapture");
        // The script writes the number of its arguments to the marker file, which shows both that
        // it ran and how it was called. The quotes keep a marker path with spaces in one piece.
        script << "#!/bin/sh\necho \"$#\" > '" << marker << "'\n";
    }
    // Without the execute permission the file could not be started as a program.
    chmod((folder + "/reelcapture").c_str(), 0755);
    app.m_programFolder = Wide(folder);
    EXPECT_EQ(RecorderProgramPath(app.m_programFolder), folder + "/reelcapture");
    Command(FrameCmd::kNewRecording);
    EXPECT_TRUE(frame->IsIconic());
    // The recorder runs by itself; wait for what it writes.
    std::string arguments;
    // Waits up to 200 times 50 ms, ten seconds in all. The text is tested and not the file's
    // existence, as the shell creates the marker before echo has written to it.
    for (int i = 0; i < 200 && arguments.empty(); ++i) {
        std::ifstream(marker) >> arguments;
        if (arguments.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(arguments, "0") << "started without arguments";
    // Without the program the frame is minimised all the same.
    frame->ShowWindow(SW_SHOWNORMAL);
    // The frame was just restored, so being minimised again below can only come from this second
    // launch, which reports false for a folder without the recorder.
    app.m_programFolder = Wide(folders.File("nowhere"));
    EXPECT_FALSE(LaunchRecorder(frame));
    EXPECT_TRUE(frame->IsIconic());
}

TEST_F(FrameCommands, HelpContentsOpensTheOnlineHelpThroughTheWebOpener) {
    std::vector<std::wstring> opened;
    // Takes the place of the real opener, so no browser starts, and returns true to report the
    // target as opened.
    SetUserOpener([&](std::wstring_view target) {
        opened.emplace_back(target);
        return true;
    });
    Command(FrameCmd::kHelpContents);
    // Removed before the test ends, as the function refers to the local list and must not be
    // called once that is gone.
    SetUserOpener(nullptr);
    EXPECT_EQ(opened, std::vector<std::wstring>{HelpContentsAddress().GetString()});
}

TEST_F(FrameCommands, SnapshotFollowsThePlayerToolbarsButton) {
    CPlayerToolBarWnd* toolbar = frame->GetEditWnd()->GetPlayerToolBarWnd();
    ASSERT_NE(toolbar, nullptr);
    CMenu* tools = frame->GetLoadedMenu(kToolsMenuId)->GetSubMenu(0);
    // Off first, then on, so the menu item has to follow the button in both directions and cannot
    // pass by keeping one state.
    for (const BOOL look : {FALSE, TRUE}) {
        toolbar->SnapshotButton().SetEnabledLook(look);
        // The item takes over the button's look when the menu is updated, so the message is needed
        // after each change.
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(tools->GetSafeHmenu()), 0);
        EXPECT_EQ((tools->GetMenuState(FrameCmd::kSnapshot, MF_BYCOMMAND) & MF_GRAYED) == 0,
                  look == TRUE);
    }
}

} // namespace
