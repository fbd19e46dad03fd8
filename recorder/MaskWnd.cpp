/*
 * Shows a recording border as a popup window cut down to its corner bars, and turns a drag of a
 * bar into a new capture origin. A press on a bar is posted as a caption press, which starts the
 * system's move loop; OnMoving limits each proposed rectangle, and OnMove takes the resulting one
 * and writes the region's corner to the video block. Painting lays the bars out and builds the
 * window's shape from them, and the mouse handlers test against the same bars.
 */
#include "recorder/MaskWnd.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"
#include "recorder/RegionGeometry.h"

#include <mutex>

namespace recorder {
namespace {

constexpr COLORREF kBarGreen = 0x00FF00;

// pthread_mutex_t as a standard lockable, for the video block's lock.
class OriginLock {
public:
    explicit OriginLock(RecorderVideoBlock& block) : m_mutex(block.originLock) {}
    void lock() { pthread_mutex_lock(&m_mutex); }
    void unlock() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t& m_mutex;
};

} // namespace

BEGIN_MESSAGE_MAP(CMaskWnd, CWnd)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_MOVE()
ON_WM_MOVING()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CMaskWnd::CMaskWnd() = default;
CMaskWnd::~CMaskWnd() = default;

void CMaskWnd::SetBounds(const RECT& bounds) {
    m_bounds = bounds;
}

BOOL CMaskWnd::Create(const RECT& region) {
    m_regionRect = region;
    // Set before CreateEx, because OnMove and OnMoving take the clamp size from it. A region from
    // 100,100 to 500,400 gives a window from 95,95 to 505,405.
    m_windowRect = m_regionRect;
    m_windowRect.InflateRect(kBorderMargin, kBorderMargin);
    const LPCWSTR className = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, className, L"maskwnd", WS_POPUP, m_windowRect,
                  nullptr, 0)) {
        LogError("recorder", "recording border: the window could not be made");
        return FALSE;
    }
    m_windowRegion.DeleteObject();
    // Starts empty, so the first paint finds a different shape and sets it on the window.
    m_windowRegion.CreateRectRgn(0, 0, 0, 0);
    LayoutCorners();
    return TRUE;
}

void CMaskWnd::LayoutCorners() {
    CRect window;
    GetWindowRect(&window);
    // The bars are kept in client coordinates, as painting and the mouse messages use them.
    ScreenToClient(&window);
    m_bars = LayoutBorderBars(window);
}

bool CMaskWnd::OnBar(CPoint point) const {
    for (const CRect& bar : m_bars)
        if (bar.PtInRect(point))
            return true;
    return false;
}

void CMaskWnd::OnPaint() {
    CPaintDC dc(this);
    CRgn region;
    region.CreateRectRgn(0, 0, 0, 0);
    LayoutCorners();
    for (CRect bar : m_bars) {
        bar.NormalizeRect();
        dc.FillSolidRect(&bar, kBarGreen);
        CRgn piece;
        piece.CreateRectRgnIndirect(&bar);
        // XOR joins bars that do not overlap; an area covered by two bars would be cut out of the
        // shape.
        region.CombineRgn(&region, &piece, RGN_XOR);
    }
    // The same shape again would only ask for another paint.
    if (m_windowRegion.GetSafeHandle() && ::EqualRgn(region, m_windowRegion))
        return;
    // SetWindowRgn hands the region to the system, so a copy stays here for the next comparison
    // and Detach keeps the local object from deleting the handle.
    m_windowRegion.DeleteObject();
    m_windowRegion.CreateRectRgn(0, 0, 0, 0);
    m_windowRegion.CopyRgn(&region);
    ::SetWindowRgn(m_hWnd, static_cast<HRGN>(region.Detach()), TRUE);
}

void CMaskWnd::OnMouseMove(UINT flags, CPoint point) {
    if (OnBar(point))
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
    CWnd::OnMouseMove(flags, point);
}

void CMaskWnd::OnLButtonDown(UINT flags, CPoint point) {
    if (OnBar(point)) {
        CPoint screen = point;
        ClientToScreen(&screen);
        // A non-client press carries screen coordinates. The WORD casts keep the low 16 bits, so
        // -10 on a monitor to the left travels as 0xFFF6.
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION,
                    MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
    }
    CWnd::OnLButtonDown(flags, point);
}

void CMaskWnd::OnMoving(UINT side, LPRECT rect) {
    if (rect)
        *rect = ClampBorderRect(*rect, m_windowRect.Width(), m_windowRect.Height(), m_bounds);
    CWnd::OnMoving(side, rect);
}

void CMaskWnd::OnMove(int x, int y) {
    CWnd::OnMove(x, y);
    CRect window;
    GetWindowRect(&window);
    const CRect clamped =
        ClampBorderRect(window, m_windowRect.Width(), m_windowRect.Height(), m_bounds);
    // The move sends WM_MOVE again before it returns, so clamping a clamped rectangle must give it
    // back unchanged, or this would recurse.
    if (clamped != window)
        MoveWindow(&clamped, TRUE);
    m_windowRect = clamped;
    m_regionRect = clamped;
    m_regionRect.DeflateRect(kBorderMargin, kBorderMargin);
    if (m_videoBlock) {
        // Both coordinates change under one lock, so a reader that takes it never gets a new x
        // with an old y.
        OriginLock lock(*m_videoBlock);
        std::lock_guard guard(lock);
        m_videoBlock->x = m_regionRect.left;
        m_videoBlock->y = m_regionRect.top;
    }
}

// The system uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off
// before the comparison.
LRESULT CMaskWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The screen saver and monitor power-off wait while the border is in front.
    if (message == WM_SYSCOMMAND &&
        ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER))
        return 0;
    return CWnd::WindowProc(message, wParam, lParam);
}

void CMaskWnd::OnClose() {
    m_windowRegion.DeleteObject();
    CWnd::OnClose();
}

} // namespace recorder
