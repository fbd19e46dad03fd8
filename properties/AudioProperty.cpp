/*
 * Holds a clip's volume envelope as points in media time and edits it for fades, freeze frames and
 * undo. An edit on the UI thread changes m_points, then sorts them, publishes an unchanging copy
 * and lays the points out; the gain lookup reads only that copy, so other threads never touch
 * m_points. Timeline positions go through ToMediaTime and lengths through ScaleToMedia before they
 * meet a point. Helpers such as RemovePointsBetween neither sort nor publish, so their callers
 * must finish with a method that does.
 */
#include "properties/AudioProperty.h"

#include "document/JsonRead.h"
#include "document/MediaInfo.h"
#include "document/TElement.h"
#include "document/TMedia.h"
#include "document/Timeline.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/PropertyController.h"

#include <algorithm>
#include <json/value.h>

namespace {

const CTimeStamp kThreeSeconds(3, 0);

// Frames and thousandths of a frame are joined before dividing: 2 s, 15 frames and 500 thousandths
// at rate 30 give 2 + 15500 / 30000, about 2.517. A rate of 0 gives 0 instead of a division by
// zero.
double SecondsOf(const CTimeStamp& t) {
    return t.rate ? t.seconds + (t.frames * 1000.0 + t.thousandths) / (t.rate * 1000.0) : 0.0;
}

bool SameInstant(const CTimeStamp& a, const CTimeStamp& b) {
    return !a.IsBefore(b) && !a.IsAfter(b);
}

// The envelope's value at t over any sequence of items with a time and a percent.
template <typename Range, typename TimeOf, typename PercentOf>
int ValueAt(const Range& items, const CTimeStamp& t, TimeOf timeOf, PercentOf percentOf) {
    // Items must be in ascending time. The result is -1 for an empty sequence or a time before the
    // first item; from the last item on, its percent holds for good.
    if (items.empty())
        return -1;
    if (!t.IsBefore(timeOf(items.back())))
        return percentOf(items.back());
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        const CTimeStamp& a = timeOf(items[i]);
        const CTimeStamp& b = timeOf(items[i + 1]);
        if (t.IsBefore(a) || t.IsAfter(b))
            continue;
        // Two points at one instant: the later holds from there on, and nothing is divided.
        if (SameInstant(a, b))
            return percentOf(items[i + 1]);
        // Linear between the neighbours, with the fraction cut off: from 100 % at 0 s to 50 % at
        // 10 s, the time 4 s gives 100 - 50 * 4 / 10 = 80.
        const double ta = SecondsOf(a);
        const double tb = SecondsOf(b);
        const int pa = percentOf(items[i]);
        const int pb = percentOf(items[i + 1]);
        return static_cast<int>(pa + (pb - pa) * (SecondsOf(t) - ta) / (tb - ta));
    }
    return -1;
}

} // namespace

CTimeStamp SnapToPixelMiddle(const CTimeStamp& time) {
    const CTimelineUnit& unit = CTimeline::GetInstance().GetCurrentUnit();
    if (unit.GetMinorPixels() <= 0)
        return time;
    // Frames per pixel, rounded to the nearest whole: 10 frames over 2 pixels give 5.5, cut to 5,
    // and the time moves on by 5 / 2 = 2 frames.
    const int n =
        static_cast<int>(static_cast<double>(unit.GetMinorFrames()) / unit.GetMinorPixels() + 0.5);
    // A pixel spanning several frames: the time goes to the middle of the pixel.
    return n > 2 ? time.Plus(CTimeStamp(0, n / 2, 0, time.rate)) : time;
}

CAudioProperty::CAudioProperty(CPropertyController* owner)
    : CPropertyBase(owner), m_pointDrag(std::make_unique<PointDragState>()),
      m_lineDrag(std::make_unique<LineDragState>()) {
    // The lock starts out held, so the Unlock below must stay paired with it; by then the default
    // point is in place and published.
    m_waveformLock.InitLocked();
    m_points.push_back(MakeControlPoint(CTimeStamp(), 100, 1, 0));
    Publish();
    m_waveformLock.Unlock();
}

CAudioProperty::~CAudioProperty() = default;

const CTElement* CAudioProperty::GetClip() const {
    return GetOwner() ? GetOwner()->GetOwner() : nullptr;
}

// For lengths only: it scales by the clip's speed but adds no offset, whereas ToMediaTime converts
// positions.
CTimeStamp CAudioProperty::ScaleToMedia(const CTimeStamp& length) const {
    const CTElement* clip = GetClip();
    return clip ? clip->ScaleBySpeed(length, 1) : length;
}

// Works in two ways, and in neither is the point added to the envelope. Without interactive, time
// is media time and the arguments are stored unchecked. With interactive, time is a timeline time
// that is snapped and converted, percent and isDefault are ignored, and the new point takes the
// envelope's present value, so inserting it leaves the curve's shape alone apart from rounding.
// The result is null when another point already has that time.
std::shared_ptr<CAudioControlPoint> CAudioProperty::MakeControlPoint(const CTimeStamp& time,
                                                                     int percent, int isDefault,
                                                                     int interactive) {
    auto point = std::make_shared<CAudioControlPoint>();
    point->owner = this;
    if (!interactive) {
        point->time = time;
        point->percent = percent;
        point->isDefault = isDefault;
        return point;
    }
    const CTimeStamp media = ToMediaTime(SnapToPixelMiddle(time));
    if (!IsTimeFree(media))
        return {};
    point->time = media;
    point->percent = GetValueAt(media);
    point->selected = 1;
    return point;
}

int CAudioProperty::GetValueAt(const CTimeStamp& time) const {
    return ValueAt(
        m_points, time, [](const auto& p) -> const CTimeStamp& { return p->time; },
        [](const auto& p) { return static_cast<int>(p->percent); });
}

int CAudioProperty::GetPublishedValueAt(const CTimeStamp& time) const {
    std::shared_ptr<const Snapshot> snapshot;
    {
        // The mutex covers only the copying of the pointer. A published snapshot is not modified
        // again, and the shared pointer keeps it alive if Publish swaps in another meanwhile.
        std::lock_guard<std::mutex> lock(m_snapshotMutex);
        snapshot = m_snapshot;
    }
    if (!snapshot)
        return -1;
    return ValueAt(
        *snapshot, time, [](const Node& n) -> const CTimeStamp& { return n.time; },
        [](const Node& n) { return n.percent; });
}

float CAudioProperty::GetGainAt(const CTimeStamp& time) const {
    const int percent = GetPublishedValueAt(time);
    // Before the first point the sound plays unchanged rather than with a negative gain.
    if (percent < 0)
        return 1.0f;
    return static_cast<float>(percent) / 100.0f;
}

CTimeStamp CAudioProperty::ToMediaTime(const CTimeStamp& timelineTime) const {
    const CTElement* clip = GetClip();
    if (!clip)
        return timelineTime;
    // The offset from the clip's begin is scaled first and the in-point added last, as it is media
    // time already. At normal speed, with begin 10 s and in-point 5 s, the timeline time 12 s
    // becomes 2 + 5 = 7 s.
    const CTimeStamp d = clip->ScaleBySpeed(timelineTime.Minus(clip->GetBegin()), 1);
    return d.Plus(clip->GetInPoint());
}

bool CAudioProperty::IsTimeFree(const CTimeStamp& time) const {
    return std::none_of(m_points.begin(), m_points.end(),
                        [&](const auto& p) { return SameInstant(p->time, time); });
}

// Null points and those of another envelope are dropped. Times are not checked, so two points may
// share an instant here, unlike in AddControlPoint.
void CAudioProperty::AddControlPoints(const AudioControlPointList& points) {
    for (const auto& point : points)
        if (point && point->owner == this)
            m_points.push_back(point);
    SortAndLayout();
}

void CAudioProperty::AddControlPoint(const std::shared_ptr<CAudioControlPoint>& point) {
    if (point && IsTimeFree(point->time))
        m_points.push_back(point);
    SortAndLayout();
}

void CAudioProperty::RemoveControlPoints(const AudioControlPointList& points) {
    for (const auto& point : points)
        RemoveControlPoint(point);
    SortAndLayout();
}

// Looks for the very object, not for an equal time, so a copy of a point removes nothing.
void CAudioProperty::RemoveControlPoint(const std::shared_ptr<CAudioControlPoint>& point) {
    const auto it = std::find(m_points.begin(), m_points.end(), point);
    if (it != m_points.end())
        m_points.erase(it);
    SortAndLayout();
}

void CAudioProperty::GetControlPoints(AudioControlPointList& out, int selectedOnly,
                                      int leaveOutDefault) const {
    // The caller's list may already hold points; the search for the default point starts here so
    // that none of those is erased.
    const size_t start = out.size();
    for (const auto& point : m_points)
        if (!selectedOnly || point->selected)
            out.push_back(point);
    if (!leaveOutDefault)
        return;
    const auto it = std::find_if(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                                 [](const auto& p) { return p->isDefault != 0; });
    if (it != out.end())
        out.erase(it);
}

void CAudioProperty::TakeControlPointsInRange(const CTimeStamp& from, const CTimeStamp& to,
                                              AudioControlPointList& out) {
    // Compacts in place: keep never passes the point being read, so no unread point is
    // overwritten. Both ends count and default points stay: with a default at 0 s and others at 2,
    // 4 and 6 s, the range 2 to 4 s moves two points to out.
    auto keep = m_points.begin();
    for (auto& point : m_points) {
        if (!point->isDefault && !point->time.IsBefore(from) && !point->time.IsAfter(to))
            out.push_back(point);
        else
            *keep++ = point;
    }
    m_points.erase(keep, m_points.end());
    SortAndLayout();
}

void CAudioProperty::ReplaceControlPoints(const AudioControlPointList& points) {
    m_points.clear();
    AddControlPoints(points);
    // A list of other envelopes' points alone leaves none of this one's.
    if (m_points.empty()) {
        // AddControlPoints has just published an empty envelope, so the default point needs a
        // publish of its own to reach the readers.
        EnsureDefaultPoint();
        SortAndLayout();
    }
}

// A point exactly at time stays put. With a negative delta, points can move past ones that did
// not, hence the sort afterwards.
void CAudioProperty::ShiftControlPointsAfter(const CTimeStamp& time, const CTimeStamp& delta) {
    for (auto& point : m_points)
        if (point->time.IsAfter(time))
            point->time.Add(point->time, delta);
    SortAndLayout();
}

void CAudioProperty::ClearPointSelection() {
    for (const auto& point : m_points)
        point->selected = 0;
}

void CAudioProperty::ResetPointDrag() {
    *m_pointDrag = PointDragState();
}

// Both ends are included and the default point is not spared, which is why the fades call
// MarkFirstDefault at the end.
void CAudioProperty::RemovePointsBetween(const CTimeStamp& from, const CTimeStamp& to) {
    std::erase_if(m_points,
                  [&](const auto& p) { return !p->time.IsBefore(from) && !p->time.IsAfter(to); });
}

// Relies on sorted points, so it comes after AddControlPoints.
void CAudioProperty::MarkFirstDefault() {
    if (!m_points.empty())
        m_points.front()->isDefault = 1;
}

void CAudioProperty::ApplyFadeIn() {
    const CTElement* clip = GetClip();
    const CTimeStamp s = clip ? clip->GetInPoint() : CTimeStamp();
    const CTimeStamp e = s.Plus(kThreeSeconds);
    // Read before RemovePointsBetween, which may take away the points this value comes from.
    const int v = GetValueAt(e);
    AudioControlPointList added;
    // A guard point one frame before the in-point keeps the old level there; without it the curve
    // would slope down to 0 through the media ahead of the clip. With in-point 5 s and a flat 100
    // %, the result is 100 % just before 5 s, 0 at 5 s and 100 % at 8 s.
    if (!(s == CTimeStamp())) {
        const CTimeStamp p = s.Minus(CTimeStamp::OneFrame());
        added.push_back(MakeControlPoint(p, GetValueAt(p), 0, 0));
    }
    RemovePointsBetween(s, e);
    added.push_back(MakeControlPoint(s, 0, 0, 0));
    added.push_back(MakeControlPoint(e, v, 0, 0));
    AddControlPoints(added);
    MarkFirstDefault();
}

void CAudioProperty::ApplyFadeOut() {
    const CTElement* clip = GetClip();
    const CTimeStamp in = clip ? clip->GetInPoint() : CTimeStamp();
    const CTimeStamp e = clip ? clip->GetInternalEnd() : CTimeStamp();
    CTimeStamp s = e.Minus(kThreeSeconds);
    // A slowed clip near the file's start can end before 3 s of media: the fade then starts at
    // the in-point, never before the envelope's first point.
    if (s.IsBefore(in))
        s = in;
    const int v = GetValueAt(s);
    const auto* media = dynamic_cast<const CTMedia*>(clip);
    const double duration =
        media && media->GetMediaInfo() ? media->GetMediaInfo()->GetDuration() : 0.0;
    const CTimeStamp m = e.ConvertedToRateOf(CTMedia::MediaDurationToTime(duration));
    AudioControlPointList added;
    // Media goes on after the clip's end. Without this guard point the 0 at e could become the
    // last point and silence all the rest.
    if (e.IsBefore(m)) {
        const CTimeStamp p = e.Plus(CTimeStamp::OneFrame());
        added.push_back(MakeControlPoint(p, GetValueAt(p), 0, 0));
    }
    RemovePointsBetween(s, e);
    added.push_back(MakeControlPoint(e, 0, 0, 0));
    added.push_back(MakeControlPoint(s, v, 0, 0));
    AddControlPoints(added);
    MarkFirstDefault();
}

void CAudioProperty::OnFreezeFrameAdded(CFreezeFrameProperty& freeze) {
    const CTimeStamp fb = freeze.GetBegin();
    const CTimeStamp fe = freeze.GetEnd();
    // The shift comes before the new points are added; otherwise the end point, lying after the
    // begin, would be moved as well.
    ShiftControlPointsAfter(ToMediaTime(fb), ScaleToMedia(fe.Minus(fb)));
    auto begin = freeze.GetBeginControlPoint();
    auto end = freeze.GetEndControlPoint();
    const CTimeStamp t1 = ToMediaTime(fb);
    if (IsTimeFree(t1)) {
        begin = MakeControlPoint(t1, GetValueAt(t1), 0, 0);
        begin->addedByFreezeFrame = 1;
        // The freeze frame keeps the same objects, so OnFreezeFrameRemoved can take out exactly
        // the points added here.
        freeze.SetControlPoints(begin, end);
        AddControlPoint(begin);
    }
    const CTimeStamp t2 = ToMediaTime(fe);
    if (IsTimeFree(t2)) {
        // Takes the value at t1, not t2, so the level stays flat for the length of the freeze.
        end = MakeControlPoint(t2, GetValueAt(t1), 0, 0);
        end->addedByFreezeFrame = 1;
        freeze.SetControlPoints(begin, end);
        AddControlPoint(end);
    }
}

void CAudioProperty::OnFreezeFrameRemoved(CFreezeFrameProperty& freeze) {
    if (const auto begin = freeze.GetBeginControlPoint())
        RemoveControlPoint(begin);
    if (const auto end = freeze.GetEndControlPoint())
        RemoveControlPoint(end);
    const CTimeStamp fb = freeze.GetBegin();
    // Zero minus the length gives a negative shift: at normal speed, removing a freeze from 4 to 6
    // s brings a point at 9 s back to 7 s.
    ShiftControlPointsAfter(ToMediaTime(fb),
                            ScaleToMedia(CTimeStamp().Minus(freeze.GetEnd().Minus(fb))));
}

// The freeze must already have its new end. If that went from 6 to 7 s at normal speed, every
// point after the begin moves 1 s later; a shorter freeze moves them earlier.
void CAudioProperty::OnFreezeFrameResized(CFreezeFrameProperty& freeze,
                                          const CTimeStamp& previousEnd) {
    ShiftControlPointsAfter(ToMediaTime(freeze.GetBegin()),
                            ScaleToMedia(freeze.GetEnd().Minus(previousEnd)));
}

void CAudioProperty::CloseFreezeFrameGap(const CTimeStamp& begin, const CTimeStamp& length) {
    ShiftControlPointsAfter(ToMediaTime(begin), ScaleToMedia(CTimeStamp().Minus(length)));
}

// Replaces whatever value held. Selection and the freeze-frame mark are not written, so they come
// back as 0.
void CAudioProperty::Save(Json::Value& value) const {
    value = Json::Value(Json::arrayValue);
    const CTimeStamp thirty;
    for (const auto& point : m_points) {
        Json::Value item(Json::objectValue);
        item["percent"] = point->percent;
        // Read back at 30 per second, so written at 30 per second.
        item["timestamp"] = thirty.ConvertedToRateOf(point->time).ToFrameCount();
        item["default"] = point->isDefault ? 1 : 0;
        value.append(item);
    }
}

void CAudioProperty::Load(const Json::Value& value) {
    m_points.clear();
    const Json::ArrayIndex count = value.isArray() ? value.size() : 0;
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value& item = value[i];
        if (!item.isObject())
            continue;
        m_points.push_back(MakeControlPoint(CTimeStamp::FromFrameCount(JsonInt(item, "timestamp")),
                                            JsonInt(item, "percent"),
                                            JsonBool(item, "default") ? 1 : 0, 0));
    }
    // Lookups need ascending times, so the order in the array is not relied on. Nothing is laid
    // out here: the new points keep x and y at 0 until a later layout.
    Sort();
    EnsureDefaultPoint();
    Publish();
}

void CAudioProperty::CopyFrom(const CPropertyBase* other) {
    const auto* source = dynamic_cast<const CAudioProperty*>(other);
    // Copying from itself would clear the points before they were read.
    if (!source || source == this)
        return;
    m_points.clear();
    // Makes new points rather than sharing the source's, because each point names its owner and
    // AddControlPoints rejects those of others.
    for (const auto& point : source->m_points)
        m_points.push_back(MakeControlPoint(point->time, point->percent, point->isDefault, 0));
    EnsureDefaultPoint();
    Publish();
}

void CAudioProperty::EnsureDefaultPoint() {
    // Every reader relies on one point at least: an envelope read empty starts at 100 %.
    if (m_points.empty())
        m_points.push_back(MakeControlPoint(CTimeStamp(), 100, 1, 0));
}

// Stable, so points at the same instant keep the order in which they were added.
void CAudioProperty::Sort() {
    std::stable_sort(m_points.begin(), m_points.end(),
                     [](const auto& a, const auto& b) { return a->time.IsBefore(b->time); });
}

void CAudioProperty::Publish() {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->reserve(m_points.size());
    for (const auto& point : m_points)
        snapshot->push_back({point->time, point->percent});
    // The list is built before the lock is taken, so readers wait only for the pointer swap.
    std::lock_guard<std::mutex> lock(m_snapshotMutex);
    m_snapshot = std::move(snapshot);
}

void CAudioProperty::SortAndLayout() {
    Sort();
    // Follows the sort, since readers walk the snapshot in neighbouring pairs.
    Publish();
    LayoutControlPoints();
}

void CAudioProperty::PointsChanged() {
    Publish();
    LayoutControlPoints();
}
