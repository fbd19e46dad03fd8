// CAlignment and CAlignmentManager: the snap candidates of the timeline.
#pragma once

#include "document/TimeStamp.h"

#include <memory>
#include <vector>

class CTElement;

// One snap candidate: an element edge (or the playhead) at a time and an x position.
struct CAlignment {
    enum Mark { kBegin = 0, kEnd = 1, kMarker = 2 };

    CTElement* element = nullptr; // not owned; null for the playhead and the handles
    CTimeStamp time;
    int x = 0;
    int mark = kBegin;
};

class CAlignmentManager {
public:
    // Takes ownership; null is ignored.
    void AddAlignment(std::unique_ptr<CAlignment> alignment);
    void RemoveAll() { m_alignments.clear(); }
    const std::vector<std::unique_ptr<CAlignment>>& GetAlignments() const { return m_alignments; }

private:
    std::vector<std::unique_ptr<CAlignment>> m_alignments;
};
