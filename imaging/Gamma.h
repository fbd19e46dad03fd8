// CGamma: the gamma filter. It maps 5-5-5 and 24-bit pixels through a CGammaTable; images
// of 1, 4 and 8 bits keep their pixels and take the parameters' colour list, mapped, as their
// colour table (the source's own table when the list is empty).
#pragma once

#include "imaging/FilterParamClasses.h"
#include "imaging/ImageFilter.h"
#include "platform/win/BitmapInfo.h"

#include <memory>
#include <vector>

class CGamma : public CImageFilter {
public:
    CGamma();
    // With the in-place flag the source's own rows are corrected and the source is the result.
    CDIBPtr Apply(const CDIBPtr& input, CFilterParams& params) override;
};
