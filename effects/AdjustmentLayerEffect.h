// CAdjustmentLayerEffect and CAdjustmentLayerEffectChain: the configured effects through which
// transitions and adjustment layers hand one image on, and the rule that links them.
#pragma once

#include "platform/d2d/D2DInterfaces.h"

#include <memory>
#include <vector>

// One configured effect and the input that receives the image of the stage before it.
class CAdjustmentLayerEffect {
public:
    CAdjustmentLayerEffect() = default;
    CAdjustmentLayerEffect(const CAdjustmentLayerEffect&) = delete;
    CAdjustmentLayerEffect& operator=(const CAdjustmentLayerEffect&) = delete;
    virtual ~CAdjustmentLayerEffect() = default;

    ID2D1Effect* GetEffect() const { return m_effect.Get(); }
    // Takes a reference of its own; the effect held before goes.
    void SetEffect(ID2D1Effect* effect) { m_effect = ComPtr<ID2D1Effect>(effect); }
    int GetInputIndex() const { return m_inputIndex; }
    void SetInputIndex(int index) { m_inputIndex = index; }

private:
    ComPtr<ID2D1Effect> m_effect;
    // Below 0 the entry takes no part in the linking.
    int m_inputIndex = -1;
};

class CAdjustmentLayerEffectChain {
public:
    using Entries = std::vector<std::shared_ptr<CAdjustmentLayerEffect>>;

    void Append(std::shared_ptr<CAdjustmentLayerEffect> entry) {
        m_entries.push_back(std::move(entry));
    }
    const Entries& GetEntries() const { return m_entries; }
    bool IsEmpty() const { return m_entries.empty(); }

    // Links the entries in order: each one with an input index of 0 or more receives, on that
    // input, the output of the one linked before it, the first one linked the source effect's
    // output when there is a source effect, else the source image. Returns the effect linked
    // last (with a reference held by the caller), or null when every entry was skipped.
    ComPtr<ID2D1Effect> Link(ID2D1Image* sourceImage, ID2D1Effect* sourceEffect) const;

private:
    Entries m_entries;
};

using CAdjustmentLayerEffectChainList = std::vector<std::shared_ptr<CAdjustmentLayerEffectChain>>;

// The colour-LUT entry: it keeps the table image that its effect reads on input 1 alive for as
// long as the entry lives.
class CColorLUTAdjustmentLayerEffect final : public CAdjustmentLayerEffect {
public:
    ~CColorLUTAdjustmentLayerEffect() override {
        // The table goes before the effect that reads it.
        m_lutImage.Reset();
    }
    ID2D1Bitmap1* GetLUTImage() const { return m_lutImage.Get(); }
    void SetLUTImage(ID2D1Bitmap1* image) { m_lutImage = ComPtr<ID2D1Bitmap1>(image); }

private:
    ComPtr<ID2D1Bitmap1> m_lutImage;
};
