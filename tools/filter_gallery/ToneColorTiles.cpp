/*
 * Runs a table of looks, and then one combined look, through the develop processor's tone and
 * colour stage. Each look is a label with a function that changes freshly built settings, so
 * nothing carries over from one look to the next. The table works on a 24-bit copy of the card and
 * the combined look on a 64-bit one. Results come back as 24-bit pictures, and a stage that gives
 * no picture leaves an empty one under its label.
 */
#include "tools/filter_gallery/ToneColorTiles.h"

#include "develop/DevelopProcessor.h"
#include "imaging/DIB.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"

namespace {

// The setter is a plain function pointer, so a look's lambda must not capture anything.
struct Look {
    const char* label;
    void (*set)(CDevelopParams&);
};

const Look kLooks[] = {
    {"tone stage: exposure +1 EV, highlight recovery 0.8",
     [](CDevelopParams& p) {
         p.Exposure->Active = 1, p.Exposure->Exposure = 1, p.Exposure->HighlightRecovery = 0.8;
     }},
    {"tone stage: levels 30-220, contrast +60",
     [](CDevelopParams& p) {
         p.Exposure->Active = 1, p.Exposure->BlackLevel = 30, p.Exposure->WhiteLevel = 220;
         p.Exposure->Contrast = 60;
     }},
    {"tone stage: fill light 0.8",
     [](CDevelopParams& p) { p.Exposure->Active = 1, p.Exposure->FillLight = 0.8; }},
    {"tone stage: white balance 3000 K",
     [](CDevelopParams& p) {
         p.WhiteBalance->Active = 1, p.WhiteBalance->AsShot = 0, p.WhiteBalance->Temperature = 3000;
     }},
    {"tone stage: saturation +60",
     [](CDevelopParams& p) { p.Exposure->Active = 1, p.Exposure->Saturation = 60; }},
    {"tone stage: cross process 1",
     [](CDevelopParams& p) { p.Style->Active = 1, p.Style->CrossProcessStrength = 1; }},
    {"tone stage: split tone blue shadows, orange lights",
     [](CDevelopParams& p) {
         DevelopSplitTone& s = *p.SplitTone;
         s.Active = 1, s.ShadowsHue = 220, s.ShadowsSaturation = 80;
         s.HighlightsHue = 35, s.HighlightsSaturation = 60;
     }},
    {"tone stage: tone curve S, blue gamma 0.7",
     [](CDevelopParams& p) {
         DevelopCurves& c = *p.ToneCurves;
         // The count includes node 0, which keeps its default. Node 1 pulls 0.25 down to 0.15 and
         // node 2 lifts 0.75 to 0.85, which bends the line into the S.
         c.Active = 1, c.RGB.NodeCount = 4;
         c.RGB.NodesX[1] = 0.25, c.RGB.NodesY[1] = 0.15, c.RGB.NodesX[2] = 0.75;
         c.RGB.NodesY[2] = 0.85, c.RGB.NodesX[3] = 1, c.RGB.NodesY[3] = 1;
         c.B.Gamma = 0.7;
     }},
    {"tone stage: lighting, shadows +1, highlights -1",
     [](CDevelopParams& p) {
         DevelopLighting& l = *p.Lighting;
         l.Active = 1, l.CurvesValid = 0, l.Mode = 0, l.Shadows = 1, l.Highlights = -1;
     }},
    {"tone stage: lighting automatic",
     [](CDevelopParams& p) {
         DevelopLighting& l = *p.Lighting;
         l.Active = 1, l.CurvesValid = 0, l.Mode = 2, l.BrighteningComp = 0.6;
         l.DarkeningComp = 0.6;
     }},
};

CDIBPtr Toned(const CDIBPtr& image, void (*set)(CDevelopParams&)) {
    CDevelopProcessor processor;
    CDevelopParams settings;
    set(settings);
    // The lighting looks need the local contrast prepared first, by the same processor object and
    // from the same picture and settings. A result of 0 means failure and ends the look with an
    // empty picture.
    if (settings.Lighting->Active != 0 &&
        processor.PrepareLocalContrast(image, settings, nullptr) == 0)
        return CDIBPtr();
    const CDIBPtr out =
        processor.ApplyToneAndColor(image, RECT{0, 0, image->GetWidth(), image->GetHeight()},
                                    settings, 0, 1, CDIBPtr(), CDIBPtr(), 0, 0, 0, 0, 0, 0, 0, 0);
    return out ? ConvertDIB(out, PF_BGR24) : CDIBPtr();
}

} // namespace

std::vector<std::pair<std::string, CDIBPtr>> ToneColorTiles(const CDIBPtr& card) {
    std::vector<std::pair<std::string, CDIBPtr>> tiles;
    const CDIBPtr card24 = ConvertDIB(card, PF_BGR24);
    for (const Look& look : kLooks)
        tiles.push_back({look.label, Toned(card24, look.set)});
    // Converted from the card itself and not from card24, so that this input is not rounded to 8
    // bits on the way.
    tiles.push_back({"tone stage, 16 bits: exposure -0.5, contrast +30, split tone, vignette",
                     Toned(ConvertDIB(card, PF_RGBA64), [](CDevelopParams& p) {
                         p.Exposure->Active = 1, p.Exposure->Exposure = -0.5;
                         p.Exposure->Contrast = 30;
                         p.SplitTone->Active = 1, p.SplitTone->ShadowsHue = 200;
                         p.SplitTone->ShadowsSaturation = 70;
                         p.PostCropVignette->Active = 1, p.PostCropVignette->Strength = -70;
                     })});
    return tiles;
}
