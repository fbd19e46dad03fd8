/*
 * Draws one image onto another through up to two masks. All entry points meet in CompositeDIB,
 * which checks depths and masks, has FindArea cut the work down to the overlap, and picks a path:
 * a raw row copy, a blend by the source mask alone, or GeneralBlend for the rest. CompositeDIBCopy
 * and CompositeDIBInto first bring the source to the destination's pixel format. Rows may run on
 * several threads, so a row body writes only to its own destination row. GeneralBlend alone
 * reports progress and can be cancelled.
 */
#include "imaging/Composite.h"

#include "imaging/BlendModes.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelMath.h"
#include "imaging/PixelRotation.h"
#include "imaging/RowLoop.h"
#include "platform/win/CrtRand.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Decides which mask depth goes with an image. 16-bit pixels that are not PF_GRAY16 count as false
// and so pair with 8-bit masks.
bool HasSixteenBitSamples(const CDIB& image) {
    const int code = image.GetPixelFormat();
    return code == PF_RGBA64 || code == PF_GRAY16;
}

// An absent mask fits. A present one must match the whole image, not just the drawn area, because
// it is indexed with that image's own coordinates; MaskValue does no bounds check.
bool MaskFits(const CDIBPtr& mask, const CDIB& image, bool sixteen) {
    if (!mask)
        return true;
    const int bits = mask->GetBitCount();
    return (bits == 8 || bits == 16) && mask->GetWidth() == image.GetWidth() &&
           mask->GetHeight() == image.GetHeight() && (bits == 16) == sixteen;
}

int MaskValue(const CDIB& mask, int x, int row) {
    const BYTE* p = mask.GetRow(row);
    return mask.GetBitCount() == 16 ? reinterpret_cast<const WORD*>(p)[x] : p[x];
}

// The area in storage rows and destination columns, and the shift to source coordinates.
struct Area {
    int left, right, bottom, top; // columns [left, right), rows [bottom, top)
    int sourceRowShift;           // source row = destination row - shift
    int sourceColumnShift;        // source column = destination column - shift
    bool Empty() const { return left >= right || bottom >= top; }
    int Rows() const { return top - bottom; }
};

// Turns the top-based offset into bottom-up storage rows. With a destination 100 high, a source 20
// high and y = 10, the shift is 70: source row 0, its lowest, lands on row 70 and the area is rows
// 70 to 89. A negative x or y simply cuts off part of the source: x = -5 gives left = 0, which
// reads source column 5.
Area FindArea(const CDIB& dst, const CDIB& src, const CompositeParams& p) {
    const int dh = dst.GetHeight();
    Area a;
    a.sourceRowShift = dh - p.y - src.GetHeight();
    a.sourceColumnShift = p.x;
    a.left = std::max(0, p.x);
    a.right = std::min(dst.GetWidth(), p.x + src.GetWidth());
    a.bottom = std::max(0, a.sourceRowShift);
    a.top = std::min(dh, dh - p.y);
    // The clip counts from the top, so its edges swap roles: clip->bottom limits the lowest row
    // and clip->top the highest. It can only shrink the area, possibly to nothing, which Empty
    // reports. The <int> is needed because RECT members are LONG.
    if (p.clip) {
        a.left = std::max<int>(a.left, p.clip->left);
        a.right = std::min<int>(a.right, p.clip->right);
        a.bottom = std::max<int>(a.bottom, dh - p.clip->bottom);
        a.top = std::min<int>(a.top, dh - p.clip->top);
    }
    return a;
}

template <typename Body>
void ForRows(const Area& a, Body&& body) {
    rfpar::ForEach(a.bottom, a.top, kRowsPerPart, body);
}

void FastCopy(const CDIB& dst, const CDIB& src, const Area& a) {
    // Whole bytes per pixel are required; 1-bit and 4-bit images would give 0 here, and
    // CompositeDIB keeps them off this path.
    const int bytesPerPixel = dst.GetBitCount() / 8;
    const std::size_t length = static_cast<std::size_t>(a.right - a.left) * bytesPerPixel;
    ForRows(a, [&](int r) {
        std::memcpy(dst.GetRow(r) + a.left * bytesPerPixel,
                    src.GetRow(r - a.sourceRowShift) +
                        (a.left - a.sourceColumnShift) * bytesPerPixel,
                    length);
    });
}

// Full opacity and normal mode are assumed, so the mask value alone is the weight. The mask is
// read at source coordinates, and a zero leaves the destination pixel as it was.
void SourceMaskBlend(const CDIB& dst, const CDIB& src, const CDIB& mask, const Area& a,
                     int alphaMode) {
    const int bits = dst.GetBitCount();
    ForRows(a, [&](int r) {
        const int sr = r - a.sourceRowShift;
        BYTE* drow = dst.GetRow(r);
        const BYTE* srow = src.GetRow(sr);
        for (int c = a.left; c < a.right; ++c) {
            const int sc = c - a.sourceColumnShift;
            const int m = MaskValue(mask, sc, sr);
            if (m == 0)
                continue;
            switch (bits) {
            case 24:
            case 32: {
                const int n = bits / 8;
                BlendNormal8(drow + n * c, srow + n * sc, m, n, alphaMode);
                break;
            }
            case 8: {
                BYTE& d = drow[c];
                const int diff = srow[sc] - d;
                // Rounds to nearest: with m = 128, a source of 200 over 100 adds 50.2 and gives
                // 150.
                d = static_cast<BYTE>(d + std::lrint(m * diff * kReciprocal255f));
                break;
            }
            case 16: {
                WORD& d = reinterpret_cast<WORD*>(drow)[c];
                const int diff = reinterpret_cast<const WORD*>(srow)[sc] - d;
                // The product can reach 65535 * 65535, too large for int, hence long long.
                d = static_cast<WORD>(d + ((static_cast<long long>(m) * diff) >> 16));
                break;
            }
            case 64: {
                WORD* d = reinterpret_cast<WORD*>(drow) + 4 * c;
                const WORD* s = reinterpret_cast<const WORD*>(srow) + 4 * sc;
                if (alphaMode != ALPHA_COLOR_ONLY) {
                    BlendNormal16(d, s, m, 4, alphaMode);
                } else {
                    // The fourth sample stays untouched. A full mask copies the source directly
                    // because the shift falls just short: for a difference of 1000, (65535 * 1000)
                    // >> 16 is 999.
                    for (int k = 0; k < 3; ++k)
                        d[k] =
                            m == 65535
                                ? s[k]
                                : static_cast<WORD>(
                                      d[k] + ((static_cast<long long>(m) * (s[k] - d[k])) >> 16));
                }
                break;
            }
            }
        }
    });
}

// Gives one weight per pixel from whichever masks exist, or maxValue without any. Each mask is
// read at its own image's coordinates. Two masks multiply, scaled by depth: 128 and 128 give 64 at
// 8, 24 and 32 bits. The shifts truncate, so 255 and 255 give 254 at 24 and 32 bits, while the
// rounded 8-bit case gives 255.
int CombinedMask(const CDIB* dstMask, const CDIB* srcMask, int dc, int dr, int sc, int sr, int bits,
                 int maxValue) {
    if (dstMask && srcMask) {
        const long long dm = MaskValue(*dstMask, dc, dr), sm = MaskValue(*srcMask, sc, sr);
        if (bits == 8)
            return static_cast<int>(std::lrint(sm * dm / 255.0));
        if (bits == 16 || bits == 64)
            return static_cast<int>((sm * dm) >> 16);
        return static_cast<int>((sm * dm) >> 8);
    }
    if (dstMask)
        return MaskValue(*dstMask, dc, dr);
    if (srcMask)
        return MaskValue(*srcMask, sc, sr);
    return maxValue;
}

// The general path; false when the progress function cancelled.
bool GeneralBlend(const CDIB& dst, const CDIB* dstMask, const CDIB& src, const CDIB* srcMask,
                  const CompositeParams& p, const Area& a, int maxValue, int e, double factor,
                  ImageProgressCallback progress, void* user) {
    const int bits = dst.GetBitCount();
    const bool gray16 = dst.GetPixelFormat() == PF_GRAY16;
    const int mode = p.blendMode;
    const bool anyMask = dstMask || srcMask;
    const bool plainOver =
        p.alphaMode == ALPHA_SOURCE_OVER && mode == BLEND_NORMAL && !anyMask && e == 255;
    std::atomic<bool> goOn{true};
    const int rows = a.Rows();
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForEach(a.bottom, a.top, kRowsPerPart, [&](int r) {
        // After a cancel, rows not yet begun are skipped, but finished ones stay blended in the
        // destination. Relaxed order is enough since the flag guards no other data.
        if (!goOn.load(std::memory_order_relaxed))
            return;
        // Dissolve draws from a generator seeded by the row, so that the picture does not
        // depend on how the rows are shared out over threads.
        if (mode == BLEND_DISSOLVE)
            CrtSrand(static_cast<unsigned>(1 + (r - a.bottom)));
        const int sr = r - a.sourceRowShift;
        BYTE* drow = dst.GetRow(r);
        const BYTE* srow = src.GetRow(sr);
        for (int c = a.left; c < a.right; ++c) {
            const int sc = c - a.sourceColumnShift;
            const int mask = CombinedMask(dstMask, srcMask, c, r, sc, sr, bits, maxValue);
            switch (bits) {
            case 1:
            case 4: {
                // These depths copy a pixel whole or not at all; mode and opacity play no part.
                // Two masks are tested separately because the scaled product can vanish: (10 * 20)
                // >> 8 is 0 though both are set.
                const bool selected = dstMask && srcMask ? MaskValue(*dstMask, c, r) != 0 &&
                                                               MaskValue(*srcMask, sc, sr) != 0
                                                         : anyMask && mask != 0;
                if (selected)
                    CopyPixel(srow, sc, drow, c, bits);
                break;
            }
            case 8: {
                // Grey weights are rounded, unlike the truncated colour ones below: mask 128 at 50
                // percent opacity (e = 127) gives 64 here and 63 there.
                const int w = static_cast<int>(std::lrint(mask * factor));
                if (w)
                    BlendGray8(drow + c, srow + sc, w, mode);
                break;
            }
            case 16: {
                if (!gray16)
                    break; // 5-5-5 pixels have no blend
                const int w = static_cast<int>(std::lrint(mask * factor));
                if (w)
                    BlendGray16(reinterpret_cast<WORD*>(drow) + c,
                                reinterpret_cast<const WORD*>(srow) + sc, w, mode);
                break;
            }
            case 24: {
                // A product up to 254 would divide to a weight of 0, so the pixel is skipped
                // early.
                if (mask * e <= 254)
                    break;
                const int w = mask * e / 255;
                if (mode == BLEND_NORMAL)
                    BlendNormal8(drow + 3 * c, srow + 3 * sc, w, 3, ALPHA_COLOR_ONLY);
                else
                    BlendMode8(drow + 3 * c, srow + 3 * sc, w, mode, 3, p.mixLevel);
                break;
            }
            case 32: {
                BYTE* d = drow + 4 * c;
                const BYTE* s = srow + 4 * sc;
                // Over an opaque pixel the result stays opaque, so a plain mix by source alpha
                // will do and d[3] is left alone. Source 200 over 100 at alpha 128 gives 150.2,
                // truncated to 150.
                if (plainOver && d[3] == 255) {
                    const float alpha = s[3] / 255.0f;
                    for (int k = 0; k < 3; ++k)
                        d[k] = static_cast<BYTE>(
                            std::min(255.0f, std::trunc(s[k] * alpha + d[k] * (1 - alpha))));
                    break;
                }
                const int w = mask * e / 255;
                if (!w)
                    break;
                if (mode == BLEND_NORMAL)
                    BlendNormal8(d, s, w, 4, p.alphaMode);
                else
                    BlendModeAlpha8(d, s, w, mode, p.alphaMode);
                break;
            }
            case 64: {
                // Both factors reach 65535, so the product needs long long.
                const int w = static_cast<int>(static_cast<long long>(mask) * e / 65535);
                if (!w)
                    break;
                WORD* d = reinterpret_cast<WORD*>(drow) + 4 * c;
                const WORD* s = reinterpret_cast<const WORD*>(srow) + 4 * sc;
                if (mode == BLEND_NORMAL)
                    BlendNormal16(d, s, w, 4, p.alphaMode);
                else
                    BlendModeAlpha16(d, s, w, mode, p.alphaMode);
                break;
            }
            }
        }
        // The callback runs only on the thread that called this function, and only at storage rows
        // divisible by 10, so the number of reports depends on which rows that thread gets. A null
        // user turns progress off, and cancelling with it.
        if (progress && user && std::this_thread::get_id() == caller && r % 10 == 0 &&
            !progress(user, static_cast<UINT>(r), static_cast<UINT>(rows)))
            goOn.store(false, std::memory_order_relaxed);
    });
    return goOn.load();
}

// An 8-bit mask as 16-bit grey values times 256.
CDIBPtr WidenMask(const CDIBPtr& mask) {
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory)
        return CDIBPtr();
    const CDIB& m = mask.Deref();
    CDIBPtr wide = factory->GetDIB(m.GetWidth(), m.GetHeight(), 16, 0, nullptr, nullptr, TRUE, 0);
    if (!wide)
        return wide;
    for (int y = 0; y < m.GetHeight(); ++y) {
        const BYTE* in = m.GetRow(y);
        WORD* out = reinterpret_cast<WORD*>(wide->GetRow(y));
        // The byte is promoted to int before the shift, so nothing is lost: 255 becomes 65280.
        for (int x = 0; x < m.GetWidth(); ++x)
            out[x] = static_cast<WORD>(in[x] << 8);
    }
    return wide;
}

} // namespace

int CompositeDIB(const CDIBPtr& destination, const CDIBPtr& destinationMask, const CDIBPtr& source,
                 const CDIBPtr& sourceMask, const CompositeParams& params,
                 ImageProgressCallback progress, void* user) {
    if (!destination || !source)
        return 0;
    const CDIB& dst = destination.Deref();
    const CDIB& src = source.Deref();
    // Only depth is compared, not pixel format; callers with differing formats go through one of
    // the two wrappers below.
    if (dst.GetBitCount() != src.GetBitCount())
        return 0;
    const bool sixteen = HasSixteenBitSamples(dst);
    if (!MaskFits(destinationMask, dst, sixteen) || !MaskFits(sourceMask, src, sixteen))
        return 0;
    if (destinationMask && sourceMask &&
        destinationMask->GetBitCount() != sourceMask->GetBitCount())
        return 0;

    const int bits = dst.GetBitCount();
    const int maxValue = bits == 16 || bits == 64 ? 65535 : 255;
    // Opacity on the sample scale, truncated: 50 percent is 127 of 255 or 32767 of 65535.
    const int e = static_cast<int>(static_cast<long long>(params.opacity) * maxValue / 100);
    const double factor = static_cast<double>(e) / maxValue;

    const Area area = FindArea(dst, src, params);
    if (area.Empty())
        return 1;

    const bool noMasks = !destinationMask && !sourceMask;
    const bool copyDepth = bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64;
    // Full weight everywhere makes the result equal to the source bytes, so no blending is needed.
    // Source-over is excluded because the source's alpha must then be mixed in.
    if (noMasks && e == maxValue && params.blendMode == BLEND_NORMAL &&
        params.alphaMode != ALPHA_SOURCE_OVER && copyDepth) {
        FastCopy(dst, src, area);
        return 1;
    }
    const bool maskDepth = bits == 8 || bits == 24 || bits == 32 || bits == 64 ||
                           (bits == 16 && dst.GetPixelFormat() == PF_GRAY16);
    // The grey test matters at 16 bits, since SourceMaskBlend treats such pixels as a single WORD
    // sample.
    if (params.opacity == 100 && params.blendMode == BLEND_NORMAL && !destinationMask &&
        sourceMask && maskDepth) {
        SourceMaskBlend(dst, src, sourceMask.Deref(), area, params.alphaMode);
        return 1;
    }
    return GeneralBlend(dst, destinationMask.Get(), src, sourceMask.Get(), params, area, maxValue,
                        e, factor, progress, user)
               ? 1
               : 0;
}

int CompositeDIBCopy(CDIBPtr& result, const CDIBPtr& destination, const CDIBPtr& destinationMask,
                     const CDIBPtr& source, const CDIBPtr& sourceMask,
                     const CompositeParams& params, ImageProgressCallback progress, void* user) {
    // Cleared before the inputs are read, so result must not be the same handle object as an
    // input. It is set again only after the blend succeeds.
    result.Reset();
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory || !destination || !source)
        return 0;
    CDIBPtr copy = factory->Duplicate(destination);
    if (!copy)
        return 0;
    const int code = destination->GetPixelFormat();
    CDIBPtr src = source->GetPixelFormat() == code ? source : ConvertDIB(source, code);
    if (!src)
        return 0;
    const bool sixteen = HasSixteenBitSamples(destination.Deref());
    auto widen = [&](const CDIBPtr& mask) {
        return mask && sixteen && mask->GetBitCount() == 8 ? WidenMask(mask) : mask;
    };
    const CDIBPtr dstMask = widen(destinationMask);
    const CDIBPtr srcMask = widen(sourceMask);
    // An empty handle is fine when no mask was given; here it means that widening one failed, and
    // going on would draw unmasked.
    if ((destinationMask && !dstMask) || (sourceMask && !srcMask))
        return 0;
    if (!CompositeDIB(copy, dstMask, src, srcMask, params, progress, user))
        return 0;
    result = copy;
    return 1;
}

int CompositeDIBInto(const CDIBPtr& destination, const CDIBPtr& destinationMask,
                     const CDIBPtr& source, const CDIBPtr& sourceMask,
                     const CompositeParams& params, ImageProgressCallback progress, void* user) {
    if (!destination || !source)
        return 0;
    const int code = destination->GetPixelFormat();
    const CDIBPtr src =
        source->GetPixelFormat() == code ? source : ConvertDIB(source, code, progress, user);
    if (!src)
        return 0;
    // Masks go in as they are: a destination with 16-bit samples needs 16-bit masks, or MaskFits
    // refuses them and the result is 0. Without a callback the blend cannot be cancelled, so it
    // never stops halfway through the caller's image.
    return CompositeDIB(destination, destinationMask, src, sourceMask, params, nullptr, nullptr);
}
