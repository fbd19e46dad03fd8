/*
 * Checks DIB sections, their colour tables, stretched DIB drawing and logical palettes against the
 * layouts GDI defines. DibInfo describes an image, which is either turned into a section or passed
 * to StretchDIBits along with its rows. Drawn results land in a Probe, whose memory the test reads
 * directly, while the section tests compare what GetObject reports with what was asked for. The
 * fixture brings up the application first, because device contexts depend on it.
 */
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinGdiDib.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A DIB header with room for a colour table of up to 256 entries.
struct DibInfo {
    // Zero-filled, so header fields the constructor leaves alone are 0. The pointer from Get() is
    // good for as long as this object lives.
    std::vector<BYTE> storage = std::vector<BYTE>(sizeof(BITMAPINFOHEADER) + 256 * 4);
    DibInfo(int width, int height, int bits, std::vector<RGBQUAD> colors = {}) {
        auto& h = Get()->bmiHeader;
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(bits);
        // With no colours given this is 0, which for depths up to 8 bits means a full table, here
        // all black.
        h.biClrUsed = static_cast<DWORD>(colors.size());
        if (!colors.empty())
            std::memcpy(Get()->bmiColors, colors.data(), colors.size() * 4);
    }
    BITMAPINFO* Get() { return reinterpret_cast<BITMAPINFO*>(storage.data()); }
};

// A 32-bit top-down section in a memory DC whose pixels the test reads directly.
struct Probe {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    DWORD* bits = nullptr;
    int width;
    Probe(int w, int h) : width(w) {
        // The negative height asks for top-down rows, so y = 0 is at the start of the memory.
        DibInfo info(w, -h, 32);
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<DWORD*>(p);
        old = SelectObject(dc, bitmap);
    }
    ~Probe() {
        // The old bitmap goes back in first, because a bitmap still selected into a DC cannot be
        // deleted.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // 32-bit rows need no padding, so a row is exactly width values long. The mask drops the
    // unused top byte, leaving red as 0xFF0000.
    DWORD At(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
};

// RGBQUAD lists blue, green, red and a reserved byte, so the third value is the red one.
constexpr RGBQUAD kRed{0, 0, 255, 0};
constexpr RGBQUAD kGreen{0, 255, 0, 0};
constexpr RGBQUAD kBlue{255, 0, 0, 0};

// Device contexts need the application.
class DibSectionTest : public ::testing::Test {
protected:
    void SetUp() override { rf::mfc::test::EnsureApplication(); }
};

} // namespace

TEST_F(DibSectionTest, SectionsBelowThirtyTwoBitsKeepDibLayoutAndReportIt) {
    struct Case {
        int bits;
        int width;
        int height;
        LONG stride;
    };
    // Rows are padded to multiples of 4 bytes: 9 pixels of 1 bit need 2 bytes and take 4, 3 of 16
    // bits need 6 and take 8, 5 of 24 bits need 15 and take 16. The negative height checks that a
    // top-down section is reported with its sign.
    const Case cases[] = {{1, 9, 2, 4}, {4, 5, 3, 4}, {8, 5, -2, 8}, {16, 3, 2, 8}, {24, 5, 4, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        DibInfo info(c.width, c.height, c.bits);
        void* bits = nullptr;
        HBITMAP section = CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(section, nullptr);
        DIBSECTION ds{};
        ASSERT_EQ(GetObject(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
        EXPECT_EQ(ds.dsBm.bmBits, bits);
        EXPECT_EQ(ds.dsBm.bmWidthBytes, c.stride);
        EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bits);
        EXPECT_EQ(ds.dsBmih.biHeight, c.height);
        EXPECT_EQ(ds.dsBmih.biBitCount, c.bits);
        // The size ignores the sign of the height: 8 * 2 = 16 bytes for the 8-bit case.
        EXPECT_EQ(ds.dsBmih.biSizeImage, static_cast<DWORD>(c.stride * std::abs(c.height)));
        // The whole of the described memory is there to be written.
        std::memset(bits, 0xAB, ds.dsBmih.biSizeImage);
        BITMAP bm{};
        EXPECT_EQ(GetObject(section, sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmWidth, c.width);
        EXPECT_TRUE(DeleteObject(section));
    }
}

TEST_F(DibSectionTest, ThirtyTwoBitSectionsReportTheirTopDownRows) {
    DibInfo info(3, 2, 32);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    // The section was asked for with height 2, yet reports -2: at this depth the rows are kept top
    // down whatever the request.
    EXPECT_EQ(ds.dsBmih.biHeight, -2);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 12);
    DeleteObject(section);
}

TEST_F(DibSectionTest, ABitmapThatIsNoSectionFillsOnlyItsBitmapRecord) {
    HBITMAP plain = CreateCompatibleBitmap(nullptr, 4, 4);
    DIBSECTION ds{};
    // The byte count is how a caller tells the two kinds apart: a plain bitmap fills the leading
    // BITMAP and leaves the rest of the record at zero.
    EXPECT_EQ(GetObject(plain, sizeof ds, &ds), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(ds.dsBm.bmWidth, 4);
    EXPECT_EQ(ds.dsBmih.biSize, 0u);
    DeleteObject(plain);
}

TEST_F(DibSectionTest, TheColourTableIsReadThroughADcHoldingTheSection) {
    DibInfo info(4, 1, 8, {kRed, kGreen, kBlue});
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    RGBQUAD table[256]{};
    EXPECT_EQ(GetDIBColorTable(dc, 0, 256, table), 0u); // nothing selected yet
    HGDIOBJ old = SelectObject(dc, section);
    // Asking for 256 entries yields the 3 that the header declared.
    ASSERT_EQ(GetDIBColorTable(dc, 0, 256, table), 3u);
    EXPECT_EQ(std::memcmp(&table[2], &kBlue, 4), 0);
    // The result is written from the start of the buffer, so entry 1 lands in table[0]. Below, a
    // start of 3 is already past the end and reads nothing.
    EXPECT_EQ(GetDIBColorTable(dc, 1, 1, table), 1u);
    EXPECT_EQ(std::memcmp(&table[0], &kGreen, 4), 0);
    EXPECT_EQ(GetDIBColorTable(dc, 3, 1, table), 0u);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
}

TEST_F(DibSectionTest, ASectionIsDrawnFromAsItsBitsStandWhenSelected) {
    DibInfo info(2, 2, 24);
    void* p = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, &p, nullptr, 0);
    // Bytes within a 24-bit pixel run blue, green, red, so index 2 is the red of the first stored
    // pixel.
    auto* bits = static_cast<BYTE*>(p);
    // Stored row 0 is the bottom row: make its left pixel red.
    bits[2] = 255;
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, section);
    Probe probe(2, 2);
    ASSERT_TRUE(BitBlt(probe.dc, 0, 0, 2, 2, source, 0, 0, SRCCOPY));
    // The first stored row comes out at y = 1, the bottom of the picture.
    EXPECT_EQ(probe.At(0, 1), 0xFF0000u);
    EXPECT_EQ(probe.At(0, 0), 0u);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(section);
}

TEST_F(DibSectionTest, StretchDIBitsDrawsEveryDepthTheRightWayUp) {
    // Two rows: the top one in colour 1 (red), the bottom one in colour 0 (blue).
    struct Case {
        int bits;
        std::vector<BYTE> rows; // stored bottom-up
    };
    const std::vector<RGBQUAD> table = {kBlue, kRed};
    // The first half of each array is the bottom row. In the 1-bit case 0xC0 sets the two leftmost
    // pixels to colour 1, and in the 4-bit case 0x11 holds one pixel in each half of the byte.
    const Case cases[] = {
        {1, {0x00, 0, 0, 0, 0xC0, 0, 0, 0}},
        {4, {0x00, 0, 0, 0, 0x11, 0, 0, 0}},
        {8, {0, 0, 0, 0, 1, 1, 0, 0}},
        {16, {0x00, 0x7C, 0x00, 0x7C, 0x1F, 0x00, 0x1F, 0x00}}, // 5-5-5: bottom red, top blue
        {24, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        DibInfo info(2, 2, c.bits, c.bits <= 8 ? table : std::vector<RGBQUAD>{});
        Probe probe(4, 4);
        ASSERT_NE(StretchDIBits(probe.dc, 0, 0, 4, 4, 0, 0, 2, 2, c.rows.data(), info.Get(),
                                DIB_RGB_COLORS, SRCCOPY),
                  0);
        // The 16- and 24-bit rows carry their colours directly and store red first, so red is at
        // the bottom there, the reverse of the table cases.
        const bool swapped = c.bits >= 16;
        // Each source pixel covers 2 x 2 here, so (1, 0) lies in the top left one and (2, 3) in
        // the bottom right one.
        EXPECT_EQ(probe.At(1, 0), swapped ? 0x0000FFu : 0xFF0000u);
        EXPECT_EQ(probe.At(2, 3), swapped ? 0xFF0000u : 0x0000FFu);
    }
}

TEST_F(DibSectionTest, PalettesKeepTheirEntriesUntilDeleted) {
    // LOGPALETTE already contains one entry, so two more make room for three.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
    log->palVersion = 0x300;
    log->palNumEntries = 3;
    log->palPalEntry[0] = {1, 2, 3, 0};
    log->palPalEntry[2] = {7, 8, 9, 0};
    HPALETTE palette = CreatePalette(log);
    ASSERT_NE(palette, nullptr);
    // A count of 0 with no buffer asks how many entries there are.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 3u);
    PALETTEENTRY read[3]{};
    // Five are asked for from entry 1 but two remain, so read[1] holds entry 2.
    ASSERT_EQ(GetPaletteEntries(palette, 1, 5, read), 2u);
    EXPECT_EQ(read[1].peRed, 7);
    EXPECT_EQ(read[1].peBlue, 9);
    EXPECT_TRUE(DeleteObject(palette));
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 0u);
    EXPECT_FALSE(DeleteObject(palette));
}

TEST_F(DibSectionTest, PalettesOfAnotherVersionOrSizeAreRefused) {
    std::vector<BYTE> storage(sizeof(LOGPALETTE));
    auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
    struct Case {
        WORD version;
        WORD count;
    };
    // One case has the wrong version and the others lie just outside 1 to 256 entries. The storage
    // holds a single entry, so 257 has to be refused from the header alone.
    for (const Case c : {Case{0x200, 1}, Case{0x300, 0}, Case{0x300, 257}}) {
        SCOPED_TRACE(c.count);
        log->palVersion = c.version;
        log->palNumEntries = c.count;
        EXPECT_EQ(CreatePalette(log), nullptr);
    }
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
}
