// CBehaviorPhasePage: what the In, During and Out tabs of the behaviour page share: the Style row
// (the phase's presets of the behaviour library, "(None)" first) and the Movement row (the
// button with the page's own movement menu), their choices turned into one document command
// each, the placement of both rows and the painting. Main thread only.
#pragma once

#include "controls/RFComboBox.h"
#include "controls/RFStatic.h"
#include "platform/mfc/Wnd.h"
#include "property_panel/BehaviorMovementMenu.h"
#include "settings/SubMenuButton.h"

#include <initializer_list>
#include <vector>

struct CBehaviorData;

struct BehaviorStyleItem {
    int presetId;
    CString text;
};

class CBehaviorPhasePage : public CWnd {
public:
    struct RowIds {
        UINT styleLabel, styleBox, movementLabel, movementButton;
    };

    CBehaviorPhasePage(int phase, const RowIds& ids);
    // The button lets go of the menu it borrows; the page's menu object destroys it.
    ~CBehaviorPhasePage() override;

    // Loads the movement menu anew and gives the button the new handle.
    void BuildMovementMenu();

    int GetPhase() const { return m_phase; }
    CRFStatic& GetStyleLabel() { return m_styleLabel; }
    CRFComboBox& GetStyleBox() { return m_styleBox; }
    CRFStatic& GetMovementLabel() { return m_movementLabel; }
    CSubMenuButton& GetMovementButton() { return m_movementButton; }
    const std::vector<BehaviorStyleItem>& GetStyleList() const { return m_styleList; }
    const MovementList& GetMovementList() const { return m_movementList; }
    const CMenu& GetMovementMenu() const { return m_movementMenu; }

    static constexpr int kNoneStyleId = 0;
    static constexpr int kLinearEasing = 1;

protected:
    // The phase record the page shows, or null while the phase has none.
    virtual const CBehaviorData* ShownRecord() const = 0;

    // The Style label and the box filled from the phase's preset list.
    void CreateStyleRow();
    // The Movement label, the menu and the button that opens it.
    void CreateMovementRow();
    // The last style entry of the preset (entry 0 when none has it), repainted at once.
    void SelectStyle(int presetId);
    // The button names the easing (empty for one the menu lacks), repainted.
    void ShowMovement(int easingId);
    void ShowMovementRow(bool shown);
    // Each control that has a window.
    static void ShowControls(std::initializer_list<CWnd*> controls, bool shown);
    // Rows 1 and 2 from the top margin; the style label and the gap before its box are the
    // page's own. Returns the top of row 3.
    int PlaceStyleAndMovementRows(int styleLabelWidth, int styleBoxGap);
    // The label of a row, in the labels' shared look.
    void CreateLabel(CRFStatic& label, UINT id, const wchar_t* textId, const wchar_t* english);

    void OnStyleChosen();
    void OnMovementChosen(int command);

    static int X(int value);
    static int Y(int value);
    static constexpr int kMargin = 28;
    static constexpr int kRowGap = 10;
    static constexpr int kRowHeight = 22;

    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    const int m_phase;
    const RowIds m_ids;
    CRFStatic m_styleLabel;
    CRFComboBox m_styleBox;
    CRFStatic m_movementLabel;
    CSubMenuButton m_movementButton; // borrows m_movementMenu's handle
    CMenu m_movementMenu;
    std::vector<BehaviorStyleItem> m_styleList;
    MovementList m_movementList;
};

// A text of section "PropertyBehavior".
CString BehaviorText(const wchar_t* id, const wchar_t* english);
