// CDistortionCorrection: corrects the geometry of photographs by inverse mapping. Radial lens
// distortion (a cubic model or an arctangent one), lateral chromatic aberration (red and blue
// scaled about the lens centre), an optional per-pixel lens model, a zoom about the centre and,
// in the same pass, the suppression of purple fringes along strong edges. The point functions
// carry positions through the same model; SolveDistortionCubic inverts the cubic.
#pragma once

#include "imaging/ImageFilter.h"
#include "platform/win/WinTypes.h"

#include <array>
#include <memory>

class CDistortionCorrection : public CImageFilter {
public:
    static constexpr int kKind = 22;

    // Lists 8-bit gray, 24-bit, 32-bit and 64-bit and filters alpha with the colour.
    CDistortionCorrection();
    ~CDistortionCorrection() override;

    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8149; }
    int SupportsHighBitDepth(const CFilterParams&) const override { return 1; }
    // The corrected image (a deep copy when the record asks for no correction); empty for
    // another record, a zoom of 0, a model above 2, a band target of another shape, an edge
    // map that could not be made, another bit count, no image or a cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

    // Makes sure the cache holds the blurred gray edge map of input for the key (keySize, rect,
    // radius); the key also holds the input itself and its size, so that another picture under
    // the same key is never served the earlier one's map. Non-zero when the cache holds it.
    int PrepareEdgeMap(const CDIBPtr& input, SIZE keySize, const RECT& rect, float radius);
    // The cached edge map, empty before the first fringe run.
    const CDIBPtr& CachedEdgeMap() const { return m_edgeMap; }
    // Entry i is e^(-(i - 128)^2 / 128): how near a hue index is to the fringe hue.
    const std::array<float, 256>& HueDistanceCurve() const { return m_hueCurve; }

private:
    struct EdgeMapKey {
        SIZE size{-1, -1};
        RECT rect{};
        float radius = 1.0f;
        CDIBPtr source;
        SIZE sourceSize{};
    };

    void ReleaseEdgeMap();

    CDIBPtr m_edgeMap;
    EdgeMapKey m_edgeKey;
    std::array<float, 256> m_hueCurve{};
};

// The radius t with t + k t^3 = r, in double: the one real root of the cubic, or of three the
// one the selection rule picks. Negative when k < 0 and r lies past the curve's maximum.
double SolveDistortionCubic(double k, double r);

// Moves points (x, y) of the corrected w x h picture to where they come from in the
// uncorrected one, as the filter moves pixels (lens centre at the picture's centre); with a
// lens model, through it first. Models above 2 and a zoom of 0 leave the points unchanged.
void DistortionUnmapPoints(int width, int height, int amount, int amountMode, int zoom,
                           POINT* points, int count, std::shared_ptr<CLensFunModWrapper> lensModel);
// Moves points of the uncorrected picture to where they land in the corrected one; the lens
// model, when given, last.
void DistortionMapPoints(int width, int height, int amount, int amountMode, int zoom, POINT* points,
                         int count, std::shared_ptr<CLensFunModWrapper> lensModel);

// The diagnostic text context the shell and the develop pipeline open at start-up. Nothing is
// ever drawn through it, so it keeps its values and holds no display context.
struct DebugTextDC {
    HDC dc = nullptr;
    int x = 0;
    int y = 0;
    std::array<int, 3> fixedValues{30, 10, 0};
};
void InitDebugTextDC(DebugTextDC& record, int x, int y);
void ReleaseDebugTextDC(DebugTextDC& record);
