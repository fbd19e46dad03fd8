/*
 * Draws a caption into a bitmap, caches it and keeps the box it was drawn in for GetDrawnBox to
 * read from another thread.
 */
#include "canvas/CaptionTextRenderer.h"
#include "canvas/RFTextLayer.h"
#include "document/TextInfo.h"

ComPtr<ID2D1Bitmap1> CRFTextLayer::RenderText(LayerRenderContext& context) {
    const CTextInfo* text = GetTextInfo();
    if (!text || text->GetParagraphCount() == 0 || !context.writeFactory || !context.wrapper) {
        std::lock_guard<std::mutex> lock(m_drawnLock);
        m_hasDrawnBox = false;
        return {};
    }
    const CCaptionTextRenderer renderer(context.wrapper, context.writeFactory,
                                        context.outputSize.cx, context.outputSize.cy,
                                        ReadCaptionTextOptions());
    CaptionTextGeometry geometry;
    ComPtr<ID2D1Bitmap1> bitmap = renderer.Render(*text, &geometry);
    // A render that yields no bitmap leaves the cache and the last drawn box as they were.
    if (bitmap) {
        SetCachedBitmap(bitmap);
        std::lock_guard<std::mutex> lock(m_drawnLock);
        m_hasDrawnBox = true;
        m_drawnBox = geometry.box;
        m_drawnHeight = float(geometry.bitmapHeight);
    }
    return bitmap;
}

// Fills both outputs even when it returns false; they may then hold an earlier drawing's values.
bool CRFTextLayer::GetDrawnBox(D2D1_RECT_F& box, float& bitmapHeight) const {
    std::lock_guard<std::mutex> lock(m_drawnLock);
    box = m_drawnBox;
    bitmapHeight = m_drawnHeight;
    return m_hasDrawnBox;
}
