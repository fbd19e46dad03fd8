#include "properties/ClipSpeedProperty.h"

void CClipSpeedProperty::CopyFrom(const CPropertyBase* other) {
    CLayerProperty::CopyFrom(other);
    if (const auto* source = dynamic_cast<const CClipSpeedProperty*>(other)) {
        m_speedFactor = source->m_speedFactor;
        m_startFactor = source->m_startFactor;
    }
}

void CClipSpeedProperty::BeginDrag() {
    m_startFactor = m_speedFactor;
    CLayerProperty::BeginDrag();
}

CTimeStamp CClipSpeedProperty::GetScaledDuration() const {
    const CTimeStamp range = m_end.Minus(m_begin);
    const auto scaled = static_cast<std::int64_t>(static_cast<double>(range.Key()) * m_speedFactor);
    return CTimeStamp::RoundToFrame(CTimeStamp::FromKey(scaled, range.rate));
}
