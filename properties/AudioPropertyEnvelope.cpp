// The volume envelope on the track view: its mapping to the clip's body, drawing, hit tests and
// the mouse drags that end in the undoable update commands.
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/MediaInfo.h"
#include "document/TContainer.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "document/TMedia.h"
#include "drawing/GdiplusHelpers.h"
#include "editing/AudioCommands.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/DebugOutput.h"
#include "properties/AudioProperty.h"
#include "properties/PanelScale.h"
#include "properties/PropertyController.h"

#include <algorithm>
#include <vector>

namespace {

// Half the height of the band around the line that grabs it, in pixels whatever the screen.
constexpr int kLineGrabMargin = 5;

// Only Shift and Ctrl of the button message's key flags count.
bool ModifierHeld(unsigned keys) {
    return (keys & (MK_SHIFT | MK_CONTROL)) != 0;
}

// Between 80 and 200 % a drag without modifiers locks onto 100 %.
bool SnapsToUnity(unsigned keys, int percent) {
    // On a body 100 pixels high this is the band from y 30 (200 %) to y 52 (80 %), around the 100
    // % line at y 40.
    return !ModifierHeld(keys) && percent >= 80 && percent <= 200;
}

// The clip as its track holds it: the commands keep it alive while they wait in the history.
std::shared_ptr<CTElement> HeldClip(const CTElement* clip) {
    // A clip without a parent gives an empty pointer. EndDrag answers that with a debug message
    // instead of an undoable command.
    const CTContainer* parent = clip ? clip->GetParent() : nullptr;
    return parent ? parent->GetChildAt(parent->IndexOfChild(clip)) : nullptr;
}

} // namespace

// The scale bends at 100 %: the lower 60 % of the height shows 0 to 100, the upper 40 % shows 100
// to 500. With a height of 100, 0 gives y 100, 50 gives 70, 100 gives 40, 300 gives 20 and 500
// gives 0. The result counts down from the top of the rectangle, so callers add its top
// themselves. PercentFromY is the inverse and must change together with this.
int EnvelopeYFromPercent(const RECT& rect, int percent) {
    const int h = rect.bottom - rect.top;
    const int v = std::clamp(percent, 0, 500);
    if (v <= 100)
        return h - static_cast<int>(h * 0.6 / 100 * v + 0.5);
    return static_cast<int>(h * 0.4 / 400 * (500 - v) + 0.5);
}

CRect CAudioProperty::GetBodyRect() const {
    const CTElement* clip = GetClip();
    return clip ? clip->GetBodyRect() : CRect();
}

int CAudioProperty::GetInternalBeginX() const {
    const CTElement* clip = GetClip();
    return clip ? clip->GetInternalBeginX() : 0;
}

// The body is stored in content coordinates. Drawing needs it in client coordinates, shifted so
// that origin becomes the dc's zero point.
CRect CAudioProperty::GetPaintRect(POINT origin) const {
    const CTElement* clip = GetClip();
    CRect paint = clip ? clip->ContentToClient(clip->GetBodyRect()) : CRect();
    paint.OffsetRect(-origin.x, -origin.y);
    return paint;
}

// Divides by the speed factor: a point four seconds into the media of a clip at factor 2 shows at
// two seconds. The fraction of a key is cut off.
CTimeStamp CAudioProperty::ToDisplayTime(const CTimeStamp& mediaTime) const {
    const CTElement* clip = GetClip();
    const double k = clip ? clip->GetSpeedFactor() : 1.0;
    const auto key = static_cast<std::int64_t>(static_cast<double>(mediaTime.Key()) / k);
    return CTimeStamp::FromKey(key, mediaTime.rate);
}

// Bounds the last point in DragPoint, which has no later neighbour to stop it.
CTimeStamp CAudioProperty::GetMediaEnd() const {
    const CTElement* clip = GetClip();
    if (!clip)
        return CTimeStamp();
    const auto* media = dynamic_cast<const CTMedia*>(clip);
    const double duration =
        media && media->GetMediaInfo() ? media->GetMediaInfo()->GetDuration() : 0.0;
    // An unknown length bounds nothing: the clip's end does.
    if (duration <= 0.0)
        return clip->GetInternalEnd();
    return CTMedia::MediaDurationToTime(duration);
}

// Stores x as pixels from the start of the media, not from the body's left edge, and y as pixels
// from the body's top. Drawing and hit tests therefore shift by GetInternalBeginX, which keeps the
// stored x valid when the clip's start is trimmed.
void CAudioProperty::LayoutControlPoints() {
    const CRect body = GetBodyRect();
    const CTimelineUnit& zoom = rfpanel::Zoom();
    for (const auto& point : m_points) {
        point->x = zoom.TimeToPixel(ToDisplayTime(point->time));
        point->y = EnvelopeYFromPercent(body, point->percent);
    }
}

int CAudioProperty::PercentFromY(int y) const {
    const int h = GetBodyRect().Height();
    // A body without height has no scale to read.
    if (h <= 0)
        return 100;
    // The 100 % line lies 0.4 of the height from the top. For a height of 100, y 20 reads (40 -
    // 20) * 10 + 100 = 300 and y 70 reads 50. The upper part truncates while the lower one rounds.
    const double a = 0.4 * h;
    if (a > y)
        return static_cast<int>((a - y) * (400.0 / a) + 100);
    return static_cast<int>(100.0 / (0.6 * h) * (h - y) + 0.5);
}

// Takes x on the scale of the points' own x, so callers add GetInternalBeginX first. An envelope
// without points lies flat at the height of 100 %; to the right of the last point its level
// continues.
int CAudioProperty::EnvelopeYAtX(const RECT& rect, int x) const {
    if (m_points.empty())
        return static_cast<int>(0.4 * (rect.bottom - rect.top));
    const CAudioControlPoint& last = *m_points.back();
    // One point has no segment to follow: its level holds everywhere.
    if (x >= last.x || m_points.size() == 1)
        return last.y;
    size_t i = 0;
    while (i + 1 < m_points.size() && !(m_points[i]->x <= x && x <= m_points[i + 1]->x))
        ++i;
    if (i + 1 >= m_points.size())
        i = m_points.size() - 2;
    const CAudioControlPoint& a = *m_points[i];
    const CAudioControlPoint& b = *m_points[i + 1];
    // Two points on one pixel column: the later one's level, as for two points at one time.
    if (a.x == b.x)
        return b.y;
    // Follows the straight line through both points: from (100, 40) to (200, 20) the slope is
    // -0.2, so x 150 gives 40 + 20 - 30 = 30. The check above keeps the divisor from being zero.
    const double s = static_cast<double>(b.y - a.y) / (b.x - a.x);
    return static_cast<int>(a.y - a.x * s + x * s);
}

void CAudioProperty::DrawEnvelopeArea(CDC& dc, POINT origin) const {
    if (!m_soundOn)
        return;
    const CRect paint = GetPaintRect(origin);
    const int ibx = GetInternalBeginX();
    std::vector<POINT> outline;
    // Room for the two bottom corners and the two places where the envelope meets the left and
    // right edges.
    outline.reserve(m_points.size() + 4);
    outline.push_back({paint.left, paint.bottom});
    outline.push_back({paint.left, paint.top + EnvelopeYAtX(paint, ibx)});
    // A point's x counts from the start of the media, so subtracting ibx places it relative to the
    // body's left edge.
    for (const auto& point : m_points)
        outline.push_back({paint.left + point->x - ibx, paint.top + point->y});
    outline.push_back(
        {paint.right, paint.top + EnvelopeYAtX(paint, paint.right - paint.left + ibx)});
    outline.push_back({paint.right, paint.bottom});
    FillPolygonInRoundRect(dc, paint, CUITheme::GetColor107(), outline.data(),
                           static_cast<int>(outline.size()), 50, /*fillMode=*/0);
}

void CAudioProperty::DrawEnvelopeLine(CDC& dc, POINT origin) const {
    if (!m_soundOn)
        return;
    const CRect paint = GetPaintRect(origin);
    const int ibx = GetInternalBeginX();
    const COLORREF colour = CUITheme::GetColor108();
    const int width = CDpiScale::ScaleXByStep(1);
    // The line starts at the left edge with the level the envelope has there, and runs on to the
    // right edge after the last point. So n points give n + 1 segments, and no points give one
    // level line.
    POINT from{paint.left, paint.top + EnvelopeYAtX(paint, ibx)};
    for (const auto& point : m_points) {
        const POINT to{paint.left + point->x - ibx, paint.top + point->y};
        DrawLineInRoundRect(dc, paint, colour, width, from, to);
        from = to;
    }
    const POINT end{paint.right, paint.top + EnvelopeYAtX(paint, paint.right - paint.left + ibx)};
    DrawLineInRoundRect(dc, paint, colour, width, from, end);
}

void CAudioProperty::DrawControlPoints(CDC& dc, POINT origin) const {
    if (!m_soundOn)
        return;
    const CRect paint = GetPaintRect(origin);
    const int ibx = GetInternalBeginX();
    const int r = CDpiScale::ScaleX(5);
    const int inset = CDpiScale::ScaleX(1);
    for (const auto& point : m_points) {
        const int cx = paint.left + point->x - ibx;
        const int cy = paint.top + point->y;
        // The larger disc is drawn first and shows as a ring around the inner one; its colour
        // tells whether the point is selected.
        const COLORREF ring = point->selected ? CUITheme::GetColor110() : CUITheme::GetColor109();
        FillEllipseInRoundRect(dc, paint, ring, cx - r, cy - r, 2 * r, 2 * r, 255);
        FillEllipseInRoundRect(dc, paint, CUITheme::GetColor108(), cx - r + inset, cy - r + inset,
                               2 * (r - inset), 2 * (r - inset), 255);
    }
}

std::shared_ptr<CAudioControlPoint> CAudioProperty::HitTestControlPoint(POINT point) const {
    if (!m_soundOn || !m_envelopeEditing)
        return {};
    const CRect body = GetBodyRect();
    // The pointer and the body are compared in content coordinates, unlike in the drawing methods,
    // which work in client coordinates.
    if (!body.PtInRect(point))
        return {};
    const int r = CDpiScale::ScaleX(5);
    const POINT q{point.x - body.left + GetInternalBeginX(), point.y - body.top};
    // The target is the square around the disc, with its right and bottom edges left out. Where
    // two points overlap, the earlier one in the list wins.
    for (const auto& p : m_points)
        if (q.x >= p->x - r && q.x < p->x + r && q.y >= p->y - r && q.y < p->y + r)
            return p;
    return {};
}

// With record set, a hit also fills m_lineDrag with the grabbed time, the points at both ends and
// their levels, for DragLine and EndDrag to use. Away from the line, the drag state is emptied
// whether record is set or not.
bool CAudioProperty::HitTestEnvelopeLine(POINT point, bool record) {
    if (m_points.empty()) {
        ResetLineDrag();
        return false;
    }
    const CRect body = GetBodyRect();
    const int x = point.x - body.left + GetInternalBeginX();
    const int y = point.y - body.top;
    const int lineY = EnvelopeYAtX(body, x);
    if (y < lineY - kLineGrabMargin || y > lineY + kLineGrabMargin) {
        ResetLineDrag();
        return false;
    }
    // This time is on the display scale, like the points after ToDisplayTime. The grab time is
    // kept in media time because DragLine looks up the envelope's level with it.
    const CTimeStamp t = rfpanel::TimeOfPixels(x);
    if (record)
        m_lineDrag->grabTime = ScaleToMedia(t);
    const std::shared_ptr<CAudioControlPoint>& last = m_points.back();
    // Behind the last point there is one end to move. The empty right pointer tells DragLine and
    // EndDrag so.
    if (t.IsAfter(ToDisplayTime(last->time))) {
        if (record) {
            m_lineDrag->left = last;
            m_lineDrag->initialLeftPercent = last->percent;
            m_lineDrag->right.reset();
            m_lineDrag->initialRightPercent = 0;
        }
        return true;
    }
    for (size_t i = 0; i + 1 < m_points.size(); ++i) {
        const CTimeStamp from = ToDisplayTime(m_points[i]->time);
        const CTimeStamp to = ToDisplayTime(m_points[i + 1]->time);
        // Both ends belong to a segment, so a time exactly on a shared point goes to the earlier
        // segment.
        if (t.IsBefore(from) || t.IsAfter(to))
            continue;
        if (record) {
            m_lineDrag->left = m_points[i];
            m_lineDrag->initialLeftPercent = m_points[i]->percent;
            m_lineDrag->right = m_points[i + 1];
            m_lineDrag->initialRightPercent = m_points[i + 1]->percent;
        }
        return true;
    }
    return false;
}

// Remembers the point's time, level and selection before changing anything: EndDrag builds the
// undo step from the first two and needs the third to toggle.
bool CAudioProperty::BeginPointDrag(unsigned keys, POINT point) {
    ResetPointDrag();
    const std::shared_ptr<CAudioControlPoint> hit = HitTestControlPoint(point);
    if (!hit)
        return false;
    m_pointDrag->point = hit;
    m_pointDrag->initialTime = hit->time;
    m_pointDrag->initialPercent = hit->percent;
    m_pointDrag->initialSelected = hit->selected;
    // With Shift or Ctrl the other points stay selected. The selection is cleared before the hit
    // point is marked, or the mark would be lost.
    if (!ModifierHeld(keys))
        ClearPointSelection();
    hit->selected = 1;
    // Lets EndDrag report a handled gesture even if the mouse did not move.
    m_pointDragInProgress = 1;
    return true;
}

// The old state is emptied first because the hit test writes the new one. The selection is dropped
// once the line is really grabbed.
bool CAudioProperty::BeginLineDrag(POINT point) {
    ResetLineDrag();
    if (!HitTestEnvelopeLine(point, true))
        return false;
    ClearPointSelection();
    return true;
}

bool CAudioProperty::DragPoint(unsigned keys, POINT point) {
    const std::shared_ptr<CAudioControlPoint> dragged = m_pointDrag->point;
    // The point may have left the list since the drag began; then nothing is moved.
    const auto it = std::find(m_points.begin(), m_points.end(), dragged);
    if (!dragged || it == m_points.end())
        return false;
    const CRect body = GetBodyRect();
    const int x = point.x - body.left + GetInternalBeginX();
    // The inner max keeps the clamp's upper bound from falling below its lower one. Within the
    // body's height the level stays between 0 and 500.
    int y = std::clamp(point.y - body.top, 0, std::max(body.Height(), 0));
    int percent = PercentFromY(y);
    if (SnapsToUnity(keys, percent)) {
        percent = 100;
        // The point is placed on the 100 % line itself, not left at the pointer.
        y = EnvelopeYFromPercent(body, 100);
    }
    const size_t d = static_cast<size_t>(it - m_points.begin());
    // The first point anchors the envelope in time: only its level moves.
    if (d > 0) {
        const CTElement* clip = GetClip();
        // The point must stay strictly between its limits: below, the later of the previous point
        // and the clip's in point; above, the earlier of the next point, or the media's end, and
        // the clip's internal end.
        CTimeStamp lower = m_points[d - 1]->time;
        const CTimeStamp in = clip ? clip->GetInPoint() : CTimeStamp();
        if (!in.IsBefore(lower))
            lower = in;
        CTimeStamp upper = d + 1 < m_points.size() ? m_points[d + 1]->time : GetMediaEnd();
        if (clip && clip->GetInternalEnd().IsBefore(upper))
            upper = clip->GetInternalEnd();
        CTimeStamp t = ScaleToMedia(rfpanel::TimeOfPixels(x));
        // A point pushed back to the lower limit is set one frame after it and not snapped to the
        // pixel's middle afterwards, as that could move it off this place. With limits at frames
        // 10 and 20 it can reach frames 11 to 19.
        const bool heldAtLower = !lower.IsBefore(t);
        if (heldAtLower)
            t = lower.Plus(CTimeStamp::OneFrame());
        if (!t.IsBefore(upper))
            t = upper.Minus(CTimeStamp::OneFrame());
        else if (!heldAtLower)
            t = SnapToPixelMiddle(t);
        dragged->time = t;
        dragged->x = rfpanel::Zoom().TimeToPixel(clip ? clip->ScaleBySpeed(t, 0) : t);
    }
    dragged->y = y;
    dragged->percent = percent;
    m_pointMoved = 1;
    // The position was set from the pointer; only the other threads' copy needs the change.
    Publish();
    // The waveform is drawn scaled by the envelope, so its outline has to follow each move.
    UpdateLinePoints(GetPixelsPerPercent());
    return true;
}

bool CAudioProperty::DragLine(unsigned keys, POINT point) {
    const std::shared_ptr<CAudioControlPoint> left = m_lineDrag->left;
    if (!left)
        return false;
    const std::shared_ptr<CAudioControlPoint> right = m_lineDrag->right;
    const CRect body = GetBodyRect();
    const int y = std::clamp(point.y - body.top, 0, std::max(body.Height(), 0));
    int target = PercentFromY(y);
    if (SnapsToUnity(keys, target))
        target = 100;
    // The line follows the pointer with the level under the grab point.
    const int delta = target - GetValueAt(m_lineDrag->grabTime);
    const int l = left->percent;
    const int m = right ? right->percent : 0;
    // An end already at the limit blocks movement in that direction, since moving the other one
    // alone would change the slope. The drag still counts as handled, but m_lineMoved is left as
    // it was.
    if ((delta > 0 && (l >= 500 || (right && m >= 500))) ||
        (delta < 0 && (l <= 0 || (right && m <= 0))))
        return true;
    // Both ends get the same change, cut down until neither leaves 0 to 500. Levels 450 and 480
    // with a delta of 40 end at 470 and 500; levels 30 and 10 with a delta of -50 end at 20 and 0.
    int change = l + delta < 500 ? delta : 500 - l;
    if (l + change <= 0)
        change = -l;
    if (right) {
        if (m + change >= 500)
            change = 500 - m;
        if (m + change <= 0)
            change = -m;
    }
    left->percent = l + change;
    if (right)
        right->percent = m + change;
    PointsChanged();
    UpdateLinePoints(GetPixelsPerPercent());
    m_lineMoved = 1;
    return true;
}

// The levels and times are already changed by the time the button is released; this hands the old
// and new values to one command per finished drag. Returns whether a drag or a click on a point
// was completed.
bool CAudioProperty::EndDrag(unsigned keys) {
    bool ended = false;
    CTElement* clip = GetOwner() ? GetOwner()->GetOwner() : nullptr;
    if (m_pointMoved) {
        m_pointMoved = 0;
        ended = true;
        const PointDragState& drag = *m_pointDrag;
        const auto held = HeldClip(clip);
        if (CTDocument* document = held ? held->GetDocument() : nullptr; document && drag.point)
            document->UpdateAudioControlPoint(held, drag.point, drag.initialTime, drag.point->time,
                                              drag.initialPercent, drag.point->percent);
        else
            OutputDebugStringW(L"Envelope: the dragged point's clip is on no track; the move "
                               L"stays without an undo step.\n");
    }
    if (m_lineMoved) {
        m_lineMoved = 0;
        ended = true;
        const LineDragState& drag = *m_lineDrag;
        if (const auto held = HeldClip(clip); held && drag.left)
            IssueAudioUpdateControlLineCommand(held, drag.left, drag.right, drag.initialLeftPercent,
                                               drag.initialRightPercent, drag.left->percent,
                                               drag.right ? drag.right->percent : 0);
        else
            OutputDebugStringW(L"Envelope: the dragged line's clip is on no track; the change "
                               L"stays without an undo step.\n");
    }
    if (!ended) {
        ended = m_pointDragInProgress != 0;
        // A modifier click without a move toggles the point's selection.
        if (m_pointDrag->point && ModifierHeld(keys))
            m_pointDrag->point->selected = m_pointDrag->initialSelected ? 0 : 1;
    }
    m_pointDragInProgress = 0;
    // The states are emptied last, because the commands above read their values from them.
    ResetPointDrag();
    ResetLineDrag();
    return ended;
}

// Releases both points. An empty left pointer is what DragLine takes as no drag.
void CAudioProperty::ResetLineDrag() {
    *m_lineDrag = LineDragState();
}
