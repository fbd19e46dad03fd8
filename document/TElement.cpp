/*
 * Holds the state and default behaviour that timeline elements share: time range, pixel placement,
 * selection, hit testing, trimming, splitting and JSON. Times are the source and pixels are
 * derived: LayoutOnTrack turns m_begin and m_end into the rectangles that hit tests, handle drags
 * and snap points read, so a layout must follow a change of times before those are used.
 * Properties such as speed, animations and freeze frames live in an optional controller, so its
 * absence has to be handled wherever it is used. CClipSpans is told when x or width changes, and
 * MoveTo, TrimTo and ApplySpeedChange hold the transitions lock while they change the range.
 */
#include "document/TElement.h"

#include "controls/DpiScale.h"
#include "document/AlignmentManager.h"
#include "document/ClipSpans.h"
#include "document/CurrentDocument.h"
#include "document/ElementHitRecord.h"
#include "document/EngineCell.h"
#include "document/JsonRead.h"
#include "document/TContainer.h"
#include "document/TDocument.h"
#include "document/TextHelpers.h"
#include "document/TimeCode.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "document/TrackViewerLink.h"
#include "properties/PanelScale.h"
#include "properties/PropertyController.h"
#include "properties/TransitionLock.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

// The latest end a clip may reach: 100 hours.
constexpr CTimeStamp kTimelineLimit(360000, 0);

using rfpanel::TimeOfPixels;
using rfpanel::Zoom;

std::string Utf8(const CString& text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

} // namespace

CTElement::CTElement(CTContainer* parent, CTDocument* document)
    : m_document(document), m_parent(parent) {
    // Without a document there is no id counter to draw from, so the id stays -1; GenerateID
    // leaves it unchanged in that case too.
    m_id = document ? document->NextElementId() : -1;
}

CTElement::~CTElement() = default;

// Takes ownership, and the assignment destroys the previous controller, so raw pointers obtained
// from it must not be kept across this call. Null is accepted and leaves the element without
// properties.
void CTElement::SetPropertyController(std::unique_ptr<CPropertyController> controller) {
    m_propertyController = std::move(controller);
    // A controller made elsewhere may arrive with its rows expanded.
    CRowsExpandedFlag::Changed();
}

const CTDocument* CTElement::OwningDocument() const {
    if (m_document)
        return m_document;
    // An element without m_document may itself be the document; for anything else the cast gives
    // null, which callers must check.
    return dynamic_cast<const CTDocument*>(this);
}

// Copies type, name, flags, placement and times only. The id, parent, document, selection and
// property controller stay those of this element, so a caller that needs the properties must copy
// them separately.
void CTElement::CopyElementState(const CTElement& other) {
    // The comparison has to come before the assignments below, which would make both sides equal
    // and hide the change.
    if (m_x != other.m_x || m_width != other.m_width)
        CClipSpans::PlacementChanged();
    m_type = other.m_type;
    m_name = other.m_name;
    m_enabled = other.m_enabled;
    m_locked = other.m_locked;
    m_x = other.m_x;
    m_y = other.m_y;
    m_width = other.m_width;
    m_height = other.m_height;
    m_begin = other.m_begin;
    m_end = other.m_end;
    m_inPoint = other.m_inPoint;
    m_internalEnd = other.m_internalEnd;
}

// --- non-virtual operations -------------------------------------------------------------------

CString CTElement::TypeNameOf(int type) {
    // WriteJson stores these strings as "_type", so changing one changes the saved format. An
    // unknown type gives an empty string.
    switch (type) {
    case kElementDocument:
        return L"DOCUMENT";
    case kElementTrack:
        return L"TRACK";
    case kElementImage:
        return L"IMAGE";
    case kElementVideo:
        return L"VIDEO";
    case kElementAudio:
        return L"AUDIO";
    case kElementCaption:
        return L"CAPTION";
    case kElementOverlay:
        return L"OVERLAY";
    case kElementAnnotation:
        return L"BLUR";
    default:
        return CString();
    }
}

CString CTElement::GetTypeName() const {
    return TypeNameOf(m_type);
}

CTimeStamp CTElement::GetDuration() const {
    return m_end.Minus(m_begin);
}

// Remembers the edge being trimmed together with its matching internal time. It reads the flag set
// by HitTestTrimHandles, so that must run first; when the left handle is not grabbed, the end is
// taken.
void CTElement::SaveTrimAnchor() {
    if (m_leftHandleGrabbed) {
        m_trimAnchor = m_begin;
        m_trimAnchorInPoint = m_inPoint;
    } else {
        m_trimAnchor = m_end;
        m_trimAnchorInPoint = m_internalEnd;
    }
}

// Returns the sibling only if it meets this element exactly: with m_end at frame 90, a next
// sibling beginning at 91 gives null. The raw pointer shares no ownership, so it is valid only
// while something else holds the sibling.
CTElement* CTElement::GetNeighbourElement(int before) const {
    const std::shared_ptr<CTElement> sibling = before ? GetPreviousSibling() : GetNextSibling();
    if (!sibling)
        return nullptr;
    const bool touches = before ? sibling->GetEnd() == m_begin : sibling->GetBegin() == m_end;
    return touches && sibling->CanTransform() ? sibling.get() : nullptr;
}

int CTElement::GetInternalBeginX() const {
    // The in point is divided by the speed factor to turn it into timeline time before it becomes
    // pixels: at factor 2, an in point of 4 s lies at the pixel for 2 s.
    return Zoom().TimeToPixel(ScaleBySpeed(m_inPoint, 0));
}

// Mirrors LayoutOnTrack: the same margin is taken off at top and bottom and the same row height is
// added per layer. Change both together, or the reported height and the laid-out height will
// differ.
int CTElement::GetRequiredHeight() const {
    const int trackHeight = m_parent ? m_parent->GetHeight() : 0;
    int height = trackHeight - 2 * CDpiScale::ScaleYByStep(2);
    if (ArePropertyRowsExpanded())
        height += GetPropertyLayerCount() * CDpiScale::ScaleYByStep(17);
    return height;
}

// Uses the rectangle from the last layout. When the rows are expanded, the toggle reaches up into
// their area, so a point can satisfy both this test and HitTestPropertyRows.
int CTElement::HitTestRowsToggle(POINT point) const {
    return HasPropertyLayers() && m_rowsToggleRect.PtInRect(point);
}

int CTElement::HitTestPropertyRows(POINT point) const {
    return HasPropertyLayers() && ArePropertyRowsExpanded() && m_propertyRowsRect.PtInRect(point);
}

bool CTElement::HasPropertyLayers() const {
    return m_propertyController && m_propertyController->HasPropertyLayers();
}

int CTElement::GetPropertyLayerCount() const {
    return m_propertyController ? m_propertyController->GetLayerCount() : 0;
}

bool CTElement::ArePropertyRowsExpanded() const {
    return m_propertyController && m_propertyController->m_rowsExpanded;
}

// Scales the time's key, truncates it to an integer and then rounds to a frame. A key of 3000 at
// factor 2 becomes 6000 when multiplying and 1500 when dividing, before rounding. The factor must
// not be zero when dividing.
CTimeStamp CTElement::ScaleTimeBySpeed(const CTimeStamp& time, double factor, int multiply) {
    const double key = static_cast<double>(time.Key());
    const double scaled = multiply ? key * factor : key / factor;
    const auto n = static_cast<std::int64_t>(scaled);
    return CTimeStamp::RoundToFrame(CTimeStamp::FromKey(n, time.rate));
}

// Falls back to 1.0, which leaves times unscaled, when there is no controller or no speed
// property.
double CTElement::GetSpeedFactor() const {
    if (!m_propertyController)
        return 1.0;
    const CClipSpeedProperty* speed = m_propertyController->FindClipSpeedProperty();
    return speed ? speed->m_speedFactor : 1.0;
}

// --- virtual operations -----------------------------------------------------------------------

int CTElement::GenerateID() {
    if (m_document)
        m_id = m_document->NextElementId();
    return m_id;
}

// An element that is not editable ends up unselected whatever is asked. Deselecting also clears
// the selection of its properties, but selecting leaves them as they are.
void CTElement::SetSelected(int selected) {
    if (!IsEditable()) {
        m_selected = 0;
        if (m_propertyController)
            m_propertyController->SetAllSelected(0);
        return;
    }
    m_selected = selected;
    CAnimationPropertyController* animations =
        m_propertyController ? m_propertyController->GetAnimationController() : nullptr;
    if (!selected && m_propertyController)
        m_propertyController->SetAllSelected(0);
    if (!animations)
        return;
    if (!selected) {
        // Key marks follow the selection: they are cleared on deselection, and on selection the
        // key frame at the playhead is marked.
        animations->SetKeyMarks(0);
    } else if (const CTDocument* document = OwningDocument()) {
        if (const CTimelinePlayheadItem* playhead = document->GetPlayhead())
            animations->MarkKeyFrameAt(playhead->GetTime());
    }
}

std::shared_ptr<CAnimationProperty> CTElement::GetAnimationAt(POINT point) const {
    if (!HasImageProperty() || !m_propertyController)
        return {};
    return m_propertyController->HitTestAnimation(point);
}

void CTElement::SetSelectedUnless(int selected, const CTElement* except) {
    if (this != except)
        SetSelected(selected);
}

CRect CTElement::GetTrackRect() const {
    return CRect(m_x, m_y, m_x + m_width, m_y + m_height);
}

// The part left for the clip itself, without the layer strip and the expanded rows below it. With
// strip 7, two rows of 17 and a track rectangle 94 high, the body is 94 - 7 - 34 = 53 high.
CRect CTElement::GetBodyRect() const {
    CRect body = GetTrackRect();
    if (HasPropertyLayers()) {
        body.bottom -= CDpiScale::ScaleY(7);
        if (ArePropertyRowsExpanded())
            body.bottom -= GetPropertyLayerCount() * CDpiScale::ScaleYByStep(17);
    }
    return body;
}

CRect CTElement::GetClientRect() const {
    return ContentToClient(GetTrackRect());
}

// Grows the rectangle by the margin LayoutOnTrack took off at top and bottom, so a point in the
// gap between the clip and the edge of its row still hits.
CRect CTElement::GetHitRect() const {
    CRect hit = GetClientRect();
    const int grow = CDpiScale::ScaleYByStep(2);
    hit.top -= grow;
    hit.bottom += grow;
    return hit;
}

void CTElement::SetWidth(int width) {
    if (width != m_width)
        CClipSpans::PlacementChanged();
    m_width = width;
}

// Both distances must exceed the margin, so a time exactly margin away from an edge is outside;
// with a zero margin both edges are excluded.
int CTElement::ContainsTime(const CTimeStamp& t, const CTimeStamp& margin) const {
    return m_end.Minus(t).IsAfter(margin) && t.Minus(m_begin).IsAfter(margin);
}

int CTElement::CanAddFreezeFrameAt(const CTimeStamp& t) const {
    if (!IsSelected() || !IsEditable() || !SupportsFreezeFrame())
        return 0;
    // A gap must follow the clip: if it ends at frame 90, a next sibling beginning at 90 refuses
    // the freeze frame, while one beginning at 91 allows it.
    if (const std::shared_ptr<CTElement> next = GetNextSibling())
        if (!next->GetBegin().IsAfter(m_end))
            return 0;
    // The begin is inside and the end is outside, so t equal to m_end is refused.
    if (m_begin.IsAfter(t) || !m_end.IsAfter(t))
        return 0;
    if (!m_propertyController || !m_propertyController->m_freezeFrameController)
        return 0;
    return m_propertyController->m_freezeFrameController->FindAt(t) == nullptr;
}

// Does not look at selection or editability; HasFreezeFrameAtX adds those checks.
std::shared_ptr<CFreezeFrameProperty> CTElement::FindFreezeFrameAtX(int x) const {
    if (!m_propertyController || !m_propertyController->m_freezeFrameController)
        return {};
    CTimeStamp t;
    Zoom().PixelToTime(t, x, 1);
    return m_propertyController->m_freezeFrameController->FindAt(t);
}

int CTElement::HasFreezeFrameAtX(int x) const {
    if (!IsSelected() || !IsEditable())
        return 0;
    return FindFreezeFrameAtX(x) != nullptr;
}

int CTElement::HasFreezeFrames() const {
    return IsSelected() && IsEditable() && m_propertyController &&
           m_propertyController->m_freezeFrameController &&
           !m_propertyController->m_freezeFrameController->m_freezeFrames.empty();
}

// Derives the placement and all hit rectangles from the times and the given row. The order
// matters: GetTrackRect and GetBodyRect read m_x, m_y, m_width and m_height, so these must be
// final before the strip, rows and handles are computed.
void CTElement::LayoutOnTrack(const RECT& trackRow) {
    const int oldX = m_x, oldWidth = m_width;
    CRect row(trackRow);
    const int margin = CDpiScale::ScaleYByStep(2);
    row.top += margin;
    row.bottom -= margin;
    m_y = row.top;
    m_height = row.Height();

    const CTimelineUnit& zoom = Zoom();
    m_x = zoom.TimeToPixel(m_begin);
    // The width is the difference of two converted edges rather than a converted duration, so
    // clips that meet in time also meet in pixels. The subtraction is done in 64 bits because the
    // difference of two ints can overflow an int.
    m_width = SaturatedInt32(static_cast<std::int64_t>(zoom.TimeToPixel(m_end)) - m_x);

    const int layers = GetPropertyLayerCount();
    const int rowHeight = CDpiScale::ScaleYByStep(17);
    const bool expanded = layers > 0 && ArePropertyRowsExpanded();
    if (expanded) {
        // Moving the top up by the amount added to the height keeps the bottom edge where it was:
        // two rows of 17 raise the top by 34 and add 34 to the height.
        m_y -= layers * rowHeight;
        m_height += layers * rowHeight;
    }
    m_width = std::max(m_width, CDpiScale::ScaleXByStep(3));
    // A layout that leaves every clip where it was (a drag's ghost, a track's new height) keeps
    // the tracks' spans.
    if (m_x != oldX || m_width != oldWidth)
        CClipSpans::PlacementChanged();

    // Emptied first, so that an element that has lost its layers or collapsed its rows keeps no
    // stale areas that could still be hit.
    m_layerStripRect.SetRectEmpty();
    m_propertyRowsRect.SetRectEmpty();
    m_rowsToggleRect.SetRectEmpty();
    if (layers > 0) {
        const CRect track = GetTrackRect();
        const int strip = CDpiScale::ScaleY(7);
        m_layerStripRect = track;
        m_layerStripRect.top = track.bottom - strip;
        const int centre = track.left + m_width / 2;
        // A square twice the strip's height, centred on the clip and resting on its bottom edge;
        // its upper half extends above the strip.
        m_rowsToggleRect = CRect(centre - strip, m_layerStripRect.bottom - 2 * strip,
                                 centre + strip, m_layerStripRect.bottom);
        if (expanded) {
            m_propertyRowsRect = CRect(track.left, m_layerStripRect.top - layers * rowHeight,
                                       track.right, m_layerStripRect.top);
            m_propertyController->LayoutLayers(m_propertyRowsRect);
        }
    }

    const CRect body = GetBodyRect();
    m_leftHandleRect = body;
    m_rightHandleRect = body;
    const int w = CDpiScale::ScaleXByStep(4);
    // On a narrow clip the handles share the width instead of overlapping. With w = 4 and a width
    // of 7, each gets 7 / 2 = 3 pixels and the middle pixel belongs to neither.
    if (2 * w < m_width) {
        m_leftHandleRect.right = body.left + w;
        m_rightHandleRect.left = body.right - w;
    } else {
        m_leftHandleRect.right = body.left + m_width / 2;
        m_rightHandleRect.left = body.right - m_width / 2;
    }
}

void CTElement::MoveTo(const CTimeStamp& time) {
    // Partner searches on other threads compare clip ranges.
    const auto lock = LockTransitions();
    // Taken before m_begin changes, because the end is rebuilt from it; the internal times are not
    // touched by a move.
    const CTimeStamp length = m_end.Minus(m_begin);
    m_begin = time;
    m_end = m_begin.Plus(length);
}

// Keeps at least one frame: with the end at frame 100, trimming the begin to 120 places it at 99.
// The internal time of the trimmed side is reset before the setter runs.
void CTElement::TrimTo(int atBegin, const CTimeStamp& t) {
    const auto lock = LockTransitions();
    if (atBegin) {
        const CTimeStamp begin = t.IsBefore(m_end) ? t : m_end.Minus(CTimeStamp::OneFrame());
        m_inPoint = CTimeStamp();
        SetBegin(begin);
    } else {
        const CTimeStamp end = t.IsAfter(m_begin) ? t : m_begin.Plus(CTimeStamp::OneFrame());
        m_internalEnd = CTimeStamp();
        SetEnd(end);
    }
}

// For a before b, merely touching either bound is no overlap: an element over 10 to 20 does not
// overlap 20 to 30. When a equals b the test asks whether that point lies within the element, and
// both of its edges count.
int CTElement::OverlapsRange(const CTimeStamp& a, const CTimeStamp& b, int skipSelected) const {
    if (skipSelected && IsSelected())
        return 0;
    if (m_begin.IsAfter(a) && !m_begin.IsBefore(b))
        return 0;
    if (!m_end.IsAfter(a) && m_end.IsBefore(b))
        return 0;
    return 1;
}

// Also deselects an element that the rectangle misses. Touching edges share no area, so
// IntersectRect reports no hit for them.
void CTElement::SelectByRect(const RECT& rect) {
    if (!IsEditable())
        return;
    CRect common;
    const CRect track = GetTrackRect();
    SetSelected(common.IntersectRect(&track, &rect) ? 1 : 0);
}

CTElement* CTElement::ElementFromPoint(POINT point) {
    return GetTrackRect().PtInRect(point) ? this : nullptr;
}

// Clears the previous grab first, so a miss also ends it. The offset is measured inward from the
// clip's outer edge on either side, and DragTrimHandle uses it to keep the edge from jumping to
// the pointer.
int CTElement::HitTestTrimHandles(POINT point) {
    m_leftHandleGrabbed = 0;
    m_rightHandleGrabbed = 0;
    m_grabOffset = 0;
    if (m_leftHandleRect.PtInRect(point)) {
        m_leftHandleGrabbed = 1;
        m_grabOffset = point.x - m_leftHandleRect.left;
        return 1;
    }
    if (m_rightHandleRect.PtInRect(point)) {
        m_rightHandleGrabbed = 1;
        m_grabOffset = m_rightHandleRect.right - point.x;
        return 1;
    }
    return 0;
}

// The engine receives begin and duration, not begin and end, and the id is what ties the cell to
// this element.
void CTElement::FillEngineCell(QorVE::layer::QorVECell& cell) {
    cell.SetId(static_cast<UINT>(m_id));
    cell.SetBegin(ToEngineTime(m_begin));
    cell.SetDuration(ToEngineTime(m_end.Minus(m_begin)));
}

// Times are stored as frame counts and lengths rather than ends; ReadElementTimes and
// ReadInternalTimes rebuild the ends by adding, so both sides must change together.
void CTElement::WriteJson(Json::Value& object, int /*isZip*/) const {
    object["_type"] = Utf8(GetTypeName());
    object["begintimestamp"] = m_begin.ToFrameCount();
    object["duration"] = m_end.Minus(m_begin).ToFrameCount();
    object["internalbegintimestamp"] = m_inPoint.ToFrameCount();
    object["internalduration"] = m_internalEnd.Minus(m_inPoint).ToFrameCount();
    if (m_propertyController)
        m_propertyController->Save(object);
}

void CTElement::ReadJson(const Json::Value& object, ProgressReporterFn, void*, const CString&) {
    ReadElementTimes(object);
    if (m_propertyController)
        m_propertyController->Load(object);
}

void CTElement::ReadElementTimes(const Json::Value& object) {
    // Limited on read, so that the end and every length taken from it stay representable.
    const int n = ClampedReadFrameCount(JsonInt(object, "begintimestamp"));
    // Splits the count at 30 frames per second: 95 becomes 3 seconds and 5 frames.
    m_begin.seconds = n / 30;
    m_begin.frames = n % 30;
    CTimeStamp unused;
    m_end = m_begin;
    m_end.Add(unused, CTimeStamp::FromFrameCount(JsonInt(object, "duration")));
    // Read for every kind, so that a save writes back what the file held (stills and overlays
    // read nothing of their own here).
    ReadInternalTimes(object);
}

void CTElement::ReadInternalTimes(const Json::Value& object) {
    m_inPoint = CTimeStamp::FromFrameCount(JsonInt(object, "internalbegintimestamp"));
    m_internalEnd = m_inPoint.Plus(CTimeStamp::FromFrameCount(JsonInt(object, "internalduration")));
}

// Reads the times exactly as ReadJson does; only the controller's loader differs.
void CTElement::ReadJsonV3(const Json::Value& object, ProgressReporterFn, void*, const CString&) {
    ReadElementTimes(object);
    if (m_propertyController)
        m_propertyController->LoadV3(object);
}

std::shared_ptr<CTElement> CTElement::ClonePart(int, const CTimeStamp&, const CTimeStamp&) {
    return {};
}

void CTElement::PiecesOutside(std::vector<std::shared_ptr<CTElement>>&, const CTimeStamp&,
                              const CTimeStamp&) {}

void CTElement::PiecesOutsideRipple(std::vector<std::shared_ptr<CTElement>>&, const CTimeStamp&,
                                    const CTimeStamp&, int) {}

// Appends two clones, one ending and one beginning at t, and leaves this element as it is. If
// either clone fails, nothing is appended. t is not checked, so the caller must pass a time inside
// the element.
void CTElement::SplitAt(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t) {
    std::shared_ptr<CTElement> head = Clone();
    std::shared_ptr<CTElement> tail = Clone();
    if (!head || !tail)
        return;
    head->SetEnd(t);
    tail->SetBegin(t);
    pieces.push_back(std::move(head));
    pieces.push_back(std::move(tail));
}

void CTElement::SplitAtAndMove(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t,
                               const CTimeStamp& newBegin) {
    const size_t before = pieces.size();
    SplitAt(pieces, t);
    // The list may already hold pieces, so the growth in size shows whether the split took place;
    // without this check a failed split would move an unrelated last piece. Splitting 0 to 100 at
    // 40 with a new begin of 60 gives 0 to 40 and 60 to 120.
    if (pieces.size() == before + 2)
        pieces.back()->MoveTo(newBegin);
}

// Returns 1 when an edge was set and 0 when no handle is grabbed or the movement is less than a
// frame. The distance is measured from the laid-out edge but applied to the time, so the layout
// must be current, or the same movement is added again.
int CTElement::DragTrimHandle(POINT point) {
    if (m_leftHandleGrabbed) {
        // The pixel where the pointer took hold: with m_x = 100 and an offset of 3 it is 103, so a
        // pointer at 90 moves the begin left by 13 pixels' worth of time.
        const int anchor = m_x + m_grabOffset;
        if (point.x < anchor) {
            const CTimeStamp delta = TimeOfPixels(anchor - point.x);
            if (delta.ToFrameCount() == 0)
                return 0;
            const std::shared_ptr<CTElement> previous = GetPreviousSibling();
            // Growing to the left stops at the previous sibling's end, or at zero for the first
            // element.
            const CTimeStamp limit = previous ? previous->GetEnd() : CTimeStamp();
            CTimeStamp begin = m_begin.Minus(delta);
            if (begin.IsBefore(limit))
                begin = limit;
            SetBegin(begin);
        } else {
            const CTimeStamp delta = TimeOfPixels(point.x - anchor);
            if (delta.ToFrameCount() == 0)
                return 0;
            CTimeStamp begin = m_begin.Plus(delta);
            if (!begin.IsBefore(m_end))
                begin = m_end.Minus(CTimeStamp::OneFrame());
            SetBegin(begin);
        }
        return 1;
    }
    if (m_rightHandleGrabbed) {
        const int anchor = m_x + m_width - m_grabOffset;
        if (point.x < anchor) {
            const CTimeStamp delta = TimeOfPixels(anchor - point.x);
            if (delta.ToFrameCount() == 0)
                return 0;
            CTimeStamp end = m_end.Minus(delta);
            if (!end.IsAfter(m_begin))
                end = m_begin.Plus(CTimeStamp::OneFrame());
            SetEnd(end);
        } else {
            const CTimeStamp delta = TimeOfPixels(point.x - anchor);
            if (delta.ToFrameCount() == 0)
                return 0;
            const std::shared_ptr<CTElement> next = GetNextSibling();
            // Growing to the right stops where the next sibling begins; the last element is held
            // by the timeline's limit.
            const CTimeStamp limit = next ? next->GetBegin() : kTimelineLimit;
            CTimeStamp end = m_end.Plus(delta);
            if (end.IsAfter(limit))
                end = limit;
            SetEnd(end);
        }
        return 1;
    }
    return 0;
}

CString CTElement::GetTooltipTimes() const {
    // The labels come from an editable language file, so they are joined with the time codes
    // rather than used as format strings.
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    CString text =
        language->GetString(L"MediaElement", L"IDS_MEDIA_ELEMENT_START_TIME", L"Start time:");
    text += L"  ";
    text += FormatTimeCode(m_begin);
    text += L"\n";
    text += language->GetString(L"MediaElement", L"IDS_MEDIA_ELEMENT_DURATION", L"Duration:");
    text += L"  ";
    text += FormatTimeCode(m_end.Minus(m_begin));
    return text;
}

// Offers both edges for snapping. Each alignment keeps a raw pointer to this element and so must
// not be used after the element is gone.
void CTElement::AddSnapPoints(CAlignmentManager& manager) {
    auto begin = std::make_unique<CAlignment>();
    begin->element = this;
    begin->time = m_begin;
    begin->x = m_x;
    begin->beginEdge = 1;
    manager.AddAlignment(std::move(begin));

    auto end = std::make_unique<CAlignment>();
    end->element = this;
    end->time = m_end;
    // Taken from the layout, so for a clip widened to the minimum width this lies to the right of
    // the pixel its end time would give.
    end->x = m_x + m_width;
    end->beginEdge = 0;
    manager.AddAlignment(std::move(end));
}

void CTElement::Draw(CDC&, POINT) {}

int CTElement::OnLButtonDown(POINT, unsigned) {
    return IsEditable();
}

int CTElement::OnLButtonUp(POINT, unsigned) {
    return IsEditable();
}

int CTElement::OnRButtonDown(POINT, unsigned) {
    return IsEditable();
}

// Treats a right click strictly between the two selection handles as a click on the time
// selection. The handles may have crossed: with left at 300 and right at 120, a click at 200
// counts. Equal positions mean there is no selection.
int CTElement::OnRButtonUp(POINT point, unsigned) {
    const CTDocument* document = OwningDocument();
    if (!document || !document->GetLeftHandle() || !document->GetRightHandle())
        return 0;
    const int left = document->GetLeftHandle()->GetX();
    const int right = document->GetRightHandle()->GetX();
    if (left == right || point.x <= std::min(left, right) || point.x >= std::max(left, right))
        return 0;
    if (CTrackViewerLink* view = document->GetView())
        view->PopupTimeSelectionMenu(point);
    return 1;
}

// The element is recorded even when no handle is hit. The handle test comes first in the
// condition, so the grab flags are refreshed for an element that is not editable too; only the
// trim mode is withheld.
void CTElement::HitTest(POINT point, CElementHitRecord& record) {
    record.element = this;
    if (HitTestTrimHandles(point) && IsEditable())
        record.mode = CElementHitRecord::kTrim;
}

int CTElement::IsInCurrentDocument() const {
    // The null test keeps an element without a document from matching when there is no current
    // document either.
    return m_document != nullptr && m_document == GetCurrentDocument();
}

void CTElement::ClearDropPreview(int dragKind) {
    if (m_propertyController)
        m_propertyController->ClearDropPreview(dragKind);
}

void CTElement::CollectAnimations(std::vector<std::shared_ptr<CAnimationProperty>>& out,
                                  int selectedOnly) const {
    if (const CAnimationPropertyController* animations =
            m_propertyController ? m_propertyController->GetAnimationController() : nullptr)
        animations->GetAnimations(out, selectedOnly != 0);
}

void CTElement::CollectTransitions(std::vector<std::shared_ptr<CTransitionProperty>>& out,
                                   int selectedOnly) const {
    if (const CTransitionPropertyController* transitions =
            m_propertyController ? m_propertyController->GetTransitionController() : nullptr)
        transitions->CollectTransitions(out, selectedOnly);
}

std::shared_ptr<CTElement> CTElement::GetPreviousSibling() const {
    return m_parent ? m_parent->GetPreviousChild(this) : nullptr;
}

std::shared_ptr<CTElement> CTElement::GetNextSibling() const {
    return m_parent ? m_parent->GetNextChild(this) : nullptr;
}

// Returns the controller so the caller can go on with it, or null if the element has none.
CPropertyController* CTElement::SetPropertyRowsExpanded(int expanded) {
    if (m_propertyController)
        m_propertyController->m_rowsExpanded = expanded;
    return m_propertyController.get();
}

CTimeStamp CTElement::ScaleBySpeed(const CTimeStamp& time, int multiply) const {
    return ScaleTimeBySpeed(time, GetSpeedFactor(), multiply);
}

// Recomputes the length from the speed property's own duration, not from the current range. A
// scaled duration with key 10000 at factor 2.5 gives 4000 before rounding. The new factor must not
// be zero.
void CTElement::ApplySpeedChange(double oldFactor, double newFactor, int keepBegin) {
    if (!m_propertyController)
        return;
    const CClipSpeedProperty* speed = m_propertyController->FindClipSpeedProperty();
    if (!speed)
        return;
    // The transitions' worker searches partners by these ranges.
    const auto lock = LockTransitions();
    const CTimeStamp oldBegin = m_begin;
    const CTimeStamp oldEnd = m_end;
    const CTimeStamp scaled = speed->GetScaledDuration();
    const auto thousandths =
        static_cast<std::int64_t>(static_cast<double>(scaled.Key()) / newFactor);
    const CTimeStamp length =
        CTimeStamp::RoundToFrame(CTimeStamp::FromKey(thousandths, speed->m_begin.rate));
    // One edge stays fixed and the other takes up the whole change in length.
    if (keepBegin)
        m_end = m_begin.Plus(length);
    else
        m_begin = m_end.Minus(length);
    // The controller needs the range from both before and after the change, which is why the old
    // edges were saved above.
    m_propertyController->OnElementSpeedChanged(oldBegin, oldEnd, m_begin, m_end, oldFactor,
                                                newFactor, keepBegin);
}

void CTElement::ExtendEnd(const CTimeStamp& delta) {
    CTimeStamp unused;
    m_end.Add(unused, CTimeStamp::RoundToFrame(delta));
    // The internal range is recomputed from the new length, in source time: at factor 2, a 4 s
    // clip extended by 1 s covers 10 s from the in point.
    m_internalEnd = m_inPoint.Plus(ScaleBySpeed(m_end.Minus(m_begin), 1));
}
