/*
 * Checks how Direct2D bitmaps store, convert, share and hand over their pixels, mostly by
 * comparing the bytes read back with a known pattern. The first tests cover plain copies, row
 * order, mapping and clearing. The later ones cover work that is put off or avoided: shared
 * bitmaps read their owner's memory until they are written, and fills and drawings may be owed
 * until the pixels are wanted. Such shortcuts must not show in the result, so these tests write to
 * a source or target at the awkward moment and compare with what a plain copy would give.
 */
#include "D2DTestSupport.h"
#include "platform/win/KeptBlocks.h"

#include <algorithm>
#include <functional>

namespace {

// A pixel format with the bytes one pixel takes in it, from which the tests work out their row
// pitch.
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
    // The second term adds 31 for each row. For 3 pixels of 4 bytes, row 1 starts at i = 12 with
    // 84 + 31 = 115, where row 0 starts with 0, so swapped rows show up.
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
        // Flipped puts the first row in memory into the last row of the bitmap.
        ASSERT_EQ(UploadD2DBitmapRows(c.Get(), data.data(), pitch, D2DRowOrder::Flipped), S_OK);
        // Read in storage order, so the flip is seen by itself before the second one undoes it.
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
    // A row is 28 bytes of pixels in a pitch of 40, which leaves 12 bytes that belong to the
    // caller.
    const UINT32 w = 7, h = 301, pitch = w * 4 + 12;
    const auto data = Rows(w, h, 4);
    auto b = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, data.data(), w * 4);
    ASSERT_TRUE(b);
    for (const D2DRowOrder order : {D2DRowOrder::Storage, D2DRowOrder::Flipped}) {
        // The filler marks the padding, so a write past the pixels of a row can be seen.
        std::vector<BYTE> back(std::size_t(pitch) * h, 0xA5);
        ASSERT_EQ(ReadD2DBitmapRows(b.Get(), back.data(), pitch, order), S_OK);
        for (UINT32 y = 0; y < h; ++y) {
            // For the flipped order, memory row 0 must hold bitmap row 300 and memory row 300
            // bitmap row 0. A band that counted its rows from the wrong end would fail here.
            const UINT32 from = order == D2DRowOrder::Storage ? y : h - 1 - y;
            const BYTE* row = back.data() + std::size_t(y) * pitch;
            ASSERT_EQ(0, std::memcmp(row, data.data() + std::size_t(from) * w * 4, w * 4))
                << "row " << y;
            for (UINT32 x = w * 4; x < pitch; ++x)
                ASSERT_EQ(row[x], 0xA5) << "row " << y << " byte " << x;
        }
    }
    std::vector<BYTE> narrow(std::size_t(w) * 4 * h);
    // One byte less than the 28 a row needs, so the rows would overlap; the call is refused.
    EXPECT_EQ(ReadD2DBitmapRows(b.Get(), narrow.data(), w * 4 - 1, D2DRowOrder::Storage),
              E_INVALIDARG);
}

TEST_F(D2DTest, MappingReadsTheSameRowsAndNeedsTheCpuReadOption) {
    const auto data = Rows(5, 2, 4);
    // Direct2D allows CPU_READ only together with CANNOT_DRAW, so such a bitmap gets its pixels by
    // a copy from another.
    auto readable = MakeBitmap(5, 2, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr, 0,
                               D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW);
    auto source = MakeBitmap(5, 2, DXGI_FORMAT_B8G8R8A8_UNORM, data.data(), 20);
    const D2D1_POINT_2U origin{0, 0};
    const D2D1_RECT_U all{0, 0, 5, 2};
    ASSERT_EQ(readable->CopyFromBitmap(&origin, source.Get(), &all), S_OK);
    D2D1_MAPPED_RECT mapped{};
    ASSERT_EQ(readable->Map(D2D1_MAP_OPTIONS_READ, &mapped), S_OK);
    // The mapped pitch may be wider than the 20 bytes of a row, so rows are found by it and not by
    // the width.
    for (UINT32 y = 0; y < 2; ++y)
        EXPECT_EQ(0, std::memcmp(mapped.bits + y * mapped.pitch, data.data() + y * 20, 20));
    // A bitmap can be mapped once at a time; the second call fails and leaves the first mapping to
    // be undone below.
    EXPECT_EQ(readable->Map(D2D1_MAP_OPTIONS_READ, &mapped), D2DERR_WRONG_STATE);
    EXPECT_EQ(readable->Unmap(), S_OK);
    // The source was made without CPU_READ, so it cannot be mapped at all.
    EXPECT_EQ(source->Map(D2D1_MAP_OPTIONS_READ, &mapped), E_INVALIDARG);
}

TEST_F(D2DTest, NewBitmapsStartTransparentAndBadCopiesAreRefused) {
    auto b = MakeBitmap(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM);
    for (BYTE v : Read(b.Get()))
        EXPECT_EQ(v, 0);
    const BYTE px[4] = {1, 2, 3, 4};
    // The right edge, 5, lies beyond the width of 4; the copy is refused and not cut to fit.
    const D2D1_RECT_U outside{3, 3, 5, 4};
    EXPECT_EQ(b->CopyFromMemory(&outside, px, 8), E_INVALIDARG);
    auto grey = MakeBitmap(4, 4, DXGI_FORMAT_A8_UNORM);
    EXPECT_EQ(b->CopyFromBitmap(nullptr, grey.Get(), nullptr), E_INVALIDARG)
        << "formats must match";
    // A bitmap made without a source has nothing to take its format from, so an unknown format is
    // refused and the out pointer stays null.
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
    // Half of 255 rounds to 0x80 for alpha, and red is multiplied by alpha to the same 0x80, which
    // gives 0x80800000.
    EXPECT_EQ(Pixel(b.Get(), 1, 1), 0x80800000u);
    // A clear without a colour gives transparent black.
    Draw(b.Get(), [&] { context->Clear(nullptr); });
    EXPECT_EQ(Pixel(b.Get(), 0, 0), 0u);
}

namespace {

// Pixels a test owns, lent to shared bitmaps; counts the references the bitmaps hold.
class VectorLock final : public IWICBitmapLock {
public:
    VectorLock(UINT32 w, UINT32 h, UINT32 stride, std::vector<BYTE> pixels)
        : w_(w), h_(h), stride_(stride), pixels(std::move(pixels)) {}
    // The lock offers no other interface, so a bitmap has to work with the pointer it is given.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    // The count going down deletes nothing, because the tests keep the lock on the stack. It must
    // therefore outlive the bitmaps made over it.
    ULONG Release() override { return --refs; }
    HRESULT GetSize(UINT* w, UINT* h) override {
        *w = w_;
        *h = h_;
        return S_OK;
    }
    HRESULT GetStride(UINT* stride) override {
        *stride = stride_;
        return S_OK;
    }
    // The size comes from the vector and not from height times stride, which lets a test describe
    // a lock that holds less than it claims.
    HRESULT GetDataPointer(UINT* size, BYTE** data) override {
        *size = UINT(pixels.size());
        *data = pixels.data();
        return S_OK;
    }

    UINT32 w_, h_, stride_;
    std::vector<BYTE> pixels;
    // Starts at 1 for the test itself, so a count of 2 means that one bitmap holds the lock.
    ULONG refs = 1;
};

// At 96 dpi one unit of drawing is one pixel.
const D2D1_BITMAP_PROPERTIES kSharedBgra{
    {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED}, 96.f, 96.f};

// A premultiplied BGRA bitmap over the lock's pixels; null when it was refused.
ComPtr<ID2D1Bitmap1> Share(ID2D1DeviceContext* context, VectorLock& lock) {
    ComPtr<ID2D1Bitmap> shared;
    EXPECT_EQ(
        context->CreateSharedBitmap(rf_uuidof<IWICBitmapLock>(), &lock, &kSharedBgra, &shared),
        S_OK);
    ComPtr<ID2D1Bitmap1> bitmap;
    if (shared) {
        EXPECT_EQ(shared.As(&bitmap), S_OK);
    }
    return bitmap;
}

} // namespace

TEST_F(D2DTest, ASharedBitmapReadsTheLockedPixelsInPlaceAsACopyWouldDraw) {
    const UINT32 w = 37, h = 23;
    // Premultiplied: every colour at most its alpha.
    std::vector<BYTE> data = Rows(w, h, 4);
    // For example, bytes 36 to 39 are 252, 3, 10 and 17. With an alpha of 17, the first is lowered
    // to 17 and the others stay.
    for (std::size_t i = 0; i < data.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            data[i + c] = std::min(data[i + c], data[i + 3]);
    // The lock gets its own copy of the data, so the pattern remains for comparison when the
    // lock's pixels are changed below.
    VectorLock lock(w, h, w * 4, data);
    ComPtr<ID2D1Bitmap1> sharedBitmap = Share(context.Get(), lock);
    ASSERT_TRUE(sharedBitmap);
    EXPECT_EQ(lock.refs, 2u) << "the bitmap holds the lock";
    auto copy = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, data.data(), w * 4);
    EXPECT_EQ(Read(sharedBitmap.Get()), data);

    // Turned, scaled, half opaque over a colour: the shared and the copied bitmap draw alike.
    const D2D1_MATRIX_3X2_F turn{0.8f, 0.35f, -0.3f, 0.7f, 9.5f, 2.25f};
    const D2D1_COLOR_F grey{0.2f, 0.4f, 0.6f, 1.f};
    std::vector<BYTE> drawn[2];
    ID2D1Bitmap1* const sources[2] = {sharedBitmap.Get(), copy.Get()};
    for (int i = 0; i < 2; ++i) {
        auto target = MakeBitmap(51, 41, DXGI_FORMAT_B8G8R8A8_UNORM);
        Draw(target.Get(), [&] {
            context->Clear(&grey);
            context->SetTransform(&turn);
            context->DrawBitmap(sources[i], nullptr, 0.5f, D2D1_INTERPOLATION_MODE_LINEAR, nullptr,
                                nullptr);
            const D2D1_MATRIX_3X2_F identity{1, 0, 0, 1, 0, 0};
            // The context is shared by the drawings, so the transform is put back for whatever is
            // drawn next.
            context->SetTransform(&identity);
        });
        drawn[i] = Read(target.Get());
    }
    EXPECT_EQ(drawn[0], drawn[1]);

    // In place: what the owner's pixels say now is what the bitmap shows.
    lock.pixels[0] = 7;
    // The byte was 0 in the pattern, so 7 can come only from the owner's memory.
    EXPECT_EQ(Read(sharedBitmap.Get())[0], 7);
    sharedBitmap.Reset();
    EXPECT_EQ(lock.refs, 1u) << "the lock is let go with the bitmap";
}

TEST_F(D2DTest, WritesToASharedBitmapGoToACopyOfItsOwn) {
    const UINT32 w = 9, h = 70;
    // Opaque white throughout, so both zeros and red stand out against it.
    const std::vector<BYTE> data(std::size_t(w) * h * 4, 0xFF);
    const D2D1_COLOR_F red{1, 0, 0, 1};
    const BYTE zeros[4 * 3] = {};
    // Three pixels in one row, hence the 12 bytes of zeros; the pixel looked at, (3, 5), lies
    // inside.
    const D2D1_RECT_U part{2, 5, 5, 6};
    using Write = std::function<void(ID2D1Bitmap1*)>;
    // Three ways to write, each with a pixel it must have changed. The blank 2 by 2 bitmap placed
    // at (7, 0) covers (8, 0).
    const struct {
        const char* name;
        Write write;
        UINT32 x, y, expected; // a pixel the write changed; others keep the owner's
    } cases[] = {
        {"copy from memory", [&](ID2D1Bitmap1* b) { b->CopyFromMemory(&part, zeros, 12); }, 3, 5,
         0u},
        {"drawn into", [&](ID2D1Bitmap1* b) { Draw(b, [&] { context->Clear(&red); }); }, 0, 69,
         0xFFFF0000u},
        {"copy from a bitmap",
         [&](ID2D1Bitmap1* b) {
             auto blank = MakeBitmap(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM);
             const D2D1_POINT_2U at{7, 0};
             b->CopyFromBitmap(&at, blank.Get(), nullptr);
         },
         8, 0, 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new lock and bitmap for each case, since the first write ends the sharing for good.
        VectorLock lock(w, h, w * 4, data);
        const ComPtr<ID2D1Bitmap1> b = Share(context.Get(), lock);
        ASSERT_TRUE(b);
        c.write(b.Get());
        // The write has to move the bitmap to its own store before it touches a pixel.
        EXPECT_EQ(lock.pixels, data) << "the owner's pixels never change";
        EXPECT_EQ(Pixel(b.Get(), c.x, c.y), c.expected);
        // The clear covers the whole bitmap, including (0, 0), so this check is left out for it,
        // the one case with x at 0.
        if (c.x != 0) {
            EXPECT_EQ(Pixel(b.Get(), 0, 0), 0xFFFFFFFFu) << "the rest is the owner's, copied";
        }
    }
}

// The owner's word that its pixels are opaque is taken without reading them (here it is not
// true of one pixel, which shows that), only while the bitmap reads them in place.
TEST_F(D2DTest, AnOpacityMarkHoldsOnlyWhileTheSharedPixelsAreReadInPlace) {
    const UINT32 w = 5, h = 3;
    std::vector<BYTE> data(std::size_t(w) * h * 4, 0xFF);
    // Clears the alpha of pixel 7, which is (2, 1) in rows of 5.
    data[4 * 7 + 3] = 0;
    VectorLock lock(w, h, w * 4, data);
    const ComPtr<ID2D1Bitmap1> shared = Share(context.Get(), lock);
    ASSERT_TRUE(shared);
    // Without the mark the pixels are looked at, and the one clear pixel decides.
    EXPECT_FALSE(IsD2DBitmapOpaque(shared.Get())) << "read while unmarked";
    MarkD2DBitmapSharedPixelsOpaque(shared.Get());
    EXPECT_TRUE(IsD2DBitmapOpaque(shared.Get()));
    const D2D1_COLOR_F half{1, 0, 0, 0.5f};
    // The half transparent clear makes the bitmap truly not opaque. A mark that outlived the write
    // would still say that it is.
    Draw(shared.Get(), [&] { context->Clear(&half); });
    EXPECT_FALSE(IsD2DBitmapOpaque(shared.Get())) << "a write gave it pixels of its own";

    auto own = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, data.data(), w * 4);
    // The call is allowed here but has no effect, so the answer still comes from the pixels.
    MarkD2DBitmapSharedPixelsOpaque(own.Get());
    EXPECT_FALSE(IsD2DBitmapOpaque(own.Get())) << "no mark on a bitmap of its own pixels";
}

TEST_F(D2DTest, SharedBitmapsNeedALockWithRowsOfExactlyTheWidth) {
    const std::vector<BYTE> data(8 * 3 * 4);
    // padded has rows of 28 bytes in a stride of 32 and empty has no width. fits is right in
    // itself and is used to test the interface id alone.
    VectorLock padded(7, 3, 8 * 4, data), empty(0, 3, 0, {}), fits(8, 3, 8 * 4, data);
    ComPtr<ID2D1Bitmap> b;
    EXPECT_EQ(context->CreateSharedBitmap(rf_uuidof<IWICBitmapLock>(), &padded, &kSharedBgra, &b),
              E_INVALIDARG);
    EXPECT_EQ(context->CreateSharedBitmap(rf_uuidof<IWICBitmapLock>(), &empty, &kSharedBgra, &b),
              E_INVALIDARG);
    EXPECT_EQ(context->CreateSharedBitmap(rf_uuidof<ID2D1Bitmap>(), &fits, &kSharedBgra, &b),
              E_INVALIDARG)
        << "only a lock is shared";
    // Four rows of 32 bytes need 128, but the vector holds 96; sharing it would read past its end.
    VectorLock short_(8, 4, 8 * 4, data);
    EXPECT_EQ(context->CreateSharedBitmap(rf_uuidof<IWICBitmapLock>(), &short_, &kSharedBgra, &b),
              E_INVALIDARG)
        << "the lock holds fewer rows than it says";
    EXPECT_FALSE(b);
    // Each lock is back at its own single reference, so a refused call keeps none.
    EXPECT_EQ(padded.refs + empty.refs + fits.refs + short_.refs, 4u);
}

// A bitmap only its caller holds gives up its store with its rows (owed fills written); one
// held elsewhere, shared or mapped keeps it.
TEST_F(D2DTest, ABitmapHeldByItsCallerAloneGivesUpItsPixelStore) {
    const UINT32 w = 300, h = 230; // large enough for the pool to keep
    const auto data = Rows(w, h, 4);
    auto b = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, data.data(), w * 4);
    // On success the block belongs to the caller, who has to give it back with GiveBlock. The rows
    // lie in it without padding, so they compare in one piece.
    BYTE* block = TakeD2DBitmapPixelBlock(b.Get());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, data.data(), data.size()), 0);
    rfmem::GiveBlock(block);

    auto owed = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
    const D2D1_COLOR_F grey{0.5f, 0.5f, 0.5f, 1.f};
    // The clear may only be noted at this point. Taking the block must carry it out first, or the
    // caller would get memory without the colour.
    Draw(owed.Get(), [&] { context->Clear(&grey); });
    block = TakeD2DBitmapPixelBlock(owed.Get());
    ASSERT_NE(block, nullptr);
    // The last byte is the alpha of the last pixel, so the fill has reached the end of the block.
    EXPECT_EQ(block[std::size_t(w) * h * 4 - 1], 0xFF) << "the owed colour is written first";
    rfmem::GiveBlock(block);

    auto held = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, data.data(), w * 4);
    // A second reference to the same bitmap; taking its store now would leave this holder without
    // pixels.
    const ComPtr<ID2D1Bitmap1> other = held;
    EXPECT_EQ(TakeD2DBitmapPixelBlock(held.Get()), nullptr);
    // The refusal left the bitmap as it was, still readable.
    EXPECT_EQ(Read(held.Get()), data);

    VectorLock lock(8, 2, 32, std::vector<BYTE>(64, 9));
    const ComPtr<ID2D1Bitmap1> shared = Share(context.Get(), lock);
    // These pixels belong to the lock's owner and are not the bitmap's to give away.
    EXPECT_EQ(TakeD2DBitmapPixelBlock(shared.Get()), nullptr);

    auto readable = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr, 0,
                               D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW);
    D2D1_MAPPED_RECT mapped{};
    ASSERT_EQ(readable->Map(D2D1_MAP_OPTIONS_READ, &mapped), S_OK);
    // While mapped, the caller holds a pointer into the store, so it must stay where it is.
    EXPECT_EQ(TakeD2DBitmapPixelBlock(readable.Get()), nullptr);
    EXPECT_EQ(readable->Unmap(), S_OK);
}

// A layer combined over shared pixels where it was drawn over part of its target alone leaves
// the shared pixels copied everywhere else, and the result says so until anything may write it.
TEST_F(D2DTest, ACombinationOverSharedPixelsSaysWhereItLeftThemUntilItIsWrittenAgain) {
    const UINT32 w = 64, h = 40;
    std::vector<BYTE> data = Rows(w, h, 4);
    // Makes the lower picture opaque, with the colours left as the pattern gives them.
    for (std::size_t i = 0; i < data.size(); i += 4)
        data[i + 3] = 0xFF;
    VectorLock lock(w, h, w * 4, data);
    const ComPtr<ID2D1Bitmap1> below = Share(context.Get(), lock);
    ASSERT_TRUE(below);
    // The same pixels in a store of its own: it composes to the same picture but must not be
    // reported as shared.
    const auto copied = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, data.data(), w * 4);
    const auto layer = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, data.data(), w * 4);
    // At half size from (17, 9): the pixels 17 to 49 across and 9 to 29 down.
    const D2D1_MATRIX_3X2_F half{0.5f, 0, 0, 0.5f, 17.f, 9.f};
    const D2D1_MATRIX_3X2_F stay = D2D1::IdentityMatrix();
    // Draws the layer at half opacity on a transparent bitmap, composites that over lower, and
    // draws the outcome into a new bitmap. Input 0 is the one below and input 1 the one above.
    const auto compose = [&](ID2D1Bitmap1* lower, const D2D1_MATRIX_3X2_F& place) {
        const auto upper = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
        Draw(upper.Get(), [&] {
            context->SetTransform(&place);
            context->DrawBitmap(layer.Get(), nullptr, 0.5f);
            context->SetTransform(&stay);
        });
        ComPtr<ID2D1Effect> composite = Effect(CLSID_D2D1Composite);
        composite->SetInput(0, lower);
        composite->SetInput(1, upper.Get());
        ComPtr<ID2D1Image> image;
        composite->GetOutput(&image);
        auto result = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
        Draw(result.Get(), [&] { context->DrawImage(image.Get()); });
        return result;
    };
    // The rectangle outside which a bitmap says it shows the lock's pixels, as left, top, right
    // and bottom; empty where it does not say so.
    const auto around = [&](ID2D1Bitmap1* b) -> std::vector<UINT32> {
        const BYTE* from = nullptr;
        D2D1_RECT_U r{};
        // The address must also be that of the lock's pixels, so a claim about some other memory
        // counts as none.
        if (!D2DBitmapCopiesSharedPixelsOutside(b, &from, &r) || from != lock.pixels.data())
            return {};
        return {r.left, r.top, r.right, r.bottom};
    };

    const auto result = compose(below.Get(), half);
    const std::vector<UINT32> inside{17, 9, 49, 29};
    // 64 by 40 at half size is 32 by 20; moved by (17, 9) it ends at 49 and 29.
    ASSERT_EQ(around(result.Get()), inside);
    const std::vector<BYTE> pixels = Read(result.Get());
    EXPECT_EQ(around(result.Get()), inside) << "reading writes nothing";
    // Outside the rectangle each pixel must equal the owner's. Inside, some may match by chance,
    // so it is enough that the count is above zero.
    std::size_t differ = 0;
    for (UINT32 y = 0; y < h; ++y)
        for (UINT32 x = 0; x < w; ++x) {
            const std::size_t at = (std::size_t(y) * w + x) * 4;
            const bool same = std::equal(&pixels[at], &pixels[at] + 4, &data[at]);
            if (x < inside[0] || x >= inside[2] || y < inside[1] || y >= inside[3])
                EXPECT_TRUE(same) << x << ", " << y;
            else
                differ += !same;
        }
    EXPECT_GT(differ, 0u) << "the layer shows inside";

    EXPECT_TRUE(around(compose(copied.Get(), half).Get()).empty())
        << "a lower input of its own pixels is no shared picture";

    // A second layer over that result, a quarter size at (2, 30): the pixels it leaves copied
    // lie outside both layers' rectangles.
    const D2D1_MATRIX_3X2_F corner{0.25f, 0, 0, 0.25f, 2.f, 30.f};
    // The second layer covers 2 to 18 across and 30 to 40 down. Joined with 17, 9, 49, 29 this
    // gives 2, 9, 49, 40: one rectangle around both, which may include pixels neither layer
    // touched.
    EXPECT_EQ(around(compose(result.Get(), corner).Get()), (std::vector<UINT32>{2, 9, 49, 40}));

    for (const auto& write : WaysToWrite()) {
        SCOPED_TRACE(write.name);
        // Composed anew for each way of writing, because the first write ends the claim.
        const auto again = compose(below.Get(), half);
        ASSERT_EQ(around(again.Get()), inside);
        write.write(again.Get());
        // The claim has to go even if the write left the outer pixels as they were, since nobody
        // compares them again.
        EXPECT_TRUE(around(again.Get()).empty());
    }
}

// A drawing over a transparent target is made only when its pixels are wanted, yet it shows its
// source as it was when drawn: whatever writes the source first has the drawing made, and a
// target cleared or gone lets go of the source.
TEST_F(D2DTest, AnOwedDrawingShowsItsSourceAsItWasWhenDrawn) {
    const UINT32 w = 48, h = 30;
    std::vector<BYTE> data = Rows(w, h, 4);
    // Raises alpha to the largest of the four bytes, so that no colour exceeds it, as
    // premultiplied pixels require.
    for (std::size_t i = 0; i < data.size(); i += 4)
        data[i + 3] = std::max({data[i], data[i + 1], data[i + 2], data[i + 3]});
    const D2D1_MATRIX_3X2_F turned{0.7f, 0.2f, -0.2f, 0.7f, 9.5f, 3.25f};
    const D2D1_MATRIX_3X2_F moved{1, 0, 0, 1, 5, 4};
    const D2D1_MATRIX_3X2_F stay = D2D1::IdentityMatrix();
    const BYTE zeros[16] = {};
    const D2D1_RECT_U corner{0, 0, 2, 2};
    std::vector<Write> writes = WaysToWrite();
    // A drawing into the source is a write like the others; it must not reach the target drawn
    // from it earlier.
    writes.push_back({"drawn over", [&](ID2D1Bitmap1* b) {
                          const auto other =
                              MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, data.data(), w * 4);
                          Draw(b, [&] {
                              context->SetTransform(&turned);
                              context->DrawBitmap(other.Get(), nullptr, 0.5f);
                              context->SetTransform(&stay);
                          });
                      }});
    // Writes nothing; the source is then only released, and the owed drawing has to keep what it
    // needs.
    writes.push_back({"let go of", [](ID2D1Bitmap1*) {}});
    for (const D2D1_MATRIX_3X2_F* place : {&turned, &moved})
        for (const auto& write : writes) {
            SCOPED_TRACE(testing::Message()
                         << write.name << (place == &turned ? ", turned" : ", moved"));
            // Leaves the drawing owed: the target is returned without its pixels having been read.
            const auto draw = [&](ID2D1Bitmap1* source) {
                auto target = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
                Draw(target.Get(), [&] {
                    context->SetTransform(place);
                    context->DrawBitmap(source, nullptr, 0.75f);
                    context->SetTransform(&stay);
                });
                return target;
            };
            auto source = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, data.data(), w * 4);
            // Read at once, before anything writes the source, so this is the picture as it was
            // when drawn.
            const std::vector<BYTE> want = Read(draw(source.Get()).Get());
            // Guards the comparison, since two blank pictures would agree without proving
            // anything.
            ASSERT_NE(want, std::vector<BYTE>(want.size(), 0));
            const auto target = draw(source.Get());
            write.write(source.Get());
            // The test's own reference goes before the target is read, so the target cannot count
            // on the caller to keep the source.
            source.Reset();
            EXPECT_EQ(Read(target.Get()), want);
        }

    // Cleared before its pixels were wanted, the target lets go of the source; a target gone
    // does too, and the source is written freely after.
    auto source = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, data.data(), w * 4);
    {
        auto target = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
        Draw(target.Get(), [&] {
            context->SetTransform(&turned);
            context->DrawBitmap(source.Get(), nullptr, 1.f);
            context->SetTransform(&stay);
            // The clear covers the drawing made just before it, so that drawing is no longer owed.
            context->Clear(nullptr);
        });
        source->CopyFromMemory(&corner, zeros, 8);
        // If the write to the source had still carried out the old drawing, it would show here
        // over the cleared target.
        EXPECT_EQ(Read(target.Get()), std::vector<BYTE>(data.size(), 0));
        // Leaves a second drawing owed when the target goes out of scope; it is dropped with the
        // target.
        Draw(target.Get(), [&] {
            context->SetTransform(&turned);
            context->DrawBitmap(source.Get(), nullptr, 1.f);
            context->SetTransform(&stay);
        });
    }
    // The target is gone, so nothing waits for the old pixels, and the write must reach the source
    // itself: (1, 1) lies in the corner set to zero.
    source->CopyFromMemory(&corner, zeros, 8);
    EXPECT_EQ(Pixel(source.Get(), 1, 1), 0u);
}
