// CPropertyController and the few property classes the timeline elements consult: the property
// layers, the clip-speed property, the freeze frames and the volume envelope of one clip.
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/Rect.h"

#include <memory>
#include <vector>

class CTElement;
namespace QorVE::layer {
class QorVECell;
}

// A time-ranged property living in a property layer.
class CLayerProperty {
public:
    virtual ~CLayerProperty() = default;

    CTimeStamp m_begin;
    CTimeStamp m_end;
    int m_selected = 0;
    int m_state = 0;
};

// The clip's speed factor (1.0 = normal speed) over its range.
class CClipSpeedProperty : public CLayerProperty {
public:
    // (end - begin) x the factor, rounded to whole frames (500 thousandths and more round up).
    CTimeStamp GetScaledDuration() const;

    double m_speedFactor = 1.0;
};

// One row of the clip's layer stack.
class CPropertyLayer {
public:
    explicit CPropertyLayer(int layerType) : m_layerType(layerType) {}

    int m_layerType;
    std::vector<std::shared_ptr<CLayerProperty>> m_properties;
    CRect m_rowRect;
};

// A held picture over [begin, end) of a clip.
class CFreezeFrameProperty {
public:
    bool ContainsTime(const CTimeStamp& t) const { return !m_begin.IsAfter(t) && m_end.IsAfter(t); }

    CTimeStamp m_begin;
    CTimeStamp m_end;
    int m_selected = 0;
};

// The clip's freeze frames, sorted by begin.
class CFreezeFramePropertyController {
public:
    // The freeze frame whose range contains the time, or empty.
    std::shared_ptr<CFreezeFrameProperty> FindAt(const CTimeStamp& t) const;
    // Hands the cell the freeze frames as {begin, end - begin} in list order.
    void FillEngineCell(QorVE::layer::QorVECell& cell) const;

    std::vector<std::shared_ptr<CFreezeFrameProperty>> m_freezeFrames;
};

// One point of a volume envelope.
struct CAudioControlPoint {
    CTimeStamp time;
    int percent = 100;
    int selected = 0;
};

// The volume envelope of a clip with sound.
class CAudioProperty {
public:
    // The percent in effect at a time: the last point's from the last point on, linear between
    // the two points around it, -1 before the first point (or without points).
    int GetVolumeAt(const CTimeStamp& time) const;

    int m_enabled = 1;
    int m_editing = 0;
    std::vector<std::shared_ptr<CAudioControlPoint>> m_controlPoints;
};

// The properties of one clip. The clip owns it and deletes it through the virtual destructor.
class CPropertyController {
public:
    explicit CPropertyController(CTElement* owner) : m_owner(owner) {}
    virtual ~CPropertyController() = default;

    CTElement* GetOwner() const { return m_owner; }
    bool HasPropertyLayers() const { return !m_layers.empty(); }
    int GetLayerCount() const { return static_cast<int>(m_layers.size()); }

    // Every layer property and freeze frame takes the flag.
    void SetAllSelected(int selected);
    // The first property of the first clip-speed layer (type 32) whose state is 0, or null.
    CClipSpeedProperty* FindClipSpeedProperty() const;
    // Gives each layer, in order, a row of the area's width and ScaleYByStep(17) pixels high,
    // from the area's top.
    void LayoutRows(const RECT& rowsArea);
    // After a clip-speed change the other ranges of the clip follow its new range. The ranges
    // kept here (layers and freeze frames) are owned by their own edits, so nothing moves yet.
    void OnSpeedChanged(const CTimeStamp& oldBegin, const CTimeStamp& oldEnd,
                        const CTimeStamp& newBegin, const CTimeStamp& newEnd, double oldFactor,
                        double newFactor, int keepBegin);

    std::vector<std::shared_ptr<CPropertyLayer>> m_layers;
    int m_rowsExpanded = 0;
    int m_blendMode = 0;
    // Null when the clip supports no freeze frames.
    std::unique_ptr<CFreezeFramePropertyController> m_freezeFrameController;
    // Empty when the clip has no sound.
    std::shared_ptr<CAudioProperty> m_audioProperty;
    // The filter or clip-speed property a library drag has put on the clip as a preview.
    std::shared_ptr<CLayerProperty> m_pendingLayerProperty;

    const std::shared_ptr<CLayerProperty>& GetPreviewLayerProperty() const {
        return m_pendingLayerProperty;
    }
    // Removes what a library drag of that kind put on the clip: 4 (filter) and 6 (clip speed)
    // the pending layer property, taken out of its layer first.
    void ClearDropPreview(int dragKind);
    // The layer that holds the property, or null.
    CPropertyLayer* FindLayerOf(const CLayerProperty* property) const;

private:
    CTElement* m_owner; // not owned
};
