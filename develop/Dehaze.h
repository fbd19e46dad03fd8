// CDehaze: atmospheric haze removed from a photo by the dehaze effect, drawn on a private
// context that keeps the effect between runs. No CPU path. Run it through CImageFilter::Run.
#pragma once

#include "imaging/DevelopFilterParams.h"
#include "imaging/ImageFilter.h"

#include <memory>

class CD2DFilterContext;

class CDehaze : public CImageFilter {
public:
    static constexpr int kKind = 64;

    CDehaze();
    ~CDehaze() override;

    // A new image of the input's size and format (48 or 296); empty when the context, the
    // upload, the effect or the drawing fails.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8244; }

    // The context of the first Apply, or null (for tests).
    CD2DFilterContext* GetFilterContext() const { return m_context.get(); }

private:
    std::unique_ptr<CD2DFilterContext> m_context;
};
