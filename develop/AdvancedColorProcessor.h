// The advanced colour processor: prepares the per-hue colour adjustments of the develop
// settings (the AdvancedHSL curves or sliders, black and white, saturation and vibrance) so that
// the develop processor's per-pixel routines can apply them. Curves mode keeps three 256-entry
// hue curves; sliders and black-and-white modes build small 16-bit colour tables over R, G, B
// with the CIECAM02 colour appearance model.
#pragma once

#include "develop/ColorLut.h"
#include "imaging/FilterParams.h"

#include <memory>
#include <vector>

class CDevelopParams;
class ToneRangeWeights;

class CAdvancedColorProcessorParams : public CFilterParams {
public:
    CAdvancedColorProcessorParams();

    bool Equals(const CFilterParams& other) const override;
    std::unique_ptr<CFilterParams> Clone() const override;

    int mode = 1;         // 0 curves, 1 sliders, 2 black and white; -1 unset prepares as 1
    float saturation = 0; // fraction
    float vibrance = 0;   // fraction
    std::vector<int> hueCurve, saturationCurve, brightnessCurve;         // 256 each
    std::vector<float> hueSliders, saturationSliders, brightnessSliders; // 8 each, fractions
    float tintAmount = 0;                                                // fraction
    float tintHue = 0;                                                   // degrees
};

class CAdvancedColorProcessor {
public:
    CAdvancedColorProcessor();
    ~CAdvancedColorProcessor();
    CAdvancedColorProcessor(const CAdvancedColorProcessor&) = delete;
    CAdvancedColorProcessor& operator=(const CAdvancedColorProcessor&) = delete;

    // Prepares the state for params; 1 when ready. amountTable asks for the table over the local
    // saturation amount as well (sliders and black-and-white modes).
    int Prepare(const CAdvancedColorProcessorParams& params, int is16, int unused, int amountTable);

    // The per-pixel operations of the prepared state; each takes one pixel's R, G, B (16-bit or
    // 8-bit as prepared) and updates them in place. Out-of-range values are clamped first.
    // Through the colour table (the table modes); unchanged when no table was prepared.
    void ApplyColorTable(int& r, int& g, int& b) const;
    // Through the table over the local saturation amount (-100 .. 100, held there); amount 0 is
    // ApplyColorTable, and without the amount table the pixel is left as it is.
    void ApplyColorTableWithAmount(int& r, int& g, int& b, int amount) const;
    // Saturation by amount (percent; +64 doubles it), vibrance, and the curves' per-hue hue,
    // saturation and brightness changes, in HSL (curves mode). Grey pixels pass unchanged.
    void ApplyHslAdjustment(int& r, int& g, int& b, int amount) const;

    int mode = 1;
    float vibrance = 0;
    int saturationPercent = 0;
    int hueCurve[256] = {};
    int saturationCurve[256] = {};
    int brightnessCurve[256] = {};
    int vibranceTableSize = 0;
    float vibranceTableSizeF = 0;
    std::unique_ptr<ToneRangeWeights> vibranceCurves;
    const float* vibranceWeights = nullptr;
    int is16 = 0;
    int maximum = 255;
    int curvesUsed = 0;
    // R, G, B (8 nodes each) to R, G, B.
    ColorLutPtr rgbTable;
    // Amount (3 nodes: -100, 0, 100), then R, G, B (8 nodes each), to R, G, B.
    ColorLutPtr amountTable;
    int amountTableFlag = 0;

private:
    int PrepareCurves(const CAdvancedColorProcessorParams& params);
    int PrepareTables(const CAdvancedColorProcessorParams& params);
};

// This piece's spelling of the class.
using AdvancedColorProcessor = CAdvancedColorProcessor;

// Expands eight hue-band values into a curve over 256 hue bins (bin j: hue j x 1.40625
// degrees): each band adds its value on its plateau and a Gaussian falloff beside it, and each
// bin is held between the two bands that meet at its nearest band boundary.
void BuildHueBandCurve(const float bands[8], float curve[256]);

// The colour processor's settings of a develop: the AdvancedHSL mode (black and white with the
// Exposure group's Treatment 1), saturation and vibrance in percent, and the sliders, the
// black-and-white bands and tint, or the hue curves of that mode.
CAdvancedColorProcessorParams ColorProcessorParams(const CDevelopParams& params, double saturation,
                                                   double vibrance);
