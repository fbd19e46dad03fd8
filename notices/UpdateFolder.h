// The message centre's per-user update folder and the name of its repository lock.
#pragma once

#include <string>

inline constexpr const wchar_t* kUpdateRepositoryLockName = L"hr2_update_repos_file_access";
inline constexpr const wchar_t* kSilentCheckEventName = L"Global\\hr2_silent_check_for_updates";
inline constexpr const wchar_t* kUpdateManifestName = L"manifest.xml";

// "<local data>/Qor Systems/QorIDHerald2/20/update", created when missing; false (and `folder`
// unchanged) when it cannot be made.
bool GetHeraldUpdateFolder(const std::wstring& localDataFolder, std::wstring& folder);
