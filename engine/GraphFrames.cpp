/*
 * Decodes the pictures of numbered timeline frames on a background thread and hands them to a
 * consumer. Run decodes the frame that next_ names with the lock released, then queues the set;
 * Take drops sets older than the frame asked for and waits on the same condition variable. The
 * queue, its byte total and next_ are shared under mutex_, while generation_ and quit_ are atomic
 * so that decoding code can read them without it. A restart raises generation_, which makes a set
 * still being decoded stop early or be thrown away.
 */
#include "engine/GraphFrames.h"

#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <unordered_set>

namespace QorVE::impl {

// Example: a produce of 3 layers on 16 cores gives 1 + 13 / 3 = 5 threads a cell; the remainder of
// the division is not handed out. The early return also keeps a zero layer count away from the
// division.
int CellDecoderThreads(GraphKind kind, size_t layers, int cores) {
    if (kind == GraphKind::Preview || layers == 0 || cores <= static_cast<int>(layers))
        return 1;
    const int count = static_cast<int>(layers);
    return 1 + (cores - count) / count;
}

GraphFrames::GraphFrames(const std::vector<LayerSpec>& layers, PictureSize box, double frameRate,
                         double origin, size_t ahead, GraphKind kind, size_t aheadBytes,
                         HidesBelowTest hidesBelow)
    : frameRate_(frameRate > 0 ? frameRate : 30), origin_(origin), layers_(layers),
      ahead_(ahead < 1 ? 1 : ahead), aheadBytes_(aheadBytes), hidesBelow_(std::move(hidesBelow)),
      readers_(box, {CellDecoderThreads(kind, layers.size(), rfpar::UsableCores()),
                     kind == GraphKind::Produce}) {
    // Started in the body, once the other members are built, because Run uses them at once.
    thread_ = std::thread([this] { Run(); });
}

GraphFrames::~GraphFrames() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that Run cannot test quit_, miss the change and then wait for a
        // notification already sent.
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void GraphFrames::Restart(int64_t first) {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        queuedBytes_ = 0;
        next_ = first;
        // Tells a decode running without the lock that its frame is no longer wanted.
        ++generation_;
    }
    changed_.notify_all();
}

std::vector<LayerPictures> GraphFrames::Take(int64_t n, size_t* hiddenBelow) {
    std::unique_lock lock(mutex_);
    for (;;) {
        bool dropped = false;
        while (!queue_.empty() && queue_.front().n < n) {
            queuedBytes_ -= queue_.front().bytes;
            queue_.pop_front();
            dropped = true;
        }
        if (!queue_.empty() && queue_.front().n == n)
            break;
        // The decoding thread may be waiting for the room just made.
        if (dropped)
            changed_.notify_all();
        // An empty queue with next_ at n means the frame is still to come, so only a larger next_
        // calls for a restart. With frames 8 and 9 queued, Take(5) clears both and decoding goes
        // on from 5, while Take(12) drops them and waits as 10 and 11 pass through.
        if ((queue_.empty() && next_ > n) || (!queue_.empty() && queue_.front().n > n)) {
            // Asked for a frame behind the decoding: start again from it.
            queue_.clear();
            queuedBytes_ = 0;
            next_ = n;
            ++generation_;
            changed_.notify_all();
        }
        changed_.wait(lock);
    }
    std::vector<LayerPictures> out = std::move(queue_.front().pictures);
    if (hiddenBelow)
        *hiddenBelow = queue_.front().hiddenBelow;
    queuedBytes_ -= queue_.front().bytes;
    queue_.pop_front();
    changed_.notify_all();
    return out;
}

bool GraphFrames::Stale(unsigned generation) const {
    // Relaxed reads are enough, since a late answer only costs some extra decoding: the decision
    // that counts is Run's comparison under mutex_.
    return quit_.load(std::memory_order_relaxed) ||
           generation_.load(std::memory_order_relaxed) != generation;
}

bool GraphFrames::RoomAhead() const {
    // An empty queue takes a set of whatever size, or a frame larger than aheadBytes_ would never
    // be decoded and Take would wait for ever. A set's size is known only after decoding, so the
    // byte limit holds back the next set, not the one that crosses it.
    return queue_.empty() || (queue_.size() < ahead_ && queuedBytes_ < aheadBytes_);
}

size_t GraphFrames::PossibleHider(const std::vector<LayerRequest>& wanted, size_t top,
                                  double t) const {
    if (!hidesBelow_)
        return top;
    // The bottom layer hides nothing; a layer with a mask may let anything through.
    for (size_t i = top; i-- > 1;)
        if (wanted[i].image.cell && !wanted[i].mask.cell && hidesBelow_(i, t, nullptr))
            return i;
    return top;
}

bool GraphFrames::DecodePlanned(size_t first, unsigned generation,
                                std::vector<ComPtr<PictureSample>>& pictures) {
    pictures.resize(readers_.PlannedCount());
    // Entries before first were filled by earlier steps of the same frame. Clamping first keeps
    // the unsigned subtraction from wrapping.
    const int count = static_cast<int>(pictures.size() - std::min(first, pictures.size()));
    const auto decodeOne = [&](int k) {
        const size_t i = first + static_cast<size_t>(k);
        if (!Stale(generation))
            pictures[i] = readers_.Decode(i);
    };
    // One picture decodes on this thread, outside any part, so that its own row loops may
    // still share out.
    if (count == 1)
        decodeOne(0);
    else if (count > 1)
        rfpar::ForEachPart(count, decodeOne);
    return !Stale(generation);
}

bool GraphFrames::Decode(int64_t n, unsigned generation, FrameSet& out) {
    const double t = TimeOf(n);
    const size_t count = layers_.size();
    std::vector<LayerRequest> wanted;
    wanted.reserve(count);
    for (const LayerSpec& layer : layers_)
        wanted.push_back(LayerRequestAt(layer, t));
    // Two slots a layer (image, mask): the index of its decode, -1 for none.
    std::vector<int> slots(2 * count, -1);
    std::vector<ComPtr<PictureSample>> pictures;
    size_t hiddenBelow = 0;
    readers_.BeginFrame();
    // From the top down: the layers above the highest that may hide those below it, with that
    // one, in one step; the rest only when its picture turns out not to hide them.
    for (size_t top = count; top > 0;) {
        const size_t hider = PossibleHider(wanted, top, t);
        // With 5 layers and a possible hider at 3, layers 3 and 4 go first; if picture 3 does not
        // hide the rest, top becomes 3 and the search goes on below it. With no candidate, all
        // remaining layers go in one step.
        const size_t from = hider < top ? hider : 0;
        std::vector<CellRequest> requests;
        requests.reserve(2 * (top - from));
        for (size_t i = from; i < top; ++i) {
            requests.push_back(wanted[i].image);
            requests.push_back(wanted[i].mask);
        }
        // Read before PlanMore extends the plan, so that only this step's new entries are decoded.
        const size_t first = readers_.PlannedCount();
        const std::vector<int> planned = readers_.PlanMore(requests);
        std::copy(planned.begin(), planned.end(), slots.begin() + std::ptrdiff_t(2 * from));
        if (!DecodePlanned(first, generation, pictures))
            return false;
        if (hider == top)
            break;
        const int slot = slots[2 * hider];
        // A layer without a decoded picture hides nothing, so the search goes on below it.
        if (slot >= 0 && pictures[size_t(slot)] &&
            hidesBelow_(hider, t, pictures[size_t(slot)].Get())) {
            hiddenBelow = hider;
            break;
        }
        top = hider;
    }
    readers_.LetGoUnused();
    out.n = n;
    out.pictures.assign(count, {});
    out.bytes = 0;
    out.hiddenBelow = hiddenBelow;
    // Slots may share one decode, so its bytes count once: an 8 MB picture shown by three layers
    // adds 8 MB, not 24.
    std::unordered_set<const PictureSample*> counted;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] < 0 || !pictures[size_t(slots[i])])
            continue;
        const ComPtr<PictureSample>& picture = pictures[size_t(slots[i])];
        if (counted.insert(picture.Get()).second)
            out.bytes += static_cast<size_t>(picture->ByteLength());
        ComPtr<QorVEMediaSample> shown(picture.Get());
        LayerPictures& layer = out.pictures[i / 2];
        (i % 2 == 0 ? layer.image : layer.mask) = std::move(shown);
    }
    return true;
}

void GraphFrames::Run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!RoomAhead()) {
            changed_.wait(lock);
            continue;
        }
        const int64_t n = next_;
        const unsigned generation = generation_;
        lock.unlock();
        FrameSet set;
        const bool whole = Decode(n, generation, set);
        lock.lock();
        // After a Restart during the decode, next_ already names the new frame and must not be
        // overwritten with n + 1.
        if (!whole || generation != generation_)
            continue;
        queuedBytes_ += set.bytes;
        queue_.push_back(std::move(set));
        next_ = n + 1;
        changed_.notify_all();
    }
}

} // namespace QorVE::impl
