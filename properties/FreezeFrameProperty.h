// CFreezeFrameProperty: one stretch of the timeline over which a video clip holds its picture.
#pragma once

#include "properties/TimeStampProperty.h"

#include <memory>

struct CAudioControlPoint;

// Begin and end are absolute timeline times inside the clip. The bar is laid out and drawn on
// the clip's body but is never dragged: commands change its length.
class CFreezeFrameProperty : public CTimeStampProperty {
public:
    explicit CFreezeFrameProperty(CPropertyController* owner = nullptr);

    int GetType() const override { return kFreezeFrameType; }
    // "Freeze Frame" from the language file.
    CString GetName() const override;
    // "begintimestamp" and "endtimestamp" as thousandths of a frame at 30 per second.
    void Save(Json::Value& object) const override;
    void Load(const Json::Value& object) override;
    // The range and the position in the clip; never the control points.
    void CopyFrom(const CPropertyBase* other) override;
    void CalcLayout(const RECT& rect) override;
    bool Draw(CDC& dc, POINT origin) override;
    // Draws what lies inside clip as well as inside the clip's client rectangle.
    bool Draw(CDC& dc, POINT origin, const RECT& clip);
    void OnEdgeDrag(POINT) override {}
    void OnBodyDrag(POINT) override {}
    bool HitTest(POINT) override { return false; }
    // Keeps its place within the clip, the offsets from the clip's begin scaled by a / b.
    void OnRangeChanged(const CTimeStamp& oldBegin, const CTimeStamp& oldEnd,
                        const CTimeStamp& newBegin, const CTimeStamp& newEnd, double oldFactor,
                        double newFactor) override;

    // Begin and end rounded to whole frames: [B, E), or exactly B when both round alike.
    bool ContainsTime(const CTimeStamp& t) const;
    static bool BeginsBefore(const CFreezeFrameProperty& first, const CFreezeFrameProperty& second);

    const CTimeStamp& GetPositionInClip() const { return m_positionInClip; }
    void SetPositionInClip(const CTimeStamp& position) { m_positionInClip = position; }
    const CRect& GetBeginHandleRect() const { return m_beginHandleRect; }
    const CRect& GetEndHandleRect() const { return m_endHandleRect; }
    std::shared_ptr<CAudioControlPoint> GetBeginControlPoint() const { return m_beginPoint; }
    std::shared_ptr<CAudioControlPoint> GetEndControlPoint() const { return m_endPoint; }
    void SetControlPoints(std::shared_ptr<CAudioControlPoint> begin,
                          std::shared_ptr<CAudioControlPoint> end) {
        m_beginPoint = std::move(begin);
        m_endPoint = std::move(end);
    }

private:
    CTimeStamp m_positionInClip;
    CRect m_beginHandleRect;
    CRect m_endHandleRect;
    int m_handleWidth = 0;
    // Held for the clip's volume envelope, which puts them in and takes them out.
    std::shared_ptr<CAudioControlPoint> m_beginPoint;
    std::shared_ptr<CAudioControlPoint> m_endPoint;
};
