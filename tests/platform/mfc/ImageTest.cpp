#include "platform/mfc/Image.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinGdiDib.h"
#include "platform/mfc/detail/PictureDecoder.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        rf::mfc::test::EnsureApplication();
        ASSERT_TRUE(m_dir.isValid());
    }
    std::wstring PathOf(const char* name) const { return m_dir.filePath(name).toStdWString(); }
    // A 3 x 2 picture with straight alpha: each pixel differs so that row order shows.
    std::wstring WriteAlphaPng() const {
        QImage image(3, 2, QImage::Format_ARGB32);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                image.setPixelColor(x, y, QColor(10 + x, 20 + 10 * y, 200, 128 + 40 * y + x));
        EXPECT_TRUE(image.save(m_dir.filePath("alpha.png"), "PNG"));
        return PathOf("alpha.png");
    }
    QTemporaryDir m_dir;
};

// RawBytes B, G, R, A of a pixel.
std::string RawBytes(const void* p, int count) {
    return std::string(static_cast<const char*>(p), static_cast<std::size_t>(count));
}
std::string Bgra(int b, int g, int r, int a) {
    return {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r), static_cast<char>(a)};
}

TEST_F(ImageTest, APngWithAlphaLoadsAsStraightThirtyTwoBitBottomUpRows) {
    CImage image;
    ASSERT_EQ(image.Load(WriteAlphaPng().c_str()), S_OK);
    ASSERT_FALSE(image.IsNull());
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetBPP(), 32);
    // 3 pixels x 4 bytes = 12 bytes a row; the row below lies 12 bytes lower in memory.
    EXPECT_EQ(image.GetPitch(), -12);
    EXPECT_EQ(image.GetBits(), image.GetPixelAddress(0, 0));
    const struct {
        int x, y;
        std::string bgra;
    } cases[] = {
        {0, 0, Bgra(200, 20, 10, 128)},
        {2, 0, Bgra(200, 20, 12, 130)},
        {0, 1, Bgra(200, 30, 10, 168)},
        {2, 1, Bgra(200, 30, 12, 170)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(RawBytes(image.GetPixelAddress(c.x, c.y), 4), c.bgra);
    }
    // The section's memory begins with the bottom row, as a DIB of positive height does.
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(static_cast<HBITMAP>(image), sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, image.GetPixelAddress(0, 1));
    EXPECT_EQ(ds.dsBmih.biHeight, 2);
    EXPECT_EQ(ds.dsBmih.biBitCount, 32);
}

TEST_F(ImageTest, AnOpaquePictureLoadsAsTwentyFourBitsAndDrawsUpright) {
    QImage source(5, 3, QImage::Format_RGB32);
    source.fill(QColor(0, 0, 255));
    for (int x = 0; x < 5; ++x)
        source.setPixelColor(x, 0, QColor(255, 0, 0));
    ASSERT_TRUE(source.save(m_dir.filePath("opaque.bmp"), "BMP"));
    CImage image;
    ASSERT_EQ(image.Load(PathOf("opaque.bmp").c_str()), S_OK);
    EXPECT_EQ(image.GetBPP(), 24);
    // 5 x 3 = 15 bytes, rounded up to a whole DWORD.
    EXPECT_EQ(image.GetPitch(), -16);
    EXPECT_EQ(RawBytes(image.GetPixelAddress(4, 0), 3), std::string("\x00\x00\xFF", 3));
    EXPECT_EQ(RawBytes(image.GetPixelAddress(4, 2), 3), std::string("\xFF\x00\x00", 3));

    // Drawn through a DC, the red row is on top.
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    HGDIOBJ old = dc.SelectObject(static_cast<HBITMAP>(image));
    EXPECT_EQ(dc.GetPixel(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(1, 2), RGB(0, 0, 255));
    dc.SelectObject(old);
}

TEST_F(ImageTest, AJpegLoadsAsTwentyFourBits) {
    QImage source(7, 4, QImage::Format_RGB32);
    source.fill(QColor(40, 90, 160));
    ASSERT_TRUE(source.save(m_dir.filePath("thumb.jpg"), "JPEG"));
    CImage image;
    ASSERT_EQ(image.Load(PathOf("thumb.jpg").c_str()), S_OK);
    EXPECT_EQ(image.GetWidth(), 7);
    EXPECT_EQ(image.GetHeight(), 4);
    EXPECT_EQ(image.GetBPP(), 24);
    // 7 x 3 = 21 bytes, rounded up to 24.
    EXPECT_EQ(image.GetPitch(), -24);
}

TEST_F(ImageTest, AMissingOrCorruptFileLeavesTheImageNull) {
    {
        std::ofstream out(m_dir.filePath("corrupt.png").toStdString(), std::ios::binary);
        out << "\x89PNG\r\n\x1a\n this is no picture";
    }
    for (const char* name : {"missing.png", "corrupt.png"}) {
        SCOPED_TRACE(name);
        CImage image;
        ASSERT_EQ(image.Load(WriteAlphaPng().c_str()), S_OK);
        // A failed load also drops the picture loaded before.
        EXPECT_EQ(image.Load(PathOf(name).c_str()), E_FAIL);
        EXPECT_TRUE(image.IsNull());
        EXPECT_EQ(image.GetWidth(), 0);
        EXPECT_EQ(image.GetHeight(), 0);
        EXPECT_EQ(image.GetBits(), nullptr);
        EXPECT_EQ(static_cast<HBITMAP>(image), nullptr);
    }
}

TEST_F(ImageTest, DetachHandsTheBitmapOverAndLeavesTheImageEmpty) {
    CImage image;
    ASSERT_EQ(image.Load(WriteAlphaPng().c_str()), S_OK);
    const HBITMAP bitmap = image.Detach();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(image.IsNull());
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetBPP(), 0);
    EXPECT_EQ(image.GetPitch(), 0);
    image.Destroy(); // must not delete what was handed over
    BITMAP bm{};
    ASSERT_EQ(GetObject(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 2);
    EXPECT_TRUE(DeleteObject(bitmap));
}

} // namespace

namespace {

// A run-length BMP of a few bytes that claims width x height pixels: its one code ends the
// bitmap, leaving every pixel at palette entry 0.
std::string RunLengthBmp(int width, int height) {
    std::string b;
    auto u16 = [&](unsigned v) {
        b.push_back(static_cast<char>(v & 0xFF));
        b.push_back(static_cast<char>(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const std::uint32_t offset = 14 + 40 + 2 * 4;
    b += "BM";
    u32(offset + 2); // file size
    u32(0);
    u32(offset);
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(height));
    u16(1); // planes
    u16(8); // bits per pixel
    u32(1); // BI_RLE8
    u32(2); // image bytes
    u32(2835);
    u32(2835);
    u32(2); // palette entries
    u32(0);
    u32(0x00336699); // palette: two colours
    u32(0x00FFFFFF);
    b += std::string("\x00\x01", 2); // end of bitmap
    return b;
}

TEST_F(ImageTest, APictureClaimingMorePixelsThanTheLimitIsRefusedBeforeDecoding) {
    struct Case {
        int width, height;
        bool loads;
    };
    const Case cases[] = {
        {16, 16, true},
        {5000, 5001, false},   // one row beyond the limit
        {30000, 30000, false}, // a header that would cost gigabytes
    };
    EXPECT_TRUE(rf::mfc::detail::PictureSizeAllowed(5000, 5000));
    EXPECT_FALSE(rf::mfc::detail::PictureSizeAllowed(5000, 5001));
    EXPECT_FALSE(rf::mfc::detail::PictureSizeAllowed(0, 5));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string bytes = RunLengthBmp(c.width, c.height);
        std::ofstream(m_dir.filePath("claim.bmp").toStdString(), std::ios::binary) << bytes;
        CImage image;
        EXPECT_EQ(image.Load(PathOf("claim.bmp").c_str()) == S_OK, c.loads);
        EXPECT_EQ(image.IsNull(), !c.loads);
        if (c.loads) {
            EXPECT_EQ(image.GetWidth(), c.width);
        }
        const rf::mfc::detail::DecodedPicture picture =
            rf::mfc::detail::DecodePicture(bytes.data(), bytes.size());
        EXPECT_EQ(picture.IsNull(), !c.loads);
    }
}

} // namespace
