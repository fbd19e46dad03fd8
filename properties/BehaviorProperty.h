// CBehaviorProperty: the In, During and Out behaviours of one visual clip.
#pragma once

#include "document/BehaviorData.h"
#include "properties/TimeStampProperty.h"

#include <array>
#include <memory>

class CImageProperty;
class CThemeImage;

// Each phase is the property's own copy of a preset, laid out over the clip (times relative to
// the clip's begin). The small bar on the clip shows which phases are there; it is neither
// dragged nor resized.
class CBehaviorProperty : public CTimeStampProperty {
public:
    using Phase = std::shared_ptr<CBehaviorData>;

    CBehaviorProperty(CPropertyController* owner, int presetId);

    int GetType() const override { return kBehaviorPropertyType; }
    // "Behavior" from the language file.
    CString GetName() const override;
    // One member per phase present: "attributesInBehavior", "attributesDuringBehavior",
    // "attributesOutBehavior".
    void Save(Json::Value& object) const override;
    void Load(const Json::Value& object) override { LoadPhases(object); }
    // True when a phase was read.
    bool LoadPhases(const Json::Value& object);
    void CopyFrom(const CPropertyBase* other) override;
    void CalcLayout(const RECT& rect) override;
    bool Draw(CDC& dc, POINT origin) override;
    void OnEdgeDrag(POINT) override {}
    void OnBodyDrag(POINT) override {}
    bool HitTest(POINT) override { return false; }
    CString GetTooltip() const override { return m_tooltip; }
    // Scales the phases by oldFactor / newFactor; the range arguments are not used.
    void OnRangeChanged(const CTimeStamp& oldBegin, const CTimeStamp& oldEnd,
                        const CTimeStamp& newBegin, const CTimeStamp& newEnd, double oldFactor,
                        double newFactor) override;

    // The store's preset for the id, when it has one, into the phase of the preset's type.
    void ApplyPreset(int presetId);
    // A copy of the data into the phase (kBehaviorIn, kBehaviorDuring, kBehaviorOut); empty data
    // empties the phase.
    void SetPhaseData(int phase, const std::shared_ptr<const CBehaviorData>& data);
    // 0 In, 1 During, anything else Out.
    Phase GetPhase(int phase) const;
    const std::array<Phase, 3>& GetPhases() const { return m_phases; }
    bool HasAnyPhase() const;
    void CopyPhasesFrom(const CBehaviorProperty& other);
    // A behaviour added to the clip's own: the phases it has replace this one's.
    void MergePhases(const CBehaviorProperty& other) { CopyPhasesFrom(other); }
    // The other's records themselves for the phases this one lacks.
    void AdoptMissingPhasesFrom(const CBehaviorProperty& other);
    bool HasSamePhases(const std::shared_ptr<CBehaviorProperty>& other) const;
    // The first phase with begin <= time < end (time relative to the clip's begin), or empty.
    Phase FindPhaseAt(const CTimeStamp& time) const;
    void UpdatePhaseTimes();
    // The image moved by the phase in effect at the timeline time; the given one itself outside
    // every phase.
    std::shared_ptr<CImageProperty> EvaluateAt(const std::shared_ptr<CImageProperty>& image,
                                               const CTimeStamp& t) const;
    // The phase under the point, with the tooltip text describing it; empty (text unchanged)
    // where no phase is.
    Phase FormatTooltip(POINT point);
    const CThemeImage* GetBarImage() const;

    int GetPresetId() const { return m_presetId; }
    int IsPreview() const { return m_previewMarker; }
    void SetPreview(int preview) { m_previewMarker = preview; }
    void ClearTooltip() { m_tooltip.Empty(); }

    float m_loopTime = 0.0f;
    int m_loop = 1;
    int m_loopForever = 1;

private:
    CTimeStamp ClipBegin() const;
    CTimeStamp ClipEnd() const;
    double ClipSpeedFactor() const;
    CTimeStamp PhaseLength(const CBehaviorData& phase) const;
    float Progress(const CBehaviorData& phase, const CTimeStamp& r) const;

    int m_previewMarker = 0;
    int m_presetId;
    std::array<Phase, 3> m_phases;
    CString m_tooltip;
};

// The position and effect of the phase at progress t (0..1); false, with nothing set, where the
// phase gives no motion.
bool EvaluateBehaviorMotion(float t, const CBehaviorData* phase, MotionPosition& position,
                            MotionEffect& effect);

std::shared_ptr<CBehaviorProperty>
DynamicCastToBehaviorProperty(const std::shared_ptr<CPropertyBase>& property);
