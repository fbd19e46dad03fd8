// CDitherQuantizer: the one-pass quantizer with a fixed, evenly spaced palette. It maps rows
// by plain look-up, ordered dither or error diffusion, or reduces them to 5-5-5 words or to
// dithered 24-bit colour.
#pragma once

#include "platform/win/BitmapInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDitherQuantizer {
public:
    enum Mode {
        kPlain = 0,
        kOrdered = 1,
        kDiffused = 2,
        kOrdered555 = 3,
        kOrdered24 = 4,
    };

    // Source rows have sourceBits per pixel (24, 16 as 5-5-5, or 8, 4, 1 with the 256-entry
    // colour table). A palette is built for 2 ... 256 wanted colours.
    CDitherQuantizer(int wantedColors, int mode, int width, int sourceBits,
                     const RGBQUAD* colorTable = nullptr);
    CDitherQuantizer(const CDitherQuantizer&) = delete;
    CDitherQuantizer& operator=(const CDitherQuantizer&) = delete;

    // Maps one row; lastColumn -1 means the row's end. Index targets take a byte per pixel,
    // 5-5-5 targets a little-endian word, 24-bit targets three bytes.
    void MapRow(const BYTE* src, BYTE* dst, int row, int firstColumn = 0, int lastColumn = -1) {
        if (lastColumn < 0 || lastColumn >= m_width)
            lastColumn = m_width - 1;
        if (firstColumn < 0)
            firstColumn = 0;
        (this->*m_rowFunction)(src, dst, row, firstColumn, lastColumn);
    }
    int GetPalette(RGBQUAD* table) const;
    int GetActualColors() const { return m_actualColors; }
    int GetLevels(int channel) const { return m_levels[channel]; }

    // The 8 x 8 threshold matrices (thresholds 0 ... 63).
    static const BYTE kMatrices[3][8][8];

private:
    using RowFunction = void (CDitherQuantizer::*)(const BYTE*, BYTE*, int, int, int);

    void BuildPalette();
    void BuildOrderedTables();
    int IndexOf(int channel, int value) const { return m_colorIndex[channel][255 + value]; }
    template <bool kIndexed>
    void ReadPixel(const BYTE* src, int x, int& b, int& g, int& r) const;
    template <bool kIndexed>
    void OrderedRow(const BYTE* src, BYTE* dst, int row, int first, int last);
    template <bool kIndexed>
    void DiffusedRow(const BYTE* src, BYTE* dst, int row, int first, int last);
    void MapRowPlain(const BYTE* src, BYTE* dst, int row, int first, int last);
    void MapRowOrdered(const BYTE* src, BYTE* dst, int row, int first, int last);
    void MapRowOrderedIndexed(const BYTE* src, BYTE* dst, int row, int first, int last);
    void MapRowDiffused(const BYTE* src, BYTE* dst, int row, int first, int last);
    void MapRowDiffusedIndexed(const BYTE* src, BYTE* dst, int row, int first, int last);
    void MapRowOrderedDirect(const BYTE* src, BYTE* dst, int row, int first, int last);

    RowFunction m_rowFunction = &CDitherQuantizer::MapRowPlain;
    BYTE m_inputTable[3][256] = {}; // red, green, blue rows
    bool m_hasInputTable = false;
    BYTE m_colorMap[3][256] = {};   // blue, green, red rows
    BYTE m_colorIndex[3][766] = {}; // blue, green, red; entry 255 is value 0
    int m_mode = 0;
    int m_width = 0;
    int m_wantedColors = 0;
    int m_actualColors = 0;
    [[maybe_unused]] int m_channels = 3;
    int m_levels[3] = {0, 0, 0}; // blue, green, red
    int m_sourceBits = 24;
    std::unique_ptr<BYTE[]> m_orderedTables; // [position 64][channel 3][value 256]
    std::vector<std::int16_t> m_errorRow;
};
