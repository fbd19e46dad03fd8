/*
 * Models one animated stretch of a clip and turns it into an image at a given time, into JSON and
 * into an arrow bar that can be hit and dragged. The absolute begin and end are the master values;
 * the relative times are derived from them and the element's begin, and must be refreshed when
 * either changes on its own. CalcLayout has to run before drawing, hit tests and the tooltip,
 * because they all read m_barRect. A drag starts with BeginMove, which sets the grab time that
 * OnBodyDrag then compares against and advances.
 */
#include "properties/AnimationProperty.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/GeometryHelpers.h"
#include "document/JsonRead.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "document/TimeCode.h"
#include "document/Timeline.h"
#include "drawing/GdiplusHelpers.h"
#include "properties/Easing.h"
#include "properties/ImageProperty.h"
#include "properties/PanelScale.h"
#include "properties/PropertyController.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace rfpanel;

// Frame counts in the file are read back at 30 per second, so they are written at that rate.
Json::Value FrameCount(const CTimeStamp& t) {
    return CTimeStamp().ConvertedToRateOf(t).ToFrameCount();
}

// A count of 95 becomes 3 seconds and 5 frames. The rate of t is left as it is.
void ReadFrameCount(const Json::Value& object, const char* key, CTimeStamp& t) {
    const int count = JsonInt(object, key);
    t.seconds = count / 30;
    t.frames = count % 30;
}

// A length scaled from the old speed factor to the new one, in thousandths truncated toward
// zero, split back at its own rate.
CTimeStamp Rescale(const CTimeStamp& d, double oldFactor, double newFactor) {
    // Both steps truncate, so a small loss can add up: a key of 1001 at factor 1.5 gives 1501, and
    // divided by 2 gives 750. newFactor must not be 0, as the quotient could then not be converted
    // to an integer.
    const auto atOld = static_cast<std::int64_t>(static_cast<double>(d.Key()) * oldFactor);
    const auto atNew = static_cast<std::int64_t>(static_cast<double>(atOld) / newFactor);
    return CTimeStamp::FromKey(atNew, d.rate);
}

// The y of the line through a and b at x; NaN for a vertical line, which nothing lies between.
float LineYAt(float ax, float ay, float bx, float by, float x) {
    if (bx == ax)
        return std::nanf("");
    return ay + (by - ay) * (x - ax) / (bx - ax);
}

CString Text(const wchar_t* id, const wchar_t* englishDefault) {
    return GetMultiLanguage()->GetString(L"PropertyAnimation", id, englishDefault);
}

// The right and bottom edges are outside, so rectangles that touch do not both claim a point.
bool Contains(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
           point.y < rect.bottom;
}

} // namespace

// The methods below use both key frames without a null test, so they are made here and from then
// on only written into.
CAnimationProperty::CAnimationProperty(CPropertyController* owner, int kind)
    : CTimeStampProperty(owner), m_kind(kind), m_startImage(MakeSharedImageProperty(owner)),
      m_endImage(MakeSharedImageProperty(owner)) {}

CAnimationProperty::~CAnimationProperty() = default;

const CTElement* CAnimationProperty::Element() const {
    return GetOwner() ? GetOwner()->GetOwner() : nullptr;
}

CString CAnimationProperty::GetName() const {
    return Text(L"IDS_PROPERTY_ANIMATION_NAME", L"Animations");
}

CString CAnimationProperty::GetTooltip() const {
    return Text(L"IDS_PROPERTY_ANIMATION_TOOLTIP", L"Double-click to edit");
}

void CAnimationProperty::Save(Json::Value& object) const {
    object["type"] = static_cast<Json::UInt>(m_kind);
    object["easingfunc"] = static_cast<Json::UInt>(m_easingId);
    object["begintimestamp"] = FrameCount(m_begin);
    object["endtimestamp"] = FrameCount(m_end);
    Json::Value start(Json::objectValue);
    m_startImage->Save(start);
    object["startimageproperty"] = start;
    Json::Value end(Json::objectValue);
    m_endImage->Save(end);
    object["endimageproperty"] = end;
}

void CAnimationProperty::Load(const Json::Value& object) {
    m_kind = JsonInt(object, "type");
    m_easingId = JsonInt(object, "easingfunc");
    ReadFrameCount(object, "begintimestamp", m_begin);
    ReadFrameCount(object, "endtimestamp", m_end);
    // The relative times are not in the file. They are taken from the element's begin at this
    // moment, so the element must already have its final begin when its ranges are loaded.
    UpdateRelativeTimes();
    // The values sit one level down, in the attributesImage member of the object that Save stores
    // under this key.
    m_startImage->Load(JsonMember(JsonMember(object, "startimageproperty"), "attributesImage"));
    m_endImage->Load(JsonMember(JsonMember(object, "endimageproperty"), "attributesImage"));
}

// A null or foreign property is ignored. The relative times are copied as they stand, so a copy
// that goes to an element with another begin needs UpdateRelativeTimes afterwards. The key frames
// are copied by value, and the two ranges stay independent.
void CAnimationProperty::CopyFrom(const CPropertyBase* other) {
    const auto* source = dynamic_cast<const CAnimationProperty*>(other);
    if (!source)
        return;
    m_kind = source->m_kind;
    m_easingId = source->m_easingId;
    m_relativeBegin = source->m_relativeBegin;
    m_relativeEnd = source->m_relativeEnd;
    m_begin = source->m_begin;
    m_end = source->m_end;
    m_startImage->CopyFrom(source->m_startImage.get());
    m_endImage->CopyFrom(source->m_endImage.get());
}

// With the element at 10 s, a range from 12 s to 15 s gets 2 s and 5 s. Without an element the
// begin counts as the default time.
void CAnimationProperty::UpdateRelativeTimes() {
    const CTElement* element = Element();
    const CTimeStamp elementBegin = element ? element->GetBegin() : CTimeStamp();
    m_relativeBegin = m_begin.Minus(elementBegin);
    m_relativeEnd = m_end.Minus(elementBegin);
}

void CAnimationProperty::SetStartImageProperty(const std::shared_ptr<CImageProperty>& image) {
    if (image)
        m_startImage->CopyFrom(image.get());
}

void CAnimationProperty::SetEndImageProperty(const std::shared_ptr<CImageProperty>& image) {
    if (image)
        m_endImage->CopyFrom(image.get());
}

std::shared_ptr<CImageProperty> CAnimationProperty::Evaluate(const CTimeStamp& t) const {
    const CTimeStamp length = m_end.Minus(m_begin);
    // A range of no length has no inside: it is at its end everywhere.
    if (length.Key() == 0)
        return m_endImage;
    // For a range from 2 s to 6 s, t = 3 s gives 0.25. The value is not clamped here: it is below
    // 0 before the range and above 1 after it.
    const auto progress = static_cast<float>(t.Minus(m_begin).RatioTo(length));
    return InterpolateImageProperty(m_startImage, m_endImage, progress, m_easingId);
}

// Changes only the end key frame, and in most cases only some of its values, so the caller must
// fill both key frames first. kCustom and unknown kinds leave it untouched.
void CAnimationProperty::ApplyPreset() {
    CImageProperty& end = *m_endImage;
    switch (m_kind) {
    case kRestore:
        if (GetOwner())
            if (const std::shared_ptr<CImageProperty> base = GetOwner()->GetImageProperty())
                end.CopyFrom(base.get());
        return;
    case kNoOpacity:
        end.m_opacity = 0;
        return;
    case kFullOpacity:
        end.m_opacity = 100;
        return;
    // The scales are taken from the start key frame and not from the end one, so applying the
    // preset twice gives the same result. Going up and then down does not lead back: 1.48 * 0.74
    // is about 1.095.
    case kScaleUp:
        end.m_transform.xscale = m_startImage->m_transform.xscale * 1.48f;
        end.m_transform.yscale = m_startImage->m_transform.yscale * 1.48f;
        return;
    case kScaleDown:
        end.m_transform.xscale = m_startImage->m_transform.xscale * 0.74f;
        end.m_transform.yscale = m_startImage->m_transform.yscale * 0.74f;
        return;
    case kTiltLeft:
    case kTiltRight:
    case kScaleToFit:
        break;
    default:
        return;
    }

    const CTElement* element = Element();
    const CTDocument* document = GetCurrentDocument();
    if (!document && element)
        document = element->GetDocument();
    // The cast also yields null for a null element, so this one test covers a missing owner and an
    // element that is not media.
    const auto* media = dynamic_cast<const CTMedia*>(element);
    if (!document || !media)
        return;
    const auto canvasW = static_cast<float>(document->GetCanvasSettings().width);
    const auto canvasH = static_cast<float>(document->GetCanvasSettings().height);
    const std::uint64_t working = media->GetDisplayWorkingSize();
    const auto w = static_cast<float>(PackedLow(working));
    const auto h = static_cast<float>(PackedHigh(working));
    const auto num = static_cast<float>(end.m_internalZoomNum);
    const auto den = static_cast<float>(end.m_internalZoomDen);
    // Without a known picture size or zoom the scales would be infinite and poison the file.
    if (w <= 0 || h <= 0 || num == 0)
        return;
    CImageTransform& out = end.m_transform;
    if (m_kind == kScaleToFit) {
        end.m_opacity = 100;
        out.xoffset = out.yoffset = 0;
        out.xrotatevalue = out.yrotatevalue = out.zrotatevalue = 0;
        // Each axis is fitted on its own, so the picture may be stretched. On a 1920 x 1080
        // canvas, a 960 x 1080 picture with num equal to den gets 2 across and 1 down.
        out.xscale = canvasW * den / (w * num);
        out.yscale = canvasH * den / (h * num);
        return;
    }
    // e is the largest factor at which the picture fits into half the canvas both ways; den / num
    // takes out the internal zoom. On a 1920 x 1080 canvas a picture of the same size gets 0.5,
    // while a 100 x 100 one would get 5.4 and is held at 4.
    const float e = std::min(0.5f * canvasW / w, 0.5f * canvasH / h);
    const float s = std::min(den * e / num, 4.0f);
    out.xscale = out.yscale = s;
    out.yoffset = 0;
    if (m_kind == kTiltLeft) {
        out.xoffset = -0.25f * canvasW;
        out.yrotatevalue = 30;
    } else {
        out.xoffset = 0.25f * canvasW;
        out.yrotatevalue = -30;
    }
}

// Each edge is taken as a distance from the old begin, scaled, and set down from the new begin.
// With the element staying at 10 s and the factor going from 1 to 2, a range from 12 s to 14 s
// becomes 11 s to 12 s.
void CAnimationProperty::OnRangeChanged(const CTimeStamp& oldBegin, const CTimeStamp& /*oldEnd*/,
                                        const CTimeStamp& newBegin, const CTimeStamp& /*newEnd*/,
                                        double oldFactor, double newFactor) {
    m_begin = newBegin.Plus(Rescale(m_begin.Minus(oldBegin), oldFactor, newFactor));
    m_end = newBegin.Plus(Rescale(m_end.Minus(oldBegin), oldFactor, newFactor));
    UpdateRelativeTimes();
}

void CAnimationProperty::CalcLayout(const RECT& row) {
    // The bar is wider than its time span by half a handle at each end: X(2) at the start and Y(6)
    // at the end. This puts the handle centres, and not the bar's edges, on the begin and end
    // times.
    int width = Zoom().TimeToPixel(m_end.Minus(m_begin)) + Y(6) + X(2);
    // The right edge stays tied to the end time, so a range too short for its arrow grows to the
    // left, past its begin.
    if (width < X(24))
        width = X(24);
    m_barRect.top = row.top + (row.bottom - row.top) / 2 - Y(18) / 2;
    m_barRect.bottom = m_barRect.top + Y(18);
    m_barRect.right = row.left + Zoom().TimeToPixel(m_relativeEnd) + Y(6);
    m_barRect.left = m_barRect.right - width;
}

bool CAnimationProperty::Draw(CDC& dc, POINT origin) {
    const CTElement* element = Element();
    if (!element)
        return true;
    // Both rectangles go from content to client coordinates and then to those of dc, whose top
    // left corner stands for origin. The clip is the element's body, which keeps the widened bar
    // from painting over its neighbours.
    CRect clip = element->ContentToClient(element->GetBodyRect());
    CRect bar = element->ContentToClient(m_barRect);
    clip.OffsetRect(-origin.x, -origin.y);
    bar.OffsetRect(-origin.x, -origin.y);
    const int mid = bar.top + (bar.bottom - bar.top) / 2;
    const COLORREF barColour = IsSelected() ? CUITheme::GetColor141() : CUITheme::GetColor140();
    const COLORREF handleColour = CUITheme::GetColor142();
    const COLORREF endHandleColour = m_keyMarked ? CUITheme::GetColor143() : handleColour;
    // The base of the arrow head. HitTestShape repeats this and the other shape sizes, so a change
    // here must be made there too.
    const int baseX = bar.right - Y(6) - X(16);

    const POINT wedge[3] = {{bar.left + X(2), mid}, {baseX, mid - Y(5)}, {baseX, mid + Y(5)}};
    GdiplusFillPolygonShaded(dc, clip, barColour, wedge, 3);
    GdiplusFillEllipseClipped(dc, clip, handleColour, bar.left, mid - X(2), 2 * X(2), 2 * X(2),
                              179);
    const POINT tip{bar.right - Y(6), mid};
    const POINT head[3] = {tip, {baseX, mid - Y(18) / 2}, {baseX, mid + Y(18) / 2}};
    GdiplusFillPolygonShaded(dc, clip, barColour, head, 3);
    GdiplusDrawLineClipped(dc, clip, barColour, Y(1), tip, head[1]);
    GdiplusDrawLineClipped(dc, clip, barColour, Y(1), tip, head[2]);
    // Drawn last so that it covers the arrow's tip, on which it is centred. GetEndHandleRect must
    // give the same square.
    GdiplusFillEllipseClipped(dc, clip, endHandleColour, bar.right - 2 * Y(6), mid - Y(6), 2 * Y(6),
                              2 * Y(6), 179);
    return true;
}

void CAnimationProperty::GetStartHandleRect(RECT& out) const {
    out.left = m_barRect.left;
    out.right = m_barRect.left + 2 * X(2);
    out.top = Mid() - X(2);
    out.bottom = out.top + 2 * X(2);
}

void CAnimationProperty::GetEndHandleRect(RECT& out) const {
    out.right = m_barRect.right;
    out.left = m_barRect.right - 2 * Y(6);
    out.top = Mid() - Y(6);
    out.bottom = out.top + 2 * Y(6);
}

bool CAnimationProperty::HitTest(POINT point) {
    RECT start;
    RECT end;
    GetStartHandleRect(start);
    GetEndHandleRect(end);
    return Contains(start, point) || Contains(end, point);
}

void CAnimationProperty::HitTestEdges(POINT point) {
    RECT start;
    RECT end;
    GetStartHandleRect(start);
    GetEndHandleRect(end);
    // The start handle is tested first and wins where the two overlap. At most one flag is set
    // afterwards.
    if (Contains(start, point)) {
        m_leftEdgeGrabbed = 1;
        m_rightEdgeGrabbed = 0;
    } else if (Contains(end, point)) {
        m_rightEdgeGrabbed = 1;
        m_leftEdgeGrabbed = 0;
    } else {
        m_leftEdgeGrabbed = 0;
        m_rightEdgeGrabbed = 0;
    }
}

bool CAnimationProperty::HitTestShape(POINT point) const {
    if (!Contains(m_barRect, point))
        return false;
    // HitTest is not const in the base interface but changes nothing here, which makes the cast
    // harmless. The handles come first because they reach beyond the arrow's outline.
    if (const_cast<CAnimationProperty*>(this)->HitTest(point))
        return true;
    const auto mid = static_cast<float>(Mid());
    const auto x = static_cast<float>(point.x);
    const auto y = static_cast<float>(point.y);
    const auto baseX = static_cast<float>(m_barRect.right - Y(6) - X(16));
    if (x > baseX) {
        const auto tipX = static_cast<float>(m_barRect.right - Y(6));
        const auto half = static_cast<float>(Y(18) / 2);
        // With mid 100, half 9 and x midway between base and tip, y must lie strictly between 95.5
        // and 104.5. Past the tip the two lines have crossed, so no y can pass.
        const float upper = LineYAt(baseX, mid - half, tipX, mid, x);
        const float lower = LineYAt(baseX, mid + half, tipX, mid, x);
        return upper < y && y < lower;
    }
    const auto startX = static_cast<float>(m_barRect.left + X(2));
    const auto spread = static_cast<float>(Y(5));
    // The wedge opens from a point at the start handle's centre to the arrow head's base. If both
    // had the same x, the lines would be NaN and the comparisons false.
    const float upper = LineYAt(startX, mid, baseX, mid - spread, x);
    const float lower = LineYAt(startX, mid, baseX, mid + spread, x);
    return upper < y && y < lower;
}

void CAnimationProperty::GetTooltipRect(RECT& out) const {
    const CTElement* element = Element();
    const CTDocument* document = element ? element->GetDocument() : nullptr;
    const int scrollX = document ? document->GetScrollX() : 0;
    const int scrollY = document ? document->GetScrollY() : 0;
    // m_barRect is in content pixels, so the scroll position is taken off. Without a document it
    // counts as 0.
    out.left = m_barRect.left + X(2) - scrollX;
    out.top = m_barRect.top - scrollY + Y(46);
    out.right = out.left + (m_barRect.right - m_barRect.left) - Y(6);
    out.bottom = out.top + (m_barRect.bottom - m_barRect.top);
}

CString CAnimationProperty::FormatTooltip() const {
    // The labels are joined, never used as a format: they come from an editable file.
    CString text = Text(L"IDS_PROPERTY_ANIMATION_START_TIME", L"Start time:");
    text.Append(L"  ");
    text.Append(FormatTimeCode(m_begin));
    text.Append(L"\n");
    text.Append(Text(L"IDS_PROPERTY_ANIMATION_DURATION", L"Duration:"));
    text.Append(L"  ");
    text.Append(FormatTimeCode(m_end.Minus(m_begin)));
    text.Append(L"\n");
    return text;
}

// The distances to both edges are kept along with the time: a grab at 13 s in a range from 12 s to
// 16 s keeps 1 s and 3 s.
void CAnimationProperty::BeginMove(int x) {
    m_grabTime = TimeOfPixels(x);
    m_grabToBegin = m_grabTime.Minus(m_begin);
    m_endToGrab = m_end.Minus(m_grabTime);
}

void CAnimationProperty::OnBodyDrag(POINT point) {
    if (point.x < 0)
        return;
    const CTimeStamp t = TimeOfPixels(point.x);
    if (t == m_grabTime)
        return;
    const CTElement* element = Element();
    CTDocument* document = element ? element->GetDocument() : nullptr;
    if (!document)
        return;
    // The document moves every selected range of the selected clips by what suits them all.
    CTimeStamp applied = t.Minus(m_grabTime);
    document->MoveSelectedAnimations(applied, t.IsAfter(m_grabTime) ? 1 : 0);
    // The grab time advances by the step that was applied and not to t, so a part that was refused
    // is asked for again. With a grab at 5 s, the pointer at 8 s and 1 s applied, it becomes 6 s
    // and the next step asks for 2 s.
    m_grabTime = m_grabTime.Plus(applied);
}
