/*
 * Turns curve nodes into lookup tables and joins the curve stages into one 16-bit plane per
 * channel. BuildCurveTable solves a spline once, then samples it in parallel ranges that only read
 * it. BuildChannelToneCurves builds the tables it needs first, so a failure returns before a plane
 * is written, then sends each level through channel table, master table and power.
 */
#include "develop/ChannelToneCurves.h"

#include "develop/SplineCurve.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

int BuildCurveTable(int n, const double* x, const double* y, std::int32_t* out, int N) {
    if (n > SplineCurve::kMaxNodes || n < 1 || N <= 0) {
        DebugPrint(L"BuildCurveTable: %d nodes cannot make a curve\n", n);
        return 0;
    }
    if (n == 2 && x[0] == 0.0 && y[0] == 0.0 && x[1] == 1.0 && y[1] == 1.0) {
        for (int k = 0; k < N; ++k)
            out[k] = k;
        return 1;
    }
    int pairs[2 * SplineCurve::kMaxNodes];
    for (int k = 0; k < n; ++k) {
        // Nodes go to whole thousandths with y turned downward, so (0.25, 0.75) becomes (250,
        // 250); the sampling below turns y back.
        pairs[2 * k] = int(x[k] * 1000.0 + 0.5);
        pairs[2 * k + 1] = int((1.0 - y[k]) * 1000.0 + 0.5);
    }
    // The record is large; on the heap it stays off the small stacks of the pool's threads.
    const auto spline = std::make_unique<SplineCurve>();
    spline->Init();
    spline->SetNodes(pairs, n);
    spline->Solve();
    const double first = spline->x[0];
    const double last = spline->x[n - 1];
    const SplineCurve& curve = *spline;
    rfpar::ForRanges(0, N, 4096, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            // Levels outside the first and last node hold that node's value. With N = 256 and a
            // node at (0.25, 0.75), k = 64 gives g = 250, and 256 - 0.25 * 256 + 0.5 truncates to
            // 192. Entries are not held to 0..N here.
            const double g = std::clamp(1000.0 * k / N, first, last);
            out[k] = int(N - (curve.Evaluate(g) / 1000.0) * N + 0.5);
        }
    });
    return 1;
}

int BuildChannelToneCurves(std::uint16_t* out, int masterCount, const double* masterX,
                           const double* masterY, double masterGamma, int redCount,
                           const double* redX, const double* redY, double redGamma, int greenCount,
                           const double* greenX, const double* greenY, double greenGamma,
                           int blueCount, const double* blueX, const double* blueY,
                           double blueGamma, int levels, int masterOnly) {
    if (levels < 2)
        return 0;
    const int N = levels - 1;
    // Two powers in a row multiply, so one exponent covers master and channel gamma: gammas 2 and
    // 1 give 0.5, which lifts a quarter of the range to a half.
    const double exponents[3] = {masterOnly ? 1.0 / masterGamma : 1.0 / (masterGamma * redGamma),
                                 masterOnly ? 1.0 / masterGamma : 1.0 / (masterGamma * greenGamma),
                                 masterOnly ? 1.0 / masterGamma : 1.0 / (masterGamma * blueGamma)};

    std::vector<std::int32_t> master(levels);
    std::vector<std::int32_t> channel[3];
    if (!BuildCurveTable(masterCount, masterX, masterY, master.data(), levels))
        return 0;
    const int counts[3] = {redCount, greenCount, blueCount};
    const double* xs[3] = {redX, greenX, blueX};
    const double* ys[3] = {redY, greenY, blueY};
    for (int c = 0; c < 3; ++c) {
        channel[c].resize(levels);
        if (masterOnly) {
            for (int i = 0; i < levels; ++i)
                channel[c][i] = i;
        } else if (!BuildCurveTable(counts[c], xs[c], ys[c], channel[c].data(), levels)) {
            return 0;
        }
    }
    rfpar::ForRanges(0, levels, 4096, [&](int first, int last) {
        for (int c = 0; c < 3; ++c) {
            std::uint16_t* plane = out + std::size_t(c) * std::size_t(levels);
            // The tables are scaled to levels, not N: with 256 levels a curve at y = 1 gives 256,
            // one past the last entry, so both the index and the result are clamped to 255.
            for (int i = first; i < last; ++i) {
                // A curve that dips below its range gives black, not a power of a negative.
                const double v = std::max(0, master[std::clamp(channel[c][i], 0, N)]);
                const double value = std::floor(std::pow(v / N, exponents[c]) * N + 0.5);
                plane[i] = std::uint16_t(std::clamp(value, 0.0, double(N)));
            }
        }
    });
    return 1;
}
