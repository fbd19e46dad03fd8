/*
 * Smooths skin by running a Direct2D effect over the bitmap. The first Apply makes the context and
 * the effect, and later calls reuse them; each call then sets the input and the four effect
 * properties before it renders. A step that fails gives an empty result.
 */
#include "develop/SkinTune.h"

#include "develop/D2DEffectSkinTune.h"
#include "develop/D2DFilterContext.h"
#include "effects/Direct2DContextWrapper.h"
#include "imaging/DIB.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"

#include <cmath>

CSkinTune::CSkinTune() {
    supportedFormats = {PF_RGBA64, PF_BGRA32};
}

CSkinTune::~CSkinTune() = default;

// Squares the slider value, then scales it by the full picture's diagonal over the input's. For a
// 4000 x 3000 picture shown at 800 x 600, e is 5000 / 1000 = 5, and radius 0.5 gives (0.005 +
// 0.0005) x 5 = 0.0275. A full width of 0 means no scaling.
float CSkinTune::EffectRadius(const CSkinTuneParams& params, int width, int height) {
    const float d = float(std::sqrt(double(width) * width + double(height) * height));
    const int rw = params.fullImageSize.cx, rh = params.fullImageSize.cy;
    const float e = rw == 0 ? 1.f : float(std::sqrt(double(rw) * rw + double(rh) * rh)) / d;
    const float r = params.radius * params.radius * 0.02f + 0.0005f;
    return r * e;
}

CDIBPtr CSkinTune::Apply(const CDIBPtr& in, CFilterParams& params) {
    const auto* p = dynamic_cast<const CSkinTuneParams*>(&params);
    if (!p || !in)
        return CDIBPtr();
    if (!m_context)
        m_context = std::make_unique<CD2DFilterContext>(in->Is16BitPerChannel() ? 1 : 0);
    if (!m_context->SetInput(in))
        return CDIBPtr();
    ComPtr<ID2D1Effect> effect = m_context->GetEffect();
    // Direct2D creates a custom effect by its class id, so registration has to come before
    // CreateEffect. The effect is stored only once it exists.
    if (!effect) {
        const std::shared_ptr<CDirect2DContextWrapper> wrapper = m_context->GetContext();
        const ComPtr<ID2D1Factory1> factory = wrapper ? wrapper->GetFactory() : nullptr;
        const ComPtr<ID2D1DeviceContext> dc = wrapper ? wrapper->GetDeviceContext() : nullptr;
        if (!factory || !dc || FAILED(CD2DEffectSkinTune::Register(factory.Get())))
            return CDIBPtr();
        const HRESULT hr = dc->CreateEffect(CD2DEffectSkinTune::kClassId, &effect);
        if (FAILED(hr)) {
            LogWarning("develop", "skin tune: the effect could not be made (0x%X)", unsigned(hr));
            return CDIBPtr();
        }
        m_context->SetEffect(effect);
    }
    // Set on every call, because the kept effect still holds the values of the image before.
    const int width = in->GetWidth(), height = in->GetHeight();
    effect->SetValue(CD2DEffectSkinTune::PropSmoothing, p->smoothing);
    effect->SetValue(CD2DEffectSkinTune::PropGlow, p->glow);
    effect->SetValue(CD2DEffectSkinTune::PropRadius, EffectRadius(*p, width, height));
    effect->SetValue(CD2DEffectSkinTune::PropImageSize,
                     D2D1_VECTOR_2F{float(width), float(height)});
    return m_context->Render();
}
