/*
 * Tints a photo toward one colour at a fixed strength, on the GPU, with a custom Direct2D effect.
 * Apply checks its arguments and hands ApplyOnGPU a builder; the builder registers the effect with
 * the wrapper's factory, creates it, sets its four properties and connects the source bitmap. The
 * kernel reads those values as four floats in the order red, green, blue, alpha and computes one
 * output row per call.
 */
#include "develop/AddColor.h"

#include "effects/Direct2DContextWrapper.h"
#include "effects/PixelShaders.h"
#include "imaging/DIB.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"

#include <cstring>

// The names Red, Green, Blue and Alpha also stand in kSlots, so a rename here needs the same
// rename there.
const wchar_t* const CD2DEffectAddSolidColor::kXml =
    L"<?xml version='1.0'?>"
    L"<Effect>"
    L"<!--System Properties-->"
    L"<Property name='DisplayName' type='string' value='Add Solid Color'/>"
    L"<Property name='Author' type='string' value='Qor Systems'/>"
    L"<Property name='Category' type='string' value='Photo'/>"
    L"<Property name='Description' type='string' value='Tints a photo toward a solid color by "
    L"the alpha amount'/>"
    L"<Inputs><Input name='Source'/></Inputs>"
    L"<!--Custom Properties go here-->"
    L"<Property name='Red' type='float'>"
    L"<Property name='DisplayName' type='string' value='Red'/>"
    L"<Property name='Min' type='float' value='0.0'/>"
    L"<Property name='Max' type='float' value='1.0'/>"
    L"<Property name='Default' type='float' value='0.0'/>"
    L"</Property>"
    L"<Property name='Green' type='float'>"
    L"<Property name='DisplayName' type='string' value='Green'/>"
    L"<Property name='Min' type='float' value='0.0'/>"
    L"<Property name='Max' type='float' value='1.0'/>"
    L"<Property name='Default' type='float' value='0.0'/>"
    L"</Property>"
    L"<Property name='Blue' type='float'>"
    L"<Property name='DisplayName' type='string' value='Blue'/>"
    L"<Property name='Min' type='float' value='0.0'/>"
    L"<Property name='Max' type='float' value='1.0'/>"
    L"<Property name='Default' type='float' value='0.0'/>"
    L"</Property>"
    L"<Property name='Alpha' type='float'>"
    L"<Property name='DisplayName' type='string' value='Alpha'/>"
    L"<Property name='Min' type='float' value='0.0'/>"
    L"<Property name='Max' type='float' value='1.0'/>"
    L"<Property name='Default' type='float' value='0.0'/>"
    L"</Property>"
    L"</Effect>";

// Premultiplied: colour c moves toward the tint t by a, c' = c (1 - a) + t a alpha.
void D2DEffectAddSolidColorKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    // With too small a constant buffer k stays zero: keep is then 1, the tint 0, and the row is
    // copied unchanged.
    float k[4] = {0.f, 0.f, 0.f, 0.f};
    if (args.constantSize >= sizeof k)
        std::memcpy(k, args.constants, sizeof k);
    const float keep = 1.f - k[3];
    const float tint[3] = {k[0] * k[3], k[1] * k[3], k[2] * k[3]};
    const LONG width = args.output.right - args.output.left;
    for (LONG i = 0; i < width; ++i) {
        const D2D1_VECTOR_4F p = args.inputs[0].Load(args.output.left + i, y);
        float* o = row + 4 * i;
        // The tint is scaled by the pixel's alpha, so a fully transparent pixel gains no colour.
        // With a = 0.3, t = 1 and a pixel of c = 0.2, alpha 0.5, the result is 0.2 * 0.7 + 0.3 *
        // 0.5 = 0.29.
        o[0] = p.x * keep + tint[0] * p.w;
        o[1] = p.y * keep + tint[1] * p.w;
        o[2] = p.z * keep + tint[2] * p.w;
        o[3] = p.w;
    }
}

CAddColor::CAddColor() {
    supportedFormats = {PF_RGBA64, PF_BGRA32};
}

CDIBPtr CAddColor::Apply(const CDIBPtr& in, CFilterParams& params) {
    const auto* p = dynamic_cast<const CAddSolidColorParams*>(&params);
    if (!p || !in)
        return CDIBPtr();
    // Captured by value, so the builder does not depend on the lifetime of params.
    const COLORREF color = p->color;
    EffectBuilder builder = [color](const std::shared_ptr<CDirect2DContextWrapper>& wrapper,
                                    ID2D1Bitmap1* source) -> ComPtr<ID2D1Effect> {
        const ComPtr<ID2D1Factory1> factory = wrapper ? wrapper->GetFactory() : nullptr;
        // Registration has to come first, because CreateEffect looks the class id up in this
        // factory. A result other than S_OK yields an empty effect.
        if (!factory || CD2DEffectAddSolidColor::Register(factory.Get()) != S_OK)
            return {};
        const ComPtr<ID2D1DeviceContext> context = wrapper->GetDeviceContext();
        ComPtr<ID2D1Effect> effect;
        if (!context || context->CreateEffect(CD2DEffectAddSolidColor::kClassId, &effect) != S_OK) {
            LogWarning("develop", "add colour: the drawing engine made no tint effect");
            return {};
        }
        // Steps of 1/256: byte 255 gives 0.99609375.
        constexpr float kStep = 0.00390625f;
        // A white pixel tinted white therefore ends slightly below 1: 0.7 + 0.3 * 0.99609375 =
        // 0.9988.
        effect->SetValue(CD2DEffectAddSolidColor::PropRed, float(GetRValue(color)) * kStep);
        effect->SetValue(CD2DEffectAddSolidColor::PropGreen, float(GetGValue(color)) * kStep);
        effect->SetValue(CD2DEffectAddSolidColor::PropBlue, float(GetBValue(color)) * kStep);
        effect->SetValue(CD2DEffectAddSolidColor::PropAlpha, kAlpha);
        effect->SetInput(0, source, TRUE);
        return effect;
    };
    const SIZE size = in->GetSize();
    return ApplyOnGPU(in, D2D1_SIZE_U{UINT32(size.cx), UINT32(size.cy)}, std::move(builder));
}
