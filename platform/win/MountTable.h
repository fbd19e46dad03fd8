// The mounted file systems, read from the kernel's mount table: where a path lives and whether
// that place is removable or reached over the network.
#pragma once

#include <string>
#include <vector>

struct MountEntry {
    std::string device;     // "/dev/sdb1", "server:/export", ...
    std::string mountPoint; // with the kernel's escapes undone
    std::string type;       // "ext4", "nfs", ...
};

// The entries of a mount table in the /proc/self/mounts format, in file order.
std::vector<MountEntry> ParseMountTable(const std::string& text);
// The current process's mount table; empty when it cannot be read.
std::vector<MountEntry> ReadMountTable();
// Whether the absolute path is the mount point or lies below it.
bool HoldsPath(const std::string& mountPoint, const std::string& path);
// The entry with the longest mount point that holds the absolute path, or null.
const MountEntry* FindMountOf(const std::vector<MountEntry>& mounts, const std::string& path);
// File systems whose storage lies on another machine.
bool IsNetworkFileSystem(const std::string& type);
// Whether the block device (a partition's parent counts) is marked removable, as sysfs
// under sysRoot ("/sys" on a running system) reports it.
bool IsRemovableBlockDevice(const std::string& device, const std::string& sysRoot = "/sys");

// What sysfs under sysRoot tells of the block device a mount names: whether it (or, for a
// partition, its disk) is marked removable and whether it hangs on a USB bus. The device is found
// by its kernel name (links such as /dev/disk/by-uuid/... resolved first), else by its device
// numbers. Both false for anything sysfs does not list as a block device. Opens nothing that
// outlives the call.
struct BlockDeviceTraits {
    bool removable = false;
    bool usb = false;
};
BlockDeviceTraits ReadBlockDeviceTraits(const std::string& device,
                                        const std::string& sysRoot = "/sys");
