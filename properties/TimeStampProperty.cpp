/*
 * Saves, loads, copies and shifts a property's time range, and caps a speed factor so the range
 * keeps its minimum length. Saving and loading go through a pair of helpers that work in frame
 * counts.
 */
#include "properties/TimeStampProperty.h"

#include "document/JsonRead.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/PropertyController.h"

namespace {

// Frame counts in the file are read back at 30 per second, so they are written at that rate.
int FrameCountAt30(const CTimeStamp& t) {
    return CTimeStamp().ConvertedToRateOf(t).ToFrameCount();
}

void ReadFrameCount(const Json::Value& object, const char* key, CTimeStamp& t) {
    // A count of 95 becomes 3 seconds and 5 frames. The rate of t is not touched.
    const int count = ClampedReadFrameCount(JsonInt(object, key));
    t.seconds = count / 30;
    t.frames = count % 30;
}

} // namespace

void CTimeStampProperty::Save(Json::Value& object) const {
    object["begintimestamp"] = FrameCountAt30(m_begin);
    object["entimestamp"] = FrameCountAt30(m_end);
}

void CTimeStampProperty::Load(const Json::Value& object) {
    ReadFrameCount(object, "begintimestamp", m_begin);
    ReadFrameCount(object, "entimestamp", m_end);
}

void CTimeStampProperty::CopyFrom(const CPropertyBase* other) {
    // A null or a property without a time range leaves this one unchanged. Only the range is
    // copied, not the anchor or the drag state.
    const auto* source = dynamic_cast<const CTimeStampProperty*>(other);
    if (!source)
        return;
    m_begin = source->m_begin;
    m_end = source->m_end;
}

void CTimeStampProperty::Offset(const CTimeStamp& t) {
    CTimeStamp out;
    m_begin.Add(out, t);
    m_end.Add(out, t);
}

void CTimeStampProperty::SaveAnchor(int flag) {
    if (flag != 0 || m_dragMode == 1)
        m_anchor = m_begin;
    else
        m_anchor = m_end;
}

double CTimeStampProperty::LimitSpeedFactor(double factor) const {
    double current = 1.0;
    if (const CPropertyController* controller = GetOwner())
        if (const CClipSpeedProperty* speed = controller->FindClipSpeedProperty())
            current = speed->m_speedFactor;
    // Multiplying by the current factor gives the length at speed 1, and dividing that by the new
    // factor gives the length to check. A range of 30 frames at speed 2 is 60 at speed 1; factor
    // 100 would leave 0.6 of a frame, so with a minimum of one frame the result is 60.
    const CTimeStamp duration = GetDuration();
    const auto scaledKey = static_cast<std::int64_t>(static_cast<double>(duration.Key()) * current);
    const CTimeStamp scaled = CTimeStamp::FromKey(scaledKey, duration.rate);
    const CTimeStamp minimum = GetMinDuration();
    const double minimumFrames = minimum.rate * minimum.seconds + minimum.frames;
    const double scaledFrames = static_cast<double>(scaled.rate) * scaled.seconds + scaled.frames;
    if (minimumFrames > scaledFrames / factor)
        return scaled.RatioTo(minimum);
    return factor;
}
