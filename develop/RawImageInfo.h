// RawImageInfo: the RAW decoder's description of a shot, carried from the page decoder into the
// develop's render request: the sensor's levels and colour-filter pattern, the camera's texts,
// the sensor's rotation and flip, the demosaic's colour balance and the camera's rendering.
#pragma once

#include "develop/RAWRenderParams.h"

#include <array>
#include <cstdint>

struct RawImageInfo {
    RawImageInfo() = default;
    // Every field; the rendering parameters through their own (partial) assignment.
    RawImageInfo(const RawImageInfo& other);
    RawImageInfo& operator=(const RawImageInfo& other);

    // The eight leading integers.
    std::int32_t LevelScale = 1;
    std::int32_t BlackLevel = 0;
    std::int32_t PlaneCount = 3;
    std::int32_t RawWhiteLevel = 4095;
    std::int32_t DemosaicMethod = 0; // the colour-filter pattern word (ModuleInterface.h)
    std::int32_t Binning1 = 1;
    std::int32_t Binning2 = 1;
    std::int32_t ReductionPower = -1; // decoded at 1 / 2^n of the sensor's size; -1 none
    std::array<std::int32_t, 2> Reserved1{};
    std::array<std::int32_t, 5> CameraValues{};
    std::array<wchar_t, 255> CameraMaker{};
    std::array<wchar_t, 255> CameraModel{};
    std::array<wchar_t, 256> CameraText{};
    std::array<double, 4> ShotValues{};
    std::int32_t CameraValue = 0;
    std::int32_t SensorRotation = 0; // degrees, clockwise
    std::int32_t SensorFlip = 0;
    std::array<std::int32_t, 4> SensorValues{};
    std::array<double, 4> DemosaicFactors{};
    CRAWRenderParams RenderParams;
};
