/*
 * Turns the positions a warp has worked out for a tile of an output row into pixels, by nearest,
 * bilinear or bicubic sampling of a source bitmap. The constructor builds a table of source row
 * pointers and the background pixel in the source's own format, and the write methods then read
 * these without changing them, so several threads can share one object. RunRows spreads the output
 * over the pool, and WriteTile then tries eight bicubic samples at once and hands a refused block
 * to the one-pixel path. That path decides each pixel alone, including the fall-back to the
 * nearest one.
 */
#include "imaging/WarpRows.h"

#include "imaging/Samplers.h"
#include "platform/win/CpuFeatures.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RF_WARP_AVX2 1
#endif

namespace {

// Taps reach two pixels past the position: beyond that margin every tap is outside and a
// bicubic sample with outside taps as the background is the background itself.
constexpr double kTapReach = 3.0;

// Only 0 has an effect of its own, switching the vector form off; -1 and 1 both leave the choice
// to the processor check.
std::atomic<int> g_vectorMode{-1};

#ifdef RF_WARP_AVX2
// No FMA in the target: a fused multiply-add rounds once where the general sampler rounds twice.
#define RF_AVX2 __attribute__((target("avx2")))

// The sampler's cubic kernel lane by lane, in its order of operations.
RF_AVX2 inline __m256 CubicLanes(__m256 t) {
    const __m256 one = _mm256_set1_ps(1.0f), two = _mm256_set1_ps(2.0f);
    // Clearing the sign bit gives |t|, as the kernel is symmetric about 0.
    const __m256 a = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), t);
    const __m256 cube = _mm256_mul_ps(_mm256_mul_ps(a, a), a);
    // 1 - 2a^2 + a^3 for a below 1, and 4 - 8a + 5a^2 - a^3 from 1 to 2. Halfway between two
    // pixels the distances are 0.5 and 1.5, the weights 0.625 and -0.125, and the four taps sum to
    // 1. Regrouping these terms could change the last bit of the result.
    const __m256 inner =
        _mm256_add_ps(_mm256_sub_ps(one, _mm256_mul_ps(_mm256_mul_ps(two, a), a)), cube);
    const __m256 outer = _mm256_sub_ps(
        _mm256_add_ps(_mm256_sub_ps(_mm256_set1_ps(4.0f), _mm256_mul_ps(_mm256_set1_ps(8.0f), a)),
                      _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(5.0f), a), a)),
        cube);
    // Both branches are computed for every lane and the masks choose: inner below 1, outer below
    // 2, otherwise 0.
    return _mm256_blendv_ps(_mm256_and_ps(outer, _mm256_cmp_ps(a, two, _CMP_LT_OQ)), inner,
                            _mm256_cmp_ps(a, one, _CMP_LT_OQ));
}

// Cubic((float)(position - tap)) for eight double positions and integer taps.
RF_AVX2 inline __m256 TapWeights(__m256d lo, __m256d hi, __m256i tap) {
    // The subtraction is done in double and only the difference is narrowed to float, so a large
    // coordinate does not cost the fraction its precision. The low four taps pair with lo, the
    // high four with hi.
    const __m128 a =
        _mm256_cvtpd_ps(_mm256_sub_pd(lo, _mm256_cvtepi32_pd(_mm256_castsi256_si128(tap))));
    const __m128 b =
        _mm256_cvtpd_ps(_mm256_sub_pd(hi, _mm256_cvtepi32_pd(_mm256_extracti128_si256(tap, 1))));
    return CubicLanes(_mm256_set_m128(b, a));
}

// The four dwords at `from` + 16 of eight lanes, transposed: d[q] holds dword q of each lane.
RF_AVX2 inline void TransposedDwords(const BYTE* const (&at)[8], int from, __m256i* d) {
    // Lanes 0 to 3 fill the low halves and lanes 4 to 7 the high halves. The unpack instructions
    // work inside each 128-bit half, so the 4 x 4 transpose leaves the lanes in order 0 to 7 with
    // no cross-half permute.
    __m256i v[4];
    for (int q = 0; q < 4; ++q)
        v[q] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at[q] + from))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(at[q + 4] + from)), 1);
    const __m256i t0 = _mm256_unpacklo_epi32(v[0], v[1]), t1 = _mm256_unpackhi_epi32(v[0], v[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(v[2], v[3]), t3 = _mm256_unpackhi_epi32(v[2], v[3]);
    d[0] = _mm256_unpacklo_epi64(t0, t2);
    d[1] = _mm256_unpackhi_epi64(t0, t2);
    d[2] = _mm256_unpacklo_epi64(t1, t3);
    d[3] = _mm256_unpackhi_epi64(t1, t3);
}

// The interior form of the cubic sampler for eight positions whose 4 x 4 windows lie inside:
// pixels of N samples of T (3 or 4 bytes, or 4 words with alpha last). Each lane runs the
// general sampler's sums: rows outside, taps inside, channels innermost, from zero.
template <typename T, int N>
RF_AVX2 bool BicubicEightAvx2(const BYTE* const* rows, int width, int height, const double* xs,
                              const double* ys, bool requireOpaque, BYTE* out) {
    constexpr int kSampleBits = int(sizeof(T)) * 8;
    constexpr int kMax = (1 << kSampleBits) - 1;
    const __m256d x0 = _mm256_loadu_pd(xs), x1 = _mm256_loadu_pd(xs + 4);
    const __m256d y0 = _mm256_loadu_pd(ys), y1 = _mm256_loadu_pd(ys + 4);
    // Truncation equals the floor here because the test below lets through only indices of 1 or
    // more. A position that is not a number or does not fit an int converts to the most negative
    // int and fails that test too.
    const __m256i ix = _mm256_set_m128i(_mm256_cvttpd_epi32(x1), _mm256_cvttpd_epi32(x0));
    const __m256i iy = _mm256_set_m128i(_mm256_cvttpd_epi32(y1), _mm256_cvttpd_epi32(y0));
    const __m256i zero = _mm256_setzero_si256();
    // Accepts 1 <= ix <= width - 5, while the taps run from ix - 1 to ix + 2. The extra room on
    // the right covers the 16-byte loads: a 24-bit window is 12 bytes, and at ix = width - 5 the
    // load ends 2 bytes before the end of the row's pixels.
    const __m256i inside = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(ix, zero), _mm256_cmpgt_epi32(iy, zero)),
        _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(width - 4), ix),
                         _mm256_cmpgt_epi32(_mm256_set1_epi32(height - 4), iy)));
    // One lane outside refuses the whole block, before anything is written.
    if (_mm256_movemask_epi8(inside) != -1)
        return false;
    __m256 wx[4], wy[4];
    // Tap j lies at index + j - 1. For x = 10.25 the taps are 9, 10, 11 and 12, at distances 1.25,
    // 0.25, -0.75 and -1.75.
    for (int j = 0; j < 4; ++j) {
        const __m256i step = _mm256_set1_epi32(j - 1);
        wx[j] = TapWeights(x0, x1, _mm256_add_epi32(ix, step));
        wy[j] = TapWeights(y0, y1, _mm256_add_epi32(iy, step));
    }
    alignas(32) int column[8], row[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(column), ix);
    _mm256_store_si256(reinterpret_cast<__m256i*>(row), iy);
    // Dwords in one row of the window: 3 for 24-bit, 4 for 32-bit and 8 for 64-bit pixels. The
    // loading loop below therefore runs once, once and twice.
    constexpr int kWindowDwords = (4 * N * int(sizeof(T)) + 3) / 4;
    constexpr int kPerDword = 4 / int(sizeof(T));
    const __m256i sampleMask = _mm256_set1_epi32(kMax);
    __m256 acc[N];
    for (int c = 0; c < N; ++c)
        acc[c] = _mm256_setzero_ps();
    __m256i transparent = zero;
    for (int i = 0; i < 4; ++i) {
        const BYTE* at[8];
        // The eight positions may lie on different source rows, so each lane has its own address,
        // that of the leftmost tap in window row i.
        for (int lane = 0; lane < 8; ++lane)
            at[lane] = rows[row[lane] - 1 + i] + std::ptrdiff_t(N * sizeof(T)) * (column[lane] - 1);
        __m256i d[8];
        for (int from = 0; from < kWindowDwords; from += 4)
            TransposedDwords(at, 4 * from, d + from);
        for (int j = 0; j < 4; ++j) {
            const __m256 w = _mm256_mul_ps(wy[i], wx[j]);
            for (int c = 0; c < N; ++c) {
                // Sample number within the window row, which gives the dword and the shift. In a
                // 24-bit row, tap 2 channel 1 is sample 7: dword 1, shifted right by 24 bits.
                const int s = j * N + c;
                const __m256i v = _mm256_and_si256(
                    _mm256_srlv_epi32(d[s / kPerDword],
                                      _mm256_set1_epi32(kSampleBits * (s % kPerDword))),
                    sampleMask);
                // A tap with alpha 0 counts even where its weight is 0. The mask gathers over all
                // 16 taps and is tested once after the loops.
                if (N == 4 && c == 3 && requireOpaque)
                    transparent = _mm256_or_si256(transparent, _mm256_cmpeq_epi32(v, zero));
                // Multiply and add stay separate, and the two weights are multiplied together
                // first, to keep the rounding of the general sampler.
                acc[c] = _mm256_add_ps(acc[c], _mm256_mul_ps(w, _mm256_cvtepi32_ps(v)));
            }
        }
    }
    // Some lane has a transparent tap. Nothing has been written yet, so the caller can redo all
    // eight pixels one by one and only the affected ones take the nearest pixel.
    if (requireOpaque && !_mm256_testz_si256(transparent, transparent))
        return false;
    __m256i r[N];
    // The negative lobes of the kernel can push a sum below 0 or above the sample maximum, so it
    // is held to the range after rounding; without that, the shifts below would spill into
    // neighbouring channels.
    for (int c = 0; c < N; ++c)
        r[c] = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvtps_epi32(acc[c]), zero),
                                _mm256_set1_epi32(kMax));
    if constexpr (sizeof(T) == 1) {
        __m256i px = _mm256_or_si256(r[0], _mm256_slli_epi32(r[1], 8));
        px = _mm256_or_si256(px, _mm256_slli_epi32(r[2], 16));
        if constexpr (N == 4) {
            px = _mm256_or_si256(px, _mm256_slli_epi32(r[3], 24));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), px);
        } else {
            // Squeezes out the empty fourth byte of each pixel. The shuffle stays inside 16-byte
            // halves, leaving 12 good bytes in each, and the two copies write exactly 24 bytes so
            // that nothing past the eighth pixel is touched.
            const __m256i pack =
                _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
            alignas(32) BYTE packed[32];
            _mm256_store_si256(reinterpret_cast<__m256i*>(packed), _mm256_shuffle_epi8(px, pack));
            std::memcpy(out, packed, 12);
            std::memcpy(out + 12, packed + 16, 12);
        }
    } else {
        // Each dword pair a, b makes one 8-byte pixel. Unpacking leaves pixels 0, 1, 4, 5 in lo
        // and 2, 3, 6, 7 in hi, so the two permutes are needed to restore the order.
        const __m256i a = _mm256_or_si256(r[0], _mm256_slli_epi32(r[1], 16));
        const __m256i b = _mm256_or_si256(r[2], _mm256_slli_epi32(r[3], 16));
        const __m256i lo = _mm256_unpacklo_epi32(a, b), hi = _mm256_unpackhi_epi32(a, b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                            _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return true;
}
#endif

} // namespace

bool WarpVectorFormsActive() {
#ifdef RF_WARP_AVX2
    const int mode = g_vectorMode.load(std::memory_order_relaxed);
    // A mode of 1 cannot force the vector form onto a processor without AVX2.
    return mode != 0 && rfcpu::HasAvx2();
#else
    return false;
#endif
}

void SetWarpVectorFormsForTesting(int mode) {
    // The mode is read when a CWarpRows is constructed, so an existing object keeps the form it
    // started with.
    g_vectorMode.store(mode, std::memory_order_relaxed);
}

// The row table holds pointers obtained from the source, so the bitmap must outlive this object
// and keep its pixel storage in place.
CWarpRows::CWarpRows(const CDIB& source, COLORREF background, int transparentBackground,
                     int interpolation, bool edgeMode, bool nearestOnTransparent)
    : m_width(source.GetWidth()), m_height(source.GetHeight()), m_bits(source.GetBitCount()),
      m_stride(source.GetStride()), m_interpolation(interpolation), m_edgeMode(edgeMode ? 1 : 0),
      m_nearestOnTransparent(nearestOnTransparent ? 1 : 0), m_backgroundColor(background) {
    // For a refused source the row table stays empty and the pixel size 0, so callers must check
    // Ready() before writing pixels.
    m_ready = (m_bits == 8 || m_bits == 24 || m_bits == 32 || m_bits == 64) && m_width > 0 &&
              m_height > 0;
    if (!m_ready)
        return;
    m_pixelBytes = m_bits / 8;
    m_rows.resize(std::size_t(m_height));
    for (int y = 0; y < m_height; ++y)
        m_rows[std::size_t(y)] = source.GetRow(y);
    const BYTE r = GetRValue(background), g = GetGValue(background), b = GetBValue(background);
    switch (m_bits) {
    case 8:
        // Grey is the plain mean, truncated: 200, 100, 50 gives 116.
        m_background[0] = BYTE((r + g + b) / 3);
        break;
    case 24:
        m_background[0] = b, m_background[1] = g, m_background[2] = r;
        break;
    case 32:
        m_background[0] = b, m_background[1] = g, m_background[2] = r;
        m_background[3] = transparentBackground ? 0 : 255;
        break;
    default: {
        // 64-bit pixels run R, G, B, A, the reverse colour order of the 24- and 32-bit cases
        // above.
        const WORD samples[4] = {WORD(r * 256), WORD(g * 256), WORD(b * 256),
                                 WORD(transparentBackground ? 0 : 65535)};
        std::memcpy(m_background, samples, sizeof samples);
    }
    }
    // The same bytes as whole integers, the form in which the 32- and 64-bit bicubic samplers take
    // their fill.
    std::memcpy(&m_fill32, m_background, 4);
    std::memcpy(&m_fill64, m_background, 8);
    // 8-bit sources have no vector form and stay on the one-pixel path.
    m_vectorBicubic =
        m_interpolation != 0 && m_interpolation != 1 && m_bits != 8 && WarpVectorFormsActive();
}

// Here out is the address of pixel first, not of the start of the tile.
void CWarpRows::WriteScalar(const WarpTile& tile, int first, int last, BYTE* out) const {
    for (int k = first; k < last; ++k, out += m_pixelBytes) {
        if (tile.sample[k])
            WriteSample(tile.x[k], tile.y[k], tile.nearestX[k], tile.nearestY[k], out);
        else
            WriteBackground(out);
    }
}

bool CWarpRows::WriteBicubicEight(const WarpTile& tile, int k, BYTE* out) const {
#ifdef RF_WARP_AVX2
    // All eight lanes are computed together, and Background() leaves a pixel's position unset, so
    // one background pixel sends the block to the scalar path.
    for (int lane = 0; lane < 8; ++lane)
        if (!tile.sample[k + lane])
            return false;
    const BYTE* const* rows = m_rows.data();
    const bool opaque = m_nearestOnTransparent != 0;
    switch (m_bits) {
    case 24:
        return BicubicEightAvx2<BYTE, 3>(rows, m_width, m_height, tile.x + k, tile.y + k, false,
                                         out);
    case 32:
        return BicubicEightAvx2<BYTE, 4>(rows, m_width, m_height, tile.x + k, tile.y + k, opaque,
                                         out);
    default:
        return BicubicEightAvx2<WORD, 4>(rows, m_width, m_height, tile.x + k, tile.y + k, opaque,
                                         out);
    }
#else
    (void)tile, (void)k, (void)out;
    return false;
#endif
}

void CWarpRows::WriteTile(const WarpTile& tile, int count, BYTE* out) const {
    int k = 0;
    // A count of 20 gives blocks at 0 and 8, then pixels 16 to 19 through the scalar call below. A
    // refused block is rewritten whole and the loop goes on with the next.
    if (m_vectorBicubic)
        for (; k + 8 <= count; k += 8) {
            BYTE* o = out + std::ptrdiff_t(m_pixelBytes) * k;
            if (!WriteBicubicEight(tile, k, o))
                WriteScalar(tile, k, k + 8, o);
        }
    WriteScalar(tile, k, count, out + std::ptrdiff_t(m_pixelBytes) * k);
}

void CWarpRows::WriteSample(double x, double y, int nearestX, int nearestY, BYTE* out) const {
    if (m_interpolation == 0) {
        WriteNearest(nearestX, nearestY, out);
        return;
    }
    // The 8- and 24-bit samplers get row 0 and the stride, while the 32- and 64-bit ones get row
    // pointers from the table.
    const BYTE* const bits = m_rows[0];
    const int stride = m_stride;
    const int w = m_width, h = m_height;
    const int r = static_cast<int>(y);
    if (m_interpolation == 1) {
        // On the last row r + 1 would leave the source, so the callers below pass row r twice.
        const auto row = [&](int k) { return m_rows[std::size_t(std::clamp(k, 0, h - 1))]; };
        switch (m_bits) {
        case 8:
            return SampleQuarterPixel8(bits, stride, out, w, h, x, y);
        case 24:
            return SampleQuarterPixel24(bits, stride, out, w, h, x, y);
        case 32:
            return SampleBilinear32(row(r), row(r + 1 < h ? r + 1 : r), w, out, x, y, r);
        default:
            return SampleBilinear64(reinterpret_cast<const WORD*>(row(r)),
                                    reinterpret_cast<const WORD*>(row(r + 1 < h ? r + 1 : r)), w,
                                    reinterpret_cast<WORD*>(out), x, y, r);
        }
    }
    // The kernel reaches 2 pixels, so from 3 pixels outside on no tap can touch the source. With w
    // = 100, x = 103 is background at once, while 102.9 still goes to the sampler.
    if (m_edgeMode &&
        !(x > -kTapReach && x < w + kTapReach && y > -kTapReach && y < h + kTapReach)) {
        WriteBackground(out); // also a position that is not a number
        return;
    }
    switch (m_bits) {
    case 8:
        return SampleBicubic8(bits, stride, out, w, h, x, y, m_edgeMode, m_background[0]);
    case 24:
        return SampleBicubic24(bits, stride, out, w, h, x, y, m_edgeMode, m_backgroundColor);
    default:
        break;
    }
    // Rows above or below the source repeat the edge row, so each pointer is valid: r = 0 gives
    // rows 0, 0, 1, 2.
    const BYTE* taps[4];
    for (int k = 0; k < 4; ++k)
        taps[k] = m_rows[std::size_t(std::clamp(r - 1 + k, 0, h - 1))];
    const bool written = m_bits == 32
                             ? SampleBicubic32(taps, out, w, h, x, y, r, m_edgeMode, m_fill32,
                                               m_nearestOnTransparent)
                             : SampleBicubic64(reinterpret_cast<const WORD* const*>(taps),
                                               reinterpret_cast<WORD*>(out), w, h, x, y, r,
                                               m_edgeMode, m_fill64, m_nearestOnTransparent);
    // The sampler declined the pixel, so the caller's inside position supplies it.
    if (!written)
        WriteNearest(nearestX, nearestY, out);
}

// The span callback runs on several threads at once and must write only to the rows and columns it
// is given.
bool CWarpRows::RunRows(int rows, int columns, const std::function<void(int, int, int)>& span,
                        const std::function<bool(int)>& report) const {
    constexpr int kBandRows = 16;
    constexpr int kTileColumns = WarpTile::kColumns;
    // Rounded up, so 100 rows make 7 bands, the last with 4 rows.
    const int bands = (rows + kBandRows - 1) / kBandRows;
    std::atomic<int> goOn{1};
    std::atomic<int> finished{0};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForEach(0, bands, 1, [&](int band) {
        if (!goOn.load(std::memory_order_relaxed))
            return;
        const int first = band * kBandRows, last = std::min(first + kBandRows, rows);
        // Columns outside, rows inside: a tile of up to 128 columns is finished over the band's
        // rows before the next tile starts.
        for (int x0 = 0; x0 < columns; x0 += kTileColumns)
            for (int i = first; i < last; ++i)
                span(i, x0, std::min(x0 + kTileColumns, columns));
        // fetch_add returns the count before the addition, hence the second addition. Bands finish
        // in no fixed order, so this is a number of rows and not a position in the image.
        const int done = finished.fetch_add(last - first, std::memory_order_relaxed) + last - first;
        // Reporting from the calling thread alone means the callback need not be thread-safe. The
        // last report can be below the full row count when other threads finish later, and a false
        // stops the run's result even if no band was left to skip.
        if (std::this_thread::get_id() == caller && !report(done))
            goOn.store(0, std::memory_order_relaxed);
    });
    return goOn.load() != 0;
}
