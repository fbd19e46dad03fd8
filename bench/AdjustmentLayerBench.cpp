// Times one 1920x1080 layer under three adjustment layers (exposure, vibrance, vignette) as the
// renderer draws it: each record builds its chain for the frame, and the layer graph applies the
// three chains and composes the layer over the frame. The time is reported as a ratio to copying
// the same bytes in the same run, and beside ffmpeg running its three equivalent filters over the
// same frame, both pinned to the same cores.
#include "bench/EffectScene.h"
#include "bench/FrameBench.h"
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"
#include "effects/AdjustmentLayerEffect.h"
#include "effects/AdjustmentLayerSettings.h"
#include "effects/Direct2DManager.h"
#include "effects/LayerEffectGraph.h"
#include "imaging/DIBFactory.h"
#include "platform/win/ParallelRows.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const rfbench::StatedContext kStated(
    "adjustment layers",
    "ffmpeg (exposure, vibrance, vignette in gbrpf32) as a whole process on a raw BGRA frame, its "
    "1-frame run subtracted from its 61-frame run (start-up out); a copy of the same bytes",
    "1920x1080, one layer under exposure 40, vibrance 40, vignette 80; both sides on the same 3 "
    "pinned cores (ffmpeg -threads 3); medians of 5 (ours), 3 alternated (ffmpeg)");

using namespace rfbench;

constexpr int kCores = 3;
constexpr int kRounds = 5;
// ffmpeg's closest filters for the three records below, back to the frame's own format.
constexpr const char* kPeerFilters = "format=gbrpf32,exposure=exposure=0.4,vibrance=intensity=0.4,"
                                     "vignette,format=bgra";

// The layer picture: colour ramps with detail, opaque, premultiplied BGRA; also written as a
// raw file for ffmpeg.
struct Picture {
    std::vector<BYTE> bytes;
    std::filesystem::path folder;
    Picture() : bytes(rfbench::RampFrame()) {
        folder = std::filesystem::temp_directory_path() /
                 ("rf_bench_adjustment_layer_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "frame.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(kFrameBytes));
    }
    ~Picture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};

struct Scene {
    std::shared_ptr<CDirect2DContextWrapper> wrapper;
    ComPtr<ID2D1Bitmap1> layer, background;
    CAdjustmentLayerExposureSettings exposure;
    CAdjustmentLayerVibranceSettings vibrance;
    CAdjustmentLayerVignetteSettings vignette;

    explicit Scene(const Picture& picture) : wrapper(rfbench::CreateFrameContext()) {
        layer = Make(picture.bytes.data());
        const std::vector<BYTE> black(kFrameBytes, 0);
        background = Make(black.data());
        exposure.Brightness = 20; // 0.4 stops, as ffmpeg's exposure=0.4
        vibrance.Vibrance = 40;
        vignette.Strength = 80;
    }
    ~Scene() {
        layer.Reset();
        background.Reset();
        wrapper.reset();
        CDirect2DManager::ReleaseInstance();
        DestroyDIBFactory();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    ComPtr<ID2D1Bitmap1> Make(const void* data) {
        return rfbench::MakeFrameBitmap(*wrapper, data, kW * 4);
    }

    // One frame as the renderer draws it: the chains are made anew, then applied and composed.
    bool DrawFrame() {
        const AdjustmentRenderParams params{1.f, int(kW), int(kH)};
        LayerCompositeParams request;
        request.context = wrapper;
        request.background = background;
        request.layerImage = layer;
        request.destinationRect = {0, 0, LONG(kW), LONG(kH)};
        auto chains = std::make_shared<CAdjustmentLayerEffectChainList>();
        for (const CAdjustmentLayerSettings* s :
             {static_cast<const CAdjustmentLayerSettings*>(&exposure),
              static_cast<const CAdjustmentLayerSettings*>(&vibrance),
              static_cast<const CAdjustmentLayerSettings*>(&vignette)}) {
            auto chain = s->GetAdjustmentEffect(wrapper, &params);
            if (!chain)
                return false;
            chains->push_back(std::move(chain));
        }
        request.chains = std::move(chains);
        wrapper->BeginDraw();
        const ComPtr<ID2D1Bitmap1> result = BuildLayerEffectGraph(request);
        wrapper->EndDraw();
        benchmark::DoNotOptimize(result.Get());
        return bool(result);
    }
};

// ffmpeg's milliseconds per frame: the difference between 61 and 1 frames, so that its start-up
// does not count; 0 when it is not installed or fails.
double FfmpegMs(const Picture& picture) {
    auto command = [&](int frames) {
        return std::vector<std::string>{"ffmpeg",
                                        "-nostdin",
                                        "-v",
                                        "quiet",
                                        "-threads",
                                        std::to_string(kCores),
                                        "-stream_loop",
                                        std::to_string(frames - 1),
                                        "-f",
                                        "rawvideo",
                                        "-pix_fmt",
                                        "bgra",
                                        "-s",
                                        "1920x1080",
                                        "-i",
                                        (picture.folder / "frame.raw").string(),
                                        "-vf",
                                        kPeerFilters,
                                        "-f",
                                        "null",
                                        "-"};
    };
    const std::vector<double> medians = rfbench::AlternatedMedians({command(1), command(61)}, 3);
    if (medians[0] <= 0 || medians[1] <= 0)
        return 0;
    return std::max(0.0, (medians[1] - medians[0]) * 1000.0 / 60.0);
}

void BM_LayerWithThreeAdjustmentChains(benchmark::State& state) {
    const int cores = rfbench::PinToFirstCores(kCores);
    rfpar::SetThreadLimit(cores);
    const Picture picture;
    Scene scene(picture);
    // The first frames fill the engine's buffer pool; steady-state frames are what count.
    for (int i = 0; i < 2; ++i)
        if (!scene.DrawFrame()) {
            state.SkipWithError("the chains could not be built (shader files missing?)");
            return;
        }
    std::vector<double> frames;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            const auto start = Clock::now();
            scene.DrawFrame();
            frames.push_back(MsSince(start));
        }
    }
    const double ours = rfbench::Median(frames);
    // The frame moves through three chains and the composite: the copy is of those bytes.
    const double copy = rfbench::CopyMs(4);
    state.counters["cores"] = cores;
    state.counters["frame_ms"] = ours;
    state.counters["copy_ms"] = copy;
    state.counters["over_copy"] = ours / copy;
    if (const double ffmpeg = FfmpegMs(picture); ffmpeg > 0) {
        state.counters["ffmpeg_ms"] = ffmpeg;
        state.counters["ffmpeg_over_copy"] = ffmpeg / copy;
        state.counters["over_ffmpeg"] = ours / ffmpeg;
        state.SetLabel(std::string("ffmpeg ") + kPeerFilters);
    } else {
        state.SetLabel("ffmpeg not installed");
    }
    rfpar::SetThreadLimit(0);
}
BENCHMARK(BM_LayerWithThreeAdjustmentChains)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
