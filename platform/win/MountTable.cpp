/*
 * Turns the kernel's mount table into entries, picks the entry that holds a path, and asks sysfs
 * about the device behind it. ReadMountTable hands the file's text to ParseMountTable, FindMountOf
 * tests the entries with HoldsPath, and an entry's type and device are what the remaining
 * functions judge. No result is kept between calls, so a later call sees later mounts. Failures
 * show as an empty list, null or false, not as errors.
 */
#include "platform/win/MountTable.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// The table writes space, tab, newline and backslash as three octal digits after a backslash.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The bound admits a backslash with just two characters after it; the size test below then
        // rejects it, and the backslash is copied unchanged.
        if (field[i] == '\\' && i + 3 < field.size() + 1) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                // "my\040disk" becomes "my disk": octal 040 is 32, a space. Adding 3, plus the
                // loop's own step, passes all four characters.
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool ReadFlag(const std::string& file) {
    std::ifstream in(file);
    int value = 0;
    // A missing file or one that does not start with a number counts as false, like a 0.
    return in >> value && value != 0;
}

// The real path, or an empty string; realpath's buffer is ours, so nothing is left to free.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The sysfs folder of the block device: by kernel name under class/block, else by numbers.
std::string BlockDeviceFolder(const std::string& device, const std::string& sysRoot) {
    const std::string resolved = RealPath(device);
    const std::string& named = resolved.empty() ? device : resolved;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the
    // name.
    const std::string name = named.substr(named.find_last_of('/') + 1);
    if (!name.empty()) {
        // The class/block entries are links into the device tree. The resolved path is needed
        // because HangsOnUsb looks at the parent folders.
        const std::string folder = RealPath(sysRoot + "/class/block/" + name);
        if (!folder.empty())
            return folder;
    }
    struct stat info {};
    if (stat(device.c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
        return {};
    return RealPath(sysRoot + "/dev/block/" + std::to_string(major(info.st_rdev)) + ":" +
                    std::to_string(minor(info.st_rdev)));
}

// A folder of the device's path named "usb<bus>" (the host's root hub) or "<bus>-<port>...".
bool HangsOnUsb(const std::string& folder) {
    // Walks the path part by part. "usb1" matches; "usb" alone and names with other characters
    // after it do not.
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos)
            end = folder.size();
        const std::string part = folder.substr(start, end - start);
        if (part.size() > 3 && part.compare(0, 3, "usb") == 0 &&
            part.find_first_not_of("0123456789", 3) == std::string::npos)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::vector<MountEntry> ParseMountTable(const std::string& text) {
    std::vector<MountEntry> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        MountEntry entry;
        // Splitting comes before unescaping, since a decoded space in a mount point would
        // otherwise end the field early. Lines with fewer than three fields are skipped, and later
        // fields are ignored.
        if (fields >> entry.device >> entry.mountPoint >> entry.type) {
            entry.device = Unescape(entry.device);
            entry.mountPoint = Unescape(entry.mountPoint);
            mounts.push_back(std::move(entry));
        }
    }
    return mounts;
}

std::vector<MountEntry> ReadMountTable() {
    std::ifstream in("/proc/self/mounts");
    if (!in)
        return {};
    std::stringstream text;
    text << in.rdbuf();
    return ParseMountTable(text.str());
}

bool HoldsPath(const std::string& mountPoint, const std::string& path) {
    // The root needs its own case: it already ends in the separator that the test below looks for
    // after the mount point.
    if (mountPoint == "/")
        return !path.empty() && path[0] == '/';
    // "/mnt/a" holds "/mnt/a" and "/mnt/a/b" but not "/mnt/ab", whose next character is no
    // separator.
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

const MountEntry* FindMountOf(const std::vector<MountEntry>& mounts, const std::string& path) {
    // The result points into mounts, so it is valid only while that vector lives and is not
    // changed.
    const MountEntry* best = nullptr;
    // On equal length the later entry wins: a file system mounted over the same point comes later
    // in the table and hides the earlier one.
    for (const MountEntry& entry : mounts)
        if (HoldsPath(entry.mountPoint, path) &&
            (!best || entry.mountPoint.size() >= best->mountPoint.size()))
            best = &entry;
    return best;
}

bool IsNetworkFileSystem(const std::string& type) {
    static const std::array<const char*, 12> kNetwork = {
        "nfs",        "nfs4", "cifs", "smb3",  "smbfs", "sshfs",
        "fuse.sshfs", "9p",   "afs",  "ncpfs", "ceph",  "glusterfs"};
    for (const char* name : kNetwork)
        if (type == name)
            return true;
    return type.rfind("fuse.sshfs", 0) == 0;
}

bool IsRemovableBlockDevice(const std::string& device, const std::string& sysRoot) {
    struct stat info {};
    // Table entries such as "tmpfs" or "server:/export" name no device file; the slash test keeps
    // stat from looking them up in the working folder.
    if (device.empty() || device[0] != '/' || stat(device.c_str(), &info) != 0 ||
        !S_ISBLK(info.st_mode))
        return false;
    // For device numbers 8 and 17 this is "/sys/dev/block/8:17", a link. The kernel follows it
    // before applying "..", so the parent is that of the real device folder.
    const std::string base = sysRoot + "/dev/block/" + std::to_string(major(info.st_rdev)) + ":" +
                             std::to_string(minor(info.st_rdev));
    // A partition's own directory has no "removable"; its disk is the parent directory.
    return ReadFlag(base + "/removable") || ReadFlag(base + "/../removable");
}

BlockDeviceTraits ReadBlockDeviceTraits(const std::string& device, const std::string& sysRoot) {
    BlockDeviceTraits traits;
    if (device.empty() || device[0] != '/')
        return traits;
    const std::string folder = BlockDeviceFolder(device, sysRoot);
    if (folder.empty())
        return traits;
    // A partition's own folder has no "removable"; its disk is the parent folder.
    traits.removable = ReadFlag(folder + "/removable") || ReadFlag(folder + "/../removable");
    traits.usb = HangsOnUsb(folder);
    return traits;
}
