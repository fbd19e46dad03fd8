// Rows of a large picture in bands on threads of their own: a module has no worker pool, and a
// picture's first touch of fresh memory costs more than the work on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace rfmod {

// Runs band(first, end) over [0, rows) in bands of at least 64 rows on up to one thread per
// usable core, at most eight (the caller takes the first band); returns the lowest of the
// bands' results.
template <class Band>
unsigned ForRowBands(int rows, const Band& band) {
    cpu_set_t usable;
    int cores = 1;
    if (sched_getaffinity(0, sizeof usable, &usable) == 0)
        cores = CPU_COUNT(&usable);
    constexpr int kRowsABand = 64;
    const int bands = std::clamp(std::min(cores, 8), 1, std::max(rows / kRowsABand, 1));
    std::vector<unsigned> lowest(std::size_t(bands), ~0u);
    const auto run = [&](int i) {
        lowest[std::size_t(i)] =
            band(int(std::int64_t(rows) * i / bands), int(std::int64_t(rows) * (i + 1) / bands));
    };
    std::vector<std::thread> threads;
    // Room made first, so that a thread once started is never lost to a growing vector.
    threads.reserve(std::size_t(bands - 1));
    for (int i = 1; i < bands; ++i) {
        try {
            threads.emplace_back(run, i);
        } catch (const std::system_error&) {
            run(i); // no thread to be had: the band runs here
        }
    }
    run(0);
    for (std::thread& t : threads)
        t.join();
    return *std::min_element(lowest.begin(), lowest.end());
}

} // namespace rfmod
