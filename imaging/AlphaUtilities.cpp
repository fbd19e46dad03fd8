/*
 * Fills, copies, converts and measures DIB pixels, mostly their alpha. Alpha images come in two
 * layouts, 8-bit BGRA and 16-bit RGBA, and in both the alpha is the fourth element of a pixel,
 * while the colour order differs. The functions check their arguments first and report a refusal
 * as false, a null image, -1 or 0. Many row loops are split over rfpar workers, which is possible
 * because each row is written without reference to another.
 */
#include "imaging/AlphaUtilities.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelMath.h"
#include "imaging/RowLoop.h"
#include "imaging/VectorRows.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Callers test for one of the two alpha layouts and treat everything else as the other, so an
// image let through here must be one of those two.
bool IsAlphaImage(const CDIBPtr& image) {
    return image && image->GetBits() && image->HasAlpha();
}

inline WORD* Words(BYTE* p) {
    return reinterpret_cast<WORD*>(p);
}
inline const WORD* Words(const BYTE* p) {
    return reinterpret_cast<const WORD*>(p);
}

// Allocates an image without a palette; bits of 0 keeps the source's depth.
CDIBPtr SameShape(const CDIB& source, BOOL gray16 = FALSE, int bits = 0) {
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory)
        return CDIBPtr();
    return factory->GetDIB(source.GetWidth(), source.GetHeight(),
                           bits ? bits : source.GetBitCount(), 0, nullptr, nullptr, gray16, 0);
}

// No mask counts as fitting. With a mask, image must not be null, because its size is compared.
bool MaskFits(const CDIBPtr& image, const CDIBPtr& mask) {
    return !mask || (mask->GetBits() && image->HasSameSize(mask));
}

} // namespace

// Alpha is given in 16 bits and used only at depths 32 and 64. The 8-bit and 16-bit depths take
// the red component alone as their value.
bool FillDIB(CDIBPtr image, COLORREF colour, WORD alpha) {
    if (!image)
        return false;
    const BYTE r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    CDIB& dib = image.Deref();
    if (dib.GetBitCount() == 64) {
        if (!dib.GetBits())
            return false;
        // Scales a byte to the 16-bit range; 65535 / 255 is 257, the factor the 16-bit gray case
        // below uses.
        auto widen = [](BYTE v) { return static_cast<WORD>(v * kReciprocal255 * 65535.0); };
        // Channels are stored red first at this depth, unlike the blue-first order of 24 and 32
        // bits.
        const WORD pixel[4] = {widen(r), widen(g), widen(b), alpha};
        const RowSpan rows = RowsOf(dib);
        const int width = dib.GetWidth();
        rfpar::ForEach(0, dib.GetHeight(), kRowsPerPart, [&](int y) {
            WORD* row = Words(rows.Row(y));
            for (int x = 0; x < width; ++x)
                std::memcpy(row + 4 * x, pixel, sizeof(pixel));
        });
        return true;
    }
    if (!dib.GetBits())
        return false;
    // For the smaller depths only the first row is built pixel by pixel, and the loop at the end
    // copies it to the others.
    BYTE* first = dib.GetRow(0);
    const int stride = dib.GetStride(), width = dib.GetWidth();
    switch (dib.GetBitCount()) {
    case 8:
        std::memset(first, r, stride);
        break;
    case 16:
        // Runs over the whole stride, padding included. Multiplying by 257 repeats the byte, so
        // 200 becomes 51400, or 0xC8C8.
        for (int x = 0; x < stride / 2; ++x)
            Words(first)[x] = static_cast<WORD>(r * 257);
        break;
    case 24:
        for (int x = 0; x < width; ++x) {
            first[3 * x] = b;
            first[3 * x + 1] = g;
            first[3 * x + 2] = r;
        }
        break;
    case 32:
        for (int x = 0; x < width; ++x) {
            first[4 * x] = b;
            first[4 * x + 1] = g;
            first[4 * x + 2] = r;
            // Keeps the high byte of the 16-bit alpha, so 0x80FF is stored as 0x80.
            first[4 * x + 3] = static_cast<BYTE>(alpha >> 8);
        }
        break;
    // Leaves before the row copy, so an unsupported depth is reported with no pixel changed.
    default:
        return false;
    }
    for (int y = 1; y < dib.GetHeight(); ++y)
        std::memcpy(dib.GetRow(y), first, stride);
    return true;
}

bool SetDIBAlpha(CDIBPtr image, float level) {
    if (!IsAlphaImage(image))
        return false;
    CDIB& dib = image.Deref();
    const int width = dib.GetWidth();
    if (dib.GetPixelFormat() == PF_BGRA32) {
        // The fraction is cut off, not rounded: a level of 0.5 gives 127.5 and is stored as 127.
        // Levels slightly outside 0 to 1 end at the nearest limit.
        const BYTE a = static_cast<BYTE>(std::clamp(static_cast<int>(level * 255.0f), 0, 255));
        rfpar::ForEach(0, dib.GetHeight(), kRowsPerPart, [&](int y) {
            BYTE* row = dib.GetRow(y);
            for (int x = 0; x < width; ++x)
                row[4 * x + 3] = a;
        });
    } else {
        // The wider type leaves room for the clamp to work: a level of 40000 gives about 2.6
        // billion, more than an int holds.
        const long long v = static_cast<long long>(level * 65535.0f);
        const WORD a = static_cast<WORD>(std::clamp<long long>(v, 0, 65535));
        rfpar::ForEach(0, dib.GetHeight(), kRowsPerPart, [&](int y) {
            WORD* row = Words(dib.GetRow(y));
            for (int x = 0; x < width; ++x)
                row[4 * x + 3] = a;
        });
    }
    return true;
}

bool CopyAlphaChannel(CDIBPtr source, CDIBPtr target) {
    // Equal formats are required because alpha values are copied unscaled. That also proves the
    // target has an alpha channel, which is not tested separately.
    if (!IsAlphaImage(source) || !target || !target->GetBits() || !source->HasSameSize(target) ||
        source->GetPixelFormat() != target->GetPixelFormat())
        return false;
    const int width = source->GetWidth();
    const bool wide = source->GetPixelFormat() == PF_RGBA64;
    rfpar::ForEach(0, source->GetHeight(), kRowsPerPart, [&](int y) {
        const BYTE* s = source->GetRow(y);
        BYTE* d = target->GetRow(y);
        if (wide) {
            for (int x = 0; x < width; ++x)
                Words(d)[4 * x + 3] = Words(s)[4 * x + 3];
        } else {
            for (int x = 0; x < width; ++x)
                d[4 * x + 3] = s[4 * x + 3];
        }
    });
    return true;
}

CDIBPtr ExtractAlphaAsGray(CDIBPtr source) {
    if (!IsAlphaImage(source))
        return CDIBPtr();
    const bool wide = source->GetPixelFormat() == PF_RGBA64;
    // The gray image has the depth of the source's alpha, 16 or 8 bits, so no precision is lost
    // and the values need no scaling.
    CDIBPtr grey = SameShape(source.Deref(), wide ? TRUE : FALSE, wide ? 16 : 8);
    if (!grey)
        return CDIBPtr();
    const int width = source->GetWidth();
    for (int y = 0; y < source->GetHeight(); ++y) {
        const BYTE* s = source->GetRow(y);
        BYTE* d = grey->GetRow(y);
        for (int x = 0; x < width; ++x) {
            if (wide)
                Words(d)[x] = Words(s)[4 * x + 3];
            else
                d[x] = s[4 * x + 3];
        }
    }
    return grey;
}

bool WriteGrayAsAlpha(CDIBPtr grey, CDIBPtr target) {
    if (!grey || !grey->GetBits() || !IsAlphaImage(target) || !grey->HasSameSize(target))
        return false;
    // The pixel format is tested rather than the bit count, so an image of the same depth but
    // another layout is refused.
    const int g = grey->GetPixelFormat();
    if (g != PF_GRAY8 && g != PF_GRAY16)
        return false;
    const bool wideTarget = target->GetPixelFormat() == PF_RGBA64;
    const int width = target->GetWidth();
    for (int y = 0; y < target->GetHeight(); ++y) {
        const BYTE* s = grey->GetRow(y);
        BYTE* d = target->GetRow(y);
        for (int x = 0; x < width; ++x) {
            if (!wideTarget) {
                // Narrowing divides by 257 and cuts off the fraction, so a gray of 1000 becomes an
                // alpha of 3.
                d[4 * x + 3] =
                    g == PF_GRAY8 ? s[x] : static_cast<BYTE>(Words(s)[x] * kReciprocal257);
            } else {
                // Widening multiplies by 257, so 255 reaches the full 65535.
                Words(d)[4 * x + 3] =
                    g == PF_GRAY16 ? Words(s)[x] : static_cast<WORD>(s[x] * 257.0);
            }
        }
    }
    return true;
}

// Writes into a new image and leaves the source as it was. A null result means the source has no
// alpha or the allocation failed.
CDIBPtr PremultiplyDIB(CDIBPtr source) {
    if (!IsAlphaImage(source))
        return CDIBPtr();
    CDIBPtr result = SameShape(source.Deref());
    if (!result)
        return CDIBPtr();
    const RowSpan in = RowsOf(source.Deref()), out = RowsOf(result.Deref());
    const int width = source->GetWidth(), height = source->GetHeight();
    if (source->GetPixelFormat() == PF_BGRA32) {
        rfpar::ForEach(0, height, kRowsPerPart,
                       [&](int y) { rfrows::PremultiplyBgra32(in.Row(y), out.Row(y), width); });
    } else {
        rfpar::ForEach(0, height, kRowsPerPart, [&](int y) {
            const WORD* __restrict s = Words(in.Row(y));
            WORD* __restrict d = Words(out.Row(y));
            for (int x = 0; x < width; ++x) {
                // Alpha becomes a factor from 0 to 1. With alpha 32768, a channel of 40000 becomes
                // 20000 after truncation; alpha itself is carried over unchanged.
                const float f = s[4 * x + 3] * kReciprocal65535f;
                d[4 * x] = static_cast<WORD>(s[4 * x] * f);
                d[4 * x + 1] = static_cast<WORD>(s[4 * x + 1] * f);
                d[4 * x + 2] = static_cast<WORD>(s[4 * x + 2] * f);
                d[4 * x + 3] = s[4 * x + 3];
            }
        });
    }
    return result;
}

CDIBPtr UnpremultiplyDIB(CDIBPtr source) {
    if (!IsAlphaImage(source))
        return CDIBPtr();
    CDIBPtr result = SameShape(source.Deref());
    if (!result)
        return CDIBPtr();
    const RowSpan in = RowsOf(source.Deref()), out = RowsOf(result.Deref());
    const int width = source->GetWidth(), height = source->GetHeight();
    if (source->GetPixelFormat() == PF_BGRA32) {
        rfpar::ForEach(0, height, kRowsPerPart,
                       [&](int y) { rfrows::UnpremultiplyBgra32(in.Row(y), out.Row(y), width); });
    } else {
        rfpar::ForEach(0, height, kRowsPerPart, [&](int y) {
            const WORD* __restrict s = Words(in.Row(y));
            WORD* __restrict d = Words(out.Row(y));
            for (int x = 0; x < width; ++x) {
                const WORD a = s[4 * x + 3];
                // Fully transparent pixels get a factor of 0 and so turn black, which also avoids
                // dividing by zero.
                const float f = a != 0 ? 65535.0f / a : 0.0f;
                // A channel larger than its alpha would pass the 16-bit range: 40000 at alpha
                // 32768 gives about 79999. It is limited to 65535 before the cast, which could not
                // represent it.
                for (int c = 0; c < 3; ++c)
                    d[4 * x + c] = static_cast<WORD>(std::min(s[4 * x + c] * f, 65535.0f));
                d[4 * x + 3] = a;
            }
        });
    }
    return result;
}

// Returns -1 for arguments it cannot use, and 0 both for a black image and when the mask leaves no
// pixel to count.
int MeanGray24(CDIBPtr image, CDIBPtr mask) {
    if (!image || image->GetBitCount() != 24 || !image->GetBits())
        return -1;
    // A mask is read row for row beside the image; one of another size would be overrun.
    if (!MaskFits(image, mask) || (mask && mask->GetBitCount() != 8))
        return -1;
    const int width = image->GetWidth();
    long long sum = 0, count = 0;
    for (int y = 0; y < image->GetHeight(); ++y) {
        const BYTE* row = image->GetRow(y);
        const BYTE* m = mask ? mask->GetRow(y) : nullptr;
        for (int x = 0; x < width; ++x) {
            // The mask only switches pixels on or off; a value of 1 counts as fully as 255.
            if (m && m[x] == 0)
                continue;
            // Each pixel's mean is cut to a whole number before it is summed, so pixels with
            // channel sums 32 and 35 add 10 and 11, and the final mean is 10.
            sum += (row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3;
            ++count;
        }
    }
    return count ? static_cast<int>(sum / count) : 0;
}

int MeanGray64(CDIBPtr image, CDIBPtr mask) {
    if (!image || image->GetBitCount() != 64 || !image->GetBits())
        return -1;
    if (!MaskFits(image, mask))
        return -1;
    // Masks of 8 and 16 bits are both read here. 0 stands for no mask, and the loop then compares
    // nothing and counts every pixel.
    const int maskBits = mask ? mask->GetBitCount() : 0;
    const RowSpan in = RowsOf(image.Deref());
    const RowSpan maskRows = mask ? RowsOf(mask.Deref()) : RowSpan{nullptr, 0};
    const int width = image->GetWidth(), height = image->GetHeight();
    std::atomic<long long> sum{0}, count{0};
    rfpar::ForRanges(0, height, kRowsPerPart, [&](int first, int last) {
        // Each part sums into its own locals and touches the shared atomics once at its end, which
        // avoids contention on every pixel.
        long long partSum = 0, partCount = 0;
        for (int y = first; y < last; ++y) {
            const WORD* row = Words(in.Row(y));
            const BYTE* m = maskBits ? maskRows.Row(y) : nullptr;
            for (int x = 0; x < width; ++x) {
                if (maskBits == 8 && m[x] == 0)
                    continue;
                if (maskBits == 16 && Words(m)[x] == 0)
                    continue;
                partSum += (row[4 * x] + row[4 * x + 1] + row[4 * x + 2]) / 3;
                ++partCount;
            }
        }
        sum += partSum;
        count += partCount;
    });
    return count ? static_cast<int>(sum / count) : 0;
}

// Copies raw rows into the target range from firstTarget up to but not including endTarget. Pixel
// formats are not compared, so matching them is up to the caller.
bool CopyDIBRows(CDIBPtr source, CDIBPtr target, int firstTarget, int endTarget, int firstSource) {
    if (!source || !target || firstTarget < 0 || endTarget > target->GetHeight() || firstSource < 0)
        return false;
    // An empty or reversed range succeeds with nothing copied, before the source's height is
    // looked at.
    if (firstTarget >= endTarget)
        return true;
    // Target rows 2 to 5 (end excluded) read from source row 4 need a source at least 7 rows high.
    if (source->GetHeight() < firstSource + (endTarget - firstTarget))
        return false;
    // Rows of unequal length are copied only as far as both reach.
    const int length = std::min(source->GetStride(), target->GetStride());
    for (int i = 0; i < endTarget - firstTarget; ++i)
        std::memcpy(target->GetRow(firstTarget + i), source->GetRow(firstSource + i), length);
    return true;
}

CDIBPtr MakeCheckerboardDIB(int n, COLORREF first, COLORREF second) {
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory || n <= 0)
        return CDIBPtr();
    CDIBPtr board = factory->GetDIB(n, n, 24, 0, nullptr, nullptr, FALSE, 0);
    if (!board)
        return CDIBPtr();
    // For an odd n the middle row and column belong to the second half: with n of 5, half is 2 and
    // the lower right square is 3 by 3.
    const int half = n / 2;
    for (int y = 0; y < n; ++y) {
        BYTE* row = board->GetRow(y);
        for (int x = 0; x < n; ++x) {
            const COLORREF c =
                ((y < half && x < half) || (y >= half && x >= half)) ? first : second;
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
    }
    // The squares are painted in 24 bits, and the conversion supplies the four-channel layout that
    // callers receive.
    return ConvertDIB(board, PF_BGRA32);
}

// Answers 1 only for an image with an alpha channel at its maximum throughout; formats other than
// the two alpha layouts give 0.
int IsDIBFullyOpaque(const CDIBPtr& image) {
    if (!image)
        return 0;
    const CDIB& dib = image.Deref();
    const int format = dib.GetPixelFormat();
    if (format != PF_BGRA32 && format != PF_RGBA64)
        return 0;
    const int w = dib.GetWidth();
    std::atomic<int> opaque{1};
    rfpar::ForEach(0, dib.GetHeight(), kRowsPerPart, [&](int y) {
        // Once a row has failed, later rows are skipped. The flag only ever goes from 1 to 0 and
        // guards no other data, so relaxed ordering is enough.
        if (!opaque.load(std::memory_order_relaxed))
            return;
        bool all = true;
        if (format == PF_BGRA32) {
            // Starting at the first pixel's alpha lets 4 * x step from one alpha to the next.
            const BYTE* p = dib.GetRow(y) + 3;
            for (int x = 0; x < w; ++x)
                all &= p[4 * x] == 255;
        } else {
            const WORD* p = reinterpret_cast<const WORD*>(dib.GetRow(y)) + 3;
            for (int x = 0; x < w; ++x)
                all &= p[4 * x] == 65535;
        }
        if (!all)
            opaque.store(0, std::memory_order_relaxed);
    });
    return opaque.load();
}
