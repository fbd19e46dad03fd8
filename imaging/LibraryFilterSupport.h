// What the library filters of the kind table share: the output image they write into (their
// own, or the run's shared band target with its rows), the progress report, and row loops over
// the worker pool in which only the calling thread reports.
#pragma once

#include "imaging/DIB.h"
#include "imaging/FilterParams.h"
#include "imaging/ImageFilter.h"
#include "platform/win/ParallelRows.h"

#include <atomic>
#include <thread>

// The image and rows a filter writes: bandTarget with the band's rows [firstRow, endRow) in a
// shared-output run, else a new image of the input's shape with all rows.
struct LibraryFilterOutput {
    CDIBPtr image; // empty: refused or no image from the factory
    int firstRow = 0;
    int endRow = 0;
};

// A new factory image of in's width, height and bit count, with its colour table (or none);
// empty when the factory is gone or cannot make it.
CDIBPtr NewImageLike(const CDIB& in, bool withColourTable);

// For a filter that writes the shared band target: bandTarget and its rows when it is set (a
// target of another size or format than in is refused with a log line, and rows are held
// inside the image), else NewImageLike(in, true) with all rows.
LibraryFilterOutput BandOutputFor(const CDIB& in, const CFilterParams& params, const char* name);

// progress(user, done, total) when a callback is set; false asks to stop.
inline bool ReportProgress(const CFilterParams& params, int done, int total) {
    return !params.progress || params.progress(params.progressUser, UINT(done), UINT(total)) != 0;
}

// body(row) for rows 0 .. height-1 over the pool. After each row the calling thread reports
// (its row index, height) when rowDone is false, or (rows finished so far, height) when it is
// true; a 0 answer stops every thread before its next row, and the loop answers false.
template <typename Body>
bool RunLibraryRows(int height, const CFilterParams& params, bool rowDone, Body&& body) {
    std::atomic<bool> keepGoing{true};
    std::atomic<int> finished{0};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForEach(0, height, 4, [&](int y) {
        if (!keepGoing.load(std::memory_order_relaxed))
            return;
        body(y);
        const int done = finished.fetch_add(1, std::memory_order_relaxed) + 1;
        if (std::this_thread::get_id() == caller &&
            !ReportProgress(params, rowDone ? done : y, height))
            keepGoing.store(false, std::memory_order_relaxed);
    });
    return keepGoing.load();
}

// The three colour bytes of a COLORREF in pixel order B, G, R.
struct BgrBytes {
    BYTE b, g, r;
};
inline BgrBytes BgrOf(COLORREF colour) {
    return BgrBytes{BYTE((colour >> 16) & 0xFF), BYTE((colour >> 8) & 0xFF), BYTE(colour & 0xFF)};
}

// The shape every library filter's Apply shares: the record must be a Params (else empty); the
// input is kept in currentInput while core(input, output, record) fills the output that
// makeOutput(input) gives (false, or no output image, empties the result); currentInput is
// released before the result is returned.
template <class Params, class MakeOutput, class Core>
CDIBPtr ApplyLibraryCore(CImageFilter& filter, const CDIBPtr& in, CFilterParams& base,
                         MakeOutput&& makeOutput, Core&& core) {
    const auto* p = dynamic_cast<const Params*>(&base);
    if (!p || !in)
        return CDIBPtr();
    filter.currentInput = in;
    const CDIB& src = in.Deref();
    LibraryFilterOutput out = makeOutput(src);
    if (out.image && !core(src, out, *p))
        out.image.DropRef();
    filter.ReleaseIntermediate();
    return out.image;
}

// makeOutput for the filters that always write a new image of the input's shape.
inline LibraryFilterOutput NewOutputLike(const CDIB& in) {
    return LibraryFilterOutput{NewImageLike(in, true), 0, in.GetHeight()};
}
