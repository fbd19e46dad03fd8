/*
 * Translates mouse presses and releases on a clip into selection changes, drag modes and tooltips.
 * The view is reached through the clip's document, and either may be absent, in which case the
 * view steps are skipped. Plain presses clear the document's selection before selecting the clip,
 * since the reverse order would undo the new selection. PressAnimation reports whether the range
 * was selected beforehand, and ReleaseAnimation needs that value to tell a range just added from
 * one to be removed.
 */
#include "document/ClipMouse.h"

#include "controls/DpiScale.h"
#include "document/TContainer.h"
#include "document/TDocument.h"
#include "document/TrackViewerLink.h"
#include "document/TrimSnapping.h"
#include "editing/DragMoveData.h"
#include "properties/AnimationProperty.h"
#include "properties/PropertyController.h"
#include "properties/TransitionProperty.h"

namespace clip_mouse {

CTrackViewerLink* ViewOf(const CTElement& clip) {
    const CTDocument* document = clip.GetDocument();
    return document ? document->GetView() : nullptr;
}

void DeselectDocument(const CTElement& clip) {
    if (CTDocument* document = clip.GetDocument())
        document->SetSelected(0);
}

// Elements that are selected keep their property selections, so extending a selection with Shift
// or Ctrl drops just the leftovers on the others.
void ClearUnselectedPropertySelections(const CTElement& clip) {
    CTDocument* document = clip.GetDocument();
    if (!document)
        return;
    CTContainer::ElementList all;
    document->CollectAllElements(all);
    for (const auto& element : all)
        if (!element->IsSelected())
            if (CPropertyController* controller = element->GetPropertyController())
                controller->SetAllSelected(0);
}

// Needs the trim-handle hit test to have run first, because the side comes from the grabbed
// handle. With a client rectangle from x 100 to 300 and an inset of 8, the tip is at x 108 for the
// left handle and 292 otherwise.
void ShowTrimToolTip(const CTElement& clip) {
    CTrackViewerLink* view = ViewOf(clip);
    if (!view)
        return;
    const CRect client = clip.GetClientRect();
    const int inset = CDpiScale::ScaleX(8);
    const POINT at{clip.IsLeftHandleGrabbed() ? client.left + inset : client.right - inset,
                   client.bottom + inset};
    view->ShowToolTip(clip.GetTooltipTimes(), at, client, 0);
}

// The toggle is excluded so that a point on it is not taken for a press on a property row.
bool InRowsOffToggle(const CTElement& clip, POINT point) {
    return clip.HitTestPropertyRows(point) && !clip.GetRowsToggleRect().PtInRect(point);
}

bool OnStripOrToggle(const CTElement& clip, POINT point) {
    return clip.HasPropertyLayers() &&
           (clip.GetLayerStripRect().PtInRect(point) || clip.GetRowsToggleRect().PtInRect(point));
}

// Counts as a click when the release is on the very pixel of the press; any movement returns false
// and leaves the rows alone.
bool ToggleRowsOnRelease(CTElement& clip, POINT point) {
    CTDocument* document = clip.GetDocument();
    const CTrackViewerLink* view = document ? document->GetView() : nullptr;
    if (!view)
        return false;
    const POINT down = view->GetButtonDownPoint();
    if (down.x != point.x || down.y != point.y)
        return false;
    // Read before the document collapses its rows, which would lose the answer. An expanded clip
    // thus ends collapsed, and a collapsed one ends up open with the rest closed.
    const bool wasExpanded = clip.ArePropertyRowsExpanded();
    document->SetPropertyRowsExpanded(0);
    clip.SetPropertyRowsExpanded(!wasExpanded);
    return true;
}

// wasSelected is written just in the Shift or Ctrl branch; a plain press leaves the caller's value
// untouched. newlySelected may be empty and runs only when a plain press selects the clip.
int PressBody(CTElement& clip, int& wasSelected, POINT point, unsigned keyFlags,
              const std::function<void()>& newlySelected) {
    if (CPropertyController* controller = clip.GetPropertyController())
        controller->SetAllSelected(0);
    if (HasShiftOrCtrl(keyFlags)) {
        wasSelected = clip.IsSelected();
        if (!wasSelected) {
            ClearUnselectedPropertySelections(clip);
            clip.SetSelected(1);
        }
        // With a modifier held, a press on a trim handle changes the selection but starts neither
        // a trim nor a move.
        if (clip.IsSelected() && !clip.HitTestTrimHandles(point))
            BeginDocumentDragMove(clip, point);
        return 1;
    }
    // A clip that is already selected keeps the rest of the selection, so a drag can start from a
    // multiple selection.
    if (!clip.IsSelected()) {
        DeselectDocument(clip);
        clip.SetSelected(1);
        if (newlySelected)
            newlySelected();
    }
    if (clip.HitTestTrimHandles(point)) {
        if (CTrackViewerLink* view = ViewOf(clip))
            view->SetDragMode(CTrackViewerLink::kDragResize);
        // The tooltip comes last because it reads the grabbed side and the clip's trim times.
        if (clip.IsLeftHandleGrabbed() || clip.IsRightHandleGrabbed()) {
            clip.SetDragging(1);
            BeginTrimSnapping(clip);
            ShowTrimToolTip(clip);
        }
        return 1;
    }
    BeginDocumentDragMove(clip, point);
    return 1;
}

CTransitionProperty* TransitionBarAt(const CTElement& clip, POINT point) {
    const CPropertyController* controller = clip.GetPropertyController();
    const CTransitionPropertyController* transitions =
        controller ? controller->GetTransitionController() : nullptr;
    return transitions ? transitions->HitTest(point) : nullptr;
}

// A transition may have a partner; both are selected together so that they are treated as a pair.
void SelectTransitionPair(const CTElement& clip, CTransitionProperty& transition) {
    DeselectDocument(clip);
    transition.SetSelected(1);
    if (CTransitionProperty* partner = transition.FindPartnerTransition())
        partner->SetSelected(1);
}

// The clip must have a property controller, as it does when bar came from TransitionBarAt. A press
// on the bar away from its handles is recorded with flag 0 and changes no selection; a handle
// press selects the pair and starts a resize.
void PressTransition(const CTElement& clip, CTransitionProperty& bar, POINT point,
                     TransitionTip tip) {
    CTrackViewerLink* view = ViewOf(clip);
    CTransitionProperty* handle = clip.GetPropertyController()->HitTestTransition(point);
    if (!handle) {
        if (view)
            view->SetPressedTransition(&bar, 0);
        return;
    }
    SelectTransitionPair(clip, *handle);
    if (!view)
        return;
    view->SetDragMode(CTrackViewerLink::kDragResize);
    view->SetPressedTransition(handle, 1);
    const CRect barRect = clip.ContentToClient(handle->GetBarRect());
    // The equality picks the side: a kBegin transition with kAtOuterEnd gives true == true, so
    // left, and another direction gives false == true, so right. With any other tip value the two
    // sides swap.
    const bool atLeft = (handle->GetDirection() == CTransitionProperty::kBegin) ==
                        (tip == TransitionTip::kAtOuterEnd);
    const POINT at{atLeft ? barRect.left : barRect.right, barRect.bottom + CDpiScale::ScaleX(8)};
    view->ShowToolTip(handle->GetDurationText(), at, barRect, 0);
}

bool AnyAnimationSelected(const CTElement& clip) {
    const CPropertyController* controller = clip.GetPropertyController();
    const CAnimationPropertyController* animations =
        controller ? controller->GetAnimationController() : nullptr;
    if (!animations)
        return false;
    for (const auto& range : animations->GetRanges())
        if (range->IsSelected())
            return true;
    return false;
}

// The clip needs both a property controller and an animation controller. A plain press on a
// selected range leaves the other selections in place; ReleaseAnimation narrows them later.
void PressAnimation(CTElement& clip, const std::shared_ptr<CAnimationProperty>& animation,
                    POINT point, unsigned keyFlags, int& wasSelected) {
    CPropertyController* controller = clip.GetPropertyController();
    // Taken before the selection changes below, otherwise it would report the state this press
    // creates.
    wasSelected = animation->IsSelected();
    if (HasShiftOrCtrl(keyFlags)) {
        if (!wasSelected) {
            animation->SetSelected(1);
            clip.SetSelected(1);
        }
    } else if (!wasSelected) {
        DeselectDocument(clip);
        clip.SetSelected(1);
        animation->SetSelected(1);
    }
    CTrackViewerLink* view = ViewOf(clip);
    const int onEdge = controller->GetAnimationController()->HitTest(point) != nullptr;
    if (onEdge) {
        // Called for its effect of noting which edge is grabbed; the tooltip position depends on
        // it.
        animation->HitTestEdges(point);
        if (view) {
            view->SetDragMode(CTrackViewerLink::kDragResize);
            CRect tip;
            animation->GetTooltipRect(tip);
            const POINT at{animation->IsLeftEdgeGrabbed() ? tip.left : tip.right,
                           tip.bottom + CDpiScale::ScaleX(8)};
            view->ShowToolTip(animation->FormatTooltip(), at, tip, 0);
        }
    } else {
        animation->BeginMove(point.x);
    }
    if (view)
        view->SetGrabbedAnimation(animation, onEdge);
    controller->SelectAnimation(animation);
}

// With Shift or Ctrl, a range already selected at the press is deselected, and the clip follows
// once none of its ranges is selected. A range added by that same press stays selected. A plain
// release reduces the selection to this clip and range.
void ReleaseAnimation(CTElement& clip, const std::shared_ptr<CAnimationProperty>& animation,
                      unsigned keyFlags, int selectedAtPress) {
    CPropertyController* controller = clip.GetPropertyController();
    if (HasShiftOrCtrl(keyFlags)) {
        if (selectedAtPress) {
            animation->SetSelected(0);
            if (!AnyAnimationSelected(clip))
                clip.SetSelected(0);
        }
        controller->SelectAnimation(animation);
    } else if (animation->IsSelected()) {
        DeselectDocument(clip);
        clip.SetSelected(1);
        animation->SetSelected(1);
        controller->SelectAnimation(animation);
    }
}

// A right press on a selected range returns at once, so a multiple selection survives it;
// otherwise the range becomes the selection.
void RightPressAnimation(CTElement& clip, const std::shared_ptr<CAnimationProperty>& animation) {
    if (animation->IsSelected())
        return;
    DeselectDocument(clip);
    clip.SetSelected(1);
    animation->SetSelected(1);
    clip.GetPropertyController()->SelectAnimation(animation);
}

} // namespace clip_mouse
