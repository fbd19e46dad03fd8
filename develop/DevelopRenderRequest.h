// DevelopRenderRequest: what one develop renders and how, given to the develop processor before
// its run: the decoded image's scale, the RAW branch and its shot description, the as-shot
// white balance and the camera's tone curves.
#pragma once

#include "develop/RawImageInfo.h"
#include "platform/win/WinTypes.h"

#include <array>
#include <cstdint>

// One camera tone curve: up to 256 nodes (x, y) in 0..1.
struct CameraToneCurve {
    std::int32_t NodeCount = 2;
    std::array<double, 256> X{0.0, 1.0};
    std::array<double, 256> Y{0.0, 1.0};
};

enum CameraCurveChannel { kCameraCurveRGB, kCameraCurveRed, kCameraCurveGreen, kCameraCurveBlue };

struct DevelopRenderRequest {
    std::int32_t InterpolationQuality = 2; // 2: the sharpening's high-quality mode
    double Scale = 1.0;                    // the decoded image against the full image
    COLORREF BackgroundColor = 0;
    std::int32_t ConvertTo8Bit = 0;
    std::int32_t IsRaw = 0;
    RawImageInfo RawInfo;
    std::array<double, 4> AsShotMultipliers{};
    std::int32_t DemosaicEnabled = 0;
    std::int32_t DemosaicSetting = 0;
    std::int32_t RunMode = 0; // 0: the full develop, the only pipeline
    std::int32_t CameraCurvesValid = 0;
    std::array<CameraToneCurve, 4> CameraCurves{}; // RGB, R, G, B
};
