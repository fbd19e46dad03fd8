/*
 * Builds labelled tiles that show the develop stages, either by running a filter or a processor
 * stage on the card or by making visible what a stage prepares, such as level maps, colour tables
 * and lighting curves. The first half makes the inputs: grainy, hazy, portrait and sensor mosaic
 * pictures, with fixed random seeds where noise is needed. The four public functions then fill a
 * fresh parameter object for each look, run it and collect label and image. Where a preparation
 * fails, an empty image takes the tile's place, so the sheet still shows that the look was tried.
 * Pixel rows are stored from the bottom up, which is why several helpers turn the row number
 * round.
 */
#include "tools/filter_gallery/DevelopTiles.h"

#include "develop/AddColor.h"
#include "develop/AdvancedColorProcessor.h"
#include "develop/D2DEffectDenoise.h"
#include "develop/Dehaze.h"
#include "develop/DevelopProcessor.h"
#include "develop/GradientMap.h"
#include "develop/LocalContrastEnhancement.h"
#include "develop/PhotoEffect.h"
#include "develop/PyramidNLMDenoise.h"
#include "develop/SkinTune.h"
#include "effects/Direct2DContextWrapper.h"
#include "effects/PhotoEffectResourceSource.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/mfc/Resources.h"

#include <random>

namespace {

// The card's colours read through a prepared colour table (8-bit samples enter as v x 256 + 127
// and leave as v >> 8).
CDIBPtr ThroughTable(const CDIBPtr& card24, const ColorLut& table) {
    // The loop writes in place, so it works on a duplicate and leaves the caller's card alone. It
    // steps 3 bytes a pixel and therefore needs a 24-bit image.
    CDIBPtr out = GetDIBFactory()->Duplicate(card24);
    for (int y = 0; y < out->GetHeight(); ++y) {
        BYTE* p = out->GetRow(y);
        for (int x = 0; x < out->GetWidth(); ++x, p += 3) {
            // The table takes red first while the pixel stores blue first, hence the swapped
            // indices here and on the way out. The added 127 puts a sample near the middle of its
            // 256 steps: 100 enters as 25727, and a table that changes nothing returns 25727 >> 8
            // = 100.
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

// Draws the denoise effect over an image, as the GPU path of noise removal does.
class CDenoiseDraw : public CImageFilter {
public:
    // Apply hands its input straight back; the class exists for Draw, which uses the ApplyOnGPU it
    // inherits.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams&) override { return in; }
    // Builds the effect inside a callback that ApplyOnGPU receives together with the output size,
    // here the size of the input. The callback captures size and quality by value.
    CDIBPtr Draw(const CDIBPtr& in, UINT32 quality) {
        const float w = float(in->GetWidth()), h = float(in->GetHeight());
        return ApplyOnGPU(
            in, D2D1_SIZE_U{UINT32(w), UINT32(h)},
            [=](const std::shared_ptr<CDirect2DContextWrapper>& wrapper, ID2D1Bitmap1* source) {
                ComPtr<ID2D1Effect> effect;
                // Direct2D can only create a custom effect by its class id once the id is
                // registered with the factory, so the order of the two calls matters. Any result
                // but S_OK from either gives an empty effect.
                if (CD2DEffectDenoise::Register(wrapper->GetFactory().Get()) != S_OK ||
                    wrapper->GetDeviceContext()->CreateEffect(CD2DEffectDenoise::kClassId,
                                                              &effect) != S_OK)
                    return ComPtr<ID2D1Effect>();
                effect->SetValue(CD2DEffectDenoise::PropLumaAmount, 0.8f);
                effect->SetValue(CD2DEffectDenoise::PropColorAmount, 0.8f);
                // The image size is passed as floats because the property is a vector of two
                // floats; w and h are converted once, above.
                effect->SetValue(CD2DEffectDenoise::PropImageSize, D2D1_VECTOR_2F{w, h});
                effect->SetValue(CD2DEffectDenoise::PropScale, 1.f);
                effect->SetValue(CD2DEffectDenoise::PropQualityLevel, quality);
                effect->SetInput(0, source);
                return effect;
            });
    }
};

// The card with grain of deviation 14 on every channel, opaque.
CDIBPtr Grainy(const CDIBPtr& card) {
    CDIBPtr grainy = GetDIBFactory()->Duplicate(ConvertDIB(card, PF_BGRA32));
    // The seed is fixed, so one build gives the same grain each time. The standard leaves the
    // method of normal_distribution open, so another standard library may give a different grain.
    std::mt19937 random(17);
    std::normal_distribution<double> noise(0.0, 14.0);
    for (int y = 0; y < grainy->GetHeight(); ++y) {
        BYTE* p = grainy->GetRow(y);
        for (int x = 0; x < grainy->GetWidth(); ++x, p += 4) {
            // Each channel draws its own noise, which gives coloured grain. Without the clamp a
            // bright sample would wrap round in the byte: 250 + 14 = 264 would be stored as 8
            // instead of 255.
            for (int c = 0; c < 3; ++c)
                p[c] = BYTE(std::clamp(int(std::lround(p[c] + noise(random))), 0, 255));
            p[3] = 255;
        }
    }
    return grainy;
}

// The card, opaque, behind a bright veil: 40 % of the card and 60 % of a pale grey-blue.
CDIBPtr Hazy(const CDIBPtr& card) {
    CDIBPtr hazy = GetDIBFactory()->Duplicate(ConvertDIB(card, PF_BGRA32));
    const double veil[3] = {235, 225, 215}; // blue, green, red
    for (int y = 0; y < hazy->GetHeight(); ++y) {
        BYTE* p = hazy->GetRow(y);
        for (int x = 0; x < hazy->GetWidth(); ++x, p += 4) {
            // No clamp is needed, since the mix cannot leave the byte range. Black becomes blue
            // 141, green 135, red 129, and white becomes 243, 237, 231, so the contrast falls to
            // 40 %.
            for (int c = 0; c < 3; ++c)
                p[c] = BYTE(std::lround(p[c] * 0.4 + veil[c] * 0.6));
            p[3] = 255;
        }
    }
    return hazy;
}

// A portrait-like picture of the card's size: a grainy skin-toned oval with a darker mouth on a
// grainy blue-green ground.
CDIBPtr Portrait(int side) {
    CDIBPtr picture = GetDIBFactory()->GetDIB(side, side, 32, 0, nullptr, nullptr, FALSE, 0);
    std::mt19937 random(23);
    std::normal_distribution<double> grain(0.0, 9.0);
    for (int y = 0; y < side; ++y) {
        // y counts from the top of the picture, storage from the bottom; without the turn the
        // mouth would sit in the upper half.
        BYTE* p = picture->GetRow(side - 1 - y);
        for (int x = 0; x < side; ++x, p += 4) {
            // Both ovals are tested in coordinates scaled so that their outline is the unit
            // circle. For a side of 192 the face is 57.6 pixels wide and 76.8 high from its
            // centre.
            const double dx = (x - side * 0.5) / (side * 0.3), dy = (y - side * 0.5) / (side * 0.4);
            const double mx = (x - side * 0.5) / (side * 0.12),
                         my = (y - side * 0.7) / (side * 0.04);
            // The mouth lies wholly inside the face, and the colours below look at it only where
            // face is true.
            const bool face = dx * dx + dy * dy < 1, mouth = mx * mx + my * my < 1;
            // In blue, green, red order: skin is red 215, green 150, blue 120, the mouth 150, 60,
            // 70 and the ground 60, 140, 150.
            const double bgr[3] = {face ? (mouth ? 70.0 : 120.0) : 150.0,
                                   face ? (mouth ? 60.0 : 150.0) : 140.0,
                                   face ? (mouth ? 150.0 : 215.0) : 60.0};
            for (int c = 0; c < 3; ++c)
                p[c] = BYTE(std::clamp(int(std::lround(bgr[c] + grain(random))), 0, 255));
            p[3] = 255;
        }
    }
    return picture;
}

// The card's 8-bit colours as 16-bit sensor samples behind an RGGB pattern (rows from the top),
// each pixel holding only its colour's sample.
CDIBPtr Mosaic(const CDIBPtr& card24) {
    const int w = card24->GetWidth(), h = card24->GetHeight();
    // A 64-bit pixel holds four 16-bit words, which the loop below addresses as 4 * x + c.
    CDIBPtr mosaic = GetDIBFactory()->GetDIB(w, h, 64, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < h; ++y) {
        // Input and output use the same storage row, so the picture stays upright while the
        // pattern is counted from the top.
        const BYTE* in = card24->GetRow(h - 1 - y);
        WORD* out = reinterpret_cast<WORD*>(mosaic->GetRow(h - 1 - y));
        for (int x = 0; x < w; ++x) {
            // The sum gives R G in even rows and G B in odd ones, so green comes up twice in each
            // 2 x 2 block.
            const int colour = (y % 2) + (x % 2); // 0 R, 1 G, 2 B
            // Word c holds red, green or blue for 0, 1 or 2, and the fourth word is always 0. The
            // input is stored blue first, so 2 - colour finds the matching byte. The factor 257
            // spreads 8 bits over the full 16: 255 * 257 = 65535.
            for (int c = 0; c < 4; ++c)
                out[4 * x + c] = c == colour ? WORD(in[3 * x + 2 - colour] * 257) : 0;
        }
    }
    return mosaic;
}

// The pattern word of that mosaic in storage rows (row 0 at the bottom, of an even height).
std::int32_t RGGBWord() {
    // Sixteen fields of 2 bits describe 8 rows of 2 columns, lowest bits first. Even storage rows
    // hold 1, 2 (G B) and odd ones 0, 1 (R G), which makes 0x49 for two rows and 0x49494949 in
    // all. With an odd height the bottom row would be an R G row and the word would no longer fit
    // the mosaic.
    std::uint32_t word = 0;
    for (int s = 0; s < 8; ++s)
        for (int column = 0; column < 2; ++column)
            word |= std::uint32_t((1 - s % 2) + column) << (2 * (2 * s + column));
    return std::int32_t(word);
}

// Both lighting curves over the 256 levels.
CDIBPtr PlotCurves(const CLCELightCurve& curve) {
    constexpr int kWidth = 256, kHeight = 128;
    CDIBPtr plot = GetDIBFactory()->GetDIB(kWidth, kHeight, 24, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < kHeight; ++y)
        std::fill_n(plot->GetRow(y), kWidth * 3, BYTE(40));
    // Draws one curve as a single dot per level. values needs an entry for each of the 256
    // columns.
    const auto mark = [&](const CLCELightCurve::Curve& values, BYTE b, BYTE g, BYTE r) {
        for (int x = 0; x < kWidth; ++x) {
            // Factor 1 lands on row 0 and factor 6 on row 127; 3.5 gives 63.5, cut to 63. Factors
            // outside 1 to 6 are held at the edge, which also keeps GetRow within the plot.
            const int y =
                std::clamp(int((values[std::size_t(x)] - 1) / 5 * (kHeight - 1)), 0, kHeight - 1);
            BYTE* p = plot->GetRow(y) + 3 * x;
            p[0] = b, p[1] = g, p[2] = r;
        }
    };
    // The brightening curve is drawn last, so its white dots cover the orange ones where the two
    // curves meet.
    mark(curve.DarkeningCurve(), 0, 140, 255);
    mark(curve.BrighteningCurve(), 255, 255, 255);
    return plot;
}

// Labels are narrow strings, so each wide unit from 128 up becomes one question mark. The text
// must end with a zero, as the loop has no other limit.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text)
        out += *text < 128 ? char(*text) : '?';
    return out;
}

} // namespace

// Goes from looks on the plain card to filters that need a prepared input. Each prepared input
// gets its own tile ahead of the results made from it, so that before and after stand close
// together.
std::vector<std::pair<std::string, CDIBPtr>> FinalLookTiles(const CDIBPtr& card) {
    std::vector<std::pair<std::string, CDIBPtr>> tiles;
    const CPhotoEffectResourceSource looks;
    for (int i = 0; i < CPhotoEffect::kEffectCount; ++i) {
        // The buffer starts as a terminated string, so that Narrow finds an end even if nothing is
        // loaded. The 64 passed below counts characters, not bytes.
        wchar_t name[64] = L"?";
        LoadString(nullptr, UINT(looks.GetEntry(i).nameStringId), name, 64);
        CPhotoEffect filter;
        CPhotoEffectParams params;
        params.effect = i;
        tiles.push_back({"photo effect " + std::to_string(i) + " (" + Narrow(name) + ")",
                         filter.Run(card, params)});
    }
    for (const COLORREF color : {RGB(255, 128, 0), RGB(0, 90, 255)}) {
        CAddColor filter;
        CAddSolidColorParams params;
        params.color = color;
        // The label is chosen by comparing the colour, so a third colour in the list would also be
        // called blue unless this line changes with it.
        tiles.push_back({std::string("add colour ") +
                             (color == RGB(255, 128, 0) ? "orange" : "blue") + " (alpha 0.3)",
                         filter.Run(card, params)});
    }
    {
        CGradientMap filter;
        CGradientMapParams params;
        tiles.push_back({"gradient map: blue to orange (defaults)", filter.Run(card, params)});
        params.darkColor = RGB(30, 10, 60);
        params.lightColor = RGB(255, 240, 200);
        // The same filter object runs again, this time on 16-bit channels, which shows that path
        // as well as the new colours.
        tiles.push_back({"gradient map: night to cream, 64-bit",
                         filter.Run(ConvertDIB(card, PF_RGBA64), params)});
    }
    const CDIBPtr hazy = Hazy(card);
    tiles.push_back({"hazy card (40 % card, 60 % veil)", hazy});
    // 0.5 and 1 are exact as floats, so the label's whole-number cast gives 50 and 100.
    for (const float amount : {0.5f, 1.f}) {
        CDehaze filter;
        CDehazeParams params;
        params.amount = amount;
        tiles.push_back({"dehaze " + std::to_string(int(amount * 100)) + " (quality 1)",
                         filter.Run(hazy, params)});
    }
    // The portrait is square and takes its side from the card's width alone.
    const CDIBPtr portrait = Portrait(card->GetWidth());
    tiles.push_back({"portrait: grainy skin on blue-green", portrait});
    // Each setting alone, then both together. Only the first entry names std::pair: the list's
    // type is deduced from it, and the bare braces after it are converted to that type.
    for (const auto& [smoothing, glow] : {std::pair{1.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}}) {
        CSkinTune filter;
        CSkinTuneParams params;
        params.smoothing = smoothing;
        params.glow = glow;
        params.radius = 1.f;
        // The portrait stands for a 500 x 500 picture.
        params.fullImageSize = {500, 500};
        tiles.push_back({"skin tune: smoothing " + std::to_string(int(smoothing * 100)) +
                             ", glow " + std::to_string(int(glow * 100)),
                         filter.Run(portrait, params)});
    }
    const CDIBPtr grainy = Grainy(card);
    tiles.push_back({"grainy card (deviation 14)", grainy});
    CDenoiseDraw denoise;
    // The last argument becomes the effect's quality level: 1 goes with the non-local means tile,
    // 0 with the weighted average.
    tiles.push_back({"denoise effect, non-local means, 0.8", denoise.Draw(grainy, 1)});
    tiles.push_back({"denoise effect, weighted average, 0.8", denoise.Draw(grainy, 0)});
    // Shared recipe for the pyramid tiles: set the three amounts, let adjust change what it likes,
    // then run on the grainy card. adjust comes last before the run, so its settings win.
    // Parameters and filter are new for each call, and no switch leaks into the next tile.
    const auto pyramid = [&](const char* name, float luma, float color, float preserve,
                             auto&& adjust) {
        CPyramidNLMDenoiseParams params;
        params.lumaAmount = luma;
        params.colorAmount = color;
        params.preserveDetail = preserve;
        adjust(params);
        CPyramidNLMDenoise filter;
        tiles.push_back({name, filter.Run(grainy, params)});
    };
    const auto asIs = [](CPyramidNLMDenoiseParams&) {};
    pyramid("pyramid noise removal, luma 0.5, colour 0.5", 0.5f, 0.5f, 0.0f, asIs);
    pyramid("pyramid noise removal, luma 0.9, colour 0.7", 0.9f, 0.7f, 0.0f, asIs);
    // Luma and colour amounts repeat the tile before, so what differs between the two comes from
    // the preserve setting alone.
    pyramid("the same, preserve detail 0.5", 0.9f, 0.7f, 0.5f, asIs);
    // This and the next two calls each turn on one switch that, by its tile's label, shows an
    // intermediate picture instead of the final one. The amounts repeat those of an earlier full
    // run.
    pyramid("pyramid noise removal: detail mask view", 0.9f, 0.7f, 0.5f,
            [](CPyramidNLMDenoiseParams& p) { p.outputDetailMask = 1; });
    pyramid("pyramid noise removal: luma detail view", 0.5f, 0.5f, 0.0f,
            [](CPyramidNLMDenoiseParams& p) { p.skipDetailPreserve = 1; });
    pyramid("pyramid noise removal: colour detail view", 0.5f, 0.5f, 0.0f,
            [](CPyramidNLMDenoiseParams& p) { p.skipDetailPreserveAlt = 1; });
    // Here the switch picks another way of computing, not another view.
    pyramid("pyramid noise removal, Direct2D path, 0.8", 0.8f, 0.8f, 0.0f,
            [](CPyramidNLMDenoiseParams& p) { p.reservedE = 1; });
    return tiles;
}

// First shows the level maps, then reads the card through colour tables made from a few settings.
std::vector<std::pair<std::string, CDIBPtr>> DevelopTiles(const CDIBPtr& card) {
    std::vector<std::pair<std::string, CDIBPtr>> tiles;
    const CDIBPtr card24 = ConvertDIB(card, PF_BGR24);
    const int radius = card24->GetWidth() / 2;
    for (int basis : {0, 1}) {
        CLocalContrastEnhancement levels;
        // The second basis uses a much smaller black radius: for a card 192 wide, radius is 96 and
        // black is 96 for basis 0 but 19 for basis 1.
        const int black = basis == 0 ? radius : radius / 5;
        // The maps are read from levels only after this call succeeds; on failure one empty tile
        // stands for the whole basis.
        if (!levels.ComputeLocalLevels(card24, radius, black, basis, 2, 0, nullptr, nullptr, 0, 1,
                                       nullptr)) {
            tiles.push_back({"local level maps: refused", CDIBPtr()});
            continue;
        }
        const std::string name = basis == 0 ? " (luminance)" : " (smallest/largest channel)";
        tiles.push_back({"black level map" + name, levels.GetBlackLevelMap()});
        // The white map is shown for basis 1 only, so the two passes give three maps in all.
        if (basis == 1)
            tiles.push_back({"white level map" + name, levels.GetWhiteLevelMap()});
    }

    // The setters are plain function pointers. A lambda converts to one only if it captures
    // nothing, so every value has to stand inside the lambda itself.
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
             // The overall saturation falls while one of the eight sliders rises; by the label,
             // index 3 belongs to the greens.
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
        // rgbTable is dereferenced only when Prepare reports success; otherwise the tile keeps its
        // label with an empty image.
        tiles.push_back({look.label, processor.Prepare(params, 0, 0, 0)
                                         ? ThroughTable(card24, *processor.rgbTable)
                                         : CDIBPtr()});
    }
    return tiles;
}

// Calls single stages of the processor directly, each on a processor of its own, so no state
// passes from one tile to the next.
std::vector<std::pair<std::string, CDIBPtr>> DevelopProcessorTiles(const CDIBPtr& card) {
    std::vector<std::pair<std::string, CDIBPtr>> tiles;
    const CDIBPtr card24 = ConvertDIB(card, PF_BGR24);
    const int w = card24->GetWidth(), h = card24->GetHeight();
    const CDIBPtr mosaic = Mosaic(card24);
    // Each mosaic pixel has only one colour filled, so this tile looks darker than the card and
    // shows the pattern.
    tiles.push_back({"sensor mosaic of the card (RGGB)", ConvertDIB(mosaic, PF_BGR24)});
    {
        CDevelopProcessor processor;
        DevelopRenderRequest request;
        request.IsRaw = 1;
        // The word has to describe the same pattern that Mosaic wrote, or the stage would take
        // samples for the wrong colour.
        request.RawInfo.DemosaicMethod = RGGBWord();
        request.RawInfo.DemosaicFactors = {1.0, 1.0, 1.0, 1.0};
        // The request must be complete and handed over before Demosaic, which gets no pattern
        // among its arguments.
        processor.SetRunRequest(request);
        const CDIBPtr developed =
            processor.Demosaic(mosaic, RECT{0, 0, w, h}, CDevelopParams(), 1, 0);
        // An empty result is passed on as it is and not sent through the conversion.
        tiles.push_back({"develop processor: demosaic stage (pass 1)",
                         developed ? ConvertDIB(developed, PF_BGR24) : CDIBPtr()});
    }
    {
        CDevelopProcessor processor;
        CDevelopParams settings;
        settings.Vignette->Active = 1;
        settings.Vignette->Strength = -80;
        settings.Vignette->Radius = 40;
        tiles.push_back({"develop processor: vignette step, strength -80",
                         processor.ApplyVignetteCorrection(0, card24, settings)});
    }
    const struct {
        const char* label;
        void (*set)(DevelopLighting&);
    } modes[] = {
        {"lighting curves: shadows +1, highlights -1",
         [](DevelopLighting& l) { l.Mode = 0, l.Shadows = 1, l.Highlights = -1; }},
        {"lighting curves: equaliser, 4 points",
         [](DevelopLighting& l) {
             // Assigns three of the equaliser's points, two brightening and one darkening; the
             // others stay at their defaults.
             l.Mode = 1, l.NumEQPoints = 4;
             l.BrighteningEQPoints[0] = 1, l.BrighteningEQPoints[1] = 0.5;
             l.DarkeningEQPoints[3] = 1;
         }},
        {"lighting curves: automatic from the card",
         [](DevelopLighting& l) { l.Mode = 2, l.BrighteningComp = 0.6, l.DarkeningComp = 0.6; }},
    };
    for (const auto& mode : modes) {
        CDevelopProcessor processor;
        CDevelopParams settings;
        settings.Lighting->Active = 1;
        // The curves start out marked as not valid, and the plot shows what UpdateLightCurve
        // leaves in the processor.
        settings.Lighting->CurvesValid = 0;
        mode.set(*settings.Lighting);
        // Preparation comes first, and because of the && the curve update is skipped when it
        // returns 0. The curves are plotted only when both steps succeed.
        const bool made = processor.PrepareLocalContrast(card24, settings, nullptr) != 0 &&
                          processor.UpdateLightCurve(card24, settings);
        tiles.push_back({mode.label, made ? PlotCurves(processor.LightCurve) : CDIBPtr()});
    }
    return tiles;
}

// Every tile is one call of the same geometry stage; what differs is the setter in the table and
// the raw flag.
std::vector<std::pair<std::string, CDIBPtr>> DevelopGeometryTiles(const CDIBPtr& card) {
    std::vector<std::pair<std::string, CDIBPtr>> tiles;
    const CDIBPtr card24 = ConvertDIB(card, PF_BGR24);
    const struct {
        const char* label;
        int raw;
        void (*set)(CDevelopParams&);
    } steps[] = {
        {"geometry stage: straighten 8 degrees, crop folded in", 0,
         [](CDevelopParams& p) {
             p.Rotation->Active = 1, p.Rotation->StraightenAngle = 8;
             p.Crop->Active = 1, p.Crop->Left = p.Crop->Top = 0.1;
             p.Crop->Right = p.Crop->Bottom = 0.9;
         }},
        {"geometry stage: perspective vertical 25, trapezoid 10", 0,
         [](CDevelopParams& p) {
             p.Perspective->Active = 1, p.Perspective->Vertical = 25;
             p.Perspective->TrapezoidH = 10;
         }},
        {"geometry stage: lens correction -60 (zoom 106)", 0,
         [](CDevelopParams& p) {
             p.LensDistortion->bActive = 1, p.LensDistortion->nCorrection = -60;
         }},
        {"geometry stage: RAW sensor 90 degrees, mirrored, turned -90", 1,
         [](CDevelopParams& p) { p.Rotation->Active = 1, p.Rotation->Rotate90 = -1; }},
        {"geometry stage: clone stroke right to left", 0,
         [](CDevelopParams& p) {
             p.CloneHeal->Active = 1;
             p.CloneHeal->Strokes = {
                 CString(L"3, 0.300000,0.500000, 0.400000,0.550000, 0.500000,0.600000, 0.060000, "
                         L"0.400000, 9, 0.750000,0.300000, 0.400000,0.550000, 100")};
         }},
        {"geometry stage: heal stroke on the same place", 0,
         [](CDevelopParams& p) {
             // This stroke text equals the clone stroke's but for one number, 11 in place of 9, so
             // the two tiles can be compared directly.
             p.CloneHeal->Active = 1;
             p.CloneHeal->Strokes = {
                 CString(L"3, 0.300000,0.500000, 0.400000,0.550000, 0.500000,0.600000, 0.060000, "
                         L"0.400000, 11, 0.750000,0.300000, 0.400000,0.550000, 100")};
         }},
    };
    for (const auto& step : steps) {
        // Settings start from their defaults for each step, so a setter names only what its tile
        // is about.
        CDevelopParams settings;
        step.set(settings);
        DevelopRenderRequest request;
        request.BackgroundColor = RGB(40, 70, 120);
        request.IsRaw = step.raw;
        // The sensor's orientation is filled in for every step, but only the RAW step sets IsRaw
        // to 1, and only its label speaks of it.
        request.RawInfo.SensorRotation = 90;
        request.RawInfo.SensorFlip = 1;
        CDevelopProcessor processor;
        // As with the demosaic stage, the request goes in before the call that depends on it.
        processor.SetRunRequest(request);
        tiles.push_back({step.label, processor.ApplyGeometry(card24, settings, 0, 0, 0, 0, 1,
                                                             CCloneHealHolder(), 0)});
    }
    return tiles;
}
