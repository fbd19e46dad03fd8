// Decoded 4:2:0 pictures to our BGRA rows: within one step of the exact BT.601 and BT.709
// studio-range values for every sample, each chroma sample shared by its 2 x 2 pixels, and the
// vector form against the plain one on odd sides, with nothing written outside the rows.
#include "engine/PictureFromYuv.h"

#include "engine/YuvFromPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using QorVE::impl::PictureFromYuv;
using QorVE::impl::PictureFromYuvPlain;
using QorVE::impl::YuvMatrix;

namespace {

// Decoded planes as a decoder might lay them out: each row carries spare bytes, so a converter
// that took the width for the stride would drift sideways. Chroma sides round up, so a 17 x 5
// picture has 9 x 3 chroma samples in rows of 14 bytes. The pointers refer to this object's own
// vectors, so a copy would still point into the object it was copied from.
struct YuvPlanes {
    // Declared in this order because the sizes and pointers set up after them are taken from these
    // vectors.
    std::vector<std::uint8_t> y, u, v;
    const std::uint8_t* pointers[3];
    int strides[3];
    YuvPlanes(int w, int h)
        : y(static_cast<size_t>(w + 3) * h),
          u(static_cast<size_t>((w + 1) / 2 + 5) * ((h + 1) / 2)),
          v(u.size()), pointers{y.data(), u.data(), v.data()}, strides{w + 3, (w + 1) / 2 + 5,
                                                                       (w + 1) / 2 + 5} {}
};

// Fills the whole buffer before a conversion, so bytes that are never written stay recognisable.
constexpr std::uint8_t kGuardByte = 0xA5;
// Bytes kept before the first row and after the last one, where an overrun would land.
constexpr int kMargin = 64;

// Bottom-up rows with guard bytes around them; row 0 in memory is the bottom row shown.
struct Rows {
    int width, height;
    std::vector<std::uint8_t> bytes;
    Rows(int w, int h)
        : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4 + 2 * kMargin, kGuardByte) {}
    // Address of a pixel counted from the top left of the picture. With 512 x 2 pixels, Shown(0,
    // 0) lies 64 + 2048 bytes in and Shown(0, 1) only 64, since the top row is stored last.
    std::uint8_t* Shown(int x, int y) {
        return bytes.data() + kMargin + (static_cast<size_t>(height - 1 - y) * width + x) * 4;
    }
    // Starts at the top row and passes a negative stride, so the converter walks down the picture
    // while stepping back through memory. Both forms get identical arguments, which makes their
    // buffers comparable.
    void Convert(const YuvPlanes& p, bool plain, YuvMatrix matrix = YuvMatrix::Bt601) {
        (plain ? PictureFromYuvPlain
               : PictureFromYuv)(p.pointers, p.strides, width, height, Shown(0, 0),
                                 -static_cast<std::ptrdiff_t>(width) * 4, matrix);
    }
    bool GuardsKept() const {
        const auto kept = [](std::uint8_t b) { return b == kGuardByte; };
        return std::all_of(bytes.begin(), bytes.begin() + kMargin, kept) &&
               std::all_of(bytes.end() - kMargin, bytes.end(), kept);
    }
};

// Rounds to the nearest whole value, then holds it in a byte's range: luma 0 with neutral chroma
// gives -18.6 and so 0, luma 255 gives 278.3 and so 255.
int Exact(double value) {
    return int(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

TEST(PictureFromYuvTest, EverySampleIsWithinOneStepOfTheExactValues) {
    // Blue from U, green from U and V, red from V, each times 255 / 224.
    const struct {
        YuvMatrix matrix;
        double bu, gu, gv, rv;
    } matrices[] = {{YuvMatrix::Bt601, 2.017232, 0.391762, 0.812968, 1.596027},
                    {YuvMatrix::Bt709, 2.112402, 0.213249, 0.532909, 1.792741}};
    // 512 x 2 pixels hold every U (one per 2 x 2 block) for one V; luma in steps.
    const int width = 512, height = 2;
    for (const auto& m : matrices)
        for (int v = 0; v < 256; ++v)
            for (int luma : {0, 16, 17, 60, 126, 200, 235, 255}) {
                // Fresh planes for each combination; the spare bytes at the row ends stay zero.
                YuvPlanes planes(width, height);
                std::fill_n(planes.y.data(), width, std::uint8_t(luma));
                // The second luma row starts one stride on, not one width on.
                std::fill_n(planes.y.data() + planes.strides[0], width, std::uint8_t(luma));
                // 256 chroma samples cover U from 0 to 255 once, in the single chroma row that
                // both luma rows share.
                for (int c = 0; c < width / 2; ++c)
                    planes.u[c] = std::uint8_t(c), planes.v[c] = std::uint8_t(v);
                Rows rows(width, height);
                rows.Convert(planes, false, m.matrix);
                for (int x = 0; x < width; ++x) {
                    // The whole-number division x / 2 gives pixels 2c and 2c + 1 the same U: x =
                    // 256 and 257 both have U 128, hence d = 0.
                    const double c = 1.164383 * (luma - 16), d = x / 2 - 128.0, e = v - 128.0;
                    // In memory order: blue, green, red. For BT.601 with Y 126, U 128 and V 200, c
                    // is 128.08 and e is 72, which gives 128, 70 and 243.
                    const int want[3] = {Exact(c + m.bu * d), Exact(c - m.gu * d - m.gv * e),
                                         Exact(c + m.rv * e)};
                    // Both rows are held to the same wanted values, which also proves the sharing
                    // of chroma from top to bottom.
                    for (int y = 0; y < height; ++y) {
                        const std::uint8_t* got = rows.Shown(x, y);
                        for (int k = 0; k < 3; ++k)
                            ASSERT_LE(std::abs(got[k] - want[k]), 1)
                                << "matrix " << int(m.matrix) << " Y " << luma << " U " << x / 2
                                << " V " << v << " channel " << k;
                        ASSERT_EQ(got[3], 255);
                    }
                }
            }
}

TEST(PictureFromYuvTest, PicturesComeBackThroughTheConversionToPlanes) {
    // Colours inside what BGRA holds, in flat 2 x 2 blocks: to planes and back within two steps.
    std::mt19937 random(5);
    // Even sides, so every chroma sample covers a full 2 x 2 block: 17 x 3 samples here.
    const int width = 34, height = 6;
    Rows shown(width, height);
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) {
            const std::uint8_t bgr[3] = {std::uint8_t(random()), std::uint8_t(random()),
                                         std::uint8_t(random())};
            // k runs over the block's four pixels: k % 2 is the column, k / 2 the row. Only three
            // bytes are copied, so alpha keeps the guard value and is left out of the comparison
            // below.
            for (int k = 0; k < 4; ++k)
                std::copy(bgr, bgr + 3, shown.Shown(x + k % 2, y + k / 2));
        }
    for (const YuvMatrix matrix : {YuvMatrix::Bt601, YuvMatrix::Bt709}) {
        SCOPED_TRACE(int(matrix));
        std::vector<std::uint8_t> y(width * height), u(width * height / 4), v(u.size());
        std::uint8_t* out[3] = {y.data(), u.data(), v.data()};
        const int outStrides[3] = {width, width / 2, width / 2};
        QorVE::impl::YuvFromPicture(shown.Shown(0, 0), -std::ptrdiff_t(width) * 4, width, height,
                                    out, outStrides, matrix);
        YuvPlanes planes(width, height);
        // Moves the packed rows into the wider strides of YuvPlanes: row r goes from r * 34 to r *
        // 37.
        for (int r = 0; r < height; ++r)
            std::copy_n(y.data() + r * width, width, planes.y.data() + r * planes.strides[0]);
        for (int r = 0; r < height / 2; ++r) {
            std::copy_n(u.data() + r * width / 2, width / 2,
                        planes.u.data() + r * planes.strides[1]);
            std::copy_n(v.data() + r * width / 2, width / 2,
                        planes.v.data() + r * planes.strides[2]);
        }
        Rows back(width, height);
        back.Convert(planes, false, matrix);
        for (int r = 0; r < height; ++r)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_LE(std::abs(back.Shown(x, r)[k] - shown.Shown(x, r)[k]), 2)
                        << "pixel " << x << "," << r << " channel " << k;
    }
}

// Widths on, just below and just above multiples of 16 and 32 exercise the row ends; odd heights
// leave the last chroma row with a single luma row.
TEST(PictureFromYuvTest, VectorFormMatchesThePlainOneOnOddSides) {
    std::mt19937 random(3);
    for (int width : {1, 2, 3, 15, 16, 17, 31, 32, 33, 47, 64, 65, 130})
        for (int height : {1, 2, 3, 5}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            YuvPlanes planes(width, height);
            // Random bytes fill the spare row ends too, and luma and chroma also take values
            // outside the studio range.
            for (auto* plane : {&planes.y, &planes.u, &planes.v})
                for (std::uint8_t& b : *plane)
                    b = std::uint8_t(random());
            for (const YuvMatrix matrix : {YuvMatrix::Bt601, YuvMatrix::Bt709}) {
                Rows fast(width, height), plain(width, height);
                fast.Convert(planes, false, matrix);
                plain.Convert(planes, true, matrix);
                // Compares the margins along with the pixels, as both buffers began with the same
                // bytes.
                ASSERT_EQ(fast.bytes, plain.bytes) << int(matrix);
                // Equal buffers could still share the same stray write, so the margins are checked
                // on their own; one buffer is enough once both are known to match.
                EXPECT_TRUE(fast.GuardsKept()) << "written outside the rows";
            }
        }
}
