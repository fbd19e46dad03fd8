/*
 * Checks the colour adjustment filters (colorize, HSL, RGB gains, channel mixer, saturation, split
 * tone, posterize) byte for byte against slow per-pixel formulas written out in the tests. A
 * typical test fills a noise image from a fixed seed, runs a filter by its kind number and
 * parameter record, builds the expected image with the fixture's reference helpers, and expects
 * FirstDifference to give an empty string. Further tests cover edge values, lookup tables,
 * refusals, cancelling and record comparison. The last ones hold runs at one and four threads, and
 * vector and plain rows, to the same bytes. Because equality is exact, the rounding, the float or
 * double type and the order of operations in each formula are part of what is tested.
 */
#include "imaging/ColourAdjustmentFilters.h"

#include "imaging/ColorSpace.h"
#include "imaging/Colorize.h"
#include "imaging/LibraryFilterRows.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelMath.h"
#include "imaging/StylisingFilters.h"
#include "tests/imaging/LibraryFilterTestSupport.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Adds the expected-image builders to the shared fixture, which supplies the image factory used
// here. They pass raw sample pointers, so each callback must follow the channel order of its
// depth: B, G, R for 24 and 32 bits, R, G, B, A for 64.
class ColourAdjustmentFiltersTest : public LibraryFilterTest {
protected:
    // An image of in's shape whose every pixel is pixel(source, target) of the same position.
    template <class Pixel>
    CDIBPtr Reference(const CDIBPtr& in, int outBits, Pixel&& pixel) {
        CDIBPtr out = factory->GetDIB(in->GetWidth(), in->GetHeight(), outBits, 0, nullptr, nullptr,
                                      FALSE, 0);
        // Byte steps per pixel, kept apart because the depths may differ: an 8-bit gray source
        // with a 24-bit result advances 1 byte in the input and 3 in the output. Depths must be
        // whole bytes.
        const int n = in->GetBitCount() / 8, m = outBits / 8;
        for (int y = 0; y < in->GetHeight(); ++y)
            for (int x = 0; x < in->GetWidth(); ++x)
                pixel(in->GetRow(y) + n * x, out->GetRow(y) + m * x);
        // The callback has to write every output byte it wants compared, alpha included, since
        // nothing is copied over from the input here.
        return out;
    }
    // The 64-bit form: samples R, G, B, A.
    template <class Pixel>
    CDIBPtr Reference16(const CDIBPtr& in, Pixel&& pixel) {
        // Rows are handed out as bytes, so the 8-byte pixel is viewed as four 16-bit samples
        // before the callback sees it.
        return Reference(in, 64, [&](const BYTE* s, BYTE* o) {
            pixel(reinterpret_cast<const WORD*>(s), reinterpret_cast<WORD*>(o));
        });
    }
};

// Limits v to 0..hi, with hi being 255 or 65535 here. It takes an int, so callers round or
// truncate first and clamp afterwards.
int ClampTo(int v, int hi) {
    return std::min(hi, std::max(0, v));
}

TEST_F(ColourAdjustmentFiltersTest, KindsNamesFormatsAndBanding) {
    // Each row is checked by ExpectSlots against what the library reports for that kind; the
    // braces at the end hold the accepted pixel formats, so a change in a filter's registration
    // has to be repeated here.
    for (const KindSlots& row :
         {KindSlots{18, 8141, 1, 0, 0, 0, {72, 40}}, KindSlots{1, 8153, 1, 0, 1, 0, {40, 48}},
          KindSlots{39, 8163, 1, 0, 0, 0, {40}}, KindSlots{26, 8139, 0, 0, 1, 0, {40, 296, 48}},
          KindSlots{29, 8165, 1, 0, 0, 0, {40, 48}}, KindSlots{43, 8200, 0, 0, 1, 0, {48, 40}},
          KindSlots{33, 8158, 1, 0, 0, 0, {40}}})
        ExpectSlots(row);
}

// Colorize: the table of lightness i / 256 through the 8-bit HSL converter, picked by luma.
TEST_F(ColourAdjustmentFiltersTest, ColorizeMatchesItsReference) {
    CColorizeParams p;
    p.hue = 61;
    p.saturation = 83;
    // Computes one table entry directly. The converter returns red, green, blue, while the pixel
    // is stored blue first, hence the outputs o[2], o[1], o[0]. Hue and saturation are hundredths,
    // so 61 becomes 0.61.
    const auto entry = [&](int i, BYTE* o) {
        HSLToRGB8(float(p.hue) * 0.01f, float(p.saturation) * 0.01f, float(i) / 256.0f, o[2], o[1],
                  o[0]);
    };
    for (const auto& [w, h] : OddSizes()) {
        const CDIBPtr in = Noise(w, h, 24, std::uint32_t(w * 100 + h));
        const CDIBPtr out = RunKind(CColorize::kKind, p, in);
        // The index is an integer luma in thousandths, where adding 500 before the division rounds
        // to nearest. Pure red gives (255 * 299 + 500) / 1000 = 76, and white gives 255, so the
        // index stays within 0..255.
        EXPECT_EQ(FirstDifference(out, Reference(in, 24,
                                                 [&](const BYTE* s, BYTE* o) {
                                                     entry(int((s[1] * 587u + s[2] * 299u +
                                                                s[0] * 114u + 500u) /
                                                               1000u),
                                                           o);
                                                 })),
                  "")
            << w << "x" << h;
        // For gray input the byte itself is the table index, with no luma step, and the result
        // must still be a colour image.
        const CDIBPtr gray = ConvertDIB(in, PF_GRAY8);
        const CDIBPtr toned = RunKind(CColorize::kKind, p, gray);
        ASSERT_TRUE(toned);
        EXPECT_EQ(toned->GetBitCount(), 24); // not converted back
        EXPECT_EQ(FirstDifference(
                      toned, Reference(gray, 24, [&](const BYTE* s, BYTE* o) { entry(s[0], o); })),
                  "");
    }
}

TEST_F(ColourAdjustmentFiltersTest, ColorizeEdgeCases) {
    CColorizeParams p;
    p.hue = 30;
    p.saturation = 0;
    CDIBPtr in = Make(3, 1, 24);
    PutBGR(in, 0, 0, 0, 0, 0);
    PutBGR(in, 1, 0, 255, 255, 255);
    PutBGR(in, 2, 0, 0, 0, 255);
    const CDIBPtr out = RunKind(CColorize::kKind, p, in);
    ASSERT_TRUE(out);
    EXPECT_EQ(Px(out, 0, 0)[0] + Px(out, 0, 0)[1] + Px(out, 0, 0)[2], 0); // black stays black
    // The table's highest lightness is 255/256, not 1, so white comes out as 255 * 255 / 256,
    // about 254, instead of 255.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Px(out, 1, 0)[c], 254);          // lightness 255/256
    EXPECT_EQ(Px(out, 2, 0)[0], Px(out, 2, 0)[2]); // gray at saturation 0
    // pure red has luma 76: the entry of lightness 76/256
    BYTE r, g, b;
    // The arguments repeat the record set above: hue 30 is 0.3 and saturation 0 is 0.0. With no
    // saturation the three channels are equal, so comparing blue is enough.
    HSLToRGB8(0.3f, 0.0f, 76.0f / 256.0f, r, g, b);
    EXPECT_EQ(Px(out, 2, 0)[0], b);
    // A 32-bit input keeps its alpha.
    CDIBPtr alpha = Noise(9, 7, 32, 3);
    const CDIBPtr kept = RunKind(CColorize::kKind, p, alpha);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetPixelFormat(), PF_BGRA32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(Px(kept, x, y)[3], Px(alpha, x, y)[3]);
}

TEST_F(ColourAdjustmentFiltersTest, HSLMatchesItsReferenceAtBothDepths) {
    // The three shifts are derived from one number to get mixed signs. Shift 37 gives saturation
    // -18 + 10 = -8 and lightness 9; shift -100 gives saturation 60 and lightness -25. Integer
    // division truncates toward zero.
    for (const int shift : {0, 37, -100, 100}) {
        CHSLParams p;
        p.hueShift = shift;
        p.saturationShift = -shift / 2 + 10;
        p.lightnessShift = shift / 4;
        for (const auto& [w, h] : OddSizes()) {
            for (const int bits : {24, 64}) {
                // The seed may be a negative sum for shift -100; the cast wraps it modulo 2^32,
                // which is well defined and repeatable.
                const CDIBPtr in = Noise(w, h, bits, std::uint32_t(w + h + shift + bits));
                const float d = float(p.hueShift) * 0.01f, e = float(p.saturationShift) * 0.01f,
                            f = float(p.lightnessShift) * 0.01f;
                const auto turn = [&](float& hue, float& s, float& l) {
                    // A hue of -1 marks a pixel without colour. Shifting it would turn the marker
                    // into a real hue, and a saturation shift would then tint grays.
                    if (hue != -1.0f) {
                        hue = hue + d;
                        // One correction is enough, since the hue lies in 0..1 and the shift in
                        // -1..1. Hue 0.9 with shift 0.37 gives 1.27 and wraps to 0.27; exactly 1
                        // is left as 1.
                        hue = hue < 0 ? hue + 1 : hue > 1 ? hue - 1 : hue;
                    }
                    // Saturation and lightness saturate at the ends instead of wrapping as hue
                    // does.
                    s = std::min(1.0f, std::max(0.0f, s + e));
                    l = std::min(1.0f, std::max(0.0f, l + f));
                };
                const CDIBPtr expected =
                    bits == 24 ? Reference(in, 24,
                                           [&](const BYTE* s, BYTE* o) {
                                               float hh, ss, ll;
                                               // Both 24-bit converters work in red, green, blue
                                               // order, so the stored B, G, R bytes are swapped on
                                               // the way in and again on the way out.
                                               RGBToHSL8(s[2], s[1], s[0], hh, ss, ll);
                                               turn(hh, ss, ll);
                                               HSLToRGB8(hh, ss, ll, o[2], o[1], o[0]);
                                           })
                               : Reference16(in, [&](const WORD* s, WORD* o) {
                                     float hh, ss, ll;
                                     RGBToHSL16(s[0], s[1], s[2], hh, ss, ll);
                                     turn(hh, ss, ll);
                                     HSLToRGB16(hh, ss, ll, o[0], o[1], o[2]);
                                     // The HSL conversion has no place for alpha, so the fourth
                                     // sample is copied unchanged.
                                     o[3] = s[3];
                                 });
                EXPECT_EQ(FirstDifference(RunKind(CHSL::kKind, p, in), expected), "")
                    << w << "x" << h << " " << bits << " shift " << shift;
            }
        }
    }
}

TEST_F(ColourAdjustmentFiltersTest, HSLEdgeCases) {
    const CDIBPtr in = Noise(23, 21, 24, 6);
    CHSLParams none, turn, white, black;
    // A shift of 100 is a whole turn: the hue gains 1 and the wrap takes it off again, leaving at
    // most float rounding.
    turn.hueShift = 100;
    white.lightnessShift = 100;
    black.lightnessShift = -100;
    const CDIBPtr same = RunKind(CHSL::kKind, none, in);
    const CDIBPtr turned = RunKind(CHSL::kKind, turn, in);
    const CDIBPtr light = RunKind(CHSL::kKind, white, in);
    const CDIBPtr dark = RunKind(CHSL::kKind, black, in);
    ASSERT_TRUE(same && turned && light && dark);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 23; ++x)
            for (int c = 0; c < 3; ++c) {
                // the round trip and a full turn stay within a step of the input
                EXPECT_LE(std::abs(Px(same, x, y)[c] - Px(in, x, y)[c]), 1);
                // Compared with the unshifted run instead of the input, so that the error of the
                // HSL round trip is not counted twice.
                EXPECT_LE(std::abs(Px(turned, x, y)[c] - Px(same, x, y)[c]), 1);
                // A lightness shift of 100 adds 1 and clamps to 1 for any pixel, which is white
                // whatever the hue and saturation; -100 reaches 0 and black in the same way.
                EXPECT_EQ(Px(light, x, y)[c], 255);
                EXPECT_EQ(Px(dark, x, y)[c], 0);
            }
    const CDIBPtr gray = Uniform(5, 5, 90, 90, 90);
    CHSLParams any;
    any.hueShift = 40;
    any.saturationShift = 0;
    const CDIBPtr stays = RunKind(CHSL::kKind, any, gray);
    EXPECT_EQ(FirstDifference(stays, gray), ""); // hue -1: no colour appears
}

TEST_F(ColourAdjustmentFiltersTest, RGBGainsMatchTheirReference) {
    CRGBParams p;
    p.redGain = 37;
    p.greenGain = -63;
    p.blueGain = 250;
    // A gain of g percent multiplies by 1 + g / 100, clamps in float, then adds 0.5 and truncates
    // to round to nearest. With v = 100, gain 37 gives 137, gain -63 gives 37, and gain 250 gives
    // 350, clamped to 255. Clamping first keeps the value within the range of the sample type.
    const auto gain = [](int v, int g, int hi) {
        const float f = 1.0f + float(g) * 0.01f;
        return int(std::min(std::max(float(v) * f, 0.0f), float(hi)) + 0.5f);
    };
    for (const auto& [w, h] : OddSizes()) {
        const CDIBPtr in = Noise(w, h, 24, std::uint32_t(w * 3 + h));
        EXPECT_EQ(FirstDifference(RunKind(CRGB::kKind, p, in),
                                  Reference(in, 24,
                                            [&](const BYTE* s, BYTE* o) {
                                                // The gains cross over between depths: blue is
                                                // sample 0 here, while in the 64-bit form below
                                                // sample 0 is red.
                                                o[0] = BYTE(gain(s[0], p.blueGain, 255));
                                                o[1] = BYTE(gain(s[1], p.greenGain, 255));
                                                o[2] = BYTE(gain(s[2], p.redGain, 255));
                                            })),
                  "");
        // 64 bits arrive only with format conversion off
        const CDIBPtr deep = Noise(w, h, 64, std::uint32_t(w + h));
        CRGBParams q = p;
        q.allowFormatConversion = 0;
        EXPECT_EQ(FirstDifference(RunKind(CRGB::kKind, q, deep),
                                  Reference16(deep,
                                              [&](const WORD* s, WORD* o) {
                                                  o[0] = WORD(gain(s[0], p.redGain, 65535));
                                                  o[1] = WORD(gain(s[1], p.greenGain, 65535));
                                                  o[2] = WORD(gain(s[2], p.blueGain, 65535));
                                                  o[3] = s[3];
                                              })),
                  "");
    }
}

TEST_F(ColourAdjustmentFiltersTest, RGBGainEdgeCases) {
    // The ends of the gain range can be stated exactly: 0 is the identity, -100 makes the factor
    // 0, and 100 doubles, so 127 becomes 254 and 128 is cut to 255.
    const std::array<BYTE, 256> same = RGBGainTable(0), none = RGBGainTable(-100),
                                twice = RGBGainTable(100);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(same[std::size_t(i)], i);
        EXPECT_EQ(none[std::size_t(i)], 0);
        EXPECT_EQ(twice[std::size_t(i)], std::min(255, 2 * i));
    }
}

TEST_F(ColourAdjustmentFiltersTest, ChannelMixerMatchesItsReference) {
    CChannelMixerParams p;
    p.redWeight = 45;
    p.blueWeight = -20;
    p.greenWeight = 90;
    p.offset = 17;
    // The weighted sum is rounded before the whole-number offset is added, and the clamp comes
    // last. For r 100, g 50, b 200 the sum is 45 - 40 + 45 + 0.5 = 50.5, cut to 50, and offset 17
    // makes 67. For a negative sum the cast truncates toward zero: -19.5 becomes -19. Terms are
    // added in the order red, blue, green, because another order could change the last bit of the
    // double.
    const auto mix = [&](int r, int g, int b, int offset, int hi) {
        return ClampTo(offset + int(p.redWeight * 0.01 * r + p.blueWeight * 0.01 * b +
                                    p.greenWeight * 0.01 * g + 0.5),
                       hi);
    };
    for (const auto& [w, h] : OddSizes()) {
        for (const int bits : {24, 32}) {
            const CDIBPtr in = Noise(w, h, bits, std::uint32_t(w * h + bits));
            EXPECT_EQ(FirstDifference(RunKind(CChannelMixer::kKind, p, in),
                                      Reference(in, bits,
                                                [&](const BYTE* s, BYTE* o) {
                                                    // All three channels get the same mixed value, so
                                                    // the result is gray in the input's own bit depth.
                                                    // Alpha exists in the 32-bit case alone and is
                                                    // copied.
                                                    o[0] = o[1] = o[2] =
                                                        BYTE(mix(s[2], s[1], s[0], 17, 255));
                                                    if (bits == 32)
                                                        o[3] = s[3];
                                                })),
                      "");
        }
        // Unlike the RGB gains, the mixer is given the 64-bit image with the same record, without
        // switching format conversion off.
        const CDIBPtr deep = Noise(w, h, 64, std::uint32_t(w * h));
        EXPECT_EQ(FirstDifference(RunKind(CChannelMixer::kKind, p, deep),
                                  Reference16(deep,
                                              [&](const WORD* s, WORD* o) {
                                                  // The offset is given in 8-bit units and scaled by
                                                  // 256 for 16-bit samples: 17 becomes 4352.
                                                  o[0] = o[1] = o[2] =
                                                      WORD(mix(s[0], s[1], s[2], 17 * 256, 65535));
                                                  o[3] = s[3];
                                              })),
                  "");
    }
}

TEST_F(ColourAdjustmentFiltersTest, ChannelMixerEdgeCases) {
    const CDIBPtr in = Noise(17, 11, 24, 2);
    CChannelMixerParams gray; // 30, 11, 59 percent for red, blue, green
    const CDIBPtr grayed = RunKind(CChannelMixer::kKind, gray, in);
    CChannelMixerParams white;
    // The default weights are all positive, so the sum is at least 0 and an offset of 255 drives
    // every channel to the clamp; three channels of 255 make 765.
    white.offset = 255;
    const CDIBPtr whitened = RunKind(CChannelMixer::kKind, white, in);
    ASSERT_TRUE(grayed && whitened);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 17; ++x) {
            const BYTE* s = Px(in, x, y);
            // Written in the mixer's own order, red, blue, green, to reproduce its double
            // rounding; s is stored blue first.
            EXPECT_EQ(Px(grayed, x, y)[1],
                      int(30 * 0.01 * s[2] + 11 * 0.01 * s[0] + 59 * 0.01 * s[1] + 0.5));
            EXPECT_EQ(Px(grayed, x, y)[0], Px(grayed, x, y)[2]);
            EXPECT_EQ(Px(whitened, x, y)[0] + Px(whitened, x, y)[1] + Px(whitened, x, y)[2], 765);
        }
    // 16-bit offset is a shift by 8: a black 64-bit pixel with offset 1 becomes 256, not 257
    CDIBPtr black = Make(1, 1, 64);
    // With all samples zero the weighted part rounds to 0, so the value read back is the scaled
    // offset and nothing else.
    std::fill_n(Samples(black, 0, 0, 4), 4, WORD(0));
    CChannelMixerParams one;
    one.offset = 1;
    const CDIBPtr lifted = RunKind(CChannelMixer::kKind, one, black);
    ASSERT_TRUE(lifted);
    EXPECT_EQ(Samples(lifted, 0, 0, 4)[0], 256);
}

TEST_F(ColourAdjustmentFiltersTest, SaturationMatchesItsReference) {
    for (const int amount : {-100, -35, 0, 80}) {
        CSaturationParams p;
        p.saturationAmount = amount;
        const double f = 1 + amount * 0.01;
        // The luma weights 79, 156 and 21 add up to 256, matching the shift by 8 below. Each
        // scaled weight is truncated on its own, so the sum can fall short: at -35 they are 27, 54
        // and 7, together 88 and not 89.6.
        const int wr = int((1 - f) * 79), wg = int((1 - f) * 156), wb = int((1 - f) * 21);
        for (const auto& [w, h] : OddSizes()) {
            const CDIBPtr in = Noise(w, h, 24, std::uint32_t(w * 7 + h + amount));
            EXPECT_EQ(FirstDifference(RunKind(CSaturation::kKind, p, in),
                                      Reference(in, 24,
                                                [&](const BYTE* s, BYTE* o) {
                                                    // Here k is the gray share, the same for all three
                                                    // channels. At amount -35 a white pixel gives k =
                                                    // (88 * 255) >> 8 = 87, and int(255 * 0.65 + 87) =
                                                    // 252, so white darkens slightly. Above 0 the
                                                    // weights are negative, and the shift rounds the sum
                                                    // down where a division would round toward zero.
                                                    const int k =
                                                        (wr * s[2] + wg * s[1] + wb * s[0]) >> 8;
                                                    for (int c = 0; c < 3; ++c)
                                                        o[c] =
                                                            BYTE(ClampTo(int(s[c] * f + k), 255));
                                                })),
                      "")
                << amount;
            // 64-bit: the framework puts the alpha back
            const CDIBPtr deep = Noise(w, h, 64, std::uint32_t(w * 5 + h + amount));
            EXPECT_EQ(FirstDifference(RunKind(CSaturation::kKind, p, deep),
                                      Reference16(deep,
                                                  [&](const WORD* s, WORD* o) {
                                                      // The same integer weights and shift serve 16-bit
                                                      // samples; the largest sum, 256 * 65535, still fits
                                                      // in an int.
                                                      const int k =
                                                          (wr * s[0] + wg * s[1] + wb * s[2]) >> 8;
                                                      for (int c = 0; c < 3; ++c)
                                                          o[c] = WORD(
                                                              ClampTo(int(s[c] * f + k), 65535));
                                                      o[3] = s[3];
                                                  })),
                      "")
                << amount;
        }
    }
    // amount 0 is the identity, -100 the luminance gray
    const CDIBPtr in = Noise(19, 13, 24, 77);
    CSaturationParams none, gray;
    gray.saturationAmount = -100;
    EXPECT_EQ(FirstDifference(RunKind(CSaturation::kKind, none, in), in), "");
    const CDIBPtr grayed = RunKind(CSaturation::kKind, gray, in);
    ASSERT_TRUE(grayed);
    // At -100 the factor f is 0 and the weights are the full 79, 156, 21, so only k is left. One
    // row is enough, as the full images were compared above.
    for (int x = 0; x < 19; ++x) {
        const BYTE* s = Px(in, x, 4);
        const int k = (79 * s[2] + 156 * s[1] + 21 * s[0]) >> 8;
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(Px(grayed, x, 4)[c], k);
    }
}

// The reference of the split tone at n levels.
struct SplitToneReference {
    // Builds the shadow weight for each of the n + 1 lightness levels. The knee a moves with the
    // size of the balance: 0 gives 0.25, 25 gives 0.625 and -40 gives 0.85. The product with 0.02f
    // is taken in float and widened afterwards, which affects the last digits.
    SplitToneReference(const CSplitToneParams& p, int n) : p(p), n(n), w(std::size_t(n) + 1) {
        const double a = 0.25 + double(0.02f * float(std::abs(p.balance))) * 0.75;
        std::vector<double> g(std::size_t(n) + 1);
        FillGaussianToneCurve(a, 0.0, 1.0, 0.216, 1, 0, g.data(), n + 1);
        for (int i = 0; i <= n; ++i) {
            // the service's curve is the text's g: 1 below a, the Gaussian above
            const double e = double(i) / n;
            const double text = e < a ? 1.0 : std::exp(-(e - a) * (e - a) / (2 * 0.216 * 0.216));
            // A non-fatal expectation is needed here, because the fatal ASSERT forms return from
            // the function and cannot be used in a constructor.
            EXPECT_NEAR(g[std::size_t(i)], text, 1e-12);
            // For balance 0 and above the curve is mirrored and inverted. At balance 0, level 0
            // gets about 0.998 and levels above three quarters get 0, so a larger balance widens
            // the highlight range. For a negative balance the curve is used directly: at -40,
            // levels below 0.85 of the range get the full shadow weight 1.
            w[std::size_t(i)] = p.balance >= 0 ? 1.0 - g[std::size_t(n - i)] : g[std::size_t(i)];
        }
    }
    // Gives the fully saturated tint at the pixel's own lightness, so the tint follows the picture
    // from black to white. The factor is 1/360: 180 degrees becomes hue 0.5.
    void Tint(int hueDegrees, int level, int rgb[3]) const {
        const float hue = float(hueDegrees) * 0.0027777778f, l = float(level) / float(n);
        // The top level doubles as the depth selector: 255 takes the 8-bit converter, anything
        // else the 16-bit one.
        if (n == 255) {
            BYTE r, g, b;
            HSLToRGB8(hue, 1.0f, l, r, g, b);
            rgb[0] = r, rgb[1] = g, rgb[2] = b;
        } else {
            WORD r, g, b;
            HSLToRGB16(hue, 1.0f, l, r, g, b);
            rgb[0] = r, rgb[1] = g, rgb[2] = b;
        }
    }
    // rgb in, rgb out
    void Pixel(const int in[3], int out[3]) const {
        float h, s, l;
        if (n == 255)
            RGBToHSL8(in[0], in[1], in[2], h, s, l);
        else
            RGBToHSL16(in[0], in[1], in[2], h, s, l);
        // nearbyint follows the current rounding mode, by default halves to even, which differs
        // from the add-0.5 rounding of the RGB gains. Lightness is 0..1, so the level stays inside
        // the n + 1 weights.
        const int level = int(std::nearbyint(float(n) * l));
        const double v = w[std::size_t(level)];
        int S[3], H[3];
        Tint(p.shadowHue, level, S);
        Tint(p.highlightHue, level, H);
        // A strength of 100 maps to 0.75, so a quarter of the original sample remains. The
        // strengths 70 and 55 used below give 0.525 and 0.4125.
        const float ks = float(p.shadowStrength) * 0.0075f,
                    kh = float(p.highlightStrength) * 0.0075f;
        for (int c = 0; c < 3; ++c) {
            const float t = float(S[c]) * ks + float(in[c]) * (1 - ks);
            const float u = float(H[c]) * kh + float(in[c]) * (1 - kh);
            // The tinting is done in float, but this mix runs in double because v is a double. No
            // clamp is needed for the strengths used here: both steps are weighted means of
            // samples within 0..n.
            out[c] = int(std::nearbyint(u * (1 - v) + t * v));
        }
    }
    CSplitToneParams p;
    // Highest sample value, 255 or 65535. It scales lightness to a level and selects the
    // converters.
    int n;
    // Weight of the shadow tint per level 0..n; the highlight tint gets the rest, 1 - w.
    std::vector<double> w;
};

TEST_F(ColourAdjustmentFiltersTest, SplitToneMatchesItsReferenceAtBothDepths) {
    for (const int balance : {-40, 0, 25}) {
        CSplitToneParams p;
        p.balance = balance;
        // At balance 0 the shadow strength is 0 while the highlight strength is not, so the case
        // of one inactive tint goes through the full formula.
        p.shadowStrength = balance == 0 ? 0 : 70;
        p.highlightStrength = 55;
        // Built once per balance, outside the size loop, because the 16-bit table has 65536
        // entries.
        const SplitToneReference eight(p, 255);
        const SplitToneReference sixteen(p, 65535);
        for (const auto& [w, h] : OddSizes()) {
            const CDIBPtr in = Noise(w, h, 24, std::uint32_t(w + 31 * h + balance));
            EXPECT_EQ(FirstDifference(RunKind(CSplitTone::kKind, p, in),
                                      Reference(in, 24,
                                                [&](const BYTE* s, BYTE* o) {
                                                    // Pixel works in red, green, blue, so the 24-bit
                                                    // bytes are reversed before and after the call; the
                                                    // 64-bit samples below are in that order already.
                                                    const int rgb[3] = {s[2], s[1], s[0]};
                                                    int out[3];
                                                    eight.Pixel(rgb, out);
                                                    o[2] = BYTE(out[0]), o[1] = BYTE(out[1]),
                                                    o[0] = BYTE(out[2]);
                                                })),
                      "")
                << w << "x" << h << " balance " << balance;
            const CDIBPtr deep = Noise(w, h, 64, std::uint32_t(w + 7 * h + balance));
            EXPECT_EQ(FirstDifference(RunKind(CSplitTone::kKind, p, deep),
                                      Reference16(deep,
                                                  [&](const WORD* s, WORD* o) {
                                                      const int rgb[3] = {s[0], s[1], s[2]};
                                                      int out[3];
                                                      sixteen.Pixel(rgb, out);
                                                      o[0] = WORD(out[0]), o[1] = WORD(out[1]),
                                                      o[2] = WORD(out[2]), o[3] = s[3];
                                                  })),
                      "")
                << w << "x" << h << " balance " << balance;
        }
    }
}

TEST_F(ColourAdjustmentFiltersTest, SplitToneWithoutStrengthsGivesTheInputHandleItself) {
    const CDIBPtr in = Noise(8, 8, 24, 1);
    CSplitToneParams p;
    p.shadowStrength = p.highlightStrength = 0;
    // Both strengths must be 0 for this shortcut. The result shares the caller's image instead of
    // being a copy, so writing to one would change the other.
    EXPECT_TRUE(RunKind(CSplitTone::kKind, p, in).IsSame(in));
}

TEST_F(ColourAdjustmentFiltersTest, PosterizeTables) {
    const std::array<int, 256> four = PosterizeTable(4);
    for (int i = 0; i < 256; ++i) {
        // The step is 256 / 4 = 64 and a new level starts once the counter passes it, at 65. Entry
        // 65 is int(65 / 64 * 85.33) = 86, entry 131 is 174, and entry 197 would be 262 and is cut
        // to 255.
        const int expected = i <= 64 ? 0 : i <= 130 ? 86 : i <= 196 ? 174 : 255;
        EXPECT_EQ(four[std::size_t(i)], expected) << i;
    }
    // Level counts below 2 act as 2: the step is 128, and the first entry past it, 129, is int(129
    // / 128 * 256) = 258, cut to 255.
    for (const int low : {0, 1, -5}) {
        const std::array<int, 256> two = PosterizeTable(low);
        EXPECT_EQ(two, PosterizeTable(2));
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(two[std::size_t(i)], i < 129 ? 0 : 255) << i;
    }
    // Counts above 255 act as 255.
    EXPECT_EQ(PosterizeTable(300), PosterizeTable(255));
    const std::array<int, 256> many = PosterizeTable(255);
    // The step is just over 1, so the counter must reach 2 and a new value appears at every third
    // entry: 2, 5, up to 254. That is 85 values, and with the starting 0 it makes 86.
    EXPECT_EQ(std::set<int>(many.begin(), many.end()).size(), 86u); // kept as specified
}

TEST_F(ColourAdjustmentFiltersTest, PosterizeMapsEveryByteThroughItsTable) {
    CPosterizeParams p;
    p.levels = 6;
    // the table written from the text: a counter, a new level once it passes the step
    int table[256];
    const float x = 6.0f, step = 256.0f / x, scale = 256.0f / (x - 1);
    for (int i = 0, k = 0; i < 256; ++i) {
        // After a new level the counter restarts at 0 on the next entry, so levels lie one entry
        // further apart than the first one does from 0. For 6 levels the step is 42.67: entry 43
        // becomes 51, and the next change comes at 87 with 104.
        if (k > step) {
            table[i] = std::min(255, int((float(i) / step) * scale));
            k = 0;
        } else {
            // Entry 0 has no predecessor, so it is set to 0 directly; later entries repeat the one
            // before until the step is passed.
            table[i] = i == 0 ? 0 : table[i - 1];
            ++k;
        }
    }
    for (const auto& [w, h] : OddSizes()) {
        const CDIBPtr in = Noise(w, h, 24, std::uint32_t(w * 11 + h));
        EXPECT_EQ(FirstDifference(RunKind(CPosterize::kKind, p, in),
                                  Reference(in, 24,
                                            [&](const BYTE* s, BYTE* o) {
                                                for (int c = 0; c < 3; ++c)
                                                    o[c] = BYTE(table[s[c]]);
                                            })),
                  "");
    }
}

TEST_F(ColourAdjustmentFiltersTest, BandedRunsEqualUnbandedOnes) {
    // The 63 rows do not divide evenly by four, so the threads cannot all get equal shares.
    const CDIBPtr in = Noise(49, 63, 24, 21);
    CColorizeParams colorize;
    ExpectSameAtOneAndFourThreads(CColorize::kKind, colorize, in);
    CHSLParams hsl;
    hsl.hueShift = 20;
    ExpectSameAtOneAndFourThreads(CHSL::kKind, hsl, in);
    CRGBParams rgb;
    rgb.redGain = 30;
    ExpectSameAtOneAndFourThreads(CRGB::kKind, rgb, in);
    CChannelMixerParams mixer;
    ExpectSameAtOneAndFourThreads(CChannelMixer::kKind, mixer, in);
    CSaturationParams saturation;
    saturation.saturationAmount = 50;
    ExpectSameAtOneAndFourThreads(CSaturation::kKind, saturation, in);
    CSplitToneParams split;
    ExpectSameAtOneAndFourThreads(CSplitTone::kKind, split, in);
    CPosterizeParams posterize;
    ExpectSameAtOneAndFourThreads(CPosterize::kKind, posterize, in);
}

TEST_F(ColourAdjustmentFiltersTest, RefusalsAndCancels) {
    const CDIBPtr in = Noise(12, 12, 24, 5);
    // Returning 0 from the progress callback asks the filter to stop; a cancelled run must then
    // give an empty handle, not a partly filled image.
    const ImageProgressCallback stop = [](void*, UINT, UINT) { return 0; };
    CHSLParams hsl;
    hsl.progress = stop;
    CChannelMixerParams mixer;
    mixer.progress = stop;
    CSplitToneParams split;
    split.progress = stop;
    CPosterizeParams posterize;
    posterize.progress = stop;
    CColorizeParams colorize;
    colorize.progress = stop;
    EXPECT_FALSE(RunKind(CHSL::kKind, hsl, in));
    EXPECT_FALSE(RunKind(CChannelMixer::kKind, mixer, in));
    EXPECT_FALSE(RunKind(CSplitTone::kKind, split, in));
    EXPECT_FALSE(RunKind(CPosterize::kKind, posterize, in));
    EXPECT_FALSE(RunKind(CColorize::kKind, colorize, in));
    // another record, and a bit count the core does not take (conversion switched off)
    CRGBParams rgb;
    // Apply is called directly on the filter to hand it a record of another filter's type, which
    // it must refuse instead of reading it as its own.
    CPosterize poster;
    EXPECT_FALSE(poster.Apply(in, rgb));
    CPosterizeParams unconverted;
    // With conversion off, the 32-bit image reaches posterize as it is, and the run must fail
    // instead of returning an unchanged or converted picture.
    unconverted.allowFormatConversion = 0;
    EXPECT_FALSE(RunKind(CPosterize::kKind, unconverted, Noise(4, 4, 32, 1)));
}

TEST_F(ColourAdjustmentFiltersTest, RecordsCompareAndCloneByTheirFields) {
    CHSLParams a;
    CRGBParams b;
    CChannelMixerParams c;
    CSaturationParams d;
    CSplitToneParams e;
    CPosterizeParams f;
    CColorizeParams g;
    // One default record of each type. Comparing all pairs shows that Equals checks the record
    // type too: two different types are unequal even when both are untouched.
    CFilterParams* records[] = {&a, &b, &c, &d, &e, &f, &g};
    for (CFilterParams* r : records) {
        EXPECT_TRUE(r->Clone()->Equals(*r));
        for (CFilterParams* other : records)
            EXPECT_EQ(r->Equals(*other), r == other);
    }
    CChannelMixerParams c2;
    // One step away from the default blue weight of 11, so a comparison that skipped this field
    // would be noticed.
    c2.blueWeight = 12;
    EXPECT_FALSE(c.Equals(c2));
    CSplitToneParams e2;
    e2.balance = -1;
    EXPECT_FALSE(e.Equals(e2));
}

} // namespace

namespace {

TEST_F(ColourAdjustmentFiltersTest, VectorAndPlainRowsGiveTheSameBytes) {
    // The row switch outlives a single test, so the destructor puts it back to -1 on every way
    // out, including the early return of GTEST_SKIP. Otherwise later tests could keep running on
    // plain rows.
    struct Restore {
        ~Restore() { rflibrows::SetVectorRowsForTesting(-1); }
    } restore;
    rflibrows::SetVectorRowsForTesting(-1);
    // Asked after the reset to -1, so the answer reflects the processor. Without vector rows the
    // comparison would set plain rows against plain rows and prove nothing.
    if (!rflibrows::VectorRowsActive())
        GTEST_SKIP() << "no AVX2 on this processor: only the plain rows run";
    // Runs the filter with the switch at 0 for plain rows, then at -1 for the vector ones, and
    // returns the first difference. The switch must be set before each run, and it is left at -1
    // for the next call.
    const auto both = [&](int kind, CFilterParams& p, const CDIBPtr& in) {
        rflibrows::SetVectorRowsForTesting(0);
        const CDIBPtr plain = RunKind(kind, p, in);
        rflibrows::SetVectorRowsForTesting(-1);
        return FirstDifference(plain, RunKind(kind, p, in));
    };
    // Widths just below, at and above 64 exercise the hand-over from full vectors to leftover
    // pixels. At 24 bits, 5 pixels are 15 bytes, less than one 32-byte AVX2 register.
    for (const int width : {1, 5, 63, 64, 65, 131})
        for (const int bits : {24, 32, 64}) {
            const CDIBPtr in = Noise(width, 3, bits, std::uint32_t(width + bits));
            // The weights go far out of the usual range to reach both clamps. Weight -250 sets
            // green to 183 and offset to -25, and as a saturation amount it makes the factor 1 -
            // 2.5 = -1.5.
            for (const int weight : {-250, 33, 170}) {
                CChannelMixerParams mixer;
                mixer.redWeight = weight;
                mixer.greenWeight = 100 - weight / 3;
                mixer.offset = weight / 10;
                EXPECT_EQ(both(CChannelMixer::kKind, mixer, in), "") << width << " " << bits;
                CSaturationParams saturation;
                saturation.saturationAmount = weight;
                EXPECT_EQ(both(CSaturation::kKind, saturation, in), "") << width << " " << bits;
            }
            if (bits != 32)
                for (const int amount : {-100, -37, 0, 45, 100}) {
                    CHSLParams hsl;
                    hsl.hueShift = amount;
                    hsl.saturationShift = -amount / 2;
                    hsl.lightnessShift = amount / 3;
                    EXPECT_EQ(both(CHSL::kKind, hsl, in), "") << width << " " << bits;
                    CRGBParams gains;
                    gains.redGain = amount;
                    gains.greenGain = -amount;
                    gains.blueGain = amount / 2 + 60;
                    EXPECT_EQ(both(CRGB::kKind, gains, in), "") << width << " " << bits;
                    CSplitToneParams tone;
                    tone.shadowHue = 200 + amount;
                    tone.highlightHue = 40 - amount / 4;
                    tone.shadowStrength = 50 + amount / 2;
                    tone.highlightStrength = 80 - amount / 3;
                    // Balance runs from -50 to 50. At both ends the knee 0.25 + 0.02 * 50 * 0.75
                    // reaches 1, so the tone curve is flat over the whole range.
                    tone.balance = amount / 2;
                    EXPECT_EQ(both(CSplitTone::kKind, tone, in), "") << width << " " << bits;
                }
            if (bits == 24)
                for (const int levels : {2, 3, 4, 7, 16, 100, 255}) {
                    CPosterizeParams posterize;
                    posterize.levels = levels;
                    EXPECT_EQ(both(CPosterize::kKind, posterize, in), "")
                        << width << " levels " << levels;
                }
            // The median is compared between the two kinds of rows, without a reference formula,
            // for shapes 0 to 2 at each of the three depths.
            for (const int shape : {0, 1, 2}) {
                CMedianParams median;
                median.medianShape = shape;
                EXPECT_EQ(both(CMedian::kKind, median, in), "") << width << " " << bits;
            }
        }
}

} // namespace
