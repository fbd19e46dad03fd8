/*
 * Computes lookup tables and channel gains. The two table builders split their index range over
 * parallel chunks, which works because a curve entry depends on its own index alone. The
 * white-balance function turns a temperature and a tint into two colours, divides each by its luma
 * and inverts the product into gains.
 */
#include "develop/ToneTableBuilders.h"

#include "imaging/DevelopParams.h"
#include "imaging/WhiteBalanceColorModel.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds before clamping, so a curve that overshoots flattens at M: with M = 255 the first curve
// ends at 1.1 x 255, about 280, and is stored as 255.
std::uint16_t RoundedSample(float value, int M) {
    return std::uint16_t(std::clamp(std::lround(value), 0L, long(M)));
}

// The weights add up to 1024, so a grey of 128 returns 128. Black returns 1 because the result is
// used as a divisor.
int Luma(int r, int g, int b) {
    const int luma = (306 * r + 601 * g + 117 * b) >> 10;
    return luma == 0 ? 1 : luma;
}

} // namespace

double IteratedLog(double x) {
    double y = x;
    for (int i = 0; i < 10; ++i)
        y = std::log(y + 1.0);
    return y;
}

void BuildIteratedLogTable(std::unique_ptr<double[]>& holder) {
    if (!holder)
        holder = std::make_unique<double[]>(kIteratedLogEntries);
    double* table = holder.get();
    rfpar::ForRanges(0, kIteratedLogEntries, 8192, [table](int first, int last) {
        for (int i = first; i < last; ++i)
            table[i] = IteratedLog(i / 65535.0);
    });
}

CrossProcessTables BuildCrossProcessTables(int M, [[maybe_unused]] bool is16Bit) {
    CrossProcessTables t;
    // Without a positive maximum the three curves come back empty.
    if (M <= 0)
        return t;
    // For M = 255, n is 256 and the tables get 257 entries: 0 to 255 for the curve, 256 for the
    // repeated end.
    const std::size_t n = std::size_t(M) + 1;
    t.p.resize(n + 1);
    t.s.resize(n + 1);
    t.l.resize(n + 1);
    const double pi = 3.14159265358979323846;
    rfpar::ForRanges(0, M + 1, 4096, [&](int first, int last) {
        for (int j = first; j < last; ++j) {
            const double x = double(j) / M;
            t.p[j] = RoundedSample(float(1.1 * std::pow(x, 1.3) * M), M);
            t.s[j] = RoundedSample(float((std::sin((x - 0.5) * pi) + 1.0) * 0.5 * M), M);
            t.l[j] = RoundedSample(float((0.8 * x + 0.1) * M), M);
        }
    });
    // The entry past M repeats M, so a lookup one beyond the range stays on the curve.
    t.p[n] = t.p[n - 1];
    t.s[n] = t.s[n - 1];
    t.l[n] = t.l[n - 1];
    return t;
}

void ComputeWhiteBalanceMultipliers(const CDevelopParams& params, double& mR, double& mG,
                                    double& mB) {
    mR = mG = mB = 1.0;
    const DevelopWhiteBalance& wb = *params.WhiteBalance;
    if (wb.Active == 0 || wb.AsShot != 0 || (wb.Temperature == 0 && wb.Tint == 0))
        return;
    WhiteBalanceColorModel model;
    InitWhiteBalanceColorModel(model);
    model.SetColorSystem(4, 2, 2);
    const std::uint32_t c = model.TemperatureToColor(wb.Temperature);
    const int cr = int(c & 0xFF), cg = int((c >> 8) & 0xFF), cb = int((c >> 16) & 0xFF);
    const std::array<std::uint8_t, 3> t = TintToColor(wb.Tint); // blue, green, red
    const int tr = t[2], tg = t[1], tb = t[0];
    const double lc = Luma(cr, cg, cb);
    const double lt = Luma(tr, tg, tb);
    // Strength is a percentage that fades the gain towards 1. If the two ratios multiply to 1.25,
    // full strength gives 1 / 1.25 = 0.8, and 50 gives 1 / 1.125, about 0.89.
    const double k = wb.Strength * 0.01;
    // A channel the white lacks entirely would need an infinite gain; one 8-bit step is the
    // most a channel can be lifted.
    const auto multiplier = [&](int ch, int tch) {
        return 1.0 / std::max((ch / lc * (tch / lt) - 1.0) * k + 1.0, 1.0 / 255.0);
    };
    mR = multiplier(cr, tr);
    mG = multiplier(cg, tg);
    mB = multiplier(cb, tb);
}
