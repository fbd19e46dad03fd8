// CClipSpeedProperty: the speed factor of a clip over its range, in the clip-speed layer.
#pragma once

#include "properties/LayerProperty.h"

// The clip plays its source span in (span / factor) of timeline time. The bar's edges change the
// factor; every change goes through the clip's speed change, which lets its properties follow.
class CClipSpeedProperty : public CLayerProperty {
public:
    explicit CClipSpeedProperty(CPropertyController* owner = nullptr) : CLayerProperty(owner) {}

    int GetType() const override { return kClipSpeedType; }
    // "Clip Speed" from the language file.
    CString GetName() const override;
    // The layer keys, then "speedscalar".
    void Save(Json::Value& object) const override;
    void Load(const Json::Value& object) override;
    void CopyFrom(const CPropertyBase* other) override;
    void CalcLayout(const RECT& row) override;
    bool Draw(CDC& dc, POINT origin) override;
    // Resizes the clip by an edge: the factor follows the new length.
    void OnEdgeDrag(POINT point) override;
    void ApplyDock() override;
    // Keeps the factor a drag starts from and the largest factor the drag may reach.
    void BeginDrag() override;
    COLORREF GetBarColor() const override;

    // (end - begin) x the factor, rounded to whole frames (500 thousandths and more round up).
    CTimeStamp GetScaledDuration() const;
    // A factor that does not give whole frames is corrected to the one that does; then the clip
    // changes its length at the kept end (begin with keepBegin set).
    void SetSpeed(double factor, int keepBegin);
    // The factor alone, with end put back to the clip's end.
    void SetSpeedValue(double factor);
    // True when the clip could be this long without reaching the next clip on its track.
    bool HasRoomFor(const CTimeStamp& length) const;
    // Three lines: the factor, the begin and the length, each after its label.
    CString FormatTooltip() const;
    void GetTooltipRect(CRect& out) const;
    const CRect& GetInnerRect() const { return m_innerRect; }
    double GetLargestFactor() const { return m_largestFactor; }

    double m_speedFactor = 1.0;
    double m_startFactor = 1.0;

private:
    CTElement* Clip() const;
    // One step of a range drag: the document's resize notification, not final.
    void NotifyResized();
    // The label of the bar: the name, a blank and the factor with two decimals and an "x".
    CString FormatBarText() const;

    double m_largestFactor = 1.0;
    CRect m_innerRect;
};
