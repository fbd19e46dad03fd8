/*
 * Places a held-picture range on its clip, keeps it there when the clip's speed changes, and
 * stores it in JSON. Begin and end are absolute times and the position in the clip follows from
 * them, so loading and rescaling refresh it as their last step. Layout turns the times into
 * content rectangles and drawing moves those into the clip's view, so layout has to run again
 * after the times or the zoom change and before the next drawing.
 */
#include "properties/FreezeFrameProperty.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/JsonRead.h"
#include "document/TElement.h"
#include "document/ThemePainting.h"
#include "document/Timeline.h"
#include "platform/mfc/MemoryCanvas.h"
#include "properties/PanelScale.h"
#include "properties/PropertyController.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

using rfpanel::Zoom;

// Thousandths of a frame at 30 per second, the rate the file is read back at.
std::int64_t ThousandthsAt30(const CTimeStamp& t) {
    // Multiplying before dividing keeps the precision: 50000 at rate 25 becomes 60000, two seconds
    // in both. A rate of zero or less passes the count through unchanged, which also keeps zero
    // out of the division.
    if (t.rate == 30 || t.rate <= 0)
        return t.Key();
    return t.Key() * 30 / t.rate;
}

// A length scaled by a / b in thousandths of a frame, truncated after each step.
CTimeStamp Rescale(const CTimeStamp& t, double a, double b) {
    const auto atOld = static_cast<std::int64_t>(static_cast<double>(t.Key()) * a);
    const auto atNew = static_cast<std::int64_t>(static_cast<double>(atOld) / b);
    return CTimeStamp::FromKey(atNew, t.rate);
}

const CTElement* ClipOf(const CPropertyController* owner) {
    return owner ? owner->GetOwner() : nullptr;
}

} // namespace

// Without the theme image the handle width stays 0 and layout produces empty handle rectangles.
CFreezeFrameProperty::CFreezeFrameProperty(CPropertyController* owner) : CTimeStampProperty(owner) {
    if (const CThemeImage* image = CUITheme::GetFreezeFrameEffectImage())
        m_handleWidth = image->GetSize().cx;
}

CString CFreezeFrameProperty::GetName() const {
    return GetMultiLanguage()->GetString(L"TrackElementMenu", L"IDS_POPMENU_ELEMENT_FREEZE_FRAME",
                                         L"Freeze Frame");
}

void CFreezeFrameProperty::Save(Json::Value& object) const {
    object["begintimestamp"] = static_cast<Json::Int64>(ThousandthsAt30(m_begin));
    object["endtimestamp"] = static_cast<Json::Int64>(ThousandthsAt30(m_end));
}

void CFreezeFrameProperty::Load(const Json::Value& object) {
    m_begin = CTimeStamp::FromThousandthsCount(JsonInt64(object, "begintimestamp"));
    m_end = CTimeStamp::FromThousandthsCount(JsonInt64(object, "endtimestamp"));
    const CTElement* clip = ClipOf(GetOwner());
    // The position is not saved but worked out from the clip's begin, which therefore has to be
    // set before this runs. With no clip it is the absolute begin.
    m_positionInClip = clip ? m_begin.Minus(clip->GetBegin()) : m_begin;
}

void CFreezeFrameProperty::CopyFrom(const CPropertyBase* other) {
    CTimeStampProperty::CopyFrom(other);
    // A source of another type supplies only what the base class copies, and the position stays as
    // it was.
    if (const auto* source = dynamic_cast<const CFreezeFrameProperty*>(other))
        m_positionInClip = source->m_positionInClip;
}

void CFreezeFrameProperty::OnRangeChanged(const CTimeStamp& oldBegin, const CTimeStamp& /*oldEnd*/,
                                          const CTimeStamp& newBegin, const CTimeStamp& /*newEnd*/,
                                          double oldFactor, double newFactor) {
    m_begin = newBegin.Plus(Rescale(m_begin.Minus(oldBegin), oldFactor, newFactor));
    m_end = newBegin.Plus(Rescale(m_end.Minus(oldBegin), oldFactor, newFactor));
    // Reads the begin already moved above, so it has to come after that step.
    m_positionInClip = m_begin.Minus(newBegin);
}

// A range rounded to frames 10 and 12 holds 10 and 11 but not 12. When both ends round to the same
// frame the half-open test would match nothing, so that frame itself is accepted, but only at the
// same rate and with no thousandths left over.
bool CFreezeFrameProperty::ContainsTime(const CTimeStamp& t) const {
    const CTimeStamp b = CTimeStamp::RoundToFrame(m_begin);
    const CTimeStamp e = CTimeStamp::RoundToFrame(m_end);
    if (b.seconds == e.seconds && b.frames == e.frames && b.rate == e.rate)
        return t.seconds == b.seconds && t.frames == b.frames && t.rate == b.rate &&
               t.thousandths == 0;
    return !b.IsAfter(t) && e.IsAfter(t);
}

// A strict order that ignores the ends: equal begins give false both ways, as a sort needs.
bool CFreezeFrameProperty::BeginsBefore(const CFreezeFrameProperty& first,
                                        const CFreezeFrameProperty& second) {
    return first.m_begin.IsBefore(second.m_begin);
}

// Only the top and bottom of rect survive; the sides come from the times. Each handle is centred
// on an edge pixel of the bar: with a step of 1, a handle width of 9 and a bar from 100 to 200,
// the handles start at 96 and 195, so their middles fall on 100 and 199.
void CFreezeFrameProperty::CalcLayout(const RECT& rect) {
    m_barRect = CRect(rect);
    m_barRect.left = Zoom().TimeToPixel(m_begin);
    m_barRect.right = Zoom().TimeToPixel(m_end);
    const int s = CDpiScale::ScaleXByStep(1);
    const int half = m_handleWidth / 2;
    const int beginLeft = m_barRect.left + s - half - 1;
    const int endLeft = m_barRect.right - half - s;
    m_beginHandleRect =
        CRect(beginLeft, m_barRect.top, beginLeft + m_handleWidth, m_barRect.bottom);
    m_endHandleRect = CRect(endLeft, m_barRect.top, endLeft + m_handleWidth, m_barRect.bottom);
}

bool CFreezeFrameProperty::Draw(CDC& dc, POINT origin) {
    const CTElement* clip = ClipOf(GetOwner());
    if (!clip)
        return false;
    return Draw(dc, origin, clip->GetClientRect());
}

bool CFreezeFrameProperty::Draw(CDC& dc, POINT origin, const RECT& clipRect) {
    const CTElement* clip = ClipOf(GetOwner());
    if (!clip)
        return false;
    CRect visible;
    const CRect client = clip->GetClientRect();
    const CRect given(clipRect);
    if (!visible.IntersectRect(&client, &given))
        return false;

    const int two = CDpiScale::ScaleXByStep(2);
    const int one = CDpiScale::ScaleXByStep(1);
    CRect body = clip->ContentToClient(m_barRect);
    // A very short range still gets room for its left edge lines.
    if (body.Width() < two)
        body.right = body.left + two;
    CRect shown;
    const CRect beginHandle = clip->ContentToClient(m_beginHandleRect);
    const CRect endHandle = clip->ContentToClient(m_endHandleRect);
    // The handles reach past the body, so testing the body alone would cut them off at the ends.
    CRect extent;
    extent.UnionRect(&body, &beginHandle);
    extent.UnionRect(&extent, &endHandle);
    if (!shown.IntersectRect(&extent, &visible))
        return false;

    // The area is taken from the target first, so that the images' transparent parts keep it.
    CMemoryCanvas canvas(dc, shown.Width(), shown.Height());
    CDC& image = canvas.DC();
    image.BitBlt(0, 0, shown.Width(), shown.Height(), &dc, shown.left - origin.x,
                 shown.top - origin.y, SRCCOPY);
    const auto local = [&shown](CRect r) {
        r.OffsetRect(-shown.left, -shown.top);
        return r;
    };

    const CRect b = local(body);
    // With steps of 1 and 2 pixels, a body 2 wide shows only the left pair of lines, one 4 wide
    // shows both pairs, and from 5 on there is a fill between them. The fill goes first so that
    // the lines stay on top.
    if (body.Width() > 2 * two)
        image.FillSolidRect(&b, CUITheme::GetColor077());
    image.FillSolidRect(b.left, b.top, one, b.Height(), CUITheme::GetColor149());
    image.FillSolidRect(b.left + one, b.top, one, b.Height(), CUITheme::GetColor150());
    if (body.Width() >= 2 * two) {
        image.FillSolidRect(b.right - one, b.top, one, b.Height(), CUITheme::GetColor150());
        image.FillSolidRect(b.right - 2 * one, b.top, one, b.Height(), CUITheme::GetColor149());
    }

    if (const CThemeImage* handle = CUITheme::GetFreezeFrameEffectImage()) {
        const CRect first = local(beginHandle);
        BlendThemeFrame(image, *handle, 0, first.left, first.top, 255);
        // At the minimum width the two handles would nearly coincide, so only the first is drawn.
        if (body.Width() > two) {
            const CRect second = local(endHandle);
            BlendThemeFrame(image, *handle, 0, second.left, second.top, 255);
        }
    }
    dc.BitBlt(shown.left - origin.x, shown.top - origin.y, shown.Width(), shown.Height(), &image, 0,
              0, SRCCOPY);
    return true;
}
