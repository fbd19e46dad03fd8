// CAlignment and CAlignmentManager: the snap points of the timeline and the snapping answers of
// trims, moves, drops and playhead steps.
#pragma once

#include "document/CountedFlag.h"
#include "document/TimeStamp.h"

#include <memory>
#include <vector>

class CTElement;

using CSnapHighlightFlag = CCountedFlag<struct SnapHighlightTag>;

// One snap point: an element's edge, or a marker for the playhead or a selection handle, at a
// time and an x position in timeline pixels.
struct CAlignment {
    virtual ~CAlignment() = default;

    CTElement* element = nullptr; // not owned; null for the playhead and the handles
    CTimeStamp time;
    int x = 0;
    // 1 for an element's begin and for the markers, 0 for an element's end.
    int beginEdge = 1;
    // 0 when made; set while a drag snaps to the point, and the track view then draws a guide
    // line at x.
    CSnapHighlightFlag highlight;
    // 1 for the playhead and the handles, 0 for element edges.
    int marker = 0;
};

// One edge of a moving element that sits exactly on a snap point.
struct CMoveDock {
    virtual ~CMoveDock() = default;

    CAlignment* point = nullptr; // not owned
    std::shared_ptr<CTElement> element;
    // 1 when the element's begin sits on the point, 0 when its end does.
    int edge = 1;
};

// Owns the snap points of one document, in the order they were added, and the docks of the
// current move. Distances are screen distances at the timeline's current zoom level; a point
// attracts an edge nearer than CDpiScale::ScaleXByStep(12) pixels. Snapping is sticky: an edge
// on a point stays there until the pointer is a full threshold away. Main thread only; the
// points refer to elements without holding them, so the document rebuilds them after elements
// go and before the next query.
class CAlignmentManager {
public:
    using ElementList = std::vector<std::shared_ptr<CTElement>>;

    // The mouse-message flag that switches snapping off (MK_CONTROL).
    static constexpr unsigned kNoSnapKey = 0x0008;

    virtual ~CAlignmentManager();

    // Takes ownership; null is ignored.
    void AddAlignment(std::unique_ptr<CAlignment> alignment);
    // Removes and deletes every snap point, front first.
    void ClearAlignments();
    const std::vector<std::unique_ptr<CAlignment>>& GetAlignments() const { return m_alignments; }
    void ClearHighlights();
    void ClearGuides() { ClearHighlights(); }
    // The snapping distance in pixels at the screen's step.
    static int Threshold();

    // --- trim --------------------------------------------------------------------------------
    // Keeps the element's begin, end, in-point and internal end from before a trim step.
    void SaveElementTimes(const CTElement& element);
    void PrepareTrimSnap(const CTElement& element) { SaveElementTimes(element); }
    // A trim starts: the first eligible point lying exactly under the grabbed edge (the begin
    // when the left handle is grabbed, else the end) becomes the trim match, or none.
    void MatchElementAlignment(const CTElement& element);
    // After a trim step was applied: a matched edge still within the threshold goes back to the
    // saved times; otherwise the match is dropped. Without a match the edge snaps to the nearest
    // eligible point within the threshold, which becomes the match.
    void SnapTrimEdge(CTElement& element);
    void MarkTrimSnap(CTElement& element) { SnapTrimEdge(element); }
    const CAlignment* GetTrimMatch() const { return m_trimMatch; }

    // --- move --------------------------------------------------------------------------------
    // The docks of the moving elements: each edge lying exactly on a point not drag-marked.
    void CollectDocks(const ElementList& moving);
    // Appends unless a dock for an element of the same id at the same point time exists; false
    // then, and the dock is deleted.
    bool AddDock(std::unique_ptr<CMoveDock> dock);
    void ClearDocks();
    const std::vector<std::unique_ptr<CMoveDock>>& GetDocks() const { return m_docks; }
    // One move step: 1 when the elements move (to P - offset when direction, else P + offset),
    // 0 while they stay docked. Ctrl in keyFlags highlights nothing.
    int FindMoveSnap(const ElementList& moving, const std::vector<CTimeStamp>& proposedBegins,
                     unsigned keyFlags, CTimeStamp& offset, bool& direction);
    int SnapMove(const ElementList& moving, const std::vector<CTimeStamp>& proposedBegins,
                 unsigned keyFlags, CTimeStamp& offset, bool& direction) {
        return FindMoveSnap(moving, proposedBegins, keyFlags, offset, direction);
    }

    // --- drop preview ------------------------------------------------------------------------
    // The points the ghost's begin and end sit on exactly, set before each drop-preview step.
    void SetDropAnchors(CAlignment* begin, CAlignment* end);
    // The drop preview's anchor scan: among points without element or whose element is not
    // drag-marked, the last one at exactly the begin, and the last one at exactly the end (and
    // not at the begin).
    void FindDropAnchors(const CTimeStamp& begin, const CTimeStamp& end);
    const CAlignment* GetDropBeginAnchor() const { return m_dropBeginAnchor; }
    const CAlignment* GetDropEndAnchor() const { return m_dropEndAnchor; }
    // One drop-preview step: stuck 1 leaves the ghosts where they were; otherwise at most one
    // of the two times moves to a point (the begin on a tie).
    void SnapDropRange(CTimeStamp& begin, CTimeStamp& end, int& stuck);
    void SnapRange(CTimeStamp& begin, CTimeStamp& end, int& stuck) {
        SnapDropRange(begin, end, stuck);
    }

    // --- playhead navigation -----------------------------------------------------------------
    // The nearest element begin before the time; 0 at 30 per second when there is none, and
    // the time itself when it is exactly zero.
    void PreviousSnapTime(const CTimeStamp& from, CTimeStamp& out) const;
    // The nearest element begin after the time; documentEnd when there is none.
    void NextSnapTime(const CTimeStamp& from, CTimeStamp& out, const CTimeStamp& documentEnd) const;
    // As above with the current document's end.
    void NextSnapTime(const CTimeStamp& from, CTimeStamp& out) const;

private:
    // No element, or one that is not drag-marked and has another id than the element's.
    static bool IsEligibleFor(const CAlignment& point, const CTElement* element);
    static bool IsNotDragMarked(const CAlignment& point);

    std::vector<std::unique_ptr<CAlignment>> m_alignments;
    std::vector<std::unique_ptr<CMoveDock>> m_docks;
    CTimeStamp m_savedBegin;
    CTimeStamp m_savedEnd;
    CTimeStamp m_savedInPoint;
    CTimeStamp m_savedInternalEnd;
    CAlignment* m_trimMatch = nullptr;       // not owned
    CAlignment* m_dropBeginAnchor = nullptr; // not owned
    CAlignment* m_dropEndAnchor = nullptr;   // not owned
};
