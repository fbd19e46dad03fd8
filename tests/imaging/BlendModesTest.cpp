/*
 * Pins down the pixel blends with small hand-worked inputs. Two tables give each per-channel mode
 * six destination and source pairs, once in 8 and once in 16 bits, and the tests run them through
 * the gray and the multi-channel entry points at full weight. Modes that look at a whole pixel,
 * such as hue, luminosity or darker colour, have tests of their own, as do partial weights, alpha
 * handling and the lookup between names and ids. The blends write into their first argument, so
 * the destination is set up again before a new case.
 */
#include "imaging/BlendModes.h"

#include "platform/win/String.h"

#include <gtest/gtest.h>

namespace {

// Destination and source values of the per-channel mode tables; the 16-bit pairs are the
// 8-bit ones times 257.
constexpr int kPairs8[6][2] = {{200, 100}, {60, 180}, {255, 1}, {0, 128}, {128, 0}, {100, 100}};

// expected[i] belongs to kPairs8[i], so a pair that is moved or added must be followed in both
// tables; a short row would be filled up with zeros without an error.
struct ModeRow {
    int mode;
    int expected[6];
};

// Worked from the mode formulas on grey pixels, so that the colour mean equals D.
constexpr ModeRow kModes8[] = {
    {1, {222, 198, 255, 128, 128, 161}},  {2, {78, 42, 0, 0, 0, 39}},
    {3, {255, 144, 255, 0, 128, 178}},    {4, {167, 3, 255, 0, 2, 7}},
    {5, {189, 84, 255, 0, 1, 78}},        {6, {100, 120, 254, 128, 128, 0}},
    {7, {100, 60, 1, 0, 0, 100}},         {8, {200, 180, 255, 128, 128, 100}},
    {9, {156, 141, 0, 1, 0, 78}},         {10, {186, 64, 254, 0, 97, 81}},
    {16, {144, 156, 0, 128, 128, 122}},   {17, {230, 95, 255, 0, 0, 57}},
    {18, {200, 105, 2, 1, 0, 100}},       {19, {145, 164, 2, 1, 0, 45}},
    {20, {255, 0, 255, 0, 0, 0}},         {21, {100, 0, 254, 0, 128, 0}},
    {22, {255, 84, 255, 255, 255, 255}},  {25, {45, 0, 1, 0, 0, 0}},
    {26, {255, 240, 255, 128, 128, 200}},
};

// Worked at 16 bits rather than taken as 257 times the 8-bit results, since rounding differs:
// multiply gives 200 x 100 >> 8 = 78 but 51400 x 25700 >> 16 = 20156, where 78 x 257 is 20046.
constexpr ModeRow kModes16[] = {
    {1, {56944, 50796, 65535, 32896, 32896, 41322}},
    {2, {20156, 10884, 256, 0, 0, 10078}},
    {3, {65535, 37189, 65535, 0, 32896, 45856}},
    {4, {42808, 680, 65534, 0, 257, 1486}},
    {5, {48353, 21768, 65535, 0, 257, 20156}},
    {6, {25700, 30840, 65278, 32896, 32896, 0}},
    {7, {25700, 15420, 257, 0, 0, 25700}},
    {8, {51400, 46260, 65535, 32896, 32896, 25700}},
    {9, {40312, 36057, 512, 257, 0, 20156}},
    {10, {47920, 16576, 65407, 0, 24736, 20933}},
    {16, {36788, 39912, 65280, 32896, 32896, 31244}},
    {17, {59576, 24575, 65535, 0, 0, 14744}},
    {18, {51400, 26985, 514, 257, 0, 25700}},
    {19, {37265, 42404, 514, 256, 0, 11565}},
    {20, {65535, 0, 65535, 0, 0, 0}},
    {21, {25700, 0, 65278, 0, 32896, 0}},
    {22, {65535, 21810, 65535, 65535, 65535, 65535}},
    {25, {11565, 0, 257, 0, 0, 0}},
    {26, {65535, 61680, 65535, 32896, 32896, 51400}},
};

} // namespace

TEST(BlendModesTest, EightBitModesGiveTheirFormulasOnChosenPairs) {
    // At weight 255 the result is the formula itself. Screen on the first pair is 255 - (55 x 155
    // >> 8) = 222, and multiply on 255 and 1 is 255 >> 8 = 0, not 1, because it shifts instead of
    // dividing by 255.
    for (const ModeRow& row : kModes8)
        for (int i = 0; i < 6; ++i) {
            const int d = kPairs8[i][0], s = kPairs8[i][1];
            SCOPED_TRACE(testing::Message() << "mode " << row.mode << " D " << d << " S " << s);
            BYTE grey = BYTE(d);
            const BYTE source = BYTE(s);
            BlendGray8(&grey, &source, 255, row.mode);
            EXPECT_EQ(grey, row.expected[i]);
            // A gray pixel with alpha set to the same value lets one expected number serve all
            // four channels.
            BYTE pixel[4] = {BYTE(d), BYTE(d), BYTE(d), BYTE(d)};
            const BYTE src[4] = {BYTE(s), BYTE(s), BYTE(s), BYTE(s)};
            BlendMode8(pixel, src, 255, row.mode, 4);
            for (int c = 0; c < 4; ++c) // alpha takes the colour formula too
                EXPECT_EQ(pixel[c], row.expected[i]) << "channel " << c;
        }
}

TEST(BlendModesTest, SixteenBitModesGiveTheirFormulasOnChosenPairs) {
    for (const ModeRow& row : kModes16)
        for (int i = 0; i < 6; ++i) {
            const int d = kPairs8[i][0] * 257, s = kPairs8[i][1] * 257;
            SCOPED_TRACE(testing::Message() << "mode " << row.mode << " D " << d << " S " << s);
            WORD pixel[4] = {WORD(d), WORD(d), WORD(d), WORD(d)};
            const WORD src[4] = {WORD(s), WORD(s), WORD(s), WORD(s)};
            BlendMode16(pixel, src, 65535, row.mode, 3);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(pixel[c], row.expected[i]) << "channel " << c;
            EXPECT_EQ(pixel[3], d); // three channels leave alpha alone
            WORD grey = WORD(d);
            const WORD source = WORD(s);
            BlendGray16(&grey, &source, 65535, row.mode);
            // one channel: the burn and soft-light means are D itself, as on grey pixels
            EXPECT_NEAR(grey, row.expected[i], 1);
        }
}

TEST(BlendModesTest, PartialWeightsMoveTowardTheResultRoundingDown) {
    // The step is weight x (result - D) >> 8, and the shift rounds toward minus infinity: 127 x
    // 200 gives 99 but 127 x -200 gives -100. Full weight cannot follow this rule, as 255 x 22 >>
    // 8 is 21 and the mode table expects the whole 22.
    const struct {
        int mode, d, s, weight, expected;
    } cases[] = {
        {1, 200, 100, 128, 211}, // 200 + (128 x 22) >> 8
        {7, 200, 100, 128, 150}, // 200 + (128 x -100) >> 8
        {7, 200, 100, 1, 199},   // a negative step of less than one still moves down
        {0, 0, 200, 127, 99},    {0, 200, 0, 127, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " weight " << c.weight);
        BYTE d[3] = {BYTE(c.d), BYTE(c.d), BYTE(c.d)};
        const BYTE s[3] = {BYTE(c.s), BYTE(c.s), BYTE(c.s)};
        BlendPixelRGB8(d, s, c.weight, c.mode);
        EXPECT_EQ(d[1], c.expected);
    }
}

TEST(BlendModesTest, HueSaturationAndColourCombineTheHSLParts) {
    // Mode 12 keeps red's lightness of one half without any saturation, which comes to 127.5,
    // stored as 128. Mode 13 keeps lightness 64 / 255 and takes full saturation, so the largest
    // channel is twice 64 and the smallest 0.
    const struct {
        int mode;
        BYTE d[3], s[3], expected[3]; // B, G, R
    } cases[] = {
        {11, {255, 0, 0}, {0, 0, 255}, {0, 0, 255}},         // red hue onto blue: red
        {12, {0, 0, 255}, {128, 128, 128}, {128, 128, 128}}, // grey saturation onto red
        {13, {64, 64, 64}, {0, 255, 0}, {0, 128, 0}},        // green colour, dark lightness
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        BYTE d[3] = {c.d[0], c.d[1], c.d[2]};
        BlendMode8(d, c.s, 255, c.mode, 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(d[k], c.expected[k]) << k;
    }
}

TEST(BlendModesTest, LuminosityShiftsEveryChannelByTheSameClampedAmount) {
    // 0.30 R + 0.59 G + 0.11 B gives 15 + 64.9 + 13.2 = 93.1. Red would fall from 50 to -25 and is
    // held at 0.
    BYTE d[3] = {120, 110, 50};     // B, G, R; luminance 93.1
    const BYTE s[3] = {30, 20, 10}; // luminance 18.1: every channel down by 75
    BlendMode8(d, s, 255, BLEND_LUMINOSITY, 3);
    EXPECT_EQ(d[0], 45);
    EXPECT_EQ(d[1], 35);
    EXPECT_EQ(d[2], 0);
    BYTE grey = 40;
    const BYTE sg = 90;
    BlendGray8(&grey, &sg, 255, BLEND_LUMINOSITY);
    EXPECT_EQ(grey, 90);
}

TEST(BlendModesTest, DarkerAndLighterColourMoveWholePixels) {
    // Luma decides for the pixel as a whole: 23 is below 50, so the source is taken with its blue
    // of 200 and its alpha, where a choice per channel would have kept blue at 50.
    const BYTE s[4] = {200, 0, 0, 77}; // deep blue, luma 23
    BYTE darker[4] = {50, 50, 50, 255};
    BlendMode8(darker, s, 255, BLEND_DARKER_COLOR, 4);
    EXPECT_EQ(darker[0], 200);
    EXPECT_EQ(darker[3], 77);
    BYTE lighter[4] = {50, 50, 50, 255};
    BlendMode8(lighter, s, 255, BLEND_LIGHTER_COLOR, 4);
    EXPECT_EQ(lighter[0], 50);
    EXPECT_EQ(lighter[3], 255);
    // 16-bit pixels run R, G, B, so 51400 is blue here and weighs about 5900, below 12850. Read as
    // red it would weigh about 15400 and the destination would stay.
    WORD d16[4] = {12850, 12850, 12850, 65535};
    const WORD s16[4] = {0, 0, 51400, 100};
    BlendMode16(d16, s16, 65535, BLEND_DARKER_COLOR, 4);
    EXPECT_EQ(d16[2], 51400);
    BYTE g = 50;
    const BYTE gs = 70;
    BlendGray8(&g, &gs, 255, BLEND_DARKER_COLOR);
    EXPECT_EQ(g, 50);
    BlendGray8(&g, &gs, 255, BLEND_LIGHTER_COLOR);
    EXPECT_EQ(g, 70);
}

TEST(BlendModesTest, ScreenOverlayMixesScreenAndOverlayByTheMixLevel) {
    // 30 and 200 lie on either side of one half, where overlay changes from multiplying to
    // screening.
    for (int d : {30, 200})
        for (int s : {10, 150}) {
            SCOPED_TRACE(testing::Message() << d << " " << s);
            BYTE screen[3] = {BYTE(d), BYTE(d), BYTE(d)}, overlay[3] = {BYTE(d), BYTE(d), BYTE(d)};
            const BYTE src[3] = {BYTE(s), BYTE(s), BYTE(s)};
            BlendMode8(screen, src, 255, BLEND_SCREEN, 3);
            BlendMode8(overlay, src, 255, BLEND_OVERLAY, 3);
            // The mix level goes in by pointer, so a level of 0, which is pure overlay, differs
            // from giving no level.
            const int full = 255, none = 0;
            BYTE a[3] = {BYTE(d), BYTE(d), BYTE(d)}, b[3] = {BYTE(d), BYTE(d), BYTE(d)};
            BlendMode8(a, src, 255, BLEND_SCREEN_OVERLAY, 3, &full);
            BlendMode8(b, src, 255, BLEND_SCREEN_OVERLAY, 3, &none);
            EXPECT_EQ(a[0], screen[0]);
            EXPECT_EQ(b[0], overlay[0]);
            BYTE c[4] = {BYTE(d), BYTE(d), BYTE(d), 255};
            const BYTE s4[4] = {BYTE(s), BYTE(s), BYTE(s), 255};
            BlendModeAlpha8(c, s4, 255, BLEND_SCREEN_OVERLAY, ALPHA_COLOR_ONLY);
            EXPECT_EQ(c[0], s); // without a mix level the result is the source
        }
}

TEST(BlendModesTest, DissolveAtFullWeightAlwaysTakesTheSource) {
    // Dissolve chooses by chance, so a single pass proves little; 200 runs are likelier to catch a
    // source that is dropped now and then.
    for (int i = 0; i < 200; ++i) {
        BYTE d[3] = {0, 0, 0};
        const BYTE s[3] = {9, 8, 7};
        BlendMode8(d, s, 255, BLEND_DISSOLVE, 3);
        ASSERT_EQ(d[2], 7);
    }
}

TEST(BlendModesTest, NormalBlendTreatsTheFourthChannelByAlphaMode) {
    const struct {
        int alphaMode;
        BYTE expected[4];
    } cases[] = {
        {ALPHA_COLOR_ONLY, {100, 100, 100, 40}},
        {ALPHA_ALL_CHANNELS, {100, 100, 100, 120}},
        {ALPHA_ONLY, {0, 0, 0, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alphaMode);
        BYTE d[4] = {0, 0, 0, 40};
        // All four source values are 200, but alpha does not scale the colour in these modes: 128
        // x 200 >> 8 = 100. Alpha moves from 40 by 128 x 160 >> 8 = 80 to 120.
        const BYTE s[4] = {200, 200, 200, 200};
        BlendNormal8(d, s, 128, 4, c.alphaMode);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(d[k], c.expected[k]) << k;
    }
}

TEST(BlendModesTest, SourceOverComposesStraightAlpha) {
    {
        BYTE d[4] = {1, 2, 3, 0}; // transparent destination takes an opaque source
        const BYTE s[4] = {100, 150, 200, 255};
        BlendNormal8(d, s, 255, 4, ALPHA_SOURCE_OVER);
        EXPECT_EQ(d[0], 100);
        EXPECT_EQ(d[2], 200);
        EXPECT_EQ(d[3], 255);
    }
    {
        BYTE d[4] = {200, 200, 200, 255}; // half-transparent black over white-ish
        const BYTE s[4] = {0, 0, 0, 128};
        BlendNormal8(d, s, 255, 4, ALPHA_SOURCE_OVER);
        // 200 x 127 / 255 = 99.6, rounded to 100.
        EXPECT_EQ(d[0], 100);
        EXPECT_EQ(d[3], 255);
    }
    {
        // The resulting alpha is 0, so the colour cannot be divided by it; the old 9s are cleared
        // to 0 instead of kept.
        BYTE d[4] = {9, 9, 9, 0}; // nothing over nothing stays empty
        const BYTE s[4] = {50, 50, 50, 0};
        BlendNormal8(d, s, 255, 4, ALPHA_SOURCE_OVER);
        EXPECT_EQ(d[0], 0);
        EXPECT_EQ(d[3], 0);
    }
    {
        WORD d[4] = {1, 2, 3, 0};
        const WORD s[4] = {1000, 30000, 65535, 65535};
        BlendPixelRGBA16(d, s, 65535, BLEND_NORMAL, ALPHA_SOURCE_OVER);
        EXPECT_EQ(d[0], 1000);
        EXPECT_EQ(d[1], 30000);
        EXPECT_EQ(d[2], 65535);
        EXPECT_EQ(d[3], 65535);
    }
}

TEST(BlendModesTest, ModesWithAllChannelsBlendAlphaAndOthersKeepIt) {
    BYTE all[4] = {200, 200, 200, 200};
    const BYTE s[4] = {100, 100, 100, 100};
    BlendModeAlpha8(all, s, 255, BLEND_MULTIPLY, ALPHA_ALL_CHANNELS);
    EXPECT_EQ(all[3], 78);
    BYTE colour[4] = {200, 200, 200, 200};
    BlendModeAlpha8(colour, s, 255, BLEND_MULTIPLY, ALPHA_COLOR_ONLY);
    EXPECT_EQ(colour[0], 78);
    EXPECT_EQ(colour[3], 200);
}

TEST(BlendModesTest, NameTableHoldsTheTwentySevenCanonicalNames) {
    const struct {
        const wchar_t* name;
        int id;
    } names[] = {
        {L"Normal", 0},        {L"Screen", 1},         {L"Multiply", 2},    {L"Dodge", 3},
        {L"Burn", 4},          {L"Overlay", 5},        {L"Difference", 6},  {L"Darken", 7},
        {L"Lighten", 8},       {L"HardLight", 9},      {L"SoftLight", 10},  {L"Hue", 11},
        {L"Saturation", 12},   {L"Color", 13},         {L"Luminosity", 14}, {L"Dissolve", 15},
        {L"Exclusion", 16},    {L"VividLight", 17},    {L"PinLight", 18},   {L"LinearLight", 19},
        {L"HardMix", 20},      {L"Subtract", 21},      {L"Divide", 22},     {L"DarkerColor", 23},
        {L"LighterColor", 24}, {L"ScreenOverlay", 27}, {L"DiffNoMask", 28},
    };
    const auto& table = BlendModeNameTable();
    // Equal sizes together with a hit for every name below rule out extra entries. Ids 25 and 26
    // are absent from the list.
    ASSERT_EQ(table.size(), std::size(names));
    for (const auto& n : names) {
        SCOPED_TRACE(CString(n.name).ToUtf8());
        const auto it = table.find(n.name);
        ASSERT_NE(it, table.end());
        EXPECT_EQ(it->second, n.id);
        EXPECT_EQ(BlendModeFromName(n.name), n.id);
        EXPECT_STREQ(BlendModeName(n.id), n.name);
    }
}

TEST(BlendModesTest, NamesMatchExactlyAndTwoIdsHaveNone) {
    // The lookup neither folds case nor trims blanks, and -1 stands for no match.
    const struct {
        const wchar_t* name;
        int id;
    } cases[] = {{L"normal", -1},       {L"NORMAL", -1},      {L"Normal ", -1},
                 {L"LinearBurn", -1},   {L"LinearDodge", -1}, {L"", -1},
                 {L"lightercolor", -1}, {L"Diff NoMask", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.name).ToUtf8());
        EXPECT_EQ(BlendModeFromName(c.name), c.id);
    }
    // Modes 25 and 26 do blend, as the tables above show, but have no name; -1 and 29 lie just
    // outside the ids.
    for (const int id : {25, 26, -1, 29})
        EXPECT_EQ(BlendModeName(id), nullptr) << id;
}
