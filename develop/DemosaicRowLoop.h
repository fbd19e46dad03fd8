// The parallel row loop of the demosaic stages: rows [first, end) on the worker pool, each part
// of the loop with a Scratch of its own. After every row a shared counter goes up and the
// calling thread alone reports ((counter + base) / total) of the record's progress range in
// whole percents, rounded half away from zero; a refusal stops every part at its next row.
#pragma once

#include "imaging/DevelopFilterParams.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <atomic>
#include <cmath>
#include <new>
#include <thread>
#include <type_traits>

struct NoDemosaicScratch {};

// False after a refusal or when a part's Scratch could not be made.
template <class Scratch = NoDemosaicScratch, class Row>
bool RunDemosaicRows(const CDemosaikParams& p, int first, int end, int base, int total, Row&& row) {
    std::atomic<int> counter{0};
    std::atomic<int> cancel{0};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForRanges(first, end, 1, [&](int a, int b) {
        try {
            Scratch scratch;
            for (int r = a; r < b; ++r) {
                if (cancel.load(std::memory_order_relaxed))
                    return;
                if constexpr (std::is_same_v<Scratch, NoDemosaicScratch>)
                    row(r);
                else
                    row(r, scratch);
                const int done = counter.fetch_add(1, std::memory_order_relaxed) + 1;
                if (p.progress && std::this_thread::get_id() == caller) {
                    const double share = double(done + base) / double(total);
                    const long percent = std::lround(
                        (share * (p.progressTo - p.progressFrom) + p.progressFrom) * 100.0);
                    if (!p.progress(p.progressUser, UINT(percent), 100))
                        cancel.store(1, std::memory_order_relaxed);
                }
            }
        } catch (const std::bad_alloc&) {
            LogError("develop", "demosaic: no memory for a stage's scratch");
            cancel.store(1);
        }
    });
    return cancel.load() == 0;
}
