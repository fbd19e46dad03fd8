/*
 * Exercises the wrapper that turns DIBs into Direct2D bitmaps and back: its bitmap cache, format
 * choice, alpha handling, row order and failure paths. The wrapper and its context come from the
 * EffectsTest fixture. A cached bitmap is lent by a Get call, handed back with ReleaseD2DBitmap,
 * and can be lent again only after EndDraw or ReleaseFrameBitmaps, so the cache tests follow that
 * order. Failures are produced by a hook that makes a chosen Direct2D call fail a given number of
 * times, and the debug output is captured to see how the wrapper reacted.
 */
#include "EffectsTestSupport.h"
#include "effects/Direct2DUtils.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/d2d/ContextOptions.h"
#include "platform/win/DebugOutput.h"

namespace {

// Fills every stored row of a buffer with bytes that tell the row and the column apart.
void FillRows(const CDIBPtr& dib, BYTE seed) {
    // Counts only pixel bytes, so row padding is left as it was. Values wrap at 256: with seed 1,
    // byte 3 of row 2 becomes 1 + 62 + 21 = 84.
    const int rowBytes = dib->GetWidth() * dib->GetBitCount() / 8;
    for (int y = 0; y < dib->GetHeight(); ++y)
        for (int i = 0; i < rowBytes; ++i)
            dib->GetRow(y)[i] = BYTE(seed + 31 * y + 7 * i);
}

// Makes every alpha sample of a 32- or 64-bit buffer the maximum, so that no premultiplication
// changes it.
void MakeOpaque(const CDIBPtr& dib) {
    for (int y = 0; y < dib->GetHeight(); ++y)
        for (int x = 0; x < dib->GetWidth(); ++x) {
            // Alpha is the fourth sample of a pixel, at byte 4x + 3 for 32 bits and at WORD 4x + 3
            // for 64 bits. Other depths pass through unchanged. Call this after FillRows, which
            // writes over the alpha samples as well.
            if (dib->GetBitCount() == 32)
                dib->GetRow(y)[4 * x + 3] = 0xFF;
            else if (dib->GetBitCount() == 64)
                reinterpret_cast<WORD*>(dib->GetRow(y))[4 * x + 3] = 0xFFFF;
        }
}

} // namespace

using ContextWrapperTest = EffectsTest;

TEST_F(ContextWrapperTest, HandedBackBitmapsAreReusedOnlyAfterEndDraw) {
    CDIBPtr a = MakeDIB(4, 3, 32), b = MakeDIB(4, 3, 32), c = MakeDIB(4, 3, 32);
    FillRows(a, 1);
    FillRows(b, 2);
    FillRows(c, 3);
    wrapper->BeginDraw();
    // The three flags ask for a reusable cache entry, for 16-bit grey to be reduced to 8-bit, and
    // for premultiplied alpha. Only the first is on here, so the pixels reach the bitmap unaltered
    // and can be compared byte for byte later.
    ComPtr<ID2D1Bitmap1> first = wrapper->GetD2DBitmapFromDIB(a, true, false, false);
    ComPtr<ID2D1Bitmap1> second = wrapper->GetD2DBitmapFromDIB(b, true, false, false);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get()) << "two images of one size in one frame";
    // Releasing empties the ComPtr, so the addresses are noted first. They serve only as
    // identities to compare and hold no reference.
    ID2D1Bitmap1* const firstRaw = first.Get();
    ID2D1Bitmap1* const secondRaw = second.Get();
    wrapper->ReleaseD2DBitmap(first);
    EXPECT_FALSE(first) << "the holder is emptied";
    // The first bitmap has been handed back and has the right size and format, yet drawing
    // commands of the open frame may still refer to it. Lending it now would put new pixels under
    // those commands, so a third entry is expected.
    ComPtr<ID2D1Bitmap1> third = wrapper->GetD2DBitmapFromDIB(c, true, false, false);
    EXPECT_NE(third.Get(), firstRaw) << "not lent again before EndDraw";
    ID2D1Bitmap1* const thirdRaw = third.Get();
    wrapper->ReleaseD2DBitmap(second);
    wrapper->ReleaseD2DBitmap(third);
    EXPECT_EQ(wrapper->EndDraw(), S_OK);
    // Handed-back bitmaps stay in the cache; EndDraw makes them available and does not drop them.
    EXPECT_EQ(wrapper->GetCachedBitmapCount(), 3u);

    // Which of the three free entries is chosen is left open. The first two still hold the pixels
    // of a and b, so the comparison below shows that reuse includes a new upload.
    ComPtr<ID2D1Bitmap1> again = wrapper->GetD2DBitmapFromDIB(c, true, false, false);
    EXPECT_TRUE(again.Get() == firstRaw || again.Get() == secondRaw || again.Get() == thirdRaw);
    EXPECT_EQ(wrapper->GetCachedBitmapCount(), 3u) << "an entry was reused, none added";
    // Read gives the rows without padding: 4 pixels of 4 bytes put row y at byte 16 * y.
    const auto bytes = Read(again.Get());
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(bytes.data() + 16 * y, c->GetRow(y), 16), 0)
            << "the reused bitmap holds the new pixels, row " << y;
}

TEST_F(ContextWrapperTest, BlankBitmapsFallBackToEightBitsWithoutSixteenBitPrecision) {
    // Makes the context report no 16-bit buffers, so the 16-bit format requested next cannot be
    // granted.
    ASSERT_EQ(SetD2DBufferPrecisionSupport(context.Get(), D2D1_BUFFER_PRECISION_16BPC_UNORM, FALSE),
              S_OK);
    ComPtr<ID2D1Bitmap1> blank = wrapper->GetBlankD2DBitmap({5, 5}, DXGI_FORMAT_R16G16B16A16_UNORM,
                                                            D2D1_BITMAP_OPTIONS_TARGET, true);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->GetPixelFormat().format, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(blank->GetPixelFormat().alphaMode, D2D1_ALPHA_MODE_PREMULTIPLIED);
    ID2D1Bitmap1* const raw = blank.Get();
    wrapper->ReleaseD2DBitmap(blank);
    // Does for handed-back bitmaps what EndDraw does, without a draw. Without it the entry would
    // still be held back and the reuse check below would fail.
    wrapper->ReleaseFrameBitmaps();
    EXPECT_FALSE(
        wrapper
            ->GetBlankD2DBitmap({5, 5}, DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_BITMAP_OPTIONS_NONE, true)
            .Get() == raw)
        << "other options do not match";
    // The entry was requested as 16-bit but is found by an 8-bit request, so matching goes by the
    // format the bitmap really has, together with size and options.
    EXPECT_EQ(wrapper
                  ->GetBlankD2DBitmap({5, 5}, DXGI_FORMAT_B8G8R8A8_UNORM,
                                      D2D1_BITMAP_OPTIONS_TARGET, true)
                  .Get(),
              raw);
    EXPECT_NE(wrapper
                  ->GetBlankD2DBitmap({5, 5}, DXGI_FORMAT_B8G8R8A8_UNORM,
                                      D2D1_BITMAP_OPTIONS_TARGET, false)
                  .Get(),
              raw)
        << "without reuse the bitmap is the caller's alone";
}

TEST_F(ContextWrapperTest, OutOfMemoryEvictsOnlyFreeEntriesAndRetriesOnce) {
    // Different sizes keep the requests from being served by one another's entries, so each of
    // them has to create a bitmap.
    CDIBPtr small = MakeDIB(2, 2, 32), other = MakeDIB(3, 2, 32), big = MakeDIB(6, 6, 32);
    ComPtr<ID2D1Bitmap1> kept = wrapper->GetD2DBitmapFromDIB(small, true, false, false);
    ComPtr<ID2D1Bitmap1> freed = wrapper->GetD2DBitmapFromDIB(other, true, false, false);
    ComPtr<ID2D1Bitmap1> freed2 =
        wrapper->GetBlankD2DBitmap({3, 3}, DXGI_FORMAT_A8_UNORM, D2D1_BITMAP_OPTIONS_TARGET, true);
    // Handing back and then ending the frame makes two of the three entries free. The first stays
    // lent and must not be evicted.
    wrapper->ReleaseD2DBitmap(freed);
    wrapper->ReleaseD2DBitmap(freed2);
    wrapper->ReleaseFrameBitmaps();
    ASSERT_EQ(wrapper->GetCachedBitmapCount(), 3u);

    CDebugOutputCapture capture;
    // Only the next creation fails. The wrapper should drop the free entries and try again, and
    // that second attempt is allowed through.
    SetD2DFailureHook(D2DFailurePoint::CreateBitmap, E_OUTOFMEMORY, 1);
    ComPtr<ID2D1Bitmap1> made = wrapper->GetD2DBitmapFromDIB(big, true, false, false);
    EXPECT_TRUE(made) << "the retry succeeds";
    const std::wstring text = capture.Text();
    EXPECT_EQ(Count(text, L"   *** CreateBitmap failed! Not enough VRAM available!  About to try "
                          L"freeing up some memory ***\n"),
              1);
    EXPECT_EQ(Count(text, L"   *** Deleted an unused GPU bitmap ***\n"), 2);
    // A failure cured by the retry is reported as a memory notice and not as an error.
    EXPECT_EQ(Count(text, L"D2D ERROR"), 0);
    // Three entries, less two evicted, plus the new one.
    EXPECT_EQ(wrapper->GetCachedBitmapCount(), 2u) << "the entry in use and the new one";
    EXPECT_EQ(Pixels(kept.Get()).size(), 4u) << "the entry in use survives";

    CDebugOutputCapture second;
    // Two failures cover both the first attempt and the retry, so the wrapper gives up, returns an
    // empty pointer and logs the error once. 0x8007000E is E_OUTOFMEMORY.
    SetD2DFailureHook(D2DFailurePoint::CreateBitmap, E_OUTOFMEMORY, 2);
    EXPECT_FALSE(wrapper->GetD2DBitmapFromDIB(MakeDIB(7, 7, 32), true, false, false));
    EXPECT_EQ(Count(second.Text(), L"0x8007000E occurred in Direct2DContextWrapper"), 1);
    EXPECT_EQ(Count(second.Text(), L"CDirect2DContextWrapper::GetD2DBitmapFromDIB"), 1);

    CDebugOutputCapture blank;
    // One failure is enough here, because the blank path neither evicts nor tries again.
    SetD2DFailureHook(D2DFailurePoint::CreateBitmap, E_OUTOFMEMORY, 1);
    EXPECT_FALSE(wrapper->GetBlankD2DBitmap({9, 9}, DXGI_FORMAT_B8G8R8A8_UNORM,
                                            D2D1_BITMAP_OPTIONS_TARGET, true));
    EXPECT_EQ(Count(blank.Text(), L"Deleted"), 0) << "a blank bitmap does not evict";
    EXPECT_EQ(Count(blank.Text(), L"CDirect2DContextWrapper::GetBlankD2DBitmap"), 1);
}

// One upload: the pixel format code of the source, whether the context supports 16-bit buffers,
// the grey reduction flag passed to the wrapper, and the format the bitmap must end up with.
struct UploadCase {
    int code;
    bool precision16;
    bool grey16ToGrey8;
    DXGI_FORMAT expected;
};

TEST_F(ContextWrapperTest, UploadFormatsFollowThePrecisionOfTheContext) {
    static const int kWith16[] = {PF_BGRA32, PF_GRAY8, PF_RGBA64};
    // The expectation for 16-bit grey is computed with the nearest-format search over the three
    // upload formats, so this test follows that search if its ranking changes. The assertion below
    // still limits the answer to the two plausible results.
    const DXGI_FORMAT grey16With =
        PixelFormatToDXGIFormat(FindNearestPixelFormat(PF_GRAY16, kWith16, 3));
    ASSERT_TRUE(grey16With == DXGI_FORMAT_R16G16B16A16_UNORM || grey16With == DXGI_FORMAT_A8_UNORM);
    // With 16-bit support a 64-bit image keeps its depth; without it the same image drops to 8-bit
    // BGRA. 24-bit colour has no upload format of its own and widens to BGRA. For 16-bit grey the
    // reduction flag gives A8 even where 16 bits are supported.
    const UploadCase cases[] = {
        {PF_BGRA32, true, false, DXGI_FORMAT_B8G8R8A8_UNORM},
        {PF_BGRA32, false, false, DXGI_FORMAT_B8G8R8A8_UNORM},
        {PF_RGBA64, true, false, DXGI_FORMAT_R16G16B16A16_UNORM},
        {PF_RGBA64, false, false, DXGI_FORMAT_B8G8R8A8_UNORM},
        {PF_BGR24, true, false, DXGI_FORMAT_B8G8R8A8_UNORM},
        {PF_GRAY8, true, false, DXGI_FORMAT_A8_UNORM},
        {PF_GRAY16, false, false, DXGI_FORMAT_A8_UNORM},
        {PF_GRAY16, true, true, DXGI_FORMAT_A8_UNORM},
        {PF_GRAY16, true, false, grey16With},
    };
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " 16-bit " << c.precision16);
        // The setting stays on the context from one case to the next, so it is set anew before
        // each upload.
        SetD2DBufferPrecisionSupport(context.Get(), D2D1_BUFFER_PRECISION_16BPC_UNORM,
                                     c.precision16);
        CDIBPtr image = c.code == PF_GRAY16
                            ? GetDIBFactory()->GetDIB(3, 2, 16, 0, nullptr, nullptr, TRUE, 0)
                        : c.code == PF_GRAY8 ? GetDIBFactory()->GetGrayDIB(3, 2, nullptr)
                                             : MakeDIB(3, 2,
                                                       c.code == PF_BGR24    ? 24
                                                       : c.code == PF_RGBA64 ? 64
                                                                             : 32);
        ASSERT_TRUE(image);
        // Guards the setup: if the factory produced another format, the checks below would pass or
        // fail for the wrong source.
        ASSERT_EQ(image->GetPixelFormat(), c.code);
        ComPtr<ID2D1Bitmap1> bitmap =
            wrapper->GetD2DBitmapFromDIB(image, false, c.grey16ToGrey8, true);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->GetPixelFormat().format, c.expected);
        EXPECT_EQ(bitmap->GetPixelFormat().alphaMode, D2D1_ALPHA_MODE_PREMULTIPLIED);
        EXPECT_EQ(bitmap->GetOptions(), D2D1_BITMAP_OPTIONS_NONE);
    }
}

TEST_F(ContextWrapperTest, UploadAndReadBackKeepTheStorageRowOrder) {
    struct Case {
        int bits;
        DXGI_FORMAT format;
    } cases[] = {{32, DXGI_FORMAT_B8G8R8A8_UNORM},
                 {64, DXGI_FORMAT_R16G16B16A16_UNORM},
                 {8, DXGI_FORMAT_A8_UNORM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        CDIBPtr image =
            c.bits == 8 ? GetDIBFactory()->GetGrayDIB(5, 4, nullptr) : MakeDIB(5, 4, c.bits);
        // The order matters: FillRows writes alpha too, and the upload below premultiplies. With
        // alpha at its maximum the colours stay exact, so rows can be compared byte for byte.
        FillRows(image, BYTE(c.bits));
        MakeOpaque(image);
        ComPtr<ID2D1Bitmap1> bitmap = wrapper->GetD2DBitmapFromDIB(image, false, false, true);
        ASSERT_TRUE(bitmap);
        ASSERT_EQ(bitmap->GetPixelFormat().format, c.format);
        const auto bytes = Read(bitmap.Get());
        // Bytes of one unpadded row of 5 pixels: 20 for 32 bits, 40 for 64 bits and 5 for 8 bits.
        const std::size_t rowBytes = std::size_t(5 * c.bits / 8);
        // Both sides are indexed by stored row. If the upload flipped the picture, bitmap row 0
        // would hold storage row 3, and the row-dependent fill would expose it.
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(std::memcmp(bytes.data() + r * rowBytes, image->GetRow(r), rowBytes), 0)
                << "bitmap row " << r << " is storage row " << r;

        // The second argument asks for alpha to be divided out again; it is off so that the bytes
        // come back as they lie in the bitmap.
        CDIBPtr back = wrapper->CopyD2DBitmapToDIB(bitmap.Get(), false);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetBitCount(), c.bits);
        EXPECT_EQ(back->GetWidth(), 5);
        EXPECT_EQ(back->GetHeight(), 4);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(std::memcmp(back->GetRow(r), image->GetRow(r), rowBytes), 0)
                << "read-back row " << r;
    }
}

TEST_F(ContextWrapperTest, PremultiplyOnUploadAndUnpremultiplyOnReadBack) {
    CDIBPtr image = MakeDIB(2, 1, 32);
    BYTE* p = image->GetRow(0);
    // Two pixels in B, G, R, A order, one half transparent and one opaque.
    const BYTE straight[8] = {200, 100, 50, 128, 10, 20, 30, 255};
    std::memcpy(p, straight, 8);
    ComPtr<ID2D1Bitmap1> kept = wrapper->GetD2DBitmapFromDIB(image, false, false, false);
    // Pixel packs the bytes as 0xAARRGGBB, so B 200, G 100, R 50, A 128 reads as 80 32 64 C8.
    EXPECT_EQ(Pixel(kept.Get(), 0, 0), 0x803264C8u) << "without premultiply the values stay";
    ComPtr<ID2D1Bitmap1> premultiplied = wrapper->GetD2DBitmapFromDIB(image, false, false, true);
    const UINT32 pm = Pixel(premultiplied.Get(), 0, 0);
    // Each colour is scaled by 128 / 255: 200 becomes 100 (0x64), 100 becomes 50 (0x32) and 50
    // becomes 25 (0x19). One step of rounding is allowed; the opaque pixel below must be exact.
    EXPECT_TRUE(Near(pm, 0x80193264u, 1)) << std::hex << pm;
    EXPECT_EQ(Pixel(premultiplied.Get(), 1, 0), 0xFF1E140Au);
    EXPECT_EQ(std::memcmp(image->GetRow(0), straight, 8), 0) << "the source is untouched";

    CDIBPtr back = wrapper->CopyD2DBitmapToDIB(premultiplied.Get(), true);
    ASSERT_TRUE(back);
    const BYTE* q = back->GetRow(0);
    // Rounding at the lower scale cannot be fully undone: 100 * 255 / 128 gives 199.2 where the
    // source had 200, hence the tolerance.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(q[i], straight[i], 2) << "byte " << i;
}

TEST_F(ContextWrapperTest, EdgeCasesGiveNothing) {
    EXPECT_FALSE(wrapper->GetD2DBitmapFromDIB(CDIBPtr(), true, false, true));
    EXPECT_FALSE(wrapper->CopyD2DBitmapToDIB(nullptr, false));
    ComPtr<ID2D1Bitmap1> floats = MakeBitmap(2, 2, DXGI_FORMAT_R32G32B32A32_FLOAT);
    EXPECT_FALSE(wrapper->CopyD2DBitmapToDIB(floats.Get(), false)) << "no buffer of that format";

    // This bitmap was not lent by the wrapper. Handing it back must only drop the reference passed
    // in, without adopting it into the cache, so the count stays at 0.
    ComPtr<ID2D1Bitmap1> foreign = MakeBitmap(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM);
    ComPtr<ID2D1Bitmap1> extra = foreign;
    wrapper->ReleaseD2DBitmap(extra);
    EXPECT_FALSE(extra);
    EXPECT_EQ(wrapper->GetCachedBitmapCount(), 0u);
    EXPECT_EQ(foreign->GetPixelSize().width, 2u) << "only the caller's reference went";

    CDebugOutputCapture capture;
    // The bitmap is handed back before the failing frame, and nothing but EndDraw can free it
    // here. Getting the same address afterwards shows that the freeing does not depend on EndDraw
    // succeeding.
    SetD2DFailureHook(D2DFailurePoint::EndDraw, D2DERR_RECREATE_TARGET, 1);
    ComPtr<ID2D1Bitmap1> lent = wrapper->GetBlankD2DBitmap({4, 4}, DXGI_FORMAT_B8G8R8A8_UNORM,
                                                           D2D1_BITMAP_OPTIONS_TARGET, true);
    ID2D1Bitmap1* const raw = lent.Get();
    wrapper->ReleaseD2DBitmap(lent);
    wrapper->BeginDraw();
    EXPECT_EQ(wrapper->EndDraw(), D2DERR_RECREATE_TARGET) << "passed back unchanged";
    EXPECT_EQ(Count(capture.Text(), L"0x8899000C occurred in Direct2DContextWrapper"), 1);
    EXPECT_EQ(wrapper
                  ->GetBlankD2DBitmap({4, 4}, DXGI_FORMAT_B8G8R8A8_UNORM,
                                      D2D1_BITMAP_OPTIONS_TARGET, true)
                  .Get(),
              raw)
        << "handed-back bitmaps are free after a failed EndDraw too";
}

// A frame's picture is read where it lies when its rows have no padding; others are uploaded
// through the cache. Either way the bitmap shows the picture row for row.
TEST_F(ContextWrapperTest, FramePicturesAreReadInPlaceWhereTheirRowsAllowIt) {
    // A row of 8 BGRA pixels fills its 32 bytes exactly, while 5 pixels give 20 bytes plus
    // padding. The grey picture is expected to be uploaded as well.
    const struct {
        const char* what;
        int width, bits;
        bool inPlace;
    } cases[] = {{"32-bit, rows without padding", 8, 32, true},
                 {"32-bit, padded rows", 5, 32, false},
                 {"grey", 8, 8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDIBPtr image = c.bits == 8 ? GetDIBFactory()->GetGrayDIB(c.width, 3, nullptr)
                                    : MakeDIB(c.width, 3, c.bits);
        FillRows(image, 9);
        // The cache carries over from case to case, so growth is measured against the count just
        // before the call: none for a picture read in place, one for an upload.
        const std::size_t cached = wrapper->GetCachedBitmapCount();
        ComPtr<ID2D1Bitmap1> bitmap = wrapper->ShareD2DBitmapWithDIB(image);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(wrapper->GetCachedBitmapCount(), cached + (c.inPlace ? 0 : 1));
        const std::size_t rowBytes = std::size_t(c.width * c.bits / 8);
        // FillRows leaves arbitrary alpha values, and the bytes must still match, so this call
        // does not premultiply on either path.
        auto bytes = Read(bitmap.Get());
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(std::memcmp(bytes.data() + r * rowBytes, image->GetRow(r), rowBytes), 0)
                << "bitmap row " << r;
        const BYTE before = bytes[0];
        // Changing the source after the call tells the two paths apart. The first byte goes from 9
        // to 10; a bitmap that reads the DIB's own memory shows 10, an uploaded copy still shows
        // 9. The DIB must therefore outlive a bitmap that shares its memory.
        image->GetRow(0)[0] = BYTE(before + 1);
        EXPECT_EQ(Read(bitmap.Get())[0], c.inPlace ? BYTE(before + 1) : before);
        // Callers hand back both kinds the same way and need not know which path was taken.
        wrapper->ReleaseD2DBitmap(bitmap);
        EXPECT_FALSE(bitmap);
    }
    EXPECT_FALSE(wrapper->ShareD2DBitmapWithDIB(CDIBPtr()));
}
