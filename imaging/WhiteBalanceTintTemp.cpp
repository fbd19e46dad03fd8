#include "imaging/WhiteBalanceTintTemp.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

bool CWhiteBalanceTintTempParams::Equals(const CFilterParams& other) const {
    const auto* o = dynamic_cast<const CWhiteBalanceTintTempParams*>(&other);
    return o && CFilterParams::Equals(other) && temperature == o->temperature && tint == o->tint &&
           strength == o->strength;
}

std::unique_ptr<CFilterParams> CWhiteBalanceTintTempParams::Clone() const {
    return std::make_unique<CWhiteBalanceTintTempParams>(*this);
}

CWhiteBalanceTintTemp::CWhiteBalanceTintTemp() {
    m_formats = {PF_BGRA32, PF_RGBA64};
}

int CWhiteBalanceTintTemp::TemperatureKelvin(float temperature) {
    const double t = temperature > 0.f ? -45010.0 * double(temperature) * double(temperature)
                                       : -3070.0 * double(temperature);
    return 4990 - int(t);
}

namespace {

// The CIE 1931 standard observer at a wavelength in nanometres, from its published fit by
// piecewise Gaussians.
double Lobe(double l, double mu, double s1, double s2) {
    const double t = (l - mu) / (l < mu ? s1 : s2);
    return std::exp(-0.5 * t * t);
}
void Observer(double l, double& x, double& y, double& z) {
    x = 1.056 * Lobe(l, 599.8, 37.9, 31.0) + 0.362 * Lobe(l, 442.0, 16.0, 26.7) -
        0.065 * Lobe(l, 501.1, 20.4, 26.2);
    y = 0.821 * Lobe(l, 568.8, 46.9, 40.5) + 0.286 * Lobe(l, 530.9, 16.3, 31.1);
    z = 1.217 * Lobe(l, 437.0, 11.8, 36.0) + 0.681 * Lobe(l, 459.0, 26.0, 13.8);
}

} // namespace

std::array<int, 3> CWhiteBalanceTintTemp::TemperatureColor(int kelvin) {
    // Planck's law over 380..780 nm in 5 nm steps.
    double X = 0, Y = 0, Z = 0;
    for (int i = 0; i <= 80; ++i) {
        const double nm = 380.0 + 5.0 * i, lm = nm * 1e-9;
        const double m =
            3.74183e-16 * std::pow(lm, -5.0) / (std::exp(0.014388 / (lm * kelvin)) - 1);
        double xb, yb, zb;
        Observer(nm, xb, yb, zb);
        X += m * xb, Y += m * yb, Z += m * zb;
    }
    const double sum = X + Y + Z;
    const double xc = X / sum, yc = Y / sum, zc = Z / sum;
    // The "CIE" primaries with the D50 white point and the sRGB encoding.
    const double xr = 0.7355, yr = 0.2645, xg = 0.2658, yg = 0.7243, xb = 0.1669, yb = 0.0085;
    const double xw = 0.3457, yw = 0.3585;
    const double zr = 1 - xr - yr, zg = 1 - xg - yg, zb = 1 - xb - yb, zw = 1 - xw - yw;
    const double rx = yg * zb - yb * zg, ry = xb * zg - xg * zb, rz = xg * yb - xb * yg;
    const double gx = yb * zr - yr * zb, gy = xr * zb - xb * zr, gz = xb * yr - xr * yb;
    const double bx = yr * zg - yg * zr, by = xg * zr - xr * zg, bz = xr * yg - xg * yr;
    const double rw = (rx * xw + ry * yw + rz * zw) / yw;
    const double gw = (gx * xw + gy * yw + gz * zw) / yw;
    const double bw = (bx * xw + by * yw + bz * zw) / yw;
    double c[3] = {(rx * xc + ry * yc + rz * zc) / rw, (gx * xc + gy * yc + gz * zc) / gw,
                   (bx * xc + by * yc + bz * zc) / bw};
    const double w = std::min({0.0, c[0], c[1], c[2]});
    if (w < 0)
        for (double& v : c)
            v -= w;
    for (double& v : c)
        v = v > 0.00304 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
    const double top = std::max({c[0], c[1], c[2]});
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[i] = int(unsigned((top > 0 ? c[i] / top : c[i]) * 255) & 0xFF);
    return out;
}

std::array<int, 3> CWhiteBalanceTintTemp::TintColor(float tint) {
    const int n = int(tint * 100.f);
    if (n == 0)
        return {255, 255, 255};
    if (n > 0)
        return {(255 - n) & 0xFF, 255, (255 - n) & 0xFF};
    const int m = -n;
    return {(255 - m / 2) & 0xFF, (255 - m) & 0xFF, 255};
}

std::array<float, 3> CWhiteBalanceTintTemp::ComputeMultipliers(float temperature, float tint) {
    if (temperature == 0.f && tint == 0.f)
        return {1.f, 1.f, 1.f};
    const std::array<int, 3> t = TemperatureColor(TemperatureKelvin(temperature));
    const std::array<int, 3> n = TintColor(tint);
    int lt = (306 * t[0] + 601 * t[1] + 117 * t[2]) >> 10;
    int ln = (306 * n[0] + 601 * n[1] + 117 * n[2]) >> 10;
    lt = lt ? lt : 1;
    ln = ln ? ln : 1;
    std::array<float, 3> m{};
    for (int i = 0; i < 3; ++i)
        m[i] = float(double(t[i]) / lt * double(n[i]) / ln);
    return m;
}

bool CWhiteBalanceTintTemp::Apply(CDIBPtr& result, const CDIBPtr& input, CFilterParams& params) {
    result = CDIBPtr();
    currentInput = input;
    auto* p = dynamic_cast<CWhiteBalanceTintTempParams*>(&params);
    if (!input || !p)
        return false;
    CDIBPtr output = GetDIBFactory()->GetDIB(input->GetWidth(), input->GetHeight(),
                                             input->GetBitCount(), 0, nullptr, nullptr, FALSE, 0);
    if (!output)
        return false;
    if (!ApplyWhiteBalance(*output.Get(), *input.Get(), *p))
        return false;
    result = output;
    return true;
}

namespace {

// v + (v / m - v) w, truncated and limited; a zero multiplier leaves the channel as it is.
inline int Correct(int v, float m, float w, int top) {
    if (m == 0.f)
        return v;
    const float out = float(v) + (float(v) / m - float(v)) * w;
    return std::clamp(int(out), 0, top);
}

} // namespace

bool CWhiteBalanceTintTemp::ApplyWhiteBalance(CDIB& output, const CDIB& input,
                                              const CWhiteBalanceTintTempParams& params) {
    const std::array<float, 3> m = ComputeMultipliers(params.temperature, params.tint);
    const int width = input.GetWidth(), height = input.GetHeight();
    const int bits = input.GetBitCount();
    if (bits != 32 && bits != 64)
        return true;
    std::atomic<bool> go{true};
    std::atomic<int> reporter{-1};
    rfpar::ForEach(0, height, 1, [&](int row) {
        if (!go.load(std::memory_order_relaxed))
            return;
        const BYTE* in = input.GetRow(row);
        BYTE* out = output.GetRow(row);
        if (bits == 32) {
            for (int x = 0; x < width; ++x, in += 4, out += 4) {
                const int b = in[0], g = in[1], r = in[2];
                const int y = ((117 * b + 306 * r + 601 * g + 512) >> 10) & 255;
                const float h = std::pow(float(y) * 0.003921569f, 8.f);
                const float w = (1.f - h) * params.strength;
                out[0] = BYTE(Correct(b, m[2], w, 255));
                out[1] = BYTE(Correct(g, m[1], w, 255));
                out[2] = BYTE(Correct(r, m[0], w, 255));
                out[3] = in[3];
            }
        } else {
            const auto* s = reinterpret_cast<const WORD*>(in);
            auto* d = reinterpret_cast<WORD*>(out);
            for (int x = 0; x < width; ++x, s += 4, d += 4) {
                const int r = s[0], g = s[1], b = s[2];
                const int y = WORD((306 * r + 601 * g + 117 * b + 512) >> 10);
                const float h = std::pow(float(y) * 0.000015259022f, 8.f);
                const float w = (1.f - h) * params.strength;
                d[0] = WORD(Correct(r, m[0], w, 65535));
                d[1] = WORD(Correct(g, m[1], w, 65535));
                d[2] = WORD(Correct(b, m[2], w, 65535));
                d[3] = s[3];
            }
        }
        // One thread reports progress: the first to get here.
        int expected = -1;
        const int me = int(std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0x7FFFFFFF);
        reporter.compare_exchange_strong(expected, me);
        if (params.progress && reporter.load() == me &&
            !params.progress(params.progressUser, UINT(row), UINT(height)))
            go = false;
    });
    return go.load();
}
