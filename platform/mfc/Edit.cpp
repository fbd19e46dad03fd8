/*
 * Implements an edit field whose text is stored by the base window, while selection, undo, limit
 * and scroll position are kept here. The short wrappers send EM_ messages, which DefWindowProc
 * answers; typing, pasting, cutting and deleting all meet in TypeText. Text and SetText call the
 * base window procedure directly, so they bypass the WM_SETTEXT case, which would reset caret and
 * undo. m_selStart is the anchor and m_selEnd the caret, in either order, so ranges are taken with
 * min and max. Painting a multi-line field measures the line and content heights that scrolling
 * then relies on.
 */
#include "platform/mfc/Edit.h"

#include "platform/mfc/Clipboard.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/detail/ControlSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>

using namespace rf::mfc::detail;

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // Comes before the creation, which looks the window class up by its name.
    RegisterControlClasses();
    return CWnd::Create(L"Edit", L"", style, rect, parent, id);
}

void CEdit::SetSel(int start, int end, BOOL) {
    ::SendMessage(m_hWnd, EM_SETSEL, static_cast<WPARAM>(start), end);
}
void CEdit::GetSel(int& start, int& end) const {
    // The ends come back through the pointers because the message's packed result has only 16 bits
    // for each.
    DWORD s = 0, e = 0;
    ::SendMessage(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
}
void CEdit::ReplaceSel(LPCWSTR text, BOOL canUndo) {
    ::SendMessage(m_hWnd, EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
}
void CEdit::SetLimitText(UINT max) {
    ::SendMessage(m_hWnd, EM_LIMITTEXT, max, 0);
}
UINT CEdit::GetLimitText() const {
    return static_cast<UINT>(::SendMessage(m_hWnd, EM_GETLIMITTEXT, 0, 0));
}
BOOL CEdit::SetReadOnly(BOOL readOnly) {
    return static_cast<BOOL>(::SendMessage(m_hWnd, EM_SETREADONLY, readOnly, 0));
}
BOOL CEdit::GetModify() const {
    return static_cast<BOOL>(::SendMessage(m_hWnd, EM_GETMODIFY, 0, 0));
}
void CEdit::SetModify(BOOL modified) {
    ::SendMessage(m_hWnd, EM_SETMODIFY, modified, 0);
}
BOOL CEdit::CanUndo() const {
    return static_cast<BOOL>(::SendMessage(m_hWnd, EM_CANUNDO, 0, 0));
}
BOOL CEdit::Undo() {
    return static_cast<BOOL>(::SendMessage(m_hWnd, EM_UNDO, 0, 0));
}
void CEdit::EmptyUndoBuffer() {
    ::SendMessage(m_hWnd, EM_EMPTYUNDOBUFFER, 0, 0);
}

std::wstring CEdit::Text() const {
    auto* self = const_cast<CEdit*>(this);
    const auto length = static_cast<std::size_t>(self->CWnd::DefWindowProc(WM_GETTEXTLENGTH, 0, 0));
    // One character more than the length, for the terminator that WM_GETTEXT writes; the resize
    // below drops it again.
    std::wstring text(length + 1, L'\0');
    self->CWnd::DefWindowProc(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return text;
}

void CEdit::SetText(const std::wstring& text) {
    CWnd::DefWindowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Reports an edit made by the user or an undo. The modified flag is set before the parent is
// notified, so a handler that asks GetModify sees TRUE. WM_SETTEXT does not come through here
// because it clears the flag.
void CEdit::Changed() {
    m_modified = true;
    Invalidate();
    NotifyParent(this, EN_UPDATE);
    NotifyParent(this, EN_CHANGE);
}

// Replaces the selection with the text and puts the caret after it; an empty text just deletes the
// selection. Answers false, with text, selection and undo state untouched, when the field is
// read-only, a numeric field gets a non-digit, or nothing fits. Callers check the selection first,
// since even an empty replacement counts as a change and notifies the parent.
bool CEdit::TypeText(std::wstring text, bool undoable) {
    const DWORD style = GetStyle();
    if (style & ES_READONLY)
        return false;
    if (!(style & ES_MULTILINE))
        std::erase_if(text, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    // One non-digit refuses the whole text, but an empty text passes, so deleting still works in
    // numeric fields.
    if ((style & ES_NUMBER) &&
        std::any_of(text.begin(), text.end(), [](wchar_t c) { return !std::iswdigit(c); }))
        return false;
    std::wstring current = Text();
    const int lo = std::min(m_selStart, m_selEnd);
    const int hi = std::max(m_selStart, m_selEnd);
    // The selected characters make room for new ones: with a limit of 10, 8 characters and 3 of
    // them selected, 5 stay and 5 may come in. The inner min keeps the unsigned subtraction from
    // wrapping when WM_SETTEXT has stored more than the limit; the room is then 0, and deleting
    // still works.
    const std::size_t room = m_limit - std::min<std::size_t>(m_limit, current.size() - (hi - lo));
    if (text.size() > room) {
        text.resize(room);
        NotifyParent(this, EN_MAXTEXT);
        if (text.empty())
            return false;
    }
    // The snapshot must be taken before the text and selection change below. Within a typing run
    // the caller passes false, so the snapshot from before the first character stays.
    if (undoable) {
        m_canUndo = true;
        m_undoText = current;
        m_undoSelStart = m_selStart;
        m_undoSelEnd = m_selEnd;
    }
    current.replace(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo), text);
    SetText(current);
    m_selStart = m_selEnd = lo + static_cast<int>(text.size());
    Changed();
    return true;
}

std::wstring CEdit::SelectedText() const {
    const int lo = std::min(m_selStart, m_selEnd);
    const int hi = std::max(m_selStart, m_selEnd);
    return Text().substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
}

void CEdit::Paint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    const DWORD style = GetStyle();
    // Read-only and disabled fields ask for their colours as statics do, as on Windows.
    const bool inactive = (style & ES_READONLY) || !IsWindowEnabled();
    if (HBRUSH brush = ControlColors(this, dc, inactive ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT))
        ::FillRect(dc.GetSafeHdc(), &rc, brush);
    // Set after the parent was asked for its colours, so that grey wins over a text colour it
    // chose.
    if (!IsWindowEnabled())
        dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
    // Made before anything is measured, as in PositionAt, so that painting and mouse clicks work
    // with the same character widths.
    const ControlFont font(this, dc);
    const std::wstring shown = Shown();
    UINT format = (style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
    if (style & ES_RIGHT)
        format |= DT_RIGHT;
    else if (style & ES_CENTER)
        format |= DT_CENTER;
    const bool focused = CWnd::GetFocus() == this;
    const int lo = std::min(m_selStart, m_selEnd), hi = std::max(m_selStart, m_selEnd);
    if (style & ES_MULTILINE) {
        PaintMultiLine(dc, rc, shown, format | DT_NOPREFIX);
        return;
    }
    if (!focused) {
        dc.DrawText(shown.c_str(), static_cast<int>(shown.size()), &rc, format | DT_NOPREFIX);
        return;
    }
    const int left = TextLeft(dc, shown, rc);
    // The x of a caret position is the left edge plus the width of the text before it.
    auto xAt = [&](int pos) { return left + dc.GetTextExtent(shown.c_str(), pos).cx; };
    const COLORREF textColor = dc.GetTextColor();
    dc.DrawText(shown.c_str(), static_cast<int>(shown.size()), &rc, format | DT_NOPREFIX);
    // The whole text is already drawn, so the selected part is painted over it: first the band,
    // then the same characters in the highlight colour. Without a selection a line one pixel wide
    // marks the caret.
    if (lo != hi) {
        CRect band(xAt(lo), rc.top + 1, xAt(hi), rc.bottom - 1);
        dc.FillSolidRect(&band, GetSysColor(COLOR_HIGHLIGHT));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        CRect text(band.left, rc.top, rc.right, rc.bottom);
        dc.DrawText(shown.c_str() + lo, hi - lo, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    } else {
        const int x = xAt(m_selEnd);
        dc.FillSolidRect(x, rc.top + 2, 1, std::max(0, rc.Height() - 4), textColor);
    }
}

namespace {

constexpr int kBarWidth = 16;

} // namespace

bool CEdit::HasVerticalBar() const {
    const DWORD style = GetStyle();
    return (style & ES_MULTILINE) && (style & WS_VSCROLL);
}

// Measures the wrapped text, brings the scroll position into range, then draws the text shifted up
// by it, and the bar last.
void CEdit::PaintMultiLine(CDC& dc, const RECT& client, const std::wstring& shown, UINT format) {
    CRect text(client);
    text.left = std::min(text.right, text.left + 2); // the field's own margin
    if (HasVerticalBar())
        text.right = std::max(text.left, text.right - kBarWidth);
    // DT_CALCRECT overwrites the rectangle it is given, so a copy is measured and text keeps the
    // wrapping width for the drawing.
    CRect measure(text);
    dc.DrawText(shown.c_str(), static_cast<int>(shown.size()), &measure, format | DT_CALCRECT);
    m_lineHeight = std::max(1, static_cast<int>(dc.GetTextExtent(L"M", 1).cy));
    m_contentHeight = shown.empty() ? 0 : measure.Height();
    const int visible = client.bottom - client.top;
    const int maxScroll = std::max(0, m_contentHeight - visible);
    // The content may have become shorter, or the window taller, since the last scroll.
    m_scrollTop = std::clamp(m_scrollTop, 0, maxScroll);
    CRect placed(text);
    placed.top -= m_scrollTop;
    placed.bottom = placed.top + std::max(m_contentHeight, visible);
    dc.DrawText(shown.c_str(), static_cast<int>(shown.size()), &placed, format);
    if (!HasVerticalBar())
        return;
    CRect bar(text.right, client.top, client.right, client.bottom);
    dc.FillSolidRect(&bar, GetSysColor(COLOR_BTNFACE));
    if (maxScroll > 0 && visible > 0) {
        // The thumb's share of the bar is the visible share of the content, but at least 12
        // pixels. With 100 visible of 400 it is 25 high; scrolled by 150 of at most 300, its top
        // is at 75 * 150 / 300 = 37.
        const int thumb = std::max(12, visible * visible / std::max(1, m_contentHeight));
        const int top = bar.top + (visible - thumb) * m_scrollTop / maxScroll;
        CRect knob(bar.left + 3, top + 1, bar.right - 3, top + thumb - 1);
        dc.FillSolidRect(&knob, GetSysColor(COLOR_BTNSHADOW));
    }
}

// Positive pixels move towards the end of the text. The range comes from the content height of the
// last paint, and a repaint is asked for only when the position really changes.
void CEdit::ScrollBy(int pixels) {
    CRect rc;
    GetClientRect(&rc);
    const int maxScroll = std::max(0, m_contentHeight - rc.Height());
    const int next = std::clamp(m_scrollTop + pixels, 0, maxScroll);
    if (next != m_scrollTop) {
        m_scrollTop = next;
        Invalidate();
    }
}

std::wstring CEdit::Shown() const {
    std::wstring shown = Text();
    // The mask has as many characters as the text, so positions measured on it are valid in the
    // real text.
    if (GetStyle() & ES_PASSWORD)
        shown.assign(shown.size(), m_passwordChar);
    return shown;
}

// Must agree with the alignment flags Paint gives DrawText, or caret, band and clicks would miss
// the characters. Centred, a text 40 wide in a client 100 wide starts at 30.
int CEdit::TextLeft(CDC& dc, const std::wstring& shown, const RECT& client) const {
    const int width = dc.GetTextExtent(shown.c_str(), static_cast<int>(shown.size())).cx;
    const DWORD style = GetStyle();
    if (style & ES_RIGHT)
        return client.right - width;
    if (style & ES_CENTER)
        return client.left + (client.right - client.left - width) / 2;
    return client.left;
}

int CEdit::PositionAt(int x) {
    CClientDC dc(this);
    const ControlFont font(this, dc);
    CRect rc;
    GetClientRect(&rc);
    const std::wstring shown = Shown();
    const int left = TextLeft(dc, shown, rc);
    // The boundary nearest x: past the middle of a character the caret goes after it.
    int best = 0, bestDistance = std::abs(x - left);
    for (int pos = 1; pos <= static_cast<int>(shown.size()); ++pos) {
        const int d = std::abs(x - (left + dc.GetTextExtent(shown.c_str(), pos).cx));
        // With characters 10 wide and the left edge at 0, x = 14 gives position 1 and x = 16 gives
        // 2; at exactly 15 the strict comparison keeps 1.
        if (d < bestDistance) {
            best = pos;
            bestDistance = d;
        }
    }
    return best;
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Straight from the stored text: asking through a message would come back here.
    const int length = static_cast<int>(CWnd::DefWindowProc(WM_GETTEXTLENGTH, 0, 0));
    // This first pass only ends a typing run, before the message itself is handled, so that the
    // next typed character takes a new undo snapshot.
    switch (message) {
    case EM_SETSEL:
    case EM_REPLACESEL:
    case EM_UNDO:
    case WM_UNDO:
    case WM_CUT:
    case WM_CLEAR:
    case WM_PASTE:
    case WM_SETTEXT:
    case WM_LBUTTONDOWN:
    case WM_KILLFOCUS:
        m_typingRun = false;
        break;
    case WM_CHAR:
        if (wParam < 0x20)
            m_typingRun = false;
        break;
    default:
        break;
    }
    switch (message) {
    case EM_GETSEL: {
        const DWORD lo = static_cast<DWORD>(std::min(m_selStart, m_selEnd));
        const DWORD hi = static_cast<DWORD>(std::max(m_selStart, m_selEnd));
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = lo;
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = hi;
        return MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi));
    }
    case EM_SETSEL: {
        // A negative start removes the selection; a negative end runs to the text's end.
        int start = static_cast<int>(static_cast<INT_PTR>(wParam));
        int end = static_cast<int>(lParam);
        if (start < 0) {
            m_selStart = m_selEnd = std::max(m_selStart, m_selEnd);
        } else {
            m_selStart = std::min(start, length);
            m_selEnd = end < 0 ? length : std::min(end, length);
        }
        Invalidate();
        return 0;
    }
    case EM_REPLACESEL:
        TypeText(lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"", wParam != 0);
        return 0;
    case EM_CANUNDO:
        return m_canUndo;
    case EM_EMPTYUNDOBUFFER:
        m_canUndo = false;
        m_undoText.clear();
        return 0;
    case EM_UNDO:
    case WM_UNDO: {
        if (!m_canUndo || (GetStyle() & ES_READONLY))
            return FALSE;
        // The taken-back state becomes the one to restore.
        std::wstring previous = Text();
        // Kept aside before the restored selection overwrites it. As text and selection are
        // swapped with the snapshot and m_canUndo stays set, a second undo brings the edit back.
        const int start = m_selStart, end = m_selEnd;
        SetText(m_undoText);
        m_selStart = m_undoSelStart;
        m_selEnd = m_undoSelEnd;
        m_undoText = std::move(previous);
        m_undoSelStart = start;
        m_undoSelEnd = end;
        Changed();
        return TRUE;
    }
    case EM_LIMITTEXT:
        // Zero means the largest limit, not an empty field. A text already longer is not cut.
        m_limit = wParam == 0 ? 0x7FFFFFFE : static_cast<UINT>(wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return m_limit;
    case EM_SETREADONLY:
        // ModifyStyle takes the bits to remove first and those to add second.
        ModifyStyle(wParam ? 0 : ES_READONLY, wParam ? ES_READONLY : 0);
        return TRUE;
    case EM_GETMODIFY:
        return m_modified;
    case EM_SETMODIFY:
        m_modified = wParam != 0;
        return 0;
    case EM_SETPASSWORDCHAR:
        m_passwordChar = static_cast<wchar_t>(wParam);
        return 0;
    case EM_SCROLLCARET:
        return TRUE;
    case EM_LINESCROLL:
        if (!(GetStyle() & ES_MULTILINE))
            return FALSE;
        ScrollBy(static_cast<int>(lParam) * m_lineHeight);
        return TRUE;
    case EM_GETFIRSTVISIBLELINE:
        return (GetStyle() & ES_MULTILINE) ? m_scrollTop / m_lineHeight : 0;
    case WM_MOUSEWHEEL:
        if (!(GetStyle() & ES_MULTILINE))
            break;
        // A wheel turn away from the user is positive and must scroll up, hence the minus: 120
        // with a line height of 16 gives -48, three lines up.
        ScrollBy(-static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA * 3 * m_lineHeight);
        return 0;
    case WM_SETTEXT: {
        // Setting the text is not typing: no limit, the caret goes to the start, EN_CHANGE follows.
        const LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
        m_scrollTop = 0;
        m_selStart = m_selEnd = 0;
        m_modified = false;
        m_canUndo = false;
        m_undoText.clear();
        Invalidate();
        NotifyParent(this, EN_UPDATE);
        NotifyParent(this, EN_CHANGE);
        return r;
    }
    case WM_COPY:
        // A password never leaves the field.
        if (!(GetStyle() & ES_PASSWORD) && m_selStart != m_selEnd)
            PutTextOnClipboard(m_hWnd, SelectedText());
        return 0;
    case WM_CUT:
        // The clipboard comes last in the condition, so the text is deleted only after it was put
        // there.
        if (!(GetStyle() & (ES_PASSWORD | ES_READONLY)) && m_selStart != m_selEnd &&
            PutTextOnClipboard(m_hWnd, SelectedText()))
            TypeText(L"");
        return 0;
    case WM_CLEAR:
        if (m_selStart != m_selEnd)
            TypeText(L"");
        return 0;
    case WM_PASTE: {
        std::wstring text = ClipboardText(m_hWnd);
        // A single line takes the clipboard's first line only.
        if (!(GetStyle() & ES_MULTILINE))
            text = text.substr(0, text.find_first_of(L"\r\n"));
        if (!text.empty())
            TypeText(std::move(text));
        return 0;
    }
    case WM_GETDLGCODE:
        // Only a multi-line field with ES_WANTRETURN claims all keys, so that Enter reaches it
        // instead of the dialog's default button.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
               ((GetStyle() & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN)
                    ? DLGC_WANTALLKEYS
                    : 0);
    case WM_CHAR: {
        const wchar_t ch = static_cast<wchar_t>(wParam);
        if (ch == L'\b') {
            // Backspace without a selection selects the character before the caret, and the
            // deletion below removes it. At position 0 nothing is selected and nothing happens.
            if (m_selStart == m_selEnd && m_selStart > 0)
                --m_selStart;
            if (m_selStart != m_selEnd)
                TypeText(L"");
        } else if (ch == L'\r') {
            if (GetStyle() & ES_MULTILINE)
                TypeText(L"\r\n");
        } else if (ch == 0x03 || ch == 0x16 || ch == 0x18) { // Ctrl+C, Ctrl+V, Ctrl+X
            SendMessage(ch == 0x03 ? WM_COPY : ch == 0x16 ? WM_PASTE : WM_CUT);
        } else if (ch == 0x1A) { // Ctrl+Z
            SendMessage(WM_UNDO);
        } else if (ch == 0x01) { // Ctrl+A
            m_selStart = 0;
            m_selEnd = length;
            Invalidate();
        } else if (ch >= 0x20) {
            // Only the first character of a run is undoable, so one undo takes back all of "abc"
            // typed in a row. A refused character does not start a run.
            if (TypeText(std::wstring(1, ch), !m_typingRun))
                m_typingRun = true;
        }
        return 0;
    }
    case WM_KEYDOWN: {
        // With Shift the caret moves and the anchor stays.
        const bool extend = GetKeyState(VK_SHIFT) < 0;
        auto moveCaret = [&](int to) {
            m_selEnd = std::clamp(to, 0, length);
            if (!extend)
                m_selStart = m_selEnd;
        };
        switch (wParam) {
        case VK_LEFT:
            if (extend)
                moveCaret(m_selEnd - 1);
            else
                moveCaret(std::min(m_selStart, m_selEnd) - (m_selStart == m_selEnd));
            break;
        case VK_RIGHT:
            if (extend)
                moveCaret(m_selEnd + 1);
            else
                moveCaret(std::max(m_selStart, m_selEnd) + (m_selStart == m_selEnd));
            break;
        case VK_HOME:
            moveCaret(0);
            break;
        case VK_END:
            moveCaret(length);
            break;
        case VK_DELETE:
            if (m_selStart == m_selEnd && m_selEnd < length)
                ++m_selEnd;
            if (m_selStart != m_selEnd)
                TypeText(L"");
            break;
        default:
            // Returns before the run is ended below: the key-down of an ordinary character passes
            // here ahead of its WM_CHAR, and would otherwise split every run.
            return CWnd::DefWindowProc(message, wParam, lParam);
        }
        m_typingRun = false; // the caret moved away from the run
        Invalidate();
        return 0;
    }
    case WM_LBUTTONDOWN:
        SetFocus();
        if (HasVerticalBar()) {
            CRect rc;
            GetClientRect(&rc);
            // A click in the bar pages by the visible height, up when above the thumb's top and
            // down otherwise, and leaves the caret alone.
            if (GET_X_LPARAM(lParam) >= rc.right - kBarWidth) {
                const int maxScroll = std::max(0, m_contentHeight - rc.Height());
                const int thumbTop =
                    maxScroll > 0 ? rc.Height() * m_scrollTop / std::max(1, m_contentHeight) : 0;
                ScrollBy(GET_Y_LPARAM(lParam) < thumbTop ? -rc.Height() : rc.Height());
                return 0;
            }
        }
        if (!(GetStyle() & ES_MULTILINE)) {
            m_selStart = m_selEnd = PositionAt(GET_X_LPARAM(lParam));
            m_selecting = true;
            // The capture keeps mouse moves coming when the drag leaves the field.
            SetCapture();
            Invalidate();
        }
        return 0;
    case WM_MOUSEMOVE:
        if (m_selecting) {
            const int at = PositionAt(GET_X_LPARAM(lParam));
            if (at != m_selEnd) {
                m_selEnd = at;
                Invalidate();
            }
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (m_selecting) {
            m_selecting = false;
            // Another window may have taken the capture meanwhile, and it must keep it.
            if (CWnd::GetCapture() == this)
                ReleaseCapture();
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        // Losing the capture ends the drag; otherwise later moves without the button would go on
        // changing the selection.
        m_selecting = false;
        break;
    case WM_SETFOCUS:
        Invalidate(); // the caret
        NotifyParent(this, EN_SETFOCUS);
        break;
    case WM_KILLFOCUS:
        Invalidate();
        NotifyParent(this, EN_KILLFOCUS);
        break;
    case WM_PAINT:
        Paint();
        return 0;
    default:
        break;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}
