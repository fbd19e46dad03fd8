// What the main frame does when the current document tells of a change: the kinds it answers and
// the steps it takes for each, in order, over a set of building blocks. The frame's own blocks
// reach the timeline view, the title column, the preview and the panes; tests give recording
// ones. Main thread only.
#pragma once

#include "platform/win/Rect.h"

#include <memory>
#include <vector>

class CObserverNotificationData;
class CTObject;

class IFrameNotifySteps {
public:
    virtual ~IFrameNotifySteps() = default;

    // The canvas pane's preview stops playing.
    virtual void Stop() = 0;
    // The preview's play graph is built again.
    virtual void BuildGraph() = 0;
    // The document starts at 0 and ends with the latest end of its content.
    virtual void UpdateExtent() = 0;
    // The captions' listing for the canvas and the caption library.
    virtual void UpdateCaptions() = 0;
    // The canvas area of the caption under the playhead, which the document makes current.
    virtual CRect CaptionArea() = 0;
    virtual void RefreshCaptionPane(int force) = 0;
    virtual void RebuildSnapPoints() = 0;
    // The playhead and the selection handles take their positions at the zoom and scroll.
    virtual void UpdateHandles() = 0;
    // The selected clips' animation selections follow the playhead.
    virtual void SyncAnimations() = 0;
    // The view lays the document out.
    virtual void Layout() = 0;
    // The view repaints the rectangle (the whole view when it is empty) with erase.
    virtual void Redraw(const CRect& rect) = 0;
    // The frame's timeline scroll bar follows the document's horizontal offset; true when the
    // bar changed.
    virtual bool Scroll() = 0;
    // The track title column repaints the rectangle (whole when empty) at once.
    virtual void Titles(const CRect& rect) = 0;
    // The edit toolbar re-evaluates its buttons, when it exists.
    virtual void Toolbar() = 0;
    // The volume envelopes of the element (the whole document when null) recompute their
    // screen points: full from the points' times, otherwise only their heights.
    virtual void UpdateEnvelopes(int full, CTObject* element) = 0;

    // What the compound steps read.
    virtual CRect ViewRect() = 0;
    virtual CRect PlayheadRect() = 0;
    virtual int ScrollX() = 0;
    virtual int DocumentScrollY() = 0;
    // The frame's scroll operation (no drag extent); true when the bar changed.
    virtual bool SetTimelineScrollX(int position) = 0;

    // The view's vertical scrolling.
    virtual void ScrollForLayoutChange(int mode, int delta) = 0;
    virtual void ScrollAfterTrackAdded() = 0;
    virtual void ScrollAfterTrackInserted(int keep, int delta) = 0;
    virtual void ScrollBy(int delta) = 0;
    virtual void ScrollKeepBottom() = 0;
    virtual void SetVerticalScroll(int position) = 0;
    virtual int VerticalScrollPosition() = 0;

    // The library pane reloads a page (by index).
    virtual void RefreshLibraryPage(int index) = 0;
    // The frames of the elements are decoded for the transition display.
    virtual void DecodeTransitionFrames(const std::vector<std::shared_ptr<CTObject>>& elements) = 0;
    // The next play builds the graph again before it starts.
    virtual void SetRefreshOnPlay() = 0;
};

// The steps of the notification's kind, in order; kinds the frame does not answer do nothing.
void RunDocumentNotifySteps(IFrameNotifySteps& steps, const CObserverNotificationData& data);

// How far inside the view the playhead stands after the view scrolled to show it, at 96 DPI.
inline constexpr int kPlayheadKeepMargin = 60;
