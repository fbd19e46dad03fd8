/*
 * Draws its own 192 x 192 test pictures, a face with red pupils and a patch of blemished skin, and
 * shows each before and after its retouching tool, followed by one brush stamp. The drawing and
 * the tool settings share fixed coordinates: moving an eye or a blemish in the picture means
 * moving it in RemoveRedEye or Heal as well.
 */
#include "tools/filter_gallery/RetouchTiles.h"

#include "develop/DevelopRedEye.h"
#include "develop/FeatheredDiscMask.h"
#include "develop/RepairBrush.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

constexpr int kSide = 192;

void Put(const CDIBPtr& image, int x, int y, std::array<int, 3> rgb) {
    // Rows are addressed in reverse, so y = 0 lands in row 191. Colours arrive as red, green, blue
    // and are stored the other way round; x and y must lie inside the image.
    BYTE* p = image->GetRow(image->GetHeight() - 1 - y) + 3 * x;
    p[2] = BYTE(std::clamp(rgb[0], 0, 255));
    p[1] = BYTE(std::clamp(rgb[1], 0, 255));
    p[0] = BYTE(std::clamp(rgb[2], 0, 255));
}

// A face of skin on grey with two eyes whose pupils glow red, as a flash makes them.
CDIBPtr Face() {
    CDIBPtr face = GetDIBFactory()->GetDIB(kSide, kSide, 24, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double fx = (x - 96) / 70.0, fy = (y - 100) / 88.0;
            std::array<int, 3> c{110, 115, 120};
            if (fx * fx + fy * fy < 1)
                c = {225, 178, 150};
            // Later tests paint over earlier ones, so the order runs from the white through the
            // red disc to the darker centre.
            for (const int ex : {66, 126}) {
                const double d = std::hypot(x - ex, y - 84);
                if (d < 16 && std::fabs(y - 84) < 9)
                    c = {245, 245, 240}; // the white of the eye
                if (d < 9)
                    c = {200, 40, 45};
                if (d < 4)
                    c = {150, 25, 30};
            }
            Put(face, x, y, c);
        }
    return face;
}

// Skin with a fine grain and a few dark blemishes.
CDIBPtr Skin() {
    CDIBPtr skin = GetDIBFactory()->GetDIB(kSide, kSide, 24, 0, nullptr, nullptr, FALSE, 0);
    std::mt19937 grain(4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // One draw from -14 to 14 is shared by the three channels, so the grain changes
            // brightness and hardly the hue. The fixed seed makes it repeatable.
            const int g = int(grain() % 29) - 14;
            const int wave = int(6 * std::sin(x * 0.09) * std::sin(y * 0.07));
            std::array<int, 3> c{222 + g + wave, 170 + g + wave, 138 + g + wave};
            if (std::hypot(x - 70, y - 96) < 9 || std::hypot(x - 84, y - 100) < 6)
                c = {125 + g, 72 + g, 52 + g};
            Put(skin, x, y, c);
        }
    return skin;
}

CDIBPtr RemoveRedEye(const CDIBPtr& face) {
    CDevelopRedEye filter;
    filter.SetInput({0, 0, kSide, kSide}, {kSide, kSide}, {kSide, kSide}, nullptr, nullptr);
    CRedEyeParams params;
    // The size is given as a fraction of the image diagonal: 11 / 271.5 is about 0.041. At 11
    // pixels it exceeds the red disc's radius of 9.
    const double size = 11.0 / (kSide * std::sqrt(2.0));
    // Centres are fractions of width and height, 66 / 192 = 0.34375 for the first eye. The three
    // lists run in parallel, one entry per eye.
    params.eyePositions = {{66.0 / kSide, 84.0 / kSide}, {126.0 / kSide, 84.0 / kSide}};
    params.eyeSizes = {size, size};
    params.darkeningAmounts = {0.8, 0.8};
    return filter.Run(face, params);
}

// One heal stroke over both blemishes, its texture from 60 pixels to the right, painted and
// clipped as the develop processor gives a stroke.
CDIBPtr Heal(const CDIBPtr& skin) {
    CRepairBrushParams params;
    params.brushSize = 26;
    params.featherRadius = 5;
    for (int x = 52; x <= 100; ++x)
        params.strokePoints.push_back({x, 98});
    params.strokeMask = GetDIBFactory()->GetGrayDIB(kSide, kSide, nullptr);
    for (int y = 0; y < kSide; ++y) {
        BYTE* row = params.strokeMask->GetRow(kSide - 1 - y);
        for (int x = 0; x < kSide; ++x) {
            // dx is the horizontal distance to the stroke's line, 0 between its ends, which gives
            // the mask round caps of radius 13, half the brush size. At y = 98, x = 40 is inside
            // (144 <= 169) and x = 38 is outside (196).
            const int dx = x < 52 ? 52 - x : x > 100 ? x - 100 : 0;
            row[x] = dx * dx + (y - 98) * (y - 98) <= 13 * 13 ? 255 : 0;
        }
    }
    const int grow = 26 + 5;
    // Gives 21, 67, 132, 130. The right and bottom edges start from 101 and 99, one past the last
    // stroke point, as they are exclusive.
    params.strokeRect = {52 - grow, 98 - grow, 101 + grow, 99 + grow};
    // Shifted by 60, the mask's columns 39 to 113 become 99 to 173, which is clear of the
    // blemishes, ending before column 90, and still inside the picture.
    params.sourceOffset = {60, 0};
    CRepairBrush brush;
    return brush.Run(skin, params);
}

} // namespace

std::vector<std::pair<std::string, CDIBPtr>> RetouchTiles() {
    std::vector<std::pair<std::string, CDIBPtr>> tiles;
    const CDIBPtr face = Face();
    tiles.push_back({"red eye: before", face});
    tiles.push_back({"red eye removed (darkening 0.8)", RemoveRedEye(face)});
    const CDIBPtr skin = Skin();
    tiles.push_back({"heal: blemishes on skin", skin});
    tiles.push_back({"heal stroke, texture from the right", Heal(skin)});
    FeatheredDiscMask stamps;
    CDIBPtr stamp = stamps.GetMask(120, 30, 8);
    tiles.push_back(
        {"brush stamp 120, feather 30", stamp ? ConvertDIB(stamp, PF_BGR24) : CDIBPtr()});
    return tiles;
}
