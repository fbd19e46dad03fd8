#include "canvas/RFTextLayer.h"

// Captions are not drawn yet: no bitmap, nothing cached.
ComPtr<ID2D1Bitmap1> CRFTextLayer::RenderText(LayerRenderContext&) {
    return {};
}
