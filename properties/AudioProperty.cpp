#include "properties/AudioProperty.h"

namespace {

double SecondsOf(const CTimeStamp& t) {
    return t.rate ? static_cast<double>(t.Key()) / 1000.0 / t.rate : 0.0;
}

} // namespace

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

void CAudioProperty::ClearPointSelection() {
    for (const auto& point : m_controlPoints)
        point->selected = 0;
}
