/*
 * Runs the undoable edits of filter properties and layer stacks: each Issue function hands its
 * arguments to a command whose steps change a controller's layers or a property's times and
 * settings. A removal keeps shared pointers to the layers it takes off, so Undo puts back the same
 * objects and not copies. Changes of row height go to the document as signed pixels, negative when
 * rows go. Resize and move commands are made after the drag, so Execute only refreshes while Undo
 * and Redo swap times. Every step ends in RunCommandEpilogue, even when there was nothing to
 * change.
 */
#include "editing/FilterLayerCommands.h"

#include "controls/DpiScale.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "editing/ClipSpeedCommands.h"
#include "editing/CommandTargets.h"
#include "effects/AdjustmentLayerSettings.h"
#include "platform/win/Log.h"
#include "properties/FilterProperty.h"
#include "properties/LayerProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyLayer.h"
#include "properties/PropertyTypes.h"

#include <algorithm>
#include <utility>

namespace {

// The stack's own pointer to the layer that holds the property, with its index; empty and -1
// when the property is in none of the stack's layers.
std::shared_ptr<CPropertyLayer> StackLayerOf(const CPropertyController& controller,
                                             const CLayerProperty* property, int& index) {
    // FindLayerOf gives a bare pointer. The matching entry of m_layers is returned instead, so
    // that a command shares ownership and the layer outlives its removal from the stack. A holder
    // that is not itself an entry counts as not found.
    const CPropertyLayer* holder = controller.FindLayerOf(property);
    for (size_t i = 0; holder && i < controller.m_layers.size(); ++i)
        if (controller.m_layers[i].get() == holder) {
            index = static_cast<int>(i);
            return controller.m_layers[i];
        }
    index = -1;
    return {};
}

// h of the remove-all commands: the rows of the expanded element, when it is one of them.
template <typename Count>
int ExpandedRowsHeight(const FilterElementList& elements, Count count) {
    // The first element stands for the whole list, so the elements are taken to share one
    // document. Without the expanded element in the list the result is 0; with three counted
    // layers on it, the result is three row heights.
    const CTDocument* document = DocumentOf(elements.empty() ? nullptr : elements.front().get());
    const CTElement* expanded = document ? document->GetExpandedElement() : nullptr;
    const bool among = std::any_of(elements.begin(), elements.end(),
                                   [expanded](const auto& e) { return e.get() == expanded; });
    const CPropertyController* controller = among ? ControllerOf(expanded) : nullptr;
    return controller ? PropertyRowHeight() * count(*controller) : 0;
}

// The second argument follows the height: 0 pixels sends 0, any other change sends 4. The epilogue
// runs without a document too.
void NotifyLayerChange(CTDocument* document, int rebuild, int pixels) {
    if (document)
        document->NotifyFilterLayerChanged(rebuild, pixels ? 4 : 0, pixels);
    RunCommandEpilogue();
}

// The end of the resize and move steps: the layer's free spans follow the property.
void FinishRetime(CLayerProperty* property, bool updateDock) {
    // The dock state is updated before the segments are rebuilt, and the document is told last,
    // when both are current.
    if (property) {
        if (updateDock)
            property->UpdateDockState();
        if (CPropertyLayer* layer = property->GetLayer())
            layer->RebuildSegments();
    }
    if (CTDocument* document = DocumentOf(property))
        document->NotifyFilterLayerRetimed();
    RunCommandEpilogue();
}

} // namespace

int PropertyRowHeight() {
    return CDpiScale::ScaleYByStep(17);
}

CCommandAddFilterLayerProperty::CCommandAddFilterLayerProperty(LayerPropertyList properties)
    : m_properties(std::move(properties)) {}

// A null property or one without an owner is skipped, and the rest are still added.
void CCommandAddFilterLayerProperty::Execute() {
    for (const auto& property : m_properties)
        if (CPropertyController* controller = property ? property->GetOwner() : nullptr)
            controller->AddLayerProperty(property, 0);
    NotifyLayerChange(DocumentOf(m_properties.empty() ? nullptr : m_properties.front().get()), 1,
                      0);
}

void CCommandAddFilterLayerProperty::Undo() {
    // Sized like m_properties so that both lists share an index; an entry left null marks a
    // property that Redo must skip.
    m_layers.assign(m_properties.size(), nullptr);
    for (size_t i = 0; i < m_properties.size(); ++i) {
        CPropertyController* controller = m_properties[i] ? m_properties[i]->GetOwner() : nullptr;
        if (!controller)
            continue;
        int index = -1;
        const std::shared_ptr<CPropertyLayer> layer =
            StackLayerOf(*controller, m_properties[i].get(), index);
        if (!layer)
            continue;
        m_layers[i] = layer;
        // Tested before the property leaves, so 1 means the layer is about to be empty. If two of
        // these properties are all a layer holds, the first sees 2 and the layer stays, the second
        // sees 1 and it goes.
        if (layer->GetProperties().size() == 1) {
            // The position is looked up by type because the removal below also goes by type. It
            // must be read while the layer is still in the stack.
            controller->FindLayer(layer->GetType(), &index);
            m_removedLayers.push_back({controller, layer, index});
            controller->RemoveLayers(layer->GetType());
        }
        // The local shared pointer keeps the layer valid here even when the stack has just dropped
        // it.
        layer->RemoveProperty(m_properties[i]);
    }
    // One row, however many layers went: the rows belong to the one expanded element.
    NotifyLayerChange(DocumentOf(m_properties.empty() ? nullptr : m_properties.front().get()), 1,
                      m_removedLayers.empty() ? 0 : -PropertyRowHeight());
}

void CCommandAddFilterLayerProperty::Redo() {
    // Read before the list is cleared, since the height reported at the end depends on it.
    const bool reinserted = !m_removedLayers.empty();
    for (const RemovedLayer& removed : m_removedLayers)
        removed.controller->InsertLayer(removed.layer, removed.index);
    // Undo only appends to this list, so without the clear a second Redo would insert the earlier
    // layers again.
    m_removedLayers.clear();
    for (size_t i = 0; i < m_properties.size() && i < m_layers.size(); ++i)
        if (m_layers[i])
            m_layers[i]->AddProperty(m_properties[i]);
    NotifyLayerChange(DocumentOf(m_properties.empty() ? nullptr : m_properties.front().get()), 1,
                      reinserted ? PropertyRowHeight() : 0);
}

CCommandRemoveFilterProperty::CCommandRemoveFilterProperty(std::shared_ptr<CTElement> element,
                                                           std::shared_ptr<CLayerProperty> property)
    : m_element(std::move(element)), m_property(std::move(property)) {}

void CCommandRemoveFilterProperty::Execute() {
    CPropertyController* controller = ControllerOf(m_element.get());
    int index = -1;
    const std::shared_ptr<CPropertyLayer> layer =
        controller ? StackLayerOf(*controller, m_property.get(), index) : nullptr;
    if (!layer) {
        LogWarning("editing", "filter property %d is in no layer of its element",
                   m_property ? m_property->GetID() : 0);
        NotifyLayerChange(DocumentOf(m_element.get()), 1, 0);
        return;
    }
    // Starts each run without a record, so that a layer that keeps other properties is not put
    // back by Undo.
    m_removedLayer = {};
    if (layer->GetProperties().size() == 1) {
        controller->FindLayer(layer->GetType(), &index);
        m_removedLayer = {controller, layer, index};
    }
    // The property leaves first, so a removed layer is stored empty and Undo has to add the
    // property separately.
    layer->RemoveProperty(m_property);
    if (m_removedLayer.layer && m_removedLayer.index != -1)
        controller->RemoveLayers(layer->GetType());
    NotifyLayerChange(DocumentOf(m_element.get()), 1,
                      m_removedLayer.layer ? -PropertyRowHeight() : 0);
}

void CCommandRemoveFilterProperty::Undo() {
    CPropertyController* controller = ControllerOf(m_element.get());
    // Taken before the record is reset below, because the final notification still needs to know
    // whether a row returned.
    const bool putBack = m_removedLayer.layer && m_removedLayer.index != -1;
    // The old layer goes back before the property is added, so that AddLayerProperty finds it and
    // need not make a new one of that type.
    if (controller && putBack)
        controller->InsertLayer(m_removedLayer.layer, m_removedLayer.index);
    m_removedLayer = {};
    if (m_property && controller) {
        m_property->SetSelected(0);
        controller->AddLayerProperty(m_property, -1);
    }
    NotifyLayerChange(DocumentOf(m_element.get()), 1, putBack ? PropertyRowHeight() : 0);
}

CCommandRemoveAllFilterProperties::CCommandRemoveAllFilterProperties(FilterElementList elements)
    : m_elements(std::move(elements)) {
    // The layers are saved once, at construction, and serve every later Undo. Their index stays -1
    // because Undo appends them in the saved order and never reads it.
    for (const auto& element : m_elements)
        if (CPropertyController* controller = ControllerOf(element.get()))
            // The stack's own filter layers: an annotation's private mosaic layer is none of them.
            for (const auto& layer : controller->m_layers)
                if (IsFilterLayerType(layer->GetType()))
                    m_savedLayers.push_back({controller, layer, -1});
}

void CCommandRemoveAllFilterProperties::Execute() {
    // Counted before the removal, as afterwards there would be no filter layers left to measure.
    // Undo counts after its layers are back for the same reason.
    const int h =
        ExpandedRowsHeight(m_elements, [](const auto& c) { return c.CountFilterLayers(); });
    for (const auto& element : m_elements)
        if (CPropertyController* controller = ControllerOf(element.get()))
            controller->RemoveLayers(kFilterLayersKey);
    NotifyLayerChange(DocumentOf(m_elements.empty() ? nullptr : m_elements.front().get()), 1,
                      h < 1 ? 0 : -h);
}

void CCommandRemoveAllFilterProperties::Undo() {
    for (const RemovedLayer& saved : m_savedLayers)
        saved.controller->AppendLayer(saved.layer);
    // The rows stay collapsed: only the layers come back.
    const int h =
        ExpandedRowsHeight(m_elements, [](const auto& c) { return c.CountFilterLayers(); });
    NotifyLayerChange(DocumentOf(m_elements.empty() ? nullptr : m_elements.front().get()), 1,
                      h < 1 ? 0 : h);
}

CCommandRemoveAllLayerProperties::CCommandRemoveAllLayerProperties(FilterElementList elements,
                                                                   int hadClipSpeed)
    : m_elements(std::move(elements)), m_hadClipSpeed(hadClipSpeed) {
    // Unlike the filter-only command, this saves layers of every type, clip speed included.
    for (const auto& element : m_elements)
        if (CPropertyController* controller = ControllerOf(element.get()))
            for (const auto& layer : controller->m_layers)
                m_savedLayers.push_back({controller, layer, -1});
}

void CCommandRemoveAllLayerProperties::Execute() {
    // The rows are measured while the layers are still there; the loop below empties the stacks.
    const int h = ExpandedRowsHeight(m_elements, [](const auto& c) { return c.GetLayerCount(); });
    for (const auto& element : m_elements)
        RemoveLayersAtNormalSpeed(element, kAllLayersKey);
    Finish(h < 1 ? 0 : -h);
}

void CCommandRemoveAllLayerProperties::Undo() {
    for (const RemovedLayer& saved : m_savedLayers)
        saved.controller->AppendLayer(saved.layer);
    const int h = ExpandedRowsHeight(m_elements, [](const auto& c) { return c.GetLayerCount(); });
    // A second pass, run when the layers of all the elements are back on their stacks, so no
    // length is restored against a half-filled list.
    for (const auto& element : m_elements)
        RestoreClipSpeedLength(element);
    Finish(h < 1 ? 0 : h);
}

// The clip-speed flag given at construction is passed on unchanged by Execute and Undo alike; only
// the sign of the pixels tells the two apart.
void CCommandRemoveAllLayerProperties::Finish(int pixels) const {
    if (CTDocument* document = DocumentOf(m_elements.empty() ? nullptr : m_elements.front().get()))
        document->NotifyLayerPropertiesRemoved(m_elements, m_hadClipSpeed, pixels ? 4 : 0, pixels);
    RunCommandEpilogue();
}

CCommandRemovePropertyLayer::CCommandRemovePropertyLayer(std::shared_ptr<CTElement> element,
                                                         std::shared_ptr<CPropertyLayer> layer)
    : m_element(std::move(element)), m_layer(std::move(layer)) {
    // The index is looked up now, while the layer is still in the stack, and each Undo reuses it.
    // It stays -1 without a layer or controller.
    if (const CPropertyController* controller = ControllerOf(m_element.get());
        m_layer && controller)
        controller->FindLayer(m_layer->GetType(), &m_index);
}

void CCommandRemovePropertyLayer::Execute() {
    // Selection is cleared before the layer goes, so its properties do not come back selected on
    // Undo.
    if (m_layer)
        for (const auto& property : m_layer->GetProperties())
            property->SetSelected(0);
    if (CPropertyController* controller = ControllerOf(m_element.get()); m_layer && controller)
        controller->RemoveLayers(m_layer->GetType());
    CTDocument* document = DocumentOf(m_element.get());
    if (document) {
        document->NotifyFilterLayerChanged(0, 4, -PropertyRowHeight());
        document->NotifyElementsChanged(0);
    }
    RunCommandEpilogue();
}

void CCommandRemovePropertyLayer::Undo() {
    if (CPropertyController* controller = ControllerOf(m_element.get()); m_layer && controller)
        controller->InsertLayer(m_layer, m_index);
    CTDocument* document = DocumentOf(m_element.get());
    if (document) {
        document->NotifyFilterLayerChanged(0, 4, PropertyRowHeight());
        document->NotifyElementsChanged(0);
    }
    RunCommandEpilogue();
}

// The initializers read m_property because the parameter has already been moved from. Drag mode 1
// means the begin edge, any other the end edge. Both the mode and the anchor are copied here, so
// later changes to them do not affect Undo.
CCommandResizeFilterLayerProperty::CCommandResizeFilterLayerProperty(
    std::shared_ptr<CLayerProperty> property)
    : m_property(std::move(property)), m_beginEdge(m_property && m_property->GetDragMode() == 1),
      m_otherTime(m_property ? m_property->GetAnchor() : CTimeStamp()) {}

void CCommandResizeFilterLayerProperty::Execute() {
    // The drag has already changed the property.
    FinishRetime(m_property.get(), false);
}

void CCommandResizeFilterLayerProperty::Swap() {
    // One swap serves both directions. A begin dragged from 2 to 5 leaves 2 saved: Undo sets the
    // begin to 2 and saves 5, Redo sets 5 and saves 2. The other edge is untouched, so the length
    // changes.
    if (m_property)
        std::swap(m_beginEdge ? m_property->m_begin : m_property->m_end, m_otherTime);
    FinishRetime(m_property.get(), true);
}

CCommandMoveFilterLayerProperty::CCommandMoveFilterLayerProperty(
    std::shared_ptr<CLayerProperty> property)
    : m_property(std::move(property)),
      m_otherBegin(m_property ? m_property->GetAnchor() : CTimeStamp()) {}

void CCommandMoveFilterLayerProperty::Execute() {
    FinishRetime(m_property.get(), true);
}

void CCommandMoveFilterLayerProperty::Swap() {
    if (m_property) {
        // The length is taken before either edge is overwritten, so the move keeps it. A bar now
        // at 10 to 14 that began at 3 goes to 3 to 7 and saves 10, which the next swap uses to
        // return it to 10 to 14.
        const CTimeStamp duration = m_property->m_end.Minus(m_property->m_begin);
        const CTimeStamp begin = m_property->m_begin;
        m_property->m_begin = m_otherBegin;
        m_property->m_end = m_otherBegin.Plus(duration);
        m_otherBegin = begin;
    }
    FinishRetime(m_property.get(), true);
}

CCommandUpdateFilterLayerPropertySetting::CCommandUpdateFilterLayerPropertySetting(
    LayerPropertyList properties, std::shared_ptr<CAdjustmentLayerSettings> settings, void* sender)
    : m_properties(std::move(properties)), m_newSettings(std::move(settings)), m_sender(sender) {}

void CCommandUpdateFilterLayerPropertySetting::Execute() {
    // The old settings are collected here and not in the constructor, so they are those in force
    // when the command runs.
    m_oldSettings.clear();
    for (const auto& property : m_properties) {
        auto filter = std::dynamic_pointer_cast<CFilterProperty>(property);
        if (!filter)
            continue;
        // The committed copy, not the live record a moving slider already wrote into.
        const auto committed = filter->GetCommittedSettings();
        // Cloned so that later writes to the committed record cannot alter what Undo restores.
        m_oldSettings.emplace_back(filter, committed ? committed->Clone() : nullptr);
        filter->SetSettings(m_newSettings, 1);
    }
    Finish(m_sender);
}

void CCommandUpdateFilterLayerPropertySetting::Undo() {
    for (const auto& [filter, settings] : m_oldSettings)
        filter->SetSettings(settings, 1);
    Finish(nullptr);
}

void CCommandUpdateFilterLayerPropertySetting::Redo() {
    // Walks the saved entries, which are already narrowed to filters, and leaves the old settings
    // as Execute recorded them.
    for (const auto& entry : m_oldSettings)
        entry.first->SetSettings(m_newSettings, 1);
    // Only Execute names the sender; Undo and Redo pass null, so their notifications are tied to
    // no window.
    Finish(nullptr);
}

void CCommandUpdateFilterLayerPropertySetting::Finish(void* sender) const {
    const CLayerProperty* first = m_properties.empty() ? nullptr : m_properties.front().get();
    if (!first)
        LogWarning("editing", "filter settings committed for no property");
    const CPropertyLayer* layer = first ? first->GetLayer() : nullptr;
    // The first property speaks for the whole list: its layer's type, else its own type, else 0.
    // An empty list is logged but still reaches the epilogue.
    const int layerType = layer ? layer->GetType() : (first ? first->GetType() : 0);
    if (CTDocument* document = DocumentOf(first))
        document->NotifyFilterSettingChanged(layerType, sender);
    RunCommandEpilogue();
}

void IssueAddFilterLayerPropertyCommand(const LayerPropertyList& properties) {
    IssueCommand<CCommandAddFilterLayerProperty>(properties);
}

void IssueRemoveFilterPropertyCommand(const std::shared_ptr<CTElement>& element,
                                      const std::shared_ptr<CLayerProperty>& property) {
    IssueCommand<CCommandRemoveFilterProperty>(element, property);
}

void IssueRemoveAllFilterPropertiesCommand(const FilterElementList& elements) {
    IssueCommand<CCommandRemoveAllFilterProperties>(elements);
}

void IssueRemoveAllLayerPropertiesCommand(const FilterElementList& elements, int hadClipSpeed) {
    IssueCommand<CCommandRemoveAllLayerProperties>(elements, hadClipSpeed);
}

// Issue this while the layer is still in the element's stack, since the constructor looks up its
// index there.
void IssueRemovePropertyLayerCommand(const std::shared_ptr<CTElement>& element,
                                     const std::shared_ptr<CPropertyLayer>& layer) {
    IssueCommand<CCommandRemovePropertyLayer>(element, layer);
}

// Issue this after the drag has changed the property but before its drag mode and anchor are
// reset, because the constructor reads both.
void IssueResizeFilterLayerPropertyCommand(const std::shared_ptr<CLayerProperty>& property) {
    IssueCommand<CCommandResizeFilterLayerProperty>(property);
}

// The anchor must still hold the begin from before the drag; the drag mode is not read for a move.
void IssueMoveFilterLayerPropertyCommand(const std::shared_ptr<CLayerProperty>& property) {
    IssueCommand<CCommandMoveFilterLayerProperty>(property);
}

void IssueUpdateFilterLayerPropertySettingCommand(
    const LayerPropertyList& properties, const std::shared_ptr<CAdjustmentLayerSettings>& settings,
    void* sender) {
    IssueCommand<CCommandUpdateFilterLayerPropertySetting>(properties, settings, sender);
}
