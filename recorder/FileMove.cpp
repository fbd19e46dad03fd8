/*
 * Moves a regular file, trying a plain rename first and falling back to a copy only when source
 * and target are on different file systems. The copy is written to a hidden temporary file beside
 * the target, flushed, closed and then renamed over it, so the target name never shows a
 * half-written file. The source is deleted last. Failure or cancellation before the final rename
 * removes the temporary file and leaves the source in place.
 */
#include "recorder/FileMove.h"

#include "platform/win/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace recorder {

namespace {

constexpr const char* kLog = "recorder";
// 1048576 bytes, which is also the largest step between two progress calls and so between two
// chances to cancel.
constexpr std::size_t kChunk = 1 << 20;

// Closes the descriptor it holds.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() {
        if (m_fd >= 0)
            close(m_fd);
    }
    // A second owner of the same number would close it twice, perhaps hitting a descriptor opened
    // in between.
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }
    // Closes now; false when the close reports a write error.
    bool Close() {
        const int fd = m_fd;
        // Cleared before closing, so the destructor does not close the number again even when this
        // close fails.
        m_fd = -1;
        return fd < 0 || close(fd) == 0;
    }

private:
    int m_fd;
};

// A single write may take only part of the data. If 1000000 of 1048576 bytes are taken, the loop
// goes on with the remaining 48576; an interrupted call is repeated unchanged.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

MoveOutcome CopyThenReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                            const MoveProgressFunction& progress) {
    CFileDescriptor source(open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // Queried on the open descriptor, so the type and size belong to the file actually being read.
    struct stat info {};
    if (source.Get() < 0 || fstat(source.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        LogError(kLog, "cannot read %s for the move: %s", from.c_str(), std::strerror(errno));
        return MoveOutcome::Failed;
    }
    const std::filesystem::path partial = MakeFileBeside(to, ".part");
    if (partial.empty())
        return MoveOutcome::Failed;
    CFileDescriptor target(open(partial.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    const auto total = static_cast<std::uint64_t>(info.st_size);
    std::uint64_t copied = 0;
    std::vector<char> buffer(kChunk);
    MoveOutcome outcome = target.Get() >= 0 ? MoveOutcome::Moved : MoveOutcome::Failed;
    while (outcome == MoveOutcome::Moved) {
        const ssize_t got = read(source.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 ||
            (got > 0 && !WriteAll(target.Get(), buffer.data(), static_cast<std::size_t>(got)))) {
            LogError(kLog, "the copy to %s failed: %s", partial.c_str(), std::strerror(errno));
            outcome = MoveOutcome::Failed;
            break;
        }
        // End of file. An empty source arrives here at once, without a progress call, and still
        // counts as moved.
        if (got == 0)
            break;
        copied += static_cast<std::uint64_t>(got);
        // Cancelling on the last chunk still works, because the rename into place comes only after
        // the loop.
        if (progress && !progress(copied, total))
            outcome = MoveOutcome::Cancelled;
    }
    // The order matters: data reaches the disk, close reports late write errors, and only then
    // does the rename replace the target.
    if (outcome == MoveOutcome::Moved &&
        (fsync(target.Get()) != 0 || !target.Close() || rename(partial.c_str(), to.c_str()) != 0)) {
        LogError(kLog, "cannot put the copy in place at %s: %s", to.c_str(), std::strerror(errno));
        outcome = MoveOutcome::Failed;
    }
    if (outcome != MoveOutcome::Moved) {
        unlink(partial.c_str());
        return outcome;
    }
    // The target is already complete here, so a source that cannot be deleted is logged and the
    // move still succeeds.
    if (unlink(from.c_str()) != 0)
        LogWarning(kLog, "the copied %s stays behind: %s", from.c_str(), std::strerror(errno));
    return MoveOutcome::Moved;
}

} // namespace

std::filesystem::path MakeFileBeside(const std::filesystem::path& target, const char* suffix) {
    // For "/v/clip.mp4" and ".part" the pattern is "/v/.clip.mp4-XXXXXX.part". mkstemps needs the
    // suffix length, here 5, to find the X characters, and replaces them in place. The same folder
    // keeps a later rename within one file system.
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + "-XXXXXX")).string() + suffix;
    const int fd = mkstemps(pattern.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0) {
        LogError(kLog, "cannot make a file beside %s: %s", target.c_str(), std::strerror(errno));
        return {};
    }
    close(fd);
    return pattern;
}

MoveOutcome MoveFileWithProgressW(const std::filesystem::path& from,
                                  const std::filesystem::path& to,
                                  const MoveProgressFunction& progress) {
    struct stat info {};
    if (lstat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        LogError(kLog, "nothing to move at %s", from.c_str());
        return MoveOutcome::Failed;
    }
    if (rename(from.c_str(), to.c_str()) == 0)
        return MoveOutcome::Moved;
    // Only the cross-device error is worth a copy; others, such as missing permission, end the
    // move.
    if (errno != EXDEV) {
        LogError(kLog, "cannot move %s to %s: %s", from.c_str(), to.c_str(), std::strerror(errno));
        return MoveOutcome::Failed;
    }
    return CopyThenReplace(from, to, progress);
}

} // namespace recorder
