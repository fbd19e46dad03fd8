// The tests' DNG writer: a colour-filter shot of a scene the test gives, mosaicked through a
// colour-filter pattern and written with libtiff, with the camera's levels, white balance,
// colour profile, baseline exposure, orientation and lens warp as the test asks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testdng {

using Bytes = std::vector<std::uint8_t>;
using Matrix3 = std::array<double, 9>; // row by row
// The camera's linear value of red, green and blue at a picture position, each in 0..1.
using Scene = std::function<std::array<double, 3>(int x, int y)>;

// The rectilinear warp opcode: per plane kr0..kr3, kt0, kt1; the centre as fractions.
struct Warp {
    std::vector<std::array<double, 6>> planes{{1.0, 0.0, 0.0, 0.0, 0.0, 0.0}};
    double centerX = 0.5;
    double centerY = 0.5;
};

struct Shot {
    int width = 30; // LibRaw takes nothing below 22 on either side
    int height = 24;
    // The colour-filter pattern, row by row (0 R, 1 G, 2 B), of patternRows x patternCols.
    int patternRows = 2;
    int patternCols = 2;
    std::vector<std::uint8_t> pattern{0, 1, 1, 2};
    int orientation = 0; // the TIFF orientation; 0 writes no tag
    // One black level, or a 2 x 2 repeating one (row by row).
    std::vector<std::uint32_t> black{64};
    std::uint32_t white = 4200;
    std::optional<std::array<double, 3>> asShotNeutral = std::array<double, 3>{0.5, 1.0, 0.8};
    std::optional<Matrix3> colorMatrix1 = Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::optional<Matrix3> colorMatrix2;
    std::optional<Matrix3> forwardMatrix1;
    std::optional<Matrix3> forwardMatrix2;
    int illuminant1 = 21; // written with colour matrix 1
    int illuminant2 = 17; // written with colour matrix 2
    std::optional<double> baselineExposure;
    std::optional<Warp> warp;
    std::optional<Bytes> opcodeList3; // written as it stands, in place of the warp's list
    std::string make = "Qor";
    std::string model = "Test Camera";
    Scene scene; // empty: the default test scene
};

// The default scene: smooth ramps, different in each channel.
std::array<double, 3> DefaultScene(int x, int y);

// The pattern's colour (0 R, 1 G, 2 B) at a picture position (row y from the top).
int ColourAt(const Shot& shot, int x, int y);
// The black level written for a position.
std::uint32_t BlackAt(const Shot& shot, int x, int y);
// The sensor sample written at a position: its black plus the scene's value of its colour
// times the range above that black, rounded.
std::uint16_t SampleAt(const Shot& shot, int x, int y);

Bytes WriteDng(const Shot& shot);

// A DNG warp opcode list of one WarpRectilinear opcode, as the file holds it (big-endian).
Bytes WarpOpcodeList(const Warp& warp);

} // namespace testdng
