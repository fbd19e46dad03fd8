/*
 * Turns rows of pixels into indices of an evenly spaced palette, or into 5-5-5 words or 24-bit
 * colour. The constructor does the costly work once: it picks the row function for the mode,
 * builds the palette with its look-up tables, then derives the ordered-dither tables, which depend
 * on the palette in kOrdered mode. MapRow afterwards calls the chosen function through a member
 * pointer. Ordered and plain rows are independent of each other, whereas diffused rows share
 * m_errorRow and have to be mapped one after another over the same column range.
 */
#include "imaging/DitherQuantizer.h"

#include <algorithm>
#include <cstring>

// Matrix 2 holds 26 and 50 twice and lacks 25 and 40; it is kept as the images made with it
// depend on it.
const BYTE CDitherQuantizer::kMatrices[3][8][8] = {
    {{0, 32, 8, 40, 2, 34, 10, 42},
     {48, 16, 56, 24, 50, 18, 58, 26},
     {12, 44, 4, 36, 14, 46, 6, 38},
     {60, 28, 52, 20, 62, 30, 54, 22},
     {3, 35, 11, 43, 1, 33, 9, 41},
     {51, 19, 59, 27, 49, 17, 57, 25},
     {15, 47, 7, 39, 13, 45, 5, 37},
     {63, 31, 55, 23, 61, 29, 53, 21}},
    {{51, 19, 59, 27, 49, 17, 57, 25},
     {15, 47, 7, 39, 13, 45, 5, 37},
     {63, 31, 55, 23, 61, 29, 53, 21},
     {0, 32, 8, 40, 2, 34, 10, 42},
     {48, 16, 56, 24, 50, 18, 58, 26},
     {12, 44, 4, 36, 14, 46, 6, 38},
     {60, 28, 52, 20, 62, 30, 54, 22},
     {3, 35, 11, 43, 1, 33, 9, 41}},
    {{44, 28, 35, 19, 47, 31, 32, 16},
     {4, 52, 11, 59, 7, 55, 8, 56},
     {36, 20, 43, 27, 39, 23, 50, 24},
     {14, 62, 1, 49, 13, 61, 2, 50},
     {46, 30, 33, 17, 45, 29, 34, 18},
     {6, 54, 9, 57, 5, 53, 10, 58},
     {38, 22, 41, 26, 37, 21, 42, 26},
     {12, 60, 3, 51, 15, 63, 0, 48}},
};

CDitherQuantizer::CDitherQuantizer(int wantedColors, int mode, int width, int sourceBits,
                                   const RGBQUAD* colorTable)
    : m_mode(mode), m_width(std::max(width, 0)), m_wantedColors(wantedColors),
      m_sourceBits(sourceBits) {
    // All 256 entries are read whatever the source depth, so the caller's table has to be that
    // long.
    if (colorTable) {
        m_hasInputTable = true;
        for (int i = 0; i < 256; ++i) {
            m_inputTable[0][i] = colorTable[i].rgbRed;
            m_inputTable[1][i] = colorTable[i].rgbGreen;
            m_inputTable[2][i] = colorTable[i].rgbBlue;
        }
    }
    // Table sources are read through the table once per pixel; the other rows skip the test.
    const bool indexed = m_hasInputTable && (sourceBits == 8 || sourceBits == 4 || sourceBits == 1);
    switch (mode) {
    case kOrdered:
        m_rowFunction =
            indexed ? &CDitherQuantizer::MapRowOrderedIndexed : &CDitherQuantizer::MapRowOrdered;
        break;
    case kDiffused:
        m_rowFunction =
            indexed ? &CDitherQuantizer::MapRowDiffusedIndexed : &CDitherQuantizer::MapRowDiffused;
        // One spare pixel at each end lets the diffusion write beside the outermost pixels without
        // a test. The zeros mean that the first row inherits no error.
        m_errorRow.assign(static_cast<std::size_t>(m_width + 2) * 3, 0);
        break;
    case kOrdered555:
    case kOrdered24:
        m_rowFunction = &CDitherQuantizer::MapRowOrderedDirect;
        break;
    default:
        m_rowFunction = &CDitherQuantizer::MapRowPlain;
        break;
    }
    if (wantedColors >= 2 && wantedColors <= 256)
        BuildPalette();
    // This has to follow BuildPalette, because the kOrdered tables are computed from m_levels and
    // m_colorIndex.
    if (mode == kOrdered || mode == kOrdered555 || mode == kOrdered24)
        BuildOrderedTables();
}

void CDitherQuantizer::BuildPalette() {
    const int w = m_wantedColors;
    if (w == 240) {
        m_levels[0] = 5;
        m_levels[1] = 8;
        m_levels[2] = 6;
    } else {
        int k = 1;
        // Finds the largest k whose cube fits: 256 colours give k = 6, as 216 fits and 343 does
        // not.
        while ((k + 1) * (k + 1) * (k + 1) <= w)
            ++k;
        // Fewer than 8 colours do not allow two levels per channel, and a single level would make
        // the divisions by levels - 1 below divide by zero. The levels stay 0, and
        // BuildOrderedTables and DiffusedRow check for that state.
        if (k < 2) {
            m_actualColors = 0;
            return;
        }
        m_levels[0] = m_levels[1] = m_levels[2] = k;
        // Spare room goes to green, then red, then blue, one level each, until a step no longer
        // fits. For 256 colours green rises to 7, making 6 x 7 x 6 = 252; red would need 294, so
        // the loop ends.
        for (int channel : {1, 2, 0}) {
            const int product = m_levels[0] * m_levels[1] * m_levels[2];
            if (product / m_levels[channel] * (m_levels[channel] + 1) > w)
                break;
            ++m_levels[channel];
        }
    }
    const int lb = m_levels[0], lg = m_levels[1], lr = m_levels[2];
    m_actualColors = lb * lg * lr;
    // Spreads the levels over 0 to 255 with rounding: of 7 levels, level 1 is (255 + 3) / 6 = 43.
    // The first is exactly 0 and the last exactly 255.
    auto levelValue = [](int j, int levels) {
        return static_cast<BYTE>((255 * j + (levels - 1) / 2) / (levels - 1));
    };
    for (int b = 0; b < lb; ++b)
        for (int g = 0; g < lg; ++g)
            for (int r = 0; r < lr; ++r) {
                // Red varies fastest and blue slowest. The multipliers below must match this
                // layout.
                const int index = b * (lg * lr) + g * lr + r;
                m_colorMap[0][index] = levelValue(b, lb);
                m_colorMap[1][index] = levelValue(g, lg);
                m_colorMap[2][index] = levelValue(r, lr);
            }
    const int multiplier[3] = {lg * lr, lr, 1};
    for (int c = 0; c < 3; ++c) {
        const int levels = m_levels[c];
        int level = 0;
        for (int v = 0; v <= 255; ++v) {
            // Moves to the next level about halfway between two neighbours: with 6 levels, values
            // up to 26 stay at level 0 and 27 starts level 1. For the last level the limit lies
            // above 255, so level cannot run past the end.
            while (v > ((2 * level + 1) * 255 + levels - 1) / (2 * (levels - 1)))
                ++level;
            // The level is stored already multiplied, so the sum of the three channel entries is
            // the palette index. That sum is at most m_actualColors - 1 and fits a byte.
            m_colorIndex[c][255 + v] = static_cast<BYTE>(level * multiplier[c]);
        }
        // The entries below 0 and above 255 repeat the end values, so a dithered value can be
        // looked up without being limited first.
        for (int v = -255; v < 0; ++v)
            m_colorIndex[c][255 + v] = m_colorIndex[c][255];
        for (int v = 256; v <= 510; ++v)
            m_colorIndex[c][255 + v] = m_colorIndex[c][255 + 255];
    }
}

void CDitherQuantizer::BuildOrderedTables() {
    m_orderedTables = std::make_unique<BYTE[]>(64 * 3 * 256);
    for (int pos = 0; pos < 64; ++pos) {
        const int r = pos / 8, c = pos % 8;
        for (int ch = 0; ch < 3; ++ch) {
            BYTE* table = m_orderedTables.get() + (pos * 3 + ch) * 256;
            const int m = kMatrices[ch][r][c];
            for (int v = 0; v < 256; ++v) {
                if (m_mode == kOrdered) {
                    const int levels = m_levels[ch];
                    if (levels < 2) {
                        table[v] = 0;
                        continue;
                    }
                    // The offset spans roughly half a level step either way. With 6 levels,
                    // threshold 0 gives +25 and threshold 63 gives -23, so a value of 20 becomes
                    // 45 and level 1 in one cell, -3 and level 0 in the other. Even with 2 levels
                    // it stays within -119 to 127, inside the range of m_colorIndex.
                    const int offset = 255 * (65 - 2 * m) / (130 * (levels - 1));
                    table[v] = static_cast<BYTE>(IndexOf(ch, v + offset));
                } else {
                    // Reduces to multiples of 8, with the remainder deciding how many cells round
                    // up: 12 has remainder 4 and becomes 16 for thresholds up to 36, 8 for the
                    // higher ones. From 248 upward a bump would reach 256, hence the limit of 255.
                    const int bump = (v % 8) * 63 > (m - 1) * 7 ? 1 : 0;
                    table[v] = static_cast<BYTE>(std::min((v / 8 + bump) * 8, 255));
                }
            }
        }
    }
}

// Delivers blue, green and red whatever the source depth. Packed indices start at the high end of
// a byte: at 4 bits pixel 3 is the low half of byte 1, at 1 bit pixel 10 is bit 5 of byte 1.
template <bool kIndexed>
void CDitherQuantizer::ReadPixel(const BYTE* src, int x, int& b, int& g, int& r) const {
    if constexpr (kIndexed) {
        int index;
        if (m_sourceBits == 8)
            index = src[x];
        else if (m_sourceBits == 4)
            index = x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0F;
        else
            index = (src[x / 8] >> (7 - x % 8)) & 1;
        r = m_inputTable[0][index];
        g = m_inputTable[1][index];
        b = m_inputTable[2][index];
    } else if (m_sourceBits == 16) {
        // The five bits of each channel move to the top of a byte and the low three stay 0, so
        // full intensity reads as 248.
        const unsigned word = src[2 * x] | (src[2 * x + 1] << 8);
        b = (word * 8) & 0xFF;
        g = (word >> 2) & 0xF8;
        r = (word >> 7) & 0xF8;
    } else {
        b = src[3 * x];
        g = src[3 * x + 1];
        r = src[3 * x + 2];
    }
}

// Reads three bytes per pixel in both branches, so the source row must be 24-bit.
void CDitherQuantizer::MapRowPlain(const BYTE* src, BYTE* dst, int, int first, int last) {
    if (m_wantedColors <= 256) {
        for (int x = 0; x < m_width; ++x) {
            const BYTE* p = src + 3 * x;
            dst[x] = static_cast<BYTE>(IndexOf(0, p[0]) + IndexOf(1, p[1]) + IndexOf(2, p[2]));
        }
        return;
    }
    for (int x = first; x <= last; ++x) {
        const BYTE* p = src + 3 * x;
        // Keeps the top five bits of each channel, red highest, and stores the low byte first.
        const unsigned word = ((p[2] >> 3) << 10) + ((p[1] >> 3) << 5) + (p[0] >> 3);
        dst[2 * x] = static_cast<BYTE>(word);
        dst[2 * x + 1] = static_cast<BYTE>(word >> 8);
    }
}

template <bool kIndexed>
void CDitherQuantizer::OrderedRow(const BYTE* src, BYTE* dst, int row, int first, int last) {
    // The second remainder keeps the result in 0 to 7 for negative rows too: row -1 uses matrix
    // row 7.
    const int matrixRow = ((row % 8) + 8) % 8;
    for (int x = first; x <= last; ++x) {
        int b, g, r;
        ReadPixel<kIndexed>(src, x, b, g, r);
        // The pattern starts at the first mapped column, so a different firstColumn shifts it;
        // MapRowOrderedDirect ties it to the absolute column instead.
        const int pos = matrixRow * 8 + (x - first) % 8;
        const BYTE* t = m_orderedTables.get() + pos * 3 * 256;
        dst[x] = static_cast<BYTE>(t[b] + t[256 + g] + t[512 + r]);
    }
}

void CDitherQuantizer::MapRowOrderedDirect(const BYTE* src, BYTE* dst, int row, int first,
                                           int last) {
    // The matrix is entered one row further on than in OrderedRow: row 0 uses matrix row 1.
    const int matrixRow = (((row + 1) % 8) + 8) % 8;
    for (int x = first; x <= last; ++x) {
        const BYTE* p = src + 3 * x;
        const int pos = matrixRow * 8 + x % 8;
        const BYTE* t = m_orderedTables.get() + pos * 3 * 256;
        // Red takes matrix 0 here, while OrderedRow gives that one to blue. This works because the
        // tables of the direct modes depend on the matrix alone and not on the levels of a
        // channel.
        const int r = t[p[2]];       // channel 0
        const int g = t[256 + p[1]]; // channel 1
        const int b = t[512 + p[0]]; // channel 2
        if (m_mode == kOrdered555) {
            const unsigned word = ((r >> 3) << 10) + ((g >> 3) << 5) + (b >> 3);
            dst[2 * x] = static_cast<BYTE>(word);
            dst[2 * x + 1] = static_cast<BYTE>(word >> 8);
        } else {
            dst[3 * x] = static_cast<BYTE>(b);
            dst[3 * x + 1] = static_cast<BYTE>(g);
            dst[3 * x + 2] = static_cast<BYTE>(r);
        }
    }
}

// Floyd-Steinberg diffusion: 7/16 of a pixel's error goes to the next pixel and 3/16, 5/16 and
// 1/16 to the row below. Odd rows run backwards, so the weights are mirrored with the direction.
// Errors are kept in sixteenths until they are used.
template <bool kIndexed>
void CDitherQuantizer::DiffusedRow(const BYTE* src, BYTE* dst, int row, int first, int last) {
    if (m_actualColors == 0)
        return;
    const int count = last - first + 1;
    if (count <= 0)
        return;
    const bool reverse = (row % 2) != 0;
    int dir = reverse ? -1 : 1;
    int x = reverse ? last : first;
    // Starts on the spare slot just before the first pixel in running direction, so err[dir3 + c]
    // is the error left for the current pixel.
    std::int16_t* err = m_errorRow.data() + (reverse ? static_cast<std::size_t>(count + 1) * 3 : 0);
    const int dir3 = 3 * dir;
    int cur[3] = {0, 0, 0}, below[3] = {0, 0, 0}, belowPrev[3] = {0, 0, 0};
    for (int n = 0; n < count; ++n, x += dir, err += dir3) {
        int sample[3];
        ReadPixel<kIndexed>(src, x, sample[0], sample[1], sample[2]);
        int index = 0;
        int adjusted[3];
        for (int c = 0; c < 3; ++c) {
            // Adding 8 before the shift rounds the sixteenths: an error of 10 arrives as 70, and
            // 78 >> 4 gives 4.
            const int e = (cur[c] + err[dir3 + c] + 8) >> 4;
            adjusted[c] = std::clamp(e + sample[c], 0, 255);
            index += IndexOf(c, adjusted[c]);
        }
        dst[x] = static_cast<BYTE>(index);
        const int levelIndex[3] = {IndexOf(0, adjusted[0]), IndexOf(1, adjusted[1]),
                                   IndexOf(2, adjusted[2])};
        for (int c = 0; c < 3; ++c) {
            // The contribution alone is the palette index of that channel's level with the
            // other channels at level 0.
            const int d = adjusted[c] - m_colorMap[c][levelIndex[c]];
            // Completes the slot of the previous pixel, whose inherited error has already been
            // used, so one row buffer serves both rows. Its sum then holds 1, 5 and 3 parts from
            // the three pixels above it.
            err[c] = static_cast<std::int16_t>(belowPrev[c] + d * 3);
            belowPrev[c] = below[c] + d * 5;
            below[c] = d;
            cur[c] = d * 7;
        }
    }
    // The last pixel has no successor to complete its slot, so the remaining 1 and 5 parts are
    // stored here.
    for (int c = 0; c < 3; ++c)
        err[c] = static_cast<std::int16_t>(belowPrev[c]);
}

void CDitherQuantizer::MapRowOrdered(const BYTE* src, BYTE* dst, int row, int first, int last) {
    OrderedRow<false>(src, dst, row, first, last);
}

void CDitherQuantizer::MapRowOrderedIndexed(const BYTE* src, BYTE* dst, int row, int first,
                                            int last) {
    OrderedRow<true>(src, dst, row, first, last);
}

void CDitherQuantizer::MapRowDiffused(const BYTE* src, BYTE* dst, int row, int first, int last) {
    DiffusedRow<false>(src, dst, row, first, last);
}

void CDitherQuantizer::MapRowDiffusedIndexed(const BYTE* src, BYTE* dst, int row, int first,
                                             int last) {
    DiffusedRow<true>(src, dst, row, first, last);
}

// Fills as many entries as the palette really has, which can be fewer than were wanted: 252 for
// 256. Entries beyond that are left untouched.
int CDitherQuantizer::GetPalette(RGBQUAD* table) const {
    for (int i = 0; i < m_actualColors; ++i)
        table[i] = RGBQUAD{m_colorMap[0][i], m_colorMap[1][i], m_colorMap[2][i], 0};
    return m_actualColors;
}
