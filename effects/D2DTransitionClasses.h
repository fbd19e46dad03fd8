// The definitions of the transition classes declared in D2DTransition.h.
#pragma once

#include "effects/D2DCustomEffect.h"
#include "effects/D2DTransition.h"
#include "effects/D2DTransitionEffects.h"

// The steps every type with a custom effect takes: register the class, create an instance,
// set its values, hand it on in a new chain of one entry.
template <class Effect>
class CD2DCustomEffectTransition : public CD2DTransition {
public:
    std::shared_ptr<CAdjustmentLayerEffectChain>
    CreateEffect(const std::shared_ptr<CDirect2DContextWrapper>& wrapper) override {
        if (!wrapper)
            return {};
        auto chain = std::make_shared<CAdjustmentLayerEffectChain>();
        ComPtr<ID2D1Effect> effect = CreateCustomD2DEffect<Effect>(*wrapper);
        if (!effect)
            return {};
        SetValues(effect.Get());
        auto entry = std::make_shared<CAdjustmentLayerEffect>();
        entry->SetEffect(effect.Get());
        entry->SetInputIndex(0);
        chain->Append(std::move(entry));
        return chain;
    }

protected:
    static void SetFloat(ID2D1Effect* effect, UINT32 index, float value) {
        // A value the effect refuses keeps its default.
        effect->SetValue(index, D2D1_PROPERTY_TYPE_UNKNOWN, reinterpret_cast<const BYTE*>(&value),
                         UINT32(sizeof value));
    }
    virtual void SetValues(ID2D1Effect* effect) {
        SetFloat(effect, 0, GetProgress());
        if constexpr (Effect::SlotCount() == 2)
            SetFloat(effect, 1, LeftValue());
    }
};

// The four slides move the picture by the built-in 2-D affine transform.
class CD2DTransitionSlide : public CD2DTransition {
public:
    std::shared_ptr<CAdjustmentLayerEffectChain>
    CreateEffect(const std::shared_ptr<CDirect2DContextWrapper>& wrapper) override;
    D2D1_MATRIX_3X2_F GetTransform() const override { return m_transform; }

protected:
    // The translation at this object's extent and progress.
    virtual D2D1_POINT_2F Offset() const = 0;
    float Distance() const { return float(GetExtent()) * GetProgress(); }

private:
    D2D1_MATRIX_3X2_F m_transform = D2D1::IdentityMatrix();
};

class CD2DTransitionSlideLeft final : public CD2DTransitionSlide {
    D2D1_POINT_2F Offset() const override { return {-Distance(), 0.f}; }
};
class CD2DTransitionSlideRight final : public CD2DTransitionSlide {
    D2D1_POINT_2F Offset() const override { return {Distance(), 0.f}; }
};
class CD2DTransitionSlideTop final : public CD2DTransitionSlide {
    D2D1_POINT_2F Offset() const override { return {0.f, Distance()}; }
};
class CD2DTransitionSlideBottom final : public CD2DTransitionSlide {
    D2D1_POINT_2F Offset() const override { return {0.f, -Distance()}; }
};

// "Width" climbs from 0 to 1 in steps of 0.01 over the first half and falls back over the
// second, computed in 32-bit floats.
float PixelateWidthForProgress(float progress);

class CD2DTransitionPixelate final : public CD2DCustomEffectTransition<CD2DEffectPixelate> {
protected:
    void SetValues(ID2D1Effect* effect) override {
        SetFloat(effect, 0, PixelateWidthForProgress(GetProgress()));
    }
};

// Fold also gives the transform that squeezes the picture horizontally as it folds.
class CD2DTransitionFold final : public CD2DCustomEffectTransition<CD2DEffectFold> {
public:
    std::shared_ptr<CAdjustmentLayerEffectChain>
    CreateEffect(const std::shared_ptr<CDirect2DContextWrapper>& wrapper) override;
    D2D1_MATRIX_3X2_F GetTransform() const override { return m_transform; }

private:
    D2D1_MATRIX_3X2_F m_transform = D2D1::IdentityMatrix();
};

#define RF_TX_CLASS(Name)                                                                          \
    class CD2DTransition##Name final : public CD2DCustomEffectTransition<CD2DEffect##Name> {};
RF_TX_CLASS(Barn)
RF_TX_CLASS(Insert)
RF_TX_CLASS(DepositUp)
RF_TX_CLASS(Blinds)
RF_TX_CLASS(Checkerboard)
RF_TX_CLASS(Skew)
RF_TX_CLASS(RoundZoom)
RF_TX_CLASS(Fade)
RF_TX_CLASS(ZigZag)
RF_TX_CLASS(FadeThroughBlack)
RF_TX_CLASS(Iris)
RF_TX_CLASS(RadialWipe)
RF_TX_CLASS(Wheel)
RF_TX_CLASS(Strips)
RF_TX_CLASS(PuzzleIn)
RF_TX_CLASS(PuzzleOut)
RF_TX_CLASS(Stretch)
RF_TX_CLASS(Spiral)
RF_TX_CLASS(Flip)
RF_TX_CLASS(FadeThroughWhite)
RF_TX_CLASS(Ripple)
RF_TX_CLASS(CircleStretch)
RF_TX_CLASS(Cube)
RF_TX_CLASS(GradientWipe)
#undef RF_TX_CLASS
