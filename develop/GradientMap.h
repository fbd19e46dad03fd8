// CGradientMap: every pixel replaced by the point of a two-colour gradient that its luminance
// picks, the dark colour at black and the light colour at white; alpha passes through. A CPU
// filter over the worker pool; run it through CImageFilter::Run.
#pragma once

#include "imaging/DevelopFilterParams.h"
#include "imaging/ImageFilter.h"

class CGradientMap : public CImageFilter {
public:
    static constexpr int kKind = 60;

    CGradientMap();

    // The mapped image: the record's band image when one is set (it must have the input's size
    // and format), else a new one. Empty when no output can be had, or on cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8236; }
};
