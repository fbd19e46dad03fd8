// CResample: resizes its input to the target size of its parameters with a separable filter.
// Method 5 (the default) and method 9 use a cubic kernel; every other method a linear one.
// Reductions widen the kernel by the reduction ratio, so that every source pixel counts.
// 8-bit grey, 16-bit grey, 24-, 32- and 64-bit inputs keep their format.
#pragma once

#include "imaging/FilterParams.h"
#include "imaging/ImageFilter.h"

#include <memory>

class CResampleParams : public CFilterParams {
public:
    bool Equals(const CFilterParams& other) const override;
    std::unique_ptr<CFilterParams> Clone() const override;

    int width = 0;
    int height = 0;
    int method = 5;
    int flag = 1;
};

class CResample : public CImageFilter {
public:
    CResample();
    // Needs a CResampleParams; progress goes out per target row, 0 cancels.
    bool Apply(CDIBPtr& result, const CDIBPtr& input, CFilterParams& params) override;
};
