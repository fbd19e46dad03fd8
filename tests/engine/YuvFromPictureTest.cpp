// The conversion of our pictures to 4:2:0 for the encoders: the known studio-range values of
// pure colours, chroma from the 2 x 2 mean with repeated last columns and rows, and the vector form
// against the plain one on odd sides and at every step of its widths.
#include "engine/YuvFromPicture.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using QorVE::impl::YuvFromPicture;
using QorVE::impl::YuvFromPicturePlain;
using QorVE::impl::YuvFromPictureUpTo;
using QorVE::impl::YuvMatrix;

namespace {

struct FilledPlanes {
    int width, height, chromaWidth, chromaHeight;
    std::vector<std::uint8_t> y, u, v;
    std::uint8_t* pointers[3];
    int strides[3];
    // Strides wider than the rows, with filler that must stay.
    FilledPlanes(int w, int h)
        : width(w), height(h), chromaWidth((w + 1) / 2), chromaHeight((h + 1) / 2),
          y(static_cast<size_t>(w + 5) * h, 0xEE),
          u(static_cast<size_t>(chromaWidth + 3) * chromaHeight, 0xEE),
          v(static_cast<size_t>(chromaWidth + 3) * chromaHeight, 0xEE),
          pointers{y.data(), u.data(), v.data()}, strides{w + 5, chromaWidth + 3, chromaWidth + 3} {
    }
};

// A bottom-up picture as the engine keeps it: row 0 in memory is the bottom row shown.
struct BgraPicture {
    int width, height;
    std::vector<std::uint8_t> bytes;
    BgraPicture(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4) {}
    std::uint8_t* Shown(int x, int y) {
        return bytes.data() + (static_cast<size_t>(height - 1 - y) * width + x) * 4;
    }
    void Convert(FilledPlanes& planes, bool plain, YuvMatrix matrix = YuvMatrix::Bt601) {
        const std::uint8_t* top = Shown(0, 0);
        const std::ptrdiff_t pitch = -static_cast<std::ptrdiff_t>(width) * 4;
        (plain ? YuvFromPicturePlain : YuvFromPicture)(top, pitch, width, height, planes.pointers,
                                                       planes.strides, matrix);
    }
    void ConvertUpTo(int widestBits, FilledPlanes& planes, YuvMatrix matrix) {
        YuvFromPictureUpTo(widestBits, Shown(0, 0), -static_cast<std::ptrdiff_t>(width) * 4, width,
                           height, planes.pointers, planes.strides, matrix);
    }
};

} // namespace

TEST(YuvFromPictureTest, PureColoursGiveTheirStudioRangeValues) {
    const struct {
        YuvMatrix matrix;
        std::uint8_t b, g, r, y, u, v;
    } cases[] = {
        {YuvMatrix::Bt601, 0, 0, 0, 16, 128, 128},
        {YuvMatrix::Bt601, 255, 255, 255, 235, 128, 128},
        {YuvMatrix::Bt601, 0, 0, 255, 81, 90, 240},
        {YuvMatrix::Bt601, 0, 255, 0, 145, 54, 34},
        {YuvMatrix::Bt601, 255, 0, 0, 41, 240, 110},
        {YuvMatrix::Bt601, 128, 128, 128, 126, 128, 128},
        {YuvMatrix::Bt709, 0, 0, 0, 16, 128, 128},
        {YuvMatrix::Bt709, 255, 255, 255, 235, 128, 128},
        {YuvMatrix::Bt709, 0, 0, 255, 63, 102, 240},
        {YuvMatrix::Bt709, 0, 255, 0, 173, 42, 26},
        {YuvMatrix::Bt709, 255, 0, 0, 32, 240, 118},
        {YuvMatrix::Bt709, 128, 128, 128, 126, 128, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.matrix) << ": " << int(c.b) << "," << int(c.g) << "," << int(c.r));
        for (int width : {2, 40}) { // the plain loop and the vector one
            BgraPicture picture(width, 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < width; ++x) {
                    std::uint8_t* p = picture.Shown(x, y);
                    p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 77;
                }
            FilledPlanes planes(width, 2);
            picture.Convert(planes, false, c.matrix);
            EXPECT_EQ(planes.y[0], c.y);
            EXPECT_EQ(planes.y[width - 1], c.y);
            EXPECT_EQ(planes.u[0], c.u);
            EXPECT_EQ(planes.v[planes.chromaWidth - 1], c.v);
        }
    }
}

TEST(YuvFromPictureTest, ChromaIsTheMeanOfItsPixelsWithTheLastRepeated) {
    // 3 x 3, shown top-down: blue rises to the right and downwards.
    BgraPicture picture(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = picture.Shown(x, y);
            p[0] = static_cast<std::uint8_t>(40 * x + 100 * y), p[1] = 0, p[2] = 0, p[3] = 0;
        }
    FilledPlanes planes(3, 3);
    picture.Convert(planes, true);
    // 128 + 112 / 255 of the mean blue, rounded.
    auto u = [](int sum) {
        return static_cast<std::uint8_t>(std::lround(128 + 112.0 * sum / 1020));
    };
    EXPECT_EQ(planes.u[0], u(0 + 40 + 100 + 140));
    EXPECT_EQ(planes.u[1], u(80 + 80 + 180 + 180));                   // last column twice
    EXPECT_EQ(planes.u[planes.strides[1]], u(200 + 240 + 200 + 240)); // last row twice
    EXPECT_EQ(planes.u[planes.strides[1] + 1], u(4 * 24));            // corner: 280 wraps to 24
    // Rows run top-down in the planes: the first luma row is the top of the picture.
    EXPECT_EQ(planes.y[0], 16);
    EXPECT_EQ(planes.y[2 * planes.strides[0]], 16 + 20); // 16 + 200 x 24.966 / 255, rounded
}

TEST(YuvFromPictureTest, VectorFormMatchesThePlainOneOnOddSides) {
    std::mt19937 random(11);
    for (int width : {1, 2, 3, 15, 16, 17, 31, 32, 33, 47, 48, 64, 65, 101, 130})
        for (int height : {1, 2, 3, 4, 7})
            for (int widest : {256, 512})
                for (const YuvMatrix matrix : {YuvMatrix::Bt601, YuvMatrix::Bt709}) {
                    SCOPED_TRACE(testing::Message()
                                 << width << " x " << height << ", vectors up to " << widest
                                 << " bits, matrix " << int(matrix));
                    BgraPicture picture(width, height);
                    for (std::uint8_t& b : picture.bytes)
                        b = static_cast<std::uint8_t>(random());
                    FilledPlanes fast(width, height), plain(width, height);
                    picture.ConvertUpTo(widest, fast, matrix);
                    picture.Convert(plain, true, matrix);
                    // Equal planes, filler between the rows included: nothing written past a row.
                    ASSERT_EQ(fast.y, plain.y);
                    ASSERT_EQ(fast.u, plain.u);
                    ASSERT_EQ(fast.v, plain.v);
                    EXPECT_EQ(fast.y[width], 0xEE);
                    EXPECT_EQ(fast.u[fast.chromaWidth], 0xEE);
                }
}
