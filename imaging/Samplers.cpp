/*
 * Computes one output pixel from a fractional source position by quarter-pixel, bilinear or
 * bicubic weighting, with one position for the whole pixel or one for each colour channel. The
 * exported functions fix the sample type, channel count and channel order and leave the arithmetic
 * to shared templates. Rows come in as a plane with a stride, as a few rows picked by the caller,
 * or as a table indexed by image row; the bicubic wrappers hide the difference behind a row
 * lookup. No state is kept between calls.
 */
#include "imaging/Samplers.h"

#include <algorithm>
#include <cmath>

namespace {

// The kernel, inlined into the samplers' tap loops.
inline float Cubic(float t) {
    // The four weights of a position sum to 1: at a fraction of 0.5 the distances 1.5, 0.5, 0.5
    // and 1.5 give -0.125 + 0.625 + 0.625 - 0.125. The negative outer weights can push a result
    // below 0 or above the largest sample.
    const float a = std::fabs(t);
    if (a < 1.0f)
        return 1.0f - 2.0f * a * a + a * a * a;
    if (a < 2.0f)
        return 4.0f - 8.0f * a + 5.0f * a * a - a * a * a;
    return 0.0f;
}

template <typename T, int Max>
T RoundClamp(float v) {
    // The clamp has to come before the narrowing cast: with Max 255, a sum of 258.7 becomes 255
    // and does not wrap.
    return static_cast<T>(std::clamp<long>(std::lrint(v), 0, Max));
}

// hi is a count, not the last index, and must be at least 1, or the bounds given to std::clamp are
// out of order.
int Clamp(int v, int hi) {
    return std::clamp(v, 0, hi - 1);
}

// Pixels of N samples; alpha is the index of the alpha sample or -1.
template <typename T, int N, int Max, typename RowAt>
bool CubicSample(RowAt rowAt, T* out, int width, int height, double x, double y, int iy,
                 bool extend, const float (&fill)[N], int alpha, bool requireOpaque) {
    // The window spans columns ix - 1 to ix + 2 and rows iy - 1 to iy + 2.
    const int ix = static_cast<int>(x);
    float wx[4];
    int cols[4];
    bool colOutside[4];
    for (int j = 0; j < 4; ++j) {
        int col = ix - 1 + j;
        colOutside[j] = col < 0 || col >= width;
        // The outside column also takes over the weight of the centre. At x = 0.5 the weights
        // become 0.625, 0.625, 0.625 and -0.125, which sum to 1.75; the division by weightSum at
        // the end makes up for this.
        if (colOutside[j] && !extend)
            col = ix;
        wx[j] = Cubic(static_cast<float>(x - col));
        cols[j] = col;
    }
    float acc[N] = {};
    // All 16 taps lie inside here, so no bounds test and no division are needed. The upper limit
    // is tighter than the window demands: with a width of 10 this path ends at ix = 5, whose last
    // tap is column 7.
    if (iy > 0 && ix > 0 && iy < height - 4 && ix < width - 4) {
        // Unrolled, so that the sums stay in registers; the order of the additions is kept.
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            const T* row = rowAt(i, iy - 1 + i) + N * (ix - 1);
            const float wy = Cubic(static_cast<float>(y - (iy - 1 + i)));
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
                const T* p = row + N * j;
                // A fully transparent tap ends the call before anything is written, so out keeps
                // what it held.
                if (requireOpaque && alpha >= 0 && p[alpha] == 0)
                    return false;
                const float w = wy * wx[j];
#pragma GCC unroll 4
                for (int c = 0; c < N; ++c)
                    acc[c] += w * p[c];
            }
        }
        for (int c = 0; c < N; ++c)
            out[c] = RoundClamp<T, Max>(acc[c]);
        return true;
    }
    float weightSum = 0.0f;
    for (int i = 0; i < 4; ++i) {
        int r = iy - 1 + i;
        const bool rowOutside = r < 0 || r >= height;
        // Unlike a column, an outside row moves to the nearest edge row and is weighted by the
        // distance to it. With height 10 and y = 8.5, row 10 becomes row 9 and weighs 0.625
        // instead of -0.125.
        if (rowOutside && !extend)
            r = Clamp(r, height);
        const float wy = Cubic(static_cast<float>(y - r));
        // With extend an outside row is not looked up at all, so no address outside the plane is
        // formed and the caller's entry for that row stays unread.
        const T* row = rowOutside && extend ? nullptr : rowAt(i, r);
        for (int j = 0; j < 4; ++j) {
            // A clamped outside column reads the centre column, not the nearest edge.
            const int col = colOutside[j] && !extend ? Clamp(ix, width) : cols[j];
            const float w = wy * wx[j];
            // Taps that take the fill colour count here too, so the result blends toward the fill
            // across the border.
            weightSum += w;
            if ((rowOutside || colOutside[j]) && extend) {
                for (int c = 0; c < N; ++c)
                    acc[c] += w * fill[c];
            } else {
                const T* p = row + N * col;
                for (int c = 0; c < N; ++c)
                    acc[c] += w * p[c];
            }
        }
    }
    for (int c = 0; c < N; ++c)
        out[c] = RoundClamp<T, Max>(acc[c] / weightSum);
    return true;
}

template <int N>
void QuarterPixel(const BYTE* plane, int stride, BYTE* out, int width, int height, double x,
                  double y) {
    const int ix = Clamp(static_cast<int>(x), width);
    const int iy = Clamp(static_cast<int>(y), height);
    // The fraction is cut down to quarters: x = 5.8 gives ix = 5 and qx = 3, the same as 5.75.
    // Only a position inside the image keeps qx and qy within 0 to 3.
    const int qx = static_cast<int>((x - ix) * 4);
    const int qy = static_cast<int>((y - iy) * 4);
    const BYTE* p00 = plane + static_cast<std::ptrdiff_t>(iy) * stride + N * ix;
    if (qx == 0 && qy == 0) {
        std::copy(p00, p00 + N, out);
        return;
    }
    // On the last column or row the neighbour is the pixel itself, so nothing beyond the plane is
    // read.
    const int dx = ix >= width - 1 ? 0 : N;
    const std::ptrdiff_t dy = iy >= height - 1 ? 0 : stride;
    const BYTE* p01 = p00 + dy;
    // Weights in sixteenths: qx = 3 and qy = 1 give 3, 9, 1 and 3, which sum to 16. The shift by 4
    // divides that out and drops the remainder.
    const int w00 = (4 - qx) * (4 - qy), w10 = qx * (4 - qy), w01 = (4 - qx) * qy, w11 = qx * qy;
    for (int c = 0; c < N; ++c)
        out[c] = static_cast<BYTE>(
            (p00[c] * w00 + p00[dx + c] * w10 + p01[c] * w01 + p01[dx + c] * w11) >> 4);
}

template <typename T, int N>
void Bilinear(const T* row0, const T* row1, int width, T* out, double x, double fy) {
    const int ix = Clamp(static_cast<int>(x), width);
    const double fx = x - ix;
    const int right = ix + 1 < width ? ix + 1 : ix;
    const T* a = row0 + N * ix;
    const T* b = row0 + N * right;
    const T* c = row1 + N * ix;
    const T* d = row1 + N * right;
    // The cast drops the fraction: halfway between 10 and 13 the blend is 11.5 and 11 is stored,
    // whereas the per-channel version rounds.
    for (int k = 0; k < N; ++k)
        out[k] = static_cast<T>((a[k] * (1 - fx) + b[k] * fx) * (1 - fy) +
                                (c[k] * (1 - fx) + d[k] * fx) * fy);
}

int RoundBase(double v, int limit) {
    return Clamp(static_cast<int>(std::lround(static_cast<float>(v))), limit);
}

// Channel offsets in pixel order for red, green, blue; alpha (if any) follows green.
template <typename T, int N, int Max>
void BilinearPerChannel(const T* const* rows, T* out, int width, int height, const int (&offset)[3],
                        int alphaOffset, const double (&px)[3], const double (&py)[3]) {
    auto one = [&](double x, double y, int off) {
        // The base is the nearest pixel, so fractions can be negative: x = 2.7 gives base 3 and
        // fraction -0.3, and pixels 3 and 4 weigh 1.3 and -0.3. The sum can leave the sample
        // range, hence RoundClamp.
        const int bx = RoundBase(x, width), by = RoundBase(y, height);
        const int right = bx + 1 < width ? bx + 1 : bx;
        const int lower = by + 1 < height ? by + 1 : by;
        const double fx = x - bx, fy = y - by;
        const T* base = rows[by];
        const T* next = rows[lower];
        const double v = (next[N * right + off] * fx + next[N * bx + off] * (1 - fx)) * fy +
                         (base[N * bx + off] * (1 - fx) + base[N * right + off] * fx) * (1 - fy);
        out[off] = RoundClamp<T, Max>(static_cast<float>(v));
    };
    for (int c = 0; c < 3; ++c)
        one(px[c], py[c], offset[c]);
    if (alphaOffset >= 0)
        one(px[1], py[1], alphaOffset);
}

// Channels in the order green, red, blue; alpha (if any) uses the green taps. Outside taps
// count as opaque when extending, since the fill colour carries no alpha.
template <typename T, int N, int Max, typename RowAt>
void CubicPerChannel(RowAt rowAt, T* out, int width, int height, const double (&px)[3],
                     const double (&py)[3], const int (&offset)[3], int alphaOffset, bool extend,
                     const float (&fill)[3]) {
    int bx[3], by[3];
    float wx[3][4];
    bool interior = true;
    for (int c = 0; c < 3; ++c) {
        // The window starts below the position: from a rounded base a negative fraction
        // would lose the tap two columns to the left and the weights would not sum to 1.
        bx[c] = Clamp(static_cast<int>(std::floor(px[c])), width);
        by[c] = Clamp(static_cast<int>(std::floor(py[c])), height);
        for (int j = 0; j < 4; ++j) {
            int col = bx[c] - 1 + j;
            if ((col < 0 || col >= width) && !extend)
                col = bx[c];
            wx[c][j] = Cubic(static_cast<float>(px[c] - col));
        }
        // One flag serves all channels: a single one near an edge makes each of them divide by its
        // weight sum, which is about 1 for a channel well inside.
        interior = interior && by[c] > 0 && bx[c] > 0 && by[c] < height - 4 && bx[c] < width - 4;
    }
    float acc[3] = {}, accAlpha = 0.0f, weightSum[3] = {};
    for (int i = 0; i < 4; ++i) {
        int r[3];
        bool rowOutside = false;
        for (int c = 0; c < 3; ++c) {
            r[c] = by[c] - 1 + i;
            // The flag is shared, so one channel outside gives all three the fill colour at this
            // tap. Without extend the clamp below leaves rows that are already inside unchanged.
            rowOutside = rowOutside || r[c] < 0 || r[c] >= height;
        }
        if (rowOutside && !extend)
            for (int c = 0; c < 3; ++c)
                r[c] = Clamp(r[c], height);
        float wy[3];
        for (int c = 0; c < 3; ++c)
            wy[c] = Cubic(static_cast<float>(py[c] - r[c]));
        for (int j = 0; j < 4; ++j) {
            int col[3];
            bool colOutside = false;
            for (int c = 0; c < 3; ++c) {
                col[c] = bx[c] - 1 + j;
                colOutside = colOutside || col[c] < 0 || col[c] >= width;
            }
            // One outside channel sends all three to their own centre columns.
            if (colOutside && !extend)
                for (int c = 0; c < 3; ++c)
                    col[c] = Clamp(bx[c], width);
            const bool useFill = (rowOutside || colOutside) && extend;
            for (int c = 0; c < 3; ++c) {
                const float w = wy[c] * wx[c][j];
                weightSum[c] += w;
                // rowAt must not be called for an outside row, because the 32- and 64-bit wrappers
                // index a table with it.
                const T* p = useFill ? nullptr : rowAt(r[c]) + N * col[c];
                acc[c] += w * (useFill ? fill[c] : p[offset[c]]);
                // Channel 0 is green, which is why the alpha sum is divided by weightSum[0] below.
                if (c == 0 && alphaOffset >= 0)
                    accAlpha += w * (useFill ? static_cast<float>(Max) : p[alphaOffset]);
            }
        }
    }
    for (int c = 0; c < 3; ++c)
        out[offset[c]] = RoundClamp<T, Max>(interior ? acc[c] : acc[c] / weightSum[c]);
    if (alphaOffset >= 0)
        out[alphaOffset] = RoundClamp<T, Max>(interior ? accAlpha : accAlpha / weightSum[0]);
}

} // namespace

float CubicKernel(float t) {
    return Cubic(t);
}

void SampleQuarterPixel8(const BYTE* plane, int stride, BYTE* out, int width, int height, double x,
                         double y) {
    QuarterPixel<1>(plane, stride, out, width, height, x, y);
}

void SampleQuarterPixel24(const BYTE* plane, int stride, BYTE* out, int width, int height, double x,
                          double y) {
    QuarterPixel<3>(plane, stride, out, width, height, x, y);
}

void SampleBilinear24(const BYTE* plane, int stride, BYTE* out, int width, int height, double x,
                      double y) {
    const int iy = Clamp(static_cast<int>(y), height);
    // On the last row both pointers name the same row, so the vertical fraction has no effect.
    const int lower = iy + 1 < height ? iy + 1 : iy;
    Bilinear<BYTE, 3>(plane + static_cast<std::ptrdiff_t>(iy) * stride,
                      plane + static_cast<std::ptrdiff_t>(lower) * stride, width, out, x, y - iy);
}

void SampleBilinear32(const BYTE* row0, const BYTE* row1, int width, BYTE* out, double x, double y,
                      int r) {
    // r is the image row that row0 holds, which makes y - r the vertical fraction. row1 is read
    // even when that fraction is 0, so it must be valid at the bottom edge too.
    Bilinear<BYTE, 4>(row0, row1, width, out, x, y - r);
}

void SampleBilinear64(const WORD* row0, const WORD* row1, int width, WORD* out, double x, double y,
                      int r) {
    Bilinear<WORD, 4>(row0, row1, width, out, x, y - r);
}

void SampleBicubic8(const BYTE* plane, int stride, BYTE* out, int width, int height, double x,
                    double y, int extend, DWORD fill) {
    const float f[1] = {static_cast<float>(fill & 0xFF)};
    auto rowAt = [&](int, int r) { return plane + static_cast<std::ptrdiff_t>(r) * stride; };
    CubicSample<BYTE, 1, 255>(rowAt, out, width, height, x, y, static_cast<int>(y), extend != 0, f,
                              -1, false);
}

void SampleBicubic24(const BYTE* plane, int stride, BYTE* out, int width, int height, double x,
                     double y, int extend, DWORD fill) {
    // fill has red in its lowest byte while the pixel stores blue first, so the channels are
    // picked in reverse.
    const float f[3] = {static_cast<float>(GetBValue(fill)), static_cast<float>(GetGValue(fill)),
                        static_cast<float>(GetRValue(fill))};
    auto rowAt = [&](int, int r) { return plane + static_cast<std::ptrdiff_t>(r) * stride; };
    CubicSample<BYTE, 3, 255>(rowAt, out, width, height, x, y, static_cast<int>(y), extend != 0, f,
                              -1, false);
}

bool SampleBicubic32(const BYTE* const rows[4], BYTE* out, int width, int height, double x,
                     double y, int r, int extend, DWORD fill, int requireOpaque) {
    // Here fill is laid out like the pixel, with blue in the lowest byte, unlike the fill of the
    // 24-bit version.
    float f[4];
    for (int c = 0; c < 4; ++c)
        f[c] = static_cast<float>((fill >> (8 * c)) & 0xFF);
    // rows holds just the window, with rows[0] standing for image row r - 1, so the row number is
    // ignored. Without extend the caller must put the nearest edge row into entries that fall
    // outside, as the weights are computed for that row.
    auto rowAt = [&](int i, int) { return rows[i]; };
    return CubicSample<BYTE, 4, 255>(rowAt, out, width, height, x, y, r, extend != 0, f, 3,
                                     requireOpaque != 0);
}

bool SampleBicubic64(const WORD* const rows[4], WORD* out, int width, int height, double x,
                     double y, int r, int extend, UINT64 fill, int requireOpaque) {
    float f[4];
    for (int c = 0; c < 4; ++c)
        f[c] = static_cast<float>((fill >> (16 * c)) & 0xFFFF);
    auto rowAt = [&](int i, int) { return rows[i]; };
    return CubicSample<WORD, 4, 65535>(rowAt, out, width, height, x, y, r, extend != 0, f, 3,
                                       requireOpaque != 0);
}

void SampleBilinearPerChannel24(const BYTE* const* rows, BYTE* out, int width, int height,
                                double redX, double redY, double blueX, double blueY, double greenX,
                                double greenY) {
    // The parameters arrive as red, blue, green and are reordered to the template's red, green,
    // blue. rows is indexed by image row here, not by place in a window as in SampleBicubic32.
    BilinearPerChannel<BYTE, 3, 255>(rows, out, width, height, {2, 1, 0}, -1, {redX, greenX, blueX},
                                     {redY, greenY, blueY});
}

void SampleBilinearPerChannel32(const BYTE* const* rows, BYTE* out, int width, int height,
                                double redX, double redY, double blueX, double blueY, double greenX,
                                double greenY) {
    BilinearPerChannel<BYTE, 4, 255>(rows, out, width, height, {2, 1, 0}, 3, {redX, greenX, blueX},
                                     {redY, greenY, blueY});
}

void SampleBilinearPerChannel64(const WORD* const* rows, WORD* out, int width, int height,
                                double redX, double redY, double blueX, double blueY, double greenX,
                                double greenY) {
    // 64-bit pixels store red first, so the offsets run the other way from those of the 24- and
    // 32-bit versions.
    BilinearPerChannel<WORD, 4, 65535>(rows, out, width, height, {0, 1, 2}, 3,
                                       {redX, greenX, blueX}, {redY, greenY, blueY});
}

namespace {
void FillGreenRedBlue(DWORD fill, float scale, float (&out)[3]) {
    // The order is that of CubicPerChannel, not of the pixel. The 64-bit caller passes a scale of
    // 256, which turns 255 into 65280.
    out[0] = GetGValue(fill) * scale;
    out[1] = GetRValue(fill) * scale;
    out[2] = GetBValue(fill) * scale;
}
} // namespace

void SampleBicubicPerChannel24(const BYTE* plane, int stride, BYTE* out, int width, int height,
                               double greenX, double greenY, double redX, double redY, double blueX,
                               double blueY, int extend, DWORD fill) {
    float f[3];
    FillGreenRedBlue(fill, 1.0f, f);
    auto rowAt = [&](int r) { return plane + static_cast<std::ptrdiff_t>(r) * stride; };
    // Positions, offsets and fill must keep the same order of green, red, blue; the offsets {1, 2,
    // 0} find these in a B, G, R pixel.
    CubicPerChannel<BYTE, 3, 255>(rowAt, out, width, height, {greenX, redX, blueX},
                                  {greenY, redY, blueY}, {1, 2, 0}, -1, extend != 0, f);
}

void SampleBicubicPerChannel32(const BYTE* const* rows, BYTE* out, int width, int height,
                               double greenX, double greenY, double redX, double redY, double blueX,
                               double blueY, int extend, DWORD fill) {
    float f[3];
    FillGreenRedBlue(fill, 1.0f, f);
    // The lookup goes by image row, so each row the window can reach needs its own entry in rows.
    auto rowAt = [&](int r) { return rows[r]; };
    CubicPerChannel<BYTE, 4, 255>(rowAt, out, width, height, {greenX, redX, blueX},
                                  {greenY, redY, blueY}, {1, 2, 0}, 3, extend != 0, f);
}

void SampleBicubicPerChannel64(const WORD* const* rows, WORD* out, int width, int height,
                               double greenX, double greenY, double redX, double redY, double blueX,
                               double blueY, int extend, DWORD fill) {
    float f[3];
    FillGreenRedBlue(fill, 256.0f, f);
    auto rowAt = [&](int r) { return rows[r]; };
    CubicPerChannel<WORD, 4, 65535>(rowAt, out, width, height, {greenX, redX, blueX},
                                    {greenY, redY, blueY}, {1, 0, 2}, 3, extend != 0, f);
}
