// The main frame as a window: its menus and the title bar that opens them, the keys it routes
// (Space to the preview, arrows to the layer view, accelerators around edits), its timers, the
// files a second start hands over, the close order, the frame cache and drives coming and going.
#include "app/AppShellServices.h"
#include "app/AutoSave.h"
#include "app/CaptionButtons.h"
#include "app/FrameCommands.h"
#include "app/LibraryWnd.h"
#include "app/ProjectLoader.h"
#include "app/ReelforgeFrame.h"
#include "app/SingleInstance.h"
#include "app/TabPage.h"
#include "app/TabPageTitle.h"
#include "app/TitleBarManager.h"
#include "canvas/CaptionEditWnd.h"
#include "canvas/CaptionWnd.h"
#include "controls/DpiScale.h"
#include "controls/QorEdit.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "controls/WndLayoutManager.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/FrameCacheKey.h"
#include "document/MainFrameCache.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TextInfo.h"
#include "imaging/DIBFactory.h"
#include "library/TabPageItem.h"
#include "library/TabPageItemBaseWnd.h"
#include "platform/mfc/DeviceNotification.h"
#include "platform/mfc/Edit.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/TextConversion.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FrameTest.h"
#include "tests/app/TitleBarImageSizes.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/win/TempFolder.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test = rf::mfc::test;

namespace {

// Stands in for the preview controller.
class FakePreview : public IFramePreviewControl {
public:
    // The defaults describe a playable preview that stands still, so a Space tap is expected to
    // start it. A test clears this flag to make Space an ordinary key.
    bool available = true;
    bool stopped = true;
    int pauses = 0;
    int starts = 0;
    bool IsAvailable() const override { return available; }
    bool IsStopped() const override { return stopped; }
    // Changes the state as well as the count. The next press in a test then finds the preview
    // stopped, and a key release after a pause can show whether the frame would start playback
    // again by mistake.
    void Pause() override {
        ++pauses;
        stopped = true;
    }
    void StartPlayback() override {
        ++starts;
        stopped = false;
    }
};

// The frame with its project flows and indicator scripted and its layer view a recorder.
class ScriptedFrame : public CReelforgeFrame {
public:
    // Null except in the close test, which points it at the list its panes also write to. The save
    // question and the end of the panes then share one order that can be compared.
    std::vector<std::string>* events = nullptr;
    // False plays the user's Cancel at the save question; nothing modal opens in either case.
    bool promptAnswer = true;
    bool openAnswer = true;
    int prompts = 0;
    std::vector<CString> opened;
    int indicatorUpdates = 0;
    CWnd* layerView = nullptr;

    // The call is counted before the answer is given, so a cancelled question still shows up in
    // prompts.
    bool PromptSaveCurrentProject() override {
        ++prompts;
        if (events)
            events->push_back("prompt");
        return promptAnswer;
    }
    // The path is noted even when openAnswer is false, so an entry in opened means that an open
    // was tried, not that it worked.
    bool OpenProject(CWnd*, const CString& path) override {
        opened.push_back(path);
        return openAnswer;
    }
    void UpdateMessagesIndicator() override { ++indicatorUpdates; }
    // Null until a test supplies a window.
    CWnd* GetLayerView() const override { return layerView; }

    // The low words of the command messages in order of arrival. Notifications from child controls
    // come as WM_COMMAND too, so a test that creates edit fields finds their ids here as well.
    std::vector<UINT> commands;

protected:
    // Logged before the base class handles it, so the id is kept even if nothing acts on the
    // command.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back(LOWORD(wParam));
        return CReelforgeFrame::OnCommand(wParam, lParam);
    }
};

// Keeps one entry per import call, not per file. A test can therefore tell two files imported
// together from two separate imports.
class WindowRecordingShell : public IAppShellServices {
public:
    std::vector<std::vector<CString>> imports;
    void ImportMediaFiles(const std::vector<CString>& paths, int itemFlag, int rememberFolder,
                          int checkDrives) override {
        // These flags belong to the call, not to a single test, so they are checked here for
        // whichever test causes an import. A mismatch fails the test but the paths are still
        // recorded.
        EXPECT_EQ(itemFlag, 1);
        EXPECT_EQ(rememberFolder, 0);
        EXPECT_EQ(checkDrives, 1);
        imports.push_back(paths);
    }
    CString GetThemeSoundFolder() const override { return L""; }
    void RefreshCanvasDisplayArea() override {}
};

// A pane that writes down how it goes.
class LoggingPane : public RecordingWnd {
public:
    LoggingPane(std::string name, std::vector<std::string>* events)
        : m_name(std::move(name)), m_events(events) {}
    // Once this body has run, virtual calls no longer reach this class's WindowProc. A "destroyed"
    // entry can therefore only come before "deleted"; a pane deleted while its window still exists
    // leaves "deleted" alone.
    ~LoggingPane() override { m_events->push_back(m_name + " deleted"); }

protected:
    // The entry is written before the message is passed on, so it stands ahead of whatever the
    // base handling sets off.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CLOSE)
            m_events->push_back(m_name + " closed");
        if (message == WM_DESTROY)
            m_events->push_back(m_name + " destroyed");
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }

private:
    std::string m_name;
    std::vector<std::string>* m_events;
};

// Children are created visible, so they can take the focus and be hit. The ids only have to differ
// from those of their siblings.
bool MakeChild(CWnd& wnd, CWnd* parent, const CRect& rect, UINT id) {
    return wnd.Create(AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// Runs a test against a real, shown frame whose options, shell and preview are replaced. The
// options and the shell are global pointers, so they are set before the frame exists and cleared
// only after its window has gone.
class FrameWindow : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        options =
            std::make_unique<COptions>(CString(L"Software\\Qor Systems\\Kestra Reelforge\\40"));
        SetOptions(options.get());
        SetAppShellServices(&shell);
        frame = new ScriptedFrame();
        auto fake = std::make_unique<FakePreview>();
        // The frame takes ownership in the next step. This plain pointer is kept for scripting the
        // fake and is good only as long as the frame holds it.
        preview = fake.get();
        frame->SetPreviewControl(std::move(fake));
        // A failure here skips the test body but still runs TearDown, where hwnd is then null and
        // the frame is left alone.
        ASSERT_TRUE(frame->LoadFrame(kMainFrameResource, kMainFrameStyle));
        hwnd = frame->GetSafeHwnd();
        app.m_pMainWnd = frame;
        // Larger than the frame's minimum of 1024 by 768, so the size is not held back by the
        // tracking limits.
        frame->SetWindowPos(nullptr, 100, 80, 1100, 800, SWP_NOZORDER);
        frame->ShowWindow(SW_SHOWNORMAL);
        Paint();
    }
    void TearDown() override {
        // The end of the main window would end the message loop, so the frame gives up that role
        // before it is destroyed.
        app.m_pMainWnd = nullptr;
        // Asks the saved handle, not the frame: a test that closed the window may have ended the
        // frame object too, and then the pointer must not be touched.
        if (::IsWindow(hwnd))
            frame->DestroyWindow();
        SetAppShellServices(nullptr);
        SetOptions(nullptr);
        options.reset();
        FrameTest::TearDown();
    }
    // The title bar lies in the non-client area and needs its own paint message; the 1 stands for
    // the whole window instead of an update region. Pumping afterwards lets the rest of the window
    // paint.
    void Paint() {
        ::SendMessage(hwnd, WM_NCPAINT, 1, 0);
        test::PumpMessages();
    }
    // Button rectangles count from the window's top left corner, title bar included, while
    // non-client mouse messages carry screen coordinates. With the window at (100, 80), a button
    // centred on (30, 12) gives (130, 92).
    CPoint Centre(int id) const {
        CRect w;
        frame->GetWindowRect(&w);
        const CRect r = GetTitleBarManager()->FindButton(id)->GetRect();
        return CPoint(w.left + r.CenterPoint().x, w.top + r.CenterPoint().y);
    }
    // Goes straight to the window procedure, so the caller supplies the hit-test code itself. The
    // pump afterwards delivers whatever the handler posted.
    void Send(UINT message, WPARAM wParam, CPoint screen) {
        ::SendMessage(hwnd, message, wParam, MAKELPARAM(screen.x, screen.y));
        test::PumpMessages();
    }
    // Goes through simulated keyboard input and the message loop instead of straight to the
    // window, so the focus and the frame's key routing decide where the key ends up. The repeat
    // flag matters only for a press.
    void Key(UINT vk, bool down, bool repeat = false) {
        if (down)
            test::PressKey(vk, nullptr, repeat);
        else
            test::ReleaseKey(vk);
        test::PumpMessages();
    }
    // The buffer starts zeroed, so an id the menu does not have yields an empty string. Longer
    // texts are cut to 127 characters.
    static CString MenuText(HMENU menu, UINT id) {
        wchar_t text[128] = {};
        ::GetMenuString(menu, id, text, 128, MF_BYCOMMAND);
        return CString(text);
    }

    // Declared first and so destroyed last, after the application object and the options.
    AppFolders folders;
    CWinApp app{L"test_app"};
    std::unique_ptr<COptions> options;
    WindowRecordingShell shell;
    ScriptedFrame* frame = nullptr;
    FakePreview* preview = nullptr;
    HWND hwnd = nullptr;

private:
};

// --- menus and the title bar

TEST_F(FrameWindow, EveryMenuTitleOpensItsLoadedMenu) {
    struct {
        int button;
        int menu;
        UINT firstItem;
    } cases[] = {{CTitleBarManager::kMenuFile, kFileMenuId, 135},
                 {CTitleBarManager::kMenuEdit, kEditMenuId, 162},
                 {CTitleBarManager::kMenuTools, kToolsMenuId, 175},
                 {CTitleBarManager::kMenuView, kViewMenuId, 34146},
                 {CTitleBarManager::kMenuHelp, kHelpMenuId, 181}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        ASSERT_NE(frame->GetLoadedMenu(c.menu), nullptr);
        HMENU shown = nullptr;
        // The answer has to be waiting before the click, because the popup is modal and runs its
        // callback inside the handling of the button press. Returning 0 closes the menu without a
        // command.
        test::AnswerNextPopupMenu([&](HMENU menu) {
            shown = menu;
            return 0u;
        });
        Send(WM_NCLBUTTONDOWN, HTCAPTION, Centre(c.button));
        Send(WM_NCLBUTTONUP, HTCAPTION, Centre(c.button));
        ASSERT_NE(shown, nullptr);
        // A loaded menu is a bar with one popup in it. What appears on screen is that popup, hence
        // the submenu at 0.
        EXPECT_EQ(shown, frame->GetLoadedMenu(c.menu)->GetSubMenu(0)->GetSafeHmenu());
        EXPECT_EQ(::GetMenuItemID(shown, 0), c.firstItem);
        // Leaves no title marked as open, so the next pass begins with a plain first click.
        GetTitleBarManager()->SetActiveMenuButton(nullptr);
    }
    // The zoom box opens the zoom menu with "Fit" as its default.
    HMENU zoom = nullptr;
    // Answers with a command, not with 0, so the zoom menu ends with a pick. The handle is kept
    // and its items are read after the menu has closed.
    test::AnswerNextPopupMenu([&](HMENU menu) {
        zoom = menu;
        return 10009u;
    });
    // The press alone has to open the menu; no release is sent.
    Send(WM_NCLBUTTONDOWN, HTCAPTION, Centre(CTitleBarManager::kZoom));
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(::GetMenuItemID(zoom, 0), 10007u);
    EXPECT_EQ(MenuText(zoom, 10009), CString(L"50%"));
}

TEST_F(FrameWindow, MenuTitlesSwitchWhileAMenuIsOpen) {
    std::vector<HMENU> shown;
    // Runs while File's menu is open, which is the only time a hover may switch menus. The queued
    // answers are used in order, this one for File and the next for Edit.
    test::AnswerNextPopupMenu([&](HMENU menu) {
        shown.push_back(menu);
        // The pointer slides along the open menu bar onto Edit, then within Edit's title.
        test::MoveMouse(Centre(CTitleBarManager::kMenuEdit));
        test::PumpMessages();
        return 0u;
    });
    // Moves two pixels but stays on the title that is already open. If that counted as a switch, a
    // third menu would open and the sizes checked below would not match.
    test::AnswerNextPopupMenu([&](HMENU menu) {
        shown.push_back(menu);
        test::MoveMouse(Centre(CTitleBarManager::kMenuEdit) + CPoint(2, 0));
        test::PumpMessages();
        return 0u;
    });
    Send(WM_NCLBUTTONDOWN, HTCAPTION, Centre(CTitleBarManager::kMenuFile));
    // One press led to both menus. Fatal, because the lines below index both entries.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], frame->GetLoadedMenu(kFileMenuId)->GetSubMenu(0)->GetSafeHmenu());
    EXPECT_EQ(shown[1], frame->GetLoadedMenu(kEditMenuId)->GetSubMenu(0)->GetSafeHmenu());
    CTitleBarManager* m = GetTitleBarManager();
    EXPECT_EQ(m->m_activeMenuButton, nullptr) << "no title stays open once the menus closed";
    EXPECT_EQ(m->m_menuTracking, 0);
}

TEST_F(FrameWindow, OneClickOpensAMenuAfterEscapeOrAPick) {
    CTitleBarManager* m = GetTitleBarManager();
    std::vector<HMENU> shown;
    // The answer is captured by value since the callback runs after this helper has returned, when
    // its parameter is gone. The list is captured by reference because it outlives the callbacks.
    const auto record = [&](UINT answer) {
        test::AnswerNextPopupMenu([&shown, answer](HMENU menu) {
            shown.push_back(menu);
            return answer;
        });
    };
    const HMENU file = frame->GetLoadedMenu(kFileMenuId)->GetSubMenu(0)->GetSafeHmenu();
    const HMENU edit = frame->GetLoadedMenu(kEditMenuId)->GetSubMenu(0)->GetSafeHmenu();
    // Escape: the answer 0; a pick: a command of the menu (Edit's Deselect All, harmless).
    for (const UINT closing : {0u, UINT(FrameCmd::kDeselectAll)}) {
        SCOPED_TRACE(closing);
        // Both passes compare against the full list, so the second must not see the handles of the
        // first.
        shown.clear();
        record(closing);
        Send(WM_NCLBUTTONDOWN, HTCAPTION, Centre(CTitleBarManager::kMenuEdit));
        Send(WM_NCLBUTTONUP, HTCAPTION, Centre(CTitleBarManager::kMenuEdit));
        // The press and release together open one menu. A release that opened it again would add a
        // second entry.
        ASSERT_EQ(shown, std::vector<HMENU>{edit});
        EXPECT_EQ(m->m_activeMenuButton, nullptr);
        // Passing over another title opens nothing; one click on it, or on the same title
        // again, opens its menu.
        record(0); // answers a menu the hover would wrongly open
        test::MoveMouse(Centre(CTitleBarManager::kMenuFile));
        test::PumpMessages();
        EXPECT_EQ(shown.size(), 1u) << "a hover opens no menu once it closed";
        // Removes the unused guard answer. Left in the queue it would shift the later ones by one,
        // and the second pass would get a 0 for its first click in place of the Deselect All pick.
        test::ClearAnswers();
        // File is a different title from the one just closed, and Edit is the title that opened
        // first. Together with the opening click this gives edit, file, edit.
        for (const int title : {CTitleBarManager::kMenuFile, CTitleBarManager::kMenuEdit}) {
            record(0);
            Send(WM_NCLBUTTONDOWN, HTCAPTION, Centre(title));
            Send(WM_NCLBUTTONUP, HTCAPTION, Centre(title));
        }
        EXPECT_EQ(shown, (std::vector<HMENU>{edit, file, edit}));
    }
}

TEST_F(FrameWindow, LibraryPaneItemFollowsTheOption) {
    const struct {
        int show;
        const wchar_t* text;
    } cases[] = {{1, L"Hide Library Pane\tCtrl+1"}, {0, L"Show Library Pane\tCtrl+1"}};
    for (const auto& c : cases) {
        // The option is changed while the menu is closed, so the new text can only come from an
        // update made when the menu opens.
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& o) {
            o.showTabpageContainer = c.show;
        });
        CString text;
        // Reads the label while the menu is showing. It names what a pick would do, so a visible
        // pane (1) reads "Hide" and a hidden one (0) reads "Show".
        test::AnswerNextPopupMenu([&](HMENU menu) {
            text = MenuText(menu, 34146);
            return 0u;
        });
        Send(WM_NCLBUTTONDOWN, HTCAPTION, Centre(CTitleBarManager::kMenuView));
        EXPECT_EQ(text, CString(c.text));
        GetTitleBarManager()->SetActiveMenuButton(nullptr);
    }
}

TEST_F(FrameWindow, ToolButtonsAreOneRadioGroupInTheTitleBar) {
    CTitleBarManager* m = GetTitleBarManager();
    const int tools[] = {CTitleBarManager::kToolEdit, CTitleBarManager::kToolPan,
                         CTitleBarManager::kToolCrop};
    // Pan is clicked twice in a row: the second click must leave it checked. A plain check box
    // would switch off there, and no tool would be chosen.
    for (int clicked : {CTitleBarManager::kToolCrop, CTitleBarManager::kToolPan,
                        CTitleBarManager::kToolPan, CTitleBarManager::kToolEdit}) {
        Send(WM_NCLBUTTONDOWN, HTCAPTION, Centre(clicked));
        Send(WM_NCLBUTTONUP, HTCAPTION, Centre(clicked));
        for (int id : tools)
            EXPECT_EQ(static_cast<CCaptionCheckImageButton*>(m->FindButton(id))->IsChecked(),
                      id == clicked ? 1 : 0)
                << clicked << " " << id;
    }
}

TEST_F(FrameWindow, SystemCommandsOfTheMenuBecomeSystemCommands) {
    ::SendMessage(hwnd, WM_COMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(frame->IsZoomed());
    ::SendMessage(hwnd, WM_COMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(frame->IsZoomed());
    // Starts zeroed, so both limits have to be filled in while the message is handled.
    MINMAXINFO info{};
    ::SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 1024);
    EXPECT_EQ(info.ptMinTrackSize.y, 768);
}

// --- keys

TEST_F(FrameWindow, SpaceTapStartsHoldDoesNotPressWhilePlayingPauses) {
    // The key input goes to the focused window, so the frame must hold the focus before the first
    // press.
    frame->SetFocus();
    // A tap: playback starts on the release.
    Key(VK_SPACE, true);
    Key(VK_SPACE, false);
    EXPECT_EQ(preview->starts, 1);
    // A press while playing pauses at once; the release does nothing.
    Key(VK_SPACE, true);
    EXPECT_EQ(preview->pauses, 1);
    // The preview is already stopped at this point, because Pause changed the state on the press.
    // The frame must remember that this press paused; judging by the state alone, the release
    // would start playback again.
    Key(VK_SPACE, false);
    EXPECT_EQ(preview->starts, 1);
    // Held for over a second while stopped, with auto-repeat: no playback.
    Key(VK_SPACE, true);
    test::AdvanceClock(600);
    // An auto-repeat must not restart the one-second wait. The clock reaches 600 + 600 = 1200 ms
    // from the first press but only 600 ms from this repeat, so the hold is noticed only if the
    // timer kept running.
    Key(VK_SPACE, true, true);
    test::AdvanceClock(600);
    test::PumpMessages();
    Key(VK_SPACE, true, true);
    EXPECT_EQ(frame->m_spaceHeld, 1);
    Key(VK_SPACE, false);
    // Still the one start from the tap: a release after a recognised hold starts nothing.
    EXPECT_EQ(preview->starts, 1);
    EXPECT_EQ(preview->pauses, 1);
    // Without a playable preview Space is an ordinary key.
    preview->available = false;
    Key(VK_SPACE, true);
    Key(VK_SPACE, false);
    EXPECT_EQ(preview->starts, 1);
}

TEST_F(FrameWindow, ArrowsReachTheLayerViewFromTheTimelineOnly) {
    RecordingWnd view;
    ASSERT_TRUE(MakeChild(view, frame, CRect(0, 0, 50, 50), 9001));
    frame->layerView = &view;
    // On the heap because it goes into one of the frame's pane slots, and the frame deletes those
    // panes when it closes. The other windows here are locals the frame knows only as children.
    auto* timeline = new RecordingWnd();
    ASSERT_TRUE(MakeChild(*timeline, frame, CRect(0, 60, 200, 160), 9002));
    // The slot already holds the new pane when the old one is deleted, so the frame has no
    // dangling pointer in between.
    delete std::exchange(frame->m_timelinePane, timeline);
    RecordingWnd inner;
    ASSERT_TRUE(MakeChild(inner, timeline, CRect(0, 0, 50, 50), 1));
    RecordingWnd other;
    ASSERT_TRUE(MakeChild(other, frame, CRect(300, 60, 350, 110), 9003));

    // Covers the timeline itself, a window inside it and a sibling outside it. The second case
    // fails if only the focused window itself is compared with the pane.
    const struct {
        CWnd* focus;
        bool reachesView;
    } cases[] = {{timeline, true}, {&inner, true}, {&other, false}};
    for (const auto& c : cases) {
        // Messages from creating the window and from the case before would otherwise be counted
        // too.
        view.log.clear();
        c.focus->SetFocus();
        Key(VK_LEFT, true);
        Key(VK_LEFT, false);
        EXPECT_EQ(view.Count(WM_KEYDOWN), c.reachesView ? 1 : 0);
        EXPECT_EQ(view.Count(WM_KEYUP), c.reachesView ? 1 : 0);
        if (c.reachesView) {
            EXPECT_EQ(view.Last(WM_KEYDOWN)->wParam, static_cast<WPARAM>(VK_LEFT));
        }
    }
    // The local windows are taken down while their objects still exist; the frame that is their
    // parent lives on until TearDown.
    inner.DestroyWindow();
    view.DestroyWindow();
    other.DestroyWindow();
}

TEST_F(FrameWindow, AcceleratorsSendTheirCommands) {
    // The three S rows differ only in their modifiers: S alone gives 34144, with Ctrl 138, with
    // Ctrl and Shift 167. A match that ignored an extra held key would send the wrong one.
    const struct {
        std::vector<UINT> held;
        UINT key;
        UINT command;
    } cases[] = {{{}, 'S', 34144},
                 {{VK_CONTROL}, 'S', 138},
                 {{VK_CONTROL, VK_SHIFT}, 'S', 167},
                 {{VK_CONTROL}, '1', 34146},
                 {{VK_CONTROL, VK_SHIFT}, VK_OEM_PLUS, 34149},
                 {{}, VK_DELETE, 168},
                 {{VK_CONTROL}, VK_HOME, 34158},
                 {{}, 'E', 34143}};
    frame->SetFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        frame->commands.clear();
        for (UINT held : c.held)
            test::PressKey(held);
        Key(c.key, true);
        Key(c.key, false);
        for (UINT held : c.held)
            test::ReleaseKey(held);
        test::PumpMessages();
        // Compares the whole list, so the press and the release together must yield this one
        // command and nothing else.
        EXPECT_EQ(frame->commands, std::vector<UINT>{c.command});
    }
}

TEST_F(FrameWindow, EditFieldsKeepTheirLettersFromTheAccelerators) {
    // "S" alone is the snapshot command; in an edit field it is a letter.
    CQorEdit qor;
    ASSERT_TRUE(qor.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 200, 30), frame, 9010));
    CEdit plain;
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, CRect(10, 40, 200, 60), frame, 9011));
    for (CWnd* edit : {static_cast<CWnd*>(&qor), static_cast<CWnd*>(&plain)}) {
        edit->SetFocus();
        // The second argument is the text the key types. The edit receives it only if the key
        // press was not taken as a command first.
        test::PressKey('S', L"s");
        test::ReleaseKey('S');
        test::PumpMessages();
        CString text;
        edit->GetWindowText(text);
        EXPECT_EQ(text, CString(L"s"));
    }
    // Only the edits' own notifications reached the frame, never the snapshot command.
    EXPECT_EQ(std::count(frame->commands.begin(), frame->commands.end(), 34144u), 0);
    qor.DestroyWindow();
    plain.DestroyWindow();
}

// --- timers

TEST_F(FrameWindow, MessageTimersRefreshTheIndicatorOnceOrEveryTime) {
    // The start-up continuation refreshed the badge once and armed its own later refresh.
    frame->KillTimer(kMessagesRefreshStartupTimerId);
    // Sets the start-up refresh aside so the counts below belong to the three timers set here.
    frame->indicatorUpdates = 0;
    // The due times are 1 s, 10 s and 60 s. The clock steps lead to 1, 10, 60 and 120 s, and the
    // count to 1, 2, 3 and 4. Had the first timer kept repeating, the count at 10 s would already
    // be higher than 2.
    frame->SetTimer(kMessagesRefreshSoonTimerId, 1000, nullptr);
    frame->SetTimer(kMessagesRefreshLaterTimerId, 10000, nullptr);
    frame->SetTimer(kMessagesTimerId, 60000, nullptr);
    test::AdvanceClock(1000);
    test::PumpMessages();
    EXPECT_EQ(frame->indicatorUpdates, 1);
    test::AdvanceClock(9000);
    test::PumpMessages();
    EXPECT_EQ(frame->indicatorUpdates, 2);
    // The one-shots are gone; the messages timer keeps running.
    test::AdvanceClock(50000);
    test::PumpMessages();
    EXPECT_EQ(frame->indicatorUpdates, 3);
    test::AdvanceClock(60000);
    test::PumpMessages();
    EXPECT_EQ(frame->indicatorUpdates, 4);
    frame->KillTimer(kMessagesTimerId);
}

TEST_F(FrameWindow, SpaceHoldTimerRunsOnceAfterASecond) {
    frame->SetFocus();
    Key(VK_SPACE, true);
    EXPECT_EQ(frame->m_spaceHeld, 0);
    // One millisecond short of the limit, so the flag must still be 0; the single millisecond
    // added below makes it 1000.
    test::AdvanceClock(999);
    test::PumpMessages();
    EXPECT_EQ(frame->m_spaceHeld, 0);
    test::AdvanceClock(1);
    test::PumpMessages();
    EXPECT_EQ(frame->m_spaceHeld, 1);
    Key(VK_SPACE, false);
    EXPECT_EQ(preview->starts, 0);
}

// --- files from a second start

class FrameCopyData : public FrameWindow {
protected:
    // The content does not matter, because opening and importing are scripted; the file only has
    // to exist. The stream is a temporary, so the file is written and closed before the path is
    // returned.
    std::string MakeFile(const std::string& name) {
        const std::string path = folders.File(name);
        std::ofstream(path) << "x";
        return path;
    }
    // Packs the records the way a second start hands them over and returns the frame's answer,
    // which is false when the hand-over was refused. Kind 0 marks a project and kind 1 a media
    // file.
    BOOL Hand(const std::vector<std::pair<int, std::string>>& records) {
        std::vector<InstanceFileRecord> list;
        for (const auto& [kind, path] : records) {
            // Zeroed, and the copy loop stops one unit before the end, so even a path that is too
            // long stays terminated.
            InstanceFileRecord r{};
            r.kind = kind;
            // The record stores 16-bit units whatever the width of wchar_t. A character such as
            // U+1F3AC therefore takes two of them.
            const std::u16string units = WideToUtf16(Utf8ToWide(path));
            for (size_t i = 0; i < units.size() && i + 1 < kInstanceFilePathUnits; ++i)
                r.path[i] = static_cast<std::uint16_t>(units[i]);
            list.push_back(r);
        }
        std::string bytes = InstanceFileRecordBytes(list);
        // Only points into bytes, which must live until the message is handled. The send is
        // synchronous, so the local string is enough.
        COPYDATASTRUCT copy{0, static_cast<DWORD>(bytes.size()), bytes.data()};
        const LRESULT r = ::SendMessage(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
        test::PumpMessages();
        return static_cast<BOOL>(r);
    }
    static std::vector<CString> Paths(std::initializer_list<std::string> paths) {
        std::vector<CString> out;
        for (const std::string& p : paths)
            out.push_back(CString(Utf8ToWide(p).c_str()));
        return out;
    }
};

TEST_F(FrameCopyData, AProjectWithMediaReplacesTheProjectThenImports) {
    const std::string project = MakeFile("p.rfpjx");
    const std::string a = MakeFile("a.mp4");
    const std::string b = MakeFile("b.png");
    EXPECT_TRUE(Hand({{0, project}, {1, a}, {1, b}}));
    // One question for the whole hand-over; the media files add none.
    EXPECT_EQ(frame->prompts, 1);
    EXPECT_EQ(frame->opened, Paths({project}));
    // Both media files arrive in a single call and in the order they were handed over.
    ASSERT_EQ(shell.imports.size(), 1u);
    EXPECT_EQ(shell.imports[0], Paths({a, b}));
    std::vector<CString> history;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                      [&](CGenericOptions& o) { history = o.historyOpenedFiles; });
    ASSERT_FALSE(history.empty());
    // The opened project goes to the front of the history.
    EXPECT_EQ(history.front(), Paths({project}).front());
}

TEST_F(FrameCopyData, MediaOnlyImportsEveryRecordWhateverItsKind) {
    const std::string a = MakeFile("a.mp4");
    const std::string b = MakeFile("b.rfpjx");
    // The first record decides how the list is treated. It is media here, so the project behind it
    // is passed to the import like the rest, and the open project stays without a save question.
    EXPECT_TRUE(Hand({{1, a}, {0, b}}));
    EXPECT_EQ(frame->prompts, 0);
    EXPECT_TRUE(frame->opened.empty());
    ASSERT_EQ(shell.imports.size(), 1u);
    EXPECT_EQ(shell.imports[0], Paths({a, b}));
}

TEST_F(FrameCopyData, NamesInAnyScriptAreOpenedAndImported) {
    // The names mix characters of two, three and four bytes in UTF-8. They pass from there to wide
    // text, to 16-bit units and back, and a loss at any of these steps changes the path compared
    // below.
    const std::string project =
        MakeFile("Proj\u00e9t \u03c0\u03c1\u03cc\u03b3\u03c1\u03b1\u03bc\u03bc\u03b1.rfpjx");
    const std::string a = MakeFile("Vid\u00e9o.mp4");
    const std::string b = MakeFile("\u6620\u50cf \U0001F3AC.png");
    EXPECT_TRUE(Hand({{0, project}, {1, a}, {1, b}}));
    EXPECT_EQ(frame->opened, Paths({project}));
    ASSERT_EQ(shell.imports.size(), 1u);
    EXPECT_EQ(shell.imports[0], Paths({a, b}));
}

TEST_F(FrameCopyData, NothingHappensDuringProductionOrAfterCancel) {
    const std::string project = MakeFile("p.rfpjx");
    const std::string a = MakeFile("a.mp4");
    // While producing, the hand-over is turned down before the save question, so the count of
    // prompts stays at 0.
    frame->m_producing = 1;
    EXPECT_FALSE(Hand({{0, project}, {1, a}}));
    EXPECT_EQ(frame->prompts, 0);
    frame->m_producing = 0;
    frame->promptAnswer = false;
    EXPECT_FALSE(Hand({{0, project}, {1, a}}));
    EXPECT_EQ(frame->prompts, 1);
    EXPECT_TRUE(frame->opened.empty());
    // A failed open imports none of the further records either.
    frame->promptAnswer = true;
    frame->openAnswer = false;
    EXPECT_FALSE(Hand({{0, project}, {1, a}}));
    EXPECT_TRUE(shell.imports.empty());
    // A version-2.0 project that does not convert is refused before the save question.
    const int asked = frame->prompts;
    EXPECT_FALSE(Hand({{0, MakeFile("old.rfpj")}, {1, a}}));
    EXPECT_EQ(frame->prompts, asked);
    EXPECT_TRUE(shell.imports.empty());
}

TEST_F(FrameCopyData, OnlyAbsolutePathsOfExistingFilesAreTaken) {
    const std::string a = MakeFile("a.mp4");
    // Entries that do not qualify are dropped one by one and do not spoil the rest: the one good
    // path is imported and the answer is still true.
    EXPECT_TRUE(Hand(
        {{1, a}, {1, folders.File("missing.mp4")}, {1, "relative.mp4"}, {1, folders.File("")}}));
    ASSERT_EQ(shell.imports.size(), 1u);
    EXPECT_EQ(shell.imports[0], Paths({a}));
    // A project that is not there is not opened, nor are the media after it imported.
    EXPECT_FALSE(Hand({{0, folders.File("gone.rfpjx")}, {1, a}}));
    // The missing project is noticed before the user is asked anything.
    EXPECT_EQ(frame->prompts, 0);
    // Still the one import from the first hand-over.
    EXPECT_EQ(shell.imports.size(), 1u);
}

// --- closing

TEST_F(FrameWindow, CloseAsksFirstThenTakesThePanesDownInOrder) {
    std::vector<std::string> events;
    frame->events = &events;
    // Holds the addresses of the frame's pane pointers, so the real panes can be swapped for
    // logging ones and the same slots read again after the cancelled close.
    const struct {
        const char* name;
        CWnd** slot;
    } panes[] = {{"library", &frame->m_libraryPane},
                 {"canvas", &frame->m_canvasPane},
                 {"timeline", &frame->m_timelinePane},
                 {"caption", &frame->m_captionPane},
                 {"properties", &frame->m_propertiesPane}};
    int id = 9100;
    for (const auto& p : panes) {
        // The slot is cleared before the old pane is deleted. The replacement is on the heap
        // because the frame will delete it.
        delete std::exchange(*p.slot, nullptr);
        auto* pane = new LoggingPane(p.name, &events);
        ASSERT_TRUE(MakeChild(*pane, frame, CRect(0, 0, 10, 10), ++id));
        *p.slot = pane;
    }
    frame->SetTimer(kAutoSaveTimerId, 60000, nullptr);

    // Cancel: every pane and the auto-save timer stay.
    frame->promptAnswer = false;
    ::SendMessage(hwnd, WM_CLOSE, 0, 0);
    test::PumpMessages();
    ASSERT_TRUE(::IsWindow(hwnd));
    EXPECT_EQ(events, std::vector<std::string>{"prompt"});
    for (const auto& p : panes)
        EXPECT_NE(*p.slot, nullptr);
    // KillTimer succeeds only for a timer that is still set, which shows that the cancelled close
    // left it running. It also stops the timer before the real close.
    EXPECT_TRUE(frame->KillTimer(kAutoSaveTimerId));

    events.clear();
    frame->promptAnswer = true;
    // Not the main window here, so that the close does not end the test's message loop.
    app.m_pMainWnd = nullptr;
    ::SendMessage(hwnd, WM_CLOSE, 0, 0);
    test::PumpMessages();
    EXPECT_FALSE(::IsWindow(hwnd));
    // The canvas goes first although the library heads the table above, and it alone gets a
    // WM_CLOSE. The caption pane logs only its deletion: no WM_DESTROY reached its WindowProc
    // before the object went.
    const std::vector<std::string> expected{"prompt",
                                            "canvas closed",
                                            "canvas destroyed",
                                            "canvas deleted",
                                            "library destroyed",
                                            "library deleted",
                                            "timeline destroyed",
                                            "timeline deleted",
                                            "caption deleted",
                                            "properties destroyed",
                                            "properties deleted"};
    EXPECT_EQ(events, expected);
}

// --- the frame cache and drives

TEST_F(FrameWindow, FrameCacheHasTheFullFrameBoxAndIsEmptiedOnASwitch) {
    const std::shared_ptr<CMediaFrameCacheManager> cache = frame->GetFrameCache();
    ASSERT_TRUE(cache);
    EXPECT_EQ(GetMainFrameCache(), cache);
    EXPECT_EQ(cache->GetFrameBox().cx, 1920);
    EXPECT_EQ(cache->GetFrameBox().cy, 1920);
    // A full frame of 1920 by 1920 pixels at 4 bytes takes 14,745,600 bytes, and the division is
    // cut to whole frames. A budget of 1 GiB would give 72.
    EXPECT_EQ(cache->GetCapacity(), int(cache->GetMemoryBudget() / (1920.0 * 1920.0 * 4.0)));
    CreateDIBFactory();
    // A small fixed capacity makes the insert independent of the memory budget.
    cache->SetCapacity(4);
    ASSERT_TRUE(cache->Insert(MakeFrameKey(1, CTimeStamp(0, 0)),
                              GetDIBFactory()->GetDIB(4, 4, 32, 0, nullptr, nullptr, FALSE, 0)));
    EXPECT_EQ(cache->GetCount(), 1);
    // A project that replaces the current one starts with an empty cache.
    ASSERT_EQ(GetDocumentSwitchTarget(), frame);
    // Lives on the stack, so the replacement must only let go of it and not delete it.
    CTDocument first;
    SetCurrentDocument(&first);
    auto* second = new CTDocument();
    ReplaceCurrentDocument(second);
    EXPECT_EQ(cache->GetCount(), 0);
    // The second document is still the current one; the pointer is cleared before the object is
    // deleted.
    SetCurrentDocument(nullptr);
    delete second;
}

TEST_F(FrameWindow, TheProgramIconIsDrawnInTheTitleBar) {
    auto* icon =
        static_cast<CCaptionIconButton*>(GetTitleBarManager()->FindButton(CTitleBarManager::kIcon));
    ASSERT_NE(icon->GetIcon(), nullptr);
    // The reel's orange shows in the middle of the drawn icon.
    const CRect r = icon->GetRect();
    // Read in window coordinates, which include the title bar, the same system the button
    // rectangle uses.
    const DWORD pixel = test::WindowPixelNonClient(hwnd, r.CenterPoint().x + 4, r.CenterPoint().y);
    // Bits 16 to 23 hold the red part, which must exceed 128 of 255. The pixel is printed in hex
    // on failure.
    EXPECT_GT((pixel >> 16) & 0xFF, 0x80u) << std::hex << pixel;
}

TEST(FramePreviewControl, WithoutAPlayerSpaceIsAnOrdinaryKey) {
    CPreviewPlayerControl control;
    // The frame asks this before it treats Space as a playback key, so a false answer leaves the
    // key to ordinary handling.
    EXPECT_FALSE(control.IsAvailable());
    EXPECT_TRUE(control.IsStopped());
}

TEST(FrameDevices, TheProcessMountTableCanBeWatched) {
    test::EnsureApplication();
    RecordingWnd window;
    ASSERT_TRUE(window.CreatePopup(CRect(0, 0, 10, 10)));
    DEV_BROADCAST_DEVICEINTERFACE filter{};
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // The flag asks for all interface classes, so the class id in the filter can stay zero.
    HDEVNOTIFY watch = ::RegisterDeviceNotification(window.GetSafeHwnd(), &filter,
                                                    DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    ASSERT_NE(watch, nullptr);
    // Nothing changed, so nothing is reported.
    test::ReportMountTableChanged();
    test::PumpMessages();
    EXPECT_EQ(window.Count(WM_DEVICECHANGE), 0);
    EXPECT_TRUE(::UnregisterDeviceNotification(watch));
    // Only device-interface filters are known.
    filter.dbcc_devicetype = 2;
    EXPECT_EQ(::RegisterDeviceNotification(window.GetSafeHwnd(), &filter, 0), nullptr);
    window.DestroyWindow();
}

TEST(FrameDevices, MountChangesArriveAsDeviceMessages) {
    test::EnsureApplication();
    TempFolder folder;
    const std::string table = folder.File("mounts");
    // The state at registration is the baseline: the root mount is already there and must not be
    // reported as an arrival.
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n";
    test::WatchMountTableFile(table);
    RecordingWnd window;
    ASSERT_TRUE(window.CreatePopup(CRect(0, 0, 10, 10)));
    DEV_BROADCAST_DEVICEINTERFACE filter{};
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HDEVNOTIFY watch = ::RegisterDeviceNotification(window.GetSafeHwnd(), &filter,
                                                    DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    // The watch just made stays on the table file after this call, since the steps below rewrite
    // that file and expect events. It stands before the assertion so that it also runs when the
    // registration failed.
    test::WatchMountTableFile("");
    ASSERT_NE(watch, nullptr);
    // The table is compared with the one from the step before. Adding sdb1 gives an arrival, the
    // same text again gives nothing, sdc1 in place of sdb1 gives the arrival and then the removal,
    // and dropping sdc1 gives a removal.
    const struct {
        const char* text;
        std::vector<WPARAM> events;
    } steps[] = {
        {"/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/stick vfat rw 0 0\n", {DBT_DEVICEARRIVAL}},
        {"/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/stick vfat rw 0 0\n", {}},
        {"/dev/sda1 / ext4 rw 0 0\n/dev/sdc1 /media/disk ext4 rw 0 0\n",
         {DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE}},
        {"/dev/sda1 / ext4 rw 0 0\n", {DBT_DEVICEREMOVECOMPLETE}}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.text);
        window.log.clear();
        // Replaces the whole file, and the temporary stream closes it at the end of the statement,
        // so the report below finds the complete text.
        std::ofstream(table) << s.text;
        test::ReportMountTableChanged();
        test::PumpMessages();
        // The window logs other messages too, so only the device changes are picked out, in order
        // of arrival.
        std::vector<WPARAM> seen;
        for (const Received& r : window.log)
            if (r.message == WM_DEVICECHANGE)
                seen.push_back(r.wParam);
        EXPECT_EQ(seen, s.events);
    }
    EXPECT_TRUE(::UnregisterDeviceNotification(watch));
    // The handle was given back by the call before, so a second release has to be refused.
    EXPECT_FALSE(::UnregisterDeviceNotification(watch));
    window.DestroyWindow();
}

} // namespace

TEST_F(FrameWindow, TheCaptionPaneHoldsTheEditorAndLoadsTheCaptionItIsShown) {
    CCaptionWnd* pane = frame->GetCaptionWnd();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(frame->m_captionPane, pane);
    EXPECT_EQ(pane->GetDlgCtrlID(), 2109);
    EXPECT_FALSE(pane->IsWindowVisible());
    EXPECT_EQ(frame->m_captionEditor, &pane->GetEditor()) << "the key bypass reaches the editor";
    CTDocument document;
    document.NewDocument();
    SetCurrentDocument(&document);
    // In a new document the child at index 1 has to be a track; the cast gives null for anything
    // else and the test stops there.
    auto track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
    ASSERT_TRUE(track);
    auto caption = CreateCaptionElement(&document, track.get());
    caption->SetBegin(CTimeStamp(0, 0));
    caption->SetEnd(CTimeStamp(3, 0));
    track->AddChild(caption);
    caption->GetTextInfo().SetText(L"Hello\r\n");
    frame->ShowCaptionEditor(caption.get(), 0);
    EXPECT_TRUE(pane->IsWindowVisible());
    EXPECT_EQ(pane->GetEditor().GetCaption(), caption) << "the document's own pointer";
    // The splitter's report moves the pane and lays the editor out again.
    const CRect before = frame->GetPaneRect(CReelforgeFrame::kCaptionRect);
    // Negative y moves the splitter up, so the pane's top edge drops by 20 in value. The message
    // carries the address of this local, which works because it is sent and not posted.
    POINT offset{0, -20};
    frame->SendMessage(WM_RF_CAPTION_SPLITTER, 0, reinterpret_cast<LPARAM>(&offset));
    EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kCaptionRect).top, before.top - 20);
    frame->ShowCaptionEditor(nullptr, 0);
    EXPECT_FALSE(pane->IsWindowVisible());
    // Hiding the pane is not relied on to release the caption. The editor and the current-document
    // pointer are both cleared here because the document is a local and ends before the frame
    // does.
    pane->GetEditor().SetCaption(nullptr, 0);
    SetCurrentDocument(nullptr);
}

// --- the library pane

TEST_F(FrameWindow, LibraryPaneCollapsesByItsTabAndItsKeysShowPages) {
    CLibraryWnd* library = frame->GetLibraryWnd();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->GetDlgCtrlID(), static_cast<int>(kLibraryPaneId));
    CTabPageTitle* strip = library->GetTabPage()->GetStrip();
    CTabPageItem* media = library->FindItem(1);
    ASSERT_TRUE(media && media->m_selected) << "the pages start shown with Media";
    CRect wide;
    // Kept to check later that expanding restores exactly this width.
    library->GetWindowRect(&wide);
    // A click on the selected tab collapses the library to its strip, through the frame.
    CRect tab = media->m_rect;
    // The tab's rectangle is relative to the strip, while the simulated mouse works in screen
    // coordinates.
    strip->ClientToScreen(&tab);
    test::PressMouse(test::Button::Left, tab.CenterPoint(), 1000);
    test::ReleaseMouse(test::Button::Left, tab.CenterPoint(), 1010);
    test::PumpMessages();
    int shown = -1;
    // Reads the option afresh on each call, so the checks see what the frame stored and not an
    // earlier value.
    const auto readShown = [&] {
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& o) {
            shown = o.showTabpageContainer;
        });
        return shown;
    };
    EXPECT_EQ(readShown(), 0);
    CRect narrow;
    library->GetWindowRect(&narrow);
    // The collapsed library is exactly as wide as its tab strip.
    EXPECT_EQ(narrow.Width(), CWndLayoutManager::GetInstance()->m_tabTitleWidth);
    // T shows the Transitions page (id 4) and expands the library again.
    ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(34137, 0), 0);
    test::PumpMessages();
    EXPECT_EQ(readShown(), 1);
    CTabPageItem* transitions = library->FindItem(4);
    EXPECT_EQ(transitions->m_selected, 1);
    EXPECT_EQ(transitions->m_current, 1);
    EXPECT_EQ(media->m_selected, 0);
    CRect again;
    library->GetWindowRect(&again);
    EXPECT_EQ(again.Width(), wide.Width());
    EXPECT_TRUE(transitions->m_page->IsWindowVisible());
    // The key of the page already shown changes nothing.
    ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(34137, 0), 0);
    test::PumpMessages();
    // Pressing the key of the page on show must not act like a click on its selected tab, which
    // would collapse the library.
    EXPECT_EQ(transitions->m_selected, 1);
    EXPECT_EQ(readShown(), 1);
}
