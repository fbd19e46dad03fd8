/*
 * Owns what one timeline element can carry: its image, annotation and audio properties, a stack of
 * layers told apart by property type, and helper controllers for transitions, animations, the
 * behaviour and freeze frames. The element decides at construction which parts exist, so the
 * methods test for a missing part before using it. AddLayerProperty makes a layer for the first
 * property of a type, and RemoveLayerProperty drops it with the last. Canvas threads read image
 * and behaviour data too, which is what LockImages is for. The end of the code keeps one preview
 * player for the whole program behind a mutex of its own.
 */
#include "properties/PropertyController.h"

#include "controls/DpiScale.h"
#include "document/CurrentDocument.h"
#include "document/DragKinds.h"
#include "document/ElementTypes.h"
#include "document/JsonRead.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "document/TimelineItems.h"
#include "properties/AnimationProperty.h"
#include "properties/AnnotationProperty.h"
#include "properties/BehaviorProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FilterProperties.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyLayer.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"

#include <algorithm>

// m_owner is set before the body runs because CPropertyBase asks the controller for its owner and
// a number while a property is being built. Without an owner no part is made.
CPropertyController::CPropertyController(CTElement* owner) : m_owner(owner) {
    if (!owner)
        return;
    if (owner->HasImageProperty())
        m_imageProperty =
            std::dynamic_pointer_cast<CImageProperty>(CreateProperty(this, kImagePropertyType, -1));
    if (owner->IsAnnotation())
        m_annotationProperty = std::dynamic_pointer_cast<CAnnotationProperty>(
            CreateProperty(this, kAnnotationPropertyType, 0));
    if (owner->HasImageProperty() || owner->IsAnnotation()) {
        m_transitionController = std::make_unique<CTransitionPropertyController>(this);
        m_animationController = std::make_unique<CAnimationPropertyController>(this);
        m_behaviorController = std::make_unique<CBehaviorPropertyController>(this);
    }
    if (owner->SupportsFreezeFrame())
        m_freezeFrameController = std::make_unique<CFreezeFramePropertyController>(this);
    if (owner->HasAudio())
        m_audioProperty =
            std::dynamic_pointer_cast<CAudioProperty>(CreateProperty(this, kAudioPropertyType, -1));
}

// The helpers go while the layers and the other members still exist; those are destroyed only
// after this body has run.
CPropertyController::~CPropertyController() {
    m_transitionController.reset();
    m_animationController.reset();
    m_behaviorController.reset();
    m_freezeFrameController.reset();
}

// The argument picks the transition, filter, animation or behaviour; the other types ignore it, so
// the -1 or 0 that callers pass there has no effect. An unknown type gives null.
std::shared_ptr<CPropertyBase> CPropertyController::CreateProperty(CPropertyController* controller,
                                                                   int type, int argument) {
    switch (type) {
    case kImagePropertyType:
        return std::make_shared<CImageProperty>(controller);
    case kTransitionPropertyType:
        return std::make_shared<CTransitionProperty>(controller, argument);
    case kFilterPropertyType:
        return CreateFilterProperty(controller, argument);
    case kClipSpeedType:
        return std::make_shared<CClipSpeedProperty>(controller);
    case kAnimationPropertyType:
        return std::make_shared<CAnimationProperty>(controller, argument);
    case kBehaviorPropertyType:
        return std::make_shared<CBehaviorProperty>(controller, argument);
    case kFreezeFrameType:
        return std::make_shared<CFreezeFrameProperty>(controller);
    case kAnnotationPropertyType:
        return std::make_shared<CAnnotationProperty>(controller);
    case kAudioPropertyType:
        return std::make_shared<CAudioProperty>(controller);
    default:
        return {};
    }
}

std::shared_ptr<CFilterProperty>
CPropertyController::CreateFilterProperty(CPropertyController* controller, int subId) {
    return MakeFilterProperty(controller, subId);
}

// Segments are built at once because CanAddFilterLayer reads a layer without segments as full.
std::shared_ptr<CPropertyLayer>
CPropertyController::CreatePropertyLayer(CPropertyController* controller, int layerType) {
    auto layer = std::make_shared<CPropertyLayer>(controller, layerType);
    layer->RebuildSegments();
    return layer;
}

void CPropertyController::AppendLayer(const std::shared_ptr<CPropertyLayer>& layer) {
    InsertLayer(layer, GetLayerCount());
}

// Keeps the speed layer last. With [filter, speed] an append asks for index 2, which is not below
// count - 1 = 1, so the new layer goes in at the speed layer's index and pushes it down: [filter,
// new, speed]. Without a speed layer an index at or past the end appends.
void CPropertyController::InsertLayer(const std::shared_ptr<CPropertyLayer>& layer, int index) {
    int speedIndex = -1;
    const bool hasSpeedLayer = FindLayer(kClipSpeedType, &speedIndex) != nullptr;
    const int count = GetLayerCount();
    if (hasSpeedLayer) {
        const int at = index < count - 1 ? index : speedIndex;
        m_layers.insert(m_layers.begin() + at, layer);
    } else if (index < count) {
        m_layers.insert(m_layers.begin() + index, layer);
    } else {
        m_layers.push_back(layer);
    }
    // The first layer asks for the audio line to be recalculated; LayoutAudioEnvelope does it and
    // clears the flag.
    if (m_layers.size() == 1)
        m_waveformRescalePending = 1;
}

// Gives the first layer of the type. The index is optional and becomes -1 when there is no such
// layer, so callers need not set it beforehand.
std::shared_ptr<CPropertyLayer> CPropertyController::FindLayer(int type, int* index) const {
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i]->GetType() == type) {
            if (index)
                *index = static_cast<int>(i);
            return m_layers[i];
        }
    if (index)
        *index = -1;
    return {};
}

// Takes the element from the factor in force back to 1.0. Nothing happens when the speed layer is
// empty or holds only a drop preview, as FindClipSpeedProperty then answers null.
void CPropertyController::ResetSpeed() {
    if (const CClipSpeedProperty* speed = FindClipSpeedProperty(); speed && m_owner)
        m_owner->ApplySpeedChange(speed->m_speedFactor, 1.0, 1);
}

void CPropertyController::RemoveLayers(int key) {
    if (key == kAllLayersKey) {
        // Before the layers go, since the old factor is read from the speed property in them.
        ResetSpeed();
        m_layers.clear();
    } else if (key == kFilterLayersKey) {
        std::erase_if(m_layers,
                      [](const auto& layer) { return IsFilterLayerType(layer->GetType()); });
    } else {
        if (key == kClipSpeedType)
            ResetSpeed();
        int index = -1;
        if (FindLayer(key, &index))
            m_layers.erase(m_layers.begin() + index);
    }
    // Without layers there are no rows left to show, so the expanded state goes back to 0 and the
    // audio line is recalculated at the next layout.
    if (m_layers.empty()) {
        m_waveformRescalePending = 1;
        m_rowsExpanded = 0;
    }
}

// The index counts only when a layer has to be made; -1 appends it, in front of a speed layer if
// there is one. A property of a type already present joins that layer, wherever it stands.
bool CPropertyController::AddLayerProperty(const std::shared_ptr<CLayerProperty>& property,
                                           int index) {
    if (!property)
        return false;
    const int type = property->GetType();
    std::shared_ptr<CPropertyLayer> layer = FindLayer(type);
    if (!layer) {
        layer = CreatePropertyLayer(this, type);
        if (index == -1)
            AppendLayer(layer);
        else
            InsertLayer(layer, index);
    }
    layer->AddProperty(property);
    // Runs after the insertion, so the new property ends up unselected as well.
    SetAllSelected(0);
    return true;
}

void CPropertyController::RemoveLayerProperty(const std::shared_ptr<CLayerProperty>& property) {
    if (!property)
        return;
    // The holder is the layer of the property's type; asking for it first also finds a
    // property that was placed in a layer by hand.
    const CPropertyLayer* holder = FindLayerOf(property.get());
    // FindLayerOf gives a plain pointer; this finds the shared one, which keeps the layer alive
    // while RemoveLayers takes it out of m_layers. With no holder nothing matches null, and the
    // property's type decides.
    const auto held = std::find_if(m_layers.begin(), m_layers.end(),
                                   [holder](const auto& layer) { return layer.get() == holder; });
    const std::shared_ptr<CPropertyLayer> layer =
        held != m_layers.end() ? *held : FindLayer(property->GetType());
    if (!layer)
        return;
    layer->RemoveProperty(property);
    if (layer->GetProperties().empty())
        RemoveLayers(layer->GetType());
}

int CPropertyController::CountFilterLayers() const {
    return static_cast<int>(std::count_if(m_layers.begin(), m_layers.end(), [](const auto& layer) {
        return IsFilterLayerType(layer->GetType());
    }));
}

// A non-null answer makes GetImageProperty, SetBaseImageProperty and the filter search in
// CollectLayers work on the annotation's own image and filter layer in place of m_imageProperty
// and m_layers.
CAnnotationProperty* CPropertyController::AnnotationOfElement() const {
    if (!m_annotationProperty || m_owner == nullptr || m_owner->GetType() != kElementAnnotation)
        return nullptr;
    return m_annotationProperty.get();
}

std::shared_ptr<CImageProperty> CPropertyController::GetImageProperty() const {
    if (const CAnnotationProperty* annotation = AnnotationOfElement())
        return annotation->GetImageProperty();
    return m_imageProperty;
}

// Appends to out without clearing it, so the results of several calls can be gathered.
// kFilterLayersKey stands for all filter types; any other key must equal the layer's type.
void CPropertyController::CollectLayers(std::vector<std::shared_ptr<CPropertyLayer>>& out,
                                        int key) const {
    if (key == kFilterLayersKey)
        if (CAnnotationProperty* annotation = AnnotationOfElement()) {
            if (const std::shared_ptr<CPropertyLayer> layer = annotation->GetFilterLayer())
                out.push_back(layer);
            // An annotation's filters are not taken from m_layers, even when it has no filter
            // layer.
            return;
        }
    for (const auto& layer : m_layers)
        if (key == kFilterLayersKey ? IsFilterLayerType(layer->GetType()) : layer->GetType() == key)
            out.push_back(layer);
}

void CPropertyController::CollectLayerProperties(
    std::vector<std::shared_ptr<CLayerProperty>>& out) const {
    for (const auto& layer : m_layers)
        out.insert(out.end(), layer->GetProperties().begin(), layer->GetProperties().end());
}

void CPropertyController::CollectNonSpeedLayerProperties(
    std::vector<std::shared_ptr<CLayerProperty>>& out) const {
    for (const auto& layer : m_layers)
        if (layer->GetType() != kClipSpeedType)
            out.insert(out.end(), layer->GetProperties().begin(), layer->GetProperties().end());
}

void CPropertyController::CollectSelectedLayerProperties(
    std::vector<std::shared_ptr<CLayerProperty>>& out) const {
    for (const auto& layer : m_layers)
        for (const auto& property : layer->GetProperties())
            if (property->IsSelected())
                out.push_back(property);
}

// Animations, the behaviour, freeze frames, audio and the annotation are not in the result.
void CPropertyController::CollectAllProperties(
    std::vector<std::shared_ptr<CPropertyBase>>& out) const {
    if (m_imageProperty)
        out.push_back(m_imageProperty);
    for (const auto& layer : m_layers)
        out.insert(out.end(), layer->GetProperties().begin(), layer->GetProperties().end());
    if (m_transitionController) {
        CTransitionPropertyController::Transitions transitions;
        m_transitionController->CollectTransitions(transitions, 0);
        out.insert(out.end(), transitions.begin(), transitions.end());
    }
}

// Only the first speed layer is looked at, and a property that is just a drop preview is passed
// over, so a speed being dragged in does not count as applied yet.
CClipSpeedProperty* CPropertyController::FindClipSpeedProperty() const {
    for (const auto& layer : m_layers) {
        if (layer->GetType() != kClipSpeedType)
            continue;
        for (const auto& property : layer->GetProperties())
            if (!property->IsDropPreview())
                return dynamic_cast<CClipSpeedProperty*>(property.get());
        return nullptr;
    }
    return nullptr;
}

// There is room when the type has no layer yet or its layer still has segments, the spans
// PreviewFilterDrop places new filters in.
bool CPropertyController::CanAddFilterLayer(int subId) const {
    const std::shared_ptr<CPropertyLayer> layer = FindLayer(FilterLayerType(subId));
    return !layer || !layer->GetSegments().empty();
}

CPropertyLayer* CPropertyController::FindLayerOf(const CLayerProperty* property) const {
    for (const auto& layer : m_layers)
        for (const auto& held : layer->GetProperties())
            if (held.get() == property)
                return layer.get();
    return nullptr;
}

// Annotations skip the animations. For other elements a drop preview alone is enough to ask the
// animation controller, so a dragged animation counts before it is dropped. The lock is held until
// the copy has been made.
std::shared_ptr<CImageProperty> CPropertyController::GetImagePropertyAt(const CTimeStamp& t) const {
    const auto lock = LockImages();
    std::shared_ptr<CImageProperty> image = GetImageProperty();
    if (AnnotationOfElement() != nullptr)
        return image ? std::make_shared<CImageProperty>(*image) : nullptr;
    if (m_animationController &&
        (!m_animationController->GetRanges().empty() || m_animationController->GetPreview()))
        image = m_animationController->GetImagePropertyAt(t);
    // A copy, so that a reader on another thread keeps values no later edit touches.
    return image ? std::make_shared<CImageProperty>(*image) : nullptr;
}

// Without a document or a playhead the time is a default CTimeStamp.
std::shared_ptr<CImageProperty> CPropertyController::GetImagePropertyAtPlayhead() const {
    const CTDocument* document = GetCurrentDocument();
    const CTimelinePlayheadItem* playhead = document ? document->GetPlayhead() : nullptr;
    return GetImagePropertyAt(playhead ? playhead->GetTime() : CTimeStamp());
}

// Takes no lock, does not look for a drop preview and, without ranges, returns the shared image
// property itself, so a change made through the result reaches the element.
std::shared_ptr<CImageProperty>
CPropertyController::GetAnimationImagePropertyAt(const CTimeStamp& t) const {
    if (m_animationController && !m_animationController->GetRanges().empty())
        return m_animationController->GetRangeImagePropertyAt(t);
    return GetImageProperty();
}

// With animation ranges the value goes to the key image at t; a time at or before the first one
// also updates the base image, from which the first range starts. SetBaseImageProperty takes the
// lock again, so LockImages must allow the same thread to hold it twice.
void CPropertyController::SetImagePropertyAt(const CTimeStamp& t,
                                             const std::shared_ptr<CImageProperty>& value) {
    const auto lock = LockImages();
    if (m_animationController && !m_animationController->GetRanges().empty()) {
        if (m_animationController->IsAtOrBeforeFirst(t))
            SetBaseImageProperty(value);
        m_animationController->SetKeyImageAt(t, value);
        return;
    }
    SetBaseImageProperty(value);
}

// The values are copied into the existing property, so pointers to it that others hold stay
// current. An annotation is handed the pointer instead. Null changes nothing.
void CPropertyController::SetBaseImageProperty(const std::shared_ptr<CImageProperty>& value) {
    const auto lock = LockImages();
    if (CAnnotationProperty* annotation = AnnotationOfElement()) {
        if (value)
            annotation->SetImageProperty(value);
        return;
    }
    if (m_imageProperty && value)
        m_imageProperty->CopyFrom(value.get());
}

// The snapshot is made on first use and from then on overwritten in place. A null value at the
// first call still creates it.
void CPropertyController::SetImageSnapshot(const std::shared_ptr<CImageProperty>& value) {
    if (!m_imageSnapshot)
        m_imageSnapshot =
            std::dynamic_pointer_cast<CImageProperty>(CreateProperty(this, kImagePropertyType, -1));
    if (m_imageSnapshot && value)
        m_imageSnapshot->CopyFrom(value.get());
}

void CPropertyController::AddAnimation(const std::shared_ptr<CAnimationProperty>& animation) {
    if (!m_animationController || !animation)
        return;
    m_animationController->AddRange(animation);
    if (animation->IsSelected()) {
        if (m_owner)
            m_owner->SetSelected(1);
        m_animationController->UpdateSelection(animation);
    }
}

void CPropertyController::RemoveAnimation(const std::shared_ptr<CAnimationProperty>& animation) {
    if (m_animationController)
        m_animationController->RemoveRange(animation);
}

void CPropertyController::SelectAnimation(const std::shared_ptr<CAnimationProperty>& animation) {
    if (m_animationController)
        m_animationController->UpdateSelection(animation);
}

std::shared_ptr<CAnimationProperty> CPropertyController::HitTestAnimation(POINT point) const {
    return m_animationController ? m_animationController->FindAnimationAt(point) : nullptr;
}

std::shared_ptr<CAnimationProperty> CPropertyController::GetAnimationDropPreview() const {
    return m_animationController ? m_animationController->GetPreview() : nullptr;
}

bool CPropertyController::PreviewAnimationDrop(int presetId, const CTimeStamp& t) {
    if (m_owner)
        m_owner->SetDropTarget(1);
    if (!m_animationController || !m_owner)
        return false;
    // The body rectangle already ends above expanded property rows.
    return m_animationController->PreviewDrop(presetId, t, m_owner->GetBodyRect());
}

void CPropertyController::LayoutAnimations() {
    if (m_animationController && m_owner)
        m_animationController->LayoutRanges(m_owner->GetBodyRect());
}

// The property is passed on by reference, so null has to be turned away first; RestoreBehavior
// passes the pointer on, null included.
void CPropertyController::ApplyBehavior(const std::shared_ptr<CBehaviorProperty>& property) {
    if (!m_behaviorController || !property)
        return;
    const auto lock = LockImages();
    m_behaviorController->ApplyBehavior(*property);
}

void CPropertyController::RestoreBehavior(const std::shared_ptr<CBehaviorProperty>& property) {
    if (!m_behaviorController)
        return;
    const auto lock = LockImages();
    m_behaviorController->SetBehaviorProperty(property);
}

std::shared_ptr<CBehaviorProperty> CPropertyController::GetBehaviorProperty() const {
    return m_behaviorController ? m_behaviorController->GetBehaviorProperty() : nullptr;
}

std::shared_ptr<CBehaviorProperty> CPropertyController::GetBehaviorDropPreview() const {
    return m_behaviorController ? m_behaviorController->GetPreview() : nullptr;
}

std::shared_ptr<CBehaviorProperty> CPropertyController::HitTestBehavior(POINT point) const {
    return m_behaviorController ? m_behaviorController->HitTest(point) : nullptr;
}

// Without a behaviour controller the caller gets its own image back, not a copy.
std::shared_ptr<CImageProperty>
CPropertyController::ApplyBehaviorAt(const std::shared_ptr<CImageProperty>& image,
                                     const CTimeStamp& t) const {
    if (!m_behaviorController)
        return image;
    const auto lock = LockImages();
    return m_behaviorController->ApplyAt(image, t);
}

void CPropertyController::LayoutBehaviors() {
    if (!m_behaviorController || !m_owner)
        return;
    // The layout rewrites the phase times the canvas threads read.
    const auto lock = LockImages();
    m_behaviorController->Layout(m_owner->GetBodyRect());
}

bool CPropertyController::PreviewBehaviorDrop(int presetId) {
    if (!m_behaviorController || !m_owner)
        return false;
    const auto lock = LockImages();
    return m_behaviorController->PreviewDrop(presetId, m_owner->GetTrackRect());
}

// Audio points can only be deselected here: selecting leaves them as they are. The behaviour is
// not touched in either case.
void CPropertyController::SetAllSelected(int selected) {
    for (const auto& layer : m_layers)
        for (const auto& property : layer->GetProperties())
            property->SetSelected(selected);
    if (m_transitionController) {
        CTransitionPropertyController::Transitions transitions;
        m_transitionController->CollectTransitions(transitions, 0);
        for (const auto& transition : transitions)
            transition->SetSelected(selected);
    }
    if (m_animationController)
        m_animationController->SetAllSelected(selected);
    if (!selected && m_audioProperty)
        m_audioProperty->ClearPointSelection();
}

// Direction 0 is tested first and wins where both transitions contain the point.
CTransitionProperty* CPropertyController::HitTestTransition(POINT point) const {
    if (!m_transitionController)
        return nullptr;
    for (const int direction : {0, 1})
        if (const auto transition = m_transitionController->GetTransitionAt(direction);
            transition && transition->HitTest(point))
            return transition.get();
    return nullptr;
}

std::shared_ptr<CTransitionProperty> CPropertyController::GetTransitionAt(int direction) const {
    return m_transitionController ? m_transitionController->GetTransitionAt(direction) : nullptr;
}

void CPropertyController::LayoutTransitions() {
    if (!m_transitionController || !m_owner)
        return;
    const CRect body = m_owner->GetBodyRect();
    for (const int direction : {0, 1})
        if (const auto transition = m_transitionController->GetTransitionAt(direction))
            transition->CalcLayout(body);
}

// Expanded property rows take the lower part of the track, so the rectangle ends where they begin:
// a track from 0 to 100 with rows from 60 gives 0 to 60.
CRect CPropertyController::GetTransitionPreviewRect() const {
    if (!m_owner)
        return CRect();
    CRect rect = m_owner->GetTrackRect();
    if (m_owner->ArePropertyRowsExpanded())
        rect.bottom = m_owner->GetPropertyRowsRect().top;
    return rect;
}

void CPropertyController::PreviewTransitionDrop(int transitionType, int position,
                                                const CTimeStamp& duration) {
    if (m_owner)
        m_owner->SetDropTarget(1);
    if (m_transitionController)
        m_transitionController->PreviewTransition(transitionType, position, duration,
                                                  GetTransitionPreviewRect());
}

// Only the row under the point is searched; rows do not overlap, so a point beside its bars is a
// miss. The row and bar rectangles come from LayoutLayers, which has to run first.
CLayerProperty* CPropertyController::HitTestLayerProperty(POINT point) const {
    for (const auto& layer : m_layers) {
        if (!layer->m_rowRect.PtInRect(point))
            continue;
        for (const auto& property : layer->GetProperties())
            if (property->GetBarRect().PtInRect(point))
                return property.get();
        return nullptr;
    }
    return nullptr;
}

// Must use the same row height as LayoutLayers, or the height reported and the rows laid out would
// differ.
int CPropertyController::GetLayerRowsHeight() const {
    return CDpiScale::ScaleYByStep(17) * GetLayerCount();
}

// Rows follow the order of m_layers without gaps. With a row height of 17 and the area's top at
// 100, the third layer gets 134 to 151. The row rectangle is set first because the bars are laid
// out from it.
void CPropertyController::LayoutLayers(const RECT& area) {
    const int rowHeight = CDpiScale::ScaleYByStep(17);
    for (size_t i = 0; i < m_layers.size(); ++i) {
        const int top = area.top + static_cast<int>(i) * rowHeight;
        m_layers[i]->m_rowRect = CRect(area.left, top, area.right, top + rowHeight);
        for (const auto& property : m_layers[i]->GetProperties())
            property->CalcLayout(m_layers[i]->m_rowRect);
    }
}

void CPropertyController::LayoutAudioEnvelope() {
    if (!m_audioProperty)
        return;
    m_audioProperty->LayoutControlPoints();
    // Requested when the first layer came or the last one went. The flag stays set while there is
    // no audio property, as the method has then returned before this.
    if (m_waveformRescalePending) {
        m_waveformRescalePending = 0;
        m_audioProperty->UpdateLinePoints(m_audioProperty->GetPixelsPerPercent());
    }
}

// The area comes first, then the line, then the points, so each is painted over the one before.
// With the sound off nothing is drawn.
void CPropertyController::DrawAudioEnvelope(CDC& dc, POINT origin) {
    if (!m_audioProperty || !m_audioProperty->IsSoundOn())
        return;
    m_audioProperty->DrawEnvelopeArea(dc, origin);
    m_audioProperty->DrawEnvelopeLine(dc, origin);
    m_audioProperty->DrawControlPoints(dc, origin);
}

// The behaviour controller is not told of a move; LayoutBehaviors rewrites its phase times.
// Animations and freeze frames get only the new begin.
void CPropertyController::OnElementMoved(const CTimeStamp& newBegin, const CTimeStamp& newEnd) {
    for (const auto& layer : m_layers)
        layer->OnElementMoved(newBegin, newEnd);
    if (m_transitionController)
        m_transitionController->OnElementRangeChanged();
    if (m_animationController)
        m_animationController->OnElementMoved(newBegin);
    if (m_freezeFrameController)
        m_freezeFrameController->OnElementMoved(newBegin);
    if (m_annotationProperty)
        m_annotationProperty->SetMosaicRange(newBegin, newEnd);
}

// Tells the same parts as OnElementMoved, but through the trim methods of the layers, animations
// and freeze frames; transitions and the mosaic range get the same calls in both cases.
void CPropertyController::OnElementTrimmed(const CTimeStamp& newBegin, const CTimeStamp& newEnd) {
    for (const auto& layer : m_layers)
        layer->OnElementTrimmed(newBegin, newEnd);
    if (m_transitionController)
        m_transitionController->OnElementRangeChanged();
    if (m_animationController)
        m_animationController->OnElementTrimmed(newBegin);
    if (m_freezeFrameController)
        m_freezeFrameController->OnElementTrimmed(newBegin);
    if (m_annotationProperty)
        m_annotationProperty->SetMosaicRange(newBegin, newEnd);
}

// The old and the new range go out together with both factors, so that the parts can convert their
// own times from one to the other. Transitions get just the new range and keepBegin.
void CPropertyController::OnElementSpeedChanged(const CTimeStamp& oldBegin,
                                                const CTimeStamp& oldEnd,
                                                const CTimeStamp& newBegin,
                                                const CTimeStamp& newEnd, double oldFactor,
                                                double newFactor, int keepBegin) {
    for (const auto& layer : m_layers)
        layer->OnSpeedChanged(oldBegin, oldEnd, newBegin, newEnd, oldFactor, newFactor);
    if (m_transitionController)
        m_transitionController->OnSpeedChanged(newBegin, newEnd, keepBegin);
    if (m_animationController)
        m_animationController->OnSpeedChanged(oldBegin, oldEnd, newBegin, newEnd, oldFactor,
                                              newFactor);
    if (m_behaviorController) {
        const auto lock = LockImages();
        m_behaviorController->OnRangeChanged(oldBegin, oldEnd, newBegin, newEnd, oldFactor,
                                             newFactor);
    }
    if (m_freezeFrameController)
        m_freezeFrameController->OnSpeedChanged(oldBegin, oldEnd, newBegin, newEnd, oldFactor,
                                                newFactor);
}

// The two flags are only ever set to true, so the caller must clear them first. The result is true
// when a placeholder was added or moved; a layer may have been created even when it is false.
bool CPropertyController::PreviewFilterDrop(int subId, const CTimeStamp& t, bool& propertyCreated,
                                            bool& layerCreated) {
    if (m_owner)
        m_owner->SetDropTarget(1);
    const int type = FilterLayerType(subId);
    std::shared_ptr<CPropertyLayer> layer = FindLayer(type);
    if (!layer) {
        layer = CreatePropertyLayer(this, type);
        InsertLayer(layer, 0);
        layerCreated = true;
    }
    CTimeStamp begin;
    CTimeStamp end;
    layer->FindSegmentAt(t, begin, end);
    // Two default stamps mean that no segment was found for t.
    if (begin == CTimeStamp() && end == CTimeStamp())
        return false;
    if (m_pendingLayerProperty) {
        // The target segment is the one the placeholder already fills, so there is nothing to
        // change.
        if (m_pendingLayerProperty->m_begin == begin && m_pendingLayerProperty->m_end == end)
            return false;
        m_pendingLayerProperty->SetRange(begin, end);
        m_pendingLayerProperty->UpdateDockState();
        // Re-adding sorts the layer and rebuilds its segments around the moved placeholder.
        CPropertyLayer* holder = FindLayerOf(m_pendingLayerProperty.get());
        if (holder) {
            const std::shared_ptr<CLayerProperty> preview = m_pendingLayerProperty;
            std::erase(holder->m_properties, preview);
            holder->AddProperty(preview);
        }
        return true;
    }
    std::shared_ptr<CFilterProperty> preview = CreateFilterProperty(this, subId);
    if (!preview)
        return false;
    preview->SetDropPreview(1);
    preview->SetRange(begin, end);
    layer->AddProperty(preview);
    // Kept so that further calls move this placeholder instead of adding another, and so that
    // ClearDropPreview can find it.
    m_pendingLayerProperty = preview;
    propertyCreated = true;
    return true;
}

// An existing speed layer ends the call with false, which also covers further calls within the
// same drag once the placeholder is in. The placeholder spans the whole layer.
bool CPropertyController::PreviewClipSpeedDrop(bool& propertyCreated) {
    if (m_owner)
        m_owner->SetDropTarget(1);
    if (FindLayer(kClipSpeedType))
        return false;
    const std::shared_ptr<CPropertyLayer> layer = CreatePropertyLayer(this, kClipSpeedType);
    AppendLayer(layer);
    if (m_pendingLayerProperty)
        return false;
    auto preview = std::make_shared<CClipSpeedProperty>(this);
    preview->SetDropPreview(1);
    preview->SetRange(layer->GetBegin(), layer->GetEnd());
    layer->AddProperty(preview);
    m_pendingLayerProperty = preview;
    propertyCreated = true;
    return true;
}

void CPropertyController::ClearDropPreview(int dragKind) {
    if (dragKind == kDragKindTransition) {
        if (m_transitionController)
            m_transitionController->ClearPending();
        return;
    }
    if (dragKind == kDragKindAnimation) {
        if (m_animationController)
            m_animationController->ClearPreview();
        return;
    }
    if (dragKind == kDragKindBehavior) {
        if (m_behaviorController) {
            const auto lock = LockImages();
            m_behaviorController->ClearPreview();
        }
        return;
    }
    if ((dragKind != kDragKindFilter && dragKind != kDragKindClipSpeed) || !m_pendingLayerProperty)
        return;
    // The member is emptied before the removal starts, so the placeholder no longer counts as
    // pending while it runs. RemoveLayerProperty also drops the layer if nothing else is in it,
    // which undoes a layer made for the preview.
    const std::shared_ptr<CLayerProperty> preview = std::move(m_pendingLayerProperty);
    m_pendingLayerProperty.reset();
    RemoveLayerProperty(preview);
}

// The source must be another controller, as the layers here are cleared before its layers are
// read. The other parts are copied when both sides have them and otherwise left alone; the
// annotation and the image snapshot are not copied.
void CPropertyController::CopyFrom(const CPropertyController& source) {
    const auto lock = LockImages();
    if (m_imageProperty && source.m_imageProperty)
        m_imageProperty->CopyFrom(source.m_imageProperty.get());
    m_blendMode = source.m_blendMode;
    // Cleared without ResetSpeed, so this step does not change the element's speed.
    m_layers.clear();
    for (const auto& sourceLayer : source.m_layers) {
        const std::shared_ptr<CPropertyLayer> layer =
            CreatePropertyLayer(this, sourceLayer->GetType());
        AppendLayer(layer);
        layer->CopyProperties(sourceLayer->GetProperties());
        layer->RebuildSegments();
    }
    if (m_animationController && source.m_animationController)
        m_animationController->CopyFrom(*source.m_animationController);
    if (m_behaviorController && source.m_behaviorController)
        m_behaviorController->CopyFrom(*source.m_behaviorController);
    if (m_transitionController && source.m_transitionController)
        m_transitionController->CopyFrom(*source.m_transitionController);
    if (m_freezeFrameController && source.m_freezeFrameController)
        m_freezeFrameController->CopyFrom(*source.m_freezeFrameController);
    // A source with its sound off leaves the audio settings here as they were.
    if (m_audioProperty && source.m_audioProperty && source.m_audioProperty->IsSoundOn())
        m_audioProperty->CopyFrom(source.m_audioProperty.get());
}

void CPropertyController::RemoveAudioProperty() {
    m_audioProperty.reset();
}

// The parts write into the same object, next to each other. The audio and annotation properties
// are not written here.
void CPropertyController::Save(Json::Value& object) const {
    object["blendmode"] = m_blendMode;
    if (m_imageProperty)
        m_imageProperty->Save(object);
    if (m_transitionController)
        m_transitionController->Save(object);
    if (m_animationController)
        m_animationController->Save(object);
    if (m_freezeFrameController)
        m_freezeFrameController->Save(object);
    if (m_behaviorController)
        m_behaviorController->Save(object);
    Json::Value list; // null without layers
    for (size_t i = 0; i < m_layers.size(); ++i) {
        Json::Value entry(Json::objectValue);
        entry["index"] = static_cast<int>(i);
        m_layers[i]->Save(entry);
        list.append(entry);
    }
    object["attributesLayers"] = list;
}

void CPropertyController::LoadLayers(const Json::Value& list, int typeOffset, bool version3) {
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i) {
        const Json::Value& entry = JsonAt(list, i);
        // An entry without a type would become an empty layer that is never removed.
        if (JsonMember(entry, "layertype").isNull())
            continue;
        // Only the layer types this program makes; the offset is taken off in 64 bits, as the
        // stored value may lie anywhere.
        const long long stored = static_cast<long long>(JsonInt(entry, "layertype")) - typeOffset;
        if (stored < 0 || stored > kClipSpeedType)
            continue;
        const int type = static_cast<int>(stored);
        if (!IsFilterLayerType(type) && type != kClipSpeedType)
            continue;
        const std::shared_ptr<CPropertyLayer> layer = CreatePropertyLayer(this, type);
        // Added through AppendLayer, so a file that lists the speed layer before a filter layer
        // still ends as filter, then speed.
        AppendLayer(layer);
        if (version3)
            layer->LoadV3(entry);
        else
            layer->Load(entry);
    }
}

// Layers are added to those already there, so the controller should start without layers. A part
// whose key is null keeps its present state.
void CPropertyController::Load(const Json::Value& object) {
    m_blendMode = JsonInt(object, "blendmode");
    LoadLayers(JsonMember(object, "attributesLayers"), 0, false);
    const Json::Value& image = JsonMember(object, "attributesImage");
    const auto lock = LockImages();
    if (!image.isNull() && m_imageProperty)
        m_imageProperty->Load(image);
    const Json::Value& transitions = JsonMember(object, "attributesTransitions");
    if (!transitions.isNull() && m_transitionController)
        m_transitionController->Load(transitions);
    // After the image property: the first range starts from it.
    const Json::Value& animations = JsonMember(object, "attributesAnimations");
    if (!animations.isNull() && m_animationController)
        m_animationController->Load(animations);
    const Json::Value& freezeFrames = JsonMember(object, "attributesFreezeFrames");
    if (!freezeFrames.isNull() && m_freezeFrameController)
        m_freezeFrameController->Load(freezeFrames);
    const Json::Value& behavior = JsonMember(object, "attributesBehavior");
    if (!behavior.isNull() && m_behaviorController)
        m_behaviorController->Load(behavior);
}

// In this format the blend mode lies in the image object and the layer types are shifted by an
// offset. Animations, freeze frames and the behaviour are not read.
void CPropertyController::LoadV3(const Json::Value& object) {
    const Json::Value& image = JsonMember(object, "attributesImage");
    m_blendMode = JsonInt(image, "blendmode");
    LoadLayers(JsonMember(object, "attributesLayers"), kVersion3LayerOffset, true);
    if (!image.isNull() && m_imageProperty)
        m_imageProperty->LoadV3(image);
    const Json::Value& transitions = JsonMember(object, "attributesTransitions");
    if (!transitions.isNull() && m_transitionController)
        m_transitionController->LoadV3(transitions);
}

namespace {

struct PreviewPlayerSlot {
    std::mutex lock;
    std::shared_ptr<CRFEditablePreviewController> player;
};

// A static inside the function is made on first use, and the language guarantees a single
// initialisation even when several threads arrive together.
PreviewPlayerSlot& PreviewPlayer() {
    static PreviewPlayerSlot slot;
    return slot;
}

} // namespace

// Returns a shared pointer copied under the lock, so the player stays alive for the caller even if
// SetPreviewPlayer replaces it meanwhile.
std::shared_ptr<CRFEditablePreviewController> GetPreviewPlayer() {
    PreviewPlayerSlot& slot = PreviewPlayer();
    const std::lock_guard<std::mutex> guard(slot.lock);
    return slot.player;
}

void SetPreviewPlayer(std::shared_ptr<CRFEditablePreviewController> player) {
    PreviewPlayerSlot& slot = PreviewPlayer();
    const std::lock_guard<std::mutex> guard(slot.lock);
    // The previous player may be destroyed here, with the lock held; its destructor must not call
    // GetPreviewPlayer or SetPreviewPlayer, since one thread cannot lock a std::mutex twice.
    slot.player = std::move(player);
}
