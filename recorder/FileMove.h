// Moving a finished recording to its target: a rename within one file system, else a copy in
// chunks beside the target that replaces it only once complete, then the source deleted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace recorder {

enum class MoveOutcome { Moved, Failed, Cancelled };

// Called after each chunk of a copy with the bytes copied so far and the total; false cancels.
using MoveProgressFunction = std::function<bool(std::uint64_t transferred, std::uint64_t total)>;

// Never deletes or truncates an existing target unless the move succeeded; a failed or
// cancelled copy leaves only what was there before.
MoveOutcome MoveFileWithProgressW(const std::filesystem::path& from,
                                  const std::filesystem::path& to,
                                  const MoveProgressFunction& progress);

// A new, empty file beside `target` that nobody else can have made (created exclusively,
// mode 0600), named after it with `suffix` at the end; empty on failure, with a log line.
std::filesystem::path MakeFileBeside(const std::filesystem::path& target, const char* suffix);

} // namespace recorder
