#include "settings/OptionsTemplate.h"

#include "platform/win/TextConversion.h"

#include <string>

COptionsTemplate::CGroupKey::CGroupKey(const COptionsTemplate& group) {
    const CString path = group.GetRegistryKey();
    if (RegCreateKeyExW(group.GetRootKey(), path.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &m_key,
                        nullptr) == ERROR_SUCCESS)
        return;
    m_key = nullptr;
    if (RegOpenKeyExW(group.GetRootKey(), path.GetString(), 0, KEY_READ, &m_key) != ERROR_SUCCESS)
        m_key = nullptr;
}

COptionsTemplate::CGroupKey::~CGroupKey() {
    if (m_key)
        RegCloseKey(m_key);
}

DWORD COptionsTemplate::CGroupKey::ReadDword(const wchar_t* name, DWORD fallback) const {
    if (!m_key)
        return fallback;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExW(m_key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size) !=
        ERROR_SUCCESS)
        return fallback;
    // A shorter value fills only part of the buffer; it is taken as the integer it spells.
    return value;
}

bool COptionsTemplate::CGroupKey::ReadString(const wchar_t* name, CString& out) const {
    if (!m_key)
        return false;
    DWORD size = 0;
    if (RegQueryValueExW(m_key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return false;
    std::string bytes(size, '\0');
    DWORD got = size;
    if (RegQueryValueExW(m_key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(bytes.data()),
                         &got) != ERROR_SUCCESS)
        return false;
    bytes.resize(got);
    std::wstring text = Utf16LEBytesToWide(bytes);
    // The stored terminator, and anything after it, is not part of the text.
    if (const size_t end = text.find(L'\0'); end != std::wstring::npos)
        text.resize(end);
    out = CString(text.c_str());
    return true;
}

void COptionsTemplate::CGroupKey::WriteDword(const wchar_t* name, DWORD value) const {
    if (m_key)
        RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof(value));
}

void COptionsTemplate::CGroupKey::WriteString(const wchar_t* name, const CString& value) const {
    if (!m_key)
        return;
    std::string bytes = WideToUtf16LEBytes(
        std::wstring_view(value.GetString(), static_cast<size_t>(value.GetLength())));
    bytes.append(2, '\0');
    RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
}
