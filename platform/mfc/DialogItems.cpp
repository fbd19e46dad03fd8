/*
 * Finds a dialog's child controls by id and reads or sets them by sending window messages, so one
 * set of functions serves different control classes. The free functions do the work on handles;
 * the CWnd members pass their own handle to them. Most calls go through GetDlgItem first, and a
 * missing control gives FALSE, 0 or no effect.
 */
#include "platform/mfc/DialogItems.h"

#include "platform/mfc/WinControls.h"
#include "platform/mfc/Wnd.h"

#include <climits>
#include <cwctype>
#include <string>

HWND GetDlgItem(HWND dialog, int id) {
    CWnd* wnd = CWnd::FromHandle(dialog);
    CWnd* item = wnd ? wnd->GetDlgItem(id) : nullptr;
    return item ? item->GetSafeHwnd() : nullptr;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCWSTR text) {
    const HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<BOOL>(
                      SendMessage(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")))
                : FALSE;
}

// On failure a usable buffer still becomes an empty string, so the caller does not read stale
// text.
UINT GetDlgItemText(HWND dialog, int id, LPWSTR buffer, int maxCount) {
    const HWND item = GetDlgItem(dialog, id);
    if (!item || !buffer || maxCount <= 0) {
        if (buffer && maxCount > 0)
            buffer[0] = L'\0';
        return 0;
    }
    return static_cast<UINT>(SendMessage(item, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                         reinterpret_cast<LPARAM>(buffer)));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    const std::wstring text =
        isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
    return SetDlgItemText(dialog, id, text.c_str());
}

// Signed "  -12x" skips two blanks, notes the minus, reads 12, stops at x and returns -12 cast to
// UINT, 4294967284. Unsigned "-12" has no digit where one is expected, so it gives 0 with
// *translated FALSE.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated)
        *translated = FALSE;
    const HWND item = GetDlgItem(dialog, id);
    if (!item)
        return 0;
    const auto length = static_cast<std::size_t>(SendMessage(item, WM_GETTEXTLENGTH, 0, 0));
    // One character more than the length leaves room for the terminator that WM_GETTEXT writes;
    // the resize below drops it again.
    std::wstring text(length + 1, L'\0');
    SendMessage(item, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    std::size_t i = 0;
    while (i < text.size() && text[i] == L' ')
        ++i;
    bool negative = false;
    if (isSigned && i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    const std::size_t digits = i;
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // The limit is 2147483647, or 2147483648 after a minus so that INT_MIN can be read.
        // Testing after each digit also keeps the long long from overflowing on long digit
        // strings.
        if (value > (isSigned ? static_cast<long long>(INT_MAX) + negative : UINT_MAX))
            return 0;
    }
    if (i == digits)
        return 0;
    if (translated)
        *translated = TRUE;
    return static_cast<UINT>(negative ? -value : value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    const HWND item = GetDlgItem(dialog, id);
    if (!item)
        return FALSE;
    SendMessage(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    const HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

// Ids in the range without a control are skipped. A check outside first to last leaves the whole
// range unchecked.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    if (!IsWindow(dialog))
        return FALSE;
    for (int id = first; id <= last; ++id)
        if (const HWND item = GetDlgItem(dialog, id))
            SendMessage(item, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT origin{0, 0};
    if (from)
        ClientToScreen(from, &origin);
    POINT target{0, 0};
    if (to)
        ClientToScreen(to, &target);
    // With from's client origin at screen (100, 50) and to's at (30, 20), each point moves by (70,
    // 30). A null window keeps the origin (0, 0), the screen's own.
    const LONG dx = origin.x - target.x, dy = origin.y - target.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The offset is returned even when points is null. Each half keeps 16 bits, so a negative
    // offset must be read back as a signed short.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// The leading :: in these members picks the free function; a plain call would find the member of
// the same name instead.
void CWnd::SetDlgItemText(int id, LPCWSTR text) {
    ::SetDlgItemText(m_hWnd, id, text);
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    const HWND item = ::GetDlgItem(m_hWnd, id);
    // Emptied first, so a missing control leaves an empty string and returns 0.
    text.Empty();
    if (CWnd* wnd = item ? CWnd::FromHandle(item) : nullptr)
        wnd->GetWindowText(text);
    return text.GetLength();
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    ::SetDlgItemInt(m_hWnd, id, value, isSigned);
}

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
    return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
}

void CWnd::CheckDlgButton(int id, UINT check) {
    ::CheckDlgButton(m_hWnd, id, check);
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    return ::IsDlgButtonChecked(m_hWnd, id);
}

void CWnd::CheckRadioButton(int first, int last, int check) {
    ::CheckRadioButton(m_hWnd, first, last, check);
}

void CWnd::MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const {
    ::MapWindowPoints(m_hWnd, to ? to->GetSafeHwnd() : nullptr, points, count);
}
