// CAlignment and CAlignmentManager: the snap points of the timeline.
#pragma once

#include "document/TimeStamp.h"

#include <memory>
#include <vector>

class CTElement;

// One snap point: an element's edge, or a marker for the playhead or a selection handle, at a
// time and an x position in timeline pixels.
struct CAlignment {
    CTElement* element = nullptr; // not owned; null for the playhead and the handles
    CTimeStamp time;
    int x = 0;
    // 1 for an element's begin and for the markers, 0 for an element's end.
    int beginEdge = 1;
    // 0 when made; set while a drag snaps to the point, and the track view then draws a guide
    // line at x.
    int highlight = 0;
    // 1 for the playhead and the handles, 0 for element edges.
    int marker = 0;
};

// Owns the snap points of one document, in the order they were added. Main thread only.
class CAlignmentManager {
public:
    // Takes ownership; null is ignored.
    void AddAlignment(std::unique_ptr<CAlignment> alignment);
    // Removes and deletes every snap point.
    void ClearAlignments() { m_alignments.clear(); }
    const std::vector<std::unique_ptr<CAlignment>>& GetAlignments() const { return m_alignments; }

private:
    std::vector<std::unique_ptr<CAlignment>> m_alignments;
};
