/*
 * Paints an edit's frame and its optional centring bands in the non-client area. WM_NCCALCSIZE
 * shrinks the client to one text line and records the strips left above and below; WM_NCPAINT
 * fills those strips and draws the flat ring. The bands link the two messages: while topBand is
 * empty and centring is on, a frame change is forced so that the size calculation runs.
 */
#include "controls/QorEdit.h"

#include "platform/mfc/DC.h"
#include "shell/BlendColor.h"

IMPLEMENT_DYNAMIC(CQorEdit, CEdit)

BOOL CQorEdit::PreTranslateMessage(MSG* msg) {
    // 0x41 is the A key. Returning TRUE keeps the key from being translated or dispatched, and
    // with Shift down the combination goes to the default handling.
    if (msg->hwnd == m_hWnd && msg->message == WM_KEYDOWN && msg->wParam == 0x41 &&
        (::GetKeyState(VK_CONTROL) & 0x8000) && !(::GetKeyState(VK_SHIFT) & 0x8000)) {
        SetSel(0, -1);
        SendMessage(EM_SCROLLCARET);
        return TRUE;
    }
    return CEdit::PreTranslateMessage(msg);
}

LRESULT CQorEdit::QorKillFocus(WPARAM wParam, LPARAM lParam) {
    // RDW_FRAME works only together with RDW_INVALIDATE; the frame is marked here and painted
    // later.
    RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    return CEdit::WindowProc(WM_KILLFOCUS, wParam, lParam);
}

void CQorEdit::CentreClient(RECT& rc) {
    CDC* dc = GetDC();
    if (!dc)
        return;
    CFont* font = GetFont();
    CFont* old = font ? dc->SelectObject(font) : nullptr;
    CRect line(0, 0, 100, 0);
    dc->DrawText(L"Ky", 2, &line, DT_CALCRECT | DT_SINGLELINE);
    if (old)
        dc->SelectObject(old);
    ReleaseDC(dc);
    // A 30-pixel client with a 16-pixel line gives a pad of 7, so the client keeps 16 pixels
    // between two bands of 7. With no room to spare, the rectangle and the bands stay as they are.
    const int pad = (rc.bottom - rc.top - line.Height()) / 2;
    if (pad <= 0)
        return;
    // The bands are in window coordinates, as the non-client painting uses them.
    CRect window;
    GetWindowRect(&window);
    topBand = RECT{rc.left - window.left, rc.top - window.top, rc.right - window.left,
                   rc.top + pad - window.top};
    // topBand is taken before this move and bottomBand after the new bottom is set, so both strips
    // border the shrunken client.
    rc.top += pad;
    rc.bottom = rc.top + line.Height();
    bottomBand = RECT{rc.left - window.left, rc.bottom - window.top, rc.right - window.left,
                      rc.bottom + pad - window.top};
}

void CQorEdit::PaintNonClient() {
    CWnd* parent = GetParent();
    CDC* dc = GetWindowDC();
    if (!dc)
        return;
    const bool inactive = !IsWindowEnabled() || (GetStyle() & ES_READONLY);
    // The parent's colour handler sets its colours on this DC. The returned brush is ignored and
    // the colours are read back from the DC, so the message must come before GetBkColor.
    if (parent)
        parent->SendMessage(inactive ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                            reinterpret_cast<WPARAM>(dc->GetSafeHdc()),
                            reinterpret_cast<LPARAM>(m_hWnd));
    const COLORREF background = dc->GetBkColor();
    if (centreText && !::IsRectEmpty(&topBand)) {
        dc->FillSolidRect(&topBand, background);
        dc->FillSolidRect(&bottomBand, background);
    }
    const bool flat = (GetExStyle() & WS_EX_CLIENTEDGE) && flatBorder;
    if (flat) {
        // The default painting draws the scroll bars first, so that the two one-pixel rings then
        // go over the edge it paints.
        if (GetStyle() & (WS_HSCROLL | WS_VSCROLL))
            CEdit::WindowProc(WM_NCPAINT, 1, 0);
        CRect window;
        GetWindowRect(&window);
        CRect ring(0, 0, window.Width(), window.Height());
        const COLORREF frame = borderColor == static_cast<COLORREF>(-1)
                                   ? BlendColors(dc->GetTextColor(), background, 0.75)
                                   : borderColor;
        CBrush outer(frame);
        dc->FrameRect(&ring, &outer);
        ring.DeflateRect(1, 1);
        CBrush inner(background);
        dc->FrameRect(&ring, &inner);
    }
    ReleaseDC(dc);
    if (!flat)
        CEdit::WindowProc(WM_NCPAINT, 1, 0);
}

LRESULT CQorEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETFOCUS:
        RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        break;
    case WM_KILLFOCUS:
        return QorKillFocus(wParam, lParam);
    case WM_NCPAINT:
        PaintNonClient();
        return 0;
    case WM_NCCALCSIZE: {
        // The default calculation takes off borders and scroll bars first; centring then works on
        // what is left.
        const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
        if (centreText) {
            if (wParam) {
                if (auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam))
                    CentreClient(params->rgrc[0]);
            } else if (auto* rc = reinterpret_cast<RECT*>(lParam)) {
                CentreClient(*rc);
            }
        }
        return result;
    }
    case WM_ERASEBKGND:
    case WM_GETDLGCODE:
        // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE without a move or resize, so centring
        // switched on after creation still takes effect.
        if (centreText && ::IsRectEmpty(&topBand))
            SetWindowPos(nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        if (message == WM_ERASEBKGND && !eraseBackground)
            return TRUE;
        break;
    case WM_SETTEXT: {
        const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
        // Sent after the default processing, so a parent that reads the text in its handler gets
        // the new one.
        if (notifyUpdateOnSetText && (GetStyle() & ES_MULTILINE))
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_COMMAND,
                                    MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), EN_UPDATE),
                                    reinterpret_cast<LPARAM>(m_hWnd));
        return result;
    }
    default:
        break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}
