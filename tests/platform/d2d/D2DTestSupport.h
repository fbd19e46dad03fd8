// A factory, device and context for the engine's tests, with bitmap helpers.
#pragma once

#include "platform/d2d/BitmapRows.h"
#include "platform/d2d/D2DInterfaces.h"
#include "platform/d2d/Dxgi.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

// Each test gets a fresh Direct2D context on a hardware Direct3D 11 device, and the helpers below
// all work through that one context. Draw leaves it without a target, so a test that draws by hand
// must set its own. Helpers that return a value check with EXPECT, because ASSERT can only return
// from a void function; they carry on after a failure.
class D2DTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, rf_uuidof<ID2D1Factory1>(),
                                    nullptr, reinterpret_cast<void**>(&factory)),
                  S_OK);
        ComPtr<ID3D11Device> d3d;
        // Direct2D can only share surfaces with a Direct3D device created with BGRA support.
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                    D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0, D3D11_SDK_VERSION,
                                    &d3d, nullptr, nullptr),
                  S_OK);
        ComPtr<IDXGIDevice> dxgi;
        ASSERT_EQ(d3d.As(&dxgi), S_OK);
        ASSERT_EQ(factory->CreateDevice(dxgi.Get(), &device), S_OK);
        ASSERT_EQ(device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &context), S_OK);
        // Coordinates count pixels whatever the DPI, so the numbers in a test match the pixel
        // indexes in the bytes read back.
        context->SetUnitMode(D2D1_UNIT_MODE_PIXELS);
    }

    ComPtr<ID2D1Bitmap1> MakeBitmap(UINT32 w, UINT32 h, DXGI_FORMAT format,
                                    const void* data = nullptr, UINT32 pitch = 0,
                                    D2D1_BITMAP_OPTIONS options = D2D1_BITMAP_OPTIONS_TARGET) {
        ComPtr<ID2D1Bitmap1> b;
        const auto props = D2D1::BitmapProperties1(
            options, D2D1::PixelFormat(format, D2D1_ALPHA_MODE_PREMULTIPLIED));
        EXPECT_EQ(context->CreateBitmap({w, h}, data, pitch, &props, &b), S_OK);
        return b;
    }
    // BGRA 8-bit pixels given as 0xAARRGGBB values, row 0 first.
    ComPtr<ID2D1Bitmap1> MakeBgra(UINT32 w, UINT32 h, const std::vector<UINT32>& argb) {
        // The low byte goes first: 0xFF102030 is stored as 30 20 10 FF, which is B, G, R, A. The
        // vector must hold w * h values, because the bitmap is filled from h rows of w * 4 bytes.
        std::vector<BYTE> bytes(argb.size() * 4);
        for (std::size_t i = 0; i < argb.size(); ++i) {
            bytes[4 * i + 0] = BYTE(argb[i]);
            bytes[4 * i + 1] = BYTE(argb[i] >> 8);
            bytes[4 * i + 2] = BYTE(argb[i] >> 16);
            bytes[4 * i + 3] = BYTE(argb[i] >> 24);
        }
        return MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, bytes.data(), w * 4);
    }
    std::vector<BYTE> Read(ID2D1Bitmap1* b) {
        const D2D1_SIZE_U s = b->GetPixelSize();
        // Bytes per pixel. A format not named here counts as 16 bytes, so one of another size
        // needs its own case or the buffer and pitch come out wrong.
        const UINT32 bpp = b->GetPixelFormat().format == DXGI_FORMAT_A8_UNORM             ? 1
                           : b->GetPixelFormat().format == DXGI_FORMAT_B8G8R8A8_UNORM     ? 4
                           : b->GetPixelFormat().format == DXGI_FORMAT_R16G16B16A16_UNORM ? 8
                                                                                          : 16;
        std::vector<BYTE> out(std::size_t(s.width) * s.height * bpp);
        // The pitch is exactly one row of pixels, so rows are packed without padding; Pixel relies
        // on this for its index.
        EXPECT_EQ(ReadD2DBitmapRows(b, out.data(), s.width * bpp, D2DRowOrder::Storage), S_OK);
        return out;
    }
    // The BGRA 8-bit pixel at (x, y) as 0xAARRGGBB.
    UINT32 Pixel(ID2D1Bitmap1* b, UINT32 x, UINT32 y) {
        const auto bytes = Read(b);
        // For example, (2, 1) in a bitmap 4 pixels wide starts at byte (1 * 4 + 2) * 4 = 24.
        const std::size_t i = (std::size_t(y) * b->GetPixelSize().width + x) * 4;
        return UINT32(bytes[i]) | UINT32(bytes[i + 1]) << 8 | UINT32(bytes[i + 2]) << 16 |
               UINT32(bytes[i + 3]) << 24;
    }
    std::vector<float> ReadFloat(ID2D1Bitmap1* b) {
        const auto bytes = Read(b);
        std::vector<float> f(bytes.size() / 4);
        std::memcpy(f.data(), bytes.data(), bytes.size());
        return f;
    }
    // Drawing calls return nothing themselves, so an error made in the body surfaces at EndDraw.
    // Clearing the target afterwards frees the bitmap to serve as an input or a copy source.
    void Draw(ID2D1Bitmap1* target, auto&& body) {
        context->SetTarget(target);
        context->BeginDraw();
        body();
        EXPECT_EQ(context->EndDraw(), S_OK);
        context->SetTarget(nullptr);
    }
    // The bytes of an effect of the class over the input, drawn into a new BGRA 8-bit target.
    std::vector<BYTE> DrawEffectOver(REFCLSID kind, ID2D1Image* input, UINT32 w, UINT32 h) {
        ComPtr<ID2D1Effect> effect;
        EXPECT_EQ(context->CreateEffect(kind, &effect), S_OK);
        // Without an effect the caller gets an empty vector instead of a null dereference.
        if (!effect)
            return {};
        effect->SetInput(0, input);
        ComPtr<ID2D1Image> out;
        effect->GetOutput(&out);
        auto target = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
        Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
        return Read(target.Get());
    }
    // The ways a caller writes a bitmap of 8-bit BGRA pixels: drawn into (a clear), part of it
    // copied from memory, all of it copied from another bitmap.
    struct Write {
        const char* name;
        std::function<void(ID2D1Bitmap1*)> write;
    };
    // Two of the functions capture the fixture, so the list must not outlive the test.
    std::vector<Write> WaysToWrite() {
        return {
            {"drawn into",
             [this](ID2D1Bitmap1* b) {
                 const D2D1_COLOR_F red{1, 0, 0, 1};
                 Draw(b, [&] { context->Clear(&red); });
             }},
            {"copied into from memory",
             [](ID2D1Bitmap1* b) {
                 const BYTE zeros[16] = {};
                 // Two rows of two 4-byte pixels make the pitch 8 and the data 16 bytes; the
                 // bitmap must be at least 2 by 2.
                 const D2D1_RECT_U corner{0, 0, 2, 2};
                 b->CopyFromMemory(&corner, zeros, 8);
             }},
            {"copied into from a bitmap",
             [this](ID2D1Bitmap1* b) {
                 const D2D1_SIZE_U size = b->GetPixelSize();
                 // The copy does not convert, so the source has the same format, and the same size
                 // so that it covers everything.
                 const auto blank = MakeBitmap(size.width, size.height, DXGI_FORMAT_B8G8R8A8_UNORM);
                 b->CopyFromBitmap(nullptr, blank.Get(), nullptr);
             }},
        };
    }
    ComPtr<ID2D1Effect> Effect(REFCLSID id) {
        ComPtr<ID2D1Effect> e;
        EXPECT_EQ(context->CreateEffect(id, &e), S_OK);
        return e;
    }

    // Members are released in reverse order: context, device, then factory.
    ComPtr<ID2D1Factory1> factory;
    ComPtr<ID2D1Device> device;
    ComPtr<ID2D1DeviceContext> context;
};
