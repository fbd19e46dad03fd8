// The drive list: the mounted file systems with the kind of drive each lies on, so that the
// editor can warn before it imports media from, or saves to, a place that may disappear (a
// removable or USB device, a network file system). Main thread only.
#pragma once

#include "platform/win/String.h"

#include <memory>
#include <string>
#include <vector>

struct MountEntry;

// The drive kinds, numbered as the system's drive types are.
enum DriveKind : int {
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,
    kDriveRemovable = 2, // also a fixed disk on a USB bus
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdRom = 5,
    kDriveRamDisk = 6,
};

class CDriveData {
public:
    using List = std::vector<std::shared_ptr<CDriveData>>;

    int kind = kDriveUnknown;
    CString root; // the mount point

    // Stores the mount point and the kind: remote for a network file system, removable for a
    // device that sysfs under sysRoot marks removable or finds on a USB bus, fixed otherwise.
    // False for the kernel's own file systems (proc, sysfs, cgroup, ...), which hold no drive.
    bool Classify(const MountEntry& mount, const std::string& sysRoot = "/sys");

    // Whether an entry of kind removable has exactly this root (compared case-sensitively).
    static bool IsRemovableRoot(const List& list, const CString& root);
    // The entry whose root holds the path (the longest such root), or null. The path is made
    // absolute and its links resolved as far as it exists.
    static const CDriveData* FindDriveOf(const List& list, const CString& path);
    // Whether the path lies on a removable drive or a network file system.
    static bool IsExternalPath(const List& list, const CString& path);
};

using CDriveList = CDriveData::List;

// Appends a record of every mount that holds a drive, in the table's order; the list is not
// emptied first, so a second scan lists drives twice (the earlier record is found first).
void ScanDrives(CDriveList& list, const std::vector<MountEntry>& mounts,
                const std::string& sysRoot);
// Empties the list and fills it from the process's mount table, in the table's order.
void RefreshDriveList(CDriveList& list);
// The same from a given table and sysfs root (tests point both at fixtures).
void RefreshDriveList(CDriveList& list, const std::vector<MountEntry>& mounts,
                      const std::string& sysRoot);
