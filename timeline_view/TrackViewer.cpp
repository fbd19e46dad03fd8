/*
 * Draws the track area into off-screen buffers, one for each invalid piece, and keeps its vertical
 * scroll bar, the document's scroll offset and the title column in step. Document positions become
 * window positions by subtracting the scroll offset and adding the ruler's height; a buffer then
 * subtracts its piece's top-left corner. The vertical helpers compute a position and hand it to
 * SetVerticalScroll, which limits it and stores it in both the bar and the document. Horizontal
 * scrolling is instead requested from the main frame by a message, after which the handles have to
 * be refreshed because they keep window positions. Zoom changes arrive through a relay shared by
 * the living viewers, and playhead messages repaint narrow strips where they can.
 */
#include "timeline_view/TrackViewer.h"

#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/SimpleWindowClass.h"
#include "controls/UITheme.h"
#include "document/AlignmentManager.h"
#include "document/CurrentDocument.h"
#include "document/TAudioStream.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "drawing/GdiplusHelpers.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/MemoryCanvas.h"
#include "platform/mfc/ScrollBar.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Log.h"
#include "playback/RFEditablePreviewController.h"
#include "properties/AnimationProperty.h"
#include "properties/PropertyController.h"

#include <algorithm>
#include <vector>

namespace {

// The main frame's horizontal timeline scroll bar.
constexpr UINT kFrameTimelineScrollBarId = 2045;
// The zoom scale's level-change notification.
constexpr int kZoomChangedKind = 28;

int SX(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int SY(int n) {
    return CDpiScale::ScaleYByStep(n);
}

// Turns window coordinates into those of a buffer whose origin is the piece's top-left corner:
// with a piece at (200, 50), a left edge of 230 becomes 30.
CRect Shifted(CRect rect, const CRect& update) {
    rect.OffsetRect(-update.left, -update.top);
    return rect;
}

// A rectangle of one colour laid over the DC at a constant alpha, as a blend from a 1 x 1
// source stretched over it.
void BlendSolid(CDC& dc, const CRect& rect, COLORREF color, const BLENDFUNCTION& blend) {
    if (rect.IsRectEmpty())
        return;
    CMemoryCanvas source(dc, 1, 1);
    source.DC().FillSolidRect(0, 0, 1, 1, color);
    dc.AlphaBlend(rect.left, rect.top, rect.Width(), rect.Height(), &source.DC(), 0, 0, 1, 1,
                  blend);
}

// The viewers alive, told of the zoom scale's changes. The scale keeps its observers for the
// whole process, while viewers come and go (a test, a gallery), so the scale holds this relay,
// which lives as long as it does, and the relay holds only the viewers that exist.
class ZoomRelay : public CObserver {
public:
    static ZoomRelay& Instance() {
        static ZoomRelay relay;
        return relay;
    }
    void Add(CTrackViewer* viewer) {
        // Registration waits for the first viewer and happens once; later viewers only join the
        // list, so one zoom change reaches each of them through a single observer.
        if (!m_registered) {
            CTimeline::GetInstance().Register(this);
            m_registered = true;
        }
        m_viewers.push_back(viewer);
    }
    void Remove(CTrackViewer* viewer) {
        m_viewers.erase(std::remove(m_viewers.begin(), m_viewers.end(), viewer), m_viewers.end());
    }
    int Notify(CObservable* source, CObserverNotificationData* data) override {
        // The loop walks a copy, because an Add or Remove during a notification would invalidate
        // iterators into the member list.
        const std::vector<CTrackViewer*> viewers = m_viewers;
        for (CTrackViewer* viewer : viewers)
            viewer->Notify(source, data);
        return 0;
    }

private:
    std::vector<CTrackViewer*> m_viewers;
    bool m_registered = false;
};

} // namespace

BEGIN_MESSAGE_MAP(CTrackViewer, CWnd)
ON_MESSAGE(kMsgTimelineScrolled, OnTimelineScrolled)
ON_MESSAGE(kMsgWaveformUpdated, OnWaveformUpdated)
ON_MESSAGE(kMsgPlayheadMoved, OnPlayheadMoved)
ON_MESSAGE(WM_VSCROLL, OnVScroll)
END_MESSAGE_MAP()

CTrackViewer::CTrackViewer() : m_hover(std::make_unique<CElementHitRecord>()) {
    // The constant alpha of 30 out of 255 lets about 12 percent of the band's colour through; the
    // zero alpha format means the source's own alpha is not used.
    m_rubberBlend = BLENDFUNCTION{AC_SRC_OVER, 0, 30, 0};
    ZoomRelay::Instance().Add(this);
}

// The zoom scale stays: it outlives every window, so that late scroll or size messages during
// teardown still find its units.
CTrackViewer::~CTrackViewer() {
    ZoomRelay::Instance().Remove(this);
    // The view is cleared only if it is still this one, so destroying an old viewer does not
    // detach another that has taken over the document.
    if (CTDocument* document = Doc(); document && document->GetView() == this)
        document->SetView(nullptr);
    // The window goes while the members still exist, since teardown messages may use the scroll
    // bar and the drop target.
    DestroyWindow();
}

BOOL CTrackViewer::Create(CWnd* parent, const RECT& rect, UINT id) {
    if (!RegisterSimpleWindowClass(kTrackViewerClass))
        return FALSE;
    return CWnd::Create(kTrackViewerClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect,
                        parent, id);
}

int CTrackViewer::RulerHeight() {
    return SY(46);
}

// --- creation and destruction -----------------------------------------------------------------

int CTrackViewer::OnCreate(LPCREATESTRUCT cs) {
    // A missing accelerator table costs only the shortcuts, so it is logged and creation goes on.
    // A missing scroll bar returns -1 below, which makes Windows abandon the window.
    m_accelerators =
        LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(kTrackViewerAccelerators));
    if (!m_accelerators)
        LogError("timeline", "the track area's accelerator table %u is missing",
                 kTrackViewerAccelerators);
    if (!m_scrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 0, 0), this,
                            kTrackViewerScrollBarId)) {
        LogError("timeline", "the track area's scroll bar could not be made");
        return -1;
    }
    // The page fills the whole range of 0 to 100, so there is nothing to scroll until
    // SetVerticalScroll sets real heights.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 100, 0, 0};
    m_scrollBar.SetScrollInfo(&info, FALSE);
    m_scrollBar.SetSkin(CGlobalMemoryDCManager::GetInstance()->GetSkin());
    // The menus opened most are there from the start; each is loaded again when it opens.
    LoadTrackMenu();
    LoadElementMenu();
    LoadAudioPointMenu();
    LoadAnimationMenu();
    {
        CClientDC dc(this);
        CTimeline::GetInstance().BuildRulerTiles(&dc);
    }
    if (CTDocument* document = Doc())
        document->SetView(this);
    RegisterDropTarget();
    return CWnd::OnCreate(cs);
}

void CTrackViewer::OnDestroy() {
    // Revoked here because the window handle, to which the registration is tied, is still valid
    // during WM_DESTROY.
    m_dropTarget.Revoke();
    CWnd::OnDestroy();
}

BOOL CTrackViewer::PreTranslateMessage(MSG* msg) {
    // A matching key is turned into a command for this window, and TRUE keeps the same key from
    // being dispatched again as ordinary input.
    if (m_accelerators && msg && TranslateAccelerator(GetSafeHwnd(), m_accelerators, msg))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

// --- the document's view ----------------------------------------------------------------------

int CTrackViewer::Notify(CObservable*, CObserverNotificationData* data) {
    if (data && data->kind == kZoomChangedKind)
        NotifyZoomChanged(data->value);
    return 0;
}

void CTrackViewer::NotifyZoomChanged(int shift) {
    // The order matters: the clips are laid out at the new scale, then the frame is asked to
    // scroll, and only then do the handles take positions from the resulting offset.
    LayoutDocument();
    if (!Doc())
        return;
    SendScrollX(Doc()->GetScrollX() + shift);
    RefreshHandles();
    Doc()->RebuildSnapPoints();
    Doc()->LayoutAudioEnvelope(1);
    Invalidate(TRUE);
}

void CTrackViewer::LayoutDocument() {
    if (Doc())
        Doc()->LayoutOnTrack(GetViewRect());
}

void CTrackViewer::Invalidate(const RECT& rect, int erase) {
    if (!GetSafeHwnd())
        return;
    // An empty rectangle stands for the whole window. The closing UpdateWindow paints before
    // returning, unlike InvalidateRect below, which leaves the painting to the message queue.
    const CRect r(rect);
    if (r.IsRectEmpty())
        CWnd::Invalidate(erase);
    else
        CWnd::InvalidateRect(&r, erase);
    UpdateWindow();
}

void CTrackViewer::InvalidateRect(const RECT& rect) {
    if (GetSafeHwnd())
        CWnd::InvalidateRect(&rect, TRUE);
}

CRect CTrackViewer::GetClientRect() const {
    // Without a window the result is an empty rectangle, so layout and scroll code can ask for
    // sizes before creation and after destruction.
    CRect client(0, 0, 0, 0);
    if (GetSafeHwnd())
        CWnd::GetClientRect(&client);
    return client;
}

CRect CTrackViewer::GetViewRect() const {
    // Only the top moves, so a window shorter than the ruler gives a negative height: 30 pixels
    // under a 46 pixel ruler give -16. Code that uses the height has to allow for that.
    CRect view = GetClientRect();
    view.top += RulerHeight();
    return view;
}

// --- the press state --------------------------------------------------------------------------

void CTrackViewer::SetPressedTransition(CTransitionProperty* transition, int edgeGrabbed) {
    m_grabbedTransition = transition;
    m_transitionEdgeGrabbed = edgeGrabbed;
}

void CTrackViewer::SetGrabbedAnimation(std::shared_ptr<CAnimationProperty> animation, int edgeHit) {
    m_grabbedAnimation = std::move(animation);
    m_animationFlag = edgeHit;
}

// Gives the press in document coordinates. A press at (100, 146) with a scroll offset of (500, 40)
// and a ruler of 46 gives (600, 140). The offset is the present one, so the result shifts if the
// view scrolls while the button is held.
POINT CTrackViewer::GetButtonDownPoint() const {
    POINT p = m_pressPoint;
    if (Doc()) {
        p.x += Doc()->GetScrollX();
        p.y += Doc()->GetScrollY();
    }
    p.y -= RulerHeight();
    return p;
}

// --- vertical scrolling -----------------------------------------------------------------------

int CTrackViewer::ViewHeight() const {
    return GetViewRect().Height();
}

int CTrackViewer::ContentHeight() const {
    return Doc() ? Doc()->GetHeight() : 0;
}

int CTrackViewer::ScrollPosition() const {
    if (!m_scrollBar.GetSafeHwnd())
        return 0;
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    const_cast<CRFScrollControl&>(m_scrollBar).GetScrollInfo(&info, SIF_POS);
    return info.nPos;
}

void CTrackViewer::ScrollAfterTrackAdded() {
    if (!Doc())
        return;
    const int content = ContentHeight();
    const int view = ViewHeight();
    int position = 0;
    // Content that fits goes to the top. Otherwise, with content 1000 and view 400, a lower part
    // of 100 scrolls to the end at 600, while one of 500 scrolls to 1000 - 500 - 15 = 485 at
    // unscaled size, leaving a small margin above that part.
    if (view < content) {
        const int h = Doc()->GetHeightBelowVirtualTrack();
        position = h < view ? content - view : content - h - CDpiScale::ScaleY(15);
    }
    SetVerticalScroll(position);
}

void CTrackViewer::ScrollAfterTrackInserted(int keep, int delta) {
    // With keep set the same position is applied again, which still matters because it gives the
    // bar the new content height. Otherwise the view moves by delta, at most to the end.
    const int position = ScrollPosition();
    SetVerticalScroll(keep ? position : std::min(ContentHeight() - ViewHeight(), position + delta));
}

void CTrackViewer::ScrollBy(int delta) {
    // For content shorter than the view the end limit is negative and wins here; SetVerticalScroll
    // raises it to zero.
    SetVerticalScroll(
        std::min(ContentHeight() - ViewHeight(), std::max(0, ScrollPosition() + delta)));
}

void CTrackViewer::ScrollKeepBottom() {
    // Keeps the distance to the content's end. The bar still holds the content height of its last
    // update: with an old height of 1000, a position of 300 and a new height of 1200, the result
    // is 500. It must therefore run before anything else writes the new range to the bar.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_POS, 0, 0, 0, 0, 0};
    if (m_scrollBar.GetSafeHwnd())
        m_scrollBar.GetScrollInfo(&info, SIF_RANGE | SIF_POS);
    const int content = ContentHeight();
    SetVerticalScroll(
        std::min(content - ViewHeight(), std::max(0, content + info.nPos - info.nMax)));
}

void CTrackViewer::ScrollForLayoutChange(int mode, int delta) {
    if (mode == 0 || !Doc())
        return;
    int position = ScrollPosition();
    const int content = ContentHeight();
    // True when an element is expanded and the content is taller than both the view and the
    // tracks' own total, so that the expansion really adds scrollable height.
    const bool grows = Doc()->FindExpandedElement() &&
                       std::max(ViewHeight(), Doc()->GetTotalTrackHeight()) < content;
    // Modes 2 and 3 move down by the added height: view 400, tracks 900 and content 1000 add 100.
    // Mode 4 moves by the caller's delta. Other nonzero modes only fit the present position to the
    // new limits.
    if ((mode == 2 || mode == 3) && grows)
        position += content - std::max(ViewHeight(), Doc()->GetTotalTrackHeight());
    else if (mode == 4 && grows)
        position += delta;
    SetVerticalScroll(std::max(0, std::min(position, content - ViewHeight())));
}

void CTrackViewer::SetVerticalScroll(int position) {
    if (!m_scrollBar.GetSafeHwnd())
        return;
    const int content = ContentHeight();
    const int view = ViewHeight();
    // The end limit comes before the zero limit, so that short content ends at the top. Content
    // 1000 with view 400 turns 700 into 600; content 300 turns any position into -100 at most, and
    // then into 0.
    if (position + view > content)
        position = content - view;
    position = std::max(position, 0);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    m_scrollBar.GetScrollInfo(&info, SIF_RANGE | SIF_PAGE | SIF_POS);
    // Bar and document are written together, and only when range, page or position differs, so
    // repeated calls during layout do not redraw the bar.
    if (info.nMin != 0 || info.nMax != content || static_cast<int>(info.nPage) != view ||
        info.nPos != position) {
        SCROLLINFO set{sizeof(SCROLLINFO),
                       SIF_RANGE | SIF_PAGE | SIF_POS,
                       0,
                       content,
                       static_cast<UINT>(std::max(view, 0)),
                       position,
                       0};
        m_scrollBar.SetScrollInfo(&set, TRUE);
        if (Doc())
            Doc()->SetScroll(Doc()->GetScrollX(), position);
    }
    // Runs even when the values are unchanged, so the bar's visibility follows the present
    // heights.
    m_scrollBar.ShowWindow(view < content ? SW_SHOW : SW_HIDE);
}

LRESULT CTrackViewer::OnVScroll(WPARAM wParam, LPARAM lParam) {
    // Messages from another scroll bar, or from none, are left to the default handling.
    if (reinterpret_cast<HWND>(lParam) != m_scrollBar.GetSafeHwnd())
        return Default();
    SetFocus();
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    m_scrollBar.GetScrollInfo(&info, SIF_ALL);
    const int page = static_cast<int>(info.nPage);
    // The same furthest position that SetVerticalScroll allows: content 1000 with a page of 400
    // ends at 600.
    const int last = info.nMax - page;
    int position = info.nPos;
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        position -= CDpiScale::ScaleY(20);
        break;
    case SB_LINEDOWN:
        position += CDpiScale::ScaleY(20);
        break;
    case SB_PAGEUP:
        position -= page;
        break;
    case SB_PAGEDOWN:
        position += page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The bar's own tracking position: the message's 16 bits would wrap on tall content.
        position = info.nTrackPos;
        break;
    case SB_TOP:
        position = 0;
        break;
    case SB_BOTTOM:
        position = last;
        break;
    // Other codes, such as the end of a scroll, keep the position the bar already has.
    default:
        break;
    }
    position = std::max(0, std::min(position, last));
    SCROLLINFO set{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
    m_scrollBar.SetScrollInfo(&set, TRUE);
    if (Doc())
        Doc()->SetScroll(Doc()->GetScrollX(), position);
    const LRESULT result = Default();
    Invalidate(TRUE);
    UpdateWindow();
    // The title column repaints at once too, so that the headers do not lag behind their tracks
    // during a drag of the thumb.
    RepaintTitleColumn();
    return result;
}

void CTrackViewer::RepaintTitleColumn() {
    CWnd* parent = GetParent();
    // The column is found by its id among the parent's children; a viewer hosted without one
    // simply skips this.
    if (CWnd* title = parent ? parent->GetDlgItem(kTrackTitleId) : nullptr) {
        title->Invalidate(TRUE);
        title->UpdateWindow();
    }
}

// --- size -------------------------------------------------------------------------------------

void CTrackViewer::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (cx < 1 || cy < 1)
        return;
    // The old position and the bar's old height are read first, because the move and the new
    // content height below change what they are measured against.
    const int oldPosition = ScrollPosition();
    CRect oldBar(0, 0, 0, 0);
    m_scrollBar.CWnd::GetClientRect(&oldBar);
    const CRect view = GetViewRect();
    m_scrollBar.MoveWindow(view.right - SX(17), RulerHeight(), SX(17), view.Height(), TRUE);
    // The document's height is set before scrolling, since SetVerticalScroll takes its range from
    // it.
    if (Doc())
        Doc()->SetHeight(Doc()->GetContentHeight(view));
    // Keeps the content at the lower edge in place: position 300 with an old height of 400 and a
    // new one of 500 gives 200, and both end at 700. At the first sizing the bar is still empty,
    // so the result is negative and becomes 0.
    SetVerticalScroll(oldPosition + oldBar.Height() - view.Height());
    LayoutDocument();
    Invalidate(TRUE);
}

// --- painting ---------------------------------------------------------------------------------

namespace {

// The rectangles of a region; empty when it has none or cannot be read.
std::vector<CRect> RectanglesOf(const CRgn& region) {
    // The first call, without a buffer, only asks for the size in bytes; the second fills a buffer
    // of that size, with the rectangles right after the header.
    const int size = region.GetRegionData(nullptr, 0);
    if (size <= 0)
        return {};
    std::vector<char> bytes(static_cast<size_t>(size));
    auto* data = reinterpret_cast<RGNDATA*>(bytes.data());
    if (region.GetRegionData(data, size) != size)
        return {};
    const auto* rects = reinterpret_cast<const RECT*>(bytes.data() + sizeof(RGNDATAHEADER));
    return std::vector<CRect>(rects, rects + data->rdh.nCount);
}

} // namespace

// Each rectangle of what is invalid paints on its own, so that the playhead's old and new
// strips repaint without the clips between them.
void CTrackViewer::OnPaint() {
    // The region has to exist before GetUpdateRgn can fill it, and it must be read before CPaintDC
    // is made, because beginning the paint validates the window and empties the update region.
    CRgn invalid;
    invalid.CreateRectRgn(0, 0, 0, 0);
    std::vector<CRect> parts;
    if (GetUpdateRgn(&invalid) != ERROR)
        parts = RectanglesOf(invalid);
    CPaintDC paint(this);
    const CRect bounds(paint.m_ps.rcPaint);
    if (bounds.IsRectEmpty())
        return;
    // Many small pieces (the bands of a waveform pass) cost more in buffers than they save.
    constexpr size_t kMostParts = 16;
    // An unreadable region or one of 17 or more pieces falls back to a single pass over the
    // bounding rectangle, which covers them all.
    if (parts.empty() || parts.size() > kMostParts)
        parts.assign(1, bounds);
    for (const CRect& part : parts)
        PaintPart(paint, part);
}

void CTrackViewer::PaintPart(CDC& paint, const CRect& part) {
    // Each piece replaces the previous clip, so its drawing reaches only its own rectangle. The
    // buffer is just as large, and its origin is the piece's corner.
    CRgn clip;
    clip.CreateRectRgnIndirect(&part);
    paint.SelectClipRgn(&clip);
    CMemoryCanvas buffer(paint, part.Width(), part.Height());
    PaintArea(buffer.DC(), part);
    paint.BitBlt(part.left, part.top, part.Width(), part.Height(), &buffer.DC(), 0, 0, SRCCOPY);
}

void CTrackViewer::PaintArea(CDC& dc, const CRect& update) {
    // Later layers cover earlier ones: the ruler hides whatever part of the rubber band reaches
    // above the tracks, and the snap guides lie over everything.
    PaintTrackArea(dc, update);
    PaintRubberBand(dc, update);
    PaintRuler(dc, update);
    PaintSelectionAndHandles(dc, update);
    PaintSnapGuides(dc, update);
}

void CTrackViewer::PaintTrackArea(CDC& dc, const CRect& update) {
    CRect area;
    const CRect view = GetViewRect();
    if (!area.IntersectRect(&view, &update))
        return;
    dc.FillSolidRect(Shifted(area, update), CUITheme::GetColor055());
    if (!Doc())
        return;
    Doc()->Draw(dc, update.TopLeft());
    // The bars kept are those of the drawing window's clips within a view's height.
    CRect keep = Doc()->GetDrawWindow();
    // Keeps one view's height above and one below the visible part: a scroll offset of 1000 with a
    // view of 400 keeps 600 to 1800.
    keep.top = Doc()->GetScrollY() - view.Height();
    keep.bottom = Doc()->GetScrollY() + 2 * view.Height();
    Doc()->GetDrawnBars().KeepOnly(keep);
}

void CTrackViewer::PaintRubberBand(CDC& dc, const CRect& update) {
    if (!m_rubberBandActive || !Doc())
        return;
    CRect band = m_rubberBand;
    // A drag up or to the left leaves the edges reversed, and a reversed rectangle would count as
    // empty in the intersection. Afterwards the band moves from document to window coordinates: y
    // 200 with scroll 150 and ruler 46 becomes 96.
    band.NormalizeRect();
    band.OffsetRect(-Doc()->GetScrollX(), -Doc()->GetScrollY() + RulerHeight());
    CRect meet;
    if (!meet.IntersectRect(&band, &update))
        return;
    const COLORREF color = CUITheme::GetColor072();
    const CRect local = Shifted(band, update);
    BlendSolid(dc, local, color, m_rubberBlend);
    const int line = SX(1);
    dc.FillSolidRect(local.left, local.top, local.Width(), line, color);
    dc.FillSolidRect(local.left, local.bottom - line, local.Width(), line, color);
    dc.FillSolidRect(local.left, local.top, line, local.Height(), color);
    dc.FillSolidRect(local.right - line, local.top, line, local.Height(), color);
}

void CTrackViewer::PaintRuler(CDC& dc, const CRect& update) {
    const CRect client = GetClientRect();
    const CRect band(client.left, client.top, client.right, client.top + RulerHeight());
    CRect meet;
    if (!meet.IntersectRect(&band, &update))
        return;
    const CRect local = Shifted(band, update);
    dc.FillSolidRect(local, CUITheme::GetColor063());
    // Taken as a difference of scaled heights, so the lower band is exactly SY(30) high and
    // rounding cannot leave a gap. Unscaled, the upper band is 16 and the lower 30.
    const int upper = SY(46) - SY(30);
    CRect lower = local;
    lower.top = local.top + upper;
    dc.FillSolidRect(lower, CUITheme::GetColor064());
    const int line = CDpiScale::ScaleYByStep(1);
    dc.FillSolidRect(local.left, lower.top - line, local.Width(), line, CUITheme::GetColor060());
    dc.FillSolidRect(local.left, local.bottom - line, local.Width(), line, CUITheme::GetColor060());
    // The ruler draws at the clip's top-left corner, which is the buffer's.
    const CRect rulerPart(band.left, band.top + upper, band.right, band.bottom);
    CRect rulerClip;
    if (rulerClip.IntersectRect(&rulerPart, &update))
        CTimeline::GetInstance().DrawRuler(&dc, update, rulerPart, Doc() ? Doc()->GetScrollX() : 0);
    if (!Doc() || !Doc()->GetLeftHandle() || !Doc()->GetRightHandle())
        return;
    const int scrollX = Doc()->GetScrollX();
    const int left = Doc()->GetLeftHandle()->GetX() - scrollX;
    const int right = Doc()->GetRightHandle()->GetX() - scrollX;
    // The bar spans the range between the handles: positions 300 and 500 with a scroll offset of
    // 100 give 200 to 400. Handles that meet or cross draw none.
    if (right > left)
        dc.FillSolidRect(left - update.left, band.bottom - SY(3) - update.top, right - left, SY(3),
                         RGB(16, 192, 32));
}

void CTrackViewer::PaintSelectionAndHandles(CDC& dc, const CRect& update) {
    if (!Doc() || !Doc()->GetLeftHandle() || !Doc()->GetRightHandle())
        return;
    const int scrollX = Doc()->GetScrollX();
    const CRect view = GetViewRect();
    // The fill starts one pixel right of the left handle's position. With both handles at the same
    // place, left exceeds right by one, so the rectangle is empty and nothing is filled.
    const CRect selection(Doc()->GetLeftHandle()->GetX() - scrollX + 1, view.top,
                          Doc()->GetRightHandle()->GetX() - scrollX, view.bottom);
    CRect meet;
    if (!selection.IsRectEmpty() && meet.IntersectRect(&selection, &update))
        GdiplusFillRectSolid(dc, Shifted(meet, update), RGB(35, 113, 193), 100);
    // The time label goes under the two handles and the playhead itself on top, so it stays
    // visible where all three are stacked.
    if (CTimelinePlayheadItem* playhead = Doc()->GetPlayhead())
        playhead->DrawTimeLabel(&dc, update);
    Doc()->GetLeftHandle()->Draw(&dc, update);
    Doc()->GetRightHandle()->Draw(&dc, update);
    if (CTimelinePlayheadItem* playhead = Doc()->GetPlayhead())
        playhead->Draw(&dc, update);
}

void CTrackViewer::PaintSnapGuides(CDC& dc, const CRect& update) {
    const CAlignmentManager* snaps = Doc() ? Doc()->GetSnapManager() : nullptr;
    // A project holds two points a clip: without a highlight anywhere none is looked at.
    if (!snaps || CSnapHighlightFlag::GetSetCount() == 0)
        return;
    const COLORREF color = CUITheme::GetColor072();
    for (const auto& alignment : snaps->GetAlignments()) {
        if (!alignment || !alignment->highlight)
            continue;
        const int x = alignment->x - Doc()->GetScrollX();
        // A guide covers the columns x - 1 and x. For a piece from 0 to 100, x = 100 must still be
        // drawn because column 99 belongs to it, while x = 101 is skipped.
        if (x < update.left || x - 1 >= update.right)
            continue;
        dc.FillSolidRect(x - update.left, 0, 1, update.Height(), color);
        dc.FillSolidRect(x - 1 - update.left, 0, 1, update.Height(), color);
    }
}

void CTrackViewer::SetRubberBand(int active, const RECT& rect) {
    // The rectangle is in document coordinates and may have its edges in either order; painting
    // sorts them. Repainting is left to the caller.
    m_rubberBandActive = active;
    m_rubberBand = rect;
}

// --- cursor -----------------------------------------------------------------------------------

BOOL CTrackViewer::OnSetCursor(CWnd*, UINT, UINT) {
    // Standard cursors load with a null module, while the split cursor comes from the program's
    // resources. An unlisted kind shows the arrow.
    LPCWSTR id = IDC_ARROW;
    HINSTANCE module = nullptr;
    switch (m_cursorKind) {
    case kCursorHand:
        id = IDC_HAND;
        break;
    case kCursorSizeWE:
        id = IDC_SIZEWE;
        break;
    case kCursorSizeNS:
        id = IDC_SIZENS;
        break;
    case kCursorSplit:
        id = MAKEINTRESOURCE(kSplitCursorId);
        module = AfxGetResourceHandle();
        break;
    case kCursorNo:
        id = IDC_NO;
        break;
    default:
        break;
    }
    const HCURSOR cursor = ::LoadCursor(module, id);
    // A cursor that fails to load leaves the present one in place. TRUE ends the handling, so the
    // class cursor is not put back.
    if (cursor && cursor != ::GetCursor())
        ::SetCursor(cursor);
    return TRUE;
}

// --- messages ---------------------------------------------------------------------------------

LRESULT CTrackViewer::OnTimelineScrolled(WPARAM, LPARAM) {
    // The handles keep view positions, which the new offset moves.
    RefreshHandles();
    Invalidate(TRUE);
    return 1;
}

// The message carries values only: a clip of a document that has gone, or that is no longer
// current, is never reached.
LRESULT CTrackViewer::OnWaveformUpdated(WPARAM clipId, LPARAM documentStamp) {
    // The stamp is compared as 32 bits, so that the upper half of a 64-bit parameter cannot make
    // equal stamps differ.
    if (!Doc() || static_cast<DWORD>(documentStamp) != Doc()->GetInstanceStamp())
        return 1;
    const std::shared_ptr<CTElement> clip = Doc()->FindChildById(static_cast<int>(clipId));
    if (!clip)
        return 1;
    CRect rect = clip->GetBodyRect();
    rect.OffsetRect(-Doc()->GetScrollX(), -Doc()->GetScrollY() + RulerHeight());
    rect.InflateRect(CDpiScale::ScaleX(1), CDpiScale::ScaleY(1));
    // Cuts off what the ruler covers; a clip scrolled wholly under it leaves an empty rectangle
    // and needs no repaint.
    rect.top = std::max<LONG>(rect.top, RulerHeight());
    if (rect.IsRectEmpty())
        return 1;
    // No paint here: the updates of every clip that a pass of the watcher reports come in a
    // row, and their areas are repainted together once the queue is empty.
    CWnd::InvalidateRect(&rect, TRUE);
    return 1;
}

bool CTrackViewer::IsPlaybackStopped() const {
    // A supplied function takes the place of the player's own state. Without either, playback
    // counts as stopped, and OnPlayheadMoved then ignores its messages.
    if (m_playbackStopped)
        return m_playbackStopped();
    const std::shared_ptr<CRFEditablePreviewController> player = GetPreviewPlayer();
    return !player || player->IsStopped();
}

bool CTrackViewer::IsFrameScrollBarHeld() {
    CWnd* frame = Frame();
    CWnd* bar = frame ? frame->GetDlgItem(kFrameTimelineScrollBarId) : nullptr;
    const auto* scroll = dynamic_cast<CRFScrollControl*>(bar);
    return scroll && scroll->IsPressed();
}

CRect CTrackViewer::HandleArea(int withStacked) const {
    CRect area(0, 0, 0, 0);
    if (!Doc() || !Doc()->GetPlayhead())
        return area;
    // Reads where the handle images are now, so callers take it once before and once after moving
    // them. The two outer handles are joined in only when they travel with the playhead.
    area = Doc()->GetPlayhead()->GetImageRect();
    if (withStacked) {
        const CRect left = Doc()->GetLeftHandle()->GetImageRect();
        const CRect right = Doc()->GetRightHandle()->GetImageRect();
        area.UnionRect(&area, &left);
        area.UnionRect(&area, &right);
    }
    return area;
}

CRect CTrackViewer::PlayheadLabelArea() const {
    if (!Doc() || !Doc()->GetPlayhead())
        return CRect(0, 0, 0, 0);
    return Doc()->GetPlayhead()->GetLabelRect();
}

LRESULT CTrackViewer::OnPlayheadMoved(WPARAM frames, LPARAM) {
    if (!Doc() || !Doc()->GetPlayhead() || IsPlaybackStopped())
        return 0;
    CTimelinePlayheadItem* playhead = Doc()->GetPlayhead();
    const int stacked = Doc()->GetPlayheadCoupling() == CTDocument::kCoupledAll;
    // These have to be read before SetTime: they are the areas to erase, and the same calls give
    // the new places afterwards.
    const CRect oldHandles = HandleArea(stacked);
    const CRect oldLabel = PlayheadLabelArea();
    const int oldX = playhead->GetX();

    // The message counts frames at 30 to the second, so 95 splits into 3 and 5.
    const long long n = static_cast<long long>(frames);
    const CTimeStamp time(static_cast<std::int32_t>(n / 30), static_cast<std::int32_t>(n % 30), 0,
                          30);
    playhead->SetTime(time);
    if (stacked) {
        Doc()->GetLeftHandle()->SetTime(time);
        Doc()->GetRightHandle()->SetTime(time);
    }
    const CRect newHandles = HandleArea(stacked);
    const CRect newLabel = PlayheadLabelArea();
    // At a coarse zoom a frame may not move the images by a pixel; then only the label's text
    // needs repainting, and that can wait for the queue.
    if (newHandles == oldHandles) {
        CWnd::InvalidateRect(&newLabel, FALSE);
        return 0;
    }
    const int x = playhead->GetX();
    // A step backwards during playback, such as a jump to an earlier time, scrolls to the start
    // and repaints everything.
    if (x < oldX) {
        SendScrollX(0);
        Invalidate(TRUE);
        return 0;
    }
    const int scrollX = Doc()->GetScrollX();
    const bool held = IsFrameScrollBarHeld();
    // With a scroll offset of 1000 and a width of 800, an x of 1500 needs only the strips, while
    // 1800 falls through and scrolls so that the playhead comes to the left edge. While the user
    // holds the frame's bar the view does not scroll, so playback does not pull against the drag.
    if (x < scrollX + GetClientRect().Width() || held) {
        if (scrollX < x || held) {
            // The old strip and the new one, not what lies between them.
            const CRect client = GetClientRect();
            // The strips run the full height because the playhead's line extends beyond its image.
            // They stay separate pieces of the update region, which OnPaint draws one by one.
            for (CRect strip : {oldHandles, newHandles}) {
                strip.top = client.top;
                strip.bottom = client.bottom;
                CWnd::InvalidateRect(&strip, TRUE);
            }
            CWnd::InvalidateRect(&oldLabel, TRUE);
            CWnd::InvalidateRect(&newLabel, TRUE);
            UpdateWindow();
            return 1;
        }
    }
    SendScrollX(x);
    Invalidate(TRUE);
    return 0;
}

void CTrackViewer::RefreshHandles() {
    CTDocument* document = Doc();
    if (!document || !document->GetPlayhead())
        return;
    document->GetPlayhead()->Refresh();
    document->GetLeftHandle()->Refresh();
    document->GetRightHandle()->Refresh();
}

// --- the main frame ---------------------------------------------------------------------------

CWnd* CTrackViewer::Frame() {
    return AfxGetMainWnd();
}

void CTrackViewer::SendScrollX(int offset, int dragMayGrow) {
    // The limit at zero comes before the cast, because a negative offset would become a huge
    // unsigned value. SendMessage returns only after the frame has handled it, so callers can go
    // on to refresh the handles. Without a main window the request is dropped.
    if (CWnd* frame = Frame())
        frame->SendMessage(kMsgSetTimelineScrollX, static_cast<WPARAM>(std::max(offset, 0)),
                           dragMayGrow);
}

// The open flows replace the current document object, handing the view over to the new one, so
// the viewer follows the current document rather than keeping the one it was created with.
CTDocument* CTrackViewer::Doc() const {
    // Looked up at each call and possibly null, so callers test it first. A pointer taken from
    // here should not be kept across anything that may replace the document.
    m_document = GetCurrentDocument();
    return m_document;
}
