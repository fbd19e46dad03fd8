/*
 * Keeps one element's animation ranges in order of begin and chains them, so that a range starts
 * with the image its predecessor ended with and the first one with the element's own image.
 * Lookups by time rely on that order and let a range's start image stand for the gap before it. A
 * drop preview lives outside the list but may write into the start of the range after it, until
 * SortAndChain restores the chain. The freeze frame edits build changed copies, swap them in
 * through Apply and append both sets to the caller's lists, which is what a later reversal needs.
 */
#include "properties/AnimationPropertyController.h"

#include "document/JsonRead.h"
#include "document/TElement.h"
#include "properties/AnimationProperty.h"
#include "properties/FreezeFramePropertyController.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"
#include "settings/Options.h"
#include "settings/TimingOptions.h"

#include <algorithm>
#include <cmath>

namespace {

using Range = CAnimationPropertyController::Range;
using Ranges = CAnimationPropertyController::Ranges;

// Only the begins are compared. The sort is stable, so ranges with the same begin keep their order
// in the list.
bool CompareBegin(const Range& a, const Range& b) {
    return a->m_begin.IsBefore(b->m_begin);
}

void StableSortByBegin(Ranges& ranges) {
    std::stable_sort(ranges.begin(), ranges.end(), CompareBegin);
}

bool AtOrAfter(const CTimeStamp& a, const CTimeStamp& b) {
    return !a.IsBefore(b);
}
bool AtOrBefore(const CTimeStamp& a, const CTimeStamp& b) {
    return !a.IsAfter(b);
}

// Inserting and removing a freeze shift the later ranges by this same rounded length, so the two
// shifts cancel out.
CTimeStamp FreezeLength(const CFreezeFrameProperty& freeze) {
    return CTimeStamp::RoundToFrame(freeze.m_end.Minus(freeze.m_begin));
}

// Times that differ by less than a frame can count as the same, but equal times at different rates
// do not.
bool SameFrame(const CTimeStamp& a, const CTimeStamp& b) {
    const CTimeStamp x = CTimeStamp::RoundToFrame(a);
    const CTimeStamp y = CTimeStamp::RoundToFrame(b);
    return x.seconds == y.seconds && x.frames == y.frames && x.rate == y.rate;
}

} // namespace

CAnimationPropertyController::CAnimationPropertyController(CPropertyController* owner)
    : m_owner(owner) {}

// ClearRanges takes the owner's lock, so a non-null owner must still be usable at this point.
CAnimationPropertyController::~CAnimationPropertyController() {
    ClearRanges();
    m_selected.clear();
}

// The caller has to keep the returned object, as the lock ends with it. The mutex is recursive
// because locked methods call each other, for example RemoveRanges, RemoveRange and SortAndChain.
// Without an owner the result holds no lock.
std::unique_lock<std::recursive_mutex> CAnimationPropertyController::Lock() const {
    if (!m_owner)
        return {};
    return m_owner->LockImages();
}

const CTElement* CAnimationPropertyController::Element() const {
    return m_owner ? m_owner->GetOwner() : nullptr;
}

CTimeStamp CAnimationPropertyController::ElementBegin() const {
    const CTElement* element = Element();
    return element ? element->GetBegin() : CTimeStamp();
}

CTimeStamp CAnimationPropertyController::ElementEnd() const {
    const CTElement* element = Element();
    return element ? element->GetEnd() : CTimeStamp();
}

// The cast gives null when the factory returns nothing or another type, so callers test the
// result.
Range CAnimationPropertyController::MakeRange(int kind) const {
    return std::dynamic_pointer_cast<CAnimationProperty>(
        CPropertyController::CreateProperty(m_owner, kAnimationPropertyType, kind));
}

// CopyFrom also brings the old times and relative times, so the new range must be set after it and
// the relative times worked out last. The copy is not put into the list.
Range CAnimationPropertyController::CopyWithTimes(const CAnimationProperty& range,
                                                  const CTimeStamp& begin,
                                                  const CTimeStamp& end) const {
    Range copy = MakeRange(range.GetKind());
    if (!copy)
        return copy;
    copy->CopyFrom(&range);
    copy->SetRange(begin, end);
    copy->UpdateRelativeTimes();
    return copy;
}

// --- the list and its chain ----------------------------------------------------------------------

void CAnimationPropertyController::SortAndChain() {
    const auto lock = Lock();
    if (m_ranges.empty())
        return;
    // The sort must come first, since the chain reads neighbours. Ranges beginning at 8 s and 2 s
    // are swapped, and the one at 8 s then gets the end image of the one at 2 s. End images are
    // not touched, so a changed end reaches just the next range's start. Values are copied, so
    // this has to be repeated after such a change.
    StableSortByBegin(m_ranges);
    if (m_owner)
        m_ranges.front()->SetStartImageProperty(m_owner->GetImageProperty());
    for (size_t i = 1; i < m_ranges.size(); ++i)
        m_ranges[i]->SetStartImageProperty(m_ranges[i - 1]->GetEndImageProperty());
}

// The range must not be in the list yet, as there is no test for duplicates.
void CAnimationPropertyController::AddRange(const Range& range) {
    if (!range)
        return;
    const auto lock = Lock();
    m_ranges.push_back(range);
    SortAndChain();
}

// latestEnd is the latest end among the added ranges only, not the whole list. With an empty input
// it is left unwritten. Null entries are skipped.
void CAnimationPropertyController::AddRanges(Ranges ranges, CTimeStamp& latestEnd) {
    if (ranges.empty())
        return;
    const auto lock = Lock();
    latestEnd = CTimeStamp();
    for (const Range& range : ranges) {
        if (!range)
            continue;
        m_ranges.push_back(range);
        if (range->m_end.IsAfter(latestEnd))
            latestEnd = range->m_end;
    }
    SortAndChain();
}

// range must not be a reference into m_ranges itself: the first erase would change what it refers
// to before the selection is searched. Chaining again lets the successor start from its new
// predecessor's end image.
void CAnimationPropertyController::RemoveRange(const Range& range) {
    const auto lock = Lock();
    if (const auto at = std::find(m_ranges.begin(), m_ranges.end(), range); at != m_ranges.end())
        m_ranges.erase(at);
    if (const auto at = std::find(m_selected.begin(), m_selected.end(), range);
        at != m_selected.end())
        m_selected.erase(at);
    SortAndChain();
}

// The list is taken by value because RemoveRange erases from the member lists, which would upset a
// loop running over one of them.
void CAnimationPropertyController::RemoveRanges(Ranges ranges) {
    const auto lock = Lock();
    for (const Range& range : ranges)
        RemoveRange(range);
}

void CAnimationPropertyController::ClearRanges() {
    const auto lock = Lock();
    m_ranges.clear();
}

// Appends to out without clearing it.
void CAnimationPropertyController::GetAnimations(Ranges& out, bool selectedOnly) const {
    for (const Range& range : m_ranges)
        if (!selectedOnly || range->IsSelected())
            out.push_back(range);
}

// The copies are appended and neither sorted nor chained, so they keep the source's order and key
// frames. Their relative times are those of the source's element.
void CAnimationPropertyController::CopyFrom(const CAnimationPropertyController& other) {
    const auto lock = Lock();
    for (const Range& source : other.m_ranges) {
        Range copy = MakeRange(source->GetKind());
        if (!copy)
            continue;
        copy->CopyFrom(source.get());
        m_ranges.push_back(copy);
    }
}

// --- image at a time
// -------------------------------------------------------------------------------

Range CAnimationPropertyController::FindRangeForTime(const CTimeStamp& t) const {
    // The result holds t, or is the next range when t is in a gap, whose start image then serves
    // for the gap. With 2-4 s and 6-8 s, both t = 4 s and t = 5 s give the second range. After the
    // last end the last range is returned, for its end image.
    for (const Range& range : m_ranges)
        if (range->m_end.IsAfter(t))
            return range;
    return m_ranges.empty() ? Range() : m_ranges.back();
}

Range CAnimationPropertyController::FindRangeEndedBy(const CTimeStamp& t) const {
    Range found;
    // The loop may stop at the first begin that is not before t because the list is sorted. With
    // 2-4 s and 6-8 s, t = 7 s gives the first range, as the second is still running.
    for (const Range& range : m_ranges) {
        if (!range->m_begin.IsBefore(t))
            break;
        if (AtOrBefore(range->m_end, t))
            found = range;
    }
    return found;
}

bool CAnimationPropertyController::IsAtOrBeforeFirstRange(const CTimeStamp& t) const {
    return m_ranges.empty() || !t.IsAfter(m_ranges.front()->m_begin);
}

std::shared_ptr<CImageProperty>
CAnimationPropertyController::GetRangeImagePropertyAt(const CTimeStamp& t) const {
    const Range range = FindRangeForTime(t);
    return range ? range->Evaluate(t) : nullptr;
}

std::shared_ptr<CImageProperty>
CAnimationPropertyController::GetImagePropertyAt(const CTimeStamp& t) const {
    const Range range = FindRangeForTime(t);
    const Range& preview = m_preview;
    if (!preview)
        return range ? range->Evaluate(t) : nullptr;
    // Without ranges the preview alone decides the image.
    if (!range)
        return t.IsAfter(preview->m_end) ? preview->GetEndImageProperty() : preview->Evaluate(t);
    // The preview follows the range: the range holds up to its own end and the preview takes over
    // after it.
    if (AtOrAfter(preview->m_begin, range->m_end))
        return AtOrBefore(t, range->m_end) ? range->Evaluate(t) : preview->Evaluate(t);
    // The preview comes before the range. With the preview at 2-4 s and the range at 6-8 s, t = 3
    // s is taken from the preview and t = 5 s from the range's start image, which ChainPreview has
    // set to the preview's end. If the two overlap, neither test holds and the range wins.
    if (AtOrAfter(range->m_begin, preview->m_end))
        return AtOrBefore(t, preview->m_end) ? preview->Evaluate(t) : range->Evaluate(t);
    return range->Evaluate(t);
}

void CAnimationPropertyController::SetKeyImageAt(const CTimeStamp& t,
                                                 const std::shared_ptr<CImageProperty>& image) {
    const auto lock = Lock();
    if (m_ranges.empty())
        return;
    // This start image lasts only until the next SortAndChain, which copies the owner's image over
    // it, so a lasting change has to be made in the owner's image as well.
    if (AtOrBefore(t, m_ranges.front()->m_begin)) {
        m_ranges.front()->SetStartImageProperty(image);
        return;
    }
    if (AtOrAfter(t, m_ranges.back()->m_end)) {
        m_ranges.back()->SetEndImageProperty(image);
        return;
    }
    // Looks for the first range that begins at or after t. With 2-4 s and 6-8 s, t = 5 s sets the
    // end of the first and the start of the second, which keeps the chain whole. At t = 3 s the
    // time is inside a range, where there is no key frame, and nothing changes.
    for (size_t i = 1; i < m_ranges.size(); ++i) {
        if (!AtOrAfter(m_ranges[i]->m_begin, t))
            continue;
        if (AtOrAfter(t, m_ranges[i - 1]->m_end)) {
            m_ranges[i - 1]->SetEndImageProperty(image);
            m_ranges[i]->SetStartImageProperty(image);
        }
        return;
    }
}

// --- key marks, selection, hit tests, drawing
// --------------------------------------------------------

void CAnimationPropertyController::SetKeyMarks(int marked) {
    for (const Range& range : m_ranges)
        range->SetKeyMarked(marked);
}

void CAnimationPropertyController::MarkKeyFrameAt(const CTimeStamp& t) {
    if (m_ranges.empty())
        return;
    // The old mark's rectangle must be read before the marks are cleared. Joined with the new one
    // further down, it covers what has to be repainted.
    m_repaintRect = CRect();
    GetMarkedKeyRect(m_repaintRect);
    SetKeyMarks(0);
    if (t.IsBefore(ElementBegin()) || t.IsAfter(ElementEnd()))
        return;
    Range marked;
    // A key frame is marked while its image is being held, from the range's end to the next begin.
    // With 2-4 s and 6-8 s, t = 5 s marks the first range, t = 7 s none and t = 8 s the second.
    for (size_t i = 0; i + 1 < m_ranges.size() && !marked; ++i)
        if (AtOrAfter(t, m_ranges[i]->m_end) && AtOrBefore(t, m_ranges[i + 1]->m_begin))
            marked = m_ranges[i];
    if (!marked && AtOrAfter(t, m_ranges.back()->m_end))
        marked = m_ranges.back();
    if (!marked)
        return;
    marked->SetKeyMarked(1);
    CRect handle;
    marked->GetEndHandleRect(handle);
    if (m_repaintRect.IsRectEmpty())
        m_repaintRect = handle;
    else
        m_repaintRect.UnionRect(&m_repaintRect, &handle);
}

void CAnimationPropertyController::GetMarkedKeyRect(RECT& out) const {
    for (const Range& range : m_ranges)
        if (range->IsKeyMarked()) {
            range->GetEndHandleRect(out);
            return;
        }
    out = CRect();
}

void CAnimationPropertyController::SetAllSelected(int selected) {
    for (const Range& range : m_ranges)
        range->SetSelected(selected);
    UpdateSelection(nullptr);
}

void CAnimationPropertyController::UpdateSelection(const Range& range) {
    // The range is taken out even if it stays selected and is then added at the back, so it
    // appears once and the latest selection comes last. A null range only drops entries that are
    // no longer selected.
    std::erase_if(m_selected,
                  [&range](const Range& entry) { return !entry->IsSelected() || entry == range; });
    if (range && range->IsSelected())
        m_selected.push_back(range);
}

CAnimationProperty* CAnimationPropertyController::HitTest(POINT point) const {
    for (const Range& range : m_ranges)
        if (range->HitTest(point))
            return range.get();
    return nullptr;
}

Range CAnimationPropertyController::RangeFromPoint(POINT point) const {
    for (const Range& range : m_ranges)
        if (range->HitTestShape(point))
            return range;
    return {};
}

void CAnimationPropertyController::Draw(CDC& dc, POINT origin) {
    for (const Range& range : m_ranges)
        range->Draw(dc, origin);
    // Drawn after the ranges so that it lies on top of them.
    if (m_preview)
        m_preview->Draw(dc, origin);
}

// The preview is not laid out here; its bar comes from BeginDropPreview.
void CAnimationPropertyController::LayoutRanges(const RECT& body) {
    for (const Range& range : m_ranges)
        range->CalcLayout(body);
}

// --- drop preview
// ------------------------------------------------------------------------------------

void CAnimationPropertyController::ClearPreview() {
    const auto lock = Lock();
    if (!m_preview)
        return;
    m_preview.reset();
    // The preview's end image may have been written into the following range's start, and chaining
    // again puts the proper one back.
    SortAndChain();
}

CTimeStamp CAnimationPropertyController::GetDefaultAnimationDuration() {
    double seconds = CTimingDefaults().animationDuration;
    if (COptions* options = GetOptions()) {
        LockedHolderGuard<CTimingOptions> guard(options->GetTimingOptions());
        if (const CTimingOptions* timing = guard.LockOptionsGroup())
            seconds = timing->animationDuration;
    }
    // The fraction is turned into frames at 30 per second and truncated: 1.5 s becomes 1 second
    // and 15 frames.
    const double whole = std::trunc(seconds);
    return CTimeStamp(static_cast<int>(whole), static_cast<int>((seconds - whole) * 30));
}

// t is the end of the new range and d its length. Both are adjusted so that the range falls into a
// free gap, and false means there is none left.
bool CAnimationPropertyController::FitNewRange(CTimeStamp& t, CTimeStamp& d) const {
    if (m_ranges.empty())
        return true;
    CTimeStamp lower = ElementBegin();
    for (const Range& range : m_ranges) {
        if (t.IsBefore(range->m_begin)) {
            // The range would begin before the gap does, so it is pushed to the gap's front and,
            // if it then reaches the next range, cut to the gap. With a gap of 4-5 s, t = 4.5 s
            // and d = 2 s, t becomes 6 s; then d drops to 1 s and t to 5 s.
            if (t.Minus(d).IsBefore(lower)) {
                t = lower.Plus(d);
                if (t.IsAfter(range->m_begin)) {
                    d = d.Minus(t.Minus(range->m_begin));
                    t = range->m_begin;
                }
            }
            return true;
        }
        // A time inside a range moves to that range's end and is tried against the next gap. Where
        // two ranges touch, t equals the next begin and the walk goes on.
        if (t.IsBefore(range->m_end))
            t = range->m_end;
        lower = range->m_end;
    }
    const CTimeStamp lastEnd = m_ranges.back()->m_end;
    const CTimeStamp elementEnd = ElementEnd();
    if (AtOrAfter(lastEnd, elementEnd) || t.IsBefore(lastEnd))
        return false;
    // The same fitting behind the last range, with the element's end as the limit. With the last
    // end at 8 s, the element's end at 9 s, t = 8.5 s and d = 2 s, t goes to 10 s, then d to 1 s
    // and t to 9 s.
    if (t.Minus(lastEnd).IsBefore(d))
        t = lastEnd.Plus(d);
    if (t.IsAfter(elementEnd)) {
        d = d.Minus(t.Minus(elementEnd));
        t = elementEnd;
    }
    return true;
}

bool CAnimationPropertyController::BeginDropPreview(int kind, CTimeStamp t, const RECT& row) {
    const auto lock = Lock();
    CTimeStamp d = GetDefaultAnimationDuration();
    // When there is no room, an earlier preview stays as it was.
    if (!FitNewRange(t, d))
        return false;
    // An earlier preview may have taken over a start key frame: the lookups below need the chain.
    if (m_preview)
        SortAndChain();
    Range preview = MakeRange(kind);
    if (!preview)
        return false;
    preview->SetRange(t.Minus(d), t);
    preview->UpdateRelativeTimes();
    if (m_owner) {
        // The lookups leave out the preview, as m_preview still holds the earlier one. Both images
        // must be set before the preset, which scales from the start and may change only a part of
        // the end.
        preview->SetStartImageProperty(m_owner->GetImagePropertyWithoutPreviewAt(preview->m_begin));
        preview->SetEndImageProperty(m_owner->GetImagePropertyWithoutPreviewAt(preview->m_end));
    }
    const Range ended = FindRangeEndedBy(preview->m_begin);
    // A restore after another range undoes that range by going back to its start image: after a
    // growth from 1 to 1.48 it ends at 1 again. With no earlier range, ApplyPreset uses the
    // element's own image.
    if (kind == CAnimationProperty::kRestore && ended)
        preview->SetEndImageProperty(ended->GetStartImageProperty());
    else
        preview->ApplyPreset();
    preview->CalcLayout(row);
    m_preview = preview;
    ChainPreview(m_preview);
    return true;
}

void CAnimationPropertyController::ChainPreview(const Range& preview) {
    // A preview that does not end before the last range does has no successor whose start would
    // need changing.
    if (!preview || m_ranges.empty() || !preview->m_end.IsBefore(m_ranges.back()->m_end))
        return;
    const auto lock = Lock();
    for (const Range& range : m_ranges)
        if (AtOrAfter(range->m_begin, preview->m_end)) {
            range->SetStartImageProperty(preview->GetEndImageProperty());
            return;
        }
}

// --- editing
// -----------------------------------------------------------------------------------------

bool CAnimationPropertyController::Split(const CTimeStamp& t, Ranges& removed, Ranges& added,
                                         const std::shared_ptr<CImageProperty>& image) {
    const auto lock = Lock();
    // t must lie strictly inside the range. On an edge one part would have no length, so the split
    // is refused.
    const auto at = std::find_if(m_ranges.begin(), m_ranges.end(), [&t](const Range& range) {
        return range->m_begin.IsBefore(t) && t.IsBefore(range->m_end);
    });
    if (at == m_ranges.end())
        return false;
    // A pointer of its own keeps the range alive and the argument steady while RemoveRange erases
    // it from the list.
    const Range old = *at;
    // The parts carry the type id as their kind, which acts as a custom range.
    Range first = MakeRange(old->GetType());
    Range second = MakeRange(old->GetType());
    if (!first || !second)
        return false;
    // The given image ends the first part and starts the second, so the picture does not jump at
    // t. Each part runs through the whole easing curve again, which can change the motion between
    // the key frames.
    first->SetRange(old->m_begin, t);
    first->SetStartImageProperty(old->GetStartImageProperty());
    first->SetEndImageProperty(image);
    second->SetRange(t, old->m_end);
    second->SetStartImageProperty(image);
    second->SetEndImageProperty(old->GetEndImageProperty());
    for (const Range& part : {first, second}) {
        part->SetEasingId(old->GetEasingId());
        part->SetPreviousEasingId(0);
        part->UpdateRelativeTimes();
    }
    // Appended only after both parts are complete, so a failed split leaves the caller's lists and
    // this one unchanged.
    removed.push_back(old);
    added.push_back(first);
    added.push_back(second);
    RemoveRange(old);
    m_ranges.push_back(first);
    m_ranges.push_back(second);
    SortAndChain();
    return true;
}

bool CAnimationPropertyController::IndexOf(const Range& range, int& index) const {
    const auto at = std::find(m_ranges.begin(), m_ranges.end(), range);
    if (at == m_ranges.end())
        return false;
    index = static_cast<int>(at - m_ranges.begin());
    return true;
}

void CAnimationPropertyController::GetResizeLimits(const Range& range, CTimeStamp& earlier,
                                                   CTimeStamp& later, bool leftEdge) const {
    int index = 0;
    if (!range || !IndexOf(range, index))
        return;
    const auto i = static_cast<size_t>(index);
    // Both results are distances the edge may travel, measured as positive lengths. With the
    // previous end at 4 s and the range at 6-8 s, the left edge may go 2 s earlier, and later by 2
    // s less kMinimumLength. The neighbours are found by index, which relies on the sorted list.
    // For a range that is not in the list, both stay unwritten.
    if (leftEdge) {
        const CTimeStamp previousEnd = i > 0 ? m_ranges[i - 1]->m_end : ElementBegin();
        earlier = range->m_begin.Minus(previousEnd);
        later = range->m_end.Minus(kMinimumLength).Minus(range->m_begin);
    } else {
        const CTimeStamp nextBegin =
            i + 1 < m_ranges.size() ? m_ranges[i + 1]->m_begin : ElementEnd();
        earlier = range->m_end.Minus(range->m_begin.Plus(kMinimumLength));
        later = nextBegin.Minus(range->m_end);
    }
}

bool CAnimationPropertyController::ClampMoveDelta(const Ranges& moving, CTimeStamp& delta,
                                                  bool rightward) const {
    if (moving.empty())
        return false;
    const CTimeStamp elementBegin = ElementBegin();
    const CTimeStamp elementEnd = ElementEnd();
    // One range that already stands at the element's edge in the direction of the move stops the
    // whole group.
    for (const Range& range : moving) {
        if (rightward && AtOrAfter(range->m_end, elementEnd))
            return false;
        if (!rightward && AtOrBefore(range->m_begin, elementBegin))
            return false;
    }
    // The group's outer edges are read from its first and last entries, so moving must be sorted
    // by begin.
    const Range& last = moving.back();
    const Range& first = moving.front();
    const CTElement* element = Element();
    // Leftward the limit lies before the element's begin by its in point: an element at 10 s with
    // an in point of 3 s gives 7 s.
    const CTimeStamp lowest = elementBegin.Minus(element ? element->GetInPoint() : CTimeStamp());
    CTimeStamp d = delta;
    if (rightward && last->m_end.Plus(d).IsAfter(elementEnd))
        d = elementEnd.Minus(last->m_end);
    if (!rightward && first->m_begin.Plus(d).IsBefore(lowest))
        d = lowest.Minus(first->m_begin);

    // Ranges that overlap each other (only a damaged file makes them) could keep the scan
    // going; no honest case needs more restarts than pairs of ranges.
    const size_t restartLimit = m_ranges.size() * moving.size() + 1;
    size_t restarts = 0;
    bool overlap = true;
    // After a correction the scan starts afresh, because the new step can hit a range that had
    // already been passed.
    while (overlap) {
        overlap = false;
        for (const Range& obstacle : m_ranges) {
            for (const Range& range : moving) {
                if (range == obstacle)
                    continue;
                // Ranges that only touch do not overlap. Moving 2-4 s by 3 s would reach 5-7 s and
                // hit 6-8 s, so the step becomes 2 s and the range lands at 4-6 s.
                if (range->m_begin.Plus(d).IsBefore(obstacle->m_end) &&
                    obstacle->m_begin.IsBefore(range->m_end.Plus(d))) {
                    d = rightward ? obstacle->m_begin.Minus(range->m_end)
                                  : obstacle->m_end.Minus(range->m_begin);
                    overlap = true;
                    break;
                }
            }
            if (overlap)
                break;
        }
        if (overlap && ++restarts > restartLimit)
            return false;
    }
    // An obstacle's edge may have replaced the step that was held to the limits, so they are
    // tested again. delta is written only on success.
    if (rightward && last->m_end.Plus(d).IsAfter(elementEnd))
        return false;
    if (!rightward && first->m_begin.Plus(d).IsBefore(lowest))
        return false;
    delta = d;
    return true;
}

// The list is neither sorted nor chained afterwards, so a step that carries a range past another
// needs SortAndChain from the caller.
void CAnimationPropertyController::ShiftRanges(const Ranges& ranges, const CTimeStamp& delta) {
    const auto lock = Lock();
    for (const Range& range : ranges) {
        range->SetRange(range->m_begin.Plus(delta), range->m_end.Plus(delta));
        range->UpdateRelativeTimes();
    }
}

// Gaps inside the group count: 2-4 s and 7-9 s span 7 s. The list is taken by value, so sorting it
// does not disturb the caller's.
CTimeStamp CAnimationPropertyController::GetSpan(Ranges ranges) {
    std::erase(ranges, nullptr);
    if (ranges.empty())
        return CTimeStamp();
    StableSortByBegin(ranges);
    CTimeStamp latest = ranges.front()->m_end;
    for (const Range& range : ranges)
        if (range->m_end.IsAfter(latest))
            latest = range->m_end;
    return latest.Minus(ranges.front()->m_begin);
}

void CAnimationPropertyController::GetFreeGapAround(const CTimeStamp& t, CTimeStamp& lower,
                                                    CTimeStamp& upper) const {
    lower = ElementBegin();
    upper = ElementEnd();
    // With 2-4 s and 8-9 s, t = 6 s gives the gap from 4 s to 8 s. If t lies in a range or exactly
    // on its end, the gap is the one before that range, so upper can be earlier than t.
    for (const Range& range : m_ranges) {
        if (range->m_end.IsBefore(t)) {
            lower = range->m_end;
            continue;
        }
        upper = range->m_begin;
        break;
    }
}

bool CAnimationPropertyController::CanPaste(const Ranges& ranges, const CTimeStamp& t) const {
    if (ranges.empty())
        return true;
    CTimeStamp lower;
    CTimeStamp upper;
    GetFreeGapAround(t, lower, upper);
    // The comparison is strict: a group that would fill the gap exactly is refused.
    return GetSpan(ranges).IsBefore(upper.Minus(lower));
}

// t is where the pasted group ends, and it is changed to the end that was used. Whether the group
// fits is not tested here, so CanPaste has to agree first. The ranges themselves are moved and
// listed, not copies of them.
void CAnimationPropertyController::Paste(Ranges ranges, CTimeStamp& t) {
    std::erase(ranges, nullptr);
    if (ranges.empty())
        return;
    const auto lock = Lock();
    StableSortByBegin(ranges);
    const CTimeStamp span = GetSpan(ranges);
    CTimeStamp lower;
    CTimeStamp upper;
    GetFreeGapAround(t, lower, upper);
    CTimeStamp begin = t.Minus(span);
    // In a gap of 4-8 s a group of 3 s meant to end at 6 s would begin at 3 s; it is moved to
    // begin at 4 s and end at 7 s.
    if (begin.IsBefore(lower)) {
        t = lower.Plus(span);
        begin = lower;
    }
    // Reached when t lies beyond the gap, for example inside the range that follows it. The group
    // then goes to the front of the gap.
    if (t.IsAfter(upper)) {
        begin = lower;
        t = lower.Plus(span);
    }
    // One offset for the whole group keeps the distances between its ranges.
    const CTimeStamp offset = begin.Minus(ranges.front()->m_begin);
    for (const Range& range : ranges) {
        range->SetRange(range->m_begin.Plus(offset), range->m_end.Plus(offset));
        range->UpdateRelativeTimes();
        // The start image must be set before the preset, which may scale from it. End images of
        // preset kinds are thus worked out anew for this place, while custom ranges keep theirs.
        if (m_owner)
            range->SetStartImageProperty(m_owner->GetImagePropertyAt(range->m_begin));
        const Range ended = FindRangeEndedBy(range->m_begin);
        if (range->GetKind() == CAnimationProperty::kRestore && ended)
            range->SetEndImageProperty(ended->GetStartImageProperty());
        else
            range->ApplyPreset();
        m_ranges.push_back(range);
    }
    SortAndChain();
}

// --- element changes
// ---------------------------------------------------------------------------------

void CAnimationPropertyController::OnElementMoved(const CTimeStamp& newBegin) {
    // The shift is worked out from the stored relative begin, so a second call with the same
    // newBegin moves nothing. With newBegin 20 s, a relative begin of 2 s and a begin of 12 s, the
    // range moves by 10 s.
    const auto lock = Lock();
    for (const Range& range : m_ranges)
        range->Offset(newBegin.Plus(range->GetRelativeBegin()).Minus(range->m_begin));
}

// The ranges stay where they are in absolute time, and only the distance to the element changes:
// with the begin trimmed from 10 s to 11 s, a range at 12 s goes from 2 s to 1 s.
void CAnimationPropertyController::OnElementTrimmed(const CTimeStamp& newBegin) {
    const auto lock = Lock();
    for (const Range& range : m_ranges)
        range->SetRelativeTimes(range->m_begin.Minus(newBegin), range->m_end.Minus(newBegin));
}

// OnRangeChanged reads the element's begin for the relative times, so the element must already
// stand at newBegin.
void CAnimationPropertyController::OnSpeedChanged(const CTimeStamp& oldBegin,
                                                  const CTimeStamp& oldEnd,
                                                  const CTimeStamp& newBegin,
                                                  const CTimeStamp& newEnd, double oldFactor,
                                                  double newFactor) {
    const auto lock = Lock();
    for (const Range& range : m_ranges)
        range->OnRangeChanged(oldBegin, oldEnd, newBegin, newEnd, oldFactor, newFactor);
}

// Calling it with the two lists swapped reverses an edit. Each step chains again, so the start
// images of added ranges are replaced by those the chain calls for.
void CAnimationPropertyController::Apply(const Ranges& removed, const Ranges& added) {
    for (const Range& range : removed)
        RemoveRange(range);
    for (const Range& range : added)
        AddRange(range);
}

void CAnimationPropertyController::InsertFreezeFrame(const CFreezeFrameProperty& freeze,
                                                     Ranges& removed, Ranges& added) {
    const auto lock = Lock();
    const CTimeStamp& f = freeze.m_begin;
    const CTimeStamp& fe = freeze.m_end;
    const CTimeStamp length = FreezeLength(freeze);
    // Changes are gathered first and applied after the loop, because Apply alters the list being
    // walked.
    Ranges ownRemoved;
    Ranges ownAdded;
    for (const Range& range : m_ranges) {
        const CTimeStamp& b = range->m_begin;
        const CTimeStamp& e = range->m_end;
        if (!f.IsBefore(e))
            continue;
        // The freeze cuts the range in two around the held image. With a freeze at 5-8 s, a range
        // at 4-7 s becomes 4-5 s and 8-10 s, which together last as long as before. A range at 6-9
        // s is not cut and moves to 9-12 s.
        if (b.IsBefore(f)) {
            const std::shared_ptr<CImageProperty> frozen = GetImagePropertyAt(f);
            Range head = CopyWithTimes(*range, b, f);
            Range tail = CopyWithTimes(*range, fe, fe.Plus(e.Minus(f)));
            // If a copy cannot be made, the original stays in the list, as it has not been noted
            // as removed yet.
            if (!head || !tail)
                continue;
            head->SetEndImageProperty(frozen);
            tail->SetStartImageProperty(frozen);
            ownAdded.push_back(head);
            ownAdded.push_back(tail);
        } else {
            Range shifted = CopyWithTimes(*range, b.Plus(length), e.Plus(length));
            if (!shifted)
                continue;
            ownAdded.push_back(shifted);
        }
        ownRemoved.push_back(range);
    }
    Apply(ownRemoved, ownAdded);
    removed.insert(removed.end(), ownRemoved.begin(), ownRemoved.end());
    added.insert(added.end(), ownAdded.begin(), ownAdded.end());
}

void CAnimationPropertyController::RemoveFreezeFrame(const CFreezeFrameProperty& freeze,
                                                     Ranges& removed, Ranges& added) {
    const auto lock = Lock();
    const CTimeStamp& f = freeze.m_begin;
    const CTimeStamp& fe = freeze.m_end;
    const CTimeStamp length = FreezeLength(freeze);
    Ranges ownRemoved;
    Ranges ownAdded;
    for (const Range& range : m_ranges) {
        const CTimeStamp& b = range->m_begin;
        const CTimeStamp& e = range->m_end;
        Range copy;
        // With a freeze at 5-8 s, a range at 2-4 s stays, 4-7 s is cut to 4-5 s and 4-10 s
        // shortens to 4-7 s. Parts that an insertion had split are not joined again.
        if (b.IsBefore(f)) {
            if (e.IsBefore(f))
                continue;
            copy = e.IsBefore(fe) ? CopyWithTimes(*range, b, f)
                                  : CopyWithTimes(*range, b, e.Minus(length));
        } else if (b.IsBefore(fe)) {
            // A range at 6-10 s loses its frozen part and becomes 5-7 s. One that lies within the
            // freeze gets no copy and is removed without a replacement.
            if (e.IsAfter(fe))
                copy = CopyWithTimes(*range, f, e.Minus(length));
        } else {
            copy = CopyWithTimes(*range, b.Minus(length), e.Minus(length));
        }
        ownRemoved.push_back(range);
        if (copy)
            ownAdded.push_back(copy);
    }
    Apply(ownRemoved, ownAdded);
    removed.insert(removed.end(), ownRemoved.begin(), ownRemoved.end());
    added.insert(added.end(), ownAdded.begin(), ownAdded.end());
}

bool CAnimationPropertyController::LocateInFreezeFrames(
    const std::vector<std::shared_ptr<CFreezeFrameProperty>>& freezes,
    const CAnimationProperty& range, int& beginIndex, int& beginInside, int& endIndex,
    int& endInside) {
    const auto locate = [&freezes](const CTimeStamp& t, int& index, int& inside) {
        index = -1;
        inside = 0;
        // The search runs backwards and needs the freezes in order of time. With freezes at 2-3 s
        // and 6-8 s, t = 7 s gives index 1 and inside, t = 5 s gives index 0 and not inside, and t
        // = 1 s gives -1. Both ends of a freeze count as inside.
        for (int k = static_cast<int>(freezes.size()) - 1; k >= 0; --k) {
            const CFreezeFrameProperty* freeze = freezes[static_cast<size_t>(k)].get();
            if (!freeze)
                continue;
            if (freeze->m_end.IsBefore(t)) {
                index = k;
                return;
            }
            if (AtOrBefore(freeze->m_begin, t)) {
                index = k;
                inside = 1;
                return;
            }
        }
    };
    locate(range.m_end, endIndex, endInside);
    locate(range.m_begin, beginIndex, beginInside);
    return beginIndex >= 0 || endIndex >= 0;
}

void CAnimationPropertyController::RemoveAllFreezeFrames(
    const std::vector<std::shared_ptr<CFreezeFrameProperty>>& freezes, Ranges& removed,
    Ranges& added) {
    const auto lock = Lock();
    // The freeze time before t when t lies in or after freeze i.
    const auto sumBefore = [&freezes](const CTimeStamp& t, int index, int inside) {
        CTimeStamp sum;
        if (index < 0)
            return sum;
        // Freezes before index count in full, and the one at index only up to t if t is inside it.
        // With freezes at 2-3 s and 6-8 s, t = 7 s has 1 s + 1 s of freeze before it and maps to 5
        // s. Rounding just the final sum keeps frame errors from adding up.
        for (int k = 0; k < index; ++k) {
            const CFreezeFrameProperty& freeze = *freezes[static_cast<size_t>(k)];
            sum = sum.Plus(freeze.m_end.Minus(freeze.m_begin));
        }
        const CFreezeFrameProperty& last = *freezes[static_cast<size_t>(index)];
        sum = sum.Plus(inside ? t.Minus(last.m_begin) : last.m_end.Minus(last.m_begin));
        return CTimeStamp::RoundToFrame(sum);
    };
    // True when the freezes from one index to the other follow without a gap, so that no moving
    // picture lies between them.
    const auto chained = [&freezes](int from, int to) {
        for (int k = from; k < to; ++k)
            if (!SameFrame(freezes[static_cast<size_t>(k)]->m_end,
                           freezes[static_cast<size_t>(k + 1)]->m_begin))
                return false;
        return true;
    };
    Ranges ownRemoved;
    Ranges ownAdded;
    for (const Range& range : m_ranges) {
        int i = -1;
        int beginInside = 0;
        int k = -1;
        int endInside = 0;
        if (!LocateInFreezeFrames(freezes, *range, i, beginInside, k, endInside))
            continue;
        ownRemoved.push_back(range);
        // A range whose whole span is frozen would shrink to no length, so it goes without a
        // replacement. With freezes at 2-3 s and 3-5 s this applies to a range from 2.5 s to 4 s.
        if (beginInside && endInside && (i == k || (i < k && chained(i, k))))
            continue;
        // Begin and end are reduced separately, which also takes out the freezes in between. With
        // freezes at 2-3 s and 6-8 s, a range at 5-9 s loses 1 s at its begin and 3 s at its end
        // and becomes 4-6 s.
        const CTimeStamp sumB = sumBefore(range->m_begin, i, beginInside);
        const CTimeStamp sumE = sumBefore(range->m_end, k, endInside);
        if (Range copy =
                CopyWithTimes(*range, range->m_begin.Minus(sumB), range->m_end.Minus(sumE)))
            ownAdded.push_back(copy);
    }
    Apply(ownRemoved, ownAdded);
    removed.insert(removed.end(), ownRemoved.begin(), ownRemoved.end());
    added.insert(added.end(), ownAdded.begin(), ownAdded.end());
}

void CAnimationPropertyController::ChangeFreezeFrameDuration(const CFreezeFrameProperty& freeze,
                                                             const CTimeStamp& oldEnd,
                                                             Ranges& removed, Ranges& added) {
    const auto lock = Lock();
    // The freeze must already carry its new end. delta is negative when it became shorter.
    const CTimeStamp delta = CTimeStamp::RoundToFrame(freeze.m_end.Minus(oldEnd));
    Ranges ownRemoved;
    Ranges ownAdded;
    for (const Range& range : m_ranges) {
        const CTimeStamp& b = range->m_begin;
        const CTimeStamp& e = range->m_end;
        Range copy;
        // With the old end at 8 s and a delta of -2 s, a range at 4-10 s becomes 4-8 s and one at
        // 9-11 s becomes 7-9 s. Ranges that end before the old end are left alone.
        if (b.IsBefore(oldEnd)) {
            if (e.IsBefore(oldEnd))
                continue;
            CTimeStamp end = e.Plus(delta);
            // A freeze that shrinks by more than the range's tail would turn the range around.
            if (end.Minus(b).IsBefore(kMinimumLength))
                end = b.Plus(kMinimumLength);
            copy = CopyWithTimes(*range, b, end);
        } else {
            copy = CopyWithTimes(*range, b.Plus(delta), e.Plus(delta));
        }
        if (!copy)
            continue;
        ownRemoved.push_back(range);
        ownAdded.push_back(copy);
    }
    Apply(ownRemoved, ownAdded);
    removed.insert(removed.end(), ownRemoved.begin(), ownRemoved.end());
    added.insert(added.end(), ownAdded.begin(), ownAdded.end());
}

// --- project file
// ------------------------------------------------------------------------------------

void CAnimationPropertyController::Save(Json::Value& object) const {
    Json::Value list; // null without ranges
    for (const Range& range : m_ranges) {
        Json::Value entry(Json::objectValue);
        range->Save(entry);
        // Appending turns the null value into an array. The preview is not in m_ranges and so is
        // not saved.
        list.append(entry);
    }
    object["attributesAnimations"] = list;
}

// Loaded ranges are added to those already present.
void CAnimationPropertyController::Load(const Json::Value& list) {
    const auto lock = Lock();
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i) {
        const Json::Value& entry = JsonAt(list, i);
        Range range = MakeRange(JsonInt(entry, "type"));
        if (!range)
            continue;
        range->Load(entry);
        m_ranges.push_back(range);
    }
    // The file need not be in order. Chaining replaces the start images read from it, the first
    // one by the owner's image, so that image has to be loaded before this runs.
    SortAndChain();
}
