/*
 * Checks which font a dialog template ends up with, and how a dialog from a text resource runs
 * until it returns its end code. The font tests load a template into CDialogFontTemplate, change
 * it through SetFont or ApplyDialogFontRules and read it back; the default size depends on a
 * screen DPI override that ScreenDpi holds for one scope. The dialog tests queue an answer before
 * the show call, since that call returns only after the dialog has ended. The answer clicks
 * buttons, and RecordingProc notes the commands through g_seen in a Seen owned by the test.
 */
#include "imaging/DialogFontTemplate.h"

#include "imaging/ResourceDialog.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinControls.h"
#include "platform/mfc/Wnd.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using rf::mfc::DialogItemTemplate;
using rf::mfc::DialogTemplate;

namespace {

// Face and size are filled in even when the style lacks DS_SETFONT, so tests can show that they
// are ignored without the flag. The single button is there to show that a font change leaves the
// items alone.
DialogTemplate MakeTemplate(DWORD style, const wchar_t* face, int pointSize) {
    DialogTemplate t;
    t.id = 1;
    t.caption = L"Export";
    t.style = style;
    t.fontName = face;
    t.pointSize = pointSize;
    t.x = 0;
    t.y = 0;
    t.cx = 120;
    t.cy = 60;
    DialogItemTemplate ok;
    ok.id = IDOK;
    ok.className = L"BUTTON";
    ok.text = L"OK";
    ok.x = 10;
    ok.y = 40;
    ok.cx = 50;
    ok.cy = 14;
    t.items.push_back(ok);
    return t;
}

// Sets the DPI override for one scope and resets it to 0 at the end, also when a fatal check
// leaves the test early. Copying is barred because the copy's destructor would drop the override
// too soon. Scopes must not be nested: the inner one resets to 0, not to the outer value.
class ScreenDpi {
public:
    explicit ScreenDpi(int dpi) { SetScreenDpiOverride(dpi); }
    ~ScreenDpi() { SetScreenDpiOverride(0); }
    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;
};

} // namespace

TEST(DialogFontTemplate, SystemFontSizeFollowsTheDefaultGuiFontAtTheScreenDpi) {
    rf::mfc::test::EnsureApplication();
    // The default GUI font is 11 pixels high: 8.25 points at 96 DPI, 5.5 at 144 DPI.
    struct Case {
        int dpi;
        WORD expected;
    };
    // The size is 11 * 72 / DPI rounded to the nearest point: 5.5 becomes 6 at 144 DPI, where
    // cutting off would give 5, and 4.125 becomes 4 at 192 DPI.
    for (const Case c : {Case{96, 8}, Case{144, 6}, Case{192, 4}}) {
        SCOPED_TRACE(c.dpi);
        const ScreenDpi dpi(c.dpi);
        const SystemDialogFont font = GetSystemDialogFont();
        EXPECT_EQ(font.face, L"MS Shell Dlg");
        EXPECT_EQ(font.pointSize, c.expected);
    }
}

TEST(DialogFontTemplate, SetFontAddsTheFontFlagAndKeepsEverythingElse) {
    CDialogFontTemplate edited;
    // The style starts without DS_SETFONT, so the flag found later was added by SetFont.
    const DialogTemplate original = MakeTemplate(WS_POPUP | WS_CAPTION, L"MS Shell Dlg", 8);
    edited.SetTemplate(original);
    ASSERT_TRUE(edited.SetFont(L"Liberation Sans", 11));

    const DialogTemplate& t = edited.Template();
    EXPECT_EQ(t.style, WS_POPUP | WS_CAPTION | DS_SETFONT);
    EXPECT_EQ(t.fontName, L"Liberation Sans");
    EXPECT_EQ(t.pointSize, 11);
    EXPECT_EQ(t.caption, L"Export");
    ASSERT_EQ(t.items.size(), 1u);
    EXPECT_EQ(t.items[0].text, L"OK");
    EXPECT_EQ(t.items[0].y, 40);
    EXPECT_FALSE(edited.SetFont(nullptr, 8));
}

TEST(DialogFontTemplate, FontRulesPickTheFontADialogIsShownIn) {
    rf::mfc::test::EnsureApplication();
    // At 96 DPI the default size is 8, the same as the shell face rows ask for, so these rows
    // cannot tell a kept size from a replaced one. The test after this one uses 144 DPI for that.
    const ScreenDpi dpi(96);
    struct Case {
        const char* name;
        DWORD style;
        const wchar_t* face;
        int size;
        bool dbcs;
        const wchar_t* expectedFace;
        int expectedSize;
    };
    // The shell face is matched by its full name: "MS Shell Dlg 2" counts as another face and
    // keeps its size. Without DS_SETFONT the Courier 14 in the template has no effect.
    const Case cases[] = {
        {"no font takes the system font", WS_POPUP, L"Courier", 14, false, L"MS Shell Dlg", 8},
        {"no font on a double-byte system", WS_POPUP, L"Courier", 14, true, L"MS Shell Dlg", 8},
        {"shell face at 8 is kept", WS_POPUP | DS_SETFONT, L"MS Shell Dlg", 8, false,
         L"MS Shell Dlg", 8},
        {"shell face at 8 on double-byte takes the default size", WS_POPUP | DS_SETFONT,
         L"MS Shell Dlg", 8, true, L"MS Shell Dlg", 8},
        {"shell face at 10 on double-byte keeps its size", WS_POPUP | DS_SETFONT, L"MS Shell Dlg",
         10, true, L"MS Shell Dlg", 10},
        {"other faces are kept", WS_POPUP | DS_SETFONT, L"DejaVu Sans", 9, false, L"DejaVu Sans",
         9},
        {"other faces are kept on double-byte", WS_POPUP | DS_SETFONT, L"MS Shell Dlg 2", 12, true,
         L"MS Shell Dlg 2", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDialogFontTemplate edited;
        edited.SetTemplate(MakeTemplate(c.style, c.face, c.size));
        ApplyDialogFontRules(edited, c.dbcs);
        std::wstring face;
        WORD size = 0;
        ASSERT_TRUE(edited.GetFont(face, size));
        EXPECT_EQ(face, c.expectedFace);
        EXPECT_EQ(size, c.expectedSize);
    }
}

TEST(DialogFontTemplate, DoubleByteShellFaceAtEightTakesTheDefaultSizeOfTheScreen) {
    rf::mfc::test::EnsureApplication();
    const ScreenDpi dpi(144);
    CDialogFontTemplate edited;
    edited.SetTemplate(MakeTemplate(WS_POPUP | DS_SETFONT, L"MS Shell Dlg", 8));
    // At 144 DPI the default size is 6, so the 8 visibly changes on a double-byte system and stays
    // on others.
    ApplyDialogFontRules(edited, true);
    EXPECT_EQ(edited.Template().pointSize, 6);

    edited.SetTemplate(MakeTemplate(WS_POPUP | DS_SETFONT, L"MS Shell Dlg", 8));
    ApplyDialogFontRules(edited, false);
    EXPECT_EQ(edited.Template().pointSize, 8);
}

// --- showing resource dialogs ----------------------------------------------------------------

namespace {

// Both numbers are repeated as plain text in the resource below and have to be changed together
// with it.
constexpr UINT kDialogId = 64150;
constexpr int kApplyId = 1005;

// The static initialiser adds the resource once per process, however many tests call this. Later
// calls only check the stored result. A failure here is fatal within SetUp, so the test body does
// not run.
void LoadDialogResource() {
    static const bool loaded = [] {
        std::string error;
        const bool ok = rf::mfc::ProgramResources().AddText(
            "DIALOG 64150 0 0 160 60\n"
            "  CAPTION \"Render\"\n"
            "  STYLE WS_POPUP | WS_CAPTION\n"
            "  CONTROL 1005 BUTTON \"Apply\" 10 40 50 14 WS_TABSTOP | WS_VISIBLE\n"
            "  CONTROL 2 BUTTON \"Cancel\" 100 40 50 14 WS_TABSTOP | WS_VISIBLE\n"
            "END\n",
            &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    ASSERT_TRUE(loaded);
}

// The address of a static variable serves as a handle that is not null and stays the same between
// calls; it does not stand for a loaded module.
HINSTANCE Module() {
    static int marker = 0;
    return reinterpret_cast<HINSTANCE>(&marker);
}

struct Seen {
    LPARAM initParameter = 0;
    std::wstring caption;
    std::vector<int> commands;
};

// What the dialog being run records into, from its WM_INITDIALOG parameter.
Seen* g_seen = nullptr;

// WM_INITDIALOG must come first, since it sets the g_seen that the command branch uses without a
// check. Every command is recorded, but only the Apply button ends the dialog, with 42.
INT_PTR RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* seen = reinterpret_cast<Seen*>(lParam);
        seen->initParameter = lParam;
        CString caption;
        CWnd::FromHandle(dialog)->GetWindowText(caption);
        seen->caption = caption.str();
        g_seen = seen;
        return TRUE;
    }
    if (message == WM_COMMAND) {
        g_seen->commands.push_back(LOWORD(wParam));
        if (LOWORD(wParam) == kApplyId)
            EndDialog(dialog, 42);
        return TRUE;
    }
    return FALSE;
}

class ResourceDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        rf::mfc::test::EnsureApplication();
        rf::mfc::test::UseManualClock(true);
        LoadDialogResource();
    }
    // Answers left unused are dropped first, so they cannot act on a dialog of a later test.
    void TearDown() override {
        rf::mfc::test::ClearAnswers();
        rf::mfc::test::PumpMessages();
        rf::mfc::test::UseManualClock(false);
    }
};

// Sends what a real button click sends: the id in the low word, BN_CLICKED in the high word and
// the button's handle, or null if there is no such control. SendMessage returns only after the
// procedure has handled the command.
void Click(HWND dialog, int id) {
    CWnd* wnd = CWnd::FromHandle(dialog);
    CWnd* button = wnd->GetDlgItem(id);
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
}

} // namespace

TEST_F(ResourceDialogTest, NoDialogIsShownForANullModuleOrAMissingResource) {
    struct Case {
        const char* name;
        HINSTANCE module;
        LPCWSTR resource;
    };
    const Case cases[] = {
        {"null module", nullptr, MAKEINTRESOURCE(kDialogId)},
        {"missing id", Module(), MAKEINTRESOURCE(kDialogId + 1)},
        {"name that is no number", Module(), L"RENDER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool shown = false;
        // If a dialog did appear, this would note it and end it at once, so the test fails instead
        // of waiting.
        rf::mfc::test::AnswerNextDialog([&shown](HWND dialog) {
            shown = true;
            EndDialog(dialog, 0);
        });
        Seen seen;
        EXPECT_EQ(ShowResourceDialog(c.module, c.resource, nullptr, RecordingProc,
                                     reinterpret_cast<LPARAM>(&seen)),
                  -1);
        EXPECT_FALSE(shown);
        // No dialog took the answer, so it is removed before the next row queues its own.
        rf::mfc::test::ClearAnswers();
    }
}

TEST_F(ResourceDialogTest, DialogRunsWithItsProcedureAndReturnsTheCodeItEndedWith) {
    Seen seen;
    rf::mfc::test::AnswerNextDialog([](HWND dialog) {
        Click(dialog, IDCANCEL); // handled by the procedure, which does not end the dialog
        Click(dialog, kApplyId);
    });
    const INT_PTR result = ShowResourceDialog(Module(), MAKEINTRESOURCE(kDialogId), nullptr,
                                              RecordingProc, reinterpret_cast<LPARAM>(&seen));
    EXPECT_EQ(result, 42);
    EXPECT_EQ(seen.initParameter, reinterpret_cast<LPARAM>(&seen));
    EXPECT_EQ(seen.caption, L"Render");
    // Both commands in this order prove that Cancel reached the procedure and left the dialog open
    // for the second click.
    EXPECT_EQ(seen.commands, (std::vector<int>{IDCANCEL, kApplyId}));
}
