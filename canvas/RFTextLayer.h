// CRFTextLayer: the layer of a caption; its bitmap is the caption drawn by RenderText.
#pragma once

#include "canvas/RFLayer.h"

#include <mutex>

class CRFTextLayer : public CRFLayer {
public:
    // The cached bitmap, else the caption rendered (and cached when there is one).
    ComPtr<ID2D1Bitmap1> GetBitmap(LayerRenderContext& context) override;
    int IsTextLayer() const override { return 1; }
    // The caption element's text model; null when the element is no caption.
    CTextInfo* GetTextInfo() const override;
    ComPtr<ID2D1Bitmap1> RenderText(LayerRenderContext& context) override;

    // The caption's background box as last drawn, in pixels of its bitmap (y downwards), and the
    // bitmap's height; false while nothing has been drawn. The window thread asks while the
    // composition thread draws.
    bool GetDrawnBox(D2D1_RECT_F& box, float& bitmapHeight) const;

private:
    mutable std::mutex m_drawnLock;
    bool m_hasDrawnBox = false;
    D2D1_RECT_F m_drawnBox{0, 0, 0, 0};
    float m_drawnHeight = 0;
};
