/*
 * Answers, in screen pixels at the current zoom, which snap point an edge sticks to while elements
 * are trimmed, moved or dropped, and steps from one element begin to the next. Each kind of drag
 * works in two phases: an edge already on a point is remembered as a match, dock or anchor and
 * held there, and without one the nearest point is searched. The calls before a step therefore
 * matter: saved times and match for a trim, docks for a move, anchors for a drop. The remembered
 * pointers aim into the owned point list, and all kinds of drag share the points' highlight flags.
 */
#include "document/AlignmentManager.h"

#include "controls/DpiScale.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "document/Timeline.h"

#include <algorithm>

namespace {

// The later minus the earlier.
CTimeStamp AbsoluteDifference(const CTimeStamp& a, const CTimeStamp& b) {
    return a.IsBefore(b) ? b.Minus(a) : a.Minus(b);
}

// Nearness is judged after conversion to pixels, so the same time gap can snap when zoomed out and
// be too far when zoomed in.
int PixelDistance(const CTimeStamp& a, const CTimeStamp& b) {
    return CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(AbsoluteDifference(a, b));
}

// A null element counts as unmarked, which keeps the points without an element available to every
// drag.
bool IsDragMarked(const CTElement* element) {
    return element && element->GetMark() != 0;
}

} // namespace

// Members go in reverse order of declaration, so the docks are destroyed before the points they
// refer to.
CAlignmentManager::~CAlignmentManager() = default;

int CAlignmentManager::Threshold() {
    return CDpiScale::ScaleXByStep(12);
}

// Null never enters the list, so the loops over the points dereference them without a test.
void CAlignmentManager::AddAlignment(std::unique_ptr<CAlignment> alignment) {
    if (alignment)
        m_alignments.push_back(std::move(alignment));
}

void CAlignmentManager::ClearAlignments() {
    // The match, the anchors and the docks point into the list: none may outlive it.
    m_trimMatch = nullptr;
    m_dropBeginAnchor = nullptr;
    m_dropEndAnchor = nullptr;
    ClearDocks();
    // Front first, in one pass: erasing from the front one at a time moved the rest each time.
    for (auto& point : m_alignments)
        point.reset();
    m_alignments.clear();
}

void CAlignmentManager::ClearHighlights() {
    for (const auto& point : m_alignments)
        point->highlight = 0;
}

bool CAlignmentManager::IsNotDragMarked(const CAlignment& point) {
    return !IsDragMarked(point.element);
}

// Elements are compared by id, not by address. Without this test a dragged edge would snap to the
// point of its own element at distance 0. A null element leaves only the drag mark to decide.
bool CAlignmentManager::IsEligibleFor(const CAlignment& point, const CTElement* element) {
    if (!point.element)
        return true;
    return !IsDragMarked(point.element) && (!element || point.element->GetID() != element->GetID());
}

// --- trim -------------------------------------------------------------------------------------

void CAlignmentManager::SaveElementTimes(const CTElement& element) {
    m_savedBegin = element.GetBegin();
    m_savedEnd = element.GetEnd();
    m_savedInPoint = element.GetInPoint();
    m_savedInternalEnd = element.GetInternalEnd();
}

// Time and x must both agree, so a point whose x differs from the grabbed edge does not match even
// at the same time. Points are tried in list order and the first hit ends the search.
void CAlignmentManager::MatchElementAlignment(const CTElement& element) {
    m_trimMatch = nullptr;
    const bool atBegin = element.IsLeftHandleGrabbed() != 0;
    const CTimeStamp& edge = atBegin ? element.GetBegin() : element.GetEnd();
    const int edgeX = atBegin ? element.GetX() : element.GetX() + element.GetWidth();
    for (const auto& point : m_alignments) {
        if (IsEligibleFor(*point, &element) && point->time == edge && point->x == edgeX) {
            m_trimMatch = point.get();
            return;
        }
    }
}

// Expects the trim step to be applied already and SaveElementTimes to have run before it, because
// holding the edge means undoing that step. With a threshold of 12, a matched edge now 11 pixels
// from its point goes back to the saved times, while at 12 pixels it is let go and keeps its new
// times.
void CAlignmentManager::SnapTrimEdge(CTElement& element) {
    ClearHighlights();
    const int atBegin = element.IsLeftHandleGrabbed() ? 1 : 0;
    const CTimeStamp edge = atBegin ? element.GetBegin() : element.GetEnd();
    const int threshold = Threshold();
    if (m_trimMatch) {
        if (PixelDistance(edge, m_trimMatch->time) < threshold) {
            // All four times go back together, since a trim can change the in-point and internal
            // end along with the visible edge.
            element.SetBegin(m_savedBegin);
            element.SetEnd(m_savedEnd);
            element.SetInPoint(m_savedInPoint);
            element.SetInternalEnd(m_savedInternalEnd);
            m_trimMatch->highlight = 1;
        } else {
            m_trimMatch = nullptr;
        }
        // A released edge is not searched for again in this call, so even another point within
        // reach has to wait for the next step.
        return;
    }
    CAlignment* best = nullptr;
    // Starting at the threshold with a strict comparison does two jobs: a point exactly one
    // threshold away does not attract, and of two equally near points the earlier in the list
    // wins.
    int bestDistance = threshold;
    for (const auto& point : m_alignments) {
        if (!IsEligibleFor(*point, &element))
            continue;
        const int distance = PixelDistance(edge, point->time);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = point.get();
        }
    }
    if (!best)
        return;
    element.TrimTo(atBegin, best->time);
    // Remembering the point makes the next step take the holding branch above instead of a new
    // search.
    m_trimMatch = best;
    best->highlight = 1;
}

// --- move -------------------------------------------------------------------------------------

void CAlignmentManager::CollectDocks(const ElementList& moving) {
    ClearDocks();
    for (const auto& point : m_alignments) {
        if (!IsNotDragMarked(*point))
            continue;
        for (const auto& element : moving) {
            // The moving element's own points are skipped, as they would always lie exactly under
            // its edges.
            if (!element || (point->element && point->element->GetID() == element->GetID()))
                continue;
            if (element->GetBegin() == point->time && element->GetX() == point->x) {
                auto dock = std::make_unique<CMoveDock>();
                dock->point = point.get();
                // The dock shares ownership of the element but only borrows the point, which is
                // why ClearAlignments drops the docks too.
                dock->element = element;
                dock->edge = 1;
                AddDock(std::move(dock));
            }
            if (element->GetEnd() == point->time &&
                element->GetX() + element->GetWidth() == point->x) {
                auto dock = std::make_unique<CMoveDock>();
                dock->point = point.get();
                dock->element = element;
                dock->edge = 0;
                AddDock(std::move(dock));
            }
        }
    }
}

bool CAlignmentManager::AddDock(std::unique_ptr<CMoveDock> dock) {
    if (!dock || !dock->point || !dock->element)
        return false;
    // Times are compared, not point addresses. Where one clip ends and the next begins, two points
    // share a time, and a moving edge there gets one dock, for the point listed first.
    for (const auto& existing : m_docks)
        if (existing->point->time == dock->point->time &&
            existing->element->GetID() == dock->element->GetID())
            return false;
    m_docks.push_back(std::move(dock));
    return true;
}

void CAlignmentManager::ClearDocks() {
    while (!m_docks.empty())
        m_docks.erase(m_docks.begin());
}

// With docks, the step either holds all elements (0) or frees them all (1). Without docks it
// searches and returns 1 whether or not a point is found; offset stays zero if none is. The
// no-snap key withholds the highlight only: offset and direction are filled in either way.
int CAlignmentManager::FindMoveSnap(const ElementList& moving,
                                    const std::vector<CTimeStamp>& proposedBegins,
                                    unsigned keyFlags, CTimeStamp& offset, bool& direction) {
    ClearHighlights();
    offset = CTimeStamp();
    direction = true;
    const bool noSnap = (keyFlags & kNoSnapKey) != 0;
    const int threshold = Threshold();
    // The shorter list sets the limit, so a missing proposed begin leaves its element out instead
    // of reading past the end.
    const size_t count = std::min(moving.size(), proposedBegins.size());
    if (m_docks.empty()) {
        int bestDistance = threshold;
        CAlignment* best = nullptr;
        // One best distance is shared by both edges of all moving elements, so the whole group
        // gets a single offset. At 30 per second, a begin proposed at 5 s 0 frames near a point at
        // 4 s 28 frames gives an offset of 2 frames and direction true: subtract it.
        auto test = [&](const CTimeStamp& proposed, CAlignment& point) {
            const int distance = PixelDistance(proposed, point.time);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = &point;
                offset = AbsoluteDifference(proposed, point.time);
                direction = !proposed.IsBefore(point.time);
            }
        };
        for (size_t i = 0; i < count; ++i) {
            const CTElement* element = moving[i].get();
            if (!element)
                continue;
            // The element itself has not moved yet, so its end is worked out from the proposed
            // begin and its duration.
            const CTimeStamp proposedEnd = proposedBegins[i].Plus(element->GetDuration());
            for (const auto& point : m_alignments) {
                if (!IsEligibleFor(*point, element))
                    continue;
                test(proposedBegins[i], *point);
                test(proposedEnd, *point);
            }
        }
        if (best && !noSnap)
            best->highlight = 1;
        return 1;
    }
    for (size_t i = 0; i < count; ++i) {
        const CTElement* element = moving[i].get();
        if (!element)
            continue;
        for (const auto& dock : m_docks) {
            if (dock->element->GetID() != element->GetID())
                continue;
            const CTimeStamp docked = dock->edge == 1
                                          ? proposedBegins[i]
                                          : proposedBegins[i].Plus(element->GetDuration());
            // One dock a full threshold away is enough to release the whole group. The offset is
            // still zero here, so this step goes to the proposed place, and the next call
            // searches.
            if (PixelDistance(docked, dock->point->time) >= threshold) {
                ClearDocks();
                return 1;
            }
            if (!noSnap)
                dock->point->highlight = 1;
        }
    }
    return 0;
}

// --- drop preview -----------------------------------------------------------------------------

void CAlignmentManager::SetDropAnchors(CAlignment* begin, CAlignment* end) {
    m_dropBeginAnchor = begin;
    m_dropEndAnchor = end;
}

// Only times are compared here, not x. When begin and end are equal, the begin test takes every
// hit and the end anchor stays null.
void CAlignmentManager::FindDropAnchors(const CTimeStamp& begin, const CTimeStamp& end) {
    SetDropAnchors(nullptr, nullptr);
    for (const auto& point : m_alignments) {
        if (!IsNotDragMarked(*point))
            continue;
        if (point->time == begin)
            m_dropBeginAnchor = point.get();
        else if (point->time == end)
            m_dropEndAnchor = point.get();
    }
}

// Call FindDropAnchors or SetDropAnchors first, with the range as it stood before the step. While
// an anchor is set no search is made: the range is either held (stuck 1) or passes through
// unchanged.
void CAlignmentManager::SnapDropRange(CTimeStamp& begin, CTimeStamp& end, int& stuck) {
    stuck = 0;
    ClearHighlights();
    const int threshold = Threshold();
    if (m_dropBeginAnchor || m_dropEndAnchor) {
        if (m_dropBeginAnchor && PixelDistance(begin, m_dropBeginAnchor->time) < threshold) {
            stuck = 1;
            m_dropBeginAnchor->highlight = 1;
            return;
        }
        if (m_dropEndAnchor && PixelDistance(end, m_dropEndAnchor->time) < threshold) {
            m_dropEndAnchor->highlight = 1;
            stuck = 1;
        }
        return;
    }
    CAlignment* beginPoint = nullptr;
    CAlignment* endPoint = nullptr;
    // Begin and end each keep their own nearest point, and the closer pair wins. With begin 5
    // pixels from one point and end 3 from another, only end is changed; carrying the begin along
    // is left to the caller.
    int beginDistance = threshold;
    int endDistance = threshold;
    for (const auto& point : m_alignments) {
        if (!IsNotDragMarked(*point))
            continue;
        if (const int d = PixelDistance(begin, point->time); d < beginDistance) {
            beginDistance = d;
            beginPoint = point.get();
        }
        if (const int d = PixelDistance(end, point->time); d < endDistance) {
            endDistance = d;
            endPoint = point.get();
        }
    }
    if (beginPoint && (!endPoint || beginDistance <= endDistance)) {
        begin = beginPoint->time;
        beginPoint->highlight = 1;
    } else if (endPoint) {
        end = endPoint->time;
        endPoint->highlight = 1;
    }
}

// --- playhead navigation ----------------------------------------------------------------------

void CAlignmentManager::PreviousSnapTime(const CTimeStamp& from, CTimeStamp& out) const {
    // At zero nothing can lie earlier, so the time is handed back as it came.
    if (from == CTimeStamp()) {
        out = from;
        return;
    }
    bool found = false;
    CTimeStamp smallest;
    for (const auto& point : m_alignments) {
        // Playhead, handles and element ends are passed over, and the strict test keeps a step
        // from staying where it is. From 10 s with begins at 3, 7 and 12 s, the differences are 7
        // and 3, so the result is 10 - 3 = 7 s.
        if (!point->element || point->beginEdge != 1 || !point->time.IsBefore(from))
            continue;
        const CTimeStamp difference = from.Minus(point->time);
        if (!found || difference.IsBefore(smallest)) {
            smallest = difference;
            found = true;
        }
    }
    out = found ? from.Minus(smallest) : CTimeStamp();
}

void CAlignmentManager::NextSnapTime(const CTimeStamp& from, CTimeStamp& out,
                                     const CTimeStamp& documentEnd) const {
    bool found = false;
    CTimeStamp smallest;
    for (const auto& point : m_alignments) {
        if (!point->element || point->beginEdge != 1 || !point->time.IsAfter(from))
            continue;
        const CTimeStamp difference = point->time.Minus(from);
        if (!found || difference.IsBefore(smallest)) {
            smallest = difference;
            found = true;
        }
    }
    // The document end is returned unchecked, even if it lies before the starting time.
    out = found ? from.Plus(smallest) : documentEnd;
}

void CAlignmentManager::NextSnapTime(const CTimeStamp& from, CTimeStamp& out) const {
    const CTDocument* document = GetCurrentDocument();
    // Without a document the starting time serves as the end, so with no later begin the playhead
    // stays put.
    NextSnapTime(from, out, document ? document->GetEnd() : from);
}
