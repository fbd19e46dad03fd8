// The track viewer's mouse: presses, drags, releases, clicks, the wheel, hover and the tips.
#include "controls/DpiScale.h"
#include "controls/ToolTipDlg.h"
#include "document/AlignmentManager.h"
#include "document/AppServices.h"
#include "document/SoundClipParts.h"
#include "document/TAudioStream.h"
#include "document/TDocument.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "editing/ClipSpeedCommands.h"
#include "editing/Command.h"
#include "editing/DragMoveData.h"
#include "editing/ElementEditCommands.h"
#include "editing/FilterLayerCommands.h"
#include "editing/TransitionCommands.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "properties/AnimationProperty.h"
#include "properties/AudioProperty.h"
#include "properties/BehaviorProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/LayerProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"
#include "timeline_view/RulerHandleDrag.h"
#include "timeline_view/TimelineFrame.h"
#include "timeline_view/TrackViewer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// The wheel message sent to the parent window: WPARAM carries 0 for a forward notch, 1 for a
// backward one or kWheelEnd to close the turn, and LPARAM carries the key flags of the mouse
// message.
constexpr UINT kMsgTrackWheel = 0x0400 + 223; // 1247
// One wheel notch as Windows reports it (WHEEL_DELTA).
constexpr int kWheelStep = 120;
constexpr WPARAM kWheelEnd = 8;
constexpr int kHoverTipDelay = 500;
constexpr int kHoverTipDuration = 4000;

int SX(int n) {
    return CDpiScale::ScaleX(n);
}

// Compares two hits by identity of the parts hit, not by position. Hover uses it to leave a tip
// alone while the pointer moves within the same part, since showing it again would restart its
// delay.
bool SameHover(const CElementHitRecord& a, const CElementHitRecord& b) {
    return a.element == b.element && a.animation == b.animation && a.transition == b.transition &&
           a.behavior == b.behavior && a.behaviorPart == b.behaviorPart && a.mode == b.mode &&
           a.overStrip == b.overStrip && a.overRows == b.overRows && a.overPoint == b.overPoint;
}

// The element's audio property while it edits its envelope and the envelope shows.
CAudioProperty* EditedEnvelope(const CTElement* element) {
    // A null element is allowed: dynamic_cast of a null pointer gives null, so callers can pass
    // m_pressedElement without a check of their own.
    const auto* sound = dynamic_cast<const CTAudioStream*>(element);
    if (!sound || !sound->IsEnvelopeEditing())
        return nullptr;
    CAudioProperty* audio = sound->GetAudioProperty();
    return audio && audio->IsSoundOn() ? audio : nullptr;
}

// Turns the raw layer pointer held during a drag into the shared pointer the edit commands take.
// It only compares addresses with the element's current layers and never reads through the raw
// pointer; a layer no longer in the list gives an empty result, and the caller then issues no
// command.
std::shared_ptr<CLayerProperty> SharedLayer(const CTElement* element,
                                            const CLayerProperty* property) {
    const CPropertyController* controller = element ? element->GetPropertyController() : nullptr;
    if (!controller || !property)
        return {};
    std::vector<std::shared_ptr<CLayerProperty>> layers;
    controller->CollectLayerProperties(layers);
    for (auto& layer : layers)
        if (layer.get() == property)
            return layer;
    return {};
}

// Does the same for a transition, asking the controller for the one at each end of the clip. The
// early null check matters here: an end with no transition gives an empty pointer, which would
// otherwise equal a null argument.
std::shared_ptr<CTransitionProperty> SharedTransition(const CTElement* element,
                                                      const CTransitionProperty* transition) {
    const CPropertyController* controller = element ? element->GetPropertyController() : nullptr;
    if (!controller || !transition)
        return {};
    for (int direction : {CTransitionProperty::kBegin, CTransitionProperty::kEnd})
        if (std::shared_ptr<CTransitionProperty> shared = controller->GetTransitionAt(direction);
            shared.get() == transition)
            return shared;
    return {};
}

// The property under a content point: an animation range, a layer bar of the shown rows, or a
// transition.
std::shared_ptr<CPropertyBase> GetPropertyAt(const CTElement& element, POINT point) {
    // An animation range wins over whatever lies beneath it; layer bars come next and transitions
    // last.
    if (std::shared_ptr<CAnimationProperty> animation = element.GetAnimationAt(point))
        return animation;
    CPropertyController* controller = element.GetPropertyController();
    if (!controller)
        return {};
    // Layer bars count only inside the shown property rows. A point in the rows that hits no bar
    // still goes on to the transition test.
    if (element.HitTestPropertyRows(point))
        if (CLayerProperty* layer = controller->HitTestLayerProperty(point))
            return SharedLayer(&element, layer);
    if (const CTransitionPropertyController* transitions = controller->GetTransitionController())
        if (CTransitionProperty* transition = transitions->HitTest(point))
            return SharedTransition(&element, transition);
    return {};
}

// Grows area to cover more as well. An empty rectangle on either side adds nothing, so a missing
// part can't stretch the result to the origin: (10,0,20,5) with (30,0,40,8) gives (10,0,40,8), and
// with an empty one stays as it was.
void Unite(CRect& area, const CRect& more) {
    if (more.IsRectEmpty())
        return;
    if (area.IsRectEmpty())
        area = more;
    else
        area.UnionRect(&area, &more);
}

} // namespace

// --- coordinates and small helpers ------------------------------------------------------------

POINT CTrackViewer::ClientToContent(POINT point) const {
    // Content coordinates include the scroll offset and start below the ruler. With a scroll of
    // (200, 10) and a ruler 30 high, client point (50, 60) becomes (250, 40).
    if (CTDocument* document = Doc()) {
        point.x += document->GetScrollX();
        point.y += document->GetScrollY();
    }
    point.y -= RulerHeight();
    return point;
}

// The inverse of ClientToContent, with (250, 40) going back to (50, 60) in the same example. It
// uses the scroll offset of the moment, so a point converted before a scroll must be converted
// again after it.
POINT CTrackViewer::ContentToClientPoint(POINT point) const {
    if (CTDocument* document = Doc()) {
        point.x -= document->GetScrollX();
        point.y -= document->GetScrollY();
    }
    point.y += RulerHeight();
    return point;
}

// Bounds of the playhead with its label and of both selection handles. Callers take it before and
// after a move and unite the two, so the old place is erased and the new one drawn. The handles
// are read whenever a playhead exists; without one the result is empty.
CRect CTrackViewer::RulerItemsArea() const {
    CRect area;
    CTDocument* document = Doc();
    if (!document || !document->GetPlayhead())
        return area;
    Unite(area, document->GetPlayhead()->GetImageRect());
    Unite(area, document->GetPlayhead()->GetLabelRect());
    Unite(area, document->GetLeftHandle()->GetImageRect());
    Unite(area, document->GetRightHandle()->GetImageRect());
    return area;
}

// The canvas area the caption under the playhead may change, as the viewer repaints it.
CRect CTrackViewer::CaptionArea() {
    CRect caption;
    if (CTDocument* document = Doc())
        document->GetCaptionDirtyRect(caption);
    // The document's rectangle starts below the ruler, so it is moved down by the ruler's height.
    // An empty one is left untouched, because callers test for emptiness before repainting.
    if (!caption.IsRectEmpty())
        caption.OffsetRect(0, RulerHeight());
    return caption;
}

int CTrackViewer::GetDragExtent() const {
    const CTDocument* document = Doc();
    return document ? document->GetDragExtent() : 0;
}

// Raises the extent to the document's width but never lowers it, so the range can't shrink under
// the pointer in mid-drag. Widths of 1000, 1400 and 1200 in turn leave 1400; FinishDrags sets it
// back to 0 after a trim or a move.
void CTrackViewer::GrowDragExtent() {
    if (CTDocument* document = Doc())
        document->SetDragExtent(std::max(document->GetDragExtent(), document->GetWidth()));
}

void CTrackViewer::SetVolumeToolTips(CToolTipDlg* first, CToolTipDlg* second) {
    m_volumeToolTips[0] = first;
    m_volumeToolTips[1] = second;
}

// A tip given through SetVolumeToolTips comes first and is returned as it is. Otherwise the
// frame's own tips are used, numbered from 1, so index 0 asks for tip 1 and index 1 for tip 2. The
// index must be 0 or 1, and the result may be null.
CToolTipDlg* CTrackViewer::VolumeToolTip(int index) const {
    if (m_volumeToolTips[index])
        return m_volumeToolTips[index];
    auto* frame = dynamic_cast<ITimelineFrame*>(Frame());
    CToolTipDlg* tip = frame ? frame->GetToolTip(index + 1) : nullptr;
    return tip && tip->GetSafeHwnd() ? tip : nullptr;
}

void CTrackViewer::HideVolumeToolTips() {
    for (int i = 0; i < 2; ++i)
        if (CToolTipDlg* tip = VolumeToolTip(i))
            tip->ShowWindow(SW_HIDE);
}

void CTrackViewer::HideTips() {
    HideTipWindowText(GetMainFrameTipWindow());
    if (CToolTipDlg* tip = GetMainFrameToolTip())
        tip->ShowWindow(SW_HIDE);
    HideVolumeToolTips();
}

// --- tooltips ---------------------------------------------------------------------------------

void CTrackViewer::ShowToolTip(const CString& text, POINT point, const RECT& anchor, int follow) {
    CToolTipDlg* tip = GetMainFrameToolTip();
    if (!Frame() || !tip || !tip->GetSafeHwnd())
        return;
    tip->SetTipText(text);
    const int height = tip->GetTipHeight();
    POINT at = point;
    ClientToScreen(&at);
    RECT area{};
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // The limit is the monitor that holds the tip's position, so tips work on a second screen too.
    // If its bounds can't be read, the primary screen's work area stands in.
    if (HMONITOR monitor = MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST);
        monitor && GetMonitorInfo(monitor, &info))
        area = info.rcMonitor;
    else
        SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    // Flips the tip above the anchor when it would come within 8 scaled pixels of the bottom. With
    // a monitor bottom of 1080 at 100% scale and a tip 40 high, a top of 1032 flips and 1031
    // doesn't. The anchor is in client coordinates, hence the second conversion to the screen.
    if (at.y + height >= area.bottom - CDpiScale::ScaleY(8)) {
        at = POINT{point.x, anchor.top - height - CDpiScale::ScaleY(8)};
        ClientToScreen(&at);
    }
    // During a drag a tip that is already visible is only moved; hiding and showing it at each
    // step would make it flicker.
    if (follow && tip->IsWindowVisible()) {
        tip->MoveTo(at);
        return;
    }
    tip->ShowWindow(SW_HIDE);
    tip->ShowAt(at);
}

// Shows the selection's duration at the handle being dragged. An active playhead suppresses it,
// and the left handle is asked first when both are active. The press passes 0 for follow and the
// moves pass 1.
void CTrackViewer::ShowHandleToolTip(int follow) {
    CTDocument* document = Doc();
    if (!document || !document->GetPlayhead() || document->GetPlayhead()->IsActive())
        return;
    CTimelineToolItemBase* handle = nullptr;
    if (document->GetLeftHandle()->IsActive())
        handle = document->GetLeftHandle();
    else if (document->GetRightHandle()->IsActive())
        handle = document->GetRightHandle();
    if (!handle)
        return;
    // The handle gets the viewer's top left corner in screen coordinates, so the client rectangle
    // is converted first.
    CRect client = GetClientRect();
    ClientToScreen(&client);
    CTimeStamp duration;
    document->GetSelectionDuration(duration);
    handle->UpdateToolTip(client.TopLeft(), duration, follow);
}

// Shows the volume beside the envelope points being dragged: one tip for a selected point, two for
// the ends of a dragged segment. With no envelope in editing, or nothing grabbed, both tips are
// hidden, so it can be called after any change.
void CTrackViewer::UpdateAudioToolTips(CTElement& element) {
    CAudioProperty* audio = EditedEnvelope(&element);
    if (!audio) {
        HideVolumeToolTips();
        return;
    }
    const CRect body = element.GetBodyRect();
    const int internalBeginX = element.GetInternalBeginX();
    const auto show = [&](int index, const std::shared_ptr<CAudioControlPoint>& point) {
        CToolTipDlg* tip = VolumeToolTip(index);
        if (!tip)
            return;
        // A point can lie in a part of the sound trimmed away. Before the in point or after the
        // internal end it isn't on the visible clip, so its tip is hidden.
        if (!point || point->time.IsBefore(element.GetInPoint()) ||
            element.GetInternalEnd().IsBefore(point->time)) {
            tip->ShowWindow(SW_HIDE);
            return;
        }
        CString text;
        // The cast drops any fraction, so 74.9 reads as 74%.
        text.Format(L"%d%%", static_cast<int>(point->percent));
        tip->SetTipText(text);
        // The point's x counts from the start of the whole sound, so the internal begin is taken
        // off to get its place on the visible body. With a body left of 300, a point x of 120 and
        // an internal begin of 20, that is 400, before the gaps are added and the scroll offset is
        // removed.
        POINT at = ContentToClientPoint(POINT{body.left + point->x - internalBeginX + SX(5) + SX(3),
                                              body.top + point->y + CDpiScale::ScaleY(9) + SX(5)});
        const int width = tip->GetTipWidth();
        const CRect client = GetClientRect();
        // When the point is scrolled out of view, the tip stays at the viewer's side: just outside
        // its left edge, or just inside its right edge.
        if (at.x < 0)
            at.x = client.left - width;
        else if (at.x > client.Width())
            at.x = client.right - width - SX(3);
        ClientToScreen(&at);
        // SWP_NOSIZE makes the two zero sizes meaningless, and SWP_NOACTIVATE keeps the keyboard
        // focus where the press put it.
        tip->SetWindowPos(reinterpret_cast<const CWnd*>(HWND_TOPMOST), at.x, at.y, 0, 0,
                          SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    };
    const PointDragState& pointState = audio->GetPointDragState();
    const LineDragState& lineState = audio->GetLineDragState();
    // A selected point takes precedence over a segment. The second tip must be hidden here, since
    // an earlier segment drag may have left it showing.
    if (pointState.point && pointState.point->selected) {
        show(0, pointState.point);
        if (CToolTipDlg* second = VolumeToolTip(1))
            second->ShowWindow(SW_HIDE);
    } else if (lineState.left) {
        show(0, lineState.left);
        show(1, lineState.right);
    } else {
        HideVolumeToolTips();
    }
}

void CTrackViewer::ShowAnimationToolTip(const CAnimationProperty& range, int atLeft) {
    CRect tip;
    range.GetTooltipRect(tip);
    const POINT at{atLeft ? tip.left : tip.right, tip.bottom + SX(8)};
    ShowToolTip(range.FormatTooltip(), at, tip, 1);
}

// --- left press -------------------------------------------------------------------------------

void CTrackViewer::OnLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    // With the capture held, moves and the release arrive even when the pointer is outside the
    // window. The scrolling at the edges depends on this, as it works from points beyond the
    // client area.
    SetCapture();
    HideTipWindowText(GetMainFrameTipWindow());
    m_rubberBandActive = 0;
    m_trimming = 0;
    m_movingElements = 0;
    m_dragMoved = 0;
    m_pressPoint = point;
    m_lastMovePoint = point;
    // All grabs are cleared before the press is passed on, because DragElement chooses the kind of
    // drag by which of them is set; a leftover one would steer the new drag to the old target.
    m_pressedElement = nullptr;
    m_menuElement = nullptr;
    m_grabbedLayer = nullptr;
    m_grabbedTransition = nullptr;
    m_transitionEdgeGrabbed = 0;
    m_grabbedAnimation.reset();
    m_animationFlag = 0;
    CTDocument* document = Doc();
    if (!document)
        return;
    document->SetDragExtent(document->GetWidth());
    // Decided once for the whole drag: later moves go to the ruler or to the elements by this
    // flag, even after the pointer has crossed the border. The ruler works in client coordinates
    // and the elements in content coordinates.
    m_pressInRuler = point.y < RulerHeight();
    if (m_pressInRuler)
        PressRuler(point);
    else
        PressElement(flags, ClientToContent(point));
}

void CTrackViewer::PressRuler(POINT point) {
    CTDocument* document = Doc();
    CTimelinePlayheadItem* playhead = document->GetPlayhead();
    if (!playhead)
        return;
    m_lastRulerPoint = point;
    CTimelineToolItemBase* left = document->GetLeftHandle();
    CTimelineToolItemBase* right = document->GetRightHandle();
    // All three are tested, as they can stand on the same spot and more than one may be hit; the
    // branches below settle who wins.
    playhead->SetActive(playhead->HitTest(point) ? 1 : 0);
    left->SetActive(left->HitTest(point) ? 1 : 0);
    right->SetActive(right->HitTest(point) ? 1 : 0);
    // Called before the handles are switched off; it shows nothing when the playhead was hit too,
    // so the tip agrees with the playhead winning below.
    ShowHandleToolTip(0);
    if (playhead->IsActive() || left->IsActive() || right->IsActive()) {
        if (playhead->IsActive()) {
            // The playhead wins where the handles stand on it.
            left->SetActive(0);
            right->SetActive(0);
        } else {
            document->UpdateHandleCoincidence();
        }
    } else {
        // A press on the bare ruler brings the playhead to the pointer and leaves it active, so
        // moving on with the button down drags it at once.
        playhead->SetActive(1);
        const CRect before = RulerItemsArea();
        // Snapped in content pixels, so that frames stay whole at any scroll offset.
        const int scrollX = document->GetScrollX();
        // With a scroll of 13, a press at 40 is content x 53; if that snaps to 50, the playhead
        // goes to view x 37.
        const int x = CTimeline::GetInstance().SnapXToFrame(point.x + scrollX) - scrollX;
        // The coupling is read before the playhead is moved. When all three are coupled the
        // handles follow to the same x, so they stay together.
        const bool stacked = document->GetPlayheadCoupling() == CTDocument::kCoupledAll;
        playhead->SetViewX(x);
        if (stacked) {
            left->SetViewX(x);
            right->SetViewX(x);
        }
        document->UpdateHandleCoincidence();
        CRect dirty = before;
        Unite(dirty, RulerItemsArea());
        // Only the columns between the old and the new place are repainted, but over the full
        // height, so what is drawn below the markers is renewed as well.
        dirty.top = 0;
        dirty.bottom = GetViewRect().bottom;
        CWnd::InvalidateRect(&dirty, TRUE);
        const CRect caption = CaptionArea();
        if (!caption.IsRectEmpty())
            CWnd::InvalidateRect(&caption, TRUE);
        document->NotifyAnimationStateChanged();
    }
    const CRect view = GetViewRect();
    // Takes back width the document no longer needs, but never cuts into the visible part. With
    // 800 needed, a scroll of 600 and a view 500 wide, the width becomes 1100, which keeps the
    // present scroll position valid.
    const int needed = document->GetScrollWidth(view);
    if (needed < document->GetWidth()) {
        document->SetWidth(std::max(needed, document->GetScrollX() + view.Width()));
        SendScrollX(document->GetScrollX());
    }
}

// Hands the press to the element under the pointer. The element is remembered even if it declines
// the press, because the moves and the release are still directed by m_pressedElement.
void CTrackViewer::PressElement(UINT flags, POINT content) {
    CTDocument* document = Doc();
    CTElement* element = document->ElementFromPoint(content);
    m_pressedElement = element;
    if (!element)
        return;
    if (!element->OnLButtonDown(content, flags))
        return;
    document->NotifyElementsChanged(0);
    if (EditedEnvelope(element))
        UpdateAudioToolTips(*element);
    // A press on a container starts a selection band instead of a drag. Its anchor is kept in
    // content coordinates, so it stays on the same spot of the timeline when the view scrolls.
    if (element->IsContainer()) {
        m_rubberBandActive = 1;
        m_rubberAnchor = content;
        m_rubberBand = CRect(content, content);
    }
    CWnd::Invalidate(FALSE);
}

// --- move -------------------------------------------------------------------------------------

void CTrackViewer::OnMouseMove(UINT flags, CPoint point) {
    m_cursorKind = kCursorArrow;
    if (!Doc())
        return;
    // With the button down, hover handling is skipped altogether, and the ruler, the band and the
    // pressed element are tried in that order.
    if (flags & MK_LBUTTON) {
        if (m_pressInRuler) {
            // Windows can send a move without any movement, for instance right after a press.
            // Skipping the press point keeps a plain click from counting as a drag.
            if (point.x != m_pressPoint.x || point.y != m_pressPoint.y) {
                DragRuler(point);
                ShowHandleToolTip(1);
            }
        } else if (m_rubberBandActive) {
            DragRubberBand(point);
        } else if (m_pressedElement && m_pressedElement->IsEditable()) {
            DragElement(flags, point);
        }
        return;
    }
    // Windows reports the pointer's leaving only once per request, so tracking is asked for again
    // after OnMouseLeave has cleared the flag.
    if (!m_trackingLeave) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = GetSafeHwnd();
        if (TrackMouseEvent(&track))
            m_trackingLeave = 1;
    }
    Hover(point);
}

void CTrackViewer::DragRuler(POINT point) {
    // Only horizontal movement matters on the ruler, so a purely vertical step is dropped.
    if (point.x == m_lastRulerPoint.x)
        return;
    m_lastRulerPoint = point;
    CTDocument* document = Doc();
    if (!document->GetPlayhead())
        return;
    CRect dirty;
    // Moves the one item that PressRuler left active, the playhead first. Each helper takes dirty
    // along for the area to repaint.
    if (document->GetPlayhead()->IsActive())
        AutoScrollDuringDrag(*document, point, dirty);
    else if (document->GetLeftHandle()->IsActive())
        DragSelectionStart(*document, point, dirty);
    else if (document->GetRightHandle()->IsActive())
        DragSelectionEnd(*document, point, dirty);
    else
        return;
    const CRect caption = CaptionArea();
    document->SyncAnimationsToPlayhead();
    // The hovered element's highlight is drawn over the area the handles pass; the stored
    // hover record may name one that has gone.
    CRect hover;
    document->UpdateHoverHighlight(hover);
    const CRect client = GetClientRect();
    CRect repaint = dirty;
    repaint.top = client.top;
    repaint.bottom = client.bottom;
    Unite(repaint, caption);
    Unite(repaint, hover);
    CWnd::InvalidateRect(&repaint, TRUE);
    document->NotifyAnimationStateChanged();
    // The audio envelopes are laid out again only when the repainted strip is at least as wide as
    // the client area; smaller steps skip that work.
    if (CRect(dirty).Width() >= client.Width())
        document->LayoutAudioEnvelope(1);
}

// Scrolls by as much as the pointer is beyond the view: with a view bottom of 400, y 425 scrolls
// 25 further. The result tells whether the position really changed, so pushing on at the end of
// the range gives false.
bool CTrackViewer::ScrollVertically(POINT point) {
    const CRect view = GetViewRect();
    const int before = ScrollPosition();
    if (point.y < view.top)
        SetVerticalScroll(before - (view.top - point.y));
    else if (point.y > view.bottom)
        SetVerticalScroll(before + (point.y - view.bottom));
    return ScrollPosition() != before;
}

void CTrackViewer::DragRubberBand(POINT point) {
    CTDocument* document = Doc();
    // Both scrolls come before the point is converted. The band's free corner then matches the
    // content now under the pointer.
    const bool scrolled = ScrollVertically(point);
    const CRect view = GetViewRect();
    const int margin = SX(30);
    // Scrolling starts at the left edge itself but 30 scaled pixels before the right one. With a
    // right edge of 800 at 100% scale, x 790 scrolls by 20 and x -12 scrolls back by 12.
    if (point.x < 0)
        SendScrollX(document->GetScrollX() - std::abs(point.x), 0);
    else if (point.x > view.right - margin)
        SendScrollX(document->GetScrollX() + (point.x + margin - view.right), 0);
    const POINT content = ClientToContent(point);
    CRect band(m_rubberAnchor, content);
    // The pointer may be left of or above the anchor, which gives an inverted rectangle; it is put
    // in order before it is used for selecting.
    band.NormalizeRect();
    m_rubberBand = band;
    document->SelectByRect(band);
    CWnd::Invalidate(FALSE);
    // The title column shows the same rows beside the tracks, so it is repainted only when the
    // vertical position changed.
    if (scrolled)
        RepaintTitleColumn();
}

// Runs one step of a drag on the pressed element. The order of the cases sets the priority:
// animation range, audio envelope, transition, then trim or move, and last the layer bar. The
// envelope is passed over while a trim handle is grabbed, so the edge of a sound clip can still be
// trimmed.
void CTrackViewer::DragElement(UINT flags, POINT point) {
    CTElement* element = m_pressedElement;
    if ((point.x == m_lastMovePoint.x && point.y == m_lastMovePoint.y) || element->IsContainer())
        return;
    const POINT content = ClientToContent(point);
    if (m_grabbedAnimation) {
        if (m_grabbedAnimation->IsLeftEdgeGrabbed() || m_grabbedAnimation->IsRightEdgeGrabbed())
            ResizeAnimation(content);
        else if (m_animationFlag == 0)
            MoveAnimation(content);
    } else if (!element->IsLeftHandleGrabbed() && !element->IsRightHandleGrabbed() &&
               DragEnvelope(flags, content)) {
        // The envelope's drag ends the step.
    } else if (m_grabbedTransition) {
        // A grabbed transition that is no longer hit is let go. From the next step on, the drag
        // goes through the trim and move branch like that of a plain clip.
        if (m_grabbedTransition->IsHit()) {
            DragGrabbedTransition(content);
        } else {
            // Read before the grab is cleared, as the flag decides below whether the clip is to be
            // moved.
            const int edgeGrabbed = m_transitionEdgeGrabbed;
            m_grabbedTransition = nullptr;
            m_transitionEdgeGrabbed = 0;
            if (!edgeGrabbed) {
                // A press on the transition's body moves its clip.
                CTDocument* document = Doc();
                // The document's selection is cleared first and the clip selected after it; the
                // other way round, the clip would lose its selection before the move begins.
                document->SetSelected(0);
                element->SetSelected(1);
                if (CDragMoveData* drag = document->GetDragMoveData())
                    drag->BeginMove(element, content);
            }
        }
    } else if (!m_grabbedLayer) {
        // A grabbed handle on an element that can't be trimmed falls through to a move, if the
        // element can move.
        if ((element->IsLeftHandleGrabbed() || element->IsRightHandleGrabbed()) &&
            element->CanTrim())
            Trim(flags, point, content);
        else if (element->CanMove())
            MoveElements(flags, point, content);
    } else if (element->ArePropertyRowsExpanded()) {
        // Modes 1 and 2 are the bar's edges, 1 being the left one; any other mode moves the whole
        // bar.
        const int mode = m_grabbedLayer->GetDragMode();
        if (mode == 1 || mode == 2)
            ResizeLayer(point, content);
        else
            MoveLayer(content);
    }
    m_lastMovePoint = point;
}

// Drags the grabbed control point or, if there is none, the grabbed segment. It returns true only
// when the envelope changed; otherwise DragElement goes on to its later cases, so a sound clip in
// envelope editing can still be moved by its body.
bool CTrackViewer::DragEnvelope(UINT flags, POINT content) {
    CAudioProperty* audio = EditedEnvelope(m_pressedElement);
    if (!audio)
        return false;
    bool changed = false;
    if (audio->GetPointDragState().point)
        changed = audio->DragControlPoint(flags, content);
    else if (audio->GetLineDragState().left)
        changed = audio->DragSegment(flags, content);
    if (!changed)
        return false;
    Doc()->NotifyAudioEnvelopeChanged(soundclip::SharedSelf(*m_pressedElement));
    UpdateAudioToolTips(*m_pressedElement);
    return true;
}

void CTrackViewer::DragGrabbedTransition(POINT content) {
    CTransitionProperty* transition = m_grabbedTransition;
    // The first step saves the anchor and sets the flag; FinishDrags issues the command only if
    // the flag is set, so a click without movement leaves no command behind.
    if (!m_draggingTransition) {
        m_draggingTransition = 1;
        transition->SaveAnchor(0);
    }
    transition->OnDragMove(content);
    // The layout must come before the bar's rectangle is read, or the tip would stand at the bar's
    // former edge.
    LayoutDocument();
    CWnd::Invalidate(TRUE);
    const CRect bar = m_pressedElement->ContentToClient(transition->GetBarRect());
    // The edge toward the clip's middle.
    const POINT at{transition->GetDirection() == CTransitionProperty::kBegin ? bar.right : bar.left,
                   bar.bottom + SX(8)};
    ShowToolTip(transition->GetDurationText(), at, bar, 1);
}

void CTrackViewer::ResizeAnimation(POINT content) {
    CAnimationProperty& range = *m_grabbedAnimation;
    if (!m_resizingAnimation) {
        m_resizingAnimation = 1;
        // The range as it was before the drag is kept once, at the first step; saving it again
        // later would lose the original begin and end.
        range.m_dragStartBegin = range.m_begin;
        range.m_dragStartEnd = range.m_end;
    }
    CTDocument* document = Doc();
    document->DragAnimation(m_grabbedAnimation, content.x);
    document->SyncAnimationsToPlayhead();
    LayoutDocument();
    CWnd::Invalidate(TRUE);
    ShowAnimationToolTip(range, range.IsLeftEdgeGrabbed());
}

void CTrackViewer::MoveAnimation(POINT content) {
    CAnimationProperty& range = *m_grabbedAnimation;
    if (!m_movingAnimation) {
        m_movingAnimation = 1;
        range.m_dragStartBegin = range.m_begin;
        range.m_dragStartEnd = range.m_end;
    }
    // OnDragEnd is called for each step of the move here, not only when the button is released.
    range.OnDragEnd(content);
    Doc()->SyncAnimationsToPlayhead();
    LayoutDocument();
    CWnd::Invalidate(TRUE);
    ShowAnimationToolTip(range, 1);
}

// Scrolls sideways while a drag is near the edge and tells whether it asked for a scroll. On the
// left the pointer must be outside and something must be left to scroll; on the right it starts 45
// scaled pixels early: with a right edge of 800 at 100% scale, x 780 scrolls by 25.
bool CTrackViewer::ScrollAtEdges(POINT point) {
    CTDocument* document = Doc();
    const CRect client = GetClientRect();
    const int offset = document->GetScrollX();
    if (point.x < client.left && offset > 0) {
        SendScrollX(offset - std::abs(point.x), 1);
        return true;
    }
    const int margin = SX(45);
    if (point.x + margin > client.right) {
        SendScrollX(offset + (point.x + margin - client.right), 1);
        return true;
    }
    return false;
}

// One step of dragging a clip's edge. The anchor is saved at the first step only, and the layout,
// the play graph and the repaint follow only if the clip's begin or end changed, while the tip is
// updated each time.
void CTrackViewer::Trim(UINT flags, POINT point, POINT content) {
    CTElement& element = *m_pressedElement;
    CTDocument* document = Doc();
    if (!m_trimming) {
        m_trimming = 1;
        document->SetDragExtent(document->GetWidth());
        element.SaveTrimAnchor();
    }
    // Taken before the handle moves, so the strip the clip leaves when it gets shorter is
    // repainted too.
    const CRect before = element.ContentToClient(element.GetTrackRect());
    const CTimeStamp begin = element.GetBegin();
    const CTimeStamp end = element.GetEnd();
    CAlignmentManager* snaps = document->GetSnapManager();
    // Holding Ctrl trims without snapping. Guides left from an earlier snapped step are removed,
    // as nothing would update them now.
    if ((flags & MK_CONTROL) || !snaps) {
        if (snaps)
            snaps->ClearGuides();
        element.DragTrimHandle(content);
    } else {
        // Snapping wraps the drag: the snap points are prepared for this element first, and the
        // match is marked after its edge has moved.
        snaps->PrepareTrimSnap(element);
        element.DragTrimHandle(content);
        snaps->MarkTrimSnap(element);
    }
    if (!(element.GetBegin() == begin) || !(element.GetEnd() == end)) {
        document->UpdateDuration(CTimeStamp());
        LayoutDocument();
        // The scroll follows the layout, so it works with the document's new width.
        const bool scrolled = ScrollAtEdges(point);
        GrowDragExtent();
        // After a scroll every pixel has shifted and the whole view is repainted. Otherwise the
        // strip covering the old and the new clip is enough, widened by 12 scaled pixels on each
        // side.
        if (scrolled) {
            CWnd::Invalidate(TRUE);
        } else {
            const CRect client = GetClientRect();
            CRect dirty = before;
            Unite(dirty, element.ContentToClient(element.GetTrackRect()));
            dirty.top = client.top;
            dirty.bottom = client.bottom;
            dirty.InflateRect(SX(12), 0);
            CWnd::InvalidateRect(&dirty, TRUE);
            element.LayoutAudioEnvelope(1);
        }
        document->BuildPlayGraph();
        document->NotifyTimelineLayoutChanged();
    }
    const CRect rect = element.ContentToClient(element.GetTrackRect());
    // The tip stands 8 scaled pixels inside the edge being dragged, just under the clip.
    const POINT at{element.IsLeftHandleGrabbed() ? rect.left + SX(8) : rect.right - SX(8),
                   rect.bottom + SX(8)};
    ShowToolTip(element.GetTooltipTimes(), at, rect, 1);
}

// One step of moving the selected elements through the document's drag data. When that reports no
// change, nothing is laid out and m_dragMoved stays 0.
void CTrackViewer::MoveElements(UINT flags, POINT point, POINT content) {
    CTDocument* document = Doc();
    if (!m_movingElements) {
        m_movingElements = 1;
        document->SetDragExtent(document->GetWidth());
    }
    CDragMoveData* drag = document->GetDragMoveData();
    if (!drag || !drag->UpdateMove(flags, content))
        return;
    m_dragMoved = 1;
    document->UpdateDuration(CTimeStamp());
    LayoutDocument();
    ScrollVertically(point);
    const CRect client = GetClientRect();
    const int margin = SX(45);
    const int offset = document->GetScrollX();
    bool scrolledLeft = false;
    const bool nearRight = point.x + margin > client.right;
    if (point.x < client.left && offset > 0) {
        // The offset is held at 0 or above: at 10 with the pointer at -25, it becomes 0, not -15.
        document->SetScroll(std::max(0, offset - std::abs(point.x)), document->GetScrollY());
        scrolledLeft = true;
    } else if (nearRight) {
        document->SetScroll(offset + (point.x + margin - client.right), document->GetScrollY());
    }
    // Envelopes are laid out one by one only while the view stands still sideways. An entry in the
    // list of moving elements may be null.
    if (!scrolledLeft && !nearRight)
        for (const auto& moving : drag->GetMovingElements())
            if (moving)
                moving->LayoutAudioEnvelope(1);
    GrowDragExtent();
    document->NotifyElementMoved(1);
    CWnd::Invalidate(TRUE);
}

// One step of dragging a layer bar's edge. A clip speed bar changes the length of the clip itself,
// so it also needs the duration, the play graph and the envelope renewed and shows a tip; other
// bars only need the layout and a repaint.
void CTrackViewer::ResizeLayer(POINT point, POINT content) {
    CTElement& element = *m_pressedElement;
    CLayerProperty* bar = m_grabbedLayer;
    CTDocument* document = Doc();
    if (!m_resizingLayer) {
        m_resizingLayer = 1;
        document->SetDragExtent(document->GetWidth());
        bar->BeginDrag();
    }
    const CRect before = element.ContentToClient(element.GetTrackRect());
    bar->OnDragMove(content);
    const bool speed = bar->GetType() == kClipSpeedType;
    if (speed) {
        document->UpdateDuration(CTimeStamp());
        document->BuildPlayGraph();
    }
    LayoutDocument();
    const CRect client = GetClientRect();
    // Worked out before the scroll and used only if there is none, because scrolling would make
    // these client coordinates stale.
    CRect dirty = before;
    Unite(dirty, element.ContentToClient(element.GetTrackRect()));
    dirty.top = client.top;
    dirty.bottom = client.bottom;
    dirty.InflateRect(SX(1), 0);
    const bool scrolled = ScrollAtEdges(point);
    GrowDragExtent();
    if (scrolled) {
        CWnd::Invalidate(TRUE);
    } else {
        if (speed)
            element.LayoutAudioEnvelope(1);
        CWnd::InvalidateRect(&dirty, TRUE);
    }
    if (!speed)
        return;
    document->NotifyTimelineLayoutChanged();
    const CRect rect = element.ContentToClient(element.GetTrackRect());
    const CRect barRect = element.ContentToClient(bar->GetBarRect());
    const POINT at{bar->GetDragMode() == 1 ? barRect.left + SX(8) : barRect.right - SX(8),
                   rect.bottom + SX(8)};
    // The cast holds because other types have already returned above.
    ShowToolTip(static_cast<CClipSpeedProperty*>(bar)->FormatTooltip(), at, rect, 1);
}

void CTrackViewer::MoveLayer(POINT content) {
    if (!m_movingLayer) {
        m_movingLayer = 1;
        m_grabbedLayer->SaveAnchor(1);
    }
    // As with the animation range, OnDragEnd serves each step of the move.
    m_grabbedLayer->OnDragEnd(content);
    LayoutDocument();
    CWnd::Invalidate(TRUE);
}

// --- left release -----------------------------------------------------------------------------

void CTrackViewer::OnLButtonUp(UINT flags, CPoint point) {
    HideTips();
    m_lastMovePoint = POINT{};
    m_lastRulerPoint = POINT{};
    m_rubberBandActive = 0;
    m_rubberBand.SetRectEmpty();
    // This must run before the members below are cleared, since it reads the pressed element and
    // the grabs to know which drag to finish.
    if (Doc())
        FinishDrags(flags, point);
    m_pressInRuler = 0;
    m_pressPoint = POINT{};
    m_movingElements = 0;
    m_dragMoved = 0;
    m_pressedElement = nullptr;
    m_grabbedLayer = nullptr;
    m_grabbedTransition = nullptr;
    m_transitionEdgeGrabbed = 0;
    m_grabbedAnimation.reset();
    m_animationFlag = 0;
    // The capture is released only if this window still has it; another window may have taken it
    // during the drag.
    if (GetCapture() == this)
        ReleaseCapture();
    // Posted rather than sent, so the frame handles it after this release is completely done.
    if (CWnd* frame = Frame())
        frame->PostMessage(kMsgDocumentChanged);
}

// Closes whichever drag was running and turns it into an edit command, then gives the release to
// the element. Each drag flag is set by the first step of its drag, so a click without movement
// passes these blocks by.
void CTrackViewer::FinishDrags(UINT flags, POINT point) {
    CTDocument* document = Doc();
    CTElement* element = m_pressedElement;
    // The handles' drag ends: ordered, released, coupled again, snap points rebuilt.
    if (document->GetPlayhead()) {
        document->EndRubberBandSelection();
        document->GetPlayhead()->SetActive(0);
        document->GetLeftHandle()->SetActive(0);
        document->GetRightHandle()->SetActive(0);
    }
    document->UpdateDuration(CTimeStamp());
    if (m_trimming) {
        m_trimming = 0;
        document->SetDragExtent(0);
        if (element)
            document->EndElementTrim(soundclip::SharedSelf(*element));
    }
    if (m_resizingLayer) {
        m_resizingLayer = 0;
        // If the bar is no longer among the element's layers the pointer is empty, and the drag
        // ends without a command.
        if (std::shared_ptr<CLayerProperty> bar = SharedLayer(element, m_grabbedLayer)) {
            // The last argument names the dragged end: 0 for the left edge, which is mode 1, and 1
            // for the right.
            if (bar->GetType() == kClipSpeedType)
                IssueResizeClipSpeedPropertyCommand(
                    std::static_pointer_cast<CClipSpeedProperty>(bar),
                    bar->GetDragMode() == 1 ? 0 : 1);
            else
                IssueResizeFilterLayerPropertyCommand(bar);
        }
    }
    if (m_movingLayer) {
        m_movingLayer = 0;
        if (std::shared_ptr<CLayerProperty> bar = SharedLayer(element, m_grabbedLayer))
            IssueMoveFilterLayerPropertyCommand(bar);
    }
    // Noted before the two flags are cleared, because it decides at the end whether the element
    // still gets the release.
    const bool animationDragged = m_resizingAnimation || m_movingAnimation;
    if (m_resizingAnimation) {
        document->EndAnimationResize(m_grabbedAnimation);
        // Testing a point far off to the upper left misses both edges and so lets go of them. Half
        // of INT_MIN leaves room for arithmetic on the coordinates, where INT_MIN itself could
        // overflow.
        if (m_grabbedAnimation)
            m_grabbedAnimation->HitTestEdges(POINT{INT_MIN / 2, INT_MIN / 2});
        m_resizingAnimation = 0;
    }
    if (m_movingAnimation) {
        document->EndAnimationMove(m_grabbedAnimation);
        m_movingAnimation = 0;
    }
    if (m_draggingTransition) {
        if (std::shared_ptr<CTransitionProperty> transition =
                SharedTransition(element, m_grabbedTransition))
            IssueTransitionUpdateTimestampCommand(transition);
        m_draggingTransition = 0;
    }
    if (m_movingElements)
        document->SetDragExtent(0);
    // A press on a clip starts the drag-move whether or not the pointer moves; it always ends
    // here, and issues its command only when something moved.
    if (CDragMoveData* drag = document->GetDragMoveData(); drag && drag->IsActive())
        document->EndDragMove();
    document->SetDragging(0);
    if (element && !element->IsContainer())
        element->SetTrimActive(0);
    if (CAlignmentManager* snaps = document->GetSnapManager()) {
        snaps->ClearHighlights();
        snaps->ClearDocks();
    }
    // After an animation drag the element isn't told of the release, so the end of the drag isn't
    // also taken as a click.
    if (!element || animationDragged)
        return;
    // Kept for comparison, as the release below may open or close property rows. The notice then
    // carries 1 if no element is expanded any more, 2 if one is where none was, and 3 if it passed
    // from one element to another.
    const CTElement* expandedBefore = document->GetExpandedElement();
    if (element->OnLButtonUp(ClientToContent(point), flags)) {
        document->NotifyElementsChanged(0);
        const CTElement* expandedAfter = document->GetExpandedElement();
        if (expandedAfter != expandedBefore)
            document->NotifyExpandedElementChanged(!expandedAfter ? 1 : !expandedBefore ? 2 : 3);
        CWnd::Invalidate(FALSE);
    } else {
        // An element that didn't handle the release may still have been changed by the drag, so
        // the layout is renewed here as well.
        LayoutDocument();
        CWnd::Invalidate(TRUE);
    }
}

// --- double click -----------------------------------------------------------------------------

void CTrackViewer::OnLButtonDblClk(UINT, CPoint point) {
    CTDocument* document = Doc();
    if (!document)
        return;
    // A double click on the ruler drops the time selection and does nothing else.
    if (point.y < RulerHeight()) {
        document->ClearSelection();
        CWnd::Invalidate(TRUE);
        return;
    }
    CTElement* element = document->ElementFromPoint(ClientToContent(point));
    if (!element || !element->IsEditable() || !element->CanDrag() || !document->GetPlayhead())
        return;
    // Taken before and again after the document is given the clip's begin time, so both places of
    // the playhead and handles are repainted.
    CRect dirty = RulerItemsArea();
    CRect moved;
    document->DeselectAndGetDirtyRect(moved, 1, element->GetBegin());
    Unite(dirty, RulerItemsArea());
    const CRect client = GetClientRect();
    dirty.top = client.top;
    dirty.bottom = client.bottom;
    document->NotifyAnimationStateChanged();
    CWnd::InvalidateRect(&dirty, TRUE);
    const CRect caption = CaptionArea();
    if (!caption.IsRectEmpty())
        CWnd::InvalidateRect(&caption, TRUE);
}

// --- right button -----------------------------------------------------------------------------

void CTrackViewer::OnRButtonDown(UINT flags, CPoint point) {
    // The target of the previous menu is forgotten at the press; the release sets the new one.
    m_rightClickPoint = POINT{};
    m_pressedElement = nullptr;
    m_menuElement = nullptr;
    m_menuProperty.reset();
    HideTipWindowText(GetMainFrameTipWindow());
    CTDocument* document = Doc();
    if (!document)
        return;
    const POINT content = ClientToContent(point);
    if (CTElement* element = document->ElementFromPoint(content))
        if (element->OnRButtonDown(content, flags))
            document->NotifyElementsChanged(0);
    CWnd::Invalidate(FALSE);
}

void CTrackViewer::OnRButtonUp(UINT flags, CPoint point) {
    CTDocument* document = Doc();
    if (!document)
        return;
    const POINT content = ClientToContent(point);
    // A right click strictly between the handles keeps the time selection, so the menu can act on
    // it; elsewhere it is cleared. With handles at 100 and 300, a click at 200 keeps it and one at
    // 100 clears it.
    if (document->GetLeftHandle() && document->GetRightHandle()) {
        const int left = document->GetLeftHandle()->GetX();
        const int right = document->GetRightHandle()->GetX();
        if (!document->HasTimeSelection() || !(content.x > left && content.x < right))
            document->ClearSelection();
    }
    if (CWnd* frame = Frame())
        frame->PostMessage(kMsgDocumentChanged);
    m_rightClickPoint = content;
    CTElement* element = document->ElementFromPoint(content);
    // The element and the property are stored before the context click below, because the menu is
    // opened from within that call.
    m_menuElement = element;
    if (!element)
        return;
    m_menuProperty = GetPropertyAt(*element, content);
    // The element's context click: it opens the menu of what lies under the point through the
    // viewer's pop-up operations.
    element->OnContextClick(flags, content);
}

// --- wheel and leave --------------------------------------------------------------------------

BOOL CTrackViewer::OnMouseWheel(UINT flags, short delta, CPoint) {
    const int rotation = std::abs(static_cast<int>(delta));
    // Less than one notch sends nothing, and the remainder isn't carried over to the next message.
    if (rotation < kWheelStep)
        return 0;
    CWnd* parent = GetParent();
    if (!parent)
        return 0;
    const WPARAM direction = delta > 0 ? 0 : 1;
    // One message goes out per full notch: a rotation of 300 sends two and drops the remaining 60.
    // SendMessage waits for the parent, so all steps are handled before the closing kWheelEnd
    // message.
    for (int done = 0; done + kWheelStep <= rotation; done += kWheelStep)
        parent->SendMessage(kMsgTrackWheel, direction, flags);
    parent->SendMessage(kMsgTrackWheel, kWheelEnd, flags);
    return 0;
}

void CTrackViewer::OnMouseLeave() {
    m_trackingLeave = 0;
    CTipWindow* tip = GetMainFrameTipWindow();
    POINT cursor{};
    CRect view = GetViewRect();
    ClientToScreen(&view);
    // The tip window itself can come between the pointer and the viewer and cause this message.
    // While the cursor is still over the view the tip and the highlight stay, as hiding the tip
    // would bring the pointer back and start it all over.
    if (tip && tip->IsWindowVisible() && GetCursorPos(&cursor) && view.PtInRect(cursor)) {
        CWnd::Invalidate(TRUE);
        return;
    }
    HideTipWindowText(tip);
    if (CTDocument* document = Doc())
        document->SetHighlighted(0);
    CWnd::Invalidate(TRUE);
}

// --- hover ------------------------------------------------------------------------------------

void CTrackViewer::ResetHover() {
    HideTipWindowText(GetMainFrameTipWindow());
    if (CTDocument* document = Doc())
        document->SetHighlighted(0);
    *m_hover = CElementHitRecord();
}

// Finds what lies under the pointer and from it sets the highlight, the cursor and the tip. The
// hit record is kept in m_hover, and the next move is compared with it to tell whether the pointer
// has reached another part.
void CTrackViewer::Hover(POINT point) {
    CTDocument* document = Doc();
    if (point.y < RulerHeight()) {
        ResetHover();
        return;
    }
    const POINT content = ClientToContent(point);
    CTElement* element = document->ElementFromPoint(content);
    if (!element) {
        ResetHover();
        CWnd::Invalidate(FALSE);
        return;
    }
    if (!element->IsEditable()) {
        ResetHover();
        return;
    }
    CElementHitRecord record;
    element->HitTest(content, record);
    if (!record.element) {
        ResetHover();
        CWnd::Invalidate(FALSE);
        return;
    }
    CTipWindow* tip = GetMainFrameTipWindow();
    // The document's highlight is cleared before the element's is set, so a single element is lit
    // at a time.
    const auto highlight = [&] {
        document->SetHighlighted(0);
        element->SetHighlighted(1);
    };
    // An animation range shows its cursor but no hover tip. The hit's mode serves directly as the
    // cursor kind.
    if (record.animation) {
        HideTipWindowText(tip);
        highlight();
        m_cursorKind = record.mode;
        *m_hover = record;
        return;
    }
    if ((record.overRows && record.mode == 0) || record.overPoint) {
        HideTipWindowText(tip);
        highlight();
        m_cursorKind = kCursorArrow;
        *m_hover = record;
        return;
    }
    // On the element already hovered, the tip is renewed only if the part under the pointer
    // changed. The comparison has to come before m_hover is overwritten, or the two records would
    // always match.
    if (record.element == m_hover->element) {
        highlight();
        m_cursorKind = record.mode;
        if (record.mode == 0) {
            if (!SameHover(record, *m_hover)) {
                HideTipWindowText(tip);
                ShowHoverTip(content, record);
            }
            *m_hover = record;
            CWnd::Invalidate(FALSE);
            return;
        }
        // A mode other than 0 has its own cursor for a grab, and the tip would be in the way
        // there.
        HideTipWindowText(tip);
        *m_hover = record;
    } else {
        HideTipWindowText(tip);
        highlight();
        m_cursorKind = record.mode;
        *m_hover = record;
        if (record.mode == 0)
            ShowHoverTip(content, record);
    }
    CWnd::Invalidate(FALSE);
}

// Picks the text for the most specific part hit: the filter strip, a transition, a behavior, and
// otherwise the element itself. Nothing is shown while a menu is open.
void CTrackViewer::ShowHoverTip(POINT content, const CElementHitRecord& record) {
    if (m_menuOpen || !record.element)
        return;
    CString text;
    if (record.overStrip) {
        const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
        // The text names what the strip would do next: with the rows open it offers to hide the
        // filters, otherwise to show them. The last argument is the English wording.
        text = record.element->ArePropertyRowsExpanded()
                   ? language->GetString(L"MediaElement", L"IDS_MEDIA_ELEMENT_HIDE_FILTER",
                                         L"Hide Filters")
                   : language->GetString(L"MediaElement", L"IDS_MEDIA_ELEMENT_SHOW_FILTER",
                                         L"Show Filters");
    } else if (record.transition) {
        text = record.transition->GetTooltip();
    } else if (record.behavior) {
        text = record.behavior->GetTooltip();
    } else {
        text = record.element->GetTooltipText();
    }
    POINT at = ContentToClientPoint(content);
    ClientToScreen(&at);
    // The tip is set 20 scaled pixels to the right, so it doesn't open right under the pointer.
    at.x += SX(20);
    ShowTipWindowText(GetMainFrameTipWindow(), at, text, CString(), kHoverTipDelay,
                      kHoverTipDuration, 0);
}
