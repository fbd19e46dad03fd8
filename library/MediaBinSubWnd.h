// The two views of the media bin: CMediaBinSubWnd scrolls, paints the current document's media
// bin items, selects them with clicks, keys and a rubber band, drags them to the timeline,
// shows their tips, takes files dropped from the desktop and carries the context menu's
// commands. CMediaBinThumView shows a grid of thumbnail cells (with an empty state that offers
// the import), CMediaBinListView rows of icon and name. The selection lives in the items, so
// both views show the same. Main thread only.
#pragma once

#include "controls/RFScrollControl.h"
#include "controls/RoundButton.h"
#include "library/MediaBinPreview.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/Wnd.h"
#include "settings/OleDropTargetEx.h"

class CDC;
class CMediaInfo;
class CMediaInfoManager;

inline constexpr UINT kMediaBinThumViewId = 2058;
inline constexpr UINT kMediaBinListViewId = 2059;
inline constexpr UINT kMediaBinScrollId = 2060;
inline constexpr UINT kMediaBinEmptyImportId = 2084;
inline constexpr UINT kMediaBinMenu = 2065;
inline constexpr UINT kMediaBinSortMenu = 2079;
inline constexpr UINT kMediaBinAccelerators = 1998;

// Sent to the media bin window: the empty view's import button was pressed.
inline constexpr UINT kMsgMediaBinImportRequest = 1274;

namespace MediaBinCmd {
inline constexpr UINT kImportButton = 2054; // the media bin window's import
inline constexpr UINT kDeleteButton = 2055; // the media bin window's delete
inline constexpr UINT kAddToTimeline = 2066;
inline constexpr UINT kPreview = 2067;
inline constexpr UINT kDetails = 2068;
inline constexpr UINT kRemove = 2069;
inline constexpr UINT kRemoveUnused = 2070;
inline constexpr UINT kOpenLocation = 2071;
inline constexpr UINT kImport = 2072;
inline constexpr UINT kSortByType = 2073;
inline constexpr UINT kSortBySize = 2074;
inline constexpr UINT kSortByName = 2075;
inline constexpr UINT kSortByTime = 2076;
inline constexpr UINT kAscending = 2077;
inline constexpr UINT kDescending = 2078;
inline constexpr UINT kSelectAll = 3011;
inline constexpr UINT kLeft = 382;
inline constexpr UINT kRight = 383;
inline constexpr UINT kUp = 384;
inline constexpr UINT kDown = 385;
inline constexpr UINT kShiftLeft = 386;
inline constexpr UINT kShiftRight = 387;
inline constexpr UINT kShiftUp = 388;
inline constexpr UINT kShiftDown = 389;
} // namespace MediaBinCmd

// What Open File Location hands the folder to; OpenForUser unless replaced (tests record).
using MediaFolderOpener = bool (*)(const CString& folder);
void SetMediaFolderOpener(MediaFolderOpener opener);

class CMediaBinSubWnd : public CWnd {
public:
    // 0 thumbnails, 1 list.
    explicit CMediaBinSubWnd(int viewMode);
    ~CMediaBinSubWnd() override;

    using CWnd::Create;
    BOOL Create(CWnd* parent, UINT id);
    int GetViewMode() const { return m_viewMode; }

    // The media bin window's relayout on its messages: the empty state, the scroll bar and the
    // items for the client.
    void RelayoutView();

    virtual void HideEmptyState() {}
    // The items for the client, less the scroll bar while it shows.
    virtual void LayoutItems(const CRect& client);
    // Shows the scroll control when the content is taller than the client and keeps the scroll
    // position inside the content; writes the control only when a value changed.
    virtual void UpdateScrollBar(const CRect& client);
    // The items the update area meets, then the rubber band.
    virtual void DrawItems(CDC& dc, const CRect& update);
    virtual void CreateEmptyState() {}
    virtual void LayoutEmptyState(const CRect& client) { (void)client; }
    virtual void DrawEmptyImage(CDC& dc) { (void)dc; }
    virtual void DrawEmptyText(CDC& dc) { (void)dc; }

    // --- commands -----------------------------------------------------------------------------
    // Both menus reloaded and relabelled, the items that do not apply to the selection removed,
    // the sort marks set and the sort menu appended; the pop-up, null when a menu is missing.
    CMenu* BuildContextMenu(int selectedCount);
    // The arrow keys' move of the selection (382 to 385).
    void MoveSelection(UINT command);
    // The preview dialog of the item's kind.
    void OpenPreview(CMediaInfo& item);
    CMediaBinPreviews& GetPreviews() { return m_previews; }

    // --- state the tests read -----------------------------------------------------------------
    int GetScrollPosition() const { return m_scrollPosition; }
    bool IsScrollBarShown() const { return m_scrollBarShown != 0; }
    int GetContentHeight() const { return m_contentHeight; }
    bool IsBandActive() const { return m_bandActive != 0; }
    const CRect& GetBandRect() const { return m_bandRect; }
    bool IsDragCandidate() const { return m_dragCandidate != 0; }
    CRFScrollControl& GetScrollControl() { return m_scrollControl; }
    // Moves the content to the position (limited to the content), as the scroll bar does.
    void ScrollTo(int position);

protected:
    // The current document's media bin; null without a document.
    static CMediaInfoManager* Bin();
    static bool HasItems();

    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnVScroll(UINT code, int thumbPosition);
    void RunCommand(UINT command);
    void SetSortOrder(int type, int descending);
    void OpenFileLocation();
    void ShowDetails(CMediaInfo& item);
    // The one selected item when exactly one is selected and loaded, else null.
    CMediaInfo* SingleLoadedSelection() const;
    // The rubber band grows to the cursor, scrolling when the cursor is outside.
    void TrackBand(CPoint point);
    void StartItemDrag();
    // The point in content coordinates.
    CPoint ToContent(CPoint point) const { return CPoint(point.x, point.y + m_scrollPosition); }
    void HideTip();

    static DROPEFFECT OnDragEnterCallback(CWnd* wnd, COleDataObject* data, DWORD keyState,
                                          CPoint point);
    static DROPEFFECT OnDragOverCallback(CWnd* wnd, COleDataObject* data, DWORD keyState,
                                         CPoint point);
    static BOOL OnDropCallback(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);
    DROPEFFECT OnDrag(UINT forwardMessage, COleDataObject* data, DWORD keyState, CPoint point);

    const int m_viewMode;
    CMenu m_contextMenu;
    CMenu m_sortMenu;
    CRFScrollControl m_scrollControl;
    int m_scrollBarShown = 0;
    int m_scrollPosition = 0;
    int m_contentHeight = 0;
    int m_ctrlHeld = 0;
    int m_shiftHeld = 0;
    int m_buttonDown = 0;
    int m_bandActive = 0;
    int m_dragCandidate = 0;
    int m_dragStarted = 0;
    int m_leaveTracking = 0;
    CPoint m_pressPoint{0, 0};
    CRect m_bandRect{0, 0, 0, 0};
    BLENDFUNCTION m_bandBlend{AC_SRC_OVER, 0, 60, 0};
    CMediaBinPreviews m_previews;
    COleDropTargetEx m_dropTarget;
    HACCEL m_accelerators = nullptr;
    int m_tipShows = 0; // the manager's tip count when the view last showed a tip
};

class CMediaBinThumView : public CMediaBinSubWnd {
public:
    CMediaBinThumView() : CMediaBinSubWnd(0) {}

    void HideEmptyState() override;
    void CreateEmptyState() override;
    void LayoutEmptyState(const CRect& client) override;
    void DrawEmptyImage(CDC& dc) override;
    void DrawEmptyText(CDC& dc) override;

    const CRect& GetEmptyImageRect() const { return m_emptyImageRect; }
    const CRect& GetEmptyTextRect() const { return m_emptyTextRect; }
    CRoundButton& GetImportButton() { return m_importButton; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CRect m_emptyImageRect{0, 0, 0, 0};
    CRect m_emptyTextRect{0, 0, 0, 0};
    CRoundButton m_importButton;
};

class CMediaBinListView : public CMediaBinSubWnd {
public:
    CMediaBinListView() : CMediaBinSubWnd(1) {}
};
