// Preview playback of a 60-second 1920 x 1080 three-track timeline: the frames the preview
// drops and the time the canvas takes to compose each shown frame, as a ratio to the 33.3 ms
// frame period, beside melt composing the same three tracks to its null consumer in the same
// run (its time per frame over the same period).
//
// Matched work: three clips of the test-media writer (1080p pictures at 30 fps with tones at
// 44100 Hz), one per track, each covering the display area; ours plays them through the
// document's playback start, the preview engine, the frame clock and SDL's sound clock (the
// dummy driver unless SDL_AUDIODRIVER says otherwise) and composes every presented frame
// through the layer renderer on this thread, as the canvas view does; melt composites the three
// tracks (composite, full frame) and mixes their sound, with as many render threads as ours may
// use cores. Ours runs in real time by design, so its wall time is the timeline's length; what
// it reports is the composing cost and the drops. RF_BENCH_PREVIEW_SECONDS shortens the clips.
#include "bench/BenchClips.h"
#include "bench/PeerRun.h"
#include "canvas/RFLayerRenderer.h"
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
#include "imaging/DIBFactory.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/TextConversion.h"
#include "playback/PreviewEngine.h"
#include "playback/PreviewPresenter.h"
#include "playback/RFEditablePreviewController.h"
#include "properties/PropertyController.h"
#include "tests/engine/TestMediaWriter.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kCores = 2;
constexpr int kFps = 30;
constexpr int kTracks = 3;
constexpr double kPeriodMs = 1000.0 / kFps;

int ClipSeconds() {
    const char* text = std::getenv("RF_BENCH_PREVIEW_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 60;
}

// Composes what the controller marked as changed, here, timing each composition.
class TimingView final : public IPreviewPresenter {
public:
    void SetLayerRenderer(std::shared_ptr<CRFLayerRenderer> renderer) override {
        m_renderer = std::move(renderer);
    }
    void SetReady(int ready) override { m_ready = ready; }
    void Invalidate(bool) override { m_dirty = true; }
    void PaintNow() override { m_dirty = true; }
    void SetDisplayTimeOverride(int, const CTimeStamp&) override {}
    void PostToolSync() override {}
    void PostLayoutView() override {}

    void ComposeIfChanged(const CTimeStamp& time) {
        if (!m_ready || !m_dirty.exchange(false) || !m_renderer)
            return;
        if (!m_context) {
            D2DManagerRef manager = CDirect2DManager::GetInstance();
            ComPtr<ID3D11Device1> d3d;
            ComPtr<IDXGIDevice> dxgi;
            m_context =
                manager ? manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false) : nullptr;
            if (!m_context)
                return;
        }
        const auto start = std::chrono::steady_clock::now();
        m_context->BeginDraw();
        ComPtr<ID2D1Bitmap1> frame;
        m_renderer->RenderFrame(frame, m_context, RECT{0, 0, 1920, 1080}, POINT{0, 0}, 1.f,
                                SIZE{1920, 1080}, time, 0);
        m_context->EndDraw();
        composeSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++composed;
    }
    double composeSeconds = 0;
    int composed = 0;

private:
    std::shared_ptr<CRFLayerRenderer> m_renderer;
    std::shared_ptr<CDirect2DContextWrapper> m_context;
    std::atomic<bool> m_dirty{false};
    std::atomic<int> m_ready{0};
};

struct Played {
    bool ok = false;
    std::string why;
    std::uint64_t presented = 0, dropped = 0;
    int composed = 0;
    double composeMsPerFrame = 0;
};

void OnEnd(void* user, const CTimeStamp*, int, int end) {
    if (end)
        static_cast<std::atomic<bool>*>(user)->store(true);
}

Played PlayTimeline(const rfbench::BenchClips& clips, int seconds) {
    Played result;
    rf::mfc::test::EnsureApplication();
    CreateDIBFactory();
    CDirect2DManager::CreateInstance();
    InstallElementFactories();
    auto document = std::make_unique<CTDocument>();
    SetCurrentDocument(document.get());
    document->NewDocument();
    while (document->GetChildCount() < kTracks + 1)
        document->AddChild(CreateTrackElement(document.get(), 0));
    CEngineMediaProber prober(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr);
    std::vector<std::unique_ptr<CVideoInfo>> items;
    for (int n = 0; n < kTracks; ++n) {
        items.push_back(
            std::make_unique<CVideoInfo>(CString(Utf8ToWide(clips.paths[std::size_t(n)]).c_str())));
        items.back()->CMediaInfo::RefreshFileState();
        if (!items.back()->ProbeWith(prober)) {
            result.why = "a clip does not probe";
            SetCurrentDocument(nullptr);
            return result;
        }
        auto& track = *std::dynamic_pointer_cast<CTTrack>(document->GetChildAt(n + 1));
        auto clip = std::make_shared<CTVideo>(&track, document.get(), items.back().get());
        clip->SetBegin(CTimeStamp());
        clip->SetEnd(CTimeStamp(seconds, 0));
        clip->SetInPoint(CTimeStamp());
        clip->SetInternalEnd(CTimeStamp(seconds, 0));
        track.AddChild(clip);
    }
    document->MoveTo(CTimeStamp());

    CPreviewEngine::Create();
    auto view = std::make_shared<TimingView>();
    auto controller = MakeSharedPreviewController();
    controller->Attach(view);
    std::atomic<bool> ended{false};
    controller->SetCallbacks(nullptr, nullptr, &OnEnd, &ended);
    SetPreviewPlayer(controller);
    document->BuildPlayGraph();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * 3 + 30);
    while (controller->GetAppliedGraphCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    view->composeSeconds = 0;
    view->composed = 0;
    const std::uint64_t presentedBefore = controller->GetPresentedCount();
    document->StartPlayback();
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        view->ComposeIfChanged(document->GetPlayerPlayhead());
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    result.ok = ended;
    if (!ended)
        result.why = "playback did not reach the end";
    result.presented = controller->GetPresentedCount() - presentedBefore;
    result.dropped = controller->GetDroppedCount();
    result.composed = view->composed;
    result.composeMsPerFrame = view->composed ? view->composeSeconds * 1000 / view->composed : 0;
    SetPreviewPlayer(nullptr);
    controller->Shutdown();
    controller.reset();
    ReleasePreviewEngine();
    SetCurrentDocument(nullptr);
    // The clips before the media items they point to.
    document.reset();
    return result;
}

void PlayThreeTrackTimeline(benchmark::State& state) {
    const int seconds = ClipSeconds();
    static const rfbench::BenchClips clips("rf-preview", seconds, {440.0, 550.0, 660.0});
    if (clips.paths.empty()) {
        state.SkipWithError(("no source clips: " + clips.why).c_str());
        return;
    }
    const int cores = rfbench::PinToFirstCores(kCores);
    const std::string last = "out=" + std::to_string(seconds * kFps - 1);
    std::vector<std::string> melt = {"melt", "-quiet", "-profile", "atsc_1080p_30"};
    for (int n = 0; n < kTracks; ++n) {
        if (n > 0)
            melt.push_back("-track");
        melt.insert(melt.end(), {clips.paths[std::size_t(n)], "in=0", last});
    }
    for (int n = 1; n < kTracks; ++n)
        melt.insert(melt.end(),
                    {"-transition", "composite", "a_track=0", "b_track=" + std::to_string(n),
                     "always_active=1", "geometry=0/0:1920x1080:100", "-transition", "mix",
                     "a_track=0", "b_track=" + std::to_string(n), "always_active=1", "sum=1"});
    melt.insert(melt.end(), {"-consumer", "null", "real_time=-" + std::to_string(cores),
                             "terminate_on_pause=1"});
    Played ours;
    double meltSeconds = 0;
    for (auto _ : state) {
        ours = PlayTimeline(clips, seconds);
        meltSeconds = rfbench::TimeProcess(melt);
    }
    if (!ours.ok) {
        state.SkipWithError(("our preview failed: " + ours.why).c_str());
        return;
    }
    const int frames = seconds * kFps;
    state.counters["cores"] = cores;
    state.counters["frames"] = frames;
    state.counters["presented"] = double(ours.presented);
    state.counters["dropped"] = double(ours.dropped);
    state.counters["composed"] = ours.composed;
    state.counters["ours_compose_ms"] = ours.composeMsPerFrame;
    state.counters["ours_compose_over_period"] = ours.composeMsPerFrame / kPeriodMs;
    if (meltSeconds <= 0) {
        state.SetLabel("not compared: melt is missing or failed");
        return;
    }
    const double meltMs = meltSeconds * 1000 / frames;
    state.counters["melt_frame_ms"] = meltMs;
    state.counters["melt_frame_over_period"] = meltMs / kPeriodMs;
    state.counters["ours_over_melt"] = ours.composeMsPerFrame / meltMs;
}
BENCHMARK(PlayThreeTrackTimeline)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
