// CAnimationPropertyController: the animation ranges of one visual element.
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/Rect.h"

#include <json/value.h>
#include <memory>
#include <mutex>
#include <vector>

class CAnimationProperty;
class CDC;
class CFreezeFrameProperty;
class CImageProperty;
class CPropertyController;
class CTElement;

// Keeps the ranges stably sorted by begin and chained (the first start key frame holds the
// element's base image property, every later one the previous range's end key frame), answers
// the image in effect at a time, places new, moved, resized and pasted ranges, and makes the
// ranges follow the element's moves, trims, speed changes and freeze frames.
//
// Main thread only. Every change that the image lookup reads is made under the owning property
// controller's image lock, so a reader on another thread that takes that lock sees the ranges
// between changes.
class CAnimationPropertyController {
public:
    using Range = std::shared_ptr<CAnimationProperty>;
    using Ranges = std::vector<Range>;

    explicit CAnimationPropertyController(CPropertyController* owner);
    CAnimationPropertyController(const CAnimationPropertyController&) = delete;
    CAnimationPropertyController& operator=(const CAnimationPropertyController&) = delete;
    virtual ~CAnimationPropertyController();

    // --- the list and its chain ------------------------------------------------------------------
    void SortAndChain();
    void AddRange(const Range& range);
    // latestEnd: the latest end among the new ranges (0 s when none is later).
    void AddRanges(Ranges ranges, CTimeStamp& latestEnd);
    void AddAnimations(Ranges ranges, CTimeStamp& latestEnd) {
        AddRanges(std::move(ranges), latestEnd);
    }
    // Also drops it from the selection; re-chains even when it was not in the list.
    void RemoveRange(const Range& range);
    void RemoveRanges(Ranges ranges);
    void RemoveAnimations(Ranges ranges) { RemoveRanges(std::move(ranges)); }
    void ClearRanges();
    void GetAnimations(Ranges& out, bool selectedOnly) const;
    // New copies of the other controller's ranges, appended as they are (not re-chained).
    void CopyFrom(const CAnimationPropertyController& other);
    const Ranges& GetRanges() const { return m_ranges; }
    const Ranges& GetSelected() const { return m_selected; }

    // --- image at a time ------------------------------------------------------------------------
    // With the drop preview; empty without ranges and preview.
    std::shared_ptr<CImageProperty> GetImagePropertyAt(const CTimeStamp& t) const;
    // The ranges only; empty without ranges.
    std::shared_ptr<CImageProperty> GetRangeImagePropertyAt(const CTimeStamp& t) const;
    // Copies the image into the key frames in effect at t; inside a range nothing is stored.
    void SetKeyImageAt(const CTimeStamp& t, const std::shared_ptr<CImageProperty>& image);
    Range FindRangeForTime(const CTimeStamp& t) const;
    Range FindRangeEndedBy(const CTimeStamp& t) const;
    bool IsAtOrBeforeFirstRange(const CTimeStamp& t) const;
    bool IsAtOrBeforeFirst(const CTimeStamp& t) const { return IsAtOrBeforeFirstRange(t); }

    // --- key marks, selection, hit tests, drawing
    // -------------------------------------------------
    void MarkKeyFrameAt(const CTimeStamp& t);
    // The range at the playhead's time becomes the edited one.
    void SelectAnimationAt(const CTimeStamp& t) { MarkKeyFrameAt(t); }
    void SetKeyMarks(int marked);
    void GetMarkedKeyRect(RECT& out) const;
    const CRect& GetRepaintRect() const { return m_repaintRect; }
    void SetAllSelected(int selected);
    void UpdateSelection(const Range& range);
    // On an edge handle.
    CAnimationProperty* HitTest(POINT point) const;
    // In the drawn shape.
    Range RangeFromPoint(POINT point) const;
    Range FindAnimationAt(POINT point) const { return RangeFromPoint(point); }
    void Draw(CDC& dc, POINT origin);
    void LayoutRanges(const RECT& body);

    // --- drop preview ---------------------------------------------------------------------------
    const Range& GetPreview() const { return m_preview; }
    void ClearPreview();
    // A preset of the kind dragged with its end at t; false (the preview kept) where none fits.
    bool BeginDropPreview(int kind, CTimeStamp t, const RECT& row);
    bool PreviewDrop(int kind, CTimeStamp t, const RECT& row) {
        return BeginDropPreview(kind, t, row);
    }
    void ChainPreview(const Range& preview);
    // The default length from the timing options.
    static CTimeStamp GetDefaultAnimationDuration();
    // Moves t and shortens d so that [t - d, t] fits between the ranges; false where it cannot.
    bool FitNewRange(CTimeStamp& t, CTimeStamp& d) const;

    // --- editing --------------------------------------------------------------------------------
    bool Split(const CTimeStamp& t, Ranges& removed, Ranges& added,
               const std::shared_ptr<CImageProperty>& image);
    static constexpr CTimeStamp kMinimumLength{0, 3};
    void GetResizeLimits(const Range& range, CTimeStamp& earlier, CTimeStamp& later,
                         bool leftEdge) const;
    void GetEdgeDragLimits(const Range& range, CTimeStamp& earlier, CTimeStamp& later,
                           bool leftEdge) const {
        GetResizeLimits(range, earlier, later, leftEdge);
    }
    bool IndexOf(const Range& range, int& index) const;
    bool ClampMoveDelta(const Ranges& moving, CTimeStamp& delta, bool rightward) const;
    bool LimitMove(const Ranges& moving, CTimeStamp& delta, bool rightward) const {
        return ClampMoveDelta(moving, delta, rightward);
    }
    void ShiftRanges(const Ranges& ranges, const CTimeStamp& delta);
    static CTimeStamp GetSpan(Ranges ranges);
    void GetFreeGapAround(const CTimeStamp& t, CTimeStamp& lower, CTimeStamp& upper) const;
    bool CanPaste(const Ranges& ranges, const CTimeStamp& t) const;
    void Paste(Ranges ranges, CTimeStamp& t);
    bool CanPasteAt(const Ranges& ranges, const CTimeStamp& t) const { return CanPaste(ranges, t); }
    void PasteAt(Ranges ranges, CTimeStamp& t) { Paste(std::move(ranges), t); }

    // --- element changes ------------------------------------------------------------------------
    void OnElementMoved(const CTimeStamp& newBegin);
    void OnElementTrimmed(const CTimeStamp& newBegin);
    void OnSpeedChanged(const CTimeStamp& oldBegin, const CTimeStamp& oldEnd,
                        const CTimeStamp& newBegin, const CTimeStamp& newEnd, double oldFactor,
                        double newFactor);
    void InsertFreezeFrame(const CFreezeFrameProperty& freeze, Ranges& removed, Ranges& added);
    void RemoveFreezeFrame(const CFreezeFrameProperty& freeze, Ranges& removed, Ranges& added);
    void RemoveAllFreezeFrames(const std::vector<std::shared_ptr<CFreezeFrameProperty>>& freezes,
                               Ranges& removed, Ranges& added);
    static bool
    LocateInFreezeFrames(const std::vector<std::shared_ptr<CFreezeFrameProperty>>& freezes,
                         const CAnimationProperty& range, int& beginIndex, int& beginInside,
                         int& endIndex, int& endInside);
    // The freeze already holds its new end.
    void ChangeFreezeFrameDuration(const CFreezeFrameProperty& freeze, const CTimeStamp& oldEnd,
                                   Ranges& removed, Ranges& added);

    // --- project file ---------------------------------------------------------------------------
    // "attributesAnimations": the ranges in list order, null without ranges.
    void Save(Json::Value& object) const;
    // The "attributesAnimations" array; start key frames come from the chain, not the file.
    void Load(const Json::Value& list);

private:
    std::unique_lock<std::recursive_mutex> Lock() const;
    const CTElement* Element() const;
    CTimeStamp ElementBegin() const;
    CTimeStamp ElementEnd() const;
    // A new range of the kind, made by the property factory.
    Range MakeRange(int kind) const;
    // A new copy of the range over [begin, end].
    Range CopyWithTimes(const CAnimationProperty& range, const CTimeStamp& begin,
                        const CTimeStamp& end) const;
    void Apply(const Ranges& removed, const Ranges& added);

    CPropertyController* m_owner; // not owned
    Range m_preview;
    Ranges m_ranges;
    Ranges m_selected;
    CRect m_repaintRect;
};
