#include "develop/dng/DngTemperature.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Robertson's isotemperature lines (Wyszecki and Stiles): mired, u, v of the locus point and
// the slope of the line through it, in CIE 1960 uv.
struct IsoLine {
    double mired, u, v, slope;
};
constexpr IsoLine kLines[] = {{0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},
                              {20, 0.18133, 0.26846, -0.26876},  {30, 0.18208, 0.27119, -0.28539},
                              {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
                              {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},
                              {80, 0.18740, 0.28668, -0.40955},  {90, 0.18880, 0.28997, -0.44278},
                              {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
                              {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901},
                              {200, 0.21142, 0.32312, -1.0182},  {225, 0.21807, 0.32909, -1.2168},
                              {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
                              {300, 0.24010, 0.34308, -2.0637},  {325, 0.24702, 0.34655, -2.4681},
                              {350, 0.25591, 0.34951, -2.9641},  {375, 0.26400, 0.35200, -3.5814},
                              {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
                              {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},
                              {500, 0.30505, 0.35907, -11.324},  {525, 0.31320, 0.35968, -15.628},
                              {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
                              {600, 0.33724, 0.36051, -116.45}};
constexpr int kLineCount = int(std::size(kLines));
constexpr double kMinMired = 1.0e6 / 50000.0;
constexpr double kMaxMired = 600.0;
constexpr double kTintScale = 3000.0;

// A point of the locus with the unit direction of its isotemperature line, blended between
// line i and line i + 1 at fraction f.
struct LocusPoint {
    double mired, u, v, du, dv;
};

LocusPoint Blend(int i, double f) {
    const IsoLine& a = kLines[i];
    const IsoLine& b = kLines[i + 1];
    const double na = std::sqrt(1.0 + a.slope * a.slope);
    const double nb = std::sqrt(1.0 + b.slope * b.slope);
    double du = (1.0 - f) / na + f / nb;
    double dv = (1.0 - f) * a.slope / na + f * b.slope / nb;
    const double n = std::hypot(du, dv);
    du /= n;
    dv /= n;
    return {a.mired + f * (b.mired - a.mired), a.u + f * (b.u - a.u), a.v + f * (b.v - a.v), du,
            dv};
}

LocusPoint AtMired(double mired) {
    mired = std::clamp(mired, kMinMired, kMaxMired);
    int i = 0;
    while (i < kLineCount - 2 && mired > kLines[i + 1].mired)
        ++i;
    return Blend(i, (mired - kLines[i].mired) / (kLines[i + 1].mired - kLines[i].mired));
}

// Which side of the isotemperature line at the mired value the point lies on.
double Side(double mired, double u, double v) {
    const LocusPoint p = AtMired(mired);
    return (u - p.u) * p.dv - (v - p.v) * p.du;
}

} // namespace

void dng_temperature::Set_xy_coord(const dng_xy_coord& xy) {
    const double d = 1.5 - xy.x + 6.0 * xy.y; // u = 2x / d, v = 3y / d (CIE 1960)
    const double u = 2.0 * xy.x / d;
    const double v = 3.0 * xy.y / d;
    // The isotemperature line through the point, by bisection over the mired range, so that
    // Get_xy_coord gives the point back; a point beyond either end takes that end.
    double lo = kMinMired;
    double hi = kMaxMired;
    const bool lowSide = Side(lo, u, v) >= 0.0;
    if (lowSide == (Side(hi, u, v) >= 0.0)) {
        lo = hi = std::fabs(Side(lo, u, v)) <= std::fabs(Side(hi, u, v)) ? kMinMired : kMaxMired;
    } else {
        for (int step = 0; step < 80; ++step) {
            const double mid = 0.5 * (lo + hi);
            ((Side(mid, u, v) >= 0.0) == lowSide ? lo : hi) = mid;
        }
    }
    const LocusPoint found = AtMired(0.5 * (lo + hi));
    fTemperature = 1.0e6 / found.mired;
    fTint = ((u - found.u) * found.du + (v - found.v) * found.dv) * kTintScale;
}

dng_xy_coord dng_temperature::Get_xy_coord() const {
    const double mired = fTemperature > 0.0 ? 1.0e6 / fTemperature : kMinMired;
    const LocusPoint p = AtMired(mired);
    const double offset = fTint / kTintScale;
    const double u = p.u + offset * p.du;
    const double v = p.v + offset * p.dv;
    const double d = u - 4.0 * v + 2.0; // x = 1.5u / d, y = v / d
    return {1.5 * u / d, v / d};
}
