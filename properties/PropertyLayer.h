// CPropertyLayer: one row of an element's layer stack, the properties of one type.
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/Rect.h"

#include <json/value.h>
#include <memory>
#include <vector>

class CDC;
class CFreezeFrameProperty;
class CLayerProperty;
class CPropertyController;

// A free span of a layer's range.
struct LayerSegment {
    CTimeStamp begin;
    CTimeStamp end;
};

// Keeps its properties sorted by begin and the free spans of its range in step with them. The
// range is the element's.
class CPropertyLayer {
public:
    CPropertyLayer(CPropertyController* controller, int layerType);
    explicit CPropertyLayer(int layerType) : CPropertyLayer(nullptr, layerType) {}
    CPropertyLayer(const CPropertyLayer&) = delete;
    CPropertyLayer& operator=(const CPropertyLayer&) = delete;
    virtual ~CPropertyLayer() = default;

    void AddProperty(const std::shared_ptr<CLayerProperty>& property);
    // Nothing when the property is not here. Taking out the clip speed first resets the
    // element's speed to 1 with its begin kept.
    void RemoveProperty(const std::shared_ptr<CLayerProperty>& property);
    // The property just before (previous set) or after the given one, or null.
    CLayerProperty* GetAdjacentProperty(const CLayerProperty* property, int previous) const;
    void RebuildSegments();
    // The free segment at t, or the nearest one; zero times without segments. When no segment
    // qualifies the outputs keep what the caller put in them.
    void FindSegmentAt(const CTimeStamp& t, CTimeStamp& begin, CTimeStamp& end) const;
    // New copies (new ids, same values) of another element's layer properties.
    void CopyProperties(const std::vector<std::shared_ptr<CLayerProperty>>& source);
    // The properties docked at both ends follow; the segments are left as they are.
    void SetRange(const CTimeStamp& begin, const CTimeStamp& end);
    void OnElementMoved(const CTimeStamp& newBegin, const CTimeStamp& newEnd);
    void OnElementTrimmed(const CTimeStamp& newBegin, const CTimeStamp& newEnd);
    void OnSpeedChanged(const CTimeStamp& oldBegin, const CTimeStamp& oldEnd,
                        const CTimeStamp& newBegin, const CTimeStamp& newEnd, double oldFactor,
                        double newFactor);

    // --- freeze frames: the layer's new range is [begin, end], the clip-speed factor went from
    // oldFactor to newFactor. Replaced properties are new copies: the originals go to removed,
    // the copies to added, so that an undo can swap them back.
    using LayerProperties = std::vector<std::shared_ptr<CLayerProperty>>;
    void ApplyAddFreezeFrame(const CFreezeFrameProperty& freezeFrame, LayerProperties& removed,
                             LayerProperties& added, const CTimeStamp& begin, const CTimeStamp& end,
                             double oldFactor, double newFactor);
    void ApplyRemoveFreezeFrame(const CFreezeFrameProperty& freezeFrame, LayerProperties& removed,
                                LayerProperties& added, const CTimeStamp& begin,
                                const CTimeStamp& end, double oldFactor, double newFactor);
    // The freeze frames in time order.
    void ApplyRemoveAllFreezeFrames(
        const std::vector<std::shared_ptr<CFreezeFrameProperty>>& freezeFrames,
        LayerProperties& removed, LayerProperties& added, const CTimeStamp& begin,
        const CTimeStamp& end, double oldFactor, double newFactor);
    // The freeze frame's end moved from oldEnd to its current end.
    void ApplyFreezeFrameDuration(const CFreezeFrameProperty& freezeFrame, const CTimeStamp& oldEnd,
                                  LayerProperties& removed, LayerProperties& added,
                                  const CTimeStamp& begin, const CTimeStamp& end, double oldFactor,
                                  double newFactor);
    // For each boundary of the property, the last freeze frame that ends before it or holds it
    // (inside set), -1 for none. True when either boundary found one.
    static bool
    LocateFreezeFrames(const std::vector<std::shared_ptr<CFreezeFrameProperty>>& freezeFrames,
                       const CLayerProperty& property, int& beginIndex, int& beginInside,
                       int& endIndex, int& endInside);

    // Fills the row (scrolled, below the ruler, relative to origin), then lets every property
    // draw its bar.
    void Draw(CDC& dc, POINT origin);
    void DrawRow(CDC& dc, POINT origin) { Draw(dc, origin); }

    void Save(Json::Value& object) const;
    void Load(const Json::Value& object);
    void LoadV3(const Json::Value& object);

    int GetType() const { return m_layerType; }
    const CTimeStamp& GetBegin() const { return m_begin; }
    const CTimeStamp& GetEnd() const { return m_end; }
    const std::vector<LayerSegment>& GetSegments() const { return m_segments; }
    const std::vector<std::shared_ptr<CLayerProperty>>& GetProperties() const {
        return m_properties;
    }

    // Public for the element code that inspects rows directly.
    int m_layerType;
    std::vector<std::shared_ptr<CLayerProperty>> m_properties;
    CRect m_rowRect;

private:
    struct FreezeOutcome;
    template <class Rule>
    void ApplyFreezeRule(const Rule& rule, LayerProperties& removed, LayerProperties& added,
                         const CTimeStamp& begin, const CTimeStamp& end);
    std::shared_ptr<CLayerProperty> MakeCopy(const CLayerProperty& property) const;
    void LoadEntries(const Json::Value& object, int propertyType, int subId, bool version3);

    CPropertyController* m_controller; // not owned
    std::vector<LayerSegment> m_segments;
    CTimeStamp m_begin;
    CTimeStamp m_end;
};
