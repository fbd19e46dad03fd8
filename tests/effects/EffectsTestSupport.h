// Shared set-up of the effects tests: an image factory, the drawing manager and one context,
// with helpers to make bitmaps and read them back.
#pragma once

#include "effects/Direct2DManager.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/d2d/BitmapRows.h"
#include "platform/d2d/FailureHooks.h"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        D2DManagerRef manager = CDirect2DManager::GetInstance();
        ASSERT_TRUE(manager);
        ComPtr<ID3D11Device1> d3d;
        ComPtr<IDXGIDevice> dxgi;
        wrapper = manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false);
        ASSERT_TRUE(wrapper);
        context = wrapper->GetDeviceContext();
    }
    void TearDown() override {
        wrapper.reset();
        context.Reset();
        CDirect2DManager::ReleaseInstance();
        DestroyDIBFactory();
        SetDXGIAdapterDescriptions(nullptr, 0);
        SetD2DHardwarePrecision16(TRUE);
        for (int p = 0; p < int(D2DFailurePoint::Count); ++p)
            SetD2DFailureHook(D2DFailurePoint(p), S_OK, 0);
    }

    CDIBPtr MakeDIB(int width, int height, int bits) {
        return GetDIBFactory()->GetDIB(width, height, bits, 0, nullptr, nullptr, FALSE, 0);
    }
    ComPtr<ID2D1Bitmap1> MakeBitmap(UINT32 w, UINT32 h, DXGI_FORMAT format,
                                    const void* data = nullptr, UINT32 pitch = 0) {
        ComPtr<ID2D1Bitmap1> b;
        const auto props = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(format, D2D1_ALPHA_MODE_PREMULTIPLIED));
        EXPECT_EQ(context->CreateBitmap({w, h}, data, pitch, &props, &b), S_OK);
        return b;
    }
    // Premultiplied BGRA pixels given as 0xAARRGGBB, row 0 first.
    ComPtr<ID2D1Bitmap1> MakeBgra(UINT32 w, UINT32 h, const std::vector<UINT32>& argb) {
        std::vector<BYTE> bytes(argb.size() * 4);
        std::memcpy(bytes.data(), argb.data(), bytes.size());
        return MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, bytes.data(), w * 4);
    }
    ComPtr<ID2D1Bitmap1> MakeA8(UINT32 w, UINT32 h, const std::vector<BYTE>& alpha) {
        return MakeBitmap(w, h, DXGI_FORMAT_A8_UNORM, alpha.data(), w);
    }
    static UINT32 BytesPerPixel(ID2D1Bitmap* b) {
        switch (b->GetPixelFormat().format) {
        case DXGI_FORMAT_A8_UNORM:
            return 1;
        case DXGI_FORMAT_R16G16B16A16_UNORM:
            return 8;
        case DXGI_FORMAT_R32G32B32A32_FLOAT:
            return 16;
        default:
            return 4;
        }
    }
    std::vector<BYTE> Read(ID2D1Bitmap* b) {
        const D2D1_SIZE_U s = b->GetPixelSize();
        const UINT32 bpp = BytesPerPixel(b);
        std::vector<BYTE> out(std::size_t(s.width) * s.height * bpp);
        EXPECT_EQ(ReadD2DBitmapRows(b, out.data(), s.width * bpp, D2DRowOrder::Storage), S_OK);
        return out;
    }
    // Every channel of a BGRA-byte or RGBA-float bitmap as a double in [0, 1], row 0 first, into
    // a buffer the caller keeps from frame to frame: the doubles of a full-HD frame are more than
    // the allocator keeps for reuse, and fresh pages for each frame took a third of a long test.
    void ReadChannels(ID2D1Bitmap* b, std::vector<double>& out) {
        const auto bytes = Read(b);
        if (b->GetPixelFormat().format == DXGI_FORMAT_R32G32B32A32_FLOAT) {
            out.resize(bytes.size() / sizeof(float));
            for (std::size_t i = 0; i < out.size(); ++i) {
                float f;
                std::memcpy(&f, &bytes[i * sizeof(float)], sizeof f);
                out[i] = f;
            }
        } else {
            out.resize(bytes.size());
            for (std::size_t i = 0; i < out.size(); ++i)
                out[i] = bytes[i] / 255.0;
        }
    }
    // Every BGRA pixel as 0xAARRGGBB, row 0 first.
    std::vector<UINT32> Pixels(ID2D1Bitmap* b) {
        const auto bytes = Read(b);
        std::vector<UINT32> p(bytes.size() / 4);
        std::memcpy(p.data(), bytes.data(), bytes.size());
        return p;
    }
    UINT32 Pixel(ID2D1Bitmap* b, UINT32 x, UINT32 y) {
        return Pixels(b)[std::size_t(y) * b->GetPixelSize().width + x];
    }
    void Frame(auto&& body) {
        wrapper->BeginDraw();
        body();
        EXPECT_EQ(wrapper->EndDraw(), S_OK);
    }

    std::shared_ptr<CDirect2DContextWrapper> wrapper;
    ComPtr<ID2D1DeviceContext> context;
};

// How many times part occurs in text, overlapping ones included.
inline int Count(const std::wstring& text, const std::wstring& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Channel c (0 blue ... 3 alpha) of a 0xAARRGGBB pixel.
inline int Channel(UINT32 pixel, int c) {
    return int((pixel >> (8 * c)) & 0xFF);
}

// Whether two pixels agree within tolerance on every channel.
inline ::testing::AssertionResult Near(UINT32 actual, UINT32 expected, int tolerance) {
    for (int c = 0; c < 4; ++c)
        if (std::abs(Channel(actual, c) - Channel(expected, c)) > tolerance)
            return ::testing::AssertionFailure()
                   << std::hex << "0x" << actual << " is not near 0x" << expected;
    return ::testing::AssertionSuccess();
}
