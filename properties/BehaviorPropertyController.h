// CBehaviorPropertyController: a visual clip's behaviour and the preview of a dragged preset.
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/Rect.h"

#include <json/value.h>
#include <memory>

class CBehaviorProperty;
class CImageProperty;
class CPropertyController;

class CBehaviorPropertyController {
public:
    explicit CBehaviorPropertyController(CPropertyController* owner) : m_owner(owner) {}
    CBehaviorPropertyController(const CBehaviorPropertyController&) = delete;
    CBehaviorPropertyController& operator=(const CBehaviorPropertyController&) = delete;

    std::shared_ptr<CBehaviorProperty> GetBehaviorProperty() const { return m_behavior; }
    // Replaces the committed behaviour (the undoable commands hand theirs in).
    void SetBehaviorProperty(std::shared_ptr<CBehaviorProperty> property) {
        m_behavior = std::move(property);
    }
    std::shared_ptr<CBehaviorProperty> GetPreview() const { return m_preview; }
    // The preview's motion while a preset is dragged over the clip, else the committed one's.
    std::shared_ptr<CImageProperty> EvaluateAt(const std::shared_ptr<CImageProperty>& image,
                                               const CTimeStamp& t) const;
    std::shared_ptr<CImageProperty> ApplyAt(const std::shared_ptr<CImageProperty>& image,
                                            const CTimeStamp& t) const {
        return EvaluateAt(image, t);
    }
    // True when the previewed phases differ from the committed ones.
    bool BeginPreview(int presetId, const RECT& bar);
    bool PreviewDrop(int presetId, const RECT& bar) { return BeginPreview(presetId, bar); }
    void ClearPreview() { m_preview.reset(); }
    // Merges the property's phases into the committed behaviour, made first when missing.
    void ApplyBehavior(const CBehaviorProperty& property);
    void CopyFrom(const CBehaviorPropertyController& other);
    // The committed behaviour when its bar holds the point; its tooltip text is emptied first.
    std::shared_ptr<CBehaviorProperty> HitTest(POINT point) const;
    void OnRangeChanged(const CTimeStamp& oldBegin, const CTimeStamp& oldEnd,
                        const CTimeStamp& newBegin, const CTimeStamp& newEnd, double oldFactor,
                        double newFactor);
    void Layout(const RECT& body);
    // "attributesBehavior": the committed behaviour, or null without one or without phases.
    void Save(Json::Value& object) const;
    // The "attributesBehavior" value; true when a phase was read.
    bool Load(const Json::Value& value);

private:
    std::shared_ptr<CBehaviorProperty> Make(int presetId) const;

    CPropertyController* m_owner; // not owned
    std::shared_ptr<CBehaviorProperty> m_preview;
    std::shared_ptr<CBehaviorProperty> m_behavior;
};
