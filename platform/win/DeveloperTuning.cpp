/*
 * Admits a tuning file named by the environment only after its type, owner and mode pass, then
 * reads single integers from it. DeveloperTuningFile reports a refusal as an empty path, and
 * ReadDeveloperTuningInt takes an empty path as its cue to answer the default without reading any
 * file.
 */
#include "platform/win/DeveloperTuning.h"

#include "platform/win/Log.h"
#include "platform/win/ProfileIni.h"
#include "platform/win/TextConversion.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::wstring DeveloperTuningFile() {
    const char* path = std::getenv(kDeveloperTuningVariable);
    if (path == nullptr || *path == '\0')
        return {};
    struct stat info {};
    // stat follows symbolic links, so the checks below judge the file a link points to, not the
    // link.
    if (::stat(path, &info) != 0) {
        LogWarning("win", "tuning file %s not read: %s", path, std::strerror(errno));
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        LogWarning("win", "tuning file %s not read: not a regular file", path);
        return {};
    }
    if (info.st_uid != ::geteuid()) {
        LogWarning("win", "tuning file %s not read: owned by user %u, not by this user", path,
                   unsigned(info.st_uid));
        return {};
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        LogWarning("win", "tuning file %s not read: writable by group or others (mode %o)", path,
                   unsigned(info.st_mode & 07777));
        return {};
    }
    return Utf8ToWide(path);
}

int ReadDeveloperTuningInt(const std::wstring& file, LPCWSTR section, LPCWSTR key, int defaultValue,
                           int minimum, int maximum) {
    if (file.empty())
        return defaultValue;
    // The cast to int lets a negative setting, such as -5, compare as negative against the range
    // below.
    const int value =
        static_cast<int>(GetPrivateProfileIntW(section, key, defaultValue, file.c_str()));
    if (value < minimum || value > maximum) {
        LogWarning("win", "tuning value %s.%s = %d outside %d..%d: default %d used",
                   WideToUtf8(section).c_str(), WideToUtf8(key).c_str(), value, minimum, maximum,
                   defaultValue);
        return defaultValue;
    }
    return value;
}
