// Times the composition of one 1920x1080 layer over a frame through BuildLayerEffectGraph
// (placed by a transform at an opacity; through a blend mode; through an opacity mask) and the
// upload of an image buffer into a cached bitmap. Every time is reported as a ratio to copying
// the same bytes in the same run ("over_copy"), beside the same ratio for ffmpeg's overlay
// filter and vips' composite on the same frames, when those tools are installed. ffmpeg is a
// whole process reading the two raw frames, its run over one frame taken from its run over 61
// (its start-up does not count, its reading of the frames does); vips is its command line from
// and to its own files, best of three (bench_imaging_vips sets vips_composite2 beside ours in
// one process). All sides run on the same two pinned cores.
#include "bench/EffectScene.h"
#include "bench/FrameBench.h"
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"
#include "effects/Direct2DManager.h"
#include "effects/LayerEffectGraph.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const rfbench::StatedContext kStated(
    "layer graph",
    "ffmpeg's overlay/blend filters (a whole process on raw BGRA files, its 1-frame run taken "
    "from its 61-frame run: start-up out, frame reading in) and the vips composite2 command "
    "(its own .v files, best of 3), when installed; a copy of the same bytes",
    "1920x1080 layer over a frame (transform and opacity, screen blend, mask); every side on "
    "the same 2 pinned cores");

using namespace rfbench;

// The two frames of every comparison: an opaque background and a partly transparent layer,
// premultiplied BGRA, written once as raw files for the outside tools.
struct Frames {
    std::vector<BYTE> background, layer;
    std::filesystem::path folder;

    Frames() : background(kFrameBytes), layer(kFrameBytes) {
        for (std::size_t p = 0; p < kFrameBytes; p += 4) {
            const std::size_t i = p / 4;
            const BYTE v = BYTE(i * 7 % 251);
            background[p] = v, background[p + 1] = BYTE(v / 2), background[p + 2] = BYTE(255 - v);
            background[p + 3] = 255;
            const BYTE a = BYTE(64 + i % 192);
            layer[p] = BYTE(a / 2), layer[p + 1] = BYTE(a / 3), layer[p + 2] = a;
            layer[p + 3] = a;
        }
        folder = std::filesystem::temp_directory_path() / "rf_bench_layer_graph";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "bg.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(background.data()), std::streamsize(kFrameBytes));
        std::ofstream(folder / "layer.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(layer.data()), std::streamsize(kFrameBytes));
    }
    ~Frames() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }
};

const Frames& TheFrames() {
    static const Frames frames;
    return frames;
}

constexpr int kCores = 2;

bool Run(const std::vector<std::string>& command) {
    return TimeProcess(command) > 0;
}

// ffmpeg's overlay of the layer over the background: milliseconds per frame; 0 when ffmpeg is
// not installed or fails.
double FfmpegOverlayMs(const std::string& filter) {
    const Frames& f = TheFrames();
    return PeerFrameMs([&](int frames) {
        const std::string loops = std::to_string(frames - 1);
        std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "quiet"};
        for (const char* name : {"bg.raw", "layer.raw"})
            command.insert(command.end(), {"-stream_loop", loops, "-f", "rawvideo", "-pix_fmt",
                                           "bgra", "-s", "1920x1080", "-i", f.Path(name)});
        command.insert(command.end(), {"-filter_complex", filter, "-f", "null", "-"});
        return command;
    });
}

// vips' composite of the layer over the background, from and to its own files (best of three);
// 0 when vips is not installed.
double VipsCompositeMs(const std::string& mode) {
    const Frames& f = TheFrames();
    // Raw bytes load as plain bands; marked sRGB, vips composites them as colour and alpha.
    auto load = [&](const std::string& name) {
        const std::string bands = f.Path((name + ".bands.v").c_str());
        return Run({"vips", "rawload", f.Path((name + ".raw").c_str()), bands, "1920", "1080",
                    "4"}) &&
               Run({"vips", "copy", bands, f.Path((name + ".v").c_str()), "--interpretation",
                    "srgb"});
    };
    static const bool loaded = load("bg") && load("layer");
    if (!loaded)
        return 0;
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const double seconds = TimeProcess({"vips", "composite2", f.Path("bg.v"), f.Path("layer.v"),
                                            f.Path("out.v"), mode, "--premultiplied"});
        if (seconds <= 0)
            return 0;
        best = std::min(best, seconds * 1000);
    }
    return best;
}

struct Scene {
    std::shared_ptr<CDirect2DContextWrapper> wrapper;
    ComPtr<ID2D1Bitmap1> background, layer, mask;

    Scene() : wrapper(rfbench::CreateFrameContext()) {
        const Frames& f = TheFrames();
        background = Make(DXGI_FORMAT_B8G8R8A8_UNORM, f.background.data(), kW * 4);
        layer = Make(DXGI_FORMAT_B8G8R8A8_UNORM, f.layer.data(), kW * 4);
        std::vector<BYTE> alpha(std::size_t(kW) * kH);
        for (std::size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = BYTE((i % kW) * 255 / (kW - 1));
        mask = Make(DXGI_FORMAT_A8_UNORM, alpha.data(), kW);
    }
    ComPtr<ID2D1Bitmap1> Make(DXGI_FORMAT format, const void* data, UINT32 pitch) {
        return rfbench::MakeFrameBitmap(*wrapper, data, pitch, format);
    }
    LayerCompositeParams Request() const {
        LayerCompositeParams r;
        r.context = wrapper;
        r.background = background;
        r.layerImage = layer;
        r.destinationRect = {0, 0, LONG(kW), LONG(kH)};
        return r;
    }
    void Compose(const LayerCompositeParams& r) {
        wrapper->BeginDraw();
        ComPtr<ID2D1Bitmap1> result = BuildLayerEffectGraph(r);
        benchmark::DoNotOptimize(result.Get());
        wrapper->EndDraw();
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// Runs the composition and reports it beside the copy of the bytes it reads and writes (the
// background, the layer and the mask when there is one in; the result out) and the outside
// tools' times on the same frames.
void ReportCompose(benchmark::State& state, const LayerCompositeParams& request, int framesMoved,
                   const std::string& ffmpegFilter, const std::string& vipsMode) {
    const int cores = PinToFirstCores(kCores);
    rfpar::SetThreadLimit(cores);
    Scene& scene = TheScene();
    for (int i = 0; i < 2; ++i)
        scene.Compose(request); // fills the bitmap cache and the engine's pools
    std::int64_t n = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        scene.Compose(request);
        ++n;
    }
    const double ours = MsSince(start) / double(std::max<std::int64_t>(n, 1));
    const double copy = CopyMs(framesMoved);
    state.counters["cores"] = cores;
    state.counters["ms"] = ours;
    state.counters["copy_ms"] = copy;
    state.counters["over_copy"] = ours / copy;
    std::string label;
    if (const double ffmpeg = FfmpegOverlayMs(ffmpegFilter); ffmpeg > 0) {
        state.counters["ffmpeg_over_copy"] = ffmpeg / copy;
        state.counters["ffmpeg_over_ours"] = ffmpeg / ours;
    } else {
        label += "ffmpeg not installed ";
    }
    if (const double vips = VipsCompositeMs(vipsMode); vips > 0) {
        state.counters["vips_over_copy"] = vips / copy;
        state.counters["vips_over_ours"] = vips / ours;
    } else {
        label += "vips not installed";
    }
    if (!label.empty())
        state.SetLabel(label);
}

void BM_LayerTransformOpacity(benchmark::State& state) {
    LayerCompositeParams r = TheScene().Request();
    r.opacity = 0.7f;
    // A slight scale and shift, as a layer placed on the canvas has.
    r.transform._11 = r.transform._22 = 0.9f;
    r.transform._41 = 96;
    r.transform._42 = 54;
    ReportCompose(state, r, 3, "[1]colorchannelmixer=aa=0.7[l];[0][l]overlay=96:54", "over");
}
BENCHMARK(BM_LayerTransformOpacity)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_LayerBlend(benchmark::State& state) {
    LayerCompositeParams r = TheScene().Request();
    r.blendMode = 1; // screen
    ReportCompose(state, r, 3, "[0][1]blend=all_mode=screen", "screen");
}
BENCHMARK(BM_LayerBlend)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_LayerMask(benchmark::State& state) {
    LayerCompositeParams r = TheScene().Request();
    r.mask = TheScene().mask;
    r.maskTargetSize = {kW, kH};
    // The mask is a quarter of a frame of bytes more.
    ReportCompose(state, r, 4, "[0][1]overlay", "over");
}
BENCHMARK(BM_LayerMask)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_UploadIntoCachedBitmap(benchmark::State& state) {
    Scene& scene = TheScene();
    CDIBPtr image = GetDIBFactory()->GetDIB(int(kW), int(kH), 32, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < int(kH); ++y)
        std::memcpy(image->GetRow(y), TheFrames().layer.data() + std::size_t(y) * kW * 4, kW * 4);
    auto upload = [&] {
        scene.wrapper->BeginDraw();
        ComPtr<ID2D1Bitmap1> bitmap = scene.wrapper->GetD2DBitmapFromDIB(image, true, false, false);
        benchmark::DoNotOptimize(bitmap.Get());
        scene.wrapper->ReleaseD2DBitmap(bitmap);
        scene.wrapper->EndDraw();
    };
    upload();
    std::int64_t n = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        upload();
        ++n;
    }
    const double ours = MsSince(start) / double(std::max<std::int64_t>(n, 1));
    const double copy = CopyMs(1);
    state.counters["ms"] = ours;
    state.counters["copy_ms"] = copy;
    state.counters["over_copy"] = ours / copy;
}
BENCHMARK(BM_UploadIntoCachedBitmap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
