/*
 * Lists the document's captions as rows of a time box and a text box. RebuildRows collects and
 * sorts them, LayoutRows writes the boxes into the captions themselves, UpdateScrollBar takes the
 * range from the last row's box, and ScrollSelectedRowIntoView adjusts the position. A resize
 * repeats the last three in the same order, because each step reads what the one before it wrote.
 * Boxes are kept as if the list stood at scroll 0, so painting subtracts m_scrollPosition and hit
 * testing adds it. Text measures are kept between layouts, which spares rows that merely moved.
 */
#include "library/CaptionLibrarySubWnd.h"

#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/OwnerDraw.h"
#include "controls/SimpleWindowClass.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/ElementTypes.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TextInfo.h"
#include "document/TrackViewerLink.h"
#include "editing/AppShellServices.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/ScrollBar.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cwchar>

namespace {

constexpr wchar_t kListClass[] = L"RFCaptionLibraryList";

int ScrollBarWidth() {
    return CDpiScale::ScaleXByStep(17);
}

int RowGap() {
    return CDpiScale::ScaleYByStep(10);
}

// Exact instants, whatever the rates: converting one time to the other's rate drops a fraction
// of a frame, and that compare is no order to sort by across rates.
bool ShowsEarlier(const std::shared_ptr<CTCaption>& a, const std::shared_ptr<CTCaption>& b) {
    const CTimeStamp& x = a->GetListTime();
    const CTimeStamp& y = b->GetListTime();
    // A rate of 0 is no time; it counts as 1 so that the order stays an order.
    const __int128 xRate = std::max(x.rate, 1);
    const __int128 yRate = std::max(y.rate, 1);
    // Compares key / rate with both sides multiplied out: key 10 at rate 25 against key 13 at rate
    // 30 gives 10 * 30 = 300 < 13 * 25 = 325, so the first is earlier. The 128-bit product has
    // room for a 64-bit key times an int rate.
    return static_cast<__int128>(x.Key()) * yRate < static_cast<__int128>(y.Key()) * xRate;
}

} // namespace

CCaptionLibrarySubWnd::CCaptionLibrarySubWnd() {
    m_measureFont.lfHeight = CDpiScale::ScaleX(14);
    m_measureFont.lfWeight = 400;
    m_measureFont.lfCharSet = DEFAULT_CHARSET;
    m_measureFont.lfOutPrecision = OUT_STROKE_PRECIS;
    m_measureFont.lfClipPrecision = CLIP_STROKE_PRECIS;
    m_measureFont.lfQuality = PROOF_QUALITY;
    // Copies at most 31 characters; the member starts zeroed, so the name stays terminated.
    std::wcsncpy(m_measureFont.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
}

CCaptionLibrarySubWnd::~CCaptionLibrarySubWnd() = default;

BOOL CCaptionLibrarySubWnd::Create(CWnd* parent, UINT id) {
    if (!RegisterSimpleWindowClass(kListClass))
        return FALSE;
    return CWnd::Create(kListClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 0, 0),
                        parent, id);
}

int CCaptionLibrarySubWnd::OnCreate(LPCREATESTRUCT cs) {
    if (!m_scrollControl.Create(WS_CHILD | WS_VISIBLE | SBS_VERT | SBS_RIGHTALIGN, CRect(), this,
                                kCaptionLibraryScrollId)) {
        LogError("library", "captions: the scroll control could not be made");
    } else {
        // These figures stand only until UpdateScrollBar sets range and page from the rows; the
        // bar starts hidden and disabled.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 100, 0, 0};
        m_scrollControl.SetScrollInfo(&info, FALSE);
        m_scrollControl.SetSkin(CGlobalMemoryDCManager::GetInstance()->GetSkin());
        HideScrollBar();
    }
    return CWnd::OnCreate(cs);
}

// --- rows ---------------------------------------------------------------------------------------

void CCaptionLibrarySubWnd::RebuildRows() {
    // The measures in m_measured are kept here, so captions that come back unchanged are not
    // measured again.
    m_rows.clear();
    CTContainer::ElementList captions;
    if (const CTDocument* document = GetCurrentDocument())
        document->CollectByType(captions, kElementCaption, 0);
    // The rows share ownership, so a caption that the document has since dropped can still be
    // painted until the next rebuild.
    for (const auto& element : captions)
        if (auto caption = std::dynamic_pointer_cast<CTCaption>(element))
            if (caption->IsListed() && caption->IsEnabled())
                m_rows.push_back(std::move(caption));
    // Captions that start at the same instant keep the order in which the document gave them.
    std::stable_sort(m_rows.begin(), m_rows.end(), ShowsEarlier);
    if (m_rows.empty()) {
        HideScrollBar();
    } else {
        LayoutRows();
        UpdateScrollBar();
        ScrollSelectedRowIntoView();
    }
    if (GetSafeHwnd()) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void CCaptionLibrarySubWnd::ClearRows() {
    m_rows.clear();
    // A rebuild keeps the measures, but here they go too, so the next layout measures every row
    // afresh.
    m_measured.clear();
    if (GetSafeHwnd()) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void CCaptionLibrarySubWnd::LayoutRows() {
    if (m_rows.empty() || !GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int sy6 = CDpiScale::ScaleYByStep(6);
    const int textLeft = CDpiScale::ScaleXByStep(87);
    // Room for the scroll bar is taken off whether or not it is shown, so showing or hiding it
    // changes no row's width and forces no new measuring.
    const int textRight = client.Width() - ScrollBarWidth() - CDpiScale::ScaleXByStep(9);
    const int timeLeft = CDpiScale::ScaleXByStep(11);
    const int timeRight = timeLeft + CDpiScale::ScaleXByStep(72);
    const int timeHeight = CDpiScale::ScaleYByStep(19);
    CDC measure;
    if (!measure.CreateCompatibleDC(nullptr))
        LogError("library", "captions: no device context to measure the rows with");
    // The new map is filled while MeasureRow still reads the old one, then replaces it; measures
    // of captions no longer listed disappear that way.
    std::unordered_map<const CTCaption*, MeasuredRow> measured;
    measured.reserve(m_rows.size());
    m_rowsMeasured = 0;
    int y = CDpiScale::ScaleYByStep(20);
    for (const auto& caption : m_rows) {
        const MeasuredRow& row = measured[caption.get()] =
            MeasureRow(caption, measure, textLeft, textRight, y);
        caption->SetListTextRect(CRect(textLeft, y, textRight, y + row.extent + sy6));
        caption->SetListTimeRect(CRect(timeLeft, y, timeRight, y + timeHeight));
        // With unscaled steps and an extent of 36, the first text box spans 20 to 20 + 36 + 6 = 62
        // and the next row starts at 62 + 10 = 72.
        y += row.extent + sy6 + RowGap();
    }
    m_measured = std::move(measured);
}

CCaptionLibrarySubWnd::MeasuredRow
CCaptionLibrarySubWnd::MeasureRow(const std::shared_ptr<CTCaption>& caption, CDC& measure, int left,
                                  int right, int top) {
    CTextInfo& text = caption->GetTextInfo();
    if (const auto kept = m_measured.find(caption.get()); kept != m_measured.end()) {
        MeasuredRow row = kept->second;
        // The map is keyed by address, and a new caption can get the address of a destroyed one;
        // the weak pointer tells them apart, since it no longer locks for the old caption. The
        // change count and the two edges then show that neither the text nor the box width has
        // changed.
        if (row.caption.lock() == caption && row.text == &text &&
            row.changes == text.GetChangeCount() && row.left == left && row.right == right) {
            // A row that moves up from 124 to 72 shifts its measured text by 72 - 124 = -52.
            if (row.top != top)
                text.OffsetPreview(top - row.top);
            row.top = top;
            return row;
        }
    }
    ++m_rowsMeasured;
    const int sx13 = CDpiScale::ScaleXByStep(13);
    const int sy6 = CDpiScale::ScaleYByStep(6);
    int extent = 0;
    if (!text.GetText().IsEmpty() && measure.GetSafeHdc()) {
        // The characters keep where they were measured; the row draws them there.
        const RECT box{left + sx13, top + sy6, right - sx13, top + sy6};
        int height = 0;
        text.MeasureHeight(measure.GetSafeHdc(), height, box, &m_measureFont);
        extent = height + sy6;
    }
    // Empty text arrives here with 0 and gets the least height, which also keeps the row taller
    // than its time box of 19 steps.
    extent = std::max(extent, CDpiScale::ScaleYByStep(36));
    // Without a device context nothing was measured, and the next layout tries again.
    const void* measuredText = measure.GetSafeHdc() ? &text : nullptr;
    return MeasuredRow{caption, measuredText, text.GetChangeCount(), left, right, top, extent};
}

int CCaptionLibrarySubWnd::GetContentHeight() const {
    // Valid only after LayoutRows, which writes the box read here: a last box that ends at 114
    // with a gap of 10 makes the content 124 high.
    return m_rows.empty() ? 0 : m_rows.back()->GetListTextRect().bottom + RowGap();
}

void CCaptionLibrarySubWnd::HideScrollBar() {
    m_scrollPosition = 0;
    m_scrollBarShown = false;
    if (!m_scrollControl.GetSafeHwnd())
        return;
    m_scrollControl.EnableWindow(FALSE);
    m_scrollControl.ShowWindow(SW_HIDE);
}

void CCaptionLibrarySubWnd::UpdateScrollBar() {
    if (!GetSafeHwnd() || !m_scrollControl.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int content = GetContentHeight();
    const int page = client.Height();
    const bool shown = content > page;
    // With content of 500 and a page of 200 the last position is 300, so 350 left over from a
    // longer list is drawn back to 300. When everything fits the position must be 0, or the rows
    // would be painted shifted with no bar to bring them back.
    if (!shown)
        m_scrollPosition = 0;
    else if (m_scrollPosition > content - page)
        m_scrollPosition = content - page;
    m_scrollControl.SetRangeIfChanged(content, page, m_scrollPosition);
    m_scrollBarShown = shown;
    m_scrollControl.EnableWindow(shown ? TRUE : FALSE);
    m_scrollControl.ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

CTCaption* CCaptionLibrarySubWnd::FindSelectedRow() const {
    const auto it = std::find_if(m_rows.begin(), m_rows.end(),
                                 [](const auto& caption) { return caption->IsSelected() != 0; });
    return it == m_rows.end() ? nullptr : it->get();
}

void CCaptionLibrarySubWnd::ScrollSelectedRowIntoView() {
    const CTCaption* selected = FindSelectedRow();
    if (!selected || !m_scrollBarShown || !GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const CRect& row = selected->GetListTextRect();
    int position = m_scrollPosition;
    // In a client 200 high at position 0, a row from 250 to 292 gives 292 + 10 - 200 = 102. The
    // top is tested last, so a row taller than the client shows its beginning.
    if (row.bottom + RowGap() > position + client.Height())
        position = row.bottom + RowGap() - client.Height();
    if (row.top < position)
        position = row.top;
    SetScrollPosition(position);
}

// Neither clamps nor repaints; OnVScroll, for one, does both around its call.
void CCaptionLibrarySubWnd::SetScrollPosition(int position) {
    if (position == m_scrollPosition)
        return;
    m_scrollPosition = position;
    SCROLLINFO moved{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
    m_scrollControl.SetScrollInfo(&moved, TRUE);
}

std::shared_ptr<CTCaption> CCaptionLibrarySubWnd::RowAt(POINT point) const {
    // A point in the gap between two rows, or between a row's two boxes, hits nothing.
    for (const auto& caption : m_rows)
        if (caption->GetListTextRect().PtInRect(point) ||
            caption->GetListTimeRect().PtInRect(point))
            return caption;
    return nullptr;
}

// --- window -------------------------------------------------------------------------------------

BOOL CCaptionLibrarySubWnd::OnEraseBkgnd(CDC*) {
    // OnPaint fills the whole client area from a memory buffer, so erasing first would only add
    // flicker.
    return TRUE;
}

void CCaptionLibrarySubWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    dc.FillSolidRect(&client, CUITheme::GetColor040());
    for (const auto& caption : m_rows) {
        CRect row;
        row.UnionRect(&caption->GetListTextRect(), &caption->GetListTimeRect());
        // At position 102 a row from 250 to 292 is tested at 148 to 190; rows wholly outside the
        // client are not drawn.
        row.OffsetRect(0, -m_scrollPosition);
        CRect visible;
        if (!visible.IntersectRect(&row, &client))
            continue;
        // The caption's boxes are unscrolled, so it must be given the offset before it draws.
        caption->SetListScrollY(m_scrollPosition);
        caption->DrawLibraryRow(dc);
    }
    paint.Flush();
}

void CCaptionLibrarySubWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (m_scrollControl.GetSafeHwnd()) {
        const int width = ScrollBarWidth();
        m_scrollControl.MoveWindow(cx - width, 0, width, cy, TRUE);
    }
    if (m_rows.empty())
        return;
    LayoutRows();
    UpdateScrollBar();
    ScrollSelectedRowIntoView();
}

void CCaptionLibrarySubWnd::OnVScroll(UINT code, int thumbPosition) {
    // The end of a scroll brings no new position; the codes before it have already moved the list.
    if (code == SB_ENDSCROLL || !m_scrollControl.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // The max keeps the clamp's upper bound from falling below 0 when the rows are shorter than
    // the window; std::clamp is undefined for reversed bounds.
    const int last = std::max(0, GetContentHeight() - client.Height());
    const int position = std::clamp(
        m_scrollControl.PositionFor(code, thumbPosition, CDpiScale::ScaleY(20)), 0, last);
    SetScrollPosition(position);
    Invalidate(FALSE);
    UpdateWindow();
}

BOOL CCaptionLibrarySubWnd::OnMouseWheel(UINT flags, short delta, CPoint screenPoint) {
    if (!m_scrollControl.SendWheelLines(*this, delta))
        return FALSE;
    return CWnd::OnMouseWheel(flags, delta, screenPoint);
}

void CCaptionLibrarySubWnd::OnLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    CWnd::OnLButtonDown(flags, point);
    CTDocument* document = GetCurrentDocument();
    if (m_rows.empty() || !document)
        return;
    const std::shared_ptr<CTCaption> hit = RowAt(CPoint(point.x, point.y + m_scrollPosition));
    // A locked caption counts as a miss, so a click on it goes on to the code that ends editing.
    if (hit && !hit->IsLocked()) {
        // Clearing the whole document's selection first leaves the clicked caption as the one
        // FindSelectedRow finds, even when an earlier row was selected.
        document->SetSelected(0);
        hit->SetSelected(1);
        // The selection handles follow when they stand joined with the playhead.
        document->SetPlayheadTime(hit->GetListTime());
        document->RebuildSnapPoints();
        // The list is scrolled and repainted before editing begins, so the row already stands in
        // its final place by then.
        ScrollSelectedRowIntoView();
        Invalidate(FALSE);
        UpdateWindow();
        document->BeginCaptionTextEdit(this);
        return;
    }
    // A miss changes the selection only when the caption being edited is itself selected;
    // otherwise the selection stays as it was.
    const CTCaption* edited = document->GetEditedCaption();
    if (!edited || !edited->IsSelected())
        return;
    document->SetSelected(0);
    // The editor shows a caption that is no longer selected: it must close even while shown.
    if (IAppShellServices* shell = GetAppShellServices())
        shell->SyncCaptionEditing(1);
    if (CTrackViewerLink* view = document->GetView())
        view->Invalidate(CRect(), TRUE);
}

LRESULT CCaptionLibrarySubWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL) {
        OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
