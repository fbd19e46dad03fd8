/*
 * Paints text, icon, bitmap and owner-drawn statics and answers their messages. SetIcon and
 * SetBitmap only send a message; DefWindowProc stores the handle, asks for a repaint and returns
 * the old handle, so a direct SendMessage has the same effect. WM_PAINT leads to Paint, which
 * picks one branch from the type bits of the style. The handles are borrowed, so their owner must
 * keep them valid for as long as the control holds them.
 */
#include "platform/mfc/Static.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/detail/ControlSupport.h"

using namespace rf::mfc::detail;

BOOL CStatic::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The window class has to be registered before a window can be created by its name.
    RegisterControlClasses();
    return CWnd::Create(L"Static", text, style, rect, parent, id);
}

void CStatic::DrawItem(LPDRAWITEMSTRUCT) {}

HICON CStatic::SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon), 0));
}

HICON CStatic::GetIcon() const {
    return m_icon;
}

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(
        SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

HBITMAP CStatic::GetBitmap() const {
    return m_bitmap;
}

void CStatic::PaintBitmap(CDC& dc, const RECT& client) const {
    BITMAP info{};
    // Without a bitmap, or with a handle GetObject rejects, the background filled by Paint is all
    // that shows.
    if (!m_bitmap || !::GetObject(m_bitmap, sizeof info, &info))
        return;
    int x = 0, y = 0;
    if (GetStyle() & SS_CENTERIMAGE) {
        // A bitmap 40 wide in a client area 100 wide starts at 30; in one 20 wide it starts at
        // -10, which crops both sides equally.
        x = (client.right - client.left - info.bmWidth) / 2;
        y = (client.bottom - client.top - info.bmHeight) / 2;
    }
    HDC memory = CreateCompatibleDC(dc.GetSafeHdc());
    // The old object is kept so that the borrowed bitmap can be selected out again before the
    // memory DC is deleted.
    HGDIOBJ previous = ::SelectObject(memory, m_bitmap);
    ::BitBlt(dc.GetSafeHdc(), x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, previous);
    DeleteDC(memory);
}

void CStatic::Paint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // The types are whole values under the mask, not separate flags, so they are compared with ==
    // and never tested bit by bit.
    const DWORD type = GetStyle() & SS_TYPEMASK;
    if (type == SS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = IsWindowEnabled() ? 0 : ODS_DISABLED;
        dis.hwndItem = m_hWnd;
        dis.hDC = dc.GetSafeHdc();
        dis.rcItem = rc;
        // The parent gets the first chance to draw; DrawItem runs only when SendDrawItem reports
        // that it did not.
        if (!SendDrawItem(this, dis))
            DrawItem(&dis);
        return;
    }
    if (type == SS_ICON) {
        if (HBRUSH brush = ControlColors(this, dc, WM_CTLCOLORSTATIC))
            ::FillRect(dc.GetSafeHdc(), &rc, brush);
        if (m_icon)
            DrawIconEx(dc.GetSafeHdc(), 0, 0, m_icon, 0, 0, 0, nullptr, DI_NORMAL);
        return;
    }
    if (type == SS_BITMAP) {
        if (HBRUSH brush = ControlColors(this, dc, WM_CTLCOLORSTATIC))
            ::FillRect(dc.GetSafeHdc(), &rc, brush);
        PaintBitmap(dc, rc);
        return;
    }
    CString text;
    GetWindowText(text);
    if (HBRUSH brush = ControlColors(this, dc, WM_CTLCOLORSTATIC))
        ::FillRect(dc.GetSafeHdc(), &rc, brush);
    // This comes after ControlColors so that the grey of a disabled control wins over a text
    // colour chosen during WM_CTLCOLORSTATIC.
    if (!IsWindowEnabled())
        dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
    const ControlFont font(this, dc);
    const UINT align = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    const UINT prefix = (GetStyle() & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    dc.DrawText(text, &rc, align | DT_WORDBREAK | prefix);
}

LRESULT CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_LBUTTONUP:
        if (GetStyle() & SS_NOTIFY) {
            NotifyParent(this, STN_CLICKED);
            return 0;
        }
        break;
    case WM_PAINT:
        Paint();
        return 0;
    case STM_SETICON: {
        HICON previous = m_icon;
        m_icon = reinterpret_cast<HICON>(wParam);
        Invalidate();
        return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(m_icon);
    case STM_SETIMAGE: {
        // Another image type returns 0 and leaves the stored bitmap alone.
        if (wParam != IMAGE_BITMAP)
            return 0;
        HBITMAP previous = m_bitmap;
        m_bitmap = reinterpret_cast<HBITMAP>(lParam);
        Invalidate();
        return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETIMAGE:
        return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(m_bitmap) : 0;
    default:
        break;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}
