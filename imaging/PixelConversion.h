// Conversion costs between pixel-format codes, the choice of the cheapest acceptable format,
// and ConvertDIB, the one entry that turns an image of one code into another.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"
#include "platform/win/BitmapInfo.h"

// The cost of converting source to target: 0 for the same code, -1 for codes outside the
// table. The loss flag, when asked for, tells whether the conversion loses information.
int GetFormatConversionCost(int sourceCode, int targetCode, int* lossFlag = nullptr);
// The acceptable code of lowest cost (the later one among equals), or -1.
int FindNearestPixelFormat(int sourceCode, const int* acceptable, int count);
// A new image of the target code, the source itself when nothing needs doing, or empty. The
// colour table re-maps images of 8 bits or fewer and fills palette targets.
CDIBPtr ConvertDIB(const CDIBPtr& source, int targetCode, ImageProgressCallback progress = nullptr,
                   void* user = nullptr, const RGBQUAD* colorTable = nullptr, int colorCount = 0);
// The source itself when it has alpha, else its conversion to the cheaper of 48 and 296.
CDIBPtr ConvertToAlphaFormat(const CDIBPtr& source);
// Brings a 64-bit or 16-bit grey image to 8 bits per channel in place; false when that fails
// (the handle is then unchanged) or the handle is empty.
bool ConvertTo8BitPerChannel(CDIBPtr& image, ImageProgressCallback progress = nullptr,
                             void* user = nullptr);
