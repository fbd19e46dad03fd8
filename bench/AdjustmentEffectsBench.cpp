// Times each plain adjustment effect drawing one 1920x1080 frame (the effect over the layer
// image, drawn into a target, as a layer's chain is applied). Every time is reported as a ratio
// to copying the same bytes in the same run ("over_copy"), beside the closest ffmpeg filter on
// the same frame ("ffmpeg_over_ours"): libavfilter in this process, fed the decoded frame in
// memory in the format the filter takes, so that neither a file read nor a format conversion
// counts on its side. Both sides run on the same two pinned cores, alternated round by round.
// Each effect runs once for every width of the colour kernels' vector rows the processor has
// (AVX-512, AVX2), named in the benchmark's name and its label ("rows ..." says which ran).
#include "bench/AvFilterPeer.h"
#include "bench/EffectScene.h"
#include "bench/FrameBench.h"
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"
#include "effects/AdjustmentEffects.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIBFactory.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <optional>
#include <string>
#include <vector>

namespace {

const rfbench::StatedContext
    kStated("adjustment effects",
            "ffmpeg's closest filter per effect through libavfilter in this process, fed the same "
            "decoded frame in memory in the format the filter takes (no file read, no muxer, no "
            "conversion timed on its side); a copy of the same bytes",
            "1920x1080 BGRA frame; both sides pinned to the same 2 cores, alternated round by "
            "round, medians of 5");

using namespace rfbench;

constexpr int kCores = 2;
constexpr int kRounds = 5;
constexpr int kFramesPerRound = 20;

// The frame: colour ramps with detail, opaque, premultiplied BGRA.
const std::vector<BYTE>& TheFrame() {
    static const std::vector<BYTE> frame = rfbench::RampFrame();
    return frame;
}

using Scene = rfbench::EffectScene;

Scene& TheScene() {
    static Scene scene(TheFrame().data());
    return scene;
}

// Each round draws our effect kFramesPerRound times, then runs ffmpeg's filter as many times on
// the same frame; the figures are the medians of the rounds.
template <class Effect>
void Report(benchmark::State& state, const std::vector<float>& values, const std::string& peer,
            AdjustmentRows rows) {
    LimitAdjustmentRows(rows);
    const std::string ran = std::string("rows ") + AdjustmentRowsName(AdjustmentRowsInUse());
    Scene& scene = TheScene();
    ComPtr<ID2D1Effect> effect = CreateCustomD2DEffect<Effect>(*scene.wrapper);
    if (!effect) {
        state.SkipWithError("the effect could not be created (shader files missing?)");
        return;
    }
    for (UINT32 i = 0; i < values.size(); ++i)
        effect->SetValue(i, values[i]);
    std::optional<AvFilterPeer> ffmpeg;
    if (!peer.empty())
        ffmpeg.emplace(TheFrame().data(), kW, kH, peer, rfpar::ThreadCount());
    scene.DrawMs(effect.Get(), 1);
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        ours.push_back(scene.DrawMs(effect.Get(), kFramesPerRound));
        if (ffmpeg && ffmpeg->Ready())
            theirs.push_back(ffmpeg->MsPerFrame(kFramesPerRound));
    }
    const double ms = Median(ours);
    const double copy = CopyMs(1);
    state.counters["cores"] = rfpar::ThreadCount();
    state.counters["ms"] = ms;
    state.counters["copy_ms"] = copy;
    state.counters["over_copy"] = ms / copy;
    state.SetLabel(ran);
    if (!ffmpeg)
        return;
    if (theirs.empty() || Median(theirs) <= 0) {
        state.SetLabel(ran + ", ffmpeg failed: " + ffmpeg->Why());
        return;
    }
    const double peerMs = Median(theirs);
    state.counters["ffmpeg_ms"] = peerMs;
    state.counters["ffmpeg_over_copy"] = peerMs / copy;
    state.counters["ffmpeg_over_ours"] = peerMs / ms;
    state.SetLabel(ran + ", ffmpeg " + peer + " on " + ffmpeg->Format());
}

// Each effect once for every width of vector rows the processor has (the general rows where it
// has none), registered by RegisterAll.
std::vector<void (*)(AdjustmentRows)>& Registrations() {
    static std::vector<void (*)(AdjustmentRows)> all;
    return all;
}
#define RF_BENCH(Name, values, peer)                                                               \
    const bool kRegistered##Name = [] {                                                            \
        Registrations().push_back([](AdjustmentRows rows) {                                        \
            benchmark::RegisterBenchmark(                                                          \
                (std::string("BM_") + #Name + "/" + AdjustmentRowsName(rows)).c_str(),             \
                [rows](benchmark::State& state) {                                                  \
                    Report<CD2DEffect##Name>(state, std::vector<float> values, peer, rows);        \
                })                                                                                 \
                ->Unit(benchmark::kMillisecond)                                                    \
                ->UseRealTime()                                                                    \
                ->Iterations(kRounds);                                                             \
        });                                                                                        \
        return true;                                                                               \
    }();

// The mirror's "Horizontal" keeps its made value; every other value is a float.
RF_BENCH(RGB, ({0.2f, -0.1f, 0.1f}), "colorchannelmixer=rr=1.1:gg=0.9:bb=1.05")
RF_BENCH(BlackAndWhite, ({0.3f, 0.59f, 0.11f, 0.f}), "monochrome")
RF_BENCH(Exposure, ({0.5f, 0.2f}), "exposure=exposure=0.5")
RF_BENCH(Vibrance, ({0.1f, 0.2f, 0.f, 0.5f}), "vibrance=intensity=0.5")
RF_BENCH(Vignette, ({0.8f, 0.2f, 0.f}), "vignette")
RF_BENCH(RemoveColor, ({0.f, 1.f, 0.f, 0.1f, 0.05f, 0.f}), "colorkey=0x00FF00:0.1:0.05")
RF_BENCH(PortionMosaic, ({0.1f, 0.1f, 0.5f, 0.5f, 0.3f, 1.f}), "pixelize=w=57:h=57")
RF_BENCH(PartialMosaic, ({0.1f, 0.1f, 1.f}), "pixelize=w=38:h=21")
RF_BENCH(Emboss, ({0.25f, 0.2f, 0.5f}),
         "convolution=-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 "
         "1 0 1 2")
RF_BENCH(HueShift, ({0.25f}), "hue=h=90")
RF_BENCH(Mirror, ({0.f}), "hflip")
RF_BENCH(Reflection, ({0.5f}), "")
RF_BENCH(TVWall, ({2.f}), "")
RF_BENCH(VerticalDivide, ({3.f}), "")
RF_BENCH(ColorFence, ({6.f}), "")
RF_BENCH(Season, ({0.4f}), "colorlevels=rimax=0.872:romin=0.032:gimax=0.961:gomin=0.018:bomax=0.86")
RF_BENCH(Shake, ({0.3f, 5.f}), "")
RF_BENCH(Pane, ({0.5f, 0.5f}), "")

void RegisterAll() {
    std::vector<AdjustmentRows> widths;
    for (const AdjustmentRows rows : {AdjustmentRows::Avx512, AdjustmentRows::Avx2})
        if (AdjustmentRowsAvailable() >= rows)
            widths.push_back(rows);
    if (widths.empty())
        widths.push_back(AdjustmentRows::General);
    for (const AdjustmentRows rows : widths)
        for (const auto registration : Registrations())
            registration(rows);
}

} // namespace

int main(int argc, char** argv) {
    // Before the row pool starts, so that its threads and ffmpeg's share these cores.
    rfbench::PinToFirstCores(kCores);
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
