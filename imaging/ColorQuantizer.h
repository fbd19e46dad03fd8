// CColorQuantizer: the two-pass quantizer. It builds a palette of up to 256 colours from a
// histogram of the whole image by median cut, then maps 24-bit rows (bytes B, G, R) to palette
// indices, plainly or with serpentine Floyd-Steinberg error diffusion.
#pragma once

#include "platform/win/BitmapInfo.h"

#include <cstdint>
#include <vector>

class CColorQuantizer {
public:
    CColorQuantizer() = default;
    CColorQuantizer(const CColorQuantizer&) = delete;
    CColorQuantizer& operator=(const CColorQuantizer&) = delete;

    // Starts a reduction. The optional palette holds colorCount entries of bytes B, G, R.
    void Init(int colorCount, BOOL diffuse, int width, const BYTE* paletteBGR = nullptr);
    // Counts one row of `width` pixels; a cell stays at 65535 once there.
    void AddToHistogram(const BYTE* bgrRow);
    // Median cut to at most the wanted count; the actual count is kept.
    void BuildPalette();
    // Writes the colour count's entries; returns that count.
    int GetPalette(RGBQUAD* table) const;
    // Loads the colour count's entries and forgets every cached mapping.
    void SetPalette(const RGBQUAD* table);
    // Lowers the colour count to what a caller's table can supply.
    void LimitColorCount(int count);
    // Maps one row to one index byte per pixel, with the mapping chosen by Init.
    void MapRow(const BYTE* bgrRow, BYTE* indices, int count) {
        (this->*m_rowFunction)(bgrRow, indices, count);
    }
    int GetColorCount() const { return m_colorCount; }

private:
    struct Box {
        int b0, b1, g0, g1, r0, r1;
        long long volume;
        long long population;
    };

    static int Cell(int b, int g, int r) { return ((b << 6) + g) * 32 + r; }
    void Shrink(Box& box) const;
    void ComputeColor(const Box& box, int index);
    void FillInverseBox(int cellB, int cellG, int cellR);
    int Lookup(int b, int g, int r);
    void MapRowPlain(const BYTE* src, BYTE* dst, int count);
    void MapRowDiffused(const BYTE* src, BYTE* dst, int count);

    void (CColorQuantizer::*m_rowFunction)(const BYTE*, BYTE*, int) = &CColorQuantizer::MapRowPlain;
    BYTE m_colorMap[3][256] = {};
    int m_colorCount = 0;
    int m_width = 0;
    int m_diffuse = 0;
    std::vector<std::uint16_t> m_histogram = std::vector<std::uint16_t>(32 * 64 * 32);
    std::vector<std::int16_t> m_errorRow;
    int m_oddRow = 0;
    int m_errorLimit[511] = {};
};
