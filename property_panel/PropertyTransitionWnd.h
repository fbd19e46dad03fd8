// CPropertyTransitionWnd: the page of a selected transition. One row under the header: "Type:"
// and a drop-down button naming the transition's type, whose menu offers the thirty types in
// their five categories; a choice is one undoable command, and Close removes the transition.
// Several selected transitions: the page edits the first. Main thread only.
#pragma once

#include "controls/RFStatic.h"
#include "property_panel/PropertySubWnd.h"
#include "settings/SubMenuButton.h"

class CTransitionProperty;

class CPropertyTransitionWnd : public CPropertySubWnd {
public:
    static constexpr int kType = 2;
    static constexpr UINT kWindowId = 34000;
    static constexpr UINT kLabelId = 34001;
    static constexpr UINT kTypeButtonId = 34002;
    static constexpr UINT kTypeMenuId = 34033;
    // The command of type t is kFirstTypeCommand + t.
    static constexpr UINT kFirstTypeCommand = 34003;
    static constexpr UINT kLastTypeCommand = 34032;

    explicit CPropertyTransitionWnd(CPropertyWnd* pane);

    static int Height();

    bool SetProperties(const PropertyList& properties) override;
    // Kind 12: the caption follows the type (also through undo and redo).
    void OnModelChanged(const CObserverNotificationData& data) override;
    // The Close button: one command removes the shown transition.
    void RemoveProperty() override;

    // Loads the type menu and gives it the language's texts.
    void BuildTypeMenu();
    // A type chosen from the menu: one command when it differs from the transition's.
    void OnTypeChosen(UINT command);
    // The button names the current transition's type; empty for a type outside the table.
    void UpdateTypeText();

    // The type's name in the current language; empty outside 0 to 29.
    static CString TypeName(int type);

    CRFStatic& GetTypeLabel() { return m_typeLabel; }
    CSubMenuButton& GetTypeButton() { return m_typeButton; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CTransitionProperty* m_transition = nullptr; // the first of the list, which holds it
    CRFStatic m_typeLabel;
    CSubMenuButton m_typeButton; // holds the type menu
};
