/*
 * Feeds 24-bit and 64-bit copies of the card to two develop filters and collects the labelled
 * results. Each block builds its own parameters from the defaults, so settings do not leak from
 * one group of tiles to the next, while inside a block a later tile inherits what the earlier one
 * set. Brush settings are declared in the same block as the parameters that point to them, and so
 * outlive the runs that read them.
 */
#include "tools/filter_gallery/TuningBlurTiles.h"

#include "develop/DevelopTuningPartIII.h"
#include "develop/VariableBlur.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DevelopParams.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"

#include <cmath>

namespace {

// 255 in a disc around the centre, fading to 0 at its rim.
CDIBPtr DiscMask(int w, int h) {
    CDIBPtr mask = GetDIBFactory()->GetGrayDIB(w, h, nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Distance from the centre, in units of the rim's radius. The radius is 0.4 of the
            // width in both directions, which keeps the disc round; a mask lower than 0.8 of its
            // width cuts it at top and bottom. Half way out, d = 0.5 gives 255 * 0.75 = 191.25,
            // stored as 191.
            const double d = std::hypot(x - w / 2.0, y - h / 2.0) / (0.4 * w);
            mask->GetRow(y)[x] = BYTE(d >= 1 ? 0 : 255 * (1 - d * d));
        }
    return mask;
}

CDIBPtr Tune(const CDIBPtr& image, CDevelopTuningPartIIIParams& p) {
    CDevelopTuningPartIII filter;
    return filter.Run(image, p);
}

} // namespace

std::vector<std::pair<std::string, CDIBPtr>> TuningBlurTiles(const CDIBPtr& card) {
    std::vector<std::pair<std::string, CDIBPtr>> tiles;
    const CDIBPtr card24 = ConvertDIB(card, PF_BGR24);
    const CDIBPtr card64 = ConvertDIB(card, PF_RGBA64);
    const int w = card24->GetWidth(), h = card24->GetHeight();
    {
        CDevelopTuningPartIIIParams p;
        p.clarityStrength = 1.0;
        p.clarityRadius = 8;
        tiles.emplace_back("tuning: clarity 1, radius 8", Tune(card24, p));
        // The radius of 8 still holds here.
        p.clarityStrength = -1.0;
        tiles.emplace_back("tuning: clarity -1 (16-bit)", Tune(card64, p));
    }
    {
        CDevelopTuningPartIIIParams p;
        p.softFocusStrength = 1.0;
        p.softFocusBrightness = 0.3;
        p.softFocusContrast = 0.3;
        p.clarityRadius = 6;
        tiles.emplace_back("tuning: soft focus, brightness and contrast 0.3", Tune(card24, p));
    }
    for (const double roundness : {1.0, -1.0}) {
        CDevelopTuningPartIIIParams p;
        p.vignetteStrength = -0.9;
        p.vignetteRoundness = roundness;
        p.vignetteRadius = 0.3;
        tiles.emplace_back("tuning: vignette -0.9, roundness " + std::to_string(int(roundness)),
                           Tune(card24, p));
    }
    {
        CDevelopTuningPartIIIParams p;
        p.vignetteStrength = 0.8;
        // Inset by 20, 30, 60 and 20 pixels from left, top, right and bottom, so the crop is off
        // centre. The card has to be wider than 80 and higher than 50 pixels for the rectangle to
        // hold anything.
        p.vignetteRect = RECT{20, 30, w - 60, h - 20};
        tiles.emplace_back("tuning: white vignette in a crop", Tune(card24, p));
    }
    {
        CDevelopTuningPartIIIParams p;
        p.clipAdjust = 1;
        p.clipLow = 30;
        p.clipHigh = 225;
        tiles.emplace_back("tuning: clipping marks below 30, above 225", Tune(card24, p));
    }
    {
        CDevelopParams develop;
        develop.TuningBrushes.Active = 1;
        develop.TuningBrushes.OverlayColor = OverlayColorRGB{255, 0, 0, 0};
        LocalAdjustmentEntry& e = develop.TuningBrushes.Entries[0];
        // The mask has half the picture's width and height, while imageSize below names the full
        // size.
        e.Mask = DiscMask(w / 2, h / 2);
        e.Active = e.Enabled = e.ShowMask = 1;
        e.Clarity = 100;
        CDevelopTuningPartIIIParams p;
        p.clarityRadius = 8;
        p.developSettings = &develop;
        p.imageSize = SIZE{w, h};
        p.useLocalAdjustments = 1;
        tiles.emplace_back("tuning: local clarity, mask shown", Tune(card24, p));
    }
    {
        CVariableBlur blur;
        CVariableBlurParams p;
        p.mask = DiscMask(w, h);
        p.strength = 30.0f;
        tiles.emplace_back("variable blur: disc mask, amount 30", blur.Run(card24, p));
    }
    {
        CDevelopParams develop;
        develop.DetailBrushes.Active = 1;
        LocalAdjustmentEntry& e = develop.DetailBrushes.Entries[0];
        e.Mask = DiscMask(w, h);
        e.Active = e.Enabled = e.ShowMask = 1;
        e.Sharpness = -100;
        CVariableBlur blur;
        CVariableBlurParams p;
        p.developSettings = &develop;
        tiles.emplace_back("variable blur: Detail sharpness -100 (16-bit)", blur.Run(card64, p));
        // The brushes stay as they were for the run before; the flag and the 24-bit input are what
        // differ.
        p.useDevelopMasks = 1;
        tiles.emplace_back("variable blur: Detail, mask overlay", blur.Run(card24, p));
    }
    return tiles;
}
