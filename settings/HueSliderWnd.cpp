/*
 * Shows a vertical hue bar with a marker and lets the user pick a hue by mouse or arrow keys.
 * Mouse and keys both go through SetFromPoint, which updates the marker and the colour, repaints
 * and calls the colorChanged callback. SetColor is the way in for the owner and does not call
 * back. Both directions and the painting share GetBarRect, with hue 360 at the top and 0 at the
 * bottom.
 */
#include "settings/HueSliderWnd.h"

#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/MemoryCanvas.h"
#include "settings/EnsureWindowClassRegistered.h"

#include <algorithm>

namespace {
constexpr const wchar_t* kClassName = L"KestraRFHueSliderWnd";
} // namespace

BOOL CHueSliderWnd::Create(const RECT& rect, CWnd* parent, UINT id) {
    EnsureWindowClassRegistered(kClassName);
    return CWnd::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// With a scale of 1, a client of 40 by 200 gives a bar from (9, 4) to (31, 196), 192 high.
CRect CHueSliderWnd::GetBarRect() const {
    CRect client;
    GetClientRect(&client);
    const int half = CDpiScale::ScaleYByStep(8) / 2;
    return CRect(client.left + CDpiScale::ScaleXByStep(9), client.top + half,
                 client.right - CDpiScale::ScaleXByStep(9), client.bottom - half);
}

void CHueSliderWnd::SetColor(const HSVColor& color) {
    m_color = color;
    const CRect bar = GetBarRect();
    // On a bar from y 4 to 196, hue 90 lands at 4 + 192 * 0.75 = 148. SetFromPoint turns 148 back
    // into (196 - 148) / 192 * 360 = 90.
    m_marker.y = bar.top + static_cast<int>(bar.Height() * (1 - color.hue / 360));
    Invalidate(FALSE);
    UpdateWindow();
}

void CHueSliderWnd::SetFromPoint(CPoint point) {
    const CRect bar = GetBarRect();
    // A drag may leave the bar, so y is held to its ends and the hue stays within 0 to 360.
    const int y = std::clamp(static_cast<int>(point.y), static_cast<int>(bar.top),
                             static_cast<int>(bar.bottom));
    m_marker = CPoint(point.x, y);
    // Only the hue changes; the other parts of the colour stay as SetColor left them. A bar
    // without height gives 0 and avoids the division.
    m_color.hue = bar.Height() > 0 ? static_cast<double>(bar.bottom - y) / bar.Height() * 360 : 0;
    Invalidate(FALSE);
    UpdateWindow();
    if (m_callbacks.colorChanged)
        m_callbacks.colorChanged(GetSafeHwnd(), m_color);
}

BOOL CHueSliderWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->hwnd == GetSafeHwnd() &&
        (msg->wParam == VK_UP || msg->wParam == VK_DOWN)) {
        // One key press moves the marker one pixel, which is 1.875 degrees on a bar 192 high, and
        // is clamped and reported like a mouse move.
        SetFromPoint(CPoint(m_marker.x, m_marker.y + (msg->wParam == VK_UP ? -1 : 1)));
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

// OnPaint fills the entire client area from its canvas, so erasing first would only flicker.
BOOL CHueSliderWnd::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CHueSliderWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemoryCanvas canvas(dc, client.Width(), client.Height());
    CDC& memory = canvas.DC();
    memory.FillSolidRect(&client, CUITheme::GetColor155());
    const CRect bar = GetBarRect();
    CRect frame = bar;
    const int unit = CDpiScale::ScaleXByStep(1);
    frame.InflateRect(unit, unit);
    memory.FillSolidRect(&frame, RGB(0, 0, 0));
    const int b = bar.Height();
    // At least one pixel, or the loop below would never advance.
    const int strip = std::max(1, CDpiScale::ScaleYByStep(1));
    for (int k = 0; k < b; k += strip) {
        // The top row gets hue 360, the same mapping the marker uses, so the colour under it
        // matches the picked hue. A bar without height skips the loop and with it the division.
        const COLORREF c = HsvToRgb(HSVColor{static_cast<double>(b - k) / b * 360, 1, 1});
        memory.FillSolidRect(bar.left, bar.top + k, bar.Width(), std::min(strip, b - k), c);
    }
    if (CThemeImage* header = CUITheme::GetColorPickerHueSliderHeaderImage();
        header && header->GetBitmap()) {
        const CSize size = header->GetSize();
        CDC image;
        image.CreateCompatibleDC(&memory);
        const HGDIOBJ previous = SelectObject(image.GetSafeHdc(), header->GetBitmap());
        // The marker picture is centred across the window; only the y of m_marker matters here.
        memory.AlphaBlend((client.Width() - size.cx) / 2, m_marker.y - size.cy / 2, size.cx,
                          size.cy, &image, 0, 0, size.cx, size.cy,
                          *CUITheme::GetAlphaBlendFunction(255));
        SelectObject(image.GetSafeHdc(), previous);
    }
    dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
}

void CHueSliderWnd::OnLButtonDown(UINT, CPoint point) {
    SetFocus();
    // Capture keeps the drag going when the cursor leaves the window, and the focus taken above
    // lets the arrow keys follow on from a click.
    SetCapture();
    SetFromPoint(point);
}

void CHueSliderWnd::OnMouseMove(UINT flags, CPoint point) {
    // A button pressed elsewhere and dragged over this window is ignored, because capture is then
    // not held here.
    if ((flags & MK_LBUTTON) && GetCapture() == this)
        SetFromPoint(point);
}

void CHueSliderWnd::OnLButtonUp(UINT, CPoint point) {
    if (GetCapture() != this)
        return;
    // The release point counts as the last position of the drag and is reported before capture
    // ends.
    SetFromPoint(point);
    ReleaseCapture();
}
