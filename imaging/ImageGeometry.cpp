/*
 * Turns one image into another of a new size, orientation or depth. ResizeDIB chooses among three
 * paths: the CResample filter, a nearest-pixel copy, and a streaming reduction fed with source
 * rows one after another. It sends a target that grows on either side to the filter, because the
 * nearest copy's row arithmetic holds only for a target no larger than the source. Rotation,
 * mirroring and the nearest copy share one helper that allocates a target of the source's own
 * depth and palette. A cancel gives up the partly filled target by returning an empty handle.
 */
#include "imaging/ImageGeometry.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/ImageFilter.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelMath.h"
#include "imaging/PixelRotation.h"
#include "imaging/Resample.h"
#include "imaging/RowLoop.h"
#include "imaging/StreamingRowScaler.h"
#include "imaging/StretchRow.h"

#include <algorithm>

namespace {

// An empty image of the source's bit count and colour table at another size.
CDIBPtr MakeLike(const CDIB& src, int width, int height) {
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory)
        return CDIBPtr();
    // The bit count alone cannot tell 16-bit gray from 16-bit colour, so the header's compression
    // field is passed on; without it a gray source would get a target not marked as gray.
    const BOOL gray16 = src.GetBitmapInfo()->bmiHeader.biCompression == BI_GRAY16;
    return factory->GetDIB(width, height, src.GetBitCount(), src.GetPaletteSize(), src.GetPalette(),
                           nullptr, gray16, 0);
}

// Copies whole pixels without blending, so palette indexes stay valid under the colour table taken
// from the source and no depth needs a conversion. The target must not be larger than the source,
// which ResizeDIB has made sure of.
CDIBPtr ResizeNearest(const CDIB& src, int w, int h, ImageProgressCallback progress, void* user) {
    const int bits = src.GetBitCount();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64)
        return CDIBPtr();
    CDIBPtr target = MakeLike(src, w, h);
    if (!target)
        return target;
    const int H = src.GetHeight(), W = src.GetWidth();
    for (int y = 0; y < h; ++y) {
        // MulDiv rounds to the nearest row: 10 rows reduced to 4 read rows 0, 3, 5 and 8. With h
        // <= H the last index is at most H - 1; a growing target could round up to row H, past the
        // image.
        const BYTE* from = src.GetRow(MulDiv(y, H, h));
        BYTE* to = target->GetRow(y);
        if (bits == 64)
            StretchRow64(from, W, to, w);
        else
            StretchRowNearest(from, W, to, w, bits);
        if (progress && !progress(user, static_cast<UINT>(y), static_cast<UINT>(h)))
            return CDIBPtr();
    }
    return target;
}

CDIBPtr ResizeStreaming(const CDIBPtr& original, int w, int h, bool sharpen,
                        ImageProgressCallback progress, void* user) {
    // The row scaler reads up to 24 bits: wider sources are brought down first.
    CDIBPtr source = original;
    // 16-bit gray stays gray at 8 bits, while the two four-channel formats become 24-bit, so a
    // streamed result carries no alpha.
    const int code = original->GetPixelFormat();
    if (code == PF_GRAY16)
        source = ConvertDIB(original, PF_GRAY8);
    else if (code == PF_BGRA32 || code == PF_RGBA64)
        source = ConvertDIB(original, PF_BGR24);
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!source || !factory)
        return CDIBPtr();
    const CDIB& src = source.Deref();
    // Only a gray palette gives an 8-bit gray target. Other palette images come out as 24-bit
    // colour, since a weighted mean of two table colours need not be in the table.
    const bool gray = IsGrayPaletteHeader(&src.GetBitmapInfo()->bmiHeader);
    CDIBPtr target = gray ? factory->GetGrayDIB(w, h, nullptr)
                          : factory->GetDIB(w, h, 24, 0, nullptr, nullptr, FALSE, 0);
    if (!target)
        return target;
    // The scaler copies a whole table for the depth; a short colour table is padded.
    RGBQUAD table[256] = {};
    std::copy(src.GetPalette(), src.GetPalette() + std::min(256, src.GetPaletteSize()), table);
    CStreamingRowScaler scaler;
    const int W = src.GetWidth(), H = src.GetHeight();
    if (scaler.Init(SIZE{W, H}, SIZE{w, h}, src.GetBitCount(), gray, table, sharpen) != 0)
        return CDIBPtr();
    int row = 0, pushed = 0, written = 0;
    // One push finishes at most one target row, and the same target row is offered again until the
    // scaler reports it finished. Once the source is used up, its last row is pushed repeatedly
    // until the remaining target rows are done.
    while (written < h) {
        ++pushed;
        const int finished = scaler.PushRow(src.GetRow(row), target->GetRow(written));
        if (row < H - 1)
            ++row;
        if (progress && !progress(user, static_cast<UINT>(pushed), static_cast<UINT>(H)))
            return CDIBPtr();
        if (finished)
            ++written;
    }
    return target;
}

} // namespace

// Goes straight to the filter, whatever the sizes. The target size is not checked here, and
// useVectorPath keeps the default of the params, unlike in ResizeDIB.
CDIBPtr ResampleDIB(const CDIBPtr& source, SIZE target, int resampleMethod,
                    ImageProgressCallback progress, void* user) {
    if (!source)
        return CDIBPtr();
    CResample filter;
    CResampleParams params;
    params.progress = progress;
    params.progressUser = user;
    params.targetWidth = target.cx;
    params.targetHeight = target.cy;
    params.method = resampleMethod;
    return filter.Run(source, params);
}

// Growth on a single side is enough to force method 2. The weight test uses MulDiv's rounding:
// 8192 to 1 gives 0.5, rounded to 1, and passes, while 8193 to 1 gives 0 and moves to the filter.
// Method 3 uses no such weights and skips that test.
CDIBPtr ResizeDIB(const CDIBPtr& source, SIZE target, int method, ImageProgressCallback progress,
                  void* user, int resampleMethod, int resampleFlag) {
    if (!source || target.cx <= 0 || target.cy <= 0)
        return CDIBPtr();
    const CDIB& src = source.Deref();
    // The streaming reduction weighs in 1/4096 and cannot reduce beyond 8192 to 1.
    if (target.cx > src.GetWidth() || target.cy > src.GetHeight() ||
        (method != 3 && (MulDiv(target.cx, 4096, src.GetWidth()) == 0 ||
                         MulDiv(target.cy, 4096, src.GetHeight()) == 0)))
        method = 2;
    if (method == 2) {
        CResample filter;
        CResampleParams params;
        params.progress = progress;
        params.progressUser = user;
        params.targetWidth = target.cx;
        params.targetHeight = target.cy;
        params.method = resampleMethod;
        params.useVectorPath = resampleFlag;
        return filter.Run(source, params);
    }
    if (method == 3)
        return ResizeNearest(src, target.cx, target.cy, progress, user);
    return ResizeStreaming(source, target.cx, target.cy, method == 1, progress, user);
}

CDIBPtr RotateDIBByRightAngle(const CDIBPtr& source, int angle, ImageProgressCallback progress,
                              void* user, double progressStart, double progressEnd) {
    if (!source)
        return CDIBPtr();
    // Adding one turn before the remainder brings -90 to 270, and 450 still comes to 90; this
    // covers angles down to -360. An angle of 0 also yields a new image.
    const int a = (angle + 360) % 360;
    if (a != 0 && a != 90 && a != 180 && a != 270)
        return CDIBPtr();
    const SIZE size = GetRotatedSize(source->GetSize(), a);
    CDIBPtr target = MakeLike(source.Deref(), size.cx, size.cy);
    if (!target || !RotateDIBPixels(source, target, a, progress, user, progressStart, progressEnd))
        return CDIBPtr();
    return target;
}

// Mirroring keeps the size, so the target matches the source in shape, depth and palette. With
// both flags zero the pixels still go through MirrorDIBPixels into a new image.
CDIBPtr FlipDIB(const CDIBPtr& source, int mirrorHorizontally, int mirrorVertically,
                ImageProgressCallback progress, void* user, double progressStart,
                double progressEnd) {
    if (!source)
        return CDIBPtr();
    CDIBPtr target = MakeLike(source.Deref(), source->GetWidth(), source->GetHeight());
    if (!target || !MirrorDIBPixels(source, target, mirrorHorizontally, mirrorVertically, progress,
                                    user, progressStart, progressEnd))
        return CDIBPtr();
    return target;
}

CDIBPtr FlattenDIBOnColor(const CDIBPtr& source, COLORREF background) {
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!source || !factory || source->GetPixelFormat() != PF_BGRA32)
        return CDIBPtr();
    const CDIB& src = source.Deref();
    const int w = src.GetWidth(), h = src.GetHeight();
    CDIBPtr target = factory->GetDIB(w, h, 24, 0, nullptr, nullptr, FALSE, 0);
    if (!target)
        return target;
    // Kept in blue, green, red order to match the bytes of a pixel, so that one index c serves
    // source, background and target.
    const float bg[3] = {static_cast<float>(GetBValue(background)),
                         static_cast<float>(GetGValue(background)),
                         static_cast<float>(GetRValue(background))};
    const CDIB& dst = target.Deref();
    rfpar::ForEach(0, h, kRowsPerPart, [&](int y) {
        const BYTE* in = src.GetRow(y);
        BYTE* out = dst.GetRow(y);
        for (int x = 0; x < w; ++x, in += 4, out += 3) {
            // The colour is weighted by alpha here, so the source must hold colours not yet
            // multiplied by it. The cast drops the fraction: 200 at alpha 128 over 100 gives about
            // 150.2, stored as 150.
            const float a = in[3] * kReciprocal255f;
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<BYTE>(in[c] * a + (1 - a) * bg[c]);
        }
    });
    return target;
}
