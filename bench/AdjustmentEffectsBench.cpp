// Times each plain adjustment effect drawing one 1920x1080 frame (the effect over the layer
// image, drawn into a target, as a layer's chain is applied). Every time is reported as a ratio
// to copying the same bytes in the same run ("over_copy"), beside the same ratio for the closest
// ffmpeg filter on the same frame, when ffmpeg is installed.
#include "bench/EffectScene.h"
#include "bench/FrameBench.h"
#include "effects/AdjustmentEffects.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIBFactory.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace rfbench;

// The frame: colour ramps with detail, opaque, premultiplied BGRA; written once as a raw file.
struct Frame {
    std::vector<BYTE> bytes;
    std::filesystem::path folder;
    Frame() : bytes(rfbench::RampFrame()) {
        folder = std::filesystem::temp_directory_path() /
                 ("rf_bench_adjustments_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "frame.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(kFrameBytes));
    }
    ~Frame() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const Frame& TheFrame() {
    static const Frame frame;
    return frame;
}

bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// ffmpeg's filter over the frame: milliseconds per frame, from the difference between 61 and 1
// frames so that its start-up does not count; 0 when ffmpeg is not installed.
double FfmpegMs(const std::string& filter) {
    auto time = [&](int frames) {
        const std::string command =
            "ffmpeg -nostdin -v quiet -stream_loop " + std::to_string(frames - 1) +
            " -f rawvideo -pix_fmt bgra -s 1920x1080 -i '" +
            (TheFrame().folder / "frame.raw").string() + "' -vf '" + filter + "' -f null -";
        double best = 1e30;
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            if (!Run(command))
                return -1.0;
            best = std::min(best, MsSince(start));
        }
        return best;
    };
    const double one = time(1), many = time(61);
    if (one < 0 || many < 0)
        return 0;
    return std::max(0.0, (many - one) / 60);
}

using Scene = rfbench::EffectScene;

Scene& TheScene() {
    static Scene scene(TheFrame().bytes.data());
    return scene;
}

template <class Effect>
void Report(benchmark::State& state, const std::vector<float>& values, const std::string& peer) {
    Scene& scene = TheScene();
    ComPtr<ID2D1Effect> effect = CreateCustomD2DEffect<Effect>(*scene.wrapper);
    if (!effect) {
        state.SkipWithError("the effect could not be created (shader files missing?)");
        return;
    }
    for (UINT32 i = 0; i < values.size(); ++i)
        effect->SetValue(i, values[i]);
    const double ours = scene.TimeDraws(state, effect.Get());
    const double copy = CopyMs(1);
    state.counters["ms"] = ours;
    state.counters["copy_ms"] = copy;
    state.counters["over_copy"] = ours / copy;
    if (peer.empty())
        return;
    if (const double ffmpeg = FfmpegMs(peer); ffmpeg > 0) {
        state.counters["ffmpeg_over_copy"] = ffmpeg / copy;
        state.counters["ffmpeg_over_ours"] = ffmpeg / ours;
        state.SetLabel("ffmpeg " + peer);
    } else {
        state.SetLabel("ffmpeg not installed");
    }
}

#define RF_BENCH(Name, values, peer)                                                               \
    void BM_##Name(benchmark::State& state) {                                                      \
        Report<CD2DEffect##Name>(state, std::vector<float> values, peer);                          \
    }                                                                                              \
    BENCHMARK(BM_##Name)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

// The mirror's "Horizontal" keeps its made value; every other value is a float.
RF_BENCH(RGB, ({0.2f, -0.1f, 0.1f}), "colorchannelmixer=rr=1.1:gg=0.9:bb=1.05")
RF_BENCH(BlackAndWhite, ({0.3f, 0.59f, 0.11f, 0.f}), "monochrome")
RF_BENCH(Exposure, ({0.5f, 0.2f}), "format=gbrpf32,exposure=exposure=0.5")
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
RF_BENCH(Season, ({0.4f}), "")
RF_BENCH(Shake, ({0.3f, 5.f}), "")
RF_BENCH(Pane, ({0.5f, 0.5f}), "")

} // namespace

BENCHMARK_MAIN();
