// COptionsTemplate: the base of every option group, which knows its registry values, their
// defaults, and how to load, save and reset them.
#pragma once

#include "platform/win/String.h"
#include "shell/FallbackRegKey.h"

// Every value lives directly in the product key of HKEY_CURRENT_USER.
class COptionsTemplate {
public:
    explicit COptionsTemplate(const CString& registryKey) : m_registryKey(registryKey) {}
    virtual ~COptionsTemplate() = default;
    COptionsTemplate(const COptionsTemplate&) = delete;
    COptionsTemplate& operator=(const COptionsTemplate&) = delete;

    virtual void Load() = 0;
    virtual void Save() = 0;
    virtual HKEY GetRootKey() const { return m_hive; }
    virtual CString GetRegistryKey() const { return m_registryKey; }
    // The in-memory defaults; writes nothing.
    virtual void ResetToDefaults() = 0;

protected:
    // The product key for one Load, Save or single-value write: created when missing, else
    // opened read-only, in which case writes do nothing.
    CFallbackRegKey OpenKey() const;

private:
    HKEY m_hive = HKEY_CURRENT_USER;
    CString m_registryKey;
};

// The rules every group reads and writes by. Reads never fail: a value that is missing or
// unreadable gives the default. Writes that fail are dropped.
namespace rf::options {

// A value of at most four bytes, of any stored type; false when it is missing or longer.
bool ReadDword(const CFallbackRegKey& key, LPCWSTR name, DWORD& value);
int ReadInt(const CFallbackRegKey& key, LPCWSTR name, int defaultValue);
// False when the value is missing or unreadable; `text` is then unchanged.
bool ReadString(const CFallbackRegKey& key, LPCWSTR name, CString& text);
CString ReadString(const CFallbackRegKey& key, LPCWSTR name, const CString& defaultValue);
void WriteInt(CFallbackRegKey& key, LPCWSTR name, int value);
void WriteString(CFallbackRegKey& key, LPCWSTR name, const CString& text);

// A user folder (CSIDL_PERSONAL, CSIDL_LOCAL_APPDATA, CSIDL_DESKTOP), $HOME when it cannot be
// told, then "/Qor Systems/Kestra Reelforge/40" and the tail.
CString ProductFolder(int csidl, const wchar_t* tail = L"");
// The user folder itself, with no tail.
CString UserFolderPath(int csidl);
// The folder when it exists or can be made with every missing parent (with the user's normal
// permissions); otherwise the default, which is not created.
CString FolderOrDefault(const CString& folder, const CString& defaultFolder);

} // namespace rf::options
