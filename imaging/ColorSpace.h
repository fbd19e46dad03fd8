// Colour-space conversions of the imaging code: RGB <-> HSL for the hue, saturation and colour
// blend modes, and RGB <-> YCbCr in 14-bit fixed point at 8 bits (table-driven) and 16 bits.
#pragma once

#include "platform/win/WinTypes.h"

#include <vector>

// Hue 0 .. 1 (-1 for greys), saturation and lightness 0 .. 1, in single precision.
void RGBToHSL8(int red, int green, int blue, float& hue, float& saturation, float& lightness);
void RGBToHSL16(int red, int green, int blue, float& hue, float& saturation, float& lightness);
struct HSLTriple {
    float hue; // 0 .. 1, -1 for a gray pixel
    float saturation;
    float lightness;
};
// RGBToHSL8 and RGBToHSL16 over a row: count pixels, step bytes (B, G, R first) or step 16-bit
// samples (R, G, B first) apart.
void RGBToHSL8Row(const BYTE* pixels, int count, int step, HSLTriple* out);
void RGBToHSL16Row(const WORD* samples, int count, int step, HSLTriple* out);
void HSLToRGB8(float hue, float saturation, float lightness, BYTE& red, BYTE& green, BYTE& blue);
void HSLToRGB16(float hue, float saturation, float lightness, WORD& red, WORD& green, WORD& blue);

// RGB -> YCbCr tables, 256 entries each; the 16-bit form holds only the shared half table.
class CYCbCrTables {
public:
    CYCbCrTables();
    // Only the 65536-entry half table for 16-bit values.
    static CYCbCrTables InitFor16Bit();

    // Source pixels carry B, G, R at their start, pixelStep bytes apart.
    void RGBToYCbCr8(const BYTE* source, BYTE* y, BYTE* cb, BYTE* cr, int count,
                     int pixelStep) const;

    const std::vector<int>& HalfTable() const { return m_half; }

private:
    struct Only16Bit {};
    explicit CYCbCrTables(Only16Bit);

    std::vector<int> m_yR, m_yG, m_yB, m_cbR, m_cbG, m_crG, m_crB;
    std::vector<int> m_half; // Cb from B and Cr from R
};

// YCbCr -> RGB tables at 8 bits.
class CYCbCrInverseTables {
public:
    CYCbCrInverseTables();
    // Target pixels receive B, G, R at their start, pixelStep bytes apart.
    void YCbCrToRGB8(const BYTE* y, const BYTE* cb, const BYTE* cr, BYTE* target, int count,
                     int pixelStep) const;

private:
    int m_rFromCr[256];
    int m_bFromCb[256];
    int m_gFromCr[256];
    int m_gFromCb[256];
    BYTE m_clamp[768];
};

// Source pixels carry 16-bit R, G, B at their start, pixelStep samples apart.
void RGBToYCbCr16(const WORD* source, WORD* y, WORD* cb, WORD* cr, int count, int pixelStep);
// Target pixels receive R, G, B and an opaque A.
void YCbCrToRGB16(const WORD* y, const WORD* cb, const WORD* cr, WORD* target, int count,
                  int pixelStep);
