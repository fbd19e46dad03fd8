/*
 * Checks how commands, notifications and update-UI requests find their handlers through message
 * maps. A top-level frame and a pane created as its child each append the ids of the commands they
 * run to a vector, so a test can send a message to the pane and then see which window handled it.
 * Popup menus and the modal dialog are answered by callbacks, which have to be queued before the
 * call that shows the menu or dialog. The last test drives a dialog whose own map entries come
 * ahead of those of its base class.
 */
#include "platform/mfc/CmdUI.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/RangeControls.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/mfc/TestResources.h"

#include <vector>

using namespace rf::mfc;

namespace {

constexpr UINT kOpen = 100;
constexpr UINT kRoutedCut = 101;
constexpr UINT kFit = 102;
constexpr UINT kFrameOnly = 103;
// The range includes both ends, so 34003 to 34010 covers eight ids, and 34002 and 34011 are the
// nearest ids outside it.
constexpr UINT kFirstType = 34003;
constexpr UINT kLastType = 34010;
constexpr UINT kButton = 1001;
constexpr UINT kRoutedSpin = 1002;

// A frame-like top-level window with a few handlers of its own.
class FrameWnd : public RecordingWnd {
public:
    std::vector<UINT> ran;
    // Read whenever the state of kFrameOnly is asked for. While it is true the command must not
    // run, even though the map has an ON_COMMAND entry for it.
    bool disableFrameOnly = false;

protected:
    void OnFrameOnly() { ran.push_back(kFrameOnly); }
    void OnOpen() { ran.push_back(kOpen); }
    void OnUpdateFrameOnly(CCmdUI* ui) { ui->Enable(!disableFrameOnly); }
    DECLARE_MESSAGE_MAP()
};

// kOpen is in the pane's map as well. If the pane failed to stop that command, it would show up in
// this window's vector.
BEGIN_MESSAGE_MAP(FrameWnd, RecordingWnd)
ON_COMMAND(kFrameOnly, OnFrameOnly)
ON_COMMAND(kOpen, OnOpen)
ON_UPDATE_COMMAND_UI(kFrameOnly, OnUpdateFrameOnly)
END_MESSAGE_MAP()

// A pane: commands, a range, update-UI handlers and a notification.
class PaneWnd : public RecordingWnd {
public:
    std::vector<UINT> ran;
    bool canCut = false;
    bool fitted = true;
    int spinDelta = 0;

    BOOL CreateChild(CWnd* parent) {
        return Create(nullptr, L"pane", WS_VISIBLE, RECT{0, 0, 100, 100}, parent, 7);
    }

protected:
    void OnOpen() { ran.push_back(kOpen); }
    void OnButton() { ran.push_back(kButton); }
    void OnAddType(UINT id) { ran.push_back(id); }
    void OnUpdateCut(CCmdUI* ui) { ui->Enable(canCut); }
    void OnUpdateFit(CCmdUI* ui) { ui->SetCheck(fitted ? 1 : 0); }
    // One handler serves the whole range, so m_nID is what tells the items apart: 34003 becomes
    // "First" and 34004 becomes "Other".
    void OnUpdateType(CCmdUI* ui) { ui->SetText(ui->m_nID == kFirstType ? L"First" : L"Other"); }
    // NMHDR is the first member of NMUPDOWN, so the header pointer can be cast back to the full
    // structure. The value stored through result is what the sender of WM_NOTIFY gets back.
    void OnSpin(NMHDR* header, LRESULT* result) {
        spinDelta = reinterpret_cast<NMUPDOWN*>(header)->iDelta;
        *result = 1;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PaneWnd, RecordingWnd)
ON_COMMAND(kOpen, OnOpen)
ON_BN_CLICKED(kButton, OnButton)
ON_COMMAND_RANGE(kFirstType, kLastType, OnAddType)
ON_UPDATE_COMMAND_UI(kRoutedCut, OnUpdateCut)
ON_UPDATE_COMMAND_UI(kFit, OnUpdateFit)
ON_UPDATE_COMMAND_UI_RANGE(kFirstType, kLastType, OnUpdateType)
ON_NOTIFY(UDN_DELTAPOS, kRoutedSpin, OnSpin)
END_MESSAGE_MAP()

constexpr UINT kRoutedSettings = 61100;
constexpr UINT kRoutedApply = 1005;

// A dialog whose own entries come before the dialog's OK and Cancel.
class ApplyDialog : public CDialog {
public:
    ApplyDialog() : CDialog(kRoutedSettings) {}
    int applied = 0;
    int cancels = 0;

protected:
    void OnApply() { ++applied; }
    void OnCancelPressed() { ++cancels; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ApplyDialog, CDialog)
ON_BN_CLICKED(kRoutedApply, OnApply)
ON_COMMAND(IDCANCEL, OnCancelPressed)
END_MESSAGE_MAP()

class CommandRoutingTest : public WindowTest {
protected:
    void SetUp() override {
        // The base set-up runs first, then answers left over from an earlier test are dropped so
        // that they cannot answer this one's menus or dialogs. The frame has to exist before the
        // pane can be created as its child.
        WindowTest::SetUp();
        test::ClearAnswers();
        ASSERT_TRUE(frame.CreatePopup(RECT{0, 0, 300, 200}));
        ASSERT_TRUE(pane.CreateChild(&frame));
    }
    // Members are destroyed in reverse order, so the pane goes before the frame that is its
    // parent. Keep this order of declaration.
    FrameWnd frame;
    PaneWnd pane;
};

CString ItemText(HMENU menu, int pos) {
    CString text;
    // Looks the item up by position, counted from 0, so a separator takes up a position too.
    CMenu::FromHandle(menu)->GetMenuString(static_cast<UINT>(pos), text, MF_BYPOSITION);
    return text;
}

} // namespace

TEST_F(CommandRoutingTest, AMenuCommandAndAButtonClickReachTheirOnCommandHandlers) {
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, kOpen, L"Open");
    // The callback stands in for the user and returns the id of the item picked. The command
    // itself is posted, so messages are pumped before the pane's vector is read.
    test::AnswerNextPopupMenu([](HMENU) { return kOpen; });
    EXPECT_TRUE(menu.TrackPopupMenu(TPM_LEFTBUTTON, 10, 10, &pane));
    test::PumpMessages();
    CWnd button;
    ASSERT_TRUE(button.Create(nullptr, L"b", WS_VISIBLE, RECT{0, 0, 10, 10}, &pane, kButton));
    // The low word of wParam carries the control id and the high word the notification code, while
    // lParam carries the control's handle.
    pane.SendMessage(WM_COMMAND, MAKEWPARAM(kButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button.GetSafeHwnd()));
    // Another notification code of the same control is not a click.
    pane.SendMessage(WM_COMMAND, MAKEWPARAM(kButton, EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(button.GetSafeHwnd()));
    EXPECT_EQ(pane.ran, (std::vector<UINT>{kOpen, kButton}));
    EXPECT_TRUE(frame.ran.empty());
}

TEST_F(CommandRoutingTest, ARangeHandlerGetsTheIdOfTheCommand) {
    struct Case {
        UINT id;
        bool inRange;
    };
    // Tries both ends, one id in the middle and the nearest neighbour on each side: 34003, 34007
    // and 34010 must run, 34002 and 34011 must not.
    for (const Case& c : {Case{kFirstType, true}, Case{kFirstType + 4, true}, Case{kLastType, true},
                          Case{kFirstType - 1, false}, Case{kLastType + 1, false}}) {
        SCOPED_TRACE(c.id);
        pane.ran.clear();
        pane.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.id), 0), 0);
        EXPECT_EQ(pane.ran, c.inRange ? std::vector<UINT>{c.id} : std::vector<UINT>{});
    }
}

TEST_F(CommandRoutingTest, UpdateUiSetsThePopUpsItemsBeforeItShows) {
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, kRoutedCut, L"Cut");
    // The pane can run kOpen but has no update-UI entry for it, so the grey state set here must
    // survive the update.
    menu.AppendMenu(MF_STRING | MF_GRAYED, kOpen, L"Open");
    menu.AppendMenu(MF_SEPARATOR);
    CMenu sub;
    ASSERT_TRUE(sub.CreatePopupMenu());
    sub.AppendMenu(MF_STRING, kFit, L"Fit");
    sub.AppendMenu(MF_STRING, kFirstType, L"t0");
    sub.AppendMenu(MF_STRING, kFirstType + 1, L"t1");
    // Detach gives up ownership of the submenu's handle, because the parent menu destroys its
    // submenus along with itself. Without it, sub would destroy the same menu again.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), L"More");

    struct Seen {
        UINT cut, open, fit;
        CString first, second;
    } seen{};
    test::AnswerNextPopupMenu([&](HMENU shown) {
        // Positions count the separator: Cut is 0, Open 1, the separator 2 and the submenu 3.
        const HMENU more = GetSubMenu(shown, 3);
        seen = {GetMenuState(shown, kRoutedCut, MF_BYCOMMAND),
                GetMenuState(shown, kOpen, MF_BYCOMMAND), GetMenuState(more, kFit, MF_BYCOMMAND),
                ItemText(more, 1), ItemText(more, 2)};
        // Picks Cut on purpose while canCut is false, so the call must report failure and no
        // command may reach the pane.
        return kRoutedCut;
    });
    EXPECT_FALSE(menu.TrackPopupMenu(TPM_LEFTBUTTON, 10, 10, &pane));
    test::PumpMessages();
    EXPECT_EQ(seen.cut, MF_GRAYED);
    // Items without an update-UI handler keep the state they had.
    EXPECT_EQ(seen.open, MF_GRAYED);
    EXPECT_EQ(seen.fit, MF_CHECKED);
    EXPECT_EQ(seen.first, L"First");
    EXPECT_EQ(seen.second, L"Other");
    // The disabled item could not be picked.
    EXPECT_TRUE(pane.ran.empty());

    pane.canCut = true;
    pane.fitted = false;
    test::AnswerNextPopupMenu([&](HMENU shown) {
        seen.cut = GetMenuState(shown, kRoutedCut, MF_BYCOMMAND);
        seen.fit = GetMenuState(GetSubMenu(shown, 3), kFit, MF_BYCOMMAND);
        // Zero means that nothing was picked; this second showing only reads the item states after
        // both flags were flipped.
        return 0u;
    });
    menu.TrackPopupMenu(TPM_LEFTBUTTON, 10, 10, &pane);
    // MF_ENABLED and MF_UNCHECKED are both 0, so these two checks demand that no state bit at all
    // is left from the first showing.
    EXPECT_EQ(seen.cut, MF_ENABLED);
    EXPECT_EQ(seen.fit, MF_UNCHECKED);
}

TEST_F(CommandRoutingTest, AChildsUnhandledMenuCommandPassesToItsFrame) {
    struct Case {
        const char* what;
        UINT id;
        // Goes out as lParam. Zero marks a menu command, and a window handle marks a notification
        // from a control.
        LPARAM fromControl;
        bool disabled;
        std::vector<UINT> pane;
        std::vector<UINT> frame;
    };
    const LPARAM control = reinterpret_cast<LPARAM>(pane.GetSafeHwnd());
    // The last three rows send the same id, 103, and differ only in the disabled flag and in
    // lParam, so those two alone decide whether the frame runs it.
    const std::vector<Case> cases = {
        {"the pane's own command stays with the pane", kOpen, 0, false, {kOpen}, {}},
        {"a command the pane lacks reaches the frame", kFrameOnly, 0, false, {}, {kFrameOnly}},
        {"a command disabled by update-UI runs nowhere", kFrameOnly, 0, true, {}, {}},
        {"a control's notification is not passed up", kFrameOnly, control, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane.ran.clear();
        frame.ran.clear();
        frame.disableFrameOnly = c.disabled;
        pane.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.id), 0), c.fromControl);
        EXPECT_EQ(pane.ran, c.pane);
        EXPECT_EQ(frame.ran, c.frame);
    }
    // A top-level window passes nothing on.
    RecordingWnd other;
    ASSERT_TRUE(other.CreatePopup(RECT{0, 0, 50, 50}));
    frame.ran.clear();
    other.SendMessage(WM_COMMAND, MAKEWPARAM(kFrameOnly, 0), 0);
    EXPECT_TRUE(frame.ran.empty());
}

TEST_F(CommandRoutingTest, ANotificationReachesItsHandlerWhichGivesTheAnswer) {
    NMUPDOWN nm{};
    nm.hdr.idFrom = kRoutedSpin;
    nm.hdr.code = UDN_DELTAPOS;
    nm.iDelta = -1;
    // The 1 is the value OnSpin stored through its result pointer. The second send uses id 1003,
    // which has no entry, so it returns 0 and spinDelta stays at -1 instead of becoming 5.
    EXPECT_EQ(pane.SendMessage(WM_NOTIFY, kRoutedSpin, reinterpret_cast<LPARAM>(&nm)), 1);
    EXPECT_EQ(pane.spinDelta, -1);
    nm.hdr.idFrom = kRoutedSpin + 1;
    nm.iDelta = 5;
    EXPECT_EQ(pane.SendMessage(WM_NOTIFY, kRoutedSpin + 1, reinterpret_cast<LPARAM>(&nm)), 0);
    EXPECT_EQ(pane.spinDelta, -1);
}

TEST_F(CommandRoutingTest, ADialogsEntriesRunBeforeItsOkAndCancel) {
    LoadTestResources();
    ApplyDialog dialog;
    // The callback runs while DoModal is still in progress, so the dialog's controls exist and can
    // be clicked from here.
    test::AnswerNextDialog([&](HWND hwnd) {
        const auto click = [&](UINT id) {
            CWnd* button = dialog.GetDlgItem(static_cast<int>(id));
            // A failed ASSERT only leaves this lambda, not the whole callback, so the later clicks
            // are still tried.
            ASSERT_NE(button, nullptr);
            ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                          reinterpret_cast<LPARAM>(button->GetSafeHwnd()));
        };
        click(kRoutedApply);
        // BN_CLICKED is 0, the same code a menu command carries, so the ON_COMMAND entry for
        // IDCANCEL catches this button click as well.
        click(IDCANCEL);
        // The dialog's own Cancel was replaced, so it is still running.
        EXPECT_TRUE(dialog.ContinueModal());
        click(IDOK);
        // Reached with the dialog still running only if OK did not end it. Ending it with -2 then
        // makes the check on DoModal's result fail instead of leaving the test stuck in the modal
        // loop.
        if (dialog.ContinueModal())
            dialog.EndDialog(-2);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.applied, 1);
    EXPECT_EQ(dialog.cancels, 1);
}
