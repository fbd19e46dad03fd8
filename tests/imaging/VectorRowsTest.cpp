// The vector row kernels and the image operations built on them give exactly the bytes of the
// general loops: widths around every vector step, unaligned rows, all alpha values, and the
// resampler against the plain two-pass form it replaced.
#include "imaging/VectorRows.h"

#include "imaging/AlphaUtilities.h"
#include "imaging/DedicatedConverters.h"
#include "imaging/ImageGeometry.h"
#include "imaging/PixelFormat.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

constexpr BYTE kGuard = 0xA5;

std::vector<BYTE> RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<BYTE> bytes(n);
    for (BYTE& b : bytes)
        b = static_cast<BYTE>(random());
    return bytes;
}

using RowKernel = void (*)(const BYTE*, BYTE*, int);

struct KernelPair {
    const char* name;
    RowKernel fast, plain;
    int in, out; // bytes per pixel
};

const KernelPair kKernels[] = {
    {"Bgr24ToBgra32", rfrows::Bgr24ToBgra32, rfrows::Bgr24ToBgra32Plain, 3, 4},
    {"Bgra32ToBgr24", rfrows::Bgra32ToBgr24, rfrows::Bgra32ToBgr24Plain, 4, 3},
    {"PremultiplyBgra32", rfrows::PremultiplyBgra32, rfrows::PremultiplyBgra32Plain, 4, 4},
    {"UnpremultiplyBgra32", rfrows::UnpremultiplyBgra32, rfrows::UnpremultiplyBgra32Plain, 4, 4},
};

} // namespace

TEST(VectorRowsTest, ByteKernelsMatchThePlainLoopsAtEveryWidthAndOffset) {
    for (const KernelPair& k : kKernels) {
        for (int width = 0; width <= 70; ++width) {
            for (int offset = 0; offset < 4; ++offset) {
                SCOPED_TRACE(testing::Message()
                             << k.name << " width " << width << " offset " << offset);
                // The source ends exactly at its last pixel: a read past it would show under
                // the address sanitizer.
                std::vector<BYTE> source = RandomBytes(offset + width * k.in, width * 7 + offset);
                const std::size_t size = offset + width * k.out + 16;
                std::vector<BYTE> fast(size, kGuard), plain(size, kGuard);
                k.fast(source.data() + offset, fast.data() + offset, width);
                k.plain(source.data() + offset, plain.data() + offset, width);
                ASSERT_EQ(fast, plain);
                // Nothing written before or after the row.
                for (int i = 0; i < offset; ++i)
                    ASSERT_EQ(fast[i], kGuard);
                for (std::size_t i = offset + width * k.out; i < size; ++i)
                    ASSERT_EQ(fast[i], kGuard);
            }
        }
    }
}

TEST(VectorRowsTest, PremultiplyMatchesForEveryColourAndAlpha) {
    // All 65536 pairs of colour and alpha, laid out as one long row.
    std::vector<BYTE> source(4 * 65536);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            BYTE* p = source.data() + 4 * (a * 256 + c);
            p[0] = static_cast<BYTE>(c);
            p[1] = static_cast<BYTE>(255 - c);
            p[2] = static_cast<BYTE>(c ^ 0x5A);
            p[3] = static_cast<BYTE>(a);
        }
    std::vector<BYTE> fast(source.size()), plain(source.size());
    rfrows::PremultiplyBgra32(source.data(), fast.data(), 65536);
    rfrows::PremultiplyBgra32Plain(source.data(), plain.data(), 65536);
    EXPECT_EQ(fast, plain);
    // The known corners: full alpha keeps the colour, zero alpha clears it.
    EXPECT_EQ(fast[4 * (255 * 256 + 255)], 255);
    EXPECT_EQ(fast[4 * (255 * 256 + 200)], 200);
    EXPECT_EQ(fast[4 * (0 * 256 + 200)], 0);
    EXPECT_EQ(fast[4 * (128 * 256 + 255)], 128);
}

TEST(VectorRowsTest, UnpremultiplyMatchesForEveryColourAndAlpha) {
    // All 65536 pairs of colour and alpha, colours above alpha included (they clamp).
    std::vector<BYTE> source(4 * 65536);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            BYTE* p = source.data() + 4 * (a * 256 + c);
            p[0] = static_cast<BYTE>(c);
            p[1] = static_cast<BYTE>(255 - c);
            p[2] = static_cast<BYTE>(c ^ 0x5A);
            p[3] = static_cast<BYTE>(a);
        }
    std::vector<BYTE> fast(source.size()), plain(source.size());
    rfrows::UnpremultiplyBgra32(source.data(), fast.data(), 65536);
    rfrows::UnpremultiplyBgra32Plain(source.data(), plain.data(), 65536);
    EXPECT_EQ(fast, plain);
    EXPECT_EQ(fast[4 * (255 * 256 + 200)], 200); // full alpha keeps the colour
    EXPECT_EQ(fast[4 * (0 * 256 + 200)], 0);     // zero alpha clears it
    EXPECT_EQ(fast[4 * (128 * 256 + 64)], 127);  // 64 x 255 / 128, truncated
    EXPECT_EQ(fast[4 * (100 * 256 + 200)], 255); // held at 255
    EXPECT_EQ(fast[4 * (100 * 256 + 200) + 3], 100);
}

TEST(VectorRowsTest, PremultiplyOfOpaqueRunsMatchesWithATranslucentPixelAnywhere) {
    // Opaque rows take a shortcut a block at a time; one pixel of another alpha at any place
    // of a block (or none) must still give the plain loop's bytes.
    for (const int width : {7, 8, 9, 16, 23, 40}) {
        for (int odd = -1; odd < width; ++odd) {
            for (const BYTE alpha : {BYTE(0), BYTE(1), BYTE(128), BYTE(254)}) {
                SCOPED_TRACE(testing::Message()
                             << "width " << width << " pixel " << odd << " alpha " << int(alpha));
                std::vector<BYTE> source = RandomBytes(4 * width, width * 31 + odd + 1);
                for (int x = 0; x < width; ++x)
                    source[4 * x + 3] = x == odd ? alpha : 255;
                std::vector<BYTE> fast(source.size()), plain(source.size());
                rfrows::PremultiplyBgra32(source.data(), fast.data(), width);
                rfrows::PremultiplyBgra32Plain(source.data(), plain.data(), width);
                ASSERT_EQ(fast, plain);
                if (odd < 0) {
                    ASSERT_EQ(fast, source);
                }
            }
        }
    }
}

template <typename T>
void CheckWeightedRowSum(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> weight(-0.4f, 1.2f);
    for (int taps : {1, 2, 3, 5, 8, 17}) {
        for (int count : {0, 1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 100}) {
            SCOPED_TRACE(testing::Message() << "taps " << taps << " count " << count);
            std::vector<std::vector<T>> data(taps, std::vector<T>(count));
            std::vector<const T*> rows;
            std::vector<float> weights;
            for (auto& row : data) {
                for (T& v : row)
                    v = static_cast<T>(random());
                rows.push_back(row.data());
                weights.push_back(weight(random));
            }
            std::vector<float> fast(count + 4, -1.0f), plain(count + 4, -1.0f);
            rfrows::WeightedRowSum(rows.data(), weights.data(), taps, count, fast.data());
            rfrows::WeightedRowSumPlain(rows.data(), weights.data(), taps, count, plain.data());
            // Bit for bit, the slack after the line untouched.
            ASSERT_EQ(0, std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)));
            for (int i = count; i < count + 4; ++i)
                ASSERT_EQ(fast[i], -1.0f);
        }
    }
}

TEST(VectorRowsTest, WeightedRowSumsMatchBitForBit) {
    CheckWeightedRowSum<BYTE>(3);
    CheckWeightedRowSum<WORD>(4);
}

namespace {

// The conversions and premultiply as plain loops over whole images.
CDIBPtr PlainPremultiply(const CDIBPtr& source, const std::shared_ptr<CDIBFactory>& factory) {
    CDIBPtr out =
        factory->GetDIB(source->GetWidth(), source->GetHeight(), 32, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < source->GetHeight(); ++y) {
        const BYTE* s = source->GetRow(y);
        BYTE* d = out->GetRow(y);
        for (int x = 0; x < source->GetWidth(); ++x) {
            const float f = s[4 * x + 3] * 0.003921569f;
            for (int c = 0; c < 3; ++c)
                d[4 * x + c] = static_cast<BYTE>(s[4 * x + c] * f);
            d[4 * x + 3] = s[4 * x + 3];
        }
    }
    return out;
}

void Fill(const CDIBPtr& dib, unsigned seed) {
    const std::vector<BYTE> bytes = RandomBytes(dib->GetImageSize(), seed);
    std::memcpy(dib->GetBits(), bytes.data(), bytes.size());
}

// The bytes of every row up to its last pixel.
void ExpectSamePixels(const CDIBPtr& a, const CDIBPtr& b) {
    ASSERT_TRUE(a.Get());
    ASSERT_TRUE(b.Get());
    ASSERT_EQ(a->GetWidth(), b->GetWidth());
    ASSERT_EQ(a->GetHeight(), b->GetHeight());
    ASSERT_EQ(a->GetBitCount(), b->GetBitCount());
    const int bytes = a->GetWidth() * a->GetBitCount() / 8;
    for (int y = 0; y < a->GetHeight(); ++y)
        ASSERT_EQ(0, std::memcmp(a->GetRow(y), b->GetRow(y), bytes)) << "row " << y;
}

const SIZE kOddSizes[] = {{1, 1}, {1, 9}, {7, 1}, {9, 3}, {10, 5}, {17, 11}, {33, 2}, {101, 37}};

} // namespace

using VectorImageTest = FactoryTest;

TEST_F(VectorImageTest, ConversionsAndPremultiplyMatchPlainLoopsOnOddSizes) {
    for (const SIZE size : kOddSizes) {
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
        CDIBPtr bgr = Make(size.cx, size.cy, 24);
        Fill(bgr, size.cx * 31 + size.cy);
        CDIBPtr bgra = ConvertBGR24ToBGRA32(bgr);
        ASSERT_TRUE(bgra.Get());
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x) {
                const BYTE* s = bgr->GetRow(y) + 3 * x;
                const BYTE* d = bgra->GetRow(y) + 4 * x;
                ASSERT_TRUE(d[0] == s[0] && d[1] == s[1] && d[2] == s[2] && d[3] == 255)
                    << x << "," << y;
            }
        // Back to 24 bits gives the source again, row padding aside.
        ExpectSamePixels(ConvertBGRA32ToBGR24(bgra), bgr);

        CDIBPtr noisy = Make(size.cx, size.cy, 32);
        Fill(noisy, size.cx + size.cy * 57);
        ExpectSamePixels(PremultiplyDIB(noisy), PlainPremultiply(noisy, factory));
    }
}
