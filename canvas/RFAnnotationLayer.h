// CRFAnnotationLayer: the layer of a blur, highlight or mosaic clip. It hands the renderer the
// frame composed beneath it and an A8 mask of its placed rectangle; the mask is kept while the
// frame size, placement and crop it was made for stay the same.
#pragma once

#include "canvas/RFImageLayer.h"

class CRFAnnotationLayer : public CRFImageLayer {
public:
    ComPtr<ID2D1Bitmap1> GetBitmap(LayerRenderContext& context) override;
    CString GetName() const override { return L"AnnotationLayer"; }
    int IsAnnotationLayer() const override { return 1; }
    // 1 as soon as the layer has its blank image, awaited frame or not.
    int HasFrame() const override;
    int IsStillImageLayer() const override { return 0; }

private:
    // What the cached mask was made for (guarded, with the mask, by the scene's lock).
    SIZE m_maskTargetSize{0, 0};
    RECT m_maskCrop{0, 0, 0, 0};
    D2D1_MATRIX_4X4_F m_maskPlacement = D2D1::IdentityMatrix4x4();
};

// True when all sixteen entries compare equal (a NaN entry makes the matrices unequal).
bool Matrix4x4Equals(const D2D1_MATRIX_4X4_F& a, const D2D1_MATRIX_4X4_F& b);
