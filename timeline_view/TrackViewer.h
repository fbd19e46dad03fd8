// CTrackViewer: the track area of the edit pane. It draws the current document's tracks and
// elements below a ruler band with the playhead and the selection handles, scrolls vertically
// with its own bar, follows the zoom scale and the player, and serves the document as its view.
// Main thread only; other threads reach it by messages that carry values (1261, 1264).
#pragma once

#include "controls/RFScrollControl.h"
#include "document/ElementHitRecord.h"
#include "document/TrackViewerLink.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/Wnd.h"
#include "settings/OleDropTargetEx.h"
#include "timeline_view/TimelineMessages.h"

#include <functional>
#include <memory>

class CDC;
class CPropertyBase;
class CTDocument;
class CToolTipDlg;
class CTTrack;
class CTimelineToolItemBase;

class CTrackViewer : public CWnd, public CTrackViewerLink {
public:
    // The cursor kinds of WM_SETCURSOR.
    enum CursorKind : int {
        kCursorArrow = 0,
        kCursorHand = 1,
        kCursorSizeWE = 2,
        kCursorSizeNS = 3,
        kCursorSplit = 4,
        kCursorNo = 5,
    };
    // True when the preview player is stopped; read under the player's state lock.
    using PlaybackStoppedQuery = std::function<bool()>;

    // Registers with the zoom scale, which lives to the end of the process.
    CTrackViewer();
    ~CTrackViewer() override;

    using CWnd::Create;
    // Registers the window class (double clicks on) and creates the visible child window.
    BOOL Create(CWnd* parent, const RECT& rect, UINT id = kTrackViewerId);

    using CWnd::GetClientRect;
    using CWnd::Invalidate;
    using CWnd::InvalidateRect;

    // --- the document's view ----------------------------------------------------------------
    int Notify(CObservable* source, CObserverNotificationData* data) override;
    // The zoom level changed and the playhead moved by shift content pixels.
    void NotifyZoomChanged(int shift);
    void LayoutDocument() override;
    void Invalidate(const RECT& rect, int erase) override;
    void InvalidateRect(const RECT& rect) override;
    CRect GetClientRect() const override;
    CRect GetViewRect() const override;
    HWND GetWindowHandle() const override { return GetSafeHwnd(); }
    CTDocument* GetDocument() const { return Doc(); }

    // --- the press state the elements set and read ---------------------------------------------
    void SetDragMode(int mode) override { m_dragMode = mode; }
    int GetDragMode() const override { return m_dragMode; }
    void SetPressedProperty(CLayerProperty* property) override { m_grabbedLayer = property; }
    void SetPressedTransition(CTransitionProperty* transition, int edgeGrabbed) override;
    void SetGrabbedAnimation(std::shared_ptr<CAnimationProperty> animation, int edgeHit) override;
    POINT GetButtonDownPoint() const override;
    POINT GetPressPointInContent() const { return GetButtonDownPoint(); }
    int HasDragMoved() const override { return m_dragMoved; }

    // --- context menus (TrackViewerMenus.cpp) -------------------------------------------------
    // Each opens its menu at the cursor with the viewer as the owner, so the chosen command
    // reaches the viewer first; the menu-open flag is set while it is tracked.
    void PopupTimeSelectionMenu(POINT point) override;
    void PopupSelectionMenu();
    // From the title column (fromTrackArea 0) the point is in the column's coordinates, from
    // the track area a content point. Nothing opens without a track at the point.
    void PopupTrackMenu(int fromTrackArea, POINT point) override;
    void PopupElementMenu(CTElement& element) override;
    void PopupEffectMenu(CTElement& element, CLayerProperty* property) override;
    void PopupTransitionMenu(CTElement& element, CTransitionProperty* transition) override;
    void PopupAnimationMenu(CTElement& element,
                            std::shared_ptr<CAnimationProperty> animation) override;
    void PopupAudioPointMenu(CTElement& element) override;
    // Each drops the menu's previous contents, loads the resource again and sets the language
    // file's texts; false when the resource cannot be loaded.
    bool LoadTrackMenu();
    bool LoadElementMenu();
    bool LoadTransitionMenu();
    bool LoadEffectMenu();
    bool LoadAudioPointMenu();
    bool LoadAnimationMenu();
    bool LoadSelectionMenu();
    // Load the menu and remove what does not apply to the track under the menu or the menu
    // element; the pop-up to show, or null.
    CMenu* BuildTrackMenu(int removePaste);
    CMenu* BuildElementMenu();
    CMenu* BuildEffectMenu();
    CMenu* BuildAnimationMenu();
    // The track the track menu was opened for.
    CTTrack* GetMenuTrack() const { return m_menuTrack.get(); }
    void ShowToolTip(const CString& text, POINT point, const RECT& anchor, int follow) override;

    // --- vertical scrolling, called by the main frame's document observer ------------------
    // Each ends in SetVerticalScroll.
    void ScrollAfterTrackAdded();
    void ScrollAfterTrackInserted(int keep, int delta);
    void ScrollBy(int delta);
    void ScrollKeepBottom();
    void ScrollForLayoutChange(int mode, int delta);
    // Clamps the position to the content, sets the bar and the document's vertical offset, and
    // shows the bar only while the content is higher than the view.
    void SetVerticalScroll(int position);
    CRFScrollControl& GetScrollBar() { return m_scrollBar; }

    // --- painting ------------------------------------------------------------------------------
    // Draws the update rectangle (client coordinates) into dc, whose (0, 0) is its top-left.
    void PaintArea(CDC& dc, const CRect& update);
    // The ruler band's height: 46 scaled by step.
    static int RulerHeight();

    // --- state the mouse handling sets ---------------------------------------------------------
    // The rubber band in content coordinates while active.
    void SetRubberBand(int active, const RECT& rect);
    int GetCursorKind() const { return m_cursorKind; }
    void SetCursorKind(int kind) { m_cursorKind = kind; }
    void SetPlaybackStoppedQuery(PlaybackStoppedQuery query) {
        m_playbackStopped = std::move(query);
    }

    // The handlers of the private messages.
    LRESULT OnTimelineScrolled(WPARAM, LPARAM);
    // wParam the clip's id, lParam the instance stamp of the document it belongs to.
    LRESULT OnWaveformUpdated(WPARAM clipId, LPARAM documentStamp);
    // wParam the playhead in frames at 30 per second.
    LRESULT OnPlayheadMoved(WPARAM frames, LPARAM);
    LRESULT OnVScroll(WPARAM wParam, LPARAM lParam);

    BOOL PreTranslateMessage(MSG* msg) override;

    // --- the commands of the menus and the keys (TrackViewerCommands.cpp) --------------------
    // The viewer's commands and their update-UI answers by id; other ids go the usual route.
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    // The track the track menu acts on; the track menu sets it when it opens.
    void SetMenuTrack(std::shared_ptr<CTTrack> track) { m_menuTrack = std::move(track); }
    // What a right release records for the element menus: the element and its property under
    // the point, and the point in content coordinates.
    void SetMenuContext(CTElement* element, std::shared_ptr<CPropertyBase> property,
                        POINT content) {
        m_menuElement = element;
        m_menuProperty = std::move(property);
        m_rightClickPoint = content;
    }

    // --- drops of desktop files and library items (TrackViewerDrop.cpp) ----------------------
    // The drop target's callbacks; points in client coordinates, answers DROPEFFECT_COPY or
    // DROPEFFECT_NONE.
    DROPEFFECT DragEnter(COleDataObject* data, DWORD keyState, CPoint point);
    DROPEFFECT DragOver(COleDataObject* data, DWORD keyState, CPoint point);
    DROPEFFECT DropEx(COleDataObject* data, CPoint point);
    void DragLeave();
    // --- the mouse (TrackViewerMouse.cpp) ------------------------------------------------------
    // The content width the frame sizes its scroll range by while a drag may grow the content
    // (1249 with lParam 1), kept by the document; 0 when no drag runs.
    int GetDragExtent() const;
    // What the last right click hit, for the context menus and their commands: the element
    // and its property under the point, and the point in content coordinates.
    CTElement* GetMenuElement() const { return m_menuElement; }
    const std::shared_ptr<CPropertyBase>& GetMenuProperty() const { return m_menuProperty; }
    POINT GetRightClickPoint() const { return m_rightClickPoint; }
    // Set while one of the viewer's pop-up menus is open: no hover tip shows then.
    void SetMenuOpen(int open) { m_menuOpen = open; }
    int IsMenuOpen() const { return m_menuOpen; }
    // The two tooltip windows of an envelope's volumes; without them the main frame's second
    // and third tooltip windows.
    void SetVolumeToolTips(CToolTipDlg* first, CToolTipDlg* second);
    // The grabbed selection handle's time tooltip (nothing while the playhead is grabbed).
    void ShowHandleToolTip(int follow);
    // Shows the control-point volumes of an element editing its envelope, or hides them.
    void UpdateAudioToolTips(CTElement& element);
    // A client point in content coordinates.
    POINT ClientToContent(POINT point) const;
    POINT ContentToClientPoint(POINT point) const;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
    void OnMouseLeave() override;

    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnMouseHover(UINT, CPoint) override {}

    DECLARE_MESSAGE_MAP()

private:
    friend class CTrackViewerCommands;

    // The main frame, which applies horizontal offsets (1249).
    static CWnd* Frame();
    void SendScrollX(int offset, int dragMayGrow = 0);
    bool IsPlaybackStopped() const;
    // One rectangle of a paint, through an off-screen buffer of its size.
    void PaintPart(CDC& paint, const CRect& part);
    // The left button is held on the main frame's horizontal scroll bar.
    static bool IsFrameScrollBarHeld();
    // Where the playhead, and with it the handles standing on it, are drawn.
    CRect HandleArea(int withStacked) const;
    CRect PlayheadLabelArea() const;
    // The view height and the content height the scroll bar works with.
    int ViewHeight() const;
    int ContentHeight() const;
    int ScrollPosition() const;
    void RepaintTitleColumn();
    // The playhead and the selection handles take their view x again from their times.
    void RefreshHandles();

    void PaintTrackArea(CDC& dc, const CRect& update);
    void PaintRubberBand(CDC& dc, const CRect& update);
    void PaintRuler(CDC& dc, const CRect& update);
    void PaintSelectionAndHandles(CDC& dc, const CRect& update);
    void PaintSnapGuides(CDC& dc, const CRect& update);

    // The current document, taken afresh at every use.
    CTDocument* Doc() const;

    // Sets the drop target's callbacks and registers it (TrackViewerDrop.cpp).
    void RegisterDropTarget();
    // The effect previews of a drag over the element under the content point.
    void PreviewDropOn(CTDocument& document, int kind, int itemId, POINT content, CPoint client);
    // --- the mouse (TrackViewerMouse.cpp) ------------------------------------------------------
    void PressRuler(POINT point);
    void PressElement(UINT flags, POINT content);
    void DragRuler(POINT point);
    void DragRubberBand(POINT point);
    void DragElement(UINT flags, POINT point);
    bool DragEnvelope(UINT flags, POINT content);
    void DragGrabbedTransition(POINT content);
    void ResizeAnimation(POINT content);
    void MoveAnimation(POINT content);
    void Trim(UINT flags, POINT point, POINT content);
    void MoveElements(UINT flags, POINT point, POINT content);
    void ResizeLayer(POINT point, POINT content);
    void MoveLayer(POINT content);
    // The release's commands and document operations, in their order.
    void FinishDrags(UINT flags, POINT point);
    void Hover(POINT point);
    void ShowHoverTip(POINT content, const CElementHitRecord& record);
    void ResetHover();
    // The horizontal auto-scroll of trims and bar resizes (1249 with lParam 1); true when the
    // view scrolled.
    bool ScrollAtEdges(POINT point);
    // The vertical auto-scroll of the rubber band and moves; true when the view scrolled.
    bool ScrollVertically(POINT point);
    void GrowDragExtent();
    void HideTips();
    void HideVolumeToolTips();
    CToolTipDlg* VolumeToolTip(int index) const;
    // The tooltip of an animation range at its left or right edge.
    void ShowAnimationToolTip(const CAnimationProperty& range, int atLeft);
    // The area of the three ruler items, their labels included (client coordinates).
    CRect RulerItemsArea() const;
    CRect CaptionArea();
    // --- context menus (TrackViewerMenus.cpp) -------------------------------------------------
    // Tracks the pop-up at the screen point; the caller holds the menu-open flag.
    void TrackMenu(CMenu* popup, POINT screenPoint);

    mutable CTDocument* m_document = nullptr; // not owned
    // The pop-up menus as loaded from their resources: track, element, transition, effect
    // strip, audio control point, animation and time-selection menus.
    CMenu m_trackMenu;
    CMenu m_elementMenu;
    CMenu m_transitionMenu;
    CMenu m_effectMenu;
    CMenu m_audioPointMenu;
    CMenu m_animationMenu;
    CMenu m_selectionMenu;
    std::shared_ptr<CTTrack> m_menuTrack;
    CRFScrollControl m_scrollBar;
    POINT m_pressPoint{};      // client
    POINT m_rightClickPoint{}; // content
    POINT m_lastMovePoint{};   // client
    POINT m_rubberAnchor{};    // content
    POINT m_lastRulerPoint{};  // client
    int m_trackingLeave = 0;
    int m_rubberBandActive = 0;
    int m_menuOpen = 0;
    int m_trimming = 0;
    int m_movingElements = 0;
    int m_resizingLayer = 0;
    int m_movingLayer = 0;
    int m_draggingTransition = 0;
    int m_resizingAnimation = 0;
    int m_movingAnimation = 0;
    COleDropTargetEx m_dropTarget;
    CTElement* m_pressedElement = nullptr;
    CTElement* m_menuElement = nullptr;
    CLayerProperty* m_grabbedLayer = nullptr;
    CTransitionProperty* m_grabbedTransition = nullptr;
    int m_transitionEdgeGrabbed = 0;
    std::shared_ptr<CAnimationProperty> m_grabbedAnimation;
    std::shared_ptr<CPropertyBase> m_menuProperty;
    int m_animationFlag = 0;
    CRect m_rubberBand;
    BLENDFUNCTION m_rubberBlend{};
    int m_cursorKind = kCursorArrow;
    HACCEL m_accelerators = nullptr;
    std::unique_ptr<CElementHitRecord> m_hover;
    CTElement* m_lastDropHover = nullptr;
    int m_dragMode = kDragNone;
    PlaybackStoppedQuery m_playbackStopped;
    // The mouse's state beside the members above.
    int m_pressInRuler = 0;
    int m_dragMoved = 0;
    CToolTipDlg* m_volumeToolTips[2] = {nullptr, nullptr};
};
