/*
 * Checks the pixel buffer itself: row stride, format codes, colour tables, pixel reads at each
 * depth, views into a parent's memory, and buffers built from packed global-memory blocks. Tests
 * mostly take buffers from the fixture's factory, while the lock tests construct them directly to
 * watch the block's lock and ownership. GetRow counts rows in stored order and GetPixel counts
 * them from the top, so the two run in opposite directions. MakePackedDIB builds the blocks, and a
 * test must free its block unless a buffer has taken it over.
 */
#include "imaging/PixelFormat.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using DIBTest = FactoryTest;

TEST_F(DIBTest, EveryFormatHasItsStrideCodeAndChannels) {
    struct Case {
        int bits;
        // Separates the two 16-bit rows of the table: the same depth and stride give code 37 with
        // three channels or code 80 with one.
        BOOL gray16;
        int stride; // at width 5
        int code;
        int channels;
        bool alpha;
        bool sixteen;
    } cases[] = {
        {1, FALSE, 4, 65, 1, false, false},   {4, FALSE, 4, 68, 1, false, false},
        {8, FALSE, 8, 72, 1, false, false},   {16, FALSE, 12, 37, 3, false, false},
        {16, TRUE, 12, 80, 1, false, true},   {24, FALSE, 16, 40, 3, false, false},
        {32, FALSE, 32, 296, 4, true, false}, {64, FALSE, 40, 48, 4, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, grey16 " << c.gray16);
        CDIBPtr dib = factory->GetDIB(5, 3, c.bits, 0, nullptr, nullptr, c.gray16, 0);
        ASSERT_TRUE(dib.Get());
        // Rows are padded to 4 bytes, and 32-bit rows to 16. At width 5, 24 bits need 15 bytes and
        // get 16, while 32 bits need 20 and get 32.
        EXPECT_EQ(dib->GetStride(), c.stride);
        EXPECT_EQ(dib->GetImageSize(), UINT(3 * c.stride));
        EXPECT_EQ(dib->GetPixelFormat(), c.code);
        EXPECT_EQ(dib->GetChannelCount(), c.channels);
        EXPECT_EQ(dib->HasAlpha(), c.alpha);
        EXPECT_EQ(dib->Is16BitPerChannel(), c.sixteen);
        EXPECT_EQ(dib->GetRow(1), dib->GetBits() + c.stride);
        // Valid rows here are 0 to 2; one step past either end gives null, not an address outside
        // the image.
        EXPECT_EQ(dib->GetRow(-1), nullptr);
        EXPECT_EQ(dib->GetRow(3), nullptr);
    }
}

TEST_F(DIBTest, ThirtyTwoBitRowsStartOnSixteenByteBoundaries) {
    // Three pixels take 12 bytes, so without padding row 1 would already start off a 16-byte
    // boundary.
    CDIBPtr dib = Make(3, 7, 32);
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(dib->GetRow(y)) % 16, 0u);
    EXPECT_EQ(dib->GetBitmapInfo()->bmiHeader.biCompression, BI_ALIGNED32);
}

TEST_F(DIBTest, TableFormatsWithoutTableGetAGreyRamp) {
    CDIBPtr eight = factory->GetDIB(2, 2, 8, 16, nullptr, nullptr, FALSE, 0);
    ASSERT_EQ(eight->GetPaletteSize(), 256); // the asked-for count is overruled
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(eight->GetPalette()[i].rgbGreen, i);
    CDIBPtr four = Make(2, 2, 4);
    ASSERT_EQ(four->GetPaletteSize(), 16);
    // Sixteen levels are spread over 0 to 255 in steps of 17, so index 15 reaches 255.
    EXPECT_EQ(four->GetPalette()[3].rgbRed, 51); // 17 x 3
    CDIBPtr one = Make(2, 2, 1);
    ASSERT_EQ(one->GetPaletteSize(), 2);
    EXPECT_EQ(one->GetPalette()[0].rgbBlue, 0);
    EXPECT_EQ(one->GetPalette()[1].rgbBlue, 255);
    EXPECT_EQ(Make(2, 2, 24)->GetPalette(), nullptr);
}

TEST_F(DIBTest, GivenTableIsCopiedEntryForEntry) {
    RGBQUAD table[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    CDIBPtr dib = factory->GetDIB(8, 1, 1, 2, table, nullptr, FALSE, 0);
    // RGBQUAD stores blue, green, red, so the third number of the second entry is its red.
    EXPECT_EQ(dib->GetPalette()[1].rgbRed, 6);
    // A table with real colours changes the code: the 1-bit grey ramp reports 65.
    EXPECT_EQ(dib->GetPixelFormat(), 129);
    EXPECT_FALSE(dib->IsGray());
}

TEST_F(DIBTest, GetPixelReadsEveryDepthCountingRowsFromTheTop) {
    // Each image is 9 x 2; the pixel under test is x = 8 in the top row (stored row 1).
    RGBQUAD table[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    CDIBPtr one = factory->GetDIB(9, 2, 1, 2, table, nullptr, FALSE, 0);
    // Clearing first gives the other pixels index 0, so the bottom row must read the first table
    // entry, with red 30.
    std::memset(one->GetBits(), 0, one->GetImageSize());
    one->GetRow(1)[1] = 0x80; // bit 7 of byte 1 is x = 8
    EXPECT_EQ(one->GetPixel(8, 0).rgbRed, 60);
    EXPECT_EQ(one->GetPixel(8, 1).rgbRed, 30);

    CDIBPtr four = Make(9, 2, 4);
    std::memset(four->GetBits(), 0, four->GetImageSize());
    four->GetRow(1)[4] = 0xA0; // x = 8 is the high nibble of byte 4
    // The nibble 0xA is index 10 of the grey ramp, and 10 x 17 = 170.
    EXPECT_EQ(four->GetPixel(8, 0).rgbGreen, 170);
    four->GetRow(1)[3] = 0x0F; // x = 7 is the low nibble of byte 3
    EXPECT_EQ(four->GetPixel(7, 0).rgbGreen, 255);

    CDIBPtr eight = Make(9, 2, 8);
    eight->GetRow(1)[8] = 77;
    EXPECT_EQ(eight->GetPixel(8, 0).rgbBlue, 77);

    CDIBPtr word = Make(9, 2, 16);
    // Five bits per channel with red on top. Each value is multiplied by 8, so 7 reads as 56;
    // repeating the high bits in the low ones would give 57.
    const WORD v = (3 << 10) | (5 << 5) | 7;
    std::memcpy(word->GetRow(1) + 16, &v, 2);
    RGBQUAD c = word->GetPixel(8, 0);
    EXPECT_EQ(c.rgbRed, 24);
    EXPECT_EQ(c.rgbGreen, 40);
    EXPECT_EQ(c.rgbBlue, 56);

    CDIBPtr bgr = Make(9, 2, 24);
    // Stored row 1 of two is the top row, which GetPixel below calls y = 0.
    PutBGR(bgr, 8, 1, 1, 2, 3);
    c = bgr->GetPixel(8, 0);
    EXPECT_EQ(c.rgbBlue, 1);
    EXPECT_EQ(c.rgbRed, 3);

    CDIBPtr bgra = Make(9, 2, 32);
    PutBGRA(bgra, 8, 1, 4, 5, 6, 7);
    DWORD whole = 0;
    c = bgra->GetPixel(8, 0, nullptr, &whole);
    EXPECT_EQ(c.rgbGreen, 5);
    // The four bytes are read as one little-endian number, so blue is the lowest byte and the
    // fourth byte, 7, the highest.
    EXPECT_EQ(whole, 0x07060504u);

    CDIBPtr rgba = Make(9, 2, 64);
    WORD* s = Samples(rgba, 8, 1, 4);
    // The 64-bit layout puts red first, unlike the 24- and 32-bit ones. GetPixel returns the high
    // byte of each sample, so 0x1122 reads as 0x11.
    s[0] = 0x1122; // red
    s[1] = 0x3344; // green
    s[2] = 0x5566; // blue
    s[3] = 0x7788;
    UINT64 pixel = 0;
    c = rgba->GetPixel(8, 0, &pixel);
    EXPECT_EQ(c.rgbRed, 0x11);
    EXPECT_EQ(c.rgbGreen, 0x33);
    EXPECT_EQ(c.rgbBlue, 0x55);
    // Here the samples keep their full 16 bits, with red in the lowest word and the fourth sample
    // in the highest.
    EXPECT_EQ(pixel, 0x7788556633441122ull);
}

TEST_F(DIBTest, GetPixelOutsideTheImageIsBlack) {
    CDIBPtr dib = Make(2, 2, 24);
    // With white pixels, a read that strayed into the image would give 765 in the sum below
    // instead of 0.
    std::memset(dib->GetBits(), 0xFF, dib->GetImageSize());
    // One step outside each of the four edges.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) {
        RGBQUAD c = dib->GetPixel(x, y);
        EXPECT_EQ(c.rgbRed + c.rgbGreen + c.rgbBlue, 0);
    }
}

TEST_F(DIBTest, SixteenBitGreyReportsEightyAndOneChannel) {
    CDIBPtr grey = factory->GetDIB(4, 4, 16, 0, nullptr, nullptr, TRUE, 0);
    EXPECT_EQ(grey->GetPixelFormat(), 80);
    EXPECT_EQ(grey->GetChannelCount(), 1);
    EXPECT_TRUE(grey->Is16BitPerChannel());
    EXPECT_TRUE(grey->IsGray());
    EXPECT_FALSE(grey->HasAlpha());
}

TEST_F(DIBTest, SizeBoundsDiagonalAndSameSize) {
    CDIBPtr dib = Make(3, 4, 24);
    EXPECT_EQ(dib->GetSize().cx, 3);
    EXPECT_EQ(dib->GetBounds().bottom, 4);
    EXPECT_DOUBLE_EQ(dib->GetDiagonal(), 5.0);
    // Depth plays no part in the comparison, swapped sides do, and an empty handle compares as
    // false.
    EXPECT_TRUE(dib->HasSameSize(Make(3, 4, 8)));
    EXPECT_FALSE(dib->HasSameSize(Make(4, 3, 24)));
    EXPECT_FALSE(dib->HasSameSize(CDIBPtr()));
}

TEST_F(DIBTest, ProcessingFlagsAreStoredAndOred) {
    CDIBPtr dib = factory->GetDIB(1, 1, 24, 0, nullptr, nullptr, FALSE, 0x1);
    dib->AddProcessingFlags(0x20);
    EXPECT_EQ(dib->GetProcessingFlags(), 0x21u);
}

TEST_F(DIBTest, ViewReadsParentMemoryFromItsOffsetAndKeepsParentAlive) {
    CDIBPtr parent = Make(4, 4, 24);
    for (UINT i = 0; i < parent->GetImageSize(); ++i)
        parent->GetBits()[i] = static_cast<BYTE>(i);
    const CDIB* parentBuffer = parent.Get();
    // Offset 24 skips two rows of 12 bytes. As each byte holds its own offset, the view's rows
    // must begin with 24 and 36.
    CDIBPtr view = factory->CreateViewDIB(4, 2, 24, 0, nullptr, FALSE, parent, 24);
    ASSERT_TRUE(view.Get());
    EXPECT_EQ(view->GetRow(0)[0], 24);
    EXPECT_EQ(view->GetRow(1)[0], 36);
    parent.DropRef();
    EXPECT_TRUE(view->GetParent().Holds(parentBuffer));
    EXPECT_EQ(view->GetRow(1)[5], 41); // the parent's memory is still there
}

TEST_F(DIBTest, BufferWithoutHeaderReadsAsEmpty) {
    // Ten bytes cannot hold the 40-byte header, so the buffer is built without one and its getters
    // must answer with zero or null.
    HGLOBAL tooSmall = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 10);
    std::unique_ptr<CDIB> dib = CDIB::ConstructFromPackedDIB(tooSmall, FALSE, TRUE);
    EXPECT_EQ(dib->GetWidth(), 0);
    EXPECT_EQ(dib->GetBitCount(), 0);
    EXPECT_EQ(dib->GetStride(), 0);
    EXPECT_EQ(dib->GetPixelFormat(), 0);
    EXPECT_EQ(dib->GetPalette(), nullptr);
    GlobalFree(tooSmall);
}

namespace {

// A packed DIB of the given depth, width 3 and height 2, pixels filled with their offsets.
HGLOBAL MakePackedDIB(int bits, std::size_t extraOrMissing = 0, bool shorten = false) {
    const int tableCount = bits <= 8 ? (1 << bits) : 0;
    // A packed 32-bit row is 3 x 4 = 12 bytes, without the 16-byte padding that the buffer class
    // uses.
    const std::size_t stride = bits == 32 ? 12 : ((3 * bits + 31) / 32) * 4;
    std::size_t size = 40 + tableCount * 4 + stride * 2;
    // The size is unsigned, so a flag gives the direction. At 24 bits the full size is 40 + 2 x 12
    // = 64, and shortening by 1 gives 63.
    size = shorten ? size - extraOrMissing : size + extraOrMissing;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* base = static_cast<BYTE*>(GlobalLock(block));
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(base);
    // Fields not set here stay zero from GMEM_ZEROINIT, which means uncompressed pixels and a
    // colour table of full length.
    h->biSize = 40;
    h->biWidth = 3;
    h->biHeight = 2;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bits);
    // Each pixel byte holds its offset from the start of the block, modulo 256, so a test can tell
    // from a value where it was read.
    for (std::size_t i = 40 + tableCount * 4; i < size; ++i)
        base[i] = static_cast<BYTE>(i);
    GlobalUnlock(block);
    return block;
}

} // namespace

TEST_F(DIBTest, PackedThirtyTwoBitDIBIsCopiedIntoAlignedRows) {
    HGLOBAL block = MakePackedDIB(32);
    CDIBPtr dib = factory->GetDIBFromGlobal(block, TRUE);
    ASSERT_TRUE(dib.Get());
    // The 12-byte rows become 16, so the pixels cannot be used where they lie and are copied row
    // by row into the new layout.
    EXPECT_EQ(dib->GetStride(), 16);
    EXPECT_EQ(dib->GetRow(1)[0], 52); // second packed row starts at 40 + 12
    EXPECT_EQ(dib->GetBitmapInfo()->bmiHeader.biCompression, BI_ALIGNED32);
    GlobalFree(block); // the copy flag left the block with us
}

TEST_F(DIBTest, PackedTwentyFourBitDIBIsUsedInPlaceAndOwned) {
    HGLOBAL block = MakePackedDIB(24);
    // With the copy flag off and rows that already have the right stride, the buffer takes the
    // block over.
    CDIBPtr dib = factory->GetDIBFromGlobal(block, FALSE);
    ASSERT_TRUE(dib.Get());
    EXPECT_EQ(dib->GetBits(), static_cast<BYTE*>(block) + 40);
    EXPECT_EQ(dib->GetRow(1)[0], 52);
    // Dropping the handle frees the block; nothing to free here.
}

// Locks held on a block: one more lock and its unlock answer whether any other remains.
bool StillLocked(HGLOBAL block) {
    GlobalLock(block);
    // GlobalUnlock returns nonzero while the lock count is still above zero. The pair leaves the
    // count as it found it.
    return GlobalUnlock(block) != FALSE;
}

TEST_F(DIBTest, APackedDIBIsUnlockedOnEveryPathThatDoesNotKeepIt) {
    const struct {
        const char* what;
        HGLOBAL block;
        BOOL copy;
        bool copied; // else refused
    } cases[] = {
        {"no room for a header", GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 10), TRUE, false},
        {"pixels cut short", MakePackedDIB(24, 1, true), FALSE, false},
        {"32 bits, always copied", MakePackedDIB(32), FALSE, true},
        {"24 bits copied on request", MakePackedDIB(24), TRUE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::unique_ptr<CDIB> dib = CDIB::ConstructFromPackedDIB(c.block, FALSE, c.copy);
            // Asked while the buffer lives, to catch a lock it still holds, and again below, to
            // catch a change made by its destructor.
            EXPECT_FALSE(StillLocked(c.block));
            // A copy owns pixels of its own; a refused block leaves a buffer without any.
            EXPECT_EQ(dib->OwnsMemory(), c.copied);
            EXPECT_EQ(dib->GetBits() != nullptr, c.copied);
        }
        EXPECT_FALSE(StillLocked(c.block));
        // The block is still the test's in all four cases, even for the 32-bit one, where no copy
        // was asked for but one was made.
        GlobalFree(c.block);
    }
}

TEST_F(DIBTest, APackedDIBUsedInPlaceStaysLockedWhileTheBufferLives) {
    HGLOBAL block = MakePackedDIB(8);
    std::unique_ptr<CDIB> dib = CDIB::ConstructFromPackedDIB(block, FALSE, FALSE);
    ASSERT_EQ(dib->GetBits(), static_cast<BYTE*>(block) + 40 + 256 * 4);
    EXPECT_TRUE(dib->OwnsMemory());
    // The pixel pointer must stay valid for the buffer's lifetime, so the lock is kept until
    // destruction.
    EXPECT_TRUE(StillLocked(block));
    dib.reset(); // unlocks and frees the block
}

TEST_F(DIBTest, PackedDIBShorterThanItsHeaderSaysIsRefused) {
    // The block has 63 bytes where its header calls for 64, so a copy would read one byte past the
    // end.
    HGLOBAL block = MakePackedDIB(24, 1, true);
    EXPECT_FALSE(factory->GetDIBFromGlobal(block, TRUE).Get());
    GlobalFree(block);
}
