/*
 * Places, draws and hit-tests three markers on a timeline: the current time and the two ends of a
 * time selection. Setting a time derives the content x and from it the view x; setting a view x
 * goes the other way. Both then call the subclass's UpdateRects, whose rectangles the hit tests,
 * drawing and tooltips read. The constructors compute no rectangles, so a time or an x has to be
 * set first. The view x is stored, so Refresh has to run after a zoom or scroll change.
 */
#include "document/TimelineItems.h"

#include "controls/DpiScale.h"
#include "controls/ToolTipDlg.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/TDocument.h"
#include "document/ThemePainting.h"
#include "document/TimeCode.h"
#include "document/Timeline.h"
#include "document/TrackViewerLink.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TipWindow.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

CString TimelineItemText(const wchar_t* id, const wchar_t* englishDefault) {
    if (const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage())
        return language->GetString(L"TimelineItem", id, englishDefault);
    return CString(englishDefault);
}

// "<label>  <time>\n<duration label>  <duration>".
CString SelectionToolTipText(const wchar_t* id, const wchar_t* englishDefault,
                             const CTimeStamp& time, const CTimeStamp& duration) {
    CString text = TimelineItemText(id, englishDefault);
    // The format strings are fixed and the translated labels are appended as plain text, so a
    // percent sign in a translation is not read as a format.
    text.AppendFormat(L"  %s\n", FormatTimeCode(time).GetString());
    text += TimelineItemText(L"IDS_TIMELINE_ITEM_DURATION", L"Duration:");
    text.AppendFormat(L"  %s", FormatTimeCode(duration).GetString());
    return text;
}

// Rectangles that only share an edge do not meet, and neither does an empty one, so an item
// without an image fails every test of its image rectangle.
bool Meets(const CRect& a, const CRect& b) {
    CRect meet;
    return meet.IntersectRect(&a, &b) != FALSE;
}

} // namespace

// --- shared -----------------------------------------------------------------------------------

CTimelineToolItemBase::CTimelineToolItemBase(const CTDocument* owner, CThemeImage* image)
    : m_image(image), m_owner(owner) {}

int CTimelineToolItemBase::ScrollX() const {
    return m_owner ? m_owner->GetScrollX() : 0;
}

CSize CTimelineToolItemBase::ImageSize() const {
    return m_image ? ThemeFrameSize(*m_image) : CSize(0, 0);
}

void CTimelineToolItemBase::SetTime(const CTimeStamp& time) {
    m_time = time;
    m_x = CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(time);
    m_viewX = m_x - ScrollX();
    // Comes last because UpdateRects builds the rectangles from m_viewX.
    UpdateRects();
}

// The line stays at the given pixel while the time is rounded to a frame, so a later Refresh can
// move it slightly. With a scroll of 50, view x 100 gives content x 150, and the time is read from
// 150.
void CTimelineToolItemBase::SetViewX(int x) {
    m_viewX = x;
    m_x = std::max(0, x + ScrollX());
    UpdateRects();
    CTimeline::GetInstance().GetCurrentUnit().PixelToTime(m_time, m_x, 1);
}

void CTimelineToolItemBase::Refresh() {
    // Passes a copy because SetTime takes a reference and overwrites m_time.
    SetTime(CTimeStamp(m_time));
}

CRect CTimelineToolItemBase::GetColumnRect(int bottom) const {
    CRect column(m_viewX, m_imageRect.top, m_viewX + 1, std::max(m_imageRect.bottom, bottom));
    // Without an image the rectangle is empty and the column stays one pixel wide.
    if (!m_imageRect.IsRectEmpty())
        column |= m_imageRect;
    return column;
}

void CTimelineToolItemBase::DrawHandle(CDC* dc, const CRect& clip, COLORREF lineColor) const {
    if (!dc)
        return;
    const CTrackViewerLink* view = m_owner ? m_owner->GetView() : nullptr;
    const CRect column = GetColumnRect(view ? view->GetViewRect().bottom : clip.bottom);
    if (!Meets(column, clip))
        return;
    const int lineX = m_viewX - clip.left;
    // Where the line crosses a clip that the image does not meet, the clip starts below the image
    // or there is no image, so the line takes the full height.
    if (!Meets(m_imageRect, clip)) {
        dc->FillSolidRect(lineX, 0, 1, clip.Height(), lineColor);
        return;
    }
    // The line starts under the image and is not painted behind it: with the image's bottom at 20
    // and a clip from 10 to 100, lineTop is 10 and 80 pixels are filled.
    const int lineTop = std::max(0, m_imageRect.bottom - clip.top);
    if (lineTop < clip.Height())
        dc->FillSolidRect(lineX, lineTop, 1, clip.Height() - lineTop, lineColor);
    if (m_image)
        BlendThemeFrame(*dc, *m_image, 0, m_imageRect.left - clip.left, m_imageRect.top - clip.top,
                        255);
}

void CTimelineToolItemBase::ShowSelectionToolTip(POINT origin, int imageEdge,
                                                 const CTimeStamp& duration, int moveOnly) const {
    CToolTipDlg* tip = GetMainFrameToolTip();
    if (!tip)
        return;
    // An inactive handle also takes down a tooltip that is still showing.
    if (!m_active) {
        tip->ShowWindow(SW_HIDE);
        return;
    }
    tip->SetTipText(GetToolTipText(duration));
    const POINT at{origin.x + imageEdge, origin.y - CDpiScale::ScaleY(40)};
    // The text is already renewed here, so a visible tooltip needs only its new position.
    if (moveOnly && tip->IsWindowVisible()) {
        tip->MoveTo(at);
        return;
    }
    tip->ShowWindow(SW_HIDE);
    tip->ShowAt(at);
}

// --- playhead ---------------------------------------------------------------------------------

CTimelinePlayheadItem::CTimelinePlayheadItem(const CTDocument* owner)
    : CTimelinePlayheadItem(owner, CUITheme::GetTimelinePlayheadImage(), nullptr) {}

CTimelinePlayheadItem::CTimelinePlayheadItem(const CTDocument* owner, CThemeImage* image,
                                             CFont* labelFont)
    : CTimelineToolItemBase(owner, image), m_labelFont(labelFont) {}

void CTimelinePlayheadItem::UpdateRects() {
    const CSize size = ImageSize();
    // The extra pixel on the right makes room for the line: an image 11 wide at view x 200 covers
    // 195 to 205, with 200 in the middle.
    m_imageRect = CRect(m_viewX - size.cx / 2, 0, m_viewX + size.cx / 2 + 1, size.cy);
    const int left = m_imageRect.right + CDpiScale::ScaleXByStep(10);
    m_labelRect = CRect(left, 0, left + CDpiScale::ScaleXByStep(120),
                        CDpiScale::ScaleYByStep(46) - CDpiScale::ScaleYByStep(30));
}

bool CTimelinePlayheadItem::HitTest(POINT point) {
    m_grabOffset = 0;
    if (!m_imageRect.PtInRect(point))
        return false;
    // Signed: a press 3 pixels left of the line gives -3, and the pointer's x less this offset is
    // the line's x.
    m_grabOffset = point.x - m_viewX;
    return true;
}

void CTimelinePlayheadItem::Draw(CDC* dc, const CRect& clip) {
    DrawHandle(dc, clip, CUITheme::GetColor071());
}

void CTimelinePlayheadItem::UpdateToolTip(POINT, const CTimeStamp&, int) {
    if (CTipWindow* tipWindow = GetMainFrameTipWindow())
        tipWindow->HideTipWindow();
}

CString CTimelinePlayheadItem::GetToolTipText(const CTimeStamp&) const {
    return CString();
}

void CTimelinePlayheadItem::DrawTimeLabel(CDC* dc, const CRect& clip) {
    // Formatted before the early return, so GetLabelText is current even when nothing is drawn.
    m_labelText = FormatTimeCode(m_time);
    if (!dc || !Meets(m_labelRect, clip))
        return;
    CFont* font = m_labelFont ? m_labelFont : CUITheme::FontArial13;
    CFont* previous = font ? dc->SelectObject(font) : nullptr;
    dc->SetTextColor(CUITheme::GetColor066());
    dc->SetBkMode(TRANSPARENT);
    CRect label = m_labelRect;
    // Moves the label from view coordinates to the context's, whose origin is the clip's corner.
    label.OffsetRect(-clip.left, -clip.top);
    dc->DrawText(m_labelText, &label, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
    if (previous)
        dc->SelectObject(previous);
}

// --- selection start --------------------------------------------------------------------------

CTimelineSelectionLeftItem::CTimelineSelectionLeftItem(const CTDocument* owner)
    : CTimelineSelectionLeftItem(owner, CUITheme::GetTimelineLeftImage()) {}

CTimelineSelectionLeftItem::CTimelineSelectionLeftItem(const CTDocument* owner, CThemeImage* image)
    : CTimelineToolItemBase(owner, image) {}

void CTimelineSelectionLeftItem::UpdateRects() {
    const CSize size = ImageSize();
    // The right edge is exclusive, hence the added 1: an image 12 wide at view x 200 covers 189 to
    // 200, and its last column lies on the line.
    m_imageRect = CRect(m_viewX - size.cx + 1, 0, m_viewX + 1, size.cy);
}

bool CTimelineSelectionLeftItem::HitTest(POINT point) {
    m_grabOffset = 0;
    if (!m_imageRect.PtInRect(point))
        return false;
    // Counted leftwards, against the playhead's sign: a press at 195 with the line at 200 gives 5,
    // so the line is the pointer's x plus the offset.
    m_grabOffset = std::max(0, m_viewX - static_cast<int>(point.x));
    return true;
}

void CTimelineSelectionLeftItem::Draw(CDC* dc, const CRect& clip) {
    DrawHandle(dc, clip, CUITheme::GetColor069());
}

void CTimelineSelectionLeftItem::UpdateToolTip(POINT origin, const CTimeStamp& duration,
                                               int moveOnly) {
    ShowSelectionToolTip(origin, m_imageRect.right, duration, moveOnly);
}

CString CTimelineSelectionLeftItem::GetToolTipText(const CTimeStamp& duration) const {
    return SelectionToolTipText(L"IDS_TIMELINE_ITEM_SELECTION_START", L"Selection start:", m_time,
                                duration);
}

// --- selection end ----------------------------------------------------------------------------

CTimelineSelectionRightItem::CTimelineSelectionRightItem(const CTDocument* owner)
    : CTimelineSelectionRightItem(owner, CUITheme::GetTimelineRightImage()) {}

CTimelineSelectionRightItem::CTimelineSelectionRightItem(const CTDocument* owner,
                                                         CThemeImage* image)
    : CTimelineToolItemBase(owner, image) {}

void CTimelineSelectionRightItem::UpdateRects() {
    const CSize size = ImageSize();
    // The first image column lies on the line: 12 wide at view x 200 covers 200 to 211.
    m_imageRect = CRect(m_viewX, 0, m_viewX + size.cx, size.cy);
}

bool CTimelineSelectionRightItem::HitTest(POINT point) {
    m_grabOffset = 0;
    if (!m_imageRect.PtInRect(point))
        return false;
    // Counted rightwards from the line, so here the offset is subtracted from the pointer's x to
    // find the line.
    m_grabOffset = std::max(0, static_cast<int>(point.x) - m_viewX);
    return true;
}

void CTimelineSelectionRightItem::Draw(CDC* dc, const CRect& clip) {
    DrawHandle(dc, clip, CUITheme::GetColor070());
}

void CTimelineSelectionRightItem::UpdateToolTip(POINT origin, const CTimeStamp& duration,
                                                int moveOnly) {
    ShowSelectionToolTip(origin, m_imageRect.left, duration, moveOnly);
}

CString CTimelineSelectionRightItem::GetToolTipText(const CTimeStamp& duration) const {
    return SelectionToolTipText(L"IDS_TIMELINE_ITEM_SELECTION_END", L"Selection end:", m_time,
                                duration);
}
