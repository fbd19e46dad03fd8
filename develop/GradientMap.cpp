/*
 * Recolours an image by turning each pixel into a brightness from 0 to 1 and mixing two end
 * colours by it. Apply checks the format, settles on the output image, scales the end colours to
 * the sample depth and picks one row function for the whole image. RunCountedRows then spreads
 * that function over the worker threads and handles progress and cancelling. Rows are independent
 * of each other, so they may finish in any order.
 */
#include "develop/GradientMap.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <atomic>
#include <thread>

namespace {

// The two colours as samples of the output's depth, red, green, blue.
struct Ends {
    double dark[3];
    double light[3];
};

Ends EndsOf(const CGradientMapParams& p, double scale) {
    const COLORREF d = p.darkColor, l = p.lightColor;
    return {{GetRValue(d) * scale, GetGValue(d) * scale, GetBValue(d) * scale},
            {GetRValue(l) * scale, GetGValue(l) * scale, GetBValue(l) * scale}};
}

// Mixes are never negative, so + 0.5 and truncation round to nearest.
template <class Sample>
inline Sample Mix(double dark, double light, double y) {
    // At y = 0 this gives dark and at y = 1 light. Between 0 and 255, a y of 0.59 gives 150.45,
    // stored as 150.
    return Sample(dark * (1.0 - y) + light * y + 0.5);
}

// One storage row of format 40 (B, G, R), 296 (B, G, R, A) or 48 (R, G, B, A).
template <int Format>
void MapRow(const BYTE* in, BYTE* out, int width, const Ends& e) {
    if constexpr (Format == PF_RGBA64) {
        const auto* s = reinterpret_cast<const WORD*>(in);
        auto* o = reinterpret_cast<WORD*>(out);
        for (int x = 0; x < width; ++x, s += 4, o += 4) {
            // The weights are 0.3, 0.59 and 0.11 for red, green and blue, each divided by 65535,
            // so full white gives y = 1.
            const double y = (s[0] * 4.577706569008927e-6 + s[1] * 9.002822919050888e-6) +
                             s[2] * 1.6784924086366063e-6;
            o[0] = Mix<WORD>(e.dark[0], e.light[0], y);
            o[1] = Mix<WORD>(e.dark[1], e.light[1], y);
            o[2] = Mix<WORD>(e.dark[2], e.light[2], y);
            o[3] = s[3];
        }
    } else {
        constexpr int step = Format == PF_BGRA32 ? 4 : 3;
        for (int x = 0; x < width; ++x, in += step, out += step) {
            // The same three weights divided by 255. Bytes lie in the order blue, green, red, so
            // in[1] is green and in[2] is red.
            const double y = (in[1] * 0.002313725490196078 + in[2] * 0.001176470588235294) +
                             in[0] * 0.00043137254901960784;
            out[2] = Mix<BYTE>(e.dark[0], e.light[0], y);
            out[1] = Mix<BYTE>(e.dark[1], e.light[1], y);
            out[0] = Mix<BYTE>(e.dark[2], e.light[2], y);
            // Only the colours are mapped, so alpha has to be copied or the output would keep
            // whatever byte it held.
            if constexpr (step == 4)
                out[3] = in[3];
        }
    }
}

// body(row) over the pool; after each row the calling thread reports (rows done, height), and
// a 0 answer stops every thread at its next row. False when stopped.
template <class Body>
bool RunCountedRows(int height, const CFilterParams& params, Body&& body) {
    // Relaxed access is enough for both atomics while the rows run, because no other data is
    // published through them.
    std::atomic<int> proceed{1};
    std::atomic<int> finished{0};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForEach(0, height, 8, [&](int y) {
        if (!proceed.load(std::memory_order_relaxed))
            return;
        body(y);
        const int done = finished.fetch_add(1, std::memory_order_relaxed) + 1;
        // Only the calling thread reports, so the callback is not entered from the workers. The
        // count covers rows of all threads and can therefore jump between two reports. Rows
        // already begun when the callback answers 0 are still finished.
        if (params.progress && std::this_thread::get_id() == caller &&
            !params.progress(params.progressUser, UINT(done), UINT(height)))
            proceed.store(0, std::memory_order_relaxed);
    });
    return proceed.load() != 0;
}

} // namespace

CGradientMap::CGradientMap() {
    supportedFormats = {PF_BGR24, PF_BGRA32, PF_RGBA64};
}

CDIBPtr CGradientMap::Apply(const CDIBPtr& in, CFilterParams& params) {
    const auto* p = dynamic_cast<const CGradientMapParams*>(&params);
    if (!p || !in)
        return CDIBPtr();
    // From here on every way out calls ReleaseIntermediate, and a new early return must do the
    // same.
    currentInput = in;
    const CDIB& src = in.Deref();
    const int format = src.GetPixelFormat();
    const int width = src.GetWidth(), height = src.GetHeight();
    if (format != PF_BGR24 && format != PF_BGRA32 && format != PF_RGBA64) {
        LogWarning("develop", "gradient map: pixel format %d is not 40, 296 or 48", format);
        ReleaseIntermediate();
        return CDIBPtr();
    }
    // A band target is written in place and is also the image returned; its shape is checked below
    // because the rows are written without bounds checks.
    CDIBPtr output = params.bandTarget;
    if (!output) {
        const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
        if (factory)
            output = factory->GetDIB(width, height, src.GetBitCount(), src.GetPaletteSize(),
                                     src.GetPalette(), nullptr, FALSE, 0);
        if (!output) {
            LogError("develop", "gradient map: no %dx%d image for the result", width, height);
            ReleaseIntermediate();
            return CDIBPtr();
        }
    } else if (output->GetWidth() != width || output->GetHeight() != height ||
               output->GetPixelFormat() != format) {
        // Rows of another shape would be written past their end.
        LogError("develop",
                 "gradient map: the given %dx%d image (format %d) is not the input's "
                 "%dx%d (format %d)",
                 output->GetWidth(), output->GetHeight(), output->GetPixelFormat(), width, height,
                 format);
        ReleaseIntermediate();
        return CDIBPtr();
    }

    // 16-bit samples take the colour bytes x 257, so that byte 255 is 65535.
    const Ends ends = EndsOf(*p, format == PF_RGBA64 ? 257.0 : 1.0);
    // The format is decided once here, which keeps the choice out of the pixel loops.
    void (*const map)(const BYTE*, BYTE*, int, const Ends&) =
        format == PF_RGBA64   ? &MapRow<PF_RGBA64>
        : format == PF_BGRA32 ? &MapRow<PF_BGRA32>
                              : &MapRow<PF_BGR24>;
    CDIB& dst = output.Deref();
    const bool done = RunCountedRows(
        height, params, [&](int y) { map(src.GetRow(y), dst.GetRow(y), width, ends); });
    ReleaseIntermediate();
    // After a cancel the caller gets an empty pointer, but a band target keeps the rows already
    // written.
    return done ? output : CDIBPtr();
}
