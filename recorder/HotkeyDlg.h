// recorder::CHotkeyDlg: the "Hotkey Settings" page of the Options dialog. It edits the start/
// resume/pause hotkey and the save hotkey, each Ctrl, Shift and Alt and one key of a fixed list,
// and refuses (with a message, undoing it) any change that makes the two equal. It reads the
// hotkey group when it opens and writes it only in ApplyToOptions. Main thread only.
#pragma once

#include "controls/RFComboBox.h"
#include "controls/RFGroupBox.h"
#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "recorder/OptionPage.h"

#include <array>

namespace recorder {

class CHotkeyDlg : public COptionPage {
public:
    static constexpr UINT IDD = 177;
    // Sides of CheckConflict: which hotkey's control changed.
    static constexpr int kSaveSide = 0;
    static constexpr int kStartSide = 1;

    // The modifiers and the key as the page's controls show them, which ApplyToOptions writes.
    struct Shown {
        int ctrl = 0;
        int shift = 0;
        int alt = 0;
        CString key;
    };

    explicit CHotkeyDlg(CWnd* parent = nullptr);
    ~CHotkeyDlg() override;

    // The key list by index: the "None" text, "A" to "Z", "0" to "9", "F1" to "F12".
    static std::vector<CString> KeyList();

    // Writes what the controls show into the hotkey group, one value per lock.
    void ApplyToOptions();
    // which: kHotkeyStart or kHotkeySave.
    Shown ShownHotkey(int which) const;
    // 1 when the hotkeys of the page state differ; otherwise shows the conflict message of the
    // side and returns 0.
    int CheckConflict(int side);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // which: kHotkeyStart or kHotkeySave; modifier 0 Ctrl, 1 Shift, 2 Alt.
    CThemedButton& CheckBox(int which, int modifier) { return m_hotkeys[which].boxes[modifier]; }
    CRFComboBox& KeyBox(int which) { return m_hotkeys[which].keyBox; }
    CRFStatic& Label(int which, int modifier) { return m_hotkeys[which].labels[modifier]; }
    CRFStatic& Description(int which) { return m_hotkeys[which].description; }
    CRFGroupBox& Group(int which) { return m_hotkeys[which].group; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void LayoutControls() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // The page state of one hotkey: its modifier flags and the index of its key.
    struct State {
        std::array<int, 3> modifiers{};
        int keyIndex = 0;
        bool operator==(const State&) const = default;
    };
    struct Controls {
        CRFGroupBox group;
        std::array<CRFStatic, 3> labels;
        std::array<CThemedButton, 3> boxes;
        CRFComboBox keyBox;
        CRFStatic description;
    };

    void InitTexts();
    void LoadFromOptions();
    void OnCheckClicked(int which, int modifier);
    void OnKeyChanged(int which);
    // The hotkey and modifier of a check-box id; false for another id.
    static bool FindCheckBox(UINT id, int& which, int& modifier);
    bool FocusedCheckBox(int& which, int& modifier) const;

    std::array<Controls, 2> m_hotkeys; // kHotkeyStart, kHotkeySave
    std::array<State, 2> m_state{};
};

} // namespace recorder
