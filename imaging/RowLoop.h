// Row loops of the image operations: serial with a report after every row, or split over
// OpenMP threads where only thread 0 reports and a refusal stops every thread.
#pragma once

#include "imaging/DIB.h"
#include "imaging/ImageProgress.h"

#include <atomic>
#include <cstddef>
#include <omp.h>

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
#pragma omp parallel for schedule(static)
        for (int y = 0; y < height; ++y)
            body(y);
        return true;
    }
    for (int y = 0; y < height; ++y) {
        body(y);
        if (!progress(user, static_cast<UINT>(y), static_cast<UINT>(height)))
            return false;
    }
    return true;
}

// Runs body(row) over threads with a static schedule; thread 0 reports with its own row.
template <typename Body>
bool RunRowsParallel(int height, ImageProgressCallback progress, void* user, Body&& body) {
    std::atomic<bool> cancelled{false};
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
        if (cancelled.load(std::memory_order_relaxed))
            continue;
        body(y);
        if (progress && omp_get_thread_num() == 0 &&
            !progress(user, static_cast<UINT>(y), static_cast<UINT>(height)))
            cancelled.store(true, std::memory_order_relaxed);
    }
    return !cancelled.load();
}
