// Probed inputs handed on to the next opener of the same file. Opening a media file probes it
// (the demuxer reads and decodes its first packets to learn the streams), which for a 1080p
// H.264 file takes longer than a tenth of a second; importing a clip and producing it open
// each file half a dozen times, one after another, before the first frame is decoded. A
// caller that only read an input's stream facts keeps it here, and the next open of the same
// file takes it in the state a fresh open and probe would leave.
//
// A kept input is handed out only while the file is the one it was opened on (device, inode,
// size and modification time as they were), at most kMaxAge after it was kept, and at most
// kMaxKept are held, the oldest closed first. Any thread.
#pragma once

#include "engine/FfmpegHolders.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace QorVE::impl {

class KeptInputs {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMaxKept = 4;
    static constexpr Clock::duration kMaxAge = std::chrono::seconds(10);

    // The identity of the file at path now; false when it cannot be read.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modifiedNs = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    static bool IdentityOf(const std::string& path, FileIdentity* identity);

    // Keeps an input that OpenMediaInput gave for path and nothing has read packets from or
    // moved since (its stream facts only were looked at).
    void Keep(const std::string& path, FormatInputPtr input, Clock::time_point now = Clock::now());
    // The input kept for path when the file is still the one it was opened on; null otherwise.
    FormatInputPtr Take(const std::string& path, Clock::time_point now = Clock::now());
    std::size_t Count();

private:
    struct Kept {
        std::string path;
        FileIdentity identity;
        Clock::time_point when;
        FormatInputPtr input;
    };
    // Closes the inputs kept longer than kMaxAge; under the lock, the closing outside it.
    void DropExpired(Clock::time_point now, std::deque<Kept>& closing);

    std::mutex mutex_;
    std::deque<Kept> kept_; // the oldest first
};

// The process's kept inputs, used by OpenMediaInput and KeepMediaInput.
KeptInputs& ProcessKeptInputs();

} // namespace QorVE::impl
