// The row core the geometric warps share (free-angle rotation, perspective): a table of the
// source's rows, the background pixel of each format, the samplers chosen by interpolation
// (0 nearest, 1 bilinear, any other value bicubic) with the fall-back to the nearest pixel when
// a bicubic window holds a fully transparent tap, and the output rows run on the pool with
// progress from the calling thread. Sources are 8-bit grey, 24-bit B,G,R, 32-bit B,G,R,A or
// 64-bit R,G,B,A; positions are in source pixels, y across the stored rows.
#pragma once

#include "imaging/DIB.h"
#include "imaging/ImageProgress.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// One tile of an output row as a warp decides it: pixel k is a sample at (x[k], y[k]) with
// (nearestX[k], nearestY[k]) for the fall-backs, or the background.
struct WarpTile {
    static constexpr int kColumns = 128;
    double x[kColumns];
    double y[kColumns];
    int nearestX[kColumns];
    int nearestY[kColumns];
    bool sample[kColumns];

    void Sample(int k, double sx, double sy, int nx, int ny) {
        x[k] = sx, y[k] = sy, nearestX[k] = nx, nearestY[k] = ny, sample[k] = true;
    }
    void Background(int k) { sample[k] = false; }
};

class CWarpRows {
public:
    // edgeMode: bicubic taps outside the source take the background instead of the nearest
    // edge pixel. nearestOnTransparent: the 32- and 64-bit bicubic fall-back.
    CWarpRows(const CDIB& source, COLORREF background, int transparentBackground, int interpolation,
              bool edgeMode, bool nearestOnTransparent);

    // False for a source that is not 8, 24, 32 or 64 bits (or has no rows).
    bool Ready() const { return m_ready; }
    int PixelBytes() const { return m_pixelBytes; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void WriteBackground(BYTE* out) const { CopyPixel(m_background, out); }
    // The source pixel (x, y), both inside.
    void WriteNearest(int x, int y, BYTE* out) const {
        CopyPixel(m_rows[std::size_t(y)] + std::ptrdiff_t(m_pixelBytes) * x, out);
    }
    // A sample by the interpolation at (x, y); (nearestX, nearestY) is the inside pixel the
    // bicubic fall-back takes. Bilinear positions must lie inside; bicubic ones may lie
    // anywhere when the edge mode is on.
    void WriteSample(double x, double y, int nearestX, int nearestY, BYTE* out) const;

    // Writes pixels [0, count) of the tile (count <= WarpTile::kColumns) as WriteSample and
    // WriteBackground would. Eight bicubic samples in a row whose taps lie inside the source
    // go through the AVX2 form when it runs: the same float operations in the same order.
    void WriteTile(const WarpTile& tile, int count, BYTE* out) const;

    // Runs span(i, first, last) over output columns [first, last) of every output row i of a
    // rows x columns output, on the pool: in bands of rows and, inside a band, in tiles of
    // WarpTile::kColumns columns, so that the source pixels a tile maps to stay in cache for its
    // next row. After each band the calling thread calls report(rows finished so far), whose false
    // stops the bands not yet started. False when stopped.
    bool RunRows(int rows, int columns, const std::function<void(int, int, int)>& span,
                 const std::function<bool(int)>& report) const;

private:
    void WriteScalar(const WarpTile& tile, int first, int last, BYTE* out) const;
    // Eight bicubic samples from tile index k on; false without writing when a tap lies
    // outside the source or (with the fall-back to the nearest pixel) is fully transparent.
    bool WriteBicubicEight(const WarpTile& tile, int k, BYTE* out) const;

    // A copy of one pixel whose size the compiler knows at each branch.
    void CopyPixel(const BYTE* from, BYTE* to) const {
        switch (m_pixelBytes) {
        case 1:
            *to = *from;
            return;
        case 3:
            std::memcpy(to, from, 3);
            return;
        case 4:
            std::memcpy(to, from, 4);
            return;
        default:
            std::memcpy(to, from, 8);
        }
    }

    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;
    int m_stride = 0;
    int m_pixelBytes = 0;
    int m_interpolation = 2;
    int m_edgeMode = 0;
    int m_nearestOnTransparent = 0;
    bool m_ready = false;
    bool m_vectorBicubic = false;
    std::vector<const BYTE*> m_rows;
    BYTE m_background[8] = {};
    COLORREF m_backgroundColor = 0; // the 24-bit bicubic sampler's fill
    DWORD m_fill32 = 0;             // pixel memory order
    UINT64 m_fill64 = 0;
};

// True when the warps' AVX2 bicubic rows run (the processor has AVX2 and no test holds them).
bool WarpVectorFormsActive();
// For tests: 0 runs the general rows only, 1 the AVX2 ones where the processor has them, -1
// chooses by the processor again.
void SetWarpVectorFormsForTesting(int mode);

// Rounds in the current rounding mode (ties to even by default), as the warps' nearest
// positions do; positions beyond 2^30 pixels (far outside any picture) are held there, and a
// position that is not a number goes to the far left.
inline int RoundCurrentMode(float v) {
    constexpr float kFar = 1073741824.0f;
    const float held = v >= -kFar ? (v <= kFar ? v : kFar) : -kFar;
#if defined(__SSE__)
    return _mm_cvtss_si32(_mm_set_ss(held)); // the rounding mode of the MXCSR
#else
    return static_cast<int>(__builtin_nearbyintf(held));
#endif
}
