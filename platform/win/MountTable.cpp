#include "platform/win/MountTable.h"

#include <array>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// The table writes space, tab, newline and backslash as three octal digits after a backslash.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() + 1) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool HoldsPath(const std::string& mountPoint, const std::string& path) {
    if (mountPoint == "/")
        return !path.empty() && path[0] == '/';
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

bool ReadFlag(const std::string& file) {
    std::ifstream in(file);
    int value = 0;
    return in >> value && value != 0;
}

} // namespace

std::vector<MountEntry> ParseMountTable(const std::string& text) {
    std::vector<MountEntry> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        MountEntry entry;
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

const MountEntry* FindMountOf(const std::vector<MountEntry>& mounts, const std::string& path) {
    const MountEntry* best = nullptr;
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
    if (device.empty() || device[0] != '/' || stat(device.c_str(), &info) != 0 ||
        !S_ISBLK(info.st_mode))
        return false;
    const std::string base = sysRoot + "/dev/block/" + std::to_string(major(info.st_rdev)) + ":" +
                             std::to_string(minor(info.st_rdev));
    // A partition's own directory has no "removable"; its disk is the parent directory.
    return ReadFlag(base + "/removable") || ReadFlag(base + "/../removable");
}
