/*
 * Resamples a tile through a DNG rectilinear warp. Each output pixel is placed in the full image,
 * normalised around the optical centre, and mapped by the warp's radial and tangential terms to
 * the input position it is sampled from, plane by plane. Apply settles the output image and runs
 * WarpImage, which works on several threads and can be cancelled through the progress callback.
 * CalcSourceRect tells which source region a wanted region needs. Both build a WarpFrame, so their
 * centre and scale agree when they are given the same full size.
 */
#include "develop/DNGLensCorrection.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/Samplers.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"
#include "shell/DebugTrace.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cmath>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// The centre and the normalising radius: the distance from the centre to the farthest corner.
struct WarpFrame {
    int cx = 0;
    int cy = 0;
    double radius = 1.0;

    // The centre is cut to a whole pixel, and the distances are taken from the cut value. A 6000 x
    // 4000 image with its centre at 0.5, 0.5 gives cx 3000, cy 2000 and a radius of sqrt(3000 *
    // 3000 + 2000 * 2000), about 3605.6.
    WarpFrame(const dng_warp_params_rectilinear& warp, int fullWidth, int fullHeight) {
        cx = int(fullWidth * warp.fCenter.h);
        cy = int(fullHeight * warp.fCenter.v);
        const double dx = std::max(std::abs(fullWidth - cx), std::abs(cx));
        const double dy = std::max(std::abs(fullHeight - cy), std::abs(cy));
        radius = std::sqrt(dx * dx + dy * dy);
        // The negated test also catches a not-a-number, so the divisions by the radius meet
        // neither that nor 0.
        if (!(radius > 0.0))
            radius = 1.0;
    }
};

// Rounds toward -infinity on this thread while it lives, then back to nearest.
class RoundDownScope {
public:
    // The rounding mode belongs to the thread, so each worker has to set it for itself.
    RoundDownScope() { std::fesetround(FE_DOWNWARD); }
    // Sets nearest whatever the mode was before, so scopes of this kind must not be nested.
    ~RoundDownScope() { std::fesetround(FE_TONEAREST); }
    RoundDownScope(const RoundDownScope&) = delete;
    RoundDownScope& operator=(const RoundDownScope&) = delete;
};

const wchar_t* TimerLabel() {
    static const std::wstring label = std::wstring(62, L'*') + L"CDNGLensCorrection";
    return label.c_str();
}

} // namespace

CDNGLensCorrection::CDNGLensCorrection() {
    supportedFormats = {40, 48};
    alphaMode = 1;
}

CDIBPtr CDNGLensCorrection::Apply(const CDIBPtr& in, CFilterParams& base) {
    const DeltaTimer timer(TimerLabel());
    auto* params = dynamic_cast<CDNGLensCorrectionParams*>(&base);
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!params || !in || !factory)
        return CDIBPtr();
    if (params->warpParams.IsNOPAll())
        return factory->Duplicate(in);
    currentInput = in;
    const CDIB& src = in.Deref();
    CDIBPtr output = params->bandTarget;
    if (output && (output->GetWidth() != src.GetWidth() || output->GetHeight() != src.GetHeight() ||
                   output->GetBitCount() != src.GetBitCount())) {
        LogWarning("develop", "lens correction: the given output image has another shape");
        output.DropRef();
    } else if (!output) {
        output = factory->GetDIB(src.GetWidth(), src.GetHeight(), src.GetBitCount(),
                                 src.GetPaletteSize(), src.GetPalette(), nullptr, FALSE, 0);
    }
    if (output) {
        const bool done = src.GetBitCount() == 64 ? WarpImage<WORD>(output, in, *params)
                                                  : WarpImage<BYTE>(output, in, *params);
        // After a cancel a given bandTarget may already hold some corrected rows; only the
        // returned pointer is empty.
        if (!done)
            output.DropRef();
    }
    ReleaseIntermediate();
    return output;
}

RECT CDNGLensCorrection::CalcSourceRect(const RECT& wanted,
                                        const CDNGLensCorrectionParams& params) {
    const DeltaTimer timer(L"SourceRect Calc");
    const int fullW = params.imageSize.cx ? params.imageSize.cx : int(wanted.right - wanted.left);
    const int fullH = params.imageSize.cy ? params.imageSize.cy : int(wanted.bottom - wanted.top);
    const WarpFrame frame(params.warpParams, fullW, fullH);
    // Starting from wanted means the result can only grow until it is held inside the image below.
    RECT result = wanted;
    // At least 1, so that rectangles under 2 pixels wide or high still end.
    const int stepX = std::max(1, int(wanted.right - wanted.left) / 2);
    const int stepY = std::max(1, int(wanted.bottom - wanted.top) / 2);
    for (int y = wanted.top; y <= wanted.bottom; y += stepY)
        for (int x = wanted.left; x <= wanted.right; x += stepX) {
            const double xn = (x - frame.cx) / frame.radius, yn = (y - frame.cy) / frame.radius;
            const double r2 = std::min(xn * xn + yn * yn, 1.0);
            const double f = params.warpParams.EvaluateRatio(0, r2);
            const int xs = int(f * xn * frame.radius + frame.cx);
            const int ys = int(f * yn * frame.radius + frame.cy);
            result.left = std::min<LONG>(result.left, xs);
            result.right = std::max<LONG>(result.right, xs);
            result.top = std::min<LONG>(result.top, ys);
            result.bottom = std::max<LONG>(result.bottom, ys);
        }
    // Only the radial ratio is mapped above, so these 5 pixels are the whole allowance for
    // tangential shifts, the other planes and the sampler's neighbours.
    result.left = std::max<LONG>(result.left - 5, 0);
    result.top = std::max<LONG>(result.top - 5, 0);
    result.right = std::min<LONG>(result.right + 5, fullW);
    result.bottom = std::min<LONG>(result.bottom + 5, fullH);
    return result;
}

template <class Sample>
bool CDNGLensCorrection::WarpImage(const CDIBPtr& out, const CDIBPtr& in,
                                   const CDNGLensCorrectionParams& params) {
    if (!out || !in || (in->GetBitCount() != 24 && in->GetBitCount() != 64)) {
        LogWarning("develop", "lens correction: no image, or neither 24 nor 64 bits");
        return false;
    }
    // The pixel layout follows the bit count at run time; Sample plays no part in the body.
    const bool wide = in->GetBitCount() == 64;
    const int w = in->GetWidth(), h = in->GetHeight();
    std::vector<const WORD*> rows;
    try {
        rows.resize(std::size_t(h));
    } catch (const std::bad_alloc&) {
        LogError("develop", "lens correction: no memory for the row table");
        return false;
    }
    for (int r = 0; r < h; ++r)
        rows[std::size_t(r)] = reinterpret_cast<const WORD*>(in->GetRow(r));

    const dng_warp_params_rectilinear warp = params.warpParams;
    // Only the left and bottom edges are used further on. Width and height come from the image, so
    // the rectangle must have the image's size for the positions to fit.
    const RECT tile = (params.regionRect.right > params.regionRect.left &&
                       params.regionRect.bottom > params.regionRect.top)
                          ? params.regionRect
                          : RECT{0, 0, w, h};
    const int fullW = params.imageSize.cx ? params.imageSize.cx : w;
    const int fullH = params.imageSize.cy ? params.imageSize.cy : h;
    const WarpFrame frame(warp, fullW, fullH);
    const double R = frame.radius;
    const int left = tile.left;
    // Storage row i is the full image's row bottom - 1 - i from the top.
    const int lastRow = tile.bottom - 1;
    const bool radialActive = !warp.IsRadNOPAll(), tangentialActive = !warp.IsTanNOPAll();
    const int planes = int(std::clamp<std::uint32_t>(warp.fPlanes, 1, 3));
    // A warp with one plane serves all three colours with it; with two, green has its own and blue
    // shares plane 0.
    const int green = planes >= 2 ? 1 : 0, blue = planes >= 3 ? 2 : 0;

    std::atomic<int> counter{0};
    std::atomic<int> cancel{0};
    const std::thread::id caller = std::this_thread::get_id();
    const BYTE* firstRow = in->GetBits();
    const int stride = in->GetStride();
    rfpar::ForRanges(0, h, 1, [&](int a, int b) {
        for (int i = a; i < b; ++i) {
            if (cancel.load(std::memory_order_relaxed))
                return;
            {
                // Covers only the row's arithmetic: the scope closes before the progress callback,
                // which therefore runs in round-to-nearest.
                const RoundDownScope roundDown;
                // With a tile from row 1000 to 1500, storage row 0 is full-image row 1499 and
                // storage row 499 is row 1000.
                const double yn = (lastRow - i - frame.cy) / R;
                BYTE* outRow = out->GetRow(i);
                for (int j = 0; j < w; ++j) {
                    const double xn = (left + j - frame.cx) / R;
                    const double r2 = std::min(xn * xn + yn * yn, 1.0);
                    double xs[3], ys[3];
                    bool inside = true;
                    for (int k = 0; k < planes; ++k) {
                        const double f =
                            radialActive ? warp.EvaluateRatio(std::uint32_t(k), r2) : 1.0;
                        // Starts as 0, 0, so nothing is added without tangential terms. DNG SDK
                        // points hold v before h, hence y first.
                        dng_point_real64 t;
                        if (tangentialActive)
                            t = warp.EvaluateTangential(std::uint32_t(k), r2, {yn, xn},
                                                        {yn * yn, xn * xn});
                        // Scaled back to full-image pixels, then made relative to the tile. With
                        // cx 3000, tile left 1000 and j 0, a ratio of 0.99 gives 0.99 * -2000 +
                        // 3000 - 1000 = 20; a ratio of 1.01 gives -20, which is outside.
                        xs[k] = (f * xn + t.h) * R + frame.cx - left;
                        ys[k] = lastRow - ((f * yn + t.v) * R + frame.cy);
                        // Written so that a not-a-number counts as outside.
                        inside = inside && xs[k] >= 0.0 && xs[k] < w && ys[k] >= 0.0 && ys[k] < h;
                    }
                    if (wide) {
                        // One plane falling outside blackens the whole pixel. The fourth word is
                        // not written in that case.
                        WORD* px = reinterpret_cast<WORD*>(outRow) + 4 * j;
                        if (!inside)
                            px[0] = px[1] = px[2] = 0;
                        else
                            SampleCubicRGB64(rows.data(), px, w, h, xs[green], ys[green], xs[0],
                                             ys[0], xs[blue], ys[blue], 0, 0);
                    } else {
                        BYTE* px = outRow + 3 * j;
                        if (!inside)
                            px[0] = px[1] = px[2] = 0;
                        else
                            SampleCubicRGB24(firstRow, stride, px, w, h, xs[green], ys[green],
                                             xs[0], ys[0], xs[blue], ys[blue], 0, 0);
                    }
                }
            }
            // The count covers the rows finished by all threads, but only the calling thread
            // reports, after rows whose index is a multiple of 100, so the callback is not entered
            // by two threads at once. The other threads see a cancel at their next row.
            const int done = counter.fetch_add(1) + 1;
            if (params.progress && i % 100 == 0 && std::this_thread::get_id() == caller &&
                !params.progress(params.progressUser, UINT(done), UINT(h)))
                cancel.store(1);
        }
    });
    if (cancel.load()) {
        LogWarning("develop", "lens correction: cancelled");
        return false;
    }
    return true;
}

// The template's body is in this file, so other files can link only against the instances named
// here.
template bool CDNGLensCorrection::WarpImage<BYTE>(const CDIBPtr&, const CDIBPtr&,
                                                  const CDNGLensCorrectionParams&);
template bool CDNGLensCorrection::WarpImage<WORD>(const CDIBPtr&, const CDIBPtr&,
                                                  const CDNGLensCorrectionParams&);
