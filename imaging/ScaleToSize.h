// ScaleDIBToSize and its reducers: enlargements and 32-bit images go to the resampling filter;
// every other reduction averages power-of-two blocks of the source in integer arithmetic.
// Row numbers are storage rows (0 = bottom). The upright flag 1 keeps the rows' order, 0 turns
// the picture upside down.
#pragma once

#include "imaging/DIBPtr.h"
#include "platform/win/BitmapInfo.h"
#include "platform/win/Rect.h"

// Target width in the low 32 bits of size, height in the high 32 bits. 1 with the result set.
int ScaleDIBToSize(const CDIBPtr& source, CDIBPtr& result, UINT64 size, int grayFlag);
int ScaleDIBInto(const CDIBPtr& source, CDIBPtr& target, int upright);
int ResampleToDestinationSize(const CDIBPtr& source, CDIBPtr& target, int upright);
// Sources of 1, 4, 8, 5-5-5 and 24 bits (16-bit grey as its high byte) into a 24-bit target.
int DownscaleToRGB24(const CDIBPtr& source, const CDIBPtr& target, int upright);
int DownscaleRGBA16ToRGB24(const CDIBPtr& source, const CDIBPtr& target, int upright);
// A 64-bit source with its alpha into a 32-bit B, G, R, A target (straight alpha).
int DownscaleRGBA16ToBGRA32(const CDIBPtr& source, const CDIBPtr& target, int upright);
int DownscaleGray8(const CDIBPtr& source, const CDIBPtr& target, int upright);
bool IsGray8DownscaleCase(CDIBPtr source, SIZE target);

// Adds the B, G, R values of count pixels from firstColumn on to sums[0..2].
void SumRowPixels(const BYTE* row, int bitCount, const RGBQUAD* table, int firstColumn, int count,
                  int rowLength, int sums[3]);
// The B, G, R bytes of a pixel: in the row at 24 bits, the colour-table entry at 8 bits or
// fewer, the scratch filled with the expanded values at 5-5-5.
const BYTE* GetPixelBGR(int bitCount, const RGBQUAD* table, const BYTE* row, int column,
                        int rowLength, BYTE scratch[3]);
// One B, G, R pixel interpolated in quarter steps at column position s of stored row y (the
// row pointer) with row phase q (0 .. 3); the next row is rowLength bytes further.
void SampleBilinearQuarter24(const BYTE* row, int rowLength, BYTE* out, int width, int height,
                             double s, int y, int q);
