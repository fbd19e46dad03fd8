#include "imaging/TentBlur.h"

#include "platform/win/CpuFeatures.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using i64 = std::int64_t;

// The lane loops are written once and compiled twice: as they stand and inside an AVX2
// function. No FMA in either target, and the file is built without contraction, so both give
// the same bytes.
#define RF_AVX2 __attribute__((target("avx2")))
#define RF_LANES __attribute__((always_inline)) inline

std::atomic<int> g_vectorMode{-1};

bool VectorLanes() {
    return g_vectorMode.load(std::memory_order_relaxed) != 0 && rfcpu::HasAvx2();
}

// Sample columns of one column-pass strip: its state and the rows it touches stay in cache.
constexpr int kStripSamples = 1024;
// Rows filtered side by side in the row pass.
constexpr int kBlockRows = 16;
// Half-widths beyond this have no meaning for any image and would only spin.
constexpr float kMaxHalfWidth = 1073741824.0f;

struct FracGeometry {
    i64 f = 1;
    float alpha = 0.0f;
    float W = 1.0f;
};

bool FracGeometryOf(float radius, FracGeometry& g) {
    const float r = 0.75f * radius;
    const float b = std::sqrt(r * r + 1.0f);
    const float whole = std::floor(b);
    if (!(whole < kMaxHalfWidth))
        return false;
    g.f = std::max<i64>(1, i64(whole));
    g.alpha = b - float(g.f);
    g.W = float(2 * g.f + 1) * g.alpha + float(g.f * g.f);
    return true;
}

bool IntHalfWidthOf(float radius, i64& D) {
    const float whole = std::trunc(0.75f * radius + 0.5f);
    if (!(whole < kMaxHalfWidth))
        return false;
    D = i64(whole) + 1;
    return true;
}

// One strip of lanes along a line of n positions: in[i] + offset is lane 0 at position i, read
// edge-extended (the end positions repeat outward), out[k] + offset where position k goes.
template <class Sample>
struct Strip {
    i64 n = 0;
    int lanes = 0;
    const Sample* const* in = nullptr;
    Sample* const* out = nullptr;
    std::size_t offset = 0;

    const Sample* At(i64 i) const { return in[std::clamp<i64>(i, 0, n - 1)] + offset; }
    Sample* OutAt(i64 k) const { return out[k] + offset; }
};

template <class Sample, bool kRoundHalfUp>
RF_LANES Sample ToSample(float y) {
    if constexpr (kRoundHalfUp)
        return Sample(int(y + 0.5f));
    else
        return Sample(int(y));
}

bool KeepGoing(const std::atomic<int>* keepGoing) {
    return !keepGoing || keepGoing->load(std::memory_order_relaxed) != 0;
}

// One step of one lane of the fractional tent from k = 0 on: the sample at k + f comes in, the
// one at k - f - 1 leaves, the slope turns at k - f and k. Answers the new sum.
template <class Sample>
RF_LANES float FracStep(float& S, float& T, float alpha, Sample next, Sample leaving, Sample first,
                        Sample centre) {
    const float v = float(next);
    float s = S + (alpha * v + T);
    float t = T + v;
    s = s - alpha * float(leaving);
    t = t + float(int(first) - 2 * int(centre));
    S = s;
    T = t;
    return s;
}

// The fractional tent's running sums: S the weighted sum, T its slope, one of each per lane.
// Step k reads the sample at k + f; from k = 0 on it emits position k.
template <class Sample, class Product, bool kRoundHalfUp>
RF_LANES bool FracLanes(const FracGeometry& g, bool renormalize, const Strip<Sample>& line,
                        float* __restrict S, float* __restrict T,
                        const std::atomic<int>* keepGoing) {
    const int lanes = line.lanes;
    const i64 f = g.f, n = line.n;
    const float alpha = g.alpha, W = g.W;
    const Sample* __restrict x0 = line.At(0);
    const Sample* __restrict xl = line.At(n - 1);
    for (int j = 0; j < lanes; ++j) {
        S[j] = float(x0[j]);
        T[j] = -float(x0[j]);
    }
    for (i64 k = -2 * f - 1; k < -f; ++k)
        for (int j = 0; j < lanes; ++j) {
            const float v = float(x0[j]);
            S[j] = S[j] + (alpha * v + T[j]);
            T[j] = T[j] + v;
        }
    for (i64 k = -f; k < 0; ++k) {
        const Sample* __restrict next = line.At(k + f);
        for (int j = 0; j < lanes; ++j) {
            const float v = float(next[j]);
            S[j] = S[j] + (alpha * v + T[j]);
            T[j] = T[j] + v;
            T[j] = T[j] - float(2 * int(x0[j]));
        }
    }
    for (i64 k = 0; k < n; ++k) {
        if (!KeepGoing(keepGoing))
            return false;
        const Sample* __restrict next = line.At(k + f);
        const Sample* __restrict leaving = line.At(k - f - 1);
        const Sample* __restrict first = line.At(k - f);
        const Sample* __restrict centre = line.At(k);
        Sample* __restrict y = line.OutAt(k);
        const i64 L = f - k, R = f + k - n;
        if (!renormalize || (L < 1 && R < 0)) {
            for (int j = 0; j < lanes; ++j)
                y[j] = ToSample<Sample, kRoundHalfUp>(
                    FracStep(S[j], T[j], alpha, next[j], leaving[j], first[j], centre[j]) / W);
            continue;
        }
        // The outside weights, truncated to whole numbers.
        const Product wl =
            L >= 1 ? Product(std::trunc(float(L * (L - 1) / 2) + float(L) * alpha)) : Product(0);
        const Product wr = R >= 0
                               ? Product(std::trunc(float(R * (R + 1) / 2) + float(R + 1) * alpha))
                               : Product(0);
        const float denominator = (W - float(wl)) - float(wr);
        for (int j = 0; j < lanes; ++j) {
            const float s = FracStep(S[j], T[j], alpha, next[j], leaving[j], first[j], centre[j]);
            const float edges = (s - float(wl * Product(x0[j]))) - float(wr * Product(xl[j]));
            y[j] = ToSample<Sample, kRoundHalfUp>(edges / denominator);
        }
    }
    return true;
}

// num / q for 0 <= num < 2^31: a float estimate within one of the quotient, then corrected.
RF_LANES std::int32_t DivideExact(std::int32_t num, std::int32_t q, float inverse) {
    std::int32_t y = std::int32_t(float(num) * inverse);
    const std::int32_t r = num - y * q;
    y += std::int32_t(r >= q);
    y -= std::int32_t(r < 0);
    return y;
}

// The whole-number tent's running sums. Step k emits position k before it adds the sample at
// k + D.
template <class Sample, class Sum>
RF_LANES bool IntLanes(i64 D, bool renormalize, const Strip<Sample>& line, Sum* __restrict S,
                       Sum* __restrict T, const std::atomic<int>* keepGoing) {
    const int lanes = line.lanes;
    const i64 n = line.n;
    const Sample* __restrict x0 = line.At(0);
    const Sample* __restrict xl = line.At(n - 1);
    // The D steps that read only the first sample, summed at once: exact in integers.
    const Sum lead = Sum(D), leadSum = Sum(D * (D + 1) / 2);
    for (int j = 0; j < lanes; ++j) {
        T[j] = lead * Sum(x0[j]);
        S[j] = leadSum * Sum(x0[j]);
    }
    for (i64 k = -D; k < 0; ++k) {
        const Sample* __restrict next = line.At(k + D);
        for (int j = 0; j < lanes; ++j) {
            Sum t = T[j] - 2 * Sum(x0[j]);
            t += Sum(next[j]);
            T[j] = t;
            S[j] += t;
        }
    }
    const Sum q0 = Sum(D * D), half0 = q0 / 2;
    const float inverse0 = 1.0f / float(q0);
    for (i64 k = 0; k < n; ++k) {
        if (!KeepGoing(keepGoing))
            return false;
        const Sample* __restrict leaving = line.At(k - D);
        const Sample* __restrict centre = line.At(k);
        const Sample* __restrict next = line.At(k + D);
        Sample* __restrict y = line.OutAt(k);
        const i64 left = D - k, R = k + D - n;
        const Sum GL = renormalize && left >= 1 ? Sum((left - 1) * left / 2) : Sum(0);
        const Sum GR = renormalize && R >= 0 ? Sum(R * (R + 1) / 2) : Sum(0);
        if (GL == 0 && GR == 0) {
            for (int j = 0; j < lanes; ++j) {
                Sum t = T[j] + Sum(leaving[j]) - 2 * Sum(centre[j]);
                if constexpr (std::is_same_v<Sum, std::int32_t>)
                    y[j] = Sample(DivideExact(S[j] + half0, q0, inverse0));
                else
                    y[j] = Sample((S[j] + half0) / q0);
                t += Sum(next[j]);
                T[j] = t;
                S[j] += t;
            }
            continue;
        }
        const Sum q = q0 - GL - GR, half = q / 2;
        for (int j = 0; j < lanes; ++j) {
            Sum t = T[j] + Sum(leaving[j]) - 2 * Sum(centre[j]);
            y[j] = Sample((S[j] - GL * Sum(x0[j]) - GR * Sum(xl[j]) + half) / q);
            t += Sum(next[j]);
            T[j] = t;
            S[j] += t;
        }
    }
    return true;
}

template <class Sample, class Product, bool kRoundHalfUp>
bool FracLanesPlain(const FracGeometry& g, bool renormalize, const Strip<Sample>& line, float* S,
                    float* T, const std::atomic<int>* keepGoing) {
    return FracLanes<Sample, Product, kRoundHalfUp>(g, renormalize, line, S, T, keepGoing);
}
template <class Sample, class Sum>
bool IntLanesPlain(i64 D, bool renormalize, const Strip<Sample>& line, Sum* S, Sum* T,
                   const std::atomic<int>* keepGoing) {
    return IntLanes<Sample, Sum>(D, renormalize, line, S, T, keepGoing);
}

#if defined(__x86_64__) || defined(__i386__)
template <class Sample, class Product, bool kRoundHalfUp>
RF_AVX2 bool FracLanesAvx2(const FracGeometry& g, bool renormalize, const Strip<Sample>& line,
                           float* S, float* T, const std::atomic<int>* keepGoing) {
    return FracLanes<Sample, Product, kRoundHalfUp>(g, renormalize, line, S, T, keepGoing);
}
template <class Sample, class Sum>
RF_AVX2 bool IntLanesAvx2(i64 D, bool renormalize, const Strip<Sample>& line, Sum* S, Sum* T,
                          const std::atomic<int>* keepGoing) {
    return IntLanes<Sample, Sum>(D, renormalize, line, S, T, keepGoing);
}
#endif

// The state of one call shared by its chunks: the continue flag and the finished lines.
class CTentRun {
public:
    CTentRun(const CGaussianBlurParams& params, int totalLines)
        : m_params(params), m_total(totalLines) {}

    bool KeepGoing() const { return m_keepGoing.load(std::memory_order_relaxed) != 0; }
    const std::atomic<int>* Flag() const { return &m_keepGoing; }

    // Counts finished lines; the calling thread reports, and a 0 answer cancels.
    void LinesDone(int count) {
        const int done = m_lines.fetch_add(count, std::memory_order_relaxed) + count;
        if (!m_params.progress || std::this_thread::get_id() != m_caller)
            return;
        const double p =
            ((double(done) / double(m_total)) * (m_params.progressTo - m_params.progressFrom) +
             m_params.progressFrom) *
            100.0;
        if (m_params.progress(m_params.progressUser, UINT(i64(p)), 100) == 0)
            m_keepGoing.store(0, std::memory_order_relaxed);
    }

private:
    const CGaussianBlurParams& m_params;
    const int m_total;
    const std::thread::id m_caller = std::this_thread::get_id();
    std::atomic<int> m_keepGoing{1};
    std::atomic<int> m_lines{0};
};

// [first, last) of chunk i of T over count lines.
std::pair<i64, i64> ChunkRange(int i, int chunks, int count) {
    return {i64(i) * count / chunks, i64(i + 1) * count / chunks};
}

// Runs the two passes with lanes(strip, S, T, keepGoing) -> bool filtering one strip.
template <class Sample, class State, int channels, class Lanes>
int RunPasses(const TentImage& image, const CGaussianBlurParams& params, Lanes lanes) {
    const int width = image.width, height = image.height;
    std::vector<const Sample*> inRows(static_cast<std::size_t>(height));
    std::vector<Sample*> outRows(static_cast<std::size_t>(height));
    for (int r = 0; r < height; ++r) {
        inRows[std::size_t(r)] = reinterpret_cast<const Sample*>(image.inputRows[r]);
        outRows[std::size_t(r)] = reinterpret_cast<Sample*>(image.outputRows[r]);
    }
    CTentRun run(params, width + height);
    // A few chunks per thread, so that a thread slowed by other work leaves its share to the
    // others; the calling thread always takes the first.
    const int chunks = 4 * std::max(1, rfpar::ThreadCount());
    const int columnChunks = std::min(chunks, width), rowChunks = std::min(chunks, height);

    rfpar::ForEachPart(columnChunks, [&](int chunk) {
        const auto [first, last] = ChunkRange(chunk, columnChunks, width);
        const i64 stripPixels = std::max(1, kStripSamples / channels);
        std::vector<State> S(std::size_t(stripPixels * channels)), T(S.size());
        for (i64 c = first; c < last && run.KeepGoing(); c += stripPixels) {
            const i64 end = std::min(last, c + stripPixels);
            Strip<Sample> strip;
            strip.n = height;
            strip.lanes = int((end - c) * channels);
            strip.in = inRows.data();
            strip.out = outRows.data();
            strip.offset = std::size_t(c * channels);
            lanes(strip, S.data(), T.data(), nullptr);
            run.LinesDone(int(end - c));
        }
    });
    if (!run.KeepGoing())
        return 0;

    rfpar::ForEachPart(rowChunks, [&](int chunk) {
        const auto [first, last] = ChunkRange(chunk, rowChunks, height);
        const std::size_t blockLanes = std::size_t(kBlockRows * channels);
        // The block's rows side by side, position by position: in, and what the pass emits.
        std::vector<Sample> across(std::size_t(width) * blockLanes),
            emitted(std::size_t(width) * blockLanes);
        std::vector<const Sample*> acrossRows(static_cast<std::size_t>(width));
        std::vector<Sample*> emittedRows(static_cast<std::size_t>(width));
        std::vector<State> S(blockLanes), T(blockLanes);
        for (i64 r = first; r < last && run.KeepGoing(); r += kBlockRows) {
            const int rows = int(std::min<i64>(kBlockRows, last - r));
            const std::size_t laneCount = std::size_t(rows * channels);
            for (std::size_t x = 0; x < std::size_t(width); ++x) {
                acrossRows[x] = across.data() + x * laneCount;
                emittedRows[x] = emitted.data() + x * laneCount;
            }
            for (int i = 0; i < rows; ++i) {
                const Sample* __restrict row = outRows[std::size_t(r + i)];
                Sample* __restrict to = across.data() + std::size_t(i * channels);
                for (int x = 0; x < width; ++x, to += laneCount, row += channels)
                    for (int c = 0; c < channels; ++c)
                        to[c] = row[c];
            }
            Strip<Sample> strip;
            strip.n = width;
            strip.lanes = int(laneCount);
            strip.in = acrossRows.data();
            strip.out = emittedRows.data();
            if (!lanes(strip, S.data(), T.data(), run.Flag()))
                return;
            for (int i = 0; i < rows; ++i) {
                Sample* __restrict row = outRows[std::size_t(r + i)];
                const Sample* __restrict from = emitted.data() + std::size_t(i * channels);
                for (int x = 0; x < width; ++x, from += laneCount, row += channels)
                    for (int c = 0; c < channels; ++c)
                        row[c] = from[c];
            }
            run.LinesDone(rows);
        }
    });
    return run.KeepGoing() ? 1 : 0;
}

int LayoutBits(TentLayout layout) {
    switch (layout) {
    case TentLayout::Colour24:
        return 24;
    case TentLayout::Gray8:
        return 8;
    case TentLayout::Gray16:
    case TentLayout::Gray16Wide:
        return 16;
    }
    return 0;
}

bool Suits(TentLayout layout, const TentImage& image) {
    return image.bitCount == LayoutBits(layout) && image.width > 0 && image.height > 0 &&
           image.inputRows && image.outputRows;
}

// Whether edge weights up to maxWeight times a sample stay inside 32 bits.
bool FitsIn32(i64 maxWeight, int maxSample) {
    return double(maxWeight) * double(maxSample) < double(std::numeric_limits<std::int32_t>::max());
}

template <class Sample, class Product, bool kRoundHalfUp, int channels>
int RunFrac(const FracGeometry& g, const TentImage& image, const CGaussianBlurParams& params) {
    const bool renormalize = params.renormalizeEdges != 0;
    const bool vector = VectorLanes();
    return RunPasses<Sample, float, channels>(
        image, params,
        [&](const Strip<Sample>& strip, float* S, float* T, const std::atomic<int>* keepGoing) {
#if defined(__x86_64__) || defined(__i386__)
            if (vector)
                return FracLanesAvx2<Sample, Product, kRoundHalfUp>(g, renormalize, strip, S, T,
                                                                    keepGoing);
#endif
            return FracLanesPlain<Sample, Product, kRoundHalfUp>(g, renormalize, strip, S, T,
                                                                 keepGoing);
        });
}

template <class Sample, class Sum, int channels>
int RunInt(i64 D, const TentImage& image, const CGaussianBlurParams& params) {
    const bool renormalize = params.renormalizeEdges != 0;
    const bool vector = VectorLanes();
    return RunPasses<Sample, Sum, channels>(
        image, params,
        [&](const Strip<Sample>& strip, Sum* S, Sum* T, const std::atomic<int>* keepGoing) {
#if defined(__x86_64__) || defined(__i386__)
            if (vector)
                return IntLanesAvx2<Sample, Sum>(D, renormalize, strip, S, T, keepGoing);
#endif
            return IntLanesPlain<Sample, Sum>(D, renormalize, strip, S, T, keepGoing);
        });
}

// The stride rule of the kernels' own row addressing.
struct StrideRows {
    std::vector<const BYTE*> in;
    std::vector<BYTE*> out;
    TentImage image;

    StrideRows(BYTE* outputBits, const BITMAPINFOHEADER* header, const BYTE* inputBits) {
        if (!header || !outputBits || !inputBits)
            return;
        image.width = header->biWidth;
        image.height = std::abs(header->biHeight);
        image.bitCount = header->biBitCount;
        if (image.width <= 0 || image.height <= 0)
            return;
        const std::size_t stride =
            (std::size_t(image.bitCount) * std::size_t(image.width) + 31) / 32 * 4;
        in.resize(std::size_t(image.height));
        out.resize(in.size());
        for (std::size_t r = 0; r < in.size(); ++r) {
            in[r] = inputBits + r * stride;
            out[r] = outputBits + r * stride;
        }
        image.inputRows = in.data();
        image.outputRows = out.data();
    }
};

} // namespace

int TentBlur(TentLayout layout, const TentImage& image, const CGaussianBlurParams& params) {
    if (!Suits(layout, image))
        return 0;
    FracGeometry g;
    if (!FracGeometryOf(params.radius, g)) {
        LogWarning("imaging", "tent blur: radius %g has no usable half-width",
                   double(params.radius));
        return 0;
    }
    // The largest truncated edge weight times the largest sample decides the product width.
    const i64 maxWeight = g.f * (g.f - 1) / 2 + 2 * g.f;
    switch (layout) {
    case TentLayout::Colour24:
        return FitsIn32(maxWeight, 255)
                   ? RunFrac<std::uint8_t, std::int32_t, true, 3>(g, image, params)
                   : RunFrac<std::uint8_t, i64, true, 3>(g, image, params);
    case TentLayout::Gray8:
        return FitsIn32(maxWeight, 255)
                   ? RunFrac<std::uint8_t, std::int32_t, false, 1>(g, image, params)
                   : RunFrac<std::uint8_t, i64, false, 1>(g, image, params);
    case TentLayout::Gray16:
        return FitsIn32(maxWeight, 65535)
                   ? RunFrac<std::uint16_t, std::int32_t, false, 1>(g, image, params)
                   : RunFrac<std::uint16_t, i64, false, 1>(g, image, params);
    case TentLayout::Gray16Wide:
        return RunFrac<std::uint16_t, i64, false, 1>(g, image, params);
    }
    return 0;
}

int TentBlurInt(TentLayout layout, const TentImage& image, const CGaussianBlurParams& params) {
    if (!Suits(layout, image))
        return 0;
    i64 D = 1;
    if (!IntHalfWidthOf(params.radius, D)) {
        LogWarning("imaging", "integer tent blur: radius %g has no usable half-width",
                   double(params.radius));
        return 0;
    }
    // 32-bit sums while the whole sum, its rounding bias and the exact division's check fit.
    const auto fits = [&](int maxSample) { return FitsIn32(D * D, maxSample + 2); };
    switch (layout) {
    case TentLayout::Colour24:
        return fits(255) ? RunInt<std::uint8_t, std::int32_t, 3>(D, image, params)
                         : RunInt<std::uint8_t, i64, 3>(D, image, params);
    case TentLayout::Gray8:
        return fits(255) ? RunInt<std::uint8_t, std::int32_t, 1>(D, image, params)
                         : RunInt<std::uint8_t, i64, 1>(D, image, params);
    case TentLayout::Gray16:
    case TentLayout::Gray16Wide:
        return fits(65535) ? RunInt<std::uint16_t, std::int32_t, 1>(D, image, params)
                           : RunInt<std::uint16_t, i64, 1>(D, image, params);
    }
    return 0;
}

int TentBlur(TentLayout layout, BYTE* outputBits, const BITMAPINFOHEADER* inputHeader,
             const BYTE* inputBits, const CGaussianBlurParams& params) {
    const StrideRows rows(outputBits, inputHeader, inputBits);
    return TentBlur(layout, rows.image, params);
}

int TentBlurInt(TentLayout layout, BYTE* outputBits, const BITMAPINFOHEADER* inputHeader,
                const BYTE* inputBits, const CGaussianBlurParams& params) {
    const StrideRows rows(outputBits, inputHeader, inputBits);
    return TentBlurInt(layout, rows.image, params);
}

void SetTentVectorFormsForTesting(int mode) {
    g_vectorMode.store(mode, std::memory_order_relaxed);
}
