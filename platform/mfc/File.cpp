/*
 * Wraps one read-only POSIX descriptor, with -1 standing for closed. Opening reports failure
 * through its result and the optional error object, while a failing read throws. The length and
 * position queries answer 0 when closed or failing, so 0 alone does not prove an empty file.
 */
#include "platform/mfc/File.h"

#include "platform/win/Log.h"
#include "platform/win/RegularFile.h"
#include "platform/win/TextConversion.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* kLog = "mfc";
}

CFile::~CFile() {
    Close();
}

BOOL CFile::Open(LPCWSTR path, UINT openFlags, CFileException* error) {
    // Closing first means a failed open leaves the object closed, not still on the previous file.
    Close();
    const auto fail = [&](int cause, int osError) {
        if (error)
            *error = CFileException(cause, osError, path ? path : L"");
        return FALSE;
    };
    if (!path || !*path)
        return fail(CFileException::badPath, 0);
    // modeRead is 0 and cannot be tested as a bit, so the writing modes are what is looked for.
    if (openFlags & (modeWrite | modeReadWrite | modeCreate))
        return fail(CFileException::accessDenied, 0);
    const std::string native = WideToUtf8(path);
    bool notRegular = false;
    const int fd = OpenRegularFileForReading(native, &notRegular);
    if (notRegular) {
        LogWarning(kLog, "not a regular file, not opened: %s", native.c_str());
        return fail(CFileException::accessDenied, 0);
    }
    if (fd < 0) {
        const int cause = errno == ENOENT || errno == ENOTDIR ? CFileException::fileNotFound
                          : errno == EACCES                   ? CFileException::accessDenied
                                                              : CFileException::genericException;
        return fail(cause, errno);
    }
    m_fd = fd;
    m_path = path;
    return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
    UINT done = 0;
    // One read may return less than asked, so it repeats until count is reached. With 60 bytes
    // left and 100 asked, the first pass gets 60, the next gets 0 and the result is 60. A closed
    // file gives 0 without throwing.
    while (m_fd >= 0 && done < count) {
        const ssize_t got = ::read(m_fd, static_cast<char*>(buffer) + done, count - done);
        // A signal interrupted the call before any data came; this is no error, so it is tried
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            LogError(kLog, "read failed: %s: errno %d", m_path.ToUtf8().c_str(), errno);
            throw CFileException(CFileException::hardIO, errno, m_path);
        }
        if (got == 0)
            break;
        done += static_cast<UINT>(got);
    }
    return done;
}

std::uint64_t CFile::GetLength() const {
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

std::uint64_t CFile::GetPosition() const {
    if (m_fd < 0)
        return 0;
    // Seeking by 0 from the current place returns the offset without moving it.
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

void CFile::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting the descriptor makes a second Close harmless, as when the destructor follows an
    // explicit one.
    m_fd = -1;
    m_path.Empty();
}
