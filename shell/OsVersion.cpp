/*
 * Tells whether the running system is at least a given version; a level is turned into a version
 * by a table first.
 */
#include "shell/OsVersion.h"

#include "platform/win/Log.h"
#include "platform/win/SystemVersion.h"

#include <iterator>

namespace {

struct Version {
    unsigned major;
    unsigned minor;
};

// Index: level - 1.
constexpr Version kLevelVersions[] = {
    {4, 0}, {4, 0}, {4, 10}, {4, 90}, {5, 0}, {5, 1},
    {5, 2}, {6, 0}, {6, 1},  {6, 2},  {6, 3}, {10, 0},
};
constexpr int kHighestLevel = static_cast<int>(std::size(kLevelVersions));

} // namespace

bool IsOsVersionAtLeast(unsigned major, unsigned minor) {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExW(&info))
        return false;
    // The minor number counts only between equal majors: 10.0 passes a test for 6.1.
    return info.dwMajorVersion > major ||
           (info.dwMajorVersion == major && info.dwMinorVersion >= minor);
}

bool IsOsLevelAtLeast(int level) {
    if (level == 0)
        return true;
    if (level < 0 || level > kHighestLevel) {
        LogError("app", "system level test: level %d is not one of 0 to %d", level, kHighestLevel);
        return false;
    }
    // Level 0 has returned above, so the index stays within 0 to 11; level 7 reads entry 6,
    // version 5.2.
    const Version& version = kLevelVersions[level - 1];
    return IsOsVersionAtLeast(version.major, version.minor);
}
