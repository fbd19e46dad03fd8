/*
 * Serves a caption layer's bitmap from the cache, else draws it from the text model of the layer's
 * caption element.
 */
#include "canvas/RFTextLayer.h"

#include "document/TCaption.h"

ComPtr<ID2D1Bitmap1> CRFTextLayer::GetBitmap(LayerRenderContext& context) {
    if (ComPtr<ID2D1Bitmap1> cached = GetCachedBitmap())
        return cached;
    return RenderText(context);
}

CTextInfo* CRFTextLayer::GetTextInfo() const {
    const auto caption = std::dynamic_pointer_cast<CTCaption>(GetElement());
    return caption ? &caption->GetTextInfo() : nullptr;
}
