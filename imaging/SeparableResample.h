// The separable filtered resampling engine of CResample: every target pixel is a weighted sum
// of the source pixels a weight function of finite support reaches, in 16.16 fixed point, first
// along the rows into a band of the target's width, then down the columns into the target.
// Borders are mirrored. The entry points are CResample::IP_ResampleWithFilter and
// CResample::IP_TwoPassResample (imaging/Resample.h); these are the pieces they are made of.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <vector>

namespace rfresample {

// The weight functions, of a distance in source pixels; all even, all in double.
double BoxFilter(double x);
double TriangleFilter(double x);
double HermiteFilter(double x);
double BellFilter(double x);
double BSplineFilter(double x);
double MitchellFilter(double x);
double Lanczos3Filter(double x);

using WeightFunction = double (*)(double);

struct WeightChoice {
    WeightFunction function;
    double support;
};
// The function and support of a method: 0 box ... 6 Mitchell; 5 and every other value Lanczos3.
WeightChoice WeightForMethod(int method);

struct Contributor {
    int pixel;  // the stored source index
    int weight; // 16.16: 65536 is 1.0
};

struct ContributorList {
    int n = 0;
    Contributor* p = nullptr;
};

// Entries a list needs at that scale and support: trunc(2 x effective support + 1.5).
int ContributorRoom(double scale, double support);

// Fills list (whose p has ContributorRoom entries) with the contributors of target index i on
// an axis of sourceLength pixels. Enlargements centre pixels, reductions align pixel 0 with
// pixel 0; indices mirror at the borders (-1 is 1, n is n - 1), taps the mirror leaves outside
// a very short axis are held to its ends; weights are truncated toward zero and rescaled by
// the sum of the raw weights. The stored index is abs(source index - firstSource). Returns 0;
// -1 when the list has too little room.
int BuildContributors(double scale, double support, int i, int sourceLength, WeightFunction K,
                      int firstSource, ContributorList& list, int room);

// The lists of target indices [first, end) of one axis, in one block.
class ContributorTable {
public:
    // False when memory is short.
    bool Build(double scale, double support, int first, int end, int sourceLength, WeightFunction K,
               int firstSource);
    const ContributorList& operator[](int i) const { return m_lists[std::size_t(i - m_first)]; }
    // Smallest and largest stored index of the lists [first, end).
    void Reach(int first, int end, int& lowest, int& highest) const;

private:
    std::vector<Contributor> m_storage;
    std::vector<ContributorList> m_lists;
    int m_first = 0;
};

// 256 zeros, 0 to 255, 256 bytes of 255: entry (sum >> 16) + 256 is the clamped 8-bit value.
const BYTE* ByteClampTable();

// The sample layouts the passes read and write: what a source row holds after decoding and
// what one band (column) entry holds.
enum class EntryLayout {
    Gray8,      // 1 byte
    Bgr24,      // 3 bytes
    Bgra32,     // 4 bytes, the fourth reduced by 1/65535
    Gray16,     // one 16-bit sample
    Rgba64,     // four 16-bit samples, integer sums shifted by 16, the fourth by 1/65535
    Rgba64Float // four 16-bit samples, single-precision sums divided by 65535
};

// One source row filtered along the row: target columns [0, width) from `source` (samples of
// the layout; for palette and 5-5-5 sources the decoded colours, with `keys` the raw values the
// uniform test compares, else null).
void HorizontalPassToColumn(EntryLayout layout, const void* source, const std::uint32_t* keys,
                            const ContributorTable& columns, int width, void* band);

// The same for eight source rows at once where the processor allows (8-bit gray, 24-bit,
// 32-bit and the 64-bit single-precision layouts); false when it does not, and nothing is
// written.
bool HorizontalPassEightRows(EntryLayout layout, const BYTE* const* rows,
                             const ContributorTable& columns, int sourceWidth, int width,
                             BYTE* const* bands, std::vector<BYTE>& group);

// One target row from the band rows its list names (rows[k] for contributor k): `count`
// samples of the layout.
void VerticalPassFromColumn(EntryLayout layout, const void* const* rows,
                            const ContributorList& list, int width, void* target);

} // namespace rfresample
