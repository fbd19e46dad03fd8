/*
 * Drives the hotkey page of the recorder's option dialog through its controls and checks what it
 * shows, refuses and stores. A test opens the dialog, sometimes after storing hotkeys, and then
 * clicks, chooses or presses keys. A change that would make the start and save combinations equal
 * brings up a message box and is undone, so the answer to that box has to be queued before the
 * change. The stored options follow the controls only once ApplyToOptions is called.
 */
#include "tests/recorder/OptionDialogFixture.h"

namespace {

using recorder::CHotkeyDlg;
using recorder::kHotkeySave;
using recorder::kHotkeyStart;

constexpr wchar_t kSaveConflict[] = L"Save hotkey is in conflict with Start/Resume/Pause hotkey.";
constexpr wchar_t kStartConflict[] = L"Start/Resume/Pause hotkey is in conflict with Save hotkey.";

class HotkeyDlgTest : public OptionDialogTest {
protected:
    CHotkeyDlg& Page() { return dialog->HotkeyPage(); }
    // Open makes the dialog that ShowPage works on, so it has to come first; the pump then handles
    // pending messages before a test reads the controls.
    void OpenOnPage() {
        Open();
        dialog->ShowPage(recorder::COptionDlg::kHotkeyPage);
        rf::mfc::test::PumpMessages();
    }
    CString KeyShown(int which) { return recorder::SelectedText(Page().KeyBox(which)); }
    // The modifier index is 0 for Ctrl, 1 for Shift and 2 for Alt.
    bool Ticked(int which, int modifier) { return Page().CheckBox(which, modifier).IsChecked(); }
};

TEST_F(HotkeyDlgTest, DefaultsAreF9AndF10WithoutModifiersOverTheKeyList) {
    OpenOnPage();
    EXPECT_EQ(KeyShown(kHotkeyStart), CString(L"F9"));
    EXPECT_EQ(KeyShown(kHotkeySave), CString(L"F10"));
    for (int which : {kHotkeyStart, kHotkeySave})
        for (int m = 0; m < 3; ++m)
            EXPECT_FALSE(Ticked(which, m));
    CRFComboBox& keys = Page().KeyBox(kHotkeyStart);
    // One entry for None, 26 letters, 10 digits and 12 function keys make 49. F9, for example, is
    // at 37 + 8 = 45.
    ASSERT_EQ(keys.GetCount(), 49);
    const struct {
        int index;
        const wchar_t* text;
    } entries[] = {{0, L"None"}, {1, L"A"},   {26, L"Z"},  {27, L"0"},
                   {36, L"9"},   {37, L"F1"}, {48, L"F12"}};
    for (const auto& e : entries) {
        CString text;
        keys.GetLBText(e.index, text);
        EXPECT_EQ(text, CString(e.text)) << e.index;
    }
    EXPECT_EQ(TextOf(Page().Group(kHotkeyStart)), CString(L"Start/Resume/Pause"));
    EXPECT_EQ(Page().Label(kHotkeySave, 1).GetText(), CString(L"Shift"));
    EXPECT_EQ(Page().Description(kHotkeySave).GetText(), CString(L"Saves the recording."));
    EXPECT_EQ(TextOf(Page().CheckBox(kHotkeyStart, 0)), CString(L"     +"));
}

TEST_F(HotkeyDlgTest, EachRefusalShowsItsSidesMessageAndUndoesTheChange) {
    // F9 for the save hotkey while neither has modifiers.
    OpenOnPage();
    std::wstring shown;
    AnswerMessageBox(IDOK, &shown);
    Choose(Page().KeyBox(kHotkeySave), IndexOfKey(L"F9"));
    // The text depends on the side whose control was changed, not on the pair itself: here the
    // save key moved, so the save message appears.
    EXPECT_EQ(shown, kSaveConflict);
    EXPECT_EQ(KeyShown(kHotkeySave), CString(L"F10"));

    // Start Ctrl + F9 and save F9: ticking Ctrl of the save hotkey.
    Click(Page().CheckBox(kHotkeyStart, 0));
    // Start is Ctrl + F9 by now, so a bare F9 differs from it and is accepted; no answer is queued
    // because no box is expected.
    Choose(Page().KeyBox(kHotkeySave), IndexOfKey(L"F9"));
    EXPECT_EQ(KeyShown(kHotkeySave), CString(L"F9"));
    // OK, Escape and the close button all end in the same undo; the box offers no way to keep an
    // equal pair.
    AnswerMessageBox(VK_ESCAPE, &shown);
    Click(Page().CheckBox(kHotkeySave, 0));
    EXPECT_EQ(shown, kSaveConflict);
    EXPECT_FALSE(Ticked(kHotkeySave, 0));

    // Unticking Ctrl of the start hotkey now makes the two equal: the start side's message.
    AnswerMessageBox(recorder::CCustomBaseDlg::kCloseButtonId, &shown);
    Click(Page().CheckBox(kHotkeyStart, 0));
    EXPECT_EQ(shown, kStartConflict);
    EXPECT_TRUE(Ticked(kHotkeyStart, 0));

    // Entry 0 for both, without modifiers, is refused like any other equal pair.
    dialog->DestroyWindow();
    // Nothing was applied, so the page starts again from F9 and F10 without modifiers.
    OpenOnPage();
    Choose(Page().KeyBox(kHotkeyStart), 0);
    EXPECT_EQ(KeyShown(kHotkeyStart), CString(L"None")) << "None against F10";
    shown.clear();
    AnswerMessageBox(IDOK, &shown);
    Choose(Page().KeyBox(kHotkeySave), 0);
    EXPECT_EQ(shown, kSaveConflict);
    EXPECT_EQ(KeyShown(kHotkeySave), CString(L"F10"));
}

TEST_F(HotkeyDlgTest, AStoredKeyInLowerCaseShowsEntryZeroAndIsStoredAsItsText) {
    StoreHotkeys(1, L"f9", 0, L"F10");
    OpenOnPage();
    // The stored text has to match a list entry including its case. "f9" matches none, so the page
    // falls back to entry 0, while the Ctrl tick is read separately and survives.
    EXPECT_EQ(KeyShown(kHotkeyStart), CString(L"None"));
    EXPECT_TRUE(Ticked(kHotkeyStart, 0));
    // Applying stores the text shown, so opening the page and applying it without any change turns
    // "f9" into "None".
    Page().ApplyToOptions();
    EXPECT_EQ(StoredStartKey(), CString(L"None"));
}

TEST_F(HotkeyDlgTest, EnterOnACheckBoxIsAClickWithTheConflictTest) {
    // Start is Ctrl + F9 and save is F9, which leaves the two a single Ctrl tick apart.
    StoreHotkeys(1, L"F9", 0, L"F9");
    OpenOnPage();
    // Ctrl of the save hotkey would make them equal: refused and undone.
    std::wstring shown;
    AnswerMessageBox(IDOK, &shown);
    Page().CheckBox(kHotkeySave, 0).SetFocus();
    Key(VK_RETURN);
    EXPECT_EQ(shown, kSaveConflict);
    EXPECT_FALSE(Ticked(kHotkeySave, 0));
    // Alt of the save hotkey makes no conflict: it is ticked, and the page keeps it.
    Page().CheckBox(kHotkeySave, 2).SetFocus();
    Key(VK_RETURN);
    EXPECT_TRUE(Ticked(kHotkeySave, 2));
    // This answer is not expected to be used. If a conflict box did appear, it would be closed and
    // leave its text in the cleared string, and the check below would fail instead of the test
    // hanging.
    AnswerMessageBox(IDOK, &shown);
    shown.clear();
    Page().CheckBox(kHotkeyStart, 2).SetFocus();
    Key(VK_RETURN); // start Ctrl + Alt + F9 against Alt + F9: no conflict
    EXPECT_TRUE(shown.empty());
    // The unused answer is dropped so that it cannot reach a later box.
    rf::mfc::test::ClearAnswers();
    EXPECT_TRUE(dialog->IsWindowVisible()) << "Enter stays on the page";
}

TEST_F(HotkeyDlgTest, ApplyWritesWhatTheControlsShow) {
    OpenOnPage();
    Click(Page().CheckBox(kHotkeySave, 0));
    Click(Page().CheckBox(kHotkeySave, 1));
    // The save side ends as Ctrl + Shift + S and the start side as a plain 7. No step on the way
    // makes the pair equal, so no answer is queued.
    Choose(Page().KeyBox(kHotkeySave), IndexOfKey(L"S"));
    Choose(Page().KeyBox(kHotkeyStart), IndexOfKey(L"7"));
    Page().ApplyToOptions();
    With<recorder::CHotkeyOptions>(&recorder::COptions::GetHotkeyOptions,
                                   [](recorder::CHotkeyOptions& g) {
                                       EXPECT_EQ(g.GetStartKey(), CString(L"7"));
                                       EXPECT_EQ(g.GetStartCtrl(), 0);
                                       EXPECT_EQ(g.GetSaveCtrl(), 1);
                                       EXPECT_EQ(g.GetSaveShift(), 1);
                                       EXPECT_EQ(g.GetSaveAlt(), 0);
                                       EXPECT_EQ(g.GetSaveKey(), CString(L"S"));
                                   });
}

TEST_F(HotkeyDlgTest, LayoutPlacesBothRowsFromTheClientRectangle) {
    OpenOnPage();
    // GetWindowRect yields screen coordinates; converting them to the page's client area makes the
    // numbers independent of where the dialog stands.
    const auto rectOf = [this](CWnd& control) {
        CRect rect;
        control.GetWindowRect(&rect);
        Page().ScreenToClient(&rect);
        return rect;
    };
    CRect client;
    Page().GetClientRect(&client);
    // Left, top and bottom are fixed, and only the right edge follows the client width. The start
    // group is 156 high and the save group 133, with a gap of 22 between them.
    EXPECT_EQ(rectOf(Page().Group(kHotkeyStart)), CRect(5, 5, client.right - 5, 161));
    EXPECT_EQ(rectOf(Page().Group(kHotkeySave)), CRect(5, 183, client.right - 5, 316));
    EXPECT_EQ(rectOf(Page().Label(kHotkeyStart, 1)), CRect(86, 42, 142, 58));
    EXPECT_EQ(rectOf(Page().CheckBox(kHotkeyStart, 2)), CRect(143, 58, 203, 80));
    EXPECT_EQ(rectOf(Page().CheckBox(kHotkeySave, 1)), CRect(90, 236, 141, 258));
    // Only the horizontal edges of the key box are checked; it stretches from 201 to 30 short of
    // the right edge.
    EXPECT_EQ(rectOf(Page().KeyBox(kHotkeySave)).left, 201);
    EXPECT_EQ(rectOf(Page().KeyBox(kHotkeySave)).right, client.right - 30);
    EXPECT_EQ(rectOf(Page().Description(kHotkeyStart)), CRect(30, 104, client.right - 30, 147));
}

} // namespace
