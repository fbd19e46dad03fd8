// The effect chain each adjustment-layer kind builds for a frame: one effect carrying the
// record's values, scaled as the effect takes them. Products are taken in 32-bit floats.
#include "effects/AdjustmentEffects.h"
#include "effects/AdjustmentLayerEffect.h"
#include "effects/AdjustmentLayerSettings.h"
#include "effects/D2DEffect3DLUT.h"
#include "effects/D2DEffectLCE.h"
#include "effects/D2DEffectPhotoEffect.h"
#include "effects/D2DEffectUnsharpMask.h"
#include "effects/D2DEffectWhiteBalance.h"
#include "effects/Direct2DContextWrapper.h"
#include "effects/Direct2DUtils.h"
#include "effects/PhotoEffectResourceSource.h"
#include "platform/win/Log.h"

#include <cstdint>

namespace {

using Chain = std::shared_ptr<CAdjustmentLayerEffectChain>;

// Multiplies whole-number settings to turn percent into a fraction: 50 becomes 0.5. The factor is
// a float, so the products stay in 32 bits.
constexpr float kPercent = 0.01f;
// Percent of a half, used for the mirror axis: 100 gives 0.5 and 200 gives 1.0.
constexpr float kHalfPercent = 0.005f;
constexpr float kByte = 0.003921569f; // 1 / 255

// The int is converted before the multiplication, so no fraction is lost: 7 gives about 0.07, and
// negative settings keep their sign.
float Percent(int v) {
    return float(v) * kPercent;
}

// Wraps an effect whose main input is number 0. An effect that needs a second image, as the colour
// LUT does, has input 1 bound separately.
std::shared_ptr<CAdjustmentLayerEffect> Entry(ID2D1Effect* effect) {
    auto entry = std::make_shared<CAdjustmentLayerEffect>();
    entry->SetEffect(effect);
    entry->SetInputIndex(0);
    return entry;
}

// Takes the entry by value and moves it on, so a caller holding a shared_ptr to a derived entry
// type can pass it in and have it converted to the base.
Chain ChainOf(std::shared_ptr<CAdjustmentLayerEffect> entry) {
    auto chain = std::make_shared<CAdjustmentLayerEffectChain>();
    chain->Append(std::move(entry));
    return chain;
}

// The class registered on the wrapper's factory, then one instance of it; null on any failure.
// A failed creation is reported when a source file is named.
template <class Effect>
ComPtr<ID2D1Effect> CreateRegistered(CDirect2DContextWrapper& wrapper,
                                     const char* reportFile = nullptr, int reportLine = 0,
                                     const char* reportOperation = nullptr) {
    const ComPtr<ID2D1DeviceContext> context = wrapper.GetDeviceContext();
    const ComPtr<ID2D1Factory1> factory = wrapper.GetFactory();
    // Direct2D can only create a custom effect by class id once its factory knows the class, so
    // registration comes first. It runs again for each chain built, and any result but S_OK ends
    // the attempt. Nothing is reported on this path, even when a source file is named.
    if (!context || !factory || Effect::Register(factory.Get()) != S_OK)
        return {};
    ComPtr<ID2D1Effect> effect;
    const HRESULT hr = context->CreateEffect(Effect::kClassId, &effect);
    if (hr != S_OK) {
        if (reportFile)
            ReportD2DFailure(hr, reportFile, reportLine, reportOperation);
        return {};
    }
    return effect;
}

// A custom effect with its values set, alone in a new chain; null when it cannot be made.
template <class Effect, class... Values>
Chain CustomChain(CDirect2DContextWrapper& wrapper, const Values&... values) {
    // No report arguments are passed, so kinds built through here fail silently with a null chain.
    const ComPtr<ID2D1Effect> effect = CreateRegistered<Effect>(wrapper);
    if (!effect)
        return {};
    // The comma fold runs left to right, so the first argument sets property 0, the next property
    // 1, and so on. The order of arguments at a call is therefore the effect's property order.
    // SetValue takes the byte size from the C++ type, which is why callers cast to float, UINT32
    // or int32_t. Red 50, Green 100, Blue 0 sets properties 0, 1 and 2 to 0.5, 1.0 and 0.0.
    UINT32 index = 0;
    (effect->SetValue(index++, values), ...);
    return ChainOf(Entry(effect.Get()));
}

// Both blur kinds: a chain in every case, without an entry when no blur can be made.
Chain BlurChain(CDirect2DContextWrapper& wrapper, int radius, int angle, int blurType,
                float scale) {
    // Made before the checks so that the early returns below hand back an empty chain, which a
    // caller can tell apart from the null the other kinds return on failure.
    auto chain = std::make_shared<CAdjustmentLayerEffectChain>();
    const ComPtr<ID2D1DeviceContext> context = wrapper.GetDeviceContext();
    // Type 0 is Gaussian and type 1 directional; another value in the record yields no blur rather
    // than a default one.
    if (!context || (blurType != 0 && blurType != 1))
        return chain;
    // The radius serves directly as the standard deviation and follows the render scale, so a
    // reduced frame is blurred in proportion: radius 10 at scale 0.5 gives 5.
    const float deviation = float(radius) * scale;
    // Hard mode keeps the output within the input's bounds; the soft default would let the blur
    // spread the image past its edges.
    const UINT32 hard = D2D1_BORDER_MODE_HARD;
    ComPtr<ID2D1Effect> blur;
    if (blurType == 0) {
        if (context->CreateEffect(CLSID_D2D1GaussianBlur, &blur) != S_OK)
            return chain;
        blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, deviation);
        blur->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, hard);
    } else {
        if (context->CreateEffect(CLSID_D2D1DirectionalBlur, &blur) != S_OK)
            return chain;
        blur->SetValue(D2D1_DIRECTIONALBLUR_PROP_STANDARD_DEVIATION, deviation);
        // The angle is in degrees and does not depend on the scale. The property is a float, so
        // the int has to be converted, or its bits would be read as a float.
        blur->SetValue(D2D1_DIRECTIONALBLUR_PROP_ANGLE, float(angle));
        blur->SetValue(D2D1_DIRECTIONALBLUR_PROP_BORDER_MODE, hard);
    }
    chain->Append(Entry(blur.Get()));
    return chain;
}

} // namespace

Chain CAdjustmentLayerExposureSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                  const AdjustmentRenderParams&) const {
    const ComPtr<ID2D1Effect> effect = CreateRegistered<CD2DEffectExposure>(
        wrapper, "AdjustmentLayerExposureSettings", 102,
        "CAdjustmentLayerExposureSettings::GetAdjustmentEffect");
    if (!effect)
        return {};
    // Brightness counts double: 50 becomes 100 and then 1.0, while Contrast 50 becomes 0.5. The
    // 2.0 makes the doubling a double product, narrowed to float before the percent step.
    effect->SetValue(0, float(Brightness * 2.0) * kPercent);
    effect->SetValue(1, Percent(Contrast));
    return ChainOf(Entry(effect.Get()));
}

// Shares BlurChain with the kind below, so the result is never null, only empty when no blur could
// be made.
Chain CAdjustmentLayerBlurSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                              const AdjustmentRenderParams& params) const {
    return BlurChain(wrapper, Radius, Angle, BlurType, params.Scale);
}

Chain CAdjustmentLayerBlurrSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                               const AdjustmentRenderParams& params) const {
    return BlurChain(wrapper, Radius, Angle, BlurType, params.Scale);
}

Chain CAdjustmentLayerBlackAndWhiteSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                       const AdjustmentRenderParams&) const {
    // The effect's opacity keeps the value it is made with.
    return CustomChain<CD2DEffectBlackAndWhite>(wrapper, Percent(Red), Percent(Green),
                                                Percent(Blue), Percent(Brightness));
}

Chain CAdjustmentLayerRGBSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                             const AdjustmentRenderParams&) const {
    return CustomChain<CD2DEffectRGB>(wrapper, Percent(Red), Percent(Green), Percent(Blue));
}

Chain CAdjustmentLayerVignetteSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                  const AdjustmentRenderParams&) const {
    return CustomChain<CD2DEffectVignette>(wrapper, Percent(Strength), Percent(Distance),
                                           Percent(Shape));
}

// Only the radius is a length in pixels, so it alone follows the scale: 4 at scale 0.5 becomes 2.
// Detail goes in as a plain number, not as a percent.
Chain CAdjustmentLayerSharpenSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                 const AdjustmentRenderParams& params) const {
    return CustomChain<CD2DEffectUnsharpMask>(wrapper, Percent(Strength),
                                              float(Radius) * params.Scale, Percent(Threshold),
                                              float(Detail));
}

Chain CAdjustmentLayerVibranceSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                  const AdjustmentRenderParams&) const {
    return CustomChain<CD2DEffectVibrance>(wrapper, Percent(Hue), Percent(Saturation),
                                           Percent(Lightness), Percent(Vibrance));
}

Chain CAdjustmentLayerLCESettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                             const AdjustmentRenderParams& params) const {
    // A reference, so the five values are not copied; they fill properties 2 to 6, after
    // Brightening and Darkening.
    const std::array<float, 5>& eq = DizedUvualizerValues;
    // The size of the frame as rendered, not at full size: 1920 by 1080 at scale 0.5 gives 960 by
    // 540. It goes in as one two-float vector, property 7.
    const D2D1_VECTOR_2F imageSize{float(params.Width) * params.Scale,
                                   float(params.Height) * params.Scale};
    return CustomChain<CD2DEffectLCE>(wrapper, Brightening, Darkening, eq[0], eq[1], eq[2], eq[3],
                                      eq[4], imageSize);
}

Chain CAdjustmentLayerPhotoEffectSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                     const AdjustmentRenderParams&) const {
    // The effect receives the picture's id as an unsigned 32-bit value, not the picture itself.
    return CustomChain<CD2DEffectPhotoEffect>(wrapper, UINT32(PictureId()));
}

Chain CAdjustmentLayerWhiteBalanceSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                      const AdjustmentRenderParams&) const {
    // Both offsets are passed as the record stores them, with no percent step, so their declared
    // types decide the size written.
    return CustomChain<CD2DEffectWhiteBalance>(wrapper, TemperatureOffset, TintOffset);
}

Chain CAdjustmentLayerReflectionSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                    const AdjustmentRenderParams&) const {
    return CustomChain<CD2DEffectReflection>(wrapper, Height);
}

Chain CAdjustmentLayerTVWallSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                const AdjustmentRenderParams&) const {
    // The count is converted to float but not scaled: 3 arrives as 3.0.
    return CustomChain<CD2DEffectTVWall>(wrapper, float(Number));
}

Chain CAdjustmentLayerVerticalDivideSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                        const AdjustmentRenderParams&) const {
    return CustomChain<CD2DEffectVerticalDivide>(wrapper, float(Number));
}

Chain CAdjustmentLayerPartialMosaicSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                       const AdjustmentRenderParams&) const {
    // Width and Height are the record's own percentages, not the frame's size; the render
    // parameters are unused here.
    return CustomChain<CD2DEffectPartialMosaic>(wrapper, Percent(Width), Percent(Height),
                                                Percent(Degree));
}

Chain CAdjustmentLayerEmbossSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                const AdjustmentRenderParams&) const {
    // Azimuth and Elevation are scaled like the weight, so 90 arrives as 0.9, not as 90 degrees.
    return CustomChain<CD2DEffectEmboss>(wrapper, Percent(Azimuth), Percent(Elevation),
                                         Percent(Weight));
}

Chain CAdjustmentLayerHueShiftSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                  const AdjustmentRenderParams&) const {
    return CustomChain<CD2DEffectHueShift>(wrapper, Percent(Hue));
}

Chain CAdjustmentLayerMorphologySettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                    const AdjustmentRenderParams&) const {
    const ComPtr<ID2D1DeviceContext> context = wrapper.GetDeviceContext();
    ComPtr<ID2D1Effect> effect;
    // A built-in effect, so no registration is needed. Unlike the blur kinds, a failure gives a
    // null chain, not an empty one.
    if (!context || context->CreateEffect(CLSID_D2D1Morphology, &effect) != S_OK)
        return {};
    // The mode is fixed to erode, which takes the minimum over the window and so makes dark areas
    // grow; the record sets only the window's size.
    effect->SetValue(D2D1_MORPHOLOGY_PROP_MODE, UINT32(D2D1_MORPHOLOGY_MODE_ERODE));
    effect->SetValue(D2D1_MORPHOLOGY_PROP_WIDTH, std::int32_t(Width));
    effect->SetValue(D2D1_MORPHOLOGY_PROP_HEIGHT, std::int32_t(Height));
    return ChainOf(Entry(effect.Get()));
}

Chain CAdjustmentLayerMirrorSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                const AdjustmentRenderParams&) const {
    // Axis 100 puts the axis at 0.5. Horizontal is reduced to exactly 1 or 0, so any non-zero
    // value in the record means the same.
    return CustomChain<CD2DEffectMirror>(wrapper, float(Axis) * kHalfPercent,
                                         std::int32_t(Horizontal != 0 ? 1 : 0));
}

Chain CAdjustmentLayerColorFenceSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                    const AdjustmentRenderParams&) const {
    return CustomChain<CD2DEffectColorFence>(wrapper, float(Degree));
}

Chain CAdjustmentLayerSeasonSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                const AdjustmentRenderParams&) const {
    return CustomChain<CD2DEffectSeason>(wrapper, Vertical);
}

Chain CAdjustmentLayerRemoveColorSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                     const AdjustmentRenderParams&) const {
    // Colour bytes map to the range 0 to 1, with 255 giving 1.0. Tolerance passes through its
    // curve before the percent step, so equal steps of the setting need not be equal steps in the
    // effect. Invert is sent as a float flag.
    return CustomChain<CD2DEffectRemoveColor>(wrapper, float(Red) * kByte, float(Green) * kByte,
                                              float(Blue) * kByte,
                                              Percent(RemoveColorToleranceCurve(Tolerance)),
                                              Percent(Softness), Invert != 0 ? 1.0f : 0.0f);
}

Chain CAdjustmentLayerShakeSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                               const AdjustmentRenderParams&) const {
    return CustomChain<CD2DEffectShake>(wrapper, float(Progress), float(Degree));
}

Chain CAdjustmentLayerPaneSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                              const AdjustmentRenderParams&) const {
    // Progress goes in unscaled while Width is a percent: 50 and 50 arrive as 50.0 and 0.5.
    return CustomChain<CD2DEffectPane>(wrapper, float(Progress), Percent(Width));
}

Chain CAdjustmentLayerPortionMosaicSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                       const AdjustmentRenderParams&) const {
    // Scale here is the record's own member, not the render scale, and like the four rectangle
    // values it is passed unchanged.
    return CustomChain<CD2DEffectPortionMosaic>(wrapper, Left, Top, Width, Height, Percent(Degree),
                                                Scale);
}

bool CAdjustmentLayerColorLUTSettings::HasValidTable() const {
    // The extents and the data are read apart: only a cube the data fills is a table.
    if (Extents00 < 2 || Extents00 > 256)
        return false;
    const std::size_t n = std::size_t(Extents00);
    // Three values for each cell of the cube: an extent of 33 needs exactly 107811. A longer array
    // is refused as well as a shorter one.
    return Data.size() == n * n * n * 3;
}

Chain CAdjustmentLayerColorLUTSettings::MakeChain(CDirect2DContextWrapper& wrapper,
                                                  const AdjustmentRenderParams&) const {
    const ComPtr<ID2D1Effect> effect =
        CreateRegistered<CD2DEffect3DLUT>(wrapper, "AdjustmentLayerColorLUTSettings", __LINE__,
                                          "CAdjustmentLayerColorLUTSettings::GetAdjustmentEffect");
    if (!effect)
        return {};
    // Decided once, because the size, the grid and the source of the image must all agree. A
    // record without a usable table is not a failure: it gets an identity table, which leaves
    // colours as they are.
    const bool table = HasValidTable();
    const UINT32 n = table ? UINT32(Extents00) : kIdentityLUTSize;
    const LUTTileGrid grid = ComputeLUTTileGrid(n);
    // The effect has to be told the same tile grid the bitmap below is laid out with, or it would
    // look up colours in the wrong tiles.
    effect->SetValue(CD2DEffect3DLUT::PropDims,
                     D2D1_VECTOR_2F{float(grid.first), float(grid.second)});
    // The record's data is read only when its length was found to match n, so the builder can rely
    // on n * n * n * 3 values.
    const ComPtr<ID2D1Bitmap1> lut = table ? CreateLUTBitmapFromTable(wrapper, Data.data(), n, grid)
                                           : CreateIdentityLUTBitmap(wrapper, n, grid);
    if (!lut) {
        LogError("effects", "colour LUT chain: no table image of %u entries a side", n);
        return {};
    }
    // Built by hand instead of through Entry, which makes the base type; the table image can only
    // be set on this derived one.
    auto entry = std::make_shared<CColorLUTAdjustmentLayerEffect>();
    entry->SetEffect(effect.Get());
    entry->SetInputIndex(0);
    entry->SetLUTImage(lut.Get());
    // Input 0 stays free for the picture and the table sits on input 1. The effect takes its own
    // reference to the bitmap, so the table outlives the local pointer. TRUE marks the effect as
    // changed, so it is drawn again with the new table.
    effect->SetInput(1, lut.Get(), TRUE);
    return ChainOf(std::move(entry));
}
