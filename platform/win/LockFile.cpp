/*
 * Opens one lock file per object and turns flock calls on its descriptor into three results. A
 * failed open leaves the descriptor at -1, which locking reports as Failed and unlocking ignores.
 */
#include "platform/win/LockFile.h"

#include "platform/win/NamedObjects.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

CLockFile::CLockFile(std::wstring_view name) : m_path(rf::named::RuntimeObjectPath(name)) {
    if (m_path.empty())
        return;
    m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

CLockFile::~CLockFile() {
    if (m_fd >= 0)
        close(m_fd);
}

CLockFile::Result CLockFile::Take(int operation) {
    if (m_fd < 0)
        return Result::Failed;
    // A wait interrupted by a signal starts again; EWOULDBLOCK arises only with LOCK_NB, so Lock
    // does not return HeldElsewhere.
    while (flock(m_fd, operation) != 0) {
        if (errno == EINTR)
            continue;
        return errno == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    }
    return Result::Acquired;
}

CLockFile::Result CLockFile::TryLock() {
    return Take(LOCK_EX | LOCK_NB);
}
CLockFile::Result CLockFile::Lock() {
    return Take(LOCK_EX);
}
CLockFile::Result CLockFile::TryLockShared() {
    return Take(LOCK_SH | LOCK_NB);
}

void CLockFile::Unlock() {
    if (m_fd >= 0)
        flock(m_fd, LOCK_UN);
}
