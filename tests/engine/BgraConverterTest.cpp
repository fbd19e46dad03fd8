// Pictures converted into unpadded rows of every width, top-down and bottom-up, against the
// same pictures converted by FFmpeg's scaler into its own padded rows; nothing around the rows
// is touched.
#include "engine/BgraConverter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

using namespace QorVE::impl;

// A picture whose planes hold ramps that differ in every row and column.
FramePtr Ramps(AVPixelFormat format, int width, int height) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int p = 0; p < 4 && frame->data[p]; ++p) {
        const bool chroma = (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const int rows = chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < frame->linesize[p]; ++x)
                frame->data[p][y * frame->linesize[p] + x] =
                    static_cast<uint8_t>(30 + (3 * x + 7 * y + 50 * p) % 190);
    }
    return frame;
}

// The picture converted into rows padded as FFmpeg pads its own, packed top-down.
std::vector<uint8_t> Reference(const AVFrame& picture, int width, int height) {
    std::vector<uint8_t> rows;
    FramePtr bgra(av_frame_alloc());
    bgra->format = AV_PIX_FMT_BGRA;
    bgra->width = width;
    bgra->height = height;
    SwsPtr sws(sws_getContext(picture.width, picture.height, AVPixelFormat(picture.format), width,
                              height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws || av_frame_get_buffer(bgra.get(), 64) < 0 ||
        sws_scale(sws.get(), picture.data, picture.linesize, 0, picture.height, bgra->data,
                  bgra->linesize) != height)
        return rows;
    for (int y = 0; y < height; ++y)
        rows.insert(rows.end(), bgra->data[0] + y * bgra->linesize[0],
                    bgra->data[0] + y * bgra->linesize[0] + 4 * width);
    return rows;
}

int LargestDifference(const uint8_t* a, const uint8_t* b, size_t n) {
    int most = 0;
    for (size_t i = 0; i < n; ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

constexpr size_t kGuardBytes = 256;
constexpr uint8_t kUntouched = 0xA5;

TEST(BgraConverterTest, RowsOfEveryWidthGetThePaddedConversionAndNothingAroundThem) {
    struct Case {
        AVPixelFormat format;
        int sourceWidth, sourceHeight, width, height;
    };
    // Camera pictures (packed 4:2:2, JPEG 4:2:2 and 4:2:0) and decoded ones at their own size
    // and scaled. Rows of 90, 328, 2, 322 and 854 pixels end off the converters' 64-byte
    // stores; 320 and 336 end on them and are converted in place.
    const Case cases[] = {
        {AV_PIX_FMT_YUVJ422P, 90, 34, 90, 34},    {AV_PIX_FMT_YUVJ422P, 328, 20, 328, 20},
        {AV_PIX_FMT_YUYV422, 2, 4, 2, 4},         {AV_PIX_FMT_YUVJ420P, 640, 480, 322, 246},
        {AV_PIX_FMT_YUYV422, 640, 480, 854, 48},  {AV_PIX_FMT_YUV420P, 322, 246, 322, 246},
        {AV_PIX_FMT_YUV420P, 1280, 72, 854, 48},  {AV_PIX_FMT_NV12, 160, 20, 90, 33},
        {AV_PIX_FMT_BGRA, 640, 480, 333, 21},     {AV_PIX_FMT_YUV420P, 320, 24, 320, 24},
        {AV_PIX_FMT_YUVJ422P, 640, 480, 336, 36}, {AV_PIX_FMT_YUYV422, 336, 30, 320, 24},
    };
    for (const bool bottomUp : {false, true}) {
        // One converter for every case, as a device or decoder keeps one across sizes.
        BgraConverter converter;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(c.format) << " " << c.sourceWidth
                                            << "x" << c.sourceHeight << " to " << c.width << "x"
                                            << c.height << (bottomUp ? " bottom-up" : " top-down"));
            const FramePtr picture = Ramps(c.format, c.sourceWidth, c.sourceHeight);
            ASSERT_TRUE(picture);
            const std::vector<uint8_t> want = Reference(*picture, c.width, c.height);
            ASSERT_EQ(want.size(), size_t(4) * c.width * c.height);

            const size_t rowBytes = size_t(4) * c.width;
            std::vector<uint8_t> memory(kGuardBytes + want.size() + kGuardBytes, kUntouched);
            uint8_t* pixels = memory.data() + kGuardBytes;
            const BgraRows rows{bottomUp ? pixels + (c.height - 1) * rowBytes : pixels,
                                bottomUp ? -int(rowBytes) : int(rowBytes), c.width, c.height};
            ASSERT_TRUE(converter.Convert(*picture, rows));

            const auto untouched = [](uint8_t b) { return b == kUntouched; };
            EXPECT_TRUE(std::all_of(memory.begin(), memory.begin() + kGuardBytes, untouched))
                << "written before the first row";
            EXPECT_TRUE(std::all_of(memory.end() - kGuardBytes, memory.end(), untouched))
                << "written after the last row";
            // 4:2:0 at its own size takes our own conversion, within a step of the exact values,
            // where the scaler's own is up to three off them. The rest is the scaler's.
            const bool ours = c.format == AV_PIX_FMT_YUV420P && c.sourceWidth == c.width &&
                              c.sourceHeight == c.height;
            for (int y = 0; y < c.height; ++y) {
                const uint8_t* got = rows.top + std::ptrdiff_t(y) * rows.step;
                ASSERT_LE(LargestDifference(got, want.data() + y * rowBytes, rowBytes),
                          ours ? 4 : 0)
                    << "row " << y << " (top-down) differs";
            }
        }
    }
}

// A picture said to convert with full alpha has it in every pixel; formats that carry alpha, or a
// palette whose entries may, are never said to.
TEST(BgraConverterTest, OnlyFormatsWithoutAlphaAreSaidToGiveFullAlpha) {
    const struct {
        AVPixelFormat format;
        bool full;
    } cases[] = {{AV_PIX_FMT_YUV420P, true}, {AV_PIX_FMT_NV12, true},  {AV_PIX_FMT_YUYV422, true},
                 {AV_PIX_FMT_RGB24, true},   {AV_PIX_FMT_BGRA, false}, {AV_PIX_FMT_YUVA420P, false},
                 {AV_PIX_FMT_PAL8, false},   {AV_PIX_FMT_GBRAP, false}};
    BgraConverter converter;
    for (const auto& c : cases) {
        SCOPED_TRACE(av_get_pix_fmt_name(c.format));
        const FramePtr picture = Ramps(c.format, 70, 9);
        ASSERT_TRUE(picture);
        EXPECT_EQ(BgraConverter::GivesFullAlpha(*picture), c.full);
        if (!c.full)
            continue;
        std::vector<uint8_t> pixels(4 * 70 * 9);
        ASSERT_TRUE(converter.Convert(*picture, BgraRows{pixels.data(), 4 * 70, 70, 9}));
        for (size_t i = 3; i < pixels.size(); i += 4)
            ASSERT_EQ(pixels[i], 255) << "pixel " << i / 4;
    }
}

TEST(BgraConverterTest, APictureThatCannotBeConvertedIsAFailure) {
    const FramePtr picture = Ramps(AV_PIX_FMT_YUV420P, 64, 16);
    ASSERT_TRUE(picture);
    std::vector<uint8_t> pixels(4 * 64 * 16, kUntouched);
    BgraConverter converter;
    EXPECT_FALSE(converter.Convert(*picture, BgraRows{pixels.data(), 4 * 64, 0, 16}));
    EXPECT_FALSE(converter.Convert(*picture, BgraRows{pixels.data(), 4 * 64, 64, 0}));
    // The same converter still converts once it is given rows.
    EXPECT_TRUE(converter.Convert(*picture, BgraRows{pixels.data(), 4 * 64, 64, 16}));
    EXPECT_NE(pixels[0], kUntouched);
}

} // namespace
