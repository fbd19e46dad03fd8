/*
 * Keeps the timed properties of one layer on a clip, sorted by begin, works out the free spans
 * between them, paints their row and reads and writes them as JSON. Adding, removing, moving and
 * trimming first change the list or the layer's range and then rebuild the segments, which
 * FindSegmentAt searches. Neighbour lookup and segment building both count on the sort order, so
 * an insertion has to sort before either is used. The layer's begin and end are its own copy of
 * the clip's range, and the range methods bring them up to date.
 */
#include "properties/PropertyLayer.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/JsonRead.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "platform/mfc/DC.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/LayerProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"

#include <algorithm>

CPropertyLayer::CPropertyLayer(CPropertyController* controller, int layerType)
    : m_layerType(layerType), m_controller(controller) {
    if (const CTElement* element = controller ? controller->GetOwner() : nullptr) {
        m_begin = element->GetBegin();
        m_end = element->GetEnd();
    }
}

void CPropertyLayer::AddProperty(const std::shared_ptr<CLayerProperty>& property) {
    if (!property)
        return;
    m_properties.push_back(property);
    property->SetLayer(this);
    // Sorted before docking, so that a lookup through GetAdjacentProperty finds the new property
    // at its place in time.
    std::sort(m_properties.begin(), m_properties.end(),
              [](const auto& a, const auto& b) { return a->m_begin.IsBefore(b->m_begin); });
    property->UpdateDockState();
    RebuildSegments();
}

void CPropertyLayer::RemoveProperty(const std::shared_ptr<CLayerProperty>& property) {
    const auto found = std::find(m_properties.begin(), m_properties.end(), property);
    if (!property || found == m_properties.end())
        return;
    // The clip goes from its present factor back to 1.0 while the speed property is still in the
    // layer. The erase below searches the list again, so it does not use an iterator from before
    // this call.
    if (property->GetType() == kClipSpeedType && m_controller) {
        const CClipSpeedProperty* speed = m_controller->FindClipSpeedProperty();
        if (speed && m_controller->GetOwner())
            m_controller->GetOwner()->ApplySpeedChange(speed->m_speedFactor, 1.0, 1);
    }
    m_properties.erase(std::find(m_properties.begin(), m_properties.end(), property));
    RebuildSegments();
}

// Non-zero previous asks for the property before, zero for the one after. The result is null at
// either end of the list and for a property not in this layer.
CLayerProperty* CPropertyLayer::GetAdjacentProperty(const CLayerProperty* property,
                                                    int previous) const {
    for (size_t i = 0; i < m_properties.size(); ++i) {
        if (m_properties[i].get() != property)
            continue;
        if (previous)
            return i > 0 ? m_properties[i - 1].get() : nullptr;
        return i + 1 < m_properties.size() ? m_properties[i + 1].get() : nullptr;
    }
    return nullptr;
}

// Segments are the spans no property covers; drop previews count as free. In a layer of 0-10 s,
// properties at 1-6, 2-3 and 8-9 s leave 0-1, 6-8 and 9-10 s, as the cursor stays at 6 past the
// second one. A property filling the range leaves no segment.
void CPropertyLayer::RebuildSegments() {
    m_segments.clear();
    if (m_properties.empty()) {
        m_segments.push_back({m_begin, m_end});
        return;
    }
    if (m_properties.size() == 1) {
        const CLayerProperty& only = *m_properties.front();
        if (only.IsDropPreview()) {
            m_segments.push_back({m_begin, m_end});
            return;
        }
        if (m_begin.IsBefore(only.m_begin))
            m_segments.push_back({m_begin, only.m_begin});
        if (m_end.IsAfter(only.m_end))
            m_segments.push_back({only.m_end, m_end});
        return;
    }
    CTimeStamp cursor = m_begin;
    for (const auto& property : m_properties) {
        if (property->IsDropPreview())
            continue;
        if (cursor.IsBefore(property->m_begin))
            m_segments.push_back({cursor, property->m_begin});
        // An overlapping property ending early must not reopen the span it shares.
        if (property->m_end.IsAfter(cursor))
            cursor = property->m_end;
    }
    if (cursor.IsBefore(m_end))
        m_segments.push_back({cursor, m_end});
}

void CPropertyLayer::FindSegmentAt(const CTimeStamp& t, CTimeStamp& begin, CTimeStamp& end) const {
    if (m_segments.empty()) {
        begin = CTimeStamp();
        end = CTimeStamp();
        return;
    }
    // A lone segment is the answer even when t lies outside it.
    if (m_segments.size() == 1) {
        begin = m_segments.front().begin;
        end = m_segments.front().end;
        return;
    }
    for (const LayerSegment& segment : m_segments) {
        if (!t.IsBefore(segment.begin) && !t.IsAfter(segment.end)) {
            begin = segment.begin;
            end = segment.end;
            return;
        }
    }
    const CTElement* element = m_controller ? m_controller->GetOwner() : nullptr;
    CTimeStamp best = element ? element->GetDuration() : m_end.Minus(m_begin);
    // Here t is in no segment, so the nearer neighbour is taken. On a 10 s clip with segments 0-2
    // s and 8-10 s, t = 4 s gives the first (2 s against 4 s away) and t = 7 s the second. At 5 s
    // the earlier one stays, since the later must be strictly nearer.
    for (const LayerSegment& segment : m_segments) {
        if (t.IsAfter(segment.begin) && t.IsAfter(segment.end)) {
            const CTimeStamp distance = t.Minus(segment.end);
            if (best.IsAfter(distance)) {
                begin = segment.begin;
                end = segment.end;
            }
            best = distance;
        } else if (t.IsBefore(segment.begin) && t.IsBefore(segment.end)) {
            if (best.IsAfter(segment.begin.Minus(t))) {
                begin = segment.begin;
                end = segment.end;
                return;
            }
        }
    }
}

void CPropertyLayer::CopyProperties(const std::vector<std::shared_ptr<CLayerProperty>>& source) {
    for (const auto& original : source) {
        if (!original)
            continue;
        const int type = original->GetType();
        // Filters are created as one type plus a sub id, so a filter's type is split for the call;
        // other types pass unchanged with -1.
        const bool filter = IsFilterLayerType(type);
        auto copy = std::dynamic_pointer_cast<CLayerProperty>(CPropertyController::CreateProperty(
            m_controller, filter ? kFilterPropertyType : type, filter ? FilterSubId(type) : -1));
        if (!copy)
            continue;
        copy->SetLayer(this);
        copy->CopyFrom(original.get());
        AddProperty(copy);
    }
}

// State 3 is both dock bits together, so only properties docked at both ends follow the layer.
// When 0-10 s becomes 0-12 s, one at 0-10 s stretches and one at 0-4 s stays.
void CPropertyLayer::SetRange(const CTimeStamp& begin, const CTimeStamp& end) {
    m_begin = begin;
    m_end = end;
    for (const auto& property : m_properties)
        if (property->GetDockState() == 3)
            property->SetRange(begin, end);
}

void CPropertyLayer::OnElementMoved(const CTimeStamp& newBegin, const CTimeStamp& newEnd) {
    // Taken before m_begin is overwritten, or it would be zero. A move from 5 s to 8 s takes a
    // property at 6-7 s to 9-10 s.
    const CTimeStamp distance = newBegin.Minus(m_begin);
    m_begin = newBegin;
    m_end = newEnd;
    for (const auto& property : m_properties)
        property->Offset(distance);
    RebuildSegments();
}

void CPropertyLayer::OnElementTrimmed(const CTimeStamp& newBegin, const CTimeStamp& newEnd) {
    // The new range is stored first, as ApplyDock is handed none.
    m_begin = newBegin;
    m_end = newEnd;
    for (const auto& property : m_properties)
        property->ApplyDock();
    RebuildSegments();
}

void CPropertyLayer::OnSpeedChanged(const CTimeStamp& oldBegin, const CTimeStamp& oldEnd,
                                    const CTimeStamp& newBegin, const CTimeStamp& newEnd,
                                    double oldFactor, double newFactor) {
    m_begin = newBegin;
    m_end = newEnd;
    for (const auto& property : m_properties)
        property->OnRangeChanged(oldBegin, oldEnd, newBegin, newEnd, oldFactor, newFactor);
}

void CPropertyLayer::Draw(CDC& dc, POINT origin) {
    // A copy is shifted by scroll and origin, so m_rowRect keeps its place for the next paint. The
    // background must come before the properties or it would cover them.
    CRect row = m_rowRect;
    const CTElement* element = m_controller ? m_controller->GetOwner() : nullptr;
    if (const CTDocument* document = element ? element->GetDocument() : nullptr)
        row.OffsetRect(-document->GetScrollX(), -document->GetScrollY());
    row.OffsetRect(-origin.x, CDpiScale::ScaleYByStep(46) - origin.y);
    dc.FillSolidRect(&row, CUITheme::GetColor118()); // the property-row background
    for (const auto& property : m_properties)
        property->Draw(dc, origin);
}

void CPropertyLayer::Save(Json::Value& object) const {
    object["layertype"] = static_cast<Json::UInt>(m_layerType);
    // LoadEntries goes by the size of the list and does not read this count.
    object["propertycount"] = static_cast<int>(m_properties.size());
    Json::Value list; // stays null for an empty layer
    for (const auto& property : m_properties) {
        Json::Value entry(Json::objectValue);
        property->Save(entry);
        list.append(entry);
    }
    object["layerproperties"] = list;
}

void CPropertyLayer::LoadEntries(const Json::Value& object, int propertyType, int subId,
                                 bool version3) {
    const Json::Value& list = JsonMember(object, "layerproperties");
    // The entries are collected, then sorted and segmented once: doing both at every entry
    // made a long list quadratic. Each entry still docks against the entries before it, as
    // when they are added one by one: it has a neighbour before it once any earlier entry
    // begins no later, and one after it once any earlier entry begins later.
    const CLayerProperty* earliest = nullptr;
    // Raw pointers are enough: shared pointers in m_properties own the objects, which stay put
    // when the vector grows.
    const CLayerProperty* latest = nullptr;
    for (const auto& p : m_properties) {
        if (!earliest || p->m_begin.IsBefore(earliest->m_begin))
            earliest = p.get();
        if (!latest || latest->m_begin.IsBefore(p->m_begin))
            latest = p.get();
    }
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i) {
        auto property = std::dynamic_pointer_cast<CLayerProperty>(
            CPropertyController::CreateProperty(m_controller, propertyType, subId));
        if (!property)
            continue;
        property->SetLayer(this);
        if (version3)
            property->LoadV3(JsonAt(list, i));
        else
            property->Load(JsonAt(list, i));
        const bool before = earliest && !property->m_begin.IsBefore(earliest->m_begin);
        const bool after = latest && property->m_begin.IsBefore(latest->m_begin);
        // Bit 1 is docked at the layer's begin, bit 2 at its end. In a layer of 0-10 s, an entry
        // at 0-4 s gets 1 and a following one at 4-10 s gets 2; a lone 0-10 s gets 3. A second
        // entry beginning at 0 s gets no bit 1, as the first counts as before it.
        int dock = 0;
        if (property->m_begin == m_begin && !before)
            dock |= 1;
        if (property->m_end == m_end && !after)
            dock |= 2;
        property->SetDockState(dock);
        // Updated after docking, so an entry is not compared with itself, and before the move
        // below empties the pointer.
        if (!earliest || property->m_begin.IsBefore(earliest->m_begin))
            earliest = property.get();
        if (!latest || latest->m_begin.IsBefore(property->m_begin))
            latest = property.get();
        m_properties.push_back(std::move(property));
    }
    // Stable, so entries with the same begin keep the order they were read in.
    std::stable_sort(m_properties.begin(), m_properties.end(),
                     [](const auto& a, const auto& b) { return a->m_begin.IsBefore(b->m_begin); });
    RebuildSegments();
}

void CPropertyLayer::Load(const Json::Value& object) {
    if (m_layerType == kClipSpeedType)
        LoadEntries(object, kClipSpeedType, -1, false);
    else
        LoadEntries(object, kFilterPropertyType, FilterSubId(m_layerType), false);
}

// Treats the layer as a filter layer whatever its type; unlike Load, it has no branch for speed.
void CPropertyLayer::LoadV3(const Json::Value& object) {
    LoadEntries(object, kFilterPropertyType, FilterSubId(m_layerType), true);
}
