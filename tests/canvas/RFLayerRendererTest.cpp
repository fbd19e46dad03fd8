/*
 * Checks the layer renderer by drawing small scenes of flat-coloured pictures into a frame and
 * reading single pixels back. A fixture puts clips into a scene's numbered groups, a render call
 * at one time stamp gives a bitmap, and the expected colours are worked out from placement,
 * blending and coverage. Caption and watermark options sit in the shared settings and are edited
 * under a lock before the render that should show them. Filter chains are compared through
 * signatures, since they hold effects and not pixels. The last two suites count picture uploads as
 * well, which shows whether a hidden layer was really skipped or merely painted over.
 */
#include "RendererTestSupport.h"
#include "canvas/CaptionTextRenderer.h"
#include "imaging/DIB.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"
#include "properties/FilterProperties.h"
#include "properties/ImageProperty.h"
#include "shell/FallbackRegKey.h"
#include "tests/effects/PngWriter.h"

#include <cmath>
#include <fstream>

namespace {

// Opaque blue with alpha in the top byte. It is the background the fixture's scenes start with, so
// in these tests a blue pixel means that nothing was drawn there.
constexpr UINT32 kBlue = 0xFF0000FF;

// Four ways to have nothing to draw into or from: a renderer that was given no scene, a null
// context, a frame of zero width and one of zero height. Each has to leave the bitmap pointer
// null, which callers can test for, and not return an empty frame.
TEST_F(RendererTest, WithoutSceneContextOrSizeThereIsNoFrame) {
    ComPtr<ID2D1Bitmap1> frame;
    CRFLayerRenderer empty;
    empty.RenderFrame(frame, wrapper, {0, 0, kW, kH}, {0, 0}, 1.f, {kW, kH}, CTimeStamp(), 0);
    EXPECT_FALSE(frame);
    renderer.RenderFrame(frame, nullptr, {0, 0, kW, kH}, {0, 0}, 1.f, {kW, kH}, CTimeStamp(), 0);
    EXPECT_FALSE(frame);
    EXPECT_FALSE(Render(CTimeStamp(), 1.f, {0, 0}, 0, {0, 0, 0, kH}));
    EXPECT_FALSE(Render(CTimeStamp(), 1.f, {0, 0}, 0, {0, 0, kW, 0}));
}

TEST_F(RendererTest, ASceneWithoutGroupsIsTheBackgroundColour) {
    ComPtr<ID2D1Bitmap1> frame = Render(CTimeStamp(1, 0));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetPixelSize().width, UINT32(kW));
    EXPECT_EQ(frame->GetPixelSize().height, UINT32(kH));
    for (UINT32 p : CanvasDrawingTest::Pixels(frame.Get()))
        ASSERT_EQ(p, kBlue);
}

// The expected place is computed from the scene's own matrix and not written down, so the test
// checks the order of the steps: matrix first, then the view scale, then the offset in frame
// pixels. A canvas point at x = 80 lands at 80 x 0.5 + 30 = 70. Scaling the offset as well would
// give 55.
TEST_F(RendererTest, TheLayerIsPlacedByItsMatrixTheViewScaleAndTheOffset) {
    auto clip = Clip(kElementImage);
    Add(kLayerKindImage, clip, 0, MakeImage(80, 60, kRed));
    const LayerRenderState state =
        scene->GetLayerRenderState(LayerAddress::Make(0, 0), {kW, kH}, CTimeStamp(1, 0));
    const float scale = 0.5f;
    const POINT offset{30, 40};
    ComPtr<ID2D1Bitmap1> frame = Render(CTimeStamp(1, 0), scale, offset);
    ASSERT_TRUE(frame);
    // The picture's corners as the renderer is to place them.
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    // Four corners are needed because the matrix may mirror or turn the picture; the smallest and
    // largest coordinates then bound it whichever corner ends up where.
    for (const auto& corner :
         {D2D1_POINT_2F{0, 0}, D2D1_POINT_2F{80, 0}, D2D1_POINT_2F{0, 60}, D2D1_POINT_2F{80, 60}}) {
        const D2D1_POINT_2F p = TransformPointPerspective(state.matrix, corner.x, corner.y);
        const float x = p.x * scale + float(offset.x), y = p.y * scale + float(offset.y);
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    // These guards keep the samples below meaningful. The picture must be wide and high enough for
    // points 2 pixels inside its edges, and the point 3 pixels past the right edge must still lie
    // in the frame.
    ASSERT_GT(right - left, 10);
    ASSERT_GT(top - bottom, 10);
    ASSERT_LT(right + 5, kW);
    EXPECT_EQ(At(frame.Get(), int((left + right) / 2), int((bottom + top) / 2)), kRed);
    // Samples stand 2 pixels inside and about 3 outside the edges, so a softened edge pixel or a
    // rounded coordinate cannot decide the result.
    EXPECT_EQ(At(frame.Get(), int(left) + 2, int(bottom) + 2), kRed);
    EXPECT_EQ(At(frame.Get(), int(right) - 2, int(top) - 2), kRed);
    EXPECT_EQ(At(frame.Get(), int(left) - 3, int(bottom) + 2), kBlue);
    EXPECT_EQ(At(frame.Get(), int(right) + 3, int(top) - 2), kBlue);
    EXPECT_EQ(At(frame.Get(), int(left) + 2, int(top) + 3), kBlue);
}

// A red layer (255, 0, 0) over the background (0, 128, 255). At opacity 50 each channel is the
// mean: 127.5, 64, 127.5. Multiply gives 0 in each channel because one factor is 0 every time.
// Screen and lighten give 255, 128, 255, and darken takes the smaller value, again 0, 0, 0. The
// tolerance of 2 leaves room for rounding in 8-bit channels.
TEST_F(RendererTest, OpacityAndBlendModesMixWithTheFrameBelow) {
    document.GetCanvasSettings().backgroundColor = RGB(0, 128, 255);
    const struct {
        int opacity, blend;
        int r, g, b;
    } cases[] = {
        {100, 0, 255, 0, 0},      // source over
        {50, 0, 128, 64, 128},    // half over the background
        {100, 2, 0, 0, 0},        // multiply
        {100, 1, 255, 128, 255},  // screen
        {100, 28, 255, 128, 255}, // 28 composes as screen
        {100, 27, 0, 0, 0},       // 27 composes as darken
        {100, 7, 0, 0, 0},        // darken
        {100, 8, 255, 128, 255},  // lighten
    };
    for (const auto& c : cases) {
        // Packs both inputs into one number for the failure message: blend 28 at opacity 100 reads
        // 28100.
        SCOPED_TRACE(c.blend * 1000 + c.opacity);
        // Each case starts from an empty scene. Otherwise the layers of earlier cases would stay
        // in group 0 and take part in the result.
        scene->Clear();
        auto clip = Picture(0, kRed);
        clip->Image()->m_opacity = c.opacity;
        clip->Controller().SetBlendMode(c.blend);
        ComPtr<ID2D1Bitmap1> frame = Render(CTimeStamp(1, 0));
        ASSERT_TRUE(frame);
        const UINT32 p = At(frame.Get(), kW / 2, kH / 2);
        EXPECT_NEAR(Red(p), c.r, 2);
        EXPECT_NEAR(Green(p), c.g, 2);
        EXPECT_NEAR(Blue(p), c.b, 2);
    }
}

// Red covers 0 to 2 s and green 1 to 4 s in the same group. From 1 s to just before 2 s both cover
// the time, and the one added first wins. A range holds its begin but not its end, so 2 s is
// already green and 4 s shows the background.
TEST_F(RendererTest, RangesAreHalfOpenAndAGroupDrawsOnlyItsFirstCoveringLayer) {
    Picture(0, kRed, CTimeStamp(0, 0), CTimeStamp(2, 0));
    Picture(0, kGreen, CTimeStamp(1, 0), CTimeStamp(4, 0));
    // Frame counts are per second at the stamp's own rate, 30 unless given. Frame 59 at rate 60 is
    // 1.983 s, or 29.5 frames at rate 30, so times of different rates have to be compared as exact
    // times and not by their frame numbers.
    const struct {
        CTimeStamp t;
        UINT32 expected;
    } cases[] = {
        {CTimeStamp(0, 0), kRed},          {CTimeStamp(1, 15), kRed},  // both cover: the first one
        {CTimeStamp(1, 29), kRed},         {CTimeStamp(2, 0), kGreen}, // the first ended
        {CTimeStamp(3, 29), kGreen},       {CTimeStamp(4, 0), kBlue},
        {CTimeStamp(1, 59, 0, 60), kRed}, // another rate: just before 2 s
        {CTimeStamp(2, 0, 0, 60), kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t.seconds * 100 + c.t.frames);
        ComPtr<ID2D1Bitmap1> frame = Render(c.t);
        ASSERT_TRUE(frame);
        EXPECT_EQ(At(frame.Get(), kW / 2, kH / 2), c.expected);
    }
}

// The green picture covers 200 x 150 of the 400 x 300 canvas. The samples at (198, 148) and (202,
// 152) stand on either side of its corner, so the lower group must show again right where the
// upper picture stops.
TEST_F(RendererTest, HigherGroupsLieAboveLowerOnes) {
    auto bottom = Picture(0, kRed);
    auto top = Clip(kElementImage);
    Add(kLayerKindImage, top, 1, MakeImage(kW / 2, kH / 2, kGreen));
    ComPtr<ID2D1Bitmap1> frame = Render(CTimeStamp(1, 0));
    ASSERT_TRUE(frame);
    // The half-size picture stands at the canvas origin (the picture's bottom left).
    EXPECT_EQ(At(frame.Get(), 2, 2), kGreen);
    EXPECT_EQ(At(frame.Get(), kW / 2 - 2, kH / 2 - 2), kGreen);
    EXPECT_EQ(At(frame.Get(), kW / 2 + 2, kH / 2 + 2), kRed);
}

TEST_F(RendererTest, AHiddenGroupIsSkippedAndTheGroupsAboveItStillDrawn) {
    Picture(0, kRed);
    auto top = Clip(kElementImage);
    Add(kLayerKindImage, top, 1, MakeImage(kW / 2, kH / 2, kGreen));
    scene->GetTrackGroup(0)->visible = 0;
    // One group is visible, yet its index is 1. A drawing loop that ran up to the visible count
    // would stop after index 0 and miss it, so the renderer has to walk the groups and test each
    // one's flag.
    ASSERT_EQ(scene->CountVisibleGroups(), 1);
    ComPtr<ID2D1Bitmap1> frame = Render(CTimeStamp(1, 0));
    ASSERT_TRUE(frame);
    EXPECT_EQ(At(frame.Get(), 2, 2), kGreen);          // group 1, past the visible count
    EXPECT_EQ(At(frame.Get(), kW - 2, kH - 2), kBlue); // group 0 hidden
}

// Tracks 1 and 2 below the virtual track, a caption on each from 0 to 10 s.
class CaptionRenderTest : public RendererTest {
protected:
    // The base set-up runs first because it makes the document and settings used here. The box is
    // opaque and exactly kGreen, which lets the tests compare its pixels for equality with no
    // tolerance.
    void SetUp() override {
        RendererTest::SetUp();
        document.AddChild(std::make_shared<CTTrack>(&document));
        EditCaptionOptions([](CCaptionOptions& o) {
            o.bkgColor = RGB(0, 255, 0);
            o.opacity = 100;
            o.textColor = RGB(255, 255, 255);
            o.fontSize = 36;
            o.alignmentPreset = 2;
        });
    }
    // Runs the change on the options while the guard holds them. When the group cannot be locked
    // the change is skipped without a failure, so a test that depends on it notices only through
    // its pixels.
    template <typename Change>
    void EditCaptionOptions(Change change) {
        LockedHolderGuard<CCaptionOptions> guard(settings->GetCaptionOptions());
        if (CCaptionOptions* options = guard.LockOptionsGroup())
            change(*options);
    }
    // Makes a caption from 0 to 10 s on the document's child at this index, which must be a track
    // because the cast is unchecked. It joins the track only; the caller still has to add it to
    // the scene for it to be drawn.
    std::shared_ptr<CTCaption> Caption(int track, const wchar_t* text) {
        auto parent = std::static_pointer_cast<CTTrack>(document.GetChildAt(track));
        auto caption = std::make_shared<CTCaption>(parent.get(), &document);
        caption->SetBegin(CTimeStamp(0, 0));
        caption->SetEnd(CTimeStamp(10, 0));
        caption->GetTextInfo().Assign(*CanvasDrawingTest::MakeText({text}));
        parent->AddChild(caption);
        return caption;
    }
    // Measures the text with the renderer class and the current caption options, at the canvas
    // size, so the tests take the box's place from here and do not depend on the metrics of the
    // installed font.
    CaptionTextGeometry Geometry(const wchar_t* text) {
        CaptionTextGeometry g;
        IUnknown* unknown = nullptr;
        EXPECT_EQ(
            DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, rf_uuidof<IDWriteFactory>(), &unknown),
            S_OK);
        // DWriteCreateFactory hands back a reference that the caller owns. It goes into the smart
        // pointer at once so that it is released when the measuring is over.
        auto factory = ComPtr<IDWriteFactory>::Adopt(static_cast<IDWriteFactory*>(unknown));
        CCaptionTextRenderer(wrapper, factory.Get(), kW, kH, ReadCaptionTextOptions())
            .Measure(*CanvasDrawingTest::MakeText({text}), g);
        return g;
    }
};

// The caption on the lower track lies in group 0, the picture in group 1 and the upper track's
// caption in group 2. The short text's box has to show over the picture, while the longer text,
// whose box reaches further left, must not show beside it.
TEST_F(CaptionRenderTest, TheUpperTracksCaptionLiesAboveEveryPictureAtEachPosition) {
    ASSERT_EQ(document.GetChildCount(), 3);
    auto lower = Caption(2, L"HHHHHH");
    auto upper = Caption(1, L"H");
    Add(kLayerKindText, lower, 0); // the lowest group
    Picture(1, kRed);
    Add(kLayerKindText, upper, 2);
    const CaptionTextGeometry g = Geometry(L"H");
    const CaptionTextGeometry wide = Geometry(L"HHHHHH");
    ASSERT_GT(g.totalHeight, 0);
    // The wide box must stick out by more than 4 pixels. Then the sample 2 pixels inside its left
    // edge is outside the narrow box, and red there can only mean that the lower caption is not
    // seen.
    ASSERT_LT(wide.box.left + 4, g.box.left);
    const int h = g.bitmapHeight;
    // The box spans caption rows 12 to S + 28; the frame's y runs upwards.
    const struct {
        // The caption position and the frame row where the caption bitmap begins, counted upwards:
        // 0 at the bottom edge, 1 in the middle, 2 and 7 against the top edge.
        int position;
        int v;
    } cases[] = {{0, 0}, {1, (kH - h) / 2}, {2, kH - h}, {7, kH - h}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EditCaptionOptions([&](CCaptionOptions& o) { o.position = c.position; });
        // The layers keep bitmaps between renders and the options were changed behind their back.
        // Without dropping those bitmaps a layer could go on showing the caption made for the
        // previous position.
        for (auto& layer : scene->GetAllLayers())
            layer->InvalidateCachedBitmap();
        ComPtr<ID2D1Bitmap1> frame = Render(CTimeStamp(1, 0));
        ASSERT_TRUE(frame);
        // v + h is the bitmap's top edge in the frame. Sixteen rows in from it lies within the
        // box; six rows in, used for the last sample, stops short of row 12 where the box starts,
        // so the picture shows there.
        const int boxRow = c.v + h - 16; // caption row 16, inside the box
        EXPECT_EQ(At(frame.Get(), int(g.box.left) + 3, boxRow), kGreen);
        EXPECT_EQ(At(frame.Get(), int(wide.box.left) + 2, boxRow), kRed);
        EXPECT_EQ(At(frame.Get(), int(g.box.left) + 3, c.v + h - 6), kRed); // below the box
    }
}

// Not even the caption's background box may appear for an empty text, so the whole frame is
// compared and not a few samples.
TEST_F(CaptionRenderTest, AnEmptyCaptionDrawsNothing) {
    auto empty = Caption(1, L"");
    Picture(0, kRed);
    Add(kLayerKindText, empty, 1);
    ComPtr<ID2D1Bitmap1> frame = Render(CTimeStamp(1, 0));
    ASSERT_TRUE(frame);
    for (UINT32 p : CanvasDrawingTest::Pixels(frame.Get()))
        ASSERT_EQ(p, kRed);
}

class WatermarkRenderTest : public RendererTest {
protected:
    // The cached picture of the group stands for the file: 10 x 6 of one colour.
    void SetUp() override {
        RendererTest::SetUp();
        // Sixty pixels make 10 columns by 6 rows; the pitch of 40 given to CreateBitmap is 10
        // pixels of 4 bytes.
        std::vector<UINT32> pixels(60, kGreen);
        const auto props = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_NONE,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
        ASSERT_EQ(
            wrapper->GetDeviceContext()->CreateBitmap({10, 6}, pixels.data(), 40, &props, &picture),
            S_OK);
        // The bitmap is stored together with its context. The renderer draws with the same
        // context, finds it there and needs no file.
        Edit([&](CWatermarkOptions& o) { o.SetCachedBitmap(wrapper, picture); });
    }
    // Changes the watermark options under their lock, like the caption helper above, and likewise
    // does nothing when the lock gives no options.
    template <typename Change>
    void Edit(Change change) {
        LockedHolderGuard<CWatermarkOptions> guard(settings->GetWatermarkOptions());
        if (CWatermarkOptions* options = guard.LockOptionsGroup())
            change(*options);
    }
    // The test's own reference, kept so that the cache's answer can be compared with it by
    // pointer.
    ComPtr<ID2D1Bitmap1> picture;
};

// Position 0 is the top left, 2 the top right, 4 the middle and 8 the bottom right, with a margin
// of 4 at the edges; 9 has no margin. For position 8 the left is 400 - 10 - 4 = 386 and the top
// margin 300 - 6 - 4 = 290. That puts the picture on frame rows 9 down to 4 and leaves four rows
// free below it.
TEST_F(WatermarkRenderTest, MarginsPlaceThePictureFromTheTopOfThePicture) {
    const struct {
        int position;
        int left, topMargin;
    } cases[] = {
        {0, 4, 4}, {4, (kW - 10) / 2, (kH - 6) / 2}, {8, kW - 14, kH - 10}, {2, kW - 14, 4},
        {9, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        Edit([&](CWatermarkOptions& o) { o.position = c.position; });
        ComPtr<ID2D1Bitmap1> frame = Render(CTimeStamp(1, 0), 1.f, {0, 0}, 1);
        ASSERT_TRUE(frame);
        const int topRow = kH - 1 - c.topMargin; // frame rows count from the bottom
        EXPECT_EQ(At(frame.Get(), c.left, topRow), kGreen);
        EXPECT_EQ(At(frame.Get(), c.left + 9, topRow - 5), kGreen);
        // A neighbour is sampled only where one exists: at position 9 the picture touches the left
        // and top edges, and the pixel beyond them would be outside the frame.
        if (c.left > 0) {
            EXPECT_EQ(At(frame.Get(), c.left - 1, topRow), kBlue);
        }
        if (c.topMargin > 0) {
            EXPECT_EQ(At(frame.Get(), c.left, topRow + 1), kBlue);
        }
        EXPECT_EQ(At(frame.Get(), c.left + 10, topRow - 6), kBlue);
    }
    // Without the flag, and for another context, nothing is drawn.
    ComPtr<ID2D1Bitmap1> plain = Render(CTimeStamp(1, 0), 1.f, {0, 0}, 0);
    // The loop ended with position 9, where the picture covers the top left pixel. Blue there
    // shows that the flag, and not the position, kept the watermark away.
    EXPECT_EQ(At(plain.Get(), 0, kH - 1), kBlue);
}

// A cached bitmap belongs to one device context, so asking with another context or with null must
// find nothing. Setting the path again in upper case keeps the picture, while a path with a
// different ending drops it.
TEST_F(WatermarkRenderTest, ThePictureIsKeptPerContextAndDroppedWithANewPath) {
    Edit([&](CWatermarkOptions& o) {
        EXPECT_EQ(o.GetCachedBitmap(wrapper.get()).Get(), picture.Get());
        D2DManagerRef manager = CDirect2DManager::GetInstance();
        ComPtr<ID3D11Device1> d3d;
        ComPtr<IDXGIDevice> dxgi;
        auto other = manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false);
        EXPECT_FALSE(o.GetCachedBitmap(other.get()));
        EXPECT_FALSE(o.GetCachedBitmap(nullptr));
        const CString path = o.GetPath();
        CString upper = path;
        upper.MakeUpper();
        o.SetWatermarkPath(upper);
        EXPECT_EQ(o.GetCachedBitmap(wrapper.get()).Get(), picture.Get());
        o.SetWatermarkPath(path + L".other.png");
        EXPECT_FALSE(o.GetCachedBitmap(wrapper.get()));
    });
}

// Green at half opacity over blue gives about 128 in both channels. Position 0 covers columns 4 to
// 13 and rows 295 down to 290, so the sample at (6, 293) is well inside.
TEST_F(WatermarkRenderTest, WithOpacityThePictureIsMixed) {
    Edit([&](CWatermarkOptions& o) {
        o.position = 0;
        o.opacity = 50;
    });
    ComPtr<ID2D1Bitmap1> frame = Render(CTimeStamp(1, 0), 1.f, {0, 0}, 1);
    const UINT32 p = At(frame.Get(), 6, kH - 7);
    EXPECT_NEAR(Green(p), 128, 2);
    EXPECT_NEAR(Blue(p), 128, 2);
}

// The period in frames is 30 x 1000 / frequency, and progress is the frames into the period
// divided by it. At 1000, 45 frames leave a remainder of 15, so 0.5. Exactly 30 frames give 1.0,
// because the remainder is taken only beyond a full period. At 40000 the period of 0.75 frames
// would become 0 and is raised to 1. A frequency of zero or less gives 0.
TEST(TimedFilterProgress, CountsFramesInThePeriodAndNeverDividesByZero) {
    const struct {
        CTimeStamp t;
        int frequency;
        double expected;
    } cases[] = {
        {CTimeStamp(0, 15), 1000, 0.5},       // period 1 s = 30 frames
        {CTimeStamp(1, 15), 1000, 0.5},       // past one period: the remainder
        {CTimeStamp(0, 30), 1000, 1.0},       // exactly one period is not beyond it
        {CTimeStamp(0, 10), 2000, 10.0 / 15}, // 0.5 s = 15 frames
        {CTimeStamp(0, 5), 0, 0.0},           {CTimeStamp(0, 5), -3, 0.0},
        {CTimeStamp(0, 5), 40000, 0.0}, // the period would be no frames: one frame
        {CTimeStamp(0, 0), 1000, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency * 100 + c.t.frames);
        EXPECT_NEAR(TimedFilterProgress(c.t, c.frequency), c.expected, 1e-9);
    }
}

} // namespace

namespace {

// What tells chains apart: per entry its input index and its effect's property count.
std::vector<int> Signature(const CAdjustmentLayerEffectChain& chain) {
    std::vector<int> out;
    for (const auto& entry : chain.GetEntries()) {
        out.push_back(entry->GetInputIndex());
        ID2D1Effect* effect = entry->GetEffect();
        out.push_back(effect ? int(effect->GetPropertyCount()) : -1);
        // The first property's value in thousandths tells apart effects that happen to have the
        // same number of properties. An entry without an effect puts -1 in both places, so entries
        // keep three numbers each and signatures can be compared as plain lists.
        out.push_back(effect ? int(effect->GetValue<float>(0) * 1000) : -1);
    }
    return out;
}

// Makes a filter with default settings of its own settings type. The result is returned as the
// base class so that each instance fits the one function pointer type used in the lists of makers.
template <class Filter>
std::shared_ptr<CFilterProperty> MakeFilter(CPropertyController* controller) {
    auto filter = std::make_shared<Filter>(controller);
    filter->SetSettings(std::make_shared<typename Filter::SettingsType>(), 1);
    return filter;
}
using FilterMaker = std::shared_ptr<CFilterProperty> (*)(CPropertyController*);
// A blur of one kind: 0 Gaussian, 1 directional.
template <int Kind>
std::shared_ptr<CFilterProperty> MakeBlur(CPropertyController* controller) {
    auto filter = std::make_shared<CFilterPropertyBlur>(controller);
    auto settings = std::make_shared<CAdjustmentLayerBlurSettings>();
    settings->BlurType = Kind;
    // The radius depends on the kind, 6 for the Gaussian and 9 for the directional blur, so their
    // settings differ in more than the kind.
    settings->Radius = 6 + 3 * Kind;
    filter->SetSettings(settings, 1);
    return filter;
}

class FilterChainTest : public RendererTest {
protected:
    // Builds a clip with one filter per maker, in the order given. Each filter gets the clip's own
    // controller and a range of 0 to 10 s, which covers the 1 s at which the tests render and
    // build chains.
    std::shared_ptr<TestClip> ClipWithFilters(const std::vector<FilterMaker>& makers) {
        auto clip = Clip(kElementImage);
        for (FilterMaker make : makers) {
            auto filter = make(&clip->Controller());
            filter->SetRange(CTimeStamp(0, 0), CTimeStamp(10, 0));
            clip->Controller().AddLayerProperty(filter, -1);
        }
        return clip;
    }
    // Asks the renderer for the chains of the first layer in the group. The 64 x 48 input matches
    // the pictures these tests add, and 1 s lies inside the filters' ranges.
    LayerFilterChains Chains(int group) {
        AdjustmentRenderParams input;
        input.Width = 64;
        input.Height = 48;
        return renderer.BuildLayerFilterChains(wrapper, LayerAddress::Make(group, 0), input, 1.f,
                                               CTimeStamp(1, 0));
    }
};

// Each filter is first put on a clip of its own to learn its signature. Then one clip gets
// directional blur, Blurr and morphology in that order, and the ordinary list must read
// morphology, then directional blur, with Blurr alone in the fill list.
TEST_F(FilterChainTest, TheLastFilterComesFirstAndBlurrGoesToTheFillList) {
    const FilterMaker blurr = MakeFilter<CFilterPropertyBlurr>;
    // Filters of one kind share a filter layer, where only the first covering one counts.
    const std::vector<FilterMaker> ids = {MakeBlur<1>, MakeFilter<CFilterPropertyMorphology>};
    // Each filter alone, for its chain's signature.
    std::vector<std::vector<int>> alone;
    int group = 0;
    for (FilterMaker id : ids) {
        Add(kLayerKindImage, ClipWithFilters({id}), group, MakeImage(64, 48));
        // Every clip has its own group, so the layer asked for is number 0 each time. After the
        // loop the counter stands at the free group that the combined clip then uses.
        const LayerFilterChains c = Chains(group++);
        ASSERT_EQ(c.ordinary->size(), 1u) << group;
        EXPECT_TRUE(c.fill->empty());
        alone.push_back(Signature(*c.ordinary->front()));
    }
    // The order checks below would pass in either order if the two signatures were equal, so the
    // test stops here in that case.
    ASSERT_NE(alone[0], alone[1]);

    Add(kLayerKindImage, ClipWithFilters({ids[0], blurr, ids[1]}), group, MakeImage(64, 48));
    const LayerFilterChains all = Chains(group);
    ASSERT_EQ(all.ordinary->size(), 2u);
    EXPECT_EQ(Signature(*(*all.ordinary)[0]), alone[1]);
    EXPECT_EQ(Signature(*(*all.ordinary)[1]), alone[0]);
    ASSERT_EQ(all.fill->size(), 1u);
    EXPECT_NE(Signature(*all.fill->front()), alone[0]); // the Blurr, a Gaussian blur

    // Without a context the two lists still exist and are merely empty, so a caller may go through
    // them without testing for null.
    const LayerFilterChains none = renderer.BuildLayerFilterChains(
        nullptr, LayerAddress::Make(group, 0), AdjustmentRenderParams(), 1.f, CTimeStamp(1, 0));
    EXPECT_TRUE(none.ordinary->empty());
    EXPECT_TRUE(none.fill->empty());
}

// The picture covers 200 x 150 pixels. Column 199 is its last one, where the blur mixes in what
// lies outside; the centre at (100, 75) is far beyond the reach of a radius of 6 and must keep its
// exact colour.
TEST_F(FilterChainTest, AFilteredLayerIsDrawnThroughItsChains) {
    auto clip = ClipWithFilters({MakeBlur<0>});
    Add(kLayerKindImage, clip, 0, MakeImage(kW / 2, kH / 2, kRed));
    ComPtr<ID2D1Bitmap1> frame = Render(CTimeStamp(1, 0));
    ASSERT_TRUE(frame);
    // The blur softens the picture's edge, inside the picture's own rectangle.
    EXPECT_LT(Red(At(frame.Get(), kW / 2 - 1, kH / 4)), 250);
    EXPECT_EQ(At(frame.Get(), kW / 4, kH / 4), kRed);
}

} // namespace

namespace {

// The watermark read from its picture file through the program's own image plug-ins.
class WatermarkFileTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        PlugInHostParams params;
        params.companyName = L"Qor Systems";
        params.productName = L"Kestra Reelforge 4";
        params.quiet = 1;
        // Only the address is used, as a module handle that differs from null. The variable is
        // static so that the address stays valid after the set-up has returned.
        static int resources = 0;
        params.resourceModule = reinterpret_cast<HINSTANCE>(&resources);
        GetPlugInManager().Init(params, 0);
        // The folder has to be registered before the scan, which searches for decoders and nothing
        // else.
        GetPlugInManager().AddFolder(Utf8ToWide(RF_PROGRAM_PLUGINS_DIR).c_str());
        GetPlugInManager().Scan(kDecoderKind);
    }
    // The same locked edit as in the other watermark fixture; a failed lock leaves the options
    // unchanged.
    template <typename Change>
    void Edit(Change change) {
        LockedHolderGuard<CWatermarkOptions> guard(settings->GetWatermarkOptions());
        if (CWatermarkOptions* options = guard.LockOptionsGroup())
            change(*options);
    }
    TempFolder pictures;
};

// A file of 12 x 8 pixels at position 0 covers columns 4 to 15 and, below a margin of 4, rows 295
// down to 288. The first two samples are opposite corners and column 16 is the first one past it.
// Rendering is what loads the file: no bitmap was put into the cache beforehand, and one 12 pixels
// wide is there afterwards.
TEST_F(WatermarkFileTest, ThePictureIsLoadedOnceAndKeptForTheContext) {
    std::vector<uint8_t> rgba(12 * 8 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 255; // red, opaque
        rgba[i + 3] = 255;
    }
    const std::string file = pictures.File("mark.png");
    ASSERT_TRUE(WriteRgbaPng(file, 12, 8, rgba));
    Edit([&](CWatermarkOptions& o) {
        o.SetWatermarkPath(CString(Utf8ToWide(file).c_str()));
        o.position = 0;
        o.opacity = 100;
    });
    ComPtr<ID2D1Bitmap1> frame = Render(CTimeStamp(1, 0), 1.f, {0, 0}, 1);
    ASSERT_TRUE(frame);
    EXPECT_EQ(At(frame.Get(), 4, kH - 5), 0xFFFF0000u);
    EXPECT_EQ(At(frame.Get(), 15, kH - 12), 0xFFFF0000u);
    EXPECT_EQ(At(frame.Get(), 16, kH - 5), 0xFF0000FFu);
    ComPtr<ID2D1Bitmap1> cached;
    Edit([&](CWatermarkOptions& o) { cached = o.GetCachedBitmap(wrapper.get()); });
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->GetPixelSize().width, 12u);

    // A file that is no picture draws no watermark.
    const std::string text = pictures.File("mark.txt");
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the renderer opens the file.
    std::ofstream(text) << "not a picture";
    // Setting another path also drops the cached picture. If it stayed, the old mark would be
    // drawn and the file that cannot be decoded would go unnoticed.
    Edit([&](CWatermarkOptions& o) { o.SetWatermarkPath(CString(Utf8ToWide(text).c_str())); });
    ComPtr<ID2D1Bitmap1> plain = Render(CTimeStamp(1, 0), 1.f, {0, 0}, 1);
    ASSERT_TRUE(plain);
    EXPECT_EQ(At(plain.Get(), 4, kH - 5), 0xFF0000FFu);
}

} // namespace

namespace {

// The parameter tables below stand outside the fixture and use these two values. They must equal
// the fixture's kW and kH, which the static_assert in the occlusion test enforces.
constexpr LONG kOcclusionW = 400, kOcclusionH = 300; // the renderer tests' canvas

// A picture as the engine hands one over: pixels of another owner, known to be opaque or not.
CDIBPtr EnginePicture(int width, int height, UINT32 argb, bool knownOpaque) {
    // The pixels live in a shared vector that is also handed over as the owner, so they stay valid
    // as long as the picture does. The flag is a statement about the pixels and does not change
    // them: the colours used here have alpha 255 either way, and with false the renderer is just
    // not told so.
    auto pixels = std::make_shared<std::vector<UINT32>>(std::size_t(width) * height, argb);
    BYTE* const bytes = reinterpret_cast<BYTE*>(pixels->data());
    return CDIBPtr(
        CDIB::ConstructOverForeignPixels(width, height, 32, bytes, pixels, knownOpaque).release());
}

struct OcclusionCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits without spaces.
    const char* what;
    SIZE top, lower; // picture sizes
    int topOpacity;
    int lowerBlend;
    float scale;
    POINT offset;
    std::size_t drawn; // layers drawn with the top picture known to be opaque
};

class RendererOcclusionTest : public RendererTest,
                              public testing::WithParamInterface<OcclusionCase> {
protected:
    // The frame of a lower and a top clip of two colours, and the pictures uploaded for it.
    std::pair<std::vector<UINT32>, std::size_t> Compose(const OcclusionCase& c, bool knownOpaque) {
        // The test calls this twice, and the second scene must not contain the layers of the
        // first.
        scene->Clear();
        auto lower = Clip(kElementVideo);
        lower->Controller().SetBlendMode(c.lowerBlend);
        Add(kLayerKindMovingImage, lower, 0,
            EnginePicture(c.lower.cx, c.lower.cy, 0xFF00FF00, knownOpaque));
        auto top = Clip(kElementVideo);
        top->Image()->m_opacity = c.topOpacity;
        Add(kLayerKindMovingImage, top, 1,
            EnginePicture(c.top.cx, c.top.cy, 0xFFFF0000, knownOpaque));
        // The counter runs on across renders, so the cost of one frame is the difference between
        // the readings around it.
        const std::size_t before = Uploads();
        ComPtr<ID2D1Bitmap1> frame = Render(CTimeStamp(1, 0), c.scale, c.offset);
        EXPECT_TRUE(frame);
        return {frame ? CanvasDrawingTest::Pixels(frame.Get()) : std::vector<UINT32>{},
                Uploads() - before};
    }
};

// A layer under an opaque picture that covers it, or wholly outside the frame, is neither
// uploaded nor drawn, and the frame is the one drawn with every layer.
TEST_P(RendererOcclusionTest, AHiddenLayerConvertsNothingAndTheFrameIsTheSame) {
    // The same scene is drawn twice with identical pixels. The first time the pictures are known
    // to be opaque and layers may be skipped; the second time they are not, so every layer inside
    // the frame is drawn. The second frame is the reference for the first.
    const OcclusionCase& c = GetParam();
    const auto [frame, uploads] = Compose(c, /*knownOpaque=*/true);
    const auto [everyLayer, everyUpload] = Compose(c, /*knownOpaque=*/false);
    // Each layer drawn uploads its picture as often as the other.
    EXPECT_EQ(uploads * 2, everyUpload * c.drawn);
    ASSERT_EQ(frame.size(), everyLayer.size());
    // Differing pixels are counted first and checked once, so a mismatch gives one message with
    // its size and not one for each pixel.
    std::size_t differ = 0;
    for (std::size_t i = 0; i < frame.size(); ++i)
        differ += frame[i] != everyLayer[i];
    EXPECT_EQ(differ, 0u);
    static_assert(kOcclusionW == kW && kOcclusionH == kH);
    // Not known to be opaque, the top picture hides nothing.
    const bool outside = c.offset.x >= kW;
    EXPECT_EQ(everyUpload > 0, !outside);
    if (outside) {
        for (const UINT32 p : frame)
            ASSERT_EQ(p, kBlue);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererOcclusionTest,
    testing::Values(
        OcclusionCase{"SamePlaceWholePixels",
                      {kOcclusionW, kOcclusionH},
                      {kOcclusionW, kOcclusionH},
                      100,
                      0,
                      1.f,
                      {0, 0},
                      1},
        OcclusionCase{"SamePlaceInAZoomedView",
                      {kOcclusionW, kOcclusionH},
                      {kOcclusionW, kOcclusionH},
                      100,
                      0,
                      0.37f,
                      {13, 7},
                      1},
        OcclusionCase{
            "SmallerLowerPicture", {kOcclusionW, kOcclusionH}, {80, 60}, 100, 0, 0.61f, {5, 9}, 1},
        OcclusionCase{"LowerPictureThatBlends",
                      {kOcclusionW, kOcclusionH},
                      {kOcclusionW, kOcclusionH},
                      100,
                      2,
                      0.5f,
                      {3, 3},
                      1},
        OcclusionCase{"HalfOpaqueTop",
                      {kOcclusionW, kOcclusionH},
                      {kOcclusionW, kOcclusionH},
                      50,
                      0,
                      1.f,
                      {0, 0},
                      2},
        OcclusionCase{
            "SmallerTopPicture", {80, 60}, {kOcclusionW, kOcclusionH}, 100, 0, 1.f, {0, 0}, 2},
        OcclusionCase{"BothOutsideTheFrame",
                      {kOcclusionW, kOcclusionH},
                      {kOcclusionW, kOcclusionH},
                      100,
                      0,
                      1.f,
                      {kOcclusionW + 10, 0},
                      0}),
    [](const testing::TestParamInfo<OcclusionCase>& info) { return info.param.what; });

} // namespace

namespace {

// A video clip in group 1 over one in group 0, asked whether a picture of its own would hide
// the group below; where it would, the renderer given that picture draws nothing below it.
struct HidesBelowCase {
    const char* what;
    // Size and opacity of the picture that the question is about; for a video clip the same
    // picture is also put into the scene.
    SIZE picture;
    bool opaque;
    int opacity;
    int blend;
    float scale;
    bool filtered;
    bool still; // the top clip is a still that keeps its own (not known opaque) picture
    bool hides;
};

class RendererHidesBelowTest : public RendererTest,
                               public testing::WithParamInterface<HidesBelowCase> {};

// Builds the top clip from the case, asks the renderer whether it hides the group below, and in
// the one case with a yes confirms the answer by counting uploads.
TEST_P(RendererHidesBelowTest, OnlyAnOpaquePlainPictureOverTheWholeFrameHidesTheGroupsBelow) {
    const HidesBelowCase& c = GetParam();
    Add(kLayerKindMovingImage, Clip(kElementVideo), 0, EnginePicture(kW, kH, kGreen, true));
    auto top = Clip(c.still ? kElementImage : kElementVideo);
    top->Image()->m_opacity = c.opacity;
    // Both axes get the same scale. At 0.5 even a picture of full canvas size leaves most of the
    // frame open to the group below.
    top->Image()->m_transform.xscale = top->Image()->m_transform.yscale = c.scale;
    top->Controller().SetBlendMode(c.blend);
    if (c.filtered) {
        auto blur = MakeBlur<0>(&top->Controller());
        blur->SetRange(CTimeStamp(0, 0), CTimeStamp(10, 0));
        top->Controller().AddLayerProperty(blur, -1);
    }
    Add(c.still ? kLayerKindImage : kLayerKindMovingImage, top, 1,
        c.still ? MakeImage(c.picture.cx, c.picture.cy, kRed)
                : EnginePicture(c.picture.cx, c.picture.cy, kRed, c.opaque));
    const CTimeStamp t(1, 0);
    EXPECT_EQ(renderer.HidesGroupsBelow(1, t, {kW, kH}, c.picture, c.opaque), c.hides);
    // The bottom group has nothing below it to hide; the answer is the same for any time the
    // top clip does not cover.
    EXPECT_FALSE(renderer.HidesGroupsBelow(1, CTimeStamp(11, 0), {kW, kH}, c.picture, c.opaque));
    // A no needs no rendering here: the group below is then simply drawn, as the occlusion test
    // above covers.
    if (!c.hides)
        return;
    // The renderer agrees: with that picture in place the group below costs no upload.
    const std::size_t before = Uploads();
    ASSERT_TRUE(Render(t));
    const std::size_t withBelow = Uploads() - before;
    scene->GetTrackGroup(0)->visible = 0;
    ASSERT_TRUE(Render(t));
    EXPECT_EQ(Uploads() - before - withBelow, withBelow);
}

// The first case meets every condition, and each later one changes a single input: opaqueness,
// opacity, blend mode, scale, picture width, a filter, or the kind of clip. A wrong yes therefore
// points to the condition that was missed. The still answers no although an opaque picture is
// offered, because its own picture is the one that counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererHidesBelowTest,
    testing::Values(
        HidesBelowCase{"OpaqueOverTheWholeFrame",
                       {kOcclusionW, kOcclusionH},
                       true,
                       100,
                       0,
                       1.f,
                       false,
                       false,
                       true},
        HidesBelowCase{
            "NotKnownOpaque", {kOcclusionW, kOcclusionH}, false, 100, 0, 1.f, false, false, false},
        HidesBelowCase{
            "HalfOpacity", {kOcclusionW, kOcclusionH}, true, 50, 0, 1.f, false, false, false},
        HidesBelowCase{
            "Multiplied", {kOcclusionW, kOcclusionH}, true, 100, 2, 1.f, false, false, false},
        HidesBelowCase{
            "HalfSize", {kOcclusionW, kOcclusionH}, true, 100, 0, 0.5f, false, false, false},
        HidesBelowCase{"SmallerPicture",
                       {kOcclusionW / 2, kOcclusionH},
                       true,
                       100,
                       0,
                       1.f,
                       false,
                       false,
                       false},
        HidesBelowCase{
            "Filtered", {kOcclusionW, kOcclusionH}, true, 100, 0, 1.f, true, false, false},
        HidesBelowCase{"AStillJudgedByItsOwnPicture",
                       {kOcclusionW, kOcclusionH},
                       true,
                       100,
                       0,
                       1.f,
                       false,
                       true,
                       false}),
    [](const testing::TestParamInfo<HidesBelowCase>& info) { return info.param.what; });

} // namespace
