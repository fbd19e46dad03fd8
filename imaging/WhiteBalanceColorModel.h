// The colour of a black body at a temperature seen through an RGB colour system, the colour of
// a green-magenta tint, and the transfer curves the develop code shares. Each user keeps its
// own model on the stack; nothing here is shared between threads.
#pragma once

#include <array>
#include <cstdint>

struct ColorSystem {
    const wchar_t* name = L"";
    double redX = 0, redY = 0, greenX = 0, greenY = 0, blueX = 0, blueY = 0;
    double whiteX = 0, whiteY = 0;
    // 1.0 the Rec. 709 curve, 0.00304 sRGB encoding, -0.00304 sRGB decoding, else a power 1/t.
    double transfer = 0;
};

struct WhiteBalanceColorModel {
    // The CIE 1931 2-degree observer at 380, 385, ..., 780 nm: x-bar, y-bar, z-bar.
    std::array<std::array<double, 3>, 81> matching{};
    int32_t MaxTemperature = 0;
    int32_t MinTemperature = 0;
    int32_t MaxTint = 0;
    int32_t MinTint = 0;
    int16_t switch1 = 0;
    int8_t switch2 = 0;
    ColorSystem system;

    // Replaces the colour system with MakeColorSystem of the three values.
    void SetColorSystem(int primaries, int whitePoint, int transferKind);
    // Red in bits 0-7, green in 8-15, blue in 16-23; the largest channel at 255.
    uint32_t TemperatureToColor(int32_t kelvin) const;
    void ChromaticityToRgb(double x, double y, double z, double& r, double& g, double& b) const;
    void ApplyTransfer(double& value) const;
};

constexpr int kColorSystemCount = 9;
constexpr int kWhitePointCount = 7;

void InitWhiteBalanceColorModel(WhiteBalanceColorModel& model);
// Primaries outside 0..8 take "CIE REC 709"; a white point outside 0..6 keeps the system's own;
// transfer kind 1 sets 1.0, kind 2 sets 0.00304, any other keeps the system's value.
void MakeColorSystem(ColorSystem& out, int primaries, int whitePoint, int transferKind);
// Bytes blue, green, red: white at 0, greenish above, magenta below (8-bit wrap-around).
std::array<uint8_t, 3> TintToColor(int32_t tint);
// The xyz chromaticity of Planck's radiator at the temperature, through the model's table.
std::array<double, 3> BlackBodyChromaticity(const WhiteBalanceColorModel& model, double kelvin);
// table[i] = truncate(n f(i / n)) for the transfer kind 0..5 (sRGB encode, sRGB decode,
// power 1/1.8, 1.8, 1/2.2, 2.2); any other kind leaves the table untouched.
void BuildTransferTable(int n, int kind, int32_t* table);
