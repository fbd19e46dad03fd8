/*
 * Asks HttpQueryInfoW twice, first for the size and then for the text, and turns any failure into
 * an empty string.
 */
#include "platform/net/QueryInfoText.h"

namespace rfnet {

std::wstring HttpQueryInfoText(HINTERNET request, DWORD level) {
    DWORD bytes = 0;
    if (HttpQueryInfoW(request, level, nullptr, &bytes, nullptr) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return std::wstring();
    // For "OK" the first call asks for 3 characters, 4 are allocated, and the second call reports
    // 2, to which the text is cut.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(request, level, text.data(), &bytes, nullptr))
        return std::wstring();
    text.resize(bytes / sizeof(wchar_t));
    return text;
}

} // namespace rfnet
