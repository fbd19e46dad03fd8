/*
 * Hosts the five child windows of the timeline area: two toolbars, the track viewer, the strip
 * beside its ruler and the title column. It makes them on creation and places them at each size
 * change from a few fixed band sizes. Undo, redo and wheel messages from the children pass through
 * here to the history or to the window that scrolls. The drop tests share one conversion from a
 * screen point to the element under it, and IsDropTarget picks the test by kind. Dragging the top
 * edge only reports an offset to the parent.
 */
#include "app/EditWnd.h"

#include "app/EditToolbarWnd.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "editing/CommandHistory.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/MemoryCanvas.h"
#include "platform/mfc/ScrollBar.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "playback/PlayerToolBarWnd.h"
#include "timeline_view/TimelineMessages.h"
#include "timeline_view/TrackTitleWnd.h"
#include "timeline_view/TrackViewer.h"
#include "timeline_view/TrackViewerAccessory.h"

namespace {

int SX(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int SY(int n) {
    return CDpiScale::ScaleYByStep(n);
}

// Narrower clips cannot show the drop zones of a transition, a filter or a clip speed.
bool WideEnough(const CTElement& element) {
    // Strictly wider: at scale 1 a clip 3 wide is refused and one 4 wide passes.
    return element.GetWidth() > SX(3);
}

// Skips a child that was not made, so the layout need not know which creations failed. Placing
// also shows the child and puts it on top of its siblings.
void PlaceChild(CWnd* child, int x, int y, int width, int height) {
    if (!child || !child->GetSafeHwnd())
        return;
    ::SetWindowPos(child->GetSafeHwnd(), HWND_TOP, x, y, width, height, SWP_SHOWWINDOW);
}

} // namespace

BEGIN_MESSAGE_MAP(CEditWnd, CCustomWnd)
ON_MESSAGE(kMsgEditPaneUndo, OnUndo)
ON_MESSAGE(kMsgEditPaneRedo, OnRedo)
ON_MESSAGE(kMsgEditPaneViewerWheel, OnViewerWheel)
END_MESSAGE_MAP()

CEditWnd::CEditWnd() = default;

// The explicit resets fix the order; left to themselves, the members would go in the reverse order
// of their declaration.
CEditWnd::~CEditWnd() {
    // The children go in creation order, before the pane's own window.
    m_playerToolbar.reset();
    m_editToolbar.reset();
    m_trackViewer.reset();
    m_viewerAccessory.reset();
    m_trackTitles.reset();
}

// WS_CLIPCHILDREN keeps the pane's own painting, which fills its whole client area, off the
// children.
BOOL CEditWnd::Create(CWnd* parent, const RECT& rect, UINT id) {
    return CCustomWnd::Create(kEditWndClass, parent, rect, id,
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

CWnd* CEditWnd::GetPlayerToolbar() const {
    return m_playerToolbar.get();
}

int CEditWnd::PlayerBandBottom() {
    return SY(50);
}
// The edit toolbar's band follows the player's: 50 + 38 = 88 at scale 1. The viewer and the
// accessory strip start there.
int CEditWnd::ToolbarBandBottom() {
    return SY(50) + CEditToolbarWnd::Height();
}
int CEditWnd::TitleColumnWidth() {
    return SX(105);
}
int CEditWnd::AccessoryHeight() {
    return SY(46);
}
int CEditWnd::MinimumHeight() {
    return SX(263);
}

// The splitter fields are set before the base class handles creation, so it finds them in place.
// The pane is resized by its top edge.
int CEditWnd::OnCreate(LPCREATESTRUCT cs) {
    m_splitterEnabled = 1;
    m_splitterSide = kSideTop;
    CreateChildren();
    return CCustomWnd::OnCreate(cs);
}

// Each child starts with an empty rectangle and gets its place at the next size message. A child
// that fails is logged and its member stays null, which the other methods test for, and a repeated
// call tries only the missing ones.
void CEditWnd::CreateChildren() {
    const CRect none(0, 0, 0, 0);
    if (!m_playerToolbar) {
        auto toolbar = std::make_unique<CPlayerToolBarWnd>();
        // The member is filled only after the window exists, so code that runs during the child's
        // creation does not yet find it through the pane.
        if (toolbar->Create(this, none, kPlayerToolbarId))
            m_playerToolbar = std::move(toolbar);
        else
            LogError("app", "timeline pane: the player toolbar could not be made");
    }
    if (!m_editToolbar) {
        auto toolbar = std::make_unique<CEditToolbarWnd>();
        if (toolbar->Create(this, none, kEditToolbarId))
            m_editToolbar = std::move(toolbar);
        else
            LogError("app", "timeline pane: the edit toolbar could not be made");
    }
    if (!m_trackViewer) {
        auto viewer = std::make_unique<CTrackViewer>();
        if (viewer->Create(this, none, kTrackViewerId))
            m_trackViewer = std::move(viewer);
        else
            LogError("app", "timeline pane: the track viewer could not be made");
    }
    if (!m_viewerAccessory) {
        auto accessory = std::make_unique<CTrackViewerAccessory>();
        if (accessory->Create(this, none, kTrackViewerAccessoryId))
            m_viewerAccessory = std::move(accessory);
        else
            LogError("app", "timeline pane: the accessory strip could not be made");
    }
    if (!m_trackTitles) {
        auto titles = std::make_unique<CTrackTitleWnd>();
        if (titles->Create(this, none, kTrackTitleId))
            m_trackTitles = std::move(titles);
        else
            LogError("app", "timeline pane: the track title column could not be made");
    }
}

void CEditWnd::LayoutChildren(const CRect& client) {
    // For a client area of 1000 by 600 at scale 1, top is 88, column 105 and strip 46. The viewer
    // gets 895 by 512 at (105, 88), the titles 105 by 466 at (0, 134), and the accessory 105 by 46
    // at (0, 88).
    const int left = client.left;
    const int width = client.Width();
    const int height = client.Height();
    const int top = ToolbarBandBottom();
    const int column = TitleColumnWidth();
    const int strip = AccessoryHeight();
    // The accessory stands beside the viewer's ruler band, the titles below it beside the rows.
    PlaceChild(m_trackViewer.get(), left + column, top, width - column, height - top);
    PlaceChild(m_trackTitles.get(), left, top + strip, column, height - top - strip);
    // Starts 4 below the pane's top edge, which leaves the line drawn by OnPaint uncovered.
    PlaceChild(m_playerToolbar.get(), left, SX(4), width, PlayerBandBottom() - SX(4));
    PlaceChild(m_editToolbar.get(), left, PlayerBandBottom(), width, CEditToolbarWnd::Height());
    PlaceChild(m_viewerAccessory.get(), left, top, column, strip);
    // The headers follow the rows the viewer has just laid out.
    for (CWnd* child :
         {static_cast<CWnd*>(m_trackTitles.get()), static_cast<CWnd*>(m_viewerAccessory.get())})
        if (child && child->GetSafeHwnd()) {
            child->Invalidate(TRUE);
            // Paints at once, so the headers do not lag behind the viewer's rows while the pane is
            // being resized.
            child->UpdateWindow();
        }
}

// The pane repaints last, after the children have moved, so the areas they left are filled too.
void CEditWnd::OnSize(UINT type, int cx, int cy) {
    CCustomWnd::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    LayoutChildren(client);
    Invalidate(TRUE);
    UpdateWindow();
}

void CEditWnd::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;
    CMemoryCanvas buffer(paint, client.Width(), client.Height());
    CDC& dc = buffer.DC();
    dc.FillSolidRect(client, CUITheme::GetColor025());
    dc.FillSolidRect(0, 0, client.Width(), SX(1), CUITheme::GetColor027());
    paint.BitBlt(0, 0, client.Width(), client.Height(), &dc, 0, 0, SRCCOPY);
}

// An empty rectangle stands for the whole column. The repaint is finished when this returns.
void CEditWnd::RepaintTrackTitles(const CRect& rect) {
    if (!m_trackTitles || !m_trackTitles->GetSafeHwnd())
        return;
    if (rect.IsRectEmpty())
        m_trackTitles->Invalidate(TRUE);
    else
        m_trackTitles->InvalidateRect(&rect, TRUE);
    m_trackTitles->UpdateWindow();
}

// --- undo, redo and the wheel ----------------------------------------------------------------

LRESULT CEditWnd::OnUndo(WPARAM, LPARAM) {
    CCommandHistory::Instance().Undo();
    return 1;
}

LRESULT CEditWnd::OnRedo(WPARAM, LPARAM) {
    CCommandHistory::Instance().Redo();
    return 1;
}

LRESULT CEditWnd::OnViewerWheel(WPARAM code, LPARAM keyState) {
    // Only the scroll code is passed on; the position half is 0.
    const WPARAM scroll = MAKEWPARAM(LOWORD(code), 0);
    const auto keys = static_cast<unsigned long>(keyState);
    // Shift scrolls sideways through the frame and Ctrl zooms. The two tests are independent, so
    // both keys together do both. MK_SHIFT is 4 and MK_CONTROL is 8, so either one also fails the
    // last test, and the rows stay where they are.
    if (keys & MK_SHIFT) {
        if (CWnd* frame = AfxGetMainWnd(); frame && frame->GetSafeHwnd()) {
            CWnd* bar = frame->GetDlgItem(kFrameTimelineScrollBarId);
            frame->SendMessage(WM_HSCROLL, scroll,
                               reinterpret_cast<LPARAM>(bar ? bar->GetSafeHwnd() : nullptr));
        }
    }
    if (keys & MK_CONTROL) {
        if (m_editToolbar && m_editToolbar->GetSafeHwnd()) {
            // The toolbar's OnHScroll zooms only when the message names a slider, so the handle
            // must go along.
            CWnd& slider = m_editToolbar->GetZoomSlider();
            m_editToolbar->SendMessage(WM_HSCROLL, scroll,
                                       reinterpret_cast<LPARAM>(slider.GetSafeHwnd()));
        }
    }
    // No key, or only the left or the right button: the middle button or several buttons held
    // make the wheel do nothing.
    if (keys <= 2 && m_trackViewer && m_trackViewer->GetSafeHwnd())
        m_trackViewer->SendMessage(
            WM_VSCROLL, scroll,
            reinterpret_cast<LPARAM>(m_trackViewer->GetScrollBar().GetSafeHwnd()));
    return 1;
}

// --- the splitter ----------------------------------------------------------------------------

void CEditWnd::BeginSplitterDrag() {
    // The base class begins the drag first; after that only the upper and lower limits are set
    // here.
    CCustomWnd::BeginSplitterDrag();
    CRect client;
    GetClientRect(&client);
    CRect parentClient(0, 0, 0, 0);
    if (CWnd* parent = GetParent())
        parent->GetClientRect(&parentClient);
    // The limits are in screen coordinates, so the strip is converted before use.
    CRect band = m_splitterRect;
    ClientToScreen(&band);
    // With the strip at 500 to 504 on the screen, h 400, p 900 and a minimum of 263, the limits
    // are 500 + 400 - 600 = 300 and 504 + 400 - 263 = 641. The pane's bottom is at 900, so its
    // height can run from 263, with the strip at 637 to 641, up to 600.
    const int h = client.Height();
    const int p = parentClient.Height();
    // The bottom stays: the band's top at most two thirds of the parent up, at least the
    // minimum height down.
    m_trackLimits.top = band.top + h - (2 * p) / 3;
    m_trackLimits.bottom = band.bottom + h - MinimumHeight();
}

void CEditWnd::EndSplitterDrag(UINT flags, CPoint point) {
    // Read before the base class ends the drag, so that it is still this drag's offset.
    POINT offset = TrackOffset();
    CCustomWnd::EndSplitterDrag(flags, point);
    // Must be sent and not posted, because the message carries the address of a local variable.
    // The pane does not resize itself here; it only hands the parent the distance.
    if (CWnd* parent = GetParent())
        parent->SendMessage(kMsgEditPaneSplitter, 0, reinterpret_cast<LPARAM>(&offset));
}

// --- drop tests ------------------------------------------------------------------------------

CTElement* CEditWnd::ElementAtScreenPoint(POINT screen) const {
    if (!m_trackViewer || !m_trackViewer->GetSafeHwnd())
        return nullptr;
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return nullptr;
    CRect view = m_trackViewer->GetViewRect();
    m_trackViewer->ClientToScreen(&view);
    // Tested before the scroll is added, so a point outside the visible view cannot hit an element
    // that is merely scrolled out of sight.
    if (!view.PtInRect(screen))
        return nullptr;
    POINT point = screen;
    m_trackViewer->ScreenToClient(&point);
    // From the viewer's client area to timeline content. With a scroll of (1000, 40) and a ruler
    // 46 high, the client point (200, 150) becomes (1200, 144).
    point.x += document->GetScrollX();
    point.y += document->GetScrollY() - CTrackViewer::RulerHeight();
    return document->ElementFromPoint(point);
}

// The column is brought to screen coordinates, not the point to the column. PtInRect leaves out
// the right and bottom edges.
bool CEditWnd::IsOverTitleColumn(POINT screen) const {
    if (!m_trackTitles || !m_trackTitles->GetSafeHwnd())
        return false;
    CRect column;
    m_trackTitles->GetClientRect(&column);
    m_trackTitles->ClientToScreen(&column);
    return column.PtInRect(screen) != 0;
}

BOOL CEditWnd::IsTransitionDropTarget(POINT screen) const {
    // The element is null outside the view, over empty track space or without a document, so it is
    // tested before anything is asked of it.
    const CTElement* element = ElementAtScreenPoint(screen);
    return element && element->CanAddTransition() && WideEnough(*element);
}

BOOL CEditWnd::IsFilterDropTarget(POINT screen, int filterType) const {
    const CTElement* element = ElementAtScreenPoint(screen);
    return element && element->CanAddProperty(filterType) && WideEnough(*element);
}

// No width test here, nor for animations and behaviors: a narrow clip takes these as well.
BOOL CEditWnd::IsAudioEffectDropTarget(POINT screen) const {
    const CTElement* element = ElementAtScreenPoint(screen);
    return element && element->CanAddAudioEffect();
}

BOOL CEditWnd::IsClipSpeedDropTarget(POINT screen) const {
    const CTElement* element = ElementAtScreenPoint(screen);
    return element && element->CanAddClipSpeed() && WideEnough(*element);
}

BOOL CEditWnd::IsAnimationDropTarget(POINT screen) const {
    const CTElement* element = ElementAtScreenPoint(screen);
    return element && element->CanAddAnimation();
}

BOOL CEditWnd::IsBehaviorDropTarget(POINT screen, int behaviorId) const {
    const CTElement* element = ElementAtScreenPoint(screen);
    return element && element->CanAddBehavior(behaviorId);
}

BOOL CEditWnd::IsMediaDropTarget(POINT screen) const {
    const CTElement* element = ElementAtScreenPoint(screen);
    if (element && element->IsEditable())
        return TRUE;
    // The title column lies beside the view, where no element is ever found, yet it accepts media.
    // Empty track space and elements that are not editable give FALSE.
    return IsOverTitleColumn(screen) ? TRUE : FALSE;
}

// itemId matters only for filters and behaviors; the other kinds ignore it.
BOOL CEditWnd::IsDropTarget(int kind, POINT screen, int itemId) const {
    switch (kind) {
    case kDropTransition:
        return IsTransitionDropTarget(screen);
    case kDropFilter:
        return IsFilterDropTarget(screen, itemId);
    case kDropAudioEffect:
        return IsAudioEffectDropTarget(screen);
    case kDropClipSpeed:
        return IsClipSpeedDropTarget(screen);
    case kDropAnimation:
        return IsAnimationDropTarget(screen);
    case kDropBehavior:
        return IsBehaviorDropTarget(screen, itemId);
    default:
        // The kinds with a test of their own are taken by the cases above, so what remains from 1
        // to 10 counts as media and other values are refused.
        return kind >= 1 && kind <= 10 ? IsMediaDropTarget(screen) : FALSE;
    }
}
