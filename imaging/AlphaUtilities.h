// Whole-image helpers: fills, the alpha channel (set, copy, extract, write back, premultiply,
// unpremultiply), mean brightness under a mask, row copies and a checkerboard. Alpha images
// are codes 296 (byte 3 of each pixel) and 48 (the fourth 16-bit sample). Stored rows count
// from the bottom. Refusals are false, empty or -1; targets are untouched then.
#pragma once

#include "imaging/DIBPtr.h"
#include "platform/win/WinTypes.h"

#include <utility>

bool FillDIB(CDIBPtr image, COLORREF colour, WORD alpha);
bool SetDIBAlpha(CDIBPtr image, float level);
bool CopyAlphaChannel(CDIBPtr source, CDIBPtr target);
CDIBPtr ExtractAlphaAsGray(CDIBPtr source);
// 1 when every alpha of a 296 or 48 image is full; 0 for any other image.
int IsDIBFullyOpaque(const CDIBPtr& image);
bool WriteGrayAsAlpha(CDIBPtr grey, CDIBPtr target);
// The filter framework's names for the alpha steps.
inline bool CopyDIBAlpha(CDIBPtr source, CDIBPtr target) {
    return CopyAlphaChannel(std::move(source), std::move(target));
}
inline CDIBPtr ExtractDIBAlpha(CDIBPtr source) {
    return ExtractAlphaAsGray(std::move(source));
}
inline bool SetDIBAlphaFromGray(CDIBPtr grey, CDIBPtr target) {
    return WriteGrayAsAlpha(std::move(grey), std::move(target));
}
CDIBPtr PremultiplyDIB(CDIBPtr source);
CDIBPtr UnpremultiplyDIB(CDIBPtr source);
// Mean of (R + G + B) / 3 over the pixels the mask lets through (a zero mask byte or sample
// excludes one); a mask of another size than the image gives -1.
int MeanGray24(CDIBPtr image, CDIBPtr mask);
int MeanGray64(CDIBPtr image, CDIBPtr mask);
// The repair brush's names for them.
inline int MeanLumaUnderMask8(CDIBPtr image, CDIBPtr mask) {
    return MeanGray24(std::move(image), std::move(mask));
}
inline int MeanLumaUnderMask16(CDIBPtr image, CDIBPtr mask) {
    return MeanGray64(std::move(image), std::move(mask));
}
// Target rows [firstTarget, endTarget) receive source rows from firstSource on.
bool CopyDIBRows(CDIBPtr source, CDIBPtr target, int firstTarget, int endTarget, int firstSource);
// An n x n 296 image: the first colour in the bottom-left and top-right quadrants.
CDIBPtr MakeCheckerboardDIB(int n, COLORREF first, COLORREF second);
