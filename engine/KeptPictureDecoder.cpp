#include "engine/KeptPictureDecoder.h"

#include <sys/stat.h>
#include <utility>

namespace QorVE::impl {

bool KeptPictureDecoder::StampOf(const std::string& path, FileStamp* stamp) {
    struct stat facts {};
    if (stat(path.c_str(), &facts) != 0)
        return false;
    stamp->inode = facts.st_ino;
    stamp->size = facts.st_size;
    stamp->modifiedNs =
        static_cast<long long>(facts.st_mtim.tv_sec) * 1000000000LL + facts.st_mtim.tv_nsec;
    return true;
}

KeptPictureDecoder::Loan
KeptPictureDecoder::Take(const std::string& path, int timeRate,
                         const std::function<std::unique_ptr<VideoDecoder>()>& open) {
    Loan loan{nullptr, path, timeRate, {}};
    // Stamped before opening: a file changed while it opens is not taken for the new content.
    const bool stamped = StampOf(path, &loan.stamp);
    Loan stale;
    {
        std::lock_guard hold(lock_);
        if (stamped && kept_.decoder && kept_.path == path && kept_.timeRate == timeRate &&
            kept_.stamp == loan.stamp)
            return std::exchange(kept_, Loan{});
        // Another file's decoder stays for its next picture; one of this file as it was no
        // longer holds.
        if (kept_.path == path)
            stale = std::exchange(kept_, Loan{});
    }
    // Unstamped, the loan keeps the default stamp, which Give refuses to keep.
    loan.decoder = open();
    return loan;
}

void KeptPictureDecoder::Give(Loan loan) {
    if (!loan.decoder || loan.stamp.size < 0)
        return;
    Loan before;
    std::lock_guard hold(lock_);
    before = std::exchange(kept_, std::move(loan));
}

} // namespace QorVE::impl
