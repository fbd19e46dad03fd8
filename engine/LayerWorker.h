// Decodes one layer's pictures ahead of the reader on a thread of its own, so that the layers
// of a graph decode in parallel.
#pragma once

#include "engine/LayerPictureSource.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace QorVE::impl {

class LayerWorker {
public:
    // timeOf gives the timeline second of frame n; it must be safe to call from the worker.
    LayerWorker(LayerSpec layer, PictureSize box, std::function<double(int64_t)> timeOf,
                size_t ahead, CellDecoding decoding = {});
    LayerWorker(const LayerWorker&) = delete;
    LayerWorker& operator=(const LayerWorker&) = delete;
    ~LayerWorker();

    // Drops what was decoded and goes on from frame first.
    void Restart(int64_t first);
    // The pictures of frame n, waiting for them; n must follow the previous Take (or the
    // Restart) in order.
    LayerPictures Take(int64_t n);

private:
    void Run();

    LayerPictureSource source_; // the worker's alone while it runs
    std::function<double(int64_t)> timeOf_;
    const size_t ahead_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<int64_t, LayerPictures>> queue_;
    int64_t next_ = 0; // the frame the worker decodes next
    unsigned generation_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace QorVE::impl
