/*
 * Paints a scroll bar from skin strips and does the arithmetic of scrolling for its owner.
 * DrawScrollBar picks a strip for each zone by that zone's state and cuts it into slices: fixed
 * ones for the arrows and thumb ends, repeated ones for the stretches between. Along and DrawSlice
 * hide the orientation, so the rest works with one lengthwise coordinate. PositionFor turns a
 * scroll code into a valid position without setting it, and SendWheelLines turns wheel movement
 * into line scrolls.
 */
#include "controls/RFScrollControl.h"

#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"

#include <algorithm>
#include <cstdlib>

namespace {
int S(int value) {
    return CDpiScale::ScaleXByStep(value);
}
} // namespace

void CRFScrollControl::SetSkin(const RFScrollBarSkin& skin) {
    // The orientation is read here, so m_horizontal must be set before the skin is given.
    m_skinDCs = m_horizontal ? skin.horizontalFrames : skin.verticalFrames;
    m_skinSizes = m_horizontal ? skin.horizontalSizes : skin.verticalSizes;
    if (GetSafeHwnd())
        Invalidate();
}

// Disabled covers the whole bar; otherwise pressed outranks hot for the zone concerned.
int CRFScrollControl::StateOf(int zone) const {
    if (!m_enabled)
        return SkinDisabled;
    if (zone == m_pressedZone)
        return SkinPressed;
    if (zone == m_hotZone)
        return SkinHot;
    return SkinNormal;
}

void CRFScrollControl::OnLButtonDown(UINT flags, CPoint point) {
    m_pressed = TRUE;
    CXeScrollBarBase::OnLButtonDown(flags, point);
}

void CRFScrollControl::OnLButtonUp(UINT flags, CPoint point) {
    m_pressed = FALSE;
    CXeScrollBarBase::OnLButtonUp(flags, point);
}

CRect CRFScrollControl::Along(const CRect& across, int lead, int length) const {
    return m_horizontal ? CRect(lead, across.top, lead + length, across.bottom)
                        : CRect(across.left, lead, across.right, lead + length);
}

void CRFScrollControl::DrawSlice(CDC* target, const CRect& rect, CDC* source, const CSize& size,
                                 int from, int length) const {
    // Pieces of no length are skipped, which lets DrawThumb pass its parts without testing them.
    if (rect.IsRectEmpty() || length <= 0)
        return;
    if (m_horizontal)
        target->StretchBlt(rect.left, rect.top, rect.Width(), rect.Height(), source, from, 0,
                           length, size.cy, SRCCOPY);
    else
        target->StretchBlt(rect.left, rect.top, rect.Width(), rect.Height(), source, 0, from,
                           size.cx, length, SRCCOPY);
}

void CRFScrollControl::DrawTiled(CDC* target, const CRect& rect, CDC* source, const CSize& size,
                                 int from, int piece) const {
    if (piece <= 0)
        return;
    const int start = m_horizontal ? rect.left : rect.top;
    const int end = m_horizontal ? rect.right : rect.bottom;
    for (int at = start; at < end; at += piece) {
        // The last tile is cut in target and source alike, so it is not squeezed: a channel of 20
        // with a piece of 9 is drawn as 9, 9 and 2.
        const int length = std::min(piece, end - at);
        DrawSlice(target, Along(rect, at, length), source, size, from, length);
    }
}

void CRFScrollControl::DrawThumb(CDC* target, CDC* source, const CSize& size) const {
    const CRect& thumb = m_thumbRect;
    const int lead = m_horizontal ? thumb.left : thumb.top;
    const int len = m_horizontal ? thumb.Width() : thumb.Height();
    const int base = S(26);
    // The five parts add up to the thumb's length. Unscaled, a length of 40 gives ends of 4 and 4,
    // a middle of 12 and two fills of 10. A length of 7 gives ends of 3 and 4 and nothing between.
    const int c1 = std::min(len / 2, S(4));
    const int c2 = c1 < S(4) ? len - c1 : S(4);
    // The middle piece appears only when half of it, measured from the thumb's centre, stays clear
    // of the leading end: unscaled, from a length of 20 up.
    const int g = (m_thumbShown && len / 2 - S(12) / 2 >= c1) ? S(12) : 0;
    const int rest = std::max(0, len - g - c1 - c2);
    // Without the middle piece the first fill takes all the room and the second is empty.
    const int before = g ? rest / 2 : rest;
    const int after = rest - before;
    int at = lead;
    DrawSlice(target, Along(thumb, at, c1), source, size, base + S(0), c1);
    at += c1;
    DrawTiled(target, Along(thumb, at, before), source, size, base + S(4), S(4));
    at += before;
    DrawSlice(target, Along(thumb, at, g), source, size, base + S(8), g);
    at += g;
    DrawTiled(target, Along(thumb, at, after), source, size, base + S(20), S(4));
    at += after;
    DrawSlice(target, Along(thumb, at, c2), source, size, base + S(24), c2);
}

void CRFScrollControl::DrawScrollBar(CDC* dc) {
    if (!m_skinDCs || !m_skinSizes)
        return;
    const int width = m_clientRect.Width();
    const int height = m_clientRect.Height();
    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(dc) || !bitmap.CreateCompatibleBitmap(dc, width, height))
        return;
    // The bar is put together off screen and copied in one go, so half-drawn states do not
    // flicker.
    CBitmap* previous = memory.SelectObject(&bitmap);
    auto source = [&](int zone) { return m_skinDCs[StateOf(zone)]; };
    auto size = [&](int zone) { return m_skinSizes[StateOf(zone)]; };
    // Unscaled, the strip holds an arrow at 0, a channel at 17, the thumb from 26 to 54, a channel
    // at 54 and an arrow at 63, 80 in all. The offsets here and in DrawThumb must change together.
    DrawSlice(&memory, m_arrow1Rect, source(ZoneArrow1), size(ZoneArrow1), S(0), S(17));
    DrawSlice(&memory, m_arrow2Rect, source(ZoneArrow2), size(ZoneArrow2), S(63), S(17));
    DrawTiled(&memory, m_channel1Rect, source(ZoneChannel1), size(ZoneChannel1), S(17), S(9));
    DrawTiled(&memory, m_channel2Rect, source(ZoneChannel2), size(ZoneChannel2), S(54), S(9));
    if (!m_thumbRect.IsRectEmpty())
        DrawThumb(&memory, source(ZoneThumb), size(ZoneThumb));
    dc->BitBlt(0, 0, width, height, &memory, 0, 0, SRCCOPY);
    // The bitmap is destroyed before memory, so it has to be deselected first.
    memory.SelectObject(previous);
}

int CRFScrollControl::PositionFor(UINT code, int thumbPosition, int line) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(&info, SIF_ALL);
    const int page = static_cast<int>(info.nPage);
    // The furthest position still shows a full page: a maximum of 100 with a page of 30 gives 70.
    // A page larger than the maximum gives 0, which keeps the clamp's bounds in order.
    const int last = std::max(0, info.nMax - page);
    int position = info.nPos;
    switch (code) {
    case SB_LINEUP:
        position -= line;
        break;
    case SB_LINEDOWN:
        position += line;
        break;
    case SB_PAGEUP:
        position -= page;
        break;
    case SB_PAGEDOWN:
        position += page;
        break;
    case SB_TOP:
        position = 0;
        break;
    case SB_BOTTOM:
        position = last;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        position = thumbPosition;
        break;
    default:
        break;
    }
    // Line and page steps may overshoot either end and are pulled back here; an unlisted code
    // returns the current position.
    return std::clamp(position, 0, last);
}

void CRFScrollControl::SetRangeIfChanged(int maximum, int page, int position) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(&info, SIF_ALL);
    // Nothing is set when all values already match, which spares a needless redraw of the bar.
    if (info.nMin == 0 && info.nMax == maximum && static_cast<int>(info.nPage) == page &&
        info.nPos == position)
        return;
    SCROLLINFO wanted{sizeof(SCROLLINFO),
                      SIF_RANGE | SIF_PAGE | SIF_POS,
                      0,
                      maximum,
                      static_cast<UINT>(std::max(0, page)),
                      position,
                      0};
    SetScrollInfo(&wanted, TRUE);
}

bool CRFScrollControl::SendWheelLines(CWnd& view, short delta) const {
    // Less than one full notch sends nothing, and the false result tells the caller so; the
    // remainder is not kept for the next call.
    if (delta > -WHEEL_DELTA && delta < WHEEL_DELTA)
        return false;
    const LPARAM bar = reinterpret_cast<LPARAM>(GetSafeHwnd());
    const WPARAM code = delta > 0 ? SB_LINEUP : SB_LINEDOWN;
    // Each notch is one line message: a delta of 240 sends SB_LINEUP twice, and a single
    // SB_ENDSCROLL closes the series.
    for (int notches = std::abs(delta) / WHEEL_DELTA; notches > 0; --notches)
        view.SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0), bar);
    view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), bar);
    return true;
}
