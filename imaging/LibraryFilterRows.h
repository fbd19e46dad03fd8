// The row kernels of the channel mixer, the saturation, HSL, RGB gain and split-tone filters,
// posterize's table and the median. Each but the table has one
// loop, compiled as it stands (the plain form) and inside an AVX2 function chosen at run time
// (the vector form); the file is built without contraction, so both give the same bytes.
#pragma once

#include "imaging/ColorSpace.h"
#include "platform/win/WinTypes.h"

namespace rflibrows {

// True when the vector forms run: AVX2 is there and no test switched them off.
bool VectorRowsActive();
// -1 lets the processor decide, 0 keeps the plain forms (for tests).
void SetVectorRowsForTesting(int mode);

// The channel mix gray = offset + trunc(wr R + wb B + wg G + 0.5), held to [0, maximum], into
// the three colour samples of each of width pixels, step samples apart (3 or 4; a fourth sample
// is copied). bgr: samples B, G, R (8-bit pixels), else R, G, B (16-bit pixels).
void MixRow(const BYTE* in, BYTE* out, int width, int step, int offset, double wr, double wb,
            double wg);
void MixRow(const WORD* in, WORD* out, int width, int offset, double wr, double wb, double wg);

// The saturation x' = trunc(x f + k), k = (wR R + wG G + wB B) >> 8, held to the sample range;
// 8-bit pixels are B, G, R (3 bytes), 16-bit ones R, G, B, A (the fourth sample not written).
void SaturateRow(const BYTE* in, BYTE* out, int width, double f, const int (&weight)[3]);
void SaturateRow(const WORD* in, WORD* out, int width, double f, const int (&weight)[3]);

// The HSL filter's pixels from their HSL triples: the hue turned by d (greys, hue -1, keep
// theirs; once wrapped into [0, 1]), the saturation and the lightness moved by e and f and held
// to [0, 1], then made as HSLToRGB8 makes them into B, G, R bytes, or as HSLToRGB16 into
// R, G, B, A samples with the alpha of in.
void HslRow(const HSLTriple* hsl, int width, float d, float e, float f, BYTE* out);
void HslRow(const HSLTriple* hsl, int width, float d, float e, float f, const WORD* in, WORD* out);

// The RGB gains x' = trunc(min(max(x g, 0), maximum) + 0.5) with the gains g of R, G and B;
// 8-bit pixels are B, G, R (3 bytes), 16-bit ones R, G, B, A (the alpha copied).
void GainRow(const BYTE* in, BYTE* out, int width, const float (&g)[3]);
void GainRow(const WORD* in, WORD* out, int width, const float (&g)[3]);

// The split tone's tables for n + 1 lightness levels: the shadow tint's weight and the R, G, B
// of both tints, and the tints' strengths.
struct SplitToneRowTables {
    int n = 255;
    const double* weight = nullptr;
    const WORD* shadow = nullptr;
    const WORD* highlight = nullptr;
    float ks = 0.f, kh = 0.f;
};
// Each colour sample x toward both tints at the pixel's HSL lightness level p:
// nearbyint(u (1 - w) + t w) with t = S ks + x (1 - ks), u = H kh + x (1 - kh); 8-bit pixels
// are B, G, R (3 bytes), 16-bit ones R, G, B, A (the alpha copied).
void SplitToneRow(const BYTE* in, BYTE* out, int width, const SplitToneRowTables& t);
void SplitToneRow(const WORD* in, WORD* out, int width, const SplitToneRowTables& t);

// Each of count bytes through a 256-entry table (posterize's levels); the vector form looks up
// 32 bytes at once in the table's sixteen rows of sixteen.
void LookupRow(const BYTE* in, BYTE* out, int count, const BYTE (&table)[256]);

// The median of the shape (0 the 3 x 3 square, 1 the plus, 2 the diagonal cross) for the
// samples [begin, end) of a row, every neighbour inside: above, row and below are the rows
// around it, step the samples between horizontal neighbours (the samples of one pixel).
void MedianInteriorRow(const BYTE* above, const BYTE* row, const BYTE* below, BYTE* out, int begin,
                       int end, int step, int shape);
void MedianInteriorRow(const WORD* above, const WORD* row, const WORD* below, WORD* out, int begin,
                       int end, int step, int shape);

} // namespace rflibrows
