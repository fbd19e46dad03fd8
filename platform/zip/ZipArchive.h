// Zip packages, in process: packing named files into a new archive and unpacking an archive into
// a folder without ever writing outside it. Any thread; each call works on its own archive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rf::zip {

enum class ZipStatus {
    kOk,
    kCannotCreate,  // the archive could not be made or a source could not be added
    kWriteFailed,   // writing the archive failed (the previous file at its path stays)
    kCannotOpen,    // no readable zip archive at the path
    kUnsafeEntry,   // an entry is absolute, climbs out with "..", or is a link
    kFolderMissing, // the target folder does not exist or is not a folder
    kExtractFailed, // an entry could not be read back or written
    kTooLarge,      // the entries would fill the folder's file system, or unpack to far more
                    // than the archive's size (a zip bomb)
    kNotReplaced,   // files of the entries' names are in the folder and were kept
};
const char* ToText(ZipStatus status);

struct ZipSource {
    std::string path;      // the file to pack
    std::string entryName; // its name in the archive
    bool compress = true;  // false stores it as it is (media that is compressed already)
};

// Writes a new archive at zipPath holding the files in order. The archive is written beside the
// target and moved over it only when complete, so a failure leaves what was there. cause gets
// the library's own reason on failure.
ZipStatus PackFiles(const std::string& zipPath, const std::vector<ZipSource>& files,
                    std::string* cause = nullptr);

// Whether an entry name may be unpacked: not empty, relative ("/x", "C:x" and "\\x" are not), no
// "." or ".." segment, no NUL or other control character. "\" counts as a separator.
bool IsSafeEntryName(const std::string& name);

// Asked with the files of the archive that are in the folder already (their paths), before
// anything is written there; false keeps them and unpacks nothing.
using ReplaceQuestion = std::function<bool(const std::vector<std::string>& existing)>;

// What an archive may unpack to: never more than the folder's file system has free, and never
// more than maxRatio times the archive's own size once it passes ratioFloor bytes.
struct UnpackLimits {
    std::uint64_t maxRatio = 100;
    std::uint64_t ratioFloor = std::uint64_t{256} << 20;
};

// Unpacks every entry into the existing folder, after checking all of them: one unsafe entry
// (name, link, or a path through a link already in the folder) refuses the whole archive before
// anything is written. The entries are unpacked into a hidden folder of their own inside the
// target and moved into place only when every one of them succeeded, so a failure leaves the
// folder as it was. Files already there are replaced only when mayReplace says so (without it,
// never). Each file gets the modification time stored with its entry. written gets the files
// made, in archive order.
ZipStatus UnpackArchive(const std::string& zipPath, const std::string& folder,
                        std::vector<std::string>& written, std::string* cause = nullptr,
                        const ReplaceQuestion& mayReplace = {}, const UnpackLimits& limits = {});

} // namespace rf::zip
