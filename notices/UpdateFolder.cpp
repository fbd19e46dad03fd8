/*
 * Builds the paths of the update folder and does the file work in it: reading and replacing the
 * manifest, making folders and clearing out entries that no notice names any more. Paths are wide
 * strings throughout and become UTF-8 only where the standard library opens or walks them.
 * Failures are logged or returned, and the filesystem calls use error codes instead of exceptions.
 * RemoveStaleEntries deletes whole trees, so its checks on the product id and the folder's type
 * must stay ahead of the deletion.
 */
#include "notices/UpdateFolder.h"

#include "notices/UpdateText.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "shell/PathHelpers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr char kLogArea[] = "notices";

bool IsSeparator(wchar_t ch) {
    return ch == L'/' || ch == L'\\';
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The failure value has all bits set, the directory bit among them, so it must be ruled out
    // first or a missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The narrow path is given as UTF-8, and RemoveStaleEntries turns names back the same way, so both
// directions have to use the same encoding.
fs::path NativePath(const std::wstring& path) {
    return fs::path(WideToUtf8(path));
}

} // namespace

// Either separator at the end counts, but "/" is what gets added: "C:\data\" stays as it is and
// "C:/data" becomes "C:/data/".
void EnsureTrailingBackslash(std::wstring& path) {
    if (path.empty() || !IsSeparator(path.back()))
        path += L'/';
}

// Only the end of `first` is looked at, so a `second` that starts with a separator gives a doubled
// one: "a" and "/b" make "a//b".
std::wstring JoinPath(const std::wstring& first, const std::wstring& second) {
    std::wstring path = first;
    EnsureTrailingBackslash(path);
    return path + second;
}

std::wstring JoinPath(const std::wstring& first, const std::wstring& second,
                      const std::wstring& third) {
    return JoinPath(JoinPath(first, second), third);
}

std::wstring ManifestPathOf(const std::wstring& folder) {
    return JoinPath(folder, kUpdateManifestName);
}

void DeletePathTree(const std::wstring& path) {
    std::error_code error;
    // With an error code remove_all does not throw, and a path that does not exist is no error, so
    // deleting twice logs nothing.
    fs::remove_all(NativePath(path), error);
    if (error)
        LogWarning(kLogArea, "\"%s\" cannot be deleted: %s", WideToUtf8(path).c_str(),
                   error.message().c_str());
}

bool IsSinglePathComponent(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..")
        return false;
    // Both separators are refused, so "a/b" and "a\b" fail, as does a name with a tab or a line
    // break.
    return std::none_of(name.begin(), name.end(),
                        [](wchar_t ch) { return IsSeparator(ch) || ch < 0x20 || ch == 0x7F; });
}

bool GetHeraldUpdateFolder(const std::wstring& localDataFolder, std::wstring& folder) {
    std::wstring path = localDataFolder;
    EnsureTrailingBackslash(path);
    path += L"Qor Systems/QorIDHerald2/20";
    EnsureTrailingBackslash(path);
    path += L"update";
    if (!IsFolder(path) && !CreateFolderTree(path.c_str()))
        LogWarning(kLogArea, "the update folder \"%s\" cannot be made", WideToUtf8(path).c_str());
    // The folder is tested again instead of trusting the creation's result: if another process
    // made it in between, that is good enough.
    if (!IsFolder(path))
        return false;
    folder = path;
    return true;
}

// A missing file is an ordinary case and is not logged. An empty file succeeds with empty bytes,
// which the repository treats as nothing to read. Binary mode keeps line ends as they are.
bool UpdateFolder::ReadManifest(std::string& bytes) const {
    const std::wstring path = ManifestPathOf(m_path);
    std::ifstream file(NativePath(path), std::ios::binary);
    if (!file)
        return false;
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) {
        LogWarning(kLogArea, "the update file \"%s\" cannot be read", WideToUtf8(path).c_str());
        return false;
    }
    bytes = content.str();
    return true;
}

bool UpdateFolder::WriteManifest(const std::string& bytes) const {
    // Opening a file for writing does not create its folders, so they have to exist first.
    EnsureExists();
    const std::wstring path = ManifestPathOf(m_path);
    std::ofstream file(NativePath(path), std::ios::binary | std::ios::trunc);
    if (!file) {
        LogError(kLogArea, "the update file \"%s\" cannot be written", WideToUtf8(path).c_str());
        return false;
    }
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return true;
}

void UpdateFolder::RemoveStaleEntries(const std::wstring& pid,
                                      const std::vector<std::wstring>& ids) const {
    // The names come from a file another program writes: only a plain folder directly inside
    // the update folder is ever cleaned.
    if (!IsSinglePathComponent(pid)) {
        LogWarning(kLogArea, "the update file names the product \"%s\", which is no folder name",
                   WideToUtf8(pid).c_str());
        return;
    }
    const fs::path folder = NativePath(JoinPath(m_path, pid));
    std::error_code error;
    // symlink_status looks at the entry itself, so a link to a folder is seen as a link and left
    // alone. A missing folder also ends here.
    if (fs::symlink_status(folder, error).type() != fs::file_type::directory)
        return;
    // Names are gathered first and deleted after the walk, because removing entries during it
    // could upset the iterator. An error ends the walk, and the names found until then are still
    // deleted.
    std::vector<std::wstring> stale;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::wstring name = Utf8ToWide(it->path().filename().string());
        if (EqualsNoCase(name, kUpdateManifestName))
            continue;
        // With the ids {"a1"}, the entries "a1" and "Manifest.xml" stay while "A1" and "b2" go.
        if (std::find(ids.begin(), ids.end(), name) == ids.end())
            stale.push_back(name);
    }
    for (const std::wstring& name : stale)
        DeletePathTree(JoinPath(m_path, pid, name));
}

// A failed creation is not reported from here; WriteManifest notices it when the file does not
// open.
void UpdateFolder::EnsureExists(const std::wstring& subFolder) const {
    if (!IsFolder(m_path))
        CreateFolderTree(m_path.c_str());
    if (!subFolder.empty()) {
        const std::wstring path = JoinPath(m_path, subFolder);
        if (!IsFolder(path))
            CreateFolderTree(path.c_str());
    }
}
