// The passes of the variable blur: one call is one iteration, a horizontal pass from the source
// into the output and then a vertical pass over the output in place. Every pixel takes a box
// average of its line at its own radius, from per-line prefix sums, a fractional radius mixing
// the averages of the two whole radii around it.
//
// The mask passes take the radius from an 8-bit mask of the source's size and the record's
// amount; the detail passes from the Detail local adjustments of the develop settings (a
// negative sum of sharpness blurs) over the region the settings' rectangles map out.
//
// Lines are shared out in rfpar::ThreadCount() chunks, each with tables of its own; chunk 0
// (the calling thread) reports progress after each line through the filter's counters, and a
// refusal stops every chunk at its next line. Each operation answers 1 when both passes ran to
// the end and 0 when it refused the images (output untouched) or was cancelled.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/DevelopFilterParams.h"
#include "platform/win/Rect.h"

#include <array>
#include <cstdint>
#include <vector>

class CVariableBlur;

// The radius of each mask value for the record's amount and iteration count: r[m] and its
// whole ceiling R[m].
struct VariableBlurRadii {
    std::array<float, 256> r{};
    std::array<int, 256> R{};
};
VariableBlurRadii MakeVariableBlurRadii(float amount, int iterations);

// A box average divides a 32-bit sum by its run length. Up to kExactReciprocalRuns pixels the
// quotient is exact as total x (1 / count) + kQuotientBias, truncated: the product is off by
// less than 2^-20, the bias lifts a whole quotient clear of the integer below, and one that is
// not whole lies at least 1 / count below the next integer.
constexpr int kExactReciprocalRuns = 131072;
constexpr double kQuotientBias = 1.0 / 262144.0;
inline std::uint32_t QuotientByReciprocal(std::uint32_t total, double inverseOfCount) {
    return std::uint32_t(double(total) * inverseOfCount + kQuotientBias);
}
// 1 / count for every run length of lines up to `longest` pixels; empty past
// kExactReciprocalRuns, where the averages divide.
std::vector<double> RunReciprocals(int longest);

// Where the detail passes read and write: the region they produce, where it starts in the
// source (rows from the bottom) and in the masks, and mask pixels per output pixel.
struct DetailBlurGeometry {
    int outputWidth = 0, outputHeight = 0;
    int sourceColumn = 0, sourceRow = 0;
    int maskColumn = 0, maskRow = 0;
    double scale = 1.0;
    SIZE mask{0, 0};
};
// False when the settings have no live Detail mask.
bool MakeDetailBlurGeometry(const CDIB& source, const CDIB& output,
                            const CVariableBlurParams& params, DetailBlurGeometry& geometry);

int VariableBlurByMask8(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                        const CDIBPtr& mask, const CVariableBlurParams& params);
int VariableBlurByMask16(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                         const CDIBPtr& mask, const CVariableBlurParams& params);
int VariableBlurByMask24(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                         const CDIBPtr& mask, const CVariableBlurParams& params);
int VariableBlurByMask64(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                         const CDIBPtr& mask, const CVariableBlurParams& params);
// The twins for images held in bands: every row address is gathered first.
int VariableBlurByMask24Banded(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                               const CDIBPtr& mask, const CVariableBlurParams& params);
int VariableBlurByMask64Banded(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                               const CDIBPtr& mask, const CVariableBlurParams& params);
int VariableBlurByDetail24(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                           const CVariableBlurParams& params);
int VariableBlurByDetail64(CVariableBlur& filter, const CDIBPtr& out, const CDIBPtr& src,
                           const CVariableBlurParams& params);

// Blends the combined Detail mask of the settings over the passes' result in the overlay
// colour (mask value x 150 / 255, normal mode), so that the view shows where the blur works.
void DrawDetailMaskOverlay(const CDIBPtr& out, const CVariableBlurParams& params,
                           const DetailBlurGeometry& geometry);
