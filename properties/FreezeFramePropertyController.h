// CFreezeFramePropertyController: the freeze frames of one video clip, sorted by begin.
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/Rect.h"
#include "properties/FreezeFrameProperty.h"

#include <json/value.h>
#include <memory>
#include <vector>

class CDC;
class CPropertyController;
namespace QorVE::layer {
class QorVECell;
}

// Keeps the list sorted (stable: ties keep their order) and each freeze frame's position in the
// clip in step with the clip's begin. It neither lengthens the clip nor records undo steps.
class CFreezeFramePropertyController {
public:
    explicit CFreezeFramePropertyController(CPropertyController* owner = nullptr)
        : m_owner(owner) {}
    virtual ~CFreezeFramePropertyController() = default;
    CFreezeFramePropertyController(const CFreezeFramePropertyController&) = delete;
    CFreezeFramePropertyController& operator=(const CFreezeFramePropertyController&) = delete;

    // False, with nothing changed, when a freeze frame with the very same begin fields exists.
    bool AddFreezeFrame(const std::shared_ptr<CFreezeFrameProperty>& freezeFrame);
    // That very object; false when it is not in the list.
    bool RemoveFreezeFrame(const std::shared_ptr<CFreezeFrameProperty>& freezeFrame);
    // The first freeze frame that contains the time, or empty.
    std::shared_ptr<CFreezeFrameProperty> FindAt(const CTimeStamp& t) const;
    // Moves every freeze frame that begins strictly after the reference by the amount.
    void ShiftFollowing(const CFreezeFrameProperty& reference, const CTimeStamp& amount);
    CTimeStamp GetTotalDuration() const;
    // The lengths of the freeze frames whose position in the clip is at or before the time.
    CTimeStamp GetDurationBefore(const CTimeStamp& positionInClip) const;
    // One {begin, duration} record per freeze frame, in list order; empty without any.
    void FillEngineSegments(QorVE::layer::QorVECell& cell) const;

    void OnElementMoved(const CTimeStamp& newClipBegin);
    void OnElementTrimmed(const CTimeStamp& newClipBegin);
    void OnSpeedChanged(const CTimeStamp& oldBegin, const CTimeStamp& oldEnd,
                        const CTimeStamp& newBegin, const CTimeStamp& newEnd, double oldFactor,
                        double newFactor);

    void LayoutAll(const RECT& body);
    void DrawAll(CDC& dc, const RECT& clip, POINT origin = {});
    // Appends new copies of the source's freeze frames.
    void CopyFrom(const CFreezeFramePropertyController& source);
    // "attributesFreezeFrames": the list, or null without freeze frames.
    void Save(Json::Value& object) const;
    // Appends the stored freeze frames.
    void Load(const Json::Value& list);

    const std::vector<std::shared_ptr<CFreezeFrameProperty>>& GetFreezeFrames() const {
        return m_freezeFrames;
    }
    CPropertyController* GetOwner() const { return m_owner; }

    // Public for the commands that empty and refill the list directly.
    std::vector<std::shared_ptr<CFreezeFrameProperty>> m_freezeFrames;

private:
    std::shared_ptr<CFreezeFrameProperty> MakeFreezeFrame() const;
    void SortByBegin();
    CTimeStamp ClipBegin() const;

    CPropertyController* m_owner; // not owned
};

// end = begin + duration.
void SetFreezeFrameDuration(const std::shared_ptr<CFreezeFrameProperty>& freezeFrame,
                            const CTimeStamp& duration);
