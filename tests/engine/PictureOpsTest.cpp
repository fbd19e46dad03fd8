/*
 * Checks picture turning, scaling and fitting, and a cell's timing, against results known
 * beforehand. Turning is followed through numbered pixels, scaling is compared byte for byte with
 * a direct FFmpeg run, and fitting and timing use worked figures. Pictures are stored bottom-up,
 * so the helpers that fill and read single pixels flip the row and let the tests speak in top-down
 * positions.
 */
#include "engine/PictureOps.h"

#include "engine/GraphSpec.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace QorVE::impl;
using QorVE::ComPtr;

// A 3 x 2 picture whose pixels hold their top-down (x, y) position.
ComPtr<PictureSample> Numbered() {
    ComPtr<PictureSample> p = PictureSample::Create(3, 2);
    auto* px = reinterpret_cast<uint32_t*>(p->Pixels());
    // The top row reads 0, 1, 2 and the bottom one 10, 11, 12; the bottom one goes first in
    // memory.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            px[(1 - y) * 3 + x] = static_cast<uint32_t>(10 * y + x);
    return p;
}

// Reads by top-down position. It steps by the width, so it holds only for rows packed at four
// bytes a pixel.
uint32_t At(PictureSample* p, int x, int y) {
    const auto* px = reinterpret_cast<const uint32_t*>(p->Pixels());
    return px[(p->Height() - 1 - y) * p->Width() + x];
}

TEST(PictureOpsTest, TurningClockwiseMovesTheCornersWhereTheyBelong) {
    ComPtr<PictureSample> source = Numbered();
    // A quarter turn swaps the sides. Two corners are enough to tell the directions apart: 90
    // degrees brings 10 and 0 to the top, 270 degrees 2 and 12.
    struct Case {
        int degrees;
        int width;
        int height;
        uint32_t topLeft;
        uint32_t topRight;
    };
    // Top-left then top-right of the turned picture: source (0,1)/(0,0) at 90 degrees, and so
    // on round.
    for (const Case& c : {Case{90, 2, 3, 10, 0}, Case{180, 3, 2, 12, 10}, Case{270, 2, 3, 2, 12}}) {
        SCOPED_TRACE(c.degrees);
        ComPtr<PictureSample> turned = Rotated(source.Get(), c.degrees);
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->Width(), c.width);
        EXPECT_EQ(turned->Height(), c.height);
        EXPECT_EQ(At(turned.Get(), 0, 0), c.topLeft);
        EXPECT_EQ(At(turned.Get(), c.width - 1, 0), c.topRight);
    }
}

// The picture scaled by FFmpeg into its own padded rows, packed bottom-up like ours.
std::vector<uint8_t> PaddedScale(PictureSample* picture, int width, int height) {
    std::vector<uint8_t> rows;
    AVFrame* out = av_frame_alloc();
    out->format = AV_PIX_FMT_BGRA;
    out->width = width;
    out->height = height;
    SwsContext* sws =
        sws_getContext(picture->Width(), picture->Height(), AV_PIX_FMT_BGRA, width, height,
                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The rows go in as stored, bottom row first, and come out in the same order, so neither side
    // needs a flip.
    const uint8_t* src[4] = {picture->Pixels(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {picture->Pitch(), 0, 0, 0};
    // The order matters: the output rows must exist before the scaler writes to them. A failure at
    // any step leaves the result empty, which the caller's size check reports.
    if (sws && av_frame_get_buffer(out, 64) >= 0 &&
        sws_scale(sws, src, srcStride, 0, picture->Height(), out->data, out->linesize) == height)
        for (int y = 0; y < height; ++y)
            rows.insert(rows.end(), out->data[0] + y * out->linesize[0],
                        out->data[0] + y * out->linesize[0] + 4 * width);
    sws_freeContext(sws);
    av_frame_free(&out);
    return rows;
}

TEST(PictureOpsTest, ScaledPicturesOfEveryWidthGiveThePaddedConversion) {
    ComPtr<PictureSample> source = PictureSample::Create(322, 246);
    // 1288 is the bytes in a row, so each row is shifted by 3: the first byte is 20 in row 0 and
    // 39 in row 1. Values stay within 20 to 219.
    for (int i = 0; i < 322 * 246 * 4; ++i)
        source->Pixels()[i] = static_cast<uint8_t>(20 + (i * 7 + i / 1288 * 3) % 200);
    // 322, 854, 90 and 1 pixel rows end off the converters' 64-byte stores, 320 on them.
    const PictureSize sizes[] = {{854, 480}, {161, 123}, {90, 34}, {320, 240}, {1, 3}, {322, 2}};
    for (const PictureSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        ComPtr<PictureSample> scaled = Scaled(source.Get(), size.width, size.height);
        ASSERT_TRUE(scaled);
        const std::vector<uint8_t> want = PaddedScale(source.Get(), size.width, size.height);
        // Must come before the byte comparison, which would otherwise read past a shorter buffer.
        ASSERT_EQ(want.size(), scaled->ByteLength());
        EXPECT_EQ(std::memcmp(scaled->Pixels(), want.data(), want.size()), 0);
    }
}

TEST(PictureOpsTest, FittingKeepsTheShapeAndNeverEnlarges) {
    struct Case {
        PictureSize source, box, expected;
    };
    // The tighter side sets the scale: 1080 x 1920 in a box 1080 high shrinks by 0.5625, and 607.5
    // becomes 608. A box of 0 x 0 sets no limit.
    for (const Case& c :
         {Case{{1920, 1080}, {1920, 1920}, {1920, 1080}},
          Case{{3840, 2160}, {1920, 1920}, {1920, 1080}},
          Case{{1080, 1920}, {1920, 1080}, {608, 1080}}, Case{{160, 120}, {1920, 1920}, {160, 120}},
          Case{{640, 480}, {0, 0}, {640, 480}}}) {
        SCOPED_TRACE(testing::Message() << c.source.width << "x" << c.source.height);
        const PictureSize got = FitInto(c.source, c.box);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}

TEST(CellTimingTest, SpeedInPointAndFreezesGiveTheSourceTime) {
    CellSpec cell;
    cell.begin = 2.0;
    cell.duration = 10.0;
    cell.inPoint = 1.0;
    cell.speed = 2.0;
    // Each pair is a start and a length in seconds of the cell's own time, with earlier holds
    // counted in.
    cell.freezes = {{1.0, 0.5}, {3.0, 1.0}};
    struct Case {
        double t;
        double picture;
        bool frozen;
    };
    // At 5.5 the cell is 3.5 s in, inside the second hold: (3.0 - 0.5) * 2 + 1 = 6. A hold's end
    // is already outside it, so 3.5 is not frozen though it still shows 3.0.
    for (const Case& c : {Case{2.0, 1.0, false}, Case{2.5, 2.0, false}, Case{3.2, 3.0, true},
                          Case{3.5, 3.0, false}, Case{4.0, 4.0, false}, Case{5.5, 6.0, true},
                          Case{6.0, 6.0, false}, Case{7.0, 8.0, false}}) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(cell.PictureTime(c.t), c.picture, 1e-9);
        // During a hold there is a picture time but no source time.
        EXPECT_EQ(!cell.SourceTime(c.t).has_value(), c.frozen);
    }
}

} // namespace
