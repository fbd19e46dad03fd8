// What the document asks of the track view that shows it.
#pragma once

#include "document/Observable.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <memory>

class CTElement;
class CLayerProperty;
class CTransitionProperty;
class CAnimationProperty;

// The document's one view. Its observer part listens to the zoom scale: Notify reacts to the
// level change (kind 28) and ignores every other kind.
class CTrackViewerLink : public CObserver {
public:
    // The view's drag mode, from which it chooses the drag operation and the cursor.
    enum DragMode : int { kDragNone = 0, kDragResize = 2 };

    ~CTrackViewerLink() override = default;

    // --- what the document asks of its view --------------------------------------------------
    // Hands the view rectangle to the document's layout, which places tracks and elements for
    // the current zoom. Nothing without a document.
    virtual void LayoutDocument() = 0;
    // Invalidates the rectangle (the whole window when it is empty) and repaints at once.
    virtual void Invalidate(const RECT& rect, int erase) = 0;
    // Opens the time-selection pop-up menu (submenu 0 of the view's menu) at the point.
    virtual void PopupTimeSelectionMenu(POINT point) = 0;
    // Invalidates the rectangle; the repaint comes later.
    virtual void InvalidateRect(const RECT& rect) = 0;
    // The view's client rectangle, which clips element drawing.
    virtual CRect GetClientRect() const = 0;
    // The visible area of the tracks, in client coordinates: the client rectangle below the
    // ruler band.
    virtual CRect GetViewRect() const = 0;
    // The view's window, which the document's workers post to; null before it exists.
    virtual HWND GetWindowHandle() const { return nullptr; }

    // --- the press state the clips' mouse handlers set or read ---------------------------------
    virtual void SetDragMode(int mode) = 0;
    virtual int GetDragMode() const = 0;
    // The filter-layer or clip-speed bar the press grabbed (not owned), or null.
    virtual void SetPressedProperty(CLayerProperty* property) = 0;
    // edgeGrabbed: the press hit the transition's draggable edge.
    virtual void SetPressedTransition(CTransitionProperty* transition, int edgeGrabbed) = 0;
    // edgeHit: 1 when the element's animation hit test accepted the press, 0 for a bar move.
    virtual void SetGrabbedAnimation(std::shared_ptr<CAnimationProperty> animation,
                                     int edgeHit) = 0;
    // Where the left button went down, in timeline coordinates (view point plus the scroll
    // position, less the ruler band).
    virtual POINT GetButtonDownPoint() const = 0;
    // True once a drag-move took place during the current press.
    virtual int HasDragMoved() const = 0;

    // --- menus, opened at the cursor for the clicked element ------------------------------------
    // The menu of the track at the point; fromTrackArea 1 for a content point of the track area.
    virtual void PopupTrackMenu(int fromTrackArea, POINT point) = 0;
    virtual void PopupElementMenu(CTElement& element) = 0;
    virtual void PopupEffectMenu(CTElement& element, CLayerProperty* property) = 0;
    virtual void PopupTransitionMenu(CTElement& element, CTransitionProperty* transition) = 0;
    virtual void PopupAnimationMenu(CTElement& element,
                                    std::shared_ptr<CAnimationProperty> animation) = 0;
    // The menu of the selected points of a clip's volume envelope.
    virtual void PopupAudioPointMenu(CTElement& element) = 0;

    // Shows the shared tooltip window with the text near the point (client coordinates); the
    // anchor rectangle is where it goes above when the point is too near the monitor's bottom;
    // with follow set a visible tip only moves. Nothing when the tooltip window does not exist.
    virtual void ShowToolTip(const CString& text, POINT point, const RECT& anchor, int follow) = 0;
};

// The name the document's side of the view goes by.
using IViewer = CTrackViewerLink;
