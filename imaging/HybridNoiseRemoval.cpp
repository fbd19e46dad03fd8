/*
 * Replaces noisy samples by hybrid medians, trying the steps of a radius list in order for each
 * sample. Apply allocates the output and hands both pixel blocks to FilterImage, which picks the
 * sample type and the gray or colour path by bit count. Gray images are filtered straight from
 * input to output; colour ones are first split into three full planes, and each filtered row is
 * joined back into pixels. Both paths go through FilterRowsInBlocks, which runs FilterRow on the
 * thread pool and reports progress between blocks. FilterRow makes the medians of a whole row per
 * step, then chooses among them. Row scratch is thread_local, so rows running at once share
 * nothing they write.
 */
#include "imaging/HybridNoiseRemoval.h"

#include "imaging/ColorSpace.h"
#include "imaging/DIB.h"
#include "imaging/HybridMedian.h"
#include "imaging/LibraryFilterSupport.h"
#include "imaging/PercentRows.h"
#include "imaging/PixelMath.h"
#include "imaging/PixelMemory.h"
#include "imaging/VectorRows.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The five rows a median of radius r reads: r and q = (r + 1) / 2 away on both sides.
template <class T>
struct MedianRows {
    // The argument points at the middle of a row table, so entries -radius to radius must exist
    // and be readable. Radius 5 takes rows 5 and 3 away; radius 1 gives q = 1, so both samples on
    // a side are the same one and the median of five equals the median of three.
    MedianRows(const T* const* rows, int radius)
        : r(radius), q((radius + 1) / 2), centre(rows[0]), up(rows[-radius]), upHalf(rows[-q]),
          downHalf(rows[q]), down(rows[radius]) {}
    // These stay declared ahead of the pointers: members are initialised in declaration order, and
    // upHalf and downHalf are looked up with q.
    int r, q;
    const T *centre, *up, *upHalf, *downHalf, *down;
};

// The hybrid median at x, at least r from the row's ends.
template <class T>
[[gnu::always_inline]] inline T MedianOf(const MedianRows<T>& w, int x) {
    // Indexes reach x - r to x + r with no clamping, so the caller must keep x that far from both
    // row ends.
    const int r = w.r, q = w.q;
    const T v = w.centre[x];
    const T mv = Median5(w.up[x], w.upHalf[x], v, w.downHalf[x], w.down[x]);
    const T mh = Median5(w.centre[x - r], w.centre[x - q], v, w.centre[x + q], w.centre[x + r]);
    const T md = Median5(w.up[x - r], w.upHalf[x - q], v, w.downHalf[x + q], w.down[x + r]);
    const T ma = Median5(w.up[x + r], w.upHalf[x + q], v, w.downHalf[x - q], w.down[x - r]);
    // A lone 200 among 100s has four line medians of 100 and becomes 100. On a vertical line of
    // 200s, mv is 200 and the rest 100: the inner medians are 200 and 100, and the outer one keeps
    // 200, so thin lines survive.
    return Median3(v, Median3(v, mv, md), Median3(v, mh, ma));
}

// MedianOf for x in [first, last), as one loop of vector lanes (the rows are read only).
template <class T>
[[gnu::always_inline]] inline void MediansOfRow(const T* const* rows, int r, int first, int last,
                                                T* __restrict out) {
    const MedianRows<T> w(rows, r);
    // The row pointers are fixed before the loop and out is declared not to overlap them; writing
    // into one of the source rows would break that promise.
    for (int x = first; x < last; ++x)
        out[x] = MedianOf(w, x);
}

#if defined(__x86_64__) || defined(__i386__)
// The forced inlining of MediansOfRow matters here: its loop is compiled inside this function and
// so takes on the AVX2 target. RowMedians calls it only after VectorFormsActive has answered yes.
__attribute__((target("avx2"))) void MediansOfRowAvx2(const BYTE* const* rows, int r, int first,
                                                      int last, BYTE* out) {
    MediansOfRow(rows, r, first, last, out);
}
__attribute__((target("avx2"))) void MediansOfRowAvx2(const WORD* const* rows, int r, int first,
                                                      int last, WORD* out) {
    MediansOfRow(rows, r, first, last, out);
}
#endif

template <class T>
void RowMedians(const T* const* rows, int r, int first, int last, T* out) {
#if defined(__x86_64__) || defined(__i386__)
    // Both branches run the same template on integer samples, so the choice affects speed and not
    // the medians.
    if (rfrows::VectorFormsActive())
        return MediansOfRowAvx2(rows, r, first, last, out);
#endif
    MediansOfRow(rows, r, first, last, out);
}

template <class T>
T MedianAt(const T* const* rows, int x, int y, int width, int height, int r) {
    const T v = rows[0][x];
    // This test comes before MedianRows is built, because the constructor looks up rows[-r] and
    // rows[r], which need not exist near the top and bottom. A plane of width 10 with r = 5 has no
    // column that passes.
    if (x < r || x >= width - r || y < r || y >= height - r)
        return v;
    return MedianOf(MedianRows<T>(rows, r), x);
}

// For x from `from` on: the first step's median (medians[k x width + x]) that differs from the
// sample by less than the step's tolerance; a median equal to the sample does not end the search.
template <class T>
void ChooseRow(const T* centre, const T* medians, int width, const CHybridRadiusList& list,
               int from, T* out) {
    // Also finishes the tail of a row that the vector form has begun, so the two must agree on
    // which median qualifies. With tolerances 10, 15, 60, 300, a sample of 100 and medians 120,
    // 100, 130, the first is too far off, the second is equal and passed over, and the third
    // differs by 30, so 130 is taken.
    for (int x = from; x < width; ++x) {
        const T v = centre[x];
        T chosen = v;
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (list[k].radius == 0)
                continue;
            const T m = medians[k * std::size_t(width) + std::size_t(x)];
            // The difference is taken in int, so unsigned samples cannot wrap. As m differs from v
            // by at least 1, a tolerance of 1 or less accepts nothing.
            if (m != v && std::abs(int(m) - int(v)) < list[k].tolerance) {
                chosen = m;
                break;
            }
        }
        out[x] = chosen;
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define RF_HYBRID_AVX2 __attribute__((target("avx2")))

// The unsigned lane operations of the 8- and 16-bit samples.
template <typename Sample>
struct ChoiceLanes;
// kMax is the largest difference two samples can have, and the operations are unsigned, so samples
// of 128 and above compare correctly.
template <>
struct ChoiceLanes<BYTE> {
    static constexpr int kLanes = 32, kMax = 255;
    // The cast keeps the low eight bits: a limit of 255 fills the lanes with 0xFF, which the
    // unsigned minimum reads as 255 again.
    RF_HYBRID_AVX2 static __m256i Set(int v) { return _mm256_set1_epi8(char(v)); }
    RF_HYBRID_AVX2 static __m256i SubsU(__m256i a, __m256i b) { return _mm256_subs_epu8(a, b); }
    RF_HYBRID_AVX2 static __m256i MinU(__m256i a, __m256i b) { return _mm256_min_epu8(a, b); }
    RF_HYBRID_AVX2 static __m256i Equal(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(a, b); }
};
template <>
struct ChoiceLanes<WORD> {
    static constexpr int kLanes = 16, kMax = 65535;
    // The same holds for 16 bits: 65535 becomes 0xFFFF in each lane.
    RF_HYBRID_AVX2 static __m256i Set(int v) { return _mm256_set1_epi16(short(v)); }
    RF_HYBRID_AVX2 static __m256i SubsU(__m256i a, __m256i b) { return _mm256_subs_epu16(a, b); }
    RF_HYBRID_AVX2 static __m256i MinU(__m256i a, __m256i b) { return _mm256_min_epu16(a, b); }
    RF_HYBRID_AVX2 static __m256i Equal(__m256i a, __m256i b) { return _mm256_cmpeq_epi16(a, b); }
};

// ChooseRow 32 samples a step (16 over 16-bit planes): the steps from last to first, each taking
// its median where it qualifies, leave the first qualifying step's. Answers where the rest of
// the row starts.
template <typename Sample>
RF_HYBRID_AVX2 int ChooseRowAvx2(const Sample* centre, const Sample* medians, int width,
                                 const CHybridRadiusList& list, Sample* out) {
    using L = ChoiceLanes<Sample>;
    // |m - v| < tolerance as |m - v| <= limit; a step with no qualifying difference is left out.
    __m256i limit[4];
    // Four entries match the fixed length of CHybridRadiusList; a longer list would need both
    // arrays enlarged.
    bool used[4];
    for (std::size_t k = 0; k < list.size(); ++k) {
        // A tolerance of 1 would admit only a difference of 0, and equal medians are refused
        // anyway.
        used[k] = list[k].radius != 0 && list[k].tolerance > 1;
        // Without the cap a large tolerance would be cut by the narrowing in Set: 300 on bytes
        // would give 299, whose low eight bits are 43. Capped at 255, the limit accepts whatever
        // difference occurs.
        limit[k] = L::Set(std::min(list[k].tolerance - 1, L::kMax));
    }
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    // Whole registers only, so nothing is read or written past the row. A row of 100 samples stops
    // at 96, and one shorter than a register returns 0; ChooseRow does the rest.
    for (; x + L::kLanes <= width; x += L::kLanes) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + x));
        __m256i chosen = v;
        for (int k = int(list.size()) - 1; k >= 0; --k) {
            if (!used[k])
                continue;
            const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                medians + std::size_t(k) * std::size_t(width) + x));
            // Saturating subtraction gives 0 in one of the two directions, so the OR is |m - v|:
            // for 130 and 100 it joins 30 and 0.
            const __m256i difference = _mm256_or_si256(L::SubsU(m, v), L::SubsU(v, m));
            // AVX2 has no unsigned lane comparison; the minimum of difference and limit equals the
            // difference exactly when difference <= limit.
            const __m256i near = L::Equal(L::MinU(difference, limit[k]), difference);
            // Lanes with a difference of 0 are cleared, so an equal median cannot overwrite the
            // choice of a later step.
            const __m256i take = _mm256_andnot_si256(L::Equal(difference, zero), near);
            // The blend picks byte by byte, which also suits 16-bit lanes because both bytes of a
            // mask lane are equal.
            chosen = _mm256_blendv_epi8(chosen, m, take);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), chosen);
    }
    return x;
}
#endif

// The first step, largest radius first, whose median differs from the sample by less than its
// tolerance; a median equal to the sample does not end the search. Each step's medians are made
// for the whole row first (the sample itself within its radius of a border).
template <class T>
void FilterRow(const T* const* rows, int y, int width, int height, const CHybridRadiusList& list,
               T* out) {
    // The scratch belongs to the running thread and keeps its storage between rows. Stale contents
    // do no harm, since the loop below overwrites width samples for each of the four steps.
    const T* centre = rows[0];
    thread_local std::vector<T> medians;
    medians.resize(4 * std::size_t(width));
    for (std::size_t k = 0; k < list.size(); ++k) {
        T* m = medians.data() + k * std::size_t(width);
        // Copying the sample first settles the borders: where a radius does not fit, its median
        // equals the sample, is passed over, and a smaller radius further down the list gets its
        // turn.
        std::copy(centre, centre + width, m);
        const int r = list[k].radius;
        // The tests on y keep the null entries of the row table from being read, and the width
        // test keeps the range [r, width - r) from being empty. A radius of 0 or below leaves the
        // plain copy.
        if (r > 0 && y >= r && y < height - r && width > 2 * r)
            RowMedians(rows, r, r, width - r, m);
    }
    int from = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (rfrows::VectorFormsActive())
        from = ChooseRowAvx2(centre, medians.data(), width, list, out);
#endif
    // Starts at 0 when the vector form did not run, and otherwise takes what it left over.
    ChooseRow(centre, medians.data(), width, list, from, out);
}

// Sets how many null rows RowTable puts on each side, so it must cover every step that FilterRow
// may look up.
int LargestRadius(const CHybridRadiusList& list) {
    int r = 0;
    for (const CHybridRadiusStep& step : list)
        r = std::max(r, step.radius);
    return r;
}

// Rows are padded to four bytes: 5 pixels of three bytes are 15 bytes, and (120 + 31) / 32 x 4
// gives 16.
template <class T>
std::ptrdiff_t StrideOf(int width, int samplesPerPixel) {
    return ((std::ptrdiff_t(width) * samplesPerPixel * 8 * sizeof(T) + 31) / 32) * 4;
}

// The fraction g / h runs past 1 over the last r passes; the report holds it at 1.
bool ReportPass(const PercentRange& range, int pass, int height) {
    return range.Report(std::min<double>(pass, height), height);
}

// Filters rows [0, h) by filter(y) in blocks shared out over the threads, then reports the
// passes of each block in order, as one row at a time would (passes run r past the last row);
// false when a report cancels.
template <class Filter>
bool FilterRowsInBlocks(int h, int r, const PercentRange& range, Filter&& filter) {
    // The block size is also how far the work runs before a stop request is noticed: 8 threads
    // give 128 rows, and 4 or fewer give 64.
    const int block = std::max(64, 16 * rfpar::ThreadCount());
    int reported = 0;
    for (int first = 0; first < h; first += block) {
        const int last = std::min(h, first + block);
        rfpar::ForEach(first, last, 4, filter);
        const int through = last == h ? h + r : last + r;
        // With h = 200, r = 5 and blocks of 128 rows, the first block reports passes 0 to 132 and
        // the second 133 to 204. Reporting on the calling thread keeps the passes in order. After
        // a cancel the output holds the finished blocks and nothing beyond them.
        for (; reported < through; ++reported)
            if (range.progress && !ReportPass(range, reported, h))
                return false;
    }
    return true;
}

// The rows of a plane of h rows at table[y + r], r rows of null around them (never read).
template <class T>
std::vector<const T*> RowTable(const T* plane, int h, int r, std::ptrdiff_t stride) {
    // The padding lets a caller pass &table[y + r] for row y and index it from -r to r without
    // leaving the vector, even at the first and last row.
    std::vector<const T*> table(std::size_t(h + 2 * r), nullptr);
    for (int y = 0; y < h; ++y)
        table[std::size_t(y + r)] =
            reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(plane) + y * stride);
    return table;
}

// Input and output must be different buffers: other rows, on other threads, still read the
// unfiltered neighbours of a row that is being written.
template <class T>
bool Gray(SIZE size, const T* input, T* output, const CHybridRadiusList& list,
          const PercentRange& range) {
    const int w = size.cx, h = size.cy;
    const int r = LargestRadius(list);
    const std::ptrdiff_t stride = StrideOf<T>(w, 1);
    const std::vector<const T*> table = RowTable(input, h, r, stride);
    return FilterRowsInBlocks(h, r, range, [&](int y) {
        FilterRow(&table[std::size_t(y + r)], y, w, h, list,
                  reinterpret_cast<T*>(reinterpret_cast<BYTE*>(output) + y * stride));
    });
}

// The picture split into Y, Cb and Cr planes, each row filtered, and joined back; the rows
// are independent, so they are shared out over the threads.
template <class T, class Split, class Join>
bool Color(SIZE size, const T* input, T* output, const CHybridRadiusList& luma,
           const CHybridRadiusList& chroma, int pixelStep, const PercentRange& range, Split&& split,
           Join&& join) {
    const int w = size.cx, h = size.cy;
    // One padding serves the three tables, so it is the larger of the two lists' radii.
    const int r = std::max(LargestRadius(luma), LargestRadius(chroma));
    const std::ptrdiff_t stride = StrideOf<T>(w, pixelStep);
    // The planes are packed, w samples to a row with no padding, unlike the picture rows that
    // stride steps through.
    const std::ptrdiff_t planeStride = std::ptrdiff_t(w) * std::ptrdiff_t(sizeof(T));
    const std::size_t planeSize = std::size_t(w) * std::size_t(h);
    // Pixel blocks, not cleared vectors: the split writes every sample before one is read, and
    // a kept block costs neither the clearing nor the page faults, which no thread shares.
    const std::size_t planeBytes = std::max<std::size_t>(planeSize * sizeof(T), 1);
    // At least one byte is asked for even when the picture has no pixels. The smart pointers free
    // whatever was obtained if one of the three fails.
    const PixelMemoryPtr blocks[3] = {PixelMemoryPtr(AllocatePixelMemory(planeBytes)),
                                      PixelMemoryPtr(AllocatePixelMemory(planeBytes)),
                                      PixelMemoryPtr(AllocatePixelMemory(planeBytes))};
    // Checked before the output is touched, so a failure here leaves it as it was.
    if (!blocks[0] || !blocks[1] || !blocks[2]) {
        LogWarning("imaging", "hybrid noise removal: no %d x %d planes", w, h);
        return false;
    }
    T* const planes[3] = {reinterpret_cast<T*>(blocks[0].get()),
                          reinterpret_cast<T*>(blocks[1].get()),
                          reinterpret_cast<T*>(blocks[2].get())};
    const auto rowOf = [&](T* plane, int y) { return plane + std::size_t(y) * std::size_t(w); };
    // The whole picture is converted before filtering starts, because row y needs converted rows
    // up to r below it. After this loop the input is no longer read.
    rfpar::ForEach(0, h, 16, [&](int y) {
        split(reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(input) + y * stride),
              rowOf(planes[0], y), rowOf(planes[1], y), rowOf(planes[2], y), w, pixelStep);
    });
    const std::vector<const T*> tables[3] = {RowTable<T>(planes[0], h, r, planeStride),
                                             RowTable<T>(planes[1], h, r, planeStride),
                                             RowTable<T>(planes[2], h, r, planeStride)};
    return FilterRowsInBlocks(h, r, range, [&](int y) {
        // Three rows per thread, as join needs Y, Cb and Cr of the same row together before it can
        // write pixels.
        thread_local std::vector<T> filtered[3];
        for (int c = 0; c < 3; ++c) {
            filtered[c].resize(std::size_t(w));
            FilterRow(&tables[c][std::size_t(y + r)], y, w, h, c == 0 ? luma : chroma,
                      filtered[c].data());
        }
        join(filtered[0].data(), filtered[1].data(), filtered[2].data(),
             reinterpret_cast<T*>(reinterpret_cast<BYTE*>(output) + y * stride), w, pixelStep);
    });
}

} // namespace

int CHybridNoiseRemoval::GetBandOverlap(int, const CFilterParams& base) const {
    const auto* p = dynamic_cast<const CHybridNoiseRemovalParams*>(&base);
    if (!p)
        return 0;
    // One row more than the largest radius: a window of 10 has radius 5 and asks for 6. Rows kept
    // from a band then lie far enough from its cut edge to be filtered as inner rows, as they
    // would be in the whole image.
    return p->windowSize != 0 ? p->windowSize / 2 + 1 : 1;
}

CHybridRadiusList CHybridNoiseRemoval::BuildRadiusList(const CHybridNoiseRemovalParams& params,
                                                       bool chroma, bool sixteenBit) {
    const double base = chroma ? params.chromaTolerance : params.lumaTolerance;
    // Worked in long long because the factor 256 and the later multiplication by 10 can pass the
    // range of int; the lambda clamps back to int after the division.
    const long long t = SaturateToInt32(base * 100 + 0.5) * (sixteenBit ? 256LL : 1LL);
    const auto tolerance = [&](long long numerator, long long denominator) {
        return int(std::clamp<long long>(t * numerator / denominator, INT32_MIN, INT32_MAX));
    };
    const int s = params.windowSize;
    // A window of 10 gives radii 5, 2, 1 and 1, and t = 30 gives tolerances 10, 15, 60 and 300.
    // The last exceeds any 8-bit difference, so a radius-1 median that differs at all is then
    // taken. A window of 4 gives 2, 0, 0 and 1, and the zeros are skipped.
    return CHybridRadiusList{{{s / 2, tolerance(1, 3)},
                              {s / 5, tolerance(1, 2)},
                              {s / 9, tolerance(2, 1)},
                              {1, tolerance(10, 1)}}};
}

BYTE CHybridNoiseRemoval::HybridMedianAt(const BYTE* const* rows, int x, int y, int width,
                                         int height, int radius) {
    // Gives the median of a single radius with no tolerance applied, so it can differ from what
    // the filter writes at that sample.
    return MedianAt(rows, x, y, width, height, radius);
}

WORD CHybridNoiseRemoval::HybridMedianAt(const WORD* const* rows, int x, int y, int width,
                                         int height, int radius) {
    return MedianAt(rows, x, y, width, height, radius);
}

bool CHybridNoiseRemoval::FilterGray(SIZE size, const BYTE* input, BYTE* output,
                                     const CHybridRadiusList& list, ImageProgressCallback progress,
                                     void* progressUser, double from, double to) {
    return Gray(size, input, output, list, {progress, progressUser, from, to});
}

bool CHybridNoiseRemoval::FilterGray(SIZE size, const WORD* input, WORD* output,
                                     const CHybridRadiusList& list, ImageProgressCallback progress,
                                     void* progressUser, double from, double to) {
    return Gray(size, input, output, list, {progress, progressUser, from, to});
}

bool CHybridNoiseRemoval::FilterColor(SIZE size, const BYTE* input, BYTE* output,
                                      const CHybridRadiusList& luma,
                                      const CHybridRadiusList& chroma,
                                      ImageProgressCallback progress, void* progressUser,
                                      double from, double to) {
    // Both tables are captured by reference and read by the pool's threads; they are locals of
    // this call, so they outlive the work done inside Color.
    const CYCbCrTables forward;
    const CYCbCrInverseTables inverse;
    return Color(
        size, input, output, luma, chroma, 3, {progress, progressUser, from, to},
        [&](const BYTE* s, BYTE* y, BYTE* cb, BYTE* cr, int n, int step) {
            forward.RGBToYCbCr8(s, y, cb, cr, n, step);
        },
        [&](const BYTE* y, const BYTE* cb, const BYTE* cr, BYTE* t, int n, int step) {
            inverse.YCbCrToRGB8(y, cb, cr, t, n, step);
        });
}

bool CHybridNoiseRemoval::FilterColor(SIZE size, const WORD* input, WORD* output,
                                      const CHybridRadiusList& luma,
                                      const CHybridRadiusList& chroma,
                                      ImageProgressCallback progress, void* progressUser,
                                      double from, double to) {
    // Four samples make up a pixel here against three at 8 bits; the step sets both the row stride
    // and the converters' stride.
    return Color(size, input, output, luma, chroma, 4, {progress, progressUser, from, to},
                 RGBToYCbCr16, YCbCrToRGB16);
}

bool CHybridNoiseRemoval::FilterImage(const BITMAPINFOHEADER* outHeader, BYTE* outPixels,
                                      const BITMAPINFOHEADER* inHeader, const BYTE* inPixels,
                                      const CHybridNoiseRemovalParams& params) {
    if (!outHeader || !outPixels || !inHeader || !inPixels)
        return false;
    const int bits = inHeader->biBitCount;
    // A negative height marks a top-down bitmap; its rows are filtered in storage order all the
    // same. The shape comes from the input header alone, so the output block must have been made
    // for the same width, height and bit count.
    const SIZE size{inHeader->biWidth, std::abs(inHeader->biHeight)};
    // 16 bits is one gray sample and 64 bits is four samples of 16, so both need tolerances on the
    // 16-bit scale.
    const bool sixteen = bits == 16 || bits == 64;
    const CHybridRadiusList luma = BuildRadiusList(params, false, sixteen);
    const CHybridRadiusList chroma = BuildRadiusList(params, true, sixteen);
    const auto p = params.progress;
    void* const u = params.progressUser;
    const double from = params.progressFrom, to = params.progressTo;
    switch (bits) {
    case 8:
        return FilterGray(size, inPixels, outPixels, luma, p, u, from, to);
    case 16:
        return FilterGray(size, reinterpret_cast<const WORD*>(inPixels),
                          reinterpret_cast<WORD*>(outPixels), luma, p, u, from, to);
    case 24:
        return FilterColor(size, inPixels, outPixels, luma, chroma, p, u, from, to);
    case 64:
        return FilterColor(size, reinterpret_cast<const WORD*>(inPixels),
                           reinterpret_cast<WORD*>(outPixels), luma, chroma, p, u, from, to);
    default:
        return false;
    }
}

CDIBPtr CHybridNoiseRemoval::Apply(const CDIBPtr& in, CFilterParams& base) {
    const auto* params = dynamic_cast<const CHybridNoiseRemovalParams*>(&base);
    // A record of another type or a missing image ends here, before any state is set.
    if (!params || !in)
        return CDIBPtr();
    currentInput = in;
    const CDIB& src = in.Deref();
    // The output must be a separate image, because the gray path reads neighbours from the input
    // while it writes.
    CDIBPtr out = NewImageLike(src, true);
    // On an unsupported bit count, failed planes or a stop request the partly written image is
    // dropped, so the caller gets an empty pointer and not half a result.
    if (out && !FilterImage(&out->GetBitmapInfo()->bmiHeader, out->GetBits(),
                            &src.GetBitmapInfo()->bmiHeader, src.GetBits(), *params))
        out.DropRef();
    // Reached on success and failure alike, so the reference taken in currentInput does not
    // outlast the call.
    ReleaseIntermediate();
    return out;
}
