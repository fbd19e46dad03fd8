/*
 * Runs an edit control's messages through overridable input rules. WindowProc notes the message in
 * hand in m_current, calls a hook for typing, keys and focus loss, and puts the text through
 * NormalizeText after a paste or a text change. A hook that wants the normal effect calls
 * PassToDefault, which hands the noted message to the base class.
 */
#include "controls/AMSEdit.h"

#include "platform/mfc/DC.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CAMSEdit, CQorEdit)

COLORREF LightenColor(COLORREF color, int amount) {
    // The sum is made in int, so 200 + 100 is capped at 255 before it is narrowed to a byte.
    auto up = [amount](int c) { return static_cast<BYTE>(std::min(255, c + amount)); };
    return RGB(up(GetRValue(color)), up(GetGValue(color)), up(GetBValue(color)));
}

void CAMSEdit::SetFillColor(COLORREF color) {
    backgroundBrush.DeleteObject();
    backgroundBrush.CreateSolidBrush(color);
    m_fillColor = color;
    if (m_hWnd)
        Invalidate(TRUE);
}

CString CAMSEdit::GetText() const {
    CString text;
    GetWindowText(text);
    return text;
}

void CAMSEdit::RefreshText() {
    if (!m_hWnd)
        return;
    const CString normal = NormalizeText();
    if (normal != GetText())
        SetWindowText(normal);
}

CString CAMSEdit::NormalizeText() {
    return GetText();
}

bool CAMSEdit::AcceptsCharacter(wchar_t) {
    return true;
}

LRESULT CAMSEdit::PassToDefault() {
    return CQorEdit::WindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

HBRUSH CAMSEdit::CtlColor(CDC* dc, UINT ctlColor) {
    // With neither a fill brush nor the default-colour bit, the base class chooses the colours and
    // textColor is not used.
    if (!backgroundBrush.GetSafeHandle() && !(useDefaultColors & 1))
        return CQorEdit::CtlColor(dc, ctlColor);
    if (!(useDefaultColors & 1))
        dc->SetTextColor(enabled ? textColor : LightenColor(textColor, 100));
    // Only default colours get here without a brush: the DC's present background becomes the fill
    // until SetFillColor replaces it.
    if (!backgroundBrush.GetSafeHandle()) {
        m_fillColor = dc->GetBkColor();
        backgroundBrush.CreateSolidBrush(m_fillColor);
    }
    dc->SetBkColor(m_fillColor);
    return static_cast<HBRUSH>(backgroundBrush.GetSafeHandle());
}

LRESULT CAMSEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Handlers may send further messages to the edit; each keeps the one it handles.
    const MSG outer = m_current;
    // The old message has to be put back at the end: WM_ENABLE sends EM_SETREADONLY first, and its
    // PassToDefault must still find WM_ENABLE here.
    m_current = MSG{m_hWnd, message, wParam, lParam, 0, {0, 0}};
    LRESULT result = 0;
    bool handled = true;
    switch (message) {
    case WM_CHAR:
        OnRuleChar(static_cast<wchar_t>(wParam));
        break;
    case WM_KEYDOWN:
        OnRuleKeyDown(static_cast<UINT>(wParam));
        break;
    case WM_KILLFOCUS:
        OnRuleFocusLoss();
        break;
    case WM_CUT: {
        int start = 0, end = 0;
        GetSel(start, end);
        if (start != end) {
            SendMessage(WM_COPY);
            ReplaceSel(L"", TRUE);
        }
        break;
    }
    case WM_CLEAR: {
        int start = 0, end = 0;
        GetSel(start, end);
        // Sent as a Delete key, so that the key hook decides what may go.
        if (start != end)
            SendMessage(WM_KEYDOWN, VK_DELETE, 0);
        break;
    }
    case WM_PASTE: {
        int start = 0, end = 0;
        GetSel(start, end);
        result = PassToDefault();
        const CString normal = NormalizeText();
        if (normal != GetText()) {
            SetWindowText(normal);
            SetSel(start, end);
            SendMessage(EM_SCROLLCARET);
        }
        break;
    }
    case WM_SETTEXT: {
        result = PassToDefault();
        // SetWindowText comes back into this case, so NormalizeText must return its own output
        // unchanged or the calls would not end.
        const CString normal = NormalizeText();
        if (normal != GetText())
            SetWindowText(normal);
        break;
    }
    case WM_ENABLE:
        enabled = wParam ? 1 : 0;
        SendMessage(EM_SETREADONLY, !wParam);
        Invalidate(TRUE);
        result = PassToDefault();
        break;
    default:
        handled = false;
        break;
    }
    if (!handled)
        result = CQorEdit::WindowProc(message, wParam, lParam);
    m_current = outer;
    return result;
}
