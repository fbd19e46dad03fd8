// Fused row loops over 8-bit premultiplied BGRA storage for the drawing paths every frame takes.
// Each computes, value for value, what the general float path computes (load, operate, store), so
// that taking a fast path never changes a pixel. The vector bodies need AVX2, chosen at run time;
// without it (or switched off) each function runs the general path over the whole row.
#pragma once

#include "platform/d2d/D2DTypes.h"
#include "platform/d2d/Raster.h"

#include <vector>

namespace rfd2d {

// Whether the vector bodies run (AVX2 present and the fast paths not switched off).
bool FastRowsActive();
// Whether drawings may take the fused 8-bit paths at all.
bool FastPathsEnabled();
void SetFastPathsEnabled(bool enabled);

// The 8-bit pixel StoreRow writes for one premultiplied float pixel, as little-endian BGRA.
UINT32 PackBgra8(const float* rgba);
void FillBgra8(BYTE* row, LONG count, UINT32 pixel);
// Whether every pixel of the 8-bit BGRA row has alpha 255.
bool OpaqueBgra8(const BYTE* row, LONG count);

// Clamps each value to [0, 1], as shader outputs land in unsigned normalised buffers; NaN
// lands as 0.
void ClampToUnit(float* values, std::size_t count);

// dst := src (float RGBA) over dst, stored back in 8 bits.
void OverStoreBgra8(const float* src, BYTE* dst, LONG count);
// dst := (src * opacity) over dst, both 8-bit rows; an opaque source reads its alpha as 1.
// dstTransparent: dst reads as all 0 and is not read (it may hold anything, such as the zeros a
// transparent clear has not written yet).
void OverBgra8(const BYTE* src, bool opaqueSource, float opacity, BYTE* dst, LONG count,
               bool dstTransparent = false);

// The pixel-wise combinations of two images that have a fused row: the composite effect's
// source-over and the blend effect's modes without division.
enum class Combine8 { SourceOver, Screen, Multiply, Darken, Lighten, Exclusion };
// out := combination of above onto below (out may alias either input). aboveNext: bytes from
// above to the same pixels of the row combined next, fetched into cache meanwhile (0: none).
void CombineBgra8(Combine8 op, const BYTE* below, const BYTE* above, BYTE* out, LONG count,
                  std::ptrdiff_t aboveNext = 0);
// out := combination of (src * opacity over transparent black) onto below: the bytes of
// OverBgra8 into a transparent row and then CombineBgra8, the scaled row not stored between
// them (out may alias below). nextRow: bytes from src to the same pixels of the source row
// combined next, fetched into cache meanwhile (0: none).
void OverCombineBgra8(Combine8 op, const BYTE* src, bool opaqueSource, float opacity,
                      const BYTE* below, BYTE* out, LONG count, std::ptrdiff_t nextRow = 0);
// The same with the upper pixels as premultiplied float RGBA, rounded once as the general path
// rounds them.
void CombineOverFloats(Combine8 op, const BYTE* below, const float* above, BYTE* out, LONG count);

// to := from, stored past the caches where the machine allows it: for the rows of a frame
// written whole and not read soon, which then are not first read in. StreamFence() before
// another thread reads them.
void StreamBytes(BYTE* to, const BYTE* from, std::size_t bytes);
void StreamFence();

// Bilinear sampling of an 8-bit bitmap through an affine map from device to source pixels,
// drawn into an 8-bit row with source-over or source-copy.
struct AffineSample8 {
    const BYTE* base = nullptr; // row 0 of the source
    std::size_t pitch = 0;
    bool opaque = false;   // the source's alpha is ignored
    RectL reach;           // taps are clamped into this rectangle
    D2D1_RECT_F srcRect{}; // positions outside sample as transparent
    double t[3][3] = {};   // device -> source, row-vector form, affine
    float opacity = 1.f;
    bool over = true;         // source-over; false: source-copy
    bool overNothing = false; // the target is known to be all 0 and is not read
};
// Position of the centre of device pixel (x, y) in source space; both paths use it.
inline void AffinePosition(const double (&t)[3][3], LONG x, LONG y, float* sx, float* sy) {
    const double rowU = (y + 0.5) * t[1][0] + t[2][0];
    const double rowV = (y + 0.5) * t[1][1] + t[2][1];
    const double rowW = (y + 0.5) * t[1][2] + t[2][2];
    const double iw = 1.0 / rowW;
    *sx = float(((x + 0.5) * t[0][0] + rowU) * iw);
    *sy = float(((x + 0.5) * t[0][1] + rowV) * iw);
}
// The sample the general path takes at device pixel (x, y), opacity applied.
void AffineSamplePixel(const AffineSample8& s, LONG x, LONG y, float* out);
// Pixels [x0, x1) of device row y; dst points at pixel x0.
void SampleAffineBgra8(const AffineSample8& s, LONG y, LONG x0, LONG x1, BYTE* dst);
// The same pixels sampled over nothing and then put source-over the row at below (pixel x0
// first), into dst: the bytes CombineBgra8 gives for the two, without the samples stored between.
void SampleAffineOverBgra8(const AffineSample8& s, LONG y, LONG x0, LONG x1, const BYTE* below,
                           BYTE* dst);

// o[q] = sum over k of w[k] * first[q + k * tapStride] for q < m, summed in order of k: one pass
// of a separable convolution.
void WeightedTaps(const float* first, std::ptrdiff_t tapStride, const float* w, std::size_t taps,
                  float* o, std::size_t m);

// o[q] = sum over k of w[k] * rows[k][q] for q < m, summed in order of k: WeightedTaps over rows
// that need not be evenly spaced.
void WeightedRows(const float* const* rows, const float* w, std::size_t taps, float* o,
                  std::size_t m);

// WeightedRows for four outputs at once: o[j] from rows j to j + taps - 1.
void WeightedRows4(const float* const* rows, const float* w, std::size_t taps, float* const* o,
                   std::size_t m);

// The Gaussian blur of 8-bit rows in 16-bit fixed point, where the vector bodies run. Bytes widen
// to 8.7 fixed point, so that two add inside 16 bits; the kernel being symmetric (an odd number of
// taps, w[r - k] == w[r + k], the centre r the largest), each pair of mirrored taps is added first
// and multiplied once, by twice its weight, keeping the high half of the product: the horizontal
// pass gives 8.8 values. The vertical pass halves each pair of its 8.8 values with rounding
// before the product instead. Each pass truncates r + 1 products and adds half that many steps
// back, so the results stay within a fifth of an 8-bit step of the float sums. The AVX2, AVX-512
// and scalar loops give the same values, so every machine blurs alike.
bool FixedBlurActive();
// The taps as 16-bit fractions of 65536, their sum at most 65536.
std::vector<UINT16> FixedWeights(const std::vector<float>& w);
// count 8-bit premultiplied BGRA pixels widened to 8.7 fixed point (still BGRA).
void WidenBgra8(const BYTE* src, LONG count, UINT16* out);
// o[q] = sum over k of w[k] * first[q + 4k] (one row along x, widened values in, 8.8 out), m
// values; reads first[0] to first[m + 4 * (taps - 1) - 1]. Meanwhile the fetchBytes bytes from
// fetch (the source of a row to come) are fetched into the cache, spread over the pass.
void FixedTaps(const UINT16* first, const UINT16* w, std::size_t taps, UINT16* o, std::size_t m,
               const BYTE* fetch = nullptr, std::size_t fetchBytes = 0);
// count (1 to 8) output rows: o[j][q] = sum over k of w[k] * rows[j + k][q], as float RGBA
// pixels in [0, 1], or as 8-bit BGRA bytes (rounded to the nearest).
void FixedRowsToFloat(const UINT16* const* rows, const UINT16* w, std::size_t taps, float* const* o,
                      std::size_t m, int count);
void FixedRowsToBgra8(const UINT16* const* rows, const UINT16* w, std::size_t taps, BYTE* const* o,
                      std::size_t m, int count);

} // namespace rfd2d
