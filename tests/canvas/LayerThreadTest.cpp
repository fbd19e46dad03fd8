/*
 * Runs a writer and a reader against one shared scene with two layers, an overlay in group 0 and a
 * moving image in group 1. The presenter thread replaces their images 200 times while the test
 * thread fetches images, bitmaps and render state through the same addresses. Both layers exist
 * before the thread starts, so the layer structure stays fixed and only the frames change.
 */
#include "LayerTestSupport.h"
#include "canvas/RFImageLayer.h"
#include "canvas/RFMultiLayerManager.h"

#include <atomic>
#include <thread>

namespace {

// The presenter stores frames while the window thread reads and uploads them: the scene's lock
// and the layers' own locks keep both sides apart. Run under the thread sanitizer.
TEST_F(LayerTest, FramesStoredOnOneThreadWhileAnotherReads) {
    const auto scene = MakeSharedMultiLayerManager();
    const auto clip =
        std::make_shared<TestClip>(&document, kElementVideo, CTimeStamp(0, 0), CTimeStamp(10, 0));
    LayerDescription d;
    d.kind = kLayerKindOverlay;
    d.image = MakeImage(32, 16);
    d.element = clip;
    ASSERT_EQ(scene->AddLayer(d, 0, 1), 0);
    d.kind = kLayerKindMovingImage;
    ASSERT_EQ(scene->AddLayer(d, 1, 1), 1);

    constexpr int kFrames = 200;
    std::atomic<bool> done{false};
    std::thread presenter([&] {
        for (int i = 0; i < kFrames; ++i) {
            const UINT32 colour = 0xFF000000u | UINT32(i);
            // Group 0 receives a second image with each frame, group 1 an empty one, so both forms
            // of the call compete with the reads.
            scene->SetLayerImages(MakeImage(32, 16, colour), MakeImage(32, 16, 0xFFFFFFFF), 0,
                                  CTimeStamp(1, 0));
            scene->SetLayerImages(MakeImage(32, 16, colour), {}, 1, CTimeStamp(1, 0));
        }
        done = true;
    });

    int reads = 0;
    // Asks for at least ten passes, so the readers still run when the presenter finishes first.
    while (!done || reads < 10) {
        LayerRenderContext context = Context(SIZE{320, 160});
        for (int g = 0; g < 2; ++g) {
            const LayerAddress a = LayerAddress::Make(g, 0);
            const CDIBPtr image = scene->GetLayerImage(a);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->GetWidth(), 32);
            EXPECT_TRUE(scene->GetLayerBitmap(a, context));
            scene->GetLayerSecondBitmap(a, context);
            scene->GetLayerRenderState(a, context.outputSize, CTimeStamp(1, 0));
            scene->HasLayerFrame(a);
        }
        EXPECT_EQ(scene->GetLayersAtPlayhead().size(), 2u);
        wrapper->ReleaseFrameBitmaps();
        ++reads;
    }
    presenter.join();
    EXPECT_EQ(scene->HasLayerFrame(LayerAddress::Make(0, 0)), 1);
}

} // namespace
