// What the 1080p effect benchmarks share beyond the frame: the ramp picture they draw, the
// device context they draw it with, frame-sized bitmaps, and the plain scene that draws one
// effect over a source into a target.
#pragma once

#include "bench/FrameBench.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIBFactory.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace rfbench {

// Colour ramps with detail, opaque, premultiplied BGRA.
inline std::vector<BYTE> RampFrame() {
    std::vector<BYTE> bytes(kFrameBytes);
    for (std::size_t p = 0; p < kFrameBytes; p += 4) {
        const std::size_t i = p / 4, x = i % kW, y = i / kW;
        bytes[p] = BYTE(x * 255 / (kW - 1));
        bytes[p + 1] = BYTE(y * 255 / (kH - 1));
        bytes[p + 2] = BYTE((x ^ y) * 7);
        bytes[p + 3] = 255;
    }
    return bytes;
}

// The DIB factory, the manager and a device context of our own.
inline std::shared_ptr<CDirect2DContextWrapper> CreateFrameContext() {
    CreateDIBFactory();
    CDirect2DManager::CreateInstance();
    ComPtr<ID3D11Device1> d3d;
    ComPtr<IDXGIDevice> dxgi;
    return CDirect2DManager::GetInstance()->CreateDirect2DDeviceContext(d3d, dxgi, false, false);
}

// A frame-sized target bitmap, premultiplied, filled from `data` when there is any.
inline ComPtr<ID2D1Bitmap1> MakeFrameBitmap(CDirect2DContextWrapper& wrapper, const void* data,
                                            UINT32 pitch,
                                            DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM) {
    ComPtr<ID2D1Bitmap1> b;
    const auto props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(format, D2D1_ALPHA_MODE_PREMULTIPLIED));
    wrapper.GetDeviceContext()->CreateBitmap({kW, kH}, data, pitch, &props, &b);
    return b;
}

// One effect drawn over a source frame into a target frame, as a layer's chain is applied.
struct EffectScene {
    std::shared_ptr<CDirect2DContextWrapper> wrapper;
    ComPtr<ID2D1Bitmap1> source, target;

    explicit EffectScene(const void* sourceBytes) : wrapper(CreateFrameContext()) {
        source = Make(sourceBytes);
        target = Make(nullptr);
    }
    ComPtr<ID2D1Bitmap1> Make(const void* data) {
        return MakeFrameBitmap(*wrapper, data, data ? kW * 4 : 0);
    }
    void Draw(ID2D1Effect* effect) {
        ComPtr<ID2D1DeviceContext> context = wrapper->GetDeviceContext();
        ComPtr<ID2D1Image> output;
        effect->GetOutput(&output);
        context->SetTarget(target.Get());
        wrapper->BeginDraw();
        context->DrawImage(output.Get(), nullptr, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                           D2D1_COMPOSITE_MODE_SOURCE_COPY);
        wrapper->EndDraw();
        context->SetTarget(nullptr);
    }
    // Milliseconds per draw of `effect` over the source across `draws` draws.
    double DrawMs(ID2D1Effect* effect, int draws) {
        effect->SetInput(0, source.Get());
        const auto start = Clock::now();
        for (int i = 0; i < draws; ++i)
            Draw(effect);
        return MsSince(start) / double(std::max(draws, 1));
    }
    // Milliseconds per draw of `effect` over the source across the benchmark's iterations, after
    // one draw that warms up.
    double TimeDraws(benchmark::State& state, ID2D1Effect* effect) {
        effect->SetInput(0, source.Get());
        Draw(effect);
        std::int64_t n = 0;
        const auto start = Clock::now();
        for (auto _ : state) {
            Draw(effect);
            ++n;
        }
        return MsSince(start) / double(std::max<std::int64_t>(n, 1));
    }
};

} // namespace rfbench
