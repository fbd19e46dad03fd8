/*
 * Answers Win32 file and folder queries with POSIX calls: each path goes through NativePath, then
 * to stat, mkdir or create_directories. The Win32-named calls turn a failed call's errno into a
 * Win32 code with Win32ErrorFromErrno and leave it in the last error. GetFileStatus and IsDiskFull
 * report failure by their result alone and leave the last error untouched.
 */
#include "platform/win/FileSystem.h"

#include "platform/win/NativePath.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kFileTimeEpochOffset = 11644473600;

// Follows links, so a link to a folder counts; a path that cannot be read counts as no folder.
bool IsFolder(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

// Several errno values share one code, so the mapping cannot be reversed: a read-only file system
// (EROFS) reads as access denied, an exhausted quota (EDQUOT) as a full disk.
DWORD Win32ErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

DWORD GetFileAttributesW(LPCWSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    const fs::path native = NativePath(path);
    struct stat status {};
    if (::stat(native.c_str(), &status) != 0) {
        // errno is taken before IsFolder runs its own stat and overwrites it. A bare name such as
        // "a.txt" has no parent path and keeps ERROR_FILE_NOT_FOUND; testing its empty parent
        // would wrongly report a missing folder.
        DWORD error = Win32ErrorFromErrno(errno);
        // Windows tells a missing name from a missing folder on the way to it.
        if (error == ERROR_FILE_NOT_FOUND && native.has_parent_path() &&
            !IsFolder(native.parent_path()))
            error = ERROR_PATH_NOT_FOUND;
        SetLastError(error);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(status.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    // Judged by the owner's mode bit alone, so a writable mode on a read-only mount still gives
    // FILE_ATTRIBUTE_NORMAL.
    return (status.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::mkdir(NativePath(path).c_str(), 0777) != 0) {
        // For mkdir, ENOENT means that a parent is missing, not the folder itself, hence the
        // change to ERROR_PATH_NOT_FOUND.
        const DWORD error = Win32ErrorFromErrno(errno);
        SetLastError(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
        return FALSE;
    }
    return TRUE;
}

int SHCreateDirectoryExW(HWND, LPCWSTR path, const SECURITY_ATTRIBUTES*) {
    auto fail = [](DWORD error) {
        SetLastError(error);
        return static_cast<int>(error);
    };
    if (!path || path[0] != L'/')
        return fail(ERROR_BAD_PATHNAME);
    const fs::path native = NativePath(path);
    struct stat status {};
    if (::stat(native.c_str(), &status) == 0)
        return fail(S_ISDIR(status.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
    std::error_code error;
    fs::create_directories(native, error);
    if (error) {
        const DWORD code = Win32ErrorFromErrno(error.value());
        return fail(code == ERROR_FILE_NOT_FOUND || code == ERROR_ALREADY_EXISTS
                        ? ERROR_PATH_NOT_FOUND
                        : code);
    }
    return ERROR_SUCCESS;
}

int SHCreateDirectory(HWND owner, LPCWSTR path) {
    return SHCreateDirectoryExW(owner, path, nullptr);
}

std::optional<FileStatus> GetFileStatus(std::wstring_view path) {
    if (path.empty())
        return std::nullopt;
    struct stat status {};
    if (::stat(NativePath(path).c_str(), &status) != 0)
        return std::nullopt;
    FileStatus result{};
    result.isDirectory = S_ISDIR(status.st_mode);
    result.size = result.isDirectory ? 0 : static_cast<ULONGLONG>(status.st_size);
    result.lastWriteSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    // Shifts the seconds to the 1601 epoch before scaling to 100 ns ticks. 1970-01-01 gives
    // 11644473600 * 10,000,000 = 116444736000000000, split below into high 0x019DB1DE and low
    // 0xD53E8000.
    const auto ticks =
        static_cast<ULONGLONG>((result.lastWriteSeconds + kFileTimeEpochOffset) * 10'000'000 +
                               status.st_mtim.tv_nsec / 100);
    result.lastWriteTime.dwLowDateTime = static_cast<DWORD>(ticks);
    result.lastWriteTime.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return result;
}

bool IsDiskFull(const std::string& path, std::uint64_t neededBytes) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return false;
    const std::uint64_t free = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    // A need of 0 counts as 1 byte, so a file system with nothing free is full even then.
    return free < std::max<std::uint64_t>(neededBytes, 1);
}
