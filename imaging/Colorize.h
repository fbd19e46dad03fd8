// CColorize: a toned monochrome picture: each pixel's brightness picks a colour of one hue and
// saturation, from black through the hue to near white. 8-bit gray or 24-bit input, always a
// 24-bit output. Only the kind table builds it.
#pragma once

#include "imaging/ImageFilter.h"

#include <array>
#include <tuple>

// Defaults of our choosing: a sepia-like warm tone.
class CColorizeParams : public CFilterParamsOf<CColorizeParams> {
public:
    auto Fields() const { return std::tie(hue, saturation); }

    int hue = 8;         // hundredths of the colour circle
    int saturation = 40; // hundredths
};

// Entry i (B, G, R) is the 8-bit HSL conversion of hue x 0.01, saturation x 0.01 and
// lightness i / 256, in single precision.
std::array<BYTE, 768> ColorizeTable(const CColorizeParams& params);

class CColorize : public CImageFilter {
public:
    static constexpr int kKind = 18;

    CColorize() { supportedFormats = {72, 40}; }
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8141; }
    int SupportsBanding() const override { return 1; }
    // A new 24-bit image; empty for another record, an input that is neither 8- nor 24-bit, no
    // image or a cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};
