// CDevelopRedEye: removes red eye from a developed photo. Every eye is a circle (centre, size,
// darkening amount); inside it red pixels lose saturation and are darkened, with a soft edge,
// in HSL space. Eye positions are measured in a reference picture and placed into the
// developed one through the develop geometry when the run has develop settings. Formats 48
// and 40; run it through CImageFilter::Run after SetInput.
#pragma once

#include "develop/DevelopGeometry.h"
#include "imaging/DevelopFilterParams.h"
#include "imaging/ImageFilter.h"

#include <memory>
#include <vector>

// What the develop processor hands the geometry of a red-eye run: the turn it adds in degrees
// and its mirroring switch.
struct RedEyeGeometryRecord {
    int extraRotation = 0;
    int mirrorHorizontally = 0;
};

class CDevelopRedEye : public CImageFilter {
public:
    CDevelopRedEye();
    ~CDevelopRedEye() override;

    // region: the part of the developed picture the input covers; referenceSize: the picture
    // the eye lists are measured in; targetSize: the developed picture's size (0 x 0: the
    // geometry's output). geometry and settings are not owned and may be null.
    void SetInput(const RECT& region, SIZE referenceSize, SIZE targetSize,
                  const RedEyeGeometryRecord* geometry, CDevelopParams* settings);
    // The input (in place) or a copy with every eye corrected; empty when the centre and size
    // lists differ in length, the input is not the region's size, or on a cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    int SupportsAlphaFormats(const CFilterParams&) const override { return 0; }

    bool CorrectEyes(const CDIBPtr& input, const CDIBPtr& output);
    // The three tables for the current sample maximum, kept while it stays.
    void BuildLookupTables();
    // The feather and core weights of point (x, y) (rows from the top of the developed
    // picture), summed over the eyes and clamped after each; false outside every eye.
    bool GetEyeWeights(int x, int y, double& feather, double& core) const;
    void CorrectPixel8(BYTE& red, BYTE& green, BYTE& blue, double core, double feather) const;
    void CorrectPixel16(WORD& red, WORD& green, WORD& blue, double core, double feather) const;

    const std::vector<RECT>& EyeRects() const { return m_eyeRects; }

private:
    // The correction at either depth: HSL in and out as floats.
    void CorrectHSL(float& saturation, float& lightness, float hue, double core,
                    double feather) const;
    void BuildEyeRects(bool& ok);

    CDevelopParams* m_settings = nullptr;
    RECT m_region{};
    SIZE m_referenceSize{};
    SIZE m_targetSize{};
    std::unique_ptr<CDevelopGeometry> m_geometry;
    std::vector<RECT> m_eyeRects;
    std::vector<double> m_hueTable;
    std::vector<double> m_saturationTable;
    std::vector<double> m_lightnessTable;
    int m_maximum = 255;
    int m_tablesMaximum = 255;
    const RedEyeGeometryRecord* m_geometryRecord = nullptr;
    const CRedEyeParams* m_params = nullptr;
    int m_hasDevelopSettings = 0;
};
