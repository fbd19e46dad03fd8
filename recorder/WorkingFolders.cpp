/*
 * Finds the recording folders that ended recorders left behind and marks a folder as in use
 * through a file lock. FindLeftWorkingFolders filters the temporary folder by name, type and
 * owner, asks FindWorkingFiles for a video, and then tries a short-lived CWorkingFolderClaim to
 * see whether a recorder still holds the folder.
 */
#include "recorder/WorkingFolders.h"

#include "platform/win/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace recorder {

namespace fs = std::filesystem;

namespace {

constexpr char kOwnerFile[] = ".owner";

// The strict size test asks for at least one character between the two parts: "screen-.mp4" has 11
// characters, 7 + 4, and fails, while "screen-1.mp4" passes.
bool StartsAndEnds(const std::string& name, const char* start, const char* end) {
    const std::size_t s = std::strlen(start), e = std::strlen(end);
    return name.size() > s + e && name.compare(0, s, start) == 0 &&
           name.compare(name.size() - e, e, end) == 0;
}

} // namespace

CWorkingFolderClaim::CWorkingFolderClaim(const fs::path& folder) {
    const fs::path owner = folder / kOwnerFile;
    // O_NOFOLLOW refuses a symbolic link in place of the owner file, and O_CLOEXEC keeps a program
    // started by the recorder from inheriting the descriptor and with it the lock.
    const int fd = open(owner.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        LogWarning("recorder", "the working folder %s cannot be claimed: %s", folder.c_str(),
                   std::strerror(errno));
        return;
    }
    // The lock belongs to this opening of the file, so a second claim fails even within the same
    // process. Closing the descriptor gives the lock up.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return;
    }
    m_fd = fd;
}

CWorkingFolderClaim::~CWorkingFolderClaim() {
    if (m_fd >= 0)
        close(m_fd);
}

CWorkingFolderClaim::CWorkingFolderClaim(CWorkingFolderClaim&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)) {}

CWorkingFolderClaim& CWorkingFolderClaim::operator=(CWorkingFolderClaim&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            close(m_fd);
        // The source is left at -1, so just one object closes the descriptor.
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// When several files match one pattern, the last one the directory lists wins. An unreadable
// folder gives empty paths instead of an exception.
WorkingFiles FindWorkingFiles(const fs::path& folder) {
    WorkingFiles files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error) || it->is_symlink(error))
            continue;
        const std::string name = it->path().filename().string();
        if (StartsAndEnds(name, "screen-", ".mp4"))
            files.video = it->path();
        else if (StartsAndEnds(name, "Microphone-", ".wav"))
            files.microphone = it->path();
        else if (StartsAndEnds(name, "SystemSound-", ".wav"))
            files.systemSound = it->path();
    }
    return files;
}

// The trial claim ends with its test, so the returned folders are not held; a caller that wants to
// keep one must claim it itself. lstat keeps symbolic links out.
std::vector<fs::path> FindLeftWorkingFolders(const fs::path& tempFolder) {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code error;
    for (fs::directory_iterator it(tempFolder, error), end; !error && it != end;
         it.increment(error)) {
        const fs::path& folder = it->path();
        struct stat info {};
        if (folder.filename().string().rfind(kWorkingFolderPrefix, 0) != 0 ||
            lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
            continue;
        // A folder whose recorder has not yet made its screen file holds nothing to save.
        if (FindWorkingFiles(folder).video.empty())
            continue;
        // Held by a running recorder: not ours to offer.
        if (!CWorkingFolderClaim(folder).Held())
            continue;
        std::error_code timeError;
        found.emplace_back(fs::last_write_time(folder, timeError), folder);
    }
    // Pairs sort by time and then by path, which settles equal times.
    std::sort(found.begin(), found.end());
    std::vector<fs::path> folders;
    for (auto& entry : found)
        folders.push_back(std::move(entry.second));
    return folders;
}

} // namespace recorder
