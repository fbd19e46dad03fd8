/*
 * Converts rows of RGB pixels to luma and colour-difference planes and back through two lookup
 * tables, one decoding samples to linear light and one encoding them again. Each row conversion
 * first makes sure the tables exist, then decodes, applies the matrix and encodes with
 * interpolation between entries. Both tables are odd functions reached through pointers to their
 * middle, so a signed difference serves directly as an index. Conversions read the tables without
 * a lock, so rebuilding or freeing them must not overlap a running row.
 */
#include "develop/LumaChromaConverter.h"

#include "platform/win/CrtRand.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kMiddle = 65536;

// The row's own copy of the runtime's generator, so that a row draws the same dither starts on
// every thread.
struct RowRandom {
    // Unsigned, so the multiplication wraps modulo 2^32 as the generator needs. Seed 0 steps to
    // 2531011, whose bits 16 to 30 give 38 as the first draw.
    std::uint32_t state;
    int Next() {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFFu);
    }
};

inline int Clamp16(int v) {
    return std::clamp(v, 0, 65535);
}

} // namespace

CLumaChromaConverter::CLumaChromaConverter() {
    SetLumaCoefficients(0.2126f, 0.0722f);
}

CLumaChromaConverter::~CLumaChromaConverter() {
    FreeTables();
}

// Kr + Kb must stay below 1 and neither may be 1, since Kg, 1 - Kb and 1 - Kr are divisors here.
// The tables do not depend on the weights and need no rebuild.
void CLumaChromaConverter::SetLumaCoefficients(float kr, float kb) {
    m_kr = kr;
    m_kb = kb;
    m_kg = 1.0f - kr - kb;
    const float f[10] = {kr, kb, m_kg, -kr, -m_kg, 1.0f - kb, 1.0f - kr, -m_kg, -kb, 1.0f};
    std::copy(f, f + 10, m_forward);
    m_inverse[0] = -kb / m_kg;
    m_inverse[1] = -kr / m_kg;
    m_inverse[2] = kb / m_kg;
    m_inverse[3] = kr / m_kg;
    m_normalize[0] = 1.0f / (1.0f - kb);
    m_normalize[1] = 1.0f / (1.0f - kr);
}

void CLumaChromaConverter::FreeTables() {
    std::lock_guard<std::mutex> lock(m_buildLock);
    m_tablesReady.store(false, std::memory_order_release);
    m_decode = m_encode = nullptr;
    m_decodeTable.reset();
    m_encodeTable.reset();
    m_dither.reset();
}

void CLumaChromaConverter::BuildTables() {
    std::lock_guard<std::mutex> lock(m_buildLock);
    BuildTablesLocked();
}

// The caller must hold m_buildLock. EnsureTables already holds it when it gets here, and a
// std::mutex cannot be locked twice by one thread.
void CLumaChromaConverter::BuildTablesLocked() {
    m_tablesReady.store(false, std::memory_order_release);
    m_decodeTable = std::make_unique<float[]>(kTableSize);
    m_encodeTable = std::make_unique<float[]>(kTableSize);
    float* decode = m_decodeTable.get() + kMiddle;
    float* encode = m_encodeTable.get() + kMiddle;
    const float p = m_exponent;
    const bool srgb = p == 2.2f;
    rfpar::ForRanges(-65535, 65536, 4096, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const double x = double(float(std::abs(i)) * 1.5259022e-05f);
            const double sign = i < 0 ? -1.0 : 1.0;
            double e, d;
            if (srgb) {
                e = x > 0.0031308 ? 1.055 * std::pow(x, 1.0 / 2.4) - 0.055 : 12.92 * x;
                d = x > 0.04045 ? std::pow((x + 0.055) / 1.055, 2.4) : x / 12.92;
            } else {
                // The straight piece near zero keeps the encoding slope finite, where a root would
                // rise infinitely steeply. Its slopes, 16 and 0.0625, are reciprocals.
                e = x > 0.00024414 ? std::pow(x, 1.0 / double(p)) : 16.0 * x;
                d = x > 0.00390625 ? std::pow(x, double(p)) : 0.0625 * x;
            }
            encode[i] = float(e * 65535.0 * sign);
            decode[i] = float(d * 65535.0 * sign);
        }
    });
    // The loop stops at 65535 either way. These end entries let interpolation read one neighbour
    // past full scale and find no further rise.
    encode[65536] = encode[65535];
    encode[-65536] = encode[-65535];
    decode[65536] = decode[65535];
    decode[-65536] = decode[-65535];
    // Kept across rebuilds; after FreeTables the fixed seed fills it again, with values from 0 to
    // 0.9999.
    if (!m_dither) {
        m_dither = std::make_unique<float[]>(kDitherSize);
        CrtSrand(1);
        for (int k = 0; k < kDitherSize; ++k)
            m_dither[k] = float(CrtRand() % 10000) * 0.0001f;
    }
    m_decode = decode;
    m_encode = encode;
    // Set last: the release store publishes the finished tables and pointers to a thread whose
    // acquire load sees true.
    m_tablesReady.store(true, std::memory_order_release);
}

// Only the flag is tested, so a changed exponent has no effect until BuildTables is called. The
// second test, under the lock, keeps threads that arrive together from building twice.
void CLumaChromaConverter::EnsureTables() {
    if (m_tablesReady.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(m_buildLock);
    if (!m_tablesReady.load(std::memory_order_relaxed))
        BuildTablesLocked();
}

void CLumaChromaConverter::PixelToPlanes(float r, float g, float b, WORD* y, WORD* cb,
                                         WORD* cr) const {
    const float* f = m_forward;
    const float luma = f[0] * r + f[2] * g + f[1] * b;
    // The row yields B - Y, and the normaliser stretches it to full scale: pure blue gives +65535,
    // pure yellow -65535, and grey about 0.
    const float blue = (f[3] * r + f[4] * g + f[5] * b) * m_normalize[0];
    const float red = (f[6] * r + f[7] * g + f[8] * b) * m_normalize[1];

    const float t = std::trunc(luma);
    const int j = std::clamp(int(t), 0, 65535);
    const float encoded = m_encode[j] + (m_encode[j + 1] - m_encode[j]) * (luma - t);
    *y = WORD(Clamp16(int(encoded + 0.5f)));

    // The neighbour away from zero by the sign of the difference itself, so that -z encodes
    // as the negative of z also within one step of zero.
    const auto difference = [&](float z) {
        const float tz = std::trunc(z);
        const int i = std::clamp(int(tz), -65535, 65535);
        const int next = z < 0.0f ? i - 1 : i + 1;
        const float e = m_encode[i] + (m_encode[next] - m_encode[i]) * std::fabs(z - tz);
        // No difference gives 32768. An encoded +65535 comes to 65536 and is clamped to 65535,
        // while -65535 gives 1.
        return WORD(Clamp16(int(0.5f * e + 32768.0f + 0.5f)));
    };
    *cb = difference(blue);
    *cr = difference(red);
}

void CLumaChromaConverter::ConvertRGB8ToPlanes(const BYTE* pixels, WORD* y, WORD* cb, WORD* cr,
                                               int count, int bytesPerPixel) {
    EnsureTables();
    // An 8-bit v becomes 256v + 127, the middle of the 16-bit values whose high byte is v; 255
    // reads entry 65407.
    for (int x = 0; x < count; ++x, pixels += bytesPerPixel)
        PixelToPlanes(m_decode[256 * pixels[2] + 127], m_decode[256 * pixels[1] + 127],
                      m_decode[256 * pixels[0] + 127], y + x, cb + x, cr + x);
}

void CLumaChromaConverter::ConvertRGBA16ToPlanes(const WORD* pixels, WORD* y, WORD* cb, WORD* cr,
                                                 int count) {
    EnsureTables();
    for (int x = 0; x < count; ++x, pixels += 4)
        PixelToPlanes(m_decode[pixels[0]], m_decode[pixels[1]], m_decode[pixels[2]], y + x, cb + x,
                      cr + x);
}

void CLumaChromaConverter::PlanesToLinear(WORD yp, WORD cbp, WORD crp, float rgb[3]) const {
    const float y = m_decode[yp];
    // Undoes the offset and the halving: 32768 reads entry 0, and a stored 0 reads -65536, the
    // extra end entry.
    const float cb = m_decode[2 * int(cbp) - 65536];
    const float cr = m_decode[2 * int(crp) - 65536];
    const float blueWeight = 1.0f - m_kb, redWeight = 1.0f - m_kr;
    rgb[0] = y + redWeight * cr;
    // Green follows from Y = Kr R + Kg G + Kb B, by taking the weighted red and blue differences,
    // divided by Kg, away from Y.
    rgb[1] = y + m_inverse[0] * blueWeight * cb + m_inverse[1] * redWeight * cr;
    rgb[2] = y + blueWeight * cb;
}

// Planes can describe colours outside the RGB range. Above 65535 the result stays at full scale; a
// negative z interpolates from entry 0 to slightly below zero, which the callers clamp to 0.
float CLumaChromaConverter::EncodeChannel(float z) const {
    const float t = std::trunc(z);
    const int j = std::clamp(int(t), 0, 65535);
    return m_encode[j] + (m_encode[j + 1] - m_encode[j]) * (z - t);
}

void CLumaChromaConverter::ConvertPlanesToRGB8(const WORD* y, const WORD* cb, const WORD* cr,
                                               BYTE* pixels, int count, int bytesPerPixel,
                                               int row) {
    EnsureTables();
    RowRandom random{std::uint32_t(row)};
    const int red = random.Next() % kDitherSize;
    int green = random.Next() % kDitherSize;
    int blue = random.Next() % kDitherSize;
    const float* dither = m_dither.get();
    const auto toByte = [](float e, float d) {
        // The dither value decides the rounding: 25700 / 256 is 100.39, so a value below about
        // 0.61 gives 100 and a larger one 101.
        return BYTE(std::clamp(int(e / 256.0f + d), 0, 255));
    };
    for (int x = 0; x < count; ++x, pixels += bytesPerPixel) {
        float rgb[3];
        PlanesToLinear(y[x], cb[x], cr[x], rgb);
        pixels[0] = toByte(EncodeChannel(rgb[2]), dither[blue]);
        pixels[1] = toByte(EncodeChannel(rgb[1]), dither[green]);
        pixels[2] = toByte(EncodeChannel(rgb[0]), dither[red]);
        blue = (blue + 2) % kDitherSize;
        green = (green + 1) % kDitherSize;
    }
}

void CLumaChromaConverter::ConvertPlanesToRGBA16(const WORD* y, const WORD* cb, const WORD* cr,
                                                 WORD* pixels, int count) {
    EnsureTables();
    for (int x = 0; x < count; ++x, pixels += 4) {
        float rgb[3];
        PlanesToLinear(y[x], cb[x], cr[x], rgb);
        for (int c = 0; c < 3; ++c)
            pixels[c] = WORD(Clamp16(int(EncodeChannel(rgb[c]) + 0.5f)));
        pixels[3] = 65535;
    }
}
