/*
 * Checks a black-body colour model: its stored tables and colour systems, the path from a
 * temperature to a packed colour, and the tint and transfer-table helpers. BlackBodyChromaticity
 * turns kelvin into x, y, z, ChromaticityToRgb turns these into linear channels, and ApplyTransfer
 * bends a channel by the curve that system.transfer selects. The out-of-gamut test rebuilds
 * TemperatureToColor from the same steps. Expected values are literals or are recomputed in the
 * test, so a changed constant or rounding rule shows up here.
 */
#include "imaging/WhiteBalanceColorModel.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// Init fills in the colour system too, so SetColorSystem has to come after it or its choice would
// be overwritten. The model is returned by value, which lets a test alter its own copy.
WhiteBalanceColorModel Model() {
    WhiteBalanceColorModel m;
    InitWhiteBalanceColorModel(m);
    m.SetColorSystem(4, 2, 2);
    return m;
}

// Red sits in the lowest byte: 0x00FFF9FC unpacks to 252, 249, 255.
std::array<int, 3> Rgb(uint32_t c) {
    return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
}

} // namespace

TEST(WhiteBalanceColorModel, InitialisedFields) {
    WhiteBalanceColorModel m;
    InitWhiteBalanceColorModel(m);
    EXPECT_EQ(m.MaxTemperature, 50000);
    EXPECT_EQ(m.MinTemperature, 1920);
    EXPECT_EQ(m.MaxTint, 150);
    EXPECT_EQ(m.MinTint, -150);
    EXPECT_EQ(m.switch1, 0);
    EXPECT_EQ(m.switch2, 0);
    // 430 nm is row 10, 580 nm row 40.
    EXPECT_EQ(m.matching[10], (std::array<double, 3>{0.2839, 0.0116, 1.3856}));
    EXPECT_EQ(m.matching[40], (std::array<double, 3>{0.9163, 0.8700, 0.0017}));
    EXPECT_EQ(m.matching[0], (std::array<double, 3>{0.0014, 0.0000, 0.0065}));
    EXPECT_EQ(m.matching[80], (std::array<double, 3>{0, 0, 0}));
    // y-bar peaks at 1 at 555 nm.
    EXPECT_EQ(m.matching[35][1], 1.0);
    EXPECT_EQ(std::wstring(m.system.name), L"CIE");
    EXPECT_EQ(m.system.redX, 0.7355);
    EXPECT_EQ(m.system.whiteX, 0.3457);
    EXPECT_EQ(m.system.whiteY, 0.3585);
    EXPECT_EQ(m.system.transfer, 0.00304);
    // (4, 2, 2) is the same system.
    WhiteBalanceColorModel s = m;
    s.SetColorSystem(4, 2, 2);
    EXPECT_EQ(s.system.whiteX, m.system.whiteX);
    EXPECT_EQ(s.system.transfer, m.system.transfer);
    EXPECT_EQ(std::wstring(s.system.name), L"CIE");
}

TEST(WhiteBalanceColorModel, MakeColorSystemCases) {
    // Indices outside the known range, such as 9 or -1, fall back to REC 709 primaries with white
    // x 0.312713. The kind does not settle the transfer alone: kind 0 gives 0.00304 with REC 709
    // but 1.0 with NTSC, while kind 1 turns REC 709 to 1.0.
    const struct {
        int primaries, white, kind;
        const wchar_t* name;
        double whiteX, transfer;
    } cases[] = {
        {9, 7, 0, L"CIE REC 709", 0.312713, 0.00304},
        {-1, -1, 3, L"CIE REC 709", 0.312713, 0.00304},
        {0, 5, 0, L"NTSC", 0.4476, 1.0},
        {5, 2, 1, L"CIE REC 709", 0.3457, 1.0},
        {8, 6, 2, L"WIDE GAMUT RGB", 0.3324, 0.00304},
        {1, 0, 7, L"EBU (PAL/SECAM)", 0.348, 1.0},
    };
    for (const auto& c : cases) {
        ColorSystem s;
        MakeColorSystem(s, c.primaries, c.white, c.kind);
        EXPECT_EQ(std::wstring(s.name), c.name) << c.primaries;
        EXPECT_EQ(s.whiteX, c.whiteX) << c.primaries;
        EXPECT_EQ(s.transfer, c.transfer) << c.primaries;
    }
}

// The temperatures the colour model is known to give, red, green, blue, within two steps.
TEST(WhiteBalanceColorModel, TemperatureColours) {
    const WhiteBalanceColorModel m = Model();
    const struct {
        int kelvin;
        std::array<int, 3> rgb;
    } cases[] = {{4990, {252, 249, 255}},
                 {2000, {255, 166, 80}},
                 {6500, {208, 224, 255}},
                 {20000, {136, 181, 255}}};
    for (const auto& c : cases) {
        const auto got = Rgb(m.TemperatureToColor(c.kelvin));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.rgb[i], 2) << c.kelvin << " K channel " << i;
        // The fourth byte of the packed colour stays zero.
        EXPECT_EQ(m.TemperatureToColor(c.kelvin) >> 24, 0u);
    }
}

// Planck's law summed independently, through the inverse of the primaries' matrix.
TEST(WhiteBalanceColorModel, ChromaticityAgainstADirectSum) {
    const WhiteBalanceColorModel m = Model();
    for (double kelvin : {1920.0, 3000.0, 5000.0, 12000.0, 50000.0}) {
        // The sums are left unscaled, without the 5 nm step width, because a common factor cancels
        // in X / (X + Y + Z). Long double keeps the reference's own rounding well below the 1e-12
        // tolerance where that type is wider than double.
        long double X = 0, Y = 0, Z = 0;
        for (int i = 0; i <= 80; ++i) {
            const long double l = (380.0L + 5 * i) * 1e-9L;
            const long double e =
                3.74183e-16L / (l * l * l * l * l) / (std::exp(0.014388L / (l * kelvin)) - 1);
            X += e * m.matching[i][0], Y += e * m.matching[i][1], Z += e * m.matching[i][2];
        }
        const auto xyz = BlackBodyChromaticity(m, kelvin);
        EXPECT_NEAR(xyz[0], double(X / (X + Y + Z)), 1e-12);
        EXPECT_NEAR(xyz[1], double(Y / (X + Y + Z)), 1e-12);
        EXPECT_NEAR(xyz[0] + xyz[1] + xyz[2], 1.0, 1e-12);
        // The white point maps to equal channels, and each primary to its own channel.
        double r, g, b;
        m.ChromaticityToRgb(m.system.whiteX, m.system.whiteY, 1 - m.system.whiteX - m.system.whiteY,
                            r, g, b);
        EXPECT_NEAR(r, g, 1e-12);
        EXPECT_NEAR(g, b, 1e-12);
        // Only the sign of green is tested, since the size of a linear channel is arbitrary until
        // TemperatureToColor scales the largest to 255.
        m.ChromaticityToRgb(m.system.greenX, m.system.greenY, 1 - m.system.greenX - m.system.greenY,
                            r, g, b);
        EXPECT_NEAR(r, 0, 1e-12);
        EXPECT_NEAR(b, 0, 1e-12);
        EXPECT_GT(g, 0);
    }
}

// Through the narrower EBU primaries 1920 K lies outside the gamut: the channels are shifted so
// that the smallest is 0, not cut.
TEST(WhiteBalanceColorModel, OutOfGamutIsShiftedToZero) {
    WhiteBalanceColorModel m = Model();
    m.SetColorSystem(1, 2, 2);
    const auto xyz = BlackBodyChromaticity(m, 1920);
    double c[3];
    m.ChromaticityToRgb(xyz[0], xyz[1], xyz[2], c[0], c[1], c[2]);
    ASSERT_LT(std::min({c[0], c[1], c[2]}), 0) << "the case needs a negative channel";
    const double w = std::min({c[0], c[1], c[2]});
    double e[3];
    // The order matters: shift, then curve, then scale. The smallest channel enters the curve as 0
    // and stays 0 on the 12.92 segment, and the largest ends at exactly 255. The final cast
    // truncates, as the exact comparison below requires.
    for (int i = 0; i < 3; ++i) {
        e[i] = c[i] - w;
        e[i] = e[i] > 0.00304 ? 1.055 * std::pow(e[i], 1 / 2.4) - 0.055 : 12.92 * e[i];
    }
    const double top = std::max({e[0], e[1], e[2]});
    const auto got = Rgb(m.TemperatureToColor(1920));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(got[i], int(e[i] / top * 255)) << i;
    EXPECT_EQ(std::min({got[0], got[1], got[2]}), 0);
}

TEST(WhiteBalanceColorModel, TransferCurves) {
    WhiteBalanceColorModel m = Model();
    // The transfer value picks a curve: 1.0 is the 0.45 power law with a straight start below
    // 0.018, 0.00304 is sRGB encoding, -0.00304 its inverse, and 2.2 a plain power. The small
    // inputs hit the straight segments: 0.01 under 1.0 is multiplied by about 4.51 and gives about
    // 0.045.
    const struct {
        double t, v, out;
    } cases[] = {
        {1.0, 0.5, 1.099 * std::pow(0.5, 0.45) - 0.099},
        {1.0, 0.01, 0.01 * (1.099 * std::pow(0.018, 0.45) - 0.099) / 0.018},
        {0.00304, 0.5, 1.055 * std::pow(0.5, 1 / 2.4) - 0.055},
        {0.00304, 0.003, 12.92 * 0.003},
        {-0.00304, 0.5, std::pow(0.555 / 1.055, 2.4)},
        {-0.00304, 0.04, 0.04 / 12.92},
        {2.2, 0.5, std::pow(0.5, 1 / 2.2)},
    };
    for (const auto& c : cases) {
        m.system.transfer = c.t;
        double v = c.v;
        m.ApplyTransfer(v);
        EXPECT_DOUBLE_EQ(v, c.out) << c.t << " " << c.v;
    }
}

TEST(WhiteBalanceColorModel, TintColours) {
    // Order is blue, green, red. A positive tint takes its value off blue and red; a negative one
    // takes it off green and half of it, truncated, off red. Nothing is clamped: at -301 green is
    // 255 - 301 = -46, which wraps to 210 in a byte, and red is 255 - 150 = 105.
    const struct {
        int tint;
        std::array<uint8_t, 3> bgr;
    } cases[] = {{0, {255, 255, 255}},    {100, {155, 255, 155}}, {-100, {255, 155, 205}},
                 {-301, {255, 210, 105}}, {150, {105, 255, 105}}, {-1, {255, 254, 255}}};
    for (const auto& c : cases)
        EXPECT_EQ(TintToColor(c.tint), c.bgr) << c.tint;
}

TEST(WhiteBalanceColorModel, TransferTables) {
    std::vector<int32_t> t(256, -7);
    BuildTransferTable(256, 3, t.data());
    // Entry i stands for i / 256, not i / 255, so the last entry misses the top: (255 / 256)^1.8 *
    // 256 is about 254.2, truncated to 254.
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255], 254);
    for (int kind = 0; kind <= 5; ++kind) {
        std::vector<int32_t> big(65536, -7);
        BuildTransferTable(65536, kind, big.data());
        // 100 lies on the straight part of both sRGB curves; 2000, about 0.0305, is past the
        // encoding threshold but still below the decoding one.
        for (int i : {0, 1, 100, 2000, 32768, 65535}) {
            const double x = i / 65536.0;
            double f = 0;
            switch (kind) {
            case 0:
                f = x > 0.0031308 ? 1.055 * std::pow(x, 1 / 2.4) - 0.055 : 12.92 * x;
                break;
            case 1:
                f = x > 0.04045 ? std::pow((x + 0.055) / 1.055, 2.4) : x / 12.92;
                break;
            case 2:
                f = std::pow(x, 1 / 1.8);
                break;
            case 3:
                f = std::pow(x, 1.8);
                break;
            case 4:
                f = std::pow(x, 1 / 2.2);
                break;
            default:
                f = std::pow(x, 2.2);
                break;
            }
            EXPECT_EQ(big[i], int32_t(65536 * f)) << kind << " " << i;
        }
        // Neighbours may be equal, because the steep powers map many small indices to the same
        // integer.
        for (std::size_t i = 1; i < big.size(); ++i)
            ASSERT_GE(big[i], big[i - 1]) << kind;
    }
    // An unknown kind must leave the caller's buffer untouched, hence the -7 filling.
    std::vector<int32_t> kept(16, -7);
    BuildTransferTable(16, 6, kept.data());
    BuildTransferTable(16, -1, kept.data());
    EXPECT_EQ(kept, std::vector<int32_t>(16, -7));
}
