// CCrop: cuts a rectangle of an image into a new image of the rectangle's size, in the input's
// own pixel format (1, 4 and 8 bits grey or palette, 5-5-5, 24, 32 and 64 bits, 16-bit grey),
// alpha with the colour. The rectangle counts rows from the top; right and bottom are
// exclusive.
#pragma once

#include "imaging/ImageFilter.h"

class CCrop : public CImageFilter {
public:
    static constexpr int kKind = 55;

    CCrop();
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8206; }
    int SupportsHighBitDepth(const CFilterParams&) const override { return 1; }
    // The cut-out; empty for a rectangle that is empty, inverted or reaches outside the input,
    // a bandTarget of another size or depth than the cut, a failed allocation or a cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

    // Copies the rectangle's rows of in into out (the rectangle's size, in's bit count),
    // reporting whole percents after each row; 1 on success, 0 for a rectangle outside in, an
    // out of another shape, or a cancel.
    int CopyCropRows(const CDIBPtr& in, const CDIBPtr& out, const CCropParams& params);
};
