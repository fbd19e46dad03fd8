// The parameter records of the CPU filters, and the seven records that only a filter object's
// built-in cache holds. Each is a value type: the copy constructor copies every field (image
// handles with a reference of their own, vectors element by element), Clone makes a heap copy
// the caller owns, Reset restores the base fields only, and Equals compares the record's own
// fields in declaration order (images by identity), false against any other class.
#pragma once

#include "imaging/FilterParams.h"
#include "imaging/LensFunModWrapper.h"
#include "platform/win/BitmapInfo.h"
#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"

#include <array>
#include <memory>
#include <tuple>
#include <vector>

class CDevelopParams;

class CGaussianBlurParams : public CFilterParamsOf<CGaussianBlurParams> {
public:
    auto Fields() const { return std::tie(radius, integerKernel, renormalizeEdges); }

    float radius = 30.0f;  // pixels; below 0 the blur refuses
    int integerKernel = 0; // non-zero: the integer tent kernel
    int renormalizeEdges =
        1; // non-zero: weights outside the image are dropped, the rest renormalised
};

class CResampleParams : public CFilterParamsOf<CResampleParams> {
public:
    auto Fields() const {
        return std::tie(targetWidth, targetHeight, method, detailAmount, edgeValue, useVectorPath);
    }

    int targetWidth = 0;
    int targetHeight = 0;
    // 0 box, 1 triangle, 2 Hermite, 3 bell, 4 cubic B-spline, 5 Lanczos3, 6 Mitchell,
    // 7 edge-aware enlargement, 8 nearest neighbour, 9 GPU high-quality cubic.
    int method = 5;
    // The two tuning values of method 7; whoever selects it sets both.
    float detailAmount = 0.0f;
    int edgeValue = 0;
    int useVectorPath = 1; // non-zero lets 64-bit images take the single-precision path
};

class CCropParams : public CFilterParamsOf<CCropParams> {
public:
    auto Fields() const { return std::tie(cropRect, reservedRect); }

    RECT cropRect{};     // rows from the top; right and bottom exclusive
    RECT reservedRect{}; // no reader
};

class CFreeAngleRotateParams : public CFilterParamsOf<CFreeAngleRotateParams> {
public:
    auto Fields() const {
        return std::tie(angle, interpolation, backgroundColor, blendEdgesWithBackground,
                        transparentBackground, useRegion, sourceRect, regionSize, useOutputRect,
                        outputRect, avoidTransparentTaps);
    }

    double angle = 0.0;    // degrees
    int interpolation = 2; // 0 nearest, 1 bilinear, 2 bicubic
    COLORREF backgroundColor = 0;
    int blendEdgesWithBackground = 0;
    int transparentBackground = 0;
    int useRegion = 0; // the input is sourceRect of a larger image of regionSize
    RECT sourceRect{};
    SIZE regionSize{};
    int useOutputRect = 0; // the output covers only outputRect of the rotated canvas
    RECT outputRect{};
    int avoidTransparentTaps = 0;
};

class CPerspectiveCorrectionParams : public CFilterParamsOf<CPerspectiveCorrectionParams> {
public:
    auto Fields() const {
        return std::tie(cornerPoints, keepSourceOutside, transparentBackground, smoothEdges,
                        backgroundColor, interpolation, referenceRect, outputSize, useOutputRect,
                        sourceRect, outputRect, skipQuadCheck, nearestOnTransparent);
    }

    // Top-left, top-right, bottom-right, bottom-left, in the frame of referenceRect.
    std::vector<POINT> cornerPoints;
    int keepSourceOutside = 0;
    int transparentBackground = 0;
    int smoothEdges = 0;
    COLORREF backgroundColor = 0;
    int interpolation = 2; // 0 nearest, 1 bilinear, other values bicubic
    RECT referenceRect{};
    SIZE outputSize{};
    int useOutputRect = 0;
    RECT sourceRect{};
    RECT outputRect{};
    int skipQuadCheck = 0;
    int nearestOnTransparent = 0;
};

// Owns a lens object. A copy owns none, and assigning drops the target's, so that exactly one
// record deletes the object.
class COwnedLensModel {
public:
    COwnedLensModel() = default;
    COwnedLensModel(const COwnedLensModel&) noexcept {}
    COwnedLensModel& operator=(const COwnedLensModel&) noexcept {
        m_model.reset();
        return *this;
    }
    // Takes ownership of model.
    void Reset(CLensFunModWrapper* model = nullptr) { m_model.reset(model); }
    CLensFunModWrapper* Get() const { return m_model.get(); }
    explicit operator bool() const { return m_model != nullptr; }

private:
    std::unique_ptr<CLensFunModWrapper> m_model;
};

class CDistortionCorrectionParams : public CFilterParamsOf<CDistortionCorrectionParams> {
public:
    // lensModel takes no part.
    auto Fields() const {
        return std::tie(centerX, centerY, amount, amountMode, keepSourceOutside,
                        transparentBackground, smoothEdges, backgroundColor, interpolation, zoom,
                        useRegion, imageSize, regionRect, useLensModel, useLensModelTCA,
                        redCyanShift, blueYellowShift, defringeStrength, defringeRadius,
                        defringeColor, useChannelGains, channelGains);
    }

    int centerX = 500; // thousandths of the width
    int centerY = 500; // thousandths of the height
    int amount = 0;
    int amountMode = 0; // 0 cubic, 1 cubic with the sign turned, 2 arctangent
    int keepSourceOutside = 0;
    int transparentBackground = 0;
    int smoothEdges = 0;
    COLORREF backgroundColor = 0;
    int interpolation = 2;
    int zoom = 100; // percent
    int useRegion = 0;
    SIZE imageSize{};
    RECT regionRect{};
    int useLensModel = 0;
    int useLensModelTCA = 0;
    int redCyanShift = 0;
    int blueYellowShift = 0;
    int defringeStrength = 0;
    int defringeRadius = 1;
    int defringeColor = 50;
    int useChannelGains = 0;
    std::vector<double> channelGains = std::vector<double>(4, 0.0);
    COwnedLensModel lensModel;
};

class CEdgeDetectParams : public CFilterParamsOf<CEdgeDetectParams> {
public:
    auto Fields() const { return std::tie(); }
};

class CConvolveParams : public CFilterParamsOf<CConvolveParams> {
public:
    CConvolveParams() { kernel.assign(defaultKernel.begin(), defaultKernel.end()); }
    auto Fields() const { return std::tie(kernel, divisor, bias, restoreBorder, defaultKernel); }

    std::vector<int> kernel; // square, row by row, an odd entry count
    int divisor = 1;
    int bias = 0;
    int restoreBorder = 0;
    std::array<int, 9> defaultKernel{0, -1, 0, -1, 4, -1, 0, -1, 0};
};

class CUnsharpMaskParams : public CFilterParamsOf<CUnsharpMaskParams> {
public:
    auto Fields() const {
        return std::tie(amount, radius, threshold, detail, reservedC, allowStreaming, showMask,
                        maskAmount, edgeSource, cropMaskToRect, maskReferenceSize, maskTargetSize,
                        maskRect, developSettings, maskOverlay, reservedD);
    }

    int amount = 200; // percent
    float radius = 4.0f;
    int threshold = 0;
    int detail = 50;
    int reservedC = 0;
    int allowStreaming = 0;
    int showMask = 0;
    int maskAmount = 0;
    CDIBPtr edgeSource;
    int cropMaskToRect = 0;
    SIZE maskReferenceSize{};
    SIZE maskTargetSize{};
    RECT maskRect{};
    CDevelopParams* developSettings = nullptr; // not owned
    int maskOverlay = 0;
    int reservedD = 0;
};

// The nine fields that the ripple and the radial waves share.
template <class Derived>
class CWaveParamsOf : public CFilterParamsOf<Derived> {
public:
    auto Fields() const {
        return std::tie(centerX, centerY, amplitude, wavelength, shading, displaceX, displaceY,
                        keepOutside, backgroundColor);
    }

    int centerX = 500;
    int centerY = 500;
    int amplitude;
    int wavelength;
    int shading = 30;
    int displaceX = 1;
    int displaceY = 1;
    int keepOutside = 1;
    COLORREF backgroundColor = 0;

protected:
    CWaveParamsOf(int amplitudeDefault, int wavelengthDefault)
        : amplitude(amplitudeDefault), wavelength(wavelengthDefault) {}
};

class CRippleParams : public CWaveParamsOf<CRippleParams> {
public:
    CRippleParams() : CWaveParamsOf(8, 20) {}
};

class CRadialWavesParams : public CWaveParamsOf<CRadialWavesParams> {
public:
    CRadialWavesParams() : CWaveParamsOf(200, 400) {}
};

class CGammaParams : public CFilterParamsOf<CGammaParams> {
public:
    auto Fields() const { return std::tie(gamma, palette); }

    double gamma = 1.0; // every creator sets it
    // For images of 1, 4 or 8 bits the gamma filter corrects these entries in place.
    std::vector<RGBQUAD> palette;
};

// The parameter halves of the cache pairs every filter object carries; no filter reads them,
// so their fields keep the positions and defaults they have, without meanings of their own.
class CCloudParams : public CFilterParamsOf<CCloudParams> {
public:
    auto Fields() const {
        return std::tie(value1, value2, value3, value4, value5, value6, value7, value8, color);
    }

    int value1 = 4;
    double value2 = 80.0;
    double value3 = 33.0;
    int value4 = 20;
    double value5 = 99.0;
    int value6 = 0;
    int value7 = 0;
    int value8 = 0;
    COLORREF color = 0xFFFFFF;
};

template <class Derived, int... Defaults>
class CIntegerCacheParamsOf : public CFilterParamsOf<Derived> {
public:
    auto Fields() const { return std::tie(values); }
    std::array<int, sizeof...(Defaults)> values{Defaults...};
};

class CDauberParams : public CIntegerCacheParamsOf<CDauberParams, 500, 200, 1, 0, 1> {};
class CGlowingEdgesParams : public CIntegerCacheParamsOf<CGlowingEdgesParams, 500, 0> {};
class COldParams : public CIntegerCacheParamsOf<COldParams, 180> {};
class CPixelateParams : public CIntegerCacheParamsOf<CPixelateParams, 80, 80, 1> {};
class CRadialBlurParams : public CIntegerCacheParamsOf<CRadialBlurParams, 500, 500, 45, 1> {};
class CZoomBlurParams : public CIntegerCacheParamsOf<CZoomBlurParams, 500, 500, 500, 1> {};
