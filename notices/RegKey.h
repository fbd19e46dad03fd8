// The notices client's holder of one open registry key: closed when the holder goes.
#pragma once

#include "platform/win/Registry.h"

#include <string>

namespace QorID {

class CRegKeyHolder {
public:
    CRegKeyHolder() = default;
    ~CRegKeyHolder() { Close(); }
    CRegKeyHolder(const CRegKeyHolder&) = delete;
    CRegKeyHolder& operator=(const CRegKeyHolder&) = delete;

    // Opens an existing key; the registry's error code.
    LSTATUS Open(HKEY root, const std::wstring& subKey, REGSAM access) {
        Close();
        return RegOpenKeyExW(root, subKey.c_str(), 0, access, &m_key);
    }
    // Opens the key, creating every missing level; the registry's error code.
    LSTATUS Create(HKEY root, const std::wstring& subKey, REGSAM access) {
        Close();
        return RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                               nullptr, &m_key, nullptr);
    }
    HKEY Get() const { return m_key; }

private:
    void Close() {
        if (m_key)
            RegCloseKey(m_key);
        m_key = nullptr;
    }

    HKEY m_key = nullptr;
};

} // namespace QorID
