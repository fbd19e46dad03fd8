// The in-place caption editor on a real window under the offscreen platform, driven by typed
// characters, keys, the wheel and the mouse, with the real command history: one command per
// keystroke with its edit kind, the clipboard, the placeholder, scrolling, the over-height
// report, the dark grey of characters outside the caption box, undo and redo, styles, and the
// drawing failures.
#include "canvas/CaptionEditWnd.h"

#include "controls/UITheme.h"
#include "document/CharacterInfo.h"
#include "document/ElementFactories.h"
#include "document/NotificationKinds.h"
#include "document/ParagraphInfo.h"
#include "document/TCaption.h"
#include "document/TextInfo.h"
#include "editing/CaptionCommands.h"
#include "editing/MergeableEdits.h"
#include "effects/Direct2DManager.h"
#include "platform/d2d/FailureHooks.h"
#include "platform/d2d/WindowPresenter.h"
#include "platform/mfc/Clipboard.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/ScrollBar.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/GlobalMemory.h"
#include "settings/CaptionOptions.h"
#include "tests/editing/CommandTestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace {

using rf::mfc::test::Button;
using rf::mfc::test::PressKey;
using rf::mfc::test::PumpMessages;
using rf::mfc::test::ReleaseKey;

// The panel's part: it records what the editor sends and lays the editor out again on the
// document's caption-text notification.
class PanelStandIn : public RecordingWnd, public CObserver {
public:
    // Laying out again here is what makes typed, undone and redone text visible, since the tests
    // rarely ask the editor for it themselves. The handle check covers notifications that arrive
    // while the editor has no window.
    int Notify(CObservable*, CObserverNotificationData* data) override {
        if (editor && data && data->kind == kNotifyCaptionTextChanged && editor->GetSafeHwnd())
            editor->RelayoutAndRedraw();
        return 0;
    }
    // Collects the wParam of each report in order of arrival: 1 when the text is taller than the
    // caption box, 0 when it fits. The log holds other messages too, which are skipped.
    std::vector<int> OverHeightReports() const {
        std::vector<int> out;
        for (const Received& r : log)
            if (r.message == kMsgCaptionOverHeight)
                out.push_back(static_cast<int>(r.wParam));
        return out;
    }
    // Not owned. It is set once the editor has its window and cleared before that window is
    // destroyed.
    CCaptionEditWnd* editor = nullptr;
};

// An editor 417 x 150 (400 of text beside the 17 of the scroll bar) over a display area of
// 400 x 300, so that text and display-area pixels are one: the caption box is 320 wide, and
// a character fits while its bottom is at most 0.8 x 300 - 40 = 200.
class CaptionEditWndTest : public CommandTest {
protected:
    // Black behind white text lets the drawing tests use the red channel alone as a measure of how
    // much letter a pixel holds.
    static constexpr COLORREF kBackground = RGB(0, 0, 0);
    static constexpr COLORREF kText = RGB(255, 255, 255);

    void SetUp() override {
        CommandTest::SetUp();
        InstallD2DWindowPresenter();
        CUITheme::FillColorTable();
        CUITheme::SelectColorTheme(0);
        document.GetCanvasSettings().width = 400;
        document.GetCanvasSettings().height = 300;
        // The options are in place before the editor is created and given its caption, so its
        // first layout already uses the 40-pixel font and left alignment that the expected
        // positions depend on.
        WithOptions([](CCaptionOptions& o) {
            o.fontSize = 40;
            o.textColor = kText;
            o.bkgColor = kBackground;
            o.opacity = 100;
            o.alignmentPreset = 1; // left: characters start at the box's left edge
        });
        ASSERT_TRUE(panel.CreatePopup({100, 100, 700, 600}));
        ASSERT_TRUE(editor.Create(&panel, CRect(0, 0, 417, 150)));
        panel.editor = &editor;
        document.Register(&panel);
        caption = CreateCaptionElement(&document, track.get());
        Place(caption, CTimeStamp(0, 0), CTimeStamp(4, 0));
        editor.SetCaption(caption, 1);
        Settle();
        // Creation and the first layout send messages of their own; clearing the log last lets
        // each test count from nothing.
        panel.log.clear();
    }
    void TearDown() override {
        rf::mfc::test::ClearAnswers();
        // A failure that a test armed but did not use up must not hit the drawing of the next
        // test.
        SetD2DFailureHook(D2DFailurePoint::EndDraw, S_OK, 0);
        // Cleared before the windows go, so a late document notification finds no editor to lay
        // out. The Direct2D manager is released last, after everything that may have drawn with
        // it.
        panel.editor = nullptr;
        editor.DestroyWindow();
        panel.DestroyWindow();
        CCommandHistory::Destroy();
        caption.reset();
        CommandTest::TearDown();
        CDirect2DManager::ReleaseInstance();
    }

    // The options are changed while the guard is alive, so the change must be finished inside the
    // callback and no reference to the options may be kept.
    void WithOptions(const std::function<void(CCaptionOptions&)>& change) {
        LockedHolderGuard<CCaptionOptions> guard(settings->GetCaptionOptions());
        change(*guard.LockOptionsGroup());
    }

    // --- input --------------------------------------------------------------------------------
    // Each character as the key that types it.
    static void Type(const std::wstring& text) {
        // Goes by wchar_t, so where a character needs a UTF-16 pair it arrives as two key presses.
        // The key code is 0: only the text counts, and no key handling is triggered by it.
        for (const wchar_t c : text) {
            const wchar_t typed[2] = {c, 0};
            PressKey(0, typed);
        }
        PumpMessages();
    }
    static void Key(UINT key, const wchar_t* text = nullptr) {
        PressKey(key, text);
        ReleaseKey(key);
        PumpMessages();
    }
    static void Backspace() { Key(VK_BACK, L"\b"); }
    // Delete with the text X reports for it.
    static void Delete() { Key(VK_DELETE, L"\x7f"); }
    static void Enter() { Key(VK_RETURN, L"\r"); }
    // Control stays down until the other key is released, so the editor sees the modifier
    // throughout. The text argument is what the keyboard would report for the combination, which
    // need not be printable.
    static void Control(UINT key, const wchar_t* text = nullptr) {
        PressKey(VK_CONTROL);
        PressKey(key, text);
        ReleaseKey(key);
        ReleaseKey(VK_CONTROL);
        PumpMessages();
    }
    // The simulated mouse works in screen coordinates, while the tests think in the editor's
    // client area.
    POINT Screen(int x, int y) const {
        POINT p{x, y};
        editor.ClientToScreen(&p);
        return p;
    }
    // One press, one move and one release. With equal points it amounts to a plain click, which
    // several tests use.
    void Drag(POINT from, POINT to) {
        rf::mfc::test::PressMouse(Button::Left, Screen(from.x, from.y));
        rf::mfc::test::MoveMouse(Screen(to.x, to.y));
        rf::mfc::test::ReleaseMouse(Button::Left, Screen(to.x, to.y));
        PumpMessages();
    }

    // --- what the editor holds ----------------------------------------------------------------
    CTextInfo& Text() const { return caption->GetTextInfo(); }
    // The paragraphs' texts joined by "|".
    std::wstring Paragraphs() const {
        // Paragraphs are numbered from 1. An empty paragraph still adds its separator, so "abc"
        // followed by Enter reads "abc|", and an empty string means a single empty paragraph or
        // none.
        std::wstring out;
        for (int p = 1; p <= Text().GetParagraphCount(); ++p) {
            if (p > 1)
                out += L"|";
            out += Text().ParagraphAt(p)->GetText().GetString();
        }
        return out;
    }
    // The paragraph counts from 1 but the character index from 0. Caret positions count from 1 as
    // well: position 1 is before character 0, and after "ab" the caret is at 3.
    CCharacterInfo& Character(int paragraph, int index) const {
        return *Text().ParagraphAt(paragraph)->CharacterAt(index);
    }
    // The caption text notifications since the last call: one per executed command.
    int TextNotifications() {
        // Reading the kinds uses them up, so two calls in a row count separate spans. A test that
        // wants only its last action must empty them beforehand.
        int n = 0;
        for (const int kind : Kinds())
            n += kind == kNotifyCaptionTextChanged;
        return n;
    }
    // Returns -1 for an empty undo list and -2 when the newest entry is not a caption text edit,
    // so that a failed check tells the two cases apart.
    static int LastEditKind() {
        const auto& list = History().GetUndoList();
        if (list.empty())
            return -1;
        const auto* edit = dynamic_cast<const CCaptionTextEdit*>(list.back().get());
        return edit ? edit->GetEditKind() : -2;
    }
    static void SetClipboardText(const std::wstring& text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // The terminating zero is included, because readers of CF_UNICODETEXT find the end of the
        // text by it: "yz" takes three wchar_t.
        const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(GlobalLock(block), text.c_str(), bytes);
        GlobalUnlock(block);
        // From here on the clipboard owns the block, so it is not freed in this function.
        SetClipboardData(CF_UNICODETEXT, block);
        CloseClipboard();
    }
    static std::wstring ClipboardText() {
        std::wstring out;
        if (!OpenClipboard(nullptr))
            return L"(closed)";
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            // The text is copied while the block is locked; the handle belongs to the clipboard
            // and must not be used after CloseClipboard. With no Unicode text present the result
            // stays empty.
            out = static_cast<const wchar_t*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return out;
    }

    // --- what the editor shows ----------------------------------------------------------------
    COLORREF Shown(int x, int y) const {
        // The window pixel has red in the high byte and blue in the low one, the reverse of a
        // COLORREF. 0x0A781E therefore becomes RGB(10, 120, 30).
        const DWORD p = rf::mfc::test::WindowPixel(editor.GetSafeHwnd(), x, y);
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // The brightest red channel inside a rectangle of the client area.
    int BrightestIn(const CRect& r) const {
        int best = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                best = std::max(best, int(GetRValue(Shown(x, y))));
        return best;
    }
    int PixelsNotBackground(const CRect& r) const {
        // Looks at every second pixel in both directions, so a 200 x 40 rectangle gives at most
        // 2000 hits. The thresholds in the tests are counts of these samples, not of pixels.
        int n = 0;
        for (int y = r.top; y < r.bottom; y += 2)
            for (int x = r.left; x < r.right; x += 2)
                n += Shown(x, y) != kBackground;
        return n;
    }

    PanelStandIn panel;
    CCaptionEditWnd editor;
    std::shared_ptr<CTCaption> caption;
};

// --- one command per keystroke -----------------------------------------------------------------

TEST_F(CaptionEditWndTest, EveryKeystrokeIsOneCommandOfItsKind) {
    // The prepare step runs before the history is thrown away and the act step after it, so the
    // counts and the edit kind belong to the act alone.
    struct Case {
        const char* what;
        std::function<void(CaptionEditWndTest&)> prepare;
        std::function<void(CaptionEditWndTest&)> act;
        std::wstring after;
        int kind;
    };
    const auto nothing = [](CaptionEditWndTest&) {};
    const auto selectAll = [](CaptionEditWndTest&) { Control('A'); };
    // Some kinds differ from what the key suggests, and the table pins them down: Backspace on a
    // selection is recorded as deleting one, Delete on a selection as deleting the selection, and
    // a paste at the caret as typing.
    const Case cases[] = {
        {"a character", nothing, [](CaptionEditWndTest&) { Type(L"x"); }, L"abcx",
         kCaptionEditTyped},
        {"Enter", nothing, [](CaptionEditWndTest&) { Enter(); }, L"abc|", kCaptionEditTyped},
        {"Backspace of one", nothing, [](CaptionEditWndTest&) { Backspace(); }, L"ab",
         kCaptionEditBackspace},
        {"typing over a selection", selectAll, [](CaptionEditWndTest&) { Type(L"x"); }, L"x",
         kCaptionEditTypedOverSelection},
        {"Backspace on a selection", selectAll, [](CaptionEditWndTest&) { Backspace(); }, L"",
         kCaptionEditDeleteOne},
        {"Delete on a selection", selectAll, [](CaptionEditWndTest&) { Key(VK_DELETE); }, L"",
         kCaptionEditDeleteSelection},
        {"Delete of one", [](CaptionEditWndTest&) { Key(VK_LEFT); },
         [](CaptionEditWndTest&) { Key(VK_DELETE); }, L"ab", kCaptionEditDeleteOne},
        {"cut", selectAll, [](CaptionEditWndTest&) { Control('X'); }, L"", kCaptionEditCut},
        {"paste over a selection",
         [](CaptionEditWndTest& t) {
             t.SetClipboardText(L"yz");
             Control('A');
         },
         [](CaptionEditWndTest&) { Control('V'); }, L"yz", kCaptionEditPasteOverSelection},
        {"paste at the caret", [](CaptionEditWndTest& t) { t.SetClipboardText(L"yz"); },
         [](CaptionEditWndTest&) { Control('V'); }, L"abcyz", kCaptionEditTyped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor.SetCaption(caption, 1);
        Type(L"abc");
        c.prepare(*this);
        // Without a fresh history the typed "x" would merge into the step that "abc" left, and the
        // undo count would say nothing about the action under test.
        CCommandHistory::Destroy();
        Settle();
        c.act(*this);
        EXPECT_EQ(Paragraphs(), c.after);
        EXPECT_EQ(TextNotifications(), 1);
        EXPECT_EQ(UndoCount(), 1u);
        EXPECT_EQ(LastEditKind(), c.kind);
        // Back to an empty caption for the next case.
        Text().RemoveAllChildren();
        Text().SetCaret(0, 1);
    }
}

TEST_F(CaptionEditWndTest, TypingIsOneCommandPerCharacterThatTheHistoryMerges) {
    Type(L"abc");
    EXPECT_EQ(Paragraphs(), L"abc");
    // The document hears of every command even though the history keeps a single step, so merging
    // must not swallow notifications.
    EXPECT_EQ(TextNotifications(), 3);
    EXPECT_EQ(UndoCount(), 1u) << "typing merges into one step";
    Backspace();
    Backspace();
    EXPECT_EQ(TextNotifications(), 2);
    EXPECT_EQ(UndoCount(), 2u) << "the Backspaces merge with each other only";
    // One Undo takes back both Backspaces at once: from "a" straight to "abc".
    History().Undo();
    EXPECT_EQ(Paragraphs(), L"abc");
}

TEST_F(CaptionEditWndTest, HomeThenDeleteTwiceRemovesTheNextCharactersAndInsertsNothing) {
    Type(L"abcd");
    Key(VK_HOME);
    // The key also carries the character 0x7F, which lies above the space and so is not caught by
    // the rule for control characters. Were it inserted as text, "cd" would come out with extra
    // characters.
    Delete();
    Delete();
    EXPECT_EQ(Paragraphs(), L"cd");
    Key(VK_END);
    Backspace();
    EXPECT_EQ(Paragraphs(), L"c") << "Backspace and Delete both only remove";
}

TEST_F(CaptionEditWndTest, DeleteAtAParagraphEndRecordsNothing) {
    Type(L"ab");
    Enter();
    Type(L"cd");
    // The caret after "b": Delete there would join the paragraphs.
    Key(VK_UP);
    Key(VK_END);
    ASSERT_EQ(Text().GetCaretParagraph(), 1);
    ASSERT_EQ(Text().GetCaretPosition(), 3);
    Settle();
    // The typing has already filled the history, so the check compares with this number instead of
    // zero.
    const size_t steps = UndoCount();
    Key(VK_DELETE);
    EXPECT_EQ(Paragraphs(), L"ab|cd");
    EXPECT_EQ(UndoCount(), steps);
    EXPECT_EQ(TextNotifications(), 0);
}

TEST_F(CaptionEditWndTest, OtherControlCombinationsDoNothing) {
    Type(L"ab");
    Settle();
    const size_t steps = UndoCount();
    // What the keys type with Control held: nothing reaches the text.
    Control('Z', L"\x1a");
    Control('Y', L"\x19");
    // The text here is an ordinary printable "b". Only the held Control key keeps it out of the
    // caption, unlike the two combinations above, whose characters are below the space.
    Control('B', L"b");
    Control(VK_BACK, L"\x7f");
    Control(VK_DELETE);
    Control(VK_LEFT);
    EXPECT_EQ(Paragraphs(), L"ab");
    EXPECT_EQ(Text().GetCaretPosition(), 3) << "not even the caret keys act";
    EXPECT_EQ(UndoCount(), steps);
    EXPECT_EQ(TextNotifications(), 0);
    // The keys are the editor's: none reaches the window behind it.
    EXPECT_EQ(panel.Count(WM_KEYDOWN), 0);
}

TEST_F(CaptionEditWndTest, ControlCharactersBelowTheSpaceAreIgnored) {
    Type(L"a");
    Settle();
    // Sent as WM_CHAR directly, to test the character handling without any key. The values run up
    // to 31, the last one before the space; 8 and 13 are left out because Backspace and Enter do
    // act.
    for (const UINT ch : {1u, 9u, 10u, 27u, 31u})
        editor.SendMessage(WM_CHAR, ch, 1);
    EXPECT_EQ(Paragraphs(), L"a");
    EXPECT_EQ(TextNotifications(), 0);
}

// --- characters are code points ----------------------------------------------------------------

TEST_F(CaptionEditWndTest, ACharacterIsOneCodePointAndNeverHalfOfOne) {
    // A character beyond the first plane typed as one code point, and as a UTF-16 pair.
    editor.SendMessage(WM_CHAR, 0x1F600, 1);
    // The high half has to be kept until the low half arrives: 0xD83D and 0xDE03 together are
    // 0x1F603. Either one alone makes no character.
    editor.SendMessage(WM_CHAR, 0xD83D, 1);
    editor.SendMessage(WM_CHAR, 0xDE03, 1);
    // Lone halves and values past the last code point make nothing.
    editor.SendMessage(WM_CHAR, 0xDC00, 1);
    // A high half followed by "x" is dropped, and the "x" must still arrive as a character of its
    // own.
    editor.SendMessage(WM_CHAR, 0xD800, 1);
    editor.SendMessage(WM_CHAR, 'x', 1);
    // One past 0x10FFFF, the last code point.
    editor.SendMessage(WM_CHAR, 0x110000, 1);
    PumpMessages();
    ASSERT_EQ(Text().ParagraphAt(1)->GetCount(), 3);
    EXPECT_EQ(Character(1, 0).GetText(), CString(L"\U0001F600"));
    EXPECT_EQ(Character(1, 1).GetText(), CString(L"\U0001F603"));
    EXPECT_EQ(Character(1, 2).GetText(), CString(L"x"));
    EXPECT_EQ(TextNotifications(), 3);
}

// --- clipboard ---------------------------------------------------------------------------------

TEST_F(CaptionEditWndTest, PastedLineBreaksFollowTheCarriageReturn) {
    // A CR inserts nothing itself but is remembered, and the next LF then splits, even with text
    // between: "a\rb\nc" gives "ab|c". An LF with no CR before it stays in the text. The second
    // case also shows that the CR of the first paste has no effect on the next one.
    const struct Case {
        const char* what;
        std::wstring clip;
        std::wstring paragraphs;
    } cases[] = {
        {"CR LF splits the paragraph", L"a\r\nb", L"a|b"},
        {"LF alone is a character", L"a\nb", L"a\nb"},
        {"an LF after an earlier CR splits", L"a\rb\nc", L"ab|c"},
        {"a character beyond the first plane is one", L"x\U0001F600y", L"x\U0001F600y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each paste starts from an empty caption; otherwise the texts of the cases would pile up.
        Text().RemoveAllChildren();
        editor.SetCaption(caption, 1);
        SetClipboardText(c.clip);
        Control('V');
        EXPECT_EQ(Paragraphs(), c.paragraphs);
    }
    // Checks the last case again by count: "x", the character beyond the first plane and "y" are
    // three characters, however many wchar_t the middle one takes.
    EXPECT_EQ(Text().ParagraphAt(1)->GetCount(), 3);
}

TEST_F(CaptionEditWndTest, CopyPutsTheSelectionWithItsLineBreaksOnTheClipboard) {
    Type(L"ab");
    Enter();
    Type(L"c\U0001F600");
    // A known text on the clipboard makes an unwanted copy visible: with nothing selected it must
    // survive.
    SetClipboardText(L"old");
    Control('C');
    EXPECT_EQ(ClipboardText(), L"old") << "nothing selected, nothing copied";
    Control('A');
    Settle();
    Control('C');
    // The paragraph break goes out as CR LF, the same pair that a paste turns back into a split.
    EXPECT_EQ(ClipboardText(), L"ab\r\nc\U0001F600");
    EXPECT_EQ(Paragraphs(), L"ab|c\U0001F600");
    EXPECT_EQ(TextNotifications(), 0) << "a copy changes nothing";
    Control('X');
    EXPECT_EQ(ClipboardText(), L"ab\r\nc\U0001F600");
    EXPECT_EQ(Paragraphs(), L"");
}

TEST_F(CaptionEditWndTest, CutWithoutASelectionRecordsNothing) {
    Type(L"ab");
    Settle();
    const size_t steps = UndoCount();
    Control('X');
    EXPECT_EQ(Paragraphs(), L"ab");
    EXPECT_EQ(UndoCount(), steps);
}

// --- undo and redo -----------------------------------------------------------------------------

TEST_F(CaptionEditWndTest, UndoAndRedoRestoreTheTextAndTheCaret) {
    Type(L"abc");
    // Moves the caret from 4 to 3, between "b" and "c", so the inserted "X" is not at the end and
    // a caret restored to the end of the text would be noticed.
    Key(VK_LEFT);
    Type(L"X");
    ASSERT_EQ(Paragraphs(), L"abXc");
    ASSERT_EQ(Text().GetCaretPosition(), 4);
    // The caret point is derived from the layout, so comparing it shows that the editor laid out
    // again, which the caret position in the text alone could not show.
    const POINT typed = editor.GetCaretPoint();
    History().Undo();
    PumpMessages();
    EXPECT_EQ(Paragraphs(), L"abc");
    EXPECT_EQ(Text().GetCaretPosition(), 3);
    const POINT undone = editor.GetCaretPoint();
    EXPECT_LT(undone.x, typed.x) << "the editor laid the restored text out again";
    History().Redo();
    PumpMessages();
    EXPECT_EQ(Paragraphs(), L"abXc");
    EXPECT_EQ(Text().GetCaretPosition(), 4);
    EXPECT_EQ(editor.GetCaretPoint().x, typed.x);
    // Typing goes on at the restored caret.
    Type(L"Y");
    // A caret that was restored only on the screen would put the "Y" somewhere else.
    EXPECT_EQ(Paragraphs(), L"abXYc");
}

// --- styles ------------------------------------------------------------------------------------

TEST_F(CaptionEditWndTest, AStyleToggleOnAMouseSelectionIsOneStepWithItsUndo) {
    Type(L"abcd");
    Settle();
    // From inside "b" to inside "c": the drag selects "b" and "c".
    const D2D1_RECT_F b = Character(1, 1).GetLayoutBox();
    const D2D1_RECT_F c = Character(1, 2).GetLayoutBox();
    const int y = int((b.top + b.bottom) / 2);
    // Both points are 2 pixels inside the outer edges of the two letters, so neither "a" nor "d"
    // is touched by rounding.
    Drag({int(b.left) + 2, y}, {int(c.right) - 2, y});
    ASSERT_EQ(Character(1, 0).IsSelected(), 0);
    ASSERT_EQ(Character(1, 1).IsSelected(), 1);
    ASSERT_EQ(Character(1, 2).IsSelected(), 1);
    ASSERT_EQ(Character(1, 3).IsSelected(), 0);
    const size_t steps = UndoCount();
    editor.ApplyCharacterStyle(kCaptionStyleBold, 1);
    EXPECT_EQ(UndoCount(), steps + 1);
    EXPECT_EQ(TextNotifications(), 1);
    // The style is also kept as the pending one of the text, besides being set on the selected
    // characters.
    EXPECT_EQ(Text().GetPendingBold(), 1);
    const auto bolds = [this] {
        std::string out;
        for (int i = 0; i < 4; ++i)
            out += Character(1, i).GetBold() ? 'b' : '.';
        return out;
    };
    EXPECT_EQ(bolds(), ".bb.");
    History().Undo();
    EXPECT_EQ(bolds(), "....");
    History().Redo();
    EXPECT_EQ(bolds(), ".bb.");
    // No new selection is made, so this also requires that "b" and "c" are still selected after
    // the undo and redo.
    editor.ApplyCharacterStyle(kCaptionStyleUnderline, 1);
    EXPECT_EQ(Character(1, 1).GetUnderline(), 1);
    EXPECT_EQ(Character(1, 0).GetUnderline(), 0);
}

TEST_F(CaptionEditWndTest, ADragSelectsAndHidesTheCaret) {
    Type(L"abcd");
    const D2D1_RECT_F a = Character(1, 0).GetLayoutBox();
    const int y = int((a.top + a.bottom) / 2);
    // Press without release: the button stays down so that the state in the middle of the drag can
    // be checked. One pixel into "a" puts the caret, and with it the anchor, at position 1.
    rf::mfc::test::PressMouse(Button::Left, Screen(int(a.left) + 1, y));
    PumpMessages();
    EXPECT_EQ(editor.IsCaretShown(), 1);
    // The capture keeps the moves coming to the editor when the mouse leaves it, which the move to
    // x -50 relies on.
    EXPECT_EQ(CWnd::GetCapture(), &editor);
    EXPECT_EQ(Text().GetCaretPosition(), 1);
    rf::mfc::test::MoveMouse(Screen(int(Character(1, 2).GetLayoutBox().right) - 1, y));
    PumpMessages();
    EXPECT_EQ(editor.IsCaretShown(), 0);
    // Beyond the left edge the drag is held at the edge.
    rf::mfc::test::MoveMouse(Screen(-50, y));
    rf::mfc::test::ReleaseMouse(Button::Left, Screen(-50, y));
    PumpMessages();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_FALSE(Text().HasSelection()) << "back at the anchor";
    // A click clears the selection and puts the caret at the hit.
    Control('A');
    ASSERT_TRUE(Text().HasSelection());
    // A press and release on one point near the left edge of "d" lands before it, at position 4.
    Drag({int(Character(1, 3).GetLayoutBox().left) + 1, y},
         {int(Character(1, 3).GetLayoutBox().left) + 1, y});
    EXPECT_FALSE(Text().HasSelection());
    EXPECT_EQ(Text().GetCaretPosition(), 4);
}

// --- drawing -----------------------------------------------------------------------------------

TEST_F(CaptionEditWndTest, ThePlaceholderShowsOnlyWithoutTheFocus) {
    const CRect corner(0, 0, 200, 40);
    panel.SetFocus();
    PumpMessages();
    // Counts samples, so 20 is a low bar that some drawn letters pass easily, while an empty
    // background gives 0.
    EXPECT_GT(PixelsNotBackground(corner), 20) << "the placeholder in the text colour";
    EXPECT_GT(BrightestIn(corner), 200);
    // A click into the editor takes the focus, removes the placeholder and puts the caret at
    // the start of the empty text.
    Drag({150, 100}, {150, 100});
    EXPECT_EQ(CWnd::GetFocus(), &editor);
    // The rectangle starts at x 2 to leave out the caret itself; anything else lit would be a
    // leftover of the placeholder.
    EXPECT_EQ(PixelsNotBackground(CRect(2, 0, 200, 40)), 0) << "only the caret at x 0";
    EXPECT_EQ(editor.GetCaretPoint().x, 0);
    EXPECT_EQ(editor.GetCaretPoint().y, 0);
    EXPECT_EQ(editor.IsCaretShown(), 1);
    panel.SetFocus();
    PumpMessages();
    EXPECT_GT(PixelsNotBackground(corner), 20) << "back with the focus gone";
    // A text of two empty paragraphs is not empty.
    editor.SetFocus();
    Enter();
    panel.SetFocus();
    PumpMessages();
    // Nothing is typed, yet the placeholder stays away: two paragraphs count as content even
    // though neither has a character.
    EXPECT_EQ(PixelsNotBackground(corner), 0);
}

TEST_F(CaptionEditWndTest, TheSelectionIsDrawnOverTheText) {
    Type(L"ab");
    const D2D1_RECT_F a = Character(1, 0).GetLayoutBox();
    const int y = int(a.bottom) - 2;
    const COLORREF unselected = Shown(int(a.left) + 1, y);
    Control('A');
    const COLORREF selected = Shown(int(a.left) + 1, y);
    // The point is in the corner of the letter's box. Both shots are taken at the same place, so
    // the difference comes from the selection alone.
    EXPECT_NE(selected, unselected);
    // 59 % of (249, 194, 3) over black.
    EXPECT_NEAR(GetRValue(selected), 147, 3);
    EXPECT_NEAR(GetGValue(selected), 114, 3);
    EXPECT_NEAR(GetBValue(selected), 2, 3);
}

TEST_F(CaptionEditWndTest, ACaptionIsDrawnWithItsStylesAndSelection) {
    Type(L"WWWW");
    // Clearing first keeps each style to one letter, as selecting a range is not relied on to drop
    // the earlier one. The range runs between caret positions: 2 to 3 in paragraph 1 is the second
    // letter only.
    Text().SetSelected(0);
    Text().SelectRange(1, 2, 1, 3);
    editor.ApplyCharacterStyle(kCaptionStyleBold, 1);
    Text().SetSelected(0);
    Text().SelectRange(1, 3, 1, 4);
    editor.ApplyCharacterStyle(kCaptionStyleUnderline, 1);
    Text().SetSelected(0);
    Text().SelectRange(1, 4, 1, 5);
    // The last selection was made on the text and not through the editor, so the editor has to be
    // told to lay out and draw again.
    editor.RelayoutAndRedraw();
    const auto boxOf = [this](int index) {
        const D2D1_RECT_F r = Character(1, index).GetLayoutBox();
        // The left edge is rounded to the nearest pixel and the others are cut, so that a letter's
        // box takes in little of its neighbours.
        return CRect(int(r.left + 0.5f), int(r.top), int(r.right), int(r.bottom));
    };
    // Counts pixels whose red is over half. The tint on the black background reaches only about
    // 147 x 1, so this measure is used on the unselected letters.
    const auto lit = [this](const CRect& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += GetRValue(Shown(x, y)) > 128;
        return n;
    };
    // The widest lit run of any row: an underline crosses the whole character.
    const auto widestRow = [this](const CRect& r) {
        int widest = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            int n = 0;
            for (int x = r.left; x < r.right; ++x)
                n += GetRValue(Shown(x, y)) > 128;
            widest = std::max(widest, n);
        }
        return widest;
    };
    const CRect normal = boxOf(0), bold = boxOf(1), underlined = boxOf(2), selected = boxOf(3);
    EXPECT_GT(bold.Width(), normal.Width()) << "bold is laid out wider";
    // A quarter more lit pixels than normal is required. The width alone would not prove that the
    // bold face was really drawn.
    EXPECT_GT(lit(bold), lit(normal) * 5 / 4);
    // No row of a plain "W" is lit over nine tenths of its width, which the check below confirms,
    // so such a row in the third letter can only be the underline.
    EXPECT_GE(widestRow(underlined), underlined.Width() * 9 / 10);
    EXPECT_LT(widestRow(normal), normal.Width() * 9 / 10);
    // The selection tints the fourth character's box; the first stays on the background.
    EXPECT_NEAR(GetGValue(Shown(selected.left + 1, selected.bottom - 2)), 114, 3);
    EXPECT_EQ(Shown(normal.left + 1, normal.bottom - 2), kBackground);
}

TEST_F(CaptionEditWndTest, CharactersOutsideTheCaptionBoxAreDarkGreyAndReported) {
    // Five lines of one letter; the editor tall enough to show them all.
    editor.MoveWindow(0, 0, 417, 400);
    for (int i = 0; i < 5; ++i) {
        if (i)
            Enter();
        Type(L"W");
    }
    ASSERT_EQ(Text().GetParagraphCount(), 5);
    int firstOut = 0;
    // Stops at the first line that does not fit. The value stays 0 if they all fit, and the check
    // that follows rejects that as well as a first line that is already out.
    for (int p = 1; p <= 5 && !firstOut; ++p)
        if (!Character(p, 0).GetFits())
            firstOut = p;
    ASSERT_GT(firstOut, 1) << "some lines fit";
    // The limit is 200: 0.8 x 300 = 240, less 40. The first line out ends below it and the line
    // before it ends at or above it.
    EXPECT_GT(Character(firstOut, 0).GetLayoutBox().bottom, 200.f);
    EXPECT_LE(Character(firstOut - 1, 0).GetLayoutBox().bottom, 200.f);
    const auto boxOf = [this](int p) {
        const D2D1_RECT_F r = Character(p, 0).GetLayoutBox();
        return CRect(int(r.left), int(r.top), int(r.right), int(r.bottom));
    };
    EXPECT_GT(BrightestIn(boxOf(firstOut - 1)), 200) << "in the text colour";
    const CRect out = boxOf(firstOut);
    const int grey = BrightestIn(out);
    // White text would reach 255 here and a missing letter 0, so the narrow range tells the dark
    // grey from both.
    EXPECT_GE(grey, 0x40);
    EXPECT_LE(grey, 0x4C) << "dark grey at most";
    // The panel heard that the text is taller than the box after the layout that made it so.
    const std::vector<int> reports = panel.OverHeightReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 1);
    // The layouts with few lines reported 0 first, so the report is sent for text that fits too
    // and not only when it is too tall.
    EXPECT_EQ(reports.front(), 0);
    // Deleting the last lines ends the report.
    panel.log.clear();
    // Each line takes two Backspaces, one for the letter and one for the break, so four bring five
    // lines down to three, which fit.
    for (int i = 0; i < 4; ++i)
        Backspace();
    ASSERT_FALSE(panel.OverHeightReports().empty());
    EXPECT_EQ(panel.OverHeightReports().back(), 0);
}

// --- scrolling ---------------------------------------------------------------------------------

TEST_F(CaptionEditWndTest, TheScrollBarShowsWhileTheTextIsTallerThanTheView) {
    Type(L"a");
    EXPECT_FALSE(editor.IsScrollBarShown());
    int lines = 1;
    // The line limit ends the loop should the height stop growing; the check after it then fails
    // instead of the test hanging.
    while (Text().GetTextHeight() <= 150 && lines < 20) {
        Enter();
        Type(L"a");
        ++lines;
    }
    ASSERT_GT(Text().GetTextHeight(), 150);
    EXPECT_TRUE(editor.IsScrollBarShown());
    EXPECT_TRUE(editor.GetScrollBar().IsWindowEnabled());
    // The caret on the last line is in view.
    EXPECT_EQ(editor.GetScrollOffset(), Text().GetCaretRect().bottom - 150);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    editor.GetScrollBar().GetScrollInfo(&info, SIF_ALL);
    // The bar works in pixels: the range is the whole text height and the page is the visible
    // height.
    EXPECT_EQ(info.nMax, Text().GetTextHeight());
    EXPECT_EQ(int(info.nPage), 150);
    EXPECT_EQ(info.nPos, editor.GetScrollOffset());
    // Deleting lines until the text fits hides the bar and resets the offset.
    while (Text().GetParagraphCount() > 1) {
        // The first Backspace removes the letter and the second joins the empty line to the one
        // above.
        Backspace();
        Backspace();
    }
    EXPECT_FALSE(editor.IsScrollBarShown());
    EXPECT_EQ(editor.GetScrollOffset(), 0);
}

TEST_F(CaptionEditWndTest, TheWheelScrollsInWholeNotchesOnly) {
    for (int i = 0; i < 8; ++i) {
        Enter();
        Type(L"a");
    }
    ASSERT_TRUE(editor.IsScrollBarShown());
    // Typing has scrolled down to the caret, so the offset is brought to 0 for the steps to start
    // from a known place.
    editor.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    ASSERT_EQ(editor.GetScrollOffset(), 0);
    const POINT inside = Screen(100, 50);
    // Each offset builds on the one before. A full notch of 120 moves 20 pixels and the part
    // beyond whole notches moves nothing: -240 goes from 20 to 60, 119 stays, 120 goes back to 40,
    // and -359 counts as two notches and ends at 80.
    const struct Step {
        int delta;
        int offset;
    } steps[] = {{-119, 0}, {-120, 20}, {-240, 60}, {119, 60}, {120, 40}, {-359, 80}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.delta);
        rf::mfc::test::TurnWheel(inside, s.delta);
        PumpMessages();
        EXPECT_EQ(editor.GetScrollOffset(), s.offset);
    }
}

TEST_F(CaptionEditWndTest, ScrollCodesMoveWithinTheRange) {
    for (int i = 0; i < 8; ++i) {
        Enter();
        Type(L"a");
    }
    ASSERT_TRUE(editor.IsScrollBarShown());
    // The largest offset, at which the last line touches the bottom of the 150-pixel view.
    const int last = Text().GetTextHeight() - 150;
    // The cases form a chain as well. A line is 20 pixels and a page 150, so line down and page
    // down give 20 and then 170. Moves past either end stop at 0 or at the largest offset, as the
    // thumb position 9999 does, and the end of scrolling changes nothing.
    const struct Case {
        WORD code;
        int position;
        int offset;
    } cases[] = {
        {SB_TOP, 0, 0},
        {SB_LINEUP, 0, 0},
        {SB_LINEDOWN, 0, 20},
        {SB_PAGEDOWN, 0, 170},
        {SB_BOTTOM, 0, last},
        {SB_PAGEDOWN, 0, last},
        {SB_PAGEUP, 0, last - 150},
        {SB_THUMBTRACK, 33, 33},
        {SB_THUMBPOSITION, 9999, last},
        {SB_ENDSCROLL, 0, last},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        editor.SendMessage(WM_VSCROLL, MAKEWPARAM(c.code, c.position), 0);
        EXPECT_EQ(editor.GetScrollOffset(), c.offset);
    }
}

TEST_F(CaptionEditWndTest, TheCaretKeysMoveTheCaretOnlyAndLeaveTheSelection) {
    Type(L"abc");
    Enter();
    Type(L"de");
    Control('A');
    Settle();
    ASSERT_TRUE(Text().HasSelection());
    // Each step starts where the last one ended. Left from the start of "de" crosses to the end of
    // "abc", position 4. Down and Up keep the column: from 1,1 to 2,1 and from 2,2 to 1,2.
    const struct Step {
        UINT key;
        int paragraph, position;
    } steps[] = {
        {VK_HOME, 2, 1}, {VK_LEFT, 1, 4},  {VK_LEFT, 1, 3}, {VK_END, 1, 4}, {VK_HOME, 1, 1},
        {VK_DOWN, 2, 1}, {VK_RIGHT, 2, 2}, {VK_UP, 1, 2},   {VK_END, 1, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        Key(s.key);
        EXPECT_EQ(Text().GetCaretParagraph(), s.paragraph);
        EXPECT_EQ(Text().GetCaretPosition(), s.position);
        // Checked after every key, since moving the caret must not clear what Control+A selected.
        EXPECT_TRUE(Text().HasSelection());
    }
    EXPECT_EQ(TextNotifications(), 0);
    // The caret point follows: the end of "abc" is right of its last character.
    EXPECT_EQ(editor.GetCaretPoint().x, int(Character(1, 2).GetLayoutBox().right + 0.5f));
}

TEST_F(CaptionEditWndTest, LayoutNeedsATextAreaAndADisplayArea) {
    Type(L"ab");
    EXPECT_GT(editor.GetLineHeight(), 40) << "a 40-pixel font at about one to one";
    WithOptions([](CCaptionOptions& o) { o.fontSize = 20; });
    // Read straight after the change, with no relayout in between, so the height has to come from
    // the current options.
    const int small = editor.GetLineHeight();
    EXPECT_GT(small, 15);
    EXPECT_LT(small, 40);
    // Narrower than the scroll bar: nothing is laid out and nothing reported.
    panel.log.clear();
    // 12 pixels less the 17 of the scroll bar leave no width for text. The layout has to stop
    // there, and the caption itself must not change.
    editor.MoveWindow(0, 0, 12, 150);
    editor.RelayoutAndRedraw();
    EXPECT_TRUE(panel.OverHeightReports().empty());
    EXPECT_EQ(Paragraphs(), L"ab");
    // Without a display area there is no scale.
    editor.MoveWindow(0, 0, 417, 150);
    document.GetCanvasSettings().width = 0;
    // With a width of 0 no scale can be formed, and the height is given as 0 instead of a division
    // by zero.
    EXPECT_EQ(editor.GetLineHeight(), 0);
    editor.RelayoutAndRedraw();
    EXPECT_TRUE(panel.OverHeightReports().empty());
}

// --- drawing failures --------------------------------------------------------------------------

TEST_F(CaptionEditWndTest, ALostTargetIsReportedAndRebuilt) {
    Type(L"a");
    PumpMessages();
    ASSERT_TRUE(editor.HasDeviceResources());
    // Capturing starts before the failure is armed, so the messages of the failed drawing cannot
    // be missed.
    CDebugOutputCapture capture;
    // The failure happens once. The repaint after it meets no error and can make the resources
    // anew.
    SetD2DFailureHook(D2DFailurePoint::EndDraw, D2DERR_RECREATE_TARGET, 1);
    editor.Invalidate();
    editor.UpdateWindow();
    PumpMessages();
    const std::wstring text = capture.Text();
    // The message is compared as fixed text, with the position and function name it carries, so
    // these do not follow changes to the source.
    EXPECT_NE(text.find(L"occurred in CaptionEditWnd at line 376 in function "
                        L"CCaptionEditWnd::DrawEditText\n"),
              std::wstring::npos)
        << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(L"DIRECT2D DRAWING FAILED!!!\n"), std::wstring::npos);
    EXPECT_TRUE(editor.HasDeviceResources()) << "made anew by the repaint";
    const D2D1_RECT_F a = Character(1, 0).GetLayoutBox();
    // Having resources is not enough: the letter must be back on the screen in its bright colour.
    EXPECT_GT(BrightestIn(CRect(int(a.left), int(a.top), int(a.right), int(a.bottom))), 200);
}

TEST_F(CaptionEditWndTest, AnUnsupportedDeviceFallsBackToTheBackgroundFill) {
    WithOptions([](CCaptionOptions& o) { o.bkgColor = RGB(0, 0, 200); });
    Type(L"a");
    // The answer is queued before the drawing, because the message box would otherwise wait for a
    // user in the middle of UpdateWindow.
    rf::mfc::test::AnswerNextMessageBox(IDOK);
    CDebugOutputCapture capture;
    SetD2DFailureHook(D2DFailurePoint::EndDraw, E_NOINTERFACE, 1);
    editor.Invalidate();
    editor.UpdateWindow();
    const std::wstring text = capture.Text();
    EXPECT_NE(text.find(L"0x80004002 occurred in CaptionEditWnd at line 376"), std::wstring::npos);
    EXPECT_NE(text.find(L"DIRECT2D DRAWING FAILED!!!\n"), std::wstring::npos);
    // The GDI+ fill alone: the background over the whole window, the letter not drawn.
    const D2D1_RECT_F a = Character(1, 0).GetLayoutBox();
    // The background has no red at all, so any drawn part of the white letter would show up in
    // this channel.
    EXPECT_EQ(BrightestIn(CRect(int(a.left), int(a.top), int(a.right), int(a.bottom))), 0);
    // This point lies beyond the 400 pixels of text, in the strip of the scroll bar, so the fill
    // has to cover that as well.
    EXPECT_EQ(Shown(410, 140), RGB(0, 0, 200));
}

TEST_F(CaptionEditWndTest, WithoutACaptionOnlyTheBackgroundIsPainted) {
    WithOptions([](CCaptionOptions& o) { o.bkgColor = RGB(10, 120, 30); });
    editor.SetCaption(nullptr, 0);
    PumpMessages();
    EXPECT_EQ(Shown(5, 5), RGB(10, 120, 30));
    EXPECT_EQ(Shown(410, 140), RGB(10, 120, 30));
    // With no caption to change, neither typing nor pasting may leave a command in the history,
    // and both must get by without one.
    Type(L"x");
    Control('V');
    EXPECT_EQ(UndoCount(), 0u);
}

} // namespace
