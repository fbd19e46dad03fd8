// CDevelopTuningPartIII: the last tone pass of a development. In one pass over the pixels it
// adds the global and local clarity (a tone-weighted push away from a Gaussian blur), the soft
// focus glow (a mix toward the blur with screen and overlay parts), the post-crop vignette, and
// the display aids of the develop view: the clipping marks and the local-mask overlay.
//
// Record: CDevelopTuningPartIIIParams. Its fields are read as this filter knows them:
// useLocalAdjustments is the mask display flag, imageSize the reference (full image) size,
// regionRect the working image's place in the full image and vignetteRect the crop rectangle,
// which is the processing region: pixels outside it are left as they are. All rectangles count
// rows from the top of the full image; the centre of the vignette and the masks are read at
// full-image positions.
#pragma once

#include "imaging/DevelopFilterParams.h"
#include "imaging/ImageFilter.h"

#include <memory>

// The shape of the post-crop vignette in full-image pixels; made by MakeVignetteGeometry.
struct VignetteGeometry {
    double ax = 0.0, ay = 0.0;   // semi-axes
    double axk = 0.0, ayk = 0.0; // inner corner offsets
    double bx = 0.0, by = 0.0;   // corner radii
    double q = 1.0;              // corner scale
    double falloff = 0.0;        // D: the darkening inside fades as exp(-s^2 / D)
};

// The vignette of a region of size width x height for the record's radius, feathering and
// roundness.
VignetteGeometry MakeVignetteGeometry(double width, double height, double radius, double feathering,
                                      double roundness);
// The signed shape value of the offset (x, y) from the centre: negative inside, 0 on the edge,
// positive outside; an ellipse for positive roundness, a rounded rectangle otherwise.
double VignetteShapeDistance(double x, double y, const VignetteGeometry& g, double roundness);

class CDevelopTuningPartIII : public CImageFilter {
public:
    static constexpr int kKind = 52;

    // Lists 8-bit grey, 16-bit grey, 24-bit colour and 64-bit colour, in that order.
    CDevelopTuningPartIII();

    // The processed image: the input itself with the in-place flag, else a changed copy; empty
    // for another bit count, a failed blur or a cancel (an in-place input may then be partly
    // changed).
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    int GetKind() const override { return kKind; }
    // Alpha is kept apart by the framework: the pass never sees it.
    int SupportsAlphaFormats(const CFilterParams&) const override { return 0; }

    // The tone weight and clarity gain for n entries (256 or 65536); kept while n stays.
    void PrepareClarityTables(int n);
    const double* ToneWeights() const { return m_toneWeight.get(); }
    const double* ClarityGains() const { return m_clarityGain.get(); }

    // Fractions of the caller's task: start, the blur's 10 % and 70 % points, end.
    double progressStart = 0.0;
    double progress10 = 0.0;
    double progress70 = 0.0;
    double progressEnd = 1.0;

private:
    template <class Sample>
    friend int ApplyTuningPartIII(CDevelopTuningPartIII& filter, const CDIBPtr& out,
                                  const CDIBPtr& src, const CDevelopTuningPartIIIParams& params);
    // The two transfer tables around the colour matrix, for n entries.
    bool PrepareColorTables(int n, int kindA, int kindB);

    std::unique_ptr<double[]> m_toneWeight;
    int m_toneWeightCount = 0;
    std::unique_ptr<double[]> m_clarityGain;
    int m_clarityGainCount = 0;
    std::unique_ptr<int32_t[]> m_colorTableA;
    std::unique_ptr<int32_t[]> m_colorTableB;
};

// The per-depth drivers: 8-bit grey and 24-bit colour; 16-bit grey and 64-bit colour. 1 when
// the pass ran to its end.
int ApplyTuningPartIII8(CDevelopTuningPartIII& filter, const CDIBPtr& out, const CDIBPtr& src,
                        const CDevelopTuningPartIIIParams& params);
int ApplyTuningPartIII16(CDevelopTuningPartIII& filter, const CDIBPtr& out, const CDIBPtr& src,
                         const CDevelopTuningPartIIIParams& params);
