/*
 * Draws a built-in look over a whole image with a Direct2D effect. Apply checks the parameter
 * record and the effect index on the CPU, then hands the base class a builder that makes the
 * effect during drawing. The builder registers the effect class before creating an instance, since
 * CreateEffect finds it by its class id. An empty effect from the builder means that there is
 * nothing to draw with.
 */
#include "develop/PhotoEffect.h"

#include "effects/D2DEffectPhotoEffect.h"
#include "effects/Direct2DContextWrapper.h"
#include "effects/PhotoEffectResourceSource.h"
#include "imaging/DIB.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"

CPhotoEffect::CPhotoEffect() {
    supportedFormats = {PF_RGBA64, PF_BGRA32};
}

CDIBPtr CPhotoEffect::Apply(const CDIBPtr& in, CFilterParams& params) {
    const auto* p = dynamic_cast<const CPhotoEffectParams*>(&params);
    if (!p || !in)
        return CDIBPtr();
    // The index comes from the develop settings' text.
    if (p->effect < 0 || p->effect >= kEffectCount) {
        LogWarning("develop", "photo effect: effect index %d is not one of the 21 looks",
                   p->effect);
        return CDIBPtr();
    }
    // A plain copy of the index is captured, so the builder holds no pointer into the caller's
    // parameter record.
    const int effectIndex = p->effect;
    EffectBuilder builder = [effectIndex](const std::shared_ptr<CDirect2DContextWrapper>& wrapper,
                                          ID2D1Bitmap1* source) -> ComPtr<ID2D1Effect> {
        const ComPtr<ID2D1Factory1> factory = wrapper ? wrapper->GetFactory() : nullptr;
        if (!factory || CD2DEffectPhotoEffect::Register(factory.Get()) != S_OK)
            return {};
        const ComPtr<ID2D1DeviceContext> context = wrapper->GetDeviceContext();
        ComPtr<ID2D1Effect> effect;
        if (!context || context->CreateEffect(CD2DEffectPhotoEffect::kClassId, &effect) != S_OK) {
            LogWarning("develop", "photo effect: the drawing engine made no photo effect");
            return {};
        }
        const CPhotoEffectResourceSource resources;
        const UINT32 pictureId = UINT32(resources.GetEntry(effectIndex).pictureId);
        // The look is chosen by picture id, passed as raw bytes.
        effect->SetValue(CD2DEffectPhotoEffect::PropColorLUTID, D2D1_PROPERTY_TYPE_UNKNOWN,
                         reinterpret_cast<const BYTE*>(&pictureId), UINT32(sizeof pictureId));
        effect->SetInput(0, source, TRUE);
        return effect;
    };
    const SIZE size = in->GetSize();
    return ApplyOnGPU(in, D2D1_SIZE_U{UINT32(size.cx), UINT32(size.cy)}, std::move(builder));
}
