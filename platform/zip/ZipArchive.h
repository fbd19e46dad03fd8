// Zip packages, in process: packing named files into a new archive and unpacking an archive into
// a folder without ever writing outside it. Any thread; each call works on its own archive.
#pragma once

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

// Unpacks every entry into the existing folder, after checking all of them: one unsafe entry
// (name, link, or a path through a link already in the folder) refuses the whole archive before
// anything is written. Files already there are replaced; each file gets the modification time
// stored with its entry. written gets the files made, in archive
// order; on failure the files this call made are removed again.
ZipStatus UnpackArchive(const std::string& zipPath, const std::string& folder,
                        std::vector<std::string>& written, std::string* cause = nullptr);

} // namespace rf::zip
