// Preview playback of a 60-second 1920 x 1080 timeline of two video tracks, the top one under an
// exposure filter and cross-faded over the bottom one for two seconds at both ends: the frames
// the preview drops, the frames it missed (by the deadline rule of CFrameDeadlines: a frame
// first on the screen after its slot ended, never on it, or whose slot began a period late; a
// slot begins at the frame's due time on the play clock, so a frame the frame clock handed on
// late still misses unless it was composed and shown inside its slot), and
// what composing costs, beside melt composing the same two tracks in the same run. Composition is
// compared with composition, decode left out on both sides: ours is the time spent composing on the
// compose-ahead thread and on the canvas's thread (which shows a frame composed ahead as it
// is) over the timeline's frames, its decode running on the engine's readers; melt's is its
// whole run to the null consumer less a run that only decodes both clips, one after the other,
// to the same consumer, over the same frames (ours_compose_over_melt_compose). melt's whole frame
// is printed beside it, and the canvas's own compose time per shown frame as a ratio to the 33.3 ms
// period.
//
// Matched work: two clips of the test-media writer (1080p pictures at 30 fps with tones at
// 44100 Hz), one per track, each covering the display area; ours plays them through the
// document's playback start, the preview engine, the frame clock and SDL's sound clock (the
// dummy driver unless SDL_AUDIODRIVER says otherwise) and composes every presented frame
// through the layer renderer on this thread, as the canvas view does; melt composites the top
// track with a key-framed opacity (the fades), brightens it (its brightness filter, level 1.4)
// and mixes the sound, with as many render threads as ours may use cores. Both are pinned to
// the same first cores. Ours runs in real time by design, so its wall time is the timeline's
// length; what it reports is the composing cost and the drops. RF_BENCH_PREVIEW_SECONDS
// shortens the clips; RF_BENCH_PREVIEW_OURS_ONLY=1 leaves melt out (for repeated plays that count
// missed frames; melt's runs take minutes on a loaded machine).
#include "bench/BenchClips.h"
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"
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
#include "playback/FrameDeadlines.h"
#include "playback/PreviewEngine.h"
#include "playback/PreviewPresenter.h"
#include "playback/RFEditablePreviewController.h"
#include "properties/PropertyController.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/playback/EffectTimeline.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const rfbench::StatedContext
    kStated("preview",
            "melt composing the same two tracks (key-framed opacity fades, brightness 1.4, mixed "
            "sound) to its null consumer",
            "60 s 1920x1080 30 fps, two tracks, 2 s cross-fades, exposure 40 on the top clip; both "
            "pinned to the same 2 cores; melt's render threads as many as our cores");

constexpr int kCores = 2;
constexpr int kFps = 30;
constexpr int kTracks = 2;
constexpr int kFadeSeconds = 2;
constexpr double kPeriodMs = 1000.0 / kFps;

int ClipSeconds() {
    const char* text = std::getenv("RF_BENCH_PREVIEW_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 60;
}

bool OursOnly() {
    const char* text = std::getenv("RF_BENCH_PREVIEW_OURS_ONLY");
    return text && std::atoi(text) > 0;
}

struct Played {
    bool ok = false;
    std::string why;
    std::uint64_t presented = 0, dropped = 0;
    int composed = 0, neverComposed = 0, neverComposedInFades = 0;
    std::vector<std::pair<int, int>> neverComposedRuns;
    double composeMsPerFrame = 0;
    // Composed on the compose-ahead thread, and how many of those the canvas showed as they were.
    std::uint64_t composedAhead = 0, shownAhead = 0;
    double aheadMsPerFrame = 0;
    // By the deadline rule; late: shown, but after its slot.
    int missed = 0, missedLate = 0, missedStutters = 0;
    // Frames the frame clock handed on more than half a period past their due time (a late
    // wake), missed or not.
    int latePasses = 0;
    // Turns of the canvas's loop whose compose took more than half a period, and whose pause
    // ran over by as much.
    int lateCanvasComposes = 0, lateCanvasWakes = 0;
    std::vector<std::pair<int, int>> missedRuns;
    // Each missed frame and what became of it.
    std::vector<std::string> missedTraces;
    // Both threads' composing over the timeline's frames.
    double compositionMsPerTimelineFrame = 0;
};

std::string Runs(const std::vector<std::pair<int, int>>& runs) {
    std::string text;
    for (const auto& [first, last] : runs)
        text += (text.empty() ? "" : " ") + std::to_string(first) +
                (last > first ? "-" + std::to_string(last) : "");
    return text.empty() ? "none" : text;
}

std::string Milliseconds(const std::optional<double>& seconds) {
    char text[32];
    if (!seconds)
        return "never";
    std::snprintf(text, sizeof text, "%+.1f ms", *seconds * 1000);
    return text;
}

// When the frame was handed on and shown, from the start of its slot, and when its slot began
// after the one before's.
std::string TraceText(const CFrameDeadlines::Trace& trace) {
    return "handed on " + Milliseconds(trace.reached) + ", shown " + Milliseconds(trace.shown) +
           ", slot " + Milliseconds(trace.sinceSlotBefore) + " after the one before";
}

Played PlayTimeline(const rfbench::BenchClips& clips, int seconds) {
    Played result;
    // No sound device is needed to measure composing; a set driver is the caller's choice.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    rf::mfc::test::EnsureApplication();
    CreateDIBFactory();
    CDirect2DManager::CreateInstance();
    InstallElementFactories();
    auto document = std::make_unique<CTDocument>();
    SetCurrentDocument(document.get());
    document->NewDocument();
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
    }
    if (!rf::playbacktest::BuildEffectTimeline(*document, items[0].get(), items[1].get(),
                                               CTimeStamp(seconds, 0),
                                               CTimeStamp(kFadeSeconds, 0))) {
        result.why = "no exposure filter";
        SetCurrentDocument(nullptr);
        return result;
    }

    CPreviewEngine::Create();
    auto view =
        std::make_shared<rf::playbacktest::ComposingPresenter>(SIZE{1920, 1080}, 1.0 / kFps);
    auto controller = MakeSharedPreviewController();
    controller->Attach(view);
    controller->SetCallbacks(nullptr, nullptr, &rf::playbacktest::ComposingPresenter::OnPosition,
                             view.get());
    SetPreviewPlayer(controller);
    // Slots begin at the frames' due times on the controller's play clock.
    view->SetPlayClock([clock = controller.get()] { return clock->GetClockSeconds(); });
    document->BuildPlayGraph();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * 3 + 30);
    while (controller->GetAppliedGraphCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Before play the canvas shows the stopped frame, as the editor's does: play starts from a
    // painted view (whose request the compose-ahead thread composes for).
    for (view->PaintNow(); !view->ComposeIfChanged() && std::chrono::steady_clock::now() < deadline;
         view->PaintNow())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The stopped frame stays on screen as play starts.
    view->composeSeconds = 0;
    view->composed = 0;
    view->ResetDeadlines(1.0 / kFps);
    const double aheadBefore = controller->GetComposeAheadSeconds();
    const std::uint64_t presentedBefore = controller->GetPresentedCount();
    document->StartPlayback();
    // The canvas's own late turns, beside the frame clock's: by a late wake, or by a slow
    // compose.
    const std::chrono::duration<double> halfPeriod(0.5 / kFps);
    const auto pause = std::chrono::microseconds(500);
    while (view->ends == 0 && std::chrono::steady_clock::now() < deadline) {
        const auto start = std::chrono::steady_clock::now();
        view->ComposeIfChanged();
        const auto composed = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(pause);
        const auto woke = std::chrono::steady_clock::now();
        result.lateCanvasComposes += composed - start > halfPeriod;
        result.lateCanvasWakes += woke - composed - pause > halfPeriod;
    }
    result.ok = view->ends > 0;
    if (!result.ok)
        result.why = "playback did not reach the end";
    result.presented = controller->GetPresentedCount() - presentedBefore;
    result.dropped = controller->GetDroppedCount();
    result.composed = view->composed;
    result.neverComposed = seconds * kFps - int(view->framesComposed.size());
    for (int n = 0; n < seconds * kFps; ++n) {
        if (view->framesComposed.count(n))
            continue;
        if (n < kFadeSeconds * kFps || n >= (seconds - kFadeSeconds) * kFps)
            ++result.neverComposedInFades;
        // Runs of frames never composed, first and last: where in the play they fall.
        if (!result.neverComposedRuns.empty() && result.neverComposedRuns.back().second == n - 1)
            result.neverComposedRuns.back().second = n;
        else
            result.neverComposedRuns.emplace_back(n, n);
    }
    const CFrameDeadlines::Misses missed = view->Missed(seconds * kFps);
    result.missed = missed.Count();
    result.missedLate = missed.late;
    result.missedStutters = missed.stutters;
    result.missedRuns = missed.runs;
    result.latePasses = missed.latePasses;
    for (const auto& [first, last] : missed.runs)
        for (int n = first; n <= last; ++n)
            result.missedTraces.push_back(std::to_string(n) + ": " + TraceText(view->TraceOf(n)));
    result.composeMsPerFrame = view->composed ? view->composeSeconds * 1000 / view->composed : 0;
    result.compositionMsPerTimelineFrame =
        (view->composeSeconds + controller->GetComposeAheadSeconds() - aheadBefore) * 1000 /
        (seconds * kFps);
    result.composedAhead = controller->GetComposedAheadCount();
    result.shownAhead = controller->GetRenderer()->GetOfferedFramesUsed();
    result.aheadMsPerFrame = result.composedAhead ? controller->GetComposeAheadSeconds() * 1000 /
                                                        double(result.composedAhead)
                                                  : 0;
    view->SetPlayClock(nullptr);
    SetPreviewPlayer(nullptr);
    controller->Shutdown();
    controller.reset();
    ReleasePreviewEngine();
    SetCurrentDocument(nullptr);
    // The clips before the media items they point to.
    document.reset();
    return result;
}

void PlayFilteredCrossFade(benchmark::State& state) {
    const int seconds = ClipSeconds();
    static const rfbench::BenchClips clips("rf-preview", seconds, {440.0, 550.0});
    if (clips.paths.empty()) {
        state.SkipWithError(("no source clips: " + clips.why).c_str());
        return;
    }
    const int cores = rfbench::PinToFirstCores(kCores);
    const int frames = seconds * kFps, fade = kFadeSeconds * kFps;
    const std::string last = "out=" + std::to_string(frames - 1);
    // The top track over the bottom one, fading in and out by a key-framed opacity, under
    // MLT's brightness filter.
    const std::string size = "0/0:1920x1080:";
    const std::string opacity = "0=" + size + "0;" + std::to_string(fade) + "=" + size + "100;" +
                                std::to_string(frames - 1 - fade) + "=" + size + "100;" +
                                std::to_string(frames - 1) + "=" + size + "0";
    const std::vector<std::string> melt = {"melt",
                                           "-quiet",
                                           "-profile",
                                           "atsc_1080p_30",
                                           clips.paths[0],
                                           "in=0",
                                           last,
                                           "-track",
                                           clips.paths[1],
                                           "in=0",
                                           last,
                                           "-attach-track",
                                           "brightness",
                                           "level=1.4",
                                           "-transition",
                                           "composite",
                                           "a_track=0",
                                           "b_track=1",
                                           "always_active=1",
                                           "geometry=" + opacity,
                                           "-transition",
                                           "mix",
                                           "a_track=0",
                                           "b_track=1",
                                           "always_active=1",
                                           "sum=1",
                                           "-consumer",
                                           "null",
                                           "real_time=-" + std::to_string(cores),
                                           "terminate_on_pause=1"};
    // Both clips one after the other to the same consumer, in one process as the composing
    // run is: melt's decode and start, to be left out of its composing.
    const std::vector<std::string> meltDecode = {"melt",
                                                 "-quiet",
                                                 "-profile",
                                                 "atsc_1080p_30",
                                                 clips.paths[0],
                                                 "in=0",
                                                 last,
                                                 clips.paths[1],
                                                 "in=0",
                                                 last,
                                                 "-consumer",
                                                 "null",
                                                 "real_time=-" + std::to_string(cores),
                                                 "terminate_on_pause=1"};
    Played ours;
    double meltSeconds = 0, meltDecodeSeconds = 0;
    for (auto _ : state) {
        ours = PlayTimeline(clips, seconds);
        if (OursOnly())
            continue;
        meltSeconds = rfbench::TimeProcess(melt);
        meltDecodeSeconds = rfbench::TimeProcess(meltDecode);
    }
    if (!ours.ok) {
        state.SkipWithError(("our preview failed: " + ours.why).c_str());
        return;
    }
    std::printf("preview frames never composed: %s\n", Runs(ours.neverComposedRuns).c_str());
    std::printf("preview frames missed (late or never shown): %s\n", Runs(ours.missedRuns).c_str());
    for (const std::string& trace : ours.missedTraces)
        std::printf("  missed frame %s\n", trace.c_str());
    state.counters["cores"] = cores;
    state.counters["frames"] = frames;
    state.counters["presented"] = double(ours.presented);
    state.counters["dropped"] = double(ours.dropped);
    state.counters["composed"] = ours.composed;
    state.counters["never_composed"] = ours.neverComposed;
    state.counters["never_composed_in_fades"] = ours.neverComposedInFades;
    state.counters["missed"] = ours.missed;
    state.counters["missed_late"] = ours.missedLate;
    state.counters["missed_stutters"] = ours.missedStutters;
    state.counters["late_clock_passes"] = ours.latePasses;
    state.counters["late_canvas_composes"] = ours.lateCanvasComposes;
    state.counters["late_canvas_wakes"] = ours.lateCanvasWakes;
    state.counters["ours_composition_ms"] = ours.compositionMsPerTimelineFrame;
    state.counters["ours_compose_ms"] = ours.composeMsPerFrame;
    state.counters["ours_compose_over_period"] = ours.composeMsPerFrame / kPeriodMs;
    state.counters["composed_ahead"] = double(ours.composedAhead);
    state.counters["shown_composed_ahead"] = double(ours.shownAhead);
    state.counters["ahead_compose_ms"] = ours.aheadMsPerFrame;
    if (meltSeconds <= 0) {
        state.SetLabel(OursOnly() ? "not compared: melt left out (RF_BENCH_PREVIEW_OURS_ONLY)"
                                  : "not compared: melt is missing or failed");
        return;
    }
    const double meltMs = meltSeconds * 1000 / frames;
    state.counters["melt_frame_ms"] = meltMs;
    state.counters["melt_frame_over_period"] = meltMs / kPeriodMs;
    if (meltDecodeSeconds > 0)
        state.counters["melt_decode_ms"] = meltDecodeSeconds * 1000 / frames;
    if (meltDecodeSeconds <= 0 || meltDecodeSeconds >= meltSeconds) {
        state.SetLabel(
            "composition not compared: melt's decode alone failed or took its whole run");
        return;
    }
    const double meltComposeMs = (meltSeconds - meltDecodeSeconds) * 1000 / frames;
    state.counters["melt_compose_ms"] = meltComposeMs;
    state.counters["ours_compose_over_melt_compose"] =
        ours.compositionMsPerTimelineFrame / meltComposeMs;
}
BENCHMARK(PlayFilteredCrossFade)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
