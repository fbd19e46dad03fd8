/*
 * Turns one document notification into an ordered run of calls on IFrameNotifySteps, chosen by the
 * notification's kind. It keeps no state of its own; what a step needs comes from the notification
 * or is asked of the steps object. The order within a kind matters: Stop comes first wherever it
 * is used, and a kind that both lays out and redraws does the layout first, with its scrolling in
 * between. Kinds without a case do nothing here.
 */
#include "app/FrameDocumentNotify.h"

#include "controls/DpiScale.h"
#include "document/Observable.h"

#include <algorithm>

namespace {

// The notification's rectangle with a top above the view raised to 0.
CRect RaisedRect(const CObserverNotificationData& data) {
    // Works on a copy, so the notification keeps its own rectangle. Only the top changes: one from
    // -12 to 40 becomes 0 to 40.
    CRect rect = data.rect;
    if (rect.top < 0)
        rect.top = 0;
    return rect;
}

// An empty rectangle asks for the whole view, laid out again first.
CRect PickRect(IFrameNotifySteps& steps, const CObserverNotificationData& data) {
    // A rectangle without width or height counts as empty, so one with left and right both 10 also
    // selects the whole view.
    if (CRect(data.rect).IsRectEmpty()) {
        // The view is read before Layout runs, so the rectangle returned is the one from before
        // the new layout.
        const CRect view = steps.ViewRect();
        steps.Layout();
        return view;
    }
    return RaisedRect(data);
}

void Sync(IFrameNotifySteps& steps) {
    steps.SyncAnimations();
    steps.Layout();
}

// The view scrolls so that the playhead stands inside it again.
void KeepPlayhead(IFrameNotifySteps& steps) {
    steps.SyncAnimations();
    // Read after SyncAnimations, so that the test uses the handle's position as it stands after
    // that step.
    const CRect handle = steps.PlayheadRect();
    const CRect view = steps.ViewRect();
    const int margin = CDpiScale::ScaleX(kPlayheadKeepMargin);
    if (handle.left < view.left) {
        // Adding the scroll offset turns the handle's view position into a timeline position. With
        // the view from 0 to 800, scroll 500, handle left at -40 and a margin of 20, the new
        // scroll is 440, which puts the handle's left edge at 20.
        steps.SetTimelineScrollX(handle.left + steps.ScrollX() - view.left - margin);
        steps.UpdateHandles();
    } else if (view.right < handle.right) {
        // The mirror case: with the same view, scroll and margin, a handle whose right edge is at
        // 830 gives 550, and that edge lands at 780, the margin inside the view.
        steps.SetTimelineScrollX(handle.right + margin + steps.ScrollX() - view.right);
        steps.UpdateHandles();
    }
}

// Null entries in the list are skipped.
void EnvelopesOfEach(IFrameNotifySteps& steps, const CObserverNotificationData& data) {
    for (const std::shared_ptr<CTObject>& element : data.objects)
        if (element)
            steps.UpdateEnvelopes(1, element.get());
}

// The callers pass the same scrollMode to ScrollForLayoutChange beforehand; mode 0 leaves the
// titles alone.
void TitlesWhenModeSet(IFrameNotifySteps& steps, const CObserverNotificationData& data) {
    if (data.scrollMode != 0)
        steps.Titles(CRect());
}

// Kinds 32 to 35: a track came or went.
void TrackListChanged(IFrameNotifySteps& steps, const CObserverNotificationData& data) {
    // The four kinds share everything except the scroll step in the switch, which runs after Sync
    // so that it works on the new layout.
    steps.UpdateCaptions();
    steps.UpdateExtent();
    steps.CaptionArea();
    steps.RefreshCaptionPane(1);
    Sync(steps);
    switch (data.kind) {
    case 32:
        steps.ScrollAfterTrackAdded();
        break;
    case 33:
        // The position moves up by the notification's value but not past the top: 120 less 50
        // gives 70, while 30 less 50 gives 0.
        steps.SetVerticalScroll(std::max(0, steps.VerticalScrollPosition() - data.value));
        break;
    default:
        // Kinds 34 and 35 differ only in the first argument, 1 for 34 and 0 for 35.
        steps.ScrollAfterTrackInserted(data.kind == 34 ? 1 : 0, data.value);
        break;
    }
    steps.Redraw(CRect());
    steps.Titles(CRect());
    steps.BuildGraph();
    steps.Toolbar();
}

} // namespace

void RunDocumentNotifySteps(IFrameNotifySteps& steps, const CObserverNotificationData& data) {
    // An empty rectangle, passed to Redraw and Titles where the kind does not narrow the area.
    const CRect whole;
    switch (data.kind) {
    case 1:
        steps.Redraw(RaisedRect(data));
        break;
    case 3:
        steps.Stop();
        steps.Redraw(RaisedRect(data));
        steps.SetRefreshOnPlay();
        break;
    case 10:
        steps.Stop();
        steps.Toolbar();
        break;
    case 30:
    case 48:
        steps.RefreshCaptionPane(0);
        break;
    case 31:
        steps.Layout();
        steps.ScrollForLayoutChange(data.scrollMode, data.value);
        steps.Redraw(whole);
        TitlesWhenModeSet(steps, data);
        break;
    case 32:
    case 33:
    case 34:
    case 35:
        TrackListChanged(steps, data);
        break;
    case 36:
        steps.Layout();
        steps.ScrollBy(data.value);
        steps.UpdateEnvelopes(0, data.subject);
        steps.Redraw(whole);
        steps.Titles(whole);
        break;
    case 37:
        steps.Layout();
        steps.ScrollKeepBottom();
        // This kind has no single subject, so null goes where kind 36 passes its own.
        steps.UpdateEnvelopes(0, nullptr);
        steps.Redraw(whole);
        steps.Titles(whole);
        break;
    case 38: {
        steps.BuildGraph();
        steps.UpdateCaptions();
        // PickRect may run Layout, so the caption area is asked for afterwards.
        const CRect picked = PickRect(steps, data);
        const CRect area = steps.CaptionArea();
        CRect both;
        // The smallest rectangle around both is redrawn; an empty one adds nothing. {0,0,100,20}
        // and {50,10,200,40} give {0,0,200,40}.
        both.UnionRect(&picked, &area);
        steps.Redraw(both);
        steps.Titles(whole);
        steps.Toolbar();
        break;
    }
    case 39:
        steps.Redraw(PickRect(steps, data));
        steps.RefreshLibraryPage(2);
        steps.Titles(whole);
        steps.Toolbar();
        break;
    case 40:
        steps.Titles(data.rect);
        break;
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
        // The returned rectangle is not needed, because the whole view is redrawn below; only kind
        // 38 uses it.
        steps.CaptionArea();
        steps.RefreshCaptionPane(0);
        KeepPlayhead(steps);
        steps.Toolbar();
        steps.Redraw(whole);
        break;
    // Differs from kinds 41 to 46 in passing 1 to the caption pane and in leaving the toolbar
    // alone.
    case 47:
        steps.CaptionArea();
        steps.RefreshCaptionPane(1);
        KeepPlayhead(steps);
        steps.Redraw(whole);
        break;
    case 49:
        steps.Layout();
        steps.Scroll();
        steps.Redraw(whole);
        break;
    case 50:
        steps.Layout();
        steps.ScrollForLayoutChange(data.scrollMode, data.value);
        steps.Redraw(whole);
        TitlesWhenModeSet(steps, data);
        steps.Toolbar();
        break;
    case 51:
        steps.Layout();
        steps.Redraw(whole);
        steps.Toolbar();
        break;
    case 52:
        steps.Stop();
        // The transition frames are decoded before the layout and the redraw that follow.
        steps.DecodeTransitionFrames(data.objects);
        steps.Layout();
        steps.Redraw(whole);
        break;
    case 53:
    case 54:
    case 70:
        steps.Stop();
        steps.Layout();
        steps.Redraw(whole);
        break;
    case 55:
        steps.Stop();
        break;
    case 56:
        steps.Stop();
        steps.BuildGraph();
        steps.Layout();
        steps.ScrollForLayoutChange(data.scrollMode, data.value);
        steps.Redraw(whole);
        TitlesWhenModeSet(steps, data);
        steps.Toolbar();
        break;
    case 57:
        steps.Stop();
        steps.UpdateExtent();
        steps.BuildGraph();
        steps.Layout();
        steps.ScrollForLayoutChange(data.scrollMode, data.value);
        // A scroll that moved has laid the envelopes out already.
        if (!steps.Scroll())
            EnvelopesOfEach(steps, data);
        steps.Redraw(whole);
        TitlesWhenModeSet(steps, data);
        steps.Toolbar();
        break;
    case 58:
        steps.Stop();
        steps.UpdateExtent();
        steps.BuildGraph();
        steps.Layout();
        // Scroll must stay first in the condition: with the subject tested first, a null subject
        // would skip the scrolling. The envelopes are updated here only when Scroll reports no
        // move.
        if (!steps.Scroll() && data.subject)
            steps.UpdateEnvelopes(1, data.subject);
        steps.Redraw(whole);
        steps.Toolbar();
        break;
    case 59:
    case 60:
    case 61:
        steps.Stop();
        steps.UpdateExtent();
        steps.BuildGraph();
        steps.Layout();
        steps.Scroll();
        steps.Redraw(whole);
        steps.Toolbar();
        break;
    case 62:
        steps.Stop();
        steps.BuildGraph();
        steps.UpdateCaptions();
        steps.UpdateHandles();
        steps.RebuildSnapPoints();
        steps.CaptionArea();
        steps.Layout();
        // The vertical position is taken from the document before Scroll runs; kind 64 does the
        // same, while kinds 63 and 65 leave it alone.
        steps.SetVerticalScroll(steps.DocumentScrollY());
        steps.Scroll();
        steps.Redraw(whole);
        steps.RefreshCaptionPane(1);
        steps.Titles(data.rect);
        steps.Toolbar();
        break;
    case 63:
        steps.Stop();
        steps.BuildGraph();
        steps.UpdateCaptions();
        // A set flag leaves the snap points as they are.
        if (!data.flag)
            steps.RebuildSnapPoints();
        steps.CaptionArea();
        steps.Layout();
        steps.Scroll();
        steps.Redraw(whole);
        steps.RefreshCaptionPane(1);
        steps.Toolbar();
        break;
    // Kind 63 with three additions: the animations are synced before the layout, the document's
    // vertical scroll is applied and the titles are repainted.
    case 64:
        steps.Stop();
        steps.BuildGraph();
        steps.UpdateCaptions();
        if (!data.flag)
            steps.RebuildSnapPoints();
        steps.CaptionArea();
        Sync(steps);
        steps.SetVerticalScroll(steps.DocumentScrollY());
        steps.Scroll();
        steps.Redraw(whole);
        steps.RefreshCaptionPane(1);
        steps.Titles(data.rect);
        steps.Toolbar();
        break;
    // Runs the same steps as kind 63 with its flag clear, so a change to one probably concerns the
    // other.
    case 65:
        steps.Stop();
        steps.BuildGraph();
        steps.UpdateCaptions();
        steps.RebuildSnapPoints();
        steps.CaptionArea();
        steps.Layout();
        steps.Scroll();
        steps.Redraw(whole);
        steps.RefreshCaptionPane(1);
        steps.Toolbar();
        break;
    case 66:
        steps.Stop();
        steps.BuildGraph();
        steps.UpdateCaptions();
        steps.RebuildSnapPoints();
        steps.CaptionArea();
        Sync(steps);
        steps.Redraw(whole);
        steps.RefreshCaptionPane(1);
        steps.Toolbar();
        break;
    // Unlike its neighbours, this kind lays out and scrolls before it builds the graph, and renews
    // the handles and snap points after both.
    case 67:
        steps.Stop();
        steps.UpdateExtent();
        steps.UpdateCaptions();
        steps.Layout();
        steps.Scroll();
        steps.BuildGraph();
        steps.RefreshCaptionPane(1);
        steps.UpdateHandles();
        steps.RebuildSnapPoints();
        steps.CaptionArea();
        steps.Redraw(whole);
        steps.Toolbar();
        break;
    case 68:
        steps.Stop();
        // The flag decides whether the extent and the graph are renewed, and further down whether
        // the envelopes of the listed objects are updated when Scroll did not move. Layout and
        // scrolling run either way.
        if (data.flag) {
            steps.UpdateExtent();
            steps.BuildGraph();
        }
        steps.Layout();
        steps.ScrollForLayoutChange(data.scrollMode, data.value);
        if (!steps.Scroll() && data.flag)
            EnvelopesOfEach(steps, data);
        steps.Redraw(whole);
        TitlesWhenModeSet(steps, data);
        steps.Toolbar();
        break;
    // Runs without Stop; kind 71 has the same Sync and Redraw but stops first and leaves the
    // toolbar alone.
    case 69:
        Sync(steps);
        steps.Redraw(whole);
        steps.Toolbar();
        break;
    case 71:
        steps.Stop();
        Sync(steps);
        steps.Redraw(whole);
        break;
    case 72:
    case 73:
        steps.Stop();
        steps.Layout();
        steps.Redraw(whole);
        steps.Toolbar();
        break;
    default:
        // Caption style, property, selection, playhead and zoom kinds belong to the other
        // observers.
        break;
    }
}
