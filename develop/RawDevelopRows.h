// Vector rows of the RAW develop, eight pixels at a time on processors with AVX2 and FMA: the
// camera half and the output half of the colour stage where only their table and matrix steps
// are on, and the demosaic stages that move the most data. Each does the general rows' steps in
// the same order and precision (no fused products, the same roundings), so the results equal
// the general rows' bit for bit. Any thread.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>

// True when the processor has the rows and the adjustment rows in use are vector ones.
bool RawDevelopVectorRows();
// "AVX2+FMA" or "general": the rows RawDevelopVectorRows chooses now.
const char* RawDevelopRowsName();

namespace rawrows {

// The camera matrix's rows of one pixel, its R, G, B clamped to 0 .. 65535: the plain product
// when nothing is above the white clip and no highlight is recovered, else the colour rebuilt
// from the clipped exposure values u, keeping the sum of the unclipped rows.
inline void CameraPixel(const double (&k)[3][4], const double (&v)[4], const double (&u)[4],
                        double clip, bool recover, double highlightNorm, int (&out)[3]);

// The camera half with plain exposure tables, no highlight recovery, fill light or lighting
// gain: the four exposure tables, the camera matrix, then the working encode table and the
// camera curve where given, composed into one table per channel (ComposeCameraTail). Source
// R, G, B, A in, R, G, B, 0 out.
struct CameraRow {
    const std::uint16_t* exposure[4] = {};
    double k[3][4] = {};
    double clip = 65535;
    const std::uint16_t* tail = nullptr; // 3 x 65536; null: the matrix's values as they are
};
void CameraRowAvx2(const CameraRow& t, const WORD* source, int count, WORD* destination);
// tail[r * 65536 + x]: x through the working encode table where given, then through channel r's
// camera curve (3 x 65536) where given, held to 0 .. 65535 as the general rows hold it.
void ComposeCameraTail(const std::int32_t* workingEncode, const std::uint16_t* cameraCurve,
                       std::uint16_t* tail);

// The output half over the source's R, G, B as they are: the tone curves and the global
// contrast where given and the working decode table, composed into one table of floats per
// channel (ComposeOutputHead), the single-precision working-to-output matrix, and the output
// encode table where given (ComposeOutputTail).
struct OutputRow {
    const float* head = nullptr; // 3 x 65536
    float o[3][3] = {};
    const std::uint16_t* tail = nullptr; // 65536; null: no output encode
};
void OutputRowAvx2(const OutputRow& t, const WORD* source, int count, WORD* destination);
// head[c * 65536 + x]: x through channel c's tone curve (3 x 65536) and the contrast table where
// given, then the working decode table, as a float.
void ComposeOutputHead(const std::uint16_t* toneCurves, const std::int32_t* contrast,
                       const std::int32_t* workingDecode, float* head);
// tail[x]: the output encode table's value at x held to 0 .. 65535.
void ComposeOutputTail(const std::int32_t* outputEncode, std::uint16_t* tail);

// The colour balance over a row of `count` pixels: channels 0..2 times their factor (single
// precision, rounded to nearest even, held to 0 .. 65535), channel 3 cleared.
void ColorBalanceAvx2(WORD* pixels, int count, const float (&factor)[3]);
// Its undo: channels 0..2 times their reciprocal, rounded and held; channel 3 the balanced green.
void UndoColorBalanceAvx2(WORD* pixels, int count, const float (&reciprocal)[3]);
// The 3 x 3 median of both difference planes over the whole groups of eight of columns
// [first, end) of a row, the colours rebuilt from it: planes a and b as three row pointers each
// (above, this, below). Returns the first column it left to the general rows.
int Median3x3Avx2(const int* const (&a)[3], const int* const (&b)[3], int first, int end,
                  WORD* row);

// The diagonal stage at the sites of one colour of a row, from `first` (a site) on, in whole
// groups of eight columns inside [first, end): the estimate from the plane's rows above and
// below is stored in `here` and the pixel's `channel` becomes green minus it. Returns the first
// site it left to the general rows.
int DiagonalRowAvx2(const int* up, int* here, const int* down, int channel, int first, int end,
                    WORD* row);
// The stage of red and blue at the green sites of a row, as DiagonalRowAvx2 from the four direct
// neighbours of both planes (rows above, this, below), writing both planes and channels 2 and 0.
int CrossRowAvx2(const int* const (&a)[3], const int* const (&b)[3], int* hereA, int* hereB,
                 int first, int end, WORD* row);

// The green enhancement at the colour-f sites of the middle of five rows (two above, two below),
// as DiagonalRowAvx2: cn, cs and cw are the colours of the sites' north, south and west
// neighbours; writes channel 1 and the plane row `here`.
int EnhanceRowAvx2(const WORD* const (&rows)[5], int* here, int f, int cn, int cs, int cw,
                   int first, int end);
// The directional green at the colour-f sites, as EnhanceRowAvx2.
int GreenRowAvx2(const WORD* const (&rows)[5], int* here, int f, int cn, int cs, int cw, int first,
                 int end);

} // namespace rawrows

// --- inline ---

inline void rawrows::CameraPixel(const double (&k)[3][4], const double (&v)[4],
                                 const double (&u)[4], double clip, bool recover,
                                 double highlightNorm, int (&out)[3]) {
    const auto clamp16 = [](double x) { return int(x < 0.0 ? 0.0 : x > 65535.0 ? 65535.0 : x); };
    double rows[3];
    for (int r = 0; r < 3; ++r)
        rows[r] = k[r][0] * v[0] + k[r][1] * v[1] + k[r][2] * v[2] + k[r][3] * v[3];
    if (!recover && v[0] <= clip && v[1] <= clip && v[2] <= clip && v[3] <= clip) {
        for (int r = 0; r < 3; ++r) {
            const long rounded = __builtin_lround(rows[r]);
            out[r] = clamp16(double(rounded));
        }
        return;
    }
    const auto positive = [](double x) { return x > 0.0 ? x : 0.0; };
    const double s = positive(rows[0]) + positive(rows[1]) + positive(rows[2]);
    double e[4];
    for (int c = 0; c < 4; ++c) {
        e[c] = u[c];
        if (recover)
            e[c] = __builtin_floor(e[c] * highlightNorm + 0.5);
        e[c] = e[c] < clip ? e[c] : clip;
    }
    double rebuilt[3], total = 0;
    for (int r = 0; r < 3; ++r) {
        rebuilt[r] = positive(k[r][0] * e[0] + k[r][1] * e[1] + k[r][2] * e[2] + k[r][3] * e[3]);
        total += rebuilt[r];
    }
    const double q = total != 0 ? s / total : 0.0;
    for (int r = 0; r < 3; ++r)
        out[r] = total != 0 ? clamp16(__builtin_floor(q * rebuilt[r] + 0.5)) : 0;
}
