/*
 * Turns the mount table into drive records and finds the record a path belongs to. ScanDrives
 * classifies each mount and keeps those Classify accepts; FindDriveOf then matches a resolved path
 * against their roots, and IsExternalPath judges the kind of the match. Mount points are stored as
 * wide text and converted back to UTF-8 for matching.
 */
#include "shell/DriveData.h"

#include "platform/win/MountTable.h"
#include "platform/win/TextConversion.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace {

bool IsKernelFileSystem(const std::string& type) {
    static const std::array<const char*, 20> kKernel = {
        "proc",    "sysfs",       "devpts",   "cgroup",     "cgroup2",  "securityfs", "debugfs",
        "tracefs", "mqueue",      "pstore",   "bpf",        "configfs", "fusectl",    "hugetlbfs",
        "autofs",  "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",     "selinuxfs"};
    for (const char* name : kKernel)
        if (type == name)
            return true;
    return false;
}

// Absolute, with the links of its existing part resolved: a file reached through a link lives
// where the link points.
std::string ResolvedPath(const CString& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(WideToUtf8(path.str()), error);
    if (error)
        return {};
    // Where links cannot be resolved, the absolute path still serves for matching against the
    // mount points.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute : resolved).string();
}

} // namespace

bool CDriveData::Classify(const MountEntry& mount, const std::string& sysRoot) {
    root = CString(Utf8ToWide(mount.mountPoint).c_str());
    // The network test comes first and returns before the sysfs lookup, since a remote mount has
    // no local block device to inspect.
    if (IsNetworkFileSystem(mount.type)) {
        kind = kDriveRemote;
        return true;
    }
    if (IsKernelFileSystem(mount.type))
        return false;
    const BlockDeviceTraits device = ReadBlockDeviceTraits(mount.device, sysRoot);
    kind = device.removable || device.usb ? kDriveRemovable : kDriveFixed;
    return true;
}

bool CDriveData::IsRemovableRoot(const List& list, const CString& root) {
    for (const auto& drive : list)
        if (drive && drive->kind == kDriveRemovable && drive->root == root)
            return true;
    return false;
}

// The result is owned by the list's shared pointers, so it must not be kept across
// RefreshDriveList, which clears them.
const CDriveData* CDriveData::FindDriveOf(const List& list, const CString& path) {
    if (path.IsEmpty())
        return nullptr;
    const std::string resolved = ResolvedPath(path);
    const CDriveData* best = nullptr;
    size_t bestLength = 0;
    for (const auto& drive : list) {
        if (!drive)
            continue;
        // For /media/usb/a.mp4, both / (length 1) and /media/usb (length 10) hold the path, and
        // the longer root wins whichever comes first in the list.
        const std::string root = WideToUtf8(drive->root.str());
        // The later of two mounts on one point hides the earlier, as in the kernel's table.
        if (HoldsPath(root, resolved) && (!best || root.size() >= bestLength)) {
            best = drive.get();
            bestLength = root.size();
        }
    }
    return best;
}

bool CDriveData::IsExternalPath(const List& list, const CString& path) {
    const CDriveData* drive = FindDriveOf(list, path);
    // A path that no listed drive holds counts as not external.
    return drive && (drive->kind == kDriveRemovable || drive->kind == kDriveRemote);
}

void RefreshDriveList(CDriveList& list) {
    RefreshDriveList(list, ReadMountTable(), "/sys");
}

void RefreshDriveList(CDriveList& list, const std::vector<MountEntry>& mounts,
                      const std::string& sysRoot) {
    list.clear();
    ScanDrives(list, mounts, sysRoot);
}

void ScanDrives(CDriveList& list, const std::vector<MountEntry>& mounts,
                const std::string& sysRoot) {
    for (const MountEntry& mount : mounts) {
        auto drive = std::make_shared<CDriveData>();
        if (drive->Classify(mount, sysRoot))
            list.push_back(std::move(drive));
    }
}
