/*
 * Holds a clip's speed factor and resizes the clip's range to match it. The length at speed 1 is
 * the current range times the factor; a new factor divides that length, and the result is rounded
 * to whole frames. In a drag, BeginDrag fixes the largest factor, then OnEdgeDrag turns each
 * pointer position into a length and a factor for SetSpeed, which moves one edge and informs the
 * clip. The remaining code lays out the bar in the clip's content coordinates and paints it
 * through an off-screen image.
 */
#include "properties/ClipSpeedProperty.h"

#include "drawing/GdiplusHelpers.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/JsonRead.h"
#include "document/TContainer.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "document/ThemePainting.h"
#include "document/TimeCode.h"
#include "platform/mfc/GdiObject.h"
#include "platform/win/Log.h"
#include "platform/mfc/MemoryCanvas.h"
#include "properties/PanelScale.h"
#include "properties/PropertyController.h"
#include "properties/PropertyLayer.h"
#include "properties/TransitionPropertyController.h"
#include "shell/MultiLanguage.h"
#include "document/Timeline.h"

#include <algorithm>
#include <cwchar>

namespace {

using rfpanel::TimeOfPixels;
using rfpanel::X;
using rfpanel::Y;

// Lower bound for dragging: 2 seconds of source can be stretched to at most 200. SetSpeed does not
// apply it.
constexpr double kSmallestFactor = 0.01;
// The farthest a clip's end may be dragged when nothing follows it on the track.
constexpr int kLatestEndSeconds = 360000;
constexpr COLORREF kSelectedInk = RGB(57, 67, 76);
constexpr COLORREF kInk = RGB(210, 210, 210);

CString Text(const wchar_t* id, const wchar_t* english, const wchar_t* section) {
    return GetMultiLanguage()->GetString(section, id, english);
}

// The text stays a value: language texts never become a format.
CString FactorText(double factor) {
    return FormatString(L"%.2lfx", factor);
}

} // namespace

CTElement* CClipSpeedProperty::Clip() const {
    return GetOwner() ? GetOwner()->GetOwner() : nullptr;
}

CString CClipSpeedProperty::GetName() const {
    return Text(L"IDS_ADVANCE_CLIP_SPEED", L"Clip Speed", L"LibraryAdvance");
}

void CClipSpeedProperty::Save(Json::Value& object) const {
    SaveLayerKeys(object);
    object["speedscalar"] = m_speedFactor;
}

void CClipSpeedProperty::Load(const Json::Value& object) {
    LoadLayerKeys(object);
    const double factor = JsonDouble(object, "speedscalar", 1.0);
    // A factor of 0 or below would divide the clip's length by nothing.
    if (!(factor > 0.0))
        LogWarning("properties", "speedscalar %g is no speed; the clip plays at 1", factor);
    // NaN fails the comparison too and so becomes 1.
    m_speedFactor = factor > 0.0 ? factor : 1.0;
}

void CClipSpeedProperty::CopyFrom(const CPropertyBase* other) {
    CLayerProperty::CopyFrom(other);
    if (const auto* source = dynamic_cast<const CClipSpeedProperty*>(other)) {
        m_speedFactor = source->m_speedFactor;
        // The drag limit is not copied here, because BeginDrag works it out anew.
        m_startFactor = source->m_startFactor;
    }
}

// The length the clip would have at speed 1, to the nearest frame: a range of 4 seconds at factor
// 2 gives 8 seconds.
CTimeStamp CClipSpeedProperty::GetScaledDuration() const {
    const CTimeStamp range = m_end.Minus(m_begin);
    const auto scaled = static_cast<std::int64_t>(static_cast<double>(range.Key()) * m_speedFactor);
    return CTimeStamp::RoundToFrame(CTimeStamp::FromKey(scaled, range.rate));
}

// Moves the end when keepBegin is nonzero, else the begin. A 10 second clip at 1 set to 2 becomes
// 5 seconds long, measured from the edge that stays.
void CClipSpeedProperty::SetSpeed(double factor, int keepBegin) {
    if (factor == m_speedFactor)
        return;
    if (!(factor > 0.0)) {
        LogError("properties", "clip speed %g refused: not a speed", factor);
        return;
    }
    // Must be taken before the range or the factor changes, as it is computed from both.
    const CTimeStamp scaled = GetScaledDuration();
    const auto thousandths = static_cast<std::int64_t>(static_cast<double>(scaled.Key()) / factor);
    CTimeStamp length = CTimeStamp::FromKey(thousandths, scaled.rate);
    double applied = factor;
    // Rounding changes the length, so the factor is worked out again to agree with it: 25 frames
    // at 7 give about 3.57 frames, rounded to 4, and the factor stored is 25 / 4 = 6.25.
    if (length.thousandths != 0) {
        length = CTimeStamp::RoundToFrame(length);
        // A span shorter than half a frame would round to nothing; one frame is the least.
        if (length.Key() <= 0)
            length = CTimeStamp(0, 1, 0, scaled.rate);
        applied = scaled.RatioTo(length);
    }
    if (keepBegin)
        m_end = m_begin.Plus(length);
    else
        m_begin = m_end.Minus(length);
    // The clip is told once the range and factor are already new, so the old factor has to be kept
    // aside for it.
    const double previous = m_speedFactor;
    m_speedFactor = applied;
    if (CTElement* clip = Clip())
        clip->ApplySpeedChange(previous, applied, keepBegin);
}

// Takes the factor as given and the end the clip already has. Unlike SetSpeed it neither computes
// a length nor calls ApplySpeedChange, and the begin is left alone.
void CClipSpeedProperty::SetSpeedValue(double factor) {
    m_speedFactor = factor;
    if (const CTElement* clip = Clip())
        m_end = clip->GetEnd();
}

bool CClipSpeedProperty::HasRoomFor(const CTimeStamp& length) const {
    const CTElement* clip = Clip();
    const std::shared_ptr<CTElement> next = clip ? clip->GetNextSibling() : nullptr;
    if (!next)
        return true;
    // Ending exactly where the next clip begins still counts as fitting.
    return !next->GetBegin().IsBefore(m_begin.Plus(length));
}

void CClipSpeedProperty::BeginDrag() {
    m_startFactor = m_speedFactor;
    // The clip may not become shorter than one frame.
    m_largestFactor = GetScaledDuration().RatioTo(CTimeStamp::OneFrame());
    if (CTransitionPropertyController* transitions =
            GetOwner() ? GetOwner()->GetTransitionController() : nullptr) {
        // The transitions get a say in the limit before the first move; OnEdgeDrag later reads
        // only the stored value.
        m_largestFactor = transitions->LimitSpeedFactor(m_largestFactor);
        transitions->SaveAnchor();
    }
    CLayerProperty::BeginDrag();
}

void CClipSpeedProperty::OnEdgeDrag(POINT point) {
    const CTElement* clip = Clip();
    if (!clip)
        return;
    // The new factor is this span divided by the dragged length: 10 seconds pulled to 4 give 2.5.
    const CTimeStamp source = clip->GetInternalEnd().Minus(clip->GetInPoint());
    const CTimeStamp oneFrame = CTimeStamp::OneFrame();
    const int width = m_barRect.Width();
    const int g = point.x;
    CTimeStamp length;
    if (m_dragMode == 1) {
        // The pointer position at which the left edge stays put. With the bar at 100, 200 wide and
        // grabbed 5 inside, that is 105; a pointer at 125 leaves 180 pixels and one at 85 makes
        // 220.
        const int f = m_barRect.left + m_grabOffset;
        CTimeStamp begin;
        if (g >= f) {
            int w = width - (g - f);
            // A pointer beyond the opposite edge would give a negative width; at 0 the one-frame
            // limit below decides.
            if (w < 1)
                w = 0;
            begin = m_end.Minus(TimeOfPixels(w));
            const CTimeStamp latest = m_end.Minus(oneFrame);
            if (begin.IsAfter(latest))
                begin = latest;
        } else {
            begin = m_end.Minus(TimeOfPixels(width + f - g));
            // Growing to the left stops at the end of the previous clip, so the two do not
            // overlap.
            if (const std::shared_ptr<CTElement> previous = clip->GetPreviousSibling())
                if (previous->GetEnd().IsAfter(begin))
                    begin = previous->GetEnd();
        }
        length = m_end.Minus(begin);
    } else if (m_dragMode == 2) {
        // Here the grab offset counts inwards from the right edge.
        const int f = m_barRect.right - m_grabOffset;
        CTimeStamp end;
        if (g >= f) {
            end = m_begin.Plus(TimeOfPixels(width + g - f));
            const std::shared_ptr<CTElement> next = clip->GetNextSibling();
            const CTimeStamp limit = next ? next->GetBegin() : CTimeStamp(kLatestEndSeconds, 0);
            if (end.IsAfter(limit))
                end = limit;
        } else {
            int w = width - (f - g);
            if (w < 1)
                w = 0;
            end = m_begin.Plus(TimeOfPixels(w));
            const CTimeStamp earliest = m_begin.Plus(oneFrame);
            if (end.IsBefore(earliest))
                end = earliest;
        }
        length = end.Minus(m_begin);
    } else {
        return;
    }
    // A length of zero has no factor, as it would be the divisor below.
    if (length.Key() <= 0)
        return;
    // The upper bound is raised to the lower one if need be, because std::clamp is undefined when
    // its bounds are reversed.
    const double factor = std::clamp(source.RatioTo(length), kSmallestFactor,
                                     std::max(kSmallestFactor, m_largestFactor));
    if (factor == m_speedFactor)
        return;
    // Dragging the left edge holds the end in place, and dragging the right edge holds the begin.
    SetSpeed(factor, m_dragMode != 1);
    NotifyResized();
}

void CClipSpeedProperty::ApplyDock() {
    CLayerProperty::ApplyDock();
    NotifyResized();
}

void CClipSpeedProperty::NotifyResized() {
    const CTElement* clip = Clip();
    if (CTDocument* document = clip ? clip->GetDocument() : nullptr)
        document->NotifyClipSpeedResized(this, 0);
}

COLORREF CClipSpeedProperty::GetBarColor() const {
    return IsSelected() ? CUITheme::GetColor134() : CUITheme::GetColor133();
}

CString CClipSpeedProperty::FormatBarText() const {
    return GetName() + L" " + FactorText(m_speedFactor);
}

// The duration shown is the length on the timeline at the current speed, not the length of the
// source.
CString CClipSpeedProperty::FormatTooltip() const {
    const CString speed = Text(L"IDS_TOOLTIP_CLIP_SPEED", L"Clip speed:", L"PropertyClipSpeed");
    const CString start =
        Text(L"IDS_TOOLTIP_CLIP_SPEED_START_TIME", L"Start time:", L"PropertyClipSpeed");
    const CString duration =
        Text(L"IDS_TOOLTIP_CLIP_SPEED_DURATION", L"Duration:", L"PropertyClipSpeed");
    return speed + L" " + FactorText(m_speedFactor) + L"\n" + start + L" " +
           FormatTimeCode(m_begin) + L"\n" + duration + L" " +
           FormatTimeCode(m_end.Minus(m_begin)) + L"\n";
}

void CClipSpeedProperty::GetTooltipRect(CRect& out) const {
    out = m_barRect;
    if (const CTElement* clip = Clip()) {
        out = clip->ContentToClient(m_barRect);
        return;
    }
    out.OffsetRect(0, Y(46));
}

// At a scale of 1, a row from 0 to 200 gets handles at 0 to 14 and 186 to 200, with the text
// between 24 and 176. On a narrow bar the handles overlap and the text area has no positive width;
// Draw allows for both.
void CClipSpeedProperty::CalcLayout(const RECT& row) {
    m_barRect = CRect(row);
    m_barRect.bottom -= 1;
    m_innerRect = m_barRect;
    m_innerRect.DeflateRect(X(24), Y(1));
    const int handle = X(14);
    m_leftHandleRect = m_barRect;
    m_leftHandleRect.right = m_barRect.left + handle;
    m_rightHandleRect = m_barRect;
    m_rightHandleRect.left = m_barRect.right - handle;
}

// True only when the bar was painted; without a clip, a document or a visible part of the bar,
// nothing is drawn.
bool CClipSpeedProperty::Draw(CDC& dc, POINT origin) {
    if (!CLayerProperty::Draw(dc, origin))
        return false;
    const CTElement* clip = Clip();
    if (!clip || !clip->GetDocument())
        return false;
    const CRect visible = clip->GetVisibleClientRect();
    if (visible.IsRectEmpty())
        return false;
    const CRect bar = clip->ContentToClient(m_barRect);
    CRect shown;
    if (!shown.IntersectRect(&bar, &visible))
        return false;

    const int radius = X(3);
    CMemoryCanvas canvas(dc, bar.Width(), bar.Height());
    CDC& image = canvas.DC();
    const CRect whole(0, 0, bar.Width(), bar.Height());
    // The copy to the target is opaque, so the corners outside the rounded shape show this colour.
    image.FillSolidRect(&whole, CUITheme::GetColor118());
    if (bar.Width() < 2 * radius)
        image.FillSolidRect(&whole, GetBarColor());
    else
        GdiplusFillRoundRectSolid(image, whole, radius, radius, GetBarColor(), 255);

    const bool selected = IsSelected() != 0;
    const int handleRadius = selected ? radius - X(1) : radius;
    // Shifts client coordinates to those of the off-screen image, whose origin is the bar's top
    // left corner.
    const auto local = [&bar](CRect r) {
        r.OffsetRect(-bar.left, -bar.top);
        return r;
    };
    const CRect leftHandle = local(clip->ContentToClient(m_leftHandleRect));
    CRect rightHandle = local(clip->ContentToClient(m_rightHandleRect));
    GdiplusFillRoundedSides(image, CUITheme::GetColor135(), leftHandle, kSideLeft, handleRadius,
                            handleRadius);
    const bool bothHandles = m_leftHandleRect.Width() < m_barRect.Width();
    if (bothHandles) {
        // A bar 20 wide with handles of 14 has the right one at 6 to 20; it moves to 14 to 28, and
        // the image's edge cuts it off at 20.
        if (rightHandle.left < leftHandle.right)
            rightHandle.OffsetRect(leftHandle.right - rightHandle.left, 0);
        GdiplusFillRoundedSides(image, CUITheme::GetColor135(), rightHandle, kSideRight,
                                handleRadius, handleRadius);
    }

    CRect inner = local(clip->ContentToClient(m_innerRect));
    if (inner.Width() > 0) {
        // Declared outside the branch below so that the font outlives the drawing that uses it.
        CFont fallback;
        CFont* font = CUITheme::FontTahoma12;
        if (!font) {
            LOGFONTW face{};
            face.lfHeight = X(12);
            face.lfWeight = FW_NORMAL;
            std::wcsncpy(face.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
            fallback.CreateFontIndirect(&face);
            font = &fallback;
        }
        CFont* previousFont = image.SelectObject(font);
        image.SetTextColor(selected ? kSelectedInk : kInk);
        image.SetBkMode(TRANSPARENT);
        image.DrawText(FormatBarText(), &inner, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // The fallback font must be deselected before it is destroyed at the end of this block.
        image.SelectObject(previousFont);
    }

    if (const CThemeImage* grip = CUITheme::GetClipSpeedResizeImage()) {
        const CSize size = ThemeFrameSize(*grip);
        const auto centre = [&](const CRect& handle) {
            BlendThemeFrame(image, *grip, 0, handle.left + (handle.Width() - size.cx) / 2,
                            handle.top + (handle.Height() - size.cy) / 2, 255);
        };
        centre(leftHandle);
        if (bothHandles)
            centre(rightHandle);
    }

    // The bar is in client coordinates, while the target's own start at origin, hence the
    // subtraction.
    dc.BitBlt(bar.left - origin.x, bar.top - origin.y, bar.Width(), bar.Height(), &image, 0, 0,
              SRCCOPY);
    return true;
}
