/*
 * Rates conversions between pixel-format codes and carries them out. ConvertDIB first tries a
 * converter made for the exact pair, then goes through 24-bit BGR when either side is 64-bit,
 * 16-bit grey or 32-bit, and leaves the other pairs to the generic converter. The cost table only
 * helps to choose a target, as in ConvertToAlphaFormat; it does not steer the route ConvertDIB
 * takes. Failures come back as empty handles.
 */
#include "imaging/PixelConversion.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DedicatedConverters.h"
#include "imaging/GenericConversion.h"
#include "imaging/PixelFormat.h"

#include <climits>

namespace {

// The position of a code here is its row (as source) and its column (as target) in kCosts, so the
// list and the table must change together.
constexpr int kCodes[11] = {37, 40, 48, 65, 68, 72, 80, 129, 132, 136, 296};

// Cost, with 100 added where the conversion loses information.
constexpr int kCosts[11][11] = {
    /* 37 */ {0, 1, 3, 110, 108, 106, 107, 109, 105, 104, 2},
    /* 40 */ {103, 0, 2, 110, 108, 106, 107, 109, 105, 104, 1},
    /* 48 */ {103, 102, 0, 110, 108, 107, 106, 109, 105, 104, 101},
    /* 65 */ {7, 8, 10, 0, 2, 4, 6, 1, 3, 5, 9},
    /* 68 */ {5, 6, 8, 110, 0, 2, 4, 109, 1, 3, 7},
    /* 72 */ {106, 3, 5, 110, 108, 0, 2, 109, 107, 1, 4},
    /* 80 */ {106, 104, 1, 110, 108, 102, 0, 109, 107, 103, 105},
    /* 129 */ {105, 3, 4, 109, 108, 106, 107, 0, 1, 2, 10},
    /* 132 */ {105, 2, 3, 110, 108, 106, 107, 109, 0, 1, 4},
    /* 136 */ {104, 1, 3, 110, 108, 105, 106, 109, 107, 0, 2},
    /* 296 */ {103, 102, 1, 110, 108, 106, 107, 109, 105, 104, 0},
};

int IndexOfCode(int code) {
    for (int i = 0; i < 11; ++i)
        if (kCodes[i] == code)
            return i;
    return -1;
}

// Wraps the generic converter's output as a factory image.
CDIBPtr Wrap(ConvertedPixels& converted) {
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory || !converted.header || !converted.pixels)
        return CDIBPtr();
    // The image is built over the existing buffer without a copy. The buffer is released from
    // converted only once the image exists; until then converted still owns it and frees it on
    // failure.
    CDIBPtr image = factory->GetDIBOverMemory(std::move(converted.header), converted.pixels.get());
    if (image)
        converted.pixels.release();
    return image;
}

CDIBPtr Generic(const CDIBPtr& source, int targetCode, ImageProgressCallback progress, void* user,
                const RGBQUAD* colorTable, int colorCount) {
    ConvertedPixels converted;
    if (!ConvertPixelsToFormat(source->GetPixelFormat(), source->GetBitmapInfo(), source->GetBits(),
                               targetCode, converted, progress, user, colorTable, colorCount))
        return CDIBPtr();
    // The converter can report that the source already serves; the same handle then goes back, so
    // the result may share its pixels with the source.
    if (converted.isSource)
        return source;
    return Wrap(converted);
}

CDIBPtr FromBGR24(const CDIBPtr& bgr, int targetCode, ImageProgressCallback progress, void* user) {
    // The default branch stands for PF_BGRA32, so callers may pass only the three codes that
    // ConvertDIB checks for.
    switch (targetCode) {
    case PF_RGBA64:
        return ConvertBGR24ToRGBA64(bgr, progress, user);
    case PF_GRAY16:
        return ConvertBGR24ToGray16(bgr, progress, user);
    default:
        return ConvertBGR24ToBGRA32(bgr, progress, user);
    }
}

CDIBPtr ToBGR24(const CDIBPtr& source, int sourceCode, ImageProgressCallback progress, void* user) {
    // As in FromBGR24, the default branch stands for one format, here a PF_BGRA32 source.
    switch (sourceCode) {
    case PF_RGBA64:
        return ConvertRGBA64ToBGR24(source, progress, user);
    case PF_GRAY16:
        return ConvertGray16ToBGR24(source, progress, user);
    default:
        return ConvertBGRA32ToBGR24(source, progress, user);
    }
}

} // namespace

int GetFormatConversionCost(int sourceCode, int targetCode, int* lossFlag) {
    const int from = IndexOfCode(sourceCode);
    const int to = IndexOfCode(targetCode);
    if (from < 0 || to < 0) {
        // The flag is cleared for unknown codes too, so only the -1 result tells them from a
        // lossless conversion.
        if (lossFlag)
            *lossFlag = 0;
        return -1;
    }
    // From 296 to 40 the entry is 102: cost 2 with loss. From 40 to 296 it is 1: cost 1 without
    // loss.
    const int entry = kCosts[from][to];
    if (lossFlag)
        *lossFlag = entry >= 100 ? 1 : 0;
    return entry % 100;
}

int FindNearestPixelFormat(int sourceCode, const int* acceptable, int count) {
    int best = INT_MAX;
    int result = -1;
    // Walking backwards with a strict comparison lets the later entry win among equal costs.
    for (int i = count - 1; i >= 0; --i) {
        // Loss plays no part in the choice, because the cost comes without its 100. From 129, code
        // 37 (5, with loss) beats code 296 (10, without).
        const int cost = GetFormatConversionCost(sourceCode, acceptable[i]);
        if (cost >= 0 && cost < best) {
            best = cost;
            result = acceptable[i];
        }
    }
    return result;
}

CDIBPtr ConvertDIB(const CDIBPtr& source, int targetCode, ImageProgressCallback progress,
                   void* user, const RGBQUAD* colorTable, int colorCount) {
    if (!source || !source->GetBits())
        return CDIBPtr();
    const int s = source->GetPixelFormat();
    const int t = targetCode;
    if (s == PF_NONE)
        return CDIBPtr();
    if (t == s) {
        // Equal codes still need work when a colour table is given for an indexed image, as its
        // pixels may have to be matched to other colours.
        if (source->GetBitCount() <= 8 && colorTable)
            return Generic(source, t, progress, user, colorTable, colorCount);
        return source;
    }
    // The pairs with a converter of their own.
    if (s == PF_BGR24 && t == PF_BGRA32)
        return ConvertBGR24ToBGRA32(source, progress, user);
    if (s == PF_BGRA32 && t == PF_GRAY8)
        return ConvertBGRA32ToGray8(source, progress, user);
    if (s == PF_GRAY8 && t == PF_BGRA32)
        return ConvertGray8ToBGRA32(source, progress, user);
    if (s == PF_GRAY16 && t == PF_BGRA32)
        return ConvertGray16ToBGRA32(source, progress, user);
    if (s == PF_BGRA32 && t == PF_BGR24)
        return ConvertBGRA32ToBGR24(source, progress, user);
    if (s == PF_RGBA64 && t == PF_BGRA32)
        return ConvertRGBA64ToBGRA32(source, progress, user);
    if (s == PF_BGRA32 && t == PF_RGBA64)
        return ConvertBGRA32ToRGBA64(source, progress, user);
    if (s == PF_RGBA64 && t == PF_GRAY16)
        return ConvertRGBA64ToGray16(source, progress, user);
    if (s == PF_GRAY16 && t == PF_RGBA64)
        return ConvertGray16ToRGBA64(source, progress, user);

    // Targets without a direct converter are reached in two steps: an 8-bit grey source for
    // PF_RGBA64 first becomes BGR24 and then 64-bit. The colour table goes to the first step only,
    // and both steps get the same callback.
    if (t == PF_RGBA64 || t == PF_GRAY16 || t == PF_BGRA32) {
        if (s == PF_BGR24)
            return FromBGR24(source, t, progress, user);
        CDIBPtr bgr = Generic(source, PF_BGR24, progress, user, colorTable, colorCount);
        if (!bgr)
            return CDIBPtr();
        return FromBGR24(bgr, t, progress, user);
    }
    // The mirror case: the source is brought to BGR24 first, which is already the answer when that
    // is the target. Otherwise the generic converter finishes the job and receives the colour
    // table.
    if (s == PF_RGBA64 || s == PF_GRAY16 || s == PF_BGRA32) {
        CDIBPtr bgr = ToBGR24(source, s, progress, user);
        if (!bgr || t == PF_BGR24)
            return bgr;
        return Generic(bgr, t, progress, user, colorTable, colorCount);
    }
    return Generic(source, t, progress, user, colorTable, colorCount);
}

CDIBPtr ConvertToAlphaFormat(const CDIBPtr& source) {
    if (!source)
        return CDIBPtr();
    const int s = source->GetPixelFormat();
    if (s == PF_BGRA32 || s == PF_RGBA64)
        return source;
    // Listed last, 64 bits wins a tie.
    constexpr int alphaCodes[] = {PF_BGRA32, PF_RGBA64};
    // A BGR24 source goes to 296 (cost 1 against 2), a 16-bit grey one to 48 (1 against 5). An
    // unknown source code finds no target, and ConvertDIB answers with an empty handle.
    return ConvertDIB(source, FindNearestPixelFormat(s, alphaCodes, 2));
}

bool ConvertTo8BitPerChannel(CDIBPtr& image, ImageProgressCallback progress, void* user) {
    if (!image)
        return false;
    const int code = image->GetPixelFormat();
    CDIBPtr converted;
    // A 64-bit image becomes 24-bit, so its alpha is dropped. Formats other than these two are
    // left as they are and count as success.
    if (code == PF_RGBA64)
        converted = ConvertRGBA64ToBGR24(image, progress, user);
    else if (code == PF_GRAY16)
        converted = ConvertGray16ToGray8(image, progress, user);
    else
        return true;
    if (!converted)
        return false;
    // The flags must be copied before the handle is replaced, since the old image is reached
    // through that handle.
    converted->AddProcessingFlags(image->GetProcessingFlags());
    image = converted;
    return true;
}
