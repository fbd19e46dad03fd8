/*
 * Turns one row of 16-bit sensor samples into 64-bit pixels, taking black level and target channel
 * from the column number modulo four. SensorRow is the entry point: on x86-64 it asks the
 * processor at run time and picks the AVX2 or the plain loop. The AVX2 loop takes whole groups of
 * four columns and leaves the last zero to three to the plain one, so both must give the same
 * bytes. On other processors every path ends in the plain loop.
 */
#include "plugins/modules/raw/SensorRows.h"

#include "platform/win/CpuFeatures.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace rfmod {
namespace {

// The top 16 bits are the fourth channel, because the pixel is stored as one little-endian 64-bit
// word.
constexpr std::uint64_t kOpaque = std::uint64_t{0xFFFF} << 48;

} // namespace

void SensorRowGeneral(const SensorRowPattern& pattern, const std::uint16_t* in, int count,
                      std::uint8_t* out) {
    for (int x = 0; x < count; ++x) {
        const unsigned level = pattern.level[x & 3];
        // The test comes before the unsigned subtraction, which would wrap: with level 512, sample
        // 600 gives 88 and sample 500 gives 0.
        const std::uint64_t value = in[x] > level ? in[x] - level : 0;
        const std::uint64_t pixel = (value << (16 * pattern.channel[x & 3])) | kOpaque;
        std::memcpy(out + 8 * std::size_t(x), &pixel, 8);
    }
}

#if defined(__x86_64__)

__attribute__((target("avx2"))) void SensorRowAvx2(const SensorRowPattern& pattern,
                                                   const std::uint16_t* in, int count,
                                                   std::uint8_t* out) {
    // A level above every sample leaves 0, as the held difference does.
    const auto level16 = [&](int j) { return short(std::min(pattern.level[j], 65535u)); };
    const __m128i levels =
        _mm_setr_epi16(level16(0), level16(1), level16(2), level16(3), 0, 0, 0, 0);
    const __m256i shifts = _mm256_setr_epi64x(16 * pattern.channel[0], 16 * pattern.channel[1],
                                              16 * pattern.channel[2], 16 * pattern.channel[3]);
    const __m256i opaque = _mm256_set1_epi64x(static_cast<long long>(kOpaque));
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        // Loads exactly four samples, so nothing past the row is read; the saturating subtraction
        // holds negative results at 0.
        const __m128i samples =
            _mm_subs_epu16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + x)), levels);
        const __m256i pixels =
            _mm256_or_si256(_mm256_sllv_epi64(_mm256_cvtepu16_epi64(samples), shifts), opaque);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * std::size_t(x)), pixels);
    }
    // x is a multiple of four, so the pattern lines up.
    SensorRowGeneral(pattern, in + x, count - x, out + 8 * std::size_t(x));
}

void SensorRow(const SensorRowPattern& pattern, const std::uint16_t* in, int count,
               std::uint8_t* out) {
    if (rfcpu::HasAvx2())
        SensorRowAvx2(pattern, in, count, out);
    else
        SensorRowGeneral(pattern, in, count, out);
}

#else

void SensorRowAvx2(const SensorRowPattern& pattern, const std::uint16_t* in, int count,
                   std::uint8_t* out) {
    SensorRowGeneral(pattern, in, count, out);
}

void SensorRow(const SensorRowPattern& pattern, const std::uint16_t* in, int count,
               std::uint8_t* out) {
    SensorRowGeneral(pattern, in, count, out);
}

#endif

} // namespace rfmod
