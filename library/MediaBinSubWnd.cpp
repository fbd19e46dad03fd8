/*
 * Turns window messages into the behaviour of the media bin's two views. The current document's
 * manager holds the items, their selection and their layout; the view adds the scroll position,
 * the state of a mouse gesture and the drop target. Layout needs an order: UpdateScrollBar
 * measures the content and settles the bar and the position, then LayoutItems places the items in
 * the area that is left. A press starts either a rubber band or a possible item drag, which the
 * moves carry on and the release ends. Points go to the manager in content coordinates, and
 * drawing takes the scroll position off again.
 */
#include "library/MediaBinSubWnd.h"

#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/OwnerDraw.h"
#include "controls/SimpleWindowClass.h"
#include "controls/ThemedPopupMenu.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/DroppedMediaFiles.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "editing/AppShellServices.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/ScrollBar.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "settings/DragDropWnd.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr wchar_t kViewClass[] = L"RFMediaBinView";
// A press becomes a drag once the mouse moved this far from it.
constexpr int kDragDistance = 3;

CString Text(const wchar_t* section, const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(section, id, english);
}

// Placing the scroll control, measuring the thumbnails and narrowing the item area all use this
// width. They must agree, or items would run under the bar or leave a gap beside it.
int ScrollBarWidth() {
    return CDpiScale::ScaleXByStep(17);
}

// A drag may start from a loaded item, or from one the worker will probe: not from a file that
// is missing, unreadable or unsupported, nor from a deferred GIF.
bool IsDraggable(const CMediaInfo& item) {
    // Read once so that both tests judge the same value: with two reads, an item going from
    // Probing to Loaded in between would match neither.
    const int state = item.GetLoadState();
    if (state == MediaLoadState::Loaded)
        return true;
    return (state == MediaLoadState::NotProbed || state == MediaLoadState::Probing) &&
           !item.IsDecodeSkipped();
}

} // namespace

CMediaBinSubWnd::CMediaBinSubWnd(int viewMode) : m_viewMode(viewMode) {}

CMediaBinSubWnd::~CMediaBinSubWnd() = default;

BOOL CMediaBinSubWnd::Create(CWnd* parent, UINT id) {
    // The class must be registered before a window of it can be made. The window starts empty and
    // without WS_VISIBLE, so the owner has to size and show it; WS_CLIPCHILDREN keeps the view's
    // painting off the scroll control and the import button.
    if (!RegisterSimpleWindowClass(kViewClass))
        return FALSE;
    return CWnd::Create(kViewClass, L"", WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), parent, id);
}

// Looked up on each call and not kept, so a change of the current document leaves no stale pointer
// in the view. The result can be null, and callers test it.
CMediaInfoManager* CMediaBinSubWnd::Bin() {
    CTDocument* document = GetCurrentDocument();
    return document ? document->GetMediaInfoManager() : nullptr;
}

// No document counts as no items, so the empty state shows in both cases.
bool CMediaBinSubWnd::HasItems() {
    const CMediaInfoManager* bin = Bin();
    return bin && bin->GetCount() > 0;
}

// --- creation, size and layout ----------------------------------------------------------------

int CMediaBinSubWnd::OnCreate(LPCREATESTRUCT cs) {
    // A missing table, drop target or scroll control is logged and creation goes on, which is why
    // later code tests m_accelerators and the control's handle before using them.
    m_accelerators =
        LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(kMediaBinAccelerators));
    if (!m_accelerators)
        LogError("library", "media bin: the accelerator table %u is missing",
                 kMediaBinAccelerators);
    m_dropTarget.m_pfnDragEnter = &CMediaBinSubWnd::OnDragEnterCallback;
    m_dropTarget.m_pfnDragOver = &CMediaBinSubWnd::OnDragOverCallback;
    m_dropTarget.m_pfnDrop = &CMediaBinSubWnd::OnDropCallback;
    if (!m_dropTarget.Register(this))
        LogError("library", "media bin: the view's drop target could not be registered");
    if (!m_scrollControl.Create(WS_CHILD | WS_VISIBLE | SBS_VERT | SBS_RIGHTALIGN, CRect(), this,
                                kMediaBinScrollId))
        LogError("library", "media bin: the scroll control could not be made");
    // A starting state only, at position 0; UpdateScrollBar writes the real range and page once
    // the client size is known.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 100, 0, 0};
    m_scrollControl.SetScrollInfo(&info, FALSE);
    m_scrollControl.SetSkin(CGlobalMemoryDCManager::GetInstance()->GetSkin());
    // Called here and not in the constructor: a virtual call from the base constructor would not
    // reach the thumbnail view's override, and there would be no window yet to be the button's
    // parent.
    CreateEmptyState();
    return CWnd::OnCreate(cs);
}

void CMediaBinSubWnd::OnDestroy() {
    // The drop target is revoked while the window handle still exists, since OLE's registration is
    // tied to that handle.
    m_dropTarget.Revoke();
    m_previews.CloseAll();
    CWnd::OnDestroy();
}

void CMediaBinSubWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (m_scrollControl.GetSafeHwnd())
        m_scrollControl.MoveWindow(cx - ScrollBarWidth(), 0, ScrollBarWidth(), cy, TRUE);
    const CRect client(0, 0, cx, cy);
    if (!HasItems())
        LayoutEmptyState(client);
    UpdateScrollBar(client);
    LayoutItems(client);
    UpdateWindow();
}

// Besides what OnSize does for the layout, this also hides the empty state, so it is the call to
// make when the bin goes from empty to filled.
void CMediaBinSubWnd::RelayoutView() {
    CRect client;
    GetClientRect(&client);
    if (HasItems())
        HideEmptyState();
    else
        LayoutEmptyState(client);
    UpdateScrollBar(client);
    LayoutItems(client);
}

void CMediaBinSubWnd::LayoutItems(const CRect& client) {
    CMediaInfoManager* bin = Bin();
    if (!bin)
        return;
    // A project the list reads later is laid out for this client.
    if (m_viewMode == 0)
        bin->SetBinClientRect(client);
    // The bar's width comes off only while the bar shows: a client 500 wide with a bar of 17
    // leaves 483 for the items.
    CRect area = client;
    if (m_scrollBarShown)
        area.right -= ScrollBarWidth();
    // A client no wider than the bar, such as the zero-sized one at creation, is skipped, and the
    // items keep the rectangles they had.
    if (area.Width() <= 0)
        return;
    bin->SetTypeIconSize(StripImage::Of(CUITheme::GetThumbnailVideoImage()).size);
    bin->LayoutItems(m_viewMode, area, m_scrollPosition);
}

void CMediaBinSubWnd::UpdateScrollBar(const CRect& client) {
    CMediaInfoManager* bin = Bin();
    // The thumbnails are measured at the width beside the bar whether or not it shows. The bar
    // depends on the height and the height on the width, so measuring at the full width while the
    // bar is hidden could make it flip on and off. The list passes 0.
    const int width = m_viewMode == 0 ? client.Width() - ScrollBarWidth() : 0;
    m_contentHeight = bin ? bin->ComputeContentHeight(m_viewMode, width) : 0;
    const bool shown = client.Height() < m_contentHeight;
    if (m_scrollControl.GetSafeHwnd()) {
        m_scrollControl.EnableWindow(shown);
        m_scrollControl.ShowWindow(shown ? SW_SHOW : SW_HIDE);
    }
    m_scrollBarShown = shown ? 1 : 0;
    // Shown means the content is taller than the client, so the upper bound is positive and the
    // clamp valid. With content of 900 and a client of 400 the position may run from 0 to 500; a
    // position of 650 left over from longer content becomes 500.
    if (shown)
        m_scrollPosition = std::clamp(m_scrollPosition, 0, m_contentHeight - client.Height());
    else
        m_scrollPosition = 0;
    if (!m_scrollControl.GetSafeHwnd())
        return;
    // Without a bar the range equals the page, which leaves nothing to scroll.
    m_scrollControl.SetRangeIfChanged(shown ? m_contentHeight : client.Height(), client.Height(),
                                      m_scrollPosition);
}

void CMediaBinSubWnd::ScrollTo(int position) {
    CRect client;
    GetClientRect(&client);
    // The content height is the one UpdateScrollBar last measured. If the client has grown past it
    // since, the difference is negative, and the max below keeps the clamp's bounds in order.
    const int last = m_scrollBarShown ? m_contentHeight - client.Height() : 0;
    m_scrollPosition = std::clamp(position, 0, std::max(0, last));
    if (m_scrollControl.GetSafeHwnd()) {
        // SIF_POS alone leaves the range and page as UpdateScrollBar set them.
        SCROLLINFO moved{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, m_scrollPosition, 0};
        m_scrollControl.SetScrollInfo(&moved, TRUE);
    }
    LayoutItems(client);
    Invalidate(TRUE);
}

// --- painting ---------------------------------------------------------------------------------

BOOL CMediaBinSubWnd::OnEraseBkgnd(CDC*) {
    // Reports the background as erased without drawing: OnPaint fills the whole area itself in a
    // memory DC, and a separate erase would flicker.
    return TRUE;
}

void CMediaBinSubWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CRect update(target.m_ps.rcPaint);
    // An empty paint rectangle would meet no item, so the whole client stands in for it.
    if (update.IsRectEmpty())
        update = client;
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    dc.FillSolidRect(paint.Rect(), CUITheme::GetColor040());
    if (HasItems()) {
        DrawItems(dc, update);
    } else {
        // The base versions of both calls draw nothing, so an empty list view shows just the
        // background.
        DrawEmptyImage(dc);
        DrawEmptyText(dc);
    }
    paint.Flush();
}

void CMediaBinSubWnd::DrawItems(CDC& dc, const CRect& update) {
    CMediaInfoManager* bin = Bin();
    if (!bin)
        return;
    bin->DrawVisibleItems(m_viewMode, dc, update, m_scrollPosition);
    // A press on empty ground makes the band active before the mouse has moved; until then its
    // rectangle is empty and nothing is drawn.
    if (!m_bandActive || m_bandRect.IsRectEmpty())
        return;
    // The band is kept in content coordinates so that it stays with the items while the view
    // scrolls. A top of 350 at scroll position 300 is drawn at 50.
    CRect band = m_bandRect;
    band.OffsetRect(0, -m_scrollPosition);
    const COLORREF blue = CUITheme::GetColor072();
    // The band's fill is one blue pixel stretched over it at a constant alpha.
    CDC pixel;
    pixel.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 1, 1);
    CBitmap* old = pixel.SelectObject(&bitmap);
    pixel.FillSolidRect(0, 0, 1, 1, blue);
    // The constant alpha is 60 of 255, so the band covers the items with about 24 percent blue and
    // they stay readable.
    dc.AlphaBlend(band.left, band.top, band.Width(), band.Height(), &pixel, 0, 0, 1, 1,
                  m_bandBlend);
    // The old bitmap goes back before the destructors run, because GDI does not delete a bitmap
    // that is still selected into a DC.
    pixel.SelectObject(old);
    dc.FillSolidRect(band.left, band.top, band.Width(), 1, blue);
    dc.FillSolidRect(band.left, band.top, 1, band.Height(), blue);
    dc.FillSolidRect(band.left, band.bottom - 1, band.Width(), 1, blue);
    dc.FillSolidRect(band.right, band.top, 1, band.Height(), blue);
}

// --- scrolling --------------------------------------------------------------------------------

void CMediaBinSubWnd::OnVScroll(UINT code, int thumbPosition) {
    if (code != SB_ENDSCROLL)
        ScrollTo(m_scrollControl.PositionFor(code, thumbPosition, CDpiScale::ScaleY(20)));
    // Runs for each code, SB_ENDSCROLL included, so key presses go to the view again after the bar
    // was used.
    SetFocus();
}

BOOL CMediaBinSubWnd::OnMouseWheel(UINT flags, short delta, CPoint screenPoint) {
    if (!m_scrollControl.SendWheelLines(*this, delta))
        return FALSE;
    return CWnd::OnMouseWheel(flags, delta, screenPoint);
}

// --- the mouse --------------------------------------------------------------------------------

void CMediaBinSubWnd::HideTip() {
    if (CTipWindow* tip = GetMainFrameTipWindow())
        HideTipWindowText(tip);
}

void CMediaBinSubWnd::OnLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    // With the capture, moves and the release still arrive when the cursor is outside the view;
    // TrackBand needs those points to scroll. OnLButtonUp or StartItemDrag lets it go.
    SetCapture();
    HideTip();
    // Kept in content coordinates, so the band's fixed corner stays on the same spot of the
    // content while TrackBand scrolls.
    m_pressPoint = ToContent(point);
    // Everything is cleared first, so nothing of an earlier gesture whose release never arrived is
    // carried into this one.
    m_ctrlHeld = m_shiftHeld = m_bandActive = m_dragCandidate = m_dragStarted = 0;
    m_buttonDown = 1;
    m_bandRect.SetRectEmpty();
    m_ctrlHeld = (flags & MK_CONTROL) ? 1 : 0;
    m_shiftHeld = (flags & MK_SHIFT) ? 1 : 0;
    CMediaInfoManager* bin = Bin();
    if (!bin)
        return;
    // The test for both keys has to come first, or the Ctrl branch would take a press with Ctrl
    // and Shift.
    if (m_ctrlHeld && m_shiftHeld)
        bin->AddRangeSelect(m_pressPoint, m_viewMode);
    else if (m_ctrlHeld)
        bin->ToggleSelect(m_pressPoint, m_viewMode);
    else if (m_shiftHeld)
        bin->RangeSelect(m_pressPoint, m_viewMode);
    else
        bin->ClickSelect(m_pressPoint, m_viewMode);
    // Read after the selection call, so it reflects this press. Without an anchor item the press
    // starts a band; with one it can only become a drag, so the two gestures exclude each other.
    const CMediaInfo* anchor = bin->GetAt(bin->GetAnchor());
    if (!anchor)
        m_bandActive = 1;
    else
        m_dragCandidate = IsDraggable(*anchor) ? 1 : 0;
    Invalidate(FALSE);
}

void CMediaBinSubWnd::OnMouseMove(UINT flags, CPoint point) {
    if (!m_buttonDown || !(flags & MK_LBUTTON)) {
        // A tracking request ends once WM_MOUSELEAVE has been delivered. The flag keeps it to one
        // request per visit, and OnMouseLeave clears it for the next.
        if (!m_leaveTracking) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), 0};
            ::TrackMouseEvent(&track);
            m_leaveTracking = 1;
        }
        return;
    }
    if (m_bandActive)
        TrackBand(point);
    const CPoint at = ToContent(point);
    // The distance must be exceeded on one axis: from a press at x 100, a move to 103 is still a
    // click and 104 starts the drag.
    if (m_dragCandidate && (std::abs(at.x - m_pressPoint.x) > kDragDistance ||
                            std::abs(at.y - m_pressPoint.y) > kDragDistance)) {
        // Cleared before the drag starts, so a move handled while it runs cannot start a second
        // one.
        m_dragCandidate = 0;
        StartItemDrag();
    }
}

void CMediaBinSubWnd::TrackBand(CPoint point) {
    CRect client;
    GetClientRect(&client);
    // The scroll step is the cursor's distance outside the client, 15 pixels above the top giving
    // 15 up. It is taken once per mouse move, as no timer runs here.
    if (point.y < client.top) {
        ScrollTo(m_scrollPosition - (client.top - point.y));
        UpdateScrollBar(client);
    } else if (point.y > client.bottom) {
        ScrollTo(m_scrollPosition + (point.y - client.bottom));
        UpdateScrollBar(client);
    }
    // The cursor is held to the client's edge and the position is added after scrolling. With a
    // client height of 400, position 100 and the cursor at 430, the view scrolls to 130 and the
    // band ends at 400 + 130 = 530.
    const int y = std::clamp(static_cast<int>(point.y), static_cast<int>(client.top),
                             static_cast<int>(client.bottom)) +
                  m_scrollPosition;
    // Minimum and maximum keep the rectangle in order when the band is drawn upwards or to the
    // left of the press.
    m_bandRect = CRect(std::min<int>(m_pressPoint.x, point.x), std::min<int>(m_pressPoint.y, y),
                       std::max<int>(m_pressPoint.x, point.x), std::max<int>(m_pressPoint.y, y));
    if (CMediaInfoManager* bin = Bin())
        bin->SelectInRect(m_viewMode, m_bandRect);
    Invalidate(FALSE);
}

void CMediaBinSubWnd::StartItemDrag() {
    CMediaInfoManager* bin = Bin();
    CMediaInfo* anchor = bin ? bin->GetAt(bin->GetAnchor()) : nullptr;
    if (!anchor)
        return;
    // The item's rectangle is in content coordinates: the offset turns it into client and
    // ClientToScreen into screen coordinates. The feedback gets it before StartMediaDrag, so that
    // it is in place when the drag begins.
    CRect shown = m_viewMode == 0 ? anchor->m_cellRect : anchor->m_rowRect;
    shown.OffsetRect(0, -m_scrollPosition);
    ClientToScreen(&shown);
    CDragDropWndManager* feedback = CDragDropWndManager::GetInstance();
    feedback->m_rcItem = shown;
    feedback->m_pRender = anchor;
    HideTip();
    m_dragStarted = bin->StartMediaDrag(m_viewMode) ? 1 : 0;
    // The drop took the button's release: no WM_LBUTTONUP follows the drag.
    m_buttonDown = m_bandActive = 0;
    m_bandRect.SetRectEmpty();
    ::ReleaseCapture();
    Invalidate(TRUE);
}

void CMediaBinSubWnd::OnLButtonUp(UINT flags, CPoint point) {
    const bool pressed = m_buttonDown != 0;
    HideTip();
    // Only a plain click is settled here. A band, a drag or a press with Ctrl or Shift has already
    // made its selection, which a click now would replace; the keys count as they were at the
    // press.
    if (pressed && !m_bandActive && !m_dragStarted && !m_ctrlHeld && !m_shiftHeld)
        if (CMediaInfoManager* bin = Bin()) {
            // A plain click in a selection keeps it for a drag until here.
            if (m_viewMode == 0)
                bin->HoverOrClickThumbnail(ToContent(point), 1);
            else
                bin->HoverOrClickListRow(ToContent(point), 1);
        }
    m_buttonDown = m_bandActive = m_dragCandidate = m_dragStarted = 0;
    m_bandRect.SetRectEmpty();
    Invalidate(FALSE);
    ::ReleaseCapture();
    CWnd::OnLButtonUp(flags, point);
}

void CMediaBinSubWnd::OnLButtonDblClk(UINT flags, CPoint point) {
    // Windows sends this message in place of the second WM_LBUTTONDOWN, so the command works on
    // the selection the first click left. As m_buttonDown stays 0, the release that follows does
    // not count as another click.
    RunCommand(MediaBinCmd::kPreview);
    CWnd::OnLButtonDblClk(flags, point);
}

// Hovering is handled here because WM_SETCURSOR comes with mouse moves over the view. It is not
// sent while the mouse is captured, so hover and tips rest during a press.
BOOL CMediaBinSubWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    CMediaInfoManager* bin = Bin();
    if (hitTest != HTCLIENT || !bin)
        return CWnd::OnSetCursor(wnd, hitTest, message);
    POINT screen{};
    ::GetCursorPos(&screen);
    CPoint point = screen;
    ScreenToClient(&point);
    const CPoint at = ToContent(point);
    const bool over = bin->HoverItem(at, m_viewMode);
    if (over) {
        // The manager words the tip of a newly hovered item; the view shows it.
        if (bin->GetTooltipShowCount() != m_tipShows) {
            // Remembering the count shows each tip once; otherwise each small move over the same
            // item would show it again.
            m_tipShows = bin->GetTooltipShowCount();
            if (CTipWindow* tip = GetMainFrameTipWindow())
                ShowTipWindowText(tip, screen, bin->GetShownTooltip(), L"", 300, 5000, 1);
        }
    } else {
        bin->ClearHover();
        HideTip();
    }
    ::SetCursor(::LoadCursor(nullptr, over ? IDC_SIZEALL : IDC_ARROW));
    Invalidate(FALSE);
    // TRUE ends the cursor handling; passing the message on could put the class cursor back.
    return TRUE;
}

void CMediaBinSubWnd::OnMouseLeave() {
    m_leaveTracking = 0;
    HideTip();
    CWnd::OnMouseLeave();
}

void CMediaBinSubWnd::OnRButtonUp(UINT flags, CPoint point) {
    CMediaInfoManager* bin = Bin();
    if (!bin)
        return CWnd::OnRButtonUp(flags, point);
    // The selection comes first because the menu is built for the number of selected items.
    // UpdateWindow then paints the new selection before the menu opens.
    bin->RightClickSelect(ToContent(point), m_viewMode);
    Invalidate(TRUE);
    UpdateWindow();
    if (CMenu* popup = BuildContextMenu(bin->GetSelectedCount())) {
        // The menu is placed in screen coordinates. This view is its owner, so a chosen command
        // arrives in OnCommand.
        CPoint screen = point;
        ClientToScreen(&screen);
        CThemedPopupMenu::TrackPopup(popup->GetSafeHmenu(), TPM_LEFTALIGN | TPM_RIGHTBUTTON,
                                     screen.x, screen.y, this);
    }
}

// --- keys and messages ------------------------------------------------------------------------

BOOL CMediaBinSubWnd::PreTranslateMessage(MSG* msg) {
    // A matching key is sent to this window as WM_COMMAND and so runs through OnCommand like a
    // menu choice. TRUE keeps the key from being dispatched a second time.
    if (m_accelerators && msg && TranslateAccelerator(GetSafeHwnd(), m_accelerators, msg))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

BOOL CMediaBinSubWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The ranges rest on the numbering in MediaBinCmd: 2066 to 2078 and 382 to 389, with 3011
    // alone. A command numbered outside them, such as kDeleteButton at 2055, goes to the base
    // class.
    const bool ours = (id >= MediaBinCmd::kAddToTimeline && id <= MediaBinCmd::kDescending) ||
                      id == MediaBinCmd::kSelectAll ||
                      (id >= MediaBinCmd::kLeft && id <= MediaBinCmd::kShiftDown);
    if (!ours)
        return CWnd::OnCommand(wParam, lParam);
    RunCommand(id);
    return TRUE;
}

LRESULT CMediaBinSubWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL) {
        OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// --- the drop target --------------------------------------------------------------------------

DROPEFFECT CMediaBinSubWnd::OnDragEnterCallback(CWnd* wnd, COleDataObject* data, DWORD keyState,
                                                CPoint point) {
    // The cast holds because OnCreate registers the drop target with the view itself.
    return static_cast<CMediaBinSubWnd*>(wnd)->OnDrag(kMsgForwardedDragEnter, data, keyState,
                                                      point);
}

DROPEFFECT CMediaBinSubWnd::OnDragOverCallback(CWnd* wnd, COleDataObject* data, DWORD keyState,
                                               CPoint point) {
    return static_cast<CMediaBinSubWnd*>(wnd)->OnDrag(kMsgForwardedDragOver, data, keyState, point);
}

DROPEFFECT CMediaBinSubWnd::OnDrag(UINT forwardMessage, COleDataObject* data, DWORD keyState,
                                   CPoint point) {
    // Files from outside are judged here, and the copy effect is offered only if
    // GetDroppedMediaFiles accepts them. Any other data is left to the main window, whose answer
    // becomes the drop effect.
    if (data && data->IsDataAvailable(CF_HDROP)) {
        std::vector<CString> files;
        return GetDroppedMediaFiles(data, files) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    CWnd* frame = AfxGetMainWnd();
    if (!frame || !frame->GetSafeHwnd())
        return DROPEFFECT_NONE;
    // One conversion, from this view's client to the frame's client coordinates.
    CPoint where = point;
    ClientToScreen(&where);
    frame->ScreenToClient(&where);
    // The record can live on the stack because SendMessage returns only after the frame has
    // handled the message; a posted message would find it gone.
    DropTargetMessageData record{static_cast<std::uint32_t>(keyState), where.x, where.y, 0, 0};
    return static_cast<DROPEFFECT>(frame->SendMessage(
        forwardMessage, reinterpret_cast<WPARAM>(data), reinterpret_cast<LPARAM>(&record)));
}

// The file list is read again from the data, as nothing is kept from the drag. Data without usable
// files, or a missing shell, gives FALSE and imports nothing.
BOOL CMediaBinSubWnd::OnDropCallback(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) {
    std::vector<CString> files;
    if (!data || !GetDroppedMediaFiles(data, files))
        return FALSE;
    IAppShellServices* shell = GetAppShellServices();
    if (!shell) {
        LogError("library", "media bin: no shell to import %zu dropped file(s)", files.size());
        return FALSE;
    }
    shell->ImportDroppedFiles(files);
    return TRUE;
}

// --- the thumbnail view's empty state -----------------------------------------------------------

void CMediaBinThumView::CreateEmptyState() {
    // A second call keeps the existing button.
    if (m_importButton.GetSafeHwnd())
        return;
    if (!m_importButton.Create(L"Import Media...", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                               CRect(0, 0, 0, 0), this, kMediaBinEmptyImportId)) {
        LogError("library", "media bin: the empty view's import button could not be made");
        return;
    }
    const StripImage strip = StripImage::Of(CUITheme::GetMediaBinImportImage());
    const CString label =
        Text(L"LibrarayMedia", L"IDS_LIBRARY_MEDIA_MEDIA_IMPORT", L"Import Media...");
    m_importButton.SetImage(FALSE, strip.bitmap, strip.size, strip.stateCount, strip.horizontal,
                            CUITheme::GetColor040(), label, 0);
    m_importButton.SetTextFont(400, 17);
}

void CMediaBinThumView::HideEmptyState() {
    // The empty rectangles are what hides the picture and the text: both drawing methods return at
    // once on them.
    m_emptyImageRect.SetRectEmpty();
    m_emptyTextRect.SetRectEmpty();
    if (m_importButton.GetSafeHwnd())
        m_importButton.ShowWindow(SW_HIDE);
}

void CMediaBinThumView::LayoutEmptyState(const CRect& client) {
    const StripImage picture = StripImage::Of(CUITheme::GetMediaBinEmptyImage());
    const StripImage button = StripImage::Of(CUITheme::GetMediaBinImportImage());
    const int pw = picture.FrameWidth(), ph = picture.FrameHeight();
    const int bw = button.FrameWidth(), bh = button.FrameHeight();
    const int textHeight = CDpiScale::ScaleYByStep(75);
    const int gap = CDpiScale::ScaleYByStep(28);
    const int margin = CDpiScale::ScaleYByStep(5);
    // At unscaled sizes the fixed parts are 75 + 2 * 28 + 2 * 5 = 141. With a picture 100 high and
    // a button 40 high, the total is 281.
    const int total = textHeight + 2 * gap + 2 * margin + ph + bh;
    const int height = client.Height();
    const int width = client.Width();
    const int pictureLeft = client.left + (width - pw) / 2;
    const int buttonLeft = client.left + (width - bw) / 2;
    int buttonTop = 0;
    m_emptyImageRect.SetRectEmpty();
    m_emptyTextRect.SetRectEmpty();
    // With that total and a client 400 high, the spare 119 is halved to 59: the picture starts at
    // 64 and ends at 164, the text runs from 192 to 267 and the button starts at 295.
    if (total < height) {
        const int top = client.top + margin + (height - total) / 2;
        m_emptyImageRect = CRect(pictureLeft, top, pictureLeft + pw, top + ph);
        const int textTop = m_emptyImageRect.bottom + gap;
        m_emptyTextRect = CRect(buttonLeft, textTop, buttonLeft + bw, textTop + textHeight);
        buttonTop = m_emptyTextRect.bottom + gap;
    } else {
        // Too short for all three: the text goes first, then the picture.
        const int k = (textHeight + gap + height - total) / 2;
        // Here k is half the room left once the text and one gap are dropped. With a total of 281,
        // a height of 200 gives 11, so the picture starts at 16 and the button at 144. A height of
        // 150 gives -14: the picture goes too and the button is centred alone at 55.
        if (k < 0) {
            buttonTop = client.top + (height - bh) / 2;
        } else {
            const int top = client.top + k + margin;
            m_emptyImageRect = CRect(pictureLeft, top, pictureLeft + pw, top + ph);
            buttonTop = m_emptyImageRect.bottom + gap;
        }
    }
    // The rectangles are already set, so the picture and the text still show if the button could
    // not be made.
    if (!m_importButton.GetSafeHwnd())
        return;
    m_importButton.MoveWindow(buttonLeft, buttonTop, bw, bh, TRUE);
    m_importButton.ShowWindow(SW_SHOW);
}

void CMediaBinThumView::DrawEmptyImage(CDC& dc) {
    if (m_emptyImageRect.IsRectEmpty())
        return;
    dc.FillSolidRect(&m_emptyImageRect, CUITheme::GetColor040());
    StripImage::Of(CUITheme::GetMediaBinEmptyImage())
        .DrawFrame(dc, 0, m_emptyImageRect.left, m_emptyImageRect.top, kControlBlend);
}

void CMediaBinThumView::DrawEmptyText(CDC& dc) {
    if (m_emptyTextRect.IsRectEmpty())
        return;
    const CString text =
        Text(L"LibrarayMedia", L"IDS_LIBRARY_MEDIA_MEDIA_INFORMATION",
             L"Your Media Bin is empty. Screen recordings, snapshots, and imported media will be "
             L"accessible here.");
    CFont* old = dc.SelectObject(CUITheme::FontTahoma13);
    dc.SetTextColor(CUITheme::GetColor117());
    dc.SetBkMode(TRANSPARENT);
    constexpr UINT kWrapped = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
    // Wrapped text does not centre vertically by itself: measure it first. A text taller than
    // its rectangle (a long translation) spreads evenly above and below instead of being cut.
    CRect measured = m_emptyTextRect;
    dc.DrawText(text, &measured, kWrapped | DT_CALCRECT);
    CRect shown = m_emptyTextRect;
    // In a rectangle 75 high, text measuring 45 moves down by 15, while text measuring 95 moves up
    // by 10 and overhangs by 10 at each end. DT_NOCLIP lets that overhang be drawn.
    shown.OffsetRect(0, (m_emptyTextRect.Height() - measured.Height()) / 2);
    shown.bottom = shown.top + measured.Height();
    dc.DrawText(text, &shown, kWrapped | DT_NOCLIP);
    dc.SelectObject(old);
}

BOOL CMediaBinThumView::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The button's id lies outside the ranges the base class takes as its own, so it has to be
    // caught here. The import itself is left to the parent window.
    if (LOWORD(wParam) == kMediaBinEmptyImportId) {
        if (CWnd* bin = GetParent())
            bin->SendMessage(kMsgMediaBinImportRequest, 0, 0);
        return TRUE;
    }
    return CMediaBinSubWnd::OnCommand(wParam, lParam);
}
