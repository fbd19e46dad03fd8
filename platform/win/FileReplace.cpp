/*
 * Replaces a file by filling a fresh one beside it and renaming that over the target, so a reader
 * opens either the old contents or the complete new ones. Both public replace functions pass a
 * writer to ReplaceFileWith, which clears leftovers, creates, fills and syncs the temporary,
 * renames it and then syncs the folder. A failure before the rename leaves the target as it was.
 * CreateBeside and IsTemporaryOf share one name format, which must change in both together.
 */
#include "platform/win/FileReplace.h"

#include "platform/win/NativePath.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads errno, so call it right after the failure, before any cleanup that could change it.
std::string Cause(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// write may take only part of the bytes; the rest is offered again until none is left. A result of
// 0 becomes EIO so that the caller has an errno to report.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A fresh name beside the target, created exclusively with 0666 (the umask applies).
int CreateBeside(const std::filesystem::path& folder, const std::string& name,
                 std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        // The process id separates running programs, the counter separates calls within this one,
        // and the random part helps against leftovers with the same id and count. IsTemporaryOf
        // expects exactly 8 hex digits.
        std::snprintf(suffix, sizeof suffix, ".%d.%u.%08x", static_cast<int>(::getpid()),
                      counter.fetch_add(1), random());
        temporary = (folder / ("." + name + suffix)).string();
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The process started no later than the library was loaded: a temporary file last written
// before then belongs to a save that was killed, not to one under way.
const std::filesystem::file_time_type kProcessStart = std::filesystem::file_time_type::clock::now();

bool IsDecimal(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The names CreateBeside makes for the target: "." name "." pid "." counter "." 8 hex digits.
// The names CreateBeside makes for the target: "." name "." pid "." counter "." 8 hex digits;
// pid gets the process that made it.
bool IsTemporaryOf(std::string_view candidate, const std::string& name, long& pid) {
    const std::string prefix = "." + name + ".";
    if (candidate.size() <= prefix.size() || candidate.substr(0, prefix.size()) != prefix)
        return false;
    // For "a.ini", the candidate ".a.ini.4711.0.0badf00d" leaves "4711.0.0badf00d" here, with dots
    // at 4 and 6 and pid 4711. Taking off the whole prefix first keeps dots in the file's own name
    // out of the split.
    std::string_view rest = candidate.substr(prefix.size());
    const std::size_t first = rest.find('.');
    const std::size_t second = first == std::string_view::npos ? first : rest.find('.', first + 1);
    if (second == std::string_view::npos)
        return false;
    const std::string_view digits = rest.substr(0, first);
    const std::string_view hex = rest.substr(second + 1);
    // At most 9 digits keep the number within long and pid_t, so stol can't throw.
    if (!IsDecimal(digits) || digits.size() > 9 ||
        !IsDecimal(rest.substr(first + 1, second - first - 1)) || hex.size() != 8 ||
        hex.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return false;
    pid = std::stol(std::string(digits));
    return true;
}

// A process of that id runs (or may: one we cannot ask about counts as running).
bool IsRunning(long pid) {
    // Signal 0 sends nothing and only tests for the process. ESRCH alone proves it gone; EPERM,
    // for one, means it exists.
    return pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

// Deletes a regular file only when its name fits, its process is gone and it was last written
// before this process started. An entry that fails is passed over: the increment resets ec, so the
// loop goes on.
int RemoveLeftoverTemporaries(const std::filesystem::path& target) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string name = target.filename().string();
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        long pid = 0;
        if (!IsTemporaryOf(path.filename().string(), name, pid) || IsRunning(pid) ||
            !it->is_regular_file(ec))
            continue;
        const auto written = std::filesystem::last_write_time(path, ec);
        if (ec || written >= kProcessStart)
            continue;
        if (std::filesystem::remove(path, ec))
            ++removed;
    }
    return removed;
}

namespace {

// Makes the rename itself durable.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

namespace {

// The replacement itself; write fills the fresh file and leaves errno set when it fails.
bool ReplaceFileWith(std::wstring_view path, const std::function<bool(int fd)>& write,
                     std::string& error) {
    std::filesystem::path target = NativePath(path);
    std::error_code ec;
    // Renaming onto a link would replace the link itself, so the file behind it becomes the
    // target.
    if (std::filesystem::is_symlink(target, ec)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    bool keepMode = false;
    mode_t mode = 0;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            error = "the target is not a regular file";
            return false;
        }
        // Windows refuses to write a read-only file; renaming over it would not.
        if (!(existing.st_mode & S_IWUSR)) {
            error = "the target is read-only";
            return false;
        }
        keepMode = true;
        mode = existing.st_mode & 07777;
    }
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    RemoveLeftoverTemporaries(target);
    std::string temporary;
    const int fd = CreateBeside(folder, target.filename().string(), temporary);
    if (fd < 0) {
        error = Cause("cannot create a file in the folder");
        return false;
    }
    const auto fail = [&](const char* what) {
        error = Cause(what);
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    };
    // The umask has cut the mode at creation: with an old file of 0640 and umask 022 the fresh one
    // has 0644, and this sets it to 0640.
    if (keepMode && ::fchmod(fd, mode) != 0)
        return fail("cannot set the file's mode");
    if (!write(fd))
        return fail("cannot write the file");
    // Synced before the rename, so that the target's name does not reach the disk ahead of its
    // contents.
    if (::fsync(fd) != 0)
        return fail("cannot sync the file");
    // fail is not used here because it would close the descriptor a second time.
    if (::close(fd) != 0) {
        error = Cause("cannot close the file");
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        error = Cause("cannot put the file in place");
        ::unlink(temporary.c_str());
        return false;
    }
    // The new file is already in place, so a folder that can't be synced does not turn success
    // into failure.
    SyncFolder(folder);
    return true;
}

} // namespace

bool ReplaceFileContents(std::wstring_view path, std::string_view bytes, std::string& error) {
    return ReplaceFileWith(
        path, [bytes](int fd) { return WriteAll(fd, bytes); }, error);
}

bool ReplaceFileWithCopy(std::wstring_view path, std::wstring_view source, std::string& error) {
    // Opened before the target is touched, so a missing source changes nothing. The descriptor
    // keeps the old contents readable even when source and target are the same file.
    const int in = ::open(NativePath(source).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = Cause("cannot open the file to copy");
        return false;
    }
    const auto copy = [in](int fd) {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            if (!WriteAll(fd, std::string_view(buffer.data(), static_cast<std::size_t>(n))))
                return false;
        }
    };
    const bool done = ReplaceFileWith(path, copy, error);
    ::close(in);
    return done;
}
