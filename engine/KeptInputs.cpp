/*
 * Keeps opened inputs for a while so that a later request for the same path can have one back
 * without opening the file again. An input is handed out only if the file's device, inode, size
 * and modification time still match those noted when it was kept. Entries leave when they are too
 * old, too many, taken or outdated. Those being discarded move to a local queue declared before
 * the lock, and so are closed after it is released.
 */
#include "engine/KeptInputs.h"

#include <iterator>
#include <sys/stat.h>

namespace QorVE::impl {

bool KeptInputs::IdentityOf(const std::string& path, FileIdentity* identity) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    identity->device = st.st_dev;
    identity->inode = st.st_ino;
    identity->size = st.st_size;
    identity->modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL +
                           static_cast<long long>(st.st_mtim.tv_nsec);
    return true;
}

void KeptInputs::DropExpired(Clock::time_point now, std::deque<Kept>& closing) {
    // Keep appends at the back, so the oldest entry is in front and the walk can stop at the first
    // one young enough.
    while (!kept_.empty() && now - kept_.front().when > kMaxAge) {
        closing.push_back(std::move(kept_.front()));
        kept_.pop_front();
    }
}

void KeptInputs::Keep(const std::string& path, FormatInputPtr input, Clock::time_point now) {
    FileIdentity identity;
    if (!input || !IdentityOf(path, &identity))
        return;
    std::deque<Kept> closing; // closed after the lock is given back
    std::lock_guard lock(mutex_);
    DropExpired(now, closing);
    kept_.push_back({path, identity, now, std::move(input)});
    while (kept_.size() > kMaxKept) {
        closing.push_back(std::move(kept_.front()));
        kept_.pop_front();
    }
}

FormatInputPtr KeptInputs::Take(const std::string& path, Clock::time_point now) {
    FileIdentity identity;
    const bool readable = IdentityOf(path, &identity);
    std::deque<Kept> closing;
    std::lock_guard lock(mutex_);
    DropExpired(now, closing);
    // The most recently kept first; one kept on a file since changed is closed.
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        if (it->path != path)
            continue;
        Kept found = std::move(*it);
        // A reverse iterator's base lies one element further on, hence the next. Erasing
        // invalidates it, so both paths below leave the loop.
        kept_.erase(std::next(it).base());
        if (readable && found.identity == identity)
            return std::move(found.input);
        closing.push_back(std::move(found));
        break;
    }
    return nullptr;
}

// Expired inputs still count until the next Keep or Take drops them.
std::size_t KeptInputs::Count() {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

KeptInputs& ProcessKeptInputs() {
    // Never destroyed: kept inputs may be asked for by threads that outlive static objects.
    static KeptInputs* inputs = new KeptInputs;
    return *inputs;
}

} // namespace QorVE::impl
