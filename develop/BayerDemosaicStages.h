// The arithmetic of the two-by-two demosaic stages, one row at a time, on a 64-bit RGBA mosaic
// (four 16-bit channels, R G B A, rows contiguous, stored bottom-up): colour balance and its
// undo, directional green, red and blue from colour differences, the weighted green
// enhancement, the medians on the differences, the border fill. The drivers (CDemosaik and
// CDemosaikDuplicateRows) own the row loops, their order, progress and cancel; each stage
// writes only the row it is given and reads what the stage itself never writes, so the rows
// of one stage may run at the same time. Any thread.
#pragma once

#include "platform/win/WinTypes.h"

#include <array>
#include <cstddef>

namespace bayer {

// The mosaic: each pixel's own sample sits in the channel of its colour.
struct Mosaic {
    WORD* bits = nullptr;
    int width = 0;
    int height = 0;
    DWORD pattern = 0; // two bits a cell of an 8 x 2 block, rows in storage order

    // 0 red, 1 green, 2 blue, 3 a second green.
    int Colour(int row, int column) const {
        return int(pattern >> (2 * (2 * (row & 7) + (column & 1)))) & 3;
    }
    WORD* Pixel(int row, int column) const {
        return bits + (std::size_t(row) * std::size_t(width) + std::size_t(column)) * 4;
    }
    // The pixel's value in the channel of its own colour.
    int Own(int row, int column) const { return Pixel(row, column)[Colour(row, column)]; }
};

// The two difference planes, green minus colour 0 (A) and green minus colour 2 (B): two
// arrays (step 1) or the halves of one array of pairs (step 2).
struct Differences {
    int* a = nullptr;
    int* b = nullptr;
    int step = 1;
    int width = 0;

    int& A(int row, int column) const { return a[Index(row, column)]; }
    int& B(int row, int column) const { return b[Index(row, column)]; }
    // Plane A for colour 0, plane B for colour 2.
    int& Of(int colour, int row, int column) const {
        return colour == 0 ? A(row, column) : B(row, column);
    }
    std::size_t Index(int row, int column) const {
        return (std::size_t(row) * std::size_t(width) + std::size_t(column)) * std::size_t(step);
    }
};

// The white-balance multipliers in single precision, normalised by the largest of the first
// three: factor[k] = m[k] / max, reciprocal[k] = 1 / factor[k].
struct BalanceFactors {
    std::array<float, 4> factor{};
    std::array<float, 4> reciprocal{};
    static BalanceFactors From(const std::array<double, 4>& multipliers);
};

// How the duplicated-row driver differs: colour 3 counts as green, and the colour balance
// scales channel 3 instead of clearing it.
struct Rules {
    bool colour3AsGreen = false;
};
inline constexpr Rules kPipelineRules{false};
inline constexpr Rules kDuplicateRowRules{true};

// The estimate from two opposite pairs: the closer pair's mean when the pairs lie on either
// side of the four values' mean, else the mean of the two middle values.
int FindMedian(int p1, int p2, int q1, int q2);

// Channels 0..2 times their factor, rounded to nearest even; channel 3 cleared, or with the
// driver's rules scaled by factor 3 too.
void ColorBalance(const Mosaic& m, int row, const BalanceFactors& f, Rules rules);
// Channels 0..2 times their reciprocal, rounded and clamped; channel 3 takes the balanced green.
void UndoColorBalance(const Mosaic& m, int row, const BalanceFactors& f);
// Green at colour-0 and colour-2 sites of columns 2 .. W - 3 along the smoother direction.
void InterpolateGreen(const Mosaic& m, const Differences& d, int row, Rules rules);
// Colour 0 at colour-2 sites and colour 2 at colour-0 sites, from the diagonal differences.
void InterpolateInterpolateRedAtBlueBlueAtRed(const Mosaic& m, const Differences& d, int row);
// Colours 2 and 0 at green sites, from the four direct neighbours' differences.
void InterpolateRedAndBlueAtGreen(const Mosaic& m, const Differences& d, int row, Rules rules);
// Green again at colour-0 and colour-2 sites, weighted by the four directions' smoothness.
void EnhanceGreen(const Mosaic& m, const Differences& d, int row);
// 3 x 3 median of both planes over columns 5 .. W - 6, then the colours rebuilt from it.
void Median3x3(const Mosaic& m, const Differences& d, int row);
// The 5 x 5 median over columns 3 .. W - 8 with two running histograms of kHistogramInts ints
// each (kHistogramBins bins, then a count per block of kHistogramBlock bins), which the caller
// owns and hands in zeroed; they are zeroed again on return.
inline constexpr int kHistogramBins = 131072;
inline constexpr int kHistogramBlock = 16;
inline constexpr int kHistogramInts = kHistogramBins + kHistogramBins / kHistogramBlock;
void Median5x5(const Mosaic& m, const Differences& d, int row, int* histogramA, int* histogramB);
// Colours 0 and 2 from the pixel's green G and the two differences, green from the mean.
void Recombine(WORD* pixel, int differenceA, int differenceB);
// The pixels of the row within `border` of the image's sides or of the band's end take the
// mean of their 3 x 3 neighbours' own samples, colour by colour.
void InterpolateBorder(const Mosaic& m, int row, int bandEnd, int border, Rules rules);

} // namespace bayer
