// The preview of an exposure-filtered, cross-faded two-track timeline, built, played, paused,
// seeked and torn down round after round while this thread composes every frame marked changed.
// The races and lifetimes of the preview's threads show here; run it long under the sanitizer
// builds: tools/sanitize address test_playback 'PreviewEffectsLoop*' (add --gtest_repeat).
#include "canvas/RFMultiLayerManager.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/TestSupport.h"
#include "playback/PlaybackRange.h"
#include "playback/PreviewEngine.h"
#include "playback/RFEditablePreviewController.h"
#include "tests/playback/CountingClip.h"
#include "tests/playback/EffectTimeline.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using rf::playbacktest::BuildEffectTimeline;
using rf::playbacktest::ComposingPresenter;

// Three rounds run rounds 0 and 2 straight through and round 1 with the pause and seek, since the
// test passes round % 2 == 1.
constexpr int kRounds = 3;
// Seconds and frames at 30 per second: 1:15 is 45 frames, and the fade below is 9 frames.
const CTimeStamp kLength(1, 15);
const CTimeStamp kFade(0, 9);

// The defaults are the failing values: a round whose graph is not applied in time leaves both
// flags false, so the test's expectations report it.
struct Round {
    bool filteredAndFaded = false;
    bool reachedEnd = false;
    int composed = 0;
    std::uint64_t presented = 0;
};

// Builds a document, controller and engine of its own and destroys them before returning. The two
// media items belong to the caller and outlive each round's document.
Round PlayOnce(CVideoInfo& bottomItem, CVideoInfo& topItem, bool pauseAndSeek) {
    Round result;
    auto document = std::make_unique<CTDocument>();
    SetCurrentDocument(document.get());
    document->NewDocument();
    document->GetCanvasSettings().width = 320;
    document->GetCanvasSettings().height = 240;
    const std::shared_ptr<CTVideo> top =
        BuildEffectTimeline(*document, &bottomItem, &topItem, kLength, kFade);
    CPreviewEngine::Create();
    auto view = std::make_shared<ComposingPresenter>(SIZE{320, 240});
    auto controller = MakeSharedPreviewController();
    controller->Attach(view);
    // The callback gets the view as a raw pointer. It stays valid because the local shared pointer
    // lives until the function returns, after the controller's shutdown.
    controller->SetCallbacks(nullptr, nullptr, &ComposingPresenter::OnPosition, view.get());
    SetPreviewPlayer(controller);
    document->BuildPlayGraph();

    // One deadline for the whole round: time spent in an early wait is taken from the later ones.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto serveUntil = [&](const std::function<bool()>& done) {
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            view->ComposeIfChanged();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asks once more, so a condition met just as the time runs out still counts.
        return done();
    };
    // When the timeline or its graph fails, the playing is skipped but the teardown below still
    // runs.
    if (top && serveUntil([&] { return controller->GetAppliedGraphCount() > 0; })) {
        const std::shared_ptr<CRFMultiLayerManager> scene = controller->GetScene();
        const LayerAddress topLayer = scene->FindLayerOfElement(top);
        CTransitionProperty* fade = nullptr;
        // Asks for exactly one filter at frame 15 and a running transition at frame 3, so that
        // playing really exercises both effects.
        result.filteredAndFaded =
            scene->GetActiveFiltersAt(topLayer, CTimeStamp(0, 15)).size() == 1 &&
            scene->GetActiveTransition(topLayer, fade, CTimeStamp(0, 3)) && fade;
        document->StartPlayback();
        if (pauseAndSeek) {
            // The result may be ignored: if this wait times out, the shared deadline has passed
            // and the wait for the end fails too.
            serveUntil([&] { return view->composed >= 10; });
            PausePreviewPlayer();
            // The playhead moves first, because the seek takes its target from it.
            document->SetPlayheadTime(CTimeStamp(0, 12));
            controller->SeekToPlayhead();
            // Playback restarts once the video queue is empty, so frames queued before the seek
            // don't mix with the new ones.
            serveUntil([&] { return controller->GetVideoQueueCount() == 0; });
            document->StartPlayback();
        }
        result.reachedEnd = serveUntil([&] { return view->ends.load() > 0; });
    }
    result.composed = view->composed;
    result.presented = controller->GetPresentedCount();
    // Teardown order matters: the player is unregistered, then its threads are shut down while
    // view and document still exist, and the engine goes before the document.
    SetPreviewPlayer(nullptr);
    controller->Shutdown();
    controller.reset();
    ReleasePreviewEngine();
    SetCurrentDocument(nullptr);
    document.reset();
    return result;
}

TEST(PreviewEffectsLoopTest, PlaysComposesAndTearsDownRoundAfterRound) {
    if (!SharedCountingClip().available)
        GTEST_SKIP() << SharedCountingClip().why;
    rf::mfc::test::EnsureApplication();
    CreateDIBFactory();
    CDirect2DManager::CreateInstance();
    InstallElementFactories();
    const std::unique_ptr<CVideoInfo> bottom = ProbeCountingClip();
    const std::unique_ptr<CVideoInfo> top = ProbeCountingClip();
    ASSERT_TRUE(bottom && top);
    ReleasePreviewEngine();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const Round played = PlayOnce(*bottom, *top, round % 2 == 1);
        EXPECT_TRUE(played.filteredAndFaded);
        EXPECT_TRUE(played.reachedEnd);
        EXPECT_GT(played.presented, 0u);
        EXPECT_GT(played.composed, 0);
    }
}

} // namespace
