/*
 * Implements CString as a thin layer that turns int positions and nullable pointers into valid
 * calls on one std::wstring. Null text is read as empty, and out-of-range positions are mostly
 * clamped, or answered with -1 by the searches. The trimming and case methods edit in place and
 * return the string itself for chaining, while the part methods return copies. Formatting goes
 * through WidePrintfV. GetBuffer opens the storage to C-style writers, and ReleaseBuffer must
 * follow to set the length right again.
 */
#include "platform/win/String.h"

#include "platform/win/CaseMapping.h"
#include "platform/win/TextConversion.h"
#include "platform/win/WidePrintf.h"

#include <algorithm>
#include <cwchar>

namespace {

// Building a string_view from a null pointer is undefined, so null becomes an empty view here.
std::wstring_view ViewOf(const wchar_t* text) {
    return text != nullptr ? std::wstring_view(text) : std::wstring_view();
}

bool InSet(std::wstring_view set, wchar_t ch) {
    return set.find(ch) != std::wstring_view::npos;
}

int Clamp(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

} // namespace

// Copies exactly length characters, nulls included, so text must have that many to read.
CString::CString(const wchar_t* text, int length) {
    if (text != nullptr && length > 0) {
        m_text.assign(text, static_cast<size_t>(length));
    }
}

CString::CString(wchar_t ch, int repeat) {
    if (repeat > 0) {
        m_text.assign(static_cast<size_t>(repeat), ch);
    }
}

CString::CString(const char* utf8) : m_text(utf8 != nullptr ? Utf8ToWide(utf8) : std::wstring()) {}

CString::CString(std::string_view utf8) : m_text(Utf8ToWide(utf8)) {}

std::string CString::ToUtf8() const {
    return WideToUtf8(m_text);
}

// --- parts ---------------------------------------------------------------------------------------

CString CString::Left(int count) const {
    return CString(view().substr(0, static_cast<size_t>(Clamp(count, 0, GetLength()))));
}

CString CString::Right(int count) const {
    // "abcde".Right(2) starts at 5 - 2 = 3 and gives "de"; a count above 5 is cut to 5 and gives
    // the whole string.
    const int n = Clamp(count, 0, GetLength());
    return CString(view().substr(static_cast<size_t>(GetLength() - n)));
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    // The start is clamped first, then the count to what is left: on "abcde", Mid(3, 10) has n = 2
    // and gives "de". A negative first becomes 0 without shortening the count, so Mid(-2, 3) gives
    // "abc".
    const int start = Clamp(first, 0, GetLength());
    const int n = Clamp(count, 0, GetLength() - start);
    return CString(view().substr(static_cast<size_t>(start), static_cast<size_t>(n)));
}

CString CString::SpanIncluding(const wchar_t* charSet) const {
    // When every character is in the set the result is npos, and substr then returns the whole
    // text. An empty set matches nothing and gives an empty string.
    const size_t end = m_text.find_first_not_of(ViewOf(charSet));
    return CString(view().substr(0, end));
}

CString CString::SpanExcluding(const wchar_t* charSet) const {
    const std::wstring_view set = ViewOf(charSet);
    const size_t end = set.empty() ? std::wstring::npos : m_text.find_first_of(set);
    return CString(view().substr(0, end));
}

// Runs of delimiters count as one. On "a,,b" with ",", start goes 0, 2, 5 while "a" and "b" come
// back; the call after that sets -1. So -1 comes with an empty result, not with the last token,
// and a loop should test start after each call and before using the token.
CString CString::Tokenize(const wchar_t* delimiters, int& start) const {
    if (start < 0 || start >= GetLength()) {
        start = -1;
        return CString();
    }
    const std::wstring_view set = ViewOf(delimiters);
    if (set.empty()) {
        // The whole rest is one token; the position moves past it so a loop ends.
        CString rest = Mid(start);
        start = GetLength();
        return rest;
    }
    const size_t from = m_text.find_first_not_of(set, static_cast<size_t>(start));
    if (from == std::wstring::npos) {
        start = -1;
        return CString();
    }
    size_t until = m_text.find_first_of(set, from);
    if (until == std::wstring::npos) {
        until = m_text.size();
    }
    // Steps over the delimiter that ended the token. After a last token this is one past the
    // length, which the check at the top turns into -1.
    start = static_cast<int>(until) + 1;
    return CString(view().substr(from, until - from));
}

// --- searching -----------------------------------------------------------------------------------

int CString::Find(wchar_t ch, int start) const noexcept {
    if (start < 0 || start >= GetLength()) {
        return -1;
    }
    const size_t at = m_text.find(ch, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const wchar_t* sub, int start) const noexcept {
    // Unlike the search for a character, start may equal the length, because an empty sub is found
    // there: "abc".Find(L"", 3) gives 3.
    if (sub == nullptr || start < 0 || start > GetLength()) {
        return -1;
    }
    const size_t at = m_text.find(sub, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(wchar_t ch) const noexcept {
    const size_t at = m_text.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const wchar_t* charSet) const noexcept {
    const std::wstring_view set = ViewOf(charSet);
    if (set.empty()) {
        return -1;
    }
    const size_t at = m_text.find_first_of(set);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

// --- changing ------------------------------------------------------------------------------------

int CString::Replace(wchar_t oldCh, wchar_t newCh) {
    if (oldCh == newCh) {
        return 0;
    }
    int count = 0;
    for (wchar_t& ch : m_text) {
        if (ch == oldCh) {
            ch = newCh;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const wchar_t* oldText, const wchar_t* newText) {
    const std::wstring_view from = ViewOf(oldText);
    // An empty pattern would match at every position without moving forward, and the loop would
    // not end.
    if (from.empty()) {
        return 0;
    }
    const std::wstring_view to = ViewOf(newText);
    std::wstring result;
    int count = 0;
    size_t position = 0;
    // Searches the old text and builds the new one apart, so inserted text is not searched again
    // and both arguments may point into this string. "aaa" with "aa" to "b" matches at 0, goes on
    // from 2, finds no more and adds the remaining "a": "ba", count 1.
    for (size_t at = m_text.find(from); at != std::wstring::npos;
         at = m_text.find(from, position)) {
        result.append(m_text, position, at - position);
        result.append(to);
        position = at + from.size();
        ++count;
    }
    if (count > 0) {
        result.append(m_text, position);
        m_text = std::move(result);
    }
    return count;
}

int CString::Remove(wchar_t ch) {
    const auto removed = std::erase(m_text, ch);
    return static_cast<int>(removed);
}

int CString::Insert(int index, wchar_t ch) {
    // A negative index inserts at the front, one past the end appends.
    m_text.insert(static_cast<size_t>(Clamp(index, 0, GetLength())), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const wchar_t* text) {
    m_text.insert(static_cast<size_t>(Clamp(index, 0, GetLength())), ViewOf(text));
    return GetLength();
}

int CString::Delete(int index, int count) {
    // A negative index becomes 0 and the count stays as it is. On "abcde", Delete(3, 10) removes
    // min(10, 2) characters and leaves "abc"; an index at or past the end removes nothing.
    const int start = std::max(index, 0);
    if (start < GetLength() && count > 0) {
        m_text.erase(static_cast<size_t>(start),
                     static_cast<size_t>(std::min(count, GetLength() - start)));
    }
    return GetLength();
}

namespace {

template <typename Predicate>
void TrimLeftWhere(std::wstring& text, Predicate inSet) {
    const auto first = std::find_if_not(text.begin(), text.end(), inSet);
    text.erase(text.begin(), first);
}

template <typename Predicate>
void TrimRightWhere(std::wstring& text, Predicate inSet) {
    const auto last = std::find_if_not(text.rbegin(), text.rend(), inSet);
    // base() of a reverse iterator is the place just after its character: in "ab  " the search
    // stops at 'b', index 1, and the erase starts at 2. When all characters match, base() is the
    // beginning and the text ends up empty.
    text.erase(last.base(), text.end());
}

} // namespace

CString& CString::Trim() {
    // Cutting the end first leaves fewer characters for TrimLeft to shift.
    return TrimRight().TrimLeft();
}
CString& CString::Trim(wchar_t ch) {
    return TrimRight(ch).TrimLeft(ch);
}
CString& CString::Trim(const wchar_t* charSet) {
    return TrimRight(charSet).TrimLeft(charSet);
}

CString& CString::TrimLeft() {
    TrimLeftWhere(m_text, IsSpaceInvariant);
    return *this;
}

CString& CString::TrimLeft(wchar_t ch) {
    TrimLeftWhere(m_text, [ch](wchar_t c) { return c == ch; });
    return *this;
}

CString& CString::TrimLeft(const wchar_t* charSet) {
    // A null or empty set holds no characters, so nothing is trimmed; it does not fall back to
    // white space.
    const std::wstring_view set = ViewOf(charSet);
    TrimLeftWhere(m_text, [set](wchar_t c) { return InSet(set, c); });
    return *this;
}

CString& CString::TrimRight() {
    TrimRightWhere(m_text, IsSpaceInvariant);
    return *this;
}

CString& CString::TrimRight(wchar_t ch) {
    TrimRightWhere(m_text, [ch](wchar_t c) { return c == ch; });
    return *this;
}

CString& CString::TrimRight(const wchar_t* charSet) {
    const std::wstring_view set = ViewOf(charSet);
    TrimRightWhere(m_text, [set](wchar_t c) { return InSet(set, c); });
    return *this;
}

CString& CString::MakeLower() {
    // Maps one character to one character, so the length does not change.
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), ToLowerInvariant);
    return *this;
}

CString& CString::MakeUpper() {
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), ToUpperInvariant);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_text.begin(), m_text.end());
    return *this;
}

void CString::Append(const wchar_t* text) {
    m_text.append(ViewOf(text));
}

void CString::Append(const wchar_t* text, int length) {
    if (text != nullptr && length > 0) {
        m_text.append(text, static_cast<size_t>(length));
    }
}

// --- comparing -----------------------------------------------------------------------------------

int CString::Compare(const wchar_t* other) const noexcept {
    // Compares character values, without a locale. Null compares as an empty string.
    return view().compare(ViewOf(other));
}

int CString::CompareNoCase(const wchar_t* other) const noexcept {
    const std::wstring_view b = ViewOf(other);
    // The first differing pair after lower-casing decides; if the common part is equal, the
    // shorter string comes first. "abc" against "ABD" gives -1 at 'c' and 'd', and "ab" against
    // "ABC" gives -1 by length.
    const size_t common = std::min(m_text.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const wchar_t x = ToLowerInvariant(m_text[i]);
        const wchar_t y = ToLowerInvariant(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (m_text.size() == b.size()) {
        return 0;
    }
    return m_text.size() < b.size() ? -1 : 1;
}

// --- formatting ----------------------------------------------------------------------------------

std::wstring text_detail::WideFormat(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring result = WidePrintfV(format, args);
    va_end(args);
    return result;
}

void CString::FormatV(const wchar_t* format, va_list args) {
    // The result is complete before m_text changes, so an argument may point at this string's own
    // text. The caller still has to call va_end on args.
    m_text = WidePrintfV(format, args);
}

void CString::AppendFormatV(const wchar_t* format, va_list args) {
    m_text += WidePrintfV(format, args);
}

// --- the buffer ----------------------------------------------------------------------------------

wchar_t* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) {
        m_text.resize(static_cast<size_t>(minLength));
    }
    return m_text.data();
}

wchar_t* CString::GetBufferSetLength(int length) {
    m_text.resize(static_cast<size_t>(std::max(length, 0)));
    return m_text.data();
}

void CString::ReleaseBuffer(int newLength) {
    // The scan ends at the string's own terminator at the latest, even when the writer filled the
    // whole buffer. A newLength at or above the current length is ignored, so this method does not
    // grow the text.
    if (newLength < 0) {
        m_text.resize(std::wcslen(m_text.c_str()));
    } else if (newLength < GetLength()) {
        m_text.resize(static_cast<size_t>(newLength));
    }
}
