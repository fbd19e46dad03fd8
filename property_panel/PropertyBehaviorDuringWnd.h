// CPropertyBehaviorDuringWnd: the During tab of the behaviour page: the During record's style
// and movement, and the looping the behaviour keeps for its During phase: the loop time (box and
// spin), the number of loops (slider) and Loop Forever, which locks the other two. The page holds
// its own copy of the bound behaviour. Typing and dragging preview on every selected clip; a
// committed time, a released count and the switch are one command each. Main thread only.
#pragma once

#include "controls/KestraFancySlider.h"
#include "controls/RFNumberEdit.h"
#include "controls/SpinButton.h"
#include "controls/ThemedButton.h"
#include "platform/mfc/GdiObject.h"
#include "property_panel/BehaviorPhasePage.h"

#include <memory>

class CBehaviorProperty;

class CPropertyBehaviorDuringWnd : public CBehaviorPhasePage {
public:
    static constexpr UINT kWindowId = 33923;
    static constexpr UINT kLoopTimeLabelId = 33928;
    static constexpr UINT kLoopTimeBoxId = 33929;
    static constexpr UINT kSpinId = 33930;
    static constexpr UINT kLoopsSliderId = 33931;
    static constexpr UINT kLoopForeverId = 33932;
    static constexpr float kMinLoopTime = 0.1f;
    static constexpr float kMaxLoopTime = 5.0f;
    static constexpr float kSpinStep = 0.01f;
    static constexpr int kMaxLoops = 10;

    CPropertyBehaviorDuringWnd();

    // True when what the page shows changed; null unbinds.
    bool BindBehavior(const std::shared_ptr<CBehaviorProperty>& behavior);
    // A copy of the behaviour becomes the page's (none for null); nothing is repainted.
    void SetBehavior(const std::shared_ptr<CBehaviorProperty>& behavior);
    void RefreshControls();
    // The loop box, spin and slider are usable exactly while Loop Forever is off.
    void EnableLoopControls();
    // The typed loop time, on leaving the box or Enter, when the box was clicked into.
    void CommitLoopTime();

    const std::shared_ptr<CBehaviorProperty>& GetBehavior() const { return m_behavior; }
    bool IsReady() const { return m_ready; }
    CRFNumberEdit& GetLoopTimeBox() { return m_loopTimeBox; }
    CSpinButton& GetSpin() { return m_spin; }
    CKestraFancySlider& GetLoopsSlider() { return m_loopsSlider; }
    CThemedButton& GetLoopForever() { return m_loopForever; }
    CRFStatic& GetLoopTimeLabel() { return m_loopTimeLabel; }

protected:
    const CBehaviorData* ShownRecord() const override;

    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateLoopControls();
    // The loop time the box holds, clamped.
    float BoxLoopTime() const;
    // Writes the time as "%.2f" with the ready flag down; the box's kept text follows it, so that
    // leaving the box after a commit commits nothing again.
    void ShowLoopTime(float loopTime);
    void CommitLoopValues(float oldLoopTime, float newLoopTime);
    void OnLoopTimeTyped();
    void OnSpin(int delta);
    void OnLoopsMoving();
    void OnLoopsReleased();
    void OnLoopForeverClicked();
    int LoopsPosition() const;

    CRFStatic m_loopTimeLabel;
    CRFNumberEdit m_loopTimeBox;
    CSpinButton m_spin;
    CKestraFancySlider m_loopsSlider; // its stored value: the committed loop count
    CThemedButton m_loopForever;
    CBrush m_brush;
    std::shared_ptr<CBehaviorProperty> m_behavior;
    bool m_ready = false;
};
