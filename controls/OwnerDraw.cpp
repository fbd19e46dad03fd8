/*
 * Drawing and input helpers that owner-drawn controls call from their own handlers. Strip images
 * are cut into frames and alpha-blended, usually into a buffer that reaches the screen in one
 * copy. The input helpers keep no state of their own: the tracking, capture and press flags belong
 * to the calling control, which passes them by reference.
 */
#include "controls/OwnerDraw.h"

#include "controls/ThemeImage.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinControls.h"

#include <algorithm>

StripImage StripImage::Of(const CThemeImage* image) {
    StripImage strip;
    if (!image)
        return strip;
    strip.bitmap = image->GetBitmap();
    strip.size = image->GetSize();
    strip.stateCount = image->GetStateCount();
    strip.horizontal = image->IsHorizontal();
    return strip;
}

void StripImage::DrawFrame(CDC& dc, int frame, int x, int y, BLENDFUNCTION blend) const {
    // A horizontal strip of 120 by 20 with 4 states has frames 30 wide, so frame 2 is read from x
    // 60 to 90.
    const CPoint origin = FrameOrigin(frame);
    DrawPart(dc, CRect(x, y, x + FrameWidth(), y + FrameHeight()),
             CRect(origin.x, origin.y, origin.x + FrameWidth(), origin.y + FrameHeight()), blend);
}

void StripImage::DrawPart(CDC& dc, const CRect& dst, const CRect& src, BLENDFUNCTION blend) const {
    if (!bitmap || dst.Width() <= 0 || dst.Height() <= 0 || src.Width() <= 0 || src.Height() <= 0)
        return;
    CDC source;
    source.CreateCompatibleDC(&dc);
    CBitmap* old = source.SelectObject(CBitmap::FromHandle(bitmap));
    dc.AlphaBlend(dst.left, dst.top, dst.Width(), dst.Height(), &source, src.left, src.top,
                  src.Width(), src.Height(), blend);
    // The bitmap is borrowed and can be selected into only one DC at a time, so it is taken out
    // again here.
    source.SelectObject(old);
}

CMemoryPaint::CMemoryPaint(CDC& target, const CRect& area) : m_target(target), m_area(area) {
    m_dc.CreateCompatibleDC(&target);
    // The size is at least 1 by 1, so an empty area still gets a bitmap. It is made from the
    // target because a new memory DC is monochrome.
    m_bitmap.CreateCompatibleBitmap(&target, std::max(1, area.Width()), std::max(1, area.Height()));
    m_old = m_dc.SelectObject(&m_bitmap);
}

CMemoryPaint::~CMemoryPaint() {
    // m_bitmap is destroyed before m_dc, and GDI can't delete a selected bitmap, so the old one
    // goes back first. Nothing is copied here: without Flush the drawing is lost.
    m_dc.SelectObject(m_old);
}

void CMemoryPaint::Flush() {
    if (m_flushed)
        return;
    m_flushed = true;
    m_target.BitBlt(m_area.left, m_area.top, m_area.Width(), m_area.Height(), &m_dc, 0, 0, SRCCOPY);
}

void StartHoverTracking(HWND hwnd, int& tracking) {
    // The caller must clear the flag when the mouse leaves, or later entries are not tracked.
    if (tracking)
        return;
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, hwnd, 1};
    tracking = ::TrackMouseEvent(&tme);
}

bool EndButtonPress(int& captured, int& pressed) {
    if (captured) {
        // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED before it returns.
        captured = 0;
        ::ReleaseCapture();
    }
    const bool wasPressed = pressed != 0;
    pressed = 0;
    return wasPressed;
}

bool IsInClientArea(const CWnd& window, CPoint point) {
    CRect rc;
    window.GetClientRect(&rc);
    return rc.PtInRect(point) != FALSE;
}

void PostButtonClick(const CWnd& button) {
    if (CWnd* parent = button.GetParent())
        parent->PostMessage(WM_COMMAND,
                            MAKEWPARAM(static_cast<WORD>(button.GetDlgCtrlID()), BN_CLICKED),
                            reinterpret_cast<LPARAM>(button.GetSafeHwnd()));
}

void RewriteDoubleClick(MSG* msg) {
    if (msg->message == WM_LBUTTONDBLCLK)
        msg->message = WM_LBUTTONDOWN;
}

void PaintParentBackground(const CWnd& child, CDC& dc) {
    CWnd* parent = child.GetParent();
    if (!parent)
        return;
    CPoint origin(0, 0);
    child.MapWindowPoints(parent, &origin, 1);
    // For a child at (10, 20) in the parent, the parent's point (10, 20) now lands on the child's
    // (0, 0). The returned origin is put back below.
    const CPoint old = dc.OffsetWindowOrg(origin.x, origin.y);
    parent->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    dc.SetWindowOrg(old);
}

void MakeOwnerDrawButton(CWnd& button) {
    button.ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW, SWP_FRAMECHANGED);
}

bool ShowTipBelow(CTipWindow& tip, CWnd& control, const CString& text) {
    // The tip waits this long under a resting mouse, as the toolkit's tooltips do.
    constexpr UINT kTipDelayMs = 500;
    if (text.IsEmpty())
        return true;
    // The tip window is made on first use and then reused.
    if (!tip.GetSafeHwnd() && !tip.Create(&control))
        return false;
    CRect window;
    control.GetWindowRect(&window);
    tip.SetTipText(L"", text);
    tip.ShowTipWindow(POINT{window.left, window.bottom + 2}, 0, kTipDelayMs);
    return true;
}
