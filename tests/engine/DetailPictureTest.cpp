/*
 * Renders DetailPicture frames into memory planes and measures them: the spread of values, the
 * change between neighbouring pixels, and the share of pixels that differ between two frames or
 * two seeds. The last test compares the sizes of encoded files instead. The thresholds are loose
 * bounds, so the pattern may change as long as it stays detailed and moving.
 */
#include "tests/engine/MediaFixture.h"
#include "tests/engine/TestMediaWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace rf::testmedia {
namespace {

constexpr int kWidth = 320, kHeight = 180;

// Planes in 4:2:0 layout: 320 x 180 = 57600 luma bytes and 160 x 90 = 14400 in each chroma plane.
// Both dimensions must stay even for the quarter size to hold.
struct DetailPlanes {
    std::vector<std::uint8_t> y = std::vector<std::uint8_t>(kWidth * kHeight);
    std::vector<std::uint8_t> u = std::vector<std::uint8_t>(kWidth * kHeight / 4);
    std::vector<std::uint8_t> v = std::vector<std::uint8_t>(kWidth * kHeight / 4);
};

DetailPlanes Draw(const DetailPicture& picture, int number) {
    DetailPlanes planes;
    picture.Draw(number, kWidth, kHeight, planes.y.data(), kWidth, planes.u.data(), planes.v.data(),
                 kWidth / 2);
    return planes;
}

// Standard deviation in one pass, as the root of the mean square minus the squared mean. Half the
// pixels at 100 and half at 200 give 50.
double Deviation(const std::vector<std::uint8_t>& plane) {
    double sum = 0, squares = 0;
    for (const std::uint8_t p : plane) {
        sum += p;
        squares += double(p) * p;
    }
    const double mean = sum / double(plane.size());
    return std::sqrt(squares / double(plane.size()) - mean * mean);
}

double Differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        count += a[i] != b[i];
    return double(count) / double(a.size());
}

TEST(DetailPicture, SpreadsOverTheRangeWithFineDetailAndMovesEveryFrame) {
    const DetailPicture picture(1);
    const DetailPlanes first = Draw(picture, 0);
    EXPECT_GT(Deviation(first.y), 30.0);
    EXPECT_GT(Deviation(first.u), 10.0);
    EXPECT_GT(Deviation(first.v), 10.0);
    double step = 0;
    // Starting at x = 1 keeps a row's first pixel from being compared with the end of the row
    // above, which leaves 180 x 319 pairs.
    for (int row = 0; row < kHeight; ++row)
        for (int x = 1; x < kWidth; ++x)
            step += std::abs(first.y[row * kWidth + x] - first.y[row * kWidth + x - 1]);
    EXPECT_GT(step / (kHeight * (kWidth - 1)), 2.0) << "neighbouring pixels differ";
    for (const std::uint8_t luma : first.y) {
        ASSERT_GE(luma, 16);
        ASSERT_LE(luma, 235);
    }
    EXPECT_GT(Differing(first.y, Draw(picture, 1).y), 0.9);
    EXPECT_GT(Differing(first.u, Draw(picture, 1).u), 0.5);
}

TEST(DetailPicture, TheSeedChoosesTheFrames) {
    const DetailPlanes three = Draw(DetailPicture(3), 7);
    // A second object with the same seed must match, so no frame may depend on what was drawn
    // before.
    EXPECT_EQ(three.y, Draw(DetailPicture(3), 7).y);
    EXPECT_GT(Differing(three.y, Draw(DetailPicture(4), 7).y), 0.9);
}

// At the same bit rate the encoder spends next to nothing on the blocks.
TEST(DetailPicture, CostsTheEncoderMoreThanTheBlocksDo) {
    MediaSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.frameCount = 30;
    spec.withSound = false;
    const std::string blocks = ScratchFolder() + "/blocks-cost.mp4";
    const std::string detail = ScratchFolder() + "/detail-cost.mp4";
    std::string why;
    ASSERT_TRUE(WriteMedia(blocks, spec, &why)) << why;
    spec.picture = Picture::Detail;
    ASSERT_TRUE(WriteMedia(detail, spec, &why)) << why;
    EXPECT_GT(std::filesystem::file_size(detail), 4 * std::filesystem::file_size(blocks));
}

} // namespace
} // namespace rf::testmedia
