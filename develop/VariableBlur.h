// CVariableBlur: a blur whose radius changes from pixel to pixel, taken from an 8-bit mask
// (mask mode) or, when the record carries develop settings, from their Detail local
// adjustments (detail mode: where their sharpness sums below zero). Apply converts grey inputs
// to a format the passes handle, runs the chosen pass (VariableBlurPasses.h) once per
// iteration, the later ones in place on the output, and converts the result back.
//
// Record: CVariableBlurParams. Its fields as this filter reads them: strength is the amount of
// the mask mode, passes the iteration count, useDevelopMasks the mask-overlay flag of the
// detail mode, regionRect the part of the full image the source covers and imageSize the
// reference size; the base's scale is the detail mode's working scale.
#pragma once

#include "imaging/DevelopFilterParams.h"
#include "imaging/ImageFilter.h"

#include <atomic>
#include <cstdint>

class CVariableBlur : public CImageFilter {
public:
    static constexpr int kKind = 49;

    // Lists 24-bit colour, 64-bit colour, 8-bit grey and 16-bit grey, in that order.
    CVariableBlur();

    // The blurred image in the input's format; empty for an unusable input or record, a failed
    // allocation, a refusal of the passes or a cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8152; }

    // Lines the passes have finished over the whole run, and lines in all iterations.
    std::atomic<int32_t> linesDone{0};
    int32_t linesTotal = 0;
};
