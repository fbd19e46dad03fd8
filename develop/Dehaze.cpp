/*
 * Draws the dehaze effect over one image and returns the drawing. The Direct2D context and the
 * effect are made when first needed and then kept, so a later run only sets the input and the
 * effect's values before it renders.
 */
#include "develop/Dehaze.h"

#include "develop/D2DEffectDehaze.h"
#include "develop/D2DFilterContext.h"
#include "effects/Direct2DContextWrapper.h"
#include "imaging/DIB.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"

CDehaze::CDehaze() {
    supportedFormats = {PF_RGBA64, PF_BGRA32};
}

// Defined here, where CD2DFilterContext is a complete type, which the unique_ptr needs to delete
// it.
CDehaze::~CDehaze() = default;

CDIBPtr CDehaze::Apply(const CDIBPtr& in, CFilterParams& params) {
    const auto* p = dynamic_cast<const CDehazeParams*>(&params);
    if (!p || !in)
        return CDIBPtr();
    if (!m_context)
        m_context = std::make_unique<CD2DFilterContext>(in->Is16BitPerChannel() ? 1 : 0);
    if (!m_context->SetInput(in))
        return CDIBPtr();
    ComPtr<ID2D1Effect> effect = m_context->GetEffect();
    if (!effect) {
        const std::shared_ptr<CDirect2DContextWrapper> wrapper = m_context->GetContext();
        const ComPtr<ID2D1Factory1> factory = wrapper ? wrapper->GetFactory() : nullptr;
        if (!factory || FAILED(CD2DEffectDehaze::Register(factory.Get())))
            return CDIBPtr();
        const ComPtr<ID2D1DeviceContext> dc = wrapper->GetDeviceContext();
        // Gives the log line a defined code when there is no device context.
        HRESULT hr = E_POINTER;
        if (!dc || FAILED(hr = dc->CreateEffect(CD2DEffectDehaze::kClassId, &effect))) {
            LogWarning("develop", "dehaze: the effect could not be made (0x%X)", unsigned(hr));
            return CDIBPtr();
        }
        m_context->SetEffect(effect);
    }
    // Set on each run, because the kept effect still holds the values of the run before.
    effect->SetValue(CD2DEffectDehaze::PropAmount, p->amount);
    effect->SetValue(CD2DEffectDehaze::PropImageSize,
                     D2D1_VECTOR_2F{float(in->GetWidth()), float(in->GetHeight())});
    return m_context->Render();
}
