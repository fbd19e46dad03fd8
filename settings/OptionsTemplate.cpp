#include "settings/OptionsTemplate.h"

#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"

CFallbackRegKey COptionsTemplate::OpenKey() const {
    return CFallbackRegKey(GetRootKey(), GetRegistryKey().GetString());
}

namespace rf::options {

bool ReadDword(const CFallbackRegKey& key, LPCWSTR name, DWORD& value) {
    BYTE bytes[4] = {};
    DWORD size = sizeof(bytes);
    if (key.QueryValue(name, bytes, &size) != ERROR_SUCCESS)
        return false;
    // A shorter value fills only part of the buffer; it is taken as the integer it spells.
    value = DWORD{bytes[0]} | DWORD{bytes[1]} << 8 | DWORD{bytes[2]} << 16 | DWORD{bytes[3]} << 24;
    return true;
}

int ReadInt(const CFallbackRegKey& key, LPCWSTR name, int defaultValue) {
    return static_cast<int>(key.GetDword(name, static_cast<DWORD>(defaultValue)));
}

bool ReadString(const CFallbackRegKey& key, LPCWSTR name, CString& text) {
    const std::unique_ptr<wchar_t[]> stored = key.QueryStringAlloc(name);
    if (!stored)
        return false;
    text = stored.get();
    return true;
}

CString ReadString(const CFallbackRegKey& key, LPCWSTR name, const CString& defaultValue) {
    CString text = defaultValue;
    ReadString(key, name, text);
    return text;
}

void WriteInt(CFallbackRegKey& key, LPCWSTR name, int value) {
    key.SetDword(name, static_cast<DWORD>(value));
}

void WriteString(CFallbackRegKey& key, LPCWSTR name, const CString& text) {
    key.SetString(name, text.str());
}

CString UserFolderPath(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) || !path[0])
        return CString(GetHomeFolder());
    return CString(path);
}

CString ProductFolder(int csidl, const wchar_t* tail) {
    return UserFolderPath(csidl) + L"/Qor Systems/Kestra Reelforge/40" + tail;
}

CString FolderOrDefault(const CString& folder, const CString& defaultFolder) {
    if (const auto status = GetFileStatus(folder.view()); status && status->isDirectory)
        return folder;
    const int error = SHCreateDirectory(nullptr, folder.GetString());
    if (error == ERROR_SUCCESS)
        return folder;
    LogWarning("settings", "create folder %s: error %d, using %s", folder.ToUtf8().c_str(), error,
               defaultFolder.ToUtf8().c_str());
    return defaultFolder;
}

} // namespace rf::options
