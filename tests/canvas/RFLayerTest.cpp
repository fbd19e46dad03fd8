/*
 * Checks how the five layer kinds turn a stored picture and an attached element into bitmaps,
 * matrices, crop, opacity and blend mode. Most tests build a layer, give it an element, a picture
 * or both, and then query it, since the answers depend on which of the two is present. The upload
 * counter, uploadFlag and the bitmap wrapper come from the LayerTest fixture, so upload tests
 * compare the counter with a value read just before the calls. Matrix tests either expect fixed
 * values such as identity, or rebuild the expected matrix with CImageProperty's own builders. The
 * last test works on bare property objects and needs no layer.
 */
#include "LayerTestSupport.h"
#include "canvas/RFAnnotationLayer.h"
#include "canvas/RFImageLayer.h"
#include "canvas/RFMultiLayerManager.h"
#include "canvas/RFTextLayer.h"
#include "document/OverlayLibraryStore.h"
#include "document/TOverlay.h"
#include "properties/Matrix4x4.h"

#include <cmath>

namespace {

// A kind without its own case falls through to the annotation layer, so a newly added kind would
// be tested as an annotation layer until it gets a case here.
std::shared_ptr<CRFLayer> MakeOfKind(int kind) {
    switch (kind) {
    case kLayerKindImage:
        return MakeSharedImageLayer();
    case kLayerKindMovingImage:
        return MakeSharedMovingImageLayer();
    case kLayerKindOverlay:
        return MakeSharedOverlayLayer();
    case kLayerKindText:
        return MakeSharedTextLayer();
    default:
        return MakeSharedAnnotationLayer();
    }
}

TEST_F(LayerTest, StillImageUploadsOnceUntilANewImageIsStored) {
    const auto layer = MakeSharedImageLayer();
    layer->SetImage(MakeImage(64, 32), 0, 0);
    LayerRenderContext context = Context();
    const std::size_t before = Uploads();

    // The ComPtr keeps this bitmap alive to the end of the test. A freed bitmap's address could be
    // reused, and the later pointer comparison with the third bitmap would then prove nothing.
    const ComPtr<ID2D1Bitmap1> first = layer->GetBitmap(context);
    const ComPtr<ID2D1Bitmap1> second = layer->GetBitmap(context);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(Uploads(), before + 1);
    EXPECT_EQ(uploadFlag, 0);

    // The new picture has the same 64 x 32 size, so it is the act of storing it, not a change of
    // size, that must cause the second upload.
    layer->SetImage(MakeImage(64, 32, 0xFF00FF00), 0, 0);
    const ComPtr<ID2D1Bitmap1> third = layer->GetBitmap(context);
    ASSERT_TRUE(third);
    EXPECT_NE(third.Get(), first.Get());
    EXPECT_EQ(Uploads(), before + 2);
    EXPECT_EQ(uploadFlag, 0);
}

// Three GetBitmap calls on a layer that holds an image, with no frame composed beneath it.
TEST_F(LayerTest, UploadCountsAndUploadFlagPerKind) {
    // uploads is the total over the three GetBitmap calls, and flag is the value of uploadFlag
    // after them.
    struct Case {
        int kind;
        std::size_t uploads;
        int flag;
    } const cases[] = {
        {kLayerKindImage, 1, 0},       // cached after the first upload
        {kLayerKindMovingImage, 3, 1}, // a new frame every time, through the pool
        {kLayerKindOverlay, 3, 1},     // as the moving image
        {kLayerKindText, 0, 0},        // never uploads an image
        {kLayerKindAnnotation, 3, 1},  // its blank image, as a frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto layer = MakeOfKind(c.kind);
        layer->SetImage(MakeImage(40, 30), 0, 0);
        LayerRenderContext context = Context();
        // The flag belongs to the fixture and outlives each pass. Without this reset the 1 left by
        // the overlay pass would still be there when the text kind expects 0.
        uploadFlag = 0;
        const std::size_t before = Uploads();
        for (int i = 0; i < 3; ++i)
            layer->GetBitmap(context);
        EXPECT_EQ(Uploads() - before, c.uploads);
        EXPECT_EQ(uploadFlag, c.flag);
        wrapper->ReleaseFrameBitmaps();
    }
}

// The flag goes up even when there is no picture and the returned bitmap is null, so a 1 does not
// prove that anything was uploaded.
TEST_F(LayerTest, MovingImageSetsTheUploadFlagEvenWithoutAnImage) {
    const auto layer = MakeSharedMovingImageLayer();
    LayerRenderContext context = Context();
    EXPECT_FALSE(layer->GetBitmap(context));
    EXPECT_EQ(uploadFlag, 1);
}

// The main image alone gives no mask: the call returns null and leaves the flag at 0. This differs
// from GetBitmap on the moving image kind, which raises the flag with nothing stored.
TEST_F(LayerTest, OverlayMaskOnlyOnceItsFrameArrived) {
    const auto layer = MakeSharedOverlayLayer();
    layer->SetImage(MakeImage(40, 30), 0, 0);
    LayerRenderContext context = Context();
    EXPECT_FALSE(layer->GetSecondBitmap(context));
    EXPECT_EQ(uploadFlag, 0);

    layer->SetSecondImage(MakeImage(40, 30, 0xFFFFFFFF), 0);
    EXPECT_TRUE(layer->GetSecondBitmap(context));
    EXPECT_EQ(uploadFlag, 1);
}

// The second image is kept after its first upload just as the main one is: two calls, one upload,
// the same pointer, and no flag. It works without a main image having been set.
TEST_F(LayerTest, SecondImageOfTheImageKindsIsCached) {
    const auto layer = MakeSharedImageLayer();
    layer->SetSecondImage(MakeImage(8, 8), 0);
    LayerRenderContext context = Context();
    const std::size_t before = Uploads();
    const auto first = layer->GetSecondBitmap(context);
    EXPECT_EQ(layer->GetSecondBitmap(context).Get(), first.Get());
    EXPECT_EQ(Uploads(), before + 1);
    EXPECT_EQ(uploadFlag, 0);
}

TEST_F(LayerTest, NamesAndKindAnswers) {
    struct Case {
        int kind;
        // The answer expected after SetName(L"Given name"). The text kind takes the given name
        // while the other four keep a fixed one. The comparison is exact, so these strings have to
        // match the layers' own letter for letter.
        const wchar_t* name;
        // At most one of these is 1 in a row; the moving image answers 0 to all four, including
        // the still image question.
        int text, overlay, annotation, still;
    } const cases[] = {
        {kLayerKindImage, L"ImageLayer", 0, 0, 0, 1},
        {kLayerKindMovingImage, L"MovingImageLyaer", 0, 0, 0, 0},
        {kLayerKindOverlay, L"OverlayLayer", 0, 1, 0, 0},
        {kLayerKindText, L"Given name", 1, 0, 0, 0},
        {kLayerKindAnnotation, L"AnnotationLayer", 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto layer = MakeOfKind(c.kind);
        layer->SetName(L"Given name");
        EXPECT_EQ(layer->GetName(), CString(c.name));
        EXPECT_EQ(layer->IsTextLayer(), c.text);
        EXPECT_EQ(layer->IsOverlayLayer(), c.overlay);
        EXPECT_EQ(layer->IsAnnotationLayer(), c.annotation);
        EXPECT_EQ(layer->IsStillImageLayer(), c.still);
        EXPECT_EQ(layer->IsSelectable(), 1);
        EXPECT_EQ(layer->IsSelected(), 0);
    }
}

// Uses a text layer, which drops the picture handed to SetImage and so reports neither an image
// nor a frame.
TEST_F(LayerTest, BaseLayerAnswersTheZeroMatrixAndKeepsNoImage) {
    const auto layer = MakeSharedTextLayer();
    layer->SetImage(MakeImage(4, 4), 0, 0);
    EXPECT_FALSE(layer->GetImage(0));
    EXPECT_EQ(layer->HasFrame(), 0);
    // All sixteen entries are 0, which is not the identity that the image kinds answer when they
    // lack data. The tolerance of 0 demands an exact match.
    const D2D1_MATRIX_4X4_F zero{};
    ExpectMatrixNear(layer->GetTransformMatrix(SIZE{100, 100}, CTimeStamp()), zero, 0.0f);
    ExpectMatrixNear(layer->GetPlacementMatrix(SIZE{100, 100}, CTimeStamp()), zero, 0.0f);
    ExpectMatrixNear(layer->GetCoverMatrix(SIZE{100, 100}, CTimeStamp()), zero, 0.0f);
    EXPECT_EQ(layer->GetAlignId(), -1);
    layer->SetElement(Clip(kElementCaption));
    // The align id follows the element: -1 while there is none, then the id of whichever element
    // is attached.
    EXPECT_EQ(layer->GetAlignId(), layer->GetElement()->GetID());
}

TEST_F(LayerTest, WithoutImagePropertyTheMatricesAreIdentityAndOpacityFull) {
    const std::shared_ptr<TestClip> noProperty = Clip(kElementOverlay);
    // Both entries are spelled out as shared_ptr<CTElement> because a braced list in a range-for
    // needs one common element type, and noProperty is a shared_ptr<TestClip>.
    for (const std::shared_ptr<CTElement>& element :
         {std::shared_ptr<CTElement>(), std::shared_ptr<CTElement>(noProperty)}) {
        SCOPED_TRACE(element ? "element without image property" : "no element");
        const auto layer = MakeSharedImageLayer();
        layer->SetElement(element);
        // A picture is present in both passes, so the identity results come from the missing
        // property and not from a missing picture.
        layer->SetImage(MakeImage(40, 30), 0, 0);
        const SIZE out{1920, 1080};
        EXPECT_TRUE(IsIdentity(layer->GetPlacementMatrix(out, CTimeStamp())));
        EXPECT_TRUE(IsIdentity(layer->GetTransformMatrix(out, CTimeStamp())));
        EXPECT_TRUE(IsIdentity(layer->GetCoverMatrix(out, CTimeStamp())));
        EXPECT_EQ(layer->GetOpacityAt(CTimeStamp()), 100);
        EXPECT_EQ(layer->GetBlendMode(), 0);
        const LayerRenderState state = layer->GetRenderState(out, CTimeStamp());
        EXPECT_TRUE(IsIdentity(state.matrix));
        EXPECT_EQ(state.opacity, 100);
        // The crop stays empty here even though the picture is 40 wide; it does not default to the
        // full picture.
        EXPECT_EQ(state.crop.right, 0);
        EXPECT_FALSE(layer->GetInTransition());
        EXPECT_TRUE(layer->GetFilterLayers().empty());
    }
}

// The reverse of the previous case: the element is there but no picture has been stored, so there
// is no source size to build a matrix from.
TEST_F(LayerTest, AnImageKindWithoutImageAnswersIdentity) {
    const auto layer = MakeSharedImageLayer();
    layer->SetElement(Clip(kElementImage));
    EXPECT_TRUE(IsIdentity(layer->GetTransformMatrix(SIZE{640, 360}, CTimeStamp())));
    EXPECT_TRUE(IsIdentity(layer->GetCoverMatrix(SIZE{640, 360}, CTimeStamp())));
}

TEST_F(LayerTest, PropertyValuesReachTheLayer) {
    const auto clip = Clip(kElementImage);
    clip->Image()->m_opacity = 40;
    // Crop values are edge positions as fractions of the picture, measured from the top left, not
    // amounts to cut away. The untouched right edge therefore ends up at the full 400.
    clip->Image()->m_transform.cropleft = 0.25f;
    clip->Image()->m_transform.cropbottom = 0.5f;
    clip->Controller().SetBlendMode(5);
    const auto layer = MakeSharedImageLayer();
    layer->SetElement(clip);
    layer->SetImage(MakeImage(400, 300), 0, 0);

    EXPECT_EQ(layer->GetOpacityAt(CTimeStamp()), 40);
    EXPECT_EQ(layer->GetBlendMode(), 5);
    const SIZE out{1920, 1080};
    const LayerRenderState state = layer->GetRenderState(out, CTimeStamp());
    EXPECT_EQ(state.opacity, 40);
    // 400 x 0.25 = 100; 300 x 0.5 = 150.
    EXPECT_EQ(state.crop.left, 100);
    EXPECT_EQ(state.crop.top, 0);
    EXPECT_EQ(state.crop.right, 400);
    EXPECT_EQ(state.crop.bottom, 150);
    // Comparing with the property's own builders pins down which builder the layer uses and which
    // sizes it passes: picture and output size for the render matrix, output size alone for the
    // placement matrix.
    ExpectMatrixNear(state.matrix, clip->Image()->BuildTransformMatrix(400, 300, 1920, 1080));
    ExpectMatrixNear(layer->GetPlacementMatrix(out, CTimeStamp()),
                     clip->Image()->BuildTransformMatrix2D(1920, 1080));
}

// The cover scale s: the output's diagonal over the cropped picture's smaller side at zoom z.
TEST_F(LayerTest, CoverScaleCoversTheDiagonal) {
    // cropRight is the right crop edge as a fraction of the width, zoomNum / zoomDen is the zoom
    // z, and scale is the expected s.
    struct Case {
        SIZE output;
        SIZE image;
        float cropRight;
        int zoomNum, zoomDen;
        float scale;
    } const cases[] = {
        // sqrt(1920^2 + 1080^2) = 2202.9072; / 1080 = 2.03973.
        {{1920, 1080}, {1920, 1080}, 1.0f, 1, 1, 2.2029072e3f / 1080.0f},
        // The crop keeps 960 columns: 2202.9072 / 960 = 2.29470 beats / 1080.
        {{1920, 1080}, {1920, 1080}, 0.5f, 1, 1, 2.2029072e3f / 960.0f},
        // Zoom 2: 2202.9072 / (1080 x 2) = 1.01986.
        {{1920, 1080}, {1920, 1080}, 1.0f, 2, 1, 2.2029072e3f / 2160.0f},
        // No output: the diagonal is 0 and the scale falls back to 1.
        {{0, 0}, {1920, 1080}, 1.0f, 1, 1, 1.0f},
        // A crop of no width gives no ratio; the other side decides: 2202.9072 / 1080.
        {{1920, 1080}, {1920, 1080}, 0.0f, 1, 1, 2.2029072e3f / 1080.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const auto clip = Clip(kElementImage);
        clip->Image()->m_transform.cropright = c.cropRight;
        // A non-zero offset shows that the cover matrix replaces only the scale and keeps the rest
        // of the transform.
        clip->Image()->m_transform.xoffset = 12.0f;
        clip->Image()->m_internalZoomNum = c.zoomNum;
        clip->Image()->m_internalZoomDen = c.zoomDen;
        const auto layer = MakeSharedImageLayer();
        layer->SetElement(clip);
        layer->SetImage(MakeImage(c.image.cx, c.image.cy), 0, 0);

        // The expected matrix comes from a copy of the clip's property with both scales set to s,
        // so the clip the layer reads stays unchanged. The tolerance of 1e-3 leaves room for
        // rounding in the typed diagonal.
        CImageProperty expected;
        expected.CopyFrom(clip->Image().get());
        expected.m_transform.xscale = c.scale;
        expected.m_transform.yscale = c.scale;
        ExpectMatrixNear(
            layer->GetCoverMatrix(c.output, CTimeStamp()),
            expected.BuildTransformMatrix(c.image.cx, c.image.cy, c.output.cx, c.output.cy), 1e-3f);
    }
}

// The scale is num / den times the smaller of media width / frame width and media height / frame
// height. The smaller ratio is used on both axes, so the picture keeps its proportions.
TEST_F(LayerTest, OverlayScalesByItsZoomCorrectedForTheFrameSize) {
    struct Case {
        SIZE media;
        int num, den;
        SIZE frame;
        float scale;
    } const cases[] = {
        {{1920, 1080}, 1, 1, {960, 540}, 2.0f},  // min(1920/960, 1080/540) = 2
        {{0, 0}, 3, 2, {960, 540}, 1.5f},        // unknown media size: the zoom alone
        {{960, 540}, 1, 2, {960, 540}, 0.5f},    // same size: no correction
        {{1920, 1080}, 1, 1, {960, 1080}, 1.0f}, // min(2, 1) = 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const auto layer = MakeSharedOverlayLayer();
        // The zoom is given before the frame arrives, so the correction has to use the size of the
        // frame stored afterwards.
        layer->SetZoom(c.num, c.den, c.media);
        layer->SetOffset(POINT{30, -20}, SIZE{1, 1});
        layer->SetImage(MakeImage(c.frame.cx, c.frame.cy), 1, 0);
        const D2D1_MATRIX_4X4_F m = layer->GetTransformMatrix(SIZE{1920, 1080}, CTimeStamp());
        EXPECT_FLOAT_EQ(m._11, c.scale);
        EXPECT_FLOAT_EQ(m._22, c.scale);
        // The offset reaches the translation entries unscaled: it stays 30 and -20 even in the row
        // where the scale is 2.
        EXPECT_FLOAT_EQ(m._41, 30.0f);
        EXPECT_FLOAT_EQ(m._42, -20.0f);
        EXPECT_FLOAT_EQ(m._12, 0.0f);
        const LayerRenderState state = layer->GetRenderState(SIZE{1920, 1080}, CTimeStamp());
        EXPECT_EQ(state.opacity, 100);
        EXPECT_EQ(state.crop.right, c.frame.cx);
        EXPECT_EQ(state.crop.bottom, c.frame.cy);
        // GetZoom returns the fraction as it was set, without the frame size correction: the first
        // row still reads 1 / 1 although its scale is 2.
        int num = 0, den = 0;
        layer->GetZoom(num, den);
        EXPECT_EQ(num, c.num);
        EXPECT_EQ(den, c.den);
    }
}

TEST_F(LayerTest, OverlayBlendModeIsTheLibraryItems) {
    OverlayDescriptor descriptor;
    descriptor.id = 4;
    descriptor.blendMode = 27;
    // The folder does not exist; the blend mode comes from the descriptor, so no overlay file is
    // needed. The item is handed over by address, and being declared before the layer it is
    // destroyed after it.
    COverlayItem item(descriptor, CString(L"/nonexistent"), 0);
    const auto layer = MakeSharedOverlayLayer();
    EXPECT_EQ(layer->GetBlendMode(), 0);
    layer->SetElement(std::make_shared<CTOverlay>(nullptr, &document, &item));
    EXPECT_EQ(layer->GetBlendMode(), 27);
    // An overlay without a library item, and below it an element that is no overlay at all, both
    // fall back to blend mode 0.
    layer->SetElement(std::make_shared<CTOverlay>(nullptr, &document, nullptr));
    EXPECT_EQ(layer->GetBlendMode(), 0);
    layer->SetElement(Clip(kElementImage));
    EXPECT_EQ(layer->GetBlendMode(), 0);
    EXPECT_EQ(layer->GetOpacityAt(CTimeStamp()), 100);
    EXPECT_FALSE(layer->GetInTransition());
}

// For this kind SetZoom and SetOffset write through to the clip's image property, so the element
// is attached before either is called.
TEST_F(LayerTest, InitialLayoutGoesIntoTheBaseImageProperty) {
    const auto clip = Clip(kElementVideo);
    const auto layer = MakeSharedMovingImageLayer();
    layer->SetElement(clip);
    layer->SetZoom(2, 3, SIZE{1280, 0}); // a size with a zero side is not stored
    layer->SetOffset(POINT{5, 6}, SIZE{1920, 1080});
    // A reference to the live property, so the checks after the second SetZoom see its new values
    // without fetching it again.
    const auto& p = *clip->Image();
    EXPECT_EQ(p.m_internalZoomNum, 2);
    EXPECT_EQ(p.m_internalZoomDen, 3);
    // The zoom from the same call was stored; only the size was refused, and as a whole, so the
    // valid 1280 is not kept either.
    EXPECT_EQ(p.m_szMatrixWidth, 0);
    EXPECT_EQ(p.m_internalOffsetX, 5);
    EXPECT_EQ(p.m_internalOffsetY, 6);
    EXPECT_EQ(p.m_layoutCanvasWidth, 1920);
    EXPECT_EQ(p.m_layoutCanvasHeight, 1080);
    layer->SetZoom(1, 1, SIZE{1280, 720});
    EXPECT_EQ(p.m_szMatrixWidth, 1280);
    EXPECT_EQ(p.m_szMatrixHeight, 720);
}

TEST_F(LayerTest, AwaitingFrameAndCachedBitmapDropOnNewImage) {
    const auto layer = MakeSharedMovingImageLayer();
    // With 1 as the second argument the layer holds a picture but HasFrame still answers 0;
    // storing one with 0 turns it to 1.
    layer->SetImage(MakeImage(4, 4), 1, 0);
    EXPECT_EQ(layer->HasFrame(), 0);
    LayerRenderContext context = Context();
    // The bitmap is made directly by the wrapper, so the test controls the cache itself. Storing a
    // new picture must empty it, and InvalidateCachedBitmap must do so without a new picture.
    layer->SetCachedBitmap(wrapper->GetD2DBitmapFromDIB(MakeImage(4, 4), false, false, false));
    ASSERT_TRUE(layer->GetCachedBitmap());
    layer->SetImage(MakeImage(4, 4), 0, 0);
    EXPECT_EQ(layer->HasFrame(), 1);
    EXPECT_FALSE(layer->GetCachedBitmap());

    layer->SetCachedBitmap(wrapper->GetD2DBitmapFromDIB(MakeImage(4, 4), false, false, false));
    layer->InvalidateCachedBitmap();
    EXPECT_FALSE(layer->GetCachedBitmap());
}

TEST(ImagePropertyLayout, TheLayoutCanvasSizeIsNotCopiedByAssignment) {
    CImageProperty source;
    source.m_layoutCanvasWidth = 1280;
    source.m_layoutCanvasHeight = 720;
    // The offset serves as the control: it arrives in the target, which shows that CopyFrom ran
    // and that the zeros below mean the canvas size was left out.
    source.m_internalOffsetX = 9;
    CImageProperty target;
    target.CopyFrom(&source);
    EXPECT_EQ(target.m_internalOffsetX, 9);
    EXPECT_EQ(target.m_layoutCanvasWidth, 0);
    EXPECT_EQ(target.m_layoutCanvasHeight, 0);
}

} // namespace
