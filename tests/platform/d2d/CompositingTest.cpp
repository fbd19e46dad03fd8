/*
 * Runs the blend and composite effects on one-pixel bitmaps and compares the exact stored pixel
 * with arithmetic done by hand. Input 0 is the destination and input 1 the source; a test sets
 * both, usually picks a mode, takes the output image and draws it into a new target, because the
 * effect renders only as part of a drawing. Packed 8-bit colours read 0xAARRGGBB with
 * premultiplied channels. The 16-bit cases take the same path with channel arrays in R, G, B, A
 * order.
 */
#include "D2DTestSupport.h"

namespace {

// One row of the 8-bit table. It has no alpha because both pixels are opaque and so is each
// result; the test puts 0xFF in front of the three channels.
struct BlendCase {
    D2D1_BLEND_MODE mode;
    BYTE r, g, b; // expected, worked out by hand for dst (200, 100, 50) and src (100, 200, 0)
};

// Destination (200, 100, 50) and source (100, 200, 0), both opaque; values in 1/255.
const BlendCase kBlend8[] = {
    {D2D1_BLEND_MODE_MULTIPLY, 78, 78, 0},  // b * s
    {D2D1_BLEND_MODE_SCREEN, 222, 222, 50}, // b + s - b * s
    {D2D1_BLEND_MODE_DARKEN, 100, 100, 0},
    {D2D1_BLEND_MODE_LIGHTEN, 200, 200, 50},
    {D2D1_BLEND_MODE_DIFFERENCE, 100, 100, 50},
    {D2D1_BLEND_MODE_EXCLUSION, 143, 143, 50}, // b + s - 2 b s
    {D2D1_BLEND_MODE_LINEAR_DODGE, 255, 255, 50},
    {D2D1_BLEND_MODE_LINEAR_BURN, 45, 45, 0},
    {D2D1_BLEND_MODE_SUBTRACT, 100, 0, 50},
    {D2D1_BLEND_MODE_OVERLAY, 188, 157, 0}, // hard light with the roles swapped
    {D2D1_BLEND_MODE_HARD_LIGHT, 157, 188, 0},
    {D2D1_BLEND_MODE_DARKER_COLOR, 200, 100, 50}, // luminance 124.5 against 148
    {D2D1_BLEND_MODE_LIGHTER_COLOR, 100, 200, 0},
    {D2D1_BLEND_MODE_PIN_LIGHT, 200, 145, 0},    // s <= .5: min(b, 2s); else max(b, 2s - 1)
    {D2D1_BLEND_MODE_HARD_MIX, 255, 255, 0},     // b + s >= 1
    {D2D1_BLEND_MODE_LINEAR_LIGHT, 145, 245, 0}, // b + 2s - 1
    {D2D1_BLEND_MODE_COLOR_DODGE, 255, 255, 50}, // b / (1 - s), capped
    {D2D1_BLEND_MODE_COLOR_BURN, 115, 57, 0},    // 1 - (1 - b) / s: 1 - 55/100, 1 - 155/200
};

} // namespace

TEST_F(D2DTest, BlendModesGiveTheExpectedPixelsIn8Bit) {
    auto dst = MakeBgra(1, 1, {0xFFC86432});
    auto src = MakeBgra(1, 1, {0xFF64C800});
    for (const BlendCase& c : kBlend8) {
        SCOPED_TRACE(c.mode);
        // A new effect for each row, so that no mode or input is carried over from the row before.
        auto blend = Effect(CLSID_D2D1Blend);
        blend->SetInput(0, dst.Get());
        blend->SetInput(1, src.Get());
        ASSERT_EQ(blend->SetValue(D2D1_BLEND_PROP_MODE, UINT32(c.mode)), S_OK);
        ComPtr<ID2D1Image> out;
        blend->GetOutput(&out);
        auto target = MakeBitmap(1, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
        Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
        const UINT32 expected = 0xFF000000u | UINT32(c.r) << 16 | UINT32(c.g) << 8 | c.b;
        EXPECT_EQ(Pixel(target.Get(), 0, 0), expected);
    }
}

TEST_F(D2DTest, BlendOverTransparentDestinationKeepsTheSource) {
    auto dst = MakeBgra(1, 1, {0x00000000});
    auto src = MakeBgra(1, 1, {0x80402000}); // premultiplied (64, 32, 0) at alpha 128
    // The blended colour counts only where both pixels have coverage. With a destination alpha of
    // 0 its weight is 0 and the source's own weight is 1 - 0 = 1, so these modes must all return
    // the source pixel unchanged, alpha 128 included.
    for (UINT32 mode : {0u, 1u, 11u, 20u, 23u}) {
        SCOPED_TRACE(mode);
        auto blend = Effect(CLSID_D2D1Blend);
        blend->SetInput(0, dst.Get());
        blend->SetInput(1, src.Get());
        blend->SetValue(D2D1_BLEND_PROP_MODE, mode);
        ComPtr<ID2D1Image> out;
        blend->GetOutput(&out);
        auto target = MakeBitmap(1, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
        Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
        EXPECT_EQ(Pixel(target.Get(), 0, 0), 0x80402000u);
    }
}

TEST_F(D2DTest, PremultipliedSourceOverIn8Bit) {
    auto dst = MakeBgra(1, 1, {0xFFC86432});
    auto src = MakeBgra(1, 1, {0x80402000});
    auto composite = Effect(CLSID_D2D1Composite);
    composite->SetInput(0, dst.Get());
    composite->SetInput(1, src.Get());
    ComPtr<ID2D1Image> out;
    composite->GetOutput(&out);
    auto target = MakeBitmap(1, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
    // 64 + 200 * 127/255 = 163.6; 32 + 100 * 127/255 = 81.8; 50 * 127/255 = 24.9
    EXPECT_EQ(Pixel(target.Get(), 0, 0), 0xFFA45219u);

    // The same through DrawBitmap at half opacity of an opaque source: (100 + 200) / 2 ...
    auto opaque = MakeBgra(1, 1, {0xFF64C800});
    // Here the destination is what the target already holds, so the expected value depends on Draw
    // keeping the target's contents. Red is (100 + 200) / 2 = 150 = 0x96 and blue (0 + 50) / 2 =
    // 25 = 0x19.
    auto t2 = MakeBgra(1, 1, {0xFFC86432});
    Draw(t2.Get(), [&] { context->DrawBitmap(opaque.Get(), nullptr, 0.5f); });
    EXPECT_EQ(Pixel(t2.Get(), 0, 0), 0xFF969619u);
}

TEST_F(D2DTest, CompositeModesFollowPorterDuff) {
    auto dst = MakeBgra(1, 1, {0xFFC86432});
    auto src = MakeBgra(1, 1, {0x80402000});
    // The destination is opaque, so 1 - da = 0 empties source out and leaves destination over as
    // it was, while 1 - sa is 127/255. Plus adds channel by channel and stops at 255: red 64 + 200
    // = 264 gives 0xFF, green 32 + 100 = 132 gives 0x84.
    const struct {
        D2D1_COMPOSITE_MODE mode;
        UINT32 expected;
    } cases[] = {
        {D2D1_COMPOSITE_MODE_DESTINATION_OVER, 0xFFC86432u},
        {D2D1_COMPOSITE_MODE_SOURCE_IN, 0x80402000u},      // src * da (da = 1)
        {D2D1_COMPOSITE_MODE_DESTINATION_IN, 0x80643219u}, // dst * sa: 200 * 128/255 = 100.4
        {D2D1_COMPOSITE_MODE_SOURCE_OUT, 0x00000000u},
        {D2D1_COMPOSITE_MODE_DESTINATION_OUT, 0x7F643219u}, // dst * 127/255 = 99.6, 49.8, 24.9
        {D2D1_COMPOSITE_MODE_SOURCE_COPY, 0x80402000u},
        {D2D1_COMPOSITE_MODE_PLUS, 0xFFFF8432u}, // capped sums
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto composite = Effect(CLSID_D2D1Composite);
        composite->SetInput(0, dst.Get());
        composite->SetInput(1, src.Get());
        ASSERT_EQ(composite->SetValue(D2D1_COMPOSITE_PROP_MODE, UINT32(c.mode)), S_OK);
        ComPtr<ID2D1Image> out;
        composite->GetOutput(&out);
        auto target = MakeBitmap(1, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
        Draw(target.Get(), [&] {
            // Source copy stores the effect's result as it is. Several results are translucent,
            // and the default source over would combine them with the target's own pixel a second
            // time.
            context->DrawImage(out.Get(), nullptr, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                               D2D1_COMPOSITE_MODE_SOURCE_COPY);
        });
        EXPECT_EQ(Pixel(target.Get(), 0, 0), c.expected);
    }
}

TEST_F(D2DTest, BlendAndSourceOverIn16Bit) {
    const UINT16 dstPx[4] = {40000, 20000, 60000, 65535};
    const UINT16 srcPx[4] = {30000, 50000, 0, 65535};
    // Premultiplied like the 8-bit pixels, so no colour may exceed the alpha; 32768 of 65535 is
    // just over one half. The 8 passed with each bitmap is its row pitch, four channels of two
    // bytes.
    const UINT16 halfPx[4] = {15000, 5000, 0, 32768};
    auto dst = MakeBitmap(1, 1, DXGI_FORMAT_R16G16B16A16_UNORM, dstPx, 8);
    auto src = MakeBitmap(1, 1, DXGI_FORMAT_R16G16B16A16_UNORM, srcPx, 8);
    auto half = MakeBitmap(1, 1, DXGI_FORMAT_R16G16B16A16_UNORM, halfPx, 8);
    const struct {
        const char* what;
        ID2D1Bitmap1* source;
        // Chooses the composite effect instead of the blend effect. The mode of such a row is not
        // used, as the composite effect keeps its default, source over.
        bool composite;
        D2D1_BLEND_MODE mode;
        UINT16 expected[4];
    } cases[] = {
        // 40000 * 30000 / 65535 = 18310.8; 20000 * 50000 / 65535 = 15259.0
        {"multiply", src.Get(), false, D2D1_BLEND_MODE_MULTIPLY, {18311, 15259, 0, 65535}},
        {"screen", src.Get(), false, D2D1_BLEND_MODE_SCREEN, {51689, 54741, 60000, 65535}},
        // 15000 + 40000 * 32767/65535 = 34999.7; 5000 + 20000 * 0.49999 = 14999.8
        {"source over", half.Get(), true, D2D1_BLEND_MODE_MULTIPLY, {35000, 15000, 30000, 65535}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = Effect(c.composite ? CLSID_D2D1Composite : CLSID_D2D1Blend);
        e->SetInput(0, dst.Get());
        e->SetInput(1, c.source);
        if (!c.composite)
            e->SetValue(D2D1_BLEND_PROP_MODE, UINT32(c.mode));
        ComPtr<ID2D1Image> out;
        e->GetOutput(&out);
        auto target = MakeBitmap(1, 1, DXGI_FORMAT_R16G16B16A16_UNORM);
        Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
        const auto bytes = Read(target.Get());
        UINT16 got[4];
        std::memcpy(got, bytes.data(), 8);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(got[ch], c.expected[ch]) << "channel " << ch;
    }
}

TEST_F(D2DTest, BlendPropertyRefusesModesOutsideItsRange) {
    auto blend = Effect(CLSID_D2D1Blend);
    // The first mode past the end is refused, and so is a double, whose 8 bytes do not fit the
    // 4-byte property. The last check shows that neither refusal disturbed the default.
    EXPECT_EQ(blend->SetValue(D2D1_BLEND_PROP_MODE, UINT32(26)), E_INVALIDARG);
    EXPECT_EQ(blend->SetValue(D2D1_BLEND_PROP_MODE, 1.0), E_INVALIDARG) << "8 bytes";
    EXPECT_EQ(blend->GetValue<UINT32>(D2D1_BLEND_PROP_MODE), UINT32(D2D1_BLEND_MODE_MULTIPLY));
}
