#include "notices/UpdateFolder.h"

#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "shell/PathHelpers.h"

namespace {

void EnsureTrailingSeparator(std::wstring& path) {
    if (path.empty() || (path.back() != L'/' && path.back() != L'\\'))
        path += L'/';
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

bool GetHeraldUpdateFolder(const std::wstring& localDataFolder, std::wstring& folder) {
    std::wstring path = localDataFolder;
    EnsureTrailingSeparator(path);
    path += L"Qor Systems/QorIDHerald2/20";
    EnsureTrailingSeparator(path);
    path += L"update";
    if (!IsFolder(path) && !CreateFolderTree(path.c_str()))
        LogWarning("notices", "the update folder \"%s\" cannot be made", WideToUtf8(path).c_str());
    if (!IsFolder(path))
        return false;
    folder = path;
    return true;
}
