// CTContainer: an element that owns other elements (the document its tracks, a track its clips).
#pragma once

#include "document/TElement.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// Children are held through shared pointers in order: the order of the tracks in the document
// and of the clips on a track. State changes pass down to every child; the collect operations
// walk the tree and append leaf elements to the caller's vector, never clearing it first. Only
// the document and the track are made.
class CTContainer : public CTElement {
public:
    using ElementList = std::vector<std::shared_ptr<CTElement>>;

    // --- operations the container adds, in interface order --------------------------------
    virtual std::shared_ptr<CTElement> FindChildById(int id) const;
    // Counts every change of any container's children (added, inserted, removed), so that an
    // index over them knows when it is out of date. Any thread.
    static std::uint64_t GetMembershipSerial();
    virtual void CollectPendingTransitionElements(ElementList& out) const;
    virtual void CollectTransitionElements(ElementList& out) const;
    virtual void CollectAllElements(ElementList& out) const;
    virtual void CollectSelected(ElementList& out) const;
    virtual void CollectSelectedContaining(ElementList& out, const CTimeStamp& t,
                                           const CTimeStamp& margin) const;
    // A leaf beginning before t goes to spanning when it ends after t; one beginning at or
    // after t goes to after.
    virtual void CollectAroundTime(ElementList& spanning, ElementList& after,
                                   const CTimeStamp& t) const;
    virtual void CollectByType(ElementList& out, int type, int selectedOnly) const;
    virtual void CollectByName(const CString& name, ElementList& out) const;
    // Null: 0. Otherwise the child's parent becomes this container and it is appended.
    virtual int AddChild(const std::shared_ptr<CTElement>& child);
    // Null or a negative index: 0. An index at or past the end appends.
    virtual int InsertChildAt(const std::shared_ptr<CTElement>& child, int index);
    // The removed child keeps its parent pointer.
    virtual int RemoveChildAt(int index);
    virtual int RemoveChild(const std::shared_ptr<CTElement>& child);
    virtual std::shared_ptr<CTElement> GetChildAt(int index) const;
    virtual int IndexOfChild(const CTElement* child) const;
    // Neighbours of the child with the element's identifier (found by id, not by address).
    virtual std::shared_ptr<CTElement> GetNextChild(const CTElement* element) const;
    virtual std::shared_ptr<CTElement> GetPreviousChild(const CTElement* element) const;
    std::shared_ptr<CTElement> ChildBefore(const CTElement* child) const {
        return GetPreviousChild(child);
    }
    virtual int GetChildCount() const { return static_cast<int>(m_children.size()); }
    // The latest end among all leaves (compared across rates), 0 at 30 per second for none.
    virtual void GetLatestEnd(CTimeStamp& out) const;

    // --- element operations the container overrides -----------------------------------------
    void SetSelected(int selected) override;
    void SetSelectedUnless(int selected, const CTElement* except) override;
    void SetEnabled(int enabled) override;
    void SetLocked(int locked) override;
    // Only a clear passes down; a non-zero value is ignored.
    void SetHighlighted(int highlighted) override;
    int CanMove() const override { return 0; }
    int CanTrim() const override { return 0; }
    void LayoutOnTrack(const RECT& trackRow) override;
    int OverlapsRange(const CTimeStamp& a, const CTimeStamp& b, int skipSelected) const override;
    void SelectByRect(const RECT& rect) override;
    CTElement* ElementFromPoint(POINT point) override;
    int HitTestTrimHandles(POINT) override { return 0; }
    // Into a JSON array: one new value per child, in order.
    void WriteJson(Json::Value& array, int isZip) const override;
    void ReadJson(const Json::Value&, ProgressReporterFn, void*, const CString&) override {}
    void ReadJsonV3(const Json::Value&, ProgressReporterFn, void*, const CString&) override {}
    int NameEquals(const CString& name) const override;
    void AddSnapPoints(CAlignmentManager& manager) override;
    void SetDragging(int dragging) override;
    void SetDropTarget(int dropTarget) override;
    void Draw(CDC& dc, POINT origin) override;
    void DrawDropTarget(CDC& dc, POINT origin) override;
    void LayoutAudioEnvelope(int full) override;
    // Every audio-bearing element held recomputes its envelope's screen points.
    void UpdateEnvelopeScreenPoints(int full) { LayoutAudioEnvelope(full); }
    void StopWatchers() override;
    // Only a clear passes down.
    void SetMark(int mark) override;
    CPropertyController* SetPropertyRowsExpanded(int expanded) override;

    void ClearDropPreview(int dragKind) override;
    // Every child's, in child order.
    void CollectAnimations(std::vector<std::shared_ptr<CAnimationProperty>>& out,
                           int selectedOnly) const override;

    const ElementList& GetChildren() const { return m_children; }

protected:
    CTContainer(CTContainer* parent, CTDocument* document);

    // The half-open range of child indexes outside which no child's content span [left, right)
    // meets [from, to): here every child.
    virtual std::pair<std::size_t, std::size_t> ChildrenMeeting(int from, int to) const;

    ElementList m_children;
};

// The element as a container, or empty when it is none.
std::shared_ptr<CTContainer> DynamicCastToContainer(const std::shared_ptr<CTElement>& element);
