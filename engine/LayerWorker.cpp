/*
 * Decodes one layer's pictures ahead of its reader, on a thread of its own. Run fills a bounded
 * queue from next_ onwards and Take hands frames out by number, both under one mutex and one
 * condition variable. Restart, or a Take of an earlier frame, moves next_ and raises the
 * generation, so that a decode under way is thrown away.
 */
#include "engine/LayerWorker.h"

namespace QorVE::impl {

LayerWorker::LayerWorker(LayerSpec layer, PictureSize box, std::function<double(int64_t)> timeOf,
                         size_t ahead, CellDecoding decoding)
    : source_(std::move(layer), box, decoding), timeOf_(std::move(timeOf)),
      ahead_(ahead < 1 ? 1 : ahead) {
    // Started last, when the members Run uses are initialised.
    thread_ = std::thread([this] { Run(); });
}

LayerWorker::~LayerWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void LayerWorker::Restart(int64_t first) {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        next_ = first;
        ++generation_;
    }
    changed_.notify_all();
}

LayerPictures LayerWorker::Take(int64_t n) {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!queue_.empty() && queue_.front().first < n)
            queue_.pop_front();
        if (!queue_.empty() && queue_.front().first == n)
            break;
        // With frames 5 to 7 queued, asking for 3 empties the queue and sets next_ to 3.
        if ((queue_.empty() && next_ > n) || (!queue_.empty() && queue_.front().first > n)) {
            // Asked for a frame behind the worker: start again from it.
            queue_.clear();
            next_ = n;
            ++generation_;
            changed_.notify_all();
        }
        changed_.wait(lock);
    }
    LayerPictures out = std::move(queue_.front().second);
    queue_.pop_front();
    changed_.notify_all();
    return out;
}

void LayerWorker::Run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (queue_.size() >= ahead_) {
            changed_.wait(lock);
            continue;
        }
        const int64_t n = next_;
        const unsigned generation = generation_;
        lock.unlock();
        // Decoded without the lock, so Take can hand out queued frames meanwhile.
        LayerPictures pictures = source_.At(timeOf_(n));
        lock.lock();
        // Queueing this picture would also overwrite the next_ that the restart set.
        if (generation != generation_)
            continue;
        queue_.emplace_back(n, std::move(pictures));
        next_ = n + 1;
        changed_.notify_all();
    }
}

} // namespace QorVE::impl
