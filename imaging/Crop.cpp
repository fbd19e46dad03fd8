/*
 * Cuts a rectangle out of an image without changing the pixel format. Apply checks the rectangle,
 * picks or creates the target and lets CopyCropRows fill it. CopyCropRows repeats the shape checks
 * itself, so it can also be called directly. The rectangle counts rows from the top while GetRow
 * counts from the bottom, so both row indices are flipped.
 */
#include "imaging/Crop.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelRotation.h"
#include "platform/win/Log.h"

#include <cmath>
#include <cstring>

namespace {

bool InsideImage(const RECT& r, const CDIB& image) {
    return r.left >= 0 && r.top >= 0 && r.right <= image.GetWidth() &&
           r.bottom <= image.GetHeight() && r.left < r.right && r.top < r.bottom;
}

// Maps finished rows into the caller's share of the progress: 2 of 4 rows between 0.5 and 1.0 give
// 75.
int Percent(int done, int rows, double from, double to) {
    return static_cast<int>(std::lround((from + (to - from) * done / rows) * 100.0));
}

} // namespace

CCrop::CCrop() {
    supportedFormats = {PF_GRAY1,  PF_PALETTE1, PF_GRAY4,  PF_PALETTE4, PF_GRAY8, PF_PALETTE8,
                        PF_RGB555, PF_BGR24,    PF_BGRA32, PF_RGBA64,   PF_GRAY16};
    alphaMode = 2;
}

CDIBPtr CCrop::Apply(const CDIBPtr& in, CFilterParams& base) {
    auto& params = static_cast<CCropParams&>(base);
    if (!in)
        return CDIBPtr();
    currentInput = in;
    const CDIB& src = in.Deref();
    const RECT& r = params.cropRect;
    CDIBPtr output;
    if (!InsideImage(r, src)) {
        LogWarning("imaging", "crop (%d, %d, %d, %d) lies outside the %d x %d input", r.left, r.top,
                   r.right, r.bottom, src.GetWidth(), src.GetHeight());
    } else if (params.bandTarget) {
        // The band target is taken unchecked here; CopyCropRows refuses it if its size or depth
        // does not match.
        output = params.bandTarget;
    } else if (IsOutputSizeAllowed(r.right - r.left, r.bottom - r.top, src.GetBitCount())) {
        // Bit count alone cannot tell 16-bit grey from 5-5-5, hence the extra flag in the GetDIB
        // call. Without a factory the output stays empty.
        if (const std::shared_ptr<CDIBFactory> factory = GetDIBFactory())
            output = factory->GetDIB(r.right - r.left, r.bottom - r.top, src.GetBitCount(),
                                     src.GetPaletteSize(), src.GetPalette(), nullptr,
                                     src.GetPixelFormat() == PF_GRAY16 ? TRUE : FALSE, 0);
    }
    // A refused or cancelled copy gives an empty result, so a partly filled image is not returned.
    if (output && !CopyCropRows(in, output, params))
        output.DropRef();
    currentInput.DropRef();
    return output;
}

int CCrop::CopyCropRows(const CDIBPtr& in, const CDIBPtr& out, const CCropParams& params) {
    if (!in || !out)
        return 0;
    const CDIB& src = in.Deref();
    const CDIB& dst = out.Deref();
    const RECT& r = params.cropRect;
    const int bits = dst.GetBitCount();
    const int w = r.right - r.left;
    if (!InsideImage(r, src) || dst.GetWidth() != w || dst.GetHeight() != r.bottom - r.top ||
        bits != src.GetBitCount()) {
        LogWarning("imaging", "crop rows: the %d x %d x %d target does not fit the cut",
                   dst.GetWidth(), dst.GetHeight(), bits);
        return 0;
    }
    const int h = dst.GetHeight(), inHeight = src.GetHeight();
    for (int i = 0; i < h; ++i) {
        // With 10 input rows, top 2 and bottom 5, i = 0 copies stored row 7 to row 2 and i = 2
        // copies row 5 to row 0.
        const BYTE* from = src.GetRow(inHeight - 1 - r.top - i);
        BYTE* to = dst.GetRow(h - 1 - i);
        if (bits == 1 || bits == 4) {
            // Pixels narrower than a byte are set one by one; clearing the row first gives the
            // unused bits at its end a defined value.
            std::memset(to, 0, std::size_t(dst.GetStride()));
            for (int j = 0; j < w; ++j)
                CopyPixel(from, r.left + j, to, j, bits);
        } else if (bits % 8 == 0) {
            const std::size_t bytes = std::size_t(bits / 8);
            std::memcpy(to, from + bytes * std::size_t(r.left), bytes * std::size_t(w));
        }
        if (params.progress) {
            const int p1 = Percent(i + 1, h, params.progressFrom, params.progressTo);
            // The callback runs only when the rounded percent rises, so a tall image does not call
            // it for every row.
            if (p1 > Percent(i, h, params.progressFrom, params.progressTo) &&
                !params.progress(params.progressUser, UINT(p1), 100))
                return 0;
        }
    }
    return 1;
}
