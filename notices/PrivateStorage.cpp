/*
 * Values under one root and subkey are read and written through a key object made anew for each
 * call. Quadwords go through QorID::RegStorage, which checks their size; the other kinds use
 * CFallbackRegKey.
 */
#include "notices/PrivateStorage.h"

#include "notices/Storage.h"
#include "shell/FallbackRegKey.h"

namespace {

CFallbackRegKey OpenValueKey(HKEY root, const std::wstring& subKey) {
    CFallbackRegKey key;
    key.InitCreateOrOpen(root, subKey.c_str());
    return key;
}

} // namespace

bool RegistryPrivateStorage::Exists(const std::wstring& name) {
    const CFallbackRegKey key = OpenValueKey(m_root, m_subKey);
    if (!key.GetReadKey())
        return false;
    DWORD size = 0;
    // Only the size is asked for, so the value's type and content do not matter; ERROR_MORE_DATA
    // also proves that it exists.
    const LSTATUS status =
        RegQueryValueExW(key.GetReadKey(), name.c_str(), nullptr, nullptr, nullptr, &size);
    return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
}

bool RegistryPrivateStorage::GetQword(const std::wstring& name, std::uint64_t& value) {
    // This read opens the key without creating it, so a missing key gives false and leaves `value`
    // alone.
    return QorID::RegStorage().GetQword(m_root, m_subKey, name, value, KEY_READ);
}

bool RegistryPrivateStorage::GetDword(const std::wstring& name, std::uint32_t& value) {
    const CFallbackRegKey key = OpenValueKey(m_root, m_subKey);
    value = key.GetDword(name.c_str(), 0);
    return true;
}

bool RegistryPrivateStorage::GetString(const std::wstring& name, std::wstring& value) {
    const CFallbackRegKey key = OpenValueKey(m_root, m_subKey);
    const std::unique_ptr<wchar_t[]> text = key.QueryStringAlloc(name.c_str());
    if (!text)
        return false;
    // An empty text still returns true but keeps the caller's `value`, which can therefore hold a
    // default beforehand.
    if (text[0] != L'\0')
        value = text.get();
    return true;
}

bool RegistryPrivateStorage::SetQword(const std::wstring& name, std::uint64_t value) {
    return QorID::RegStorage().SetQword(m_root, m_subKey, name, value, KEY_ALL_ACCESS);
}

bool RegistryPrivateStorage::SetDword(const std::wstring& name, std::uint32_t value) {
    CFallbackRegKey key = OpenValueKey(m_root, m_subKey);
    return key.SetDword(name.c_str(), value) == ERROR_SUCCESS;
}

bool RegistryPrivateStorage::SetString(const std::wstring& name, const wchar_t* value) {
    CFallbackRegKey key = OpenValueKey(m_root, m_subKey);
    // Null is stored as an empty text, so the value exists afterwards.
    return key.SetString(name.c_str(), value ? value : L"") == ERROR_SUCCESS;
}
