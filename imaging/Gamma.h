// CGamma: the gamma filter. It maps 5-5-5 and 24-bit pixels through a CGammaTable; images
// of 1, 4 and 8 bits keep their pixels and take the parameters' colour list, mapped, as their
// colour table (the source's own table when the list is empty).
#pragma once

#include "imaging/FilterParams.h"
#include "imaging/ImageFilter.h"
#include "platform/win/BitmapInfo.h"

#include <memory>
#include <vector>

class CGammaParams : public CFilterParams {
public:
    bool Equals(const CFilterParams& other) const override;
    std::unique_ptr<CFilterParams> Clone() const override;

    double gamma = 1.0;
    std::vector<RGBQUAD> colors;
};

class CGamma : public CImageFilter {
public:
    CGamma();
    // With the in-place flag the source's own rows are corrected and the source is the result.
    bool Apply(CDIBPtr& result, const CDIBPtr& input, CFilterParams& params) override;
};
