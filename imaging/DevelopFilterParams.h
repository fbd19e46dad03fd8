// The parameter records of the develop and photo filters. They follow the same rules as the
// other filter records (copy, Clone, base-only Reset, Equals over the record's own fields);
// the particulars are noted at each record.
#pragma once

#include "imaging/DngTypes.h"
#include "imaging/FilterParams.h"
#include "imaging/Geometry.h"
#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"

#include <array>
#include <tuple>
#include <vector>

class CDevelopParams;

class CAddSolidColorParams : public CFilterParamsOf<CAddSolidColorParams> {
public:
    auto Fields() const { return std::tie(color); }
    COLORREF color = 0;
};

class CDehazeParams : public CFilterParamsOf<CDehazeParams> {
public:
    auto Fields() const { return std::tie(amount); }
    float amount = 0.0f;
};

class CExtractTextureParams : public CFilterParamsOf<CExtractTextureParams> {
public:
    auto Fields() const { return std::tie(level); }
    int level = 1;
};

class CPhotoEffectParams : public CFilterParamsOf<CPhotoEffectParams> {
public:
    auto Fields() const { return std::tie(effect); }
    int effect = 0;
};

class CGradientMapParams : public CFilterParamsOf<CGradientMapParams> {
public:
    auto Fields() const { return std::tie(darkColor, lightColor); }
    COLORREF darkColor = 0xFF0000;
    COLORREF lightColor = 0x7CFF;
};

class CSkinTuneParams : public CFilterParamsOf<CSkinTuneParams> {
public:
    auto Fields() const { return std::tie(smoothing, glow, radius, fullImageSize); }
    float smoothing = 0.0f;
    float glow = 0.0f;
    float radius = 0.003f;
    SIZE fullImageSize{}; // a zero width: the input is the full image
};

class CVariableBlurParams : public CFilterParamsOf<CVariableBlurParams> {
public:
    auto Fields() const {
        return std::tie(strength, mask, passes, developSettings, useDevelopMasks, regionRect,
                        imageSize);
    }
    float strength = 50.0f;
    CDIBPtr mask; // 8-bit gray
    int passes = 2;
    CDevelopParams* developSettings = nullptr; // not owned
    int useDevelopMasks = 0;
    RECT regionRect{};
    SIZE imageSize{};
};

class CVignetteCorrectionParams : public CFilterParamsOf<CVignetteCorrectionParams> {
public:
    auto Fields() const {
        return std::tie(radius, strength, levelCount, skipToneTables, regionRect, imageSize);
    }
    // Restores this record's own six fields; the base fields stay as they are.
    void Reset() override;

    int radius = 50;
    int strength = 0;
    int levelCount = 65535;
    int skipToneTables = 0;
    RECT regionRect{};
    SIZE imageSize{};
};

class CPyramidNLMDenoiseParams : public CFilterParamsOf<CPyramidNLMDenoiseParams> {
public:
    auto Fields() const {
        return std::tie(reductionFactor, lumaAmount, lumaStrength, colorAmount, colorStrength,
                        skipDetailPreserve, skipDetailPreserveAlt, outputDetailMask, preserveDetail,
                        preserveDetailThreshold, reservedE, detailOption);
    }
    // As pyramid noise removal reads them: reductionFactor is the working scale,
    // skipDetailPreserve and skipDetailPreserveAlt show the luma and colour detail, reservedE
    // runs the Direct2D path and detailOption consults and fills the filter's caches.
    float reductionFactor = 1.0f;
    float lumaAmount = 0.0f;
    float lumaStrength = 1.0f;
    float colorAmount = 0.0f;
    float colorStrength = 1.0f;
    int skipDetailPreserve = 0;
    int skipDetailPreserveAlt = 0;
    int outputDetailMask = 0;
    float preserveDetail = 0.0f;
    float preserveDetailThreshold = 0.5f;
    int reservedE = 0;
    int detailOption = 0;
};

class CDevelopTuningPartIIIParams : public CFilterParamsOf<CDevelopTuningPartIIIParams> {
public:
    // colorMatrix by matrix equality, developSettings by address.
    bool SameFields(const CDevelopTuningPartIIIParams& other) const;
    auto Fields() const {
        return std::tie(clarityStrength, clarityRadius, softFocusStrength, softFocusBrightness,
                        softFocusContrast, softFocusTonalWidth, clipAdjust, clipLow, clipHigh,
                        useLocalAdjustments, curveTypeA, curveTypeB, vignetteStrength,
                        vignetteRadius, vignetteFeathering, vignetteRoundness, imageSize,
                        regionRect, vignetteRect, developSettings);
    }
    double clarityStrength = 0.0;
    int clarityRadius = 50;
    double softFocusStrength = 0.0;
    double softFocusBrightness = 0.0;
    double softFocusContrast = 0.0;
    double softFocusTonalWidth = 0.5;
    int clipAdjust = 0;
    int clipLow = 0;
    int clipHigh = 255;
    int useLocalAdjustments = 0;
    // Transfer curves of the two tables: 0 exponent 1/2.4, 1 2.4, 2 1/1.8, 3 1.8, 4 1/2.2, 5 2.2.
    int curveTypeA = 1;
    int curveTypeB = 0;
    dng_matrix colorMatrix; // empty switches the two curve tables off
    double vignetteStrength = 0.0;
    double vignetteRadius = 0.5;
    double vignetteFeathering = 0.5;
    double vignetteRoundness = 0.0;
    SIZE imageSize{};
    RECT regionRect{};
    RECT vignetteRect{};                       // rows from the top
    CDevelopParams* developSettings = nullptr; // not owned
};

class CDemosaikParams : public CFilterParamsOf<CDemosaikParams> {
public:
    // The six integers, applyGains, then the gains bit for bit.
    bool SameFields(const CDemosaikParams& other) const;

    int cfaPattern = 0; // two bits per cell of an 8 x 2 block; 0: not a mosaic
    int layoutFlag = 0;
    int interpolation = 1;
    int reductionA = 1;
    int reductionB = 1;
    int colorCount = 3;
    std::array<double, 4> channelGains{1.0, 1.0, 1.0, 1.0};
    int applyGains = 1;
};

class CDNGLensCorrectionParams : public CFilterParamsOf<CDNGLensCorrectionParams> {
public:
    // regionRect, imageSize, then every field of the warp exactly.
    bool SameFields(const CDNGLensCorrectionParams& other) const;

    dng_warp_params_rectilinear warpParams;
    RECT regionRect{};
    SIZE imageSize{};
};

class CRedEyeParams : public CFilterParamsOf<CRedEyeParams> {
public:
    // Positions within 0.001 per coordinate; sizes and darkening exactly.
    bool SameFields(const CRedEyeParams& other) const;

    std::vector<DoublePoint> eyePositions;
    std::vector<double> eyeSizes;
    std::vector<double> darkeningAmounts;
};

class CRepairBrushParams : public CFilterParamsOf<CRepairBrushParams> {
public:
    auto Fields() const {
        return std::tie(featherRadius, brushSize, strokeMask, strokeRect, sourceOffset,
                        strokePoints);
    }
    int featherRadius = 0;
    int brushSize = 0;
    CDIBPtr strokeMask; // in the coordinates of the full image
    RECT strokeRect{};
    SIZE sourceOffset{}; // dx, dy from the stroke to the area it is repaired from
    std::vector<POINT> strokePoints;
};

class CRepairParams : public CFilterParamsOf<CRepairParams> {
public:
    auto Fields() const { return std::tie(mode, textureImage, blurredImage); }
    int mode = 0;
    CDIBPtr textureImage;
    CDIBPtr blurredImage;
};

class COutsideInParams : public CFilterParamsOf<COutsideInParams> {
public:
    auto Fields() const { return std::tie(brushSize, variant, workRect, strokePoints); }
    int brushSize = 0;
    int variant = 1;
    RECT workRect{}; // empty: the whole image
    std::vector<POINT> strokePoints;
};
