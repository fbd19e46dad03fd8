// The picture decoder of the last file a single picture was asked of, kept for the next picture
// of the same file: opening and probing a file costs about as much as decoding its key frame.
#pragma once

#include "engine/VideoDecoder.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace QorVE::impl {

// Any thread: a decoder taken is the taker's alone until it is given back.
class KeptPictureDecoder {
public:
    // What identifies a file's content for reuse: the same inode, size and modification time.
    struct FileStamp {
        ino_t inode = 0;
        off_t size = -1;
        long long modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    struct Loan {
        std::unique_ptr<VideoDecoder> decoder; // null when none could be had
        std::string path;
        int timeRate = 0;
        FileStamp stamp; // of the file as the decoder opened it
    };
    // The decoder kept for that file at that time rate while the file is as it was; otherwise
    // (or for a file that cannot be looked at) a new one from open(), which may give null.
    Loan Take(const std::string& path, int timeRate,
              const std::function<std::unique_ptr<VideoDecoder>()>& open);
    // Keeps the loan's decoder in place of the one kept before.
    void Give(Loan loan);

private:
    static bool StampOf(const std::string& path, FileStamp* stamp);

    std::mutex lock_;
    Loan kept_;
};

} // namespace QorVE::impl
