/*
 * Recolours images row by row through six filters that share one skeleton. Each Apply hands a core
 * to ApplyColourCore, which supplies the output image and the typed parameters. The core refuses
 * bit depths it has no row routine for, turns the integer settings into factors or tables once,
 * then lets the rflibrows routines do the sample arithmetic. A core returns false for a refused
 * depth, missing working data or a progress callback that asks to stop. The channel mixer and
 * split tone leave the row loop to RunLibraryRows; the others run it themselves.
 */
#include "imaging/ColourAdjustmentFilters.h"

#include "imaging/ColorSpace.h"
#include "imaging/LibraryFilterRows.h"
#include "imaging/LibraryFilterSupport.h"
#include "imaging/PixelMath.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

// The colour filters' Apply: a new image of the input's shape filled by core(input, output).
template <class Params, class Core>
CDIBPtr ApplyColourCore(CImageFilter& filter, const CDIBPtr& in, CFilterParams& base, Core&& core) {
    // NewOutputLike is passed as the maker of the output, so a core never allocates its own image.
    return ApplyLibraryCore<Params>(
        filter, in, base, NewOutputLike,
        [&](const CDIB& src, const LibraryFilterOutput& out, const Params& p) {
            return core(src, out.image.Deref(), p);
        });
}

// The result is false in every case, so a core can log and leave in one statement.
bool RefuseBits(const char* name, int bits) {
    LogWarning("imaging", "%s: %d-bit input refused", name, bits);
    return false;
}

// Valid only once the image is known to be 64-bit, where w pixels are 4 * w samples; on a 24-bit
// row it would pair the bytes of neighbouring channels. The pointer is writable although the image
// is const, which is how output rows are filled.
inline WORD* Samples(const CDIB& image, int row) {
    return reinterpret_cast<WORD*>(image.GetRow(row));
}

} // namespace

CDIBPtr CHSL::Apply(const CDIBPtr& in, CFilterParams& params) {
    return ApplyColourCore<CHSLParams>(
        *this, in, params, [&](const CDIB& src, const CDIB& out, const CHSLParams& p) {
            const int bits = src.GetBitCount();
            if (bits != 24 && bits != 64)
                return RefuseBits("HSL", bits);
            // The shifts work on these triples, so a null result ends the filter before any row is
            // written.
            const HSLTriple* hsl = GetHSLCache(p.progress, p.progressUser);
            if (!hsl)
                return false;
            // Percent to fraction: a hueShift of 25 gives d = 0.25, a quarter of the circle.
            const float d = float(p.hueShift) * 0.01f, e = float(p.saturationShift) * 0.01f,
                        f = float(p.lightnessShift) * 0.01f;
            const int w = src.GetWidth(), h = src.GetHeight();
            for (int i = 0; i < h; ++i) {
                // Triples are packed without row padding, so row 2 of an image 100 wide starts at
                // triple 200. Widening before the multiplication keeps large images from
                // overflowing int.
                const HSLTriple* t = hsl + std::size_t(i) * std::size_t(w);
                if (bits == 24)
                    rflibrows::HslRow(t, w, d, e, f, out.GetRow(i));
                else
                    rflibrows::HslRow(t, w, d, e, f, Samples(src, i), Samples(out, i));
                if (!ReportProgress(p, i, h))
                    return false;
            }
            return true;
        });
}

std::array<BYTE, 256> RGBGainTable(int gain) {
    std::array<BYTE, 256> table{};
    const float g = 1.0f + float(gain) * 0.01f;
    // Limiting comes before the cast because BYTE would wrap. With a gain of 50, g is 1.5: level
    // 100 becomes 150, and level 200 becomes 300, held at 255. Adding 0.5 makes the truncating
    // cast round to nearest.
    for (int i = 0; i < 256; ++i)
        table[std::size_t(i)] = BYTE(int(std::min(std::max(float(i) * g, 0.0f), 255.0f) + 0.5f));
    return table;
}

CDIBPtr CRGB::Apply(const CDIBPtr& in, CFilterParams& params) {
    return ApplyColourCore<CRGBParams>(
        *this, in, params, [&](const CDIB& src, const CDIB& out, const CRGBParams& p) {
            const int bits = src.GetBitCount();
            if (bits != 24 && bits != 64)
                return RefuseBits("RGB gains", bits);
            const int w = src.GetWidth(), h = src.GetHeight();
            // The gains of RGBGainTable, worked out a sample at a time by the vector rows.
            const float g[3] = {1.0f + float(p.redGain) * 0.01f, 1.0f + float(p.greenGain) * 0.01f,
                                1.0f + float(p.blueGain) * 0.01f};
            for (int i = 0; i < h; ++i) {
                // Reported before the row is worked on, hence i + 1: the counts run from 1 to h,
                // and a stop leaves row i unwritten.
                if (!ReportProgress(p, i + 1, h))
                    return false;
                if (bits == 64)
                    rflibrows::GainRow(Samples(src, i), Samples(out, i), w, g);
                else
                    rflibrows::GainRow(src.GetRow(i), out.GetRow(i), w, g);
            }
            return true;
        });
}

CDIBPtr CChannelMixer::Apply(const CDIBPtr& in, CFilterParams& params) {
    return ApplyColourCore<CChannelMixerParams>(
        *this, in, params, [&](const CDIB& src, const CDIB& out, const CChannelMixerParams& p) {
            const int bits = src.GetBitCount();
            if (bits != 24 && bits != 32 && bits != 64)
                return RefuseBits("channel mixer", bits);
            // MixRow takes its weights as red, blue, green. All three are doubles, so a swapped
            // pair would compile without complaint.
            const double wr = p.redWeight * 0.01, wb = p.blueWeight * 0.01,
                         wg = p.greenWeight * 0.01;
            const int w = src.GetWidth();
            // The offset is in 8-bit units, so 16-bit samples need it times 256: 10 becomes 2560.
            // At the lower depths bits / 8 gives the pixel stride, 3 or 4.
            return RunLibraryRows(src.GetHeight(), p, false, [&](int i) {
                if (bits == 64)
                    rflibrows::MixRow(Samples(src, i), Samples(out, i), w, p.offset * 256, wr, wb,
                                      wg);
                else
                    rflibrows::MixRow(src.GetRow(i), out.GetRow(i), w, bits / 8, p.offset, wr, wb,
                                      wg);
            });
        });
}

CDIBPtr CSaturation::Apply(const CDIBPtr& in, CFilterParams& params) {
    return ApplyColourCore<CSaturationParams>(
        *this, in, params, [&](const CDIB& src, const CDIB& out, const CSaturationParams& p) {
            const int bits = src.GetBitCount();
            if (bits != 24 && bits != 64)
                return RefuseBits("saturation", bits);
            const double f = 1.0 + p.saturationAmount * 0.01;
            // The three constants add up to 256, so these are 8-bit fixed-point shares of what f
            // leaves over. An amount of -50 gives f = 0.5 and weights 39, 78 and 10 after
            // truncation; an amount of 0 gives three zeros.
            const int weight[3] = {int((1.0 - f) * 79), int((1.0 - f) * 156), int((1.0 - f) * 21)};
            const int w = src.GetWidth(), h = src.GetHeight();
            for (int i = 0; i < h; ++i) {
                if (bits == 64)
                    rflibrows::SaturateRow(Samples(src, i), Samples(out, i), w, f, weight);
                else
                    rflibrows::SaturateRow(src.GetRow(i), out.GetRow(i), w, f, weight);
                if (!ReportProgress(p, i, h))
                    return false;
            }
            return true;
        });
}

namespace {

// The split tone's per-level tables: the weight of the shadow tint and both tints' colours.
struct SplitToneTables {
    std::unique_ptr<double[]> weight;
    std::unique_ptr<WORD[]> shadow;    // R, G, B per level
    std::unique_ptr<WORD[]> highlight; // R, G, B per level

    // Fills all three tables for levels 0 to n inclusive, hence n + 1 entries. Allocation is
    // nothrow, so a shortage at 65536 levels becomes a logged false instead of an exception.
    bool Build(const CSplitToneParams& p, int n) {
        const std::size_t count = std::size_t(n) + 1;
        std::unique_ptr<double[]> curve(new (std::nothrow) double[count]);
        weight.reset(new (std::nothrow) double[count]);
        shadow.reset(new (std::nothrow) WORD[3 * count]);
        highlight.reset(new (std::nothrow) WORD[3 * count]);
        if (!curve || !weight || !shadow || !highlight) {
            LogWarning("imaging", "split tone: no memory for the tables of %d levels", n + 1);
            return false;
        }
        // Only the size of the balance matters here: 0 gives 0.25 and 50 gives 1.0. Its sign is
        // used below.
        const double a = 0.25 + double(0.02f * float(std::abs(p.balance))) * 0.75;
        FillGaussianToneCurve(a, 0.0, 1.0, 0.216, 1, 0, curve.get(), int(count));
        // For a balance of 0 or more the curve is both mirrored and complemented, so it still runs
        // in the same direction: entry 0 is 1 - curve[n], entry n is 1 - curve[0].
        for (int i = 0; i <= n; ++i)
            weight[std::size_t(i)] =
                p.balance >= 0 ? 1.0 - curve[std::size_t(n - i)] : curve[std::size_t(i)];
        const float shadowHue = float(p.shadowHue) * 0.0027777778f;
        const float highlightHue = float(p.highlightHue) * 0.0027777778f;
        for (int i = 0; i <= n; ++i) {
            const float l = float(i) / float(n);
            WORD* s = &shadow[3 * std::size_t(i)];
            WORD* h = &highlight[3 * std::size_t(i)];
            // HSLToRGB8 writes bytes while the tables hold WORDs, so its results pass through c
            // and are widened by the copy.
            if (n == 255) {
                BYTE c[6];
                HSLToRGB8(shadowHue, 1.0f, l, c[0], c[1], c[2]);
                HSLToRGB8(highlightHue, 1.0f, l, c[3], c[4], c[5]);
                std::copy(c, c + 3, s);
                std::copy(c + 3, c + 6, h);
            } else {
                HSLToRGB16(shadowHue, 1.0f, l, s[0], s[1], s[2]);
                HSLToRGB16(highlightHue, 1.0f, l, h[0], h[1], h[2]);
            }
        }
        return true;
    }
};

} // namespace

CDIBPtr CSplitTone::Apply(const CDIBPtr& in, CFilterParams& params) {
    // The cast yields null for another parameter type; such a call, like one with an empty input,
    // skips the shortcut and goes on to ApplyColourCore.
    const auto* record = dynamic_cast<const CSplitToneParams*>(&params);
    if (record && in && record->shadowStrength == 0 && record->highlightStrength == 0)
        return in;
    return ApplyColourCore<CSplitToneParams>(
        *this, in, params, [&](const CDIB& src, const CDIB& out, const CSplitToneParams& p) {
            const int bits = src.GetBitCount();
            if (bits != 24 && bits != 64)
                return RefuseBits("split tone", bits);
            const int n = bits == 64 ? 65535 : 255;
            SplitToneTables tables;
            if (!tables.Build(p, n))
                return false;
            // Rows borrows raw pointers from tables, which must therefore outlive the
            // RunLibraryRows call below.
            rflibrows::SplitToneRowTables rows;
            rows.n = n;
            rows.weight = tables.weight.get();
            rows.shadow = tables.shadow.get();
            rows.highlight = tables.highlight.get();
            rows.ks = float(p.shadowStrength) * 0.0075f;
            rows.kh = float(p.highlightStrength) * 0.0075f;
            const int w = src.GetWidth();
            return RunLibraryRows(src.GetHeight(), p, true, [&](int i) {
                if (bits == 64)
                    rflibrows::SplitToneRow(Samples(src, i), Samples(out, i), w, rows);
                else
                    rflibrows::SplitToneRow(src.GetRow(i), out.GetRow(i), w, rows);
            });
        });
}

// Builds a staircase by counting entries instead of dividing each one. For 4 levels, step is 64
// and scale 85.33; k first exceeds step at i = 65, giving int(65 / 64 * 85.33) = 86, then at 131
// giving 174, and at 197 giving 262, cut to 255 at the end. The outputs are thus 0, 86, 174 and
// 255.
std::array<int, 256> PosterizeTable(int levels) {
    std::array<int, 256> table{};
    // The lower limit of 2 also keeps x - 1 from being zero in the scale.
    const float x = float(std::clamp(levels, 2, 255));
    const float step = 256.0f / x, scale = 256.0f / (x - 1.0f);
    int k = 0, previous = 0;
    for (int i = 0; i < 256; ++i) {
        if (float(k) > step) {
            previous = int((float(i) / step) * scale);
            k = 0;
        } else {
            ++k;
        }
        table[std::size_t(i)] = previous;
    }
    for (int& entry : table)
        entry = std::clamp(entry, 0, 255);
    return table;
}

CDIBPtr CPosterize::Apply(const CDIBPtr& in, CFilterParams& params) {
    return ApplyColourCore<CPosterizeParams>(
        *this, in, params, [&](const CDIB& src, const CDIB& out, const CPosterizeParams& p) {
            if (src.GetBitCount() != 24)
                return RefuseBits("posterize", src.GetBitCount());
            BYTE table[256];
            const std::array<int, 256> levels = PosterizeTable(p.levels);
            std::transform(levels.begin(), levels.end(), table, [](int v) { return BYTE(v); });
            // One thread within a call, reporting every row: bands run side by side instead.
            const int w = src.GetWidth(), h = src.GetHeight();
            for (int i = 0; i < h; ++i) {
                // The count is in samples, 3 * w, because one table serves all three channels.
                rflibrows::LookupRow(src.GetRow(i), out.GetRow(i), 3 * w, table);
                if (!ReportProgress(p, i, h))
                    return false;
            }
            return true;
        });
}
