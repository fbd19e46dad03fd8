/*
 * Wires the entries of a chain into one Direct2D graph, each usable entry drawing from the one
 * before it.
 */
#include "effects/AdjustmentLayerEffect.h"

ComPtr<ID2D1Effect> CAdjustmentLayerEffectChain::Link(ID2D1Image* sourceImage,
                                                      ID2D1Effect* sourceEffect) const {
    ComPtr<ID2D1Effect> last(sourceEffect);
    bool linkedAny = false;
    for (const auto& entry : m_entries) {
        if (!entry || entry->GetInputIndex() < 0 || !entry->GetEffect())
            continue;
        ID2D1Effect* effect = entry->GetEffect();
        const UINT32 input = UINT32(entry->GetInputIndex());
        if (last)
            effect->SetInputEffect(input, last.Get(), TRUE);
        else
            effect->SetInput(input, sourceImage, TRUE);
        last = ComPtr<ID2D1Effect>(effect);
        linkedAny = true;
    }
    // When all entries were skipped, last still holds the source effect, so linkedAny decides
    // whether null goes back.
    return linkedAny ? last : ComPtr<ID2D1Effect>();
}
