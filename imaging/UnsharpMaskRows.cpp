/*
 * Computes sharpened samples from a row and its blurred copy, splits 8-bit pixels into luma and
 * chroma, and blends two rows under a mask. SharpenRule turns threshold, halo limit and amount
 * into a signed correction, CorrectionTable tabulates it, and the kernels index that table from
 * its centre by blurred minus sharp. The plain entries and the AVX2 functions inline the same
 * template bodies, and Vector() decides which of them the unsuffixed entries run. The table must
 * be built for the width of the samples it is used with.
 */
#include "imaging/UnsharpMaskRows.h"

#include "imaging/UnsharpMask.h"
#include "platform/win/CpuFeatures.h"
#include "platform/win/Rect.h"

#include <cmath>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#define RF_UNSHARP_VECTOR 1
// No FMA in the target: a fused multiply-add rounds once where the plain loops round twice.
#define RF_AVX2 __attribute__((target("avx2")))
#endif

namespace unsharp {

// T, D, U and belowFactor have to be set before WithAmount, which copies them and derives both
// divisors from them.
SharpenRule SharpenRule::For(int threshold, int detail, int amount, bool sixteenBit) {
    SharpenRule rule;
    rule.threshold = threshold;
    rule.T = sixteenBit ? threshold * 256 : threshold;
    rule.D = UnsharpHaloLimit(detail, sixteenBit ? 65535 : 255);
    rule.U = rule.T + rule.D;
    rule.belowFactor = sixteenBit ? 2 : 512;
    return rule.WithAmount(amount);
}

SharpenRule SharpenRule::WithAmount(int amount) const {
    SharpenRule rule = *this;
    // At 16 bits the threshold's divisor is formed from the record's threshold, not from T.
    rule.KT = MulDiv(belowFactor == 2 ? threshold : T, 51200, amount);
    // 51200 is 512 times 100, so the 512 in Correction cancels and the amount acts as a
    // percentage.
    rule.KD = MulDiv(D, 51200, amount);
    return rule;
}

// d is blurred minus sharp, hence the minus sign: a sample darker than its surroundings gets
// darker still. At 8 bits with threshold 10 and amount 100, KT is 5120 and d = 10 gives -(10 * 512
// * 10 / 5120) = -10.
int SharpenRule::Correction(int d) const {
    // Tested first: with a threshold of 0 the divisor below is 0 too.
    if (d == 0)
        return 0;
    const int m = std::abs(d);
    if (m <= T)
        return -MulDiv(d * belowFactor, m, KT);
    // At |d| = T this formula meets the rising one, apart from rounding, so the curve has no jump
    // there. If D is 0, U equals T and the branch is never entered, so a zero KD is not divided
    // by.
    if (m < U)
        return -MulDiv(d * 512, U - m, KD);
    return 0;
}

CorrectionTable::CorrectionTable(const SharpenRule& rule, int maxSample)
    : m_values(std::size_t(2 * maxSample + 1), 0), m_offset(maxSample) {
    // T + 1 keeps |d| = T inside the loop when U equals T, and maxSample + 1 keeps the index
    // inside the table: for 255 the widest loop covers entries 0 to 510. Entries beyond the reach
    // keep their initial 0.
    const int reach = std::min(std::max(rule.U, rule.T + 1), maxSample + 1);
    for (int d = -reach + 1; d < reach; ++d)
        m_values[std::size_t(d + m_offset)] = rule.Correction(d);
}

namespace {

// Each body is written once and compiled twice: as it stands and inside an AVX2 function, where
// the compiler vectorises the same operations lane by lane.
template <typename Sample>
[[gnu::always_inline]] inline void
CorrectBody(const Sample* __restrict s, const Sample* __restrict b, const int* __restrict centre,
            Sample* __restrict out, int count) {
    constexpr int maxSample = sizeof(Sample) == 2 ? 65535 : 255;
    for (int x = 0; x < count; ++x) {
        // The index runs from -maxSample to maxSample, so centre must point at the middle of the
        // table. In bytes, s = 250 with a correction of 10 makes 260, which is held at 255; the
        // bare cast would wrap it to 4.
        const int v = s[x] + centre[b[x] - s[x]];
        out[x] = Sample(v < 0 ? 0 : v > maxSample ? maxSample : v);
    }
}

// In place (out == s) the body reads each sample before it writes it.
template <typename Sample>
[[gnu::always_inline]] inline void CorrectInPlaceBody(Sample* s, const Sample* __restrict b,
                                                      const int* __restrict centre, int count) {
    constexpr int maxSample = sizeof(Sample) == 2 ? 65535 : 255;
    for (int x = 0; x < count; ++x) {
        const int v = s[x] + centre[b[x] - s[x]];
        s[x] = Sample(v < 0 ? 0 : v > maxSample ? maxSample : v);
    }
}

template <int Step>
[[gnu::always_inline]] inline void SplitBody(const BYTE* __restrict p, BYTE* __restrict y,
                                             BYTE* __restrict cb, BYTE* __restrict cr, int count) {
    for (int i = 0; i < count; ++i) {
        const int b = p[Step * i], g = p[Step * i + 1], r = p[Step * i + 2];
        // Fixed point with 14 fraction bits: the weights add up to 16384, so a gray pixel keeps
        // its value, and 8192 rounds to nearest.
        y[i] = BYTE((4899 * r + 9617 * g + 1868 * b + 8192) >> 14);
        // 2105343 is 128 * 16384 + 8191. With 8191 instead of 8192 no clamp is needed: pure blue
        // gives 8192 * 255 + 2105343 = 4194303, which shifts down to 255, while one more would
        // give 256.
        cb[i] = BYTE((-2765 * r - 5427 * g + 8192 * b + 2105343) >> 14);
        cr[i] = BYTE((8192 * r - 6860 * g - 1332 * b + 2105343) >> 14);
    }
}

template <typename Sample, int Step, int Channels>
[[gnu::always_inline]] inline void BlendBody(const Sample* __restrict n, Sample* __restrict o,
                                             const Sample* __restrict k,
                                             const double* __restrict weight, int count) {
    constexpr float maxSample = sizeof(Sample) == 2 ? 65535.0f : 255.0f;
    for (int x = 0; x < count; ++x) {
        const double v = weight[k[x]];
        for (int c = 0; c < Channels; ++c) {
            // The order of conversions decides the last bit: mix in double, narrow to float, then
            // round. n = 100, o = 101 and v = 0.5 make 100.5, which becomes 100 in the default
            // rounding mode.
            const float mixed = float(n[Step * x + c] * (1.0 - v) + o[Step * x + c] * v);
            const float r = std::nearbyint(mixed);
            o[Step * x + c] = Sample(r < 0.0f ? 0.0f : r > maxSample ? maxSample : r);
        }
    }
}

template <typename Sample>
[[gnu::always_inline]] inline void BlendDispatch(const Sample* n, Sample* o, const Sample* k,
                                                 const double* weight, int count, int step,
                                                 int channels) {
    // Step and channel count become template constants here. At step 4 the fourth sample of o
    // stays as it was, and a combination not listed writes nothing.
    if (step == 1)
        BlendBody<Sample, 1, 1>(n, o, k, weight, count);
    else if (step == 3)
        BlendBody<Sample, 3, 3>(n, o, k, weight, count);
    else if (step == 4 && channels == 3)
        BlendBody<Sample, 4, 3>(n, o, k, weight, count);
}

#ifdef RF_UNSHARP_VECTOR
template <typename Sample>
RF_AVX2 void CorrectAvx2(const Sample* s, const Sample* b, const int* centre, Sample* out,
                         int count) {
    // Only exact equality counts as in place; otherwise the rows must not overlap, because
    // CorrectBody promises the compiler separate memory.
    if (out == s)
        CorrectInPlaceBody(out, b, centre, count);
    else
        CorrectBody(s, b, centre, out, count);
}
RF_AVX2 void SplitAvx2(const BYTE* p, int step, BYTE* y, BYTE* cb, BYTE* cr, int count) {
    if (step == 3)
        SplitBody<3>(p, y, cb, cr, count);
    else
        SplitBody<4>(p, y, cb, cr, count);
}
template <typename Sample>
RF_AVX2 void BlendAvx2(const Sample* n, Sample* o, const Sample* k, const double* weight, int count,
                       int step, int channels) {
    BlendDispatch(n, o, k, weight, count, step, channels);
}
#endif

bool Vector() {
#ifdef RF_UNSHARP_VECTOR
    // The processor is asked once. Initialising a local static is thread-safe, so rows on several
    // threads may call this.
    static const bool avx2 = rfcpu::HasAvx2();
    return avx2;
#else
    return false;
#endif
}

template <typename Sample>
void CorrectPlain(const Sample* s, const Sample* b, const int* centre, Sample* out, int count) {
    if (out == s)
        CorrectInPlaceBody(out, b, centre, count);
    else
        CorrectBody(s, b, centre, out, count);
}

template <typename Sample>
void Correct(const Sample* s, const Sample* b, const int* centre, Sample* out, int count) {
#ifdef RF_UNSHARP_VECTOR
    if (Vector())
        return CorrectAvx2(s, b, centre, out, count);
#endif
    CorrectPlain(s, b, centre, out, count);
}

template <typename Sample>
void Blend(const Sample* n, Sample* o, const Sample* k, const double* weight, int count, int step,
           int channels) {
#ifdef RF_UNSHARP_VECTOR
    if (Vector())
        return BlendAvx2(n, o, k, weight, count, step, channels);
#endif
    BlendDispatch(n, o, k, weight, count, step, channels);
}

} // namespace

void CorrectRow(const BYTE* s, const BYTE* b, const int* centre, BYTE* out, int count) {
    Correct(s, b, centre, out, count);
}
void CorrectRowPlain(const BYTE* s, const BYTE* b, const int* centre, BYTE* out, int count) {
    CorrectPlain(s, b, centre, out, count);
}
void CorrectRow(const WORD* s, const WORD* b, const int* centre, WORD* out, int count) {
    Correct(s, b, centre, out, count);
}
void CorrectRowPlain(const WORD* s, const WORD* b, const int* centre, WORD* out, int count) {
    CorrectPlain(s, b, centre, out, count);
}

void SplitRow8(const BYTE* source, int step, BYTE* y, BYTE* cb, BYTE* cr, int count) {
#ifdef RF_UNSHARP_VECTOR
    if (Vector())
        return SplitAvx2(source, step, y, cb, cr, count);
#endif
    SplitRow8Plain(source, step, y, cb, cr, count);
}
void SplitRow8Plain(const BYTE* source, int step, BYTE* y, BYTE* cb, BYTE* cr, int count) {
    if (step == 3)
        SplitBody<3>(source, y, cb, cr, count);
    else
        SplitBody<4>(source, y, cb, cr, count);
}

void BlendRow(const BYTE* n, BYTE* o, const BYTE* k, const double* weight, int count, int step,
              int channels) {
    Blend(n, o, k, weight, count, step, channels);
}
void BlendRowPlain(const BYTE* n, BYTE* o, const BYTE* k, const double* weight, int count, int step,
                   int channels) {
    BlendDispatch(n, o, k, weight, count, step, channels);
}
// The mask is 16 bits wide here too, so weight needs an entry for every value k holds, up to 65536
// of them.
void BlendRow(const WORD* n, WORD* o, const WORD* k, const double* weight, int count, int step,
              int channels) {
    Blend(n, o, k, weight, count, step, channels);
}
void BlendRowPlain(const WORD* n, WORD* o, const WORD* k, const double* weight, int count, int step,
                   int channels) {
    BlendDispatch(n, o, k, weight, count, step, channels);
}

} // namespace unsharp
