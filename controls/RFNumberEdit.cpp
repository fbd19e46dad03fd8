/*
 * Filters, steps, formats and paints a one-line number field. Keys meet PreTranslateMessage first,
 * which handles shortcuts and arrows and swallows what the numeric modes refuse; the characters
 * that result reach OnCharMessage through WindowProc for a second check. Text is read back with
 * ReadDouble or ReadInt, changed by Step and written as plain or grouped text. The active flag,
 * set by a click and cleared on losing focus, drives both the border colour and the select-all on
 * first click. The client area is shrunk to one text line, so the rest of the window is painted by
 * hand.
 */
#include "controls/RFNumberEdit.h"

#include "platform/mfc/DC.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwchar>
#include <string>

namespace {

bool KeyHeld(int vk) {
    // The high bit means the key was down when the current message was queued.
    return (::GetKeyState(vk) & 0x8000) != 0;
}

// The number's standard form ('.') whatever the locale: the leading part that reads as one,
// 0 when none does.
double ReadDouble(const CString& text) {
    std::string narrow;
    // A character outside ASCII becomes '?', which ends the number: 12 followed by a currency sign
    // still reads as 12.
    for (wchar_t c : text.str())
        narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    size_t first = narrow.find_first_not_of(" \t");
    if (first == std::string::npos)
        return 0;
    // from_chars takes a leading minus but not a plus, so the plus is skipped here.
    if (narrow[first] == '+')
        ++first;
    // from_chars leaves value alone when it fails, so unreadable and out-of-range text both give
    // 0.
    double value = 0;
    std::from_chars(narrow.data() + first, narrow.data() + narrow.size(), value);
    return value;
}

// Leading digits with an optional sign, as atoi reads them; clamped to the int range.
int ReadInt(const CString& text) {
    const long value = std::wcstol(text.GetString(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

CString FormatFixed(double value, int places) {
    // The largest double needs 309 digits in fixed form; with a sign, a point and 20 places that
    // is 331 characters, which fits.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                   std::clamp(places, 0, 20));
    return CString(std::string_view(buffer, end.ec == std::errc() ? end.ptr - buffer : 0));
}

} // namespace

IMPLEMENT_DYNAMIC(CRFNumberEdit, CEdit)

CRFNumberEdit::CRFNumberEdit() {
    // The brush keeps the colour of this moment. Whoever changes backgroundColor later must
    // replace backgroundBrush too, or the text area and the bands around it differ.
    backgroundBrush.CreateSolidBrush(backgroundColor);
}

BOOL CRFNumberEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CEdit::Create(style, rect, parent, id))
        return FALSE;
    PreSubclassWindow();
    return TRUE;
}

double CRFNumberEdit::ReadNumber(const CString& text) {
    return ReadDouble(text);
}

void CRFNumberEdit::SetIntRange(int minimum, int maximum, int withMinimum, int withMaximum) {
    intMinimum = minimum;
    intMaximum = maximum;
    // The two flags are shared with SetDoubleRange, so the latest call of either decides whether
    // limits apply in both modes.
    hasMinimum = withMinimum;
    hasMaximum = withMaximum;
}

void CRFNumberEdit::SetDoubleRange(double minimum, double maximum, int withMinimum,
                                   int withMaximum) {
    doubleMinimum = minimum;
    doubleMaximum = maximum;
    hasMinimum = withMinimum;
    hasMaximum = withMaximum;
}

// Ignored outside decimal mode, so SetMode(kDecimal) has to come first.
void CRFNumberEdit::SetDecimalPlaces(int count) {
    if (mode == kDecimal)
        decimalPlaces = count;
}

void CRFNumberEdit::InsertThousandsSeparator(CString& text) {
    if (text.IsEmpty() || text.Find(L',') >= 0)
        return;
    std::wstring s = text.str();
    // The sign is set aside so that it does not count as a digit; otherwise -123 would become
    // -,123.
    const bool negative = s.front() == L'-';
    if (negative)
        s.erase(0, 1);
    // Grouping starts at the point and moves left, so earlier insertions do not shift later ones.
    // For 1234567.89, end is 7 and then 4, which gives 1,234,567.89.
    const size_t point = s.find(L'.');
    // Every group of three, not only the last: 1234567 reads 1,234,567.
    for (size_t end = point == std::wstring::npos ? s.size() : point; end > 3; end -= 3)
        s.insert(end - 3, 1, L',');
    text = CString((negative ? L"-" : L"") + s);
}

void CRFNumberEdit::SetTextFormatted(const CString& text) {
    CString shown = text;
    if (thousandsSeparator)
        InsertThousandsSeparator(shown);
    SetWindowText(shown);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

CString CRFNumberEdit::GetPlainText() const {
    CString text;
    GetWindowText(text);
    if (thousandsSeparator)
        text.Remove(L',');
    return text;
}

// The edited flag means that a starting text has been stored, not that the text has changed since.
void CRFNumberEdit::StoreText() {
    edited = 1;
    GetWindowText(editStartText);
}

// Strips the separators from the stored text itself, so the result compares directly with
// GetPlainText. It is empty until StoreText has run.
CString CRFNumberEdit::GetEditedText() {
    if (!edited)
        return CString();
    if (thousandsSeparator)
        editStartText.Remove(L',');
    return editStartText;
}

bool CRFNumberEdit::IsEditable() const {
    return IsWindowEnabled() && !(GetStyle() & ES_READONLY);
}

COLORREF CRFNumberEdit::CurrentBorderColor() const {
    return active && IsEditable() ? activeBorderColor : borderColor;
}

// Takes virtual key codes, not characters. In numeric modes a key refused here is swallowed before
// it is translated, so it neither moves the caret nor yields a character.
bool CRFNumberEdit::AcceptsKey(UINT key) const {
    if ((key >= '0' && key <= '9') || (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9))
        return true;
    switch (key) {
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
    case VK_BACK:
    case VK_RETURN:
    case VK_LEFT:
    case VK_RIGHT:
        return true;
    case VK_DECIMAL:
    case VK_OEM_PERIOD:
        return mode == kDecimal;
    default:
        return false;
    }
}

BOOL CRFNumberEdit::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd == m_hWnd) {
        const UINT key = static_cast<UINT>(msg->wParam);
        // Runs before the numeric filter, which swallows every other key pressed with Ctrl; select
        // all, copy, paste and cut therefore work in each mode.
        if (msg->message == WM_KEYDOWN && KeyHeld(VK_CONTROL) && !KeyHeld(VK_SHIFT)) {
            switch (key) {
            case 0x41:
                SetSel(0, -1);
                SendMessage(EM_SCROLLCARET);
                return TRUE;
            case 0x43:
                SendMessage(WM_COPY);
                return TRUE;
            case 0x56:
                SendMessage(WM_PASTE);
                return TRUE;
            case 0x58:
                SendMessage(WM_CUT);
                return TRUE;
            default:
                break;
            }
        }
        if (IsNumeric()) {
            if (msg->message == WM_SYSKEYDOWN && KeyHeld(VK_MENU))
                return TRUE;
            if (msg->message == WM_KEYUP && key == VK_SPACE)
                return TRUE;
            if (msg->message == WM_KEYDOWN) {
                // Shift has to be caught here because Shift+1 carries the same key code as 1 and
                // would pass AcceptsKey.
                if (KeyHeld(VK_CONTROL) || KeyHeld(VK_SHIFT))
                    return TRUE;
                if (key == VK_UP || key == VK_DOWN) {
                    Step(key == VK_UP);
                    return TRUE;
                }
                if (!AcceptsKey(key))
                    return TRUE;
            }
        }
        if (msg->message == WM_RBUTTONDOWN) {
            // The first right click selects everything, as the first left click does; later ones
            // put the caret at the end of the text.
            if (!active && IsEditable())
                SetSel(0, -1);
            else
                SetSel(65535, 65535);
            SendMessage(EM_SCROLLCARET);
            SetFocus();
            active = 1;
            Invalidate(TRUE);
            return TRUE;
        }
    }
    return CEdit::PreTranslateMessage(msg);
}

// Only the limit in the direction of the step is applied. With a maximum of 10, stepping up from
// 15 gives 10, but stepping down from 15 gives 14.
void CRFNumberEdit::Step(bool up) {
    if (mode == kDecimal) {
        double value = ReadDouble(GetPlainText()) + (up ? 0.1 : -0.1);
        if (up && hasMaximum)
            value = std::min(value, doubleMaximum);
        if (!up && hasMinimum)
            value = std::max(value, doubleMinimum);
        SetTextFormatted(FormatFixed(value, decimalPlaces));
        return;
    }
    CString text;
    GetWindowText(text);
    // The sum is made in 64 bits, so a step beyond the largest int cannot overflow; the clamp
    // before formatting brings it back into range.
    long long value = static_cast<long long>(ReadInt(text)) + (up ? 1 : -1);
    if (up && hasMaximum)
        value = std::min<long long>(value, intMaximum);
    if (!up && hasMinimum)
        value = std::max<long long>(value, intMinimum);
    CString shown;
    shown.Format(L"%d", static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX)));
    SetWindowText(shown);
}

// Checks the character itself, since one key can give different characters on different keyboard
// layouts. Refused characters are dropped without reaching the edit control.
void CRFNumberEdit::OnCharMessage(WPARAM ch, LPARAM lParam) {
    if (IsNumeric()) {
        const bool digit = ch >= L'0' && ch <= L'9';
        const bool minus = ch == L'-';
        const bool accepted =
            digit || ch == L'\b' || ch == L'\r' || minus || (mode == kDecimal && ch == L'.');
        if (!accepted)
            return;
        // Decimal mode with the thousands separator takes a minus even when allowNegative is off.
        if (minus && !(allowNegative || (mode == kDecimal && thousandsSeparator)))
            return;
        // Posted rather than sent, so the parent acts on Enter only after this handler has
        // finished with the field.
        if (ch == L'\r')
            GetParent()->PostMessage(WM_RFNUMBEREDIT_ENTER, reinterpret_cast<WPARAM>(m_hWnd), 0);
    }
    CEdit::WindowProc(WM_CHAR, ch, lParam);
    if (ch == L'\r') {
        SetSel(65535, 65535);
        SendMessage(EM_SCROLLCARET);
    }
}

void CRFNumberEdit::PreSubclassWindow() {
    CEdit::PreSubclassWindow();
    // SWP_FRAMECHANGED makes the system ask for the client area again, which brings AdjustClient
    // into play.
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
    ModifyStyle(WS_BORDER, 0, SWP_FRAMECHANGED);
}

// Centres one line by shrinking the client area. A field 30 high with a font line of 16 gets a pad
// of 7 above and below; one pixel at each side is left for the frame.
void CRFNumberEdit::AdjustClient(RECT& rc) {
    rc.left += 1;
    rc.right -= 1;
    TEXTMETRIC tm{};
    CDC* dc = GetDC();
    if (!dc)
        return;
    CFont* font = GetFont();
    CFont* old = font ? dc->SelectObject(font) : nullptr;
    dc->GetTextMetrics(&tm);
    if (old)
        dc->SelectObject(old);
    ReleaseDC(dc);
    const int pad = (rc.bottom - rc.top - tm.tmHeight - tm.tmExternalLeading) / 2;
    // A field lower than a line keeps what it has rather than turning inside out.
    if (pad > 0) {
        rc.top += pad;
        rc.bottom -= pad;
    }
}

// The strips that AdjustClient took from the client area are outside the edit's own painting, so
// they are filled here. With the client from 7 to 23 in a window 30 high, rows 0 to 6 and 23 to 29
// are covered.
void CRFNumberEdit::PaintBands() {
    CRect window;
    GetWindowRect(&window);
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    // A window device context has its origin at the window's corner, so the screen coordinates are
    // shifted to match.
    client.OffsetRect(-window.left, -window.top);
    const int width = window.Width(), height = window.Height();
    CDC* dc = GetWindowDC();
    if (!dc)
        return;
    dc->FillSolidRect(1, 0, width - 2, client.top, backgroundColor);
    dc->FillSolidRect(1, client.bottom, width - 2, height - client.bottom, backgroundColor);
    ReleaseDC(dc);
}

void CRFNumberEdit::DrawFrame() {
    CRect window;
    GetWindowRect(&window);
    CRect whole(0, 0, window.Width(), window.Height());
    CDC* dc = GetWindowDC();
    if (!dc)
        return;
    CBrush frame(CurrentBorderColor());
    dc->FrameRect(&whole, &frame);
    ReleaseDC(dc);
}

HBRUSH CRFNumberEdit::CtlColor(CDC* dc, UINT) {
    dc->SetTextColor(IsEditable() ? textColor : ::GetSysColor(COLOR_GRAYTEXT));
    dc->SetBkMode(TRANSPARENT);
    dc->SetBkColor(backgroundColor);
    if (backgroundBrush.GetSafeHandle())
        return static_cast<HBRUSH>(backgroundBrush.GetSafeHandle());
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

LRESULT CRFNumberEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CHAR:
        OnCharMessage(wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN: {
        SetCapture();
        // The first click is kept from the base class, whose handling would place the caret and
        // undo the selection. Later clicks go through and position the caret normally.
        if (!active && IsEditable()) {
            SetFocus();
            SetSel(0, -1);
            SendMessage(EM_SCROLLCARET);
        } else {
            CEdit::WindowProc(message, wParam, lParam);
        }
        active = 1;
        Invalidate(TRUE);
        // Runs on each left click, so the stored text is that of the latest click, not only of the
        // first one.
        StoreText();
        return 0;
    }
    case WM_LBUTTONUP: {
        ::ReleaseCapture();
        break;
    }
    case WM_KILLFOCUS:
        active = 0;
        // Typing leaves new digits ungrouped, so grouping is done once the user leaves the field.
        if (thousandsSeparator && mode == kDecimal) {
            CString text;
            GetWindowText(text);
            InsertThousandsSeparator(text);
            SetWindowText(text);
        }
        break;
    case WM_SETCURSOR:
        ::SetCursor(::LoadCursor(nullptr, IDC_IBEAM));
        return TRUE;
    case WM_ENABLE:
        Invalidate(TRUE);
        break;
    case WM_NCCALCSIZE: {
        // The default goes first: it turns the proposed window rectangle into the client rectangle
        // that AdjustClient then shrinks. The rectangle is in rgrc[0] when wParam is nonzero and
        // is lParam itself otherwise.
        const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
        if (wParam) {
            if (auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam))
                AdjustClient(params->rgrc[0]);
        } else if (auto* rc = reinterpret_cast<RECT*>(lParam)) {
            AdjustClient(*rc);
        }
        return result;
    }
    case WM_NCPAINT: {
        const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
        // The bands cover the window's top and bottom rows, so the frame must be drawn after them.
        PaintBands();
        DrawFrame();
        return result;
    }
    case WM_PAINT: {
        const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
        // Invalidate brings WM_PAINT but not WM_NCPAINT, so a border colour changed by the active
        // flag shows only because the frame is redrawn here.
        DrawFrame();
        return result;
    }
    default:
        break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}
