/*
 * Runs dialogs made from a test template, modal and modeless, and drives them with simulated keys.
 * DoModal blocks until the dialog ends, so a test that needs input queues a script with Answer
 * first; the script runs while the dialog is up and stores what it sees in locals that are checked
 * afterwards. SettingsDialog links the controls to its members through data exchange and logs the
 * clicks it receives, so a test can compare both the values and the order of commands.
 */
#include "platform/mfc/Dialog.h"

#include "platform/mfc/ModalAnswers.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/mfc/TestResources.h"

#include <functional>

using namespace rf::mfc;

namespace {

constexpr UINT kSettings = 61100;
constexpr int kName = 1001;
constexpr int kLoop = 1002;
constexpr int kColour = 1003;
constexpr int kApply = 1005;

class SettingsDialog : public CDialog {
public:
    explicit SettingsDialog(CWnd* parent = nullptr) : CDialog(kSettings, parent) {}

    CString name = L"clip 1";
    int loop = BST_CHECKED;
    // Nonzero makes OnInitDialog end the dialog with this code; zero lets it run normally.
    int endInInit = 0;
    std::vector<int> commands;

    BOOL OnInitDialog() override {
        // The base call comes first because it fills the controls from the members through
        // DoDataExchange.
        CDialog::OnInitDialog();
        if (endInInit)
            EndDialog(endInInit);
        // TRUE leaves the focus to the dialog, which gives it to the first control; the typing
        // tests rely on that.
        return TRUE;
    }
    // Serves both directions: dx decides whether the members go to the controls or come back from
    // them.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, kName, name);
        DDX_Check(dx, kLoop, loop);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // The high word holds the notification code, so an edit's change notices are left out.
        // Enter and Escape arrive as IDOK and IDCANCEL with the same code as a click and are
        // logged too.
        if (HIWORD(wParam) == BN_CLICKED)
            commands.push_back(LOWORD(wParam));
        // Passed on after logging, since the base is what ends the dialog on IDOK and IDCANCEL.
        return CDialog::OnCommand(wParam, lParam);
    }
};

int FocusId() {
    CWnd* focus = CWnd::GetFocus();
    return focus ? focus->GetDlgCtrlID() : 0;
}

void Type(const wchar_t* text) {
    for (const wchar_t* c = text; *c; ++c) {
        const wchar_t one[2] = {*c, 0};
        // The key code is the upper-case letter while the text keeps its case: 'i' is sent as key
        // 'I' with the text "i".
        test::PressKey(static_cast<UINT>(std::towupper(*c)), one);
        test::ReleaseKey(static_cast<UINT>(std::towupper(*c)));
    }
}

void Press(UINT key, const wchar_t* text = nullptr) {
    test::PressKey(key, text);
    test::ReleaseKey(key);
}

// The script, then an end to the dialog if the script failed to end it, so no test can hang.
void Answer(CDialog& dialog, std::function<void(HWND)> script) {
    // The script is captured by value because Answer returns before it runs; the dialog is
    // captured by reference and must outlive its DoModal call.
    test::AnswerNextDialog([&dialog, script](HWND hwnd) {
        script(hwnd);
        if (IsWindow(hwnd) && dialog.ContinueModal()) {
            ADD_FAILURE() << "the dialog was still running";
            dialog.EndDialog(-2);
        }
    });
}

class DialogTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        LoadTestResources();
        // Starts with no answer left over from an earlier test, which could otherwise reach this
        // test's dialog.
        test::ClearAnswers();
    }
};

} // namespace

TEST_F(DialogTest, AModalDialogFromItsTemplateReturnsTheCodeOfTheScriptedAnswer) {
    SettingsDialog dialog;
    CString caption;
    CString shownName;
    // Neither checked nor unchecked, so a script that did not run cannot pass for one that read
    // the box.
    int shownLoop = -1;
    Answer(dialog, [&](HWND hwnd) {
        CWnd* wnd = CWnd::FromHandle(hwnd);
        wnd->GetWindowText(caption);
        wnd->GetDlgItem(kName)->GetWindowText(shownName);
        shownLoop = static_cast<int>(wnd->GetDlgItem(kLoop)->SendMessage(BM_GETCHECK));
        dialog.EndDialog(IDYES);
    });
    EXPECT_EQ(dialog.DoModal(), IDYES);
    EXPECT_EQ(caption, L"Settings");
    EXPECT_EQ(shownName, L"clip 1");
    EXPECT_EQ(shownLoop, BST_CHECKED);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonAndTheControlsReachTheMembers) {
    SettingsDialog dialog;
    Answer(dialog, [&](HWND) {
        // The first control has the focus with its text selected, so typing replaces it.
        EXPECT_EQ(FocusId(), kName);
        Type(L"intro");
        // Tab moves from the name to the check box, and Space turns it from checked to unchecked,
        // logging kLoop. A check box does not take Enter for itself, so Enter goes to the default
        // button and logs IDOK.
        Press(VK_TAB, L"\t");
        Press(VK_SPACE, L" ");
        Press(VK_RETURN, L"\r");
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.name, L"intro");
    EXPECT_EQ(dialog.loop, BST_UNCHECKED);
    EXPECT_EQ(dialog.commands, (std::vector<int>{kLoop, IDOK}));
}

TEST_F(DialogTest, EscapeCancelsAndLeavesTheMembersAlone) {
    SettingsDialog dialog;
    Answer(dialog, [&](HWND) {
        Type(L"changed");
        Press(VK_ESCAPE, L"\x1b");
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The edit held "changed" by then, but cancelling skips the exchange back into the member.
    EXPECT_EQ(dialog.name, L"clip 1");
    EXPECT_EQ(dialog.commands, (std::vector<int>{IDCANCEL}));
}

TEST_F(DialogTest, EnterOnAFocusedPushButtonPressesThatButtonInstead) {
    SettingsDialog dialog;
    Answer(dialog, [&](HWND hwnd) {
        CWnd::FromHandle(hwnd)->GetDlgItem(kApply)->SetFocus();
        Press(VK_RETURN, L"\r");
        // kApply does not close the dialog, so the script has to. The log holding kApply alone
        // shows that the default button was not pressed as well.
        dialog.EndDialog(IDCLOSE);
    });
    EXPECT_EQ(dialog.DoModal(), IDCLOSE);
    EXPECT_EQ(dialog.commands, (std::vector<int>{kApply}));
}

TEST_F(DialogTest, TabWalksTheTabStopsInTemplateOrderSkippingDisabledOnesAndWraps) {
    SettingsDialog dialog;
    std::vector<int> forward;
    std::vector<int> backward;
    Answer(dialog, [&](HWND) {
        forward.push_back(FocusId());
        // There are six stops, so the sixth Tab lands on the first one again.
        for (int i = 0; i < 6; ++i) {
            Press(VK_TAB, L"\t");
            forward.push_back(FocusId());
        }
        // Shift stays down for both Tabs. From kName the first one wraps back to IDCANCEL and the
        // second reaches IDOK.
        test::PressKey(VK_SHIFT);
        for (int i = 0; i < 2; ++i) {
            Press(VK_TAB, L"\t");
            backward.push_back(FocusId());
        }
        test::ReleaseKey(VK_SHIFT);
        dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
    EXPECT_EQ(forward, (std::vector<int>{kName, kLoop, kColour, kApply, IDOK, IDCANCEL, kName}));
    EXPECT_EQ(backward, (std::vector<int>{IDCANCEL, IDOK}));
}

TEST_F(DialogTest, EndDialogDuringInitialisationReturnsWithoutWaiting) {
    SettingsDialog dialog;
    // No answer is queued here, so a DoModal that started waiting would have nothing to end it.
    dialog.endInInit = 42;
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(DialogTest, TheOwnerIsDisabledWhileTheDialogRunsAndEnabledAfter) {
    RecordingWnd owner;
    ASSERT_TRUE(owner.CreatePopup(RECT{50, 50, 400, 300}));
    SettingsDialog dialog(&owner);
    // Starts as TRUE, so the check below also fails if the script does not run.
    BOOL enabledDuring = TRUE;
    Answer(dialog, [&](HWND) {
        enabledDuring = owner.IsWindowEnabled();
        dialog.EndDialog(IDOK);
    });
    dialog.DoModal();
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(DialogTest, AMissingTemplateFailsInsteadOfShowingNothing) {
    CDialog dialog(60999);
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_FALSE(dialog.Create(60999));
}

TEST_F(DialogTest, AModelessDialogHandlesItsKeysAndOnlyHidesOnCancel) {
    SettingsDialog dialog;
    ASSERT_TRUE(dialog.Create(kSettings));
    dialog.ShowWindow(SW_SHOW);
    dialog.GetDlgItem(kName)->SetFocus();
    Press(VK_TAB, L"\t");
    EXPECT_EQ(FocusId(), kLoop);
    Press(VK_ESCAPE, L"\x1b");
    EXPECT_EQ(dialog.commands, (std::vector<int>{IDCANCEL}));
    EXPECT_TRUE(IsWindow(dialog.m_hWnd));
    // Cancel on a modeless dialog hides the window and leaves it alive, so the test has to destroy
    // it itself.
    EXPECT_FALSE(dialog.IsWindowVisible());
    dialog.DestroyWindow();
}

TEST_F(DialogTest, DialogUnitsFollowTheDialogFontsBaseUnits) {
    CDialog dialog;
    RECT rc{4, 8, 200, 120};
    // Horizontal units are quarters of the base width and vertical ones eighths of the base
    // height. With base units of 6 and 13, 200 * 6 / 4 = 300 and 120 * 13 / 8 = 195.
    dialog.MapDialogRect(&rc);
    EXPECT_EQ(rc.left, 6);
    EXPECT_EQ(rc.top, 13);
    EXPECT_EQ(rc.right, 300);
    EXPECT_EQ(rc.bottom, 195);
}

TEST_F(DialogTest, ACaptionedDialogsTemplateGivesItsClientArea) {
    SettingsDialog dialog;
    ASSERT_TRUE(dialog.Create(kSettings));
    CRect client, window;
    dialog.GetClientRect(&client);
    dialog.GetWindowRect(&window);
    // 200 x 120 dialog units are 300 x 195 pixels (as above); the caption comes on top.
    EXPECT_EQ(client.Width(), 300);
    EXPECT_EQ(client.Height(), 195);
    EXPECT_GT(window.Height(), client.Height());
    dialog.DestroyWindow();
}

TEST_F(DialogTest, AFailedValidationKeepsTheDialogOpen) {
    class NumberDialog : public CDialog {
    public:
        NumberDialog() : CDialog(kSettings) {}
        int value = 5;
        void DoDataExchange(CDataExchange* dx) override {
            DDX_Text(dx, kName, value);
            // Has to follow the DDX call for the same control, because it checks the value just
            // read from there.
            DDV_MinMaxInt(dx, value, 1, 10);
        }
    } dialog;
    std::vector<bool> stillOpen;
    Answer(dialog, [&](HWND hwnd) {
        // 12 converts but lies above 10, and x is no number, so both keep the dialog open; 7
        // passes and ends it.
        for (const wchar_t* text : {L"12", L"x", L"7"}) {
            CWnd::FromHandle(hwnd)->GetDlgItem(kName)->SetWindowText(text);
            Press(VK_RETURN, L"\r");
            stillOpen.push_back(dialog.IsWindowVisible() && dialog.ContinueModal());
        }
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(stillOpen, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(dialog.value, 7);
}

namespace {

// A dialog that uses WM_USER + 1 and + 2 as its own messages, as many do.
class PrivateMessageDialog : public SettingsDialog {
public:
    std::vector<UINT> received;

protected:
    LRESULT OnFirst(WPARAM, LPARAM) {
        received.push_back(WM_USER + 1);
        // A value the default handling would not give, so the sender can tell that this handler
        // answered.
        return 7;
    }
    LRESULT OnSecond(WPARAM, LPARAM) {
        received.push_back(WM_USER + 2);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PrivateMessageDialog, SettingsDialog)
ON_MESSAGE(WM_USER + 1, OnFirst)
ON_MESSAGE(WM_USER + 2, OnSecond)
END_MESSAGE_MAP()

} // namespace

TEST_F(DialogTest, TheDialogsOwnHandlersOfTheDefaultButtonMessagesComeFirst) {
    PrivateMessageDialog dialog;
    ASSERT_TRUE(dialog.Create(kSettings));
    // WM_USER + 1 has the same number as DM_SETDEFID. If the dialog's default handling saw it
    // first, kApply would become the default button and the check on IDOK below would fail.
    EXPECT_EQ(dialog.SendMessage(WM_USER + 1, kApply, 0), 7);
    dialog.PostMessage(WM_USER + 2, 0, 0);
    test::PumpMessages();
    EXPECT_EQ(dialog.received, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    // The id is in the low word; the high word carries a flag that says a default button exists.
    EXPECT_EQ(dialog.GetDefID() & 0xFFFF, static_cast<DWORD>(IDOK)) << "not taken as DM_SETDEFID";

    // The counterpart: without a handler of its own, the dialog takes the same message as
    // DM_SETDEFID and changes its default button.
    SettingsDialog plain;
    ASSERT_TRUE(plain.Create(kSettings));
    plain.SendMessage(DM_SETDEFID, kApply, 0);
    EXPECT_EQ(plain.GetDefID() & 0xFFFF, static_cast<DWORD>(kApply));
    plain.DestroyWindow();
    dialog.DestroyWindow();
}
