/*
 * Copies bottom-up pictures into a prepared target, mirrored, upside down or turned by a right
 * angle, and maps sizes and points to match. Each entry point checks both images first and returns
 * 0 before writing when their shapes or depths do not fit. Depths of whole bytes go through
 * templates fixed to the pixel size, while 1 and 4 bits go pixel by pixel through CopyPixel. A
 * half turn or flip runs row by row on the caller; a quarter turn is split into blocks of target
 * rows for the pool, which share two atomics for progress and cancelling.
 */
#include "imaging/PixelRotation.h"

#include "imaging/DIB.h"
#include "imaging/RowLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

bool Supported(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32 ||
           bits == 64;
}

// Adding 360 before the remainder brings small negative angles into range: -90 gives 270, and 450
// gives 90.
int NormalisedAngle(int angle) {
    return (angle + 360) % 360;
}

// The product is taken in double, so done x rows-sized values neither overflow nor truncate early.
// With from 0.5, to 1 and 1 of 4 rows done, 62.5 rounds away from zero to 63.
int Percent(int done, int rows, double from, double to) {
    return static_cast<int>(std::lround(100.0 * (from + (to - from) * done / rows)));
}

// Reports after row i of rows when the percentage grew; false when the callback refused.
bool Report(ImageProgressCallback progress, void* user, int i, int rows, double from, double to) {
    if (!progress)
        return true;
    const int p = Percent(i + 1, rows, from, to);
    // Comparing with the value before this row needs no stored state. Over 400 rows from 0 to 1,
    // row 0 stays at 0 percent and is silent, and row 1 reaches 0.5, which rounds to 1 and is
    // reported.
    if (p <= Percent(i, rows, from, to))
        return true;
    return progress(user, static_cast<UINT>(p), 100) != 0;
}

template <int N>
void CopyWholePixel(const BYTE* from, BYTE* to) {
    // memcpy keeps 16 and 64 bit pixels free of alignment demands, and the constant size lets it
    // become plain moves.
    std::memcpy(to, from, N);
}

// Reverses a row of whole pixels of N bytes.
template <int N>
void MirrorRow(const BYTE* from, BYTE* to, int width) {
    // Starts at the last pixel and walks back while the target walks forward. Padding after the
    // last pixel is not copied.
    const BYTE* s = from + std::ptrdiff_t(N) * (width - 1);
    for (int x = 0; x < width; ++x, s -= N, to += N)
        CopyWholePixel<N>(s, to);
}

void MirrorRowAnyDepth(const BYTE* from, BYTE* to, int width, int bits) {
    switch (bits) {
    case 8:
        return MirrorRow<1>(from, to, width);
    case 16:
        return MirrorRow<2>(from, to, width);
    case 24:
        return MirrorRow<3>(from, to, width);
    case 32:
        return MirrorRow<4>(from, to, width);
    case 64:
        return MirrorRow<8>(from, to, width);
    // Packed pixels cannot be moved as bytes, since a mirrored pixel usually changes its place
    // within its byte.
    default:
        for (int x = 0; x < width; ++x)
            CopyPixel(from, width - 1 - x, to, x, bits);
    }
}

// Target rows [first, last) of a quarter turn, in tiles so that the source column each target
// row reads stays in cache for the neighbouring target rows.
template <int N>
void TurnRows(const CDIB& src, const CDIB& dst, int angle, int first, int last) {
    constexpr int kTile = 32;
    const int W = src.GetWidth(), H = src.GetHeight(), tw = dst.GetWidth(), th = dst.GetHeight();
    const BYTE* const srcBits = src.GetBits();
    const std::ptrdiff_t srcStride = src.GetStride();
    for (int x0 = 0; x0 < tw; x0 += kTile) {
        const int x1 = std::min(x0 + kTile, tw);
        for (int ty = first; ty < last; ++ty) {
            // Rows are stored bottom up, so row ty counted from the top is stored row th - 1 - ty.
            BYTE* to = dst.GetRow(th - 1 - ty);
            int sx, sy;
            TurnedFrom(angle, W, H, x0, ty, &sx, &sy);
            // Along a target row the source moves one stored row per pixel: up at 90 (sy
            // falls, the stored row rises), down at 270.
            const BYTE* s =
                srcBits + std::ptrdiff_t(H - 1 - sy) * srcStride + std::ptrdiff_t(N) * sx;
            // For x0 = 0 at 90 degrees, TurnedFrom gives sy = H - 1, which is stored row 0, and
            // each further target pixel reads one stored row higher. At 270 the walk starts at
            // stored row H - 1 and goes down.
            const std::ptrdiff_t step = angle == 90 ? srcStride : -srcStride;
            for (int tx = x0; tx < x1; ++tx, s += step)
                CopyWholePixel<N>(s, to + std::ptrdiff_t(N) * tx);
        }
    }
}

void TurnRowsAnyDepth(const CDIB& src, const CDIB& dst, int angle, int first, int last) {
    switch (src.GetBitCount()) {
    case 8:
        return TurnRows<1>(src, dst, angle, first, last);
    case 16:
        return TurnRows<2>(src, dst, angle, first, last);
    case 24:
        return TurnRows<3>(src, dst, angle, first, last);
    case 32:
        return TurnRows<4>(src, dst, angle, first, last);
    case 64:
        return TurnRows<8>(src, dst, angle, first, last);
    default:
        break;
    }
    // 1 and 4 bits: a target row is one thread's, so the pixels sharing a byte never race.
    const int bits = src.GetBitCount();
    const int W = src.GetWidth(), H = src.GetHeight(), tw = dst.GetWidth(), th = dst.GetHeight();
    for (int ty = first; ty < last; ++ty) {
        BYTE* to = dst.GetRow(th - 1 - ty);
        for (int tx = 0; tx < tw; ++tx) {
            int sx, sy;
            TurnedFrom(angle, W, H, tx, ty, &sx, &sy);
            CopyPixel(src.GetRow(H - 1 - sy), sx, to, tx, bits);
        }
    }
}

} // namespace

// Pixels are packed from the high end of a byte. At 1 bit, pixel 10 is in byte 1 at shift 5; at 4
// bits, an even pixel takes the high half and an odd one the low half.
void CopyPixel(const BYTE* from, int sx, BYTE* to, int tx, int bits) {
    if (bits == 1) {
        if ((from[sx >> 3] >> (7 - (sx & 7))) & 1)
            to[tx >> 3] |= static_cast<BYTE>(0x80 >> (tx & 7));
        else
            to[tx >> 3] &= static_cast<BYTE>(~(0x80 >> (tx & 7)));
    } else if (bits == 4) {
        const int v = (from[sx >> 1] >> (sx & 1 ? 0 : 4)) & 0xF;
        BYTE& d = to[tx >> 1];
        d = static_cast<BYTE>(tx & 1 ? (d & 0xF0) | v : (d & 0x0F) | (v << 4));
    } else {
        const int n = bits / 8;
        std::memcpy(to + n * tx, from + n * sx, n);
    }
}

int RotateDIBRightAngleInto(const CDIBPtr& source, const CDIBPtr& target, int angle,
                            ImageProgressCallback progress, void* progressUser, double progressFrom,
                            double progressTo) {
    // The images must not share pixels, because target rows are written while source rows are
    // still to be read.
    if (!source || !target)
        return 0;
    const CDIB& src = source.Deref();
    const CDIB& dst = target.Deref();
    const int bits = src.GetBitCount();
    const int W = src.GetWidth(), H = src.GetHeight();
    const int a = NormalisedAngle(angle);
    const bool turned = a == 90 || a == 270;
    if (W < 1 || H < 1 || !Supported(bits) || dst.GetBitCount() != bits ||
        (a != 0 && a != 90 && a != 180 && a != 270) || dst.GetWidth() != (turned ? H : W) ||
        dst.GetHeight() != (turned ? W : H))
        return 0;
    // CopyPixel changes just the bits of its own pixel, so the unused bits and padding at the row
    // ends need a defined value first.
    if (bits < 8)
        std::memset(dst.GetBits(), 0, dst.GetImageSize());
    // The smaller stride keeps the row copy inside both buffers.
    const std::size_t rowBytes = std::size_t(std::min(src.GetStride(), dst.GetStride()));
    if (a == 0) {
        for (int y = 0; y < H; ++y)
            std::memcpy(dst.GetRow(y), src.GetRow(y), rowBytes);
        return 1;
    }
    // A half turn is both flips at once: each row is reversed and goes to the opposite end of the
    // picture.
    if (a == 180) {
        for (int j = 0; j < H; ++j) {
            MirrorRowAnyDepth(src.GetRow(j), dst.GetRow(H - 1 - j), W, bits);
            if (!Report(progress, progressUser, j, H, progressFrom, progressTo))
                return 0;
        }
        return 1;
    }
    const int th = dst.GetHeight();
    constexpr int kBlock = 32;
    // Rounded up so that a short last block is included: 100 rows make 4 blocks, the last holding
    // rows 96 to 99.
    const int blocks = (th + kBlock - 1) / kBlock;
    std::atomic<int> goOn{1};
    std::atomic<int> finished{0};
    // Touched only by the calling thread, so it needs no atomic. Starting from the opening
    // percentage keeps that value from being reported as growth.
    int reported = Percent(0, th, progressFrom, progressTo);
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForEach(0, blocks, 1, [&](int block) {
        // After a cancel the loop still hands out its remaining blocks, but they return here
        // without work.
        if (!goOn.load(std::memory_order_relaxed))
            return;
        const int first = block * kBlock, last = std::min(first + kBlock, th);
        TurnRowsAnyDepth(src, dst, a, first, last);
        // fetch_add returns the count before this block, so the block's own rows are added again
        // to get the total.
        const int done = finished.fetch_add(last - first, std::memory_order_relaxed) + last - first;
        // The callback is kept on the caller's thread. Blocks finished elsewhere show up in the
        // count at the caller's next block.
        if (progress && std::this_thread::get_id() == caller) {
            const int p = Percent(done, th, progressFrom, progressTo);
            if (p > reported) {
                reported = p;
                if (!progress(progressUser, static_cast<UINT>(p), 100))
                    goOn.store(0, std::memory_order_relaxed);
            }
        }
    });
    // The last blocks may have finished on other threads: the caller reports the end itself.
    if (progress && goOn.load()) {
        const int p = Percent(th, th, progressFrom, progressTo);
        if (p > reported && !progress(progressUser, static_cast<UINT>(p), 100))
            return 0;
    }
    return goOn.load();
}

int CopyDIBFlipped(const CDIBPtr& source, const CDIBPtr& target, int mirror, int upsideDown,
                   ImageProgressCallback progress, void* progressUser, double progressFrom,
                   double progressTo) {
    if (!source || !target)
        return 0;
    const CDIB& src = source.Deref();
    const CDIB& dst = target.Deref();
    const int bits = src.GetBitCount();
    const int W = src.GetWidth(), H = src.GetHeight();
    if (W < 1 || H < 1 || !Supported(bits) || dst.GetBitCount() != bits || dst.GetWidth() != W ||
        dst.GetHeight() != H)
        return 0;
    if (bits < 8)
        std::memset(dst.GetBits(), 0, dst.GetImageSize());
    const std::size_t rowBytes = std::size_t(std::min(src.GetStride(), dst.GetStride()));
    for (int j = 0; j < H; ++j) {
        // Stored rows are taken from the other end when upsideDown is set, so the order of rows
        // turns without touching the pixels within them.
        const BYTE* from = src.GetRow(upsideDown ? H - 1 - j : j);
        BYTE* to = dst.GetRow(j);
        if (!mirror)
            std::memcpy(to, from, rowBytes);
        else
            MirrorRowAnyDepth(from, to, W, bits);
        if (!Report(progress, progressUser, j, H, progressFrom, progressTo))
            return 0;
    }
    return 1;
}

SIZE GetRotatedSize(SIZE size, int angle) {
    const int a = NormalisedAngle(angle);
    return a == 90 || a == 270 ? SIZE{size.cy, size.cx} : size;
}

// The inverse direction of TurnedFrom. In a 4 x 3 picture turned by 90, point (1, 2) moves to (0,
// 1), and TurnedFrom for (0, 1) gives (1, 2) back.
void RotatePointsInImage(SIZE size, int angle, POINT* points, int count) {
    const int a = NormalisedAngle(angle);
    const LONG w = size.cx, h = size.cy;
    for (int i = 0; i < count; ++i) {
        POINT& p = points[i];
        // Both new coordinates need the old ones, so the point is copied before it is overwritten.
        const POINT was = p;
        switch (a) {
        case 90:
            p = POINT{h - 1 - was.y, was.x};
            break;
        case 180:
            p = POINT{w - 1 - was.x, h - 1 - was.y};
            break;
        case 270:
            p = POINT{was.y, w - 1 - was.x};
            break;
        default:
            break;
        }
    }
}

// The factor base - 1 divides out again inside u, leaving u = (base^(x^power) - 1) x a^power + 1.
// At x = 0 that is 1, whose logarithm is 0. The base must be positive and not 1, or the divisions
// fail.
double GenericLogCurve(double x, double a, double base, double power) {
    const double u = (std::pow(base, std::pow(x, power)) - 1.0) / (base - 1.0) *
                         std::pow(a, power) * (base - 1.0) +
                     1.0;
    return std::pow(std::log(u) / std::log(base), 1.0 / power);
}

// The result is not held to 1: x = 1 with a = 2 gives about 1.10, and with a = 0.5 about 0.87.
double LogCurveValue(double x, double a) {
    return GenericLogCurve(x, a, 500.0, 3.0);
}
