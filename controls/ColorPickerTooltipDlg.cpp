/*
 * Shows a sampled colour as a swatch with its three channel values stacked beside it. ShowAt
 * sizes, clamps and places the window; OnPaint reads the public colour field afresh each time, so
 * a new colour appears only after the owner invalidates the window.
 */
#include "controls/ColorPickerTooltipDlg.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"

int CColorPickerTooltipDlg::ReadoutWidth() {
    return CDpiScale::ScaleXByStep(72);
}

int CColorPickerTooltipDlg::ReadoutHeight() {
    // Before scaling, three rows of 17 and a bottom line of 1 make up the 52; change the row
    // height in OnPaint along with it.
    return CDpiScale::ScaleXByStep(52);
}

void CColorPickerTooltipDlg::ShowAt(POINT point) {
    m_nWidth = ReadoutWidth();
    m_nHeight = ReadoutHeight();
    // The size is set beforehand because the clamp has to keep the whole read-out on the monitor,
    // not just its corner.
    ClampToMonitor(point);
    // HWND_TOPMOST is a special handle value, not a real window, hence the cast. SWP_NOACTIVATE
    // leaves the focus where it is.
    SetWindowPos(reinterpret_cast<const CWnd*>(HWND_TOPMOST), point.x, point.y, m_nWidth, m_nHeight,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CColorPickerTooltipDlg::OnPaint() {
    CPaintDC target(this);
    CRect cr;
    GetClientRect(&cr);
    CMemoryPaint paint(target, cr);
    CDC& dc = paint.dc();
    const CRect r = paint.Rect();
    const int x1 = CDpiScale::ScaleX(1);
    const int y1 = CDpiScale::ScaleY(1);
    const COLORREF line = CUITheme::GetColor027();

    CFont* old = CUITheme::FontTahoma14 ? dc.SelectObject(CUITheme::FontTahoma14) : nullptr;
    dc.SetTextColor(CUITheme::GetColor116());
    dc.SetBkMode(TRANSPARENT);

    // Of the 72 units of width, 49 go to the swatch, its dividing line included, and 23 to the
    // numbers.
    const int swatchRight = r.left + CDpiScale::ScaleXByStep(49);
    dc.FillSolidRect(r.left, r.top, swatchRight - r.left, r.Height(), color);
    dc.FillSolidRect(swatchRight - x1, r.top, x1, r.Height(), line);

    const int rowHeight = CDpiScale::ScaleXByStep(17);
    const COLORREF rows[3] = {RGB(0x7F, 0, 0), RGB(0, 0x64, 0), RGB(0, 0, 0xC8)};
    const int values[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
    for (int i = 0; i < 3; ++i) {
        CRect row(swatchRight, r.top + i * rowHeight, r.right, r.top + (i + 1) * rowHeight);
        dc.FillSolidRect(&row, rows[i]);
        if (i > 0)
            dc.FillSolidRect(row.left, row.top, row.Width(), y1, line);
        CString value;
        value.Format(L"%d", values[i]);
        dc.DrawText(value, &row,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }

    const int w = r.Width();
    const int h = r.Height();
    // The frame comes last, or the swatch and the rows would cover it.
    dc.FillSolidRect(0, 0, x1, h - y1, line);
    dc.FillSolidRect(x1, 0, w - x1, y1, line);
    dc.FillSolidRect(w - x1, 0, x1, h - y1, line);
    dc.FillSolidRect(0, h - y1, w, y1, line);
    if (old)
        dc.SelectObject(old);
    paint.Flush();
}
