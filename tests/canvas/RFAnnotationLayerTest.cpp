/*
 * Exercises an annotation layer that shows a 40 x 30 image in a 200 x 100 output, through the two
 * bitmaps it hands out. GetBitmap returns the composed frame and, in the same call, brings a mask
 * of the annotation's rectangle up to date, so a test calls it before looking at the mask. Most
 * cases alter the clip or the view between such calls, then compare mask pointers to detect a
 * rebuild and sample alpha values to check the placement. The last test covers the exact matrix
 * comparison on its own.
 */
#include "canvas/RFAnnotationLayer.h"

#include "LayerTestSupport.h"
#include "canvas/RFMultiLayerManager.h"
#include "platform/d2d/BitmapRows.h"

#include <cmath>
#include <limits>

namespace {

// The clip is shared with the layer, so a test can change the image's offset, crop or rotation
// after SetUp and the next GetBitmap picks it up.
class AnnotationLayerTest : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        clip = Clip(kElementAnnotation);
        layer = MakeSharedAnnotationLayer();
        layer->SetElement(clip);
        layer->SetImage(MakeImage(40, 30, 0), 1, 0);
        const auto props = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_TARGET,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
        // No initial pixels are supplied, so the frame's contents are undefined; tests may compare
        // its pointer but not its colours. A failed assertion here keeps the test body from
        // running.
        ASSERT_EQ(wrapper->GetDeviceContext()->CreateBitmap({200, 100}, nullptr, 0, &props, &frame),
                  S_OK);
    }
    LayerRenderContext FrameContext(float scale = 1.0f, POINT offset = {0, 0}) {
        LayerRenderContext context = Context(SIZE{200, 100});
        context.composed = frame.Get();
        context.viewScale = scale;
        context.viewOffset = offset;
        return context;
    }
    // The mask's alpha at (x, y), row y counted in storage order.
    BYTE MaskAt(int x, int y) {
        const ComPtr<ID2D1Bitmap1> mask = layer->GetCachedSecondBitmap();
        EXPECT_TRUE(mask);
        // EXPECT_TRUE does not stop the function, so this return avoids dereferencing a null mask;
        // the test has already been marked as failed.
        if (!mask)
            return 0;
        const D2D1_SIZE_U size = mask->GetPixelSize();
        // One byte per pixel with a pitch equal to the width, so rows have no padding: in a mask
        // 200 wide, (5, 35) is at index 35 * 200 + 5 = 7005.
        std::vector<BYTE> alpha(std::size_t(size.width) * size.height);
        EXPECT_EQ(ReadD2DBitmapRows(mask.Get(), alpha.data(), size.width, D2DRowOrder::Storage),
                  S_OK);
        return alpha[std::size_t(y) * size.width + std::size_t(x)];
    }

    std::shared_ptr<TestClip> clip;
    std::shared_ptr<CRFAnnotationLayer> layer;
    ComPtr<ID2D1Bitmap1> frame;
};

TEST_F(AnnotationLayerTest, WithoutAComposedFrameItsBlankImageIsUploaded) {
    LayerRenderContext context = Context(SIZE{200, 100});
    const std::size_t before = Uploads();
    const ComPtr<ID2D1Bitmap1> bitmap = layer->GetBitmap(context);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetPixelSize().width, 40u);
    EXPECT_EQ(Uploads(), before + 1);
    EXPECT_EQ(uploadFlag, 1);
    EXPECT_FALSE(layer->GetCachedSecondBitmap());
}

TEST_F(AnnotationLayerTest, HandsOutTheComposedFrameAndAMaskOfItsRectangle) {
    LayerRenderContext context = FrameContext();
    const ComPtr<ID2D1Bitmap1> bitmap = layer->GetBitmap(context);
    EXPECT_EQ(bitmap.Get(), frame.Get());
    EXPECT_EQ(uploadFlag, 1);
    const ComPtr<ID2D1Bitmap1> mask = layer->GetSecondBitmap(context);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetPixelFormat().format, DXGI_FORMAT_A8_UNORM);
    EXPECT_EQ(mask->GetPixelSize().width, 200u);
    EXPECT_EQ(mask->GetPixelSize().height, 100u);
    // The whole 40 x 30 rectangle, placed by an untouched transform at the origin.
    EXPECT_EQ(MaskAt(5, 5), 255);
    // The samples stay a little away from the edges at 40 and 30, so they don't depend on how edge
    // pixels are covered.
    EXPECT_EQ(MaskAt(38, 28), 255);
    EXPECT_EQ(MaskAt(45, 5), 0);
    EXPECT_EQ(MaskAt(5, 35), 0);
    EXPECT_EQ(MaskAt(150, 80), 0);
}

TEST_F(AnnotationLayerTest, TheMaskIsReusedUntilPlacementOrZoomChange) {
    LayerRenderContext context = FrameContext();
    layer->GetBitmap(context);
    const ComPtr<ID2D1Bitmap1> first = layer->GetCachedSecondBitmap();
    ASSERT_TRUE(first);

    layer->GetBitmap(context);
    // Holding a reference in first keeps that bitmap alive, so a new mask could not reuse its
    // address and pass as the old one.
    EXPECT_EQ(layer->GetCachedSecondBitmap().Get(), first.Get());

    // Moved: the annotation's transform changes.
    clip->Image()->m_internalOffsetX = 100;
    // The offset moves columns 0 to 40 to 100 to 140, which empties column 5 and fills column 105.
    layer->GetBitmap(context);
    const ComPtr<ID2D1Bitmap1> moved = layer->GetCachedSecondBitmap();
    EXPECT_NE(moved.Get(), first.Get());
    EXPECT_EQ(MaskAt(5, 5), 0);
    EXPECT_EQ(MaskAt(105, 5), 255);

    // Zoomed: the view scale halves the rectangle.
    LayerRenderContext zoomed = FrameContext(0.5f);
    layer->GetBitmap(zoomed);
    const ComPtr<ID2D1Bitmap1> half = layer->GetCachedSecondBitmap();
    EXPECT_NE(half.Get(), moved.Get());
    // Columns 100 to 140 at half scale: 50 to 70.
    EXPECT_EQ(MaskAt(52, 5), 255);
    EXPECT_EQ(MaskAt(45, 5), 0);
    EXPECT_EQ(MaskAt(75, 5), 0);
    layer->GetBitmap(zoomed);
    EXPECT_EQ(layer->GetCachedSecondBitmap().Get(), half.Get());

    // A new view offset is a new placement too.
    LayerRenderContext shifted = FrameContext(0.5f, POINT{10, 0});
    layer->GetBitmap(shifted);
    // The scale is still 0.5, so the offset alone must cause the rebuild.
    EXPECT_NE(layer->GetCachedSecondBitmap().Get(), half.Get());
}

TEST_F(AnnotationLayerTest, TheCropNarrowsTheMask) {
    clip->Image()->m_transform.cropright = 0.5f; // 20 of 40 columns
    LayerRenderContext context = FrameContext();
    layer->GetBitmap(context);
    EXPECT_EQ(MaskAt(15, 5), 255);
    // Column 25 lies inside the uncropped 40 columns, so only the crop can clear it.
    EXPECT_EQ(MaskAt(25, 5), 0);
}

TEST_F(AnnotationLayerTest, ARotatedAnnotationMasksARotatedQuadrilateral) {
    // Half a turn about the output's centre (100, 50) takes the rectangle (0, 0)-(40, 30) to
    // (160, 70)-(200, 100).
    clip->Image()->m_transform.zrotatevalue = 180.0f;
    LayerRenderContext context = FrameContext();
    layer->GetBitmap(context);
    EXPECT_EQ(MaskAt(5, 5), 0);
    // Half a turn maps (x, y) to (200 - x, 100 - y), so this sample is the rectangle's centre (20,
    // 15), while (150, 85) comes from (50, 15), outside it.
    EXPECT_EQ(MaskAt(180, 85), 255);
    EXPECT_EQ(MaskAt(150, 85), 0);
}

TEST_F(AnnotationLayerTest, AFailedMaskKeepsThePreviousOneAndTheFlag) {
    LayerRenderContext context = FrameContext();
    layer->GetBitmap(context);
    const ComPtr<ID2D1Bitmap1> first = layer->GetCachedSecondBitmap();
    ASSERT_TRUE(first);

    uploadFlag = 0;
    // Without a move the cached mask would be reused, and the failing bitmap creation would never
    // be reached.
    clip->Image()->m_internalOffsetX = 50;
    SetD2DFailureHook(D2DFailurePoint::CreateBitmap, E_OUTOFMEMORY, 100);
    // The composed frame is available here, yet a failed mask makes the whole call return null.
    EXPECT_FALSE(layer->GetBitmap(context));
    SetD2DFailureHook(D2DFailurePoint::CreateBitmap, S_OK, 0);
    EXPECT_EQ(uploadFlag, 0);
    EXPECT_EQ(layer->GetCachedSecondBitmap().Get(), first.Get());

    // The key was kept too, so the moved annotation gets its mask on the next frame.
    EXPECT_EQ(layer->GetBitmap(context).Get(), frame.Get());
    EXPECT_NE(layer->GetCachedSecondBitmap().Get(), first.Get());
}

TEST_F(AnnotationLayerTest, HasAFrameAsSoonAsItHasItsImage) {
    EXPECT_EQ(layer->HasFrame(), 1);
    EXPECT_EQ(MakeSharedAnnotationLayer()->HasFrame(), 0);
    EXPECT_EQ(layer->GetName(), CString(L"AnnotationLayer"));
    EXPECT_EQ(layer->IsStillImageLayer(), 0);
}

TEST(Matrix4x4EqualsTest, AllSixteenEntriesCompareEqual) {
    const D2D1_MATRIX_4X4_F identity = D2D1::IdentityMatrix4x4();
    D2D1_MATRIX_4X4_F other = identity;
    EXPECT_TRUE(Matrix4x4Equals(identity, other));
    // There is no tolerance: even 1e-7 in place of 0 makes the matrices differ.
    other._43 = 1e-7f;
    EXPECT_FALSE(Matrix4x4Equals(identity, other));
    other = identity;
    // Negative zero has a different bit pattern, so a bytewise comparison would fail here.
    other._12 = -0.0f; // equal to +0
    EXPECT_TRUE(Matrix4x4Equals(identity, other));
    D2D1_MATRIX_4X4_F nan = identity;
    nan._44 = std::numeric_limits<float>::quiet_NaN();
    // NaN is unequal to itself, so a matrix holding one doesn't even match itself.
    EXPECT_FALSE(Matrix4x4Equals(nan, nan));
}

} // namespace
