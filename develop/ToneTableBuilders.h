// Table builders the tone and colour stages share: the iterated logarithm behind highlight
// compression, the three cross-process curves, and the white-balance multipliers of a
// temperature and tint for pictures that are not RAW.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CDevelopParams;

inline constexpr int kIteratedLogEntries = 200000;

// L(i / 65535) for i < kIteratedLogEntries, L applying y <- ln(1 + y) ten times. The holder's
// array is allocated on the first call and refilled on every call.
void BuildIteratedLogTable(std::unique_ptr<double[]>& holder);
// L(x) itself.
double IteratedLog(double x);

// The red, green and blue cross-process curves over 0 .. M, and one entry past M repeating it;
// both sample widths are held in 16 bits.
struct CrossProcessTables {
    std::vector<std::uint16_t> p, s, l;
};
CrossProcessTables BuildCrossProcessTables(int M, bool is16Bit);

// 1, 1, 1 unless the WhiteBalance group is active, not as shot, with a temperature or tint.
void ComputeWhiteBalanceMultipliers(const CDevelopParams& params, double& mR, double& mG,
                                    double& mB);
