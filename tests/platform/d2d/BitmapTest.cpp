#include "D2DTestSupport.h"

namespace {

struct FormatCase {
    DXGI_FORMAT format;
    UINT32 bytesPerPixel;
};
const FormatCase kFormats[] = {{DXGI_FORMAT_B8G8R8A8_UNORM, 4},
                               {DXGI_FORMAT_R16G16B16A16_UNORM, 8},
                               {DXGI_FORMAT_R32G32B32A32_FLOAT, 16},
                               {DXGI_FORMAT_A8_UNORM, 1}};

// Rows that differ from each other in every byte.
std::vector<BYTE> Rows(UINT32 w, UINT32 h, UINT32 bpp) {
    std::vector<BYTE> v(std::size_t(w) * h * bpp);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = BYTE(i * 7 + i / (w * bpp) * 31);
    return v;
}

} // namespace

TEST_F(D2DTest, UploadAndReadBackKeepTheRowOrderInEveryFormat) {
    const UINT32 w = 3, h = 4;
    for (const FormatCase& f : kFormats) {
        SCOPED_TRACE(f.format);
        const auto data = Rows(w, h, f.bytesPerPixel);
        const UINT32 pitch = w * f.bytesPerPixel;
        auto b = MakeBitmap(w, h, f.format, data.data(), pitch);
        ASSERT_TRUE(b);
        EXPECT_EQ(Read(b.Get()), data) << "bitmap row 0 is memory row 0";

        // Flipped on the way in and on the way out gives the rows back as they were.
        auto c = MakeBitmap(w, h, f.format);
        ASSERT_EQ(UploadD2DBitmapRows(c.Get(), data.data(), pitch, D2DRowOrder::Flipped), S_OK);
        std::vector<BYTE> storage = Read(c.Get());
        for (UINT32 y = 0; y < h; ++y)
            EXPECT_EQ(0, std::memcmp(storage.data() + y * pitch, data.data() + (h - 1 - y) * pitch,
                                     pitch));
        std::vector<BYTE> back(data.size());
        ASSERT_EQ(ReadD2DBitmapRows(c.Get(), back.data(), pitch, D2DRowOrder::Flipped), S_OK);
        EXPECT_EQ(back, data);
    }
}

// Tall enough to be read in bands on several threads; into rows wider than the picture, whose
// last bytes stay as they were, in either order.
TEST_F(D2DTest, ReadingBackInBandsFillsEveryRowOfAWiderPitchInEitherOrder) {
    const UINT32 w = 7, h = 301, pitch = w * 4 + 12;
    const auto data = Rows(w, h, 4);
    auto b = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, data.data(), w * 4);
    ASSERT_TRUE(b);
    for (const D2DRowOrder order : {D2DRowOrder::Storage, D2DRowOrder::Flipped}) {
        std::vector<BYTE> back(std::size_t(pitch) * h, 0xA5);
        ASSERT_EQ(ReadD2DBitmapRows(b.Get(), back.data(), pitch, order), S_OK);
        for (UINT32 y = 0; y < h; ++y) {
            const UINT32 from = order == D2DRowOrder::Storage ? y : h - 1 - y;
            const BYTE* row = back.data() + std::size_t(y) * pitch;
            ASSERT_EQ(0, std::memcmp(row, data.data() + std::size_t(from) * w * 4, w * 4))
                << "row " << y;
            for (UINT32 x = w * 4; x < pitch; ++x)
                ASSERT_EQ(row[x], 0xA5) << "row " << y << " byte " << x;
        }
    }
    std::vector<BYTE> narrow(std::size_t(w) * 4 * h);
    EXPECT_EQ(ReadD2DBitmapRows(b.Get(), narrow.data(), w * 4 - 1, D2DRowOrder::Storage),
              E_INVALIDARG);
}

TEST_F(D2DTest, MappingReadsTheSameRowsAndNeedsTheCpuReadOption) {
    const auto data = Rows(5, 2, 4);
    auto readable = MakeBitmap(5, 2, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr, 0,
                               D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW);
    auto source = MakeBitmap(5, 2, DXGI_FORMAT_B8G8R8A8_UNORM, data.data(), 20);
    const D2D1_POINT_2U origin{0, 0};
    const D2D1_RECT_U all{0, 0, 5, 2};
    ASSERT_EQ(readable->CopyFromBitmap(&origin, source.Get(), &all), S_OK);
    D2D1_MAPPED_RECT mapped{};
    ASSERT_EQ(readable->Map(D2D1_MAP_OPTIONS_READ, &mapped), S_OK);
    for (UINT32 y = 0; y < 2; ++y)
        EXPECT_EQ(0, std::memcmp(mapped.bits + y * mapped.pitch, data.data() + y * 20, 20));
    EXPECT_EQ(readable->Map(D2D1_MAP_OPTIONS_READ, &mapped), D2DERR_WRONG_STATE);
    EXPECT_EQ(readable->Unmap(), S_OK);
    EXPECT_EQ(source->Map(D2D1_MAP_OPTIONS_READ, &mapped), E_INVALIDARG);
}

TEST_F(D2DTest, NewBitmapsStartTransparentAndBadCopiesAreRefused) {
    auto b = MakeBitmap(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM);
    for (BYTE v : Read(b.Get()))
        EXPECT_EQ(v, 0);
    const BYTE px[4] = {1, 2, 3, 4};
    const D2D1_RECT_U outside{3, 3, 5, 4};
    EXPECT_EQ(b->CopyFromMemory(&outside, px, 8), E_INVALIDARG);
    auto grey = MakeBitmap(4, 4, DXGI_FORMAT_A8_UNORM);
    EXPECT_EQ(b->CopyFromBitmap(nullptr, grey.Get(), nullptr), E_INVALIDARG)
        << "formats must match";
    const auto props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_NONE,
        D2D1::PixelFormat(DXGI_FORMAT_UNKNOWN, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ComPtr<ID2D1Bitmap1> none;
    EXPECT_EQ(context->CreateBitmap({4, 4}, nullptr, 0, &props, &none), E_INVALIDARG);
    EXPECT_FALSE(none);
}

TEST_F(D2DTest, ClearFillsTheTargetWithThePremultipliedColour) {
    auto b = MakeBitmap(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM);
    const D2D1_COLOR_F half_red{1, 0, 0, 0.5f};
    Draw(b.Get(), [&] { context->Clear(&half_red); });
    EXPECT_EQ(Pixel(b.Get(), 1, 1), 0x80800000u);
    Draw(b.Get(), [&] { context->Clear(nullptr); });
    EXPECT_EQ(Pixel(b.Get(), 0, 0), 0u);
}
