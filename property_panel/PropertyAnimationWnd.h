// CPropertyAnimationWnd: the page of a clip's key-frame animations. One row: "Animation
// Movement:" and a drop-down button naming the easing of the last animation shown; the button's
// five easings change every shown animation in one undoable command, and Close removes them.
// Main thread only.
#pragma once

#include "controls/RFStatic.h"
#include "property_panel/PropertySubWnd.h"
#include "settings/SubMenuButton.h"

class CAnimationProperty;

class CPropertyAnimationWnd : public CPropertySubWnd {
public:
    static constexpr int kType = 33;
    static constexpr UINT kWindowId = 33943;
    static constexpr UINT kLabelId = 33944;
    static constexpr UINT kEasingButtonId = 33945;
    static constexpr UINT kEasingMenuId = 34113;
    // The menu's commands. They share numbers with the frame's recent projects: the button
    // posts them to this page, so they never reach the frame.
    static constexpr UINT kFirstEasingCommand = 2906;
    static constexpr UINT kLastEasingCommand = 2910;

    explicit CPropertyAnimationWnd(CPropertyWnd* pane);

    static int Height();

    bool SetProperties(const PropertyList& properties) override;
    // Kind 10: the animations just changed become the shown ones.
    void OnModelChanged(const CObserverNotificationData& data) override;
    // The Close button: one command removes the shown animations.
    void RemoveProperty() override;

    // A command chosen from the easing menu: one command gives every shown animation its easing.
    void OnEasingChosen(UINT command);

    // The easing id of a menu command; -1 outside the menu.
    static int EasingOfCommand(UINT command);
    // The button's name of an easing id in the current language; empty for one the menu lacks.
    static CString EasingName(int easingId);

    const std::vector<std::shared_ptr<CAnimationProperty>>& GetAnimations() const {
        return m_animations;
    }
    CRFStatic& GetLabel() { return m_label; }
    CSubMenuButton& GetEasingButton() { return m_easingButton; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The button names the last animation's easing; the title names the first and the count.
    void UpdateTitle();

    std::vector<std::shared_ptr<CAnimationProperty>> m_animations;
    CRFStatic m_label;
    CSubMenuButton m_easingButton; // holds the easing menu
};
