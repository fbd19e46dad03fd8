// The CPU passes of the Gaussian blur: a separable tent (triangle) filter, one pass down every
// column from the input into the output, then one pass along every row in place. Running sums
// make the work per sample the same at every radius. TentBlur has a fractional half-width and
// single-precision sums; TentBlurInt a whole-number half-width and integer sums.
//
// Lines run on the worker pool in ThreadCount() chunks (the results do not depend on the
// split); neighbouring columns, and in the row pass neighbouring rows, run side by side in
// vector lanes, each lane doing the plain loop's float operations in its order.
#pragma once

#include "imaging/FilterParamClasses.h"
#include "platform/win/BitmapInfo.h"

// The sample layout a kernel variant filters. Gray16Wide is the fractional 16-bit variant for
// radii above 127, whose edge weights are multiplied in 64 bits.
enum class TentLayout { Colour24, Gray8, Gray16, Gray16Wide };

// Rows of one image pair, storage order: row i of the input and of the output.
struct TentImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    const BYTE* const* inputRows = nullptr;
    BYTE* const* outputRows = nullptr;
};

// 1 when both passes ran to the end. 0 when the bit count does not suit the layout (the output
// untouched), on a cancel through params' progress (the output partly filtered; a cancel in
// the column pass skips the row pass), or for a radius whose half-width no line can hold.
// Progress counts width + height lines and is reported from the calling thread.
int TentBlur(TentLayout layout, const TentImage& image, const CGaussianBlurParams& params);
int TentBlurInt(TentLayout layout, const TentImage& image, const CGaussianBlurParams& params);

// The same over rows that follow at ((bitCount x width + 31) / 32) x 4 bytes from the bits.
int TentBlur(TentLayout layout, BYTE* outputBits, const BITMAPINFOHEADER* inputHeader,
             const BYTE* inputBits, const CGaussianBlurParams& params);
int TentBlurInt(TentLayout layout, BYTE* outputBits, const BITMAPINFOHEADER* inputHeader,
                const BYTE* inputBits, const CGaussianBlurParams& params);

// For tests: 0 runs the plain lane loops, 1 the AVX2 ones where the processor has them, -1
// chooses by the processor again.
void SetTentVectorFormsForTesting(int mode);
