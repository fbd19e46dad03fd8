/*
 * Judges a path by one stat call, which follows symbolic links, so the target's owner and mode
 * count; empty and relative paths fail.
 */
#include "plugins/PlugInTrust.h"

#include "platform/win/NativePath.h"

#include <sys/stat.h>
#include <unistd.h>

bool IsTrustedPlugInFile(const std::wstring& path) {
    if (path.empty() || path.front() != L'/')
        return false;
    struct stat info {};
    if (stat(NativePath(path).c_str(), &info) != 0)
        return false;
    if (info.st_uid != 0 && info.st_uid != geteuid())
        return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
