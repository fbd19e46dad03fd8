// CTElement: the base of everything on the timeline (the document, its tracks and every clip).
#pragma once

#include "document/ElementTypes.h"
#include "document/TObject.h"
#include "document/TimeStamp.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <json/value.h>
#include <memory>
#include <vector>

class CTContainer;
class CClipLook;
class CTDocument;
class CPropertyController;
class CAnimationProperty;
class CFreezeFrameProperty;
class CTransitionProperty;
class CAlignmentManager;
class CTrackViewerLink;
class CDC;
struct CElementHitRecord;
namespace QorVE::layer {
class QorVECell;
}

// Identity, type, the time range on the timeline and inside the source media, the rectangle on
// the track view with its trim handles and property-row areas, and the element states. Main
// thread only, except the JSON readers, which run on the project loader thread while no window
// touches the document. Times are kept at 30 per second.
class CTElement : public CTObject {
public:
    // Draws the identifier from the document when one is given (-1 without).
    CTElement(CTContainer* parent, CTDocument* document);
    CTElement(const CTElement&) = delete;
    CTElement& operator=(const CTElement&) = delete;

    // --- non-virtual operations ---------------------------------------------------------------
    CString GetTypeName() const;
    static CString TypeNameOf(int type);
    CTimeStamp GetDuration() const;
    // The client rectangle cut to the track view's client area; each edge the cut moved lies
    // a further ScaleXByStep(2 x ScaleXByStep(3)) out, so that rounded corners stay hidden.
    CRect GetVisibleClientRect() const;
    // Where Draw may touch: the client rectangle and the antialiased pixel around it.
    CRect GetDrawnRect() const;
    void SaveTrimAnchor();
    // The touching sibling before (after) this element that can take a transition, or null.
    CTElement* GetNeighbourElement(int before) const;
    int GetInternalBeginX() const;
    int GetRequiredHeight() const;
    int HitTestRowsToggle(POINT point) const;
    int HitTestPropertyRows(POINT point) const;
    bool HasPropertyLayers() const;
    int GetPropertyLayerCount() const;
    bool ArePropertyRowsExpanded() const;
    // The time scaled by a speed factor: K(time) x factor (multiply) or / factor, truncated to
    // thousandths, split at the time's rate and rounded to whole frames.
    static CTimeStamp ScaleTimeBySpeed(const CTimeStamp& time, double factor, int multiply);
    // The element's clip-speed factor, 1.0 without a clip-speed property.
    double GetSpeedFactor() const;

    // --- field access ---------------------------------------------------------------------------
    CTDocument* GetDocument() const { return m_document; }
    // The clipboard moves clones between the project and its clipboard document.
    void SetDocument(CTDocument* document) { m_document = document; }
    // A rectangle of track-view content moved to client coordinates: less the scroll position,
    // below the ruler band.
    CRect ContentToClient(CRect rect) const;
    CTContainer* GetParent() const { return m_parent; }
    void SetParent(CTContainer* parent) { m_parent = parent; }
    int GetType() const { return m_type; }
    const CString& GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }
    int IsContainer() const { return m_isContainer; }
    int IsHighlighted() const { return m_highlighted; }
    int IsDropTarget() const { return m_dropTarget; }
    const CTimeStamp& GetBegin() const { return m_begin; }
    const CTimeStamp& GetEnd() const { return m_end; }
    const CTimeStamp& GetInPoint() const { return m_inPoint; }
    const CTimeStamp& GetInternalEnd() const { return m_internalEnd; }
    const CTimeStamp& GetTrimAnchor() const { return m_trimAnchor; }
    const CTimeStamp& GetTrimAnchorInPoint() const { return m_trimAnchorInPoint; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    const CRect& GetLayerStripRect() const { return m_layerStripRect; }
    const CRect& GetPropertyRowsRect() const { return m_propertyRowsRect; }
    const CRect& GetRowsToggleRect() const { return m_rowsToggleRect; }
    const CRect& GetLeftHandleRect() const { return m_leftHandleRect; }
    const CRect& GetRightHandleRect() const { return m_rightHandleRect; }
    int IsLeftHandleGrabbed() const { return m_leftHandleGrabbed; }
    int IsRightHandleGrabbed() const { return m_rightHandleGrabbed; }
    int GetGrabOffset() const { return m_grabOffset; }
    int WasSelectedAtMouseDown() const { return m_selectedAtMouseDown; }
    CPropertyController* GetPropertyController() const { return m_propertyController.get(); }

    // --- virtual operations, in interface order ---------------------------------------------
    ~CTElement() override;
    int GetID() const override { return m_id; }
    int GenerateID() override;
    int IsSelected() const override { return m_selected; }
    void SetSelected(int selected) override;
    virtual void SetSelectedUnless(int selected, const CTElement* except);
    // The animation range whose bar shape holds the point, for elements with animations.
    virtual std::shared_ptr<CAnimationProperty> GetAnimationAt(POINT point) const;
    virtual int GetHeight() const { return m_height; }
    virtual void SetHeight(int height) { m_height = height; }
    virtual int GetWidth() const { return m_width; }
    virtual void SetWidth(int width);
    virtual CRect GetTrackRect() const;
    virtual CRect GetBodyRect() const;
    virtual CRect GetClientRect() const;
    virtual CRect GetHitRect() const;
    virtual CString GetTypeDisplayName() const { return CString(); }
    virtual void SetEnabled(int enabled) { m_enabled = enabled; }
    virtual int IsEnabled() const { return m_enabled; }
    virtual void SetLocked(int locked) { m_locked = locked; }
    virtual int IsLocked() const { return m_locked; }
    virtual void SetHighlighted(int highlighted) { m_highlighted = highlighted; }
    virtual int HasImageProperty() const { return 0; }
    virtual int CanMove() const { return 1; }
    virtual int CanTrim() const { return 1; }
    virtual int CanAddFilter(int /*filterType*/) const { return 0; }
    virtual int CanAddTransition() const { return 0; }
    virtual int CanAddAudioEffect() const { return 0; }
    virtual int CanAddAnimation() const { return 0; }
    virtual int CanAddBehavior(int /*presetId*/) const { return 0; }
    virtual int HasAudio() const { return 0; }
    virtual int CanAddClipSpeed() const { return 0; }
    // The track view's drop tests, one per kind of dragged effect.
    bool AcceptsTransition() const { return CanAddTransition() != 0; }
    // Whether the element takes a transform (a transition at its edges).
    bool CanTransform() const { return CanAddTransition() != 0; }
    bool AcceptsFilter(int filterId) const { return CanAddFilter(filterId) != 0; }
    bool AcceptsAudioEffect() const { return CanAddAudioEffect() != 0; }
    bool AcceptsClipSpeed() const { return CanAddClipSpeed() != 0; }
    bool AcceptsAnimation() const { return CanAddAnimation() != 0; }
    bool AcceptsBehavior(int presetId) const { return CanAddBehavior(presetId) != 0; }
    // The timeline pane's test for a filter of that type.
    bool CanAddProperty(int filterType) const { return CanAddFilter(filterType) != 0; }
    virtual int ShowsHighlight() const { return 0; }
    virtual int HasFreeDuration() const { return 0; }
    virtual int HasAudioControlPoints() const { return 0; }
    // True when t lies inside the element by more than margin on both sides.
    virtual int ContainsTime(const CTimeStamp& t, const CTimeStamp& margin) const;
    virtual int SupportsFreezeFrame() const { return 0; }
    virtual int CanAddFreezeFrameAt(const CTimeStamp& t) const;
    virtual int HasFreezeFrameAtX(int x) const;
    // The freeze frame under the x position at the current zoom level, or empty.
    std::shared_ptr<CFreezeFrameProperty> FindFreezeFrameAtX(int x) const;
    virtual int HasFreezeFrames() const;
    virtual int IsAnnotation() const { return 0; }
    virtual int IsMediaElement() const { return 0; }
    virtual int IsEditable() const { return m_enabled && !m_locked; }
    virtual void LayoutOnTrack(const RECT& trackRow);
    virtual void MoveTo(const CTimeStamp& time);
    virtual void SetBegin(const CTimeStamp& time) { m_begin = time; }
    virtual void SetEnd(const CTimeStamp& time) { m_end = time; }
    virtual void SetInPoint(const CTimeStamp& time) { m_inPoint = time; }
    virtual void SetInternalEnd(const CTimeStamp& time) { m_internalEnd = time; }
    virtual void TrimTo(int atBegin, const CTimeStamp& t);
    // 0 when the element only touches [a, b) or lies outside it, and for a selected element
    // when skipSelected is set; 1 otherwise.
    virtual int OverlapsRange(const CTimeStamp& a, const CTimeStamp& b, int skipSelected) const;
    // The same test as the timeline's edits ask it, of a clip or of a whole track.
    int OverlapsTimeRange(const CTimeStamp& a, const CTimeStamp& b, int skipSelected) const {
        return OverlapsRange(a, b, skipSelected);
    }
    virtual void SelectByRect(const RECT& rect);
    virtual CTElement* ElementFromPoint(POINT point);
    virtual int HitTestTrimHandles(POINT point);
    // Gives the cell the identifier, the begin and the length; media clips add their media.
    virtual void FillEngineCell(QorVE::layer::QorVECell& cell);
    virtual void WriteJson(Json::Value& object, int isZip) const;
    virtual void ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                          const CString& projectPath);
    virtual void ReadJsonV3(const Json::Value& object, ProgressReporterFn reporter, void* context,
                            const CString& projectPath);
    virtual int NameEquals(const CString& name) const { return m_name == name; }
    virtual int GetMediaId() const { return -1; }
    virtual std::shared_ptr<CTElement> ClonePart(int part, const CTimeStamp& from,
                                                 const CTimeStamp& to);
    virtual void PiecesOutside(std::vector<std::shared_ptr<CTElement>>& pieces,
                               const CTimeStamp& from, const CTimeStamp& to);
    virtual void PiecesOutsideRipple(std::vector<std::shared_ptr<CTElement>>& pieces,
                                     const CTimeStamp& from, const CTimeStamp& to, int ripple);
    void GetPiecesOutside(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& from,
                          const CTimeStamp& to) {
        PiecesOutside(pieces, from, to);
    }
    void GetPiecesOutsideClosingGap(std::vector<std::shared_ptr<CTElement>>& pieces,
                                    const CTimeStamp& from, const CTimeStamp& to) {
        PiecesOutsideRipple(pieces, from, to, 1);
    }
    virtual std::shared_ptr<CTElement> Clone() { return {}; }
    // Appends two clones: the first ending at t, the second beginning at t.
    virtual void SplitAt(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t);
    virtual void SplitAtAndMove(std::vector<std::shared_ptr<CTElement>>& pieces,
                                const CTimeStamp& t, const CTimeStamp& newBegin);
    // The pieces of a time insertion: a head ending at t, a tail moved to begin at newBegin.
    void SplitForInsert(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t,
                        const CTimeStamp& newBegin) {
        SplitAtAndMove(pieces, t, newBegin);
    }
    // Moves the grabbed edge with the pointer; 1 when it moved by at least a frame.
    virtual int DragTrimHandle(POINT point);
    virtual CString GetTooltipText() const { return CString(); }
    virtual CString GetTooltipTimes() const;
    virtual void AddSnapPoints(CAlignmentManager& manager);
    virtual void SetDragging(int dragging) { m_dragging = dragging; }
    virtual int IsDragging() const { return m_dragging; }
    virtual void SetDropTarget(int dropTarget) { m_dropTarget = dropTarget; }
    // Every concrete class draws itself; the base draws nothing.
    virtual void Draw(CDC& dc, POINT origin);
    // Draws as Draw does, from the element's cached bar where its look allows: the bar is
    // drawn anew when the look changed, and the selection outline on top each time.
    void DrawThroughBar(CDC& dc, POINT origin);
    // The parts a clip's Draw is made of, each at client coordinates minus origin (the top-left
    // corner of the area being painted).
    // The visible body, opaque, in the element colour (the disabled one when disabled).
    virtual void DrawBody(CDC& dc, POINT origin);
    virtual void DrawAudioPart(CDC&, POINT) {}
    virtual void DrawName(CDC&, POINT) {}
    // The body again at alpha 120 while hovered, for elements that show a highlight.
    virtual void DrawHighlight(CDC& dc, POINT origin);
    // The strip standing for the property layers, its bottom corners rounded, cut to the view.
    virtual void DrawLayerStrip(CDC& dc, POINT origin);
    // The expand/collapse button on the strip with the arrow for the rows' state; only while
    // the clip is wide enough for it and it lies wholly inside the view.
    virtual void DrawRowsToggle(CDC& dc, POINT origin);
    // The selection outline of a selected element.
    virtual void DrawSelectionBorder(CDC& dc, POINT origin);
    // The begin and end transitions and the pending ones a library drag shows.
    virtual void DrawTransitions(CDC& dc, POINT origin);
    // Each layer's row while the rows are expanded.
    virtual void DrawPropertyLayers(CDC& dc, POINT origin);
    // Where a dragged transition would land, at both ends of a clip that takes one.
    virtual void DrawTransitionDropZones(CDC& dc, POINT origin);
    // The outline of a clip that takes the dragged library item; the target's stands out.
    virtual void DrawDropTarget(CDC& dc, POINT origin);
    virtual int OnLButtonDown(POINT point, unsigned keyFlags);
    virtual int OnLButtonUp(POINT point, unsigned keyFlags);
    virtual int OnRButtonDown(POINT point, unsigned keyFlags);
    virtual int OnRButtonUp(POINT point, unsigned keyFlags);
    // The track view's context click: opens the menu of what lies under the point.
    int OnContextClick(unsigned keyFlags, POINT point) { return OnRButtonUp(point, keyFlags); }
    virtual int CanDrag() const { return 1; }
    virtual void HitTest(POINT point, CElementHitRecord& record);
    virtual int IsInCurrentDocument() const;
    // Drops the preview a library drag of that kind put on the clip (kDragKindTransition,
    // kDragKindFilter, kDragKindClipSpeed, kDragKindAnimation).
    virtual void ClearDropPreview(int dragKind);
    // Ends the preview that a library drag of the kind put on the element.
    void SetPropertyState(int dragKind) { ClearDropPreview(dragKind); }
    void RemoveDropPreview(int dragKind) { ClearDropPreview(dragKind); }
    virtual void CollectAnimations(std::vector<std::shared_ptr<CAnimationProperty>>& out,
                                   int selectedOnly) const;
    // The clip's begin, then end transition (only selected ones with selectedOnly).
    virtual void CollectTransitions(std::vector<std::shared_ptr<CTransitionProperty>>& out,
                                    int selectedOnly) const;
    virtual void LayoutAudioEnvelope(int /*full*/) {}
    // The waveform and envelope points again: rebuilt (full 1) or only their heights.
    void RefreshWaveform(int full) { LayoutAudioEnvelope(full); }
    virtual void StopWatchers() {}
    void StopWaveformWatchers() { StopWatchers(); }
    virtual void SetMark(int mark) { m_mark = mark; }
    // The mark of an element being moved or trimmed.
    void SetDragMark(int mark) { SetMark(mark); }
    // The mark while a drag-move carries the element, and while a trim runs (0 on a container
    // clears every child's).
    void SetMoving(int moving) { SetDragMark(moving); }
    void SetTrimActive(int active) { SetMark(active); }
    virtual int GetMark() const { return m_mark; }
    virtual std::shared_ptr<CTElement> GetPreviousSibling() const;
    virtual std::shared_ptr<CTElement> GetNextSibling() const;
    // The clip that follows on the track, as the duration and speed edits ask for it.
    std::shared_ptr<CTElement> NextOnTrack() const { return GetNextSibling(); }
    virtual CPropertyController* SetPropertyRowsExpanded(int expanded);
    virtual CTimeStamp ScaleBySpeed(const CTimeStamp& time, int multiply) const;
    virtual void ApplySpeedChange(double oldFactor, double newFactor, int keepBegin);
    virtual void ExtendEnd(const CTimeStamp& delta);
    void ExtendBy(const CTimeStamp& delta) { ExtendEnd(delta); }

protected:
    // True when all the element draws lies in its client rectangle, under its selection
    // outline, and follows from its look (AddLook); clips with rows, transitions, animations
    // or other extras draw directly.
    virtual bool CanDrawFromBar() const { return false; }
    // What the element's bar shows beyond its place, size, selection, hover and enabled state.
    virtual void AddLook(CClipLook&) const {}
    // Takes ownership; used by the clip constructors that have properties.
    void SetPropertyController(std::unique_ptr<CPropertyController> controller);
    // The document whose scroll position and playhead apply (the element's, or itself).
    const CTDocument* OwningDocument() const;
    // Begin, end, in-point and internal end from the frame counts.
    void ReadElementTimes(const Json::Value& object);
    // The in-point from "internalbegintimestamp", the internal end from "internalduration".
    void ReadInternalTimes(const Json::Value& object);
    // The track view showing the document, or null.
    const CTrackViewerLink* View() const;
    // Copies the element state (not the identifier) for Clone and the split pieces.
    void CopyElementState(const CTElement& other);

    CTDocument* m_document; // not owned
    int m_drawingBar = 0;   // set while the element draws into its bar
    CTContainer* m_parent;  // not owned
    int m_type = 0;
    CString m_name;
    int m_isContainer = 0;
    int m_enabled = 1;
    int m_locked = 0;
    int m_highlighted = 0;
    int m_dragging = 0;
    int m_dropTarget = 0;
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    CTimeStamp m_begin;
    CTimeStamp m_end;
    CTimeStamp m_inPoint;
    CTimeStamp m_internalEnd;
    CTimeStamp m_trimAnchor;
    CTimeStamp m_trimAnchorInPoint;
    CRect m_layerStripRect;
    CRect m_propertyRowsRect;
    CRect m_rowsToggleRect;
    CRect m_leftHandleRect;
    CRect m_rightHandleRect;
    int m_leftHandleGrabbed = 0;
    int m_rightHandleGrabbed = 0;
    int m_grabOffset = 0;
    int m_mark = 0;
    // Whether the clip was selected when a left press with Shift or Ctrl began; its release
    // reads it.
    int m_selectedAtMouseDown = 0;
    std::unique_ptr<CPropertyController> m_propertyController;
};
