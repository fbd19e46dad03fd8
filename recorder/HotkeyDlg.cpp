/*
 * Runs the hotkey page around two copies of the same data: the controls and m_state. OnInitDialog
 * sets the texts up and then fills both copies from the stored options. A click or key choice is
 * copied from its control into m_state, CheckConflict compares the two states, and on a conflict
 * the handler restores the old value in both copies. ApplyToOptions reads the controls again and
 * relies on the handlers having kept them in step with m_state. The index 0 or 1 selects the same
 * hotkey in kIds, m_hotkeys and m_state.
 */
#include "recorder/HotkeyDlg.h"

#include "controls/DpiScale.h"
#include "platform/mfc/WinUser.h"
#include "recorder/HotkeyOptions.h"
#include "recorder/LangText.h"
#include "recorder/MyMessageBox.h"

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"HotKeyOptionDlg";

// Dialog control ids of one hotkey, laid out like Controls so that DoDataExchange can pair them by
// index. Both arrays are in the order Ctrl, Shift, Alt, the order of State::modifiers as well.
struct Ids {
    UINT group;
    std::array<UINT, 3> labels;
    std::array<UINT, 3> boxes;
    UINT keyBox;
    UINT description;
};
// Row 0 is the start hotkey and row 1 the save hotkey. FindCheckBox turns an id back into its
// position here: 1239 gives row 0, modifier 1, the Shift box of the start hotkey. Reordering a row
// would attach boxes to the wrong flags.
constexpr std::array<Ids, 2> kIds{{
    {1234, {1235, 1236, 1237}, {1138, 1239, 1240}, 1101, 1241},
    {1242, {1243, 1244, 1245}, {1246, 1247, 1248}, 1167, 1249},
}};

int X(int n) {
    return CDpiScale::ScaleX(n);
}
int Y(int n) {
    return CDpiScale::ScaleY(n);
}

// Needed because the numbers run opposite ways: the start hotkey comes first in the arrays, but
// kStartSide is 1 and kSaveSide is 0.
int SideOf(int which) {
    return which == kHotkeyStart ? CHotkeyDlg::kStartSide : CHotkeyDlg::kSaveSide;
}

} // namespace

CHotkeyDlg::CHotkeyDlg(CWnd* parent) : COptionPage(IDD, parent) {}

CHotkeyDlg::~CHotkeyDlg() = default;

// The position in this list is what State::keyIndex holds: "None" is 0, "A" to "Z" are 1 to 26,
// "0" to "9" are 27 to 36 and "F1" to "F12" are 37 to 48. Only entry 0 comes from the language
// texts; the others are fixed, so their stored texts match in every language.
std::vector<CString> CHotkeyDlg::KeyList() {
    std::vector<CString> keys{LoadLangIniString(kSection, L"IDS_STATIC_HOTKEY_NONE", L"None")};
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter)
        keys.emplace_back(CString(letter));
    for (wchar_t digit = L'0'; digit <= L'9'; ++digit)
        keys.emplace_back(CString(digit));
    for (int f = 1; f <= 12; ++f) {
        CString key;
        key.Format(L"F%d", f);
        keys.push_back(key);
    }
    return keys;
}

void CHotkeyDlg::DoDataExchange(CDataExchange* dx) {
    COptionPage::DoDataExchange(dx);
    for (size_t which = 0; which < m_hotkeys.size(); ++which) {
        Controls& c = m_hotkeys[which];
        const Ids& ids = kIds[which];
        DDX_Control(dx, ids.group, c.group);
        for (size_t m = 0; m < 3; ++m)
            DDX_Control(dx, ids.labels[m], c.labels[m]);
        for (size_t m = 0; m < 3; ++m)
            DDX_Control(dx, ids.boxes[m], c.boxes[m]);
        DDX_Control(dx, ids.keyBox, c.keyBox);
        DDX_Control(dx, ids.description, c.description);
    }
}

BOOL CHotkeyDlg::OnInitDialog() {
    // The base call comes first because the dialog's data exchange, which attaches the control
    // members to their windows, runs inside it. The combo boxes are then set up in InitTexts
    // before LoadFromOptions fills them.
    COptionPage::OnInitDialog();
    InitTexts();
    LoadFromOptions();
    return TRUE;
}

void CHotkeyDlg::InitTexts() {
    const CString modifiers[3] = {LoadLangIniString(kSection, L"IDS_STATIC_CTRL", L"Ctrl"),
                                  LoadLangIniString(kSection, L"IDS_STATIC_SHIFT", L"Shift"),
                                  LoadLangIniString(kSection, L"IDS_STATIC_ALT", L"Alt")};
    const CString titles[2] = {
        LoadLangIniString(kSection, L"IDS_STATIC_HOTKEY_START_TITLE", L"Start/Resume/Pause"),
        LoadLangIniString(kSection, L"IDS_STATIC_HOTKEY_SAVE_TITLE", L"Save")};
    const CString descriptions[2] = {
        LoadLangIniString(kSection, L"IDS_STATIC_START_DESCRIPTION",
                          L"Starts a new recording, or pauses/resumes a recording in progress."),
        LoadLangIniString(kSection, L"IDS_STATIC_SAVE_DESCRIPTION", L"Saves the recording.")};
    for (size_t which = 0; which < m_hotkeys.size(); ++which) {
        Controls& c = m_hotkeys[which];
        SetUpGroupBox(c.group, titles[which]);
        for (size_t m = 0; m < 3; ++m) {
            SetUpLabel(c.labels[m], modifiers[m], 0x0000FF);
            // The box itself shows only the plus sign; the modifier's name stands in the label
            // that LayoutControls puts above it.
            SetUpCheckBox(c.boxes[m], L"     +");
        }
        SetUpLabel(c.description, descriptions[which], 0x0000FF);
        SetUpComboBox(c.keyBox);
    }
}

// Gives m_state and the controls the same starting values, since the conflict test looks only at
// m_state. Options store the key as text while the page works with its list index, so the text is
// searched for in KeyList.
void CHotkeyDlg::LoadFromOptions() {
    CString keys[2];
    for (int which : {kHotkeyStart, kHotkeySave}) {
        std::array<int, 3>& flags = m_state[which].modifiers;
        const bool start = which == kHotkeyStart;
        // Each value is fetched in a short access of its own, and the controls are updated outside
        // these calls.
        WithAppGroup<CHotkeyOptions>(&COptions::GetHotkeyOptions, [&](CHotkeyOptions& g) {
            flags[0] = start ? g.GetStartCtrl() : g.GetSaveCtrl();
        });
        WithAppGroup<CHotkeyOptions>(&COptions::GetHotkeyOptions, [&](CHotkeyOptions& g) {
            flags[1] = start ? g.GetStartShift() : g.GetSaveShift();
        });
        WithAppGroup<CHotkeyOptions>(&COptions::GetHotkeyOptions, [&](CHotkeyOptions& g) {
            flags[2] = start ? g.GetStartAlt() : g.GetSaveAlt();
        });
        for (size_t m = 0; m < 3; ++m)
            m_hotkeys[which].boxes[m].SetChecked(flags[m] != 0);
    }
    WithAppGroup<CHotkeyOptions>(&COptions::GetHotkeyOptions,
                                 [&](CHotkeyOptions& g) { keys[kHotkeyStart] = g.GetStartKey(); });
    WithAppGroup<CHotkeyOptions>(&COptions::GetHotkeyOptions,
                                 [&](CHotkeyOptions& g) { keys[kHotkeySave] = g.GetSaveKey(); });

    const std::vector<CString> list = KeyList();
    for (int which : {kHotkeyStart, kHotkeySave}) {
        // Entry 0 is the fallback when the stored text is not found. A "None" text saved in
        // another language therefore shows as "None" again, while "F9" is found at 45.
        m_state[which].keyIndex = 0;
        FillComboBox(m_hotkeys[which].keyBox, list);
        // Compared exactly: a stored "f9" is not in the list and shows as entry 0.
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == keys[which])
                m_state[which].keyIndex = static_cast<int>(i);
        m_hotkeys[which].keyBox.SetCurSel(m_state[which].keyIndex);
    }
}

int CHotkeyDlg::CheckConflict(int side) {
    // Compares all three flags and the key index in m_state, not the controls, so a handler must
    // store the new value there before calling. Ctrl+F9 and F9 differ, because {1,0,0} is not
    // {0,0,0}; two "None" keys with equal flags count as equal.
    if (!(m_state[kHotkeyStart] == m_state[kHotkeySave]))
        return 1;
    CMyMessageBox box;
    box.UseApplicationImages();
    box.SetText(
        side == kStartSide
            ? LoadLangIniString(kSection, L"IDS_HOTKEY_CONFLICT_STOPRECORD",
                                L"Start/Resume/Pause hotkey is in conflict with Save hotkey.")
            : LoadLangIniString(kSection, L"IDS_HOTKEY_CONFLICT_STARTPAUSERECORD",
                                L"Save hotkey is in conflict with Start/Resume/Pause hotkey."));
    // Modal, so the caller undoes the change only after the user has closed the message.
    box.DoModal();
    return 0;
}

// Expects the box to show its new state already. With F9 for start and Ctrl+F9 for save, ticking
// Ctrl on the start hotkey sets flag to 1 and makes the two equal; after the message flag returns
// to 0 and the box is cleared.
void CHotkeyDlg::OnCheckClicked(int which, int modifier) {
    int& flag = m_state[which].modifiers[modifier];
    CThemedButton& box = m_hotkeys[which].boxes[modifier];
    flag = CheckOf(box);
    if (!CheckConflict(SideOf(which))) {
        flag = flag ? 0 : 1;
        box.SetChecked(flag != 0);
    }
}

void CHotkeyDlg::OnKeyChanged(int which) {
    CRFComboBox& keyBox = m_hotkeys[which].keyBox;
    int& index = m_state[which].keyIndex;
    // index refers into m_state, so the old value must be copied before the next line overwrites
    // it. With start at F9 (45) and save at F10 (46), choosing F10 for start without modifiers
    // goes back to 45.
    const int old = index;
    index = keyBox.GetCurSel();
    if (!CheckConflict(SideOf(which)))
        index = old;
    // Runs in both cases: it repeats an accepted choice and puts the list back after a refused
    // one.
    keyBox.SetCurSel(index);
}

CHotkeyDlg::Shown CHotkeyDlg::ShownHotkey(int which) const {
    const Controls& c = m_hotkeys[which];
    return Shown{CheckOf(c.boxes[0]), CheckOf(c.boxes[1]), CheckOf(c.boxes[2]),
                 SelectedText(c.keyBox)};
}

void CHotkeyDlg::ApplyToOptions() {
    for (int which : {kHotkeyStart, kHotkeySave}) {
        Shown shown = ShownHotkey(which);
        // No key text, as when nothing is selected, is stored as the "None" entry, so an empty key
        // is not written.
        if (shown.key.IsEmpty())
            shown.key = KeyList().front();
        const bool start = which == kHotkeyStart;
        // These calls only set values in the options group; its Save is not called here.
        WithAppGroup<CHotkeyOptions>(&COptions::GetHotkeyOptions, [&](CHotkeyOptions& g) {
            start ? g.SetStartCtrl(shown.ctrl) : g.SetSaveCtrl(shown.ctrl);
        });
        WithAppGroup<CHotkeyOptions>(&COptions::GetHotkeyOptions, [&](CHotkeyOptions& g) {
            start ? g.SetStartShift(shown.shift) : g.SetSaveShift(shown.shift);
        });
        WithAppGroup<CHotkeyOptions>(&COptions::GetHotkeyOptions, [&](CHotkeyOptions& g) {
            start ? g.SetStartAlt(shown.alt) : g.SetSaveAlt(shown.alt);
        });
        WithAppGroup<CHotkeyOptions>(&COptions::GetHotkeyOptions, [&](CHotkeyOptions& g) {
            start ? g.SetStartKey(shown.key) : g.SetSaveKey(shown.key);
        });
    }
}

// On false, which and modifier keep the values the caller gave them.
bool CHotkeyDlg::FindCheckBox(UINT id, int& which, int& modifier) {
    for (int w = 0; w < 2; ++w)
        for (int m = 0; m < 3; ++m)
            if (kIds[w].boxes[m] == id) {
                which = w;
                modifier = m;
                return true;
            }
    return false;
}

bool CHotkeyDlg::FocusedCheckBox(int& which, int& modifier) const {
    const HWND focus = ::GetFocus();
    // The test of focus matters: GetFocus answers null when no window of this thread has the
    // focus, and a box without a window has a null handle too, so the two would compare equal.
    for (int w = 0; w < 2; ++w)
        for (int m = 0; m < 3; ++m)
            if (focus && m_hotkeys[w].boxes[m].GetSafeHwnd() == focus) {
                which = w;
                modifier = m;
                return true;
            }
    return false;
}

BOOL CHotkeyDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    int which = 0;
    int modifier = 0;
    // The id must match as well as the code, because BN_CLICKED is 0, which is also the code of a
    // menu command.
    if (code == BN_CLICKED && FindCheckBox(id, which, modifier)) {
        OnCheckClicked(which, modifier);
        return TRUE;
    }
    if (code == CBN_SELCHANGE && (id == kIds[0].keyBox || id == kIds[1].keyBox)) {
        OnKeyChanged(id == kIds[0].keyBox ? kHotkeyStart : kHotkeySave);
        return TRUE;
    }
    return COptionPage::OnCommand(wParam, lParam);
}

BOOL CHotkeyDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // Enter on a check box is a click on it, with the conflict test and its undo, so that
        // the two hotkeys cannot end up equal.
        int which = 0;
        int modifier = 0;
        if (FocusedCheckBox(which, modifier)) {
            CThemedButton& box = m_hotkeys[which].boxes[modifier];
            // The box is switched first, since OnCheckClicked takes the new state from the box.
            box.SetChecked(!box.IsChecked());
            OnCheckClicked(which, modifier);
        }
        // Enter is consumed wherever the focus is on this page, so it does not go on to the
        // dialog's default button.
        return TRUE;
    }
    return COptionPage::PreTranslateMessage(msg);
}

void CHotkeyDlg::LayoutControls() {
    // A layout can be asked for before the controls have windows; there is nothing to move then.
    if (!m_hotkeys[0].group.GetSafeHwnd() || !m_hotkeys[1].group.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int x0 = client.left + X(5);
    const int y0 = client.top + Y(5);
    const int xr = client.right - X(5);
    struct Rows {
        int groupTop, groupHeight;
        std::array<int, 3> boxLefts, boxWidths;
        int keyLeft, descriptionGap, descriptionHeight;
    };
    // Unscaled, each box ends where the next control starts: 27+60=87, 87+51=138, 138+60=198, the
    // left edge of the key list. The first group's height, 156, also appears in the second group's
    // top, so the two must change together.
    const std::array<Rows, 2> rows{{
        {y0, Y(156), {X(27), X(87), X(138)}, {X(60), X(51), X(60)}, X(198), Y(24), Y(43)},
        {y0 + Y(156) + Y(22),
         Y(133),
         {X(25), X(85), X(136)},
         {X(60), X(51), X(60)},
         X(196),
         Y(15),
         Y(28)},
    }};
    const std::array<int, 3> labelLefts{X(25), X(81), X(137)};
    for (size_t which = 0; which < rows.size(); ++which) {
        Controls& c = m_hotkeys[which];
        const Rows& r = rows[which];
        c.group.MoveWindow(x0, r.groupTop, xr - x0, r.groupHeight, TRUE);
        // Unscaled in a client area starting at 0, the first group runs from 5 to 161, with labels
        // at 42, boxes at 58 and the description from 104 to 147. The second starts at 183, its
        // description ending at 301 above the group's bottom at 316.
        const int labelTop = r.groupTop + Y(37);
        const int boxTop = labelTop + Y(16);
        for (size_t m = 0; m < 3; ++m) {
            c.labels[m].MoveWindow(x0 + labelLefts[m], labelTop, X(56), Y(16), TRUE);
            c.boxes[m].MoveWindow(x0 + r.boxLefts[m], boxTop, r.boxWidths[m], Y(22), TRUE);
        }
        c.keyBox.MoveWindow(x0 + r.keyLeft, boxTop, xr - X(25) - (x0 + r.keyLeft), Y(22), TRUE);
        c.description.MoveWindow(x0 + X(25), boxTop + Y(22) + r.descriptionGap, xr - x0 - X(50),
                                 r.descriptionHeight, TRUE);
    }
}

} // namespace recorder
