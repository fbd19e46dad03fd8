// The 8-bit fast paths against the general paths they stand in for, on random pixels.
#include "D2DTestSupport.h"
#include "platform/d2d/Raster.h"

#include <limits>
#include <random>

namespace {

using rfd2d::LoadRow;
using rfd2d::StoreRow;

// BGRA bytes as RGBA bytes: the general converter for the same pixels.
std::vector<BYTE> SwapRedBlue(std::vector<BYTE> px) {
    for (std::size_t i = 0; i + 3 < px.size(); i += 4)
        std::swap(px[i], px[i + 2]);
    return px;
}

// Counts that cover the vector body, its tail, and a tail alone.
constexpr LONG kFastPathCounts[] = {1, 3, 4, 5, 7, 8, 13, 64, 1001};

TEST(BgraRowConversionTest, LoadingBgraMatchesLoadingTheSameBytesAsRgba) {
    std::mt19937 rng(7);
    for (const D2D1_ALPHA_MODE alpha : {D2D1_ALPHA_MODE_PREMULTIPLIED, D2D1_ALPHA_MODE_IGNORE})
        for (const LONG count : kFastPathCounts) {
            SCOPED_TRACE(testing::Message() << "count " << count << " alpha mode " << alpha);
            std::vector<BYTE> bgra(std::size_t(count) * 4);
            for (BYTE& b : bgra)
                b = BYTE(rng());
            std::vector<float> fast(bgra.size()), general(bgra.size());
            LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, alpha, bgra.data(), count, fast.data());
            const std::vector<BYTE> rgba = SwapRedBlue(bgra);
            LoadRow(DXGI_FORMAT_R8G8B8A8_UNORM, alpha, rgba.data(), count, general.data());
            EXPECT_EQ(fast, general);
        }
}

TEST(BgraRowConversionTest, StoringBgraMatchesStoringRgbaIncludingOutOfRangeValues) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(-0.25f, 1.25f);
    for (const LONG count : kFastPathCounts) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        std::vector<float> px(std::size_t(count) * 4);
        for (float& v : px)
            v = value(rng);
        // Values exactly on the rounding edges and the range ends, and a NaN (stored as 0).
        px[0] = 0.5f / 255.f, px[std::size_t(count) * 4 - 1] = 1.f;
        if (count > 1)
            px[5] = std::numeric_limits<float>::quiet_NaN();
        std::vector<BYTE> fast(px.size()), general(px.size());
        StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, px.data(), count, fast.data());
        StoreRow(DXGI_FORMAT_R8G8B8A8_UNORM, px.data(), count, general.data());
        EXPECT_EQ(SwapRedBlue(fast), general);
    }
}

TEST(BgraRowConversionTest, EveryByteSurvivesALoadAndStore) {
    std::vector<BYTE> bytes(256 * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = BYTE(i / 4 + i % 4 * 61);
    std::vector<float> f(bytes.size());
    LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED, bytes.data(), 256, f.data());
    std::vector<BYTE> back(bytes.size());
    StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, f.data(), 256, back.data());
    EXPECT_EQ(back, bytes);
}

class FastDrawBitmapTest : public D2DTest {};

// Random premultiplied pixels drawn through a rotation from an 8-bit bitmap (sampled in place, in
// 16-bit integers, to bytes) and from a float bitmap holding the same values (sampled in floats)
// land within a step of each other.
TEST_F(FastDrawBitmapTest, RotatedDrawFromEightBitsMatchesTheFloatSourcePath) {
    constexpr UINT32 kW = 37, kH = 23;
    std::mt19937 rng(3);
    std::vector<BYTE> bgra(std::size_t(kW) * kH * 4);
    std::vector<float> rgbaF(bgra.size());
    for (std::size_t p = 0; p < bgra.size(); p += 4) {
        const BYTE a = BYTE(rng());
        for (int c = 0; c < 3; ++c)
            bgra[p + c] = a ? BYTE(rng() % (a + 1u)) : 0;
        bgra[p + 3] = a;
        rgbaF[p + 0] = bgra[p + 2] / 255.f, rgbaF[p + 1] = bgra[p + 1] / 255.f;
        rgbaF[p + 2] = bgra[p + 0] / 255.f, rgbaF[p + 3] = a / 255.f;
    }
    const auto eight = MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM, bgra.data(), kW * 4);
    const auto floats = MakeBitmap(kW, kH, DXGI_FORMAT_R32G32B32A32_FLOAT, rgbaF.data(), kW * 16);
    const D2D1_MATRIX_3X2_F turn = D2D1::Multiply(D2D1::ScaleMatrix(1.3f, 0.9f, {18.f, 11.f}),
                                                  D2D1::RotationMatrix(23.f, {18.f, 11.f}));
    for (const float opacity : {1.f, 0.5f}) {
        SCOPED_TRACE(testing::Message() << "opacity " << opacity);
        std::vector<float> results[2];
        ID2D1Bitmap1* sources[2] = {eight.Get(), floats.Get()};
        for (int i = 0; i < 2; ++i) {
            const auto target = MakeBitmap(kW, kH, DXGI_FORMAT_R32G32B32A32_FLOAT);
            Draw(target.Get(), [&] {
                context->Clear(D2D1::ColorF(0.2f, 0.4f, 0.6f, 0.8f));
                context->SetTransform(&turn);
                context->DrawBitmap(sources[i], nullptr, opacity);
            });
            results[i] = ReadFloat(target.Get());
        }
        ASSERT_EQ(results[0].size(), results[1].size());
        float worst = 0.f;
        for (std::size_t q = 0; q < results[0].size(); ++q)
            worst = std::max(worst, std::abs(results[0][q] - results[1][q]));
        EXPECT_LE(worst, 1.f / 255.f);
        // The rotation left part of the clear colour showing and covered the centre.
        EXPECT_NE(results[0][0], results[0][(std::size_t(11) * kW + 18) * 4]);
    }
}

TEST_F(FastDrawBitmapTest, ABitmapDrawnIntoItselfReadsItsPixelsFromBeforeTheDraw) {
    constexpr UINT32 kW = 29, kH = 17;
    std::mt19937 rng(5);
    std::vector<UINT32> argb(std::size_t(kW) * kH);
    for (UINT32& p : argb)
        p = 0xFF000000u | (rng() & 0xFFFFFFu);
    const auto self = MakeBgra(kW, kH, argb);
    const auto target = MakeBgra(kW, kH, argb);
    const auto copy = MakeBgra(kW, kH, argb);
    const D2D1_MATRIX_3X2_F turn = D2D1::RotationMatrix(31.f, {14.f, 8.f});
    Draw(self.Get(), [&] {
        context->SetTransform(&turn);
        context->DrawBitmap(self.Get());
    });
    Draw(target.Get(), [&] {
        context->SetTransform(&turn);
        context->DrawBitmap(copy.Get());
    });
    EXPECT_EQ(Read(self.Get()), Read(target.Get()));
}

} // namespace
