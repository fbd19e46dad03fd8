/*
 * Picks a default place for temporary files and judges whether a folder lies on a drive worth a
 * warning. Both jobs read the system through a MountView, whose empty members are filled in each
 * time it is fetched, so a replaced view governs later lookups. The temporary place is found
 * first, then turned into a folder name, and MakePrivateFolder finally creates it and checks its
 * owner. The warning path resolves the folder, finds its mount and asks the drive list, which is
 * rescanned when it lacks the root.
 */
#include "recorder/DriveLookup.h"

#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace recorder {

namespace {

// Guards g_view. Readers take a completed copy under the lock and use it after the lock is
// released, so slow mount reads do not hold it.
std::mutex g_viewLock;
MountView g_view;

bool IsMemoryFileSystem(const std::string& type) {
    return type == "tmpfs" || type == "ramfs" || type == "devtmpfs";
}

std::optional<unsigned long long> SystemFreeBytes(const std::string& path) {
    struct statvfs status {};
    if (::statvfs(path.c_str(), &status) != 0)
        return std::nullopt;
    // Widened before multiplying, so large disks do not overflow a narrower type: 1000 available
    // blocks of 4096 bytes give 4096000.
    return static_cast<unsigned long long>(status.f_bavail) * status.f_frsize;
}

// Whether a folder can be made at the place: a fresh uniquely named one is made and removed,
// never a fixed name that could be the user's.
bool CanMakeFolderIn(const std::string& place) {
    // The root becomes an empty prefix to avoid a double slash. mkdtemp overwrites the X
    // characters in this string, so the removal afterwards uses the name really made.
    std::string probe = (place == "/" ? std::string() : place) + "/.reelcapture-probe-XXXXXX";
    if (!::mkdtemp(probe.data()))
        return false;
    ::rmdir(probe.c_str());
    return true;
}

std::string AbsoluteResolved(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return path;
    // Resolves links in the part of the path that exists and keeps the rest, so a folder not yet
    // created can still be matched to its mount.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute : resolved).string();
}

MountView Completed(MountView view) {
    if (!view.readMounts)
        view.readMounts = [] { return ReadMountTable(); };
    if (view.sysRoot.empty())
        view.sysRoot = "/sys";
    if (!view.freeBytes)
        view.freeBytes = SystemFreeBytes;
    if (view.home.empty())
        view.home = WideToUtf8(GetHomeFolder());
    return view;
}

const CDriveData* FindRoot(const CDriveList& list, const CString& root) {
    for (const auto& drive : list)
        if (drive && drive->root == root)
            return drive.get();
    return nullptr;
}

} // namespace

MountView GetMountView() {
    const std::lock_guard hold(g_viewLock);
    return Completed(g_view);
}

void SetMountView(MountView view) {
    const std::lock_guard hold(g_viewLock);
    g_view = std::move(view);
}

// Windows walks the drive letters with GetDriveTypeA and GetDiskFreeSpaceExA; here the mount
// table tells the fixed places and statvfs their free space.
std::string FindTemporaryPlace(const MountView& view) {
    const std::vector<MountEntry> mounts = view.readMounts();
    std::string best;
    unsigned long long bestFree = 0;
    for (const MountEntry& mount : mounts) {
        CDriveData drive;
        if (IsMemoryFileSystem(mount.type) || !drive.Classify(mount, view.sysRoot) ||
            drive.kind != kDriveFixed)
            continue;
        std::string place = mount.mountPoint;
        if (!CanMakeFolderIn(place)) {
            // A mount such as the root is often not writable for a normal user. The home folder
            // stands in only when this very mount holds it, otherwise its space would be credited
            // to the wrong disk.
            const MountEntry* homeMount = FindMountOf(mounts, view.home);
            if (!homeMount || homeMount->mountPoint != mount.mountPoint ||
                !CanMakeFolderIn(view.home))
                continue;
            place = view.home;
        }
        const std::optional<unsigned long long> free = view.freeBytes(place);
        // The empty test admits the first candidate even with 0 bytes free. The strict comparison
        // keeps the earlier of two equals: 50, 80, 80 picks the second.
        if (free && (best.empty() || *free > bestFree)) {
            best = place;
            bestFree = *free;
        }
    }
    return best;
}

std::string PrivateTemporaryFolder(const std::string& place, const std::string& home) {
    if (place == home)
        return WideToUtf8(GetUserFolder(UserFolder::Cache)) + "/KestraReelforge";
    return (place == "/" ? std::string() : place) + "/KestraReelforge-" + std::to_string(geteuid());
}

bool MakePrivateFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    struct stat info {};
    // The result of the creation is judged here rather than by its error code. lstat does not
    // follow a link, so a link to a folder fails the directory test.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        LogError("recorder", "the folder %s is not one of this user's own", folder.c_str());
        return false;
    }
    // Any group or other permission bit triggers the change: 0755 & 077 is 055, so the mode is
    // reset, while 0700 is left alone.
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        LogError("recorder", "the folder %s cannot be kept private: %s", folder.c_str(),
                 std::strerror(errno));
        return false;
    }
    return true;
}

bool IsRemovableOrUnlistedRoot(CDriveList& list, const CString& root) {
    if (const CDriveData* drive = FindRoot(list, root))
        return drive->kind == kDriveRemovable;
    // Reached only when the list lacks the root, for example a drive mounted since the last scan.
    // The pointer is looked up afresh after the scan.
    const MountView view = GetMountView();
    ScanDrives(list, view.readMounts(), view.sysRoot);
    if (const CDriveData* drive = FindRoot(list, root))
        return drive->kind == kDriveRemovable;
    LogInfo("recorder", "%s is on no listed drive", root.ToUtf8().c_str());
    return true;
}

bool IsExternalFolder(CDriveList& list, const CString& folder) {
    if (folder.IsEmpty())
        return false;
    const MountView view = GetMountView();
    const std::vector<MountEntry> mounts = view.readMounts();
    const MountEntry* mount = FindMountOf(mounts, AbsoluteResolved(folder.ToUtf8()));
    if (!mount)
        return true;
    // Decided before the drive list is asked, so a network mount never causes a rescan.
    if (IsNetworkFileSystem(mount->type))
        return true;
    return IsRemovableOrUnlistedRoot(list, CString(Utf8ToWide(mount->mountPoint)));
}

} // namespace recorder
