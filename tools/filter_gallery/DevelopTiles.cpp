#include "tools/filter_gallery/DevelopTiles.h"

#include "develop/AdvancedColorProcessor.h"
#include "develop/LocalContrastEnhancement.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"

namespace {

// The card's colours read through a prepared colour table (8-bit samples enter as v x 256 + 127
// and leave as v >> 8).
CDIBPtr ThroughTable(const CDIBPtr& card24, const ColorLut& table) {
    CDIBPtr out = GetDIBFactory()->Duplicate(card24);
    for (int y = 0; y < out->GetHeight(); ++y) {
        BYTE* p = out->GetRow(y);
        for (int x = 0; x < out->GetWidth(); ++x, p += 3) {
            const std::uint16_t in[3] = {std::uint16_t(p[2] * 256 + 127),
                                         std::uint16_t(p[1] * 256 + 127),
                                         std::uint16_t(p[0] * 256 + 127)};
            std::uint16_t rgb[3];
            EvaluateColorLut(table, in, rgb);
            p[2] = BYTE(rgb[0] >> 8), p[1] = BYTE(rgb[1] >> 8), p[0] = BYTE(rgb[2] >> 8);
        }
    }
    return out;
}

} // namespace

std::vector<std::pair<std::string, CDIBPtr>> DevelopTiles(const CDIBPtr& card) {
    std::vector<std::pair<std::string, CDIBPtr>> tiles;
    const CDIBPtr card24 = ConvertDIB(card, PF_BGR24);
    const int radius = card24->GetWidth() / 2;
    for (int basis : {0, 1}) {
        CLocalContrastEnhancement levels;
        const int black = basis == 0 ? radius : radius / 5;
        if (!levels.ComputeLocalLevels(card24, radius, black, basis, 2, 0, nullptr, nullptr, 0, 1,
                                       nullptr)) {
            tiles.push_back({"local level maps: refused", CDIBPtr()});
            continue;
        }
        const std::string name = basis == 0 ? " (luminance)" : " (smallest/largest channel)";
        tiles.push_back({"black level map" + name, levels.GetBlackLevelMap()});
        if (basis == 1)
            tiles.push_back({"white level map" + name, levels.GetWhiteLevelMap()});
    }

    const struct {
        const char* label;
        void (*set)(CAdvancedColorProcessorParams&);
    } looks[] = {
        {"colour table: hue sliders (reds to orange, blues to cyan)",
         [](CAdvancedColorProcessorParams& p) {
             p.hueSliders = {0.6f, 0.3f, 0.0f, 0.0f, 0.0f, -0.5f, -0.5f, 0.0f};
         }},
        {"colour table: saturation -60 %, greens +80 %",
         [](CAdvancedColorProcessorParams& p) {
             p.saturation = -0.6f;
             p.saturationSliders = {0.0f, 0.0f, 0.0f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f};
         }},
        {"colour table: vibrance +80 %",
         [](CAdvancedColorProcessorParams& p) { p.vibrance = 0.8f; }},
        {"colour table: black and white, warm tint",
         [](CAdvancedColorProcessorParams& p) {
             p.mode = 2;
             p.brightnessSliders = {0.4f, 0.2f, 0.0f, -0.3f, -0.3f, 0.3f, 0.0f, 0.0f};
             p.tintAmount = 0.25f;
             p.tintHue = 20.0f;
         }},
    };
    for (const auto& look : looks) {
        CAdvancedColorProcessor processor;
        CAdvancedColorProcessorParams params;
        look.set(params);
        tiles.push_back({look.label, processor.Prepare(params, 0, 0, 0)
                                         ? ThroughTable(card24, *processor.rgbTable)
                                         : CDIBPtr()});
    }
    return tiles;
}
