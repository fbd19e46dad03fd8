/*
 * Checks the red-eye filter by running it on painted pictures and comparing the result with the
 * same rules worked out pixel by pixel. One eye list feeds three paths: SceneAt paints it,
 * ParamsOf hands it to the filter, and EyeRect turns it into the squares that RedEyeReference
 * weighs. ExpectReference then joins the input, the output and the reference in picture
 * coordinates, even when the images hold only a tile. The tests call SetInput before Run, and read
 * EyeRects and GetEyeWeights after it. Other tests cover eyes mapped through a rotation, input
 * that yields no image, and lists that leave the picture as it was.
 */
#include "develop/DevelopRedEye.h"

#include "RetouchTestSupport.h"
#include "imaging/ColorSpace.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr SIZE kPicture{80, 60};
constexpr std::array<int, 3> kGrey{128, 128, 128}, kSkin{220, 170, 140}, kRed{200, 30, 40},
    kPupil{90, 20, 25};

// The centre is a fraction of the picture's width and height, and size a fraction of its diagonal,
// so the same eye fits a picture of another size. The amount scales only the darkening, not the
// loss of saturation.
struct Eye {
    DoublePoint centre;
    double size, amount;
};

// Grey on the right, skin on the left; a red iris with a darker pupil under each eye; an eye
// near the top edge lies over red and grey alike.
std::array<int, 3> SceneAt(int x, int y, const std::vector<Eye>& eyes) {
    // The first eye that covers a pixel wins. Pixel (24, 30) lies in the second eye's pupil but is
    // painted kRed, because the first eye's iris reaches it before the second eye is looked at.
    for (const Eye& e : eyes) {
        const double cx = e.centre.x * kPicture.cx, cy = e.centre.y * kPicture.cy;
        // Distances are taken from the middle of the pixel, whereas Weights below measures from
        // whole pixel coordinates.
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        const double r = e.size * 100; // the picture's diagonal is 100
        if (d < 0.35 * r)
            return kPupil;
        if (d < 0.8 * r && x < 70)
            return kRed;
    }
    return x < 40 ? kSkin : kGrey;
}

// The filter's rules, pixel by pixel, for the expected images.
struct RedEyeReference {
    std::vector<RECT> rects;
    std::vector<double> amounts;
    int maximum;

    // Adds up the weights of the eyes over a pixel and returns false when it lies in none. Feather
    // drives the loss of saturation and core the darkening. Rects and amounts are paired by index,
    // so there must be an amount for each rect.
    bool Weights(int x, int y, double& feather, double& core) const {
        const auto clamp01 = [](double v) { return v > 0 ? std::min(v, 1.0) : 0.0; };
        feather = core = 0;
        bool inside = false;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const RECT& e = rects[i];
            // The centre is an integer division that drops the fraction. The top eye's square runs
            // from -4 to 7, so its centre row is 3 / 2 = 1.
            const double dx = x - (e.left + e.right) / 2, dy = y - (e.top + e.bottom) / 2;
            // The radius comes from the width alone. Edges are truncated separately, so height can
            // differ: the top eye's square is 12 wide and 11 high.
            const double R = (e.right - e.left) * 0.5;
            // The rim itself is outside. This also skips a square of width 0 before the division
            // by R.
            if (std::sqrt(dx * dx + dy * dy) >= R)
                continue;
            const double u = std::sqrt(dx * dx + dy * dy) / R;
            // Feather is full up to half the radius and falls to 0 at the rim. With R = 8 and a
            // distance of 6, u is 0.75 and feather 0.5.
            feather = clamp01(feather + clamp01(2 * (1 - u)));
            // Core is 0 from u = 0.7 outwards and reaches its full amount at about u = 0.35. The
            // sum is clamped after each eye, so overlapping eyes never go above 1.
            core = clamp01(core + clamp01((0.7 - u) * 2.857) * amounts[i]);
            inside = true;
        }
        return inside;
    }
    // Works in HSL: redness is judged from hue and saturation, then saturation falls with feather
    // and lightness with core. A grey pixel has saturation 0, so redness is 0 and both stay as
    // they are.
    std::array<int, 3> Correct(std::array<int, 3> rgb, double core, double feather) const {
        float h, s, l;
        if (maximum == 255)
            RGBToHSL8(rgb[0], rgb[1], rgb[2], h, s, l);
        else
            RGBToHSL16(rgb[0], rgb[1], rgb[2], h, s, l);
        // Rounds a value down to one of maximum + 1 steps. Redness and the lightness factor use
        // these stepped values, while the new saturation and lightness start from the unstepped s
        // and l.
        const auto index = [&](float v) {
            const float t = float(maximum) * v;
            return t > 0 ? std::min(int(t), maximum) : 0;
        };
        const double dh = double(index(h)) / maximum, ds = double(index(s)) / maximum,
                     dl = double(index(l)) / maximum;
        // Red sits at both ends of the hue circle, hence two curves. The one at 0 is much
        // narrower: a hue of 0.1 scores about 0.14, but 0.9 scores about 0.88.
        const double hue = std::max(std::exp(-12.499999999999998 * (dh - 1) * (dh - 1)),
                                    std::exp(-199.99999999999997 * dh * dh));
        const double redness = std::clamp(3.5 * hue * ds, 0.0, 1.0);
        const float s2 = s * (1 - float(redness * feather));
        // Bright pixels are darkened less, since the factor shrinks as dl nears 1.
        const float m = float(redness * (1 - dl * dl) * feather);
        // Blends the darkened lightness with the old one by m. With core 0 the result is l again,
        // with core 1 it is (1 - m) * l. Results are compared exactly, so changing the float and
        // double types here can shift a value.
        const float l2 = float((1 - core) * l * m + double((1 - m) * l));
        if (maximum == 255) {
            BYTE r, g, b;
            HSLToRGB8(h, s2, l2, r, g, b);
            return {r, g, b};
        }
        WORD r, g, b;
        HSLToRGB16(h, s2, l2, r, g, b);
        return {r, g, b};
    }
};

RECT EyeRect(SIZE reference, SIZE target, const Eye& e) {
    const double W = reference.cx, H = reference.cy;
    // The radius is cut to whole pixels in the reference picture, before any scaling: a diagonal
    // of 100 and a size of 0.08 give 8.
    const int r = int(std::sqrt(W * W + H * H) * e.size);
    RECT rect{LONG(W * e.centre.x - r), LONG(H * e.centre.y - r), LONG(W * e.centre.x + r),
              LONG(H * e.centre.y + r)};
    // Each edge is scaled and truncated separately. From 53 x 41, the first eye's 8 and 18 become
    // 12 and 27, a width of 15. Multiplying by the reciprocal can round differently from a plain
    // division, so the order of operations matters.
    if (reference.cx != target.cx || reference.cy != target.cy)
        rect = {LONG(target.cx * (rect.left * (1.0 / W))), LONG(target.cy * (rect.top * (1.0 / H))),
                LONG(target.cx * (rect.right * (1.0 / W))),
                LONG(target.cy * (rect.bottom * (1.0 / H)))};
    return rect;
}

CRedEyeParams ParamsOf(const std::vector<Eye>& eyes) {
    CRedEyeParams p;
    for (const Eye& e : eyes) {
        p.eyePositions.push_back(e.centre);
        p.eyeSizes.push_back(e.size);
        p.darkeningAmounts.push_back(e.amount);
    }
    return p;
}

const std::vector<Eye> kEyes = {
    {{0.25, 0.5}, 0.08, 1.0},
    {{0.31, 0.5}, 0.08, 0.5},      // overlaps the first
    {{0.75, 1.5 / 60}, 0.06, 0.8}, // centre one row below the top edge
};

class DevelopRedEyeTest : public RetouchTest {
protected:
    // The picture's part inside region, at 24 or 64 bits; alpha 4000 + x at 64 bits.
    CDIBPtr Scene(const RECT& region, int bits, const std::vector<Eye>& eyes = kEyes) {
        CDIBPtr image = MakeDIB(region.right - region.left, region.bottom - region.top, bits);
        // 255 * 257 = 65535, so the 8-bit colours spread over the full 16-bit range.
        const int scale = bits == 64 ? 257 : 1;
        for (int y = region.top; y < region.bottom; ++y)
            for (int x = region.left; x < region.right; ++x) {
                const auto c = SceneAt(x, y, eyes);
                Put(image, x - region.left, y - region.top,
                    {c[0] * scale, c[1] * scale, c[2] * scale, 4000 + x});
            }
        return image;
    }
    // Compares out with the reference over in; counts the pixels the reference changes.
    int ExpectReference(const CDIBPtr& in, const CDIBPtr& out, const RECT& region,
                        const RedEyeReference& ref) {
        // The count lets a test show that the eyes really changed pixels; otherwise a filter and
        // reference that both did nothing would agree.
        int changed = 0;
        for (int y = region.top; y < region.bottom; ++y)
            for (int x = region.left; x < region.right; ++x) {
                const auto p = At(in, x - region.left, y - region.top);
                auto expected = p;
                double feather, core;
                // Weights takes picture coordinates, while the images are indexed from the
                // region's corner.
                if (ref.Weights(x, y, feather, core)) {
                    const auto c = ref.Correct({p[0], p[1], p[2]}, core, feather);
                    expected = {c[0], c[1], c[2], in->GetBitCount() == 64 ? p[3] : 0};
                }
                changed += expected != p;
                const auto o = At(out, x - region.left, y - region.top);
                EXPECT_EQ(o, expected) << x << "," << y;
                // Stops at the first mismatch, so one error doesn't report thousands of pixels.
                if (o != expected)
                    return changed;
            }
        return changed;
    }
};

TEST_F(DevelopRedEyeTest, RedDiscsOnGreyAndSkinAgainstTheReferenceAt8And16Bits) {
    const RECT whole{0, 0, kPicture.cx, kPicture.cy};
    for (const int bits : {24, 64}) {
        SCOPED_TRACE(bits);
        const CDIBPtr in = Scene(whole, bits);
        CDevelopRedEye filter;
        filter.SetInput(whole, kPicture, kPicture, nullptr, nullptr);
        CRedEyeParams params = ParamsOf(kEyes);
        const CDIBPtr out = filter.Run(in, params);
        ASSERT_TRUE(out);
        // The amounts repeat those in kEyes, and the rects are added in the same order, so that
        // index i means the same eye in both.
        RedEyeReference ref{{}, {1.0, 0.5, 0.8}, bits == 64 ? 65535 : 255};
        for (const Eye& e : kEyes)
            ref.rects.push_back(EyeRect(kPicture, kPicture, e));
        ASSERT_EQ(filter.EyeRects().size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(filter.EyeRects()[i].left, ref.rects[i].left);
            EXPECT_EQ(filter.EyeRects()[i].top, ref.rects[i].top);
        }
        EXPECT_GT(ExpectReference(in, out, whole, ref), 200);
        EXPECT_TRUE(SamePixels(in, Scene(whole, bits))) << "the input stays as it was";

        // The red iris and pupil at the first eye lose their red; grey and skin far off stay.
        const auto centre = At(out, 20, 30);
        // At 8 bits the pupil's red exceeds its green by 70, and less than 17 may remain.
        EXPECT_LT(centre[0] - centre[1], (kPupil[0] - kPupil[1]) * (bits == 64 ? 257 : 1) / 4);
        EXPECT_EQ(At(out, 5, 55), At(in, 5, 55));
        EXPECT_EQ(At(out, 75, 55), At(in, 75, 55));
        // A grey pixel inside the top eye keeps its value.
        EXPECT_EQ(SceneAt(65, 1, kEyes), kGrey);
        double feather, core;
        EXPECT_TRUE(filter.GetEyeWeights(65, 1, feather, core));
        EXPECT_EQ(At(out, 65, 1), At(in, 65, 1));
        // The top eye's rows above and below its centre row mirror each other.
        EXPECT_EQ(At(out, 58, 0), At(out, 58, 2));
        EXPECT_NE(At(out, 58, 0), At(in, 58, 0));
    }
}

TEST_F(DevelopRedEyeTest, RimsAreOutsideAndOverlapsAreClamped) {
    const RECT whole{0, 0, kPicture.cx, kPicture.cy};
    const CDIBPtr in = Scene(whole, 24);
    CDevelopRedEye filter;
    filter.SetInput(whole, kPicture, kPicture, nullptr, nullptr);
    CRedEyeParams params = ParamsOf(kEyes);
    ASSERT_TRUE(filter.Run(in, params));
    const RECT e = filter.EyeRects()[0]; // {12, 22, 28, 38}: centre (20, 30), radius 8
    ASSERT_EQ(e.right - e.left, 16);
    double feather = -1, core = -1;
    // The second eye, centred on (24, 30), covers neither this point nor (20, 22), so the first
    // eye's rim alone decides.
    EXPECT_FALSE(filter.GetEyeWeights(12, 30, feather, core)) << "on the rim";
    EXPECT_TRUE(filter.GetEyeWeights(13, 30, feather, core));
    EXPECT_FALSE(filter.GetEyeWeights(20, 22, feather, core)) << "the rim above";
    // At the first centre both eyes add up: feather 1 + more, core 1 + 0.5 x (...), clamped.
    ASSERT_TRUE(filter.GetEyeWeights(22, 30, feather, core));
    EXPECT_EQ(feather, 1.0);
    EXPECT_EQ(core, 1.0);
    // Here the second eye is at u = 0.5 and adds about 0.29 to a core that is already 1.
    ASSERT_TRUE(filter.GetEyeWeights(20, 30, feather, core));
    EXPECT_EQ(core, 1.0);
    EXPECT_LE(feather, 1.0);
}

TEST_F(DevelopRedEyeTest, ATileOfTheDevelopedPictureIsCorrectedAtItsPlace) {
    const RECT tile{10, 15, 50, 45};
    const CDIBPtr in = Scene(tile, 24);
    CRedEyeParams params = ParamsOf(kEyes);
    // The eye lists are measured in a smaller picture: of half the size, and of a size whose
    // scale gives squares of odd sides, whose circles reach a pixel past them.
    for (const SIZE reference : {SIZE{40, 30}, SIZE{53, 41}}) {
        SCOPED_TRACE(reference.cx);
        CDevelopRedEye filter;
        filter.SetInput(tile, reference, kPicture, nullptr, nullptr);
        const CDIBPtr out = filter.Run(in, params);
        ASSERT_TRUE(out);
        RedEyeReference ref{{}, {1.0, 0.5, 0.8}, 255};
        for (const Eye& e : kEyes)
            ref.rects.push_back(EyeRect(reference, kPicture, e));
        EXPECT_GT(ExpectReference(in, out, tile, ref), 50);
    }
    CDevelopRedEye half;
    half.SetInput(tile, {40, 30}, kPicture, nullptr, nullptr);
    ASSERT_TRUE(half.Run(in, params));
    // The 40 x 30 picture has a diagonal of 50, so the radius is 4 and the first square is {6, 11,
    // 14, 19}, which doubles to {12, 22, 28, 38}.
    EXPECT_EQ(half.EyeRects()[0].left, 12);
    EXPECT_EQ(half.EyeRects()[0].bottom, 38);

    CDevelopRedEye wrongSize;
    wrongSize.SetInput({0, 0, 41, 30}, kPicture, kPicture, nullptr, nullptr);
    EXPECT_FALSE(wrongSize.Run(in, params)) << "an input that is not the region's size";
}

TEST_F(DevelopRedEyeTest, EyesAreMappedThroughTheDevelopGeometry) {
    // The eye lists are measured in the camera's 60 x 80 picture, which develops turned by 90
    // degrees into 80 x 60.
    CDevelopParams settings(0);
    settings.Rotation->Active = 1;
    settings.Rotation->Rotate90 = 1;
    const std::vector<Eye> eyes = {{{0.5, 0.3}, 0.08, 1.0}};
    CDevelopGeometry geometry(&settings, {60, 80}, 0, 0, 0, nullptr);
    geometry.ComputeSizes();
    RelativeEyeRect relative;
    RECT rect{};
    // The geometry's own rect serves as the reference below, so its centre is first checked
    // against a turn worked out by hand.
    geometry.MapEyeRect(eyes[0].centre, 0.08, kPicture, relative, rect);
    // (30, 24) turns to (80 - 24 - 1, 30).
    EXPECT_EQ((rect.left + rect.right) / 2, 55);
    EXPECT_EQ((rect.top + rect.bottom) / 2, 30);

    const RECT whole{0, 0, 80, 60};
    // The added halves put the painted eye on the middle of pixel (55, 30), as SceneAt measures
    // from pixel middles.
    const std::vector<Eye> painted = {{{55.5 / 80, 30.5 / 60}, 0.08, 1.0}};
    const CDIBPtr in = Scene(whole, 24, painted);
    CDevelopRedEye filter;
    filter.SetInput(whole, {60, 80}, {0, 0}, nullptr, &settings);
    CRedEyeParams params = ParamsOf(eyes);
    const CDIBPtr out = filter.Run(in, params);
    ASSERT_TRUE(out);
    ASSERT_EQ(filter.EyeRects().size(), 1u);
    EXPECT_EQ(filter.EyeRects()[0].left, rect.left);
    EXPECT_EQ(filter.EyeRects()[0].bottom, rect.bottom);
    RedEyeReference ref{{rect}, {1.0}, 255};
    EXPECT_GT(ExpectReference(in, out, whole, ref), 50);
}

TEST_F(DevelopRedEyeTest, ListsAndSizesThatCorrectNothing) {
    const RECT whole{0, 0, kPicture.cx, kPicture.cy};
    const CDIBPtr in = Scene(whole, 24);
    // One filter serves all the runs below after a single SetInput; only the parameters change.
    CDevelopRedEye filter;
    filter.SetInput(whole, kPicture, kPicture, nullptr, nullptr);
    CRedEyeParams none;
    const CDIBPtr unchanged = filter.Run(in, none);
    ASSERT_TRUE(unchanged);
    EXPECT_TRUE(SamePixels(unchanged, in));
    EXPECT_FALSE(unchanged.IsSame(in)) << "a copy";

    CRedEyeParams fewerAmounts = ParamsOf(kEyes);
    fewerAmounts.darkeningAmounts.pop_back();
    EXPECT_TRUE(SamePixels(filter.Run(in, fewerAmounts), in)) << "no pixel is inside";

    CRedEyeParams fewerSizes = ParamsOf(kEyes);
    fewerSizes.eyeSizes.pop_back();
    // A missing size makes Run return no image, unlike a missing amount, which returns the picture
    // unchanged.
    EXPECT_FALSE(filter.Run(in, fewerSizes));

    CRedEyeParams zero = ParamsOf({{{0.25, 0.5}, 0.0, 1.0}});
    EXPECT_TRUE(SamePixels(filter.Run(in, zero), in)) << "an eye of size 0";

    CRedEyeParams cancelled = ParamsOf(kEyes);
    // A progress callback that returns 0 cancels the run.
    cancelled.progress = [](void*, UINT, UINT) { return 0; };
    EXPECT_FALSE(filter.Run(in, cancelled));
}

TEST_F(DevelopRedEyeTest, DarkeningZeroDesaturatesWithoutDarkening) {
    const RECT whole{0, 0, kPicture.cx, kPicture.cy};
    const CDIBPtr in = Scene(whole, 24);
    CDevelopRedEye filter;
    filter.SetInput(whole, kPicture, kPicture, nullptr, nullptr);
    // An amount of 0 makes core 0 everywhere, so the two parts of the lightness blend add up to
    // the old lightness.
    CRedEyeParams params = ParamsOf({{{0.25, 0.5}, 0.08, 0.0}});
    const CDIBPtr out = filter.Run(in, params);
    ASSERT_TRUE(out);
    const auto before = At(in, 26, 30), after = At(out, 26, 30); // red iris
    float h0, s0, l0, h1, s1, l1;
    RGBToHSL8(before[0], before[1], before[2], h0, s0, l0);
    RGBToHSL8(after[0], after[1], after[2], h1, s1, l1);
    EXPECT_LT(s1, s0);
    // Allows one 8-bit step, as the corrected colour is rounded to bytes before it is converted
    // back.
    EXPECT_NEAR(l1, l0, 1.0f / 255);
}

} // namespace
