/*
 * Stores how a picture is placed and turns that into matrices for drawing. Values come in through
 * Load, LoadV3 or CopyFrom and go out through Save. Both matrix builders chain two stages: an
 * internal zoom and offset, then the transform record about the frame's centre. LoadV3 works in
 * the other direction and takes an affine matrix apart into the same fields, so the builders need
 * no second path.
 */
#include "properties/ImageProperty.h"

#include "document/JsonRead.h"
#include "document/TElement.h"
#include "properties/Matrix4x4.h"
#include "properties/PropertyController.h"

#include <algorithm>
#include <cmath>

namespace {

struct Point2 {
    float x;
    float y;
};

float Distance(Point2 a, Point2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// With row vectors the left factor acts first, so swapping the arguments changes the placement.
D2D1_MATRIX_4X4_F Product(const D2D1_MATRIX_4X4_F& a, const D2D1_MATRIX_4X4_F& b) {
    D2D1_MATRIX_4X4_F out;
    Matrix4x4Multiply(&out, &a, &b);
    return out;
}

float Float(const Json::Value& object, const char* key) {
    return static_cast<float>(JsonDouble(object, key));
}

} // namespace

CString CImageProperty::GetName() const {
    const CTElement* element = GetOwner() ? GetOwner()->GetOwner() : nullptr;
    return element ? element->GetName() : CString();
}

void CImageProperty::Save(Json::Value& object) const {
    Json::Value image(Json::objectValue);
    image["opacity"] = m_opacity;
    Json::Value& transform = image["transform"];
    transform["xrotatevalue"] = m_transform.xrotatevalue;
    transform["yrotatevalue"] = m_transform.yrotatevalue;
    transform["zrotatevalue"] = m_transform.zrotatevalue;
    transform["xoffset"] = m_transform.xoffset;
    transform["yoffset"] = m_transform.yoffset;
    transform["xscale"] = m_transform.xscale;
    transform["yscale"] = m_transform.yscale;
    transform["cropleft"] = m_transform.cropleft;
    transform["croptop"] = m_transform.croptop;
    transform["cropright"] = m_transform.cropright;
    transform["cropbottom"] = m_transform.cropbottom;
    transform["szmatrixwidth"] = m_szMatrixWidth;
    transform["szmatrixheight"] = m_szMatrixHeight;
    Json::Value& internal = image["internaldefault"];
    internal["internalzoomnum"] = m_internalZoomNum;
    internal["internalzoomden"] = m_internalZoomDen;
    internal["internaloffsetx"] = m_internalOffsetX;
    internal["internaloffsety"] = m_internalOffsetY;
    object["attributesImage"] = image;
}

// The key names mirror those in Save; a renamed key must change in both, or its value is lost on
// reloading.
void CImageProperty::Load(const Json::Value& image) {
    m_opacity = JsonInt(image, "opacity");
    const Json::Value& transform = JsonMember(image, "transform");
    m_transform.xrotatevalue = Float(transform, "xrotatevalue");
    m_transform.yrotatevalue = Float(transform, "yrotatevalue");
    m_transform.zrotatevalue = Float(transform, "zrotatevalue");
    m_transform.xoffset = Float(transform, "xoffset");
    m_transform.yoffset = Float(transform, "yoffset");
    m_transform.xscale = Float(transform, "xscale");
    m_transform.yscale = Float(transform, "yscale");
    m_transform.cropleft = Float(transform, "cropleft");
    m_transform.croptop = Float(transform, "croptop");
    m_transform.cropright = Float(transform, "cropright");
    m_transform.cropbottom = Float(transform, "cropbottom");
    m_szMatrixWidth = JsonInt(transform, "szmatrixwidth");
    m_szMatrixHeight = JsonInt(transform, "szmatrixheight");
    const Json::Value& internal = JsonMember(image, "internaldefault");
    m_internalZoomNum = JsonInt(internal, "internalzoomnum");
    m_internalZoomDen = JsonInt(internal, "internalzoomden");
    m_internalOffsetX = JsonInt(internal, "internaloffsetx");
    m_internalOffsetY = JsonInt(internal, "internaloffsety");
}

// The reference rectangle is sent through the stored matrix and compared with the same rectangle
// under the internal zoom alone. Ratios of edge lengths give the scale, the shift between the
// centres gives the offset, and the rotation has a key of its own.
void CImageProperty::LoadV3(const Json::Value& image) {
    // Read first, since InternalZoom and the offset step below use these members.
    const Json::Value& internal = JsonMember(image, "internaldefault");
    m_internalZoomNum = JsonInt(internal, "internalzoomnum");
    m_internalZoomDen = JsonInt(internal, "internalzoomden");
    m_internalOffsetX = JsonInt(internal, "internaloffsetx");
    m_internalOffsetY = JsonInt(internal, "internaloffsety");
    m_opacity = JsonInt(image, "opacity");

    const Json::Value& transform = JsonMember(image, "transform");
    const float m11 = Float(transform, "matrix_11");
    const float m12 = Float(transform, "matrix_12");
    const float m21 = Float(transform, "matrix_21");
    const float m22 = Float(transform, "matrix_22");
    const float m31 = Float(transform, "matrix_31");
    const float m32 = Float(transform, "matrix_32");
    const int widthInt = JsonInt(transform, "szmatrixwidth");
    const int heightInt = JsonInt(transform, "szmatrixheight");
    const auto w = static_cast<float>(widthInt);
    const auto h = static_cast<float>(heightInt);
    const auto map = [&](float x, float y) {
        return Point2{x * m11 + y * m21 + m31, x * m12 + y * m22 + m32};
    };
    // Corners run bottom left, bottom right, top right, top left, with y pointing down; q0 to q3
    // use the same order so that edges pair up.
    const Point2 p0 = map(0, h);
    const Point2 p1 = map(w, h);
    const Point2 p2 = map(w, 0);
    const Point2 p3 = map(0, 0);
    const float zoom = InternalZoom();
    const Point2 q0{0, h * zoom};
    const Point2 q1{w * zoom, h * zoom};
    const Point2 q2{w * zoom, 0};
    const Point2 q3{0, 0};

    // A reference rectangle without area carries no scale: the picture keeps scale 1.
    const float across = Distance(q1, q0);
    const float down = Distance(q3, q0);
    // A rotation leaves edge lengths unchanged, so it does not disturb the scale. Width 1920 at
    // zoom 0.5 is 960 across; with matrix_11 at 0.25 and matrix_12 at 0 the mapped edge is 480,
    // and xscale becomes 0.5.
    m_transform.xscale = across > 0 ? Distance(p1, p0) / across : 1.0f;
    m_transform.yscale = down > 0 ? Distance(p3, p0) / down : 1.0f;
    // Opposite corners average to the centre, also when the rectangle is rotated or slanted.
    const Point2 centreP{(p0.x + p2.x) / 2, (p0.y + p2.y) / 2};
    const Point2 centreQ{(q0.x + q2.x) / 2, (q0.y + q2.y) / 2};
    // The builders add the internal offset themselves, so it is taken out here. At zoom 1, a 1920
    // wide rectangle halved about its left edge has its centre at 480 against 960, so xoffset is
    // -480 when the internal offset is 0.
    m_transform.xoffset = centreP.x - centreQ.x - static_cast<float>(m_internalOffsetX);
    m_transform.yoffset = centreP.y - centreQ.y - static_cast<float>(m_internalOffsetY);
    m_transform.xrotatevalue = 0;
    m_transform.yrotatevalue = 0;
    // The transform record counts this angle in the opposite direction to the stored rotation.
    m_transform.zrotatevalue = -Float(image, "rotation");
    m_szMatrixWidth = widthInt;
    m_szMatrixHeight = heightInt;
}

void CImageProperty::CopyFrom(const CPropertyBase* other) {
    // A null source or one of another type leaves everything as it was; the owner is not copied.
    const auto* source = dynamic_cast<const CImageProperty*>(other);
    if (!source)
        return;
    m_opacity = source->m_opacity;
    m_szMatrixWidth = source->m_szMatrixWidth;
    m_szMatrixHeight = source->m_szMatrixHeight;
    m_internalZoomNum = source->m_internalZoomNum;
    m_internalZoomDen = source->m_internalZoomDen;
    m_internalOffsetX = source->m_internalOffsetX;
    m_internalOffsetY = source->m_internalOffsetY;
    m_transform = source->m_transform;
}

float CImageProperty::InternalZoom() const {
    if (m_internalZoomDen == 0)
        return 1.0f;
    // Converted before dividing, as 1 over 2 would be 0 in integers.
    return static_cast<float>(m_internalZoomNum) / static_cast<float>(m_internalZoomDen);
}

D2D1_MATRIX_4X4_F CImageProperty::BuildTransformMatrix(int imageWidth, int imageHeight,
                                                       int frameWidth, int frameHeight) const {
    float zoom = InternalZoom();
    // A zero size would divide by zero or shrink the picture to nothing, so the fit needs all four
    // sizes; it applies only when both dimensions differ from the reference. The smaller ratio
    // keeps the whole picture inside: 4000 by 3000 against 2000 by 1000 gives 0.5 and 0.333, so
    // about 1333 by 1000.
    if (imageWidth != 0 && imageHeight != 0 && m_szMatrixWidth != 0 && m_szMatrixHeight != 0 &&
        imageWidth != m_szMatrixWidth && imageHeight != m_szMatrixHeight)
        zoom *= std::min(static_cast<float>(m_szMatrixWidth) / static_cast<float>(imageWidth),
                         static_cast<float>(m_szMatrixHeight) / static_cast<float>(imageHeight));
    // Zoom comes before the offset, which is therefore not scaled: x = 100 with zoom 0.5 and
    // offset 10 lands at 60, not 55.
    const D2D1_MATRIX_4X4_F internal =
        Product(Scale4x4(zoom, zoom, 1), Translation4x4(static_cast<float>(m_internalOffsetX),
                                                        static_cast<float>(m_internalOffsetY), 0));
    // The last argument is twice the drawn width, fit included: 1000 wide at zoom 0.5 and xscale 2
    // gives 2000.
    const D2D1_MATRIX_4X4_F placed = m_transform.BuildPerspectiveMatrix(
        static_cast<float>(frameWidth) * 0.5f, static_cast<float>(frameHeight) * 0.5f,
        2.0f * static_cast<float>(imageWidth) * zoom * m_transform.xscale);
    return Product(internal, placed);
}

D2D1_MATRIX_4X4_F CImageProperty::BuildTransformMatrix2D(int frameWidth, int frameHeight) const {
    const float zoom = InternalZoom();
    const D2D1_MATRIX_4X4_F internal =
        Product(Scale4x4(zoom, zoom, 1), Translation4x4(static_cast<float>(m_internalOffsetX),
                                                        static_cast<float>(m_internalOffsetY), 0));
    const D2D1_MATRIX_4X4_F placed = m_transform.BuildFlatMatrix(
        static_cast<float>(frameWidth) * 0.5f, static_cast<float>(frameHeight) * 0.5f);
    return Product(internal, placed);
}
