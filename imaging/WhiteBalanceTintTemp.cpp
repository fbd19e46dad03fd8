/*
 * Removes a colour cast by dividing the red, green and blue of each pixel by multipliers derived
 * from a temperature and a tint. Apply obtains an output image of the input's size and bit count,
 * and ApplyWhiteBalance computes the multipliers once before it fills the rows. The rows share two
 * atomics, a stop flag and the identity of the thread that reports progress. When the progress
 * callback answers false, rows not yet started are skipped and Apply returns null.
 */
#include "imaging/WhiteBalanceTintTemp.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "imaging/WhiteBalanceColorModel.h"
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
    supportedFormats = {PF_BGRA32, PF_RGBA64};
}

int CWhiteBalanceTintTemp::TemperatureKelvin(float temperature) {
    const double t = temperature > 0.f ? -45010.0 * double(temperature) * double(temperature)
                                       : -3070.0 * double(temperature);
    return 4990 - int(t);
}

std::array<int, 3> CWhiteBalanceTintTemp::TemperatureColor(int kelvin) {
    WhiteBalanceColorModel model;
    InitWhiteBalanceColorModel(model);
    model.SetColorSystem(4, 2, 2);
    const uint32_t c = model.TemperatureToColor(kelvin);
    return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
}

// Settings closer to 0 than a hundredth are cut to 0 and give white. 0.5 gives n = 50 and the
// colour 205, 255, 205; -0.5 gives m = 50 and 230, 205, 255.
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
    // The weights sum to 1024, so the shift brings the luma back to byte scale. Dividing by it
    // leaves the hue without the brightness: 205, 255, 205 has luma 234, so the tint contributes
    // 0.876 to red and blue and 1.09 to green.
    int lt = (306 * t[0] + 601 * t[1] + 117 * t[2]) >> 10;
    int ln = (306 * n[0] + 601 * n[1] + 117 * n[2]) >> 10;
    lt = lt ? lt : 1;
    ln = ln ? ln : 1;
    std::array<float, 3> m{};
    for (int i = 0; i < 3; ++i)
        m[i] = float(double(t[i]) / lt * double(n[i]) / ln);
    return m;
}

CDIBPtr CWhiteBalanceTintTemp::Apply(const CDIBPtr& input, CFilterParams& params) {
    currentInput = input;
    auto* p = dynamic_cast<CWhiteBalanceTintTempParams*>(&params);
    if (!input || !p)
        return CDIBPtr();
    CDIBPtr output = GetDIBFactory()->GetDIB(input->GetWidth(), input->GetHeight(),
                                             input->GetBitCount(), 0, nullptr, nullptr, FALSE, 0);
    if (!output || !ApplyWhiteBalance(*output.Get(), *input.Get(), *p))
        return CDIBPtr();
    return output;
}

namespace {

// v + (v / m - v) w, truncated and limited; a zero multiplier leaves the channel as it is.
inline int Correct(int v, float m, float w, int top) {
    // A colour byte of 0 makes a multiplier 0; dividing by it would give infinity or NaN, which
    // cannot be converted to int.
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
                // The eighth power spares the highlights. At luma 128 h is about 0.004 and nearly
                // the full strength applies, at 230 h is about 0.44, and at 255 w is about 0, so
                // white stays white.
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
        // Clearing the top bit keeps the value non-negative, so it cannot be mistaken for the -1
        // that means no reporter yet.
        const int me = int(std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0x7FFFFFFF);
        reporter.compare_exchange_strong(expected, me);
        if (params.progress && reporter.load() == me &&
            !params.progress(params.progressUser, UINT(row), UINT(height)))
            go = false;
    });
    return go.load();
}
