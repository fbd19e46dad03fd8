/*
 * Turns a colour temperature or a tint into a display colour and fills lookup tables for transfer
 * curves. For a temperature, the black-body spectrum is summed against the observer table to a
 * chromaticity, solved for the primaries of the model's colour system, lifted into gamut, passed
 * through the transfer curve and scaled to bytes. That path reads the observer table and colour
 * system held in the model, so InitWhiteBalanceColorModel has to run first; the colour system may
 * be replaced afterwards. The tint colours and the lookup tables need no model.
 */
#include "imaging/WhiteBalanceColorModel.h"

#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cmath>

namespace {

// The published CIE 1931 2-degree standard observer at 5 nm, rounded to four decimals.
constexpr double kObserver[81][3] = {
    {0.0014, 0.0000, 0.0065}, {0.0022, 0.0001, 0.0105}, {0.0042, 0.0001, 0.0201},
    {0.0076, 0.0002, 0.0362}, {0.0143, 0.0004, 0.0679}, {0.0232, 0.0006, 0.1102},
    {0.0435, 0.0012, 0.2074}, {0.0776, 0.0022, 0.3713}, {0.1344, 0.0040, 0.6456},
    {0.2148, 0.0073, 1.0391}, {0.2839, 0.0116, 1.3856}, {0.3285, 0.0168, 1.6230},
    {0.3483, 0.0230, 1.7471}, {0.3481, 0.0298, 1.7826}, {0.3362, 0.0380, 1.7721},
    {0.3187, 0.0480, 1.7441}, {0.2908, 0.0600, 1.6692}, {0.2511, 0.0739, 1.5281},
    {0.1954, 0.0910, 1.2876}, {0.1421, 0.1126, 1.0419}, {0.0956, 0.1390, 0.8130},
    {0.0580, 0.1693, 0.6162}, {0.0320, 0.2080, 0.4652}, {0.0147, 0.2586, 0.3533},
    {0.0049, 0.3230, 0.2720}, {0.0024, 0.4073, 0.2123}, {0.0093, 0.5030, 0.1582},
    {0.0291, 0.6082, 0.1117}, {0.0633, 0.7100, 0.0782}, {0.1096, 0.7932, 0.0573},
    {0.1655, 0.8620, 0.0422}, {0.2257, 0.9149, 0.0298}, {0.2904, 0.9540, 0.0203},
    {0.3597, 0.9803, 0.0134}, {0.4334, 0.9950, 0.0087}, {0.5121, 1.0000, 0.0057},
    {0.5945, 0.9950, 0.0039}, {0.6784, 0.9786, 0.0027}, {0.7621, 0.9520, 0.0021},
    {0.8425, 0.9154, 0.0018}, {0.9163, 0.8700, 0.0017}, {0.9786, 0.8163, 0.0014},
    {1.0263, 0.7570, 0.0011}, {1.0567, 0.6949, 0.0010}, {1.0622, 0.6310, 0.0008},
    {1.0456, 0.5668, 0.0006}, {1.0026, 0.5030, 0.0003}, {0.9384, 0.4412, 0.0002},
    {0.8544, 0.3810, 0.0002}, {0.7514, 0.3210, 0.0001}, {0.6424, 0.2650, 0.0000},
    {0.5419, 0.2170, 0.0000}, {0.4479, 0.1750, 0.0000}, {0.3608, 0.1382, 0.0000},
    {0.2835, 0.1070, 0.0000}, {0.2187, 0.0816, 0.0000}, {0.1649, 0.0610, 0.0000},
    {0.1212, 0.0446, 0.0000}, {0.0874, 0.0320, 0.0000}, {0.0636, 0.0232, 0.0000},
    {0.0468, 0.0170, 0.0000}, {0.0329, 0.0119, 0.0000}, {0.0227, 0.0082, 0.0000},
    {0.0158, 0.0057, 0.0000}, {0.0114, 0.0041, 0.0000}, {0.0081, 0.0029, 0.0000},
    {0.0058, 0.0021, 0.0000}, {0.0041, 0.0015, 0.0000}, {0.0029, 0.0010, 0.0000},
    {0.0020, 0.0007, 0.0000}, {0.0014, 0.0005, 0.0000}, {0.0010, 0.0004, 0.0000},
    {0.0007, 0.0002, 0.0000}, {0.0005, 0.0002, 0.0000}, {0.0003, 0.0001, 0.0000},
    {0.0002, 0.0001, 0.0000}, {0.0002, 0.0001, 0.0000}, {0.0001, 0.0000, 0.0000},
    {0.0001, 0.0000, 0.0000}, {0.0001, 0.0000, 0.0000}, {0.0000, 0.0000, 0.0000},
};

// Serves both as the break point of the encoding curve and as the marker that selects it.
// ApplyTransfer compares it for exact equality, so the systems must store this very constant.
constexpr double kSrgbEncode = 0.00304;

// Each row holds red, green, blue and white as x, y pairs, then the transfer selector. Callers
// choose by index, and entries 4 and 5 are picked by number below, so reordering the rows changes
// results.
const ColorSystem kSystems[kColorSystemCount] = {
    {L"NTSC", 0.67, 0.33, 0.21, 0.71, 0.14, 0.08, 0.3101, 0.3162, 1.0},
    {L"EBU (PAL/SECAM)", 0.64, 0.33, 0.29, 0.60, 0.15, 0.06, 0.312713, 0.329016, 1.0},
    {L"SMPTE", 0.63, 0.34, 0.31, 0.595, 0.155, 0.07, 0.312713, 0.329016, 1.0},
    {L"HDTV", 0.67, 0.33, 0.21, 0.71, 0.15, 0.06, 0.312713, 0.329016, 1.0},
    {L"CIE", 0.7355, 0.2645, 0.2658, 0.7243, 0.1669, 0.0085, 0.33333333, 0.33333333, 1.0},
    {L"CIE REC 709", 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.312713, 0.329016, kSrgbEncode},
    {L"ADOBE RGB", 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.312713, 0.329016, 1.0},
    {L"CIE RGB", 0.735, 0.265, 0.274, 0.717, 0.167, 0.009, 0.33333333, 0.33333333, 1.0},
    {L"WIDE GAMUT RGB", 0.7347, 0.2653, 0.1152, 0.8264, 0.1566, 0.0177, 0.3457, 0.3585, 1.0},
};

// The CIE standard illuminants B, C, D50, D65, E, A and D55.
constexpr double kWhitePoints[kWhitePointCount][2] = {
    {0.348, 0.3516},          {0.3101, 0.3162}, {0.3457, 0.3585}, {0.312713, 0.329016},
    {0.33333333, 0.33333333}, {0.4476, 0.4074}, {0.3324, 0.3474},
};

// Even kinds encode and the odd kind after each is its inverse. Kind 0 takes 0.5 to about 0.735,
// kind 1 takes 0.5 to about 0.214.
double Transfer(int kind, double x) {
    switch (kind) {
    case 0:
        return x > 0.0031308 ? 1.055 * std::pow(x, 1 / 2.4) - 0.055 : 12.92 * x;
    case 1:
        return x > 0.04045 ? std::pow((x + 0.055) / 1.055, 2.4) : x / 12.92;
    case 2:
        return std::pow(x, 1 / 1.8);
    case 3:
        return std::pow(x, 1.8);
    case 4:
        return std::pow(x, 1 / 2.2);
    default:
        return std::pow(x, 2.2);
    }
}

} // namespace

void InitWhiteBalanceColorModel(WhiteBalanceColorModel& model) {
    // Row i belongs to wavelength 380 + 5i nm, the spacing that BlackBodyChromaticity steps
    // through.
    for (int i = 0; i < 81; ++i)
        model.matching[i] = {kObserver[i][0], kObserver[i][1], kObserver[i][2]};
    model.MaxTemperature = 50000;
    model.MinTemperature = 1920;
    model.MaxTint = 150;
    model.MinTint = -150;
    model.switch1 = 0;
    model.switch2 = 0;
    // Takes the primaries of the CIE entry, then replaces its white point with D50 and its
    // transfer selector with the sRGB curve.
    model.system = kSystems[4];
    model.system.whiteX = kWhitePoints[2][0];
    model.system.whiteY = kWhitePoints[2][1];
    model.system.transfer = kSrgbEncode;
}

void MakeColorSystem(ColorSystem& out, int primaries, int whitePoint, int transferKind) {
    // An index out of range falls back to entry 5, CIE REC 709.
    out = kSystems[primaries >= 0 && primaries < kColorSystemCount ? primaries : 5];
    // Any other index keeps the white point that belongs to the chosen primaries.
    if (whitePoint >= 0 && whitePoint < kWhitePointCount) {
        out.whiteX = kWhitePoints[whitePoint][0];
        out.whiteY = kWhitePoints[whitePoint][1];
    }
    // Any other kind keeps the transfer of the chosen system.
    if (transferKind == 1)
        out.transfer = 1.0;
    else if (transferKind == 2)
        out.transfer = kSrgbEncode;
}

void WhiteBalanceColorModel::SetColorSystem(int primaries, int whitePoint, int transferKind) {
    MakeColorSystem(system, primaries, whitePoint, transferKind);
}

// Weights Planck's law by the three matching functions. The temperature must be above 0: at 0
// every term vanishes and the final division is 0 / 0.
std::array<double, 3> BlackBodyChromaticity(const WhiteBalanceColorModel& model, double kelvin) {
    double X = 0, Y = 0, Z = 0;
    int row = 0;
    // The bound of 780.1 takes in 780 itself, giving 81 steps, one for each row of the table.
    for (double nm = 380; nm < 780.1; nm += 5, ++row) {
        const double lm = nm * 1e-9;
        // Wavelength in metres, as the two radiation constants are in SI units. The first constant
        // is a common factor and cancels in the division by the sum.
        const double m =
            3.74183e-16 * std::pow(lm, -5.0) / (std::exp(0.014388 / (lm * kelvin)) - 1);
        X += m * model.matching[row][0];
        Y += m * model.matching[row][1];
        Z += m * model.matching[row][2];
    }
    // Dividing by the sum drops the brightness, which grows steeply with temperature, and leaves
    // three coordinates that add up to 1.
    const double sum = X + Y + Z;
    return {X / sum, Y / sum, Z / sum};
}

void WhiteBalanceColorModel::ChromaticityToRgb(double xc, double yc, double zc, double& r,
                                               double& g, double& b) const {
    const double xr = system.redX, yr = system.redY, zr = 1 - xr - yr;
    const double xg = system.greenX, yg = system.greenY, zg = 1 - xg - yg;
    const double xb = system.blueX, yb = system.blueY, zb = 1 - xb - yb;
    const double xw = system.whiteX, yw = system.whiteY, zw = 1 - xw - yw;
    // These nine cross products are the inverse of the matrix of primaries, short of its
    // determinant. The determinant is left out because it cancels when each row is divided by its
    // white value below.
    const double rx = yg * zb - yb * zg, ry = xb * zg - xg * zb, rz = xg * yb - xb * yg;
    const double gx = yb * zr - yr * zb, gy = xr * zb - xb * zr, gz = xb * yr - xr * yb;
    const double bx = yr * zg - yg * zr, by = xg * zr - xr * zg, bz = xr * yg - xg * yr;
    // What each row gives for the white point, over yw. Dividing by it makes the white point
    // itself come out as equal r, g and b; yw must not be 0.
    const double rw = (rx * xw + ry * yw + rz * zw) / yw;
    const double gw = (gx * xw + gy * yw + gz * zw) / yw;
    const double bw = (bx * xw + by * yw + bz * zw) / yw;
    r = (rx * xc + ry * yc + rz * zc) / rw;
    g = (gx * xc + gy * yc + gz * zc) / gw;
    b = (bx * xc + by * yc + bz * zc) / bw;
}

void WhiteBalanceColorModel::ApplyTransfer(double& v) const {
    const double t = system.transfer;
    // The field is a selector first and an exponent last: 1.0 picks this curve, not a straight
    // line. The linear part is scaled to meet the power part at 0.018, where both give about
    // 0.081.
    if (t == 1.0) {
        v = v >= 0.018 ? 1.099 * std::pow(v, 0.45) - 0.099
                       : v * (1.099 * std::pow(0.018, 0.45) - 0.099) / 0.018;
    } else if (t == kSrgbEncode) {
        v = v > kSrgbEncode ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
    } else if (t == -kSrgbEncode) {
        // The negated marker selects the decoding direction.
        v = v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
    } else {
        // Anything else is a plain gamma. A transfer of 0 would divide by zero here, so
        // TemperatureToColor skips the call in that case.
        v = std::pow(v, 1 / t);
    }
}

uint32_t WhiteBalanceColorModel::TemperatureToColor(int32_t kelvin) const {
    const std::array<double, 3> xyz = BlackBodyChromaticity(*this, double(kelvin));
    double c[3];
    // Subtracting the most negative channel from all three adds white until the colour fits: 1.2,
    // 0.4, -0.1 becomes 1.3, 0.5, 0. It must come before the transfer, whose power branch has no
    // real result for negative values.
    ChromaticityToRgb(xyz[0], xyz[1], xyz[2], c[0], c[1], c[2]);
    // Out of gamut: shift so that the smallest channel is 0.
    const double w = std::min({0.0, c[0], c[1], c[2]});
    if (w < 0)
        for (double& v : c)
            v -= w;
    if (system.transfer != 0)
        for (double& v : c)
            ApplyTransfer(v);
    // Scaling after the transfer brings the largest channel to full 255, so the result carries hue
    // but no brightness. An all-zero colour is left alone.
    const double top = std::max({c[0], c[1], c[2]});
    if (top > 0)
        for (double& v : c)
            v /= top;
    uint32_t out = 0;
    // Truncated, with red in the lowest byte: 1, 0.5, 0.25 gives 255, 127, 63, packed as
    // 0x003F7FFF.
    for (int i = 0; i < 3; ++i)
        out |= (uint32_t(int64_t(c[i] * 255)) & 0xFFu) << (8 * i);
    return out;
}

std::array<uint8_t, 3> TintToColor(int32_t tint) {
    // Works on the magnitude, which must stay within 255 or the byte casts wrap; the model's
    // limits of 150 either way keep to that. A tint of 100 gives 155, 255, 155 and -100 gives 255,
    // 155, 205.
    const int m = tint < 0 ? -tint : tint;
    if (tint == 0)
        return {255, 255, 255};
    if (tint > 0)
        return {uint8_t(255 - m), 255, uint8_t(255 - m)};
    return {255, uint8_t(255 - m), uint8_t(255 - m / 2)};
}

void BuildTransferTable(int n, int kind, int32_t* table) {
    // Arguments out of range leave the table as it was, so the caller cannot tell from the call
    // that nothing was filled in.
    if (kind < 0 || kind > 5 || n <= 0 || !table)
        return;
    // The table needs room for n entries. Ranges write separate entries and so need no lock. Input
    // and output share the scale n: with n = 256 and kind 3, entry 128 is 0.5 to the power 1.8
    // times 256, truncated to 73.
    rfpar::ForRanges(0, n, 1024, [&](int first, int last) {
        for (int i = first; i < last; ++i)
            table[i] = int32_t(double(n) * Transfer(kind, double(i) / double(n)));
    });
}
