// CPhotoEffect: one of the 21 built-in photo looks applied in full, through the look's colour
// cube picture and the photo-effect Direct2D effect. No CPU path: a failed drawing is an empty
// result. Run it through CImageFilter::Run.
#pragma once

#include "imaging/DevelopFilterParams.h"
#include "imaging/ImageFilter.h"

class CPhotoEffect : public CImageFilter {
public:
    static constexpr int kKind = 67;
    static constexpr int kEffectCount = 21; // effect indexes 0 to 20

    CPhotoEffect();

    // A new image of the input's size and format (48 or 296) with every colour replaced by the
    // look's; empty for an effect index outside 0 to 20 or when the drawing fails.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8240; }
};
