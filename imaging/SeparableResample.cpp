/*
 * Resizes an image with a separable filter: first along rows, then along columns. A
 * ContributorTable per axis lists, for each output position, the source pixels it draws on and
 * their weights as integers scaled by 65536; the tables are finished before the passes start and
 * are only read afterwards. IP_ResampleWithFilter checks the input and chooses the filter, and
 * IP_TwoPassResample splits the target rows among threads. Each thread takes rows through
 * SourceRows, filters them horizontally into its own BandWindow and combines those band rows
 * vertically into the target. The vector and plain forms of a pass are meant to give identical
 * bytes, so they can be mixed within one image.
 */
#include "imaging/SeparableResample.h"

#include "imaging/CpuFeatures.h"
#include "imaging/DIB.h"
#include "imaging/PixelFormat.h"
#include "imaging/Resample.h"
#include "imaging/VectorRows.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"
#include "platform/win/Rect.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Switches on the AVX2 forms as well as the SSE4.1 ones. They are compiled through target
// attributes and chosen at run time, so the build itself need not enable either instruction set.
#define RF_RESAMPLE_SSE41 1
#endif

namespace rfresample {

namespace {

constexpr double kPi = 3.141592653589793;

double Sinc(double t) {
    // The limit at zero, where the quotient below would be 0 / 0.
    if (t == 0.0)
        return 1.0;
    t *= kPi;
    return std::sin(t) / t;
}

// The double sum of a fourth sample times 1/65535, through float, rounded to nearest.
template <int Max>
int ReduceByUnit(double sum) {
    // Weights total about 65536 but can fall a little short, and dividing by 65535 makes up for
    // that: a full sample of 255 under a total of 65535 gives exactly 255, where a shift by 16
    // would give 254. With a total of 65536 a 16-bit 65535 comes out as 65536, which the clamp
    // brings back. Negative sums become 0.
    const float v = static_cast<float>(sum * (1.0 / 65535.0));
    return static_cast<int>(std::clamp(std::lrintf(v), 0L, static_cast<long>(Max)));
}

// The shift rounds down, and filters with negative lobes can push a sum below 0 or above 255,
// hence the clamp. Samples 200 and 100 at weight 32768 each give 9830400 >> 16 = 150.
inline BYTE Clamp8(std::int32_t sum) {
    // The table's clamp; sums beyond its 768 entries clamp the same way.
    return static_cast<BYTE>(std::clamp(sum >> 16, 0, 255));
}

// The sum has to be 64 bits wide: one sample of 65535 at weight 65536 is already past the 32-bit
// range.
inline WORD Clamp16(std::int64_t sum) {
    return static_cast<WORD>(std::clamp<std::int64_t>(sum >> 16, 0, 65535));
}

// Clamps before rounding, in the same order as the AVX2 form for eight rows, so both produce the
// same word.
inline WORD ReduceFloat(float sum) {
    return static_cast<WORD>(std::lrintf(std::clamp(sum / 65535.0f, 0.0f, 65535.0f)));
}

} // namespace

// Open at one end and closed at the other so that a source pixel exactly between two outputs
// counts for one of them. When halving, output i gets pixels 2i - 1 (argument 0.5, weight 1) and
// 2i, while 2i + 1 (argument -0.5) gets weight 0 and belongs to the next output.
double BoxFilter(double x) {
    return x > -0.5 && x <= 0.5 ? 1.0 : 0.0;
}

double TriangleFilter(double x) {
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

double HermiteFilter(double x) {
    const double a = std::fabs(x);
    return a < 1.0 ? (2.0 * a - 3.0) * x * x + 1.0 : 0.0;
}

double BellFilter(double x) {
    const double a = std::fabs(x);
    if (a < 0.5)
        return 0.75 - x * x;
    if (a < 1.5)
        return 0.5 * (a - 1.5) * (a - 1.5);
    return 0.0;
}

// Worth 2/3 at 0 and 1/6 at a distance of 1, so neighbours contribute even at pixel centres and
// the result is softened at any scale.
double BSplineFilter(double x) {
    const double a = std::fabs(x);
    if (a < 1.0)
        return 0.5 * a * a * a - x * x + 2.0 / 3.0;
    if (a < 2.0)
        return (2.0 - a) * (2.0 - a) * (2.0 - a) / 6.0;
    return 0.0;
}

// 8/9 at 0 and 1/18 at a distance of 1, and slightly negative between 1 and 2 (about -0.035 at
// 1.5), so sums can overshoot the sample range and depend on the clamps.
double MitchellFilter(double x) {
    const double a = std::fabs(x);
    if (a < 1.0)
        return (7.0 * a * a * a - 12.0 * x * x + 16.0 / 3.0) / 6.0;
    if (a < 2.0)
        return (-7.0 / 3.0 * a * a * a + 12.0 * x * x - 20.0 * a + 32.0 / 3.0) / 6.0;
    return 0.0;
}

double Lanczos3Filter(double x) {
    if (std::fabs(x) < 3.0)
        return Sinc(x) * Sinc(x * 0.3333333333333333);
    return 0.0;
}

// Each function is paired with the distance beyond which it is zero; a smaller support would cut
// taps off, a larger one would add taps of weight 0. Numbers without a case, 5 among them, get the
// Lanczos filter.
WeightChoice WeightForMethod(int method) {
    switch (method) {
    case 0:
        return {&BoxFilter, 0.5};
    case 1:
        return {&TriangleFilter, 1.0};
    case 2:
        return {&HermiteFilter, 1.0};
    case 3:
        return {&BellFilter, 1.5};
    case 4:
        return {&BSplineFilter, 2.0};
    case 6:
        return {&MitchellFilter, 2.0};
    default:
        return {&Lanczos3Filter, 3.0};
    }
}

// Upper limit on the integers in an interval of twice the reach. When reducing, the filter is
// stretched over 1 / scale source pixels: support 3 needs 7 entries when enlarging and 13 at half
// size. BuildContributors must use the same reach, since it refuses a list that exceeds this.
int ContributorRoom(double scale, double support) {
    const double effective = scale >= 1.0 ? support : support / scale;
    return static_cast<int>(2.0 * effective + 1.5);
}

int BuildContributors(double scale, double support, int i, int sourceLength, WeightFunction K,
                      int firstSource, ContributorList& list, int room) {
    const bool enlarging = scale >= 1.0;
    // Enlarging aligns pixel centres, the same as (i + 0.5) / scale - 0.5: at scale 2, outputs 0
    // and 1 sit at -0.25 and 0.25. Reducing places output i at i / scale without the half-pixel
    // shift.
    const double centre = enlarging ? i / scale + (1.0 / scale - 1.0) * 0.5 : i / scale;
    const double reach = enlarging ? support : support / scale;
    const int left = static_cast<int>(std::ceil(centre - reach));
    const int right = static_cast<int>(std::floor(centre + reach));
    if (right - left + 1 > room)
        return -1;
    list.n = 0;
    double sum = 0.0;
    for (int j = left; j <= right; ++j) {
        const double raw = enlarging ? K(centre - j) : K((centre - j) * scale) * scale;
        // Taps outside the source are folded back in. Below 0 the fold is about pixel 0, so -1
        // reads pixel 1; past the end the last pixel repeats, so position sourceLength reads
        // sourceLength - 1. The clamp catches sources shorter than the filter: with 2 pixels,
        // position 5 folds to -2 and becomes 0. One pixel may therefore appear several times in a
        // list, which the passes simply add up.
        int m = std::abs(j);
        if (m >= sourceLength)
            m = 2 * sourceLength - m - 1;
        m = std::clamp(m, 0, sourceLength - 1);
        Contributor& c = list.p[list.n++];
        c.pixel = std::abs(m - firstSource);
        c.weight = static_cast<int>(raw * 65536.0 + 0.5);
        sum += raw;
    }
    // Makes the weights total 65536 as nearly as whole numbers allow; a zero sum skips the
    // division. The casts drop fractions: the box filter at a third of the size has three weights
    // of 21845, together 65535. A flat area of 200 would then come out as 200 * 65535 >> 16 = 199,
    // which is why the passes copy a pixel whose taps are all equal instead of summing it.
    if (sum != 0.0) {
        const double inverse = 1.0 / sum;
        for (int k = 0; k < list.n; ++k)
            list.p[k].weight = static_cast<int>(list.p[k].weight * inverse);
    }
    return 0;
}

// All lists share one flat allocation, each owning a slice of room entries, so they can be filled
// in parallel without locks. Every list keeps a bare pointer into m_storage, so that vector must
// not be resized while the lists are in use. An end below first gives an empty table.
bool ContributorTable::Build(double scale, double support, int first, int end, int sourceLength,
                             WeightFunction K, int firstSource) {
    m_first = first;
    const int room = ContributorRoom(scale, support);
    try {
        m_storage.assign(std::size_t(std::max(0, end - first)) * std::size_t(room), Contributor{});
        m_lists.assign(std::size_t(std::max(0, end - first)), ContributorList{});
    } catch (const std::bad_alloc&) {
        LogError("imaging", "resample: no memory for %d contributor lists of %d", end - first,
                 room);
        return false;
    }
    std::atomic<bool> failed{false};
    rfpar::ForEach(first, end, 256, [&](int i) {
        ContributorList& list = m_lists[std::size_t(i - first)];
        list.p = m_storage.data() + std::size_t(i - first) * std::size_t(room);
        // A worker cannot return out of the loop, so it raises the flag, the other lists are still
        // built, and the caller gets false.
        if (BuildContributors(scale, support, i, sourceLength, K, firstSource, list, room) != 0)
            failed.store(true, std::memory_order_relaxed);
    });
    if (failed.load())
        LogError("imaging", "resample: a contributor list outgrew its %d entries", room);
    return !failed.load();
}

void ContributorTable::Reach(int first, int end, int& lowest, int& highest) const {
    // When no list in the range has an entry, lowest stays above highest, and callers test for
    // exactly that before using the two values.
    lowest = INT32_MAX;
    highest = INT32_MIN;
    for (int i = first; i < end; ++i) {
        const ContributorList& list = (*this)[i];
        for (int k = 0; k < list.n; ++k) {
            lowest = std::min(lowest, list.p[k].pixel);
            highest = std::max(highest, list.p[k].pixel);
        }
    }
}

const BYTE* ByteClampTable() {
    static const auto table = [] {
        // Indexed by value + 256: the first third gives 0, the middle third the value itself, the
        // last third 255. So -20 reads entry 236 and gives 0, and 300 reads entry 556 and gives
        // 255. The static is built once, with initialisation guarded by the language when threads
        // arrive together.
        std::array<BYTE, 768> t{};
        for (int i = 0; i < 256; ++i) {
            t[std::size_t(256 + i)] = static_cast<BYTE>(i);
            t[std::size_t(512 + i)] = 255;
        }
        return t;
    }();
    return table.data();
}

namespace {

// ---- horizontal pass ----

bool HasSse41() {
#ifdef RF_RESAMPLE_SSE41
    static const bool has = __builtin_cpu_supports("sse4.1");
    return has;
#else
    return false;
#endif
}

bool HasAvx2() {
    // The first answer is kept for the life of the process. Callers run AVX2 instructions on the
    // strength of it, so it may be true only where the processor has them.
    static const bool has = rfrows::VectorFormsActive();
    return has;
}

inline std::uint32_t Load32(const BYTE* p) {
    std::uint32_t v;
    // Copied through memcpy because pixels of three bytes are not aligned. Four bytes are read
    // whatever the pixel size, which is the reason for the slack that SourceRows adds.
    std::memcpy(&v, p, 4);
    return v;
}

// 8-bit samples, N per pixel; with keys the uniform test compares them instead of the samples.
// For N = 3 the last source pixel may be read one byte past its end (the caller pads).
template <int N>
void Horizontal8Plain(const BYTE* src, const std::uint32_t* keys, const ContributorTable& columns,
                      int width, BYTE* out) {
    for (int x = 0; x < width; ++x, out += N) {
        const ContributorList& list = columns[x];
        std::int32_t acc[N] = {};
        // Tracks whether all taps hold the same pixel; such a pixel is copied from the first tap,
        // which avoids the loss of a level from weights that total less than 65536. With keys, two
        // palette entries of the same colour still count as different and go through the sum. An
        // empty list leaves same false and the sums at zero, so it writes 0.
        bool same = list.n > 0;
        const BYTE* first = list.n > 0 ? src + std::size_t(list.p[0].pixel) * N : src;
        for (int k = 0; k < list.n; ++k) {
            const BYTE* p = src + std::size_t(list.p[k].pixel) * N;
            const int w = list.p[k].weight;
            for (int ch = 0; ch < N; ++ch)
                acc[ch] += w * p[ch];
            if (keys)
                same = same && keys[list.p[k].pixel] == keys[list.p[0].pixel];
            else
                same = same && std::memcmp(p, first, N) == 0;
        }
        if (same) {
            std::memcpy(out, first, N);
            continue;
        }
        // The fourth channel is reduced separately through ReduceByUnit. Where colours differ but
        // the fourth sample is 255 in every tap, it stays 255 even if the weights total 65535.
        for (int ch = 0; ch < (N == 4 ? 3 : N); ++ch)
            out[ch] = Clamp8(acc[ch]);
        if constexpr (N == 4)
            out[3] = static_cast<BYTE>(ReduceByUnit<255>(acc[3]));
    }
}

#ifdef RF_RESAMPLE_SSE41
// The same sums four channels at a time (a fourth lane beside three channels is read and
// dropped).
template <int N>
__attribute__((target("sse4.1"))) void
Horizontal8Sse41(const BYTE* src, const ContributorTable& columns, int width, BYTE* out) {
    // With three channels the fourth loaded byte belongs to the next pixel or to the slack, and
    // must not influence the uniform test.
    const std::uint32_t mask = N == 3 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    for (int x = 0; x < width; ++x, out += N) {
        const ContributorList& list = columns[x];
        if (list.n == 0) {
            std::memset(out, 0, N);
            continue;
        }
        const Contributor* c = list.p;
        const BYTE* first = src + std::size_t(c[0].pixel) * N;
        const std::uint32_t f = Load32(first);
        std::uint32_t differ = 0;
        __m128i acc = _mm_setzero_si128();
        for (int k = 0; k < list.n; ++k) {
            const std::uint32_t v = Load32(src + std::size_t(c[k].pixel) * N);
            // Collects every bit in which a tap differs from the first one; zero after the loop
            // means all taps are equal, with no branch inside the loop.
            differ |= v ^ f;
            const __m128i px = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(v)));
            acc = _mm_add_epi32(acc, _mm_mullo_epi32(px, _mm_set1_epi32(c[k].weight)));
        }
        if ((differ & mask) == 0) {
            std::memcpy(out, first, N);
            continue;
        }
        alignas(16) std::int32_t sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), acc);
        // The two saturating packs do the work of Clamp8: the signed one keeps a value on its side
        // of the range (40000 becomes 32767) and the unsigned one then limits it to 0..255. The
        // unshifted sums are stored first because ReduceByUnit needs all their bits.
        const __m128i shifted = _mm_srai_epi32(acc, 16);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(shifted, shifted), shifted);
        const std::uint32_t bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed));
        if constexpr (N == 3) {
            // Written byte by byte so that the last pixel does not spill a fourth byte into the
            // following band row.
            out[0] = static_cast<BYTE>(bytes);
            out[1] = static_cast<BYTE>(bytes >> 8);
            out[2] = static_cast<BYTE>(bytes >> 16);
        } else {
            std::memcpy(out, &bytes, 3);
            out[3] = static_cast<BYTE>(ReduceByUnit<255>(sums[3]));
        }
    }
}
#endif

#ifdef RF_RESAMPLE_SSE41
// The eight rows' samples of channel ch of a pixel, widened to 32 bits.
template <int N>
__attribute__((target("avx2"))) inline __m256i EightSamples(const BYTE* group, int pixel, int ch) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(
        reinterpret_cast<const __m128i*>(group + (std::size_t(pixel) * N + ch) * 8)));
}

// Eight source rows at once: the rows share their column lists, so each tap is one multiply
// of a weight with the eight rows' samples. The rows are first interleaved, sample by sample
// (group[8 b + lane] is byte b of row lane). Integer sums: the same bytes as the row form.
template <int N>
__attribute__((target("avx2"))) void
HorizontalEightRowsAvx2(const BYTE* const* rows, const ContributorTable& columns, int sourceWidth,
                        int width, BYTE* const* bands, BYTE* group) {
    const int bytes = sourceWidth * N;
    int b = 0;
    // Transposes 8 x 8 bytes in three rounds of unpacking, after which 8 consecutive bytes of
    // group hold one sample position of rows 0 to 7. The condition keeps every load inside the
    // row, with the loop below taking the rest, so unlike the SSE4.1 form this one needs no slack
    // after the last row.
    for (; b + 8 <= bytes; b += 8) {
        __m128i r[8];
        for (int lane = 0; lane < 8; ++lane)
            r[lane] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[lane] + b));
        const __m128i t0 = _mm_unpacklo_epi8(r[0], r[1]), t1 = _mm_unpacklo_epi8(r[2], r[3]);
        const __m128i t2 = _mm_unpacklo_epi8(r[4], r[5]), t3 = _mm_unpacklo_epi8(r[6], r[7]);
        const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
        const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
        auto* g = reinterpret_cast<__m128i*>(group + std::size_t(b) * 8);
        _mm_storeu_si128(g, _mm_unpacklo_epi32(u0, u2));
        _mm_storeu_si128(g + 1, _mm_unpackhi_epi32(u0, u2));
        _mm_storeu_si128(g + 2, _mm_unpacklo_epi32(u1, u3));
        _mm_storeu_si128(g + 3, _mm_unpackhi_epi32(u1, u3));
    }
    for (; b < bytes; ++b)
        for (int lane = 0; lane < 8; ++lane)
            group[std::size_t(b) * 8 + std::size_t(lane)] = rows[lane][b];

    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(255);
    alignas(32) std::int32_t out[N][8];
    alignas(32) std::int32_t sums[8];
    alignas(32) std::int32_t same[8];
    for (int x = 0; x < width; ++x) {
        const ContributorList& list = columns[x];
        if (list.n == 0) {
            for (int lane = 0; lane < 8; ++lane)
                std::memset(bands[lane] + std::size_t(x) * N, 0, N);
            continue;
        }
        const Contributor* c = list.p;
        // Each lane of these vectors is one row. The rows share columns and weights but not
        // contents, so the uniform test must also be decided lane by lane.
        __m256i acc[N], differ[N], first[N];
        for (int ch = 0; ch < N; ++ch) {
            first[ch] = EightSamples<N>(group, c[0].pixel, ch);
            acc[ch] = zero;
            differ[ch] = zero;
        }
        for (int k = 0; k < list.n; ++k) {
            const __m256i w = _mm256_set1_epi32(c[k].weight);
            for (int ch = 0; ch < N; ++ch) {
                const __m256i v = EightSamples<N>(group, c[k].pixel, ch);
                acc[ch] = _mm256_add_epi32(acc[ch], _mm256_mullo_epi32(v, w));
                differ[ch] = _mm256_or_si256(differ[ch], _mm256_xor_si256(v, first[ch]));
            }
        }
        __m256i anyDiffer = differ[0];
        for (int ch = 1; ch < N; ++ch)
            anyDiffer = _mm256_or_si256(anyDiffer, differ[ch]);
        // All ones in a lane whose taps agree in every channel. The blend below then takes the
        // first tap for that row and the clamped sum for the others, so a flat row beside a
        // detailed one still keeps its exact values.
        const __m256i uniform = _mm256_cmpeq_epi32(anyDiffer, zero);
        for (int ch = 0; ch < (N == 4 ? 3 : N); ++ch) {
            const __m256i clamped =
                _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(acc[ch], 16), zero), top);
            _mm256_store_si256(reinterpret_cast<__m256i*>(out[ch]),
                               _mm256_blendv_epi8(clamped, first[ch], uniform));
        }
        // The fourth channel starts as the first tap's value, and lanes that are not uniform are
        // overwritten. The reduction runs in scalar code because it goes through double, just as
        // in the row form.
        if constexpr (N == 4) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(sums), acc[3]);
            _mm256_store_si256(reinterpret_cast<__m256i*>(same), uniform);
            _mm256_store_si256(reinterpret_cast<__m256i*>(out[3]), first[3]);
            for (int lane = 0; lane < 8; ++lane)
                if (!same[lane])
                    out[3][lane] = ReduceByUnit<255>(sums[lane]);
        }
        for (int lane = 0; lane < 8; ++lane) {
            BYTE* d = bands[lane] + std::size_t(x) * N;
            for (int ch = 0; ch < N; ++ch)
                d[ch] = static_cast<BYTE>(out[ch][lane]);
        }
    }
}
#endif

#ifdef RF_RESAMPLE_SSE41
// Eight rows of 16-bit R,G,B,A at once, single-precision sums (the Rgba64Float layout): the
// rows are interleaved sample by sample (group[8 s + lane] is sample s of row lane) and each
// lane sums its row's taps in contributor order, unfused, as Horizontal16 does.
// The eight rows' sample ch of a pixel, widened to 32 bits.
__attribute__((target("avx2"))) inline __m256i EightWords(const WORD* group, int pixel, int ch) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(
        reinterpret_cast<const __m128i*>(group + (std::size_t(pixel) * 4 + std::size_t(ch)) * 8)));
}

__attribute__((target("avx2"))) void HorizontalEightRows64Avx2(const BYTE* const* rows,
                                                               const ContributorTable& columns,
                                                               int sourceWidth, int width,
                                                               BYTE* const* bands, WORD* group) {
    const int samples = sourceWidth * 4;
    int s = 0;
    // Eight words are two pixels per row. Three rounds of unpacking turn them into eight vectors,
    // each with one sample of all eight rows, and the loop after this one handles an odd last
    // pixel.
    for (; s + 8 <= samples; s += 8) {
        __m128i r[8];
        for (int lane = 0; lane < 8; ++lane)
            r[lane] = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(reinterpret_cast<const WORD*>(rows[lane]) + s));
        const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
        const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
        const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
        const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
        const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
        const __m128i b2 = _mm_unpacklo_epi32(a4, a6), b3 = _mm_unpackhi_epi32(a4, a6);
        const __m128i b4 = _mm_unpacklo_epi32(a1, a3), b5 = _mm_unpackhi_epi32(a1, a3);
        const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
        auto* g = reinterpret_cast<__m128i*>(group + std::size_t(s) * 8);
        _mm_storeu_si128(g, _mm_unpacklo_epi64(b0, b2));
        _mm_storeu_si128(g + 1, _mm_unpackhi_epi64(b0, b2));
        _mm_storeu_si128(g + 2, _mm_unpacklo_epi64(b1, b3));
        _mm_storeu_si128(g + 3, _mm_unpackhi_epi64(b1, b3));
        _mm_storeu_si128(g + 4, _mm_unpacklo_epi64(b4, b6));
        _mm_storeu_si128(g + 5, _mm_unpackhi_epi64(b4, b6));
        _mm_storeu_si128(g + 6, _mm_unpacklo_epi64(b5, b7));
        _mm_storeu_si128(g + 7, _mm_unpackhi_epi64(b5, b7));
    }
    for (; s < samples; ++s)
        for (int lane = 0; lane < 8; ++lane)
            group[std::size_t(s) * 8 + std::size_t(lane)] =
                reinterpret_cast<const WORD*>(rows[lane])[s];

    const __m256i zero = _mm256_setzero_si256();
    const __m256 unit = _mm256_set1_ps(65535.0f);
    for (int x = 0; x < width; ++x) {
        const ContributorList& list = columns[x];
        const Contributor* c = list.p;
        __m256 acc[4];
        __m256i differ[4], first[4];
        for (int ch = 0; ch < 4; ++ch) {
            first[ch] = list.n > 0 ? EightWords(group, c[0].pixel, ch) : zero;
            acc[ch] = _mm256_setzero_ps();
            differ[ch] = zero;
        }
        for (int k = 0; k < list.n; ++k) {
            const __m256 w = _mm256_set1_ps(static_cast<float>(c[k].weight));
            for (int ch = 0; ch < 4; ++ch) {
                const __m256i v = EightWords(group, c[k].pixel, ch);
                // Multiplication and addition must stay separate and in list order. A fused
                // multiply-add rounds once instead of twice, and rows done in eights could then
                // differ in the last bit from rows that Horizontal16 does singly.
                acc[ch] = _mm256_add_ps(acc[ch], _mm256_mul_ps(w, _mm256_cvtepi32_ps(v)));
                differ[ch] = _mm256_or_si256(differ[ch], _mm256_xor_si256(v, first[ch]));
            }
        }
        // An empty list yields no uniform lanes, so its zero sums are written as zero pixels.
        const __m256i uniform =
            list.n > 0 ? _mm256_cmpeq_epi32(_mm256_or_si256(_mm256_or_si256(differ[0], differ[1]),
                                                            _mm256_or_si256(differ[2], differ[3])),
                                            zero)
                       : zero;
        __m256i r[4];
        for (int ch = 0; ch < 4; ++ch) {
            const __m256 v = _mm256_min_ps(
                _mm256_max_ps(_mm256_div_ps(acc[ch], unit), _mm256_setzero_ps()), unit);
            r[ch] = _mm256_blendv_epi8(_mm256_cvtps_epi32(v), first[ch], uniform);
        }
        // Lane l's four words: dwords (r0 | r1 << 16, r2 | r3 << 16).
        const __m256i lo = _mm256_or_si256(r[0], _mm256_slli_epi32(r[1], 16));
        // Values are at most 65535 here, so two fit in one dword by shifting and or-ing without
        // touching each other.
        const __m256i hi = _mm256_or_si256(r[2], _mm256_slli_epi32(r[3], 16));
        alignas(32) std::uint64_t pixels[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), _mm256_unpacklo_epi32(lo, hi));
        _mm256_store_si256(reinterpret_cast<__m256i*>(pixels + 4), _mm256_unpackhi_epi32(lo, hi));
        // unpack order: lanes 0, 1, 4, 5 then 2, 3, 6, 7
        static constexpr int kLaneAt[8] = {0, 1, 4, 5, 2, 3, 6, 7};
        // Unpacking works within each 128-bit half, so the pixels do not come out in row order:
        // pixels[2], for instance, belongs to row 4.
        for (int q = 0; q < 8; ++q)
            std::memcpy(bands[kLaneAt[q]] + std::size_t(x) * 8, &pixels[q], 8);
    }
}
#endif

// Float selects single-precision sums and divides all channels by 65535. The integer form sums
// exactly in 64 bits, shifts the first three channels and sends the fourth through ReduceByUnit.
// The two can differ by small amounts, so one image must stay with one layout for both passes.
template <int N, bool Float>
void Horizontal16(const WORD* src, const ContributorTable& columns, int width, WORD* out) {
    for (int x = 0; x < width; ++x, out += N) {
        const ContributorList& list = columns[x];
        const WORD* first = list.n > 0 ? src + std::size_t(list.p[0].pixel) * N : src;
        bool same = list.n > 0;
        std::int64_t acc[N] = {};
        float facc[N] = {};
        for (int k = 0; k < list.n; ++k) {
            const WORD* p = src + std::size_t(list.p[k].pixel) * N;
            const int w = list.p[k].weight;
            for (int ch = 0; ch < N; ++ch) {
                if constexpr (Float)
                    facc[ch] += static_cast<float>(w) * static_cast<float>(p[ch]);
                else
                    acc[ch] += std::int64_t(w) * p[ch];
            }
            same = same && std::memcmp(p, first, N * sizeof(WORD)) == 0;
        }
        if (same) {
            std::memcpy(out, first, N * sizeof(WORD));
            continue;
        }
        for (int ch = 0; ch < N; ++ch) {
            if constexpr (Float)
                out[ch] = ReduceFloat(facc[ch]);
            else
                out[ch] = ch == 3 ? static_cast<WORD>(ReduceByUnit<65535>(double(acc[ch])))
                                  : Clamp16(acc[ch]);
        }
    }
}

// ---- vertical pass ----

// Pixels of one block: whole pixels, so that the uniform test stays inside a block.
template <int N>
constexpr int kBlockBytes = N == 3 ? 48 : 64;

// Always inlined, so that each caller's target (AVX2 or plain) compiles it.
template <int N>
__attribute__((always_inline)) inline void Vertical8Block(const BYTE* const* rows,
                                                          const Contributor* c, int taps,
                                                          int offset, int len, BYTE* out) {
    // Both block sizes hold whole pixels (48 bytes are 16 pixels of three, 64 bytes are 16 of
    // four), so no pixel is split between two blocks and its uniform test sees all its channels.
    constexpr int B = kBlockBytes<N>;
    std::int32_t acc[B] = {};
    BYTE differ[B] = {};
    const BYTE* r0 = rows[0] + offset;
    for (int k = 0; k < taps; ++k) {
        const BYTE* r = rows[k] + offset;
        const std::int32_t w = c[k].weight;
        // Both branches compute the same thing; the first has a loop count known at compile time,
        // which lets the compiler unroll and vectorise full blocks. The second takes the shorter
        // block at the end of a row.
        if (len == B) {
            for (int i = 0; i < B; ++i) {
                acc[i] += w * r[i];
                differ[i] |= r[i] ^ r0[i];
            }
        } else {
            for (int i = 0; i < len; ++i) {
                acc[i] += w * r[i];
                differ[i] |= r[i] ^ r0[i];
            }
        }
    }
    // Equality was recorded per byte, but the decision is per pixel: a pixel is copied only if all
    // its channels agree in every tap, otherwise all its channels come from the sums.
    for (int i = 0; i < len; i += N) {
        bool same = taps > 0;
        for (int ch = 0; ch < N; ++ch)
            same = same && differ[i + ch] == 0;
        if (same) {
            std::memcpy(out + offset + i, r0 + i, N);
            continue;
        }
        for (int ch = 0; ch < (N == 4 ? 3 : N); ++ch)
            out[offset + i + ch] = Clamp8(acc[i + ch]);
        if constexpr (N == 4)
            out[offset + i + 3] = static_cast<BYTE>(ReduceByUnit<255>(acc[i + 3]));
    }
}

template <int N>
__attribute__((always_inline)) inline void
Vertical8Body(const BYTE* const* rows, const ContributorList& list, int bytes, BYTE* out) {
    constexpr int B = kBlockBytes<N>;
    for (int offset = 0; offset < bytes; offset += B)
        Vertical8Block<N>(rows, list.p, list.n, offset, std::min(B, bytes - offset), out);
}

template <int N>
__attribute__((target("avx2"))) void
Vertical8Avx2(const BYTE* const* rows, const ContributorList& list, int bytes, BYTE* out) {
    Vertical8Body<N>(rows, list, bytes, out);
}

template <int N>
void Vertical8Plain(const BYTE* const* rows, const ContributorList& list, int bytes, BYTE* out) {
    Vertical8Body<N>(rows, list, bytes, out);
}

template <int N>
void Vertical8(const BYTE* const* rows, const ContributorList& list, int width, BYTE* out) {
    // Must come before the block code, which reads rows[0] without checking that there is a tap.
    if (list.n == 0) {
        std::memset(out, 0, std::size_t(width) * N);
        return;
    }
    if (HasAvx2())
        Vertical8Avx2<N>(rows, list, width * N, out);
    else
        Vertical8Plain<N>(rows, list, width * N, out);
}

template <int N>
void Vertical16Int(const WORD* const* rows, const ContributorList& list, int width, WORD* out) {
    const int count = width * N;
    // Null for an empty list is harmless: same then starts false, so r0 is not used and the zero
    // sums are written out.
    const WORD* r0 = list.n > 0 ? rows[0] : nullptr;
    for (int px = 0; px < count; px += N) {
        std::int64_t acc[N] = {};
        bool same = list.n > 0;
        for (int k = 0; k < list.n; ++k) {
            const WORD* r = rows[k] + px;
            for (int ch = 0; ch < N; ++ch)
                acc[ch] += std::int64_t(list.p[k].weight) * r[ch];
            same = same && std::memcmp(r, r0 + px, N * sizeof(WORD)) == 0;
        }
        if (same) {
            std::memcpy(out + px, r0 + px, N * sizeof(WORD));
            continue;
        }
        for (int ch = 0; ch < N; ++ch)
            out[px + ch] = ch == 3 ? static_cast<WORD>(ReduceByUnit<65535>(double(acc[ch])))
                                   : Clamp16(acc[ch]);
    }
}

// Single-precision sums in contributor order through the landed row kernel, then the
// uniform test and the reduction.
void Vertical16Float(const WORD* const* rows, const ContributorList& list, int width, WORD* out) {
    const int count = width * 4;
    if (list.n == 0) {
        std::memset(out, 0, std::size_t(count) * sizeof(WORD));
        return;
    }
    // Kept per thread so that the buffers, once grown, serve later rows without a new allocation.
    // Each call overwrites the parts it uses.
    thread_local std::vector<float> weights, line;
    weights.resize(std::size_t(list.n));
    for (int k = 0; k < list.n; ++k)
        weights[std::size_t(k)] = static_cast<float>(list.p[k].weight);
    line.resize(std::size_t(count));
    rfrows::WeightedRowSum(rows, weights.data(), list.n, count, line.data());
    const WORD* r0 = rows[0];
    for (int px = 0; px < count; px += 4) {
        bool same = true;
        // The whole line has been summed already; this only decides which pixels are replaced by a
        // copy, and it stops at the first tap that differs.
        for (int k = 1; k < list.n && same; ++k)
            same = std::memcmp(rows[k] + px, r0 + px, 4 * sizeof(WORD)) == 0;
        if (same) {
            std::memcpy(out + px, r0 + px, 4 * sizeof(WORD));
            continue;
        }
        for (int ch = 0; ch < 4; ++ch)
            out[px + ch] = ReduceFloat(line[std::size_t(px + ch)]);
    }
}

} // namespace

// Filters one source row to the target width into band. Rows with keys go to the plain form,
// because the SSE4.1 form compares samples and would take no notice of the raw palette indices or
// 5-5-5 words.
void HorizontalPassToColumn(EntryLayout layout, const void* source, const std::uint32_t* keys,
                            const ContributorTable& columns, int width, void* band) {
    const auto* s8 = static_cast<const BYTE*>(source);
    auto* b8 = static_cast<BYTE*>(band);
    const auto* s16 = static_cast<const WORD*>(source);
    auto* b16 = static_cast<WORD*>(band);
    switch (layout) {
    case EntryLayout::Gray8:
        Horizontal8Plain<1>(s8, keys, columns, width, b8);
        break;
    case EntryLayout::Bgr24:
#ifdef RF_RESAMPLE_SSE41
        if (!keys && HasSse41()) {
            Horizontal8Sse41<3>(s8, columns, width, b8);
            break;
        }
#endif
        Horizontal8Plain<3>(s8, keys, columns, width, b8);
        break;
    case EntryLayout::Bgra32:
#ifdef RF_RESAMPLE_SSE41
        if (!keys && HasSse41()) {
            Horizontal8Sse41<4>(s8, columns, width, b8);
            break;
        }
#endif
        Horizontal8Plain<4>(s8, keys, columns, width, b8);
        break;
    case EntryLayout::Gray16:
        Horizontal16<1, false>(s16, columns, width, b16);
        break;
    case EntryLayout::Rgba64:
        Horizontal16<4, false>(s16, columns, width, b16);
        break;
    case EntryLayout::Rgba64Float:
        Horizontal16<4, true>(s16, columns, width, b16);
        break;
    }
}

bool HorizontalPassEightRows(EntryLayout layout, const BYTE* const* rows,
                             const ContributorTable& columns, int sourceWidth, int width,
                             BYTE* const* bands, std::vector<BYTE>& group) {
#ifdef RF_RESAMPLE_SSE41
    // False means that nothing was written and the caller must filter these rows one at a time.
    // That happens without AVX2 and for the 16-bit layouts summed in integers.
    if (!HasAvx2())
        return false;
    if (layout == EntryLayout::Rgba64Float) {
        group.resize(std::size_t(sourceWidth) * 64 + 32);
        HorizontalEightRows64Avx2(rows, columns, sourceWidth, width, bands,
                                  reinterpret_cast<WORD*>(group.data()));
        return true;
    }
    const int n = layout == EntryLayout::Gray8 ? 1 : layout == EntryLayout::Bgr24 ? 3 : 4;
    if (layout != EntryLayout::Gray8 && layout != EntryLayout::Bgr24 &&
        layout != EntryLayout::Bgra32)
        return false;
    // Room for all samples of eight rows plus 32 bytes: 100 pixels of three bytes need 2400 + 32.
    // The vector belongs to the caller and is reused from one group of rows to the next.
    group.resize(std::size_t(sourceWidth) * std::size_t(n) * 8 + 32);
    switch (n) {
    case 1:
        HorizontalEightRowsAvx2<1>(rows, columns, sourceWidth, width, bands, group.data());
        break;
    case 3:
        HorizontalEightRowsAvx2<3>(rows, columns, sourceWidth, width, bands, group.data());
        break;
    default:
        HorizontalEightRowsAvx2<4>(rows, columns, sourceWidth, width, bands, group.data());
        break;
    }
    return true;
#else
    (void)layout, (void)rows, (void)columns, (void)sourceWidth, (void)width, (void)bands,
        (void)group;
    return false;
#endif
}

// Here rows[k] is the band row for list.p[k], in list order and not indexed by source row. The
// caller has to resolve the pointers, and a source row that occurs twice in the list occurs twice
// in rows.
void VerticalPassFromColumn(EntryLayout layout, const void* const* rows,
                            const ContributorList& list, int width, void* target) {
    const auto* r8 = reinterpret_cast<const BYTE* const*>(rows);
    const auto* r16 = reinterpret_cast<const WORD* const*>(rows);
    switch (layout) {
    case EntryLayout::Gray8:
        Vertical8<1>(r8, list, width, static_cast<BYTE*>(target));
        break;
    case EntryLayout::Bgr24:
        Vertical8<3>(r8, list, width, static_cast<BYTE*>(target));
        break;
    case EntryLayout::Bgra32:
        Vertical8<4>(r8, list, width, static_cast<BYTE*>(target));
        break;
    case EntryLayout::Gray16:
        Vertical16Int<1>(r16, list, width, static_cast<WORD*>(target));
        break;
    case EntryLayout::Rgba64:
        Vertical16Int<4>(r16, list, width, static_cast<WORD*>(target));
        break;
    case EntryLayout::Rgba64Float:
        Vertical16Float(r16, list, width, static_cast<WORD*>(target));
        break;
    }
}

} // namespace rfresample

// ---- the two-pass run ----

namespace {

using namespace rfresample;

int EntryBytes(EntryLayout layout) {
    switch (layout) {
    case EntryLayout::Gray8:
        return 1;
    case EntryLayout::Bgr24:
        return 3;
    case EntryLayout::Bgra32:
        return 4;
    case EntryLayout::Gray16:
        return 2;
    default:
        return 8;
    }
}

// How source rows become pass input: as they are, or decoded from palette indices or 5-5-5
// words into colours, with the raw values kept for the uniform test.
class SourceRows {
public:
    // False for an input/output pairing that the passes have no entry for.
    bool Set(const CDIB& in, int outBits, bool vectorPath) {
        m_in = &in;
        m_bits = in.GetBitCount();
        // Grey is decided by the output depth, not by the source.
        const bool gray = outBits == 8 || outBits == 16;
        m_palette = in.GetPalette();
        m_paletteSize = in.GetPaletteSize();
        m_decode = false;
        switch (m_bits) {
        case 1:
        case 4:
            m_decode = true;
            m_layout = gray ? EntryLayout::Gray8 : EntryLayout::Bgr24;
            break;
        case 8:
            // For grey output an 8-bit source passes its bytes on as samples without consulting
            // the palette; for colour output each index is looked up.
            m_decode = !gray;
            m_layout = gray ? EntryLayout::Gray8 : EntryLayout::Bgr24;
            break;
        case 16:
            m_decode = !gray;
            m_layout = gray ? EntryLayout::Gray16 : EntryLayout::Bgr24;
            break;
        case 24:
            m_layout = EntryLayout::Bgr24;
            break;
        case 32:
            m_layout = EntryLayout::Bgra32;
            break;
        case 64:
            m_layout = vectorPath ? EntryLayout::Rgba64Float : EntryLayout::Rgba64;
            break;
        default:
            return false;
        }
        // The passes do not convert between depths, so the entry size must match the target: an
        // 8-bit source can fill a 24-bit target after decoding, but a 24-bit source into a 32-bit
        // target gives 24 against 32 and is refused.
        return EntryBytes(m_layout) * 8 == outBits;
    }
    EntryLayout Layout() const { return m_layout; }
    bool Decoded() const { return m_decode; }

    // Row y ready for the horizontal pass; `keys` is set for decoded rows. The buffers belong
    // to the calling thread's scratch.
    const void* Row(int y, std::vector<BYTE>& scratch, std::vector<std::uint32_t>& keys,
                    const std::uint32_t*& keyRow) const {
        const BYTE* row = m_in->GetRow(y);
        const int w = m_in->GetWidth();
        keyRow = nullptr;
        if (!m_decode) {
            // A 24-bit row is read 4 bytes at a time: the last row of the block gets slack.
            if (m_layout == EntryLayout::Bgr24 && y == m_in->GetHeight() - 1) {
                // At 4 pixels a row has 12 bytes, and loading the last pixel takes bytes 9 to 12,
                // one too many. For earlier rows that byte lies in the following stored row; the
                // last row is copied so that the extra byte is the copy's own.
                scratch.assign(std::size_t(w) * 3 + 4, 0);
                std::memcpy(scratch.data(), row, std::size_t(w) * 3);
                return scratch.data();
            }
            // Points into the image itself, whereas the other returns point into scratch and hold
            // only until the next call with the same buffers.
            return row;
        }
        const int n = EntryBytes(m_layout);
        scratch.assign(std::size_t(w) * n + 4, 0);
        keys.resize(std::size_t(w));
        for (int x = 0; x < w; ++x) {
            std::uint32_t key = 0;
            BYTE colour[3] = {0, 0, 0};
            if (m_bits == 16) {
                WORD v;
                std::memcpy(&v, row + 2 * x, 2);
                key = v;
                colour[0] = static_cast<BYTE>((v & 31) * 8);
                colour[1] = static_cast<BYTE>(((v >> 5) & 31) * 8);
                colour[2] = static_cast<BYTE>(((v >> 10) & 31) * 8);
            } else {
                if (m_bits == 1)
                    key = (row[x >> 3] >> (7 - (x & 7))) & 1u;
                else if (m_bits == 4)
                    key = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u;
                else
                    key = row[x];
                // An index past the colour table reads as black.
                if (m_palette && int(key) < m_paletteSize) {
                    colour[0] = m_palette[key].rgbBlue;
                    colour[1] = m_palette[key].rgbGreen;
                    colour[2] = m_palette[key].rgbRed;
                }
            }
            keys[std::size_t(x)] = key;
            // A single-channel entry takes the green component as the grey value.
            if (n == 1)
                scratch[std::size_t(x)] = colour[1];
            else
                std::memcpy(&scratch[std::size_t(x) * 3], colour, 3);
        }
        keyRow = keys.data();
        return scratch.data();
    }

private:
    const CDIB* m_in = nullptr;
    int m_bits = 0;
    bool m_decode = false;
    EntryLayout m_layout = EntryLayout::Bgr24;
    const RGBQUAD* m_palette = nullptr;
    int m_paletteSize = 0;
};

// Target rows filtered in blocks; each block reads the band rows its lists reach.
constexpr int kBlockRows = 16;
// Fewest target rows a thread takes, so that the band rows at the seams are made again rarely.
constexpr int kRowsPerThread = 64;

// The horizontally filtered source rows one thread holds: a window of consecutive rows, each
// in slot (row mod capacity).
class BandWindow {
public:
    BandWindow(int capacity, std::size_t rowBytes)
        : m_capacity(capacity), m_rowBytes(rowBytes),
          m_rows(std::size_t(capacity) * rowBytes + 32) {}
    // Consecutive rows, as many as the capacity, all land in different slots: with capacity 5,
    // rows 7 to 11 use slots 2, 3, 4, 0, 1. A longer window would overwrite its own rows.
    BYTE* Slot(int row) { return m_rows.data() + std::size_t(row % m_capacity) * m_rowBytes; }
    // Rows [lowest, highest] made present; make(first, end) fills each run of missing ones.
    template <class Make>
    void Hold(int lowest, int highest, Make&& make) {
        // Holding rows 4 to 9 and asked for 8 to 12, it keeps 8 and 9 and calls make(10, 13). The
        // new rows overwrite slots of rows below 8, which are no longer wanted. Rows outside the
        // new range count as gone afterwards, even if their bytes are still in a slot.
        int y = lowest;
        while (y <= highest) {
            if (y >= m_first && y < m_end) {
                ++y;
                continue;
            }
            int end = y + 1;
            while (end <= highest && (end < m_first || end >= m_end))
                ++end;
            make(y, end);
            y = end;
        }
        m_first = lowest;
        m_end = highest + 1;
    }

private:
    int m_capacity;
    std::size_t m_rowBytes;
    std::vector<BYTE> m_rows;
    int m_first = 0, m_end = 0;
};

} // namespace

int CResample::IP_ResampleWithFilter(const CDIBPtr& in, const CDIBPtr& out,
                                     const CResampleParams& params, ImageProgressCallback progress,
                                     void* progressUser, double progressFrom, double progressTo) {
    ByteClampTable();
    if (!in || !out)
        return 0;
    const BITMAPINFOHEADER& header = in->GetBitmapInfo()->bmiHeader;
    const DWORD compression = header.biCompression;
    // 32-bit images are accepted whatever their compression field says; other depths must be plain
    // RGB, 16-bit grey or 64-bit RGBA.
    if (compression != BI_RGB && compression != BI_GRAY16 && compression != BI_RGBA64 &&
        header.biBitCount != 32) {
        LogWarning("imaging", "resample: an input of compression %u is refused",
                   unsigned(compression));
        return 0;
    }
    const CDIB& target = out.Deref();
    // An 8-bit target receives sample values as they are, so its palette has to be a grey ramp in
    // which index and brightness agree.
    if (target.GetBitCount() == 8) {
        RGBQUAD* palette = target.GetPalette();
        for (int i = 0; palette && i < 256 && i < target.GetPaletteSize(); ++i)
            palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
    WeightChoice weight = WeightForMethod(params.method);
    // A filter reaching further than the target is wide or high is replaced by the box: Lanczos,
    // with support 3, is not used for a target 2 pixels wide.
    if (weight.support > target.GetWidth() || weight.support > target.GetHeight())
        weight = {&BoxFilter, 0.5};
    const bool gray = target.GetBitCount() == 8 || target.GetBitCount() == 16;
    return IP_TwoPassResample(in, out, gray, params, weight.function, weight.support, progress,
                              progressUser, progressFrom, progressTo);
}

int CResample::IP_TwoPassResample(const CDIBPtr& in, const CDIBPtr& out, bool /*gray*/,
                                  const CResampleParams& params, double (*weight)(double),
                                  double support, ImageProgressCallback progress,
                                  void* progressUser, double progressFrom, double progressTo) {
    const CDIB& src = in.Deref();
    const CDIB& dst = out.Deref();
    const int sw = src.GetWidth(), sh = src.GetHeight();
    const int tw = dst.GetWidth(), th = dst.GetHeight();
    if (sw < 1 || sh < 1 || tw < 1 || th < 1)
        return 0;
    const bool vectorPath =
        params.useVectorPath != 0 && src.GetBitCount() == 64 && IsCPUFeatureSupported(CPU_SSE2);
    SourceRows rows;
    if (!rows.Set(src, dst.GetBitCount(), vectorPath)) {
        LogWarning("imaging", "resample: no pass from %d to %d bits per pixel", src.GetBitCount(),
                   dst.GetBitCount());
        return 0;
    }
    const double xScale = double(tw) / sw;
    const double yScale = double(th) / sh;
    // A caller's band: its rows only, from the source rows their lists reach.
    int firstRow = 0, endRow = th;
    // The scales above come from the full target height and rows keep their full-image numbers, so
    // a band gets the same pixels as a run over the whole image. The limits are forced into order,
    // and an end before the start becomes an empty band.
    if (params.bandTarget) {
        firstRow = std::clamp(params.firstRow, 0, th);
        endRow = std::clamp(params.endRow, firstRow, th);
    }
    ContributorTable rowLists, columnLists;
    if (!rowLists.Build(yScale, support, firstRow, endRow, sh, weight, 0) ||
        !columnLists.Build(xScale, support, 0, tw, sw, weight, 0))
        return 0;
    // An empty band is a success with nothing to do; leaving here also keeps the progress total
    // below above zero.
    if (firstRow == endRow)
        return 1;

    // The widest run of band rows any block of target rows reaches, wherever a thread's
    // blocks begin.
    int capacity = 1;
    // Every possible first row is tried because a thread's range can begin at any of them.
    // Reducing to a quarter with support 1, each row reaches 4 source rows either way, so a block
    // of 16 away from the edges needs 15 * 4 + 8 + 1 = 69 band rows.
    for (int y = firstRow; y < endRow; ++y) {
        int lowest, highest;
        rowLists.Reach(y, std::min(y + kBlockRows, endRow), lowest, highest);
        if (highest >= lowest)
            capacity = std::max(capacity, highest - lowest + 1);
    }

    const EntryLayout layout = rows.Layout();
    const std::size_t bandRowBytes = std::size_t(tw) * EntryBytes(layout);
    // The caller's share of a larger job, in percent: from 0.5 to 1.0 gives start 50 and span 50,
    // so 40 percent done here is reported as 70.
    const int start = static_cast<int>(100.0 * progressFrom);
    const int span = static_cast<int>(100.0 * progressTo) - start;
    const int total = endRow - firstRow;
    std::atomic<bool> failed{false};
    std::atomic<int> finished{0};
    // A plain int is enough, since it is touched only on the calling thread.
    int reported = -1;
    const std::thread::id caller = std::this_thread::get_id();

    rfpar::ForRanges(firstRow, endRow, kRowsPerThread, [&](int first, int last) {
        try {
            // Each thread has its own window and buffers, so the passes need no locks; the price
            // is that band rows around the seam between two ranges are made by both threads.
            BandWindow window(capacity, bandRowBytes);
            std::vector<BYTE> scratch;
            std::vector<std::uint32_t> keys;
            std::vector<BYTE> group;
            std::vector<const void*> taps;
            for (int y0 = first; y0 < last && !failed.load(std::memory_order_relaxed);
                 y0 += kBlockRows) {
                const int y1 = std::min(y0 + kBlockRows, last);
                int lowest, highest;
                rowLists.Reach(y0, y1, lowest, highest);
                // Blocks advance through the image, so most band rows of the previous block are
                // usually still held and only the new ones are filtered.
                if (highest >= lowest)
                    window.Hold(lowest, highest, [&](int y, int end) {
                        // Rows go eight at a time straight from the image while at least eight are
                        // missing and no decoding is needed. When the eight-row form declines, y
                        // has not moved, so the loop below takes over from the same row.
                        for (; y + 8 <= end && !rows.Decoded(); y += 8) {
                            const BYTE* eight[8];
                            BYTE* slots[8];
                            for (int lane = 0; lane < 8; ++lane) {
                                eight[lane] = src.GetRow(y + lane);
                                slots[lane] = window.Slot(y + lane);
                            }
                            if (!HorizontalPassEightRows(layout, eight, columnLists, sw, tw, slots,
                                                         group))
                                break;
                        }
                        for (; y < end; ++y) {
                            const std::uint32_t* keyRow = nullptr;
                            const void* source = rows.Row(y, scratch, keys, keyRow);
                            HorizontalPassToColumn(layout, source, keyRow, columnLists, tw,
                                                   window.Slot(y));
                        }
                    });
                for (int y = y0; y < y1; ++y) {
                    const ContributorList& list = rowLists[y];
                    taps.resize(std::size_t(list.n));
                    // Every row named here is in the window, because Hold was given the range that
                    // Reach found for this whole block.
                    for (int k = 0; k < list.n; ++k)
                        taps[std::size_t(k)] = window.Slot(list.p[k].pixel);
                    VerticalPassFromColumn(layout, taps.data(), list, tw, dst.GetRow(y));
                }
                // fetch_add returns the count before the addition, so this block is added again to
                // get the total over all threads. Blocks that other threads finish are reported
                // when the calling thread completes its next one.
                const int done = finished.fetch_add(y1 - y0) + (y1 - y0);
                if (progress && std::this_thread::get_id() == caller) {
                    const int percent = MulDiv(done, 100, total);
                    if (percent != reported) {
                        reported = percent;
                        // A false answer cancels: each thread stops before its next block and the
                        // function returns 0, with the rows finished so far left in the target.
                        if (!progress(progressUser, UINT(start + MulDiv(percent, span, 100)), 100))
                            failed.store(true, std::memory_order_relaxed);
                    }
                }
            }
        } catch (const std::bad_alloc&) {
            // Caught inside the thread's own function so that the exception does not leave a
            // worker; the flag carries the failure to the other threads and to the result.
            LogError("imaging", "resample: no memory for the band rows of a %d-pixel row", tw);
            failed.store(true, std::memory_order_relaxed);
        }
    });
    return failed.load() ? 0 : 1;
}
