// Composes a 1920x1080 frame from three full-frame layers the way the layer renderer does: one
// scaled and rotated, one at half opacity through a blend mode, one through a Gaussian blur. The
// time per frame is reported beside the time of copying the same bytes, measured in the same run.
#include "platform/d2d/D2DInterfaces.h"
#include "platform/d2d/Dxgi.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr UINT32 kW = 1920, kH = 1080;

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
        std::vector<BYTE> pixels(std::size_t(kW) * kH * 4);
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

    // One layer: its image drawn into the layer target, then the target combined with the
    // composition so far into the next result.
    void ComposeLayer(ID2D1Bitmap1* below, ID2D1Image* layerImage, const D2D1_MATRIX_3X2_F& place,
                      float opacity, int blendMode, ID2D1Bitmap1* out) {
        context->SetTarget(layerTarget.Get());
        context->Clear(nullptr);
        context->SetTransform(&place);
        ComPtr<ID2D1Bitmap> asBitmap;
        if (SUCCEEDED(layerImage->QueryInterface(rf_uuidof<ID2D1Bitmap>(),
                                                 reinterpret_cast<void**>(&asBitmap))))
            context->DrawBitmap(asBitmap.Get(), nullptr, opacity);
        else
            context->DrawImage(layerImage);
        const D2D1_MATRIX_3X2_F identity = D2D1::IdentityMatrix();
        context->SetTransform(&identity);
        ComPtr<ID2D1Effect> combine;
        if (blendMode < 0) {
            context->CreateEffect(CLSID_D2D1Composite, &combine);
        } else {
            context->CreateEffect(CLSID_D2D1Blend, &combine);
            combine->SetValue(D2D1_BLEND_PROP_MODE, UINT32(blendMode));
        }
        combine->SetInput(0, below);
        combine->SetInput(1, layerTarget.Get());
        ComPtr<ID2D1Image> image;
        combine->GetOutput(&image);
        context->SetTarget(out);
        context->DrawImage(image.Get(), nullptr, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                           D2D1_COMPOSITE_MODE_SOURCE_COPY);
    }

    void Frame(ID2D1Bitmap1* spare) {
        context->BeginDraw();
        const D2D1_MATRIX_3X2_F turned =
            D2D1::Multiply(D2D1::ScaleMatrix(0.8f, 0.8f, {kW / 2.f, kH / 2.f}),
                           D2D1::RotationMatrix(12.f, {kW / 2.f, kH / 2.f}));
        ComposeLayer(background.Get(), layers[0].Get(), turned, 1.f, -1, result.Get());
        ComposeLayer(result.Get(), layers[1].Get(), D2D1::IdentityMatrix(), 0.5f,
                     D2D1_BLEND_MODE_SCREEN, spare);
        ComPtr<ID2D1Effect> blur;
        context->CreateEffect(CLSID_D2D1GaussianBlur, &blur);
        blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 3.f);
        blur->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD));
        blur->SetInput(0, layers[2].Get());
        ComPtr<ID2D1Image> blurred;
        blur->GetOutput(&blurred);
        ComposeLayer(spare, blurred.Get(), D2D1::IdentityMatrix(), 1.f, -1, result.Get());
        context->EndDraw();
    }
};

void BM_ComposeThreeLayerFrame(benchmark::State& state) {
    Scene scene;
    ComPtr<ID2D1Bitmap1> spare;
    scene.Make(spare, nullptr);
    // The first frames fill the engine's buffer pool; steady-state frames are what count.
    for (int i = 0; i < 3; ++i)
        scene.Frame(spare.Get());
    std::int64_t frames = 0;
    const auto f0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        scene.Frame(spare.Get());
        ++frames;
    }
    const double frameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count() /
        double(std::max<std::int64_t>(frames, 1));

    // The bandwidth bound: copying the bytes a frame must read and write at least once (four
    // source frames in, three layer targets and three results out: ten frames of bytes).
    const std::size_t frameBytes = std::size_t(kW) * kH * 4;
    std::vector<BYTE> from(frameBytes * 5, 1), to(frameBytes * 5, 0);
    const int copies = 8;
    const auto c0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 2 * copies; ++i) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    const double copyMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - c0).count() /
        copies;
    state.counters["frame_ms"] = frameMs;
    state.counters["copy_ms"] = copyMs;
    state.counters["copy_GBps"] = double(from.size()) * 2 / (copyMs * 1e6);
    state.counters["frame_over_copy"] = frameMs / copyMs;
}
BENCHMARK(BM_ComposeThreeLayerFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
