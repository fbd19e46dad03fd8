// Five artistic filters that move pixels about a centre: CSwirl twists the picture, CBulge
// inflates or pinches it, CRipple adds concentric waves, CRadialWaves waves that run round the
// centre, and CShear slants it. Each maps every output pixel back to a source position and
// samples there; a source outside the input paints the background colour, unless the record
// keeps the pixel's own coordinate instead. Only the kind table builds them.
#pragma once

#include "imaging/ImageFilter.h"

#include <tuple>

// Defaults of our choosing: a half-turn swirl of the middle third of the picture.
class CSwirlParams : public CFilterParamsOf<CSwirlParams> {
public:
    auto Fields() const {
        return std::tie(centerX, centerY, radius, angle, falloff, displaceX, displaceY, keepOutside,
                        backgroundColor);
    }

    int centerX = 500;   // thousandths of the width, used limited to 0 .. 1000
    int centerY = 500;   // thousandths of the height from the bottom row, limited to 0 .. 1000
    int radius = 300;    // thousandths of the diagonal, limited to 0 .. 1000
    int angle = 100;     // twist at the centre in steps of pi/200, limited to -200 .. 200
    int falloff = 2;     // exponent, limited to 1 .. 100 (0 or less counts as 1)
    int displaceX = 1;   // move pixels horizontally
    int displaceY = 1;   // move pixels vertically
    int keepOutside = 1; // a source coordinate outside takes the pixel's own coordinate
    COLORREF backgroundColor = 0;
};

// Defaults of our choosing: a moderate inflation of the middle of the picture, bilinear.
class CBulgeParams : public CFilterParamsOf<CBulgeParams> {
public:
    auto Fields() const {
        return std::tie(centerX, centerY, radius, strength, displaceX, displaceY, keepOutside,
                        backgroundColor, interpolation);
    }

    int centerX = 500;  // thousandths of the width (not limited)
    int centerY = 500;  // thousandths of the height from the bottom row (not limited)
    int radius = 350;   // thousandths of the diagonal
    int strength = 500; // times 0.0003: above 0 inflates, below 0 pinches, 0 leaves the image
    int displaceX = 1;
    int displaceY = 1;
    int keepOutside = 1;
    COLORREF backgroundColor = 0;
    int interpolation = 1; // 0 nearest, 1 bilinear, any other value bicubic
};

// Defaults of our choosing: a slant of 0.09 pixel per row about the middle row, bilinear.
class CShearParams : public CFilterParamsOf<CShearParams> {
public:
    auto Fields() const { return std::tie(slope, pivot, vertical, interpolation, backgroundColor); }

    int slope = 30; // shear per pixel, times 0.003
    int pivot = 0;  // the line that stays lies at half the height (or width) x (1 + pivot x 0.002)
    int vertical = 0; // 0 shifts rows horizontally, non-zero shifts columns vertically
    int interpolation = 1;
    COLORREF backgroundColor = 0;
};

// The three filters that may write bands of one shared output: 24-bit only; a 32-bit input
// gets its alpha filtered apart by the framework.
class CSharedBandDistortion : public CImageFilter {
public:
    CSharedBandDistortion() { alphaMode = 2; }
    int SupportsBanding() const override { return 1; }
    int UsesSeparateOutput() const override { return 1; }
    // The filtered image, or bandTarget with the band's rows filtered; empty for another record,
    // a band target of another shape, an input that is not 24-bit, no image or a cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

protected:
    // Rows [first, end) of out from in (both 24-bit, the same size); false when cancelled or
    // the record is of another kind.
    virtual bool Effect(const CDIB& in, const CDIB& out, int first, int end,
                        const CFilterParams& params) const = 0;
};

class CSwirl : public CSharedBandDistortion {
public:
    static constexpr int kKind = 19;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8169; }

protected:
    bool Effect(const CDIB& in, const CDIB& out, int first, int end,
                const CFilterParams& params) const override;
};

class CBulge : public CSharedBandDistortion {
public:
    static constexpr int kKind = 20;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8138; }

protected:
    bool Effect(const CDIB& in, const CDIB& out, int first, int end,
                const CFilterParams& params) const override;
};

class CShear : public CSharedBandDistortion {
public:
    static constexpr int kKind = 24;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8166; }

protected:
    bool Effect(const CDIB& in, const CDIB& out, int first, int end,
                const CFilterParams& params) const override;
};

// The two wave filters: 24- and 32-bit, rows on the worker pool, never banded; a 32-bit pixel
// keeps the alpha of the pixel it moved from (255 where background is painted).
class CWaveDistortion : public CImageFilter {
public:
    CWaveDistortion() {
        supportedFormats = {40, 296};
        alphaMode = 2;
    }
    // The filtered image; empty for another record, an input of another format, no image or a
    // cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

protected:
    virtual bool Effect(const CDIB& in, const CDIB& out, const CFilterParams& params) const = 0;
};

class CRipple : public CWaveDistortion {
public:
    static constexpr int kKind = 6;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8164; }

protected:
    bool Effect(const CDIB& in, const CDIB& out, const CFilterParams& params) const override;
};

class CRadialWaves : public CWaveDistortion {
public:
    static constexpr int kKind = 23;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8161; }

protected:
    bool Effect(const CDIB& in, const CDIB& out, const CFilterParams& params) const override;
};
