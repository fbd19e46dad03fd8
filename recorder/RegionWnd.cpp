/*
 * Runs the on-screen region frame, from mouse press to window shape. A press is matched against
 * the layout that OnSize computed, remembered as the drag mode and handed to the system as a
 * caption or border hit; the system's own loop then sizes or moves the window, with OnSizing and
 * OnWindowPosChanging correcting each proposed rectangle. Every paint draws the handles, lines and
 * symbol and collects the same areas in a region that becomes the window's shape. SetBounds has to
 * come before the frame is positioned, because each move is clamped to those bounds.
 */
#include "recorder/RegionWnd.h"

#include "platform/mfc/Menu.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/ScreenWindows.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <utility>

namespace recorder {
namespace {

constexpr UINT kHandleBitmap = 145;
constexpr UINT kSymbolBitmap = 143;
// Symbol pixels of exactly this colour are left out of the window's shape.
constexpr COLORREF kSymbolKey = 0xFEFEFE;
// A COLORREF holds red in its low byte, so this is pure red, not blue.
constexpr COLORREF kOutlineRed = 0x0000FF;

bool Shown(const CRect& r) {
    return !r.IsRectEmpty();
}

// Leaves a valid region with no area rather than a null handle, because CombineRgn needs an
// existing region to add to. The old handle goes first, as the new one takes its place.
void EmptyRegion(CRgn& region) {
    region.DeleteObject();
    region.CreateRectRgn(0, 0, 0, 0);
}

HCURSOR SystemCursor(LPCWSTR id) {
    return ::LoadCursor(nullptr, id);
}

} // namespace

BEGIN_MESSAGE_MAP(CRegionWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_SIZING()
ON_WM_WINDOWPOSCHANGING()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CRegionWnd::CRegionWnd() = default;

CRegionWnd::~CRegionWnd() {
    // After OnClose this is a second call; the handle tests in ReleasePictures let it pass without
    // effect.
    ReleasePictures();
}

int CRegionWnd::Create(CWnd* owner, const RECT& rect) {
    // Set before CreateEx, since handlers that use the owner can run while the window is being
    // made.
    m_owner = owner;
    m_startRect = rect;
    // ReleasePictures deletes the pen on close, so a later Create makes it again, while an
    // existing one is kept.
    if (!m_outlinePen.GetSafeHandle())
        m_outlinePen.CreatePen(PS_DASH, 1, kOutlineRed);
    // Double clicks serve the fit to the window beneath.
    const LPCWSTR className = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, className, L"regionwnd", WS_POPUP, rect, owner,
                  0)) {
        LogError("recorder", "region frame: the window could not be made");
        return 0;
    }
    return 1;
}

int CRegionWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // Returning -1 from here makes CreateEx fail, so a missing picture ends as a 0 from Create.
    if (!m_handleBitmap.LoadBitmap(kHandleBitmap) || !m_symbolBitmap.LoadBitmap(kSymbolBitmap)) {
        LogError("recorder", "region frame: bitmap %u or %u is missing", kHandleBitmap,
                 kSymbolBitmap);
        return -1;
    }
    m_handleDC.CreateCompatibleDC(nullptr);
    // The bitmap that came with the DC is kept, because ReleasePictures must select it back before
    // deleting the DC.
    m_handleOld = m_handleDC.SelectObject(&m_handleBitmap);
    m_handleSize = m_handleBitmap.GetBitmapDimension();
    m_symbolDC.CreateCompatibleDC(nullptr);
    m_symbolOld = m_symbolDC.SelectObject(&m_symbolBitmap);
    m_symbolSize = m_symbolBitmap.GetBitmapDimension();
    EmptyRegion(m_shape);
    return 0;
}

void CRegionWnd::SetAspectLock(BOOL on, double ratio) {
    // Takes effect at the next OnSizing; the frame's present size is not changed.
    m_aspectLock = on;
    m_ratio = ratio;
}

void CRegionWnd::SetBounds(std::vector<CRect>& monitors) {
    // An empty list gives a rectangle of zeros, against which OnWindowPosChanging would put a
    // frame 400 wide at x = -400.
    m_bounds = UniteMonitorRects(monitors.data(), static_cast<int>(monitors.size()));
    monitors.clear();
}

void CRegionWnd::ShowCenterImage(BOOL show) {
    m_showCenterImage = show;
    // Before creation the flag is just stored for the first paint. Afterwards the repaint is
    // forced at once, and it also adds or removes the symbol's pixels in the window's shape.
    if (m_hWnd) {
        Invalidate();
        UpdateWindow();
    }
}

void CRegionWnd::SetRegionRect(const RECT& rect) {
    // The owner is raised first so that the frame, raised next, ends up above it. SWP_NOACTIVATE
    // leaves the focus where it is.
    if (m_owner && m_owner->GetSafeHwnd())
        m_owner->SetWindowPos(reinterpret_cast<const CWnd*>(HWND_TOPMOST), 0, 0, 0, 0,
                              SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
    SetWindowPos(reinterpret_cast<const CWnd*>(HWND_TOPMOST), rect.left, rect.top,
                 rect.right - rect.left, rect.bottom - rect.top, SWP_NOACTIVATE);
    EmptyRegion(m_shape);
    Invalidate();
}

CRect CRegionWnd::GetRect() const {
    CRect r;
    GetWindowRect(&r);
    return r;
}

void CRegionWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // Posted rather than sent, so the owner handles it after this method has stored the new
    // layout.
    if (m_owner)
        m_owner->PostMessage(WM_REGION_CHANGED, 0, 0);
    m_layout = LayoutRegionFrame(cx, cy, m_handleSize.cx, m_symbolSize.cx);
}

void CRegionWnd::OnSizing(UINT side, LPRECT rect) {
    // The rule is chosen by the drag mode from OnLButtonDown, not by side. Writing the result back
    // into rect is what makes the system use it.
    if (rect) {
        *rect = CorrectRegionSizing(m_dragMode, *rect, m_bounds, m_minimumSize,
                                    m_aspectLock != FALSE, m_ratio);
        EmptyRegion(m_shape);
    }
    CWnd::OnSizing(side, rect);
}

void CRegionWnd::OnWindowPosChanging(WINDOWPOS* pos) {
    if (pos && !(pos->flags & SWP_NOMOVE)) {
        int cx = pos->cx, cy = pos->cy;
        // With SWP_NOSIZE the cx and cy in the structure carry no meaning, so the current window
        // size is used. The clamp covers moves by mouse as well as calls to SetRegionRect.
        if (pos->flags & SWP_NOSIZE) {
            const CRect now = GetRect();
            cx = now.Width();
            cy = now.Height();
        }
        const CPoint p = ClampRegionPosition(CPoint(pos->x, pos->y), cx, cy, m_bounds);
        pos->x = p.x;
        pos->y = p.y;
    }
    CWnd::OnWindowPosChanging(pos);
}

void CRegionWnd::AddToShape(const CRect& rect) {
    CRgn piece;
    piece.CreateRectRgnIndirect(&rect);
    // With XOR a pixel added twice drops out of the shape again, so pieces must not overlap. The
    // side lines in OnPaint therefore run from the end of one handle to the start of the next.
    m_shape.CombineRgn(&m_shape, &piece, RGN_XOR);
}

void CRegionWnd::AddSymbolToShape(const CRect& place) {
    for (int y = 0; y < m_symbolSize.cy; ++y) {
        int run = -1;
        // Goes one step past the last column, where opaque is false without reading a pixel; this
        // closes a run that reaches the right edge. Opaque pixels 3 to 7 open a run at 3 and close
        // it at 8, adding one strip 5 wide and 1 high.
        for (int x = 0; x <= m_symbolSize.cx; ++x) {
            const bool opaque = x < m_symbolSize.cx && m_symbolDC.GetPixel(x, y) != kSymbolKey;
            if (opaque && run < 0)
                run = x;
            if (!opaque && run >= 0) {
                AddToShape(
                    CRect(place.left + run, place.top + y, place.left + x, place.top + y + 1));
                run = -1;
            }
        }
    }
}

void CRegionWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    const RegionFrameLayout& l = m_layout;
    // The shape is rebuilt from nothing on each paint; leftovers would cancel out under XOR.
    EmptyRegion(m_shape);

    for (const CRect* handle : {&l.topLeft, &l.topRight, &l.bottomLeft, &l.bottomRight, &l.top,
                                &l.bottom, &l.left, &l.right}) {
        if (!Shown(*handle))
            continue;
        dc.BitBlt(handle->left, handle->top, handle->Width(), handle->Height(), &m_handleDC, 0, 0,
                  SRCCOPY);
        AddToShape(*handle);
    }

    // The sides along the outermost pixels, broken by a middle handle that is shown.
    CPen* oldPen = dc.SelectObject(&m_outlinePen);
    dc.SetBkMode(TRANSPARENT);
    // LineTo leaves out its end pixel, just as the rectangle leaves out its right edge, so drawn
    // line and shape cover the same span. An empty or reversed span is skipped.
    auto horizontal = [&](int y, int from, int to) {
        if (to <= from)
            return;
        dc.MoveTo(from, y);
        dc.LineTo(to, y);
        AddToShape(CRect(from, y, to, y + 1));
    };
    auto vertical = [&](int x, int from, int to) {
        if (to <= from)
            return;
        dc.MoveTo(x, from);
        dc.LineTo(x, to);
        AddToShape(CRect(x, from, x + 1, to));
    };
    // Draws one side in two parts around a visible middle handle. At width 100 with handles of 10,
    // the top line runs from 10 to 45 and from 55 to 90.
    auto side = [&](auto line, int at, int from, int to, const CRect& middle, bool across) {
        if (!Shown(middle)) {
            line(at, from, to);
            return;
        }
        line(at, from, across ? middle.left : middle.top);
        line(at, across ? middle.right : middle.bottom, to);
    };
    side(horizontal, 0, l.topLeft.right, l.topRight.left, l.top, true);
    side(horizontal, h - 1, l.bottomLeft.right, l.bottomRight.left, l.bottom, true);
    side(vertical, 0, l.topLeft.bottom, l.bottomLeft.top, l.left, false);
    side(vertical, w - 1, l.topRight.bottom, l.bottomRight.top, l.right, false);
    // The pen must leave the DC before it can be deleted later.
    dc.SelectObject(oldPen);

    // The whole symbol is copied, key colour included; the shape keeps those pixels from showing.
    if (m_showCenterImage && Shown(l.center)) {
        AddSymbolToShape(l.center);
        dc.BitBlt(l.center.left, l.center.top, l.center.Width(), l.center.Height(), &m_symbolDC, 0,
                  0, SRCCOPY);
    }

    // Handing the window the same shape again would only ask for another paint.
    if (!m_shownShape.GetSafeHandle() || !::EqualRgn(m_shape, m_shownShape)) {
        if (!m_shownShape.GetSafeHandle())
            m_shownShape.CreateRectRgn(0, 0, 0, 0);
        m_shownShape.CopyRgn(&m_shape);
        // SetWindowRgn takes ownership of the handle it is given, so it gets a detached copy,
        // while m_shape and m_shownShape stay with this object.
        CRgn handed;
        handed.CreateRectRgn(0, 0, 0, 0);
        handed.CopyRgn(&m_shape);
        ::SetWindowRgn(m_hWnd, static_cast<HRGN>(handed.Detach()), TRUE);
    }
}

BOOL CRegionWnd::OnEraseBkgnd(CDC*) {
    // Reports the background as erased, so nothing is filled in before OnPaint draws.
    return TRUE;
}

int CRegionWnd::HitTest(CPoint p) const {
    const RegionFrameLayout& l = m_layout;
    // Where rectangles overlap on a small frame, the earlier entry wins. Hidden handles have empty
    // rectangles and contain no point, and the dashed lines between handles are not listed, so
    // they start no drag.
    const std::pair<const CRect*, int> order[] = {
        {&l.center, kDragMove},           {&l.topLeft, kDragTopLeft},
        {&l.topRight, kDragTopRight},     {&l.bottomRight, kDragBottomRight},
        {&l.bottomLeft, kDragBottomLeft}, {&l.left, kDragLeft},
        {&l.right, kDragRight},           {&l.top, kDragTop},
        {&l.bottom, kDragBottom}};
    for (const auto& [rect, mode] : order) {
        if (mode == kDragMove && !m_showCenterImage)
            continue;
        if (rect->PtInRect(p))
            return mode;
    }
    return kDragNone;
}

void CRegionWnd::OnLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    // Indexed by RegionDragMode, so the order must follow that enum: kDragRight is 5 and entry 5
    // is HTRIGHT.
    static constexpr LRESULT kHitCodes[] = {HTNOWHERE,     HTTOPLEFT, HTTOPRIGHT,   HTTOP,
                                            HTLEFT,        HTRIGHT,   HTBOTTOMLEFT, HTBOTTOM,
                                            HTBOTTOMRIGHT, HTCAPTION};
    m_dragMode = HitTest(point);
    if (m_dragMode != kDragNone) {
        // The non-client message carries screen coordinates. The WORD casts keep the low 16 bits,
        // so a negative x on a monitor left of the primary one survives: -100 travels as 0xFF9C
        // and reads back as -100.
        CPoint screen = point;
        ClientToScreen(&screen);
        PostMessage(WM_NCLBUTTONDOWN, static_cast<WPARAM>(kHitCodes[m_dragMode]),
                    MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
    }
    CWnd::OnLButtonDown(flags, point);
}

void CRegionWnd::OnLButtonDblClk(UINT flags, CPoint point) {
    if (HitTest(point) != kDragMove) {
        CWnd::OnLButtonDblClk(flags, point);
        return;
    }
    CPoint screen = point;
    ClientToScreen(&screen);
    RECT outline{};
    if (!GetTopLevelWindowRectAt(screen, m_hWnd, &outline)) {
        LogInfo("recorder", "region frame: no window beneath (%d, %d) to fit to", screen.x,
                screen.y);
        return;
    }
    // Kept on the monitors and at the frame's least size, as a drag would keep it.
    CRect fit(outline);
    // An outline of (-8, -8, 1928, 1048) on bounds of 1920 x 1080 becomes (0, 0, 1920, 1048). If
    // growing to the minimum then passes the right or bottom bound, OnWindowPosChanging moves the
    // frame back in.
    fit.IntersectRect(&fit, &m_bounds);
    fit.right = std::max<LONG>(fit.right, fit.left + m_minimumSize);
    fit.bottom = std::max<LONG>(fit.bottom, fit.top + m_minimumSize);
    SetRegionRect(fit);
}

void CRegionWnd::OnMouseMove(UINT flags, CPoint point) {
    // Uses the same hit test as a press, so the cursor announces the drag that would start. Off
    // the handles and symbol, the cursor is left alone here.
    switch (HitTest(point)) {
    case kDragMove:
        ::SetCursor(SystemCursor(IDC_SIZEALL));
        break;
    case kDragTopLeft:
    case kDragBottomRight:
        ::SetCursor(SystemCursor(IDC_SIZENWSE));
        break;
    case kDragTopRight:
    case kDragBottomLeft:
        ::SetCursor(SystemCursor(IDC_SIZENESW));
        break;
    case kDragLeft:
    case kDragRight:
        ::SetCursor(SystemCursor(IDC_SIZEWE));
        break;
    case kDragTop:
    case kDragBottom:
        ::SetCursor(SystemCursor(IDC_SIZENS));
        break;
    default:
        break;
    }
    CWnd::OnMouseMove(flags, point);
}

BOOL CRegionWnd::PreTranslateMessage(MSG* msg) {
    // Swallows Enter while the frame has the focus, which it takes on every press; TRUE stops the
    // message from being dispatched.
    if (msg && msg->hwnd == m_hWnd && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CRegionWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND) {
        // The system uses the low four bits of wParam itself, so they are masked off before
        // comparing.
        const UINT command = static_cast<UINT>(wParam & 0xFFF0);
        // The owner decides whether the screen saver may start.
        if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) {
            if (m_owner)
                m_owner->PostMessage(WM_SYSCOMMAND, wParam, lParam);
            // Returning here keeps the command from the default handler, which would otherwise
            // carry it out.
            return 0;
        }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CRegionWnd::ReleasePictures() {
    if (m_handleDC.GetSafeHdc()) {
        // A bitmap cannot be deleted while selected into a DC, so the original is put back first.
        m_handleDC.SelectObject(m_handleOld);
        m_handleDC.DeleteDC();
    }
    if (m_symbolDC.GetSafeHdc()) {
        m_symbolDC.SelectObject(m_symbolOld);
        m_symbolDC.DeleteDC();
    }
    m_handleOld = m_symbolOld = nullptr;
    m_shape.DeleteObject();
    m_shownShape.DeleteObject();
    m_outlinePen.DeleteObject();
}

void CRegionWnd::OnClose() {
    // Done ahead of the base call, whose default handling destroys the window.
    ReleasePictures();
    CWnd::OnClose();
}

} // namespace recorder
