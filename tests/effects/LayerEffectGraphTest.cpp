/*
 * Checks how a layer is composited over a background, through opacity, transforms, blend modes,
 * masks, effect chains and resizing. In the first fixture Request fills the parameters, Build runs
 * the graph inside a frame, and ExpectPixels compares the result with a colour worked out on the
 * CPU by Unpack, Scale, Over and Pack. The second fixture compares whole byte buffers with
 * StepByStep, which draws the same composite one stage at a time. It also turns the drawing fast
 * paths on and off, a switch that outlives a single call and so has to be set before each build
 * and put back at the end.
 */
#include "effects/LayerEffectGraph.h"

#include "EffectsTestSupport.h"
#include "effects/Direct2DUtils.h"
#include "platform/d2d/ContextOptions.h"

#include <cmath>
#include <functional>
#include <random>

namespace {

// Channels from 0 to 1 in the order of a BGRA pixel's bytes, which matters where values are listed
// by position: {0, a, 0, a} is green. Over expects premultiplied values.
struct Rgba {
    float b, g, r, a;
};
Rgba Unpack(UINT32 p) {
    return {Channel(p, 0) / 255.f, Channel(p, 1) / 255.f, Channel(p, 2) / 255.f,
            Channel(p, 3) / 255.f};
}
UINT32 Pack(const Rgba& c) {
    // Clamps before rounding, so a sum slightly above 1 cannot spill into the next channel. A half
    // rounds up: 0.5 becomes 127.5 and then 128.
    auto q = [](float v) { return UINT32(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return q(c.b) | q(c.g) << 8 | q(c.r) << 16 | q(c.a) << 24;
}
// Premultiplied source-over.
Rgba Over(const Rgba& s, const Rgba& d) {
    return {s.b + d.b * (1 - s.a), s.g + d.g * (1 - s.a), s.r + d.r * (1 - s.a),
            s.a + d.a * (1 - s.a)};
}
// Opacity on a premultiplied colour scales all four channels, alpha included.
Rgba Scale(const Rgba& c, float k) {
    return {c.b * k, c.g * k, c.r * k, c.a * k};
}

class LayerEffectGraphTest : public EffectsTest {
protected:
    LayerCompositeParams Request(ComPtr<ID2D1Bitmap1> background, ComPtr<ID2D1Bitmap1> layer) {
        LayerCompositeParams r;
        r.context = wrapper;
        r.background = std::move(background);
        r.layerImage = std::move(layer);
        // The size is read from the member because the parameter has been moved from. The layer
        // must therefore not be null here; the test of a missing layer clears it afterwards. The
        // rectangle matches the layer's own size, so it is drawn unscaled unless a test changes
        // the request.
        const D2D1_SIZE_U s = r.layerImage->GetPixelSize();
        r.destinationRect = {0, 0, LONG(s.width), LONG(s.height)};
        return r;
    }
    // Returns null when the graph refuses the request, so callers assert on the result before
    // reading it.
    ComPtr<ID2D1Bitmap1> Build(const LayerCompositeParams& request) {
        ComPtr<ID2D1Bitmap1> result;
        Frame([&] { result = BuildLayerEffectGraph(request); });
        return result;
    }
    // Checks every pixel of the result against the reference.
    void ExpectPixels(ID2D1Bitmap1* result, const std::function<UINT32(UINT32, UINT32)>& reference,
                      int tolerance) {
        const D2D1_SIZE_U s = result->GetPixelSize();
        const auto pixels = Pixels(result);
        int wrong = 0;
        for (UINT32 y = 0; y < s.height; ++y)
            for (UINT32 x = 0; x < s.width; ++x) {
                const UINT32 expected = reference(x, y);
                // The counter goes up only for a wrong pixel, since && skips it otherwise. The
                // first four are reported one by one and the rest only add to the total checked
                // below, which keeps a wholly wrong picture from flooding the log.
                if (!Near(pixels[y * s.width + x], expected, tolerance) && ++wrong < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex
                                  << pixels[y * s.width + x] << " expected " << expected;
            }
        EXPECT_EQ(wrong, 0);
    }
};

// An 8 x 6 background of two opaque colours and a 4 x 3 layer with partly transparent pixels.
std::vector<UINT32> BackgroundPixels() {
    // i / 8 is the row, so the colours alternate by row: 0xFFC08020 on even rows and 0xFF2040C0 on
    // odd ones. A composite that slips by one row shows up.
    std::vector<UINT32> p(48);
    for (int i = 0; i < 48; ++i)
        p[std::size_t(i)] = (i / 8) % 2 ? 0xFF2040C0u : 0xFFC08020u;
    return p;
}
// The values are premultiplied, with no colour above its alpha: 0x80800000 is full red at about
// half alpha.
const std::vector<UINT32> kLayer = {0xFFFF0000, 0x80800000, 0x00000000, 0xFF00FF00,
                                    0x40004000, 0xFF0000FF, 0xC0606060, 0xFFFFFFFF,
                                    0x80000080, 0xFF123456, 0x20202020, 0xFF808080};

} // namespace

TEST_F(LayerEffectGraphTest, OpacityThroughATranslation) {
    const auto bg = BackgroundPixels();
    LayerCompositeParams r = Request(MakeBgra(8, 6, bg), MakeBgra(4, 3, kLayer));
    r.opacity = 0.5f;
    // _41 and _42 carry the translation, so the 4 x 3 layer covers columns 3 to 6 and rows 2 to 4,
    // and the background must come through unchanged elsewhere.
    r.transform._41 = 3;
    r.transform._42 = 2;
    ComPtr<ID2D1Bitmap1> result = Build(r);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetPixelSize().width, 8u);
    EXPECT_EQ(result->GetPixelFormat().format, DXGI_FORMAT_B8G8R8A8_UNORM);
    ExpectPixels(
        result.Get(),
        [&](UINT32 x, UINT32 y) {
            const Rgba d = Unpack(bg[y * 8 + x]);
            if (x < 3 || x >= 7 || y < 2 || y >= 5)
                return Pack(d);
            // Pixel (4, 2) takes layer entry 1, 0x80800000, which halves to a red and alpha of 64.
            // Over 0xFFC08020 the red is 64 + 192 * (1 - 64/255), about 208, and the pixel becomes
            // 0xFFD06018.
            return Pack(Over(Scale(Unpack(kLayer[(y - 2) * 4 + (x - 3)]), 0.5f), d));
        },
        1);
}

TEST_F(LayerEffectGraphTest, StraightLayerIsPremultipliedFirst) {
    const auto bg = BackgroundPixels();
    // The last pixel is white with zero alpha. It must vanish once premultiplied; taken as
    // premultiplied already, it would add white to the background.
    const std::vector<UINT32> straight = {0x80FF0000, 0x4000FF00, 0xFF0000FF, 0x00FFFFFF};
    LayerCompositeParams r = Request(MakeBgra(8, 6, bg), MakeBgra(2, 2, straight));
    r.layerPremultiplied = 0;
    ComPtr<ID2D1Bitmap1> result = Build(r);
    ASSERT_TRUE(result);
    ExpectPixels(
        result.Get(),
        [&](UINT32 x, UINT32 y) {
            const Rgba d = Unpack(bg[y * 8 + x]);
            if (x >= 2 || y >= 2)
                return Pack(d);
            Rgba s = Unpack(straight[y * 2 + x]);
            // Multiplying by alpha gives Over the form it needs: 0x80FF0000 turns into 0x80800000.
            s = {s.b * s.a, s.g * s.a, s.r * s.a, s.a};
            return Pack(Over(s, d));
        },
        1);
}

TEST_F(LayerEffectGraphTest, BlendModesOverAnOpaqueBackground) {
    using Fn = float (*)(float b, float s);
    // Each mode is a function of one background and one layer channel, in that order. The lambdas
    // capture nothing, which is what lets them convert to plain function pointers.
    const struct {
        int id;
        Fn f;
    } cases[] = {
        {1, [](float b, float s) { return b + s - b * s; }},
        {2, [](float b, float s) { return b * s; }},
        {6, [](float b, float s) { return std::fabs(b - s); }},
        {8, [](float b, float s) { return std::max(b, s); }},
        {7, [](float b, float s) { return std::min(b, s); }},  // unlisted: darken
        {27, [](float b, float s) { return std::min(b, s); }}, // unlisted: darken
        {28, [](float b, float s) { return b + s - b * s; }},  // screen
        {21, [](float b, float s) { return std::max(b - s, 0.f); }},
        {3, [](float b, float s) { return std::min(b + s, 1.f); }},
        {4, [](float b, float s) { return std::max(b + s - 1.f, 0.f); }},
    };
    std::vector<UINT32> bg(16), layer(16);
    // In every channel the two gradients cross: red between pixels 9 and 10, green at pixel 10,
    // blue between 5 and 6. Both branches of min and max are thus exercised, and swapped operands
    // show in the subtracting mode. At pixel 5 red is 80 against 195, so mode 21 gives 0 and mode
    // 2 gives 80 * 195 / 255, about 61.
    for (int i = 0; i < 16; ++i) {
        bg[std::size_t(i)] = 0xFF000000u | UINT32(16 * i) << 16 | UINT32(200 - 8 * i) << 8 | 90;
        layer[std::size_t(i)] =
            0xFF000000u | UINT32(255 - 12 * i) << 16 | UINT32(30 + 9 * i) << 8 | UINT32(17 * i);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        LayerCompositeParams r = Request(MakeBgra(4, 4, bg), MakeBgra(4, 4, layer));
        r.blendMode = c.id;
        ComPtr<ID2D1Bitmap1> result = Build(r);
        ASSERT_TRUE(result);
        ExpectPixels(
            result.Get(),
            [&](UINT32 x, UINT32 y) {
                const Rgba b = Unpack(bg[y * 4 + x]), s = Unpack(layer[y * 4 + x]);
                // Both pictures are opaque, so the blended colour needs no weighting by alpha and
                // the result's alpha stays 1.
                return Pack({c.f(b.b, s.b), c.f(b.g, s.g), c.f(b.r, s.r), 1.f});
            },
            1);
    }
}

TEST_F(LayerEffectGraphTest, MaskWiderThanTheImageFillsTheTargetThroughIt) {
    // A 4 x 4 opaque layer, an 8 x 8 mask opaque on its left half only.
    std::vector<BYTE> mask(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            mask[std::size_t(y * 8 + x)] = x < 4 ? 255 : 0;
    LayerCompositeParams r = Request(MakeBgra(4, 4, std::vector<UINT32>(16, 0xFF0000FF)),
                                     MakeBgra(4, 4, std::vector<UINT32>(16, 0xFFFF0000)));
    r.mask = MakeA8(8, 8, mask);
    // The mask is fitted to this 4 x 4 target, so its opaque columns 0 to 3 shrink to columns 0
    // and 1. There the red layer shows, and the blue background shows in the other two.
    r.maskTargetSize = {4, 4};
    ComPtr<ID2D1Bitmap1> result = Build(r);
    ASSERT_TRUE(result);
    ExpectPixels(
        result.Get(), [](UINT32 x, UINT32) { return x < 2 ? 0xFFFF0000u : 0xFF0000FFu; }, 1);
}

TEST_F(LayerEffectGraphTest, MaskNarrowerThanTheImageScalesTheImageDown) {
    // An 8 x 8 layer, a 4 x 4 mask of graded alpha: the image is drawn at half size.
    std::vector<BYTE> mask(16);
    // The sixteen alphas run from 0 to 255 in steps of 17, so a mask that is shifted or turned
    // gives other values.
    for (int i = 0; i < 16; ++i)
        mask[std::size_t(i)] = BYTE(17 * i);
    ComPtr<ID2D1Bitmap1> image = MakeBgra(8, 8, std::vector<UINT32>(64, 0xFF00FF00));
    LayerCompositeParams r = Request(MakeBgra(8, 8, std::vector<UINT32>(64, 0)), image);
    ComPtr<ID2D1Bitmap1> out;
    Frame([&] {
        // The temporary mask lives until the end of this full expression, which is long enough for
        // the call that takes its raw pointer.
        out = DrawThroughOpacityMask(image.Get(), r, MakeA8(4, 4, mask).Get(), {8, 8}, 1.f,
                                     D2D1::IdentityMatrix(), true, 0.f);
    });
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetPixelFormat().format, DXGI_FORMAT_B8G8R8A8_UNORM);
    const auto pixels = Pixels(out.Get());
    for (UINT32 y = 0; y < 8; ++y)
        for (UINT32 x = 0; x < 8; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const UINT32 p = pixels[y * 8 + x];
            // The image at half size covers 4 x 4 of the 8 x 8 target, and the rest must stay
            // transparent. Within it only the inner 2 x 2 pixels are compared, leaving out the
            // rim. Pixel (2, 1) has mask entry 6, alpha 102, so the premultiplied green is
            // 0x66006600.
            if (x >= 4 || y >= 4) {
                EXPECT_EQ(p, 0u) << "outside the mask";
            } else if (x >= 1 && x <= 2 && y >= 1 && y <= 2) {
                const float a = mask[y * 4 + x] / 255.f;
                EXPECT_TRUE(Near(p, Pack({0, a, 0, a}), 2));
            }
        }
}

TEST_F(LayerEffectGraphTest, FlipAndBlurOfMasks) {
    std::vector<BYTE> rows(4 * 100, 0);
    // Only row 0 is opaque, so the place where it turns up shows whether the flip is vertical and
    // off by a row.
    for (int x = 0; x < 4; ++x)
        rows[std::size_t(x)] = 255;
    ComPtr<ID2D1Bitmap1> mask = MakeA8(4, 100, rows);
    LayerCompositeParams r;
    r.context = wrapper;
    ComPtr<ID2D1Bitmap1> same, flipped, blurred, none;
    Frame([&] {
        // The third argument is the blur and the fourth the flip. With neither, the same bitmap
        // object comes back and not a copy, so a caller cannot count on owning a separate one. A
        // null mask gives null even when both are asked for.
        same = BlurOrFlipMask(mask.Get(), r, 0, false);
        flipped = BlurOrFlipMask(mask.Get(), r, 0, true);
        none = BlurOrFlipMask(nullptr, r, 2, true);
    });
    EXPECT_EQ(same.Get(), mask.Get()) << "neither asked: the mask itself";
    EXPECT_FALSE(none);
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->GetPixelFormat().format, DXGI_FORMAT_A8_UNORM);
    const auto f = Read(flipped.Get());
    EXPECT_EQ(f[99 * 4 + 1], 255) << "row 0 lands on row 99";
    EXPECT_EQ(f[0 * 4 + 1], 0);
    EXPECT_EQ(f[98 * 4 + 1], 0);

    // A full-width line on row 4, the middle of nine, leaves equal room above and below. Any
    // difference between rows 3 and 5 would mean that the blur had shifted the mask.
    std::vector<BYTE> line(9 * 9, 0);
    for (int x = 0; x < 9; ++x)
        line[std::size_t(4 * 9 + x)] = 255;
    Frame([&] { blurred = BlurOrFlipMask(MakeA8(9, 9, line).Get(), r, 1, false); });
    ASSERT_TRUE(blurred);
    const auto b = Read(blurred.Get());
    EXPECT_LT(b[4 * 9 + 4], 255) << "the line is spread";
    EXPECT_GT(b[3 * 9 + 4], 0);
    EXPECT_EQ(b[3 * 9 + 4], b[5 * 9 + 4]) << "evenly up and down";
}

TEST_F(LayerEffectGraphTest, GeometryMasks) {
    ComPtr<ID2D1Factory1> factory = wrapper->GetFactory();
    ComPtr<ID2D1RectangleGeometry> rect;
    // The rectangle is given as left, top, right, bottom on whole pixels. No pixel is partly
    // covered, so the mask can be compared exactly: 255 in columns 2 to 5 of rows 1 to 3 and 0
    // elsewhere.
    ASSERT_EQ(factory->CreateRectangleGeometry({2, 1, 6, 4}, &rect), S_OK);
    ComPtr<ID2D1Bitmap1> mask, empty, noGeometry;
    Frame([&] {
        mask = RenderGeometryMask(wrapper, {8.f, 6.f}, rect.Get());
        empty = RenderGeometryMask(wrapper, {0.f, 6.f}, rect.Get());
        noGeometry = RenderGeometryMask(wrapper, {8.f, 6.f}, nullptr);
    });
    EXPECT_FALSE(empty) << "a zero width gives nothing";
    EXPECT_FALSE(noGeometry);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetPixelFormat().format, DXGI_FORMAT_A8_UNORM);
    const auto a = Read(mask.Get());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(a[std::size_t(y * 8 + x)], (x >= 2 && x < 6 && y >= 1 && y < 4) ? 255 : 0)
                << x << ", " << y;
}

TEST_F(LayerEffectGraphTest, SecondDrawingLiesBeneathTheFirst) {
    // The second drawing (no effect in its chain) is shifted right by 2; the first covers it.
    ComPtr<ID2D1Effect> identity;
    // A colour matrix effect starts out with the identity matrix, so this chain leaves the colours
    // alone and only the second transform sets the drawing apart.
    ASSERT_EQ(context->CreateEffect(CLSID_D2D1ColorMatrix, &identity), S_OK);
    auto entry = std::make_shared<CAdjustmentLayerEffect>();
    entry->SetEffect(identity.Get());
    entry->SetInputIndex(0);
    auto chain = std::make_shared<CAdjustmentLayerEffectChain>();
    chain->Append(entry);
    LayerCompositeParams r = Request(MakeBgra(6, 2, std::vector<UINT32>(12, 0xFF000000)),
                                     MakeBgra(3, 2, std::vector<UINT32>(6, 0xFFFFFFFF)));
    // Setting this list is what asks for a second drawing; the requests that leave it unset are
    // checked against a single one.
    r.secondChains =
        std::make_shared<CAdjustmentLayerEffectChainList>(CAdjustmentLayerEffectChainList{chain});
    r.secondTransform._41 = 2;
    r.opacity = 0.5f;
    ComPtr<ID2D1Bitmap1> result = Build(r);
    ASSERT_TRUE(result);
    // White at the request's opacity of 0.5, premultiplied. The expected values apply that opacity
    // to both drawings.
    const Rgba half{0.5f, 0.5f, 0.5f, 0.5f};
    const Rgba black{0, 0, 0, 1};
    ExpectPixels(
        result.Get(),
        [&](UINT32 x, UINT32) {
            const bool first = x < 3, second = x >= 2 && x < 5;
            Rgba layer{0, 0, 0, 0};
            // Built from the bottom up: the second drawing goes down first and the first is laid
            // over it. Column 2, where they overlap, reaches 0.5 + 0.5 * 0.5 = 0.75, the other
            // covered columns stay at 0.5, and column 5 is plain black.
            if (second)
                layer = half;
            if (first)
                layer = Over(half, layer);
            return Pack(Over(layer, black));
        },
        1);
}

TEST_F(LayerEffectGraphTest, ResizedCompositeCoversTheWholeResult) {
    // An 8 x 8 background made 16 x 16 by the output rectangle: the scaled background must reach
    // every pixel of the result, not only the unscaled 8 x 8 corner.
    LayerCompositeParams r = Request(MakeBgra(8, 8, std::vector<UINT32>(64, 0xFF3060A0)),
                                     MakeBgra(2, 2, std::vector<UINT32>(4, 0xFFFFFFFF)));
    r.useOutputRect = 1;
    r.outputRect = {0, 0, 16, 16};
    ComPtr<ID2D1Bitmap1> result = Build(r);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->GetPixelSize().width, 16u);
    ASSERT_EQ(result->GetPixelSize().height, 16u);
    const auto pixels = Pixels(result.Get());
    // Starts at 4 to keep clear of the white layer in the corner. Pixels from 8 to 11 lie beyond
    // the unscaled background, so they have its colour only if it was scaled.
    for (UINT32 y = 4; y < 12; ++y)
        for (UINT32 x = 4; x < 12; ++x)
            EXPECT_TRUE(Near(pixels[y * 16 + x], 0xFF3060A0u, 2)) << x << ", " << y;
    // Alpha is checked over a wider area, as layer and background are both opaque. A gap in the
    // coverage would show here as an alpha below 255. The outer two pixels are left out.
    for (UINT32 y = 2; y < 14; ++y)
        for (UINT32 x = 2; x < 14; ++x)
            EXPECT_EQ(Channel(pixels[y * 16 + x], 3), 255) << x << ", " << y;
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu) << "the layer at its destination";

    // With an output rectangle of the background's own size nothing is scaled, so the far corner
    // must match exactly.
    r.outputRect = {0, 0, 8, 8};
    ComPtr<ID2D1Bitmap1> same = Build(r);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->GetPixelSize().width, 8u);
    EXPECT_EQ(Pixel(same.Get(), 7, 7), 0xFF3060A0u);
}

TEST_F(LayerEffectGraphTest, MissingInputsGiveNothingAndTheTargetIsRestored) {
    LayerCompositeParams r = Request(MakeBgra(2, 2, std::vector<UINT32>(4, 0xFF000000)),
                                     MakeBgra(2, 2, std::vector<UINT32>(4, 0xFFFFFFFF)));
    // At part opacity the layer goes through the layer target (at full opacity it would be
    // drawn straight over a copy of the background).
    r.opacity = 0.5f;
    // The copies share their bitmaps with r, but resetting a pointer in a copy leaves r complete
    // for the build that must succeed.
    LayerCompositeParams noLayer = r;
    noLayer.layerImage.Reset();
    LayerCompositeParams noContext = r;
    noContext.context.reset();
    ComPtr<ID2D1Bitmap1> mine = MakeBitmap(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM);
    // The caller's own target is set before the builds, two refused and one successful. Finding it
    // still set afterwards shows that none of them left another in its place.
    context->SetTarget(mine.Get());
    Frame([&] {
        EXPECT_FALSE(BuildLayerEffectGraph(noLayer));
        EXPECT_FALSE(BuildLayerEffectGraph(noContext));
        EXPECT_TRUE(BuildLayerEffectGraph(r));
    });
    ComPtr<ID2D1Image> target;
    context->GetTarget(&target);
    // The cast brings both sides to the same interface type, so this compares object identity and
    // not content.
    EXPECT_EQ(target.Get(), static_cast<ID2D1Image*>(mine.Get()));
    context->SetTarget(nullptr);
    EXPECT_EQ(wrapper->GetCachedBitmapCount(), 1u) << "the layer target, handed back";
    Frame([&] { EXPECT_TRUE(BuildLayerEffectGraph(r)); });
    EXPECT_EQ(wrapper->GetCachedBitmapCount(), 1u) << "and reused in the next frame";
}

namespace {

// Premultiplied pixels, transparent and opaque ones among them.
std::vector<UINT32> RandomPremultiplied(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<UINT32> px(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Of every five pixels the first is fully transparent, the second opaque, and the others
        // take a random alpha. Colours stay within alpha, so a transparent pixel is zero
        // throughout. The seed makes the picture repeatable.
        const UINT32 a = i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : rng() % 256;
        UINT32 p = a << 24;
        for (int c = 0; c < 3; ++c)
            p |= (rng() % (a + 1)) << (8 * c);
        px[i] = p;
    }
    return px;
}

D2D1_MATRIX_4X4_F Shift(float x, float y) {
    D2D1_MATRIX_4X4_F m = D2D1::IdentityMatrix4x4();
    m._41 = x, m._42 = y;
    return m;
}

// Compares results byte for byte, with no reference arithmetic of its own: what counts is that a
// shorter way through the graph cannot be told from the long one.
class LayerGraphShortcutTest : public LayerEffectGraphTest {
protected:
    void TearDown() override {
        // The tests change this switch, and an ASSERT can leave a test while the general path is
        // still selected. TearDown runs even then, so the next test starts with the fast paths on.
        SetD2DFastPaths(TRUE);
        LayerEffectGraphTest::TearDown();
    }
    // The graph's steps one by one on the general drawing path: the layer through its chain list
    // into a bitmap, drawn into a cleared layer target, and the composite of the background and
    // the target drawn into a cleared result.
    std::vector<BYTE> StepByStep(const LayerCompositeParams& r, bool general = true) {
        // Picks the path for this run. The fast paths are switched on again before returning,
        // whichever was picked, so a caller that wants the general path afterwards has to select
        // it anew.
        SetD2DFastPaths(general ? FALSE : TRUE);
        const D2D1_SIZE_U size = r.background->GetPixelSize();
        const auto target = MakeBitmap(size.width, size.height, DXGI_FORMAT_B8G8R8A8_UNORM);
        const auto result = MakeBitmap(size.width, size.height, DXGI_FORMAT_B8G8R8A8_UNORM);
        Frame([&] {
            // Stands in for a request without chains, so that both kinds take the same route.
            const CAdjustmentLayerEffectChainList none;
            const ComPtr<ID2D1Bitmap1> layered =
                ApplyEffectChainList(r.layerImage.Get(), r, r.chains ? r.chains.get() : &none,
                                     nullptr, DXGI_FORMAT_B8G8R8A8_UNORM);
            ASSERT_TRUE(layered);
            const D2D1_RECT_F d = ToD2DRectF(r.destinationRect);
            context->SetTarget(target.Get());
            context->Clear(nullptr);
            // The same rectangle serves as destination and source, so the layer is placed by the
            // transform alone and not scaled by the rectangles. The target was cleared first
            // because the layer may cover just part of it.
            context->DrawBitmap(layered.Get(), &d, r.opacity, D2D1_INTERPOLATION_MODE_LINEAR, &d,
                                &r.transform);
            ComPtr<ID2D1Effect> composite;
            ASSERT_EQ(context->CreateEffect(CLSID_D2D1Composite, &composite), S_OK);
            // Input 0 is the lower picture and input 1 the upper one; the effect's default mode is
            // source-over.
            composite->SetInput(0, r.background.Get());
            composite->SetInput(1, target.Get());
            ComPtr<ID2D1Image> combined;
            composite->GetOutput(&combined);
            context->SetTarget(result.Get());
            context->Clear(nullptr);
            context->DrawImage(combined.Get());
            context->SetTarget(nullptr);
        });
        SetD2DFastPaths(TRUE);
        return Read(result.Get());
    }
};

// The layer drawn straight over a copy of the background or into the result (over a
// transparent one), a layer of its own handed out as the result, and a filtered layer whose
// filter's rows are combined as they are made, against the graph's steps.
TEST_F(LayerGraphShortcutTest, ShortcutsGiveTheBytesOfTheStepByStepGraph) {
    constexpr UINT32 kW = 37, kH = 23, kLayerW = 19, kLayerH = 11;
    const auto background = MakeBgra(kW, kH, RandomPremultiplied(std::size_t(kW) * kH, 1));
    const auto transparent = MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM);
    // Backgrounds whose alpha is ignored read as opaque, also where their bytes are all 0.
    const auto ignoringAlpha = [&](const std::vector<UINT32>& argb) {
        // The alpha byte stays in memory but is marked as ignored. Random bytes with low alpha, or
        // zeros, then count as opaque colours, so a shortcut that trusted the stored alpha would
        // give other bytes than the steps.
        const auto props = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_TARGET,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE));
        ComPtr<ID2D1Bitmap1> b;
        EXPECT_EQ(context->CreateBitmap({kW, kH}, argb.data(), kW * 4, &props, &b), S_OK);
        return b;
    };
    const auto opaquePicture = ignoringAlpha(RandomPremultiplied(std::size_t(kW) * kH, 4));
    const auto opaqueBlack = ignoringAlpha(std::vector<UINT32>(std::size_t(kW) * kH, 0));
    const auto small = MakeBgra(kLayerW, kLayerH, RandomPremultiplied(kLayerW * kLayerH, 2));
    const auto full = MakeBgra(kW, kH, RandomPremultiplied(std::size_t(kW) * kH, 3));
    // Turned about (9, 5), close to the middle of the 19 x 11 layer, so the layer stays near its
    // place while its edges cut across pixels.
    const D2D1_MATRIX_4X4_F turned = Matrix3x2To4x4(D2D1::RotationMatrix(20.f, {9, 5}));
    // One request in terms of what may select a shortcut: whether there is anything beneath,
    // whether the layer has the result's size, how it is placed and faded, and which chains it
    // passes through.
    struct Case {
        const char* name;
        bool overNothing;
        bool fullLayer;
        float opacity;
        D2D1_MATRIX_4X4_F transform;
        bool ownChain;        // a chain list of one empty chain: the layer gets a bitmap of its own
        bool blurred = false; // a chain of a Gaussian blur last
    };
    // The rows vary these conditions in turn. Shift(-10, 15) leaves only columns 0 to 8 and rows
    // 15 to 22 of the small layer inside the 37 x 23 result, which tests the clipping on two
    // sides.
    const Case cases[] = {
        {"shifted over a picture", false, false, 1.f, Shift(5, -3), false},
        {"shifted partly off a picture", false, false, 1.f, Shift(-10, 15), false},
        {"whole and unmoved over a picture", false, true, 1.f, D2D1::IdentityMatrix4x4(), false},
        {"with its own bitmap over a picture", false, true, 1.f, Shift(2, 1), true},
        {"half opacity over a picture", false, false, 0.5f, Shift(5, -3), false},
        {"turned over a picture", false, false, 1.f, turned, false},
        {"shifted over nothing", true, false, 1.f, Shift(5, -3), false},
        {"turned at part opacity over nothing", true, false, 0.7f, turned, false},
        {"whole and unmoved over nothing", true, true, 1.f, D2D1::IdentityMatrix4x4(), false},
        {"with its own bitmap, unmoved over nothing", true, true, 1.f, D2D1::IdentityMatrix4x4(),
         true},
        {"with its own bitmap, shifted over nothing", true, true, 1.f, Shift(-1, 0), true},
        {"blurred, whole and unmoved over a picture", false, true, 1.f, D2D1::IdentityMatrix4x4(),
         false, true},
        {"with its own bitmap, then blurred, whole and unmoved over a picture", false, true, 1.f,
         D2D1::IdentityMatrix4x4(), true, true},
        {"blurred and shifted over a picture", false, true, 1.f, Shift(2, 1), false, true},
    };
    const std::pair<const char*, ComPtr<ID2D1Bitmap1>> alphaIgnored[] = {
        {"shifted over a picture without alpha", opaquePicture},
        {"shifted over zeros without alpha", opaqueBlack}};
    for (const auto& [name, ground] : alphaIgnored) {
        SCOPED_TRACE(name);
        LayerCompositeParams r = Request(ground, small);
        r.transform = Shift(4, 2);
        // StepByStep leaves the fast paths on, so the build below is the fast one, compared with
        // steps drawn on the general path.
        const std::vector<BYTE> expected = StepByStep(r);
        const ComPtr<ID2D1Bitmap1> result = Build(r);
        ASSERT_TRUE(result);
        EXPECT_EQ(Read(result.Get()), expected);
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LayerCompositeParams r =
            Request(k.overNothing ? transparent : background, k.fullLayer ? full : small);
        r.opacity = k.opacity;
        r.transform = k.transform;
        if (k.ownChain)
            r.chains = std::make_shared<CAdjustmentLayerEffectChainList>(
                1, std::make_shared<CAdjustmentLayerEffectChain>());
        if (k.blurred) {
            auto entry = std::make_shared<CAdjustmentLayerEffect>();
            ComPtr<ID2D1Effect> blur;
            ASSERT_EQ(context->CreateEffect(CLSID_D2D1GaussianBlur, &blur), S_OK);
            blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 2.f);
            // A hard border keeps the blurred picture at the layer's size. With the default soft
            // border it would grow past the edges, and the layer would no longer cover the result
            // exactly.
            blur->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD));
            entry->SetEffect(blur.Get());
            entry->SetInputIndex(0);
            auto chain = std::make_shared<CAdjustmentLayerEffectChain>();
            chain->Append(entry);
            // A case with a chain of its own already has a list. The blur then becomes its second
            // chain and works on what the first one hands over.
            if (!r.chains)
                r.chains = std::make_shared<CAdjustmentLayerEffectChainList>();
            r.chains->push_back(chain);
        }
        // The fast paths blur in fixed point: each way is set beside its own steps. On the
        // general path a filter's rows combine in floats, rounded once where the steps round
        // twice.
        const std::vector<BYTE> expected = StepByStep(r);
        // Without a blur both paths have to give the bytes of the general steps, so one
        // expectation serves for both. With a blur the fast build gets steps drawn with the fast
        // paths on.
        const std::vector<BYTE> expectedFast = k.blurred ? StepByStep(r, false) : expected;
        for (const bool general : {false, true}) {
            // Set on each pass, since StepByStep and the previous pass leave the switch in a state
            // of their own.
            SetD2DFastPaths(general ? FALSE : TRUE);
            const ComPtr<ID2D1Bitmap1> result = Build(r);
            ASSERT_TRUE(result);
            const std::vector<BYTE> got = Read(result.Get());
            if (general && k.blurred) {
                // The loop indexes both buffers by the size of got, so unequal sizes have to stop
                // the test first.
                ASSERT_EQ(got.size(), expected.size());
                for (std::size_t i = 0; i < got.size(); ++i)
                    EXPECT_LE(std::abs(int(got[i]) - int(expected[i])), 1) << "byte " << i;
            } else {
                EXPECT_EQ(got, general ? expected : expectedFast)
                    << (general ? "general path" : "fast path");
            }
            // The result has to be a separate bitmap, even where the layer is whole, unmoved and
            // over nothing. If an input were handed out, drawing into the result would change it.
            EXPECT_NE(result.Get(), r.layerImage.Get());
            EXPECT_NE(result.Get(), r.background.Get());
        }
    }
}

// A frame's picture read in place (a bitmap over shared pixels) gives the step-by-step bytes
// too; where it alone makes the result (opaque, or over nothing) it is the result, and a
// drawing into that result leaves the picture's pixels as they were.
TEST_F(LayerGraphShortcutTest, LayersOverSharedPixelsGiveTheStepByStepBytes) {
    constexpr int kW = 40, kH = 23; // rows of 40 pixels lie at a buffer's stride
    // Copies row by row through GetRow, so the picture does not depend on how the rows are
    // arranged in memory.
    const auto Picture = [&](std::vector<UINT32> argb) {
        CDIBPtr dib = MakeDIB(kW, kH, 32);
        for (int y = 0; y < kH; ++y)
            std::memcpy(dib->GetRow(y), argb.data() + std::size_t(y) * kW, std::size_t(kW) * 4);
        return dib;
    };
    auto opaque = RandomPremultiplied(std::size_t(kW) * kH, 7);
    // Raising alpha to 255 keeps the pixels validly premultiplied, since no colour can exceed it.
    for (UINT32& p : opaque)
        p |= 0xFF000000u;
    const CDIBPtr opaquePicture = Picture(opaque);
    const CDIBPtr seeThrough = Picture(RandomPremultiplied(std::size_t(kW) * kH, 8));
    const auto background = MakeBgra(kW, kH, RandomPremultiplied(std::size_t(kW) * kH, 9));
    const auto transparent = MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM);
    // Scales by a half and then moves by (10, 6), so the 40 x 23 picture lands on columns 10 to
    // 29, starting at row 6, and cannot be passed through as it is.
    const D2D1_MATRIX_4X4_F halfSize = Matrix3x2To4x4(D2D1_MATRIX_3X2_F{0.5f, 0, 0, 0.5f, 10, 6});
    const struct {
        const char* name;
        const CDIBPtr* picture;
        bool overNothing;
        float opacity;
        D2D1_MATRIX_4X4_F transform;
        // Whether the very bitmap of the layer is expected back. That holds where nothing beneath
        // can show or nothing lies beneath, and the layer is whole, unmoved and at full opacity.
        bool isResult;
    } cases[] = {
        {"opaque, whole, over a picture", &opaquePicture, false, 1.f, D2D1::IdentityMatrix4x4(),
         true},
        {"see-through, whole, over a picture", &seeThrough, false, 1.f, D2D1::IdentityMatrix4x4(),
         false},
        {"see-through, whole, over nothing", &seeThrough, true, 1.f, D2D1::IdentityMatrix4x4(),
         true},
        {"half size at half opacity over a picture", &opaquePicture, false, 0.5f, halfSize, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const CDIBPtr& picture = *k.picture;
        // A copy of the picture's bytes from before the layer is made, to compare with once the
        // result has been drawn over.
        std::vector<BYTE> before(picture->GetImageSize());
        std::memcpy(before.data(), picture->GetBits(), before.size());
        const ComPtr<ID2D1Bitmap1> layer = wrapper->ShareD2DBitmapWithDIB(picture);
        ASSERT_TRUE(layer);
        LayerCompositeParams r = Request(k.overNothing ? transparent : background, layer);
        r.opacity = k.opacity;
        r.transform = k.transform;
        const std::vector<BYTE> expected = StepByStep(r);
        const ComPtr<ID2D1Bitmap1> result = Build(r);
        ASSERT_TRUE(result);
        EXPECT_EQ(Read(result.Get()), expected);
        // Checked in both directions: a copy where the layer could be handed out fails as much as
        // the layer itself where a composite was needed.
        EXPECT_EQ(result.Get() == layer.Get(), k.isResult);
        const D2D1_COLOR_F red{1, 0, 0, 1};
        // Drawing into the result must not reach the shared pixels. Where the result is the layer
        // itself, the bitmap has to take memory of its own before the clear lands: the pixel read
        // back is red while the picture keeps its old bytes.
        Frame([&] {
            context->SetTarget(result.Get());
            context->Clear(&red);
            context->SetTarget(nullptr);
        });
        EXPECT_EQ(Pixels(result.Get())[0], 0xFFFF0000u);
        EXPECT_EQ(std::memcmp(picture->GetBits(), before.data(), before.size()), 0)
            << "the picture's pixels never change";
    }
}

} // namespace
