/*
 * Lays out and draws a small tooltip of label and value pairs. SetTipText stores the text and
 * calls Measure, which fills m_lines and the sizes; ShowAt then gives the window that size, and
 * OnPaint draws from the same lines and label width. The text therefore has to be set before
 * ShowAt, since the sizes start at 0. Both ShowAt and MoveTo pass their point through
 * ClampToMonitor.
 */
#include "controls/ToolTipDlg.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"

#include <algorithm>

CToolTipDlg::CToolTipDlg() : CDialogEx(IDD, nullptr) {
    m_nPadY = CDpiScale::ScaleYByStep(5);
    m_nPadX = CDpiScale::ScaleXByStep(5);
    // The pointer is borrowed and copied once, so CUITheme must have created its fonts before this
    // object is built, and they must outlast it.
    m_pFont = CUITheme::FontTahoma14;
}

std::pair<CString, CString> CToolTipDlg::SplitLine(const CString& line) {
    const int colon = line.Find(L':');
    // A line without a colon is all label. Otherwise only the first colon counts: "Time: 10:20"
    // gives "Time:" and " 10:20".
    if (colon < 0)
        return {line, CString()};
    return {line.Left(colon + 1), line.Mid(colon + 1)};
}

std::vector<CString> CToolTipDlg::SplitLines(const CString& text) {
    std::vector<CString> lines;
    int start = 0;
    for (int nl = text.Find(L'\n', start); nl >= 0; nl = text.Find(L'\n', start)) {
        lines.push_back(text.Mid(start, nl - start));
        start = nl + 1;
    }
    const CString rest = text.Mid(start);
    // A final line break adds no empty line, so "a\nb\n" gives two lines, while an empty text
    // still gives one.
    if (!rest.IsEmpty() || lines.empty())
        lines.push_back(rest);
    return lines;
}

void CToolTipDlg::SetTipText(const CString& text) {
    m_strTip = text;
    Measure();
    if (m_hWnd) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void CToolTipDlg::Measure() {
    m_lines.clear();
    m_nLabelWidth = 0;
    for (const CString& line : SplitLines(m_strTip))
        m_lines.push_back(SplitLine(line));

    // A memory DC allows measuring before the window exists.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = m_pFont ? dc.SelectObject(m_pFont) : nullptr;
    int valueWidth = 0;
    int height = 0;
    for (const auto& [label, value] : m_lines) {
        const CSize l = dc.GetTextExtent(label);
        const CSize v = dc.GetTextExtent(value);
        m_nLabelWidth = std::max(m_nLabelWidth, static_cast<int>(l.cx));
        valueWidth = std::max(valueWidth, static_cast<int>(v.cx));
        height += std::max(l.cy, v.cy);
    }
    if (old)
        dc.SelectObject(old);
    // The widest label and the widest value may come from different lines. Labels of 40 and 30
    // with values of 20 and 50 and a padding of 5 need 40 + 50 + 10 = 100.
    m_nWidth = m_nLabelWidth + valueWidth + 2 * m_nPadX;
    m_nHeight = height + 2 * m_nPadY;
}

void CToolTipDlg::ClampToMonitor(POINT& point) const {
    RECT area{};
    MONITORINFO info{};
    // GetMonitorInfo fails unless the structure's size is filled in.
    info.cbSize = sizeof(info);
    if (HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
        monitor && GetMonitorInfo(monitor, &info))
        area = info.rcMonitor;
    else
        SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    if (point.x < area.left)
        point.x = area.left;
    else if (point.x >= area.right)
        point.x = area.right - m_nWidth;
    else if (point.x + m_nWidth > area.right)
        point.x = area.right - m_nWidth;
    // With a bottom of 1080 and a height of 50, a point at 1060 moves up to 1030.
    if (point.y + m_nHeight > area.bottom)
        point.y = area.bottom - m_nHeight;
}

void CToolTipDlg::ShowAt(POINT point) {
    ClampToMonitor(point);
    SetWindowPos(reinterpret_cast<const CWnd*>(HWND_TOPMOST), point.x, point.y, m_nWidth, m_nHeight,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

int CToolTipDlg::MoveTo(POINT point) {
    if (!m_hWnd || !IsWindowVisible())
        return 0;
    ClampToMonitor(point);
    // SWP_NOSIZE makes Windows ignore the size passed, so a text set since the last ShowAt changes
    // the window's size only at the next one.
    return SetWindowPos(nullptr, point.x, point.y, m_nWidth, m_nHeight,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void CToolTipDlg::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    const int w = paint.Width();
    const int h = paint.Height();
    dc.FillSolidRect(paint.Rect(), CUITheme::GetColor114());
    const COLORREF border = CUITheme::GetColor115();
    const int x1 = CDpiScale::ScaleX(1);
    const int y1 = CDpiScale::ScaleY(1);
    dc.FillSolidRect(0, 0, x1, h - y1, border);
    dc.FillSolidRect(x1, 0, w - CDpiScale::ScaleX(2), y1, border);
    dc.FillSolidRect(w - x1, 0, x1, h - y1, border);
    dc.FillSolidRect(0, h - y1, w, y1, border);

    CFont* old = m_pFont ? dc.SelectObject(m_pFont) : nullptr;
    dc.SetTextColor(CUITheme::GetColor116());
    dc.SetBkMode(TRANSPARENT);
    // DT_NOPREFIX draws an ampersand as itself, matching the width GetTextExtent measured for it.
    constexpr UINT kFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    int top = m_nPadY;
    for (auto& [label, value] : m_lines) {
        const CSize l = label.IsEmpty() ? CSize(0, 0) : dc.GetTextExtent(label);
        const CSize v = value.IsEmpty() ? CSize(0, 0) : dc.GetTextExtent(value);
        if (!label.IsEmpty()) {
            CRect rc(m_nPadX, top, m_nPadX + l.cx, top + l.cy);
            dc.DrawText(label, &rc, kFormat);
        }
        if (!value.IsEmpty()) {
            // Values start after the widest label, not after their own, which forms the column.
            const int x = m_nPadX + m_nLabelWidth;
            CRect rc(x, top, x + v.cx, top + v.cy);
            dc.DrawText(value, &rc, kFormat);
        }
        // Advances by the same line height that Measure summed, so the last line ends at the
        // bottom padding.
        top += std::max(l.cy, v.cy);
    }
    if (old)
        dc.SelectObject(old);
    paint.Flush();
}
