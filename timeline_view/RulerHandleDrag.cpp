/*
 * Turns the pointer's position during a ruler drag into a new place for the playhead or a
 * selection handle, and scrolls or widens the content where the view runs out. AutoScroll snaps
 * the pointer to a frame, chooses between a plain move and a scroll, and hands the resulting view
 * x to MoveItemTo. That places the item together with those coupled to it and reports the area to
 * repaint. A view x is a content x less the scroll offset, so the offset has to be applied before
 * the item is placed.
 */
#include "timeline_view/RulerHandleDrag.h"

#include "controls/DpiScale.h"
#include "document/TDocument.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "document/TrackViewerLink.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
#include "timeline_view/TimelineMessages.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

enum class Item { Playhead, Left, Right };

CTimelineToolItemBase* ItemOf(const CTDocument& document, Item item) {
    switch (item) {
    case Item::Playhead:
        return document.GetPlayhead();
    case Item::Left:
        return document.GetLeftHandle();
    case Item::Right:
        return document.GetRightHandle();
    }
    return nullptr;
}

// The playhead's label is a separate rectangle from its image, so both are joined; otherwise a
// move could leave part of the label unpainted.
CRect AreaOf(const CTimelineToolItemBase& item) {
    CRect area = item.GetImageRect();
    if (const auto* playhead = dynamic_cast<const CTimelinePlayheadItem*>(&item)) {
        const CRect label = playhead->GetLabelRect();
        area.UnionRect(&area, &label);
    }
    return area;
}

CRect WholeView(const CTDocument& document) {
    const CTrackViewerLink* view = document.GetView();
    return view ? view->GetClientRect() : CRect();
}

void SendScroll(CTDocument& document, int offset) {
    // A scroll to the left can overshoot the start: offset 20 less 50 gives -30, which is sent as
    // 0.
    offset = std::max(offset, 0);
    // SendMessage returns only after the frame has handled the message, so callers can read the
    // document's offset right afterwards. Without a main window the document takes the offset
    // directly.
    if (CWnd* frame = AfxGetMainWnd())
        frame->SendMessage(kMsgSetTimelineScrollX, static_cast<WPARAM>(offset), 1);
    else
        document.SetScroll(offset, document.GetScrollY());
}

// Places one item at a view x; the items coupled to it go along, the others are placed again
// from their times after a scroll.
int MoveItemTo(CTDocument& document, Item moved, int mode, int viewX, RECT& dirty) {
    CTimelineToolItemBase* item = ItemOf(document, moved);
    // The playhead is required for a handle's move too, since its area and its place may be needed
    // below.
    if (!item || !document.GetPlayhead()) {
        dirty = CRect();
        return 0;
    }
    const int coupling = document.GetPlayheadCoupling();
    const int bit = moved == Item::Left    ? CTDocument::kCoupledLeft
                    : moved == Item::Right ? CTDocument::kCoupledRight
                                           : 0;
    // With the playhead moved, the handles go along only when all three stand together; a handle
    // takes the playhead along when both stand together.
    const bool playheadFollows =
        bit && (coupling & bit) && (coupling & CTDocument::kCoupledPlayhead);
    std::vector<CTimelineToolItemBase*> followers;
    if (moved == Item::Playhead && coupling == CTDocument::kCoupledAll) {
        followers = {document.GetLeftHandle(), document.GetRightHandle()};
    } else if (playheadFollows) {
        followers = {document.GetPlayhead()};
        // With all three together, a dragged handle takes the opposite handle along as well as the
        // playhead.
        if (coupling == CTDocument::kCoupledAll)
            followers.push_back(ItemOf(document, moved == Item::Left ? Item::Right : Item::Left));
    }
    // The areas are collected before SetViewX, because afterwards the old places, which must be
    // repainted, are no longer known.
    CRect area = AreaOf(*item);
    const auto unite = [&area](const CTimelineToolItemBase& other) {
        const CRect more = AreaOf(other);
        area.UnionRect(&area, &more);
    };
    for (CTimelineToolItemBase* other : followers)
        unite(*other);
    if (bit && (coupling & CTDocument::kCoupledPlayhead))
        unite(*document.GetPlayhead());
    item->SetViewX(viewX);
    for (CTimelineToolItemBase* other : followers)
        other->SetViewX(viewX);
    if (mode == 0) {
        // The moved item and its followers are skipped: they already have their new x, while the
        // others still hold an x from before the scroll.
        for (Item each : {Item::Playhead, Item::Left, Item::Right}) {
            CTimelineToolItemBase* other = ItemOf(document, each);
            if (other != item &&
                std::find(followers.begin(), followers.end(), other) == followers.end())
                other->Refresh();
        }
        dirty = WholeView(document);
    } else {
        // The new places join the old ones, so one rectangle covers both erasing and drawing.
        unite(*item);
        for (CTimelineToolItemBase* other : followers)
            unite(*other);
        dirty = area;
    }
    return moved == Item::Playhead || playheadFollows ? 1 : 0;
}

int AutoScroll(CTDocument& document, Item moved, POINT pointer, RECT& dirty) {
    dirty = CRect();
    CTimelineToolItemBase* item = ItemOf(document, moved);
    const CTrackViewerLink* viewer = document.GetView();
    if (!item || !viewer)
        return 0;
    const bool isPlayhead = moved == Item::Playhead;
    int scroll = document.GetScrollX();
    // The left handle's offset is measured from its right edge, the other way.
    const int grab = moved == Item::Left ? -item->GetGrabOffset() : item->GetGrabOffset();
    // The grab offset keeps the item under the spot where it was seized. With offset 300, pointer
    // 120 and grab 5 the snap is given content x 415; if that is a frame's x, v is 115.
    const int x = CTimeline::GetInstance().SnapXToFrame(std::max(pointer.x + scroll - grab, 0));
    const int v = x - scroll;
    const CRect view = viewer->GetViewRect();
    if (v < view.left) {
        // At the start of the content there is nothing left to scroll to, so the item stays and
        // dirty remains empty.
        if (scroll < 1)
            return isPlayhead ? 1 : 0;
        const int h = std::abs(v);
        // Either the content narrows by the overshoot and the offset is sent unchanged, or the
        // offset itself drops: v = -30 at offset 100 gives offset 70. The item then goes to view x
        // 0, which is its content x of 70.
        if (document.GetScrollWidth(view) < document.GetWidth())
            document.SetWidth(document.GetWidth() - h);
        else
            scroll -= h;
        SendScroll(document, scroll);
        const int result = MoveItemTo(document, moved, 0, 0, dirty);
        return isPlayhead ? 1 : result;
    }
    // A move to the left needs no more room on the right, so it neither scrolls nor widens, even
    // inside the right margin.
    if (x < item->GetX()) {
        const int result = MoveItemTo(document, moved, 1, v, dirty);
        return isPlayhead ? 1 : result;
    }
    const int margin = view.right - CDpiScale::ScaleX(45);
    const int extra = CDpiScale::ScaleX(90);
    const int width = document.GetWidth();
    int result = 0;
    if (v > margin) {
        // With the margin at 955 and v at 975 the view scrolls by 20. The view x is worked out
        // from the offset read back from the document, so it fits the offset really in effect.
        if (width >= x + extra) {
            SendScroll(document, scroll + std::abs(v - margin));
            result = MoveItemTo(document, moved, 0, x - document.GetScrollX(), dirty);
        } else {
            // The width grows before the scroll is sent, so the range already has room for it.
            // With x 1000, extra 90 and width 1040 the width becomes 1090 and the offset rises by
            // 50.
            document.SetWidth(x + extra);
            SendScroll(document, scroll + (x + extra - width));
            result = MoveItemTo(document, moved, 0, x - document.GetScrollX(), dirty);
            document.GetView()->LayoutDocument();
        }
    } else if (width >= x + extra) {
        result = MoveItemTo(document, moved, 1, v, dirty);
    } else {
        // The item is still clear of the margin, so the offset stays as it is; it is sent again
        // because the content has grown and the frame's scroll range depends on it.
        document.SetWidth(x + extra);
        SendScroll(document, scroll);
        result = MoveItemTo(document, moved, 0, x - document.GetScrollX(), dirty);
        document.GetView()->LayoutDocument();
    }
    return isPlayhead ? 1 : result;
}

} // namespace

int AutoScrollDuringDrag(CTDocument& document, POINT pointer, RECT& dirty) {
    return AutoScroll(document, Item::Playhead, pointer, dirty);
}

int AutoScrollDuringLeftHandleDrag(CTDocument& document, POINT pointer, RECT& dirty) {
    return AutoScroll(document, Item::Left, pointer, dirty);
}

int AutoScrollDuringRightHandleDrag(CTDocument& document, POINT pointer, RECT& dirty) {
    return AutoScroll(document, Item::Right, pointer, dirty);
}

int MovePlayheadTo(CTDocument& document, int mode, int viewX, RECT& dirty) {
    return MoveItemTo(document, Item::Playhead, mode, viewX, dirty);
}

int MoveLeftHandleTo(CTDocument& document, int mode, int viewX, RECT& dirty) {
    return MoveItemTo(document, Item::Left, mode, viewX, dirty);
}

int MoveRightHandleTo(CTDocument& document, int mode, int viewX, RECT& dirty) {
    return MoveItemTo(document, Item::Right, mode, viewX, dirty);
}
