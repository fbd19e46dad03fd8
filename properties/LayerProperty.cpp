/*
 * Ties a property's time range to its bar on the timeline and to the ends of its layer. CalcLayout
 * turns the range into pixel rectangles, HitTest picks the edge a press takes hold of, and the
 * drag methods turn mouse movement back into time. An edge drag ends by working out the dock bits
 * from the new range; ApplyDock goes the other way and sets the range from the bits. The element's
 * range and the neighbours in the layer limit how far a bar can grow or move.
 */
#include "properties/LayerProperty.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/JsonRead.h"
#include "document/TElement.h"
#include "document/Timeline.h"
#include "properties/PanelScale.h"
#include "properties/PropertyController.h"
#include "properties/PropertyLayer.h"

namespace {

using rfpanel::TimeOfPixels;
using rfpanel::Zoom;

// The width of one frame at the most detailed zoom level: the narrowest a bar is drawn.
int MinimumBarWidth() {
    const CTimeline& timeline = CTimeline::GetInstance();
    int widest = 0;
    for (int i = 0; i < timeline.GetUnitCount(); ++i) {
        const CTimelineUnit& unit = timeline.GetUnit(i);
        // A unit without minor frames is skipped, since it would divide by zero. The division
        // drops the remainder, so 10 pixels over 4 frames count as 2.
        if (unit.GetMinorFrames() > 0)
            widest = std::max(widest, unit.GetMinorPixels() / unit.GetMinorFrames());
    }
    return widest;
}

} // namespace

void CLayerProperty::SaveLayerKeys(Json::Value& object) const {
    CTimeStampProperty::Save(object);
    object["leftdock"] = (m_dockState & 1) != 0;
    object["rightdock"] = (m_dockState & 2) != 0;
}

void CLayerProperty::LoadLayerKeys(const Json::Value& object) {
    CTimeStampProperty::Load(object);
    LoadDockKeys(object);
}

void CLayerProperty::LoadDockKeys(const Json::Value& object) {
    const bool left = JsonBool(object, "leftdock");
    const bool right = JsonBool(object, "rightdock");
    m_dockState = (left ? 1 : 0) | (right ? 2 : 0);
}

void CLayerProperty::LoadV3(const Json::Value& object) {
    Load(object);
    LoadDockKeys(object);
}

// The layer pointer and the drop preview flag stay as they are, so the copy is not tied to the
// source's layer. Null, or a source of another class, leaves the dock bits alone.
void CLayerProperty::CopyFrom(const CPropertyBase* other) {
    CTimeStampProperty::CopyFrom(other);
    if (const auto* source = dynamic_cast<const CLayerProperty*>(other))
        m_dockState = source->m_dockState;
}

const CTElement* CLayerProperty::Element() const {
    return GetOwner() ? GetOwner()->GetOwner() : nullptr;
}

CTimeStamp CLayerProperty::ElementBegin() const {
    if (const CTElement* element = Element())
        return element->GetBegin();
    return m_layer ? m_layer->GetBegin() : CTimeStamp();
}

CTimeStamp CLayerProperty::ElementEnd() const {
    if (const CTElement* element = Element())
        return element->GetEnd();
    return m_layer ? m_layer->GetEnd() : CTimeStamp();
}

void CLayerProperty::CalcLayout(const RECT& row) {
    m_barRect = CRect(row);
    m_barRect.left = Zoom().TimeToPixel(m_begin);
    m_barRect.right = Zoom().TimeToPixel(m_end);
    const int minimum = MinimumBarWidth();
    if (m_barRect.right - m_barRect.left < minimum)
        m_barRect.right = m_barRect.left + minimum;
    m_barRect.bottom -= 1;

    const int oneY = CDpiScale::ScaleYByStep(1);
    const int handle = CDpiScale::ScaleXByStep(14);
    m_leftHandleRect = m_barRect;
    m_leftHandleRect.DeflateRect(0, oneY);
    m_leftHandleRect.right = m_barRect.left + handle;
    m_rightHandleRect = m_barRect;
    m_rightHandleRect.DeflateRect(0, oneY);
    m_rightHandleRect.left = m_barRect.right - handle;
}

COLORREF CLayerProperty::GetBarColor() const {
    return IsSelected() ? CUITheme::GetColor132() : CUITheme::GetColor131();
}

bool CLayerProperty::Draw(CDC& /*dc*/, POINT /*origin*/) {
    if (!m_layer)
        return false;
    return m_end.IsAfter(m_layer->GetBegin()) && m_begin.IsBefore(m_layer->GetEnd());
}

bool CLayerProperty::HitTest(POINT point) {
    m_dragMode = 0;
    m_grabOffset = 0;
    const int width = m_barRect.right - m_barRect.left;
    CRect leftZone = m_leftHandleRect;
    CRect rightZone = m_rightHandleRect;
    // On a bar too narrow for two full handles each zone gets half of it. With handles of 14 and a
    // width of 20 both zones are 10 wide and do not overlap.
    if (2 * CDpiScale::ScaleXByStep(14) >= width) {
        leftZone.right = leftZone.left + width / 2;
        rightZone.left = rightZone.right - width / 2;
    }
    if (leftZone.PtInRect(point)) {
        m_dragMode = 1;
        // The distance from the edge to the pointer, which OnEdgeDrag takes off again so that the
        // edge does not jump to the pointer. With the edge at 100 and a press at 104 the offset is
        // 4, and a move to 110 shifts the edge by 6 pixels.
        m_grabOffset = point.x - m_leftHandleRect.left;
        return true;
    }
    if (rightZone.PtInRect(point)) {
        m_dragMode = 2;
        m_grabOffset = m_rightHandleRect.right - point.x;
        return true;
    }
    return false;
}

// Distances are measured from the laid-out bar, so CalcLayout has to run between two calls;
// otherwise the same distance would be added to the range again.
void CLayerProperty::OnEdgeDrag(POINT point) {
    const CTimeStamp oneFrame = CTimeStamp::OneFrame();
    CLayerProperty* previous = m_layer ? m_layer->GetAdjacentProperty(this, 1) : nullptr;
    CLayerProperty* next = m_layer ? m_layer->GetAdjacentProperty(this, 0) : nullptr;
    if (m_dragMode == 1) {
        const int target = point.x - m_grabOffset;
        CTimeStamp begin;
        if (target >= m_barRect.left) {
            begin = m_begin.Plus(TimeOfPixels(target - m_barRect.left));
            // Shrinking stops one frame before the other edge, so the range keeps at least one
            // frame.
            const CTimeStamp latest = m_end.Minus(oneFrame);
            if (!begin.IsBefore(latest))
                begin = latest;
        } else {
            CTimeStamp limit = ElementBegin();
            if (previous && previous->m_end.IsAfter(limit))
                limit = previous->m_end;
            begin = m_begin.Minus(TimeOfPixels(m_barRect.left - target));
            if (begin.IsBefore(limit))
                begin = limit;
        }
        m_begin = begin;
    } else if (m_dragMode == 2) {
        const int target = point.x + m_grabOffset;
        CTimeStamp end;
        if (target >= m_barRect.right) {
            CTimeStamp limit = ElementEnd();
            if (next && limit.IsAfter(next->m_begin))
                limit = next->m_begin;
            end = m_end.Plus(TimeOfPixels(target - m_barRect.right));
            if (end.IsAfter(limit))
                end = limit;
            // The limit can lie before the begin; the range and the dock bits are then left
            // untouched.
            if (m_begin.IsAfter(end))
                return;
        } else {
            end = m_end.Minus(TimeOfPixels(m_barRect.right - target));
            const CTimeStamp earliest = m_begin.Plus(oneFrame);
            if (end.IsBefore(earliest))
                end = earliest;
        }
        m_end = end;
    } else {
        return;
    }
    UpdateDockState();
}

void CLayerProperty::OnBodyDrag(POINT point) {
    CLayerProperty* previous = m_layer ? m_layer->GetAdjacentProperty(this, 1) : nullptr;
    CLayerProperty* next = m_layer ? m_layer->GetAdjacentProperty(this, 0) : nullptr;
    const CTimeStamp lower = previous ? previous->m_end : ElementBegin();
    const CTimeStamp upper = next ? next->m_begin : ElementEnd();
    // The length is fixed before the move; the edge that moves ahead is clamped and the other
    // follows from it. A range of 10 to 20 pushed right by 8 against an upper limit of 25 becomes
    // 15 to 25.
    const CTimeStamp duration = m_end.Minus(m_begin);
    CTimeStamp begin;
    CTimeStamp end;
    if (point.x >= m_lastMousePoint.x) {
        end = m_end.Plus(TimeOfPixels(point.x - m_lastMousePoint.x));
        if (end.IsAfter(upper))
            end = upper;
        begin = end.Minus(duration);
    } else {
        begin = m_begin.Minus(TimeOfPixels(m_lastMousePoint.x - point.x));
        if (begin.IsBefore(lower))
            begin = lower;
        end = begin.Plus(duration);
    }
    m_begin = begin;
    m_end = end;
    m_lastMousePoint = point;
}

void CLayerProperty::UpdateDockState() {
    m_dockState = 0;
    if (!m_layer)
        return;
    // Touching the layer's begin is not enough: with another property before this one the bit
    // stays clear.
    if (m_begin == m_layer->GetBegin() && !m_layer->GetAdjacentProperty(this, 1))
        m_dockState |= 1;
    if (m_end == m_layer->GetEnd() && !m_layer->GetAdjacentProperty(this, 0))
        m_dockState |= 2;
}

void CLayerProperty::ApplyDock() {
    if (!m_layer)
        return;
    switch (m_dockState) {
    case 3:
        m_begin = m_layer->GetBegin();
        m_end = m_layer->GetEnd();
        break;
    case 1:
        m_begin = m_layer->GetBegin();
        // An edge that would pass the other stops on it, which leaves an empty range rather than a
        // reversed one.
        if (m_begin.IsAfter(m_end))
            m_begin = m_end;
        break;
    case 2:
        m_end = m_layer->GetEnd();
        if (m_end.IsBefore(m_begin))
            m_end = m_begin;
        break;
    default:
        break;
    }
}
