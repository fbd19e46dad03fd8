#include "platform/win/ProfileIni.h"

#include "platform/win/CaseMapping.h"
#include "platform/win/TextConversion.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool IsBlank(wchar_t ch) {
    return ch == L' ' || ch == L'\t' || ch == L'\r';
}

std::wstring_view Trim(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ToUpperInvariant(a[i]) != ToUpperInvariant(b[i]))
            return false;
    }
    return true;
}

std::optional<std::wstring> ReadTextFile(LPCWSTR fileName) {
    if (fileName == nullptr)
        return std::nullopt;
    std::ifstream in(WideToUtf8(fileName), std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return Utf16LEBytesToWide(std::string_view(bytes).substr(2));
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return Utf8ToWide(std::string_view(bytes).substr(3));
    return Utf8ToWide(bytes);
}

// The value of the first such key in the first such section, as the Windows reader finds it.
std::optional<std::wstring> FindValue(const std::wstring& text, std::wstring_view section,
                                      std::wstring_view key) {
    section = Trim(section);
    key = Trim(key);
    bool inSection = false;
    bool sectionSeen = false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring_view line = Trim(std::wstring_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == L';')
            continue;
        if (line.front() == L'[') {
            const size_t close = line.find(L']');
            const std::wstring_view name = Trim(line.substr(
                1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1));
            if (inSection)
                sectionSeen = true;
            inSection = !sectionSeen && EqualNoCase(name, section);
            continue;
        }
        if (!inSection)
            continue;
        const size_t equals = line.find(L'=');
        if (equals == std::wstring_view::npos || !EqualNoCase(Trim(line.substr(0, equals)), key))
            continue;
        std::wstring_view value = Trim(line.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::wstring(value);
    }
    return std::nullopt;
}

} // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName) {
    if (buffer == nullptr || size == 0)
        return 0;
    std::optional<std::wstring> value;
    if (section != nullptr && key != nullptr) {
        if (const auto text = ReadTextFile(fileName))
            value = FindValue(*text, section, key);
    }
    if (!value) {
        std::wstring_view fallback = defaultText == nullptr ? std::wstring_view() : defaultText;
        while (!fallback.empty() && fallback.back() == L' ')
            fallback.remove_suffix(1);
        value = std::wstring(fallback);
    }
    const size_t count = std::min<size_t>(value->size(), size - 1);
    value->copy(buffer, count);
    buffer[count] = L'\0';
    return static_cast<DWORD>(count);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    if (section == nullptr || key == nullptr)
        return static_cast<UINT>(defaultValue);
    const auto text = ReadTextFile(fileName);
    const auto value = text ? FindValue(*text, section, key) : std::nullopt;
    if (!value)
        return static_cast<UINT>(defaultValue);
    std::wstring_view digits = *value;
    const bool negative = !digits.empty() && digits.front() == L'-';
    if (negative)
        digits.remove_prefix(1);
    UINT result = 0;
    for (const wchar_t ch : digits) {
        if (ch < L'0' || ch > L'9')
            break;
        // Wraps as the Windows reader's 32-bit arithmetic does.
        result = result * 10u + static_cast<UINT>(ch - L'0');
    }
    return negative ? 0u - result : result;
}
