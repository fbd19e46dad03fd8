// The pieces the three sharpening stages of CUnsharpMask share: the correction rule of one
// amount with its table over every difference, the row loop of a stage with its progress, and
// the row access of gray planes.
#pragma once

#include "imaging/DIB.h"
#include "imaging/FilterParamClasses.h"
#include "imaging/ImageProgress.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace unsharp {

// The correction of a sample whose blurred value differs from it by d: growing with |d| up to
// the threshold T, falling to nothing at the halo limit U.
struct SharpenRule {
    int threshold = 0; // as the record gives it
    int T = 0;
    int D = 0;
    int U = 0;
    int KT = 0;
    int KD = 0;
    int belowFactor = 512; // 2 for 16-bit samples

    // amount is the effective one; below 1 the divisors are meaningless.
    static SharpenRule For(int threshold, int detail, int amount, bool sixteenBit);
    // The same rule for another amount.
    SharpenRule WithAmount(int amount) const;
    int Correction(int d) const;
};

// Correction(d) for every difference a sample range can have, so that a row with one amount
// is a lookup per sample.
class CorrectionTable {
public:
    CorrectionTable(const SharpenRule& rule, int maxSample);
    int operator()(int d) const { return m_values[std::size_t(d + m_offset)]; }
    // The entry of difference 0, for the row kernels.
    const int* Centre() const { return m_values.data() + m_offset; }

private:
    std::vector<int> m_values;
    int m_offset;
};

// The row kernels, each with its plain loop and a form chosen at run time (AVX2 when the
// processor has it) that gives the same bytes.
// out[x] = clamp(s[x] + centre[b[x] - s[x]]), for count samples.
void CorrectRow(const BYTE* s, const BYTE* b, const int* centre, BYTE* out, int count);
void CorrectRowPlain(const BYTE* s, const BYTE* b, const int* centre, BYTE* out, int count);
void CorrectRow(const WORD* s, const WORD* b, const int* centre, WORD* out, int count);
void CorrectRowPlain(const WORD* s, const WORD* b, const int* centre, WORD* out, int count);
// CYCbCrTables::RGBToYCbCr8 in its arithmetic form: pixels B, G, R, step 3 or 4 bytes apart.
void SplitRow8(const BYTE* source, int step, BYTE* y, BYTE* cb, BYTE* cr, int count);
void SplitRow8Plain(const BYTE* source, int step, BYTE* y, BYTE* cb, BYTE* cr, int count);
// The edge blend of count pixels of step samples, channels of them written: o = round(float(
// n (1 - v) + o v)) with v = weight[k], ties to even, clamped to maxSample.
void BlendRow(const BYTE* n, BYTE* o, const BYTE* k, const double* weight, int count, int step,
              int channels);
void BlendRowPlain(const BYTE* n, BYTE* o, const BYTE* k, const double* weight, int count, int step,
                   int channels);
void BlendRow(const WORD* n, WORD* o, const WORD* k, const double* weight, int count, int step,
              int channels);
void BlendRowPlain(const WORD* n, WORD* o, const WORD* k, const double* weight, int count, int step,
                   int channels);

template <typename Sample>
Sample* RowOf(const CDIB& image, int y) {
    return reinterpret_cast<Sample*>(image.GetRow(y));
}

// A stage's share of the run's progress.
struct StageProgress {
    ImageProgressCallback progress = nullptr;
    void* user = nullptr;
    double from = 0.0;
    double to = 1.0;
};

// body(state, y) for rows first .. end-1 over the pool, state made once per range by make(). The
// calling thread reports trunc((from + y / total x (to - from)) x 100) out of 100 after each of
// its rows divisible by 10; a 0 answer stops every thread at its next row, and the loop
// answers false.
template <class MakeState, class Body>
bool RunStageRows(int first, int end, int total, const StageProgress& stage, MakeState&& make,
                  Body&& body) {
    std::atomic<bool> stopped{false};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForRanges(first, end, 4, [&](int from, int to) {
        auto state = make();
        for (int y = from; y < to; ++y) {
            if (stopped.load(std::memory_order_relaxed))
                return;
            body(state, y);
            if (stage.progress && y % 10 == 0 && std::this_thread::get_id() == caller) {
                const double percent = (stage.from + double(y) / total * (stage.to - stage.from));
                if (!stage.progress(stage.user, UINT(int(percent * 100.0)), 100))
                    stopped.store(true, std::memory_order_relaxed);
            }
        }
    });
    return !stopped.load();
}

struct NoState {};
inline NoState MakeNoState() {
    return {};
}

} // namespace unsharp
