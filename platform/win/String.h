// CString: the MFC wide string over std::wstring. One character is one code point (wchar_t is
// 32 bits here), so GetLength counts code points and a surrogate pair never appears.
#pragma once

#include "platform/win/WinTypes.h"

#include <compare>
#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

class CString;

namespace text_detail {

// Strings pass to the formatter as their character pointers, as MFC code passes a CString
// straight to Format; any other class would travel through "..." as garbage, so it does not
// compile.
template <typename T>
decltype(auto) FormatArgument(const T& value) {
    if constexpr (std::is_same_v<T, CString>) {
        return value.GetString();
    } else if constexpr (std::is_same_v<T, std::wstring> || std::is_same_v<T, std::string>) {
        return value.c_str();
    } else {
        static_assert(!std::is_class_v<T> && !std::is_union_v<T>,
                      "pass numbers, characters or string pointers to a format");
        return value;
    }
}

// The Windows wide printf over "..." (see WidePrintf.h).
std::wstring WideFormat(const wchar_t* format, ...);

} // namespace text_detail

class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : m_text(text ? text : L"") {}
    CString(const wchar_t* text, int length);
    CString(wchar_t ch, int repeat = 1);
    CString(std::wstring text) : m_text(std::move(text)) {}
    CString(std::wstring_view text) : m_text(text) {}
    // Narrow text is taken as UTF-8 (file names, JSON, Qt all meet us in UTF-8).
    explicit CString(const char* utf8);
    explicit CString(std::string_view utf8);

    // --- length and characters -----------------------------------------------------------------
    int GetLength() const noexcept { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const noexcept { return m_text.empty(); }
    void Empty() noexcept { m_text.clear(); }
    wchar_t GetAt(int index) const { return m_text.at(static_cast<size_t>(index)); }
    void SetAt(int index, wchar_t ch) { m_text.at(static_cast<size_t>(index)) = ch; }
    wchar_t operator[](int index) const { return GetAt(index); }

    const wchar_t* GetString() const noexcept { return m_text.c_str(); }
    operator const wchar_t*() const noexcept { return m_text.c_str(); }
    const std::wstring& str() const noexcept { return m_text; }
    std::wstring_view view() const noexcept { return m_text; }
    // The text in UTF-8, for file names, JSON and logs.
    std::string ToUtf8() const;

    // --- parts ------------------------------------------------------------------------------
    // Counts and positions are clamped to the string, as MFC does.
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString SpanIncluding(const wchar_t* charSet) const;
    CString SpanExcluding(const wchar_t* charSet) const;
    // The next token after position start; start becomes -1 when no token is left.
    CString Tokenize(const wchar_t* delimiters, int& start) const;

    // --- searching: -1 when not found ---------------------------------------------------------
    int Find(wchar_t ch, int start = 0) const noexcept;
    int Find(const wchar_t* sub, int start = 0) const noexcept;
    int ReverseFind(wchar_t ch) const noexcept;
    int FindOneOf(const wchar_t* charSet) const noexcept;

    // --- changing ---------------------------------------------------------------------------
    // Each returns the number of replacements or removals made.
    int Replace(wchar_t oldCh, wchar_t newCh);
    int Replace(const wchar_t* oldText, const wchar_t* newText);
    int Remove(wchar_t ch);
    // Each returns the new length.
    int Insert(int index, wchar_t ch);
    int Insert(int index, const wchar_t* text);
    int Delete(int index, int count = 1);

    CString& Trim();
    CString& Trim(wchar_t ch);
    CString& Trim(const wchar_t* charSet);
    CString& TrimLeft();
    CString& TrimLeft(wchar_t ch);
    CString& TrimLeft(const wchar_t* charSet);
    CString& TrimRight();
    CString& TrimRight(wchar_t ch);
    CString& TrimRight(const wchar_t* charSet);

    CString& MakeLower();
    CString& MakeUpper();
    CString& MakeReverse();

    void Append(const wchar_t* text);
    void Append(const wchar_t* text, int length);
    void Append(const CString& text) { m_text += text.m_text; }
    void AppendChar(wchar_t ch) { m_text.push_back(ch); }

    // --- comparing: <0, 0, >0 -------------------------------------------------------------------
    int Compare(const wchar_t* other) const noexcept;
    int CompareNoCase(const wchar_t* other) const noexcept;

    // --- formatting, with the Windows wide printf rules: %s and %c take wide arguments, %S and
    // %hs narrow ones, %I64d is a 64-bit integer, and precision on integers pads with zeros
    // after the sign ("%.2d" of -1 is "-01"). ---------------------------------------------------
    // A CString, std::wstring or std::string argument passes as its character pointer.
    template <typename... Args>
    void Format(const wchar_t* format, const Args&... args) {
        m_text = text_detail::WideFormat(format, text_detail::FormatArgument(args)...);
    }
    void FormatV(const wchar_t* format, va_list args);
    template <typename... Args>
    void AppendFormat(const wchar_t* format, const Args&... args) {
        m_text += text_detail::WideFormat(format, text_detail::FormatArgument(args)...);
    }
    void AppendFormatV(const wchar_t* format, va_list args);

    // --- the buffer for C-style writers -------------------------------------------------------
    // Makes room for at least minLength characters plus a terminator and returns the buffer;
    // ReleaseBuffer(-1) then takes the length up to the first null.
    wchar_t* GetBuffer(int minLength = 0);
    wchar_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void Preallocate(int length) { m_text.reserve(static_cast<size_t>(length)); }

    // --- operators ----------------------------------------------------------------------------
    CString& operator=(const wchar_t* text) { return m_text = text ? text : L"", *this; }
    CString& operator=(wchar_t ch) { return m_text.assign(1, ch), *this; }
    CString& operator+=(const CString& text) { return m_text += text.m_text, *this; }
    CString& operator+=(const wchar_t* text) { return Append(text), *this; }
    CString& operator+=(wchar_t ch) { return m_text.push_back(ch), *this; }

    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend CString operator+(CString a, const wchar_t* b) { return a += b; }
    friend CString operator+(const wchar_t* a, const CString& b) { return CString(a) += b; }
    friend CString operator+(CString a, wchar_t b) { return a += b; }
    friend CString operator+(wchar_t a, const CString& b) { return CString(a) += b; }

    friend bool operator==(const CString& a, const CString& b) noexcept {
        return a.m_text == b.m_text;
    }
    friend bool operator==(const CString& a, const wchar_t* b) noexcept {
        return a.Compare(b) == 0;
    }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) noexcept {
        return a.m_text <=> b.m_text;
    }

private:
    std::wstring m_text;
};

using CStringW = CString;

// A formatted string in one call (the CString::Format rules).
template <typename... Args>
CString FormatString(const wchar_t* format, const Args&... args) {
    return CString(text_detail::WideFormat(format, text_detail::FormatArgument(args)...));
}

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept {
        return std::hash<std::wstring>{}(s.str());
    }
};
