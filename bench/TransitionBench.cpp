// Times each transition's chain on one 1920x1080 frame: the transition object made, its chain
// built and the picture drawn through it into a frame, as the renderer does for every frame.
// Every time is reported as a ratio to copying the same bytes in the same run ("over_copy"),
// beside the same ratio for ffmpeg's xfade with its nearest transition on the same two frames,
// when ffmpeg is installed: a whole process reading the two raw frames, its run over one frame
// taken from its run over 61 (so its start-up does not count; its reading of the frames does).
// Both sides run on the same two pinned cores.
#include "bench/EffectScene.h"
#include "bench/FrameBench.h"
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"
#include "effects/D2DTransition.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIBFactory.h"
#include "platform/win/ParallelRows.h"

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

const rfbench::StatedContext
    kStated("transitions",
            "ffmpeg's xfade with its nearest transition on the same two frames (a whole process "
            "on raw BGRA files, its 1-frame run taken from its 61-frame run: start-up out, frame "
            "reading in), when installed; a copy of the same bytes",
            "1920x1080 frames; both sides on the same 2 pinned cores; ffmpeg medians of 3 "
            "alternated runs");

using namespace rfbench;

// The outgoing and the incoming frame, premultiplied BGRA, also written as raw files.
struct Frames {
    std::vector<BYTE> outgoing, incoming;
    std::filesystem::path folder;

    Frames() : outgoing(kFrameBytes), incoming(kFrameBytes) {
        for (std::size_t p = 0; p < kFrameBytes; p += 4) {
            const std::size_t i = p / 4, x = i % kW, y = i / kW;
            outgoing[p] = BYTE(x * 255 / kW), outgoing[p + 1] = BYTE(y * 255 / kH);
            outgoing[p + 2] = BYTE((x + y) % 256), outgoing[p + 3] = 255;
            incoming[p] = BYTE(255 - x * 255 / kW), incoming[p + 1] = BYTE((x ^ y) % 256);
            incoming[p + 2] = BYTE(y * 200 / kH), incoming[p + 3] = 255;
        }
        folder = std::filesystem::temp_directory_path() / "rf_bench_transitions";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "out.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(outgoing.data()), std::streamsize(kFrameBytes));
        std::ofstream(folder / "in.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(incoming.data()), std::streamsize(kFrameBytes));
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

// ffmpeg's xfade between the two frames: milliseconds per frame; 0 when ffmpeg is not
// installed or fails.
double FfmpegXfadeMs(const std::string& transition) {
    const Frames& f = TheFrames();
    return PeerFrameMs([&](int frames) {
        const std::string loops = std::to_string(frames - 1);
        std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "quiet"};
        for (const char* name : {"out.raw", "in.raw"})
            command.insert(command.end(),
                           {"-stream_loop", loops, "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                            "1920x1080", "-framerate", "30", "-i", f.Path(name)});
        command.insert(command.end(), {"-filter_complex",
                                       "xfade=transition=" + transition + ":duration=1.9:offset=0",
                                       "-f", "null", "-"});
        return command;
    });
}

struct Scene {
    std::shared_ptr<CDirect2DContextWrapper> wrapper;
    ComPtr<ID2D1Bitmap1> outgoing, target;

    Scene() : wrapper(rfbench::CreateFrameContext()) {
        outgoing = Make(TheFrames().outgoing.data());
        target = Make(nullptr);
    }
    ComPtr<ID2D1Bitmap1> Make(const void* data) {
        return rfbench::MakeFrameBitmap(*wrapper, data, kW * 4);
    }
    // One frame of the transition at a progress; false when the type has no chain.
    bool Draw(int type, float progress) {
        auto t = CreateD2DTransitionOfType(type);
        t->SetProgress(progress);
        t->SetExtent(int(type == 18 || type == 19 ? kH : kW));
        t->SetDirection(1);
        const auto chain = t->CreateEffect(wrapper);
        if (!chain)
            return false;
        ComPtr<ID2D1Effect> last = chain->Link(outgoing.Get(), nullptr);
        ComPtr<ID2D1Image> output;
        last->GetOutput(&output);
        ComPtr<ID2D1DeviceContext> context = wrapper->GetDeviceContext();
        context->SetTarget(target.Get());
        wrapper->BeginDraw();
        context->Clear(D2D1::ColorF(0, 0, 0, 0));
        context->DrawImage(output.Get());
        wrapper->EndDraw();
        context->SetTarget(nullptr);
        return true;
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_Transition(benchmark::State& state, int type, const char* xfade) {
    const int cores = PinToFirstCores(kCores);
    rfpar::SetThreadLimit(cores);
    Scene& scene = TheScene();
    if (!scene.Draw(type, 0.5f)) {
        state.SkipWithError("this type has no effect yet");
        return;
    }
    std::int64_t n = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        // Progress runs through a transition of 30 frames, as in the renderer.
        scene.Draw(type, float(n % 30) / 29.f);
        ++n;
    }
    const double ours = MsSince(start) / double(std::max<std::int64_t>(n, 1));
    const double copy = CopyMs(2); // the picture in, the frame out
    state.counters["cores"] = cores;
    state.counters["ms"] = ours;
    state.counters["copy_ms"] = copy;
    state.counters["over_copy"] = ours / copy;
    if (xfade) {
        if (const double ffmpeg = FfmpegXfadeMs(xfade); ffmpeg > 0) {
            state.counters["xfade_over_copy"] = ffmpeg / copy;
            state.counters["xfade_over_ours"] = ffmpeg / ours;
            state.SetLabel(std::string("xfade ") + xfade);
        } else {
            state.SetLabel("ffmpeg not installed");
        }
    }
}

// Each type, with ffmpeg's nearest transition where it has one.
const struct {
    int type;
    const char* name;
    const char* xfade;
} kTypes[] = {
    {0, "SlideLeft", "slideleft"}, {1, "SlideRight", "slideright"},
    {2, "Barn", "vertopen"},       {3, "Insert", "zoomin"},
    {4, "DepositUp", "slideup"},   {5, "Blinds", nullptr},
    {6, "Checkerboard", nullptr},  {7, "Skew", nullptr},
    {8, "Fold", nullptr},          {9, "RoundZoom", "zoomin"},
    {10, "Fade", "fade"},          {11, "ZigZag", nullptr},
    {12, "Pixelate", "pixelize"},  {13, "FadeThroughBlack", "fadeblack"},
    {14, "Iris", "circleopen"},    {15, "RadialWipe", "radial"},
    {16, "Wheel", nullptr},        {17, "Strips", nullptr},
    {18, "SlideTop", "slidedown"}, {19, "SlideBottom", "slideup"},
    {20, "PuzzleIn", nullptr},     {21, "PuzzleOut", nullptr},
    {22, "Stretch", "squeezeh"},   {23, "Spiral", nullptr},
    {24, "Flip", nullptr},         {25, "FadeThroughWhite", "fadewhite"},
    {26, "Ripple", nullptr},       {27, "CircleStretch", nullptr},
    {28, "Cube", nullptr},         {29, "GradientWipe", "smoothleft"},
};

const int kRegistered = [] {
    for (const auto& t : kTypes)
        benchmark::RegisterBenchmark(
            ("BM_Transition/" + std::to_string(t.type) + "_" + t.name).c_str(),
            [t](benchmark::State& s) { BM_Transition(s, t.type, t.xfade); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.5);
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
