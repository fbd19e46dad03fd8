// Row loops over the worker pool that report whole percents of a caller's task: a loop covers
// the share [from, to] (fractions 0 .. 1) of it, and after each of its own rows the calling
// thread reports trunc(((rows done / rows) x (to - from) + from) x 100) out of 100. A 0 answer
// sets a stop flag that is only ever set; every thread reads it before each row and skips the
// row once it is set, and the loop then answers false.
#pragma once

#include "imaging/ImageProgress.h"
#include "platform/win/ParallelRows.h"

#include <atomic>
#include <thread>

struct PercentRange {
    ImageProgressCallback progress = nullptr;
    void* user = nullptr;
    double from = 0.0;
    double to = 1.0;

    // The percent of `done` out of `total` units of this share.
    int PercentOf(double done, double total) const {
        return int(((done / total) * (to - from) + from) * 100.0);
    }
    // progress(user, percent, 100) when a callback is set; false asks to stop.
    bool Report(double done, double total) const {
        return !progress || progress(user, UINT(PercentOf(done, total)), 100) != 0;
    }
};

// body(row) for rows 0 .. height-1 over the pool, reporting as above.
template <typename Body>
bool RunPercentRows(int height, const PercentRange& range, Body&& body) {
    std::atomic<bool> stopped{false};
    std::atomic<int> finished{0};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForEach(0, height, 4, [&](int y) {
        if (stopped.load(std::memory_order_relaxed))
            return;
        body(y);
        // Without a callback nothing counts: the shared count bounced between the threads.
        if (!range.progress)
            return;
        const int done = finished.fetch_add(1, std::memory_order_relaxed) + 1;
        if (std::this_thread::get_id() == caller && !range.Report(done, height))
            stopped.store(true, std::memory_order_relaxed);
    });
    return !stopped.load();
}
