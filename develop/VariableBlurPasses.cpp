/*
 * Blurs images with box averages whose radius varies per pixel. A pass runs over the rows from
 * source to output, then over the columns of the output in place; both take averages from prefix
 * sums, so the cost of a pixel does not grow with its radius. MaskPasses looks the radius up from
 * a mask byte, while DetailPasses derives it from DetailField, which adds up masks placed by
 * MaskPlace. The VariableBlurBy functions choose sample type and channel layout, and the two
 * operation templates check the images first. PassControl splits the lines over threads and
 * carries the stop flag between them.
 */
#include "develop/VariableBlurPasses.h"

#include "develop/VariableBlur.h"
#include "imaging/BlendModes.h"
#include "imaging/DIB.h"
#include "imaging/DevelopParams.h"
#include "imaging/Geometry.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kDetailGroup = 3;
constexpr int kLongestWideLine = 65535; // 16-bit sums of longer lines overflow 32 bits
constexpr int kColumnBlock = 16;        // columns a vertical pass sums side by side

// Rows at base + y x stride, or, for images held in bands, from a gathered table.
class RowTable {
public:
    RowTable(const CDIB& image, bool gather) {
        if (gather) {
            m_table.resize(std::size_t(std::max(image.GetHeight(), 0)));
            for (int y = 0; y < image.GetHeight(); ++y)
                m_table[std::size_t(y)] = image.GetRow(y);
        } else {
            m_base = image.GetRow(0);
            m_stride = image.GetStride();
        }
    }
    template <class Sample>
    Sample* At(int y) const {
        // The product is taken in pointer width, so a large image does not overflow int. There is
        // no range check: y must lie in [0, height).
        BYTE* row =
            m_table.empty() ? m_base + std::ptrdiff_t(y) * m_stride : m_table[std::size_t(y)];
        return reinterpret_cast<Sample*>(row);
    }

private:
    BYTE* m_base = nullptr;
    std::ptrdiff_t m_stride = 0;
    std::vector<BYTE*> m_table;
};

// The continue flag, the filter's line counters and chunk 0's progress reports.
class PassControl {
public:
    PassControl(CVariableBlur& filter, const CVariableBlurParams& params)
        : m_filter(filter), m_params(params) {}

    // Relaxed order is enough because the flag carries no other data; a thread that sees it late
    // merely finishes another line or block.
    bool Going() const { return m_go.load(std::memory_order_relaxed) != 0; }
    void Stop() { m_go.store(0, std::memory_order_relaxed); }
    // Chunks on any thread add to the counter, but the callback runs for the reporter alone, so it
    // is not entered from several threads at once. With progressFrom 0.2 and progressTo 0.6, half
    // the lines done reports about 40 percent. A callback that returns 0 stops the run.
    void LineDone(bool reporter) {
        const int done = m_filter.linesDone.fetch_add(1, std::memory_order_relaxed) + 1;
        if (!reporter || !m_params.progress)
            return;
        const double share =
            m_filter.linesTotal > 0 ? double(done) / double(m_filter.linesTotal) : 1.0;
        const double percent =
            (share * (m_params.progressTo - m_params.progressFrom) + m_params.progressFrom) * 100.0;
        if (!m_params.progress(m_params.progressUser, UINT(int(percent)), 100))
            Stop();
    }
    // Lines [0, n) in rfpar::ThreadCount() chunks; body(first, last, reporter) per chunk, the
    // calling thread's chunk 0 reporting. A chunk that runs out of memory stops them all.
    template <class Body>
    void RunChunks(int n, Body&& body) {
        const int chunks = rfpar::ThreadCount();
        rfpar::ForEachPart(chunks, [&](int i) {
            // Neighbouring chunks share their bounds, so no line is lost or done twice: 10 lines
            // in 4 chunks split at 0, 2, 5, 7 and 10. The 64-bit product keeps i x n from
            // overflowing, and with fewer lines than chunks some chunks stay empty.
            const int first = int(std::int64_t(i) * n / chunks);
            const int last = int(std::int64_t(i + 1) * n / chunks);
            // Caught inside the chunk, so that the exception does not leave a worker's body; the
            // passes learn of it through Going.
            try {
                if (first < last)
                    body(first, last, i == 0);
            } catch (const std::bad_alloc&) {
                LogError("develop", "variable blur: no memory for the sums of a line");
                Stop();
            }
        });
    }

private:
    CVariableBlur& m_filter;
    const CVariableBlurParams& m_params;
    std::atomic<int> m_go{1};
};

// Prefix sums of N interleaved channels: S[(i) N + c], S[0 .. N) = 0.
template <int N>
struct PrefixSums {
    std::vector<std::uint32_t> s;
    const double* inverse = nullptr; // RunReciprocals, or null to divide
    // Mean of the samples within rho of x. The window is cut at the ends of the line and divided
    // by what is left of it: x = 1, rho = 2, n = 10 takes samples 0 to 3 and a divisor of 4. For x
    // inside the line the divisor is at least 1.
    std::uint32_t Average(int c, int x, int rho, int n) const {
        const int lo = std::max(x - rho, 0), hi = std::min(x + rho + 1, n);
        const std::uint32_t total = s[std::size_t(hi) * N + c] - s[std::size_t(lo) * N + c];
        if (inverse)
            return QuotientByReciprocal(total, inverse[hi - lo]);
        return total / std::uint32_t(hi - lo);
    }
    // The mix of A(R - 1) and A(R) for the fractional radius r in (R - 1, R].
    int Mixed(int c, int x, int R, float r, int n) const {
        // A radius of 1.25 has R = 2 and mixes 0.75 of the 3-sample mean with 0.25 of the 5-sample
        // one, so the blur grows smoothly with r. With R = 1 the inner mean is the sample itself.
        // The difference is taken in signed 64 bits because outer may be the larger of two
        // unsigned values.
        const std::uint32_t inner = Average(c, x, R - 1, n), outer = Average(c, x, R, n);
        const float d = float(std::int64_t(inner) - std::int64_t(outer));
        return int(d * (float(R) - r) + float(outer));
    }
};

template <int N, int Stride, class Sample>
void SumLine(const Sample* line, int n, PrefixSums<N>& sums) {
    // The vector is reused from line to line, and resize does not clear old values, which is why
    // the leading zeros are written by hand.
    sums.s.resize(std::size_t(n + 1) * N);
    std::uint32_t* s = sums.s.data();
    for (int c = 0; c < N; ++c)
        s[c] = 0;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < N; ++c)
            s[std::size_t(i + 1) * N + c] = s[std::size_t(i) * N + c] + line[i * Stride + c];
}

// Prefix sums of the columns [c0, c0 + B) over rows [0, h): column j of block is channel group
// j, so that one row's samples are summed side by side.
template <int N, int Stride, class Sample>
void SumColumns(const RowTable& rows, int c0, int B, int h, PrefixSums<kColumnBlock * N>& sums) {
    // A table row keeps the width of a full block even when B is smaller, so the indices do not
    // depend on B; the columns past B stay 0. With N = 3 a table row has 48 sums, and channel 1 of
    // column 2 is at 2 x 3 + 1 = 7.
    constexpr int M = kColumnBlock * N;
    sums.s.assign(std::size_t(h + 1) * M, 0u);
    std::uint32_t* s = sums.s.data();
    for (int y = 0; y < h; ++y) {
        const Sample* row = rows.At<Sample>(y) + std::size_t(c0) * Stride;
        std::uint32_t* next = s + std::size_t(y + 1) * M;
        const std::uint32_t* prev = s + std::size_t(y) * M;
        for (int j = 0; j < B; ++j)
            for (int c = 0; c < N; ++c)
                next[j * N + c] = prev[j * N + c] + row[j * Stride + c];
    }
}

template <class Sample, int Stride>
void CopyPixel(Sample* to, const Sample* from) {
    for (int c = 0; c < Stride; ++c)
        to[c] = from[c];
}

// ---- mask passes ----

template <class Sample, int N, int Stride>
int MaskPasses(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src, const CDIBPtr& mask,
               const CVariableBlurParams& params, bool banded) {
    const CDIB& s = src.Deref();
    const CDIB& o = out.Deref();
    const CDIB& m = mask.Deref();
    const int w = s.GetWidth(), h = s.GetHeight();
    const bool same = out.Holds(src.Get());
    const VariableBlurRadii radii = MakeVariableBlurRadii(params.strength, params.passes);
    const RowTable srcRows(s, banded), outRows(o, banded), maskRows(m, banded);

    // Lines whose mask is 0 throughout need no sums.
    std::vector<char> rowLive(std::size_t(h), 0), columnLive(std::size_t(w), 0);
    // Tests the radius rather than the mask byte, so a strength of 0 leaves the whole image dead
    // as well and turns the pass into a plain copy.
    for (int y = 0; y < h; ++y) {
        const BYTE* mr = maskRows.At<BYTE>(y);
        for (int x = 0; x < w; ++x)
            if (radii.R[mr[x]] > 0)
                rowLive[std::size_t(y)] = columnLive[std::size_t(x)] = 1;
    }

    const std::vector<double> inverse = RunReciprocals(std::max(w, h));
    PassControl control(filter, params);
    control.RunChunks(h, [&](int first, int last, bool reporter) {
        PrefixSums<N> sums;
        sums.inverse = inverse.empty() ? nullptr : inverse.data();
        for (int y = first; y < last && control.Going(); ++y) {
            const Sample* from = srcRows.At<Sample>(y);
            Sample* to = outRows.At<Sample>(y);
            // The column pass reads the output, so a dead row must still be copied into it when
            // the source is another image.
            if (!rowLive[std::size_t(y)]) {
                if (!same)
                    std::memcpy(to, from, std::size_t(w) * Stride * sizeof(Sample));
            } else {
                // The whole row is summed before any sample of it is written, so the averages of
                // an in-place iteration still come from the row as it was.
                SumLine<N, Stride>(from, w, sums);
                const BYTE* mr = maskRows.At<BYTE>(y);
                for (int x = 0; x < w; ++x) {
                    const int R = radii.R[mr[x]];
                    if (R <= 0) {
                        if (!same)
                            CopyPixel<Sample, Stride>(to + x * Stride, from + x * Stride);
                        continue;
                    }
                    for (int c = 0; c < N; ++c)
                        to[x * Stride + c] = Sample(sums.Mixed(c, x, R, radii.r[mr[x]], w));
                    // The fourth sample of a 64-bit pixel takes no part in the blur and is carried
                    // over unchanged.
                    for (int c = N; c < Stride; ++c)
                        to[x * Stride + c] = from[x * Stride + c];
                }
            }
            control.LineDone(reporter);
        }
    });
    // After a stop the output is only partly written; 0 tells the caller to drop it.
    if (!control.Going())
        return 0;

    // Rounds up: 35 columns make 3 blocks, the last starting at column 32 and 3 columns wide.
    const int blocks = (w + kColumnBlock - 1) / kColumnBlock;
    control.RunChunks(blocks, [&](int first, int last, bool reporter) {
        PrefixSums<kColumnBlock * N> sums;
        sums.inverse = inverse.empty() ? nullptr : inverse.data();
        for (int b = first; b < last && control.Going(); ++b) {
            const int c0 = b * kColumnBlock, B = std::min(kColumnBlock, w - c0);
            // One live column is enough to sum the whole block; its dead columns are passed over
            // below by their zero radius.
            const bool live = std::any_of(columnLive.begin() + c0, columnLive.begin() + c0 + B,
                                          [](char v) { return v != 0; });
            if (live) {
                // Reads what the row pass wrote, so the two one-dimensional blurs combine into a
                // two-dimensional one. The block is summed from top to bottom before its first
                // write, which makes working in place possible.
                SumColumns<N, Stride, Sample>(outRows, c0, B, h, sums);
                for (int y = 0; y < h; ++y) {
                    const BYTE* mr = maskRows.At<BYTE>(y) + c0;
                    Sample* to = outRows.At<Sample>(y) + std::size_t(c0) * Stride;
                    for (int j = 0; j < B; ++j) {
                        const int R = radii.R[mr[j]];
                        if (R <= 0)
                            continue;
                        for (int c = 0; c < N; ++c)
                            to[j * Stride + c] =
                                Sample(sums.Mixed(j * N + c, y, R, radii.r[mr[j]], h));
                    }
                }
            }
            // Counts columns, not blocks, to agree with the width-plus-height total that Apply
            // sets.
            for (int j = 0; j < B; ++j)
                control.LineDone(reporter);
        }
    });
    return control.Going() ? 1 : 0;
}

// MaskPasses indexes the mask with the source's coordinates, so a smaller mask would be read past
// its end.
bool MaskFits(const CDIBPtr& mask, const CDIB& source, const char* pass) {
    if (mask && mask->GetBitCount() == 8 && mask->GetWidth() == source.GetWidth() &&
        mask->GetHeight() == source.GetHeight())
        return true;
    LogWarning("develop", "variable blur %s: the mask is not an 8-bit image of the source's size",
               pass);
    return false;
}

// The test for missing images has to come first, as the later ones dereference both. The depth
// must be in the list and the same in both images, since a pass reads and writes one sample type.
bool ImagesFit(const CDIBPtr& out, const CDIBPtr& src, std::initializer_list<int> bits, bool wide,
               const char* pass) {
    if (!out || !src) {
        LogWarning("develop", "variable blur %s: no source or no output", pass);
        return false;
    }
    const int b = src->GetBitCount();
    if (std::find(bits.begin(), bits.end(), b) == bits.end() || out->GetBitCount() != b) {
        LogWarning("develop", "variable blur %s: %d bits per pixel in, %d out, not handled", pass,
                   b, out->GetBitCount());
        return false;
    }
    // 65535 samples of 65535 sum to 4294836225, just under 2^32 = 4294967296. Sums of 8-bit
    // samples would need lines of over 16 million pixels to get there, so they are not limited
    // here.
    if (wide && (src->GetWidth() > kLongestWideLine || src->GetHeight() > kLongestWideLine)) {
        LogWarning("develop", "variable blur %s: %d x %d is past the 65535 pixels of a line", pass,
                   src->GetWidth(), src->GetHeight());
        return false;
    }
    return true;
}

// Sample is the type of a channel, N the number of channels blurred and Stride the samples per
// pixel.
template <class Sample, int N, int Stride>
int MaskOperation(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                  const CDIBPtr& mask, const CVariableBlurParams& params,
                  std::initializer_list<int> bits, bool banded, const char* pass) {
    if (!ImagesFit(out, src, bits, sizeof(Sample) == 2, pass) || !MaskFits(mask, src.Deref(), pass))
        return 0;
    // Source, output and mask are walked with the same x and y, so their sizes have to agree
    // exactly; the detail passes allow an output of another size.
    if (out->GetWidth() != src->GetWidth() || out->GetHeight() != src->GetHeight()) {
        LogWarning("develop", "variable blur %s: the output is not of the source's size", pass);
        return 0;
    }
    return MaskPasses<Sample, N, Stride>(filter, out, src, mask, params, banded);
}

// ---- detail passes ----

// Where output column x and row y read a mask of size mw x mh.
struct MaskPlace {
    std::vector<int> columns;
    int mh = 0;
    int rowOffset = 0;
    double scale = 1.0;
    MaskPlace(const DetailBlurGeometry& g, int mw, int mhIn) : mh(mhIn), rowOffset(g.maskRow) {
        scale = g.scale;
        // A positive mask size in the geometry limits the part of the mask that is used; otherwise
        // its full width counts.
        const int cw = std::min(mw, g.mask.cx > 0 ? int(g.mask.cx) : mw);
        // Worked out once, since the rows share the same columns. With scale 0.5 and maskColumn
        // 10, output column 7 reads mask column 3 + 10 = 13; positions outside the mask stop at
        // its nearest edge.
        columns.resize(std::size_t(g.outputWidth));
        for (int x = 0; x < g.outputWidth; ++x)
            columns[std::size_t(x)] = std::clamp(int(x * g.scale) + g.maskColumn, 0, cw - 1);
        mh = std::min(mhIn, g.mask.cy > 0 ? int(g.mask.cy) : mhIn);
    }
    int Row(int y) const { return std::clamp(int(y * scale) + rowOffset, 0, mh - 1); }
};

// The detail value of every output pixel: the sharpness of the live Detail entries under it
// and the global sharpening; negative blurs.
class DetailField {
public:
    DetailField(const CDevelopParams& develop, const DetailBlurGeometry& g) {
        const std::array<int, 3> part = develop.DetailListsTakingPart();
        // The order has to match that of part: index i selects both the flag and the collector.
        void (*collect[3])(const CDevelopParams*, LocalMaskSet<>*) = {
            &CDevelopParams::CollectDetailBrushesSharpness,
            &CDevelopParams::CollectDetailGradientsSharpness,
            &CDevelopParams::CollectDetailRadialGradientsSharpness};
        for (int i = 0; i < 3; ++i) {
            if (!part[std::size_t(i)])
                continue;
            collect[i](&develop, &m_sets[std::size_t(i)]);
            const LocalMaskSet<>& set = m_sets[std::size_t(i)];
            for (int e = 0; e < set.Count; ++e) {
                const CDIB* mask = set.Masks[e].Get();
                if (!mask || mask->GetBitCount() != 8) {
                    LogWarning("develop", "variable blur: a Detail mask is not 8-bit; left out");
                    continue;
                }
                m_layers.push_back(Layer{mask, float(set.Amounts[e]),
                                         MaskPlace(g, mask->GetWidth(), mask->GetHeight())});
            }
        }
        // A third of the global amount is added to D, so global sharpening can cancel a local
        // blur: an amount of 60 lifts a local -20 to about 0.
        m_global = float(develop.Sharpening->Amount) * 0.33333334f;
    }
    // D for output columns [x0, x0 + n) of row y.
    void Row(int y, int x0, int n, float* d) const {
        for (int i = 0; i < n; ++i)
            d[i] = 0.0f;
        for (const Layer& layer : m_layers) {
            const BYTE* row = layer.mask->GetRow(layer.place.Row(y));
            const int* columns = layer.place.columns.data() + x0;
            for (int i = 0; i < n; ++i) {
                // The mask byte scales the entry's sharpness: -40 under a byte of 128 adds about
                // -20. Overlapping entries add up.
                const BYTE v = row[columns[i]];
                if (v != 0)
                    d[i] += layer.sharpness * float(v) * (1.0f / 255.0f);
            }
        }
        for (int i = 0; i < n; ++i)
            d[i] += m_global;
    }

private:
    struct Layer {
        const CDIB* mask;
        float sharpness;
        MaskPlace place;
    };
    std::array<LocalMaskSet<>, 3> m_sets; // keeps the masks alive
    std::vector<Layer> m_layers;
    float m_global = 0.0f;
};

// Fractions are cut off twice: sides 10 and 13 average to 11, and with centre 20 and w = 0.5 the
// result 15.5 is stored as 15.
template <class Sample>
Sample Blend3(int left, int centre, int right, float w) {
    return Sample(int(float((left + right) >> 1) * w + float(centre) * (1.0f - w)));
}

template <class Sample, int N, int Stride>
int DetailPasses(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                 const CVariableBlurParams& params, const DetailBlurGeometry& g) {
    const CDevelopParams& develop = *params.developSettings;
    const DetailField field(develop, g);
    // The radius shrinks as the working scale grows. With scale 2, ks is 0.2 / 2 = 0.1, so D = -40
    // blurs with radius 4 instead of the 8 it has at scale 1.
    const double sPrime = 1.0 / double(params.scale);
    const double k = 0.2;
    const float ks = float(k * sPrime);
    const int w = g.outputWidth, h = g.outputHeight;
    const bool same = out.Holds(src.Get());
    const RowTable srcRows(src.Deref(), false), outRows(out.Deref(), false);
    const std::vector<double> inverse = RunReciprocals(std::max(w, h));
    PassControl control(filter, params);

    control.RunChunks(h, [&](int first, int last, bool reporter) {
        PrefixSums<N> sums;
        sums.inverse = inverse.empty() ? nullptr : inverse.data();
        std::vector<float> d(static_cast<std::size_t>(w));
        for (int y = first; y < last && control.Going(); ++y) {
            // Output pixel (0, 0) corresponds to the source pixel at (sourceColumn, sourceRow).
            // The sums start there too, so averages near the edge of the region do not reach
            // beyond it.
            const Sample* from = srcRows.At<Sample>(y + g.sourceRow) + g.sourceColumn * Stride;
            Sample* to = outRows.At<Sample>(y);
            SumLine<N, Stride>(from, w, sums);
            field.Row(y, 0, w, d.data());
            for (int x = 0; x < w; ++x) {
                const float D = d[std::size_t(x)];
                // Where D is zero or positive, r comes out zero or negative, so the threshold test
                // below treats the pixel as unblurred.
                const float r = D < 0.0f ? -D * ks : -D;
                Sample* p = to + x * Stride;
                const Sample* q = from + x * Stride;
                if (double(r) < 0.01) {
                    if (!same)
                        CopyPixel<Sample, Stride>(p, q);
                    continue;
                }
                // Small radii use the two direct neighbours: r = 1 gives wt = 0.5, half centre and
                // half mean of the neighbours. The first and last pixel lack a neighbour and take
                // the sums, whose window is cut at the ends.
                if (r < 2.0f && x > 0 && x < w - 1) {
                    const float wt = r * 0.5f;
                    for (int c = 0; c < N; ++c)
                        p[c] = Blend3<Sample>(q[c - Stride], q[c], q[c + Stride], wt);
                } else {
                    // Rounding up puts r in (R - 1, R], as Mixed expects: r = 4.3 gives R = 5 and
                    // mixes the means of radii 4 and 5.
                    const int R = int(std::ceil(r));
                    for (int c = 0; c < N; ++c)
                        p[c] = Sample(sums.Mixed(c, x, R, r, w));
                }
                for (int c = N; c < Stride; ++c)
                    p[c] = q[c];
            }
            control.LineDone(reporter);
        }
    });
    if (!control.Going())
        return 0;

    const int blocks = (w + kColumnBlock - 1) / kColumnBlock;
    control.RunChunks(blocks, [&](int first, int last, bool reporter) {
        PrefixSums<kColumnBlock * N> sums;
        sums.inverse = inverse.empty() ? nullptr : inverse.data();
        float d[kColumnBlock];
        for (int b = first; b < last && control.Going(); ++b) {
            const int c0 = b * kColumnBlock, B = std::min(kColumnBlock, w - c0);
            SumColumns<N, Stride, Sample>(outRows, c0, B, h, sums);
            for (int y = 0; y < h; ++y) {
                field.Row(y, c0, B, d);
                Sample* row = outRows.At<Sample>(y) + std::size_t(c0) * Stride;
                for (int j = 0; j < B; ++j) {
                    const float D = d[j];
                    // The row pass has already brought this pixel into the output, so nothing is
                    // left to do.
                    if (D >= 0.0f)
                        continue;
                    const float r = -D * ks;
                    Sample* p = row + j * Stride;
                    // Rows y - 1 and y + 1 both exist only away from the top and bottom, so the
                    // border rows go on to the sums even for small radii.
                    if (double(r) <= 1.99 && y > 0 && y < h - 1) {
                        const Sample* below = outRows.At<Sample>(y - 1) + (c0 + j) * Stride;
                        const Sample* above = outRows.At<Sample>(y + 1) + (c0 + j) * Stride;
                        const float wt = r * 0.5f;
                        for (int c = 0; c < N; ++c)
                            p[c] = Blend3<Sample>(below[c], p[c], above[c], wt);
                        continue;
                    }
                    // Columns use a whole radius here, unlike the rows: D = -12 at scale 1 gives
                    // 2.4, so R = 2 and a mean over 5 rows. A border pixel whose radius rounds to
                    // 0 keeps the value from the row pass.
                    const int R = int(std::nearbyint(float(double(-D) * k * sPrime)));
                    if (R == 0)
                        continue;
                    for (int c = 0; c < N; ++c)
                        p[c] = Sample(sums.Average(j * N + c, y, R, h));
                }
            }
            for (int j = 0; j < B; ++j)
                control.LineDone(reporter);
        }
    });
    return control.Going() ? 1 : 0;
}

template <class Sample, int N, int Stride>
int DetailOperation(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                    const CVariableBlurParams& params, std::initializer_list<int> bits,
                    const char* pass) {
    if (!ImagesFit(out, src, bits, sizeof(Sample) == 2, pass))
        return 0;
    // DetailPasses dereferences the settings without a check, so their absence has to end the
    // operation here.
    if (!params.developSettings) {
        LogWarning("develop", "variable blur %s: no develop settings", pass);
        return 0;
    }
    DetailBlurGeometry g;
    if (!MakeDetailBlurGeometry(src.Deref(), out.Deref(), params, g)) {
        LogInfo("develop", "variable blur %s: the settings have no live Detail mask", pass);
        return 0;
    }
    return DetailPasses<Sample, N, Stride>(filter, out, src, params, g);
}

} // namespace

// Past the limit the result is empty, and the passes then leave PrefixSums::inverse null and
// divide instead. Entry 0 stays 0.0 and is not used, because a window holds at least one sample.
std::vector<double> RunReciprocals(int longest) {
    std::vector<double> inverse;
    if (longest > kExactReciprocalRuns)
        return inverse;
    inverse.resize(std::size_t(longest) + 1);
    for (int c = 1; c <= longest; ++c)
        inverse[std::size_t(c)] = 1.0 / c;
    return inverse;
}

// Maps a mask byte to its radius and to that radius rounded up. The amount is shared out over the
// iterations: 100 in 5 iterations gives a step of 14, so byte 51 gets radius 2.8 and R = 3. A
// negative amount counts as 0, and fewer than one iteration as one.
VariableBlurRadii MakeVariableBlurRadii(float amount, int iterations) {
    VariableBlurRadii t;
    const float step = std::max(amount, 0.0f) * 0.7f / float(std::max(iterations, 1));
    for (int m = 0; m < 256; ++m) {
        t.r[std::size_t(m)] = float(m) * step * (1.0f / 255.0f);
        t.R[std::size_t(m)] = int(std::ceil(t.r[std::size_t(m)]));
    }
    return t;
}

// On false, g may already be partly filled, so callers use it only after true.
bool MakeDetailBlurGeometry(const CDIB& source, const CDIB& output,
                            const CVariableBlurParams& params, DetailBlurGeometry& g) {
    const CDevelopParams* develop = params.developSettings;
    if (!develop || !develop->GetFirstActiveMaskSize(kDetailGroup, g.mask))
        return false;
    g.outputWidth = source.GetWidth();
    g.outputHeight = source.GetHeight();
    g.sourceColumn = g.sourceRow = g.maskColumn = g.maskRow = 0;
    g.scale = 1.0;
    RECT bounds{0, 0, source.GetWidth(), source.GetHeight()};
    ClipCropRectToImage(develop->maskRenderRegion, develop->renderRegion, &bounds,
                        params.regionRect, output.GetSize(), source.GetSize(), params.imageSize.cx,
                        g.mask, TRUE, 0, &g.outputHeight, 0, &g.outputWidth, &g.sourceRow,
                        &g.sourceColumn, &g.maskRow, &g.maskColumn, &g.scale);
    // DetailPasses steps through the images by pointer arithmetic without bounds checks, so a
    // region that leaves either of them has to be refused here. A source column of 300 with a
    // width of 400 needs a source at least 700 wide.
    const bool fits = g.outputWidth > 0 && g.outputHeight > 0 && g.sourceColumn >= 0 &&
                      g.sourceRow >= 0 && g.sourceColumn + g.outputWidth <= source.GetWidth() &&
                      g.sourceRow + g.outputHeight <= source.GetHeight() &&
                      g.outputWidth <= output.GetWidth() && g.outputHeight <= output.GetHeight();
    if (!fits)
        LogWarning("develop",
                   "variable blur: the region %d x %d at (%d, %d) reaches outside the %d x %d "
                   "source or the %d x %d output",
                   g.outputWidth, g.outputHeight, g.sourceColumn, g.sourceRow, source.GetWidth(),
                   source.GetHeight(), output.GetWidth(), output.GetHeight());
    return fits;
}

int VariableBlurByMask8(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                        const CDIBPtr& mask, const CVariableBlurParams& params) {
    return MaskOperation<BYTE, 1, 1>(filter, out, src, mask, params, {8, 16}, false, "mask8");
}

int VariableBlurByMask16(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                         const CDIBPtr& mask, const CVariableBlurParams& params) {
    return MaskOperation<WORD, 1, 1>(filter, out, src, mask, params, {16}, false, "mask16");
}

int VariableBlurByMask24(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                         const CDIBPtr& mask, const CVariableBlurParams& params) {
    return MaskOperation<BYTE, 3, 3>(filter, out, src, mask, params, {24, 64}, false, "mask24");
}

int VariableBlurByMask64(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                         const CDIBPtr& mask, const CVariableBlurParams& params) {
    return MaskOperation<WORD, 3, 4>(filter, out, src, mask, params, {64}, false, "mask64");
}

// Same pass with the row pointers gathered one by one, for images whose rows are not evenly
// spaced.
int VariableBlurByMask24Banded(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                               const CDIBPtr& mask, const CVariableBlurParams& params) {
    return MaskOperation<BYTE, 3, 3>(filter, out, src, mask, params, {24, 64}, true,
                                     "mask24 banded");
}

int VariableBlurByMask64Banded(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                               const CDIBPtr& mask, const CVariableBlurParams& params) {
    return MaskOperation<WORD, 3, 4>(filter, out, src, mask, params, {64}, true, "mask64 banded");
}

int VariableBlurByDetail24(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                           const CVariableBlurParams& params) {
    return DetailOperation<BYTE, 3, 3>(filter, out, src, params, {24, 64}, "detail24");
}

int VariableBlurByDetail64(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                           const CVariableBlurParams& params) {
    return DetailOperation<WORD, 3, 4>(filter, out, src, params, {64}, "detail64");
}

// Tints the pixels under the Detail mask. Missing settings, a depth other than 24 or 64 bits, or a
// mask that is not 8-bit leave the image as it is, without a warning.
void DrawDetailMaskOverlay(const CDIBPtr& out, const CVariableBlurParams& params,
                           const DetailBlurGeometry& g) {
    const CDevelopParams* develop = params.developSettings;
    if (!out || !develop)
        return;
    const int bits = out->GetBitCount();
    if (bits != 24 && bits != 64)
        return;
    const std::array<int, 3> part = develop->DetailListsTakingPart();
    BYTE overlay8[3] = {0, 0, 0};
    WORD overlay16[4] = {0, 0, 0, 0};
    const CDIBPtr shown = develop->GetDetailMask(part[0], part[1], part[2], overlay8, overlay16);
    if (!shown || shown->GetBitCount() != 8)
        return;
    const MaskPlace place(g, shown->GetWidth(), shown->GetHeight());
    const int w = std::min(g.outputWidth, out->GetWidth());
    const int h = std::min(g.outputHeight, out->GetHeight());
    rfpar::ForEach(0, h, 8, [&](int y) {
        const BYTE* m = shown->GetRow(place.Row(y));
        BYTE* row = out->GetRow(y);
        for (int x = 0; x < w; ++x) {
            const int v = m[place.columns[std::size_t(x)]];
            if (v == 0)
                continue;
            // Both branches aim at the same opacity, about 59 percent under a full mask byte: 255
            // gives 150 of 255 here and about 38550 in the 16-bit branch, which is 150 x 257, the
            // same share of 65535.
            if (bits == 24)
                BlendPixelRGB8(row + 3 * x, overlay8, v * 150 / 255, BLEND_NORMAL);
            else
                BlendPixelRGBA16(reinterpret_cast<WORD*>(row) + 4 * x, overlay16,
                                 int(v * 151.1764705882353), BLEND_NORMAL, ALPHA_COLOR_ONLY);
        }
    });
}
