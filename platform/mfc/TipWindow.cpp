/*
 * Shows a hint with a bold title and body lines, using one timer for the delay and one for the
 * display time. ShowTipWindow either calls ShowNow at once or sets m_pending and waits for the
 * show timer; ShowNow measures, places and shows the window, then starts the hide timer.
 * HideTipWindow ends either stage. MeasureTip and Paint walk through the same lines with the same
 * spacing, so a layout change has to be made in both.
 */
#include "platform/mfc/TipWindow.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/WindowClass.h"

#include <algorithm>
#include <vector>

namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kHideTimer = 2;

CFont* BodyFont() {
    return CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
}

// Empty lines count: a blank line in a hint is deliberate spacing.
std::vector<CString> Lines(const CString& text) {
    std::vector<CString> out;
    // An empty text has no lines at all, whereas "a\n" gives "a" and an empty line.
    if (text.IsEmpty())
        return out;
    int start = 0;
    for (;;) {
        const int end = text.Find(L'\n', start);
        if (end < 0) {
            out.push_back(text.Mid(start));
            return out;
        }
        out.push_back(text.Mid(start, end - start));
        start = end + 1;
    }
}

// The text's extent, or the height of an empty line.
CSize LineExtent(CDC& dc, const CString& line) {
    // An empty line has no extent of its own, so a space supplies the height.
    const CSize probe = dc.GetTextExtent(L" ", 1);
    return line.IsEmpty() ? CSize(0, probe.cy) : dc.GetTextExtent(line);
}

} // namespace

BOOL CTipWindow::Create(CWnd* parent) {
    // The title font is made once, from the body font with only the weight changed, and is kept if
    // the window is created again.
    if (!m_titleFont.GetSafeHandle()) {
        LOGFONTW lf{};
        BodyFont()->GetLogFont(&lf);
        lf.lfWeight = FW_BOLD;
        m_titleFont.CreateFontIndirect(&lf);
    }
    LPCWSTR className = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW),
                                            reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1));
    // The size of 1 by 1 is a placeholder; ShowNow sets the real one.
    return CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, className, L"", WS_POPUP,
                    CRect(0, 0, 1, 1), parent, 0);
}

void CTipWindow::SetTipText(LPCWSTR title, LPCWSTR text, BOOL redraw) {
    m_title = title ? title : L"";
    m_text = text ? text : L"";
    m_text.Remove(L'\r');
    // A hidden or pending tip needs nothing here, because ShowNow measures the texts when it runs.
    if (redraw && m_hWnd && IsWindowVisible()) {
        const CSize size = MeasureTip();
        SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Invalidate();
    }
}

BOOL CTipWindow::ShowTipWindow(POINT screenPoint, DWORD, UINT delayMs, UINT durationMs) {
    // A second request does not restart a running delay; HideTipWindow has to cancel the first
    // one.
    if (!m_hWnd || m_pending || (m_title.IsEmpty() && m_text.IsEmpty()))
        return FALSE;
    // The hide timer of an earlier showing would otherwise cut the new one short.
    KillTimer(kHideTimer);
    ShowWindow(SW_HIDE);
    m_point = screenPoint;
    m_durationMs = durationMs;
    if (delayMs == 0) {
        ShowNow();
    } else {
        m_pending = true;
        SetTimer(kShowTimer, delayMs);
    }
    return TRUE;
}

void CTipWindow::HideTipWindow() {
    if (!m_hWnd)
        return;
    // Clearing the flag lets the next ShowTipWindow through and makes a show timer message still
    // in the queue harmless.
    m_pending = false;
    KillTimer(kShowTimer);
    KillTimer(kHideTimer);
    if (GetCapture() == this)
        ReleaseCapture();
    ShowWindow(SW_HIDE);
}

CSize CTipWindow::MeasureTip() {
    CClientDC dc(this);
    CSize content;
    auto addLine = [&](const CString& line) {
        const CSize extent = LineExtent(dc, line);
        content.cx = std::max(content.cx, extent.cx);
        // Spacing goes between lines only. A title 16 high and two body lines of 14 with a space
        // of 4 make 16 + 4 + 14 + 4 + 14 = 52.
        content.cy += (content.cy > 0 ? m_lineSpace : 0) + extent.cy;
    };
    if (!m_title.IsEmpty()) {
        CFont* old = dc.SelectObject(&m_titleFont);
        addLine(m_title);
        dc.SelectObject(old);
    }
    CFont* old = dc.SelectObject(BodyFont());
    for (const CString& line : Lines(m_text))
        addLine(line);
    dc.SelectObject(old);
    // The extra 2 is the frame, one pixel on each side: a content height of 52 with margins of 4
    // gives a window height of 62.
    return CSize(content.cx + 2 * m_margins.cx + 2, content.cy + 2 * m_margins.cy + 2);
}

void CTipWindow::ShowNow() {
    m_pending = false;
    const CSize size = MeasureTip();
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    RECT work{};
    if (GetMonitorInfo(MonitorFromPoint(m_point, MONITOR_DEFAULTTONEAREST), &info))
        work = info.rcWork;
    else
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    // Right and bottom first, so that a tip larger than the area keeps its top-left in view.
    int x = std::min<int>(m_point.x, work.right - size.cx);
    int y = std::min<int>(m_point.y, work.bottom - size.cy);
    // In a work area from 0 to 1920, a tip 200 wide asked for at 1800 lands at 1720. One 2000 wide
    // comes out at -80 and is moved back to 0.
    x = std::max<int>(x, work.left);
    y = std::max<int>(y, work.top);
    // HWND_TOPMOST is a marker value, so the cast pointer leads to no object and must not be
    // dereferenced.
    SetWindowPos(reinterpret_cast<const CWnd*>(HWND_TOPMOST), x, y, size.cx, size.cy,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The display time counts from the moment the tip appears, not from the request.
    if (m_durationMs > 0)
        SetTimer(kHideTimer, m_durationMs);
}

void CTipWindow::Paint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_INFOBK));
    CBrush frame;
    frame.CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    dc.FrameRect(&rc, &frame);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
    // Text starts inside the frame and margin. In the example measured above the lines begin at 5,
    // 25 and 43 and end at 57, which leaves 5 at the bottom.
    int y = 1 + m_margins.cy;
    const int x = 1 + m_margins.cx;
    auto drawLine = [&](const CString& line) {
        const CSize extent = LineExtent(dc, line);
        CRect lineRect(x, y, rc.right - 1 - m_margins.cx, y + extent.cy);
        dc.DrawText(line, &lineRect, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        y += extent.cy + m_lineSpace;
    };
    if (!m_title.IsEmpty()) {
        CFont* old = dc.SelectObject(&m_titleFont);
        drawLine(m_title);
        dc.SelectObject(old);
    }
    CFont* old = dc.SelectObject(BodyFont());
    for (const CString& line : Lines(m_text))
        drawLine(line);
    dc.SelectObject(old);
}

LRESULT CTipWindow::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == kShowTimer) {
            // Window timers repeat until killed, and the tip should be shown once per request.
            KillTimer(kShowTimer);
            if (m_pending)
                ShowNow();
            return 0;
        }
        if (wParam == kHideTimer) {
            HideTipWindow();
            return 0;
        }
        break;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, since Paint fills the whole client area itself; this
        // avoids a flicker.
        return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // A click on the tip dismisses it and goes no further.
        HideTipWindow();
        return 0;
    default:
        break;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}
