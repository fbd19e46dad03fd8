/*
 * Settles which image a library filter writes into and which rows it must fill. Without a band
 * target the filter gets a new image and every row; with one it writes into that image, limited to
 * the band's rows. An empty image in the result means failure, and ApplyLibraryCore then skips the
 * filter's core.
 */
#include "imaging/LibraryFilterSupport.h"

#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"

#include <algorithm>

CDIBPtr NewImageLike(const CDIB& in, bool withColourTable) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory)
        return CDIBPtr();
    return factory->GetDIB(in.GetWidth(), in.GetHeight(), in.GetBitCount(),
                           withColourTable ? in.GetPaletteSize() : 0,
                           withColourTable ? in.GetPalette() : nullptr, nullptr,
                           in.GetPixelFormat() == PF_GRAY16 ? TRUE : FALSE, 0);
}

LibraryFilterOutput BandOutputFor(const CDIB& in, const CFilterParams& params, const char* name) {
    LibraryFilterOutput out;
    if (!params.bandTarget) {
        out.image = NewImageLike(in, true);
        out.endRow = in.GetHeight();
        return out;
    }
    const CDIB& target = params.bandTarget.Deref();
    if (target.GetWidth() != in.GetWidth() || target.GetHeight() != in.GetHeight() ||
        target.GetPixelFormat() != in.GetPixelFormat()) {
        LogWarning("imaging",
                   "%s: the %d x %d band target of format %d does not match the %d x %d "
                   "input of format %d",
                   name, target.GetWidth(), target.GetHeight(), target.GetPixelFormat(),
                   in.GetWidth(), in.GetHeight(), in.GetPixelFormat());
        return out;
    }
    out.image = params.bandTarget;
    out.firstRow = std::clamp(params.firstRow, 0, in.GetHeight());
    // The lower bound is the clamped firstRow rather than 0, so the range can be empty but never
    // reversed: at height 100, rows 120 to 110 become 100 to 100.
    out.endRow = std::clamp(params.endRow, out.firstRow, in.GetHeight());
    return out;
}
