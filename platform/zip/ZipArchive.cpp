/*
 * Packs files into a new zip and unpacks one into a folder, using libzip and descriptor-relative
 * POSIX calls. Packing queues the sources and leaves the writing to the closing call. Unpacking
 * first checks names, links, claimed sizes and files already present, then extracts into a staging
 * folder, then renames each file into the target. Those passes share one list of parsed paths,
 * indexed like the archive's entries. Folders on the way are opened one segment at a time, so a
 * link put there after the checks is refused and not followed.
 */
#include "platform/zip/ZipArchive.h"

#include "platform/win/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

namespace rf::zip {

namespace {

// Discarding drops pending changes without writing, so an early return from PackFiles leaves the
// file at the target path alone.
struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchiveHolder = std::unique_ptr<zip_t, ArchiveDiscard>;

// An entry has to be closed while its archive is still open; ExtractEntry keeps the holder local,
// so it ends before the caller's archive does.
struct EntryClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryHolder = std::unique_ptr<zip_file_t, EntryClose>;

// Sole owner of a descriptor, with -1 for none. It moves but does not copy, so one number is not
// closed twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        // The old descriptor is handed to the source object and closes when that one dies. For a
        // temporary on the right, that is the end of the statement.
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Closes now and reports whether the close succeeded (a late write error shows here).
    bool Close() {
        // Forgotten before the close, even a failing one: the number may be reused by another
        // thread at once, and the destructor must not close it again.
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || close(fd) == 0;
    }

private:
    int m_fd;
};

// For a failed zip_open, which leaves no archive to ask for its error. The text is copied before
// zip_error_fini releases the storage behind it.
std::string OpenError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

void SetCause(std::string* cause, const std::string& text) {
    if (cause)
        *cause = text;
}

// Keeps empty segments, so that IsSafeEntryName can refuse them: "a//b" gives "a", "" and "b". The
// result has at least one element, even for an empty name.
std::vector<std::string> Segments(const std::string& name) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// The entry's segments without the trailing empty one of a folder entry.
struct EntryPath {
    std::vector<std::string> segments;
    bool isFolder = false;
};

EntryPath PathOf(const std::string& name) {
    EntryPath path;
    path.segments = Segments(name);
    // "a/b/" splits into "a", "b" and "" and becomes the folder a/b. The size test keeps the
    // single empty segment of an empty name, so back() and size() - 1 stay valid for the callers.
    if (path.segments.size() > 1 && path.segments.back().empty()) {
        path.segments.pop_back();
        path.isFolder = true;
    }
    return path;
}

// The entry's file below the folder.
std::string PathBelow(const std::string& folder, const EntryPath& path) {
    // Joins with "/" whatever separator the entry used, so "a\b" and "a/b" give the same path.
    std::string file = folder;
    for (const std::string& segment : path.segments)
        file += "/" + segment;
    return file;
}

// Entries made on Unix keep their file mode in the upper 16 bits of the external attributes.
// 0xA1FF0000 shifts down to octal 120777, whose type bits say symbolic link, so it is refused.
bool IsLinkOrSpecial(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    if (system != ZIP_OPSYS_UNIX)
        return false;
    const mode_t type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
    // A type of 0 means the packer recorded only permissions, or nothing; such an entry counts as
    // an ordinary file.
    return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// Whether a segment already in the folder on the entry's way is a link: writing through it
// would land wherever it points.
bool PassesThroughLink(int folder, const EntryPath& path) {
    // Holds the folder reached so far, while at is only a borrowed number; the caller's descriptor
    // is never put in here, so it is not closed.
    FileDescriptor owned;
    int at = folder;
    for (size_t i = 0; i < path.segments.size(); ++i) {
        struct stat info {};
        if (fstatat(at, path.segments[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false; // nothing there yet: it will be made
        // Tested before the check for the last segment, so a link standing at the file's own name
        // is refused too.
        if (S_ISLNK(info.st_mode))
            return true;
        // Nothing lies below a plain file. One standing where a folder is needed is not a link,
        // and shows up later, when OpenParentFolder cannot open it.
        if (i + 1 == path.segments.size() || !S_ISDIR(info.st_mode))
            return false;
        FileDescriptor next(
            openat(at, path.segments[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.IsOpen())
            return false;
        owned = std::move(next);
        at = owned.Get();
    }
    return false;
}

// Opens (making when missing) the folders of the entry below the target, never following a link;
// the folder that holds the last segment, or an invalid descriptor with errno set.
FileDescriptor OpenParentFolder(int folder, const EntryPath& path, size_t folderSegments) {
    // A duplicate, so the result can be closed without closing the caller's folder. With
    // folderSegments 0 the loop does nothing and the duplicate itself is the answer.
    FileDescriptor current(fcntl(folder, F_DUPFD_CLOEXEC, 0));
    for (size_t i = 0; i < folderSegments && current.IsOpen(); ++i) {
        const char* segment = path.segments[i].c_str();
        // EEXIST is no failure, as an earlier entry or the user may have made the folder. Whether
        // the thing there really is a folder is settled by the open below.
        if (mkdirat(current.Get(), segment, 0777) != 0 && errno != EEXIST)
            return FileDescriptor();
        // openat runs while the old descriptor is still open; the assignment then swaps, and the
        // old one closes with the temporary. If the open fails, the loop ends with an invalid
        // descriptor.
        current = FileDescriptor(
            openat(current.Get(), segment, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // One call may take fewer bytes than asked, so the loop moves on by what was accepted; an
        // interrupted call is simply repeated.
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the entry's bytes into a new file leaf of parent, through buffer, taking them from
// budget: an entry that holds more than the archive said it would is a bomb.
ZipStatus ExtractEntry(zip_t* archive, zip_uint64_t index, int parent, const std::string& leaf,
                       std::vector<char>& buffer, std::uint64_t& budget, std::string* cause) {
    EntryHolder entry(zip_fopen_index(archive, index, 0));
    if (!entry) {
        SetCause(cause, zip_strerror(archive));
        return ZipStatus::kExtractFailed;
    }
    // A new file of the unpack's own folder, where a repeated name replaces the one before.
    unlinkat(parent, leaf.c_str(), 0);
    // O_EXCL makes the open fail if something still has the name, so no existing file or link is
    // written through. The umask trims 0666 to the user's usual permissions.
    FileDescriptor out(
        openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out.IsOpen()) {
        SetCause(cause, std::strerror(errno));
        return errno == ELOOP ? ZipStatus::kUnsafeEntry : ZipStatus::kExtractFailed;
    }
    for (;;) {
        const zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (n < 0) {
            // Also a checksum that does not match what was read.
            SetCause(cause, zip_file_strerror(entry.get()));
            return ZipStatus::kExtractFailed;
        }
        if (n == 0)
            break;
        // Checked before the write, so the excess never reaches the disk. The budget is shared by
        // the whole archive: with 100 bytes left, a block of 101 stops the unpack.
        if (static_cast<std::uint64_t>(n) > budget) {
            SetCause(cause, "an entry holds more than the archive says");
            return ZipStatus::kTooLarge;
        }
        budget -= static_cast<std::uint64_t>(n);
        if (!WriteAll(out.Get(), buffer.data(), static_cast<size_t>(n))) {
            SetCause(cause, std::strerror(errno));
            return ZipStatus::kExtractFailed;
        }
    }
    // The packed file's time, as unzip restores it: the media bin records it.
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_MTIME)) {
        // The access time is left alone. This comes after the last write, which would set the
        // modification time anew, and before the close, as it needs the descriptor.
        const timespec times[2] = {{0, UTIME_OMIT}, {stat.mtime, 0}};
        futimens(out.Get(), times);
    }
    // Closed by hand because the destructor would drop the error of a late write.
    if (!out.Close()) {
        SetCause(cause, std::strerror(errno));
        return ZipStatus::kExtractFailed;
    }
    return ZipStatus::kOk;
}

} // namespace

// There is no default case, so a compiler can warn when a new status lacks its text; the last
// return serves values outside the enumeration.
const char* ToText(ZipStatus status) {
    switch (status) {
    case ZipStatus::kOk:
        return "ok";
    case ZipStatus::kCannotCreate:
        return "the archive cannot be made";
    case ZipStatus::kWriteFailed:
        return "the archive cannot be written";
    case ZipStatus::kCannotOpen:
        return "no readable zip archive";
    case ZipStatus::kUnsafeEntry:
        return "an entry would be written outside the folder";
    case ZipStatus::kFolderMissing:
        return "the target folder does not exist";
    case ZipStatus::kExtractFailed:
        return "an entry cannot be unpacked";
    case ZipStatus::kTooLarge:
        return "the archive would unpack to too much";
    case ZipStatus::kNotReplaced:
        return "files of the same names were kept";
    }
    return "unknown";
}

ZipStatus PackFiles(const std::string& zipPath, const std::vector<ZipSource>& files,
                    std::string* cause) {
    int code = 0;
    // Starts from an empty archive even if the path holds one. The file on disk is not touched
    // until zip_close.
    ArchiveHolder archive(zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive) {
        SetCause(cause, OpenError(code));
        LogError("zip", "cannot make \"%s\": %s", zipPath.c_str(), OpenError(code).c_str());
        return ZipStatus::kCannotCreate;
    }
    for (const ZipSource& file : files) {
        // 0 and -1 mean the whole file. Its contents are read during zip_close, so the file must
        // stay in place until then, and a read error there comes back as kWriteFailed.
        zip_source_t* source = zip_source_file(archive.get(), file.path.c_str(), 0, -1);
        if (!source) {
            SetCause(cause, zip_strerror(archive.get()));
            LogError("zip", "cannot read \"%s\" for \"%s\": %s", file.path.c_str(), zipPath.c_str(),
                     zip_strerror(archive.get()));
            return ZipStatus::kCannotCreate;
        }
        // With the overwrite flag, a repeated entry name replaces the earlier one instead of
        // failing, so the last file listed under a name wins.
        const zip_int64_t index = zip_file_add(archive.get(), file.entryName.c_str(), source,
                                               ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the source only when the add succeeds; after a failure it is
            // still ours to free.
            zip_source_free(source);
            SetCause(cause, zip_strerror(archive.get()));
            LogError("zip", "cannot add \"%s\" to \"%s\": %s", file.entryName.c_str(),
                     zipPath.c_str(), zip_strerror(archive.get()));
            return ZipStatus::kCannotCreate;
        }
        zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index),
                                 file.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    // The library writes a temporary file beside the target and renames it over on success.
    if (zip_close(archive.get()) != 0) {
        SetCause(cause, zip_strerror(archive.get()));
        LogError("zip", "cannot write \"%s\": %s", zipPath.c_str(), zip_strerror(archive.get()));
        return ZipStatus::kWriteFailed;
    }
    // A successful zip_close has freed the archive, so the holder must let go or it would be freed
    // twice. After a failed close it still exists, and the holder discards it.
    archive.release();
    return ZipStatus::kOk;
}

bool IsSafeEntryName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    // The first character is not looked at, so "1:x" is refused as well as "C:x".
    if (name.size() >= 2 && name[1] == ':')
        return false; // a drive letter
    // Unsigned, because the bytes of UTF-8 text above 0x7F would be negative in a signed char and
    // fall below 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    const EntryPath path = PathOf(name);
    // "a/b/" passes, since PathOf has removed its trailing empty segment, while "a//b" and
    // "a\..\b" are refused.
    for (const std::string& segment : path.segments)
        if (segment.empty() || segment == "." || segment == "..")
            return false;
    return true;
}

ZipStatus UnpackArchive(const std::string& zipPath, const std::string& folder,
                        std::vector<std::string>& written, std::string* cause,
                        const ReplaceQuestion& mayReplace, const UnpackLimits& limits) {
    // O_DIRECTORY makes this fail for a plain file too, so that case is also reported as
    // kFolderMissing.
    FileDescriptor target(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target.IsOpen()) {
        SetCause(cause, std::strerror(errno));
        LogError("zip", "cannot unpack into \"%s\": %s", folder.c_str(), std::strerror(errno));
        return ZipStatus::kFolderMissing;
    }
    int code = 0;
    // The consistency check makes libzip refuse an archive whose headers contradict each other,
    // before an entry is looked at.
    ArchiveHolder archive(zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        SetCause(cause, OpenError(code));
        LogError("zip", "cannot open \"%s\": %s", zipPath.c_str(), OpenError(code).c_str());
        return ZipStatus::kCannotOpen;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<EntryPath> paths;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        const std::string name = raw ? raw : "";
        // Pushed for every entry, before the checks, so that paths[i] belongs to entry i in all
        // the later loops.
        paths.push_back(PathOf(name));
        if (!raw || !IsSafeEntryName(name) || IsLinkOrSpecial(archive.get(), index) ||
            PassesThroughLink(target.Get(), paths.back())) {
            SetCause(cause, "entry \"" + name + "\"");
            LogError("zip", "refusing \"%s\": entry \"%s\" would be written outside \"%s\"",
                     zipPath.c_str(), name.c_str(), folder.c_str());
            return ZipStatus::kUnsafeEntry;
        }
    }
    // What the entries say they hold, against the file system's room and the archive's size.
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (!paths[static_cast<size_t>(i)].isFolder &&
            zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_SIZE))
            total += stat.size;
    }
    struct statvfs room {};
    struct stat archiveInfo {};
    const std::uint64_t archiveSize = stat(zipPath.c_str(), &archiveInfo) == 0
                                          ? static_cast<std::uint64_t>(archiveInfo.st_size)
                                          : 0;
    // f_bavail counts blocks of f_frsize bytes open to ordinary users, hence the product. If the
    // file system cannot be asked, this check is passed over.
    const bool noRoom = fstatvfs(target.Get(), &room) == 0 &&
                        total > static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize;
    // With the default limits, 300,000,000 bytes are past the 256 MiB floor and give 3,000,000
    // when divided by 100: an archive of 2,000,000 bytes is refused, one of 4,000,000 passes. If
    // the archive's size could not be read, it counts as 0.
    const bool bomb = total > limits.ratioFloor && total / limits.maxRatio > archiveSize;
    if (noRoom || bomb) {
        SetCause(cause, std::to_string(total) + " bytes" +
                            (noRoom ? " do not fit in the folder's free space"
                                    : " from an archive of " + std::to_string(archiveSize)));
        LogError("zip", "refusing \"%s\": it would unpack %llu bytes into \"%s\" (%s)",
                 zipPath.c_str(), static_cast<unsigned long long>(total), folder.c_str(),
                 noRoom ? "more than is free" : "a zip bomb");
        return ZipStatus::kTooLarge;
    }

    // Files of the entries' names already in the folder are replaced only when the user says.
    std::vector<std::string> existing;
    for (const EntryPath& path : paths) {
        if (path.isFolder)
            continue;
        const std::string file = PathBelow(folder, path);
        struct stat info {};
        // A folder standing at a file's name is not offered for replacement; the rename onto it
        // fails later.
        if (lstat(file.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            existing.push_back(file);
    }
    // An empty mayReplace is tested before it is called, as calling it would throw, and counts as
    // a no.
    if (!existing.empty() && !(mayReplace && mayReplace(existing))) {
        SetCause(cause, existing.front());
        LogInfo("zip", "\"%s\" not unpacked into \"%s\": %zu files of the same names kept",
                zipPath.c_str(), folder.c_str(), existing.size());
        return ZipStatus::kNotReplaced;
    }

    // Everything is unpacked into a hidden folder of our own first, on the same file system so
    // that moving into place is a rename; whatever fails, the target stays as it was.
    std::string staging = folder + "/.unpack-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so staging holds the real path when
    // remover copies it below.
    if (!mkdtemp(staging.data())) {
        SetCause(cause, std::strerror(errno));
        LogError("zip", "cannot unpack into \"%s\": %s", folder.c_str(), std::strerror(errno));
        return ZipStatus::kExtractFailed;
    }
    // Runs on every return from here on and takes partly written files with it. The error_code
    // form reports a failed removal without throwing out of a destructor.
    struct StagingRemover {
        std::string path;
        ~StagingRemover() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } remover{staging};
    FileDescriptor stage(open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    ZipStatus status = stage.IsOpen() ? ZipStatus::kOk : ZipStatus::kExtractFailed;
    std::vector<char> buffer(1 << 20);
    // Starts at the sum of the claimed sizes and is drawn down by ExtractEntry across entries, so
    // the bytes written to staging cannot exceed what was checked against free space.
    std::uint64_t budget = total;
    for (zip_int64_t i = 0; i < count && status == ZipStatus::kOk; ++i) {
        const EntryPath& path = paths[static_cast<size_t>(i)];
        // For the folder "a/b/" both segments are made; for the file "a/b.txt" only "a" is, and
        // "b.txt" stays as the leaf.
        const size_t folders = path.isFolder ? path.segments.size() : path.segments.size() - 1;
        FileDescriptor parent = OpenParentFolder(stage.Get(), path, folders);
        if (!parent.IsOpen()) {
            SetCause(cause, std::strerror(errno));
            status = ZipStatus::kExtractFailed;
            break;
        }
        if (!path.isFolder)
            status = ExtractEntry(archive.get(), static_cast<zip_uint64_t>(i), parent.Get(),
                                  path.segments.back(), buffer, budget, cause);
    }
    // Into place, entry by entry; a later entry of the same name wins, as it did when written.
    std::vector<std::string> made;
    // Skipped when extraction failed, so files begin to appear in the target only after every
    // entry was read back in full.
    for (zip_int64_t i = 0; i < count && status == ZipStatus::kOk; ++i) {
        const EntryPath& path = paths[static_cast<size_t>(i)];
        const size_t folders = path.isFolder ? path.segments.size() : path.segments.size() - 1;
        FileDescriptor parent = OpenParentFolder(target.Get(), path, folders);
        if (!parent.IsOpen()) {
            SetCause(cause, std::strerror(errno));
            // These errors mean that a link or a plain file stands where a folder is needed;
            // O_NOFOLLOW and O_DIRECTORY in OpenParentFolder bring them out.
            status = errno == ELOOP || errno == ENOTDIR ? ZipStatus::kUnsafeEntry
                                                        : ZipStatus::kExtractFailed;
            break;
        }
        if (path.isFolder)
            continue;
        FileDescriptor from = OpenParentFolder(stage.Get(), path, folders);
        if (!from.IsOpen())
            continue; // moved already under this name by an earlier entry
        const char* leaf = path.segments.back().c_str();
        if (renameat(from.Get(), leaf, parent.Get(), leaf) != 0) {
            // For a name that occurs twice, the first turn has moved the file, which already holds
            // the last entry's bytes. The second finds nothing, and the path is listed once in
            // made.
            if (errno == ENOENT)
                continue;
            SetCause(cause, std::strerror(errno));
            status = ZipStatus::kExtractFailed;
            break;
        }
        made.push_back(PathBelow(folder, path));
    }
    if (status != ZipStatus::kOk) {
        LogError("zip", "unpacking \"%s\" into \"%s\" failed: %s (%s)", zipPath.c_str(),
                 folder.c_str(), ToText(status), cause ? cause->c_str() : "");
        // Only a move into place can fail after files arrived: take back the new ones.
        for (const std::string& file : made)
            if (std::find(existing.begin(), existing.end(), file) == existing.end())
                unlink(file.c_str());
        return status;
    }
    // Appended, so paths the caller had collected before stay; on failure written is left
    // untouched.
    written.insert(written.end(), made.begin(), made.end());
    return ZipStatus::kOk;
}

} // namespace rf::zip
