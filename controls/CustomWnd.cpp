/*
 * Places a splitter band along one edge of the pane and runs the drag that starts on it. Sizing
 * fixes the band in client coordinates; a press inside it captures the mouse and lays a topmost
 * bar over it. Mouse moves then shift only the bar and m_trackRect, both in screen coordinates,
 * while the band stays where it was. The distance between the two is the result of the drag, and
 * ending the drag wipes it.
 */
#include "controls/CustomWnd.h"

#include "controls/DpiScale.h"
#include "controls/SimpleWindowClass.h"
#include "controls/SliderTrackingWnd.h"
#include "platform/win/Clock.h"
#include "platform/win/Log.h"

namespace {
// The release waits a moment so that the parent's re-layout does not race the bar's removal.
constexpr DWORD kReleasePauseMs = 20;
} // namespace

CCustomWnd::CCustomWnd() = default;

// The window goes while the object is still a CCustomWnd, so this class's OnDestroy can still run;
// overrides in derived classes are already out of reach here.
CCustomWnd::~CCustomWnd() {
    DestroyTrackingWnd();
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CCustomWnd::Create(LPCWSTR className, CWnd* parent, const RECT& rect, UINT id, DWORD style) {
    RegisterSimpleWindowClass(className);
    if (!CWnd::Create(className, L"", style, rect, parent, id)) {
        LogError("app", "create pane: the window was refused");
        return FALSE;
    }
    return TRUE;
}

// Gives 4 pixels at 96 DPI, 5 at 120, 6 at 144 and 8 from 192 up. The horizontal DPI also serves
// bands on the top and bottom edges.
int CCustomWnd::SplitterThickness() {
    return CDpiScale::ScaleXByStep(4);
}

void CCustomWnd::BeginSplitterDrag() {
    m_dragging = 1;
    SetCapture();
    CRect band = m_splitterRect;
    ClientToScreen(&band);
    m_trackingWnd = std::make_unique<CSliderTrackingWnd>();
    // A bar that could not be made leaves the drag working without feedback.
    m_trackingWnd->Create(band, this);
    // With the limits equal to the band, the clamping in OnMouseMove puts the bar back on the band
    // at every move, so it cannot travel until a derived pane widens them.
    m_trackRect = band;
    m_trackLimits = band;
}

void CCustomWnd::EndSplitterDrag(UINT, CPoint) {
    // From here TrackOffset would measure from (0, 0) and return the band's negated screen
    // position.
    m_trackRect.SetRectEmpty();
    DestroyTrackingWnd();
    ::ReleaseCapture();
    m_dragging = 0;
}

// The band's screen position is worked out afresh on each call. A band at left 300 with the bar at
// left 340 gives (40, 0), as a drag changes one axis only.
CPoint CCustomWnd::TrackOffset() const {
    CRect band = m_splitterRect;
    ClientToScreen(&band);
    return CPoint(m_trackRect.left - band.left, m_trackRect.top - band.top);
}

// Does nothing when there is no bar, so the end of a drag, OnDestroy and the destructor can each
// call it in turn.
void CCustomWnd::DestroyTrackingWnd() {
    if (!m_trackingWnd)
        return;
    if (m_trackingWnd->GetSafeHwnd())
        m_trackingWnd->DestroyWindow();
    m_trackingWnd.reset();
}

void CCustomWnd::OnDestroy() {
    // A pane destroyed in the middle of a drag takes its bar with it.
    DestroyTrackingWnd();
    CWnd::OnDestroy();
}

BOOL CCustomWnd::OnEraseBkgnd(CDC*) {
    // The panes paint their whole client area.
    return TRUE;
}

void CCustomWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // Leaving here keeps the previous band rectangle.
    if (!m_splitterEnabled || !HasBand())
        return;
    CRect c;
    GetClientRect(&c);
    const int w = SplitterThickness();
    switch (m_splitterSide) {
    case kSideLeft:
        m_splitterRect.SetRect(c.left, c.top, c.left + w, c.bottom);
        break;
    case kSideRight:
        m_splitterRect.SetRect(c.right - w, c.top, c.right, c.bottom);
        break;
    case kSideTop:
        m_splitterRect.SetRect(c.left, c.top, c.right, c.top + w);
        break;
    // HasBand has let through only the four sides, so this is the bottom edge.
    default:
        m_splitterRect.SetRect(c.left, c.bottom - w, c.right, c.bottom);
        break;
    }
}

BOOL CCustomWnd::OnSetCursor(CWnd*, UINT hitTest, UINT) {
    // Outside the client area the pane leaves the cursor alone: no default processing.
    if (hitTest != HTCLIENT || !m_splitterEnabled)
        return FALSE;
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    LPCWSTR cursor = IDC_ARROW;
    if (HasBand() && m_splitterRect.PtInRect(p))
        cursor = Vertical() ? IDC_SIZENS : IDC_SIZEWE;
    ::SetCursor(::LoadCursor(nullptr, cursor));
    return FALSE;
}

void CCustomWnd::OnLButtonDown(UINT flags, CPoint point) {
    if (m_splitterEnabled && !m_dragging && m_splitterRect.PtInRect(point))
        BeginSplitterDrag();
    CWnd::OnLButtonDown(flags, point);
}

void CCustomWnd::OnMouseMove(UINT flags, CPoint point) {
    if (m_dragging) {
        // The cursor is read in screen coordinates to match the tracking rectangle and its limits;
        // the point parameter is in client coordinates.
        CPoint p;
        ::GetCursorPos(&p);
        const int w = SplitterThickness();
        // Half the thickness centres the bar on the cursor: at 500 with a thickness of 4 it spans
        // 498 to 502.
        const int h = w / 2;
        CRect r = m_trackRect;
        // The near limit goes first, so when the limits contradict each other the far one wins.
        if (Vertical()) {
            const int thickness = m_trackRect.Height();
            r.top = p.y - h;
            r.bottom = r.top + w;
            if (r.top < m_trackLimits.top) {
                r.top = m_trackLimits.top;
                r.bottom = r.top + thickness;
            }
            if (r.bottom > m_trackLimits.bottom) {
                r.bottom = m_trackLimits.bottom;
                r.top = r.bottom - thickness;
            }
        } else {
            const int thickness = m_trackRect.Width();
            r.left = p.x - h;
            r.right = r.left + w;
            // With a left limit of 200 and the cursor at 150, the bar would start at 148 and is
            // moved to 200, keeping its width.
            if (r.left < m_trackLimits.left) {
                r.left = m_trackLimits.left;
                r.right = r.left + thickness;
            }
            if (r.right > m_trackLimits.right) {
                r.right = m_trackLimits.right;
                r.left = r.right - thickness;
            }
        }
        if (m_trackingWnd && m_trackingWnd->GetSafeHwnd())
            ::SetWindowPos(m_trackingWnd->GetSafeHwnd(), HWND_TOPMOST, r.left, r.top, 0, 0,
                           SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        // Recorded even when there is no bar window, so the offset is right without the visual
        // feedback.
        m_trackRect = r;
    }
    CWnd::OnMouseMove(flags, point);
}

void CCustomWnd::OnLButtonUp(UINT flags, CPoint point) {
    if (m_splitterEnabled && m_dragging) {
        EndSplitterDrag(flags, point);
        ::Sleep(kReleasePauseMs);
    }
    CWnd::OnLButtonUp(flags, point);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}
