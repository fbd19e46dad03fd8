/*
 * Wraps a registry key that may have a second, fallback key behind it, with separate handles for
 * reading and writing on both sides. Reads ask the main read key and turn to the fallback when
 * that gives nothing; writes go to the main write key, and a success there removes the fallback's
 * copy so that the value stays in one place. One handle can serve both reading and writing, so the
 * code that closes or replaces handles compares them first. The object owns its handles and can be
 * moved.
 */
#include "shell/FallbackRegKey.h"

#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

namespace {

std::wstring Copy(LPCWSTR text) {
    return text ? std::wstring(text) : std::wstring();
}

HKEY CreateForWrite(HKEY parent, LPCWSTR subKey) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        CFallbackRegKey::kWriteAccess, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

HKEY OpenForRead(HKEY parent, LPCWSTR subKey) {
    HKEY key = nullptr;
    if (!parent || RegOpenKeyExW(parent, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

} // namespace

CFallbackRegKey::CFallbackRegKey(HKEY hive, LPCWSTR subKey) {
    InitCreateOrOpen(hive, subKey);
}

CFallbackRegKey::~CFallbackRegKey() {
    Close();
}

// The source is left with null handles, so its destructor closes nothing that now belongs here.
CFallbackRegKey::CFallbackRegKey(CFallbackRegKey&& other) noexcept
    : m_readKey(std::exchange(other.m_readKey, nullptr)),
      m_fallbackReadKey(std::exchange(other.m_fallbackReadKey, nullptr)),
      m_writeKey(std::exchange(other.m_writeKey, nullptr)),
      m_fallbackWriteKey(std::exchange(other.m_fallbackWriteKey, nullptr)),
      m_subKey(std::move(other.m_subKey)) {}

CFallbackRegKey& CFallbackRegKey::operator=(CFallbackRegKey&& other) noexcept {
    // Without this test, self-assignment would close the handles it is about to keep.
    if (this != &other) {
        Close();
        m_readKey = std::exchange(other.m_readKey, nullptr);
        m_fallbackReadKey = std::exchange(other.m_fallbackReadKey, nullptr);
        m_writeKey = std::exchange(other.m_writeKey, nullptr);
        m_fallbackWriteKey = std::exchange(other.m_fallbackWriteKey, nullptr);
        m_subKey = std::move(other.m_subKey);
    }
    return *this;
}

void CFallbackRegKey::Close() {
    // A read key may be the very handle of its write key: each distinct handle closes once.
    if (m_writeKey && m_writeKey != m_readKey)
        RegCloseKey(m_writeKey);
    if (m_readKey)
        RegCloseKey(m_readKey);
    if (m_fallbackWriteKey && m_fallbackWriteKey != m_fallbackReadKey)
        RegCloseKey(m_fallbackWriteKey);
    if (m_fallbackReadKey)
        RegCloseKey(m_fallbackReadKey);
    m_readKey = m_fallbackReadKey = m_writeKey = m_fallbackWriteKey = nullptr;
}

// Expects an object that holds no keys, as in the constructor: the handles are overwritten, not
// closed.
void CFallbackRegKey::InitCreateOrOpen(HKEY hive, LPCWSTR subKey) {
    m_subKey = Copy(subKey);
    m_writeKey = CreateForWrite(hive, subKey);
    // Where the key cannot be created or opened for writing, a read handle can still give access
    // to its values, and later writes meet a null m_writeKey.
    m_readKey = m_writeKey ? m_writeKey : OpenForRead(hive, subKey);
}

CFallbackRegKey CFallbackRegKey::OpenSubKey(const CFallbackRegKey& parent, LPCWSTR subKey) {
    CFallbackRegKey key;
    key.m_subKey = Copy(subKey);
    if (parent.m_writeKey)
        key.m_writeKey = CreateForWrite(parent.m_writeKey, subKey);
    if (parent.m_fallbackWriteKey)
        key.m_fallbackWriteKey = CreateForWrite(parent.m_fallbackWriteKey, subKey);
    // The child shares one handle only if the parent does. After ReopenReadKey the parent reads
    // elsewhere, so the child's read key must be opened beneath that other key rather than beneath
    // the write key.
    key.m_readKey = key.m_writeKey && parent.m_readKey == parent.m_writeKey
                        ? key.m_writeKey
                        : OpenForRead(parent.m_readKey, subKey);
    key.m_fallbackReadKey =
        key.m_fallbackWriteKey && parent.m_fallbackReadKey == parent.m_fallbackWriteKey
            ? key.m_fallbackWriteKey
            : OpenForRead(parent.m_fallbackReadKey, subKey);
    return key;
}

LONG CFallbackRegKey::ReopenReadKey(HKEY hive, LPCWSTR subKey) {
    HKEY key = nullptr;
    const LONG error = RegOpenKeyExW(hive, subKey, 0, KEY_READ, &key);
    if (error != ERROR_SUCCESS)
        return error;
    if (m_readKey && m_readKey != m_writeKey)
        RegCloseKey(m_readKey);
    m_readKey = key;
    return ERROR_SUCCESS;
}

void CFallbackRegKey::SetFallbackKeys(HKEY fallbackRead, HKEY fallbackWrite) {
    if (m_fallbackWriteKey && m_fallbackWriteKey != m_fallbackReadKey)
        RegCloseKey(m_fallbackWriteKey);
    if (m_fallbackReadKey)
        RegCloseKey(m_fallbackReadKey);
    // From here the object owns both handles and Close will release them; the same handle may be
    // given for both.
    m_fallbackReadKey = fallbackRead;
    m_fallbackWriteKey = fallbackWrite;
}

// --- reads
// ----------------------------------------------------------------------------------------

LONG CFallbackRegKey::QueryValue(LPCWSTR name, BYTE* buffer, DWORD* size) const {
    // The first query can overwrite *size, so the caller's buffer size is kept for the second one.
    const DWORD asked = size ? *size : 0;
    LONG error = RegQueryValueExW(m_readKey, name, nullptr, nullptr, buffer, size);
    // A buffer too small for the main value also leads to the fallback, whereas a size query made
    // with no buffer does not.
    if (error != ERROR_SUCCESS && !(error == ERROR_MORE_DATA && !buffer) && m_fallbackReadKey) {
        if (size)
            *size = asked;
        error = RegQueryValueExW(m_fallbackReadKey, name, nullptr, nullptr, buffer, size);
    }
    return error == ERROR_MORE_DATA && !buffer ? ERROR_SUCCESS : error;
}

// Returns the key that answered, so that the caller reads the data from where the size came from.
// When no key answers, *error holds the result of the last one asked.
HKEY CFallbackRegKey::ProbeSize(LPCWSTR name, DWORD* size, LONG* error) const {
    const HKEY keys[] = {m_readKey, m_fallbackReadKey};
    for (const HKEY key : std::span(keys, m_fallbackReadKey ? 2 : 1)) {
        *size = 0;
        *error = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, size);
        if (*error == ERROR_SUCCESS || *error == ERROR_MORE_DATA) {
            *error = ERROR_SUCCESS;
            return key;
        }
    }
    return nullptr;
}

std::unique_ptr<BYTE[]> CFallbackRegKey::QueryValueAlloc(LPCWSTR name, DWORD* size) const {
    if (size)
        *size = 0;
    DWORD bytes = 0;
    LONG error = ERROR_SUCCESS;
    const HKEY key = ProbeSize(name, &bytes, &error);
    if (!key)
        return nullptr;
    auto buffer = std::make_unique<BYTE[]>(bytes);
    DWORD read = bytes;
    if (RegQueryValueExW(key, name, nullptr, nullptr, buffer.get(), &read) != ERROR_SUCCESS)
        return nullptr;
    if (size)
        *size = read;
    return buffer;
}

std::unique_ptr<wchar_t[]> CFallbackRegKey::QueryStringAlloc(LPCWSTR name) const {
    DWORD bytes = 0;
    const std::unique_ptr<BYTE[]> data = QueryValueAlloc(name, &bytes);
    if (!data)
        return nullptr;
    // Stored data need not end in a terminator: the text stops at the value's end.
    const std::wstring text = Utf16LEBytesToWide(
        std::string_view(reinterpret_cast<const char*>(data.get()), bytes & ~DWORD{1}));
    // Without a terminator find gives npos, and the smaller of the two is then the full length. An
    // odd last byte was masked off above: 7 bytes give three UTF-16 units.
    const size_t length = std::min(text.find(L'\0'), text.size());
    auto result = std::make_unique<wchar_t[]>(length + 1);
    std::wmemcpy(result.get(), text.data(), length);
    result[length] = L'\0';
    return result;
}

DWORD CFallbackRegKey::GetDword(LPCWSTR name, DWORD defaultValue) const {
    // Zeroed bytes let a shorter value count as its low part: a single byte 05 reads as 5. A value
    // over four bytes fails in QueryValue and gives the default unless the fallback has one that
    // fits.
    BYTE bytes[4] = {};
    DWORD size = sizeof(bytes);
    if (QueryValue(name, bytes, &size) != ERROR_SUCCESS)
        return defaultValue;
    // Assembled low byte first, whatever the machine's order: 2C 01 00 00 gives 0x2C + 0x01 x 256
    // = 300.
    return DWORD{bytes[0]} | DWORD{bytes[1]} << 8 | DWORD{bytes[2]} << 16 | DWORD{bytes[3]} << 24;
}

LONG CFallbackRegKey::GetMultiString(LPCWSTR name, std::vector<std::string>& list) const {
    list.clear();
    DWORD size = 0;
    LONG error = ERROR_SUCCESS;
    const HKEY key = ProbeSize(name, &size, &error);
    if (!key)
        return error;
    std::string buffer(size, '\0');
    DWORD read = size;
    error = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                             &read);
    if (error != ERROR_SUCCESS)
        return error;
    buffer.resize(read);
    // The bytes a 0 b c 0 0 give "a" and "bc", then the loop stops at the empty string at offset
    // 5.
    for (size_t at = 0; at < buffer.size();) {
        const size_t end = buffer.find('\0', at);
        if (end == std::string::npos || end == at)
            break; // the value's end cuts an unterminated string; an empty one ends the list
        list.emplace_back(buffer, at, end - at);
        at = end + 1;
    }
    return ERROR_SUCCESS;
}

LONG CFallbackRegKey::EnumSubKeys(std::vector<std::wstring>& list) const {
    const auto append = [&list](HKEY key) {
        bool any = false;
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            // The call replaces the capacity with the name's length, so it is set anew for each
            // key. 256 holds the registry's limit of 255 characters for a key name plus the
            // terminator.
            DWORD chars = 256;
            if (RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            list.emplace_back(name, chars);
            any = true;
        }
        return any;
    };
    // The two keys' names are not merged: the fallback is listed only when the main key yields
    // none.
    if ((!m_readKey || !append(m_readKey)) && m_fallbackReadKey)
        append(m_fallbackReadKey);
    return ERROR_SUCCESS;
}

// --- writes
// -----------------------------------------------------------------------------------------

template <typename Write>
LONG CFallbackRegKey::WriteByRule(LPCWSTR name, Write write) {
    // A missing write key counts as a failed write, which sends the value to the fallback if there
    // is one.
    const LONG result = m_writeKey ? write(m_writeKey) : static_cast<LONG>(ERROR_CANTWRITE);
    if (!m_fallbackWriteKey)
        return result;
    if (result != ERROR_SUCCESS)
        return write(m_fallbackWriteKey);
    RegDeleteValueW(m_fallbackWriteKey, name); // a missing copy is no failure
    return ERROR_SUCCESS;
}

LONG CFallbackRegKey::SetValue(LPCWSTR name, const BYTE* data, DWORD size, DWORD type) {
    return WriteByRule(name,
                       [&](HKEY key) { return RegSetValueExW(key, name, 0, type, data, size); });
}

LONG CFallbackRegKey::SetDword(LPCWSTR name, DWORD value) {
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                           static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    return SetValue(name, bytes, sizeof(bytes), REG_DWORD);
}

LONG CFallbackRegKey::SetBinary(LPCWSTR name, const BYTE* data, DWORD size) {
    return SetValue(name, data, size, REG_BINARY);
}

LONG CFallbackRegKey::SetNarrowString(LPCWSTR name, const char* text, DWORD size) {
    const std::string narrowName = name ? WideToWindows1252(name) : std::string();
    const char* narrow = name ? narrowName.c_str() : nullptr;
    return WriteByRule(name, [&](HKEY key) {
        return RegSetValueExA(key, narrow, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size);
    });
}

LONG CFallbackRegKey::SetNarrowStringZ(LPCWSTR name, const char* text) {
    return SetNarrowString(name, text, static_cast<DWORD>(std::strlen(text) + 1));
}

LONG CFallbackRegKey::SetMultiString(LPCWSTR name, const std::vector<std::string>& list) {
    std::string buffer;
    for (const std::string& item : list) {
        buffer += item;
        buffer += '\0';
    }
    // The extra zero byte is the empty string at which GetMultiString stops. Items must therefore
    // not be empty: "a", "", "b" would read back as "a" alone.
    buffer += '\0';
    return SetBinary(name, reinterpret_cast<const BYTE*>(buffer.data()),
                     static_cast<DWORD>(buffer.size()));
}

LONG CFallbackRegKey::SetString(LPCWSTR name, const std::wstring& text) {
    std::string bytes = WideToUtf16LEBytes(text);
    // Two zero bytes make one UTF-16 terminator, which the stored size includes: "AB" takes 4 + 2
    // = 6 bytes.
    bytes.append(2, '\0');
    return SetValue(name, reinterpret_cast<const BYTE*>(bytes.data()),
                    static_cast<DWORD>(bytes.size()), REG_SZ);
}
