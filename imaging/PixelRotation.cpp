#include "imaging/PixelRotation.h"

#include "imaging/DIB.h"
#include "imaging/RowLoop.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

bool Supported(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32 ||
           bits == 64;
}

int Percent(int done, int rows, double start, double end) {
    return static_cast<int>(
        std::lround((static_cast<double>(done) / rows * (end - start) + start) * 100));
}

// Reports after row i of rows when the percentage grew; false when the callback refused.
bool Report(ImageProgressCallback progress, void* user, int i, int rows, double start, double end) {
    if (!progress)
        return true;
    const int p = Percent(i + 1, rows, start, end);
    if (p <= Percent(i, rows, start, end))
        return true;
    return progress(user, static_cast<UINT>(p), 100) != 0;
}

} // namespace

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

bool RotateDIBPixels(const CDIBPtr& source, const CDIBPtr& target, int angle,
                     ImageProgressCallback progress, void* user, double progressStart,
                     double progressEnd) {
    if (!source || !target)
        return false;
    const CDIB& src = source.Deref();
    const CDIB& dst = target.Deref();
    const int bits = src.GetBitCount();
    const int W = src.GetWidth(), H = src.GetHeight();
    const bool turned = angle == 90 || angle == 270;
    if (!Supported(bits) || dst.GetBitCount() != bits ||
        (angle != 0 && angle != 90 && angle != 180 && angle != 270) ||
        dst.GetWidth() != (turned ? H : W) || dst.GetHeight() != (turned ? W : H))
        return false;
    if (bits < 8)
        std::memset(dst.GetBits(), 0, dst.GetImageSize());
    const int tw = dst.GetWidth(), th = dst.GetHeight();
    // Target pixel (tx, ty), both from the top, reads source pixel (sx, sy) from the top.
    auto fillRow = [&](int ty) {
        BYTE* to = dst.GetRow(th - 1 - ty);
        for (int tx = 0; tx < tw; ++tx) {
            int sx, sy;
            TurnedFrom(angle, W, H, tx, ty, &sx, &sy);
            CopyPixel(src.GetRow(H - 1 - sy), sx, to, tx, bits);
        }
    };
    if (angle == 0) {
        for (int ty = 0; ty < th; ++ty)
            fillRow(ty);
        return true;
    }
    if (angle == 180) {
        for (int ty = 0; ty < th; ++ty) {
            fillRow(ty);
            if (!Report(progress, user, ty, th, progressStart, progressEnd))
                return false;
        }
        return true;
    }
    std::atomic<bool> goOn{true};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForEach(0, th, kRowsPerPart, [&](int ty) {
        if (!goOn.load(std::memory_order_relaxed))
            return;
        fillRow(ty);
        if (std::this_thread::get_id() == caller &&
            !Report(progress, user, ty, th, progressStart, progressEnd))
            goOn.store(false, std::memory_order_relaxed);
    });
    return goOn.load();
}

bool MirrorDIBPixels(const CDIBPtr& source, const CDIBPtr& target, int mirrorHorizontally,
                     int mirrorVertically, ImageProgressCallback progress, void* user,
                     double progressStart, double progressEnd) {
    if (!source || !target)
        return false;
    const CDIB& src = source.Deref();
    const CDIB& dst = target.Deref();
    const int bits = src.GetBitCount();
    const int W = src.GetWidth(), H = src.GetHeight();
    if (!Supported(bits) || dst.GetBitCount() != bits || dst.GetWidth() != W ||
        dst.GetHeight() != H)
        return false;
    for (int j = 0; j < H; ++j) {
        const BYTE* from = src.GetRow(mirrorVertically ? H - 1 - j : j);
        BYTE* to = dst.GetRow(j);
        if (!mirrorHorizontally)
            std::memcpy(to, from, (static_cast<std::size_t>(W) * bits + 7) / 8);
        else
            for (int x = 0; x < W; ++x)
                CopyPixel(from, W - 1 - x, to, x, bits);
        if (!Report(progress, user, j, H, progressStart, progressEnd))
            return false;
    }
    return true;
}
