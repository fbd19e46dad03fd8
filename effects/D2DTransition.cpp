/*
 * Builds the effect chain and the matching transform for a transition, and makes the transition
 * object for a type number. A caller picks a class through CreateD2DTransitionOfType, sets
 * progress, extent and direction, and calls CreateEffect before GetTransform, because the slides
 * and the fold compute their matrix during CreateEffect. Slides use Direct2D's built-in affine
 * effect; the fold takes its chain from the custom-effect template and adds a matrix of its own.
 */
#include "effects/D2DTransition.h"

#include "effects/D2DTransitionClasses.h"
#include "effects/D2DTransitionGeometry.h"

#include <cmath>

std::shared_ptr<CAdjustmentLayerEffectChain>
CD2DTransition::CreateEffect(const std::shared_ptr<CDirect2DContextWrapper>&) {
    // The base class has no effect to offer, so a type that does not override this yields an empty
    // pointer, the same answer as a failed creation.
    return {};
}

D2D1_MATRIX_3X2_F CD2DTransition::GetTransform() const {
    return D2D1::IdentityMatrix();
}

namespace {

// Wraps one effect in a new chain with a single entry on input 0, the same shape the custom-effect
// template builds.
std::shared_ptr<CAdjustmentLayerEffectChain> ChainOf(ID2D1Effect* effect) {
    auto chain = std::make_shared<CAdjustmentLayerEffectChain>();
    auto entry = std::make_shared<CAdjustmentLayerEffect>();
    entry->SetEffect(effect);
    entry->SetInputIndex(0);
    chain->Append(std::move(entry));
    return chain;
}

} // namespace

std::shared_ptr<CAdjustmentLayerEffectChain>
CD2DTransitionSlide::CreateEffect(const std::shared_ptr<CDirect2DContextWrapper>& wrapper) {
    ComPtr<ID2D1DeviceContext> context = wrapper ? wrapper->GetDeviceContext() : nullptr;
    ComPtr<ID2D1Effect> effect;
    // The matrix is touched only after this check, so a failed call leaves GetTransform with its
    // earlier result.
    if (!context || context->CreateEffect(CLSID_D2D12DAffineTransform, &effect) != S_OK)
        return {};
    const D2D1_POINT_2F offset = Offset();
    m_transform = D2D1::IdentityMatrix();
    // In a row-vector matrix _31 and _32 hold the translation. A left slide with extent 800 and
    // progress 0.25 gets -200 and 0.
    m_transform._31 = offset.x;
    m_transform._32 = offset.y;
    effect->SetValue(D2D1_2DAFFINETRANSFORM_PROP_TRANSFORM_MATRIX, D2D1_PROPERTY_TYPE_UNKNOWN,
                     reinterpret_cast<const BYTE*>(&m_transform), UINT32(sizeof m_transform));
    return ChainOf(effect.Get());
}

// The value rises to the middle and falls back, cut down to whole hundredths. For 0.128 it doubles
// to 0.256, scales to 25.6, is cut to 25 and gives 0.25; 0.5 gives 1, and both 0 and 1 give 0.
float PixelateWidthForProgress(float p) {
    float w = p <= 0.5f ? p : 1.f - p;
    w = w + w;
    w = w * 100.f;
    return float(int(w)) / 100.f;
}

std::shared_ptr<CAdjustmentLayerEffectChain>
CD2DTransitionFold::CreateEffect(const std::shared_ptr<CDirect2DContextWrapper>& wrapper) {
    // The template's version registers the effect, creates it and sets its values; the matrix
    // changes only if that worked.
    auto chain = CD2DCustomEffectTransition::CreateEffect(wrapper);
    if (!chain)
        return chain;
    // The fold's own value of π, kept so that its frames stay as they were.
    constexpr double kPi = kD2DTransitionFoldPi;
    const float p = GetProgress();
    m_transform = D2D1::IdentityMatrix();
    if (GetDirection() != 0) {
        // The cosine eases the width from 1 at progress 0, through about 0.5 halfway, to about 0
        // at the end.
        m_transform._11 = float(std::cos(double(p) * kPi) * 0.5 + 0.5);
    } else {
        // Direction 0 runs the same curve backwards, so the width grows from about 0 to 1, and _31
        // shifts the picture right by the extent.
        const float rest = 1.f - p;
        m_transform._11 = float(std::cos(double(rest) * kPi) * 0.5 + 0.5);
        m_transform._31 = float(GetExtent());
    }
    return chain;
}

// The numbers must agree with the type list in D2DTransition.h. Related classes are not always
// neighbours: the slides are 0, 1, 18 and 19.
std::shared_ptr<CD2DTransition> CreateD2DTransitionOfType(int type) {
    switch (type) {
    case 0:
        return std::make_shared<CD2DTransitionSlideLeft>();
    case 1:
        return std::make_shared<CD2DTransitionSlideRight>();
    case 2:
        return std::make_shared<CD2DTransitionBarn>();
    case 3:
        return std::make_shared<CD2DTransitionInsert>();
    case 4:
        return std::make_shared<CD2DTransitionDepositUp>();
    case 5:
        return std::make_shared<CD2DTransitionBlinds>();
    case 6:
        return std::make_shared<CD2DTransitionCheckerboard>();
    case 7:
        return std::make_shared<CD2DTransitionSkew>();
    case 8:
        return std::make_shared<CD2DTransitionFold>();
    case 9:
        return std::make_shared<CD2DTransitionRoundZoom>();
    case 10:
        return std::make_shared<CD2DTransitionFade>();
    case 11:
        return std::make_shared<CD2DTransitionZigZag>();
    case 12:
        return std::make_shared<CD2DTransitionPixelate>();
    case 13:
        return std::make_shared<CD2DTransitionFadeThroughBlack>();
    case 14:
        return std::make_shared<CD2DTransitionIris>();
    case 15:
        return std::make_shared<CD2DTransitionRadialWipe>();
    case 16:
        return std::make_shared<CD2DTransitionWheel>();
    case 17:
        return std::make_shared<CD2DTransitionStrips>();
    case 18:
        return std::make_shared<CD2DTransitionSlideTop>();
    case 19:
        return std::make_shared<CD2DTransitionSlideBottom>();
    case 20:
        return std::make_shared<CD2DTransitionPuzzleIn>();
    case 21:
        return std::make_shared<CD2DTransitionPuzzleOut>();
    case 22:
        return std::make_shared<CD2DTransitionStretch>();
    case 23:
        return std::make_shared<CD2DTransitionSpiral>();
    case 24:
        return std::make_shared<CD2DTransitionFlip>();
    case 25:
        return std::make_shared<CD2DTransitionFadeThroughWhite>();
    case 26:
        return std::make_shared<CD2DTransitionRipple>();
    case 27:
        return std::make_shared<CD2DTransitionCircleStretch>();
    case 28:
        return std::make_shared<CD2DTransitionCube>();
    case 29:
        return std::make_shared<CD2DTransitionGradientWipe>();
    // A number such as -1 or 30 gives a null pointer, so callers have to test the result.
    default:
        return {};
    }
}
