// The per-value tables of the tone and colour stage for pictures that are already rendered:
// exposure with highlight compression, levels with contrast and fill light, the white-balance
// protection and the split-tone colours and weights. Every table covers the sample values
// 0 .. M (255 or 65535).
#pragma once

#include <cstdint>
#include <vector>

class CDevelopParams;

// One exposure table entry: the value i / M (for 8-bit pictures the colour table's green byte
// stands for i) compressed towards the highlights by highlight, then through the log curve of
// the exposure factor; truncate(v M + 0.5). Not clamped: strong exposure passes M.
int ExposureTableValue(int i, bool is8Bit, int colourTableGreen, int M, double highlight,
                       double exposure);

// One tone value: levels (black, white as fractions), the contrast S-curve on the raw sample,
// then fill light with G = 20 fill + 1 (1 and no fill for fill 0); invLnG = 1 / ln G.
int ToneTableValue(int i, int M, double centre, double white, double black, double contrast,
                   double fill, double G, double invLnG);

// The fill light's G and 1 / ln G for a fill amount.
struct FillCurve {
    double G = 1;
    double invLnG = 0;
};
FillCurve MakeFillCurve(double fill);

// P[i] = round((1 - (i / M)^8) x 16384): whites get no white-balance shift.
std::vector<std::int32_t> BuildProtectionTable(int M);

// Split toning: the shadow and highlight colours at every lightness, their mixes and the
// weights of the shadow colour.
struct SplitToneTables {
    // R, G, B per lightness 0 .. M, three values an entry.
    std::vector<std::uint16_t> shadows, highlights;
    std::vector<double> weights;
    float shadowMix = 0, highlightMix = 0;
};
SplitToneTables BuildSplitToneTables(const CDevelopParams& params, int M);
