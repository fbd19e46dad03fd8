// Where recordings may go: the default temporary folder picked from the mounted file systems,
// and the lookup that tells a folder on a removable, network or unlisted drive, before which
// the recorder warns.
#pragma once

#include "platform/win/MountTable.h"
#include "shell/DriveData.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace recorder {

// What the folder rules and the lookup read of the system. Empty members stand for the system's
// own (the process's mount table, "/sys", statvfs, $HOME); tests point them at fixtures.
struct MountView {
    std::function<std::vector<MountEntry>()> readMounts;
    std::string sysRoot;
    // Bytes free to this user on the file system of the path; nothing when it cannot be told.
    std::function<std::optional<unsigned long long>(const std::string& path)> freeBytes;
    std::string home;
};

// The view in force (a copy); any thread.
MountView GetMountView();
// Replaces the view; an empty view goes back to the system's.
void SetMountView(MountView view);

// The place for the default temporary folder: among the local, fixed mounts (network,
// removable, USB and memory-backed ones left out) the one with the most free space on which a
// uniquely named probe folder can be made and removed: the mount point itself, or the home
// folder when that lies on the mount. Ties go to the mount table's order. Empty when none.
std::string FindTemporaryPlace(const MountView& view);

// The default temporary folder in a place FindTemporaryPlace chose, where only this user writes:
// the user's cache folder (UserFolder::Cache) + "/KestraReelforge" when the place is the home
// folder, else the place + "/KestraReelforge-<uid>".
std::string PrivateTemporaryFolder(const std::string& place, const std::string& home);

// Makes folder (and what is missing above it) and keeps it to this user: mode 0700, owned by us,
// not a link. False (logged) when it cannot be made or someone else owns it.
bool MakePrivateFolder(const std::string& folder);

// The drive list's answer for a mount point: whether its record is removable. A root the list
// lacks makes the list scan the mounts again and append them; a root still missing counts as
// removable. Main thread only.
bool IsRemovableOrUnlistedRoot(CDriveList& list, const CString& root);

// Whether a folder lies where the recorder warns: never for an empty text; always on a network
// file system; otherwise the drive list's answer for the mount that holds the folder.
bool IsExternalFolder(CDriveList& list, const CString& folder);

} // namespace recorder
