/*
 * Picks a form of the image that GDI accepts, converting or flattening it when its pixel format
 * requires, then copies it 1:1 or stretches it into the rectangle. The converted copy lives until
 * the call returns, so its bits stay valid while GDI reads them.
 */
#include "imaging/DrawDIB.h"

#include "imaging/DIB.h"
#include "imaging/DedicatedConverters.h"
#include "imaging/ImageGeometry.h"
#include "platform/mfc/WinGdi.h"

namespace {

// The form of the image GDI can be given: no alpha, no 16-bit samples, no private headers.
CDIBPtr DrawableForm(const CDIBPtr& image, const COLORREF* background) {
    switch (image->GetPixelFormat()) {
    case 296:
        // Without a background there is nothing to flatten onto.
        return background ? FlattenDIBOnColor(image, *background) : CDIBPtr();
    case 48:
        return ConvertRGBA64ToBGR24(image);
    case 80:
        return ConvertGray16ToBGR24(image);
    default:
        return image;
    }
}

} // namespace

BOOL DrawDIBToDC(const CDIBPtr& image, HDC dc, const RECT& rect, int stretchMode,
                 const COLORREF* background) {
    if (!image || !image->GetBitmapInfo())
        return FALSE;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const CDIBPtr drawable = DrawableForm(image, background);
    // Checked again because DrawableForm answers null for an alpha image without a background.
    if (!drawable || !drawable->GetBitmapInfo())
        return FALSE;
    const int imageWidth = drawable->GetWidth();
    const int imageHeight = drawable->GetHeight();
    int drawn = 0;
    // A mirrored rectangle has a negative width or height, which cannot match the image size, so
    // it takes the stretching branch.
    if (width == imageWidth && height == imageHeight) {
        drawn =
            SetDIBitsToDevice(dc, rect.left, rect.top, static_cast<DWORD>(width),
                              static_cast<DWORD>(height), 0, 0, 0, static_cast<UINT>(imageHeight),
                              drawable->GetBits(), drawable->GetBitmapInfo(), DIB_RGB_COLORS);
    } else {
        // The mode is not restored afterwards; the DC keeps it for later stretches.
        if (stretchMode != 0)
            SetStretchBltMode(dc, stretchMode);
        drawn =
            StretchDIBits(dc, rect.left, rect.top, width, height, 0, 0, imageWidth, imageHeight,
                          drawable->GetBits(), drawable->GetBitmapInfo(), DIB_RGB_COLORS, SRCCOPY);
    }
    // Both GDI calls return the number of scan lines, with 0 for failure.
    return drawn != 0 ? TRUE : FALSE;
}
