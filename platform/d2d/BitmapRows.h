// Upload into and read-back from a bitmap with an explicit row order. The engine itself never
// flips: bitmap row 0 is memory row 0 unless the caller asks for the flipped order.
#pragma once

#include "platform/d2d/D2DInterfaces.h"

enum class D2DRowOrder {
    Storage, // bitmap row r <-> memory row r
    Flipped, // bitmap row r <-> memory row (height - 1 - r)
};

HRESULT UploadD2DBitmapRows(ID2D1Bitmap* bitmap, const void* data, UINT32 pitch, D2DRowOrder order);
// Reads every row of any bitmap (CPU-readable or not) into data.
HRESULT ReadD2DBitmapRows(ID2D1Bitmap* bitmap, void* data, UINT32 pitch, D2DRowOrder order);
// Whether every pixel of the bitmap is known to be transparent black: a new bitmap, or one
// cleared transparent as a whole since. Drawing over such a bitmap with source-over is copying.
bool IsD2DBitmapKnownTransparent(ID2D1Bitmap* bitmap);
// Whether the bitmap was made over another object's pixels (CreateSharedBitmap): a drawing
// into it, or anything else written to it, never reaches them.
bool IsD2DBitmapOverSharedPixels(ID2D1Bitmap* bitmap);
// Whether every pixel of a premultiplied 8-bit BGRA bitmap has full alpha (false for other
// formats); reads until a pixel does not.
bool IsD2DBitmapOpaque(ID2D1Bitmap* bitmap);
// For a bitmap over shared pixels whose owner knows every alpha is full (a picture decoded from
// a format without alpha): IsD2DBitmapOpaque answers without reading them while the bitmap
// reads them in place. Does nothing for other bitmaps.
void MarkD2DBitmapSharedPixelsOpaque(ID2D1Bitmap* bitmap);
// The pixels a bitmap made over shared pixels still shows as they lie (nothing was written to
// it since); null for other bitmaps.
const BYTE* D2DBitmapSharedPixels(ID2D1Bitmap* bitmap);
// Whether every pixel of the bitmap outside *inside (storage rows) is a copy of the shared
// pixels *from at the same places, rows at the bitmap's pitch: so a composition leaves its lower
// input where the upper one does not reach. False once anything may have written the bitmap
// since, and for bitmaps that cannot say.
bool D2DBitmapCopiesSharedPixelsOutside(ID2D1Bitmap* bitmap, const BYTE** from,
                                        D2D1_RECT_U* inside);
// The pixel store of a bitmap that only its caller holds, taken out of it instead of read back:
// a block of the shared pixel pool (rfmem), rows at the bitmap's pitch in storage order, owed
// fills written. The bitmap must not be used afterwards. Null (nothing taken) when something
// else holds the bitmap, or its pixels are shared or mapped.
BYTE* TakeD2DBitmapPixelBlock(ID2D1Bitmap* bitmap);
