/*
 * Applies and reverses speed changes on clips, along with what they do to the clips and tracks
 * around them. A clip whose length changes either pushes the clips behind it by the same amount,
 * through ChangeLengthMoving, or, when resolve is set and push is not, goes to a track of its own
 * through CClipSpeedTrackMove. The two single-clip commands with a push option keep the list of
 * pushed clips from Execute, so Undo and Redo move the same ones. Every command step ends by
 * notifying the document, if one is found, and running the epilogue, even when the clip or
 * property is absent.
 */
#include "editing/ClipSpeedCommands.h"

#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "editing/CommandTargets.h"
#include "editing/FilterLayerCommands.h"
#include "platform/win/Log.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyLayer.h"
#include "properties/PropertyTypes.h"

#include <algorithm>
#include <utility>

namespace {

// The document's own pointer to the element, found by its id; empty when it is not there.
std::shared_ptr<CTElement> SharedElement(const CTElement* element) {
    return FindInDocument(DocumentOf(element), element);
}

} // namespace

SpeedClipList CollectFollowingElements(const CTElement& element) {
    SpeedClipList following;
    for (std::shared_ptr<CTElement> next = element.NextOnTrack(); next;
         next = next->NextOnTrack()) {
        // A track whose clips overlap could lead the walk back; each clip is taken once.
        if (next.get() == &element ||
            std::find(following.begin(), following.end(), next) != following.end())
            break;
        following.push_back(next);
    }
    return following;
}

// The delta is signed: when a clip shrinks from 8 s to 4 s, each given element starts 4 s earlier,
// and when it grows back, 4 s later. The elements keep their distances from one another.
void MoveElementsBy(const SpeedClipList& elements, const CTimeStamp& delta) {
    if (delta.Key() == 0)
        return;
    for (const auto& element : elements)
        element->MoveTo(element->GetBegin().Plus(delta));
}

void EraseLayersWithoutSpeedReset(CPropertyController& controller, int type) {
    // Only the stack's hold on a layer ends here. A layer that a command has saved stays whole,
    // with its properties, and can be appended again by Undo.
    std::erase_if(controller.m_layers, [type](const auto& layer) {
        return type == kAllLayersKey || layer->GetType() == type;
    });
    if (controller.m_layers.empty()) {
        controller.m_rowsExpanded = 0;
        controller.m_waveformRescalePending = 1;
    }
}

void RemoveLayersAtNormalSpeed(const std::shared_ptr<CTElement>& element, int type) {
    CPropertyController* controller = ControllerOf(element.get());
    if (!controller)
        return;
    // The property must be found while its layer is still on the stack. ApplySpeedChange takes the
    // old factor first and the new one second; RestoreClipSpeedLength passes the same two the
    // other way round.
    if (const CClipSpeedProperty* speed = controller->FindClipSpeedProperty()) {
        const double factor = speed->m_speedFactor;
        ChangeLengthPushingFollowing(
            *element, [&element, factor] { element->ApplySpeedChange(factor, 1.0, 1); });
    }
    // The element has its length already: RemoveLayers would reset the speed a second time.
    EraseLayersWithoutSpeedReset(*controller, type);
}

void RestoreClipSpeedLength(const std::shared_ptr<CTElement>& element) {
    const CPropertyController* controller = ControllerOf(element.get());
    CClipSpeedProperty* speed = controller ? controller->FindClipSpeedProperty() : nullptr;
    if (!speed)
        return;
    // The property kept the range it had at that speed: its scaled length is the source's.
    ChangeLengthPushingFollowing(
        *element, [&element, speed] { element->ApplySpeedChange(1.0, speed->m_speedFactor, 1); });
    // This comes last because it reads the begin and end that the element has after the length
    // change.
    speed->SetRange(element->GetBegin(), element->GetEnd());
}

void CClipSpeedTrackMove::Apply(const std::shared_ptr<CTElement>& element) {
    CTDocument* document = element ? element->GetDocument() : nullptr;
    CTContainer* track = element ? element->GetParent() : nullptr;
    if (!document || !track) {
        LogWarning("editing", "clip %d has no track to leave", element ? element->GetID() : 0);
        return;
    }
    if (!m_track)
        m_track = CreateTrackElement(document, 0);
    // The new track goes directly after the old one: for a track at index 2 it is inserted at
    // index 3. Revert depends on this, as it finds the old track by looking at the child before
    // the new one.
    document->InsertChildAt(m_track, document->IndexOfChild(track) + 1);
    // The shared pointer is obtained before the old track lets go of the clip, so the clip stays
    // alive between RemoveChild and AddChild. If the document does not find the id, the caller's
    // pointer is used.
    const std::shared_ptr<CTElement> found = document->FindChildById(element->GetID());
    const std::shared_ptr<CTElement>& moving = found ? found : element;
    track->RemoveChild(moving);
    m_track->AddChild(moving);
}

void CClipSpeedTrackMove::Revert(const std::shared_ptr<CTElement>& element) {
    CTDocument* document = element ? element->GetDocument() : nullptr;
    if (!document || !m_track)
        return;
    m_track->RemoveChild(element);
    // The neighbour has to be looked up while the new track still has its place in the document.
    // m_track keeps the track after its removal, ready for the next Apply.
    const auto above = std::dynamic_pointer_cast<CTTrack>(document->ChildBefore(m_track.get()));
    document->RemoveChild(m_track);
    if (above)
        above->AddChild(element);
    else
        LogWarning("editing", "no track above the clip's own: clip %d stays off the timeline",
                   element->GetID());
}

CCommandAddClipSpeedLayerProperty::CCommandAddClipSpeedLayerProperty(
    std::vector<std::shared_ptr<CClipSpeedProperty>> properties)
    : m_properties(std::move(properties)) {}

void CCommandAddClipSpeedLayerProperty::Execute() {
    for (const auto& property : m_properties)
        if (CPropertyController* controller = property ? property->GetOwner() : nullptr)
            controller->AddLayerProperty(property, -1);
    // One notification covers the whole batch, sent through the document of the first property's
    // clip and carrying the height of a single row. Undo sends the same height negated.
    if (CTDocument* document =
            DocumentOf(m_properties.empty() ? nullptr : ClipOf(m_properties.front().get())))
        document->NotifyClipSpeedAdded(1, PropertyRowHeight());
    RunCommandEpilogue();
}

void CCommandAddClipSpeedLayerProperty::Undo() {
    for (const auto& property : m_properties)
        if (CPropertyController* controller = property ? property->GetOwner() : nullptr)
            controller->RemoveLayerProperty(property);
    if (CTDocument* document =
            DocumentOf(m_properties.empty() ? nullptr : ClipOf(m_properties.front().get())))
        document->NotifyClipSpeedAdded(1, -PropertyRowHeight());
    RunCommandEpilogue();
}

CCommandRemoveClipSpeedProperty::CCommandRemoveClipSpeedProperty(
    std::shared_ptr<CTElement> element, std::shared_ptr<CClipSpeedProperty> property, int resolve,
    int push)
    : m_element(std::move(element)), m_property(std::move(property)), m_resolve(resolve),
      m_push(push) {}

void CCommandRemoveClipSpeedProperty::Remove(bool first) {
    CPropertyController* controller = ControllerOf(m_element.get());
    if (!controller) {
        Finish(-PropertyRowHeight());
        return;
    }
    // The layer is saved before RemoveLayers takes it off the stack, so that Undo can append the
    // same object.
    m_removedLayer = controller->FindLayer(kClipSpeedType);
    // Redo pushes the clips Execute found: nothing is collected again.
    if (first && m_resolve && m_push)
        m_following = CollectFollowingElements(*m_element);
    // RemoveLayers resets the speed, so it has to run inside the change for the length difference
    // to be measured. The property leaves the layer first, which is why Undo puts back the layer
    // and the property in two steps. Without push m_following is empty and no other clip moves.
    ChangeLengthMoving(*m_element, m_following, [&] {
        if (m_removedLayer)
            m_removedLayer->RemoveProperty(m_property);
        controller->RemoveLayers(kClipSpeedType);
    });
    if (m_resolve && !m_push)
        m_trackMove.Apply(m_element);
    if (m_resolve && !m_push)
        if (CTDocument* document = DocumentOf(m_element.get()))
            document->NotifyTrackAdded();
    Finish(-PropertyRowHeight());
}

void CCommandRemoveClipSpeedProperty::Undo() {
    CPropertyController* controller = ControllerOf(m_element.get());
    if (controller && m_removedLayer)
        controller->AppendLayer(m_removedLayer);
    // Undo gives up its hold on the layer; a Redo looks it up on the stack again.
    m_removedLayer.reset();
    if (controller && m_property) {
        m_property->SetSelected(0);
        controller->AddLayerProperty(m_property, -1);
    }
    if (m_element && m_property) {
        const double factor = m_property->m_speedFactor;
        // Remove has left the clip at factor 1, so the change runs from 1 to the factor the
        // property still holds. The clip gets this length before Revert returns it to its old
        // track.
        ChangeLengthMoving(*m_element, m_following,
                           [this, factor] { m_element->ApplySpeedChange(1.0, factor, 1); });
        if (m_resolve && !m_push)
            m_trackMove.Revert(m_element);
    }
    if (m_resolve && !m_push)
        if (CTDocument* document = DocumentOf(m_element.get()))
            document->NotifyTrackAdded();
    Finish(PropertyRowHeight());
}

// The pixels are negative when the property row goes away and positive when Undo brings it back.
void CCommandRemoveClipSpeedProperty::Finish(int pixels) const {
    if (CTDocument* document = DocumentOf(m_element.get()))
        document->NotifyClipSpeedRemoved({SharedElement(m_element.get())}, pixels);
    RunCommandEpilogue();
}

CCommandRemoveClipSpeedProperties::CCommandRemoveClipSpeedProperties(SpeedClipList elements)
    : m_elements(std::move(elements)) {
    // The layers are saved at construction because Execute erases them. An element with several
    // clip-speed layers gets one entry for each, and one without a controller gets none.
    for (const auto& element : m_elements) {
        const CPropertyController* controller = ControllerOf(element.get());
        if (!controller)
            continue;
        std::vector<std::shared_ptr<CPropertyLayer>> layers;
        controller->CollectLayers(layers, kClipSpeedType);
        for (auto& layer : layers)
            m_savedLayers.push_back({element, std::move(layer)});
    }
}

void CCommandRemoveClipSpeedProperties::Execute() {
    // Each clip pushes those behind it in turn. With A at 0-2 s and B at 2-4 s, both at factor 2,
    // A grows to 0-4 s and moves B to 4-6 s, then B grows to 4-8 s, so a clip after B moves by 4 s
    // in all.
    for (const auto& element : m_elements)
        RemoveLayersAtNormalSpeed(element, kClipSpeedType);
    Finish(-PropertyRowHeight());
}

void CCommandRemoveClipSpeedProperties::Undo() {
    // The layers go back before any length is restored, since RestoreClipSpeedLength finds the
    // factor through the layer's property and does nothing without one.
    for (const SavedLayer& saved : m_savedLayers)
        if (CPropertyController* controller = ControllerOf(saved.element.get()))
            controller->AppendLayer(saved.layer);
    for (const auto& element : m_elements)
        RestoreClipSpeedLength(element);
    Finish(PropertyRowHeight());
}

void CCommandRemoveClipSpeedProperties::Finish(int pixels) const {
    if (CTDocument* document = DocumentOf(m_elements.empty() ? nullptr : m_elements.front().get()))
        document->NotifyClipSpeedRemoved(m_elements, pixels);
    RunCommandEpilogue();
}

CCommandUpdateClipSpeedProperty::CCommandUpdateClipSpeedProperty(
    std::shared_ptr<CClipSpeedProperty> property, double factor, int resolve, int push)
    : m_property(std::move(property)), m_otherFactor(factor), m_resolve(resolve), m_push(push) {}

void CCommandUpdateClipSpeedProperty::Step(bool first, bool undo) {
    CTElement* clip = ClipOf(m_property.get());
    const std::shared_ptr<CTElement> element = SharedElement(clip);
    if (m_property && clip) {
        // The factor is read before SetSpeed overwrites it and becomes the target of the next
        // step. Going from 1 to 2, Execute sets 2 and keeps 1, Undo sets 1 and keeps 2, and Redo
        // starts as Execute did.
        const double previous = m_property->m_speedFactor;
        if (first && m_resolve && m_push)
            m_following = CollectFollowingElements(*clip);
        // In this case m_following stays empty, so the length change below affects the clip alone.
        if (m_resolve && !m_push && element) {
            if (undo)
                m_trackMove.Revert(element);
            else
                m_trackMove.Apply(element);
        }
        ChangeLengthMoving(*clip, m_following, [this] { m_property->SetSpeed(m_otherFactor, 1); });
        m_otherFactor = previous;
    }
    if (CTDocument* document = DocumentOf(clip)) {
        document->NotifyClipSpeedUpdated(clip);
        if (m_resolve && !m_push)
            document->NotifyTrackAdded();
    }
    RunCommandEpilogue();
}

// The factors are read through m_property because the parameter has been moved from by then. This
// relies on m_property being declared before the two factors, as members are initialised in
// declaration order.
CCommandResizeClipSpeedProperty::CCommandResizeClipSpeedProperty(
    std::shared_ptr<CClipSpeedProperty> property, int keepBegin)
    : m_property(std::move(property)), m_keepBegin(keepBegin),
      m_startFactor(m_property ? m_property->m_startFactor : 1.0),
      m_endFactor(m_property ? m_property->m_speedFactor : 1.0) {}

// Unlike the other speed changes, this one moves no later clips.
void CCommandResizeClipSpeedProperty::Apply(double factor) {
    if (m_property)
        m_property->SetSpeed(factor, m_keepBegin);
    if (CTDocument* document = DocumentOf(ClipOf(m_property.get())))
        document->NotifyClipSpeedResized(m_property.get(), 1);
    RunCommandEpilogue();
}

void IssueAddClipSpeedLayerPropertyCommand(
    const std::vector<std::shared_ptr<CClipSpeedProperty>>& properties) {
    IssueCommand<CCommandAddClipSpeedLayerProperty>(properties);
}

void IssueRemoveClipSpeedPropertyCommand(const std::shared_ptr<CTElement>& element,
                                         const std::shared_ptr<CClipSpeedProperty>& property,
                                         int resolve, int push) {
    IssueCommand<CCommandRemoveClipSpeedProperty>(element, property, resolve, push);
}

// Call this while the clip-speed layers are still on their stacks, because the command saves them
// when it is made.
void IssueRemoveClipSpeedPropertiesCommand(const SpeedClipList& elements) {
    IssueCommand<CCommandRemoveClipSpeedProperties>(elements);
}

// The property must still have its old factor here: the first step records the current one for
// Undo.
void IssueUpdateClipSpeedPropertyCommand(const std::shared_ptr<CClipSpeedProperty>& property,
                                         double factor, int resolve, int push) {
    IssueCommand<CCommandUpdateClipSpeedProperty>(property, factor, resolve, push);
}

// Here the drag must have set the new factor already, as the command takes its end factor from the
// property.
void IssueResizeClipSpeedPropertyCommand(const std::shared_ptr<CClipSpeedProperty>& property,
                                         int keepBegin) {
    IssueCommand<CCommandResizeClipSpeedProperty>(property, keepBegin);
}
