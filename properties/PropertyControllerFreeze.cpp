// The clip and everything timed on it retimed around a freeze frame.
#include "document/TElement.h"
#include "platform/win/Log.h"
#include "properties/AnimationPropertyController.h"
#include "properties/AudioProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/FreezeFramePropertyController.h"
#include "properties/PropertyController.h"
#include "properties/TransitionLock.h"
#include "properties/TransitionPropertyController.h"

#include <algorithm>

namespace {

CTimeStamp FreezeLength(const CFreezeFrameProperty& freezeFrame) {
    return freezeFrame.m_end.Minus(freezeFrame.m_begin);
}

// Null entries are skipped, so an empty list comes to zero. The callers round this sum, not its
// parts: two lengths of 1 s 0 f 600 t come to 2 s 1 f 200 t, which WholeFrames makes 2 s 1 f on
// removal and on undo alike.
CTimeStamp TotalLength(const CPropertyController::FreezeFrames& freezeFrames) {
    CTimeStamp sum;
    CTimeStamp out;
    for (const auto& freezeFrame : freezeFrames)
        if (freezeFrame)
            sum.Add(out, FreezeLength(*freezeFrame));
    return sum;
}

// The length itself, or its negative (taken from zero at 30 per second).
CTimeStamp Signed(const CTimeStamp& length, bool grow) {
    return grow ? length : CTimeStamp().Minus(length);
}

// A change of length in whole frames: the magnitude is rounded (500 thousandths and more add a
// frame) and the sign put back. Rounding the negative form would drop its thousandths, and
// taking back a freeze frame of 2 s 0 f 600 t would leave the clip a frame longer than before.
CTimeStamp WholeFrames(const CTimeStamp& change) {
    if (change.Key() >= 0)
        return CTimeStamp::RoundToFrame(change);
    // The zero carries the change's own rate, so negating does not mix two frame rates. For the 2
    // s 0 f 600 t taken back, the inner subtraction gives the positive length, rounding makes it 2
    // s 1 f and the outer subtraction puts the minus back.
    const CTimeStamp zero(0, 0, 0, change.rate);
    return zero.Minus(CTimeStamp::RoundToFrame(zero.Minus(change)));
}

// On false the Apply and Revert methods return before the clip changes. The pointer is untyped so
// that one freeze frame and the address of a list both fit; for a list it is never null, so only a
// missing clip can stop those calls.
bool CanRetime(const CTElement* clip, const void* freezeFrame, const char* operation) {
    if (clip && freezeFrame)
        return true;
    LogError("properties", "freeze-frame %s not retimed: %s", operation,
             clip ? "no freeze frame given" : "the properties belong to no clip");
    return false;
}

// The media length of a freeze frame, negative when the envelope closes up.
CTimeStamp MediaShift(const CTElement& clip, const CFreezeFrameProperty& freezeFrame, bool grow) {
    return Signed(clip.ScaleBySpeed(FreezeLength(freezeFrame), 1), grow);
}

// Moves the envelope points after each freeze frame's begin by its media length (forward, in
// time order) or back (from the last). The freeze frames' own points stay where they are: the
// commands put those in and take them out, and a redo puts them back at their own times.
void ShiftEnvelopeAround(CAudioProperty& audio, const CTElement& clip,
                         const CPropertyController::FreezeFrames& freezeFrames, bool grow) {
    // Only points found in the envelope are lifted out and noted, so a freeze frame whose points
    // the command has already taken out does not get them back here.
    AudioControlPointList ownPoints;
    for (const auto& freezeFrame : freezeFrames) {
        if (!freezeFrame)
            continue;
        for (const auto& point :
             {freezeFrame->GetBeginControlPoint(), freezeFrame->GetEndControlPoint()}) {
            const AudioControlPointList& points = audio.GetPoints();
            if (point && std::find(points.begin(), points.end(), point) != points.end()) {
                audio.RemoveControlPoint(point);
                ownPoints.push_back(point);
            }
        }
    }
    const auto shift = [&](const CFreezeFrameProperty& freezeFrame) {
        audio.ShiftControlPointsAfter(audio.ToMediaTime(freezeFrame.m_begin),
                                      MediaShift(clip, freezeFrame, grow));
    };
    // A freeze frame's begin counts the earlier ones as present, hence the order. At speed 1 with
    // 1 s freeze frames at 2 s and 6 s, a point at 5.5 s goes to 6.5 s, is then after 6 s and ends
    // at 7.5 s; starting from the last would leave it at 6.5 s. Closing runs backwards: 7.5 s, 6.5
    // s, 5.5 s.
    if (grow) {
        for (const auto& freezeFrame : freezeFrames)
            if (freezeFrame)
                shift(*freezeFrame);
    } else {
        for (auto it = freezeFrames.rbegin(); it != freezeFrames.rend(); ++it)
            if (*it)
                shift(**it);
    }
    for (const auto& point : ownPoints)
        audio.AddControlPoint(point);
}

} // namespace

// Changes the clip's length, then its speed factor, then the place of the freeze frames after
// shiftFrom. It has to run before layers, animations, transitions and sound are updated, since the
// layers need the new range and both factors. A null shiftFrom moves no freeze frame, as when all
// are removed or put back together.
CPropertyController::FreezeRetiming
CPropertyController::RetimeForFreezeFrame(const CTimeStamp& change,
                                          const CFreezeFrameProperty* shiftFrom) {
    const CTimeStamp delta = WholeFrames(change);
    m_owner->ExtendBy(delta);
    FreezeRetiming retiming{m_owner->GetBegin(), m_owner->GetEnd()};
    if (CClipSpeedProperty* speed = FindClipSpeedProperty()) {
        retiming.oldFactor = speed->m_speedFactor;
        const CTimeStamp length = retiming.end.Minus(retiming.begin);
        const CTimeStamp source = m_owner->GetInternalEnd().Minus(m_owner->GetInPoint());
        if (length.Key() > 0) {
            // The factor is source length over clip length: 6 s of source on a clip now 4 s long
            // gives 1.5.
            speed->SetSpeedValue(source.RatioTo(length));
        } else {
            // No span to divide by: the factor stays, the property still ends with the clip.
            LogError("properties",
                     "clip %d: no length left after a freeze-frame change; "
                     "speed %g kept",
                     m_owner->GetID(), retiming.oldFactor);
            speed->SetSpeedValue(retiming.oldFactor);
        }
        retiming.newFactor = speed->m_speedFactor;
    }
    // The rounded delta is used, the same amount the clip was extended by; the raw change could
    // set later freeze frames a fraction of a frame off.
    if (shiftFrom && m_freezeFrameController)
        m_freezeFrameController->ShiftFollowing(*shiftFrom, delta);
    return retiming;
}

// For the Revert methods, which get no lists of layer properties: a layer takes the new range and
// stretches only its properties docked at both ends.
void CPropertyController::SetLayerRanges(const FreezeRetiming& retiming) {
    for (const auto& layer : m_layers)
        layer->SetRange(retiming.begin, retiming.end);
}

// Null when there is no audio property or its sound is off; the callers then leave the envelope
// alone. m_audioProperty keeps ownership of the object.
CAudioProperty* CPropertyController::SoundOnAudio() const {
    return m_audioProperty && m_audioProperty->IsSoundOn() ? m_audioProperty.get() : nullptr;
}

void CPropertyController::ApplyAddFreezeFrame(
    const std::shared_ptr<CFreezeFrameProperty>& freezeFrame, LayerProperties& removedLayers,
    LayerProperties& addedLayers, AnimationRanges& removedAnimations,
    AnimationRanges& addedAnimations, TransitionDurations& transitions) {
    if (!CanRetime(m_owner, freezeFrame.get(), "addition"))
        return;
    // Held until the method returns, so it spans both the length change and the transition update.
    const auto lock = LockTransitions();
    const FreezeRetiming r = RetimeForFreezeFrame(FreezeLength(*freezeFrame), freezeFrame.get());
    for (const auto& layer : m_layers)
        layer->ApplyAddFreezeFrame(*freezeFrame, removedLayers, addedLayers, r.begin, r.end,
                                   r.oldFactor, r.newFactor);
    if (m_animationController)
        m_animationController->InsertFreezeFrame(*freezeFrame, removedAnimations, addedAnimations);
    if (m_transitionController)
        m_transitionController->ApplyFreezeFrameAdded(*freezeFrame, transitions);
    if (CAudioProperty* audio = SoundOnAudio()) {
        audio->OnFreezeFrameAdded(*freezeFrame);
        m_owner->RefreshWaveform(1);
    }
}

// Non-zero undo takes the length out, zero puts it in again: a clip stretched from 10 s to 12 s by
// a 2 s freeze frame goes back to 10 s, then to 12 s on redo. Layer properties and animations are
// not restored here, only the layers' range is set.
void CPropertyController::RevertAddFreezeFrame(
    const std::shared_ptr<CFreezeFrameProperty>& freezeFrame, TransitionDurations& transitions,
    int undo) {
    if (!CanRetime(m_owner, freezeFrame.get(), "addition replay"))
        return;
    const auto lock = LockTransitions();
    SetLayerRanges(
        RetimeForFreezeFrame(Signed(FreezeLength(*freezeFrame), !undo), freezeFrame.get()));
    // The same list serves undo and redo, which is why durations are swapped with it and not just
    // set from it.
    if (m_transitionController)
        m_transitionController->SwapDurations(transitions);
    if (CAudioProperty* audio = SoundOnAudio())
        ShiftEnvelopeAround(*audio, *m_owner, {freezeFrame}, !undo);
}

// Works like ApplyAddFreezeFrame with the length negated, so later freeze frames move back by the
// same whole frames the clip loses.
void CPropertyController::ApplyRemoveFreezeFrame(
    const std::shared_ptr<CFreezeFrameProperty>& freezeFrame, LayerProperties& removedLayers,
    LayerProperties& addedLayers, AnimationRanges& removedAnimations,
    AnimationRanges& addedAnimations, TransitionDurations& transitions) {
    if (!CanRetime(m_owner, freezeFrame.get(), "removal"))
        return;
    const auto lock = LockTransitions();
    const FreezeRetiming r =
        RetimeForFreezeFrame(Signed(FreezeLength(*freezeFrame), false), freezeFrame.get());
    for (const auto& layer : m_layers)
        layer->ApplyRemoveFreezeFrame(*freezeFrame, removedLayers, addedLayers, r.begin, r.end,
                                      r.oldFactor, r.newFactor);
    if (m_animationController)
        m_animationController->RemoveFreezeFrame(*freezeFrame, removedAnimations, addedAnimations);
    if (m_transitionController)
        m_transitionController->ApplyFreezeFrameRemoved(*freezeFrame, transitions);
    if (CAudioProperty* audio = SoundOnAudio()) {
        audio->OnFreezeFrameRemoved(*freezeFrame);
        m_owner->RefreshWaveform(1);
    }
}

// The opposite sense to RevertAddFreezeFrame: undo brings the freeze frame back, so non-zero
// lengthens the clip and opens the envelope, and zero closes both up.
void CPropertyController::RevertRemoveFreezeFrame(
    const std::shared_ptr<CFreezeFrameProperty>& freezeFrame, TransitionDurations& transitions,
    int undo) {
    if (!CanRetime(m_owner, freezeFrame.get(), "removal replay"))
        return;
    const auto lock = LockTransitions();
    SetLayerRanges(
        RetimeForFreezeFrame(Signed(FreezeLength(*freezeFrame), undo != 0), freezeFrame.get()));
    if (m_transitionController)
        m_transitionController->SwapDurations(transitions);
    if (CAudioProperty* audio = SoundOnAudio())
        ShiftEnvelopeAround(*audio, *m_owner, {freezeFrame}, undo != 0);
}

// The lengths come out as one change with no shiftFrom, so the freeze frames in the list keep
// their begins. The closing of the envelope gaps relies on those unchanged times and on the list
// being in time order.
void CPropertyController::ApplyRemoveAllFreezeFrames(const FreezeFrames& freezeFrames,
                                                     LayerProperties& removedLayers,
                                                     LayerProperties& addedLayers,
                                                     AnimationRanges& removedAnimations,
                                                     AnimationRanges& addedAnimations,
                                                     TransitionDurations& transitions) {
    if (!CanRetime(m_owner, &freezeFrames, "removal of all"))
        return;
    const auto lock = LockTransitions();
    const CTimeStamp total = TotalLength(freezeFrames);
    const FreezeRetiming r = RetimeForFreezeFrame(Signed(total, false), nullptr);
    for (const auto& layer : m_layers)
        layer->ApplyRemoveAllFreezeFrames(freezeFrames, removedLayers, addedLayers, r.begin, r.end,
                                          r.oldFactor, r.newFactor);
    if (m_animationController)
        m_animationController->RemoveAllFreezeFrames(freezeFrames, removedAnimations,
                                                     addedAnimations);
    if (m_transitionController)
        m_transitionController->ApplyAllFreezeFramesRemoved(freezeFrames, transitions);
    if (CAudioProperty* audio = SoundOnAudio()) {
        // The freeze frames' own points go before any gap closes. Then, with freeze frames at 2-3
        // s and 6-7 s and speed 1, a point at 9 s moves to 8 s and 7 s, one at 5 s only to 4 s.
        // Closing the first gap first would bring the second to 5-6 s while its m_begin still said
        // 6 s.
        for (const auto& freezeFrame : freezeFrames) {
            if (!freezeFrame)
                continue;
            if (const auto point = freezeFrame->GetBeginControlPoint())
                audio->RemoveControlPoint(point);
            if (const auto point = freezeFrame->GetEndControlPoint())
                audio->RemoveControlPoint(point);
        }
        // Each gap closes on its own, the last first: a point between two freeze frames moves
        // back only by the ones before it.
        for (auto it = freezeFrames.rbegin(); it != freezeFrames.rend(); ++it)
            if (*it)
                audio->CloseFreezeFrameGap((*it)->m_begin, FreezeLength(**it));
        m_owner->RefreshWaveform(1);
    }
}

// Non-zero undo puts the whole total back, zero takes it out again. The list must be in time
// order, because ShiftEnvelopeAround walks it as it stands.
void CPropertyController::RevertRemoveAllFreezeFrames(const FreezeFrames& freezeFrames,
                                                      TransitionDurations& transitions, int undo) {
    if (!CanRetime(m_owner, &freezeFrames, "removal of all replay"))
        return;
    const auto lock = LockTransitions();
    SetLayerRanges(RetimeForFreezeFrame(Signed(TotalLength(freezeFrames), undo != 0), nullptr));
    if (m_transitionController)
        m_transitionController->SwapDurations(transitions);
    if (CAudioProperty* audio = SoundOnAudio())
        ShiftEnvelopeAround(*audio, *m_owner, freezeFrames, undo != 0);
}

// The freeze frame must already hold its new end, with the old one in previousEnd, as the change
// is their difference. An end moved from 5 s to 4 s gives minus 1 s and closes the clip up; one
// moved to 6 s lengthens it by 1 s.
void CPropertyController::ApplyFreezeFrameDuration(
    const std::shared_ptr<CFreezeFrameProperty>& freezeFrame, const CTimeStamp& previousEnd,
    LayerProperties& removedLayers, LayerProperties& addedLayers,
    AnimationRanges& removedAnimations, AnimationRanges& addedAnimations,
    TransitionDurations& transitions) {
    if (!CanRetime(m_owner, freezeFrame.get(), "length change"))
        return;
    const auto lock = LockTransitions();
    const FreezeRetiming r =
        RetimeForFreezeFrame(freezeFrame->m_end.Minus(previousEnd), freezeFrame.get());
    for (const auto& layer : m_layers)
        layer->ApplyFreezeFrameDuration(*freezeFrame, previousEnd, removedLayers, addedLayers,
                                        r.begin, r.end, r.oldFactor, r.newFactor);
    if (m_animationController)
        m_animationController->ChangeFreezeFrameDuration(*freezeFrame, previousEnd,
                                                         removedAnimations, addedAnimations);
    if (m_transitionController)
        m_transitionController->ApplyFreezeFrameResized(*freezeFrame, previousEnd, transitions);
    if (CAudioProperty* audio = SoundOnAudio()) {
        audio->OnFreezeFrameResized(*freezeFrame, previousEnd);
        m_owner->RefreshWaveform(1);
    }
}

// With no undo flag, the direction comes from the two ends alone. For an undo the caller must
// first put the earlier end back into the freeze frame and pass the end being left as previousEnd;
// a redo is the reverse.
void CPropertyController::RevertFreezeFrameDuration(
    const std::shared_ptr<CFreezeFrameProperty>& freezeFrame, const CTimeStamp& previousEnd,
    TransitionDurations& transitions) {
    if (!CanRetime(m_owner, freezeFrame.get(), "length change replay"))
        return;
    const auto lock = LockTransitions();
    SetLayerRanges(RetimeForFreezeFrame(freezeFrame->m_end.Minus(previousEnd), freezeFrame.get()));
    if (m_transitionController)
        m_transitionController->SwapDurations(transitions);
    // The freeze frame's end point moves with it here; the command refreshes the waveform.
    if (CAudioProperty* audio = SoundOnAudio())
        audio->OnFreezeFrameResized(*freezeFrame, previousEnd);
}
