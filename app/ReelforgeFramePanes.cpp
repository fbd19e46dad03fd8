// The main frame's panes: their creation, their rectangles on every resize, the splitter drags,
// the library and property toggles, the caption pane, and the timeline's horizontal scrolling.
#include "app/EditToolbarWnd.h"
#include "app/EditWnd.h"
#include "app/LibraryWnd.h"
#include "app/ReelforgeFrame.h"
#include "canvas/CanvasWnd.h"
#include "canvas/CaptionWnd.h"
#include "canvas/RFEditablePreviewWnd.h"
#include "controls/CustomWnd.h"
#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/WndLayoutManager.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "document/TrackViewerLink.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "playback/PlayerToolBarWnd.h"
#include "playback/RFEditablePreviewController.h"
#include "property_panel/PropertyWnd.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "timeline_view/TimelineMessages.h"

#include <algorithm>

namespace {

// Two kinds of scaling are in use here: sX and sY go through the ByStep functions, eX through
// plain ScaleX. A size must be scaled the same way wherever it is used, or the edges computed from
// it no longer meet.
int sX(int value) {
    return CDpiScale::ScaleXByStep(value);
}
int sY(int value) {
    return CDpiScale::ScaleYByStep(value);
}
int eX(int value) {
    return CDpiScale::ScaleX(value);
}

// The scroll bar's height below the edit pane, at 96 DPI; it starts where the track viewer
// does, right of the pane's title column, so the bar and the viewer it scrolls line up.
constexpr int kScrollBarHeight = 17;
// The caption pane's height, the property pane's width and the space the library leaves.
constexpr int kCaptionHeight = 193;
// Scaled with eX both in LayoutPanes and in TogglePropertyPane, so that both put the split at the
// same place.
constexpr int kPropertyWidth = 320;
constexpr int kSpaceBesideLibrary = 420;
constexpr int kTimelineLineScroll = 20;

// The 1 set here is the answer if the callback does not run: the library then counts as shown.
// PropertyPaneShown starts from 0, so that pane counts as hidden.
bool LibraryShown() {
    int shown = 1;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                      [&](CGenericOptions& o) { shown = o.showTabpageContainer; });
    return shown != 0;
}

bool PropertyPaneShown() {
    int shown = 0;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                      [&](CGenericOptions& o) { shown = o.showPropertyWnd; });
    return shown != 0;
}

// Tests the pane's own style bit, not IsWindowVisible, so a pane counts as shown even while the
// frame around it is hidden.
bool IsShown(CWnd* pane) {
    return pane && pane->GetSafeHwnd() && (pane->GetStyle() & WS_VISIBLE);
}

// FromHandle may return a temporary object that MFC deletes at idle time, so use the result at
// once and don't store it.
CWnd* ViewWindow(const CTDocument& document) {
    CTrackViewerLink* view = document.GetView();
    return view && view->GetWindowHandle() ? CWnd::FromHandle(view->GetWindowHandle()) : nullptr;
}

} // namespace

// --- creation
// ----------------------------------------------------------------------------------------------

template <typename Pane>
Pane* CReelforgeFrame::CreatePane(Pane* pane, LPCWSTR className, UINT id) {
    // Takes over the pane: it is deleted here if its window can't be created, and the caller
    // stores the null. The window starts with an empty rectangle and gets its size from
    // LayoutPanes.
    if (pane->Create(className, this, CRect(0, 0, 0, 0), id, kPaneStyle))
        return pane;
    LogError("app", "the pane %u (%ls) cannot be created", id, className);
    delete pane;
    return nullptr;
}

CCanvasWnd* CReelforgeFrame::MakeCanvasPane() {
    return new CCanvasWnd();
}

// Null if the pane was not created or is of another class, so callers need this one test only.
CCanvasWnd* CReelforgeFrame::GetCanvasWnd() const {
    return dynamic_cast<CCanvasWnd*>(m_canvasPane);
}

// Makes only what is still null, so it can be called again and will retry a pane that failed. The
// canvas and edit panes come before the toolbar step, which needs both of them.
void CReelforgeFrame::CreatePanes() {
    if (!m_libraryPane)
        m_libraryPane = CreatePane(new CLibraryWnd(), kLibraryPaneClass, kLibraryPaneId);
    if (!m_canvasPane) {
        if (CCanvasWnd* canvas = CreatePane(MakeCanvasPane(), kCanvasPaneClass, kCanvasPaneId)) {
            canvas->SetTool(0);
            m_canvasPane = canvas;
        }
    }
    if (!m_timelinePane)
        m_timelinePane = CreatePane(new CEditWnd(), kEditPaneClass, kEditPaneId);
    // The player toolbar drives the canvas pane's preview.
    if (const CCanvasWnd* canvas = GetCanvasWnd())
        if (CPlayerToolBarWnd* toolbar =
                GetEditWnd() ? GetEditWnd()->GetPlayerToolBarWnd() : nullptr)
            if (!toolbar->GetPreviewController())
                toolbar->SetPreviewController(canvas->GetPreviewController());
    if (!m_captionPane) {
        if (CCaptionWnd* caption =
                CreatePane(new CCaptionWnd(), kCaptionPaneClass, kCaptionPaneId)) {
            // Hidden until ShowCaptionEditor or OnShowLibraryPane places it visibly.
            caption->ShowWindow(SW_HIDE);
            m_captionPane = caption;
            // Points at the editor that belongs to the caption pane, so it is valid only as long
            // as that pane is.
            m_captionEditor = &caption->GetEditor();
        }
    }
    if (!m_propertiesPane) {
        m_propertiesPane = CreatePane(new CPropertyWnd(), kPropertyPaneClass, kPropertyPaneId);
        if (m_propertiesPane)
            m_propertiesPane->ShowWindow(SW_HIDE);
    }
    CreateTimelineScrollBar();
}

void CReelforgeFrame::CreateTimelineScrollBar() {
    if (m_scrollControl.GetSafeHwnd())
        return;
    if (!m_scrollControl.Create(WS_CHILD | WS_VISIBLE | SBS_BOTTOMALIGN, CRect(0, 0, 0, 0), this,
                                kTimelineScrollBarId)) {
        LogError("app", "the timeline's scroll bar cannot be created");
        return;
    }
    // Provisional values: SetTimelineScrollX puts in the document's width as the range and the
    // bar's width as the page.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 0, 0};
    m_scrollControl.SetScrollInfo(&info, FALSE);
    m_scrollControl.SetSkin(CGlobalMemoryDCManager::GetInstance()->GetSkin());
}

// The canvas keeps ownership through its smart pointer; the raw pointer returned must not be
// deleted.
CWnd* CReelforgeFrame::GetLayerView() const {
    const CCanvasWnd* canvas = GetCanvasWnd();
    return canvas ? canvas->GetView().get() : nullptr;
}

CLibraryWnd* CReelforgeFrame::GetLibraryWnd() const {
    return dynamic_cast<CLibraryWnd*>(m_libraryPane);
}

bool CReelforgeFrame::IsLibraryCaptionEditingOpen() {
    const CLibraryWnd* library = GetLibraryWnd();
    return library && library->IsCaptionEditingOpen();
}

void CReelforgeFrame::RefreshLibraryPage(int index) {
    if (CLibraryWnd* library = GetLibraryWnd())
        library->RefreshPage(index);
}

// Turns the command id into a tab number counted from 1: the first command gives 1, the third
// gives 3.
void CReelforgeFrame::OnSelectLibraryTab(UINT id) {
    CLibraryWnd* library = GetLibraryWnd();
    if (!library || !library->SelectTab(static_cast<int>(id - (kFirstLibraryTabCommand - 1))))
        return;
    // Sent, not posted, so the request has been handled when this method returns. It is left out
    // if the tab could not be selected.
    SendMessage(WM_RF_SHOW_LIBRARY_PANE, 1, 0);
}

CCaptionWnd* CReelforgeFrame::GetCaptionWnd() const {
    return dynamic_cast<CCaptionWnd*>(m_captionPane);
}

// A null caption empties the editor: no document is looked up, held stays null, and SetCaption
// receives that null.
void CReelforgeFrame::SetEditorCaption(CTCaption* caption, int force) {
    CCaptionWnd* pane = GetCaptionWnd();
    if (!pane)
        return;
    // The editor's commands hold the caption through the document's own pointer to it.
    CTDocument* document = caption ? caption->GetDocument() : nullptr;
    std::shared_ptr<CTCaption> held = std::dynamic_pointer_cast<CTCaption>(
        document ? document->FindChildById(caption->GetID()) : nullptr);
    if (caption && !held)
        LogWarning("app", "caption %d is not in its document: the editor stays empty",
                   caption->GetID());
    pane->GetEditor().SetCaption(std::move(held), force);
}

void CReelforgeFrame::RelayoutCaptionEditor() {
    if (CCaptionWnd* pane = GetCaptionWnd(); pane && IsShown(pane))
        pane->GetEditor().RelayoutAndRedraw();
}

CEditWnd* CReelforgeFrame::GetEditWnd() const {
    return dynamic_cast<CEditWnd*>(m_timelinePane);
}

void CReelforgeFrame::RefreshEditToolbar() {
    if (const CEditWnd* edit = GetEditWnd())
        if (CEditToolbarWnd* toolbar = edit->GetEditToolbar())
            toolbar->RefreshButtonStates();
}

// --- moving the panes
// --------------------------------------------------------------------------------------

CReelforgeFrame::PaneMove CReelforgeFrame::Place(CWnd* pane, PaneRect which, bool show) const {
    // Reads the rectangle stored in m_paneRects, so update that entry before calling this.
    return PaneMove{pane, m_paneRects[which], show};
}

// Moves the panes either singly or as one batch, in which the windows change together. Each move
// also sets the visibility, so a pane that should stay as it is must be passed its present state.
void CReelforgeFrame::MovePanes(std::initializer_list<PaneMove> moves, bool oneByOne) {
    const auto flagsOf = [](const PaneMove& m) {
        return SWP_NOZORDER | SWP_NOACTIVATE | (m.show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    };
    if (oneByOne) {
        for (const PaneMove& m : moves)
            if (m.pane && m.pane->GetSafeHwnd())
                m.pane->SetWindowPos(nullptr, m.rect.left, m.rect.top, m.rect.Width(),
                                     m.rect.Height(), flagsOf(m));
        return;
    }
    // The count is only a starting size for the batch, so entries skipped below do no harm.
    HDWP batch = ::BeginDeferWindowPos(static_cast<int>(moves.size()));
    for (const PaneMove& m : moves) {
        // A missing pane would make the whole batch fail.
        if (!batch || !m.pane || !m.pane->GetSafeHwnd())
            continue;
        // The handle may change with each call and must be carried on. A null result means that
        // the batch has failed: the remaining panes are skipped and EndDeferWindowPos must not be
        // called, which the short-circuit test below ensures.
        batch = ::DeferWindowPos(batch, m.pane->GetSafeHwnd(), nullptr, m.rect.left, m.rect.top,
                                 m.rect.Width(), m.rect.Height(), flagsOf(m));
    }
    if (!batch || !::EndDeferWindowPos(batch))
        LogWarning("app", "the panes could not be moved together");
}

// The indent is added on the left and taken off the width, so the right edge stays at the
// client's. With a client from 0 to 1200 and an indent of 200, the bar runs from 200 to 1200.
CRect CReelforgeFrame::TimelineScrollBarRect(const CRect& client) const {
    const int indent = CEditWnd::TitleColumnWidth();
    const int left = client.left + indent;
    const int top = client.bottom - sY(kScrollBarHeight);
    return CRect(left, top, left + client.Width() - indent, top + sY(kScrollBarHeight));
}

// --- layout
// ------------------------------------------------------------------------------------------------

void CReelforgeFrame::LayoutPanes(UINT type, const CRect& client) {
    // No pane is laid out until all five exist. A minimized frame is skipped, since its tiny
    // client area would otherwise be stored as the user's sizes further down.
    if (!m_libraryPane || !m_canvasPane || !m_timelinePane || !m_captionPane || !m_propertiesPane ||
        type == SIZE_MINIMIZED || IsIconic())
        return;
    CWndLayoutManager* sizes = CWndLayoutManager::GetInstance();
    // SIZE_MINIMIZED has already returned, so anything but SIZE_RESTORED counts as maximized and
    // picks the sizes kept for that state.
    const int maximized = type != SIZE_RESTORED ? 1 : 0;
    const bool libraryShown = LibraryShown();
    const bool propertyShown = PropertyPaneShown();

    int editHeight = sizes->EditHeightFor(maximized);
    // The edit pane gets two thirds of the height at most: in a client 900 high, a stored 700
    // becomes 600.
    const int editLimit = 2 * (client.bottom - client.top) / 3;
    const bool editClamped = editHeight > editLimit;
    if (editClamped)
        editHeight = editLimit;
    // With a client from 0 to 900, an edit height of 300 and a bar of 17, the pane runs from 583
    // to 883 and the bar fills the rest.
    CRect& edit = m_paneRects[kEditRect];
    edit = CRect(client.left, client.bottom - client.top - editHeight - sY(kScrollBarHeight),
                 client.right, client.bottom - sY(kScrollBarHeight));

    int libraryWidth = sizes->LibraryWidthFor(maximized);
    // Keeps room beside the library: at a scale of 1, a client 1000 wide limits it to 580.
    const int libraryLimit = client.Width() - sX(kSpaceBesideLibrary);
    const bool libraryClamped = libraryLimit < libraryWidth;
    if (libraryClamped)
        libraryWidth = libraryLimit;
    // A collapsed library is not hidden but narrowed to the width of its tab titles, so its tabs
    // stay in reach.
    CRect& library = m_paneRects[kLibraryRect];
    library =
        CRect(client.left, client.top + sY(1),
              !libraryShown && client.left == 0 ? sizes->m_tabTitleWidth : libraryWidth, edit.top);

    // Worked out although the pane is placed hidden below, because ShowCaptionEditor later opens
    // it with the top and bottom stored here.
    CRect& caption = m_paneRects[kCaptionRect];
    caption.bottom = edit.top - sY(1);
    caption.top = caption.bottom - sY(kCaptionHeight);
    caption.left = library.right;
    caption.right = client.right;

    // The canvas ends where the property pane begins. At a scale of 1 and a right edge of 1600
    // that is 1280; with the property pane hidden it is 1600, and that pane's rectangle has no
    // width.
    const int paneSplit = propertyShown ? client.right - eX(kPropertyWidth) : client.right;
    m_paneRects[kCanvasRect] = CRect(library.right, client.top + sY(1), paneSplit, edit.top);
    m_paneRects[kPropertyRect] = CRect(paneSplit, client.top + sY(1), client.right, edit.top);

    // The caption pane is hidden by each layout, which is why the canvas reaches down to the edit
    // pane here.
    MovePanes({Place(m_libraryPane, kLibraryRect, true), Place(m_canvasPane, kCanvasRect, true),
               Place(m_timelinePane, kEditRect, true), Place(m_captionPane, kCaptionRect, false),
               Place(m_propertiesPane, kPropertyRect, propertyShown),
               PaneMove{&m_scrollControl, TimelineScrollBarRect(client), true}});

    // Must follow the move, as the page is the bar's new width. If the page grows from 800 to 1000
    // over a document 2000 wide, a position of 1200 is pulled back to 1000 before any snapping to
    // frames.
    if (m_scrollControl.GetSafeHwnd()) {
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
        m_scrollControl.GetScrollInfo(&info, SIF_POS);
        SetTimelineScrollX(info.nPos, 0);
    }

    const int height = edit.Height();
    // An unclamped height is kept for both window states. A clamped one is kept only for the
    // present state, so a small restored window doesn't overwrite the height wanted when
    // maximized.
    if (!editClamped)
        sizes->m_restoredEditHeight = sizes->m_maximizedEditHeight = height;
    else
        (maximized ? sizes->m_maximizedEditHeight : sizes->m_restoredEditHeight) = height;
    sizes->m_editHeight = height;

    // While the library is collapsed its width is that of the tab titles, and storing that would
    // lose the width to reopen with.
    if (libraryShown) {
        const int width = library.Width();
        // Same rule as for the height: unclamped sets both widths, clamped while maximized sets
        // only the maximized one, clamped while restored only the restored one.
        if (!libraryClamped || !maximized)
            sizes->m_restoredLibraryWidth = width;
        if (!libraryClamped || maximized)
            sizes->m_maximizedLibraryWidth = width;
        sizes->m_libraryWidth = width;
    }
}

// --- splitters and toggles
// -------------------------------------------------------------------------------------

LRESULT CReelforgeFrame::OnEditPaneSplitter(WPARAM, LPARAM lParam) {
    // The message carries a pointer to the drag offset, so it has to be sent, not posted, for the
    // point to be still there.
    const auto* offset = reinterpret_cast<const POINT*>(lParam);
    if (!m_timelinePane || !offset)
        return 0;
    CRect& edit = m_paneRects[kEditRect];
    // Only the top edge moves: a pane from 583 to 883 dragged by -50 starts at 533 and is 350
    // high. The panes above take the new top as their bottom edge.
    edit.top += offset->y;
    m_paneRects[kLibraryRect].bottom = edit.top;
    m_paneRects[kCanvasRect].bottom = edit.top;
    CRect& caption = m_paneRects[kCaptionRect];
    caption.bottom = edit.top;
    // The caption pane goes back to its standard height here and is placed hidden, so a height set
    // with its own splitter is dropped.
    caption.top = caption.bottom - sY(kCaptionHeight);
    m_paneRects[kPropertyRect].bottom = edit.top;
    MovePanes({Place(m_timelinePane, kEditRect, true), Place(m_libraryPane, kLibraryRect, true),
               Place(m_canvasPane, kCanvasRect, true),
               Place(m_propertiesPane, kPropertyRect, IsShown(m_propertiesPane)),
               Place(m_captionPane, kCaptionRect, false)},
              true);
    CWndLayoutManager* sizes = CWndLayoutManager::GetInstance();
    // A drag is a choice for both window states, so all three stored heights become equal.
    sizes->m_restoredEditHeight = sizes->m_editHeight = sizes->m_maximizedEditHeight =
        edit.Height();
    if (LibraryShown())
        sizes->m_restoredLibraryWidth = sizes->m_libraryWidth = sizes->m_maximizedLibraryWidth =
            m_paneRects[kLibraryRect].Width();
    return 1;
}

LRESULT CReelforgeFrame::OnLibrarySplitter(WPARAM, LPARAM lParam) {
    if (!m_libraryPane)
        return 0;
    // Here lParam is the horizontal offset itself, not a pointer to a point as with the other two
    // splitters.
    const int dx = static_cast<int>(lParam);
    CWndLayoutManager* sizes = CWndLayoutManager::GetInstance();
    const int width = sizes->LibraryWidthFor(0) + dx;
    sizes->m_restoredLibraryWidth = sizes->m_libraryWidth = sizes->m_maximizedLibraryWidth = width;
    CRect& library = m_paneRects[kLibraryRect];
    library.right += dx;
    // The canvas and caption panes both start at the library's right edge and have to follow it.
    m_paneRects[kCanvasRect].left = library.right;
    m_paneRects[kCaptionRect].left = library.right;
    MovePanes({Place(m_libraryPane, kLibraryRect, true), Place(m_canvasPane, kCanvasRect, true),
               Place(m_captionPane, kCaptionRect, false)});
    sizes->m_restoredEditHeight = sizes->m_editHeight = sizes->m_maximizedEditHeight =
        m_paneRects[kEditRect].Height();
    return 1;
}

LRESULT CReelforgeFrame::OnCaptionSplitter(WPARAM, LPARAM lParam) {
    const auto* offset = reinterpret_cast<const POINT*>(lParam);
    if (!m_captionPane || !offset)
        return 0;
    // Both edges move by the same amount, so the gap between the panes stays. With -30, a caption
    // top of 390 becomes 360 and a canvas bottom of 389 becomes 359. The new height is not stored
    // in the layout manager.
    m_paneRects[kCaptionRect].top += offset->y;
    m_paneRects[kCanvasRect].bottom += offset->y;
    MovePanes({Place(m_canvasPane, kCanvasRect, true), Place(m_captionPane, kCaptionRect, true)});
    // After the move, so that the editor is laid out in the pane's new size.
    RelayoutCaptionEditor();
    Invalidate(TRUE);
    // Paints at once, so the panes keep up with the drag.
    UpdateWindow();
    return 1;
}

// Returns 1 if the library was opened or collapsed, and 0 if it already was in the wanted state
// and only the canvas and caption panes were placed again.
LRESULT CReelforgeFrame::OnShowLibraryPane(WPARAM wParam, LPARAM) {
    const int show = wParam ? 1 : 0;
    const bool editing = IsLibraryCaptionEditingOpen();
    CRect& canvas = m_paneRects[kCanvasRect];
    CRect& caption = m_paneRects[kCaptionRect];
    // With caption editing open the canvas stops above the caption pane, otherwise it reaches the
    // edit pane. It copies canvas.left and canvas.right into the caption's rectangle, so set those
    // before calling it.
    const auto placeCanvas = [&] {
        if (editing) {
            canvas.bottom = caption.top - sY(1);
            caption.left = canvas.left;
            caption.right = canvas.right;
        } else {
            canvas.bottom = m_paneRects[kEditRect].top;
        }
    };
    if (show == (LibraryShown() ? 1 : 0)) {
        if (editing)
            canvas.left = m_paneRects[kLibraryRect].right;
        placeCanvas();
        MovePanes(
            {Place(m_canvasPane, kCanvasRect, true), Place(m_captionPane, kCaptionRect, editing)});
        return 0;
    }
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                      [&](CGenericOptions& o) { o.showTabpageContainer = show; });
    CRect client;
    GetClientRect(&client);
    CWndLayoutManager* sizes = CWndLayoutManager::GetInstance();
    CRect& library = m_paneRects[kLibraryRect];
    library.left = client.left;
    // Opening takes the width stored for the restored state; collapsing leaves the tab titles and
    // doesn't touch the stored widths, so the library can reopen as wide as before.
    const int width =
        !show && client.left == 0 ? sizes->m_tabTitleWidth : sizes->LibraryWidthFor(0);
    library.right = library.left + width;
    library.top = client.top + sY(1);
    library.bottom = m_paneRects[kEditRect].top;
    canvas.left = library.right;
    caption.left = library.right;
    // Called after canvas.left has its new value, which the caption pane copies while it is being
    // edited.
    placeCanvas();
    MovePanes({Place(m_libraryPane, kLibraryRect, true), Place(m_canvasPane, kCanvasRect, true),
               Place(m_timelinePane, kEditRect, true), Place(m_captionPane, kCaptionRect, editing),
               Place(m_propertiesPane, kPropertyRect, IsShown(m_propertiesPane))});
    return 1;
}

LRESULT CReelforgeFrame::OnTogglePropertyPane(WPARAM, LPARAM) {
    if (!m_propertiesPane)
        return 0;
    TogglePropertyPane();
    return 1;
}

void CReelforgeFrame::TogglePropertyPane() {
    if (!m_propertiesPane)
        return;
    CRect client;
    GetClientRect(&client);
    // Both states are read before the option is flipped and the panes move; the split and the
    // visibility below depend on the old values.
    const bool wasShown = PropertyPaneShown();
    const bool captionShown = IsShown(m_captionPane);
    const int split = wasShown ? client.right : client.right - eX(kPropertyWidth);
    m_paneRects[kCanvasRect].right = split;
    m_paneRects[kPropertyRect].left = split;
    // A hidden caption pane needs no update: it takes the canvas's right edge when
    // ShowCaptionEditor opens it.
    if (captionShown)
        m_paneRects[kCaptionRect].right = split;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [](CGenericOptions& o) {
        o.showPropertyWnd = o.showPropertyWnd ? 0 : 1;
    });
    MovePanes({Place(m_canvasPane, kCanvasRect, true),
               Place(m_captionPane, kCaptionRect, captionShown),
               Place(m_propertiesPane, kPropertyRect, !wasShown)});
    Invalidate(TRUE);
}

// --- the caption pane
// --------------------------------------------------------------------------------------

void CReelforgeFrame::RefreshCaptionPane(int force) {
    // While the preview controller's play state is 2 nothing is refreshed, not even by a forced
    // call.
    if (const CCanvasWnd* canvas = GetCanvasWnd())
        if (const auto controller = canvas->GetPreviewController();
            controller && controller->m_playState == 2)
            return;
    // An unforced call leaves a visible editor with the caption it has. It can therefore open the
    // pane but not switch or close one that is on screen; that takes a nonzero force.
    if (!force && m_captionEditor && m_captionEditor->GetSafeHwnd() &&
        m_captionEditor->IsWindowVisible())
        return;
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return;
    // Without a playhead the caption is looked up at time zero.
    const CTimeStamp time =
        document->GetPlayhead() ? document->GetPlayhead()->GetTime() : CTimeStamp(0, 0);
    // If no caption is found the null goes through as well, and ShowCaptionEditor then closes the
    // pane.
    ShowCaptionEditor(document->FindCaptionAt(time, 1), force);
    RefreshLibraryPage(2);
}

// Opens the pane if needed and loads the caption, or closes the pane when the caption is null. The
// canvas gives up the space and takes it back.
void CReelforgeFrame::ShowCaptionEditor(CTCaption* caption, int force) {
    if (!m_captionPane)
        return;
    CRect& canvas = m_paneRects[kCanvasRect];
    CRect& pane = m_paneRects[kCaptionRect];
    if (caption) {
        // The rectangles are set only on opening, so going from one caption to another keeps a
        // height dragged with the splitter.
        if (!IsShown(m_captionPane)) {
            canvas.left = m_paneRects[kLibraryRect].right;
            canvas.bottom = pane.top - sY(1);
            pane.left = canvas.left;
            pane.right = canvas.right;
            MovePanes(
                {Place(m_canvasPane, kCanvasRect, true), Place(m_captionPane, kCaptionRect, true)});
        }
        SetEditorCaption(caption, force);
    } else if (IsShown(m_captionPane)) {
        // Gives the canvas the caption pane's space by extending it down to the edit pane.
        canvas.bottom = m_paneRects[kEditRect].top;
        MovePanes(
            {Place(m_canvasPane, kCanvasRect, true), Place(m_captionPane, kCaptionRect, false)});
    }
    Invalidate(TRUE);
    UpdateWindow();
}

// --- the timeline's horizontal scrolling
// -------------------------------------------------------------------

void ClampTimelineScrollX(int& position, int maximum, int page) {
    // The upper limit comes first and zero second, so a document narrower than the page ends at 0:
    // with maximum 500 and page 800, position 100 becomes -300 and then 0.
    if (maximum < page + position)
        position = maximum - page;
    if (position < 0)
        position = 0;
    const CTimelineUnit& unit = CTimeline::GetInstance().GetCurrentUnit();
    // Where a frame is no wider than a pixel every position is a frame's.
    if (unit.GetSnapFrames() >= unit.GetSnapPixels())
        return;
    // The width of a frame in pixels. The test below also keeps a width of 0 out of the remainder.
    const int frame = unit.TimeToPixel(CTimeStamp(0, 1, 0, 30));
    if (frame <= 0 || position % frame == 0)
        return;
    // Goes to the nearer frame edge. With a frame of 12 pixels, 100 lies between 96 and 108 and
    // becomes 96, while 103 becomes 108; a tie such as 102 takes the lower edge.
    const int below = position - position % frame;
    const int lower = std::max(0, below);
    // The upper edge counts only if it doesn't pass the last scroll position. If that is 105, the
    // edge at 108 is out and position 105 goes to 96.
    const int upper = maximum - page < frame + below ? lower : frame + below;
    position = upper - position < position - lower ? upper : lower;
}

// A nonzero lParam marks a drag, which lets the range grow to the drag extent. The result is 1
// whether or not the position changed.
LRESULT CReelforgeFrame::OnSetTimelineScrollX(WPARAM wParam, LPARAM lParam) {
    if (!SetTimelineScrollX(static_cast<int>(wParam), lParam ? 1 : 0))
        return 1;
    // Told only after a real change, and posted, so the view handles it after this call has
    // returned.
    if (const CTDocument* document = GetCurrentDocument())
        if (CWnd* view = ViewWindow(*document))
            view->PostMessage(kMsgTimelineScrolled, 0, 0);
    return 1;
}

// The waveform outlines follow the clips' drawing window: a scroll within its cell leaves them
// as they are. A call at the scroll the document already has, or with a new range or page, comes
// after the clips or the view changed size, and lays them out again.
void CReelforgeFrame::ScrollDocumentTo(CTDocument& document, int position, bool relayout) {
    // Taken before SetScroll, to compare with the drawing window after it.
    const CRect window = document.GetDrawWindow();
    // Must come before SetScroll: afterwards the position would always equal the document's, and
    // each scroll would lay out the outlines again.
    relayout = relayout || position == document.GetScrollX();
    document.SetScroll(position, document.GetScrollY());
    document.RelayoutHandles();
    if (relayout || document.GetDrawWindow() != window)
        document.UpdateEnvelopeScreenPoints(1);
}

// Returns true only if the bar and the document were updated; false means no document, no bar, or
// nothing to change.
bool CReelforgeFrame::SetTimelineScrollX(int position, int drag) {
    CTDocument* document = GetCurrentDocument();
    if (!document || !m_scrollControl.GetSafeHwnd())
        return false;
    int maximum = document->GetWidth();
    // During a drag the range can reach past the document's present width, as far as the drag
    // extent.
    if (drag)
        maximum = std::max(document->GetDragExtent(), maximum);
    CRect bar;
    m_scrollControl.GetClientRect(&bar);
    // One scroll unit is one pixel, so the page is the bar's own width. TimelineScrollBarRect
    // lines the bar up with the viewer, which makes it the visible width too.
    const int page = bar.Width();
    ClampTimelineScrollX(position, maximum, page);
    SCROLLINFO current{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    m_scrollControl.GetScrollInfo(&current, SIF_ALL);
    // Compares after clamping, so a request beyond the end while already at the end counts as no
    // change and costs no layout.
    if (current.nMin == 0 && current.nMax == maximum && static_cast<int>(current.nPage) == page &&
        current.nPos == position)
        return false;
    SCROLLINFO info{sizeof(SCROLLINFO),
                    SIF_RANGE | SIF_PAGE | SIF_POS,
                    0,
                    maximum,
                    static_cast<UINT>(page),
                    position,
                    0};
    m_scrollControl.SetScrollInfo(&info, TRUE);
    // The comparison uses the bar's values from before the update, which is why they were read
    // into a separate structure.
    ScrollDocumentTo(*document, position,
                     /*relayout=*/current.nMax != maximum ||
                         static_cast<int>(current.nPage) != page);
    return true;
}

// For an attached window FromHandle returns the permanent object, which is what lets OnHScroll
// compare the pointer with m_scrollControl. A scroll message without a control has a null handle
// here and ends in Default.
LRESULT CReelforgeFrame::OnHScrollMessage(WPARAM wParam, LPARAM lParam) {
    CWnd* bar = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
    OnHScroll(LOWORD(wParam), HIWORD(wParam), dynamic_cast<CScrollBar*>(bar));
    return 0;
}

void CReelforgeFrame::OnHScroll(UINT code, UINT, CScrollBar* bar) {
    CTDocument* document = GetCurrentDocument();
    if (!document || !bar || bar != static_cast<CScrollBar*>(&m_scrollControl)) {
        Default();
        return;
    }
    // SIF_ALL includes the tracking position that the thumb cases need.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    m_scrollControl.GetScrollInfo(&info, SIF_ALL);
    const int page = static_cast<int>(info.nPage);
    int position = info.nPos;
    switch (code) {
    case SB_LINELEFT:
        position -= CDpiScale::ScaleY(kTimelineLineScroll);
        break;
    case SB_LINERIGHT:
        position += CDpiScale::ScaleY(kTimelineLineScroll);
        break;
    case SB_PAGELEFT:
        position -= page;
        break;
    case SB_PAGERIGHT:
        position += page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The bar's own tracking position: the message's 16 bits would wrap on long timelines.
        position = info.nTrackPos;
        break;
    case SB_LEFT:
        position = 0;
        break;
    case SB_RIGHT:
        // The last position that still shows a full page: with a range of 3000 and a page of 800
        // that is 2200.
        position = info.nMax - page;
        break;
    // Other codes, such as the end of a scroll, keep the present position but still go through the
    // steps below.
    default:
        break;
    }
    ClampTimelineScrollX(position, info.nMax, page);
    CTrackViewerLink* view = document->GetView();
    // Without a view the width equals the present range, so the range is left alone.
    const int width = view ? document->GetScrollWidth(view->GetViewRect()) : info.nMax;
    if (width < info.nMax) {
        // The range shrinks to the needed width, but not below what is on screen. With a range of
        // 3000, width 1800, page 800 and position 1500 it becomes 2300; once the user is back at
        // 900 it can become 1800.
        const int maximum = std::max(width, position + page);
        document->SetWidth(maximum);
        // The mask leaves out the page, so the bar keeps its own and the 0 in that field is
        // ignored.
        SCROLLINFO set{sizeof(SCROLLINFO), SIF_RANGE | SIF_POS, 0, maximum, 0, position, 0};
        m_scrollControl.SetScrollInfo(&set, TRUE);
    } else {
        SCROLLINFO set{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
        m_scrollControl.SetScrollInfo(&set, TRUE);
    }
    // A smaller range asks for a full layout of the outlines even if the drawing window stays the
    // same.
    ScrollDocumentTo(*document, position, /*relayout=*/width < info.nMax);
    if (CWnd* viewWindow = ViewWindow(*document))
        viewWindow->PostMessage(kMsgTimelineScrolled, 0, 0);
    Default();
}
