// The develop looks that work on the finished picture: skin tune, dehaze, and the Style looks
// (photo effect, added colour, gradient map), each Style look optionally blended over the
// picture below it.
#include "develop/AddColor.h"
#include "develop/Dehaze.h"
#include "develop/DevelopProcessor.h"
#include "develop/GradientMap.h"
#include "develop/PhotoEffect.h"
#include "develop/SkinTune.h"
#include "imaging/AlphaUtilities.h"
#include "imaging/Composite.h"
#include "imaging/DIB.h"
#include "platform/win/Log.h"

namespace {

// The Style blend modes against the compositor's: 4 and 3 are its modes 25 and 26.
int CompositeBlendMode(int styleMode) {
    // The two numbers cross over, so they cannot be mapped by adding an offset. Other values pass
    // through unchanged and must therefore mean the same to the compositor.
    switch (styleMode) {
    case 4:
        return 25;
    case 3:
        return 26;
    default:
        return styleMode;
    }
}

// look over base unless it is to replace base whole (opacity 100 in Normal mode).
CDIBPtr BlendLook(const CDIBPtr& look, const CDIBPtr& base, int opacity, int styleMode,
                  const CDevelopParams& params) {
    // Both conditions are needed: opacity 100 in mode 3 still depends on the base, and so does
    // opacity 60 in mode 0. The shortcut hands back look itself without a composite.
    if (opacity == 100 && styleMode == 0)
        return look;
    CompositeParams blend;
    blend.blendMode = CompositeBlendMode(styleMode);
    blend.opacity = opacity;
    CDIBPtr result;
    // Whatever a failed composite left in result is dropped, because the callers recognise failure
    // by a null image.
    if (!CompositeDIBCopy(result, base, CDIBPtr(), look, CDIBPtr(), blend, params.progress,
                          params.progressUser))
        result.Reset();
    return result;
}

} // namespace

// Chains skin tune, dehaze, photo effect, added colour and gradient map, each working on what the
// one before produced. The first look without an image ends the chain with null. If no look is on,
// the input itself is returned.
CDIBPtr CDevelopProcessor::ApplyFinalPhotoFilters(const CDIBPtr& input,
                                                  const CDevelopParams& params,
                                                  SIZE referenceSize) {
    if (!input)
        return CDIBPtr();
    // This writes into the caller's picture, and does so even when no look is on.
    if (input->GetBitCount() == 64)
        SetDIBAlpha(input, 1.0f);
    CDIBPtr result;
    // Evaluated anew at each use: the input until a look has produced a result, then the latest
    // result. A look that is off thus needs no handling of its own.
    const auto base = [&]() -> const CDIBPtr& { return result ? result : input; };
    const auto failed = [](const char* look) {
        LogError("develop", "final looks: %s gave no image", look);
        return CDIBPtr();
    };

    const DevelopSkinTune& skin = *params.SkinTune;
    // Radius alone does not start the filter, since without smoothing or glow it has nothing to
    // act on.
    if (skin.Active != 0 && (skin.Smoothing != 0 || skin.Glow != 0)) {
        CSkinTune filter;
        CSkinTuneParams p;
        // The settings are in percent and the filter takes fractions: 50 becomes 0.5.
        p.smoothing = float(skin.Smoothing) * 0.01f;
        p.glow = float(skin.Glow) * 0.01f;
        p.radius = float(skin.Radius) * 0.01f;
        p.fullImageSize = referenceSize;
        result = filter.Run(input, p);
        if (!result)
            return failed("skin tune");
    }
    // Dehaze belongs to the Exposure group and is off with it. Negative amounts run too: -30 is
    // passed as -0.3.
    if (params.Exposure->Active != 0 && params.Exposure->Dehaze != 0) {
        CDehaze filter;
        CDehazeParams p;
        p.amount = float(params.Exposure->Dehaze) * 0.01f;
        result = filter.Run(base(), p);
        if (!result)
            return failed("dehaze");
    }
    // Turns off the three Style looks together; skin tune and dehaze above do not depend on it.
    const DevelopStyle& style = *params.Style;
    if (style.Active == 0)
        return base();
    if (style.EnablePhotoEffect != 0) {
        CPhotoEffect filter;
        CPhotoEffectParams p;
        p.effect = style.PhotoEffect;
        // The look is held apart from result so that base() still gives the picture below it for
        // the blend. Assigning it to result first would blend the look over itself.
        const CDIBPtr look = filter.Run(base(), p);
        result = look ? BlendLook(look, base(), style.PhotoEffectOpacity,
                                  style.PhotoEffectBlendMode, params)
                      : CDIBPtr();
        if (!result)
            return failed("the photo effect");
    }
    if (style.EnableAddColor != 0) {
        CAddColor filter;
        CAddSolidColorParams p;
        p.color = COLORREF(style.AddColorColor);
        const CDIBPtr look = filter.Run(base(), p);
        result =
            look ? BlendLook(look, base(), style.AddColorOpacity, style.AddColorBlendMode, params)
                 : CDIBPtr();
        if (!result)
            return failed("the added colour");
    }
    // Last in the chain, so it maps the picture with the photo effect and added colour already in
    // it.
    if (style.EnableGradientMap != 0) {
        CGradientMap filter;
        CGradientMapParams p;
        p.darkColor = COLORREF(style.GradientMapColorDark);
        p.lightColor = COLORREF(style.GradientMapColorLight);
        const CDIBPtr look = filter.Run(base(), p);
        result = look ? BlendLook(look, base(), style.GradientMapOpacity,
                                  style.GradientMapBlendMode, params)
                      : CDIBPtr();
        if (!result)
            return failed("the gradient map");
    }
    return base();
}
