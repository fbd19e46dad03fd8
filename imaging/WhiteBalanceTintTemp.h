// White balance from a colour temperature and a tint: a CPU filter for 32-bit and 64-bit
// images, and the three channel multipliers that the temperature and tint stand for.
#pragma once

#include "imaging/FilterParams.h"
#include "imaging/ImageFilter.h"

#include <array>

class CWhiteBalanceTintTempParams : public CFilterParams {
public:
    bool Equals(const CFilterParams& other) const override;
    std::unique_ptr<CFilterParams> Clone() const override;

    float temperature = 0.f; // -1 (1920 K) .. 0 (neutral) .. 1 (50000 K)
    float tint = 0.f;        // positive green, negative magenta
    float strength = 0.f;    // 0 none .. 1 full
};

class CWhiteBalanceTintTemp : public CImageFilter {
public:
    CWhiteBalanceTintTemp();

    // Red, green and blue multipliers; 1, 1, 1 when both are 0.
    static std::array<float, 3> ComputeMultipliers(float temperature, float tint);
    // The kelvin value of a temperature setting.
    static int TemperatureKelvin(float temperature);
    // The colour of a black body at the temperature, bytes red, green, blue with the largest
    // at 255.
    static std::array<int, 3> TemperatureColor(int kelvin);
    // The colour of a tint setting, bytes red, green, blue.
    static std::array<int, 3> TintColor(float tint);

    CDIBPtr Apply(const CDIBPtr& input, CFilterParams& params) override;
    int SupportsHighBitDepth(const CFilterParams&) const override { return 1; }

    // Corrects every pixel of input into output (same size and format).
    bool ApplyWhiteBalance(CDIB& output, const CDIB& input,
                           const CWhiteBalanceTintTempParams& params);
};
