// Shared pieces of the tests of the photo filters that keep their own effect (dehaze, skin
// tune): images of 8 or 16 bits from a colour function, their pixels as fractions, float
// pictures for the kernels and a kernel runner.
#pragma once

#include "../effects/EffectsTestSupport.h"
#include "imaging/PixelFormat.h"
#include "platform/d2d/PixelShader.h"

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

struct Rgba {
    double r, g, b, a;
};

// A 296 (8-bit) or 48 (16-bit) image whose pixel (x, y from the top) is f(x, y), unpremultiplied.
inline CDIBPtr MakeImage(int width, int height, int format,
                         const std::function<Rgba(int, int)>& f) {
    const int bits = format == PF_RGBA64 ? 64 : 32;
    CDIBPtr dib = GetDIBFactory()->GetDIB(width, height, bits, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba c = f(x, y);
            const int row = height - 1 - y;
            if (format == PF_RGBA64) {
                auto* p = reinterpret_cast<WORD*>(dib->GetRow(row)) + 4 * x;
                p[0] = WORD(std::lround(std::clamp(c.r, 0.0, 1.0) * 65535));
                p[1] = WORD(std::lround(std::clamp(c.g, 0.0, 1.0) * 65535));
                p[2] = WORD(std::lround(std::clamp(c.b, 0.0, 1.0) * 65535));
                p[3] = WORD(std::lround(std::clamp(c.a, 0.0, 1.0) * 65535));
            } else {
                BYTE* p = dib->GetRow(row) + 4 * x;
                p[0] = BYTE(std::lround(std::clamp(c.b, 0.0, 1.0) * 255));
                p[1] = BYTE(std::lround(std::clamp(c.g, 0.0, 1.0) * 255));
                p[2] = BYTE(std::lround(std::clamp(c.r, 0.0, 1.0) * 255));
                p[3] = BYTE(std::lround(std::clamp(c.a, 0.0, 1.0) * 255));
            }
        }
    return dib;
}

// Pixel (x, y from the top) of a 296, 48 or 40 image as fractions.
inline Rgba PixelAt(const CDIBPtr& dib, int x, int y) {
    const int row = dib->GetHeight() - 1 - y;
    if (dib->GetPixelFormat() == PF_RGBA64) {
        const auto* p = reinterpret_cast<const WORD*>(dib->GetRow(row)) + 4 * x;
        return {p[0] / 65535.0, p[1] / 65535.0, p[2] / 65535.0, p[3] / 65535.0};
    }
    const int step = dib->GetBitCount() / 8;
    const BYTE* p = dib->GetRow(row) + step * x;
    return {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, step == 4 ? p[3] / 255.0 : 1.0};
}

inline double Luma(const Rgba& c) {
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// A premultiplied float picture over rect (which need not start at the origin).
struct FloatPicture {
    D2D1_RECT_L rect;
    std::vector<float> px;
    D2D1ShaderImage View() const {
        return {px.data(), rect, std::size_t(rect.right - rect.left) * 4, rect};
    }
    const float* At(LONG x, LONG y) const {
        return px.data() +
               (std::size_t(y - rect.top) * (rect.right - rect.left) + (x - rect.left)) * 4;
    }
};

// Random colours over rect with two transparent corners and one half-transparent pixel, so
// that kernels meet the picture's edges.
inline FloatPicture RandomPicture(D2D1_RECT_L rect, unsigned seed) {
    const LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
    FloatPicture p{rect, std::vector<float>(std::size_t(w) * h * 4)};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            float* o = p.px.data() + (std::size_t(y) * w + x) * 4;
            const float a = (x == 0 && y == 0) || (x == w - 1 && y == h - 1) ? 0.f
                            : x == 1 && y == 0                               ? 0.5f
                                                                             : 1.f;
            for (int c = 0; c < 3; ++c)
                o[c] = unit(random) * a;
            o[3] = a;
        }
    return p;
}

// Runs a kernel over output, row by row, and hands each pixel with the reference's value for
// it to check; returns the largest difference.
inline double
KernelDifference(D2D1PixelShaderKernel kernel, D2D1ShaderArgs args, D2D1_RECT_L output,
                 const std::function<void(LONG x, LONG y, double expected[4])>& reference) {
    args.output = output;
    const LONG w = output.right - output.left;
    std::vector<float> row(std::size_t(w) * 4);
    double worst = 0;
    for (LONG y = output.top; y < output.bottom; ++y) {
        kernel(args, y, row.data());
        for (LONG i = 0; i < w; ++i) {
            double expected[4];
            reference(output.left + i, y, expected);
            for (int c = 0; c < 4; ++c)
                worst =
                    std::max(worst, std::abs(double(row[std::size_t(i) * 4 + c]) - expected[c]));
        }
    }
    return worst;
}

// Records what a transform hands its draw info.
struct RecordingDrawInfo final : ID2D1DrawInfo {
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count; }
    ULONG Release() override { return --count; }
    HRESULT SetInputDescription(UINT32, D2D1_INPUT_DESCRIPTION) override { return S_OK; }
    HRESULT SetOutputBuffer(D2D1_BUFFER_PRECISION, D2D1_CHANNEL_DEPTH) override { return S_OK; }
    void SetCached(BOOL) override {}
    void SetInstructionCountHint(UINT32) override {}
    HRESULT SetPixelShaderConstantBuffer(const BYTE* buffer, UINT32 size) override {
        constants.assign(buffer, buffer + size);
        return S_OK;
    }
    HRESULT SetResourceTexture(UINT32 index, ID2D1ResourceTexture* texture) override {
        textureIndex = index;
        this->texture = texture;
        return S_OK;
    }
    HRESULT SetPixelShader(REFGUID id, D2D1_PIXEL_OPTIONS) override {
        shader = id;
        return S_OK;
    }
    float At(std::size_t offset) const {
        float v;
        std::memcpy(&v, constants.data() + offset, 4);
        return v;
    }
    ULONG count = 1;
    GUID shader{};
    std::vector<BYTE> constants;
    UINT32 textureIndex = ~0u;
    ID2D1ResourceTexture* texture = nullptr;
};

// How many references an object has besides the caller's probe.
inline ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// Creates an effect of class T on context through a registration whose factory remembers the
// object it makes (the effect's inner state is read through it).
template <class T>
ComPtr<ID2D1Effect> CreateRemembered(ID2D1Factory1* factory, ID2D1DeviceContext* context,
                                     const D2D1_PROPERTY_BINDING* bindings, UINT32 count,
                                     T** object) {
    static T* made = nullptr;
    made = nullptr;
    auto create = [](IUnknown** out) {
        const HRESULT hr = T::CreateInstance(out);
        made = static_cast<T*>(static_cast<ID2D1EffectImpl*>(*out));
        return hr;
    };
    EXPECT_EQ(factory->RegisterEffectFromString(T::kClassId, T::kXml, bindings, count, create),
              S_OK);
    ComPtr<ID2D1Effect> effect;
    EXPECT_EQ(context->CreateEffect(T::kClassId, &effect), S_OK);
    *object = made;
    return effect;
}
