// CTimeStampProperty: a property covering a time range of its element, shown as a bar.
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/Rect.h"
#include "properties/PropertyBase.h"

class CDC;

// The range, the bar geometry and the state of a bar drag. Times are timeline times.
class CTimeStampProperty : public CPropertyBase {
public:
    explicit CTimeStampProperty(CPropertyController* owner) : CPropertyBase(owner) {}

    int GetType() const override { return kTimeStampPropertyType; }
    CString GetName() const override { return CString(); }
    // "begintimestamp" and "entimestamp" as frame counts at 30 per second.
    void Save(Json::Value& object) const override;
    void Load(const Json::Value& object) override;
    void LoadV3(const Json::Value& object) override { Load(object); }
    void CopyFrom(const CPropertyBase* other) override;

    virtual void CalcLayout(const RECT& row) = 0;
    virtual bool Draw(CDC& dc, POINT origin) = 0;
    virtual void OnEdgeDrag(POINT point) = 0;
    virtual void OnBodyDrag(POINT point) = 0;
    // The track view's drag steps per pointer move: an edge drag, a whole-bar drag.
    void OnDragMove(POINT point) { OnEdgeDrag(point); }
    void OnDragEnd(POINT point) { OnBodyDrag(point); }
    // True when the point grabs an edge; sets the drag mode and the grab offset.
    virtual bool HitTest(POINT point) = 0;
    virtual void ApplyDock() {}
    virtual void Offset(const CTimeStamp& t);
    // The text the track view shows over the bar; none here.
    virtual CString GetTooltip() const { return CString(); }
    // Keeps begin (flag set, or a left-edge drag) or end as the anchor of a drag.
    virtual void SaveAnchor(int flag);
    virtual CTimeStamp GetMinDuration() const { return CTimeStamp::OneFrame(); }
    // The factor, reduced where it would shrink the range below one frame.
    virtual double LimitSpeedFactor(double factor) const;
    // Follows a clip-speed change of the element; nothing here.
    virtual void OnRangeChanged(const CTimeStamp& /*oldBegin*/, const CTimeStamp& /*oldEnd*/,
                                const CTimeStamp& /*newBegin*/, const CTimeStamp& /*newEnd*/,
                                double /*oldFactor*/, double /*newFactor*/) {}

    CTimeStamp GetDuration() const { return m_end.Minus(m_begin); }
    void SetRange(const CTimeStamp& begin, const CTimeStamp& end) {
        m_begin = begin;
        m_end = end;
    }
    const CTimeStamp& GetBegin() const { return m_begin; }
    const CTimeStamp& GetEnd() const { return m_end; }
    const CTimeStamp& GetAnchor() const { return m_anchor; }
    const CRect& GetBarRect() const { return m_barRect; }
    const CRect& GetLeftHandleRect() const { return m_leftHandleRect; }
    const CRect& GetRightHandleRect() const { return m_rightHandleRect; }
    int GetDragMode() const { return m_dragMode; }
    int GetGrabOffset() const { return m_grabOffset; }
    void SetLastMousePoint(POINT point) { m_lastMousePoint = point; }

    // Public for the element code that places ranges directly.
    CTimeStamp m_begin;
    CTimeStamp m_end;

protected:
    CTimeStamp m_anchor;
    CRect m_barRect;
    POINT m_lastMousePoint{};
    int m_dragMode = 0;
    CRect m_leftHandleRect;
    CRect m_rightHandleRect;
    int m_grabOffset = 0;
};
