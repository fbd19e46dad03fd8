#include "canvas/CaptionTextRenderer.h"
#include "canvas/RFTextLayer.h"
#include "document/TextInfo.h"

ComPtr<ID2D1Bitmap1> CRFTextLayer::RenderText(LayerRenderContext& context) {
    const CTextInfo* text = GetTextInfo();
    if (!text || text->GetParagraphCount() == 0 || !context.writeFactory || !context.wrapper)
        return {};
    const CCaptionTextRenderer renderer(context.wrapper, context.writeFactory,
                                        context.outputSize.cx, context.outputSize.cy,
                                        ReadCaptionTextOptions());
    ComPtr<ID2D1Bitmap1> bitmap = renderer.Render(*text);
    if (bitmap)
        SetCachedBitmap(bitmap);
    return bitmap;
}
