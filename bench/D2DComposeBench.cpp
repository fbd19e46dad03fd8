// Composes a 1920x1080 frame from three full-frame layers the way the layer renderer does: one
// scaled and rotated, one at half opacity through a blend mode, one through a Gaussian blur.
//
// The bound the frame is compared with is what it cannot avoid, measured on the same threads in
// the same run: the bytes it must move at least (read the background and the three layers, write
// the target once) at the speed the memory allows, plus the arithmetic no memory speed covers,
// at the machine's vector rate of multiply-adds: the blur's (19 taps each way, four channels)
// and the bilinear taps of the turned layer (three lerps a channel for every pixel it covers).
// Each row also times what each step adds to the frame composed up to it (turned_ms, screen_ms,
// blurred_ms: frames of the first one, two and three layers, each made whole) and composes a
// frame of the same three layers with nothing to compute, drawn whole and unmoved at full, half
// and full opacity (moved_ms, moved_over_bytes: that frame's own bound is the bytes alone).
// The "busy" rows repeat the frame while another process spins on the same cores, which is where
// waiting threads that spin instead of sleeping lose most.
#include "bench/FrameBench.h"
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"
#include "platform/d2d/D2DInterfaces.h"
#include "platform/d2d/Dxgi.h"
#include "platform/d2d/FastRows.h"
#include "platform/win/CpuFeatures.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const rfbench::StatedContext kStated(
    "compose",
    "none: the bound (the bytes a frame must move, moved by the same threads in the same run)",
    "1920x1080, three full-frame layers (scaled and turned, screen at half opacity, blurred); 1, 2 "
    "and every core, pinned; busy rows with a spinning process on the same cores");

using rfbench::kFrameBytes;
using rfbench::kH;
using rfbench::kW;

// The scaled and turned layer's place on the frame.
D2D1_MATRIX_3X2_F TurnedPlacement() {
    return D2D1::Multiply(D2D1::ScaleMatrix(0.8f, 0.8f, {kW / 2.f, kH / 2.f}),
                          D2D1::RotationMatrix(12.f, {kW / 2.f, kH / 2.f}));
}

struct Scene {
    ComPtr<ID2D1Factory1> factory;
    ComPtr<ID2D1DeviceContext> context;
    ComPtr<ID2D1Bitmap1> background, layers[3], layerTarget, result;

    Scene() {
        D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, rf_uuidof<ID2D1Factory1>(), nullptr,
                          reinterpret_cast<void**>(&factory));
        ComPtr<ID3D11Device> d3d;
        D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0x20, nullptr, 0, 7, &d3d,
                          nullptr, nullptr);
        ComPtr<IDXGIDevice> dxgi;
        d3d.As(&dxgi);
        ComPtr<ID2D1Device> device;
        factory->CreateDevice(dxgi.Get(), &device);
        device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &context);
        std::vector<BYTE> pixels(kFrameBytes);
        for (int i = 0; i < 4; ++i) {
            for (std::size_t p = 0; p < pixels.size(); p += 4) {
                const BYTE v = BYTE((p / 4) * (i + 3) % 251);
                pixels[p] = v, pixels[p + 1] = BYTE(v / 2), pixels[p + 2] = BYTE(255 - v);
                pixels[p + 3] = 255;
            }
            Make(i == 0 ? background : layers[i - 1], pixels.data());
        }
        Make(layerTarget, nullptr);
        Make(result, nullptr);
    }
    void Make(ComPtr<ID2D1Bitmap1>& b, const void* data) {
        const auto props = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_TARGET,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
        context->CreateBitmap({kW, kH}, data, kW * 4, &props, &b);
    }

    // One layer combined with the composition so far into the next result. Drawn whole and
    // unmoved at full opacity, the layer's image is the combination's input itself, bitmap or
    // effect, as the layer renderer combines it; otherwise it is drawn into the layer target
    // first.
    void ComposeLayer(ID2D1Bitmap1* below, ID2D1Image* layerImage, const D2D1_MATRIX_3X2_F& place,
                      float opacity, int blendMode, ID2D1Bitmap1* out) {
        const D2D1_MATRIX_3X2_F identity = D2D1::IdentityMatrix();
        const bool direct = opacity == 1.f && std::memcmp(&place, &identity, sizeof identity) == 0;
        if (!direct) {
            context->SetTarget(layerTarget.Get());
            context->Clear(nullptr);
            context->SetTransform(&place);
            ComPtr<ID2D1Bitmap> asBitmap;
            if (SUCCEEDED(layerImage->QueryInterface(rf_uuidof<ID2D1Bitmap>(),
                                                     reinterpret_cast<void**>(&asBitmap))))
                context->DrawBitmap(asBitmap.Get(), nullptr, opacity);
            else
                context->DrawImage(layerImage);
            context->SetTransform(&identity);
        }
        ComPtr<ID2D1Effect> combine;
        if (blendMode < 0) {
            context->CreateEffect(CLSID_D2D1Composite, &combine);
        } else {
            context->CreateEffect(CLSID_D2D1Blend, &combine);
            combine->SetValue(D2D1_BLEND_PROP_MODE, UINT32(blendMode));
        }
        combine->SetInput(0, below);
        combine->SetInput(1, direct ? layerImage : layerTarget.Get());
        ComPtr<ID2D1Image> image;
        combine->GetOutput(&image);
        context->SetTarget(out);
        context->DrawImage(image.Get(), nullptr, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                           D2D1_COMPOSITE_MODE_SOURCE_COPY);
    }

    // The first `made` of the frame's three layers, made when the drawing ends: a drawing over
    // a whole target is made only when something reads it, so the steps are timed as what each
    // adds to the frame composed up to it.
    void Frame(ID2D1Bitmap1* spare, int made = 3) {
        context->BeginDraw();
        const D2D1_MATRIX_3X2_F turned = TurnedPlacement();
        ComposeLayer(background.Get(), layers[0].Get(), turned, 1.f, -1, result.Get());
        if (made > 1)
            ComposeLayer(result.Get(), layers[1].Get(), D2D1::IdentityMatrix(), 0.5f,
                         D2D1_BLEND_MODE_SCREEN, spare);
        if (made > 2) {
            ComPtr<ID2D1Effect> blur;
            context->CreateEffect(CLSID_D2D1GaussianBlur, &blur);
            blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 3.f);
            blur->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD));
            blur->SetInput(0, layers[2].Get());
            ComPtr<ID2D1Image> blurred;
            blur->GetOutput(&blurred);
            ComposeLayer(spare, blurred.Get(), D2D1::IdentityMatrix(), 1.f, -1, result.Get());
        }
        context->EndDraw();
    }

    // The same three layers with nothing to compute but the combination: each drawn whole and
    // unmoved, source-over at full, half and full opacity. What this frame costs beyond the
    // byte bound is the layer-by-layer way of composing (each step reads the frame so far and
    // writes the next, and the half-opaque layer is drawn into a target of its own first), not
    // arithmetic.
    void MovedFrame(ID2D1Bitmap1* spare) {
        context->BeginDraw();
        ComposeLayer(background.Get(), layers[0].Get(), D2D1::IdentityMatrix(), 1.f, -1,
                     result.Get());
        ComposeLayer(result.Get(), layers[1].Get(), D2D1::IdentityMatrix(), 0.5f, -1, spare);
        ComposeLayer(spare, layers[2].Get(), D2D1::IdentityMatrix(), 1.f, -1, result.Get());
        context->EndDraw();
    }
};

// The whole frame, its first `made` layers, or the moved frame.
double MillisecondsPerFrame(Scene& scene, ID2D1Bitmap1* spare, int frames, bool moved = false,
                            int made = 3) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        if (moved)
            scene.MovedFrame(spare);
        else
            scene.Frame(spare, made);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
               .count() /
           frames;
}

// The byte bound: four frames read, one written, over the same threads the frame uses, at the
// speed the memory allows. The loop works sixteen bytes at a time (SSE2, which every x86-64 has,
// at the benchmark's own flags): a byte at a time it would measure the loop, not the bytes, and
// flatter every frame set beside it by several times. The median of a few runs.
double MillisecondsToMoveTheFrameBytes(int runs, int rounds) {
    typedef BYTE Bytes16 __attribute__((vector_size(16)));
    const std::size_t n = kFrameBytes;
    static std::vector<BYTE> in[4] = {std::vector<BYTE>(n, 1), std::vector<BYTE>(n, 2),
                                      std::vector<BYTE>(n, 3), std::vector<BYTE>(n, 4)};
    static std::vector<BYTE> out(n);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r) {
            rfpar::ForRanges(std::size_t(0), n, std::size_t(1) << 16,
                             [&](std::size_t a, std::size_t b) {
                                 const BYTE *p = in[0].data(), *q = in[1].data(), *u = in[2].data(),
                                            *v = in[3].data();
                                 BYTE* o = out.data();
                                 std::size_t i = a;
                                 for (; i + 16 <= b; i += 16) {
                                     Bytes16 x[4];
                                     std::memcpy(&x[0], p + i, 16);
                                     std::memcpy(&x[1], q + i, 16);
                                     std::memcpy(&x[2], u + i, 16);
                                     std::memcpy(&x[3], v + i, 16);
                                     const Bytes16 m0 = x[0] > x[1] ? x[0] : x[1];
                                     const Bytes16 m1 = x[2] > x[3] ? x[2] : x[3];
                                     const Bytes16 m = m0 > m1 ? m0 : m1;
                                     std::memcpy(o + i, &m, 16);
                                 }
                                 for (; i < b; ++i)
                                     o[i] = std::max(std::max(p[i], q[i]), std::max(u[i], v[i]));
                             });
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count() /
            rounds);
    }
    return rfbench::Median(times);
}

// Multiply-adds a thread does in a millisecond at the widest vector the machine runs: chains of
// fused multiply-adds, enough of them in flight to hide their latency.
constexpr int kChains = 12;
constexpr long kFmaRounds = 1 << 20;
double LaneFmasPerMs(std::chrono::steady_clock::time_point t0, int lanes) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return double(kChains) * kFmaRounds * lanes / ms;
}
__attribute__((target("avx512f"))) double Avx512FmasPerMs() {
    __m512 a[kChains];
    for (__m512& v : a)
        v = _mm512_set1_ps(0.5f);
    const __m512 m = _mm512_set1_ps(0.9999f), c = _mm512_set1_ps(1e-7f);
    const auto t0 = std::chrono::steady_clock::now();
    for (long k = 0; k < kFmaRounds; ++k)
#pragma GCC unroll 12
        for (__m512& v : a)
            v = _mm512_fmadd_ps(v, m, c);
    const double rate = LaneFmasPerMs(t0, 16);
    __m512 sum = a[0];
    for (int i = 1; i < kChains; ++i)
        sum = _mm512_add_ps(sum, a[i]);
    float lanes[16];
    _mm512_storeu_ps(lanes, sum);
    benchmark::DoNotOptimize(lanes[0]);
    return rate;
}
__attribute__((target("avx2,fma"))) double Avx2FmasPerMs() {
    __m256 a[kChains];
    for (__m256& v : a)
        v = _mm256_set1_ps(0.5f);
    const __m256 m = _mm256_set1_ps(0.9999f), c = _mm256_set1_ps(1e-7f);
    const auto t0 = std::chrono::steady_clock::now();
    for (long k = 0; k < kFmaRounds; ++k)
#pragma GCC unroll 12
        for (__m256& v : a)
            v = _mm256_fmadd_ps(v, m, c);
    const double rate = LaneFmasPerMs(t0, 8);
    __m256 sum = a[0];
    for (int i = 1; i < kChains; ++i)
        sum = _mm256_add_ps(sum, a[i]);
    benchmark::DoNotOptimize(_mm256_cvtss_f32(sum));
    return rate;
}
double ThreadFmasPerMs() {
    if (rfcpu::HasAvx512F())
        return Avx512FmasPerMs();
    if (rfcpu::HasAvx2())
        return Avx2FmasPerMs();
    return 0;
}

// The multiply-adds every thread of the frame's does in a millisecond, all running at once; the
// median of a few runs.
double FmasPerMs(int threads, int runs) {
    std::vector<double> rates;
    for (int run = 0; run < runs; ++run) {
        std::vector<double> each(std::size_t(threads), 0);
        rfpar::ForEachPart(threads, [&](int i) { each[std::size_t(i)] = ThreadFmasPerMs(); });
        double sum = 0;
        for (double r : each)
            sum += r;
        rates.push_back(sum);
    }
    return rfbench::Median(rates);
}

// Frame pixels whose centres the turned layer covers: each takes its bilinear taps.
double TurnedLayerPixels() {
    const D2D1_MATRIX_3X2_F m = TurnedPlacement();
    const double det = double(m._11) * m._22 - double(m._12) * m._21;
    double covered = 0;
    for (UINT32 y = 0; y < kH; ++y)
        for (UINT32 x = 0; x < kW; ++x) {
            // The pixel centre in layer pixels (the placement inverted).
            const double dx = x + 0.5 - m._31, dy = y + 0.5 - m._32;
            const double u = (dx * m._22 - dy * m._21) / det;
            const double v = (dy * m._11 - dx * m._12) / det;
            covered += u >= 0 && u < kW && v >= 0 && v < kH;
        }
    return covered;
}

// The multiply-adds the frame cannot avoid: the blur's two passes of 19 taps over four channels
// of every pixel, and three lerps a channel for each pixel of the turned layer.
constexpr int kBlurTaps = 19; // a standard deviation of 3: 3 sigma each side and the centre
double FrameMultiplyAdds() {
    const double pixels = double(kW) * kH;
    return pixels * 4 * 2 * kBlurTaps + TurnedLayerPixels() * 4 * 3;
}

// Another process spinning on the given cores while it lives.
class SpinningLoad {
public:
    explicit SpinningLoad(const cpu_set_t& cores) {
        pid_ = fork();
        if (pid_ == 0) {
            sched_setaffinity(0, sizeof(cores), &cores);
            for (;;)
                asm volatile("");
        }
        usleep(100000); // let the scheduler see it as a running task
    }
    ~SpinningLoad() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    SpinningLoad(const SpinningLoad&) = delete;
    SpinningLoad& operator=(const SpinningLoad&) = delete;

private:
    pid_t pid_ = -1;
};

// Rows: threads (0: every usable core). Each row reports the frame, its bounds on the same
// threads (bytes_ms alone and bytes_ms + arithmetic_ms), the frame's ratio to each, and the frame
// again beside a spinning process on the same cores; all medians of several runs, as the machine
// the benchmark runs on may be busy with other work. With the spinner's one thread among the
// frame's, a fair scheduler leaves the frame threads / (threads + 1) of the cores: busy_floor is
// the ratio that share allows at best.
void BM_ComposeThreeLayerFrame(benchmark::State& state) {
    const int usable = rfpar::UsableCores();
    const int threads = state.range(0) > 0 ? std::min<int>(int(state.range(0)), usable) : usable;
    cpu_set_t saved;
    sched_getaffinity(0, sizeof(saved), &saved);
    const cpu_set_t cores = rfbench::PinToFirstCoreSet(threads);
    rfpar::SetThreadLimit(threads);
    Scene scene;
    ComPtr<ID2D1Bitmap1> spare;
    scene.Make(spare, nullptr);
    // The first frames fill the engine's buffer pool; steady-state frames are what count.
    MillisecondsPerFrame(scene, spare.Get(), 3);
    MillisecondsPerFrame(scene, spare.Get(), 2, true);
    std::vector<double> quiet, busy, moved, partTimes[2];
    for (auto _ : state)
        for (int run = 0; run < 3; ++run) {
            quiet.push_back(MillisecondsPerFrame(scene, spare.Get(), 5));
            for (int k = 0; k < 2; ++k)
                partTimes[k].push_back(MillisecondsPerFrame(scene, spare.Get(), 5, false, k + 1));
            moved.push_back(MillisecondsPerFrame(scene, spare.Get(), 5, true));
        }
    const double frameMs = rfbench::Median(quiet);
    const double movedMs = rfbench::Median(moved);
    const double bytesMs = MillisecondsToMoveTheFrameBytes(9, 4);
    const double fmasPerMs = FmasPerMs(threads, 5);
    const double arithmeticMs = fmasPerMs > 0 ? FrameMultiplyAdds() / fmasPerMs : 0;
    const double boundMs = bytesMs + arithmeticMs;
    {
        SpinningLoad load(cores);
        for (int run = 0; run < 7; ++run)
            busy.push_back(MillisecondsPerFrame(scene, spare.Get(), 5));
    }
    const double busyMs = rfbench::Median(busy);
    rfpar::SetThreadLimit(0);
    sched_setaffinity(0, sizeof(saved), &saved);
    state.counters["threads"] = threads;
    state.counters["frame_ms"] = frameMs;
    state.counters["bytes_ms"] = bytesMs;
    state.counters["arithmetic_ms"] = arithmeticMs;
    state.counters["bytes_plus_arithmetic_ms"] = boundMs;
    // Both bounds: the bytes alone is what no compose can beat, bytes plus arithmetic what this
    // frame's blur and taps cannot beat at peak rate.
    state.counters["frame_over_bytes"] = frameMs / bytesMs;
    state.counters["frame_over_bytes_plus_arithmetic"] = frameMs / boundMs;
    const double turnedMs = rfbench::Median(partTimes[0]);
    const double screenedMs = rfbench::Median(partTimes[1]);
    state.counters["turned_ms"] = turnedMs;
    state.counters["screen_ms"] = screenedMs - turnedMs;
    state.counters["blurred_ms"] = frameMs - screenedMs;
    state.counters["moved_ms"] = movedMs;
    state.counters["moved_over_bytes"] = movedMs / bytesMs;
    state.counters["busy_frame_ms"] = busyMs;
    state.counters["busy_over_quiet"] = busyMs / frameMs;
    state.counters["busy_floor"] = double(threads + 1) / threads;
    // Which rows composed the frame: the widest the machine runs, or the general float path.
    state.SetLabel(!rfd2d::FastRowsActive() ? "rows: general"
                   : rfcpu::HasAvx512Full() ? "rows: AVX-512"
                                            : "rows: AVX2");
}
BENCHMARK(BM_ComposeThreeLayerFrame)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
