// CDragMoveData and CDragMoveCell: the drag-move of the selected clips across time and tracks.
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/Rect.h"

#include <memory>
#include <vector>

class CTDocument;
class CTElement;
class CTTrack;

// One moving element and where it stood when the drag began.
struct CDragMoveCell {
    virtual ~CDragMoveCell() = default;

    std::shared_ptr<CTElement> element;
    int isAnchor = 0;
    int startTrackIndex = 0;
    // Kept up to date for the anchor cell only.
    int currentTrackIndex = -1;
    // Starting track index minus the grabbed element's.
    int trackOffset = 0;
    CTimeStamp startBegin;
    CTimeStamp proposedBegin;
};

// The engine of one document. Every selected element moves as one group that keeps its track
// distances, never overlaps another clip, never enters a locked or disabled track and never
// starts before time zero; above the first track it gets new (temporary) tracks. The model
// moves live on every step; the button-up records the whole drag as one undo step. Main thread
// only.
class CDragMoveData {
public:
    using ElementList = std::vector<std::shared_ptr<CTElement>>;
    using CellList = std::vector<std::shared_ptr<CDragMoveCell>>;

    // The mouse-message flag that switches snapping off for a step (MK_CONTROL).
    static constexpr unsigned kNoSnapKey = 0x0008;

    explicit CDragMoveData(CTDocument& document) : m_document(document) {}
    virtual ~CDragMoveData();
    CDragMoveData(const CDragMoveData&) = delete;
    CDragMoveData& operator=(const CDragMoveData&) = delete;

    // The press on a selected clip: point in timeline coordinates.
    void BeginMove(const CTElement* grabbed, POINT point);
    // One pointer step; 1 when the group moved (the view then lays out and scrolls).
    int Move(unsigned flags, POINT point);
    int UpdateMove(unsigned flags, POINT point) { return Move(flags, point); }
    // The button-up: one move command when the drag changed anything.
    void EndMove();

    int IsActive() const { return m_active; }
    const ElementList& GetMovingElements() const { return m_moving; }
    const CellList& GetCells() const { return m_cells; }
    int GetTrackSpan() const { return m_trackSpan; }

private:
    void Reset();
    void BuildCells(const CTElement* grabbed);
    void UpdateCellTimes(POINT point);
    CTimeStamp GetAnchorBegin() const;
    int GetAnchorTrackIndex() const;
    void SetAnchorTrackIndex(int index);
    int CollidesOnTrack(int t);
    int CanEnterTracks(int t) const;
    int FitsTracks(int t) const;
    CRect GetMovingBounds() const;
    void FindFreeOffset(int a, CTimeStamp& offset, int& earlier) const;
    int MoveInTime(unsigned flags);
    void ApplyMove(int changeTracks, unsigned flags, const CTimeStamp& offset, int earlier);

    // The placement of the group with its topmost member on the first real track, on r new
    // tracks made for it (none when r is 0); when a locked or disabled track or another clip is
    // in the way the new tracks go again and the step moves in time only.
    int PlaceOnNewTracks(int r, unsigned flags);
    void CreateTemporaryTracks(int r);
    void RemoveFirstTracks(int r);
    int RowHeight() const;
    std::shared_ptr<CTTrack> TrackAt(int index) const;
    const CDragMoveCell* AnchorCell() const;

    CTDocument& m_document;
    ElementList m_moving;
    CellList m_cells;
    POINT m_anchorPoint{0, 0};
    POINT m_currentPoint{0, 0};
    int m_grabOffset = 0;
    int m_propertyRowOffset = 0;
    int m_trackSpan = 0;
    int m_highestOffset = 0;
    int m_lowestOffset = 0;
    int m_active = 0;
};

// The press handlers of the clips: the drag-move of the selection starts at the point (timeline
// coordinates) with the clip grabbed; nothing in a document without a drag-move engine.
void BeginDocumentDragMove(const CTElement& clip, POINT point);
