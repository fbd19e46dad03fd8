// CLumaChromaConverter: turns colour image rows into three 16-bit planes, luma Y and the blue
// and red colour differences Cb and Cr, and back. The differences are formed in linear light:
// samples are decoded through a transfer curve, combined with the luma coefficients and encoded
// again through the same curve, so that the planes are perceptually spaced. Cb and Cr are stored
// as 32768 + half the encoded difference. The way back dithers the 8-bit samples it writes.
//
// The conversions only read the tables, so the workers of one row loop share a converter; build
// the tables on the caller's thread first (a conversion that finds them missing builds them).
#pragma once

#include "platform/win/WinTypes.h"

#include <atomic>
#include <memory>
#include <mutex>

class CLumaChromaConverter {
public:
    static constexpr int kTableSize = 131073; // indexes -65536 .. 65536
    static constexpr int kDitherSize = 4093;

    CLumaChromaConverter();
    ~CLumaChromaConverter();
    CLumaChromaConverter(const CLumaChromaConverter&) = delete;
    CLumaChromaConverter& operator=(const CLumaChromaConverter&) = delete;

    // Fills the matrix, the inverse factors and the normalisers from the red and blue weights.
    void SetLumaCoefficients(float kr, float kb);
    // The transfer exponent of the next BuildTables; 2.2 selects the sRGB curve.
    void SetExponent(float exponent) { m_exponent = exponent; }
    float GetExponent() const { return m_exponent; }
    // (Re)builds the decode and encode tables for the current exponent and, once per object,
    // the dither table.
    void BuildTables();
    void FreeTables();

    // B, G, R (and an ignored fourth byte) to the three plane rows.
    void ConvertRGB8ToPlanes(const BYTE* pixels, WORD* y, WORD* cb, WORD* cr, int count,
                             int bytesPerPixel);
    // R, G, B, A of 16 bits each (A ignored) to the three plane rows.
    void ConvertRGBA16ToPlanes(const WORD* pixels, WORD* y, WORD* cb, WORD* cr, int count);
    // Writes B, G, R, leaving a fourth byte untouched. The dither's three start positions are
    // drawn from a generator seeded by `row`, so that a row's bytes do not depend on the thread
    // that converts it.
    void ConvertPlanesToRGB8(const WORD* y, const WORD* cb, const WORD* cr, BYTE* pixels, int count,
                             int bytesPerPixel, int row);
    // Writes R, G, B and an opaque A.
    void ConvertPlanesToRGBA16(const WORD* y, const WORD* cb, const WORD* cr, WORD* pixels,
                               int count);

    // Table entries by signed index, for tests and the planes' callers.
    float Decode(int index) const { return m_decode[index]; }
    float Encode(int index) const { return m_encode[index]; }
    float Dither(int k) const { return m_dither[k]; }
    bool HasTables() const { return m_tablesReady.load(std::memory_order_acquire); }

private:
    void EnsureTables();
    void BuildTablesLocked();
    void PixelToPlanes(float r, float g, float b, WORD* y, WORD* cb, WORD* cr) const;
    // Linear R, G, B of one plane pixel.
    void PlanesToLinear(WORD y, WORD cb, WORD cr, float rgb[3]) const;
    float EncodeChannel(float z) const;

    float m_kr = 0.2126f;
    float m_kb = 0.0722f;
    float m_kg = 1.0f - 0.2126f - 0.0722f;
    float m_forward[10]{};  // Y row (R, B, G), Cb row (R, G, B), Cr row (R, G, B), 1
    float m_inverse[4]{};   // -Kb/Kg, -Kr/Kg, Kb/Kg, Kr/Kg
    float m_normalize[2]{}; // 1 / (1 - Kb), 1 / (1 - Kr)
    float m_exponent = 2.2f;
    std::unique_ptr<float[]> m_decodeTable, m_encodeTable, m_dither;
    const float* m_decode = nullptr; // entry 0 of the decode table
    const float* m_encode = nullptr;
    std::atomic<bool> m_tablesReady{false};
    std::mutex m_buildLock;
};
