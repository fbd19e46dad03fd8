/*
 * Checks how CImageProperty saves and loads its values as JSON, converts version 3 data, copies
 * itself, and turns scale, offsets, rotation and matrix size into a Direct2D 4x4 matrix. Matrix
 * results are judged mostly by where they send points: a test builds a matrix, passes it to Map
 * and compares the mapped coordinates, so most expectations do not depend on single matrix
 * entries. Save writes under an "attributesImage" key, while Load takes the object below that key.
 */
#include "properties/ImageProperty.h"

#include "PropertyTestSupport.h"
#include "properties/Matrix4x4.h"

#include <array>
#include <cmath>

namespace {

// Flattens row by row, so m._RC lands at index (R - 1) * 4 + (C - 1); v[8] to v[11] are therefore
// the third row, the one that weights depth.
std::array<float, 16> Values(const D2D1_MATRIX_4X4_F& m) {
    return {m._11, m._12, m._13, m._14, m._21, m._22, m._23, m._24,
            m._31, m._32, m._33, m._34, m._41, m._42, m._43, m._44};
}

// A point (x, y, 0, 1) through the matrix, divided by w.
std::array<float, 2> Map(const D2D1_MATRIX_4X4_F& m, float x, float y) {
    // Points are row vectors, so the fourth row holds the translation. With z = 0 the third row
    // adds nothing and is left out.
    const float px = x * m._11 + y * m._21 + m._41;
    const float py = x * m._12 + y * m._22 + m._42;
    const float w = x * m._14 + y * m._24 + m._44;
    return {px / w, py / w};
}

TEST(ImageProperty, ANewPropertySavesTheDefaults) {
    CImageProperty image;
    Json::Value element;
    image.Save(element);
    const Json::Value& saved = element["attributesImage"];
    EXPECT_EQ(saved["opacity"].asInt(), 100);
    const Json::Value& transform = saved["transform"];
    for (const char* one : {"xscale", "yscale", "cropright", "cropbottom"})
        EXPECT_EQ(transform[one].asDouble(), 1.0) << one;
    for (const char* zero : {"xrotatevalue", "yrotatevalue", "zrotatevalue", "xoffset", "yoffset",
                             "cropleft", "croptop", "szmatrixwidth", "szmatrixheight"})
        EXPECT_EQ(transform[zero].asDouble(), 0.0) << zero;
    EXPECT_EQ(saved["internaldefault"]["internalzoomnum"].asInt(), 1);
    EXPECT_EQ(saved["internaldefault"]["internalzoomden"].asInt(), 1);
    EXPECT_EQ(saved["internaldefault"]["internaloffsetx"].asInt(), 0);
    EXPECT_EQ(saved["internaldefault"]["internaloffsety"].asInt(), 0);
}

TEST(ImageProperty, SavedValuesLoadBackAndMissingKeysReadAsZero) {
    CImageProperty image;
    image.m_opacity = 55;
    image.m_transform.zrotatevalue = 12.5f;
    image.m_transform.cropleft = 0.25f;
    image.m_internalZoomNum = 3;
    image.m_szMatrixHeight = 720;
    Json::Value element;
    image.Save(element);
    CImageProperty loaded;
    loaded.Load(element["attributesImage"]);
    EXPECT_EQ(loaded.m_opacity, 55);
    EXPECT_EQ(loaded.m_transform, image.m_transform);
    EXPECT_EQ(loaded.m_internalZoomNum, 3);
    EXPECT_EQ(loaded.m_szMatrixHeight, 720);

    CImageProperty sparse;
    // An empty object overwrites the defaults instead of keeping them: xscale goes from 1 to 0 and
    // opacity from 100 to 0.
    sparse.Load(Json::Value(Json::objectValue));
    EXPECT_EQ(sparse.m_transform.xscale, 0.0f);
    EXPECT_EQ(sparse.m_opacity, 0);
}

TEST(ImageProperty, TheDefaultMatrixKeepsThePicturePlaneButActsOnDepth) {
    CImageProperty image;
    const D2D1_MATRIX_4X4_F m = image.BuildTransformMatrix(1920, 1080, 1920, 1080);
    const auto v = Values(m);
    // The depth row agrees with a perspective term of -1/3840 applied about the frame centre: 960
    // / 3840 = 0.25 and 540 / 3840 = 0.140625. Map uses z = 0, so the points below stay put in
    // spite of it.
    EXPECT_FLOAT_EQ(v[8], -0.25f);
    EXPECT_FLOAT_EQ(v[9], -0.140625f);
    EXPECT_FLOAT_EQ(v[10], 1.0f);
    EXPECT_FLOAT_EQ(v[11], -1.0f / 3840.0f);
    for (const auto& [x, y] : {std::array<float, 2>{0, 0}, {1920, 1080}, {100, 900}}) {
        const auto mapped = Map(m, x, y);
        EXPECT_NEAR(mapped[0], x, 1e-3);
        EXPECT_NEAR(mapped[1], y, 1e-3);
    }
}

TEST(ImageProperty, TheAspectFitNeedsBothSidesToDiffer) {
    CImageProperty image;
    image.m_szMatrixWidth = 960;
    image.m_szMatrixHeight = 540;
    // Only 1920x1080 differs from the 960x540 matrix size in both width and height, giving 960 /
    // 1920 = 0.5. One equal side, or a picture of size zero, leaves the scale at 1.
    struct Case {
        int width;
        int height;
        float scale;
    } const cases[] = {{1920, 1080, 0.5f}, {960, 1080, 1.0f}, {1920, 540, 1.0f}, {0, 0, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const D2D1_MATRIX_4X4_F m = image.BuildTransformMatrix(c.width, c.height, 1920, 1080);
        // Taking the difference of two mapped points cancels the translation, so only the zoom is
        // measured: 100 pixels become 50 at scale 0.5.
        const auto origin = Map(m, 960, 540);
        const auto corner = Map(m, 960 + 100, 540);
        // A step of 100 picture pixels is scaled by the zoom.
        EXPECT_NEAR(corner[0] - origin[0], 100 * c.scale, 1e-2);
    }
}

TEST(ImageProperty, OffsetsRotationAndInternalOffsetPlaceThePicture) {
    CImageProperty image;
    image.m_transform.xoffset = 10;
    image.m_transform.zrotatevalue = 90;
    image.m_internalOffsetX = 5;
    // The order matters: turning before the internal offset would leave the centre in place and
    // then end at (115, 50).
    const D2D1_MATRIX_4X4_F flat = image.BuildTransformMatrix2D(200, 100);
    // (100, 50) is the frame centre: moved by 5, a quarter turn puts it 5 below, then right 10.
    const auto mapped = Map(flat, 100, 50);
    EXPECT_NEAR(mapped[0], 110, 1e-3);
    EXPECT_NEAR(mapped[1], 55, 1e-3);
}

TEST(ImageProperty, MultiplyAppliesTheLeftMatrixFirst) {
    const D2D1_MATRIX_4X4_F scale = Scale4x4(2, 2, 1);
    const D2D1_MATRIX_4X4_F move = Translation4x4(10, 0, 0);
    D2D1_MATRIX_4X4_F scaleThenMove;
    // Scale first gives 1 * 2 + 10 = 12; move first gives (1 + 10) * 2 = 22.
    Matrix4x4Multiply(&scaleThenMove, &scale, &move);
    EXPECT_FLOAT_EQ(Map(scaleThenMove, 1, 0)[0], 12.0f);
    D2D1_MATRIX_4X4_F moveThenScale;
    Matrix4x4Multiply(&moveThenScale, &move, &scale);
    EXPECT_FLOAT_EQ(Map(moveThenScale, 1, 0)[0], 22.0f);
}

TEST(ImageProperty, AVersion3MatrixBecomesScaleOffsetAndRotation) {
    Json::Value image;
    image["opacity"] = 80;
    image["rotation"] = 90.0;
    image["internaldefault"]["internalzoomnum"] = 1;
    image["internaldefault"]["internalzoomden"] = 1;
    Json::Value& transform = image["transform"];
    transform["matrix_11"] = 0.5;
    transform["matrix_22"] = 0.5;
    transform["szmatrixwidth"] = 1920;
    transform["szmatrixheight"] = 1080;
    CImageProperty loaded;
    loaded.LoadV3(image);
    EXPECT_FLOAT_EQ(loaded.m_transform.xscale, 0.5f);
    EXPECT_FLOAT_EQ(loaded.m_transform.yscale, 0.5f);
    // The old matrix scales about the top left corner, the new values about the centre. At 0.5 a
    // 1920 wide picture covers 0 to 960 with its centre at 480, which is 480 left of 960; likewise
    // 270 - 540 = -270. The rotation changes sign.
    EXPECT_FLOAT_EQ(loaded.m_transform.xoffset, -480.0f);
    EXPECT_FLOAT_EQ(loaded.m_transform.yoffset, -270.0f);
    EXPECT_FLOAT_EQ(loaded.m_transform.zrotatevalue, -90.0f);
    EXPECT_EQ(loaded.m_opacity, 80);
    EXPECT_EQ(loaded.m_szMatrixWidth, 1920);
    // The JSON holds no crop values, yet the right crop ends at 1, unlike in Load, where a missing
    // key reads as zero.
    EXPECT_FLOAT_EQ(loaded.m_transform.cropright, 1.0f);
}

TEST(ImageProperty, DegenerateInputsGiveFiniteValues) {
    Json::Value image;
    // Both the zero denominator and the missing matrix size must not reach a division; the scale
    // falls back to 1.
    image["internaldefault"]["internalzoomden"] = 0;
    CImageProperty loaded;
    loaded.LoadV3(image);
    EXPECT_FLOAT_EQ(loaded.m_transform.xscale, 1.0f);
    EXPECT_FLOAT_EQ(loaded.m_transform.yscale, 1.0f);
    for (float value : Values(loaded.BuildTransformMatrix(0, 0, 1920, 1080)))
        EXPECT_TRUE(std::isfinite(value));
}

TEST(ImageProperty, CopyFromANullSourceChangesNothing) {
    CImageProperty image;
    image.m_opacity = 30;
    image.CopyFrom(nullptr);
    EXPECT_EQ(image.m_opacity, 30);
    CImageProperty other;
    other.m_transform.yoffset = 4;
    image.CopyFrom(&other);
    // A real source overwrites the opacity of 30 with its own default of 100.
    EXPECT_EQ(image.m_opacity, 100);
    EXPECT_EQ(image.m_transform.yoffset, 4.0f);
}

} // namespace
