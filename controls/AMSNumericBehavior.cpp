/*
 * Keeps an edit's text in the shape of a number while it is typed, and tidies and checks it on
 * focus loss. HandleChar and HandleKeyDown decide from the caret's place whether a key inserts,
 * overtypes or is dropped; after an insertion RenormalizeKeepingCaret restores limits and
 * separators through NormalizeText. The shown text carries the prefix, separators and locale
 * symbols, which ExtractNumber reduces to a bare number. HandleFocusLoss trims and pads, then
 * beeps, clamps, reports or refocuses as the flags say.
 */
#include "controls/AMSEdit.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/Resources.h"
#include "platform/win/LocaleInfo.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <string>

namespace {

constexpr UINT kIdsEnterValidNumber = 7018;
constexpr UINT kIdsEnterNumberBetween = 7019;
constexpr UINT kIdsEnterAtLeast = 7020;
constexpr UINT kIdsEnterAtMost = 7021;

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

wchar_t LocaleSymbol(LCTYPE type, wchar_t fallback) {
    wchar_t buffer[8]{};
    // The returned length counts the closing zero, so more than 1 means there is a symbol. Only
    // its first character is used.
    if (GetLocaleInfo(LOCALE_USER_DEFAULT, type, buffer, 8) > 1 && buffer[0])
        return buffer[0];
    return fallback;
}

// A number in standard form ('.', '-'), whatever the program's locale; 0 when none.
double ReadStandard(const CString& text) {
    std::string narrow;
    // A character outside ASCII becomes '?', at which the number ends.
    for (wchar_t c : text.str())
        narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    double value = 0;
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    // from_chars takes neither leading blanks nor a plus sign, so both are stepped over. It leaves
    // value at 0 when no number follows or the number does not fit a double.
    while (first < last && (*first == ' ' || *first == '\t'))
        ++first;
    if (first < last && *first == '+')
        ++first;
    std::from_chars(first, last, value);
    return value;
}

CString Fixed(double value) {
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters.
    char buffer[400];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return CString(std::string_view(buffer, end.ec == std::errc() ? end.ptr - buffer : 0));
}

CString TableString(UINT id) {
    const std::wstring* text = rf::mfc::ProgramResources().FindString(id);
    return text ? CString(*text) : CString();
}

} // namespace

CAMSEdit::NumericBehavior::NumericBehavior(CAMSEdit* served, int wholeDigits, int decimalDigits)
    : Behavior(served), wholeDigitLimit(wholeDigits < 0 ? -wholeDigits : wholeDigits),
      decimalDigitLimit(decimalDigits) {
    // A negative digit count asks for a field without a minus sign: -5 means five whole digits,
    // none of them negative.
    if (wholeDigits < 0)
        flags |= kNoNegative;
    negativeSign = LocaleSymbol(LOCALE_SNEGATIVESIGN, negativeSign);
    decimalPoint = LocaleSymbol(LOCALE_SDECIMAL, decimalPoint);
    groupSeparator = LocaleSymbol(LOCALE_STHOUSAND, groupSeparator);
    // With the same symbol for both, grouping could not be told from decimals, so the separator
    // gives way.
    if (decimalPoint == groupSeparator)
        groupSeparator = decimalPoint == L',' ? L'.' : L',';
}

void CAMSEdit::NumericBehavior::SetValueRange(double low, double high) {
    minimum = low;
    maximum = high;
    // NormalizeText looks at no range, so a value outside the new one is not clamped here.
    RefreshText();
}

bool CAMSEdit::NumericBehavior::ChangeFlags(int set, int clear) {
    const int before = flags;
    // Clearing comes first, so a bit given in both arguments ends up set.
    flags = set | (flags & ~clear);
    if (flags == before)
        return false;
    RefreshText();
    return true;
}

void CAMSEdit::NumericBehavior::AllowNegative(bool allow) {
    if (allow)
        ChangeFlags(0, kNoNegative);
    else
        ChangeFlags(kNoNegative, 0);
}

void CAMSEdit::NumericBehavior::SetDecimalDigits(int count) {
    if (decimalDigitLimit == count)
        return;
    decimalDigitLimit = count;
    RefreshText();
}

void CAMSEdit::NumericBehavior::GetLocaleSymbols(wchar_t* point, wchar_t* separator) const {
    if (point)
        *point = decimalPoint;
    if (separator)
        *separator = groupSeparator;
}

// A minus anywhere moves to the front and later points are dropped, but the digit limits are not
// applied: "1,234.5-" gives "-1234.5".
CString CAMSEdit::NumericBehavior::ExtractNumber(const CString& text, bool standardForm) const {
    std::wstring digits;
    bool negative = false, point = false;
    for (wchar_t c : text.str()) {
        if (IsDigit(c))
            digits.push_back(c);
        else if (c == negativeSign)
            negative = true;
        else if (c == decimalPoint && !point) {
            point = true;
            digits.push_back(standardForm ? L'.' : decimalPoint);
        }
    }
    if (negative)
        digits.insert(digits.begin(), standardForm ? L'-' : negativeSign);
    return CString(digits);
}

int CAMSEdit::NumericBehavior::CountSeparators(const CString& text) const {
    return static_cast<int>(std::count(text.str().begin(), text.str().end(), groupSeparator));
}

CString CAMSEdit::NumericBehavior::ApplyGrouping(const CString& number) const {
    std::wstring s = number.str();
    if (s.empty())
        return CString();
    const size_t signLength = s.front() == negativeSign ? 1 : 0;
    if (digitsInGroup > 0) {
        const size_t point = s.find(decimalPoint);
        const size_t end = point == std::wstring::npos ? s.size() : point;
        // Works leftwards from the point, so an insertion does not shift the places still to come.
        // In groups of 3, "-1234567.5" has its point at 8; separators go in at 5 and then at 2,
        // giving "-1,234,567.5". The strict comparison keeps one from following the sign directly:
        // "-123" stays as it is.
        for (size_t at = end; at > signLength + static_cast<size_t>(digitsInGroup);) {
            at -= static_cast<size_t>(digitsInGroup);
            s.insert(at, 1, groupSeparator);
        }
    }
    return prefix + CString(s);
}

// Surplus digits are cut, not rounded: with 4 whole digits and 2 decimals, "123456.789" becomes
// "1234.78". A lone minus survives where negatives are allowed, so that the sign can be typed
// first.
CString CAMSEdit::NumericBehavior::NormalizeText() {
    const CString text = edit->GetText();
    std::wstring out;
    bool negative = false, point = false;
    int whole = 0, decimals = 0;
    for (wchar_t c : text.str()) {
        if (c == negativeSign && NegativesAllowed()) {
            negative = true;
        } else if (IsDigit(c)) {
            if (!point) {
                if (whole < wholeDigitLimit) {
                    out.push_back(c);
                    ++whole;
                }
            } else {
                if (decimals >= decimalDigitLimit)
                    break;
                out.push_back(c);
                ++decimals;
            }
        } else if (c == decimalPoint && !point) {
            // Where no decimals are allowed, stopping here turns "12.5" into "12"; going on would
            // make it "125".
            if (decimalDigitLimit == 0)
                break;
            out.push_back(c);
            point = true;
        }
    }
    const bool pad =
        (flags & kAlwaysPadDecimals) || ((flags & kPadDecimalsOutsideTyping) && !adjusting);
    // An empty field stays empty; with 2 decimals "5" becomes "5.00".
    if (decimalDigitLimit > 0 && !out.empty() && pad) {
        if (!point)
            out.push_back(decimalPoint);
        out.append(static_cast<size_t>(std::max(0, decimalDigitLimit - decimals)), L'0');
    }
    if (negative)
        out.insert(out.begin(), negativeSign);
    return ApplyGrouping(CString(out));
}

void CAMSEdit::NumericBehavior::RenormalizeKeepingCaret(int previousSeparators) {
    int start = 0, end = 0;
    edit->GetSel(start, end);
    // Set while the text is rebuilt, so that kPadDecimalsOutsideTyping does not add zeros in the
    // middle of typing.
    adjusting = 1;
    const CString normal = NormalizeText();
    if (normal != edit->GetText())
        edit->SetWindowText(normal);
    // Typing 4 after "123" in groups of 3 puts the caret at 4; the text becomes "1,234" with one
    // separator more, so the caret moves to 5.
    const int change = CountSeparators(normal) - previousSeparators;
    if (change != 0 && start > prefix.GetLength()) {
        start += change;
        end += change;
    }
    adjusting = 0;
    edit->SetSel(start, end);
}

void CAMSEdit::NumericBehavior::Overtype(int start, int end, int length, const CString& with) {
    // Replaces one character, or the whole selection when it reaches the end of the text; a caret
    // at the end appends.
    edit->SetSel(start, end == length ? end : start + 1);
    edit->ReplaceSel(with, TRUE);
}

void CAMSEdit::NumericBehavior::HandleChar(wchar_t ch) {
    if (edit->GetStyle() & ES_READONLY)
        return;
    const CString text = edit->GetText();
    const CString number = ExtractNumber(text, false);
    int s = 0, e = 0;
    edit->GetSel(s, e);
    const int P = prefix.GetLength();
    const int L = text.GetLength();
    const int G = CountSeparators(text);
    // A place in the shown text, separators included. Places found in number, which has no
    // separators, must not be compared with s or e.
    const int dT = text.Find(decimalPoint);
    const int neg = !number.IsEmpty() && number[0] == negativeSign ? 1 : 0;
    const bool digit = IsDigit(ch);
    const bool printable = ch >= 0x20;

    if (s < P && printable) {
        if (ch == prefix[s]) {
            if (L > s) {
                if (AcceptsCharacter(ch))
                    Overtype(s, e, L, CString(ch, 1));
            } else if (AcceptsCharacter(ch)) {
                PassToDefault();
            }
            return;
        }
        if (digit || ch == negativeSign || ch == decimalPoint) {
            // Writing the rest of the prefix puts the caret at P, so the second call handles the
            // key as part of the number and does not return here.
            edit->SetSel(s, e == L ? e : P);
            edit->ReplaceSel(prefix.Mid(s), TRUE);
            HandleChar(ch);
        }
        return;
    }
    if (ch == negativeSign && NegativesAllowed()) {
        if (!AcceptsCharacter(ch))
            return;
        if (s == P) {
            if (L > P && text[P] == negativeSign)
                Overtype(s, e, L, CString(ch, 1));
            else
                PassToDefault();
            return;
        }
        // Behind the start the key toggles the sign: "12" becomes "-12" and then "12" again, the
        // caret keeping its place among the digits.
        if (neg) {
            edit->SetSel(P, P + 1);
            edit->ReplaceSel(L"", TRUE);
            edit->SetSel(s - 1, e - 1);
        } else {
            edit->SetSel(P, P);
            edit->ReplaceSel(CString(ch, 1), TRUE);
            edit->SetSel(s + 1, e + 1);
        }
        return;
    }
    if (ch == decimalPoint && decimalDigitLimit > 0) {
        if (!AcceptsCharacter(ch))
            return;
        // With a point already outside the selection, the caret only steps behind it. A new one
        // can leave too many decimals, which the rebuild cuts: with 2 allowed, a point after the
        // 12 in "12345" gives "12.34".
        if (dT < 0 || (dT >= s && dT < e)) {
            PassToDefault();
            RenormalizeKeepingCaret(G);
        } else {
            edit->SetSel(dT + 1, dT + 1);
        }
        return;
    }
    if (digit && dT >= 0 && dT < s) {
        const int point = number.Find(decimalPoint);
        const int decimals = point < 0 ? 0 : number.GetLength() - point - 1;
        if (!AcceptsCharacter(ch))
            return;
        // Once the decimals are full, digits overtype: in "1.25" with 2 allowed, a caret at 2 or 3
        // replaces a digit, and at 4 the key does nothing.
        if (decimals >= decimalDigitLimit) {
            if (s <= dT + decimalDigitLimit)
                Overtype(s, e, L, CString(ch, 1));
        } else {
            PassToDefault();
        }
        return;
    }
    if (digit) {
        if (!AcceptsCharacter(ch))
            return;
        const int point = number.Find(decimalPoint);
        const int wholeLength = point < 0 ? number.GetLength() : point;
        // True right behind the last allowed whole digit, such as 5 in "1,234" with a limit of 4.
        // With kPointBeforeOverflowDigit a typed 5 then turns "1,234.7" into "1,234.5", writing
        // over the old point and first decimal.
        if (s == G + neg + P + wholeDigitLimit) {
            if ((flags & kPointBeforeOverflowDigit) && decimalDigitLimit > 0) {
                edit->SetSel(s, e == L ? e : s + 2);
                edit->ReplaceSel(CString(decimalPoint, 1) + CString(ch, 1), TRUE);
            }
            return;
        }
        // wholeLength includes the sign, hence neg on the other side. A full number is overtyped,
        // and a separator at the caret is stepped over so that a digit is replaced and not the
        // separator.
        if (wholeLength >= wholeDigitLimit + neg) {
            if (s < L && text[s] == groupSeparator)
                ++s;
            Overtype(s, std::max(s, e), L, CString(ch, 1));
            return;
        }
        PassToDefault();
        RenormalizeKeepingCaret(G);
        return;
    }
    // Control characters such as backspace take effect; printable ones that got this far are
    // dropped.
    if (!printable) {
        PassToDefault();
        RenormalizeKeepingCaret(G);
    }
}

void CAMSEdit::NumericBehavior::HandleKeyDown(UINT key) {
    if (key == VK_UP || key == VK_DOWN) {
        CString text = edit->GetText();
        text.Replace(decimalPoint, L'.');
        double value = ReadStandard(text) + (key == VK_UP ? step : -step);
        value = value < minimum ? minimum : std::min(value, maximum);
        CString shown = Fixed(value);
        shown.Replace(L'.', decimalPoint);
        edit->SetWindowText(shown);
        return;
    }
    if (key == VK_DELETE) {
        const CString text = edit->GetText();
        const int G = CountSeparators(text);
        int s = 0, e = 0;
        edit->GetSel(s, e);
        const int P = prefix.GetLength();
        const int L = text.GetLength();
        if (s >= P || P == L) {
            // The rebuild would put a deleted separator straight back, so the key runs twice:
            // "1,234" with the caret at 1 becomes "1234" and then "134".
            if (s == e && s < L && text[s] == groupSeparator)
                PassToDefault();
            PassToDefault();
            RenormalizeKeepingCaret(G);
            if (e == L)
                edit->SetSel(s, s);
        } else if (e == L && s != e) {
            // A deletion that starts inside the prefix must run to the end of the text, so it
            // cannot leave a gap in the prefix.
            PassToDefault();
        }
        return;
    }
    PassToDefault();
}

void CAMSEdit::NumericBehavior::HandleFocusLoss() {
    edit->BaseFocusLoss();
    const CString before = ExtractNumber(edit->GetText(), false);
    std::wstring v = before.str();
    if ((flags & kTrimLeadingZeros) && !v.empty()) {
        const size_t sign = v.front() == negativeSign ? 1 : 0;
        size_t zeros = sign;
        while (zeros < v.size() && v[zeros] == L'0')
            ++zeros;
        // "-007" becomes "-7" and "000" becomes "0"; "0.50" loses its zero here and gets it back
        // below, so that the number does not start with the point.
        v.erase(sign, zeros - sign);
        if (v.size() == sign)
            v.push_back(L'0');
        else if (v[sign] == decimalPoint)
            v.insert(sign, 1, L'0');
    } else if (!(flags & 0x0FFF) || (v.empty() && (flags & kLeaveEmptyAlone))) {
        return;
    }
    if ((flags & kPadDecimalZeros) && decimalDigitLimit > 0) {
        // With 2 decimals an empty field becomes "0.00", so it is then judged by its range and not
        // as empty.
        if (v.empty() || (v.size() == 1 && v[0] == negativeSign))
            v = L"0";
        size_t point = v.find(decimalPoint);
        if (point == std::wstring::npos) {
            point = v.size();
            v.push_back(decimalPoint);
        }
        const int decimals = static_cast<int>(v.size() - point - 1);
        v.append(static_cast<size_t>(std::max(0, decimalDigitLimit - decimals)), L'0');
    }
    if ((flags & kPadWholeZeros) && wholeDigitLimit > 0) {
        const size_t sign = !v.empty() && v.front() == negativeSign ? 1 : 0;
        const size_t point = v.find(decimalPoint);
        const int whole = static_cast<int>((point == std::wstring::npos ? v.size() : point) - sign);
        // The zeros go between sign and digits: with 4 whole digits "-7" becomes "-0007".
        v.insert(sign, static_cast<size_t>(std::max(0, wholeDigitLimit - whole)), L'0');
    }
    if (CString(v) != before) {
        int s = 0, e = 0;
        edit->GetSel(s, e);
        edit->SetWindowText(CString(v));
        edit->SetSel(s, e);
    }
    if (v.empty()) {
        if (flags & kBeepEmpty)
            ::MessageBeep(MB_ICONEXCLAMATION);
        if (flags & kEmptyToZeroAndClamp)
            ClampText();
        if ((flags & kReportEmpty) && (flags & kRefocusEmpty))
            ReportInvalidValue();
        if ((flags & kRefocusEmpty) && refocusAllowed)
            edit->SetFocus();
    } else if (!IsInRange()) {
        if (flags & kBeepOutOfRange)
            ::MessageBeep(MB_ICONEXCLAMATION);
        if (flags & kClampOutOfRange)
            ClampText();
        if ((flags & kReportOutOfRange) && (flags & kRefocusOutOfRange))
            ReportInvalidValue();
        if ((flags & kRefocusOutOfRange) && refocusAllowed)
            edit->SetFocus();
    }
}

void CAMSEdit::NumericBehavior::ClampText() {
    // An empty field counts as 0 first, so with a minimum of 5 it ends up as "5".
    if (edit->GetText().IsEmpty())
        edit->SetWindowText(L"0");
    else
        RefreshText();
    const double value = GetValue();
    if (value < minimum)
        edit->SetWindowText(FormatNumber(minimum, true));
    else if (value > maximum)
        edit->SetWindowText(FormatNumber(maximum, true));
}

CString CAMSEdit::NumericBehavior::FormatNumber(double value, bool trimmed) const {
    CString text = Fixed(value);
    text.Replace(L'.', decimalPoint);
    if (trimmed) {
        // Fixed writes six decimals, so the zeros stop at the point and whole digits are not
        // touched: "100.000000" becomes "100." and then "100".
        text.TrimRight(L'0');
        text.TrimRight(decimalPoint);
    }
    return text;
}

double CAMSEdit::NumericBehavior::GetValue() const {
    // Text without digits reads as 0, so IsInRange accepts it when 0 lies within the limits.
    return ReadStandard(ExtractNumber(edit->GetText(), true));
}

bool CAMSEdit::NumericBehavior::IsInRange() const {
    const double value = GetValue();
    return minimum <= value && value <= maximum;
}

void CAMSEdit::NumericBehavior::ReportInvalidValue() {
    CString message = TableString(kIdsEnterValidNumber);
    // A limit at its default of plus or minus DBL_MAX counts as absent, and the limits that remain
    // choose the wording.
    if (minimum > -DBL_MAX) {
        if (maximum < DBL_MAX)
            message =
                FillTextPlaceholders(TableString(kIdsEnterNumberBetween),
                                     {FormatNumber(minimum, true), FormatNumber(maximum, true)});
        else
            message =
                FillTextPlaceholders(TableString(kIdsEnterAtLeast), {FormatNumber(minimum, true)});
    } else if (maximum < DBL_MAX) {
        message = FillTextPlaceholders(TableString(kIdsEnterAtMost), {FormatNumber(maximum, true)});
    }
    if (messageHandler)
        messageHandler(edit, message);
    else
        ::MessageBox(edit->GetSafeHwnd(), message, messageCaption, MB_ICONEXCLAMATION);
}
