/*
 * Checks a Direct2D effect that maps a picture's colours through a three-dimensional table stored
 * as a flat float bitmap, with one tile for a blue level, red running across the tile and green
 * down it. The tests first pin down the tile grid and the texels of the table bitmaps, then the
 * drawn picture, which Apply makes from a source, a table and its grid. The same grid must go to
 * the bitmap's maker and to Apply, since the effect is told the layout through its dims property.
 * The last test calls the effect's COM interfaces directly, without drawing.
 */
#include "EffectsTestSupport.h"
#include "effects/D2DCustomEffect.h"
#include "effects/D2DEffect3DLUT.h"
#include "effects/PixelShaders.h"

#include <array>
#include <cmath>
#include <random>

namespace {

class LUTEffectTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        RegisterD2DPixelShaders();
    }
    // Texel (x, y) starts at float (y * width + x) * 4. The tests index the result that way, which
    // relies on Read returning rows without padding. The bits are copied unchanged, so exact
    // comparisons remain possible.
    std::vector<float> Floats(ID2D1Bitmap* b) {
        const auto bytes = Read(b);
        std::vector<float> f(bytes.size() / 4);
        std::memcpy(f.data(), bytes.data(), bytes.size());
        return f;
    }
    // Draws the effect over a source with a table bitmap into a new 8-bit target.
    std::vector<UINT32> Apply(ID2D1Bitmap1* source, ID2D1Bitmap1* lut, LUTTileGrid grid) {
        ComPtr<ID2D1Effect> effect = CreateCustomD2DEffect<CD2DEffect3DLUT>(*wrapper);
        EXPECT_TRUE(effect);
        // The ASSERT macros need a function that returns void, so a failed creation is recorded by
        // EXPECT and gives an empty vector. Callers compare its size with the source's before they
        // index it.
        if (!effect)
            return {};
        // The property counts tiles, not texels: a table of 33 levels passes {11, 3}.
        const D2D1_VECTOR_2F dims{float(grid.first), float(grid.second)};
        EXPECT_EQ(effect->SetValue(CD2DEffect3DLUT::PropDims, dims), S_OK);
        effect->SetInput(0, source);
        effect->SetInput(1, lut);
        const D2D1_SIZE_U size = source->GetPixelSize();
        ComPtr<ID2D1Bitmap1> target =
            MakeBitmap(size.width, size.height, DXGI_FORMAT_B8G8R8A8_UNORM);
        ComPtr<ID2D1Image> output;
        effect->GetOutput(&output);
        context->SetTarget(target.Get());
        Frame([&] { context->DrawImage(output.Get()); });
        // The context holds a reference to its target, so it must let go of a bitmap that belongs
        // to this call.
        context->SetTarget(nullptr);
        return Pixels(target.Get());
    }
};

// Pixels as 0xAARRGGBB with premultiplied colour.
std::vector<UINT32> RandomPixels(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<UINT32> p(count);
    for (UINT32& v : p) {
        // About one pixel in four gets an alpha from 128 to 255, the others 255. Colours run from
        // 0 to alpha, as premultiplied values must. With alpha at least 128 a reference can divide
        // by it without meeting zero.
        const UINT32 a = rng() % 4 == 0 ? 128 + rng() % 128 : 255;
        auto c = [&] { return UINT32(rng() % (a + 1)); };
        v = a << 24 | c() << 16 | c() << 8 | c();
    }
    return p;
}

} // namespace

// Across times down equals the number of levels, except that 0 levels give the grid of 32. So 33
// gives 11 by 3, while 17 stays in one row and 3 stands in one column.
TEST(LUTTileGrid, GridsOfSeveralSizes) {
    const struct {
        UINT32 n, across, down;
    } cases[] = {{64, 8, 8}, {33, 11, 3}, {32, 8, 4}, {17, 17, 1}, {8, 2, 4}, {1, 1, 1},
                 {0, 8, 4},  {2, 1, 2},   {3, 1, 3},  {16, 4, 4},  {12, 3, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const LUTTileGrid grid = ComputeLUTTileGrid(c.n);
        EXPECT_EQ(grid.first, c.across);
        EXPECT_EQ(grid.second, c.down);
    }
}

TEST_F(LUTEffectTest, TwoPointIdentityBitmap) {
    const LUTTileGrid grid = ComputeLUTTileGrid(2);
    ComPtr<ID2D1Bitmap1> b = CreateIdentityLUTBitmap(*wrapper, 2, grid);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetPixelSize().width, 2u);
    EXPECT_EQ(b->GetPixelSize().height, 4u);
    EXPECT_EQ(b->GetPixelFormat().format, DXGI_FORMAT_R32G32B32A32_FLOAT);
    EXPECT_EQ(b->GetPixelFormat().alphaMode, D2D1_ALPHA_MODE_IGNORE);
    const std::vector<float> f = Floats(b.Get());
    // Every texel (x, y) holds (r, g, b) = (x, y mod 2, y div 2) over N - 1.
    for (UINT32 y = 0; y < 4; ++y)
        for (UINT32 x = 0; x < 2; ++x) {
            const float* t = &f[(y * 2 + x) * 4];
            EXPECT_EQ(t[0], float(x));
            EXPECT_EQ(t[1], float(y % 2));
            EXPECT_EQ(t[2], float(y / 2));
            EXPECT_EQ(t[3], 1.f);
        }
    // Worked by hand for texel (1, 2): red is 1, green is 2 mod 2 = 0 and blue is 2 div 2 = 1,
    // independent of the loop's formulas.
    const float* t = &f[(2 * 2 + 1) * 4];
    EXPECT_EQ((std::array<float, 4>{t[0], t[1], t[2], t[3]}),
              (std::array<float, 4>{1.f, 0.f, 1.f, 1.f}));
}

TEST_F(LUTEffectTest, IdentityValuesOfALargerTable) {
    const UINT32 n = 17;
    const LUTTileGrid grid = ComputeLUTTileGrid(n); // (17, 1)
    ComPtr<ID2D1Bitmap1> b = CreateIdentityLUTBitmap(*wrapper, n, grid);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->GetPixelSize().width, n * 17);
    ASSERT_EQ(b->GetPixelSize().height, n);
    const std::vector<float> f = Floats(b.Get());
    // Sixteenths have exact float values, so the comparisons below need no tolerance.
    const float step = 1.f / 16.f;
    for (UINT32 bl : {0u, 5u, 16u})
        for (UINT32 g : {0u, 9u, 16u})
            for (UINT32 r : {0u, 3u, 16u}) {
                // With a single row of tiles, blue picks the tile and y is green alone. For (r, g,
                // bl) = (3, 9, 5) the texel is (5 * 17 + 3, 9) = (88, 9), holding 3/16, 9/16 and
                // 5/16.
                const float* t = &f[(std::size_t(g) * n * 17 + bl * n + r) * 4];
                EXPECT_EQ(t[0], float(r) * step);
                EXPECT_EQ(t[1], float(g) * step);
                EXPECT_EQ(t[2], float(bl) * step);
            }
}

TEST_F(LUTEffectTest, TableEntriesLandOnTheirTexels) {
    const UINT32 n = 3;
    std::vector<float> table(n * n * n * 3);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = float(i) / 100.f;
    const LUTTileGrid grid = ComputeLUTTileGrid(n);
    ASSERT_EQ(grid, (LUTTileGrid{1, 3}));
    ComPtr<ID2D1Bitmap1> b = CreateLUTBitmapFromTable(*wrapper, table.data(), n, grid);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->GetPixelSize().width, 3u);
    ASSERT_EQ(b->GetPixelSize().height, 9u);
    const std::vector<float> f = Floats(b.Get());
    // Entry 11 is (r, g, b) = (1, 0, 2): texel (1, 6).
    const float* t = &f[(6 * 3 + 1) * 4];
    EXPECT_FLOAT_EQ(t[0], 0.33f);
    EXPECT_FLOAT_EQ(t[1], 0.34f);
    EXPECT_FLOAT_EQ(t[2], 0.35f);
    EXPECT_EQ(t[3], 1.f);
    for (UINT32 r = 0; r < n; ++r)
        for (UINT32 g = 0; g < n; ++g)
            for (UINT32 bl = 0; bl < n; ++bl) {
                // In the table blue varies fastest and red slowest, while in the bitmap red varies
                // fastest. Entry (2, 1, 0) is number 21, its red is table[63], and it lands on
                // texel (2, 1). A maker that copied the table straight through would fail here.
                const std::size_t entry = (r * n + g) * n + bl;
                const float* x = &f[((bl * n + g) * 3 + r) * 4];
                EXPECT_EQ(x[0], table[entry * 3]);
                EXPECT_EQ(x[2], table[entry * 3 + 2]);
            }
}

TEST_F(LUTEffectTest, IdentityTableReturnsTheSource) {
    // The three sizes give one column, one row and a grid of 11 by 3. The size also seeds the
    // pixels, so each run has its own picture.
    for (UINT32 n : {2u, 17u, 33u}) {
        SCOPED_TRACE(n);
        const LUTTileGrid grid = ComputeLUTTileGrid(n);
        ComPtr<ID2D1Bitmap1> lut = CreateIdentityLUTBitmap(*wrapper, n, grid);
        const std::vector<UINT32> src = RandomPixels(7 * 5, n);
        ComPtr<ID2D1Bitmap1> source = MakeBgra(7, 5, src);
        const std::vector<UINT32> out = Apply(source.Get(), lut.Get(), grid);
        ASSERT_EQ(out.size(), src.size());
        for (std::size_t i = 0; i < src.size(); ++i)
            EXPECT_TRUE(Near(out[i], src[i], 1)) << i;
    }
}

TEST_F(LUTEffectTest, KernelMatchesATrilinearReference) {
    const UINT32 n = 5;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    std::vector<float> table(n * n * n * 3);
    for (float& v : table)
        v = unit(rng);
    const LUTTileGrid grid = ComputeLUTTileGrid(n); // (5, 1): more than one tile
    ComPtr<ID2D1Bitmap1> lut = CreateLUTBitmapFromTable(*wrapper, table.data(), n, grid);
    const std::vector<UINT32> src = RandomPixels(9 * 6, 3);
    ComPtr<ID2D1Bitmap1> source = MakeBgra(9, 6, src);
    const std::vector<UINT32> out = Apply(source.Get(), lut.Get(), grid);
    ASSERT_EQ(out.size(), src.size());
    auto entry = [&](UINT32 r, UINT32 g, UINT32 b, int c) {
        return table[((r * n + g) * n + b) * 3 + c];
    };
    for (std::size_t i = 0; i < src.size(); ++i) {
        const double a = Channel(src[i], 3) / 255.0;
        // The table is indexed by straight colour, so the reference undoes the premultiplication
        // first and multiplies by alpha again when it packs the result.
        double rgb[3] = {Channel(src[i], 2) / 255.0 / a, Channel(src[i], 1) / 255.0 / a,
                         Channel(src[i], 0) / 255.0 / a};
        UINT32 lo[3];
        double f[3];
        for (int k = 0; k < 3; ++k) {
            const double pos = std::min(rgb[k], 1.0) * (n - 1);
            // The cell's lower corner stops at n - 2 so that lo + 1 is still a level. Full
            // intensity gives pos 4, lo 3 and fraction 1, which puts the whole weight on level 4.
            lo[k] = std::min(UINT32(pos), n - 2);
            f[k] = pos - lo[k];
        }
        UINT32 expected = UINT32(Channel(src[i], 3)) << 24;
        for (int c = 0; c < 3; ++c) {
            double v = 0;
            for (int corner = 0; corner < 8; ++corner) {
                // The corner's bits choose the upper or lower level: corner 5 is upper red, lower
                // green, upper blue. The eight weights add up to 1.
                const int dr = corner & 1, dg = corner >> 1 & 1, db = corner >> 2 & 1;
                v += (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]) *
                     entry(lo[0] + dr, lo[1] + dg, lo[2] + db, c);
            }
            expected |= UINT32(std::lround(v * a * 255.0)) << (8 * (2 - c));
        }
        EXPECT_TRUE(Near(out[i], expected, 1)) << i;
    }
}

TEST_F(LUTEffectTest, DimsTakesEightBytes) {
    IUnknown* unknown = nullptr;
    ASSERT_EQ(CD2DEffect3DLUT::CreateInstance(&unknown), S_OK);
    const float two[2] = {4.f, 2.f};
    EXPECT_EQ(CD2DEffect3DLUT::SetDims(unknown, reinterpret_cast<const BYTE*>(two), 4),
              E_INVALIDARG);
    EXPECT_EQ(CD2DEffect3DLUT::SetDims(unknown, reinterpret_cast<const BYTE*>(two), 8), S_OK);
    float back[2] = {};
    UINT32 size = 0;
    // A buffer of 4 bytes is refused, yet size still reports the 8 that are needed.
    EXPECT_EQ(CD2DEffect3DLUT::GetDims(unknown, reinterpret_cast<BYTE*>(back), 4, &size),
              HRESULT(0x8007007A));
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(CD2DEffect3DLUT::GetDims(unknown, reinterpret_cast<BYTE*>(back), 8, &size), S_OK);
    EXPECT_EQ(back[0], 4.f);
    EXPECT_EQ(back[1], 2.f);
    ID2D1DrawTransform* transform = nullptr;
    ASSERT_EQ(unknown->QueryInterface(rf_uuidof<ID2D1DrawTransform>(),
                                      reinterpret_cast<void**>(&transform)),
              S_OK);
    EXPECT_EQ(transform->GetInputCount(), 2u);
    const D2D1_RECT_L rects[2] = {{0, 0, 10, 8}, {0, 0, 40, 5}};
    D2D1_RECT_L in[2]{}, out{}, opaque{};
    EXPECT_EQ(transform->MapInputRectsToOutputRect(rects, nullptr, 1, &out, &opaque), E_INVALIDARG);
    ASSERT_EQ(transform->MapInputRectsToOutputRect(rects, nullptr, 2, &out, &opaque), S_OK);
    EXPECT_EQ(out.right, 10);
    const D2D1_RECT_L want{2, 2, 4, 4};
    // This call has to follow the one above: want says nothing of the table's extent, so the 40
    // can only come from the rectangles passed there. The source needs just the wanted area, but a
    // pixel may look up a colour anywhere in the table.
    ASSERT_EQ(transform->MapOutputRectToInputRects(&want, in, 2), S_OK);
    EXPECT_EQ(in[0].left, 2);
    EXPECT_EQ(in[1].right, 40) << "the whole table";
    transform->Release();
    unknown->Release();
}
