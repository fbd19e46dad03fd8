// The message centre's per-user update folder: the update file "manifest.xml" and one folder
// per product whose entries are named after that product's notices. Paths accept "/" and "\"
// alike; "/" is what the helpers put between parts.
#pragma once

#include <string>
#include <vector>

inline constexpr const wchar_t* kUpdateRepositoryLockName = L"hr2_update_repos_file_access";
inline constexpr const wchar_t* kSilentCheckEventName = L"Global\\hr2_silent_check_for_updates";
inline constexpr const wchar_t* kUpdateManifestName = L"manifest.xml";

// "<local data>/Qor Systems/QorIDHerald2/20/update", created when missing; false (and `folder`
// unchanged) when it cannot be made.
bool GetHeraldUpdateFolder(const std::wstring& localDataFolder, std::wstring& folder);

// Appends a separator unless the text already ends in one (an empty text gets one too).
void EnsureTrailingBackslash(std::wstring& path);
std::wstring JoinPath(const std::wstring& first, const std::wstring& second);
std::wstring JoinPath(const std::wstring& first, const std::wstring& second,
                      const std::wstring& third);
std::wstring ManifestPathOf(const std::wstring& folder);
// Removes a file, or a folder with everything in it, silently. A symbolic link is removed
// itself; no link is ever followed.
void DeletePathTree(const std::wstring& path);
// One name of a folder: not empty, no separator, not "." or "..", no control character.
bool IsSinglePathComponent(const std::wstring& name);

class UpdateFolder {
public:
    explicit UpdateFolder(std::wstring path) : m_path(std::move(path)) {}

    const std::wstring& Path() const { return m_path; }
    // The whole update file; false when it is missing or cannot be read.
    bool ReadManifest(std::string& bytes) const;
    // Replaces the update file's bytes; false when it cannot be opened for writing.
    bool WriteManifest(const std::string& bytes) const;
    // Deletes every entry of the product's folder that is neither named by one of `ids`
    // (exactly) nor "manifest.xml" (in any case). A product id that is not a single folder
    // name, or a product folder that is a link, is left alone.
    void RemoveStaleEntries(const std::wstring& pid, const std::vector<std::wstring>& ids) const;
    // Makes the update folder, and the sub-folder when one is named, where missing.
    void EnsureExists(const std::wstring& subFolder = {}) const;

private:
    std::wstring m_path;
};
