// CRFTextLayer: the layer of a caption; its bitmap is the caption drawn by RenderText.
#pragma once

#include "canvas/RFLayer.h"

class CRFTextLayer : public CRFLayer {
public:
    // The cached bitmap, else the caption rendered (and cached when there is one).
    ComPtr<ID2D1Bitmap1> GetBitmap(LayerRenderContext& context) override;
    int IsTextLayer() const override { return 1; }
    // The caption element's text model; null when the element is no caption.
    CTextInfo* GetTextInfo() const override;
    ComPtr<ID2D1Bitmap1> RenderText(LayerRenderContext& context) override;
};
