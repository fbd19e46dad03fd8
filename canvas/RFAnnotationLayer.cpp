/*
 * Gives the renderer the frame composed so far as the layer's picture, along with a mask of where
 * the layer's cropped rectangle falls on it. GetBitmap places the crop by the layer's transform
 * and the view's scale and offset, then compares placement, crop and frame size with the values
 * stored beside the mask. The mask is rebuilt when one of them differs or when no mask is cached.
 * With no composed frame, the layer's own image is uploaded instead.
 */
#include "canvas/RFAnnotationLayer.h"

#include "effects/Direct2DContextWrapper.h"
#include "effects/Direct2DUtils.h"
#include "effects/LayerEffectGraph.h"
#include "imaging/DIB.h"
#include "platform/win/Log.h"
#include "properties/ImageProperty.h"
#include "properties/Matrix4x4.h"

#include <array>

namespace {

constexpr const char* kLog = "canvas";

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The quadrilateral of the placed rectangle, wound from its fourth corner.
ComPtr<ID2D1PathGeometry> MakeQuad(ID2D1Factory1* factory,
                                   const std::array<D2D1_POINT_2F, 4>& corners) {
    ComPtr<ID2D1PathGeometry> geometry;
    if (FAILED(factory->CreatePathGeometry(&geometry)))
        return {};
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(geometry->Open(&sink)))
        return {};
    sink->SetFillMode(D2D1_FILL_MODE_WINDING);
    // The figure starts at the fourth corner, so the loop can add all four corners alike and its
    // last line ends where the figure began.
    sink->BeginFigure(corners[3], D2D1_FIGURE_BEGIN_FILLED);
    for (const D2D1_POINT_2F& corner : corners)
        sink->AddLine(corner);
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    if (FAILED(sink->Close()))
        return {};
    return geometry;
}

} // namespace

bool Matrix4x4Equals(const D2D1_MATRIX_4X4_F& a, const D2D1_MATRIX_4X4_F& b) {
    const float* x = &a._11;
    const float* y = &b._11;
    // A placement with a NaN entry never matches the stored one, so its mask is not reused.
    for (int i = 0; i < 16; ++i)
        if (!(x[i] == y[i]))
            return false;
    return true;
}

int CRFAnnotationLayer::HasFrame() const {
    return GetImage(0) ? 1 : 0;
}

ComPtr<ID2D1Bitmap1> CRFAnnotationLayer::GetBitmap(LayerRenderContext& context) {
    // A cached first bitmap ends the call before the mask is looked at, and uploadFlag keeps the
    // caller's value.
    if (ComPtr<ID2D1Bitmap1> cached = GetCachedBitmap())
        return cached;
    const CDIBPtr image = GetImage(0);
    if (!image)
        return {};
    if (!context.composed) {
        ComPtr<ID2D1Bitmap1> bitmap = UploadFrame(context, image);
        if (context.uploadFlag)
            *context.uploadFlag = 1;
        return bitmap;
    }

    // The layer's transform comes first, then the view scale, then the offset, which is therefore
    // not scaled itself: with scale 0.5 and offset 20, x = 100 lands at 70.
    const D2D1_MATRIX_4X4_F transform = GetTransformMatrix(context.outputSize, context.time);
    const D2D1_MATRIX_4X4_F view = Scale4x4(context.viewScale, context.viewScale, 1.0f);
    const D2D1_MATRIX_4X4_F shift = Translation4x4(static_cast<float>(context.viewOffset.x),
                                                   static_cast<float>(context.viewOffset.y), 0.0f);
    D2D1_MATRIX_4X4_F scaled;
    Matrix4x4Multiply(&scaled, &transform, &view);
    D2D1_MATRIX_4X4_F placement;
    Matrix4x4Multiply(&placement, &scaled, &shift);

    RECT crop{0, 0, 0, 0};
    // The crop is read at one fixed time, while the transform follows context.time. Its values are
    // edge positions as fractions of the image, not margins: at width 640, cropleft 0.25 and
    // cropright 0.75 give 160 and 480.
    if (const std::shared_ptr<CImageProperty> property =
            GetImagePropertyAt(CTimeStamp(0, 0, 0, 30))) {
        const int w = image->GetWidth();
        const int h = image->GetHeight();
        const CImageTransform& t = property->m_transform;
        crop = RECT{static_cast<int>(t.cropleft * static_cast<float>(w)),
                    static_cast<int>(t.croptop * static_cast<float>(h)),
                    static_cast<int>(t.cropright * static_cast<float>(w)),
                    static_cast<int>(t.cropbottom * static_cast<float>(h))};
    }

    const D2D1_SIZE_F frame = context.composed->GetSize();
    const SIZE target{static_cast<int>(frame.width), static_cast<int>(frame.height)};

    const bool keyMatches = target.cx == m_maskTargetSize.cx && target.cy == m_maskTargetSize.cy &&
                            Matrix4x4Equals(placement, m_maskPlacement) &&
                            SameRect(crop, m_maskCrop);
    if (!(GetCachedSecondBitmap() && keyMatches)) {
        const D2D1_RECT_F area = ToD2DRectF(crop);
        const std::array<D2D1_POINT_2F, 4> corners{
            TransformPointPerspective(placement, area.left, area.top),
            TransformPointPerspective(placement, area.right, area.top),
            TransformPointPerspective(placement, area.right, area.bottom),
            TransformPointPerspective(placement, area.left, area.bottom)};
        const ComPtr<ID2D1Factory1> factory =
            context.wrapper ? context.wrapper->GetFactory() : ComPtr<ID2D1Factory1>();
        // Each failure from here on returns before the stored mask and its key are touched, so the
        // two still belong together and a later call tries again.
        if (!factory) {
            LogWarning(kLog, "annotation mask: no factory in the render context");
            return {};
        }
        const ComPtr<ID2D1PathGeometry> geometry = MakeQuad(factory.Get(), corners);
        if (!geometry) {
            LogWarning(kLog, "annotation mask: the path geometry could not be built");
            return {};
        }
        const D2D1_SIZE_F maskSize{static_cast<float>(target.cx), static_cast<float>(target.cy)};
        ComPtr<ID2D1Bitmap1> mask = RenderGeometryMask(context.wrapper, maskSize, geometry.Get());
        if (!mask) {
            LogWarning(kLog, "annotation mask: no %dx%d mask could be made", int(target.cx),
                       int(target.cy));
            return {};
        }
        SetCachedSecondBitmap(std::move(mask));
        m_maskTargetSize = target;
        m_maskCrop = crop;
        m_maskPlacement = placement;
    }

    // Set for a reused mask as well as for a new one. The bitmap returned is the composed frame
    // itself, with a reference of its own added by the ComPtr.
    if (context.uploadFlag)
        *context.uploadFlag = 1;
    return ComPtr<ID2D1Bitmap1>(context.composed);
}
