// Composing ahead: a frame composed on the compose-ahead scene is the frame the shown scene
// composes, the renderer hands an offered frame out only for its own request and only once, and
// the playing preview composes ahead and shows what it composed.
#include "canvas/CaptionTextRenderer.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIBFactory.h"
#include "platform/d2d/BitmapRows.h"
#include "platform/mfc/TestSupport.h"
#include "playback/PlaybackRange.h"
#include "playback/PreviewEngine.h"
#include "playback/PreviewFrameComposer.h"
#include "playback/RFEditablePreviewController.h"
#include "tests/playback/CountingClip.h"
#include "tests/playback/EffectTimeline.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using rf::playbacktest::BuildEffectTimeline;
using rf::playbacktest::ComposingPresenter;

// Seconds, then frames. The fade takes nine frames, so the fourteen frames read in the first test
// run through it and past its end.
const CTimeStamp kAheadLength(1, 15);
const CTimeStamp kAheadFade(0, 9);

std::shared_ptr<CDirect2DContextWrapper> MakeContext() {
    const D2DManagerRef manager = CDirect2DManager::GetInstance();
    ComPtr<ID3D11Device1> d3d;
    ComPtr<IDXGIDevice> dxgi;
    return manager ? manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false) : nullptr;
}

// An empty result stands for a missing bitmap or a failed read. Two failures would therefore
// compare equal, so a caller has to check for empty before it compares. Rows are packed at four
// bytes a pixel: 400 x 300 gives 480,000 bytes.
std::vector<std::uint8_t> Pixels(ID2D1Bitmap1* bitmap) {
    if (!bitmap)
        return {};
    const D2D1_SIZE_U size = bitmap->GetPixelSize();
    std::vector<std::uint8_t> pixels(std::size_t(size.width) * size.height * 4);
    if (ReadD2DBitmapRows(bitmap, pixels.data(), size.width * 4, D2DRowOrder::Storage) != S_OK)
        return {};
    return pixels;
}

// Plays a two-clip timeline through the engine and the controller, with the test's thread standing
// in for the view's. SetUp returns once the first graph is applied, so a test can use the
// controller's scene at once.
class PreviewComposeAheadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rf::mfc::test::EnsureApplication();
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        InstallElementFactories();
    }

    void SetUp() override {
        // A skip returns from SetUp at once but TearDown still runs, with the controller, the view
        // and the document still null.
        if (!SharedCountingClip().available)
            GTEST_SKIP() << SharedCountingClip().why;
        bottom = ProbeCountingClip();
        top = ProbeCountingClip();
        ASSERT_TRUE(bottom && top);
        document = std::make_unique<CTDocument>();
        SetCurrentDocument(document.get());
        document->NewDocument();
        document->GetCanvasSettings().width = 320;
        document->GetCanvasSettings().height = 240;
        ASSERT_TRUE(
            BuildEffectTimeline(*document, bottom.get(), top.get(), kAheadLength, kAheadFade));
        CPreviewEngine::Create();
        view = std::make_shared<ComposingPresenter>(SIZE{320, 240});
        controller = MakeSharedPreviewController();
        controller->Attach(view);
        controller->SetCallbacks(nullptr, nullptr, &ComposingPresenter::OnPosition, view.get());
        SetPreviewPlayer(controller);
        document->BuildPlayGraph();
        ASSERT_TRUE(ServeUntil([&] { return controller->GetAppliedGraphCount() > 0; }));
    }

    void TearDown() override {
        // Taken apart from the user to the used: the controller stops first, then the engine goes,
        // and the document last, since the graph was built from it.
        SetPreviewPlayer(nullptr);
        if (controller)
            controller->Shutdown();
        controller.reset();
        ReleasePreviewEngine();
        SetCurrentDocument(nullptr);
        document.reset();
    }

    bool ServeUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            // The view composes here only when this thread calls it, so waiting without this call
            // would stall whatever needs a paint. The limit is 60 seconds of real time.
            view->ComposeIfChanged();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    std::unique_ptr<CVideoInfo> bottom, top;
    std::unique_ptr<CTDocument> document;
    std::shared_ptr<ComposingPresenter> view;
    std::shared_ptr<CRFEditablePreviewController> controller;
};

TEST_F(PreviewComposeAheadTest, FramesComposedAheadAreTheShownScenesFrames) {
    const std::shared_ptr<CRFMultiLayerManager> shown = controller->GetScene();
    const std::shared_ptr<CRFMultiLayerManager> ahead =
        TakeComposeAheadScene(*document, SIZE{320, 240}, *shown);
    ASSERT_TRUE(ahead);
    CPreviewFrameComposer composer;
    composer.SetScene(ahead);
    // A renderer of its own over the shown scene, so no offer stands in for its compose.
    const std::shared_ptr<CRFLayerRenderer> renderer = MakeSharedLayerRenderer();
    renderer->SetScene(shown);
    const std::shared_ptr<CDirect2DContextWrapper> context = MakeContext();
    ASSERT_TRUE(context);
    // Zoomed and moved, as a view larger than the display area shows it.
    FrameComposeRequest request{RECT{0, 0, 400, 300}, POINT{20, 10}, 1.1f, SIZE{320, 240}, {}, 0};

    CPreviewEngine* engine = GetPreviewEngine();
    ASSERT_TRUE(engine);
    std::vector<std::uint8_t> previous;
    int compared = 0, changed = 0;
    // Through the fade in and into the filtered middle; two frames are shown without being
    // composed ahead, and the composer keeps only the later one's pictures.
    PreviewFrameSet firstSkipped;
    for (int n = 0; n < 14; ++n) {
        SCOPED_TRACE(n);
        PreviewFrameSet frame;
        ASSERT_TRUE(engine->ReadVideoFrame(frame));
        request.time = frame.time;
        if (n == 5 || n == 6) {
            // Tells the composer of a frame that it did not compose, while the shown scene gets
            // its pictures as usual, so the two scenes stay in step for frame 7.
            composer.NoteShownUncomposed(frame);
            SetPreviewFrameImages(*shown, frame);
            if (n == 5) {
                firstSkipped = frame;
            } else {
                ASSERT_FALSE(firstSkipped.entries.empty());
                // A count of 1 is firstSkipped's own reference: after the second skipped frame
                // neither the composer nor the shown scene may still hold the first one's
                // pictures.
                for (const PreviewFrameSet::Entry& entry : firstSkipped.entries)
                    EXPECT_EQ(entry.image.GetRefCount(), 1) << "held after a later frame";
            }
            continue;
        }
        const ComPtr<ID2D1Bitmap1> early = composer.Compose(frame, request);
        SetPreviewFrameImages(*shown, frame);
        ComPtr<ID2D1Bitmap1> late;
        context->BeginDraw();
        renderer->RenderFrame(late, context, request.output, request.offset, request.scale,
                              request.canvas, request.time, request.watermark);
        context->EndDraw();
        const std::vector<std::uint8_t> pixels = Pixels(late.Get());
        ASSERT_FALSE(pixels.empty());
        // Compared inside EXPECT_TRUE so that a mismatch does not print both whole buffers.
        EXPECT_TRUE(Pixels(early.Get()) == pixels);
        // Counts a frame that differs from the one before; the first is compared with an empty
        // buffer and so counts. With 14 read and 2 skipped, 12 changes show that the match is not
        // of one still picture.
        changed += pixels != previous;
        previous = pixels;
        ++compared;
    }
    EXPECT_EQ(compared, 12);
    EXPECT_EQ(changed, 12);
    EXPECT_EQ(composer.GetComposedCount(), 12u);
}

TEST_F(PreviewComposeAheadTest, AnOfferedFrameIsHandedOutOnceAndOnlyForItsRequest) {
    // The renderer has no scene; bitmaps are told apart by address, so whatever it makes itself,
    // even null, differs from the offered one.
    const std::shared_ptr<CRFLayerRenderer> renderer = MakeSharedLayerRenderer();
    const std::shared_ptr<CDirect2DContextWrapper> context = MakeContext();
    ASSERT_TRUE(context);
    const ComPtr<ID2D1Bitmap1> offered =
        CreateClearedTargetBitmap(context, 8, 6, D2D1::ColorF(1, 0, 0, 1));
    ASSERT_TRUE(offered);
    const FrameComposeRequest request{RECT{0, 0, 8, 6}, POINT{1, 2},      0.5f,
                                      SIZE{16, 12},     CTimeStamp(0, 4), 0};
    const auto render = [&](const FrameComposeRequest& asked) {
        ComPtr<ID2D1Bitmap1> frame;
        renderer->RenderFrame(frame, context, asked.output, asked.offset, asked.scale, asked.canvas,
                              asked.time, asked.watermark);
        return frame;
    };
    FrameComposeRequest last;
    EXPECT_FALSE(renderer->GetLastRequest(last));

    renderer->OfferComposedFrame(offered, request);
    FrameComposeRequest otherTime = request;
    otherTime.time = CTimeStamp(0, 5);
    FrameComposeRequest otherZoom = request;
    otherZoom.scale = 0.75f;
    FrameComposeRequest watermarked = request;
    watermarked.watermark = 1;
    // Three requests that differ in one field each must be refused without using up the offer: the
    // matching request after them still gets it, and the same request again does not. The last one
    // refused is the watermarked one, which GetLastRequest then gives.
    for (const FrameComposeRequest& other : {otherTime, otherZoom, watermarked})
        EXPECT_NE(render(other).Get(), offered.Get());
    ASSERT_TRUE(renderer->GetLastRequest(last));
    EXPECT_TRUE(last.SameAs(watermarked));
    EXPECT_EQ(render(request).Get(), offered.Get());
    EXPECT_NE(render(request).Get(), offered.Get());
    EXPECT_EQ(renderer->GetOfferedFramesUsed(), 1u);

    renderer->OfferComposedFrame(offered, request);
    // Withdrawn before any request, the offer is gone even for its own request, and the count
    // stays at 1.
    renderer->WithdrawComposedFrame();
    EXPECT_NE(render(request).Get(), offered.Get());
    EXPECT_EQ(renderer->GetOfferedFramesUsed(), 1u);
}

TEST_F(PreviewComposeAheadTest, ThePlayingPreviewShowsFramesItComposedAhead) {
    // The view's first paint tells the composer where and how large.
    ServeUntil([&] { return view->composed > 0; });
    document->StartPlayback();
    // Waits for an end report, so the play runs to its end. How many frames were ready in time
    // depends on the machine, hence the checks after it ask for more than zero rather than a
    // number.
    ASSERT_TRUE(ServeUntil([&] { return view->ends.load() > 0; }));
    EXPECT_GT(controller->GetComposedAheadCount(), 0u);
    EXPECT_GT(controller->GetRenderer()->GetOfferedFramesUsed(), 0u);
    EXPECT_GT(controller->GetComposeAheadSeconds(), 0.0);
}

} // namespace
