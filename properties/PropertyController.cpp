#include "properties/PropertyController.h"

#include "controls/DpiScale.h"
#include "engine_api/Cell.h"

namespace {

constexpr int kClipSpeedLayerType = 32;

QorVE::VETimeStamp ToEngineTime(const CTimeStamp& t) {
    return QorVE::VETimeStamp{t.seconds, t.frames, t.thousandths, t.rate};
}

double SecondsOf(const CTimeStamp& t) {
    return t.rate ? static_cast<double>(t.Key()) / 1000.0 / t.rate : 0.0;
}

} // namespace

CTimeStamp CClipSpeedProperty::GetScaledDuration() const {
    const CTimeStamp range = m_end.Minus(m_begin);
    const auto scaled = static_cast<std::int64_t>(static_cast<double>(range.Key()) * m_speedFactor);
    return CTimeStamp::RoundToFrame(CTimeStamp::FromKey(scaled, range.rate));
}

std::shared_ptr<CFreezeFrameProperty>
CFreezeFramePropertyController::FindAt(const CTimeStamp& t) const {
    for (const auto& freezeFrame : m_freezeFrames)
        if (freezeFrame->ContainsTime(t))
            return freezeFrame;
    return {};
}

void CFreezeFramePropertyController::FillEngineCell(QorVE::layer::QorVECell& cell) const {
    std::vector<QorVE::layer::QorVEFreezeFrame> frames;
    frames.reserve(m_freezeFrames.size());
    for (const auto& freezeFrame : m_freezeFrames)
        frames.push_back({ToEngineTime(freezeFrame->m_begin),
                          ToEngineTime(freezeFrame->m_end.Minus(freezeFrame->m_begin))});
    cell.SetFreezeFrames(frames);
}

int CAudioProperty::GetVolumeAt(const CTimeStamp& time) const {
    if (m_controlPoints.empty())
        return -1;
    const CAudioControlPoint& last = *m_controlPoints.back();
    if (!time.IsBefore(last.time))
        return last.percent;
    for (size_t i = 0; i + 1 < m_controlPoints.size(); ++i) {
        const CAudioControlPoint& a = *m_controlPoints[i];
        const CAudioControlPoint& b = *m_controlPoints[i + 1];
        if (time.IsBefore(a.time) || b.time.IsBefore(time))
            continue;
        const double span = SecondsOf(b.time) - SecondsOf(a.time);
        const double fraction = span > 0 ? (SecondsOf(time) - SecondsOf(a.time)) / span : 0.0;
        return static_cast<int>(a.percent + (b.percent - a.percent) * fraction);
    }
    return -1;
}

void CPropertyController::SetAllSelected(int selected) {
    for (const auto& layer : m_layers)
        for (const auto& property : layer->m_properties)
            property->m_selected = selected;
    if (m_freezeFrameController)
        for (const auto& freezeFrame : m_freezeFrameController->m_freezeFrames)
            freezeFrame->m_selected = selected;
    if (!selected && m_audioProperty)
        for (const auto& point : m_audioProperty->m_controlPoints)
            point->selected = 0;
}

CClipSpeedProperty* CPropertyController::FindClipSpeedProperty() const {
    for (const auto& layer : m_layers) {
        if (layer->m_layerType != kClipSpeedLayerType || layer->m_properties.empty())
            continue;
        auto* speed = dynamic_cast<CClipSpeedProperty*>(layer->m_properties.front().get());
        if (speed && speed->m_state == 0)
            return speed;
    }
    return nullptr;
}

void CPropertyController::LayoutRows(const RECT& rowsArea) {
    const int rowHeight = CDpiScale::ScaleYByStep(17);
    int top = rowsArea.top;
    for (const auto& layer : m_layers) {
        layer->m_rowRect = CRect(rowsArea.left, top, rowsArea.right, top + rowHeight);
        top += rowHeight;
    }
}

void CPropertyController::OnSpeedChanged(const CTimeStamp&, const CTimeStamp&, const CTimeStamp&,
                                         const CTimeStamp&, double, double, int) {}

CPropertyLayer* CPropertyController::FindLayerOf(const CLayerProperty* property) const {
    for (const auto& layer : m_layers)
        for (const auto& held : layer->m_properties)
            if (held.get() == property)
                return layer.get();
    return nullptr;
}

void CPropertyController::ClearDropPreview(int dragKind) {
    if ((dragKind != 4 && dragKind != 6) || !m_pendingLayerProperty)
        return;
    if (CPropertyLayer* layer = FindLayerOf(m_pendingLayerProperty.get()))
        std::erase(layer->m_properties, m_pendingLayerProperty);
    m_pendingLayerProperty.reset();
}
