// CTransitionPropertyController: a clip's begin and end transitions and their drop previews.
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <json/value.h>
#include <memory>
#include <utility>
#include <vector>

class CPropertyController;
class CTransitionProperty;
class CFreezeFrameProperty;
class CTElement;

// Holds the clip's begin (direction 0) and end (direction 1) transition and the pending halves a
// library drag shows, pairs the halves across a cut on the drop, and keeps the transitions inside
// the clip when it is moved, trimmed, sped up or given freeze frames. Main thread only; every
// change takes LockTransitions(), and GetTransitionAt may be called from another thread that
// holds it.
class CTransitionPropertyController {
public:
    using Transition = std::shared_ptr<CTransitionProperty>;
    using Transitions = std::vector<Transition>;
    // Durations of the begin and of the end transition (zero for a missing one).
    using DurationPair = std::pair<CTimeStamp, CTimeStamp>;
    using FreezeFrames = std::vector<std::shared_ptr<CFreezeFrameProperty>>;

    enum Position : int { kAtStart = 0, kAtEnd = 1, kAtBothEnds = 2 };

    explicit CTransitionPropertyController(CPropertyController* owner);
    CTransitionPropertyController(const CTransitionPropertyController&) = delete;
    CTransitionPropertyController& operator=(const CTransitionPropertyController&) = delete;
    virtual ~CTransitionPropertyController();

    Transition GetBegin() const;
    Transition GetEnd() const;
    Transition GetPendingBegin() const;
    Transition GetPendingEnd() const;
    // The commands store a new transition (or none) in a slot directly.
    void SetBegin(const Transition& transition);
    void SetEnd(const Transition& transition);
    // 0: the begin transition; any other value: the end transition.
    Transition GetTransitionAt(int direction) const;
    // The transition whose bar holds the point, the begin transition first; null otherwise.
    CTransitionProperty* HitTest(POINT point) const;
    // Appends begin, then end; with selectedOnly only the selected ones.
    void CollectTransitions(Transitions& out, int selectedOnly) const;
    // 0 empties the begin slot, 1 the end slot, anything else nothing.
    void RemoveAt(int direction);
    // New transitions with the source's types, keys and durations, placed by direction; a side
    // the source lacks is left as it is.
    void CopyFrom(const CTransitionPropertyController& source);

    // "attributesTransitions" of the clip object: begin then end; nothing without transitions.
    void Save(Json::Value& object) const;
    void Load(const Json::Value& list);
    void LoadV3(const Json::Value& list);

    // The pending transition(s) for a library drag at the clip's start, end or both ends.
    void PreviewTransition(int transitionType, int position, const CTimeStamp& duration,
                           const RECT& trackRect);
    // Clamps a requested duration for one end of the clip.
    void LimitDuration(int direction, CTimeStamp& duration) const;
    // The other halves of the pending transitions, on the touching neighbours.
    void PreviewPartners(int transitionType, int position);
    // Keys the pairs across the cuts and hands the pending transitions over: entry i of added
    // replaces entry i of replaced (which may be empty).
    void CommitPending(Transitions& replaced, Transitions& added);
    void ClearPending();
    // After a move or trim: each transition keeps its side and at most the clip's length.
    void OnElementRangeChanged();
    // Begin duration plus end duration.
    CTimeStamp GetTotalDuration() const;
    // Each transition and its partner take the shorter duration.
    void SyncPartnerDurations();
    // "clip id:tick count:neighbour id".
    static CString MakeConnectionKeyText(int clipId, int neighbourId);

    // --- clip speed and freeze frames -------------------------------------------------------
    // Keeps each transition's duration as its anchor when a speed edit begins.
    void SaveAnchor();
    // After a clip-speed change set the clip to [newBegin, newEnd]; keepBegin: the begin stayed.
    void OnSpeedChanged(const CTimeStamp& newBegin, const CTimeStamp& newEnd, int keepBegin);
    // The largest speed factor up to factor that leaves room for the transitions.
    double LimitSpeedFactor(double factor) const;
    // Applies the pair's durations and gives it the ones they replaced; calling it again redoes.
    void SwapDurations(DurationPair& durations);
    // Each applies a freeze-frame change the owner already made to the clip's range; saved
    // receives the durations from before, for SwapDurations.
    void ApplyFreezeFrameAdded(const CFreezeFrameProperty& freezeFrame, DurationPair& saved);
    void ApplyFreezeFrameRemoved(const CFreezeFrameProperty& freezeFrame, DurationPair& saved);
    void ApplyAllFreezeFramesRemoved(const FreezeFrames& freezeFrames, DurationPair& saved);
    void ApplyFreezeFrameResized(const CFreezeFrameProperty& freezeFrame,
                                 const CTimeStamp& previousEnd, DurationPair& saved);
    // From the last interval to the first, the first that begins at or before the edge: its
    // index, and whether the edge lies inside it. False when there is none.
    static bool FindFreezeFramesInTransition(const FreezeFrames& freezeFrames,
                                             const CTimeStamp& edge, int& index, bool& inside);

private:
    CTElement* Element() const;
    // The current durations, zero for a missing transition.
    DurationPair CurrentDurations() const;
    // A new transition of the type through the controller (pending, at the direction).
    static Transition MakeTransition(CPropertyController* controller, int transitionType,
                                     int direction);
    void LoadList(const Json::Value& list, bool version3);
    // Makes this clip's pending transition of one side.
    void MakePending(int direction, int transitionType, const CTimeStamp& duration,
                     const RECT& trackRect);
    // Keys the pending transition of one side with the neighbour's facing pending half and hands
    // it over.
    void CommitSide(int direction, Transitions& replaced, Transitions& added);

    CPropertyController* m_owner; // not owned
    Transition m_begin;
    Transition m_end;
    Transition m_pendingBegin;
    Transition m_pendingEnd;
};
