// Row loops of the image operations: serial with a report after every row, or shared out over
// the worker pool, where only the calling thread reports and a refusal stops every thread.
#pragma once

#include "imaging/DIB.h"
#include "imaging/ImageProgress.h"
#include "platform/win/ParallelRows.h"

#include <atomic>
#include <cstddef>
#include <thread>

// Fewest rows a part of a parallel row loop gets: below two of them a loop runs serially.
constexpr int kRowsPerPart = 8;

struct RowSpan {
    BYTE* base;
    std::ptrdiff_t stride;
    BYTE* Row(int y) const { return base + y * stride; }
};

inline RowSpan RowsOf(const CDIB& dib) {
    return RowSpan{dib.GetBits(), dib.GetStride()};
}

// Runs body(row) for rows 0 .. height-1 in order, reporting (row, height) after each. Without
// a callback nobody can observe the order, so the rows are shared out over threads.
template <typename Body>
bool RunRowsSerial(int height, ImageProgressCallback progress, void* user, Body&& body) {
    if (!progress) {
        rfpar::ForEach(0, height, kRowsPerPart, body);
        return true;
    }
    for (int y = 0; y < height; ++y) {
        body(y);
        if (!progress(user, static_cast<UINT>(y), static_cast<UINT>(height)))
            return false;
    }
    return true;
}

// Runs body(row) over the pool; the calling thread reports with its own rows.
template <typename Body>
bool RunRowsParallel(int height, ImageProgressCallback progress, void* user, Body&& body) {
    std::atomic<bool> cancelled{false};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForEach(0, height, kRowsPerPart, [&](int y) {
        if (cancelled.load(std::memory_order_relaxed))
            return;
        body(y);
        if (progress && std::this_thread::get_id() == caller &&
            !progress(user, static_cast<UINT>(y), static_cast<UINT>(height)))
            cancelled.store(true, std::memory_order_relaxed);
    });
    return !cancelled.load();
}
