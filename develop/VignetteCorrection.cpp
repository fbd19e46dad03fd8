/*
 * Brightens or darkens 24- and 64-bit images by a grey mask that is strongest toward the corners.
 * Apply picks the sample type from the bit depth; CorrectImage checks the tile, has BuildMask make
 * or reuse the mask of the full picture, then puts each sample through the tone table of its mask
 * value or, in linear mode, through a gain. The mask and its keys stay in the object between
 * calls, so tiles of one picture can share it. Mask and tables must be complete before the
 * parallel rows start, which just read them.
 */
#include "develop/VignetteCorrection.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelMath.h"
#include "imaging/PixelRotation.h"
#include "platform/win/CrtRand.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace {

constexpr int kTables = 256;
constexpr int kEntries = 257;

// A seed of its own for every mask row, so that which thread takes the row does not matter.
unsigned RowSeed(int row) {
    return unsigned(row) * 2654435761u + 12345u;
}

} // namespace

CVignetteCorrection::CVignetteCorrection() {
    supportedFormats = {40, 48};
    alphaMode = 0;
}

CDIBPtr CVignetteCorrection::Apply(const CDIBPtr& in, CFilterParams& base) {
    auto* params = dynamic_cast<CVignetteCorrectionParams*>(&base);
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!params || !in || !factory)
        return CDIBPtr();
    currentInput = in;
    const CDIB& src = in.Deref();
    // In place, output and input are one image. The pass allows this because it reads each sample
    // before writing it and never looks at neighbouring pixels.
    CDIBPtr output = params->inPlace ? in
                                     : factory->GetDIB(src.GetWidth(), src.GetHeight(),
                                                       src.GetBitCount(), src.GetPaletteSize(),
                                                       src.GetPalette(), nullptr, FALSE, 0);
    bool done = false;
    if (output) {
        if (src.GetBitCount() == 24)
            done = CorrectImage<BYTE>(output, in, *params);
        else if (src.GetBitCount() == 64)
            done = CorrectImage<WORD>(output, in, *params);
        else
            LogWarning("develop", "vignette: %d bits per pixel are neither 24 nor 64",
                       src.GetBitCount());
    }
    ReleaseIntermediate();
    // A refused or cancelled pass gives an empty result; in place, rows corrected before a
    // cancellation stay corrected in the caller's image.
    if (!done)
        output.DropRef();
    return output;
}

template <class Sample>
bool CVignetteCorrection::CorrectImage(const CDIBPtr& out, const CDIBPtr& in,
                                       const CVignetteCorrectionParams& params) {
    constexpr bool is16 = sizeof(Sample) == 2;
    const int w = in->GetWidth(), h = in->GetHeight();
    const bool linear = is16 && params.skipToneTables != 0;
    const bool tile = params.imageSize.cx > 0 && params.imageSize.cy > 0;
    const RECT& rect = params.regionRect;
    // The rectangle must have exactly the size of the picture and lie within the full image, since
    // the row loop indexes the mask by it without further checks.
    if (tile && (rect.left < 0 || rect.top < 0 || rect.right > params.imageSize.cx ||
                 rect.bottom > params.imageSize.cy || rect.right - rect.left != w ||
                 rect.bottom - rect.top != h)) {
        LogWarning("develop",
                   "vignette: the tile (%ld, %ld, %ld, %ld) does not fit %d x %d in %d x %d",
                   long(rect.left), long(rect.top), long(rect.right), long(rect.bottom), w, h,
                   int(params.imageSize.cx), int(params.imageSize.cy));
        return false;
    }
    const int W = tile ? params.imageSize.cx : w, H = tile ? params.imageSize.cy : h;
    // Beyond 100 the 8-bit falloff would not fit its bytes.
    const int strength = std::clamp(params.strength, -100, 100);
    if (W < 2 || H < 2 || strength == 0) {
        // Too small for a falloff, or nothing to do: the picture as it came.
        if (!out.Holds(in.Get()))
            for (int r = 0; r < h; ++r)
                std::memcpy(out->GetRow(r), in->GetRow(r),
                            std::size_t(w) * sizeof(Sample) * (is16 ? 4 : 3));
        return true;
    }
    // Strength 1 gives 1, 50 gives 127 and 100 gives 255, so the peak is never zero; linear mode
    // raises 255 to 65280, which still fits a WORD.
    int peak = int(2.56 * std::abs(strength)) - 1;
    if (linear)
        peak *= 256;
    if (!BuildMask(params.radius / 2, SIZE{W, H}, peak, linear))
        return false;
    const int white = std::clamp(params.levelCount, 1, 65535);
    std::vector<Sample> brighten, darken;
    if (!linear && !BuildToneTables<Sample>(is16, white, strength, brighten, darken))
        return false;
    const Sample* tables = strength < 0 ? darken.data() : brighten.data();
    const int xOffset = tile ? rect.left : 0;
    // The rectangle counts rows from the top, the image from the bottom: in a picture of 1000
    // rows, a tile from 100 to 300 has its row 0 at full-image row 700.
    const int yOffset = tile ? params.imageSize.cy - rect.bottom : 0;
    const CDIB& mask = Mask.Deref();
    const bool mask16 = mask.GetBitCount() == 16;
    const double sign = strength < 0 ? -1.0 : 1.0;

    std::atomic<int> cancel{0};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForRanges(0, h, 1, [&](int a, int b) {
        for (int i = a; i < b; ++i) {
            if (cancel.load(std::memory_order_relaxed))
                return;
            // Folds the full-image row onto the half the mask holds. With H = 101, rows 0, 50 and
            // 100 read mask rows 0, 50 and 0.
            const int mr = H / 2 - std::abs(yOffset + i - H / 2);
            const BYTE* maskRow = mask.GetRow(mr);
            const auto maskAt = [&](int j) {
                const int x = xOffset + j;
                return mask16 ? int(reinterpret_cast<const WORD*>(maskRow)[x]) : int(maskRow[x]);
            };
            Sample* row = reinterpret_cast<Sample*>(out->GetRow(i));
            const Sample* from = reinterpret_cast<const Sample*>(in->GetRow(i));
            if constexpr (!is16) {
                for (int j = 0; j < w; ++j) {
                    const Sample* t = tables + std::size_t(maskAt(j)) * kEntries;
                    for (int k = 0; k < 3; ++k)
                        row[3 * j + k] = t[from[3 * j + k]];
                }
            } else if (linear) {
                for (int j = 0; j < w; ++j) {
                    // A negative strength darkens by the inverse of the gain the same positive
                    // strength brightens by, so a corner never turns black.
                    const double lift = 1.0 + maskAt(j) / 28160.0;
                    const double gain = sign < 0 ? 1.0 / lift : lift;
                    for (int k = 0; k < 4; ++k) {
                        // The gain can pass the white level, hence the cap before the cast. A mask
                        // value of 28160 doubles a sample or, with negative strength, halves it.
                        const double v = std::min(from[4 * j + k] * gain, double(white));
                        row[4 * j + k] = Sample(std::max(0.0, v));
                    }
                }
            } else {
                for (int j = 0; j < w; ++j) {
                    const Sample* t =
                        tables + std::size_t(std::min(maskAt(j), kTables - 1)) * kEntries;
                    for (int k = 0; k < 4; ++k) {
                        const int s = from[4 * j + k];
                        // The table has a point every 256 sample values, with linear steps
                        // between: s = 384 lies halfway between entries 1 and 2.
                        const int e0 = t[s / 256], e1 = t[s / 256 + 1];
                        const float step = float(double(e1 - e0) * (s % 256) / 256.0);
                        row[4 * j + k] = Sample(e0 + int(std::nearbyint(step)));
                    }
                }
            }
            // The callback runs just on the thread that started the pass, at rows divisible by
            // ten; after a refusal the other threads stop at their next row.
            if (params.progress && i % 10 == 0 && std::this_thread::get_id() == caller &&
                !params.progress(params.progressUser, UINT(i), UINT(h)))
                cancel.store(1);
        }
    });
    if (cancel.load()) {
        LogWarning("develop", "vignette: cancelled");
        return false;
    }
    return true;
}

bool CVignetteCorrection::BuildMask(int r, SIZE fullSize, int peak, bool sixteen) {
    // The sample depth needs no key: CorrectImage passes 8-bit peaks of 1 .. 255 and 16-bit peaks
    // from 256 up, so the two never match.
    if (Mask && r == MaskRadius && fullSize.cx == MaskSize.cx && fullSize.cy == MaskSize.cy &&
        peak == MaskPeak)
        return true;
    // Dropped first, so that after a failed build the empty Mask forces a rebuild although the old
    // keys are still stored.
    Mask.DropRef();
    const int W = fullSize.cx, H = fullSize.cy;
    const int hw = W / 2, hh = H / 2;
    const double D = std::sqrt(double(hw) * hw + double(hh) * hh);
    // One profile entry per pixel of distance from the corner inward. For 600 x 800, D and n are
    // 500; r = 25 (a radius of 50 percent) gives b = 250 and sigma = 62.5.
    const int n = std::max(1, int(D + 0.5));
    const int b = std::clamp(int(r * 0.01 * 2 * n), 1, n);
    const float sigma = float(b) * 0.25f;
    std::vector<WORD> q;
    std::vector<std::vector<WORD>> copies;
    try {
        std::vector<float> p(static_cast<std::size_t>(n));
        FillGaussianCurve(0.0f, 0.0f, float(peak), sigma, p.data(), n);
        q.resize(std::size_t(n));
        for (int k = 0; k < n; ++k)
            q[std::size_t(k)] = sixteen ? WORD(int(p[std::size_t(k)] + 0.5f))
                                        : WORD(BYTE(int(p[std::size_t(k)] + 0.5f)));
        if (!sixteen) {
            std::vector<int> steps;
            for (int k = 1; k < n; ++k)
                if (q[std::size_t(k)] != q[std::size_t(k - 1)])
                    steps.push_back(k);
            copies.assign(kDitherCopies, q);
            // The copies come out the same on every run, whichever thread builds them.
            CrtSrand(1);
            const int count = int(steps.size());
            for (auto& copy : copies)
                for (int k = 1; k < count; ++k) {
                    // Ahead of a step the next value takes over at random, more often the nearer
                    // the step: with steps at 40 and 50, entries 45 to 49 change with a chance of
                    // about 50 to 90 percent.
                    const int s = steps[std::size_t(k)], d = s - steps[std::size_t(k - 1)];
                    if (d > 1)
                        for (int j = s - d / 2; j <= s - 1; ++j)
                            if (CrtRand() > int(double(s - j) / d * 32767))
                                copy[std::size_t(j)] = copy[std::size_t(s)];
                    if (k < count - 1) {
                        // The first half of the following plateau ramps from 0 to nearly 50
                        // percent, which the loop above continues on the next round. Entry s never
                        // changes, as no draw is below 0, so both loops copy an undithered value.
                        const int next = steps[std::size_t(k + 1)], d2 = next - s;
                        if (d2 > 1)
                            for (int j = s; j <= s + d2 / 2 - 1; ++j)
                                if (CrtRand() < int(double(j - s) / d2 * 32767))
                                    copy[std::size_t(j)] = copy[std::size_t(next)];
                    }
                }
        }
    } catch (const std::bad_alloc&) {
        LogError("develop", "vignette: no memory for the falloff of %d x %d", W, H);
        return false;
    }
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    CDIBPtr mask = factory ? factory->GetDIB(W, H / 2 + 1, sixteen ? 16 : 8, 0, nullptr, nullptr,
                                             sixteen ? TRUE : FALSE, 0)
                           : CDIBPtr();
    if (!mask) {
        LogError("develop", "vignette: no mask image of %d x %d", W, H / 2 + 1);
        return false;
    }
    const int hc = W / 2 + 1;
    rfpar::ForEach(0, H / 2 + 1, 4, [&](int i) {
        const double dy = hh - i;
        const std::vector<WORD>* profile = &q;
        if (!sixteen) {
            CrtSrand(RowSeed(i));
            // Maps a draw of 0 .. 32767 to a copy 0 .. 29: the largest gives 983009 / 32767 = 29,
            // where without the - 1 it would be 30, past the last copy.
            profile = &copies[std::size_t((CrtRand() * kDitherCopies - 1) / CRT_RAND_MAX)];
        }
        BYTE* row = mask->GetRow(i);
        for (int j = 0; j < hc; ++j) {
            const double dx = hc - j;
            // Index 0 is the corner and n - 1 the centre. In the corner dx is W / 2 + 1, so the
            // difference drops below zero; truncation and clamp bring it back to 0.
            const int k = std::clamp(int(D - std::sqrt(dy * dy + dx * dx)), 0, n - 1);
            const WORD v = (*profile)[std::size_t(k)];
            for (const int x : {j, W - 1 - j}) {
                if (sixteen)
                    reinterpret_cast<WORD*>(row)[x] = v;
                else
                    row[x] = BYTE(v);
            }
        }
    });
    Mask = mask;
    MaskRadius = r;
    MaskSize = fullSize;
    MaskPeak = peak;
    return true;
}

template <class Sample>
bool CVignetteCorrection::BuildToneTables(bool is16, int white, int strength,
                                          std::vector<Sample>& brighten,
                                          std::vector<Sample>& darken) {
    const double scale = is16 ? 256.0 : 1.0;
    const int maximum = is16 ? white : 255;
    try {
        brighten.assign(std::size_t(kTables) * kEntries, 0);
        darken.assign(std::size_t(kTables) * kEntries, 0);
    } catch (const std::bad_alloc&) {
        LogError("develop", "vignette: no memory for the tone tables");
        return false;
    }
    if (strength == 0)
        return true;
    Sample* set = strength > 0 ? brighten.data() : darken.data();
    rfpar::ForEach(0, kTables, 8, [&](int m) {
        // Both ramps start at 1 for mask value 0. At m = 128 the parameter is 2 when brightening
        // and 0.5 when darkening; its lowest value is 1 / 256, so it never reaches 0.
        const double g = strength > 0 ? 1.0 + 2.0 * m / 256.0 : m == 0 ? 1.0 : (256.0 - m) / 256.0;
        Sample* t = set + std::size_t(m) * kEntries;
        for (int j = 0; j < 256; ++j) {
            const double v = LogCurveValue(j * scale / maximum, g) * maximum + 0.5;
            t[j] = Sample(std::clamp(int(v), 0, maximum));
        }
        // Repeats the last entry, so that interpolating samples from 65280 up has a right-hand
        // neighbour and gives one flat value.
        t[256] = t[255];
    });
    return true;
}

template bool CVignetteCorrection::CorrectImage<BYTE>(const CDIBPtr&, const CDIBPtr&,
                                                      const CVignetteCorrectionParams&);
template bool CVignetteCorrection::CorrectImage<WORD>(const CDIBPtr&, const CDIBPtr&,
                                                      const CVignetteCorrectionParams&);
template bool CVignetteCorrection::BuildToneTables<BYTE>(bool, int, int, std::vector<BYTE>&,
                                                         std::vector<BYTE>&);
template bool CVignetteCorrection::BuildToneTables<WORD>(bool, int, int, std::vector<WORD>&,
                                                         std::vector<WORD>&);
