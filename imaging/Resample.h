// CResample: resizes its input to the target size of its parameters with a separable filter.
// Method 5 (the default) and method 9 use a cubic kernel; every other method a linear one.
// Reductions widen the kernel by the reduction ratio, so that every source pixel counts.
// 8-bit grey, 16-bit grey, 24-, 32- and 64-bit inputs keep their format.
#pragma once

#include "imaging/FilterParamClasses.h"
#include "imaging/ImageFilter.h"

#include <memory>

class CResample : public CImageFilter {
public:
    CResample();
    // Needs a CResampleParams; progress goes out per target row, 0 cancels.
    CDIBPtr Apply(const CDIBPtr& input, CFilterParams& params) override;
};
