/*
 * Runs modal dialogs from templates built in memory and checks what the dialog procedure receives
 * and what the modal call returns. That call blocks until the dialog ends, so a test queues an
 * answer first; the answer then gets the dialog's handle and clicks or ends it. RecordingProc
 * notes what it sees at start-up in a global record, which SetUp empties. TearDown drops unused
 * answers, so none is left to meet a later test's dialog.
 */
#include "platform/mfc/DialogIndirect.h"

#include "platform/mfc/Dialog.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/WinControls.h"
#include "platform/win/TextConversion.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/TestResources.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using rf::mfc::DialogItemTemplate;
using rf::mfc::DialogTemplate;

namespace {

constexpr int kGoId = 1005;

DialogTemplate MakeTemplate(const std::wstring& caption, const std::wstring& buttonText) {
    DialogTemplate t;
    t.caption = caption;
    // DS_SETFONT is the flag that makes the font name and point size below count. Positions and
    // sizes are in dialog units, which scale with that font, and not in pixels.
    t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
    t.fontName = L"DejaVu Sans";
    t.pointSize = 9;
    t.cx = 160;
    t.cy = 60;
    DialogItemTemplate go;
    go.id = kGoId;
    go.className = L"BUTTON";
    go.text = buttonText;
    go.style = WS_VISIBLE | WS_TABSTOP;
    go.x = 10;
    go.y = 40;
    go.cx = 50;
    go.cy = 14;
    t.items.push_back(go);
    return t;
}

HINSTANCE Module() {
    // The address of a static gives a handle that is not null and stays the same from call to
    // call.
    static int marker = 0;
    return reinterpret_cast<HINSTANCE>(&marker);
}

struct DialogSeen {
    // The three lists grow together, so the same index in each refers to the same dialog.
    std::vector<LPARAM> initParameters;
    std::vector<std::wstring> captions;
    std::vector<std::wstring> buttonTexts;
};
DialogSeen g_dialogSeen;

// A null window gives an empty string, so a missing button shows up as a failed comparison and not
// as a crash.
std::wstring WindowTextOf(CWnd* wnd) {
    CString text;
    if (wnd)
        wnd->GetWindowText(text);
    return text.str();
}

// Ends the dialog with the go button's id times ten; everything else is left to the default.
INT_PTR RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandle(dialog);
    if (message == WM_INITDIALOG) {
        g_dialogSeen.initParameters.push_back(lParam);
        g_dialogSeen.captions.push_back(WindowTextOf(wnd));
        g_dialogSeen.buttonTexts.push_back(WindowTextOf(wnd->GetDlgItem(kGoId)));
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == kGoId) {
        // The result 10050 cannot be mistaken for a plain command id such as IDOK.
        EndDialog(dialog, kGoId * 10);
        return TRUE;
    }
    return FALSE;
}

// Works even when the dialog has no control with that id; the message then carries a null handle.
// SendMessage returns after the message is handled, so a caller can check the effect at once.
void Click(HWND dialog, int id) {
    CWnd* wnd = CWnd::FromHandle(dialog);
    CWnd* button = wnd->GetDlgItem(id);
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
}

class DialogIndirectTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        g_dialogSeen = {};
    }
    void TearDown() override {
        rf::mfc::test::ClearAnswers();
        WindowTest::TearDown();
    }
};

} // namespace

TEST_F(DialogIndirectTest, TemplateTextsReachTheDialogUnchanged) {
    const std::wstring tricky[] = {L"Say \"hi\"", L"back\\slash", L"two\nlines\tand tab",
                                   L"Ünïcødé — ok", L"# not a comment | nor a style"};
    for (const std::wstring& text : tricky) {
        SCOPED_TRACE(WideToUtf8(text));
        // Emptied for each text, since the checks below expect one dialog and look at index 0.
        g_dialogSeen = {};
        const DialogTemplate t = MakeTemplate(text, text);
        rf::mfc::test::AnswerNextDialog([](HWND dialog) { Click(dialog, kGoId); });
        EXPECT_EQ(DialogBoxIndirectParam(Module(), &t, nullptr, RecordingProc, 7), kGoId * 10);
        ASSERT_EQ(g_dialogSeen.captions.size(), 1u);
        EXPECT_EQ(g_dialogSeen.captions[0], text);
        EXPECT_EQ(g_dialogSeen.buttonTexts[0], text);
        EXPECT_EQ(g_dialogSeen.initParameters[0], 7);
    }
}

TEST_F(DialogIndirectTest, OkAndCancelAreTheProceduresToHandle) {
    const DialogTemplate t = MakeTemplate(L"Render", L"Go");
    rf::mfc::test::AnswerNextDialog([](HWND dialog) {
        // The template has neither button and RecordingProc returns FALSE for both ids, so this
        // shows that the default handling does not close the dialog.
        Click(dialog, IDOK);
        Click(dialog, IDCANCEL);
        // Still running: only the procedure ends it.
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_TRUE(EndDialog(dialog, 3));
    });
    EXPECT_EQ(DialogBoxIndirectParam(Module(), &t, nullptr, RecordingProc, 0), 3);
}

TEST_F(DialogIndirectTest, DialogsRunInsideEachOtherKeepTheirOwnTemplates) {
    const DialogTemplate outer = MakeTemplate(L"Outer", L"Go outer");
    const DialogTemplate inner = MakeTemplate(L"Inner", L"Go inner");
    INT_PTR innerResult = 0;
    rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
        // Queued while the outer answer is already running, so it goes to the inner dialog. That
        // one ends with 5 before the outer button is clicked, which shows that the outer dialog
        // outlives it.
        rf::mfc::test::AnswerNextDialog([](HWND d) { EndDialog(d, 5); });
        innerResult = DialogBoxIndirectParam(Module(), &inner, dialog, RecordingProc, 2);
        Click(dialog, kGoId);
    });
    EXPECT_EQ(DialogBoxIndirectParam(Module(), &outer, nullptr, RecordingProc, 1), kGoId * 10);
    EXPECT_EQ(innerResult, 5);
    EXPECT_EQ(g_dialogSeen.captions, (std::vector<std::wstring>{L"Outer", L"Inner"}));
    EXPECT_EQ(g_dialogSeen.buttonTexts, (std::vector<std::wstring>{L"Go outer", L"Go inner"}));
    EXPECT_EQ(g_dialogSeen.initParameters, (std::vector<LPARAM>{1, 2}));
}

TEST_F(DialogIndirectTest, MissingTemplatesAndWindowsThatAreNoDialogsFail) {
    // No answer is queued, because the call has to fail with -1 before any dialog opens.
    EXPECT_EQ(DialogBoxIndirectParam(Module(), nullptr, nullptr, RecordingProc, 0), -1);
    EXPECT_FALSE(EndDialog(nullptr, 1));

    LoadTestResources();
    EXPECT_NE(FindDialogTemplate(Module(), MAKEINTRESOURCE(61100)), nullptr);
    EXPECT_EQ(FindDialogTemplate(nullptr, MAKEINTRESOURCE(61100)), nullptr);
    // The text "61100" is a name and does not match the numeric id 61100. A null module or an
    // unknown number finds nothing either.
    EXPECT_EQ(FindDialogTemplate(Module(), L"61100"), nullptr);
    EXPECT_EQ(FindDialogTemplate(Module(), MAKEINTRESOURCE(61101)), nullptr);
}
