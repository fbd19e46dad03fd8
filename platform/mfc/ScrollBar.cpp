/*
 * Keeps scroll state for two kinds of bar behind one set of functions. A window's own bars live in
 * a map shared by the whole process, while a scroll-bar control holds its state in m_info and is
 * reached by messages. The position and range helpers build a SCROLLINFO with a one-field mask and
 * go through SetScrollInfo and GetScrollInfo. Changes to either store pass through
 * ApplyScrollInfo, and the thumb arithmetic relies on the limits it enforces.
 */
#include "platform/mfc/ScrollBar.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/detail/ControlSupport.h"

#include <algorithm>
#include <map>

using namespace rf::mfc::detail;

namespace rf::mfc {

// The limits are enforced again whatever the mask holds, so a new range or page alone can move the
// position. With a range of 0 to 99 and a page of 10, span is 100 and top is 99 - 9 = 90, so a
// position of 95 becomes 90.
void ApplyScrollInfo(SCROLLINFO& state, const SCROLLINFO& change) {
    if (change.fMask & SIF_RANGE) {
        state.nMin = change.nMin;
        state.nMax = change.nMax;
    }
    if (change.fMask & SIF_PAGE)
        state.nPage = change.nPage;
    if (change.fMask & SIF_POS)
        state.nPos = change.nPos;
    // Widened before the subtraction, because the span of a range from INT_MIN to INT_MAX does not
    // fit an int.
    const long long span = static_cast<long long>(state.nMax) - state.nMin + 1;
    if (span <= 0)
        state.nPage = 0;
    else if (state.nPage > span)
        state.nPage = static_cast<UINT>(span);
    // A page of 0 or 1 leaves nMax itself reachable. For an empty range such as 5 to 4, top is 4,
    // and the upper bound is raised to nMin because std::clamp needs its bounds in order; the
    // position becomes 5.
    const long long top = static_cast<long long>(state.nMax) -
                          std::max<long long>(static_cast<long long>(state.nPage) - 1, 0);
    state.nPos = static_cast<int>(
        std::clamp<long long>(state.nPos, state.nMin, std::max<long long>(top, state.nMin)));
}

} // namespace rf::mfc

namespace {

// The window's own bars, by window and bar.
std::map<std::pair<HWND, int>, SCROLLINFO>& OwnBars() {
    static std::map<std::pair<HWND, int>, SCROLLINFO> bars;
    return bars;
}

// An entry is made at first use, even by a query, and starts with a range of 0 to 0. The pointer
// stays valid while other bars are added, since std::map does not move its elements. SB_CTL and
// SB_BOTH give null.
SCROLLINFO* OwnBar(HWND hwnd, int bar) {
    if (!IsWindow(hwnd) || (bar != SB_HORZ && bar != SB_VERT))
        return nullptr;
    auto [it, added] =
        OwnBars().try_emplace({hwnd, bar}, SCROLLINFO{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0});
    return &it->second;
}

// The mask in out is the caller's request; fields it does not name keep the values the caller left
// there.
void Fill(SCROLLINFO& out, const SCROLLINFO& state) {
    if (out.fMask & SIF_RANGE) {
        out.nMin = state.nMin;
        out.nMax = state.nMax;
    }
    if (out.fMask & SIF_PAGE)
        out.nPage = state.nPage;
    if (out.fMask & SIF_POS)
        out.nPos = state.nPos;
    if (out.fMask & SIF_TRACKPOS)
        out.nTrackPos = state.nTrackPos;
}

} // namespace

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
    if (!info)
        return 0;
    if (bar == SB_CTL)
        return static_cast<int>(SendMessage(hwnd, SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw),
                                            reinterpret_cast<LPARAM>(info)));
    SCROLLINFO* state = OwnBar(hwnd, bar);
    if (!state)
        return 0;
    rf::mfc::ApplyScrollInfo(*state, *info);
    return state->nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
    if (!info || !(info->fMask & SIF_ALL))
        return FALSE;
    if (bar == SB_CTL)
        return static_cast<BOOL>(
            SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
    SCROLLINFO* state = OwnBar(hwnd, bar);
    if (!state)
        return FALSE;
    Fill(*info, *state);
    return TRUE;
}

// The old position has to be read before the change overwrites it. If that query fails, nothing is
// set and the result is 0. The stored position can differ from pos, because it is clamped.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    SCROLLINFO previous{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &previous))
        return 0;
    SCROLLINFO change{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &change, redraw);
    return previous.nPos;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

// The position is not in the mask but is still pulled into the new range: with no page, position
// 80 becomes 50 when the range changes to 0 to 50.
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    if (!IsWindow(hwnd))
        return FALSE;
    SCROLLINFO change{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    SetScrollInfo(hwnd, bar, &change, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &info))
        return FALSE;
    if (minPos)
        *minPos = info.nMin;
    if (maxPos)
        *maxPos = info.nMax;
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    if (bar != SB_CTL)
        return FALSE;
    return static_cast<BOOL>(SendMessage(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
}

BOOL GetScrollBarInfo(HWND hwnd, LONG object, PSCROLLBARINFO info) {
    if (object != OBJID_CLIENT || !info)
        return FALSE;
    return static_cast<BOOL>(
        SendMessage(hwnd, SBM_GETSCROLLBARINFO, 0, reinterpret_cast<LPARAM>(info)));
}

// --- the control --------------------------------------------------------------------------------

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The window class has to be registered before a window can be created by its name.
    RegisterControlClasses();
    return CWnd::Create(L"ScrollBar", L"", style, rect, parent, id);
}

// The leading :: is needed in these wrappers: inside the class the plain name finds the member,
// not the global function.
BOOL CScrollBar::SetScrollInfo(LPCSCROLLINFO info, BOOL redraw) {
    ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw);
    return TRUE;
}
// The caller need not fill in fMask, as mask replaces it, but info must point to a structure.
BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO info, UINT mask) {
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, info);
}
int CScrollBar::SetScrollPos(int pos, BOOL redraw) {
    return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw);
}
int CScrollBar::GetScrollPos() const {
    return ::GetScrollPos(m_hWnd, SB_CTL);
}
void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL redraw) {
    ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw);
}

BOOL CScrollBar::EnableScrollBar(UINT arrows) {
    return ::EnableScrollBar(m_hWnd, SB_CTL, arrows);
}

BOOL CScrollBar::GetScrollBarInfo(PSCROLLBARINFO info) const {
    return ::GetScrollBarInfo(m_hWnd, OBJID_CLIENT, info);
}

// The thumb's share of the bar is the page's share of the range. With a range of 0 to 99, a page
// of 10 and a bar 200 pixels long, the thumb is 20 long; at position 45 it starts at 180 * 45 / 90
// = 90, and at the last position, 90, it starts at 180 and ends flush with the bar.
std::pair<int, int> CScrollBar::Thumb() const {
    CRect rc;
    GetClientRect(&rc);
    const long long span = static_cast<long long>(m_info.nMax) - m_info.nMin + 1;
    if (span <= 0)
        return {0, 0};
    const int length = (GetStyle() & SBS_VERT) ? rc.Height() : rc.Width();
    const int thumb =
        std::max(8, static_cast<int>(length * std::max<long long>(m_info.nPage, 1) / span));
    // The number of steps the position can take. It is kept at 1 or more because a page that fills
    // the range leaves none, and the division below would then be by zero.
    const long long travel = std::max<long long>(span - std::max<long long>(m_info.nPage, 1), 1);
    return {static_cast<int>((length - thumb) * (m_info.nPos - m_info.nMin) / travel), thumb};
}

void CScrollBar::Paint() {
    // Constructed even when no thumb follows, since CPaintDC marks the area as painted; otherwise
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    const bool vertical = (GetStyle() & SBS_VERT) != 0;
    const auto [at, thumb] = Thumb();
    if (thumb == 0)
        return;
    if (vertical)
        dc.FillSolidRect(rc.left, rc.top + at, rc.Width(), thumb, GetSysColor(COLOR_BTNSHADOW));
    else
        dc.FillSolidRect(rc.left + at, rc.top, thumb, rc.Height(), GetSysColor(COLOR_BTNSHADOW));
}

LRESULT CScrollBar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case SBM_SETSCROLLINFO: {
        const auto* info = reinterpret_cast<LPCSCROLLINFO>(lParam);
        if (!info)
            return m_info.nPos;
        rf::mfc::ApplyScrollInfo(m_info, *info);
        if (wParam)
            Invalidate();
        return m_info.nPos;
    }
    case SBM_GETSCROLLINFO: {
        auto* info = reinterpret_cast<LPSCROLLINFO>(lParam);
        if (!info || !(info->fMask & SIF_ALL))
            return FALSE;
        Fill(*info, m_info);
        return TRUE;
    }
    // Here wParam is the position and lParam the redraw flag, while SBM_SETSCROLLINFO carries its
    // redraw flag in wParam. The global functions do not send this message; it serves direct
    // senders.
    case SBM_SETPOS: {
        const int previous = m_info.nPos;
        SCROLLINFO change{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
        rf::mfc::ApplyScrollInfo(m_info, change);
        if (lParam)
            Invalidate();
        return previous;
    }
    case SBM_GETPOS:
        return m_info.nPos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        SCROLLINFO change{sizeof(SCROLLINFO),
                          SIF_RANGE,
                          static_cast<int>(wParam),
                          static_cast<int>(lParam),
                          0,
                          0,
                          0};
        rf::mfc::ApplyScrollInfo(m_info, change);
        if (message == SBM_SETRANGEREDRAW)
            Invalidate();
        return m_info.nPos;
    }
    case SBM_ENABLE_ARROWS:
        EnableWindow((wParam & ESB_DISABLE_BOTH) == 0);
        Invalidate();
        return TRUE;
    case SBM_GETSCROLLBARINFO: {
        auto* info = reinterpret_cast<PSCROLLBARINFO>(lParam);
        if (!info || info->cbSize != sizeof(SCROLLBARINFO))
            return FALSE;
        // This bar draws no arrows: the channel runs the whole length.
        CRect rc;
        GetWindowRect(&rc);
        info->rcScrollBar = rc;
        info->dxyLineButton = 0;
        // Both edges are measured along the bar from its start, unlike rcScrollBar, which is in
        // screen coordinates.
        const auto [at, thumb] = Thumb();
        info->xyThumbTop = at;
        info->xyThumbBottom = at + thumb;
        const DWORD disabled = IsWindowEnabled() ? 0 : STATE_SYSTEM_UNAVAILABLE;
        for (DWORD& state : info->rgstate)
            state = disabled;
        // Entries 1 and 5 are the two arrows. The flag is added with |= so that a disabled bar
        // keeps its unavailable state as well.
        info->rgstate[1] |= STATE_SYSTEM_INVISIBLE;
        info->rgstate[5] |= STATE_SYSTEM_INVISIBLE;
        if (thumb == 0)
            info->rgstate[3] |= STATE_SYSTEM_INVISIBLE;
        return TRUE;
    }
    case SBM_GETRANGE:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = m_info.nMin;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = m_info.nMax;
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
