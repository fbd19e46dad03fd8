// Replacing a file's whole contents so that a crash, a kill or a failed write at any moment
// leaves either the old file or the new one, complete: the bytes go to a fresh file in the same
// folder, reach the disk, and only then take the old name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A replacement removes first what a killed one left beside the same target: its temporary
// files (hidden, named after the target, never a project's own extension) whose process no
// longer runs and that were last written before this process started. Those of saves under way
// stay.
//
// False with the cause in `error` (the target then is as it was): the folder cannot take a new
// file, a write or the sync failed, or the target is a read-only file (its owner may not write
// it). A new file gets the mode 0666 less the umask; a replaced one keeps its mode. A link is
// followed: the file it names is replaced.
bool ReplaceFileContents(std::wstring_view path, std::string_view bytes, std::string& error);
// The same with the contents of the file at source, read as it is copied (a large file never
// wholly in memory); the source stays. Also false when the source cannot be read.
bool ReplaceFileWithCopy(std::wstring_view path, std::wstring_view source, std::string& error);

// The removal alone; the number of files removed.
int RemoveLeftoverTemporaries(const std::filesystem::path& target);
