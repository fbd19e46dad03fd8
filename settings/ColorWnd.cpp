/*
 * Shows saturation from left to right and value from bottom to top for one hue, and lets the mouse
 * or the arrow keys choose a point. User input runs through SetFromPoint, which turns a point into
 * a colour, repaints and reports it; SetColor goes the other way, from colour to marker, without
 * reporting. Painting, hit testing and both conversions share the same margin around the coloured
 * area, so they must change together.
 */
#include "settings/ColorWnd.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/MemoryCanvas.h"
#include "platform/mfc/WinGdiDib.h"
#include "platform/win/ParallelRows.h"
#include "settings/EnsureWindowClassRegistered.h"

#include <algorithm>

namespace {
constexpr const wchar_t* kClassName = L"KestraRFGradientColorWnd";
} // namespace

// Fills a temporary 32-bit bitmap and copies it to dc in one go. Nothing is painted for an empty
// block or when the bitmap can't be made.
void PaintColorRows(CDC* dc, int x, int y, int w, int h,
                    const std::function<COLORREF(int column, int row)>& colorAt) {
    if (w <= 0 || h <= 0)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc->GetSafeHdc(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits)
        return;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    // Each row writes only its own part of the bitmap, so rows need no locking; colorAt must bear
    // being called from several threads at once.
    rfpar::ForEach(0, h, 8, [&](int row) {
        std::uint32_t* line = pixels + static_cast<std::size_t>(row) * w;
        for (int column = 0; column < w; ++column) {
            const COLORREF c = colorAt(column, row);
            // COLORREF holds red in its lowest byte and the bitmap holds blue there, so the two
            // change places: 0x0000FF, red, becomes 0xFFFF0000.
            line[column] = 0xFF000000u | (std::uint32_t{GetRValue(c)} << 16) |
                           (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
        }
    });
    CDC source;
    source.CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(source.GetSafeHdc(), section);
    dc->BitBlt(x, y, w, h, &source, 0, 0, SRCCOPY);
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(source.GetSafeHdc(), old);
    DeleteObject(section);
}

BOOL CColorWnd::Create(const RECT& rect, CWnd* parent, UINT id) {
    EnsureWindowClassRegistered(kClassName);
    return CWnd::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

int CColorWnd::Margin() {
    return CDpiScale::ScaleYByStep(10);
}

CSize CColorWnd::InnerSize() const {
    CRect client;
    GetClientRect(&client);
    const int m = Margin();
    // A window smaller than its margins gives 0 here instead of a negative size, which the clamps
    // in SetFromPoint rely on.
    return CSize(std::max(0, client.Width() - 2 * m), std::max(0, client.Height() - 2 * m));
}

void CColorWnd::SetColor(const HSVColor& color) {
    m_color = color;
    const CSize inner = InnerSize();
    const int m = Margin();
    // With an inner area of 200 x 100 and a margin of 10, saturation 0.5 and value 0.75 put the
    // marker at (110, 35).
    m_marker = CPoint(static_cast<int>(inner.cx * color.saturation) + m,
                      static_cast<int>((1 - color.value) * inner.cy) + m);
    Invalidate(FALSE);
    UpdateWindow();
}

void CColorWnd::SetFromPoint(CPoint point) {
    const CSize inner = InnerSize();
    const int m = Margin();
    // The upper bound is the full width, not width minus one, so that saturation can reach exactly
    // 1; the same holds for the height and value 0.
    const int x = std::clamp(static_cast<int>(point.x - m), 0, static_cast<int>(inner.cx));
    const int y = std::clamp(static_cast<int>(point.y - m), 0, static_cast<int>(inner.cy));
    m_color.saturation = inner.cx ? static_cast<double>(x) / inner.cx : 0;
    m_color.value = inner.cy ? 1 - static_cast<double>(y) / inner.cy : 1;
    m_marker = CPoint(x + m, y + m);
    Invalidate(FALSE);
    UpdateWindow();
    if (m_callbacks.colorChanged)
        m_callbacks.colorChanged(GetSafeHwnd(), m_color);
}

BOOL CColorWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->hwnd == GetSafeHwnd()) {
        CPoint step(0, 0);
        switch (msg->wParam) {
        case VK_LEFT:
            step = CPoint(-1, 0);
            break;
        case VK_UP:
            step = CPoint(0, -1);
            break;
        case VK_RIGHT:
            step = CPoint(1, 0);
            break;
        case VK_DOWN:
            step = CPoint(0, 1);
            break;
        default:
            return CWnd::PreTranslateMessage(msg);
        }
        // The step starts from the marker's pixel, not from the colour, so each press moves one
        // whole pixel; at the border the clamp holds it in place.
        SetFromPoint(CPoint(m_marker.x + step.x, m_marker.y + step.y));
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

BOOL CColorWnd::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CColorWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Everything is drawn into memory and copied once at the end, which avoids flicker, as the
    // background is not erased separately.
    CMemoryCanvas canvas(dc, client.Width(), client.Height());
    CDC& memory = canvas.DC();
    memory.FillSolidRect(&client, CUITheme::GetColor155());
    const int m = Margin();
    // The black rectangle starts one scaled pixel outside the coloured area, leaving a thin frame
    // once the colours cover its middle.
    const int edge = m - CDpiScale::ScaleXByStep(1);
    memory.FillSolidRect(edge, edge, client.Width() - 2 * edge, client.Height() - 2 * edge,
                         RGB(0, 0, 0));
    const CSize inner = InnerSize();
    const double hue = m_color.hue;
    const int w = inner.cx, h = inner.cy;
    PaintColorRows(&memory, m, m, w, h, [hue, w, h](int column, int row) {
        return HsvToRgb(
            HSVColor{hue, static_cast<double>(column) / w, 1 - static_cast<double>(row) / h});
    });
    {
        // The inner block ends the GDI+ drawing before GDI copies the finished picture to the
        // window.
        Gdiplus::Graphics g(memory.GetSafeHdc());
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        const COLORREF ring = CUITheme::GetColor139();
        Gdiplus::Pen pen(Gdiplus::Color(255, GetRValue(ring), GetGValue(ring), GetBValue(ring)),
                         static_cast<Gdiplus::REAL>(CDpiScale::ScaleXByStep(2)));
        const int r = CDpiScale::ScaleXByStep(6);
        g.DrawEllipse(&pen, m_marker.x - r, m_marker.y - r, 2 * r, 2 * r);
    }
    dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
}

void CColorWnd::OnLButtonDown(UINT, CPoint point) {
    CRect active;
    GetClientRect(&active);
    // The frame counts as a hit too; a press on it is clamped to the nearest colour.
    const int inset = Margin() - CDpiScale::ScaleXByStep(1);
    active.DeflateRect(inset, inset);
    if (!active.PtInRect(point))
        return;
    SetFocus();
    // Capture keeps the mouse messages coming when a drag leaves the window, so the marker can
    // follow along the edge.
    SetCapture();
    SetFromPoint(point);
}

void CColorWnd::OnMouseMove(UINT flags, CPoint point) {
    if ((flags & MK_LBUTTON) && GetCapture() == this)
        SetFromPoint(point);
}

void CColorWnd::OnLButtonUp(UINT, CPoint point) {
    if (GetCapture() != this)
        return;
    SetFromPoint(point);
    ReleaseCapture();
}
