#include "engine/GraphFrames.h"

#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <unordered_set>

namespace QorVE::impl {

int CellDecoderThreads(GraphKind kind, size_t layers, int cores) {
    if (kind == GraphKind::Preview || layers == 0 || cores <= static_cast<int>(layers))
        return 1;
    const int count = static_cast<int>(layers);
    return 1 + (cores - count) / count;
}

GraphFrames::GraphFrames(const std::vector<LayerSpec>& layers, PictureSize box, double frameRate,
                         double origin, size_t ahead, GraphKind kind, size_t aheadBytes)
    : frameRate_(frameRate > 0 ? frameRate : 30), origin_(origin), layers_(layers),
      ahead_(ahead < 1 ? 1 : ahead), aheadBytes_(aheadBytes),
      readers_(box, {CellDecoderThreads(kind, layers.size(), rfpar::UsableCores()),
                     kind == GraphKind::Produce}) {
    thread_ = std::thread([this] { Run(); });
}

GraphFrames::~GraphFrames() {
    {
        std::lock_guard lock(mutex_);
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
        ++generation_;
    }
    changed_.notify_all();
}

std::vector<LayerPictures> GraphFrames::Take(int64_t n) {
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
    queuedBytes_ -= queue_.front().bytes;
    queue_.pop_front();
    changed_.notify_all();
    return out;
}

bool GraphFrames::Stale(unsigned generation) const {
    return quit_.load(std::memory_order_relaxed) ||
           generation_.load(std::memory_order_relaxed) != generation;
}

bool GraphFrames::RoomAhead() const {
    return queue_.empty() || (queue_.size() < ahead_ && queuedBytes_ < aheadBytes_);
}

bool GraphFrames::Decode(int64_t n, unsigned generation, FrameSet& out) {
    const double t = TimeOf(n);
    std::vector<CellRequest> requests;
    requests.reserve(layers_.size() * 2);
    for (const LayerSpec& layer : layers_) {
        const LayerRequest request = LayerRequestAt(layer, t);
        requests.push_back(request.image);
        requests.push_back(request.mask);
    }
    const std::vector<int> slots = readers_.Plan(requests);
    std::vector<ComPtr<PictureSample>> pictures(readers_.PlannedCount());
    const auto decodeOne = [&](int i) {
        if (!Stale(generation))
            pictures[i] = readers_.Decode(static_cast<size_t>(i));
    };
    // One picture decodes on this thread, outside any part, so that its own row loops may
    // still share out.
    if (pictures.size() == 1)
        decodeOne(0);
    else
        rfpar::ForEachPart(static_cast<int>(pictures.size()), decodeOne);
    if (Stale(generation))
        return false;
    out.n = n;
    out.pictures.assign(layers_.size(), {});
    out.bytes = 0;
    std::unordered_set<const PictureSample*> counted;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] < 0 || !pictures[slots[i]])
            continue;
        const ComPtr<PictureSample>& picture = pictures[slots[i]];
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
        if (!whole || generation != generation_)
            continue;
        queuedBytes_ += set.bytes;
        queue_.push_back(std::move(set));
        next_ = n + 1;
        changed_.notify_all();
    }
}

} // namespace QorVE::impl
