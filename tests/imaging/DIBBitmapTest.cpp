#include "imaging/DrawDIB.h"
#include "imaging/GammaTable.h"
#include "imaging/PixelFormat.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinGdiDib.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A 32-bit top-down DIB section in a memory DC whose pixels the test reads directly.
struct Probe {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    DWORD* bits = nullptr;
    int width;
    Probe(int w, int h) : width(w) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<DWORD*>(p);
        old = SelectObject(dc, bitmap);
    }
    ~Probe() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // 0xRRGGBB of pixel (x, y), y from the top.
    DWORD At(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
};

bool IsLiveBitmap(HBITMAP bitmap) {
    BITMAP bm{};
    return GetObject(bitmap, sizeof bm, &bm) != 0;
}

DWORD Rgb(const RGBQUAD& c) {
    return (DWORD{c.rgbRed} << 16) | (DWORD{c.rgbGreen} << 8) | c.rgbBlue;
}

// Fills every byte of the pixels with a pattern that differs per row and column.
void FillPattern(const CDIBPtr& dib) {
    const int rowBytes = (dib->GetWidth() * dib->GetBitCount() + 7) / 8;
    for (int y = 0; y < dib->GetHeight(); ++y)
        for (int i = 0; i < rowBytes; ++i)
            dib->GetRow(y)[i] = static_cast<BYTE>(y * 37 + i * 11 + 5);
}

// Device contexts need the window layer's application.
class DIBBitmapTest : public FactoryTest {
protected:
    void SetUp() override {
        rf::mfc::test::EnsureApplication();
        FactoryTest::SetUp();
    }
};

} // namespace

TEST_F(DIBBitmapTest, ImagesSurviveARoundTripThroughADibSection) {
    struct Case {
        int bits;
        bool inPlace;
    };
    for (const Case c : {Case{24, true}, Case{8, true}, Case{4, true}, Case{32, false}}) {
        SCOPED_TRACE(c.bits);
        std::vector<RGBQUAD> table;
        for (int i = 0; i < 256; ++i)
            table.push_back(RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i),
                                    static_cast<BYTE>(i * 7), 0});
        const CDIBPtr source =
            factory->GetDIB(5, 3, c.bits, c.bits <= 8 ? 1 << c.bits : 0,
                            c.bits <= 8 ? table.data() : nullptr, nullptr, FALSE, 0);
        ASSERT_TRUE(source);
        FillPattern(source);
        HBITMAP bitmap = source->CreateHBITMAP();
        ASSERT_NE(bitmap, nullptr);
        DIBSECTION ds{};
        ASSERT_EQ(GetObject(bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
        void* sectionBits = ds.dsBm.bmBits;

        const CDIBPtr back = factory->GetDIBFromBitmap(bitmap);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetWidth(), 5);
        EXPECT_EQ(back->GetHeight(), 3);
        EXPECT_EQ(back->GetBitCount(), c.bits);
        EXPECT_EQ(back->GetPixelFormat(), source->GetPixelFormat());
        ASSERT_EQ(back->GetPaletteSize(), source->GetPaletteSize());
        if (source->GetPaletteSize() > 0) {
            EXPECT_EQ(
                std::memcmp(back->GetPalette(), source->GetPalette(), 4 * source->GetPaletteSize()),
                0);
        }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                DWORD a = 0;
                DWORD b = 0;
                const RGBQUAD ca = source->GetPixel(x, y, nullptr, &a);
                const RGBQUAD cb = back->GetPixel(x, y, nullptr, &b);
                EXPECT_EQ(Rgb(ca), Rgb(cb)) << x << "," << y;
                EXPECT_EQ(a, b) << x << "," << y;
            }
        if (c.inPlace) {
            EXPECT_EQ(back->GetHBITMAP(), bitmap);
            EXPECT_EQ(back->GetBits(), sectionBits);
        } else {
            // 32-bit sections are copied into aligned rows and given up.
            EXPECT_EQ(back->GetHBITMAP(), nullptr);
            EXPECT_EQ(back->GetBitmapInfo()->bmiHeader.biCompression, 1002u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(back->GetBits()) % 16, 0u);
            EXPECT_FALSE(IsLiveBitmap(bitmap));
        }
    }
}

TEST_F(DIBBitmapTest, ABufferOverASectionDeletesItWhenTheLastHandleGoes) {
    const CDIBPtr source = Make(4, 4, 24);
    HBITMAP bitmap = source->CreateHBITMAP();
    {
        const CDIBPtr back = factory->GetDIBFromBitmap(bitmap);
        ASSERT_EQ(back->GetHBITMAP(), bitmap);
        EXPECT_TRUE(IsLiveBitmap(bitmap));
    }
    EXPECT_FALSE(IsLiveBitmap(bitmap));
}

TEST_F(DIBBitmapTest, ATopDownSectionIsReadWithItsTopRowOnTop) {
    struct Case {
        int bits;
    };
    for (const Case c : {Case{32}, Case{24}}) {
        SCOPED_TRACE(c.bits);
        BITMAPINFO info{};
        info.bmiHeader = {
            sizeof(BITMAPINFOHEADER), 2, -3, 1, static_cast<WORD>(c.bits), BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        DIBSECTION ds{};
        ASSERT_EQ(GetObject(bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
        auto* top = static_cast<BYTE*>(p);
        top[2] = 200; // red of the top-left pixel, the first row in memory
        const CDIBPtr dib = factory->GetDIBFromBitmap(bitmap);
        ASSERT_TRUE(dib);
        EXPECT_GT(dib->GetBitmapInfo()->bmiHeader.biHeight, 0);
        EXPECT_EQ(dib->GetPixel(0, 0).rgbRed, 200);
        EXPECT_EQ(dib->GetPixel(0, 2).rgbRed, 0);
        EXPECT_EQ(dib->GetHBITMAP(), nullptr);
        EXPECT_FALSE(IsLiveBitmap(bitmap));
    }
}

TEST_F(DIBBitmapTest, AHandleThatIsNoSectionGivesNoImage) {
    EXPECT_FALSE(factory->GetDIBFromBitmap(nullptr));
    HBITMAP plain = CreateCompatibleBitmap(nullptr, 3, 3);
    EXPECT_FALSE(factory->GetDIBFromBitmap(plain));
    EXPECT_TRUE(IsLiveBitmap(plain));
    DeleteObject(plain);
}

TEST_F(DIBBitmapTest, SixteenBitSampleImagesMakeNoSection) {
    EXPECT_EQ(factory->GetDIB(2, 2, 64, 0, nullptr, nullptr, FALSE, 0)->CreateHBITMAP(), nullptr);
    EXPECT_EQ(factory->GetDIB(2, 2, 16, 0, nullptr, nullptr, TRUE, 0)->CreateHBITMAP(), nullptr);
}

TEST_F(DIBBitmapTest, APaletteCarriesTheColourTableThroughTheGamma) {
    const RGBQUAD table[4] = {{0, 0, 0, 0}, {10, 20, 30, 0}, {200, 100, 50, 0}, {255, 255, 255, 0}};
    const CDIBPtr dib = factory->GetDIB(2, 2, 8, 4, table, nullptr, FALSE, 0);
    for (double gamma : {1.0, 2.2, 0.5}) {
        SCOPED_TRACE(gamma);
        RGBQUAD expected[4];
        std::memcpy(expected, table, sizeof table);
        CGammaTable curve;
        curve.SetGamma(gamma);
        if (gamma != 1.0)
            curve.ApplyToPalette(expected, 4);
        HPALETTE palette = dib->CreateHPALETTE(gamma);
        ASSERT_NE(palette, nullptr);
        ASSERT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 4u);
        PALETTEENTRY entries[4]{};
        GetPaletteEntries(palette, 0, 4, entries);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(entries[i].peRed, expected[i].rgbRed) << i;
            EXPECT_EQ(entries[i].peGreen, expected[i].rgbGreen) << i;
            EXPECT_EQ(entries[i].peBlue, expected[i].rgbBlue) << i;
            EXPECT_EQ(entries[i].peFlags, 0) << i;
        }
        if (gamma != 1.0) {
            EXPECT_NE(entries[1].peRed, table[1].rgbRed);
        }
        DeleteObject(palette);
    }
    EXPECT_EQ(Make(2, 2, 24)->CreateHPALETTE(1.0), nullptr);
}

TEST_F(DIBBitmapTest, DrawingPutsTheBottomUpRowsTheRightWayUp) {
    // Top row red, bottom row blue, in each depth GDI is given as it is or after conversion.
    struct Case {
        int bits;
        BOOL gray16;
    };
    const RGBQUAD table[2] = {{255, 0, 0, 0}, {0, 0, 255, 0}};
    for (const Case c : {Case{24, FALSE}, Case{8, FALSE}, Case{32, FALSE}, Case{64, FALSE}}) {
        SCOPED_TRACE(c.bits);
        const CDIBPtr dib = factory->GetDIB(3, 2, c.bits, c.bits == 8 ? 2 : 0,
                                            c.bits == 8 ? table : nullptr, nullptr, c.gray16, 0);
        for (int x = 0; x < 3; ++x) {
            if (c.bits == 24) {
                PutBGR(dib, x, 1, 0, 0, 255);
                PutBGR(dib, x, 0, 255, 0, 0);
            } else if (c.bits == 8) {
                dib->GetRow(1)[x] = 1;
                dib->GetRow(0)[x] = 0;
            } else if (c.bits == 32) {
                PutBGRA(dib, x, 1, 0, 0, 255, 255);
                PutBGRA(dib, x, 0, 255, 0, 0, 255);
            } else {
                WORD* top = Samples(dib, x, 1, 4);
                WORD* bottom = Samples(dib, x, 0, 4);
                const WORD red[4] = {65535, 0, 0, 65535};
                const WORD blue[4] = {0, 0, 65535, 65535};
                std::memcpy(top, red, sizeof red);
                std::memcpy(bottom, blue, sizeof blue);
            }
        }
        Probe probe(6, 4);
        const COLORREF background = RGB(0, 255, 0);
        ASSERT_TRUE(DrawDIBToDC(dib, probe.dc, RECT{2, 1, 5, 3}, 0, &background));
        EXPECT_EQ(probe.At(3, 1), 0xFF0000u);
        EXPECT_EQ(probe.At(3, 2), 0x0000FFu);
        EXPECT_EQ(probe.At(1, 1), 0u); // outside the rectangle
    }
}

TEST_F(DIBBitmapTest, ATransparentImageDrawsTheBackground) {
    const CDIBPtr dib = Make(2, 2, 32);
    std::memset(dib->GetBits(), 0, dib->GetImageSize());
    Probe probe(2, 2);
    const COLORREF background = RGB(10, 20, 30);
    ASSERT_TRUE(DrawDIBToDC(dib, probe.dc, RECT{0, 0, 2, 2}, 0, &background));
    EXPECT_EQ(probe.At(1, 1), 0x0A141Eu);
    // With no background to flatten onto nothing is drawn.
    EXPECT_FALSE(DrawDIBToDC(dib, probe.dc, RECT{0, 0, 2, 2}, 0, nullptr));
}

TEST_F(DIBBitmapTest, TheStretchModeIsSetOnlyWhenStretchingWithAModeGiven) {
    const CDIBPtr dib = Make(2, 2, 24);
    struct Case {
        RECT rect;
        int mode;
        int expected;
    };
    const Case cases[] = {
        {{0, 0, 2, 2}, COLORONCOLOR, HALFTONE}, // same size: drawn 1:1, mode untouched
        {{0, 0, 4, 4}, 0, HALFTONE},            // 0 leaves the DC's mode
        {{0, 0, 4, 4}, COLORONCOLOR, COLORONCOLOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Probe probe(4, 4);
        SetStretchBltMode(probe.dc, HALFTONE);
        EXPECT_TRUE(DrawDIBToDC(dib, probe.dc, c.rect, c.mode, nullptr));
        EXPECT_EQ(SetStretchBltMode(probe.dc, HALFTONE), c.expected);
    }
}

TEST_F(DIBBitmapTest, ColourOnColourStretchingKeepsPixelsWholeWhereHalftoneBlends) {
    const CDIBPtr dib = Make(2, 1, 24);
    PutBGR(dib, 0, 0, 0, 0, 0);
    PutBGR(dib, 1, 0, 255, 255, 255);
    struct Case {
        int mode;
        bool blended;
    };
    for (const Case c : {Case{COLORONCOLOR, false}, Case{HALFTONE, true}}) {
        SCOPED_TRACE(c.mode);
        Probe probe(8, 1);
        ASSERT_TRUE(DrawDIBToDC(dib, probe.dc, RECT{0, 0, 8, 1}, c.mode, nullptr));
        bool sawBlend = false;
        for (int x = 0; x < 8; ++x) {
            const DWORD v = probe.At(x, 0);
            sawBlend |= v != 0 && v != 0xFFFFFF;
        }
        EXPECT_EQ(sawBlend, c.blended);
        EXPECT_EQ(probe.At(0, 0), 0u);
        EXPECT_EQ(probe.At(7, 0), 0xFFFFFFu);
    }
}

TEST_F(DIBBitmapTest, AnEmptyImageDrawsNothing) {
    Probe probe(2, 2);
    EXPECT_FALSE(DrawDIBToDC(CDIBPtr(), probe.dc, RECT{0, 0, 2, 2}, 0, nullptr));
}
