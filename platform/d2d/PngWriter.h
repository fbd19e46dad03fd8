// The imaging component's PNG encoder for Direct2D bitmaps, over Qt's PNG writer.
#pragma once

#include "platform/d2d/D2DInterfaces.h"

#include <string>

// Writes the bitmap (32-bit BGRA, premultiplied, its first row the picture's top) as an 8-bit
// RGBA PNG with straight alpha. The file appears under its name only once it is complete: it is
// written under a temporary name in the same folder and renamed. False, with nothing left
// behind, when the bitmap cannot be read or the file cannot be written (logged).
bool WriteBitmapToPng(ID2D1DeviceContext* context, ID2D1Bitmap1* bitmap, const std::wstring& path);
