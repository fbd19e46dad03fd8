// CAnimationProperty: one key-framed animation range of a visual element, drawn as an arrow bar.
#pragma once

#include "properties/PropertyTypes.h"
#include "properties/TimeStampProperty.h"

#include <memory>

class CImageProperty;
class CTElement;

// A range with the element's image property at its begin (start key frame) and at its end (end
// key frame), eased by an easing id. The two key frame objects belong to the range for its whole
// life: setting a key frame copies values into them. Main thread only, like its controller.
class CAnimationProperty : public CTimeStampProperty {
public:
    // The preset kinds; any other value acts as kCustom.
    enum Kind : int {
        kCustom = 0,
        kRestore = 1,
        kNoOpacity = 2,
        kFullOpacity = 3,
        kTiltLeft = 4,
        kTiltRight = 5,
        kScaleUp = 6,
        kScaleDown = 7,
        kScaleToFit = 8,
    };

    CAnimationProperty(CPropertyController* owner, int kind);
    ~CAnimationProperty() override;

    int GetType() const override { return kAnimationPropertyType; }
    CString GetName() const override;
    // "type", "easingfunc", "begintimestamp", "endtimestamp" and the two key frame objects.
    void Save(Json::Value& object) const override;
    void Load(const Json::Value& object) override;
    void LoadV3(const Json::Value& object) override { Load(object); }
    // Kind, easing, times and key frame values; not the id, selection, marks or drag state.
    void CopyFrom(const CPropertyBase* other) override;

    // row: the element's body rectangle in track-view pixels.
    void CalcLayout(const RECT& row) override;
    bool Draw(CDC& dc, POINT origin) override;
    void OnEdgeDrag(POINT /*point*/) override {}
    // The move step while the bar is dragged: the time under x against the grab time.
    void OnBodyDrag(POINT point) override;
    // True on the start or the end handle.
    bool HitTest(POINT point) override;
    void ApplyDock() override {}
    CString GetTooltip() const override;
    void SaveAnchor(int /*flag*/) override {}
    // Scales begin and end about the element's begin by oldFactor / newFactor.
    void OnRangeChanged(const CTimeStamp& oldBegin, const CTimeStamp& oldEnd,
                        const CTimeStamp& newBegin, const CTimeStamp& newEnd, double oldFactor,
                        double newFactor) override;

    void UpdateRelativeTimes();
    // For a trim of the element's front, which leaves begin and end where they are.
    void SetRelativeTimes(const CTimeStamp& begin, const CTimeStamp& end) {
        m_relativeBegin = begin;
        m_relativeEnd = end;
    }
    const std::shared_ptr<CImageProperty>& GetStartImageProperty() const { return m_startImage; }
    const std::shared_ptr<CImageProperty>& GetEndImageProperty() const { return m_endImage; }
    // Copy the values; a null source changes nothing.
    void SetStartImageProperty(const std::shared_ptr<CImageProperty>& image);
    void SetEndImageProperty(const std::shared_ptr<CImageProperty>& image);
    // The image at t: the start key frame up to begin, the end key frame from end on, eased in
    // between. A range of no length gives its end key frame.
    std::shared_ptr<CImageProperty> Evaluate(const CTimeStamp& t) const;
    // Sets the end key frame from the kind.
    void ApplyPreset();

    // Sets the grabbed-edge flags from the handle under the point.
    void HitTestEdges(POINT point);
    // True inside the drawn shape: a handle, the arrow head or the wedge.
    bool HitTestShape(POINT point) const;
    void GetEndHandleRect(RECT& out) const;
    void GetStartHandleRect(RECT& out) const;
    // Client pixels of the track view, where the move tooltip is shown.
    void GetTooltipRect(RECT& out) const;
    // The start time and the duration, each after its label.
    CString FormatTooltip() const;
    // Keeps the time under x as the grab time of a move.
    void BeginMove(int x);

    int GetKind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }
    int GetEasingId() const { return m_easingId; }
    void SetEasingId(int id) { m_easingId = id; }
    int GetPreviousEasingId() const { return m_previousEasingId; }
    void SetPreviousEasingId(int id) { m_previousEasingId = id; }
    int IsKeyMarked() const { return m_keyMarked; }
    void SetKeyMarked(int marked) { m_keyMarked = marked; }
    const CTimeStamp& GetRelativeBegin() const { return m_relativeBegin; }
    const CTimeStamp& GetRelativeEnd() const { return m_relativeEnd; }
    int IsLeftEdgeGrabbed() const { return m_leftEdgeGrabbed; }
    int IsRightEdgeGrabbed() const { return m_rightEdgeGrabbed; }
    const CTimeStamp& GetGrabTime() const { return m_grabTime; }
    const CTimeStamp& GetGrabToBegin() const { return m_grabToBegin; }
    const CTimeStamp& GetEndToGrab() const { return m_endToGrab; }

    // Written by the track view at a drag's first step, read by the move and resize commands.
    CTimeStamp m_dragStartBegin;
    CTimeStamp m_dragStartEnd;

private:
    const CTElement* Element() const;
    // Vertical middle of the bar, by integer halves.
    int Mid() const { return m_barRect.top + (m_barRect.bottom - m_barRect.top) / 2; }

    int m_kind;
    int m_keyMarked = 0;
    int m_previousEasingId = 0;
    int m_easingId = 0;
    CTimeStamp m_relativeBegin;
    CTimeStamp m_relativeEnd;
    int m_leftEdgeGrabbed = 0;
    int m_rightEdgeGrabbed = 0;
    CTimeStamp m_grabTime;
    CTimeStamp m_grabToBegin;
    CTimeStamp m_endToGrab;
    std::shared_ptr<CImageProperty> m_startImage;
    std::shared_ptr<CImageProperty> m_endImage;
};
