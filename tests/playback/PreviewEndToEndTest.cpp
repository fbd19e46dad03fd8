// The preview end to end: a timeline of three video tracks with their sound plays through the
// document's playback start, the preview engine and SDL's dummy driver, while this thread, the
// UI thread, edits the timeline and paints the scene through the layer renderer.
#include "canvas/RFLayer.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/EngineMediaProber.h"
#include "document/MediaInfo.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "effects/Direct2DContextWrapper.h"
#include "effects/Direct2DManager.h"
#include "engine_api/Engine.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/TextConversion.h"
#include "playback/PlaybackRange.h"
#include "playback/PreviewEngine.h"
#include "playback/PreviewPresenter.h"
#include "playback/RFEditablePreviewController.h"
#include "properties/PropertyController.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/playback/CountingClip.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Paints on the thread that asks it to (the test's UI thread) whatever the controller's threads
// marked dirty, through the renderer into an off-screen target.
class RecordingPresenter final : public IPreviewPresenter {
public:
    void SetLayerRenderer(std::shared_ptr<CRFLayerRenderer> renderer) override {
        m_renderer = std::move(renderer);
    }
    // The flag is written under the lock because PaintIfDirty reads it on the test's thread.
    void SetReady(int ready) override {
        const std::lock_guard guard(m_lock);
        m_ready = ready;
    }
    void Invalidate(bool) override { m_dirty = true; }
    // Even an immediate paint just sets the mark. Drawing is left to PaintIfDirty, so the graphics
    // context is used on one thread.
    void PaintNow() override { m_dirty = true; }
    void SetDisplayTimeOverride(int, const CTimeStamp&) override {}
    void PostToolSync() override {}
    void PostLayoutView() override {}

    // UI thread.
    int PaintIfDirty(const CTimeStamp& time) {
        // Taking and clearing the mark in one step, before the drawing, means an invalidation that
        // arrives during the render sets it again and leads to another paint.
        if (!m_dirty.exchange(false) || !m_renderer)
            return 0;
        {
            // The lock covers just this read, so SetReady doesn't have to wait for a whole render.
            const std::lock_guard guard(m_lock);
            if (!m_ready)
                return 0;
        }
        // The context is made at the first paint that needs it and kept for later ones. If that
        // fails, this paint counts as 0 and a later dirty mark tries again.
        if (!m_context) {
            D2DManagerRef manager = CDirect2DManager::GetInstance();
            ComPtr<ID3D11Device1> d3d;
            ComPtr<IDXGIDevice> dxgi;
            m_context =
                manager ? manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false) : nullptr;
            if (!m_context)
                return 0;
        }
        m_context->BeginDraw();
        ComPtr<ID2D1Bitmap1> frame;
        m_renderer->RenderFrame(frame, m_context, RECT{0, 0, 320, 240}, POINT{0, 0}, 1.f,
                                SIZE{320, 240}, time, 0);
        m_context->EndDraw();
        // A render that yields no frame counts as 0, so the sum in `painted` is the number of
        // frames that really came out.
        return frame ? 1 : 0;
    }

private:
    std::shared_ptr<CRFLayerRenderer> m_renderer;
    std::shared_ptr<CDirect2DContextWrapper> m_context;
    std::atomic<bool> m_dirty{false};
    std::mutex m_lock;
    int m_ready = 0;
};

// What the listener saw: each reported frame and the frame number each group's layer showed.
struct Seen {
    // Guards `frames`, which the position callback fills while the test's thread counts its rows.
    // The two counters are atomic and need no lock.
    std::mutex mutex;
    std::vector<std::array<int, 4>> frames; // reported frame, groups 0, 1, 2
    std::atomic<int> stops{0};
    std::atomic<int> ends{0};
    // Must be set before the callbacks are registered, because OnPosition dereferences it without
    // a check.
    std::shared_ptr<CRFMultiLayerManager> scene;

    // Reads back the number drawn into the counting clip's picture. A missing layer or picture
    // gives -1, which equals no expected frame and so fails the comparison instead of crashing.
    static int NumberOf(CRFMultiLayerManager& scene, int group, const CTimeStamp& time) {
        const std::shared_ptr<CRFLayer> layer = scene.GetGroupLayerAt(group, time);
        const CDIBPtr image = layer ? layer->GetImage(0) : CDIBPtr();
        return image ? rf::testmedia::ReadFrameNumber(image->GetBits(), image->GetWidth(),
                                                      image->GetHeight(), image->GetStride())
                     : -1;
    }
    static void OnStop(void* user) { ++static_cast<Seen*>(user)->stops; }
    // An end report is counted and adds no row, so `frames` holds just the frames that were shown.
    static void OnPosition(void* user, const CTimeStamp* time, int, int end) {
        auto* self = static_cast<Seen*>(user);
        if (end) {
            ++self->ends;
            return;
        }
        // The row is built before the lock is taken, which keeps the picture reading out of the
        // locked part.
        const std::array<int, 4> row{time->ToFrameCount(), NumberOf(*self->scene, 0, *time),
                                     NumberOf(*self->scene, 1, *time),
                                     NumberOf(*self->scene, 2, *time)};
        const std::lock_guard guard(self->mutex);
        self->frames.push_back(row);
    }
    std::size_t Count() {
        const std::lock_guard guard(mutex);
        return frames.size();
    }
};

class PreviewEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion here keeps the test body from running, but TearDown still
        // runs. That is why TearDown checks for a controller first.
        if (!SharedCountingClip().available)
            GTEST_SKIP() << SharedCountingClip().why;
        rf::mfc::test::EnsureApplication();
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        InstallElementFactories();
        document = std::make_unique<CTDocument>();
        SetCurrentDocument(document.get());
        document->NewDocument();
        document->GetCanvasSettings().width = 320;
        document->GetCanvasSettings().height = 240;
        item = ProbeCountingClip();
        ASSERT_TRUE(item);
        // Drops an engine that an earlier test may have left, so that Create starts afresh.
        ReleasePreviewEngine();
        CPreviewEngine::Create();
        ASSERT_TRUE(GetPreviewEngine()->GetPlayer());
    }
    void TearDown() override {
        if (controller) {
            // The controller is unregistered and shut down before the engine and the document go,
            // since its threads work with both.
            SetPreviewPlayer(nullptr);
            controller->Shutdown();
            controller.reset();
        }
        ReleasePreviewEngine();
        SetCurrentDocument(nullptr);
        document.reset();
    }
    // Puts a two-second clip at the start of the track with this child index. `in` shifts the part
    // of the media shown: for 0:15 the clip runs from 0:15 to 2:15 in the media while staying at
    // 0:00 to 2:00 on the timeline.
    std::shared_ptr<CTVideo> AddVideo(int track, CTimeStamp in) {
        auto& owner = *std::dynamic_pointer_cast<CTTrack>(document->GetChildAt(track));
        auto clip = std::make_shared<CTVideo>(&owner, document.get(), item.get());
        clip->SetBegin(CTimeStamp(0, 0));
        clip->SetEnd(CTimeStamp(2, 0));
        clip->SetInPoint(in);
        clip->SetInternalEnd(in.Plus(CTimeStamp(2, 0)));
        owner.AddChild(clip);
        document->MoveTo(CTimeStamp());
        return clip;
    }
    // Serves this thread as a UI thread would: it paints and edits until the condition holds
    // (at most 30 s of real time).
    bool ServeUntil(const std::function<bool()>& done) {
        // Each call gets its own 30 seconds. `edited` and `view` must be set before the first
        // call, as the loop uses both without a check.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            painted += view->PaintIfDirty(document->GetPlayerPlayhead());
            // Flipping the selection on each pass changes a timeline element while the playback
            // threads are at work.
            edited->SetSelected(!edited->IsSelected());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Declared before the document and the clips, so it is destroyed after them; the clips are
    // built with a raw pointer to it.
    std::unique_ptr<CVideoInfo> item;
    std::unique_ptr<CTDocument> document;
    std::shared_ptr<RecordingPresenter> view = std::make_shared<RecordingPresenter>();
    std::shared_ptr<CRFEditablePreviewController> controller;
    std::shared_ptr<CTVideo> edited;
    Seen seen;
    int painted = 0;
};

TEST_F(PreviewEndToEndTest, PlaysPausesSeeksAndPlaysToTheEndWithEachGroupsFrames) {
    // The new document already has two children, so two more tracks make four. Child 0 gets no
    // clip.
    document->AddChild(CreateTrackElement(document.get(), 0));
    document->AddChild(CreateTrackElement(document.get(), 0));
    ASSERT_EQ(document->GetChildCount(), 4);
    // Track 3 is the bottom group 0; each track above starts half a second later in the media.
    AddVideo(3, CTimeStamp(0, 0));
    AddVideo(2, CTimeStamp(0, 15));
    // One second in is 30 frames, so group 2 shows media frame 30 when the timeline shows frame 0.
    // This clip is also the one ServeUntil edits.
    edited = AddVideo(1, CTimeStamp(1, 0));

    controller = MakeSharedPreviewController();
    controller->Attach(view);
    // Taken before SetCallbacks, so that the first position report already finds the scene.
    seen.scene = controller->GetScene();
    controller->SetCallbacks(nullptr, &Seen::OnStop, &Seen::OnPosition, &seen);
    SetPreviewPlayer(controller);
    document->BuildPlayGraph();
    ASSERT_TRUE(ServeUntil([&] { return controller->GetAppliedGraphCount() == 1; }));
    // Four tracks give three groups, because the first track takes no part in the scene.
    ASSERT_EQ(controller->GetScene()->GetGroupCount(), 3);

    document->StartPlayback();
    ASSERT_TRUE(ServeUntil([&] { return seen.Count() >= 10; }));
    PausePreviewPlayer();
    EXPECT_TRUE(controller->IsStopped());
    // The number of rows before the seek is also the index of the first row after it.
    const std::size_t paused = seen.Count();

    document->SetPlayheadTime(CTimeStamp(1, 0));
    controller->SeekToPlayhead();
    ASSERT_TRUE(ServeUntil([&] { return controller->GetVideoQueueCount() == 0; }));
    document->StartPlayback();
    ASSERT_TRUE(ServeUntil([&] { return seen.ends.load() == 1; })) << "plays to the end";
    EXPECT_TRUE(controller->IsStopped());
    EXPECT_GT(painted, 0);

    // Held to the end of the test, because the loop below refers straight into the vector.
    const std::lock_guard guard(seen.mutex);
    ASSERT_GT(seen.frames.size(), paused + 5);
    for (std::size_t i = 0; i < seen.frames.size(); ++i) {
        // Each group is checked against the reported frame: at frame 10 the groups must show 10,
        // 25 and 40, so a layer that lags by one frame is found.
        const auto& [frame, g0, g1, g2] = seen.frames[i];
        EXPECT_EQ(g0, frame) << "row " << i;
        EXPECT_EQ(g1, frame + 15) << "row " << i;
        EXPECT_EQ(g2, frame + 30) << "row " << i;
        // Row 0 has no row before it, and the row at `paused` follows the seek, where the frame
        // number may jump either way.
        if (i > 0 && i != paused) {
            EXPECT_GT(frame, seen.frames[i - 1][0]) << "in order, row " << i;
        }
    }
    // The playhead was set to 1:00, which is frame 30, so the first frame reported is 31.
    EXPECT_EQ(seen.frames[paused][0], 31) << "after the seek: one frame after the playhead";
    EXPECT_EQ(seen.frames.back()[0], 59) << "frame 59 shows for its span; the end follows at 2 s";
}

} // namespace
