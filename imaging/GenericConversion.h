// The generic converter behind ConvertDIB for palette, grey and 5-5-5 targets, and the colour
// reduction of 24-bit images to 8-bit palette or 16-bit 5-5-5 images.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"
#include "imaging/PixelMemory.h"
#include "platform/win/BitmapInfo.h"

#include <memory>

// What the generic converter gives back: a new header (40 bytes and room for the target's
// colour table) and new pixels, both the caller's; or, when nothing needs doing, neither and
// isSource set (the source's own header and pixels stand for the result).
struct ConvertedPixels {
    std::unique_ptr<BYTE[]> header;
    PixelMemoryPtr pixels;
    bool isSource = false;
};

// Converts raw pixels of one format code into another; false for a pair it does not serve, on
// a refusal by the callback and when memory is short. The colour table and count re-map onto
// a given table at targets 132 and 136.
bool ConvertPixelsToFormat(int sourceCode, const BITMAPINFO* sourceHeader, const BYTE* sourcePixels,
                           int targetCode, ConvertedPixels& out, ImageProgressCallback progress,
                           void* user, const RGBQUAD* colorTable, int colorCount);

// Reduces a 24-bit image to 8 bits (count 2 ... 256) or 16 bits 5-5-5 (count 0). Methods:
// 0 plain, 1 ordered dither, 2 error diffusion (the only one that takes a table), 3 optimal
// palette. Empty on any refusal.
CDIBPtr ReduceDIBColors(const CDIBPtr& source, int method, int bits, int colorCount,
                        const RGBQUAD* colorTable);
