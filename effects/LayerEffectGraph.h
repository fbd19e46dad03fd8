// The composition of one layer over the frame so far: the layer image through its effect
// chains, an optional opacity mask, a perspective transform and opacity, then source-over or a
// blend mode with the background. Also the mask helpers the annotation layer uses.
#pragma once

#include "effects/AdjustmentLayerEffect.h"
#include "effects/Direct2DContextWrapper.h"
#include "platform/win/Rect.h"

#include <memory>

struct LayerCompositeParams {
    std::shared_ptr<CDirect2DContextWrapper> context;
    float opacity = 1.f;
    // Program blend-mode id: 0 composites source-over, any other id blends.
    int blendMode = 0;
    ComPtr<ID2D1Bitmap1> background;
    ComPtr<ID2D1Bitmap1> layerImage;
    ComPtr<ID2D1Bitmap1> mask; // an A8 opacity mask
    std::shared_ptr<CAdjustmentLayerEffectChainList> chains;
    float spare1 = 0.f; // set by the renderer, not read here
    D2D1_MATRIX_4X4_F transform = D2D1::IdentityMatrix4x4();
    int layerPremultiplied = 1;
    int backgroundPremultiplied = 1;
    int reuseLayerTarget = 1;
    float spare2 = 1.f, spare3 = 1.f;
    void* callerReference = nullptr;
    RECT outputRect{0, 0, 0, 0};
    RECT destinationRect{0, 0, 0, 0};
    int useOutputRect = 0;
    float spare4 = 1.f;
    D2D1_SIZE_U maskTargetSize{0, 0};
    // A second drawing of the layer, beneath the first.
    std::shared_ptr<CAdjustmentLayerEffectChainList> secondChains;
    D2D1_MATRIX_4X4_F secondTransform = D2D1::IdentityMatrix4x4();
};

// The background with the layer composed over it, at the result size, in the background's
// format; null without a context, background or layer image.
ComPtr<ID2D1Bitmap1> BuildLayerEffectGraph(const LayerCompositeParams& request);
// The image through each chain in turn, each chain's output drawn into a new bitmap of the
// image's size.
ComPtr<ID2D1Bitmap1> ApplyEffectChainList(ID2D1Bitmap1* image, const LayerCompositeParams& request,
                                          const CAdjustmentLayerEffectChainList* chains,
                                          ID2D1Effect* preEffect, DXGI_FORMAT format);
// A new B8G8R8A8 bitmap of the target size: the image painted through an image brush, cut by
// the mask when there is one.
ComPtr<ID2D1Bitmap1> DrawThroughOpacityMask(ID2D1Bitmap1* image,
                                            const LayerCompositeParams& request, ID2D1Bitmap1* mask,
                                            D2D1_SIZE_U targetSize, float opacity,
                                            const D2D1_MATRIX_3X2_F& transform,
                                            bool imagePremultiplied, float maskBlur);
// A new A8 copy of the mask blurred and/or turned upside down; the mask itself with neither.
ComPtr<ID2D1Bitmap1> BlurOrFlipMask(ID2D1Bitmap1* mask, const LayerCompositeParams& request,
                                    int blur, bool flip);
// The geometry filled opaquely into a new transparent A8 bitmap of the size.
ComPtr<ID2D1Bitmap1> RenderGeometryMask(const std::shared_ptr<CDirect2DContextWrapper>& context,
                                        D2D1_SIZE_F size, ID2D1Geometry* geometry);
