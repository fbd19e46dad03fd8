/*
 * Checks how controls and menu items are brought up to date through update handlers, and what
 * happens to those that nobody answers for. A bar's controls are offered to the bar itself and
 * then to a target window; a control bar starts the same pass when the idle message arrives; a
 * frame does the like for a menu about to open. The tests send these messages directly, so no idle
 * loop or visible menu is needed. Each part also shows the switch that leaves unanswered items
 * alone.
 */
#include "platform/mfc/Button.h"
#include "platform/mfc/CmdUI.h"
#include "platform/mfc/ControlBar.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/Static.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

using namespace rf::mfc;

namespace {

constexpr UINT kBarApply = 31;   // the bar answers for it itself
constexpr UINT kTargetLoop = 32; // the target checks it
constexpr UINT kCaption = 33; // the target words it
constexpr UINT kOrphan = 34;  // a push button nobody answers for
constexpr UINT kOption = 35;  // an automatic check box nobody answers for

class Bar : public RecordingWnd {
protected:
    // Apply starts enabled, so finding it disabled proves that this handler ran.
    void OnUpdateApply(CCmdUI* ui) { ui->Enable(FALSE); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Bar, RecordingWnd)
ON_UPDATE_COMMAND_UI(kBarApply, OnUpdateApply)
END_MESSAGE_MAP()

class Target : public RecordingWnd {
protected:
    // The same CCmdUI call suits different controls: here it checks a box, below it sets the text
    // of a static control.
    void OnUpdateLoop(CCmdUI* ui) { ui->SetCheck(1); }
    void OnUpdateCaption(CCmdUI* ui) { ui->SetText(L"3 clips"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Target, RecordingWnd)
ON_UPDATE_COMMAND_UI(kTargetLoop, OnUpdateLoop)
ON_UPDATE_COMMAND_UI(kCaption, OnUpdateCaption)
END_MESSAGE_MAP()

} // namespace

TEST_F(WindowTest, UpdateDialogControlsAsksTheBarThenTheTargetForEachControl) {
    Target target;
    ASSERT_TRUE(target.CreatePopup(RECT{100, 100, 400, 300}));
    Bar bar;
    ASSERT_TRUE(bar.Create(nullptr, L"bar", WS_VISIBLE, RECT{0, 0, 300, 200}, &target, 30));
    CButton apply, loop, orphan, option;
    CStatic caption;
    ASSERT_TRUE(apply.Create(L"Apply", WS_CHILD | WS_VISIBLE, RECT{0, 0, 60, 20}, &bar, kBarApply));
    // A plain BS_CHECKBOX does not change its own mark, so the check can come only from the
    // target's handler.
    ASSERT_TRUE(loop.Create(L"Loop", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, RECT{0, 30, 60, 50}, &bar,
                            kTargetLoop));
    ASSERT_TRUE(caption.Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 60, 60, 80}, &bar, kCaption));
    ASSERT_TRUE(
        orphan.Create(L"Orphan", WS_CHILD | WS_VISIBLE, RECT{0, 90, 60, 110}, &bar, kOrphan));
    ASSERT_TRUE(option.Create(L"Option", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX,
                              RECT{0, 120, 60, 140}, &bar, kOption));

    // TRUE asks for controls without a handler to be disabled. The push button is, but the
    // automatic check box is spared, since it works without a command handler.
    bar.UpdateDialogControls(&target, TRUE);
    EXPECT_FALSE(apply.IsWindowEnabled());
    EXPECT_EQ(loop.GetCheck(), BST_CHECKED);
    CString text;
    caption.GetWindowText(text);
    EXPECT_EQ(text, CString(L"3 clips"));
    EXPECT_FALSE(orphan.IsWindowEnabled());
    EXPECT_TRUE(option.IsWindowEnabled());

    // Without disableIfNoHandler the orphan is left as it is.
    orphan.EnableWindow(TRUE);
    bar.UpdateDialogControls(&target, FALSE);
    EXPECT_TRUE(orphan.IsWindowEnabled());
}

namespace {

// A bar that brings its controls up to date from its frame, as option panes do.
class PaneBar : public CControlBar {
public:
    // Records which frame was passed in and how often, so the test can tell one update from
    // several.
    CFrameWnd* askedWith = nullptr;
    int asked = 0;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override {
        askedWith = target;
        ++asked;
        UpdateDialogControls(target, disableIfNoHandler);
    }
    CSize CalcFixedLayout(BOOL, BOOL) override { return CSize(304, 125); }
};

} // namespace

TEST_F(WindowTest, AControlBarUpdatesItsControlsWhenTheIdleUpdateComes) {
    // Created with new and never deleted here: a frame window frees itself when its window is
    // destroyed.
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, L"frame", WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400}));
    PaneBar bar;
    ASSERT_TRUE(bar.Create(nullptr, L"bar", WS_VISIBLE, RECT{0, 0, 300, 100}, frame, 40));
    bar.SetBarStyle(CBRS_BORDER_3D | CBRS_BORDER_RIGHT);
    // The two style bits are 0x1000 and 0x0400.
    EXPECT_EQ(bar.GetBarStyle(), 0x1400u);
    CButton orphan;
    ASSERT_TRUE(orphan.Create(L"Orphan", WS_CHILD | WS_VISIBLE, RECT{0, 0, 60, 20}, &bar, 41));
    // The message's first parameter is passed on as disableIfNoHandler, so TRUE is what disables
    // the orphan button. SendMessage returns after the handling, so the results can be read at
    // once.
    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_EQ(bar.asked, 1);
    EXPECT_EQ(bar.askedWith, frame);
    EXPECT_FALSE(orphan.IsWindowEnabled());
    EXPECT_EQ(bar.CalcFixedLayout(FALSE, TRUE), CSize(304, 125));
    // Windows go from the inside out: the button and the bar are local objects and are taken down
    // before the frame that holds them.
    orphan.DestroyWindow();
    bar.DestroyWindow();
    frame->DestroyWindow();
}

namespace {

constexpr UINT kHandled = 51;    // the frame runs it
constexpr UINT kUpdated = 52;    // only an update-UI handler, which enables it
constexpr UINT kIdle = 53;       // nobody answers for it
constexpr UINT kNested = 54;     // nobody answers for it, in a sub-menu
constexpr UINT kSystem = 0xF060; // the window manager's close

class AutoFrame : public CFrameWnd {
protected:
    // Empty on purpose: an entry in the message map is enough to count as an answer, and the
    // command is never sent.
    void OnHandled() {}
    void OnUpdateUpdated(CCmdUI* ui) { ui->Enable(TRUE); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(AutoFrame, CFrameWnd)
ON_COMMAND(kHandled, OnHandled)
ON_UPDATE_COMMAND_UI(kUpdated, OnUpdateUpdated)
END_MESSAGE_MAP()

bool Grayed(CMenu& menu, UINT id) {
    // The state combines several flags, so the grayed bit is tested by itself.
    return (menu.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

} // namespace

TEST_F(WindowTest, AFrameGraysTheMenuItemsNobodyAnswersFor) {
    auto* frame = new AutoFrame;
    ASSERT_TRUE(frame->Create(nullptr, L"frame", WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400}));
    CMenu menu, sub;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(sub.CreatePopupMenu());
    for (UINT id : {kHandled, kUpdated, kIdle, kSystem})
        menu.AppendMenu(MF_STRING, id, L"item");
    sub.AppendMenu(MF_STRING, kNested, L"nested");
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.GetSafeHmenu()), L"more");

    // The message names only the outer menu, yet the nested item is expected to be grayed too, so
    // the update has to reach into sub-menus.
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.GetSafeHmenu()), 0);
    EXPECT_FALSE(Grayed(menu, kHandled));
    EXPECT_FALSE(Grayed(menu, kUpdated));
    EXPECT_TRUE(Grayed(menu, kIdle));
    EXPECT_TRUE(Grayed(sub, kNested));
    // Nobody answers for this id either, but system commands are left out of the graying.
    EXPECT_FALSE(Grayed(menu, kSystem));

    // Switched off, the items are left as they are, as plain windows leave them.
    menu.EnableMenuItem(kIdle, MF_BYCOMMAND | MF_ENABLED);
    // The first pass grayed this item, so it was enabled again above; otherwise its old state
    // would hide whether the switch works.
    frame->m_bAutoMenuEnable = FALSE;
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.GetSafeHmenu()), 0);
    EXPECT_FALSE(Grayed(menu, kIdle));
    // Appending the sub-menu handed its handle to the outer menu, which destroys it along with
    // itself. Without Detach the sub object would destroy the same handle as well.
    sub.Detach();
    frame->DestroyWindow();
}
