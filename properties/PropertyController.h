// CPropertyController: the owner and factory of one element's properties.
#pragma once

#include "document/CountedFlag.h"
#include "document/TimeStamp.h"
#include "platform/win/Rect.h"
#include "properties/AnimationPropertyController.h"
#include "properties/AudioProperty.h"
#include "properties/BehaviorPropertyController.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FreezeFramePropertyController.h"
#include "properties/PropertyLayer.h"
#include "properties/TransitionPropertyController.h"

#include <atomic>
#include <json/value.h>
#include <memory>
#include <mutex>
#include <vector>

class CTElement;
class CPropertyBase;
class CFilterProperty;
class CImageProperty;
class CAnimationProperty;
class CBehaviorProperty;
class CTransitionProperty;
class CAnnotationProperty;
class CRFEditablePreviewController;
class CDC;

// Set while the clip's property rows are shown.
using CRowsExpandedFlag = CCountedFlag<struct RowsExpandedTag>;

// Creates property objects from type ids, keeps the layer stack (the clip-speed layer last),
// the image property, the animation ranges and the drop previews, and keeps all of them in step
// with the element's range. Main thread only; the project reader uses it on the loader thread
// while no window touches the document. The one exception is GetImagePropertyAt, which the
// canvas and preview threads call: changes to the base image property and the animation ranges
// are made under the image lock, and the lookup hands out a copy taken under it. The
// transitions' pre-decode worker reads GetTransitionAt under LockTransitions(), which every
// change to transitions takes.
class CPropertyController {
public:
    // Makes what the element's capabilities ask for: an image property, freeze frames, sound.
    explicit CPropertyController(CTElement* owner);
    CPropertyController(const CPropertyController&) = delete;
    CPropertyController& operator=(const CPropertyController&) = delete;
    virtual ~CPropertyController();

    // --- factory: empty for a type id or sub-id outside the tables -----------------------------
    static std::shared_ptr<CPropertyBase> CreateProperty(CPropertyController* controller, int type,
                                                         int argument);
    static std::shared_ptr<CFilterProperty> CreateFilterProperty(CPropertyController* controller,
                                                                 int subId);
    // A layer over the element's current range with its segments computed.
    static std::shared_ptr<CPropertyLayer> CreatePropertyLayer(CPropertyController* controller,
                                                               int layerType);

    CTElement* GetOwner() const { return m_owner; }
    // The id counter, read then advanced.
    int TakePropertyNumber() { return m_propertyCounter++; }
    // Held (recursively) by every change the image lookup reads.
    std::unique_lock<std::recursive_mutex> LockImages() const {
        return std::unique_lock<std::recursive_mutex>(m_imageLock);
    }

    // --- layer stack ----------------------------------------------------------------------------
    void AppendLayer(const std::shared_ptr<CPropertyLayer>& layer);
    void InsertLayer(const std::shared_ptr<CPropertyLayer>& layer, int index);
    // The first layer of that type, with its index (-1 without one).
    std::shared_ptr<CPropertyLayer> FindLayer(int type, int* index = nullptr) const;
    // kAllLayersKey all (the speed reset first), kFilterLayersKey every filter layer,
    // kClipSpeedType the clip-speed layer (the speed reset first), else the first layer of
    // exactly that type (PropertyTypes.h).
    void RemoveLayers(int key);
    // Into the layer of the property's type (made when missing: appended for index -1).
    bool AddLayerProperty(const std::shared_ptr<CLayerProperty>& property, int index);
    // A layer left empty goes too.
    void RemoveLayerProperty(const std::shared_ptr<CLayerProperty>& property);
    int CountFilterLayers() const;
    // kFilterLayersKey every filter layer, else the layers of exactly that type.
    void CollectLayers(std::vector<std::shared_ptr<CPropertyLayer>>& out, int key) const;
    void CollectLayerProperties(std::vector<std::shared_ptr<CLayerProperty>>& out) const;
    void CollectNonSpeedLayerProperties(std::vector<std::shared_ptr<CLayerProperty>>& out) const;
    void CollectSelectedLayerProperties(std::vector<std::shared_ptr<CLayerProperty>>& out) const;
    // The image property, every layer property, then the begin and end transitions.
    void CollectAllProperties(std::vector<std::shared_ptr<CPropertyBase>>& out) const;
    // The first property of the first clip-speed layer that is not a drop preview.
    CClipSpeedProperty* FindClipSpeedProperty() const;
    bool CanAddFilterLayer(int subId) const;
    bool HasRoomForFilter(int subId) const { return CanAddFilterLayer(subId); }
    bool HasPropertyLayers() const { return !m_layers.empty(); }
    int GetLayerCount() const { return static_cast<int>(m_layers.size()); }
    // The layer that holds the property, or null.
    CPropertyLayer* FindLayerOf(const CLayerProperty* property) const;

    // --- image property -------------------------------------------------------------------------
    // An annotation element's answer is its annotation's own image property.
    std::shared_ptr<CImageProperty> GetImageProperty() const;
    // Empty for elements other than annotations.
    std::shared_ptr<CAnnotationProperty> GetAnnotationProperty() const {
        return m_annotationProperty;
    }
    // A copy of the image in effect at t, taken under the image lock: safe from any thread.
    std::shared_ptr<CImageProperty> GetImagePropertyAt(const CTimeStamp& t) const;
    std::shared_ptr<CImageProperty> GetImagePropertyAtPlayhead() const;
    // The ranges' value at t (no drop preview), else the base image property.
    std::shared_ptr<CImageProperty> GetAnimationImagePropertyAt(const CTimeStamp& t) const;
    std::shared_ptr<CImageProperty> GetImagePropertyWithoutPreviewAt(const CTimeStamp& t) const {
        return GetAnimationImagePropertyAt(t);
    }
    // An edit at t: into the base at or before the first range, into the key frames at t.
    void SetImagePropertyAt(const CTimeStamp& t, const std::shared_ptr<CImageProperty>& value);
    void SetBaseImageProperty(const std::shared_ptr<CImageProperty>& value);
    // The pane's copy from the start of a live edit, made on first use.
    void SetImageSnapshot(const std::shared_ptr<CImageProperty>& value);
    std::shared_ptr<CImageProperty> GetImageSnapshot() const { return m_imageSnapshot; }

    // --- animations -----------------------------------------------------------------------------
    // Null for elements without animations.
    CAnimationPropertyController* GetAnimationController() const {
        return m_animationController.get();
    }
    // A selected range also selects the element and becomes the selected animation.
    void AddAnimation(const std::shared_ptr<CAnimationProperty>& animation);
    void RemoveAnimation(const std::shared_ptr<CAnimationProperty>& animation);
    void SelectAnimation(const std::shared_ptr<CAnimationProperty>& animation);
    std::shared_ptr<CAnimationProperty> HitTestAnimation(POINT point) const;
    std::shared_ptr<CAnimationProperty> GetAnimationDropPreview() const;
    std::shared_ptr<CAnimationProperty> GetAnimationPreview() const {
        return GetAnimationDropPreview();
    }
    // A preset dragged with its end at t; false without animations or room.
    bool PreviewAnimationDrop(int presetId, const CTimeStamp& t);
    void LayoutAnimations();
    int GetBlendMode() const { return m_blendMode; }
    void SetBlendMode(int mode) { m_blendMode = mode; }

    // --- behaviour ------------------------------------------------------------------------------
    // Null for elements without behaviours.
    CBehaviorPropertyController* GetBehaviorController() const {
        return m_behaviorController.get();
    }
    // Merges the property's phases into the element's behaviour, made first when missing.
    void ApplyBehavior(const std::shared_ptr<CBehaviorProperty>& property);
    // The behaviour becomes exactly the given one (empty removes it).
    void RestoreBehavior(const std::shared_ptr<CBehaviorProperty>& property);
    std::shared_ptr<CBehaviorProperty> GetBehaviorProperty() const;
    std::shared_ptr<CBehaviorProperty> GetBehaviorDropPreview() const;
    std::shared_ptr<CBehaviorProperty> GetBehaviorPreview() const {
        return GetBehaviorDropPreview();
    }
    std::shared_ptr<CBehaviorProperty> HitTestBehavior(POINT point) const;
    // The image moved by the behaviour (or the preview) at t; the given one without behaviours.
    std::shared_ptr<CImageProperty> ApplyBehaviorAt(const std::shared_ptr<CImageProperty>& image,
                                                    const CTimeStamp& t) const;
    void LayoutBehaviors();
    // True when the preview shows other phases than the committed behaviour.
    bool PreviewBehaviorDrop(int presetId);

    // --- transitions ----------------------------------------------------------------------------
    // Null for elements without transitions.
    CTransitionPropertyController* GetTransitionController() const {
        return m_transitionController.get();
    }
    // The begin transition when its handle holds the point, else the end transition's, or null.
    CTransitionProperty* HitTestTransition(POINT point) const;
    // 0 the begin transition, 1 the end transition; empty without one. Any thread: another
    // thread holds LockTransitions() while it uses the answer.
    std::shared_ptr<CTransitionProperty> GetTransitionAt(int direction) const;
    void LayoutTransitions();
    // A transition dragged over the clip: at its start (0), end (1) or both ends (2).
    void PreviewTransitionDrop(int transitionType, int position, const CTimeStamp& duration);
    // The track rectangle, its bottom cut to the property rows while they are expanded: where
    // the drop previews are laid out.
    CRect GetTransitionPreviewRect() const;

    // --- selection, hit tests, layout ------------------------------------------------------------
    void SetAllSelected(int selected);
    // Only the first row containing the point is searched.
    CLayerProperty* HitTestLayerProperty(POINT point) const;
    int GetLayerRowsHeight() const;
    void LayoutLayers(const RECT& area);
    // Lays the envelope's points out on the body; rescales the waveform once after the layer
    // stack appeared or emptied (the body's height changed).
    void LayoutAudioEnvelope();
    void LayoutEnvelopePoints() { LayoutAudioEnvelope(); }
    // The envelope's area, line and points while the sound is on; origin as for the clip.
    void DrawAudioEnvelope(CDC& dc, POINT origin);

    // --- range propagation ----------------------------------------------------------------------
    void OnElementMoved(const CTimeStamp& newBegin, const CTimeStamp& newEnd);
    void OnElementTrimmed(const CTimeStamp& newBegin, const CTimeStamp& newEnd);
    void OnElementSpeedChanged(const CTimeStamp& oldBegin, const CTimeStamp& oldEnd,
                               const CTimeStamp& newBegin, const CTimeStamp& newEnd,
                               double oldFactor, double newFactor, int keepBegin);

    // --- freeze-frame retiming ---------------------------------------------------------------
    // A freeze frame added, removed or resized (the caller has already changed the clip's
    // list) makes the clip longer or shorter by the change in whole frames. Each Apply then
    // recomputes the clip speed from the new source and timeline spans, shifts the later freeze
    // frames, brings the layers, animations, transitions and, while the sound is on, the volume
    // envelope along, and appends what it replaced to the caller's lists; the record receives
    // the transitions' durations from before. A Revert replays only the clip, its speed, the
    // later freeze frames, the layer ranges, the transitions (exchanging their durations with
    // the record) and, while the sound is on, the envelope points after each freeze frame:
    // undo 1 takes the change back, 0 makes it again; the caller swaps the replaced properties
    // and puts in or takes out the freeze frames' own envelope points.
    using LayerProperties = CPropertyLayer::LayerProperties;
    using AnimationRanges = CAnimationPropertyController::Ranges;
    using FreezeFrames = std::vector<std::shared_ptr<CFreezeFrameProperty>>;
    using TransitionDurations = CTransitionPropertyController::DurationPair;
    void ApplyAddFreezeFrame(const std::shared_ptr<CFreezeFrameProperty>& freezeFrame,
                             LayerProperties& removedLayers, LayerProperties& addedLayers,
                             AnimationRanges& removedAnimations, AnimationRanges& addedAnimations,
                             TransitionDurations& transitions);
    void RevertAddFreezeFrame(const std::shared_ptr<CFreezeFrameProperty>& freezeFrame,
                              TransitionDurations& transitions, int undo);
    void ApplyRemoveFreezeFrame(const std::shared_ptr<CFreezeFrameProperty>& freezeFrame,
                                LayerProperties& removedLayers, LayerProperties& addedLayers,
                                AnimationRanges& removedAnimations,
                                AnimationRanges& addedAnimations, TransitionDurations& transitions);
    void RevertRemoveFreezeFrame(const std::shared_ptr<CFreezeFrameProperty>& freezeFrame,
                                 TransitionDurations& transitions, int undo);
    // The freeze frames in time order; the later ones are not shifted (the caller empties or
    // refills the list).
    void ApplyRemoveAllFreezeFrames(const FreezeFrames& freezeFrames,
                                    LayerProperties& removedLayers, LayerProperties& addedLayers,
                                    AnimationRanges& removedAnimations,
                                    AnimationRanges& addedAnimations,
                                    TransitionDurations& transitions);
    void RevertRemoveAllFreezeFrames(const FreezeFrames& freezeFrames,
                                     TransitionDurations& transitions, int undo);
    // The freeze frame already holds its new end; previousEnd is the one it had before.
    void ApplyFreezeFrameDuration(const std::shared_ptr<CFreezeFrameProperty>& freezeFrame,
                                  const CTimeStamp& previousEnd, LayerProperties& removedLayers,
                                  LayerProperties& addedLayers, AnimationRanges& removedAnimations,
                                  AnimationRanges& addedAnimations,
                                  TransitionDurations& transitions);
    // The freeze frame holds its restored (or re-applied) end; previousEnd is the end it had
    // just before. The envelope points follow here too.
    void RevertFreezeFrameDuration(const std::shared_ptr<CFreezeFrameProperty>& freezeFrame,
                                   const CTimeStamp& previousEnd, TransitionDurations& transitions);

    // --- drop previews --------------------------------------------------------------------------
    // True when the placeholder changed.
    bool PreviewFilterDrop(int subId, const CTimeStamp& t, bool& propertyCreated,
                           bool& layerCreated);
    bool UpdateFilterDropPreview(int subId, const CTimeStamp& t, bool& propertyCreated,
                                 bool& layerCreated) {
        return PreviewFilterDrop(subId, t, propertyCreated, layerCreated);
    }
    bool PreviewClipSpeedDrop(bool& propertyCreated);
    bool UpdateClipSpeedDropPreview(bool& propertyCreated) {
        return PreviewClipSpeedDrop(propertyCreated);
    }
    // kDragKindFilter and kDragKindClipSpeed drop the layer placeholder, kDragKindAnimation the
    // animation preview, kDragKindBehavior the behaviour preview, kDragKindTransition the
    // pending transitions.
    void ClearDropPreview(int dragKind);
    const std::shared_ptr<CLayerProperty>& GetPreviewLayerProperty() const {
        return m_pendingLayerProperty;
    }

    // --- copy and project file ------------------------------------------------------------------
    // The source's envelope comes along only while its sound is on.
    void CopyFrom(const CPropertyController& source);
    // Drops the volume envelope: the element has no sound from then on.
    void RemoveAudioProperty();
    void Save(Json::Value& object) const;
    void Load(const Json::Value& object);
    void LoadV3(const Json::Value& object);

    // Public for the element code that inspects the stack directly.
    std::vector<std::shared_ptr<CPropertyLayer>> m_layers;
    CRowsExpandedFlag m_rowsExpanded;
    int m_blendMode = 0;
    int m_waveformRescalePending = 0;
    // Null when the element supports no freeze frames.
    std::unique_ptr<CFreezeFramePropertyController> m_freezeFrameController;
    // Empty when the element has no sound.
    std::shared_ptr<CAudioProperty> m_audioProperty;
    // The filter or clip-speed placeholder of a library drag over the element.
    std::shared_ptr<CLayerProperty> m_pendingLayerProperty;

private:
    // The clip's range and speed factors after a freeze-frame change.
    struct FreezeRetiming {
        CTimeStamp begin;
        CTimeStamp end;
        double oldFactor = 1.0;
        double newFactor = 1.0;
    };
    // The clip longer by the change (negative: shorter) and its speed recomputed; the freeze
    // frames after shiftFrom (when given) move by the same change.
    FreezeRetiming RetimeForFreezeFrame(const CTimeStamp& change,
                                        const CFreezeFrameProperty* shiftFrom);
    // Every layer takes the clip's range.
    void SetLayerRanges(const FreezeRetiming& retiming);
    // The audio property while its sound is on, else null.
    CAudioProperty* SoundOnAudio() const;
    void ResetSpeed();
    void LoadLayers(const Json::Value& list, int typeOffset, bool version3);

    // The annotation property of an annotation element that has one, else null.
    CAnnotationProperty* AnnotationOfElement() const;

    CTElement* m_owner; // not owned
    std::shared_ptr<CImageProperty> m_imageProperty;
    std::shared_ptr<CAnnotationProperty> m_annotationProperty;
    std::atomic<int> m_propertyCounter = 0;
    // Before the sub-controllers, which take it while they are destroyed.
    mutable std::recursive_mutex m_imageLock;
    std::unique_ptr<CAnimationPropertyController> m_animationController;
    std::unique_ptr<CBehaviorPropertyController> m_behaviorController;
    // After the animations, so that it goes first.
    std::unique_ptr<CTransitionPropertyController> m_transitionController;
    std::shared_ptr<CImageProperty> m_imageSnapshot;
};

// The preview playback controller the canvas pane registered, or empty; any thread.
std::shared_ptr<CRFEditablePreviewController> GetPreviewPlayer();
void SetPreviewPlayer(std::shared_ptr<CRFEditablePreviewController> player);
