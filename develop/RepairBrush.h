// CRepairBrush: heals one clone-and-heal stroke. The area under the stroke (the target) gets
// the smooth colour of its own surroundings plus the fine texture of the source area, which
// lies at the record's offset; the result is blended in through the stroke's soft mask.
// Formats 40 and 48; run it through CImageFilter::Run.
#pragma once

#include "imaging/DevelopFilterParams.h"
#include "imaging/ImageFilter.h"

class CRepairBrush : public CImageFilter {
public:
    CRepairBrush();

    // The healed image: the input itself with the in-place flag, else a copy; empty on any
    // failure of the chain or a cancel inside one of its blurs.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    int SupportsAlphaFormats(const CFilterParams&) const override { return 0; }

    // The target rectangle and the source rectangle (the target moved by the offset), both
    // clipped to the image and to each other's size; false when the target ends up empty.
    bool ComputeRects(const CRepairBrushParams& params, const CDIB& image, RECT& target,
                      RECT& source) const;
    bool PrepareAreas(const CRepairBrushParams& params, const CDIB& image, RECT& target,
                      RECT& source) const {
        return ComputeRects(params, image, target, source);
    }
    // Heals output (the input or its copy) from input; false when any step fails.
    bool Heal(const CDIBPtr& output, const CDIBPtr& input, const CRepairBrushParams& params);
    // Moves texture, made from patch at level, so that it centres on patch's local mean over a
    // blur of 0.6 x diameter; a failed blur leaves it unshifted.
    static void ShiftTextureToLocalMean(const CDIBPtr& patch, const CDIBPtr& texture, int level,
                                        int diameter);
};
