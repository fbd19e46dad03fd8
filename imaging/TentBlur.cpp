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

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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
// Rows filtered side by side in the row pass, a multiple of the 16 a byte transpose takes.
constexpr int kBlockRows = 16;
// The 8-bit vector kernel's lanes per step.
constexpr int kGroupLanes = 16;
// How many steps ahead the 8-bit kernel asks for its lines: a line of a column strip starts a
// new page, where the processor's own prefetch has to learn the stream again.
constexpr i64 kPrefetchSteps = 8;
// The longest lag the row pass gives an in-place kernel, in positions of buffer.
constexpr i64 kMaxRowLag = 4096;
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

// The fractional tent over 8-bit samples with 32-bit edge products, 16 lanes a step in
// intrinsics: per lane the same float operations in the same order as FracLanes.
struct FracU8Avx2 {
    __m256 alpha, W, half;

    RF_AVX2 RF_LANES static __m256 Floats(__m128i bytes) {
        return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
    }
    RF_AVX2 RF_LANES static __m128i Load(const std::uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    // The low byte of each of 16 int32 lanes, as the conversion to the sample keeps it.
    RF_AVX2 RF_LANES static void StoreLowBytes(std::uint8_t* y, __m256i a, __m256i b) {
        const __m256i mask = _mm256_set1_epi32(0xFF);
        const __m256i words = _mm256_permute4x64_epi64(
            _mm256_packus_epi32(_mm256_and_si256(a, mask), _mm256_and_si256(b, mask)), 0xD8);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(y),
            _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
    }
    // The steps before position 0, which read x0 (and from k = -f on the sample at k + f).
    RF_AVX2 void Lead(i64 f, const Strip<std::uint8_t>& line, float* S, float* T, int j) const {
        const __m128i x0 = Load(line.At(0) + j);
        for (int h = 0; h < 2; ++h) {
            const __m256 v0 = Floats(h ? _mm_srli_si128(x0, 8) : x0);
            const __m256 twice = _mm256_add_ps(v0, v0);
            __m256 s = v0, t = _mm256_sub_ps(_mm256_setzero_ps(), v0);
            for (i64 k = -2 * f - 1; k < -f; ++k) {
                s = _mm256_add_ps(s, _mm256_add_ps(_mm256_mul_ps(alpha, v0), t));
                t = _mm256_add_ps(t, v0);
            }
            for (i64 k = -f; k < 0; ++k) {
                const __m128i next = Load(line.At(k + f) + j);
                const __m256 v = Floats(h ? _mm_srli_si128(next, 8) : next);
                s = _mm256_add_ps(s, _mm256_add_ps(_mm256_mul_ps(alpha, v), t));
                t = _mm256_add_ps(t, v);
                t = _mm256_sub_ps(t, twice);
            }
            _mm256_storeu_ps(S + j + 8 * h, s);
            _mm256_storeu_ps(T + j + 8 * h, t);
        }
    }
    // Eight bytes from p, widened.
    RF_AVX2 RF_LANES static __m256 Floats8(const std::uint8_t* p) {
        return _mm256_cvtepi32_ps(Ints8(p));
    }
    RF_AVX2 RF_LANES static __m256i Ints8(const std::uint8_t* p) {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    // One step of 16 lanes; edges (when set) takes the outside weights off before the divide.
    template <bool kEdges, bool kRoundHalfUp>
    RF_AVX2 RF_LANES void
    Step(const std::uint8_t* next, const std::uint8_t* leaving, const std::uint8_t* first,
         const std::uint8_t* centre, std::uint8_t* y, float* S, float* T, const std::uint8_t* x0,
         const std::uint8_t* xl, __m256i wl, __m256i wr, __m256 divisor) const {
        const __m256i c16 = _mm256_cvtepu8_epi16(Load(centre));
        // first - 2 x centre, exact in 16 bits.
        const __m256i d16 =
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load(first)), _mm256_add_epi16(c16, c16));
        __m256i out[2];
        for (int h = 0; h < 2; ++h) {
            const __m256 v = Floats8(next + 8 * h);
            const __m256 gone = Floats8(leaving + 8 * h);
            const __m256 d = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(
                h ? _mm256_extracti128_si256(d16, 1) : _mm256_castsi256_si128(d16)));
            const __m256 S0 = _mm256_loadu_ps(S + 8 * h), T0 = _mm256_loadu_ps(T + 8 * h);
            __m256 s = _mm256_add_ps(S0, _mm256_add_ps(_mm256_mul_ps(alpha, v), T0));
            __m256 t = _mm256_add_ps(T0, v);
            s = _mm256_sub_ps(s, _mm256_mul_ps(alpha, gone));
            t = _mm256_add_ps(t, d);
            _mm256_storeu_ps(S + 8 * h, s);
            _mm256_storeu_ps(T + 8 * h, t);
            if constexpr (kEdges) {
                const __m256i left = _mm256_mullo_epi32(wl, Ints8(x0 + 8 * h));
                const __m256i right = _mm256_mullo_epi32(wr, Ints8(xl + 8 * h));
                s = _mm256_sub_ps(_mm256_sub_ps(s, _mm256_cvtepi32_ps(left)),
                                  _mm256_cvtepi32_ps(right));
            }
            __m256 q = _mm256_div_ps(s, divisor);
            if constexpr (kRoundHalfUp)
                q = _mm256_add_ps(q, half);
            out[h] = _mm256_cvttps_epi32(q);
        }
        StoreLowBytes(y, out[0], out[1]);
    }
};

// FracLanes for lanes [0, line.lanes & ~15) of an 8-bit strip.
template <bool kRoundHalfUp>
RF_AVX2 bool FracU8Lanes(const FracGeometry& g, bool renormalize, const Strip<std::uint8_t>& line,
                         float* S, float* T, const std::atomic<int>* keepGoing) {
    const int lanes = line.lanes & ~(kGroupLanes - 1);
    const i64 f = g.f, n = line.n;
    const FracU8Avx2 kernel{_mm256_set1_ps(g.alpha), _mm256_set1_ps(g.W), _mm256_set1_ps(0.5f)};
    for (int j = 0; j < lanes; j += kGroupLanes)
        kernel.Lead(f, line, S, T, j);
    const std::uint8_t* x0 = line.At(0);
    const std::uint8_t* xl = line.At(n - 1);
    const __m256i none = _mm256_setzero_si256();
    for (i64 k = 0; k < n; ++k) {
        if (!KeepGoing(keepGoing))
            return false;
        const std::uint8_t* next = line.At(k + f);
        const std::uint8_t* leaving = line.At(k - f - 1);
        const std::uint8_t* first = line.At(k - f);
        const std::uint8_t* centre = line.At(k);
        std::uint8_t* y = line.OutAt(k);
        if (line.lanes > kGroupLanes * 4 && k + kPrefetchSteps < n) {
            const std::uint8_t* ahead = line.At(k + f + kPrefetchSteps);
            const std::uint8_t* out = line.OutAt(k + kPrefetchSteps);
            for (int j = 0; j < line.lanes; j += 64) {
                _mm_prefetch(reinterpret_cast<const char*>(ahead + j), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(out + j), _MM_HINT_T0);
            }
        }
        const i64 L = f - k, R = f + k - n;
        if (!renormalize || (L < 1 && R < 0)) {
            for (int j = 0; j < lanes; j += kGroupLanes)
                kernel.Step<false, kRoundHalfUp>(next + j, leaving + j, first + j, centre + j,
                                                 y + j, S + j, T + j, x0, xl, none, none, kernel.W);
            continue;
        }
        const std::int32_t wl =
            L >= 1 ? std::int32_t(std::trunc(float(L * (L - 1) / 2) + float(L) * g.alpha)) : 0;
        const std::int32_t wr =
            R >= 0 ? std::int32_t(std::trunc(float(R * (R + 1) / 2) + float(R + 1) * g.alpha)) : 0;
        const __m256 denominator = _mm256_set1_ps((g.W - float(wl)) - float(wr));
        const __m256i vwl = _mm256_set1_epi32(wl), vwr = _mm256_set1_epi32(wr);
        for (int j = 0; j < lanes; j += kGroupLanes)
            kernel.Step<true, kRoundHalfUp>(next + j, leaving + j, first + j, centre + j, y + j,
                                            S + j, T + j, x0 + j, xl + j, vwl, vwr, denominator);
    }
    return true;
}
#endif

// The lanes of a strip from lane `from` on, as a strip of their own.
template <class Sample>
Strip<Sample> LanesFrom(const Strip<Sample>& line, int from) {
    Strip<Sample> rest = line;
    rest.lanes = line.lanes - from;
    rest.offset = line.offset + std::size_t(from);
    return rest;
}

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

// The row pass's block of kBlockRows rows laid out position by position: at position x, lane
// c x kBlockRows + i is channel c of row i. Rows past the block's own repeat its last row.
// With a lag of L > 0 the kernel emits position k over the input of position k - L, which
// (for L = f + 1) it has read for the last time in that step: one buffer in cache, not two.
template <class Sample, int channels>
class CRowBlock {
public:
    CRowBlock(int width, i64 lag)
        : m_width(width), m_lag(std::size_t(lag)), m_across(Size(width + lag)),
          m_emitted(lag > 0 ? 0 : Size(width)), m_acrossAt(std::size_t(width)),
          m_emittedAt(std::size_t(width)) {
        for (std::size_t x = 0; x < std::size_t(width); ++x) {
            m_acrossAt[x] = m_across.data() + (x + m_lag) * kPositionLanes;
            m_emittedAt[x] = Emitted() + x * kPositionLanes;
        }
    }

    Strip<Sample> Gather(Sample* const* rows, int count) {
        for (int i = 0; i < kBlockRows; ++i)
            m_rows[i] = rows[std::min(i, count - 1)];
        Transpose(m_rows, m_across.data() + m_lag * kPositionLanes, /*toLanes=*/true, kBlockRows);
        Strip<Sample> strip;
        strip.n = m_width;
        strip.lanes = kPositionLanes;
        strip.in = m_acrossAt.data();
        strip.out = m_emittedAt.data();
        return strip;
    }

    void Scatter(int count) { Transpose(m_rows, Emitted(), /*toLanes=*/false, count); }

private:
    static constexpr std::size_t kPositionLanes = std::size_t(kBlockRows * channels);

    static std::size_t Size(i64 positions) { return std::size_t(positions) * kPositionLanes; }
    Sample* Emitted() { return m_lag > 0 ? m_across.data() : m_emitted.data(); }

    // Samples of the rows (count of them) to or from the lanes; the lanes for one sample
    // index b of every row are kBlockRows in a row.
    void Transpose(Sample* const* rows, Sample* lanes, bool toLanes, int count) const {
        const std::size_t samples = std::size_t(m_width) * channels;
        std::size_t b = 0;
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (sizeof(Sample) == 1)
            for (; b + 16 <= samples; b += 16)
                for (int h = 0; h < count; h += 16)
                    Transpose16(rows + h, lanes + h, b, toLanes, std::min(16, count - h));
#endif
        for (; b < samples; ++b)
            for (int i = 0; i < count; ++i) {
                Sample& lane = lanes[b * kBlockRows + std::size_t(i)];
                if (toLanes)
                    lane = rows[i][b];
                else
                    rows[i][b] = lane;
            }
    }

#if defined(__x86_64__) || defined(__i386__)
    // A 16 x 16 byte transpose: four rounds of pairing vector i with i + 8 by bytes rotate
    // the (vector, byte) index by one bit each.
    static void Transpose16(Sample* const* rows, Sample* lanes, std::size_t b, bool toLanes,
                            int count) {
        __m128i x[16], y[16];
        for (int i = 0; i < 16; ++i)
            x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                toLanes ? rows[i] + b : lanes + (b + std::size_t(i)) * kBlockRows));
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 8; ++i) {
                y[2 * i] = _mm_unpacklo_epi8(x[i], x[i + 8]);
                y[2 * i + 1] = _mm_unpackhi_epi8(x[i], x[i + 8]);
            }
            std::copy(y, y + 16, x);
        }
        for (int i = 0; i < (toLanes ? 16 : count); ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(
                                 toLanes ? lanes + (b + std::size_t(i)) * kBlockRows : rows[i] + b),
                             x[i]);
    }
#endif

    const int m_width;
    const std::size_t m_lag;
    std::vector<Sample> m_across, m_emitted;
    std::vector<const Sample*> m_acrossAt;
    std::vector<Sample*> m_emittedAt;
    Sample* m_rows[kBlockRows] = {};
};

// Runs the two passes with lanes(strip, S, T, keepGoing) -> bool filtering one strip; rowLag is
// the row pass's CRowBlock lag, 0 for kernels that must not write over what they read.
template <class Sample, class State, int channels, class Lanes>
int RunPasses(const TentImage& image, const CGaussianBlurParams& params, i64 rowLag, Lanes lanes) {
    const int width = image.width, height = image.height;
    std::vector<const Sample*> inRows(static_cast<std::size_t>(height));
    std::vector<Sample*> outRows(static_cast<std::size_t>(height));
    for (int r = 0; r < height; ++r) {
        inRows[std::size_t(r)] = reinterpret_cast<const Sample*>(image.inputRows[r]);
        outRows[std::size_t(r)] = reinterpret_cast<Sample*>(image.outputRows[r]);
    }
    CTentRun run(params, width + height);
    // A few chunks per thread, so that a thread slowed by other work leaves its share to the
    // others; the calling thread always takes the first. Column chunks and strips are whole
    // vector groups of pixels, so only the image's last strip has lanes left over.
    const int chunks = 4 * std::max(1, rfpar::ThreadCount());
    const int groups = (width + kGroupLanes - 1) / kGroupLanes;
    const int blocks = (height + kBlockRows - 1) / kBlockRows;
    const int columnChunks = std::min(chunks, groups), rowChunks = std::min(chunks, blocks);

    rfpar::ForEachPart(columnChunks, [&](int chunk) {
        const auto [firstGroup, lastGroup] = ChunkRange(chunk, columnChunks, groups);
        const i64 first = firstGroup * kGroupLanes;
        const i64 last = std::min<i64>(width, lastGroup * kGroupLanes);
        const i64 stripPixels =
            std::max(1, kStripSamples / (channels * kGroupLanes)) * i64(kGroupLanes);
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
        const auto [firstBlock, lastBlock] = ChunkRange(chunk, rowChunks, blocks);
        const i64 first = firstBlock * kBlockRows;
        const i64 last = std::min<i64>(height, lastBlock * kBlockRows);
        CRowBlock<Sample, channels> block(width, rowLag);
        std::vector<State> S(std::size_t(kBlockRows * channels)), T(S.size());
        for (i64 r = first; r < last && run.KeepGoing(); r += kBlockRows) {
            const int rows = int(std::min<i64>(kBlockRows, last - r));
            if (!lanes(block.Gather(outRows.data() + r, rows), S.data(), T.data(), run.Flag()))
                return;
            block.Scatter(rows);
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
    // The 8-bit vector kernel loads a step's samples before it stores, and takes the row pass's
    // lanes (a multiple of its groups) whole: it may emit over the sample leaving at k - f - 1.
    constexpr bool kU8 =
        std::is_same_v<Sample, std::uint8_t> && std::is_same_v<Product, std::int32_t>;
    const i64 rowLag = kU8 && vector && g.f <= kMaxRowLag ? g.f + 1 : 0;
    return RunPasses<Sample, float, channels>(
        image, params, rowLag,
        [&](const Strip<Sample>& strip, float* S, float* T, const std::atomic<int>* keepGoing) {
#if defined(__x86_64__) || defined(__i386__)
            if constexpr (kU8) {
                const int grouped = strip.lanes & ~(kGroupLanes - 1);
                if (vector && grouped > 0) {
                    if (!FracU8Lanes<kRoundHalfUp>(g, renormalize, strip, S, T, keepGoing))
                        return false;
                    if (grouped == strip.lanes)
                        return true;
                    return FracLanesAvx2<Sample, Product, kRoundHalfUp>(
                        g, renormalize, LanesFrom(strip, grouped), S + grouped, T + grouped,
                        keepGoing);
                }
            }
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
        image, params, /*rowLag=*/0,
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
