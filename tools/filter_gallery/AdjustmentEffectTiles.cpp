/*
 * Renders one sample card through four Direct2D adjustment effects, with two settings each, and
 * returns the results paired with their captions. The card is converted to 32-bit BGRA once, and
 * each tile starts from that same image, so no effect builds on another. A small filter class
 * lends its GPU path to a template that creates the effect, fills its properties and connects the
 * source.
 */
#include "tools/filter_gallery/AdjustmentEffectTiles.h"

#include "effects/AdjustmentEffects.h"
#include "effects/Direct2DContextWrapper.h"
#include "imaging/DIB.h"
#include "imaging/ImageFilter.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"

namespace {

// Draws one adjustment effect with the given values over an image.
class CAdjustmentDraw : public CImageFilter {
public:
    // Passes the image through; the tiles are made by Draw.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams&) override { return in; }
    template <class Effect>
    CDIBPtr Draw(const CDIBPtr& in, std::vector<float> values) {
        return ApplyOnGPU(
            in, D2D1_SIZE_U{UINT32(in->GetWidth()), UINT32(in->GetHeight())},
            [=](const std::shared_ptr<CDirect2DContextWrapper>& wrapper, ID2D1Bitmap1* source) {
                ComPtr<ID2D1Effect> effect = CreateCustomD2DEffect<Effect>(*wrapper);
                // An effect that could not be created is handed back as null before anything is
                // set on it.
                if (!effect)
                    return effect;
                // The position in the list is the property index, so values must follow the
                // effect's own property order: {0.8, 0.2, 0} sets property 0 to 0.8, 1 to 0.2 and
                // 2 to 0.
                for (UINT32 i = 0; i < values.size(); ++i)
                    effect->SetValue(i, values[i]);
                effect->SetInput(0, source);
                return effect;
            });
    }
};

} // namespace

std::vector<std::pair<std::string, CDIBPtr>> AdjustmentEffectTiles(const CDIBPtr& card) {
    const CDIBPtr bgra = ConvertDIB(card, PF_BGRA32);
    CAdjustmentDraw draw;
    return {
        {"adjustment hue shift, a quarter turn", draw.Draw<CD2DEffectHueShift>(bgra, {0.25f})},
        {"adjustment hue shift, half a turn", draw.Draw<CD2DEffectHueShift>(bgra, {0.5f})},
        {"adjustment remove colour, green key",
         draw.Draw<CD2DEffectRemoveColor>(bgra, {0.f, 1.f, 0.f, 0.3f, 0.1f, 0.f})},
        {"adjustment remove colour, green kept (invert)",
         draw.Draw<CD2DEffectRemoveColor>(bgra, {0.f, 1.f, 0.f, 0.3f, 0.1f, 1.f})},
        {"adjustment vignette 0.8, ellipse",
         draw.Draw<CD2DEffectVignette>(bgra, {0.8f, 0.2f, 0.f})},
        {"adjustment vignette -0.7, squarer (shape 1)",
         draw.Draw<CD2DEffectVignette>(bgra, {-0.7f, 0.f, 1.f})},
        {"adjustment emboss", draw.Draw<CD2DEffectEmboss>(bgra, {0.25f, 0.2f, 0.5f})},
        {"adjustment emboss, light from below",
         draw.Draw<CD2DEffectEmboss>(bgra, {-0.7f, -0.6f, -0.2f})},
    };
}
