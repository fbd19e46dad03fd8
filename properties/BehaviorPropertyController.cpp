/*
 * Keeps up to two behaviours for a visual clip: the committed one, which is saved, hit-tested and
 * scaled with the clip's range, and a temporary one built while a preset is tried out. While the
 * temporary one exists, it alone moves the image. BeginPreview does not put its phases into the
 * committed behaviour; that takes a call such as ApplyBehavior. Make can return an empty pointer,
 * so its callers test the result.
 */
#include "properties/BehaviorPropertyController.h"

#include "document/TElement.h"
#include "properties/BehaviorProperty.h"
#include "properties/PropertyController.h"

std::shared_ptr<CBehaviorProperty> CBehaviorPropertyController::Make(int presetId) const {
    return DynamicCastToBehaviorProperty(
        CPropertyController::CreateProperty(m_owner, kBehaviorPropertyType, presetId));
}

std::shared_ptr<CImageProperty>
CBehaviorPropertyController::EvaluateAt(const std::shared_ptr<CImageProperty>& image,
                                        const CTimeStamp& t) const {
    if (m_preview)
        return m_preview->EvaluateAt(image, t);
    if (m_behavior)
        return m_behavior->EvaluateAt(image, t);
    return image;
}

bool CBehaviorPropertyController::BeginPreview(int presetId, const RECT& bar) {
    m_preview = Make(presetId);
    if (!m_preview)
        return false;
    if (const CTElement* clip = m_owner ? m_owner->GetOwner() : nullptr)
        m_preview->SetRange(clip->GetBegin(), clip->GetEnd());
    m_preview->SetPreview(1);
    // Compared before the adoption below, so that the answer concerns the preset's own phases and
    // not those borrowed from the committed behaviour.
    const bool same = m_preview->HasSamePhases(m_behavior);
    if (m_behavior)
        m_preview->AdoptMissingPhasesFrom(*m_behavior);
    m_preview->CalcLayout(bar);
    return !same;
}

void CBehaviorPropertyController::ApplyBehavior(const CBehaviorProperty& property) {
    if (!m_behavior)
        m_behavior = Make(property.GetPresetId());
    // Phases that the property lacks stay as they were in the committed behaviour.
    if (m_behavior)
        m_behavior->MergePhases(property);
}

void CBehaviorPropertyController::CopyFrom(const CBehaviorPropertyController& other) {
    // Fills a gap only: a behaviour already committed here is kept whole, not merged with the
    // other's.
    if (!other.m_behavior || m_behavior)
        return;
    m_behavior = Make(other.m_behavior->GetPresetId());
    if (m_behavior)
        m_behavior->CopyFrom(other.m_behavior.get());
}

std::shared_ptr<CBehaviorProperty> CBehaviorPropertyController::HitTest(POINT point) const {
    if (!m_behavior)
        return {};
    m_behavior->ClearTooltip();
    return m_behavior->GetBarRect().PtInRect(point) ? m_behavior : nullptr;
}

void CBehaviorPropertyController::OnRangeChanged(const CTimeStamp& oldBegin,
                                                 const CTimeStamp& oldEnd,
                                                 const CTimeStamp& newBegin,
                                                 const CTimeStamp& newEnd, double oldFactor,
                                                 double newFactor) {
    if (m_behavior)
        m_behavior->OnRangeChanged(oldBegin, oldEnd, newBegin, newEnd, oldFactor, newFactor);
}

void CBehaviorPropertyController::Layout(const RECT& body) {
    if (m_preview)
        m_preview->CalcLayout(body);
    if (m_behavior)
        m_behavior->CalcLayout(body);
}

void CBehaviorPropertyController::Save(Json::Value& object) const {
    Json::Value value; // null without a behaviour
    if (m_behavior && m_behavior->HasAnyPhase()) {
        value = Json::Value(Json::objectValue);
        m_behavior->Save(value);
    }
    object["attributesBehavior"] = value;
}

bool CBehaviorPropertyController::Load(const Json::Value& value) {
    // The former behaviour is dropped before anything is read, so a false result does not bring it
    // back.
    m_behavior = Make(0);
    return m_behavior && m_behavior->LoadPhases(value);
}
