// The In and Out tabs of the behaviour page: twins that show one phase record each, its style,
// movement and speed. The page keeps its own copy of the record, changed only by binding and by
// the speed slider; a moving slider previews the speed on every selected clip, a release away
// from the last committed position is one command. Main thread only.
#pragma once

#include "controls/KestraFancySlider.h"
#include "property_panel/BehaviorPhasePage.h"

#include <memory>

class CBehaviorSpeedPhasePage : public CBehaviorPhasePage {
public:
    struct SpeedIds {
        UINT speedLabel, speedSlider, unitLabel;
    };

    // True when what the page shows changed.
    bool BindPhaseData(const std::shared_ptr<CBehaviorData>& data);
    // A copy of the data becomes the page's (none for empty data); nothing is repainted.
    void SetPhaseData(const std::shared_ptr<const CBehaviorData>& data);
    void RefreshControls();
    // Style always; movement and speed only while the page holds a record.
    void ShowPhaseControls();

    // The slider position of a speed: speed x 100, truncated.
    static int SpeedToPosition(float speed);

    const std::shared_ptr<CBehaviorData>& GetPhaseData() const { return m_phaseData; }
    CKestraFancySlider& GetSpeedSlider() { return m_speedSlider; }
    CRFStatic& GetSpeedLabel() { return m_speedLabel; }

protected:
    // The Out tab's Style label is narrower, and its box follows it closer.
    enum class StyleRow { kWide, kNarrow };
    CBehaviorSpeedPhasePage(int phase, const RowIds& rows, const SpeedIds& speed,
                            StyleRow styleRow);

    const CBehaviorData* ShownRecord() const override { return m_phaseData.get(); }

    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnSpeedMoving();
    void OnSpeedReleased();

    const SpeedIds m_speedIds;
    const StyleRow m_styleRow;
    CRFStatic m_speedLabel;
    CKestraFancySlider m_speedSlider; // its stored value: the position of the last commit
    CRFStatic m_unitLabel;
    std::shared_ptr<CBehaviorData> m_phaseData;
};

class CPropertyBehaviorInWnd : public CBehaviorSpeedPhasePage {
public:
    static constexpr UINT kWindowId = 33915;
    CPropertyBehaviorInWnd();
};

class CPropertyBehaviorOutWnd : public CBehaviorSpeedPhasePage {
public:
    static constexpr UINT kWindowId = 33933;
    CPropertyBehaviorOutWnd();
};
