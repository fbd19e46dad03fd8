/*
 * Removes noise from gray and colour images by splitting each plane into an image pyramid and
 * cleaning it from the coarsest level to the finest. PlanNoiseLevels turns the user's strengths
 * and the resolution into settings per level, and Apply sends the image to the plane or the colour
 * path; the colour path converts to YCbCr and runs the plane path three times. At each level small
 * band-pass detail is shrunk, the level is merged with the coarser result, and the merged image
 * gets median and range-weighted smoothing before it feeds the next finer level. The smoothing
 * takes its weights from a CRangeWeightTable built for the call and sums whole rows offset by
 * offset, with AVX2 forms for 8-bit samples that give the same integers as the plain loops. A
 * failed allocation or a cancel ends in a null image.
 */
#include "imaging/PyramidNoiseRemoval.h"

#include "imaging/ColorSpace.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/HybridMedian.h"
#include "imaging/ImagePyramid.h"
#include "imaging/LibraryFilterSupport.h"
#include "imaging/PercentRows.h"
#include "imaging/PixelMath.h"
#include "imaging/VectorRows.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The number of noise settings used for a plane. The pyramid is built with one level more, the
// coarse remainder that the detail levels are merged onto.
constexpr int kPlaneLevels = 4;

template <class T>
constexpr int kSampleRange = sizeof(T) == 1 ? 255 : 65535;

template <class T>
std::ptrdiff_t PlaneStride(int width) {
    // Rows are padded to whole 32-bit words: 5 samples of 8 bits are 40 bits, which take 2 words
    // or 8 bytes.
    return ((std::ptrdiff_t(width) * 8 * sizeof(T) + 31) / 32) * 4;
}

template <class T>
std::vector<const T*> RowTable(const T* pixels, int width, int height) {
    std::vector<const T*> rows(std::size_t(std::max(height, 0)));
    const std::ptrdiff_t stride = PlaneStride<T>(width);
    // The stride counts bytes, so the step is made on a byte pointer before going back to T.
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] =
            reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(pixels) + y * stride);
    return rows;
}

// A new gray image of that shape (16-bit gray at 16 bits), through the byte guard.
CDIBPtr NewPlane(int width, int height, int bits) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory || !IsOutputSizeAllowed(width, height, bits))
        return CDIBPtr();
    // Any depth other than 8 gives a 16-bit plane, so callers pass 8 or 16.
    if (bits == 8)
        return factory->GetGrayDIB(width, height, nullptr);
    return factory->GetDIB(width, height, 16, 0, nullptr, nullptr, TRUE, 0);
}

CDIBPtr CopyOfPlane(const CDIBPtr& plane) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory ||
        !IsOutputSizeAllowed(plane->GetWidth(), plane->GetHeight(), plane->GetBitCount()))
        return CDIBPtr();
    return factory->Duplicate(plane);
}

// The same position is passed as start and end of the progress range, so a median pass does not
// advance the percentage by itself.
template <class T>
bool MedianBlendPlane(const CDIBPtr& source, const CDIBPtr& target, double weight,
                      ImageProgressCallback progress, void* user, double at) {
    return HybridMedianBlend(
        source->GetWidth(), source->GetHeight(), reinterpret_cast<const T*>(source->GetBits()),
        reinterpret_cast<T*>(target->GetBits()), weight, progress, user, at, at);
}

bool MedianBlendPlane(const CDIBPtr& source, const CDIBPtr& target, double weight,
                      ImageProgressCallback progress, void* user, double at) {
    return source->GetBitCount() == 8
               ? MedianBlendPlane<BYTE>(source, target, weight, progress, user, at)
               : MedianBlendPlane<WORD>(source, target, weight, progress, user, at);
}

// A spatial sigma of 0 selects the Cauchy table in Smooth, so distance within the circular window
// does not matter, only the difference in value. The 1 after the radius puts the centre sample in
// the window.
bool SmoothPlane(const CDIBPtr& source, const CDIBPtr& target, const CNoiseLevelParams& level,
                 ImageProgressCallback progress, void* user, double at) {
    const int w = source->GetWidth(), h = source->GetHeight();
    if (source->GetBitCount() == 8)
        return RangeWeightedSmooth(w, h, source->GetBits(), target->GetBits(), level.blend,
                                   level.rangeSigma, 0, level.radius, 1, progress, user, at, at);
    return RangeWeightedSmooth(w, h, reinterpret_cast<const WORD*>(source->GetBits()),
                               reinterpret_cast<WORD*>(target->GetBits()), level.blend,
                               level.rangeSigma, 0, level.radius, 1, progress, user, at, at);
}

template <class T>
void Core(const CDIB& level, double t, double s) {
    // The sample value that stands for no detail in a band-pass level; e below is the signed
    // detail around it.
    constexpr int d = sizeof(T) == 1 ? 127 : 32767;
    // The threshold is given in 8-bit steps and rounded to a whole number, then scaled for 16
    // bits: 6.7 becomes 7, or 1792 at 16 bits. Below 0.5 it is 0, which makes reach 0, so the
    // division by it is not run and samples stay as they are.
    const std::int64_t threshold = std::int64_t(t + 0.5) * (sizeof(T) == 1 ? 1 : 256);
    // (e^2 + T / 2) / T for every |e| below T that a sample can reach.
    const int reach = int(std::min<std::int64_t>(threshold, kSampleRange<T> - d + 2));
    std::vector<int> shrunk(std::size_t(std::max(reach, 0)));
    // Detail shrinks with its square and meets the unchanged values at the threshold without a
    // jump. With a threshold of 8, an e of 3 becomes (9 + 4) / 8 = 1, while 7 becomes 53 / 8 = 6.
    for (int e = 0; e < reach; ++e)
        shrunk[std::size_t(e)] = int((std::int64_t(e) * e + threshold / 2) / threshold);
    const double keep = 1 - s;
    // Moves a sample by the share s toward its shrunk value. With threshold 8 and s = 0.5, sample
    // 130 has e = 3, shrinks to 128 and comes out as 129.
    const auto cored = [&](T sample) {
        const int e = int(sample) - d;
        const int magnitude = std::abs(e);
        // Detail at or above the threshold counts as picture content and passes unchanged.
        if (magnitude >= reach)
            return sample;
        const int q =
            e >= 0 ? d + shrunk[std::size_t(magnitude)] : d - shrunk[std::size_t(magnitude)];
        const double mixed = keep * double(sample) + s * double(q);
        // A share above 1 makes keep negative and can push the mix past the sample range, hence
        // the clamp before the narrowing.
        return T(std::clamp<double>(std::trunc(mixed), 0, kSampleRange<T>));
    };
    const int w = level.GetWidth(), h = level.GetHeight();
    // A sample's result depends on its value alone: a level with more samples than there are
    // values reads them from a table of every value.
    std::vector<T> table;
    // The limit is 256 samples at 8 bits and 65536 at 16 bits; smaller levels would spend more on
    // the table than on their own samples.
    if (std::int64_t(w) * h > std::int64_t(kSampleRange<T>) + 1) {
        table.resize(std::size_t(kSampleRange<T>) + 1);
        for (int v = 0; v <= kSampleRange<T>; ++v)
            table[std::size_t(v)] = cored(T(v));
    }
    // Works in place, which is possible because a sample needs no neighbours and each row belongs
    // to one task.
    rfpar::ForEach(0, h, 4, [&](int y) {
        T* row = reinterpret_cast<T*>(level.GetRow(y));
        if (table.empty()) {
            for (int x = 0; x < w; ++x)
                row[x] = cored(row[x]);
            return;
        }
        const T* values = table.data();
        for (int x = 0; x < w; ++x)
            row[x] = values[row[x]];
    });
}

// The sums of one window offset over a row: for every x, w = table[centre - sample] is added
// to sumW and w x sample to sumWV. Integer sums in any order give the same bytes, so a row of
// them is one gather loop; the 32-bit form serves while no sum can pass 2^32. With keep set,
// keep[x] = w as well.
template <class T, class Sum>
void AccumulateOffset(const T* centre, const T* shifted, const int* table, int count, Sum* sumW,
                      Sum* sumWV, int* keep) {
    for (int x = 0; x < count; ++x) {
        // The table pointer stands at difference 0 in the middle of its row, so negative
        // differences are valid indices down to minus the sample range.
        const int w = table[int(centre[x]) - int(shifted[x])];
        if (keep)
            keep[x] = w;
        sumW[x] += Sum(w);
        sumWV[x] += Sum(w) * Sum(shifted[x]);
    }
}

// The sums of an offset whose weights were looked up before: w[x] with shifted[x].
template <class T, class Sum>
void AccumulateKept(const int* w, const T* shifted, int count, Sum* sumW, Sum* sumWV) {
    for (int x = 0; x < count; ++x) {
        sumW[x] += Sum(w[x]);
        sumWV[x] += Sum(w[x]) * Sum(shifted[x]);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Eight samples a step: the weights gathered from the table, then the plain loop's sums lane by
// lane; the rest of the row by the plain loop.
__attribute__((target("avx2"))) void AccumulateOffsetAvx2(const BYTE* centre, const BYTE* shifted,
                                                          const int* table, int count,
                                                          std::uint32_t* sumW, std::uint32_t* sumWV,
                                                          int* keep) {
    int x = 0;
    // The 8-byte loads take exactly the eight samples counted here, so the loop does not read past
    // count.
    for (; x + 8 <= count; x += 8) {
        const __m256i c =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(centre + x)));
        const __m256i v =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(shifted + x)));
        // The indices are signed 32-bit numbers scaled by 4, the size of an int, so negative
        // differences reach back before the table pointer just as in the plain loop.
        const __m256i w = _mm256_i32gather_epi32(table, _mm256_sub_epi32(c, v), 4);
        if (keep)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + x), w);
        __m256i* sw = reinterpret_cast<__m256i*>(sumW + x);
        __m256i* swv = reinterpret_cast<__m256i*>(sumWV + x);
        _mm256_storeu_si256(sw, _mm256_add_epi32(_mm256_loadu_si256(sw), w));
        // The multiply keeps the low 32 bits of each product. They are the whole product, because
        // Smooth picks 32-bit sums only when the largest total fits.
        _mm256_storeu_si256(swv,
                            _mm256_add_epi32(_mm256_loadu_si256(swv), _mm256_mullo_epi32(w, v)));
    }
    // The plain loop takes the last 0 to 7 samples, with the pointers moved on so that it counts
    // from 0.
    AccumulateOffset(centre + x, shifted + x, table, count - x, sumW + x, sumWV + x,
                     keep ? keep + x : nullptr);
}

__attribute__((target("avx2"))) void AccumulateKeptAvx2(const int* w, const BYTE* shifted,
                                                        int count, std::uint32_t* sumW,
                                                        std::uint32_t* sumWV) {
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i weight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + x));
        const __m256i v =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(shifted + x)));
        __m256i* sw = reinterpret_cast<__m256i*>(sumW + x);
        __m256i* swv = reinterpret_cast<__m256i*>(sumWV + x);
        _mm256_storeu_si256(sw, _mm256_add_epi32(_mm256_loadu_si256(sw), weight));
        _mm256_storeu_si256(
            swv, _mm256_add_epi32(_mm256_loadu_si256(swv), _mm256_mullo_epi32(weight, v)));
    }
    AccumulateKept(w + x, shifted + x, count - x, sumW + x, sumWV + x);
}
#endif

template <class T, class Sum>
void Accumulate(const T* centre, const T* shifted, const int* table, int count, Sum* sumW,
                Sum* sumWV, int* keep = nullptr) {
#if defined(__x86_64__) || defined(__i386__)
    // The vector forms exist for 8-bit samples with 32-bit sums; the other combinations use the
    // plain loop.
    if constexpr (sizeof(T) == 1 && sizeof(Sum) == 4)
        if (rfrows::VectorFormsActive())
            return AccumulateOffsetAvx2(centre, shifted, table, count, sumW, sumWV, keep);
#endif
    AccumulateOffset(centre, shifted, table, count, sumW, sumWV, keep);
}

template <class T, class Sum>
void AccumulateFromKept(const int* w, const T* shifted, int count, Sum* sumW, Sum* sumWV) {
#if defined(__x86_64__) || defined(__i386__)
    // Same choice as in Accumulate, so a row gives equal sums whether its weights were kept or
    // looked up anew.
    if constexpr (sizeof(T) == 1 && sizeof(Sum) == 4)
        if (rfrows::VectorFormsActive())
            return AccumulateKeptAvx2(w, shifted, count, sumW, sumWV);
#endif
    AccumulateKept(w, shifted, count, sumW, sumWV);
}

// The weights of one thread's last rows' offsets below them (i > 0), kept for the rows below:
// with a table that gives d and -d the same weight, offset (-i, -j) of row y + i at x has the
// weight of offset (i, j) of row y at x + j. Rows a thread takes one after another (a range of
// a row loop) reuse them; a row whose row above was not kept looks its weights up itself.
class CKeptWeights {
public:
    // A new call (its own token), its offsets below and rows of width samples.
    void Start(std::uint64_t token, int r, int offsets, int width) {
        // The object outlives a call because each thread keeps one. The token is what stops a
        // later call from taking weights of an earlier image with the same row number.
        m_token = token;
        // One slot for the row being made and r for the rows above it that it can still read. At r
        // = 3, row 10 overwrites row 6 in slot 2, while rows 7 to 9 stay.
        m_slots = r + 1;
        m_offsets = offsets;
        m_width = width;
        // Marking the slots empty is enough; old weights may remain in memory since Kept refuses a
        // slot without its row number.
        m_rowOf.assign(std::size_t(m_slots), -1);
        m_weights.resize(std::size_t(m_slots) * std::size_t(offsets) * std::size_t(width));
    }
    std::uint64_t Token() const { return m_token; }

    // Row y's weights for offset o, filled while the row is made; Finish(y) keeps them.
    int* Filling(int y, int o) {
        // The slot is marked as holding no row while it is being overwritten, so a row left half
        // done is not taken for a finished one.
        m_rowOf[Slot(y)] = -1;
        return At(y, o);
    }
    // Call after the last offset of row y in all pieces of the row; from then on the rows below
    // may read its weights.
    void Finish(int y) { m_rowOf[Slot(y)] = y; }
    // Null when y lies above the image or when this thread did not make row y, or has since reused
    // its slot.
    const int* Kept(int y, int o) { return y >= 0 && m_rowOf[Slot(y)] == y ? At(y, o) : nullptr; }

private:
    std::size_t Slot(int y) const { return std::size_t(y % m_slots); }
    // Weights lie by slot, then offset, then x, so one offset's weights over a row are contiguous
    // for the vector loads.
    int* At(int y, int o) {
        return m_weights.data() +
               (Slot(y) * std::size_t(m_offsets) + std::size_t(o)) * std::size_t(m_width);
    }

    std::uint64_t m_token = 0;
    int m_slots = 1, m_offsets = 0, m_width = 0;
    std::vector<int> m_rowOf;
    std::vector<int> m_weights;
};

// Raised before use, so tokens start at 1 and differ from the 0 of an object that has not been
// started.
std::atomic<std::uint64_t> g_smoothCalls{0};

// Windows up to this radius keep their rows' weights (11 offsets below at radius 3).
constexpr int kKeptRadius = 3;

// The offsets (0, j) and (0, -j) of a symmetric table together: x and x + j share the weight
// pair[x] = table[row[x] - row[x + j]], made once (0 where x < 0 or x + j leaves the row, so
// that it adds nothing); x then adds pair[x] with row[x + j] and pair[x - j] with row[x - j].
template <class T>
void PairWeights(const T* row, int width, int j, const int* table, int from, int to, int* pair) {
    // The range may start below 0, down to -j, because SumPairs asks for pair[x - j] from the
    // first x on. Those entries must exist and be 0.
    for (int x = from; x < to; ++x)
        pair[x] = x >= 0 && x + j < width ? table[int(row[x]) - int(row[x + j])] : 0;
}

template <class T, class Sum>
void SumPairs(const T* row, int width, int j, int first, int last, const int* pair, Sum* sumW,
              Sum* sumWV) {
    for (int x = first; x < last; ++x) {
        // pair[x - j] was made from row[x - j] - row[x], the negative of the difference wanted
        // here, so this is right only for a table that treats d and -d alike.
        const Sum ahead = Sum(pair[x]), behind = Sum(pair[x - j]);
        // Outside the row the weight is already 0; the test is there to avoid reading a sample
        // that does not exist.
        const Sum next = x + j < width ? Sum(row[x + j]) : Sum(0);
        const Sum previous = x - j >= 0 ? Sum(row[x - j]) : Sum(0);
        sumW[x] += ahead + behind;
        sumWV[x] += ahead * next + behind * previous;
    }
}

// The centre offset: its weight is the same at every x.
template <class T, class Sum>
void AccumulateCentre(const T* centre, Sum w, int count, Sum* sumW, Sum* sumWV) {
    for (int x = 0; x < count; ++x) {
        sumW[x] += w;
        sumWV[x] += w * Sum(centre[x]);
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) inline __m256i EightBytes(const BYTE* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2"))) void
PairWeightsAvx2(const BYTE* row, int width, int j, const int* table, int from, int to, int* pair) {
    // Eight a step where 0 <= x and x + j < width.
    const int start = std::clamp(0, from, to), end = std::max(start, std::min(to, width - j));
    PairWeights(row, width, j, table, from, start, pair);
    int x = start;
    for (; x + 8 <= end; x += 8)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(pair + x),
            _mm256_i32gather_epi32(
                table, _mm256_sub_epi32(EightBytes(row + x), EightBytes(row + x + j)), 4));
    PairWeights(row, width, j, table, x, to, pair);
}

__attribute__((target("avx2"))) void SumPairsAvx2(const BYTE* row, int width, int j, int first,
                                                  int last, const int* pair, std::uint32_t* sumW,
                                                  std::uint32_t* sumWV) {
    // Eight a step where j <= x and x + j < width.
    const int start = std::clamp(j, first, last), end = std::max(start, std::min(last, width - j));
    SumPairs(row, width, j, first, start, pair, sumW, sumWV);
    int x = start;
    for (; x + 8 <= end; x += 8) {
        const __m256i ahead = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pair + x));
        // Reads the same weights as ahead, j entries earlier; an unaligned load is needed because
        // j is arbitrary.
        const __m256i behind = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pair + x - j));
        __m256i* sw = reinterpret_cast<__m256i*>(sumW + x);
        __m256i* swv = reinterpret_cast<__m256i*>(sumWV + x);
        _mm256_storeu_si256(
            sw, _mm256_add_epi32(_mm256_loadu_si256(sw), _mm256_add_epi32(ahead, behind)));
        const __m256i products =
            _mm256_add_epi32(_mm256_mullo_epi32(ahead, EightBytes(row + x + j)),
                             _mm256_mullo_epi32(behind, EightBytes(row + x - j)));
        _mm256_storeu_si256(swv, _mm256_add_epi32(_mm256_loadu_si256(swv), products));
    }
    SumPairs(row, width, j, x, last, pair, sumW, sumWV);
}

__attribute__((target("avx2"))) void AccumulateCentreAvx2(const BYTE* centre, std::uint32_t w,
                                                          int count, std::uint32_t* sumW,
                                                          std::uint32_t* sumWV) {
    const __m256i weight = _mm256_set1_epi32(int(w));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256i* sw = reinterpret_cast<__m256i*>(sumW + x);
        __m256i* swv = reinterpret_cast<__m256i*>(sumWV + x);
        _mm256_storeu_si256(sw, _mm256_add_epi32(_mm256_loadu_si256(sw), weight));
        _mm256_storeu_si256(swv,
                            _mm256_add_epi32(_mm256_loadu_si256(swv),
                                             _mm256_mullo_epi32(weight, EightBytes(centre + x))));
    }
    AccumulateCentre(centre + x, w, count - x, sumW + x, sumWV + x);
}
#endif

// x in [first, last) of the row gets both offsets (0, j) and (0, -j); pair holds index -j on.
template <class T, class Sum>
void AccumulatePairs(const T* row, int width, int j, const int* table, int first, int last,
                     int* pair, Sum* sumW, Sum* sumWV) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (sizeof(T) == 1 && sizeof(Sum) == 4)
        if (rfrows::VectorFormsActive()) {
            // The weights must be ready from first - j to last before the sums start, since the
            // sums look back by j. Pieces of a row therefore compute j weights again at their left
            // edge.
            PairWeightsAvx2(row, width, j, table, first - j, last, pair);
            return SumPairsAvx2(row, width, j, first, last, pair, sumW, sumWV);
        }
#endif
    PairWeights(row, width, j, table, first - j, last, pair);
    SumPairs(row, width, j, first, last, pair, sumW, sumWV);
}

template <class T, class Sum>
void AccumulateCentreOffset(const T* centre, Sum w, int count, Sum* sumW, Sum* sumWV) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (sizeof(T) == 1 && sizeof(Sum) == 4)
        if (rfrows::VectorFormsActive())
            return AccumulateCentreAvx2(centre, w, count, sumW, sumWV);
#endif
    AccumulateCentre(centre, w, count, sumW, sumWV);
}

// a / b rounded down. Below 2^33 the double quotient is exact enough: its error stays below
// 1 / b of the distance to the next whole number, so the floor is the integer quotient.
inline std::int64_t Quotient(std::uint64_t a, std::uint64_t b) {
    // Double division is the quicker path for the usual sums; larger numerators go to the integer
    // division.
    if (a < (std::uint64_t(1) << 33))
        return std::int64_t(double(a) / double(b));
    return std::int64_t(a / b);
}

// Whether offsets (i, j) and (-i, -j) may share their weights: both in the mask or neither,
// and every table in reach gives d and -d the same weight.
bool SymmetricWindow(const CRangeWeightTable& table, int r, const std::vector<BYTE>& mask) {
    // The mask is a square stored row by row, so the entry mirrored through the centre has the
    // index counted from the end.
    for (std::size_t k = 0; k < mask.size(); ++k)
        if (mask[k] != mask[mask.size() - 1 - k])
            return false;
    for (int i = 0; i <= r; ++i)
        for (int j = 0; j <= r; ++j) {
            // In mode 0 one table serves the whole window, so it is checked once, at (0, 0).
            if (table.Mode() == 0 && (i != 0 || j != 0))
                continue;
            // Tables are stored by absolute offset, so testing i and j from 0 to r covers the four
            // quadrants.
            const int* weights = table.Mode() == 0 ? table.RangeRow() : table.SpatialRow(i, j);
            if (!weights)
                continue;
            for (int v = 1; v <= table.Range(); ++v)
                if (weights[v] != weights[-v])
                    return false;
        }
    return true;
}

// The index among the offsets below (i > 0, in mask order) of each offset below, -1 elsewhere.
std::vector<int> OffsetsBelow(int r, const std::vector<BYTE>& mask, int& count) {
    const int side = 2 * r + 1;
    std::vector<int> index(mask.size(), -1);
    count = 0;
    for (int i = 1; i <= r; ++i)
        for (int j = -r; j <= r; ++j)
            if (mask[std::size_t((i + r) * side + j + r)])
                index[std::size_t((i + r) * side + j + r)] = count++;
    // The numbers are consecutive so that CKeptWeights stores no space for offsets outside the
    // mask.
    return index;
}

// Each row of the target: the masked window's weighted mean (FilterSample, summed offset by
// offset over the row), blended with the source in 16.16 fixed point.
template <class T, class Sum>
bool SmoothRows(int width, int height, const std::vector<const T*>& rows, T* target,
                const CRangeWeightTable& table, int r, const std::vector<BYTE>& mask,
                std::int64_t d, const PercentRange& range) {
    const std::ptrdiff_t stride = PlaneStride<T>(width);
    const int side = 2 * r + 1;
    // With an uneven mask or table, both shortcuts are off: pairs within the row and weights kept
    // from rows above. The sums then look up each weight on its own.
    const bool pairs = SymmetricWindow(table, r, mask);
    int below = 0;
    const std::vector<int> belowIndex = OffsetsBelow(r, mask, below);
    const bool keepRows = pairs && r <= kKeptRadius && below > 0;
    const std::uint64_t token = ++g_smoothCalls;
    return RunPercentRows(height, range, [&](int y) {
        // Buffers per thread avoid an allocation for each row. The sums must be cleared for every
        // row, while pair weights are rewritten before they are read.
        thread_local std::vector<Sum> sums;
        thread_local std::vector<int> pairWeights;
        thread_local CKeptWeights kept;
        sums.assign(2 * std::size_t(width), 0);
        pairWeights.resize(std::size_t(width) + std::size_t(r));
        if (keepRows && kept.Token() != token)
            kept.Start(token, r, below, width);
        Sum* sumW = sums.data();
        Sum* sumWV = sums.data() + width;
        // Moved r entries in so that indices down to -j are valid for j up to r.
        int* pair = pairWeights.data() + r;
        const T* centre = rows[std::size_t(y)];
        // The row in pieces whose sums stay in the nearest cache over all the window's offsets:
        // a whole row's sums, offset after offset, would go out to the next cache and back.
        constexpr int kPiece = 1024;
        // Rows above the top or below the bottom are left out instead of repeated. The mean stays
        // right because it divides by the weights actually added.
        for (int x0 = 0; x0 < width; x0 += kPiece)
            for (int i = std::max(-y, -r); i <= std::min(r, height - 1 - y); ++i)
                for (int j = -r; j <= r; ++j) {
                    if (!mask[std::size_t((i + r) * side + j + r)])
                        continue;
                    const int* weights = table.Mode() == 0
                                             ? table.RangeRow()
                                             : table.SpatialRow(std::abs(i), std::abs(j));
                    if (!weights)
                        continue;
                    // Before the range test: the pair of (0, j) serves (0, -j) too, whose range
                    // reaches the row's end where that of (0, j) is empty.
                    if (i == 0 && j != 0 && pairs) {
                        // The positive offset has added both sides; doing the negative one too
                        // would count each neighbour twice.
                        if (j > 0)
                            AccumulatePairs(centre, width, j, weights, x0,
                                            std::min(width, x0 + kPiece), pair, sumW, sumWV);
                        continue;
                    }
                    // Limits x so that x + j stays within the row and x within this piece. For
                    // width 10 and j = -2, the first piece runs from 2 to 10.
                    const int first = std::max(x0, -j),
                              last = std::min({width, width - j, x0 + kPiece});
                    if (first >= last)
                        continue;
                    if (i == 0 && j == 0) {
                        AccumulateCentreOffset(centre + first, Sum(weights[0]), last - first,
                                               sumW + first, sumWV + first);
                        continue;
                    }
                    // Points at the neighbour of the first x, so that centre and shifted advance
                    // together from index 0.
                    const T* shifted = rows[std::size_t(y + i)] + first + j;
                    // Offsets to rows below store their weights under this row, at the unshifted
                    // x, for use when those rows are made.
                    if (keepRows && i > 0) {
                        int* keep =
                            kept.Filling(y, belowIndex[std::size_t((i + r) * side + j + r)]);
                        Accumulate(centre + first, shifted, weights, last - first, sumW + first,
                                   sumWV + first, keep + first);
                        continue;
                    }
                    if (keepRows) {
                        // Offset (-i, -j) of row y + i, at x + j.
                        const int* w =
                            kept.Kept(y + i, belowIndex[std::size_t((r - i) * side + r - j)]);
                        if (w) {
                            // The stored row counts x from its own centre sample, which is x + j
                            // here, hence the shift of the weights by j.
                            AccumulateFromKept(w + first + j, shifted, last - first, sumW + first,
                                               sumWV + first);
                            continue;
                        }
                    }
                    Accumulate(centre + first, shifted, weights, last - first, sumW + first,
                               sumWV + first);
                }
        // Only now are the weights of all pieces in place.
        if (keepRows)
            kept.Finish(y);
        T* out = reinterpret_cast<T*>(reinterpret_cast<BYTE*>(target) + y * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint64_t w = sumW[x];
            // Adding w / 2 rounds the mean to the nearest whole number. If all weights came out as
            // 0 there is no mean, and the source sample stands.
            const std::int64_t v = w == 0 ? centre[x] : Quotient(sumWV[x] + w / 2, w);
            // A full blend takes the mean directly. At blend 0.25, d is 16384, and a centre of 100
            // with a mean of 110 gives 102.5, which the added half rounds to 103.
            out[x] = d == 65536 ? T(v)
                                : T(((65536 - d) * std::int64_t(centre[x]) + d * v + 32768) >> 16);
        }
    });
}

template <class T>
bool Smooth(int width, int height, const T* source, T* target, double blend, double a, double b,
            int radius, int centre, const PercentRange& range) {
    // The blend in 16.16 form: 1 becomes 65536, which SmoothRows treats as taking the mean alone.
    const std::int64_t d = std::int64_t(blend * 65536 + 0.5);
    CRangeWeightTable table(kSampleRange<T>);
    // A positive spatial sigma gives weights that fall with distance as well, filled up to the
    // same radius the window uses. Otherwise one table by difference serves every offset.
    if (b > 0)
        table.FillGaussian(std::numbers::e, a * 0.5, 2 * b, radius);
    else
        table.FillCauchy(a);
    // A negative radius counts as 0, a window of the centre alone.
    const int r = std::max(radius, 0);
    const int side = 2 * r + 1;
    std::vector<BYTE> mask(std::size_t(side) * std::size_t(side));
    for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j)
            mask[std::size_t((i + r) * side + (j + r))] =
                i == 0 && j == 0 ? BYTE(centre != 0) : BYTE(std::sqrt(double(i * i + j * j)) <= r);
    const std::vector<const T*> rows = RowTable(source, width, height);
    // The largest sum of weighted samples, with the rounding half added.
    const std::uint64_t bound = std::uint64_t(std::max(table.LargestWeight(), 0)) *
                                std::uint64_t(side * side) * std::uint64_t(kSampleRange<T> + 1);
    // Using the sample range plus 1 leaves room for the added w / 2. For 8 bits, radius 3 and a
    // largest weight of 26075 the bound is about 327 million, so 32-bit sums do; 16-bit samples
    // would need 64 bits with the same weights.
    if (bound <= 0xFFFFFFFFull)
        return SmoothRows<T, std::uint32_t>(width, height, rows, target, table, r, mask, d, range);
    return SmoothRows<T, std::uint64_t>(width, height, rows, target, table, r, mask, d, range);
}

void ShiftDown(CNoiseLevelArray& slots, int by) {
    // Copies from higher slots to lower ones in rising order, so no slot is read after being
    // overwritten. Moving by 2 fills slots 0 to 2 from 2 to 4 and resets slot 3 to defaults.
    for (int k = 0; k < 4; ++k)
        slots[std::size_t(k)] = k + by < 5 ? slots[std::size_t(k + by)] : CNoiseLevelParams{};
}

} // namespace

// Works on copies, so the caller's parameters stay as set. Strength scales thresholds and range
// sigmas and mix scales the luma blends; the resolution is applied afterwards to the levels that
// remain.
CNoiseLevelPlan PlanNoiseLevels(const CPyramidNoiseRemovalParams& p) {
    CNoiseLevelPlan plan;
    std::copy(p.lumaLevels.begin(), p.lumaLevels.end(), plan.luma.begin());
    std::copy(p.chromaLevels.begin(), p.chromaLevels.end(), plan.chroma.begin());
    for (int k = 0; k < 4; ++k) {
        CNoiseLevelParams& l = plan.luma[std::size_t(k)];
        l.blend *= p.lumaMix;
        l.coringThreshold *= p.lumaStrength;
        // Only the median share is capped at 1 here; the smoothing blend may go beyond it.
        l.medianBlend = std::min(l.medianBlend * p.lumaMix, 1.0);
        l.rangeSigma *= p.lumaStrength;
        CNoiseLevelParams& c = plan.chroma[std::size_t(k)];
        c.coringThreshold *= p.chromaStrength;
        c.rangeSigma *= p.chromaStrength;
        // A chroma level without passes stays without. Otherwise the scaled count is truncated and
        // raised by 1: 2 passes at strength 1.5 become 4, and at strength 1 become 3.
        if (c.passes != 0)
            c.passes = SaturateToInt32(c.passes * p.chromaStrength) + 1;
    }
    double g = p.resolution;
    if (g < 0.125) {
        plan.skip = true;
        return plan;
    }
    // A reduced picture has lost its finest levels, so the settings move down to the levels that
    // are left. Resolution 0.25 moves them by 2 and sets g to 2; 0.5 moves them by 1 and sets g to
    // 2 as well; 1 leaves both alone.
    const int shift = g < 0.375 ? 2 : g < 0.75 ? 1 : 0;
    g *= shift == 2 ? 8 : shift == 1 ? 4 : 1;
    for (CNoiseLevelArray* slots : {&plan.luma, &plan.chroma}) {
        if (shift)
            ShiftDown(*slots, shift);
        // Runs after the shift, so the scaling applies to the settings in the slots where they
        // will be used.
        for (int k = 0; k < 4; ++k) {
            CNoiseLevelParams& l = (*slots)[std::size_t(k)];
            l.coringThreshold *= g;
            l.rangeSigma *= g;
            l.medianBlend = std::min(l.medianBlend * g, 1.0);
        }
    }
    return plan;
}

CDIBPtr CPyramidNoiseRemoval::Apply(const CDIBPtr& in, CFilterParams& base) {
    const auto* p = dynamic_cast<const CPyramidNoiseRemovalParams*>(&base);
    // Parameters of another type give null like a missing image, whereas an unsupported depth or a
    // skipped plan returns the input itself.
    if (!p || !in)
        return CDIBPtr();
    const CNoiseLevelPlan plan = PlanNoiseLevels(*p);
    if (plan.skip)
        return in;
    switch (in->GetBitCount()) {
    case 8:
    // Gray planes use the luma settings alone.
    case 16:
        return DenoisePlanePyramid(in, plan.luma.data(), kPlaneLevels, p->progress, p->progressUser,
                                   p->progressFrom, p->progressTo, p->inPlace);
    case 24:
    case 64:
        return DenoiseColorPyramid(in, plan.luma.data(), plan.chroma.data(), kPlaneLevels,
                                   p->progress, p->progressUser, p->progressFrom, p->progressTo,
                                   p->inPlace);
    default:
        return in;
    }
}

// The result is the returned image, not the plane: inPlace merely allows the plane to serve as
// working memory. With no work in any level the plane itself comes back, even when inPlace is 0.
CDIBPtr DenoisePlanePyramid(const CDIBPtr& plane, const CNoiseLevelParams* levels, int n,
                            ImageProgressCallback progress, void* user, double from, double to,
                            int inPlace) {
    if (!plane || (plane->GetBitCount() != 8 && plane->GetBitCount() != 16) || n < 1)
        return CDIBPtr();
    if (std::none_of(levels, levels + n, [](const CNoiseLevelParams& l) { return l.HasWork(); }))
        return plane;
    CDIBPtr work = inPlace ? plane : CopyOfPlane(plane);
    if (!work)
        return CDIBPtr();
    // Level 0 gets its median before the pyramid is built, so the bands are taken from the cleaned
    // samples. The loop below leaves out the median at k = 0 for that reason.
    if (levels[0].medianBlend > 0) {
        // The median reads unchanged samples: the plane itself, or a copy of it in place.
        const CDIBPtr unchanged = inPlace ? CopyOfPlane(plane) : plane;
        if (!unchanged ||
            !MedianBlendPlane(unchanged, work, levels[0].medianBlend, progress, user, from))
            return CDIBPtr();
    }
    // The first share of the progress goes to the median and the build; the levels divide the
    // rest. With n = 4 over 0 to 1, h is 0.25 and each level adds 0.1875.
    const double h = from + (to - from) / n;
    CImagePyramid pyramid;
    if (!pyramid.Build(work->GetBitmapInfo()->bmiHeader, work->GetBits(), n + 1, progress, user,
                       from, h))
        return CDIBPtr();
    double j = h;
    CDIBPtr top;
    while (pyramid.GetLevelCount() >= 2) {
        // The band merged in this step: with five levels k runs 3, 2, 1, 0, and the last level is
        // the coarse picture below it.
        const int k = pyramid.GetLevelCount() - 2;
        const CNoiseLevelParams& l = levels[k];
        // Must come before CollapseStep, since after the merge the detail can no longer be told
        // apart from the coarse picture.
        CoreBandPassLevel(pyramid.GetLevel(k), l.coringThreshold, l.blend);
        CDIBPtr g = pyramid.CollapseStep(progress, user, j, j);
        if (!g)
            return CDIBPtr();
        // A second buffer is needed because median and smoothing read neighbours and cannot write
        // over their source.
        CDIBPtr other =
            l.passes > 0 ? NewPlane(g->GetWidth(), g->GetHeight(), g->GetBitCount()) : CDIBPtr();
        if (l.passes > 0 && !other)
            return CDIBPtr();
        for (int pass = 0; pass < l.passes; ++pass) {
            // The median runs once, ahead of the first smoothing, and a level with no passes gets
            // neither.
            if (pass == 0 && l.medianBlend > 0 && k != 0) {
                if (!MedianBlendPlane(g, other, l.medianBlend, progress, user, j))
                    return CDIBPtr();
                // After each swap g holds the newest result and other is free to be overwritten,
                // so each pass works on the output of the one before.
                std::swap(g, other);
            }
            if (l.blend > 0 && l.rangeSigma > 0) {
                if (!SmoothPlane(g, other, l, progress, user, j))
                    return CDIBPtr();
                std::swap(g, other);
            }
        }
        // Puts the cleaned image back as the coarse part of the next step; without this the next
        // merge would use the uncleaned one.
        pyramid.SetLevel(k, g);
        top = g;
        j += (to - h) / n;
    }
    pyramid.Clear();
    return top;
}

CDIBPtr DenoiseColorPyramid(const CDIBPtr& image, const CNoiseLevelParams* luma,
                            const CNoiseLevelParams* chroma, int n, ImageProgressCallback progress,
                            void* user, double from, double to, int inPlace) {
    if (!image || (image->GetBitCount() != 24 && image->GetBitCount() != 64))
        return CDIBPtr();
    const CDIB& src = image.Deref();
    const bool wide = src.GetBitCount() == 64;
    const int w = src.GetWidth(), h = src.GetHeight();
    // Five equal shares: the split into planes, one for each of the three planes, and the join.
    const double step = (to - from) * 0.2;
    CDIBPtr planes[3];
    for (CDIBPtr& plane : planes)
        if (!(plane = NewPlane(w, h, wide ? 16 : 8))) {
            LogWarning("imaging", "DenoiseColorPyramid: no %d x %d plane", w, h);
            return CDIBPtr();
        }
    const CDIB &y = planes[0].Deref(), &cb = planes[1].Deref(), &cr = planes[2].Deref();
    const CYCbCrTables forward;
    const bool split =
        RunPercentRows(h, PercentRange{progress, user, from, from + step}, [&](int r) {
            // The last argument is the number of samples per pixel, 4 at 64 bits and 3 at 24 bits.
            if (wide)
                RGBToYCbCr16(reinterpret_cast<const WORD*>(src.GetRow(r)),
                             reinterpret_cast<WORD*>(y.GetRow(r)),
                             reinterpret_cast<WORD*>(cb.GetRow(r)),
                             reinterpret_cast<WORD*>(cr.GetRow(r)), w, 4);
            else
                forward.RGBToYCbCr8(src.GetRow(r), y.GetRow(r), cb.GetRow(r), cr.GetRow(r), w, 3);
        });
    if (!split)
        return CDIBPtr();
    from += step;
    for (int i = 0; i < 3; ++i) {
        // The planes belong to this call, so they may be overwritten and need no copies. The
        // returned plane replaces the old one, as the result may be another image.
        planes[i] = DenoisePlanePyramid(planes[i], i == 0 ? luma : chroma, n, progress, user, from,
                                        from + step, 1);
        if (!planes[i])
            return CDIBPtr();
        from += step;
    }
    // The caller's image is first written here, so a cancel during the split or the planes leaves
    // it untouched even with inPlace; one during the join leaves it partly written.
    const CDIBPtr out = inPlace ? image : NewImageLike(src, true);
    if (!out)
        return CDIBPtr();
    const CDIB& dst = out.Deref();
    const CDIB &fy = planes[0].Deref(), &fcb = planes[1].Deref(), &fcr = planes[2].Deref();
    const CYCbCrInverseTables inverse;
    const bool joined =
        RunPercentRows(h, PercentRange{progress, user, from, from + step}, [&](int r) {
            if (wide)
                YCbCrToRGB16(reinterpret_cast<const WORD*>(fy.GetRow(r)),
                             reinterpret_cast<const WORD*>(fcb.GetRow(r)),
                             reinterpret_cast<const WORD*>(fcr.GetRow(r)),
                             reinterpret_cast<WORD*>(dst.GetRow(r)), w, 4);
            else
                inverse.YCbCrToRGB8(fy.GetRow(r), fcb.GetRow(r), fcr.GetRow(r), dst.GetRow(r), w,
                                    3);
        });
    return joined ? out : CDIBPtr();
}

void CoreBandPassLevel(const CDIBPtr& level, double t, double blend) {
    // Written as a negated test so that a NaN threshold or blend also leaves the level alone.
    if (!level || !(t > 0 && blend > 0))
        return;
    if (level->GetBitCount() == 16)
        Core<WORD>(level.Deref(), t, blend);
    else if (level->GetBitCount() == 8)
        Core<BYTE>(level.Deref(), t, blend);
}

// One entry for each difference from -range to range, with difference 0 at index range: 511
// entries for 8-bit samples.
CRangeWeightTable::CRangeWeightTable(int range)
    : m_range(range), m_rangeTable(std::size_t(2 * range + 1), 0) {}

void CRangeWeightTable::FillCauchy(double a) {
    m_mode = 0;
    constexpr double pi = std::numbers::pi;
    for (int d = -m_range; d <= m_range; ++d) {
        // Differences are scaled to -1..1, so the same a means the same relative width at 8 and 16
        // bits. The weight is half its peak at u = a / 2.
        const double u = double(d) / m_range;
        m_rangeTable[std::size_t(d + m_range)] =
            SaturateToInt32(4096 * 0.5 * a / (pi * u * u + (pi / 4) * a * a));
    }
}

// Builds a full table of differences for each absolute offset, so filtering needs one lookup per
// neighbour. The memory grows fast: span 3 at 16 bits takes 16 tables of 131071 ints, about 8 MB.
void CRangeWeightTable::FillGaussian(double base, double rangeSigma, double spatialSigma,
                                     int span) {
    m_mode = 1;
    m_span = std::max(span, 0);
    // The floors keep the divisions below defined when a sigma is 0 or negative.
    const double bs = std::max(rangeSigma, 1e-6), ss = std::max(spatialSigma, 1e-6);
    const std::size_t tableSize = std::size_t(2 * m_range + 1);
    m_spatialTables.assign(std::size_t(m_span + 1) * std::size_t(m_span + 1) * tableSize, 0);
    for (int i = 0; i <= m_span; ++i)
        for (int j = 0; j <= m_span; ++j) {
            // At the centre the spatial term is 0, also with a span of 0.
            const double spatial =
                i == 0 && j == 0 ? 0 : double(i * i + j * j) / (2 * ss * ss * m_span * m_span);
            int* table = &m_spatialTables[std::size_t(i * (m_span + 1) + j) * tableSize];
            for (int d = -m_range; d <= m_range; ++d) {
                const double u = double(d) / m_range;
                table[d + m_range] =
                    SaturateToInt32(4096 * std::pow(base, -spatial - u * u / (bs * bs)));
            }
        }
}

const int* CRangeWeightTable::RangeRow() const {
    // Returns the middle of the table, to be indexed from -range to range.
    return m_rangeTable.data() + m_range;
}

const int* CRangeWeightTable::SpatialRow(int i, int j) const {
    // Callers pass absolute offsets. Null means that the offset has no table and adds nothing,
    // also when no Gaussian tables were filled.
    if (i > m_span || j > m_span || m_spatialTables.empty())
        return nullptr;
    return &m_spatialTables[std::size_t(i * (m_span + 1) + j) * std::size_t(2 * m_range + 1)] +
           m_range;
}

int CRangeWeightTable::LargestWeight() const {
    // Looks at the table of the current mode, so it must be called after filling. Smooth uses it
    // to choose the width of its sums.
    const std::vector<int>& all = m_mode == 0 ? m_rangeTable : m_spatialTables;
    return all.empty() ? 0 : *std::max_element(all.begin(), all.end());
}

// Does no range check; Filter tests both offsets against the span before it calls this.
int CRangeWeightTable::Weight(int i, int j, int d) const {
    return m_spatialTables[std::size_t(i * (m_span + 1) + j) * std::size_t(2 * m_range + 1) +
                           std::size_t(d + m_range)];
}

// Works out one sample directly by the same rules as SmoothRows: the window is cut at the image
// edges, and equal weights give equal results.
template <class T>
T CRangeWeightTable::Filter(const T* const* rows, int x, int y, int width, int height, int r,
                            const BYTE* mask) const {
    const int centre = rows[y][x];
    const int side = 2 * r + 1;
    std::int64_t sumW = 0;
    std::uint64_t sumWV = 0;
    // The columns are cut to the image up front, so the mask index u - x + r stays within 0 to 2r.
    const int uFirst = std::max(x - r, 0), uLast = std::min(x + r, width - 1);
    for (int i = std::max(-y, -r); i <= std::min(r, height - 1 - y); ++i) {
        const T* row = rows[y + i];
        const BYTE* m = mask + (i + r) * side;
        for (int u = uFirst; u <= uLast; ++u) {
            if (!m[u - x + r])
                continue;
            const int sample = row[u];
            int w;
            if (m_mode == 0) {
                w = m_rangeTable[std::size_t(centre - sample + m_range)];
            } else {
                const int ai = std::abs(i), aj = std::abs(u - x);
                if (ai > m_span || aj > m_span)
                    continue;
                w = Weight(ai, aj, centre - sample);
            }
            sumW += w;
            sumWV += std::uint64_t(std::int64_t(w) * sample);
        }
    }
    // With no weight at all the sample is kept, which also avoids dividing by 0.
    if (sumW == 0)
        return T(centre);
    // Rounded to nearest: a sum of 10 over a weight of 4 gives 12 / 4 = 3. A mean with weights of
    // 0 or more lies between its samples, so it fits T.
    return T((sumWV + std::uint64_t(sumW) / 2) / std::uint64_t(sumW));
}

BYTE CRangeWeightTable::FilterSample(const BYTE* const* rows, int x, int y, int width, int height,
                                     int radius, const BYTE* mask) const {
    return Filter(rows, x, y, width, height, radius, mask);
}

WORD CRangeWeightTable::FilterSample(const WORD* const* rows, int x, int y, int width, int height,
                                     int radius, const BYTE* mask) const {
    return Filter(rows, x, y, width, height, radius, mask);
}

// Source and target must be separate planes with rows padded to 4 bytes, because neighbouring rows
// are still read after a row is written. False means the row loop was cancelled, with the target
// partly written.
bool RangeWeightedSmooth(int width, int height, const BYTE* source, BYTE* target, double blend,
                         double rangeSigma, double spatialSigma, int radius, int centre,
                         ImageProgressCallback progress, void* user, double from, double to) {
    return Smooth(width, height, source, target, blend, rangeSigma, spatialSigma, radius, centre,
                  {progress, user, from, to});
}

bool RangeWeightedSmooth(int width, int height, const WORD* source, WORD* target, double blend,
                         double rangeSigma, double spatialSigma, int radius, int centre,
                         ImageProgressCallback progress, void* user, double from, double to) {
    return Smooth(width, height, source, target, blend, rangeSigma, spatialSigma, radius, centre,
                  {progress, user, from, to});
}
