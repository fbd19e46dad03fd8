// CImageProperty: how a visual element's picture is placed on the output frame.
#pragma once

#include "document/ImageTransform.h"
#include "platform/d2d/D2DTypes.h"
#include "properties/PropertyBase.h"

#include <memory>

// Opacity, the transform record and an internal zoom and offset that fit the picture to a
// reference size. Matrices are row-major and used with row vectors (p' = p x M).
class CImageProperty : public CPropertyBase {
public:
    explicit CImageProperty(CPropertyController* owner = nullptr) : CPropertyBase(owner) {}

    int GetType() const override { return kImagePropertyType; }
    // The element's name text.
    CString GetName() const override;
    // Writes "attributesImage" into the element object.
    void Save(Json::Value& object) const override;
    // Reads the "attributesImage" object itself.
    void Load(const Json::Value& image) override;
    // The version-3 form, whose transform is a 2-D affine matrix.
    void LoadV3(const Json::Value& image) override;
    void CopyFrom(const CPropertyBase* other) override;

    // Internal zoom (with the aspect fit) and offset, then the transform about the frame centre
    // with perspective.
    D2D1_MATRIX_4X4_F BuildTransformMatrix(int imageWidth, int imageHeight, int frameWidth,
                                           int frameHeight) const;
    // The same without aspect fit, x and y rotation or perspective.
    D2D1_MATRIX_4X4_F BuildTransformMatrix2D(int frameWidth, int frameHeight) const;
    D2D1_MATRIX_4X4_F BuildFlatTransformMatrix(int frameWidth, int frameHeight) const {
        return BuildTransformMatrix2D(frameWidth, frameHeight);
    }
    // A canvas layer's placement of the clip in an output of that size.
    D2D1_MATRIX_4X4_F BuildPlacementMatrix(int outputWidth, int outputHeight) const {
        return BuildFlatTransformMatrix(outputWidth, outputHeight);
    }

    int m_opacity = 100;
    int m_szMatrixWidth = 0;
    int m_szMatrixHeight = 0;
    int m_internalZoomNum = 1;
    int m_internalZoomDen = 1;
    int m_internalOffsetX = 0;
    int m_internalOffsetY = 0;
    CImageTransform m_transform;
    // The display-area size the layout was made for (0 by 0 until the canvas lays the picture
    // out). Not copied by CopyFrom and not saved: it belongs to this object's canvas session.
    int m_layoutCanvasWidth = 0;
    int m_layoutCanvasHeight = 0;

private:
    // The internal zoom factor; a zero denominator counts as no zoom.
    float InternalZoom() const;
};

// A new image property of the controller, with the defaults.
inline std::shared_ptr<CImageProperty> MakeSharedImageProperty(CPropertyController* owner) {
    return std::make_shared<CImageProperty>(owner);
}
