// CDemosaik: turns the sensor samples of a RAW picture into full colour, in place on a 64-bit
// RGBA image (format 48). Each pixel arrives holding only the sample of its colour-filter
// colour in that colour's channel and leaves with red, green and blue. Two-by-two patterns
// run the stage pipeline (one parallel row loop per stage); pictures whose sensor rows arrive
// repeated go to the duplicated-row driver. Run it through CImageFilter::Run, never Apply.
//
// The record's fields read: cfaPattern (the colour-filter pattern word), layoutFlag (non-zero
// refuses), interpolation (the refinement level 0, 1 or 2), reductionA (rows stored that many
// times), reductionB (above 1 also selects the duplicated-row driver), colorCount (must be 3),
// channelGains (the white-balance multipliers of colours 0..3) and applyGains (run the colour
// balance and its undo), with the base's band rows, progress and progress range.
//
// One object runs one Apply at a time (the planes and the working image are members).
#pragma once

#include "develop/BayerDemosaicStages.h"
#include "imaging/DevelopFilterParams.h"
#include "imaging/ImageFilter.h"
#include "imaging/PixelMemory.h"

#include <memory>

class CDemosaik : public CImageFilter {
public:
    static constexpr int kKind = 25;
    // Marks an image as demosaiced; the develop processor adds it to the result.
    static constexpr DWORD kDemosaicedFlag = 0x20;
    // The pattern word of the six-by-six X-Trans layout.
    static constexpr int kXTransPattern = 9;

    CDemosaik();
    ~CDemosaik() override;

    // The demosaiced image, the same buffer as the input; empty for pattern 0, a refused record,
    // a failed allocation or a cancel, which leaves the stages already run written.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8148; }
    // The channel 3 the filter writes is the result's: Run keeps no alpha apart for it.
    int SupportsAlphaFormats(const CFilterParams&) const override { return 0; }
    int UseAccelerated(const CFilterParams& params) const override;

private:
    // The stages in their order; false at a refusal or a cancel.
    bool RunPipeline();
    // The six-by-six path: 1 on success (also for an image already demosaiced), 0 on a refusal
    // or a cancel.
    int DemosaicXTrans();
    bool ColorBalance(int base);
    bool InterpolateGreen(int base);
    bool InterpolateInterpolateRedAtBlueBlueAtRed(int base);
    bool InterpolateRedAndBlueAtGreen(int base);
    bool EnhanceGreen(int base);
    bool Median(int base);
    bool InterpolateBorder(int base);
    bool UndoColorBalance(int base);
    void FreePlanes();
    bayer::Mosaic Frame() const;
    bayer::Differences Planes() const;

    int m_width = 0;
    int m_height = 0;
    CDIBPtr m_working;
    WORD* m_bits = nullptr;
    // Both planes in one pixel block: the colour stage's first picture of the same size takes
    // its pages again instead of fresh ones.
    PixelMemoryPtr m_planes;
    int* greenMinusRed = nullptr;
    int* greenMinusBlue = nullptr;
    DWORD m_pattern = 0;
    CDemosaikParams* m_params = nullptr;
    bayer::BalanceFactors m_factors;
    int m_first = 0;
    int m_end = 0;
    int m_total = 0;
};

// True when the record asks for a demosaic the stages can do: a pattern, no unsupported
// layout, three colours and a refinement level of 0, 1 or 2. Logs a refusal.
bool IsDemosaicRecordAccepted(const CDemosaikParams& params);
