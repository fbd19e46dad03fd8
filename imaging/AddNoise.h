// CAddNoise: adds repeatable random noise to a 24-bit image, to a share of its pixels,
// optionally favouring pixels near a reference colour, per channel (with an optional positive
// tint) or as one gray value per pixel. The same seed and settings give the same image.
#pragma once

#include "imaging/FilterParams.h"
#include "imaging/ImageFilter.h"
#include "platform/win/BitmapInfo.h"

#include <tuple>

class CAddNoiseParams : public CFilterParamsOf<CAddNoiseParams> {
public:
    auto Fields() const {
        return std::tie(density, range, useTint, limitToColor, monochrome, tint, referenceColor,
                        seed);
    }

    int density = 500;    // used limited to 1 .. 1000
    int range = 32;       // the amplitude, used limited to 1 .. 255
    int useTint = 0;      // non-zero adds the per-channel tint noise
    int limitToColor = 0; // non-zero spares pixels far from referenceColor
    int monochrome = 0;   // non-zero: one gray value per pixel
    // The tint bounds tintRed, tintGreen and tintBlue as the bytes of one colour value (red in
    // the low byte); 0 counts as 1.
    COLORREF tint = 0;
    COLORREF referenceColor = 0;
    int seed = 1; // used limited to 1 .. 999

    BYTE TintRed() const { return BYTE(tint & 0xFF); }
    BYTE TintGreen() const { return BYTE((tint >> 8) & 0xFF); }
    BYTE TintBlue() const { return BYTE((tint >> 16) & 0xFF); }
};

// The noise kernel: output pixels from input pixels (both 24 bits, the same size, DWORD rows in
// storage order), one sequence seeded from params for the whole image. filter is not used.
// 1 on success; 0 for a missing header or pixels, an input that is not 24-bit, or a cancel
// through params' progress (called after every row with the row index and the height).
int AddNoise24(const CImageFilter* filter, const BITMAPINFOHEADER* outputHeader, BYTE* outputBits,
               const BITMAPINFOHEADER* inputHeader, const BYTE* inputBits,
               const CAddNoiseParams& params);

class CAddNoise : public CImageFilter {
public:
    static constexpr int kKind = 30;

    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8135; }
    // Unbanded: a banded run would repeat the sequence in every band, and the picture would
    // depend on the processor count.
    int SupportsBanding() const override { return 0; }
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

    // AddNoise24 for this filter.
    bool AddNoise24(const BITMAPINFOHEADER* outputHeader, BYTE* outputBits,
                    const BITMAPINFOHEADER* inputHeader, const BYTE* inputBits,
                    const CAddNoiseParams& params) const;
};
