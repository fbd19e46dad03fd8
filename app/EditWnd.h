// CEditWnd: the timeline pane at the bottom of the main frame. It holds the player's transport
// bar, the edit toolbar, the track title column, the track viewer and the viewer's accessory
// strip in fixed bands, routes the viewer's wheel to scrolling or zooming, runs undo and redo for
// the toolbar, answers the frame whether a dragged library item may drop at a point, and has a
// splitter band on its top edge that changes its height. Main thread only.
//
// Bands from the top: the splitter band, the transport bar up to 50, the edit toolbar (38), then
// the title column beside the track viewer. The title column starts below the viewer's ruler
// band so that its headers line up with the tracks, the accessory strip lies under it, and the
// viewer ends level with the column.
#pragma once

#include "controls/CustomWnd.h"

#include <memory>

class CEditToolbarWnd;
class CPlayerToolBarWnd;
class CTElement;
class CTrackTitleWnd;
class CTrackViewer;
class CTrackViewerAccessory;

constexpr UINT kEditWndId = 2002;
inline constexpr const wchar_t* kEditWndClass = L"KestraRFEdit";
constexpr UINT kPlayerToolbarId = 2044;
// Sent by the track viewer for its wheel: wParam 0 forward, 1 backward, 8 the end of the
// sequence; lParam the wheel's key state.
constexpr UINT kMsgEditPaneViewerWheel = 0x0400 + 223; // 1247
// Sent to the parent at the end of a splitter drag: lParam points to a POINT {dx, dy}, valid
// during the call.
constexpr UINT kMsgEditPaneSplitter = 0x0400 + 203; // 1227
// The frame's horizontal timeline scroll bar, which Shift + wheel drives.
constexpr UINT kFrameTimelineScrollBarId = 2045;

class CEditWnd : public CCustomWnd {
public:
    // What a dragged library item is, by the payload kind of its drag record.
    enum DropKind : int {
        kDropTransition = 3,
        kDropFilter = 4,
        kDropAudioEffect = 5,
        kDropClipSpeed = 6,
        kDropAnimation = 8,
        kDropBehavior = 9,
    };

    CEditWnd();
    ~CEditWnd() override;

    using CCustomWnd::Create;
    // The frame's child: class "KestraRFEdit", id 2002, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS |
    // WS_CLIPCHILDREN; the first size places the children.
    BOOL Create(CWnd* parent, const RECT& rect = RECT{0, 0, 0, 0}, UINT id = kEditWndId);

    // Creates each child that does not exist yet: transport bar, edit toolbar, track viewer,
    // accessory strip, title column. A child that fails stays null.
    void CreateChildren();
    // Places the children in the bands of a client rectangle whose top is 0.
    void LayoutChildren(const CRect& client);

    // The top band's drag: the pane may grow to two thirds of the parent's client height and
    // shrink to 263 (scaled); the release sends 1227 with the bar's offset.
    void BeginSplitterDrag() override;
    void EndSplitterDrag(UINT flags, CPoint point) override;

    // --- drop tests: a screen point, 1 when the timeline takes the item there --------------
    BOOL IsTransitionDropTarget(POINT screen) const;
    BOOL IsFilterDropTarget(POINT screen, int filterType) const;
    BOOL IsAudioEffectDropTarget(POINT screen) const;
    BOOL IsClipSpeedDropTarget(POINT screen) const;
    BOOL IsAnimationDropTarget(POINT screen) const;
    BOOL IsBehaviorDropTarget(POINT screen, int behaviorId) const;
    // Also 1 over the title column, where a media item lands on the track under it.
    BOOL IsMediaDropTarget(POINT screen) const;
    // The test of a payload kind (1 to 10; the item id is the payload's third value); 0 for
    // any other kind.
    BOOL IsDropTarget(int kind, POINT screen, int itemId) const;

    // --- messages from the children ---------------------------------------------------------
    LRESULT OnUndo(WPARAM, LPARAM);
    LRESULT OnRedo(WPARAM, LPARAM);
    LRESULT OnViewerWheel(WPARAM code, LPARAM keyState);

    CEditToolbarWnd* GetEditToolbar() const { return m_editToolbar.get(); }
    CTrackViewer* GetTrackViewer() const { return m_trackViewer.get(); }
    CTrackViewerAccessory* GetViewerAccessory() const { return m_viewerAccessory.get(); }
    CTrackTitleWnd* GetTrackTitles() const { return m_trackTitles.get(); }
    // The player's transport bar; null when it could not be made.
    CWnd* GetPlayerToolbar() const;
    CPlayerToolBarWnd* GetPlayerToolBarWnd() const { return m_playerToolbar.get(); }
    // Repaints the title column (the rectangle in its client coordinates, whole when empty) and
    // updates it at once; nothing without one.
    void RepaintTrackTitles(const CRect& rect = CRect());

    // --- the bands, scaled ------------------------------------------------------------------
    // The transport bar's band ends here (50) and the toolbar's 38 follow.
    static int PlayerBandBottom();
    static int ToolbarBandBottom();
    // The title column and the accessory strip are this wide (105).
    static int TitleColumnWidth();
    // The accessory strip's height, beside the viewer's ruler band (46).
    static int AccessoryHeight();
    // The lowest pane height a splitter drag leaves (263).
    static int MinimumHeight();

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;

    DECLARE_MESSAGE_MAP()

private:
    // Steps 1 to 3 of every drop test: the element under a screen point inside the track view,
    // or null.
    CTElement* ElementAtScreenPoint(POINT screen) const;
    bool IsOverTitleColumn(POINT screen) const;

    std::unique_ptr<CPlayerToolBarWnd> m_playerToolbar;
    std::unique_ptr<CEditToolbarWnd> m_editToolbar;
    std::unique_ptr<CTrackViewer> m_trackViewer;
    std::unique_ptr<CTrackViewerAccessory> m_viewerAccessory;
    std::unique_ptr<CTrackTitleWnd> m_trackTitles;
};
