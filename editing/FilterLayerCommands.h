// The undoable edits of filter properties and of the layer stacks that hold them: adding and
// removing filters and layers, moving and resizing a filter bar, and committed settings.
#pragma once

#include "document/TimeStamp.h"
#include "editing/Command.h"

#include <memory>
#include <utility>
#include <vector>

class CAdjustmentLayerSettings;
class CFilterProperty;
class CLayerProperty;
class CPropertyController;
class CPropertyLayer;
class CTElement;

using FilterElementList = std::vector<std::shared_ptr<CTElement>>;
using LayerPropertyList = std::vector<std::shared_ptr<CLayerProperty>>;

// One property row of the timeline: the height by which rows appear or go.
int PropertyRowHeight();

// A layer taken off a stack, with the controller it goes back to and the index it had there.
struct RemovedLayer {
    CPropertyController* controller = nullptr; // the element's, kept alive by the element
    std::shared_ptr<CPropertyLayer> layer;
    int index = -1;
};

// The new properties (one per target, made by the caller) go into the first layer of their
// type, which is made as the first row when missing.
class CCommandAddFilterLayerProperty : public CCommand {
public:
    explicit CCommandAddFilterLayerProperty(LayerPropertyList properties);
    void Execute() override;
    void Undo() override;
    void Redo() override;
    CString GetName() const override { return L"COMMAND: ADD_FILTER_PROPERTY"; }

private:
    LayerPropertyList m_properties;
    // The layer of each property, taken when it leaves it, so that Redo puts it back there.
    std::vector<std::shared_ptr<CPropertyLayer>> m_layers;
    std::vector<RemovedLayer> m_removedLayers;
};

// The property's layer goes too when it is left empty.
class CCommandRemoveFilterProperty : public CCommand {
public:
    CCommandRemoveFilterProperty(std::shared_ptr<CTElement> element,
                                 std::shared_ptr<CLayerProperty> property);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: REMOVE_FILTER_PROPERTY"; }

private:
    std::shared_ptr<CTElement> m_element;
    std::shared_ptr<CLayerProperty> m_property;
    RemovedLayer m_removedLayer;
};

// Every filter layer of the elements; the clip-speed layer stays.
class CCommandRemoveAllFilterProperties : public CCommand {
public:
    explicit CCommandRemoveAllFilterProperties(FilterElementList elements);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: REMOVE_ALL_FILTERS"; }

private:
    FilterElementList m_elements;
    std::vector<RemovedLayer> m_savedLayers;
};

// Every layer of the elements; a sped-up element gets its normal-speed length back and the
// elements after it on its track move by the change.
class CCommandRemoveAllLayerProperties : public CCommand {
public:
    CCommandRemoveAllLayerProperties(FilterElementList elements, int hadClipSpeed);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: REMOVE_ALL_LAYERS"; }

private:
    void Finish(int pixels) const;

    FilterElementList m_elements;
    std::vector<RemovedLayer> m_savedLayers;
    int m_hadClipSpeed;
};

// A settings window's close button: the window's layer leaves the stack.
class CCommandRemovePropertyLayer : public CCommand {
public:
    CCommandRemovePropertyLayer(std::shared_ptr<CTElement> element,
                                std::shared_ptr<CPropertyLayer> layer);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: REMOVE_PROPERTY_LAYER"; }

private:
    std::shared_ptr<CTElement> m_element;
    std::shared_ptr<CPropertyLayer> m_layer;
    int m_index = -1;
};

// An edge drag that has already changed the property; each step swaps the dragged edge with the
// time it had before.
class CCommandResizeFilterLayerProperty : public CCommand {
public:
    explicit CCommandResizeFilterLayerProperty(std::shared_ptr<CLayerProperty> property);
    void Execute() override;
    void Undo() override { Swap(); }
    void Redo() override { Swap(); }
    CString GetName() const override { return L"COMMAND: RESIZE_FILTER_PROPERTY"; }

private:
    void Swap();

    std::shared_ptr<CLayerProperty> m_property;
    int m_beginEdge;
    CTimeStamp m_otherTime;
};

// A body move that has already moved the property; each step swaps its begin back.
class CCommandMoveFilterLayerProperty : public CCommand {
public:
    explicit CCommandMoveFilterLayerProperty(std::shared_ptr<CLayerProperty> property);
    void Execute() override;
    void Undo() override { Swap(); }
    void Redo() override { Swap(); }
    CString GetName() const override { return L"COMMAND: MOVE_FILTER_PROPERTY"; }

private:
    void Swap();

    std::shared_ptr<CLayerProperty> m_property;
    CTimeStamp m_otherBegin;
};

// A committed settings record, shared by every filter property of the list. Every commit is a
// step, also when no value changed. Properties that are no filters are left alone.
class CCommandUpdateFilterLayerPropertySetting : public CCommand {
public:
    CCommandUpdateFilterLayerPropertySetting(LayerPropertyList properties,
                                             std::shared_ptr<CAdjustmentLayerSettings> settings,
                                             void* sender);
    void Execute() override;
    void Undo() override;
    void Redo() override;
    CString GetName() const override { return L"COMMAND: UPDATE_FILTER_LAYER_PROPERTY"; }

private:
    void Finish(void* sender) const;

    LayerPropertyList m_properties;
    std::shared_ptr<CAdjustmentLayerSettings> m_newSettings;
    // Each filter property with a clone of its committed settings before the edit (empty when
    // it had none).
    std::vector<
        std::pair<std::shared_ptr<CFilterProperty>, std::shared_ptr<CAdjustmentLayerSettings>>>
        m_oldSettings;
    void* m_sender; // the settings window, only passed on
};

// Each issues its command as one undo step. Main thread only.
void IssueAddFilterLayerPropertyCommand(const LayerPropertyList& properties);
void IssueRemoveFilterPropertyCommand(const std::shared_ptr<CTElement>& element,
                                      const std::shared_ptr<CLayerProperty>& property);
void IssueRemoveAllFilterPropertiesCommand(const FilterElementList& elements);
void IssueRemoveAllLayerPropertiesCommand(const FilterElementList& elements, int hadClipSpeed);
void IssueRemovePropertyLayerCommand(const std::shared_ptr<CTElement>& element,
                                     const std::shared_ptr<CPropertyLayer>& layer);
void IssueResizeFilterLayerPropertyCommand(const std::shared_ptr<CLayerProperty>& property);
void IssueMoveFilterLayerPropertyCommand(const std::shared_ptr<CLayerProperty>& property);
void IssueUpdateFilterLayerPropertySettingCommand(
    const LayerPropertyList& properties, const std::shared_ptr<CAdjustmentLayerSettings>& settings,
    void* sender);
