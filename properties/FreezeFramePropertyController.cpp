/*
 * Keeps the freeze frames of one clip in begin order and maintains two times for them: the begin
 * and the position counted from the clip's begin. Adding, copying and loading sort the list, and
 * the lookups and partial sums rely on that order. When the clip moves, is trimmed or changes
 * speed, the matching handler adjusts the entries in place without sorting again. Copies and
 * loaded entries are created by the property factory for the owning controller.
 */
#include "properties/FreezeFramePropertyController.h"

#include "document/JsonRead.h"
#include "document/TElement.h"
#include "engine_api/Cell.h"
#include "properties/PropertyController.h"

#include <algorithm>

namespace {

// The four fields are passed on as they are, rate included; the braces fill them by position, so
// their order must match the engine's struct.
QorVE::VETimeStamp ToEngineTime(const CTimeStamp& t) {
    return QorVE::VETimeStamp{t.seconds, t.frames, t.thousandths, t.rate};
}

bool SameFields(const CTimeStamp& a, const CTimeStamp& b) {
    return a == b;
}

} // namespace

// The cast yields null when the factory made nothing or another type; CopyFrom and Load skip such
// an entry.
std::shared_ptr<CFreezeFrameProperty> CFreezeFramePropertyController::MakeFreezeFrame() const {
    return std::dynamic_pointer_cast<CFreezeFrameProperty>(
        CPropertyController::CreateProperty(m_owner, kFreezeFrameType, -1));
}

void CFreezeFramePropertyController::SortByBegin() {
    std::stable_sort(
        m_freezeFrames.begin(), m_freezeFrames.end(),
        [](const auto& a, const auto& b) { return CFreezeFrameProperty::BeginsBefore(*a, *b); });
}

CTimeStamp CFreezeFramePropertyController::ClipBegin() const {
    const CTElement* clip = m_owner ? m_owner->GetOwner() : nullptr;
    return clip ? clip->GetBegin() : CTimeStamp();
}

bool CFreezeFramePropertyController::AddFreezeFrame(
    const std::shared_ptr<CFreezeFrameProperty>& freezeFrame) {
    if (!freezeFrame)
        return false;
    for (const auto& held : m_freezeFrames)
        if (SameFields(held->m_begin, freezeFrame->m_begin))
            return false;
    m_freezeFrames.push_back(freezeFrame);
    SortByBegin();
    // Derived from the begin, so a position set earlier is replaced: a clip beginning at 10 s and
    // a freeze frame at 12 s give position 2 s.
    freezeFrame->SetPositionInClip(freezeFrame->m_begin.Minus(ClipBegin()));
    return true;
}

bool CFreezeFramePropertyController::RemoveFreezeFrame(
    const std::shared_ptr<CFreezeFrameProperty>& freezeFrame) {
    const auto found = std::find(m_freezeFrames.begin(), m_freezeFrames.end(), freezeFrame);
    if (found == m_freezeFrames.end())
        return false;
    // The argument may refer to the list's own entry, so it must not be read once that entry is
    // erased.
    m_freezeFrames.erase(found);
    return true;
}

std::shared_ptr<CFreezeFrameProperty>
CFreezeFramePropertyController::FindAt(const CTimeStamp& t) const {
    for (const auto& freezeFrame : m_freezeFrames)
        if (freezeFrame->ContainsTime(t))
            return freezeFrame;
    return {};
}

void CFreezeFramePropertyController::ShiftFollowing(const CFreezeFrameProperty& reference,
                                                    const CTimeStamp& amount) {
    const CTimeStamp begin = reference.m_begin;
    for (const auto& freezeFrame : m_freezeFrames) {
        // The reference itself and entries with the same begin stay. The list is not sorted again,
        // so the amount must not carry a shifted entry ahead of one that stays.
        if (!freezeFrame->m_begin.IsAfter(begin))
            continue;
        freezeFrame->Offset(amount);
        freezeFrame->SetPositionInClip(freezeFrame->GetPositionInClip().Plus(amount));
    }
}

CTimeStamp CFreezeFramePropertyController::GetTotalDuration() const {
    CTimeStamp sum;
    CTimeStamp out;
    for (const auto& freezeFrame : m_freezeFrames)
        sum.Add(out, freezeFrame->GetDuration());
    return sum;
}

CTimeStamp
CFreezeFramePropertyController::GetDurationBefore(const CTimeStamp& positionInClip) const {
    CTimeStamp sum;
    CTimeStamp out;
    for (const auto& freezeFrame : m_freezeFrames) {
        // Positions rise with the begins, so the first one past the limit ends the sum. With
        // positions 2 s and 5 s and durations 1 s and 3 s, a limit of 4 s gives 1 s and a limit of
        // 5 s gives 4 s.
        if (freezeFrame->GetPositionInClip().IsAfter(positionInClip))
            break;
        sum.Add(out, freezeFrame->GetDuration());
    }
    return sum;
}

void CFreezeFramePropertyController::FillEngineSegments(QorVE::layer::QorVECell& cell) const {
    std::vector<QorVE::layer::QorVEFreezeFrame> segments;
    segments.reserve(m_freezeFrames.size());
    for (const auto& freezeFrame : m_freezeFrames)
        segments.push_back(
            {ToEngineTime(freezeFrame->m_begin), ToEngineTime(freezeFrame->GetDuration())});
    cell.SetFreezeFrames(segments);
}

void CFreezeFramePropertyController::OnElementMoved(const CTimeStamp& newClipBegin) {
    for (const auto& freezeFrame : m_freezeFrames) {
        // The old clip begin is recovered from the entry: begin 12 s less position 2 s is 10 s.
        // With a new clip begin of 15 s the entry shifts by 5 s to 17 s, and its position needs no
        // update.
        const CTimeStamp oldClipBegin =
            freezeFrame->m_begin.Minus(freezeFrame->GetPositionInClip());
        freezeFrame->Offset(newClipBegin.Minus(oldClipBegin));
    }
}

// The reverse of a move: begins stay and positions change. An entry at 12 s in a clip that now
// begins at 11 s gets position 1 s.
void CFreezeFramePropertyController::OnElementTrimmed(const CTimeStamp& newClipBegin) {
    for (const auto& freezeFrame : m_freezeFrames)
        freezeFrame->SetPositionInClip(freezeFrame->m_begin.Minus(newClipBegin));
}

void CFreezeFramePropertyController::OnSpeedChanged(const CTimeStamp& oldBegin,
                                                    const CTimeStamp& oldEnd,
                                                    const CTimeStamp& newBegin,
                                                    const CTimeStamp& newEnd, double oldFactor,
                                                    double newFactor) {
    for (const auto& freezeFrame : m_freezeFrames)
        freezeFrame->OnRangeChanged(oldBegin, oldEnd, newBegin, newEnd, oldFactor, newFactor);
}

void CFreezeFramePropertyController::LayoutAll(const RECT& body) {
    for (const auto& freezeFrame : m_freezeFrames)
        freezeFrame->CalcLayout(body);
}

void CFreezeFramePropertyController::DrawAll(CDC& dc, const RECT& clip, POINT origin) {
    for (const auto& freezeFrame : m_freezeFrames)
        freezeFrame->Draw(dc, origin, clip);
}

void CFreezeFramePropertyController::CopyFrom(const CFreezeFramePropertyController& source) {
    // The pointers are copied first so that a controller can copy from itself: appending to the
    // list being walked would invalidate the loop's iterators.
    const std::vector<std::shared_ptr<CFreezeFrameProperty>> entries = source.m_freezeFrames;
    for (const auto& entry : entries) {
        std::shared_ptr<CFreezeFrameProperty> copy = MakeFreezeFrame();
        if (!copy)
            continue;
        copy->CopyFrom(entry.get());
        m_freezeFrames.push_back(copy);
    }
    SortByBegin();
}

void CFreezeFramePropertyController::Save(Json::Value& object) const {
    Json::Value list; // null without freeze frames
    for (const auto& freezeFrame : m_freezeFrames) {
        Json::Value entry(Json::objectValue);
        freezeFrame->Save(entry);
        list.append(entry);
    }
    object["attributesFreezeFrames"] = list;
}

// Entries already held stay, and begins are not checked for duplicates as in AddFreezeFrame; to
// replace the list, empty it first.
void CFreezeFramePropertyController::Load(const Json::Value& list) {
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i) {
        std::shared_ptr<CFreezeFrameProperty> freezeFrame = MakeFreezeFrame();
        if (!freezeFrame)
            continue;
        freezeFrame->Load(JsonAt(list, i));
        m_freezeFrames.push_back(freezeFrame);
    }
    SortByBegin();
}

void SetFreezeFrameDuration(const std::shared_ptr<CFreezeFrameProperty>& freezeFrame,
                            const CTimeStamp& duration) {
    if (freezeFrame)
        freezeFrame->m_end = freezeFrame->m_begin.Plus(duration);
}
