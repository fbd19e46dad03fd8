// CPropertyClipSpeedWnd: the page of a clip-speed range. It shows the speed factor and the
// range's duration in minutes, seconds and frames, and lets the user type either: the other
// follows. A faster speed always fits; a slower one that would reach the next clip asks the
// frame's conflict question first. Undo puts the factor back to 1.0 under the same rules, Close
// removes the clip speed; each is one undoable command. Main thread only.
#pragma once

#include "controls/RFNumberEdit.h"
#include "controls/RFStatic.h"
#include "property_panel/PropertySubWnd.h"

#include <cstdint>

class CClipSpeedProperty;

class CPropertyClipSpeedWnd : public CPropertySubWnd {
public:
    static constexpr int kType = 32;
    static constexpr UINT kWindowId = 34050;
    static constexpr UINT kSpeedLabelId = 34041;
    static constexpr UINT kMinutesLabelId = 34043;
    static constexpr UINT kSecondsLabelId = 34044;
    static constexpr UINT kFramesLabelId = 34045;
    static constexpr UINT kSpeedBoxId = 34046;
    static constexpr UINT kMinutesBoxId = 34047;
    static constexpr UINT kSecondsBoxId = 34048;
    static constexpr UINT kFramesBoxId = 34049;

    // What ComputeSpeed reads the new speed from.
    enum Mode : int { kFromDuration = 0, kFromSpeed = 1, kBeforeRemoval = 2, kOnReset = 3 };
    // What ComputeSpeed found.
    enum Result : int { kNothingToDo = 0, kFits = 1, kNoRoom = 2 };
    static constexpr double kLowestFactor = 0.01;

    explicit CPropertyClipSpeedWnd(CPropertyWnd* pane);

    static int Height();

    bool SetProperties(const PropertyList& properties) override;
    // Kinds 9 and 12: the range shown again when it is this page's and another window changed it.
    void OnModelChanged(const CObserverNotificationData& data) override;
    bool IsDefault() override;
    // The Undo button: back to factor 1.0.
    void ResetToDefaults() override { CommitSpeed(kOnReset); }
    // The Close button.
    void RemoveProperty() override { RemoveClipSpeed(); }
    BOOL PreTranslateMessage(MSG* msg) override;

    // The factor the mode gives, from the boxes or 1.0; factor holds the property's on entry.
    int ComputeSpeed(int mode, double& factor);
    // Commits the mode's factor, asking first when it does not fit; otherwise the boxes show
    // the property's values again.
    void CommitSpeed(int mode);
    // Takes the clip speed off, asking first when the clip's own length does not fit.
    void RemoveClipSpeed();
    void ShowDurationAndSpeed(const CClipSpeedProperty& property);
    void RememberShownValues();
    // Whether a box differs from what was shown; unusable text is given back its shown value.
    bool HasEditedValues();

    CRFNumberEdit& GetSpeedBox() { return m_speedBox; }
    CRFNumberEdit& GetMinutesBox() { return m_minutesBox; }
    CRFNumberEdit& GetSecondsBox() { return m_secondsBox; }
    CRFNumberEdit& GetFramesBox() { return m_framesBox; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::shared_ptr<CClipSpeedProperty> Property() const;
    // The factor the element's transitions allow, when it has them.
    static double LimitedByTransitions(const CClipSpeedProperty& property, double factor);
    bool IsDurationBox(UINT id) const;
    // While typing: the frame's tip names the lowest value a box takes when its text is unusable.
    void CheckTyping(UINT id);
    void CreateBoxes();
    void CreateLabels();

    CRFNumberEdit m_speedBox;
    CRFNumberEdit m_minutesBox;
    CRFNumberEdit m_secondsBox;
    CRFNumberEdit m_framesBox;
    CRFStatic m_speedLabel;
    CRFStatic m_minutesLabel;
    CRFStatic m_secondsLabel;
    CRFStatic m_framesLabel;
    std::int32_t m_shownMinutes = 0;
    std::int32_t m_shownSeconds = 0;
    std::int32_t m_shownFrames = 0;
    CString m_shownSpeed = L"1.00";
};
