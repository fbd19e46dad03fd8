#include "imaging/LibraryFilterRows.h"

#include "platform/win/CpuFeatures.h"

#include <algorithm>
#include <atomic>

namespace rflibrows {
namespace {

#define RF_AVX2 __attribute__((target("avx2")))
#define RF_LANES __attribute__((always_inline)) inline

std::atomic<int> g_mode{-1};

// Pixels are split into sample planes a chunk at a time, so that the arithmetic runs lane by
// lane on whole vectors.
constexpr int kChunk = 64;

inline int Hold(int v, int maximum) {
    return v < 0 ? 0 : v > maximum ? maximum : v;
}

template <typename T, int Step, bool Bgr>
RF_LANES void MixLanes(const T* in, T* out, int width, int offset, int maximum, double wr,
                       double wb, double wg) {
    int R[kChunk], G[kChunk], B[kChunk], Y[kChunk];
    for (int x0 = 0; x0 < width; x0 += kChunk) {
        const int n = std::min(kChunk, width - x0);
        const T* s = in + std::ptrdiff_t(x0) * Step;
        for (int i = 0; i < n; ++i) {
            R[i] = s[Step * i + (Bgr ? 2 : 0)];
            G[i] = s[Step * i + 1];
            B[i] = s[Step * i + (Bgr ? 0 : 2)];
        }
        for (int i = 0; i < n; ++i)
            Y[i] = Hold(offset + int(wr * R[i] + wb * B[i] + wg * G[i] + 0.5), maximum);
        T* o = out + std::ptrdiff_t(x0) * Step;
        for (int i = 0; i < n; ++i) {
            o[Step * i] = o[Step * i + 1] = o[Step * i + 2] = T(Y[i]);
            if constexpr (Step == 4)
                o[Step * i + 3] = s[Step * i + 3];
        }
    }
}

template <typename T, int Step, bool Bgr>
RF_LANES void SaturateLanes(const T* in, T* out, int width, int maximum, double f,
                            const int (&weight)[3]) {
    int C[3][kChunk], K[kChunk];
    for (int x0 = 0; x0 < width; x0 += kChunk) {
        const int n = std::min(kChunk, width - x0);
        const T* s = in + std::ptrdiff_t(x0) * Step;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                C[c][i] = s[Step * i + c];
        const int(&R)[kChunk] = C[Bgr ? 2 : 0];
        const int(&B)[kChunk] = C[Bgr ? 0 : 2];
        for (int i = 0; i < n; ++i)
            K[i] = (weight[0] * R[i] + weight[1] * C[1][i] + weight[2] * B[i]) >> 8;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < n; ++i)
                C[c][i] = Hold(int(C[c][i] * f + K[i]), maximum);
        T* o = out + std::ptrdiff_t(x0) * Step;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                o[Step * i + c] = T(C[c][i]);
    }
}

template <typename T>
RF_LANES void Order(T& a, T& b) {
    const T lo = a < b ? a : b;
    b = a < b ? b : a;
    a = lo;
}

// The middle of nine and of five by fixed exchange networks, lane by lane over the row.
template <typename T>
RF_LANES void MedianLanes(const T* above, const T* row, const T* below, T* out, int begin, int end,
                          int step, int shape) {
    const std::ptrdiff_t l = -step, r = step;
    if (shape == 0) {
        for (int k = begin; k < end; ++k) {
            T p0 = above[k + l], p1 = above[k], p2 = above[k + r];
            T p3 = row[k + l], p4 = row[k], p5 = row[k + r];
            T p6 = below[k + l], p7 = below[k], p8 = below[k + r];
            Order(p1, p2), Order(p4, p5), Order(p7, p8);
            Order(p0, p1), Order(p3, p4), Order(p6, p7);
            Order(p1, p2), Order(p4, p5), Order(p7, p8);
            Order(p0, p3), Order(p5, p8), Order(p4, p7);
            Order(p3, p6), Order(p1, p4), Order(p2, p5);
            Order(p4, p7), Order(p4, p2), Order(p6, p4);
            Order(p4, p2);
            out[k] = p4;
        }
        return;
    }
    for (int k = begin; k < end; ++k) {
        T p0, p1, p2 = row[k], p3, p4;
        if (shape == 1)
            p0 = above[k], p1 = row[k + l], p3 = row[k + r], p4 = below[k];
        else
            p0 = above[k + l], p1 = above[k + r], p3 = below[k + l], p4 = below[k + r];
        Order(p0, p1), Order(p3, p4), Order(p0, p3);
        Order(p1, p4), Order(p1, p2), Order(p2, p3);
        Order(p1, p2);
        out[k] = p2;
    }
}

// The two forms of each kernel.
template <typename T>
void MedianPlain(const T* above, const T* row, const T* below, T* out, int begin, int end, int step,
                 int shape) {
    MedianLanes(above, row, below, out, begin, end, step, shape);
}
template <typename T, int Step, bool Bgr>
void MixPlain(const T* in, T* out, int width, int offset, int maximum, double wr, double wb,
              double wg) {
    MixLanes<T, Step, Bgr>(in, out, width, offset, maximum, wr, wb, wg);
}
template <typename T, int Step, bool Bgr>
void SaturatePlain(const T* in, T* out, int width, int maximum, double f, const int (&weight)[3]) {
    SaturateLanes<T, Step, Bgr>(in, out, width, maximum, f, weight);
}
#if defined(__x86_64__) || defined(__i386__)
template <typename T>
RF_AVX2 void MedianAvx2(const T* above, const T* row, const T* below, T* out, int begin, int end,
                        int step, int shape) {
    MedianLanes(above, row, below, out, begin, end, step, shape);
}
template <typename T, int Step, bool Bgr>
RF_AVX2 void MixAvx2(const T* in, T* out, int width, int offset, int maximum, double wr, double wb,
                     double wg) {
    MixLanes<T, Step, Bgr>(in, out, width, offset, maximum, wr, wb, wg);
}
template <typename T, int Step, bool Bgr>
RF_AVX2 void SaturateAvx2(const T* in, T* out, int width, int maximum, double f,
                          const int (&weight)[3]) {
    SaturateLanes<T, Step, Bgr>(in, out, width, maximum, f, weight);
}
#endif

template <typename T, int Step, bool Bgr>
void Mix(const T* in, T* out, int width, int offset, int maximum, double wr, double wb, double wg) {
#if defined(__x86_64__) || defined(__i386__)
    if (VectorRowsActive())
        return MixAvx2<T, Step, Bgr>(in, out, width, offset, maximum, wr, wb, wg);
#endif
    MixPlain<T, Step, Bgr>(in, out, width, offset, maximum, wr, wb, wg);
}

template <typename T, int Step, bool Bgr>
void Saturate(const T* in, T* out, int width, int maximum, double f, const int (&weight)[3]) {
#if defined(__x86_64__) || defined(__i386__)
    if (VectorRowsActive())
        return SaturateAvx2<T, Step, Bgr>(in, out, width, maximum, f, weight);
#endif
    SaturatePlain<T, Step, Bgr>(in, out, width, maximum, f, weight);
}

template <typename T>
void Median(const T* above, const T* row, const T* below, T* out, int begin, int end, int step,
            int shape) {
#if defined(__x86_64__) || defined(__i386__)
    if (VectorRowsActive())
        return MedianAvx2(above, row, below, out, begin, end, step, shape);
#endif
    MedianPlain(above, row, below, out, begin, end, step, shape);
}

} // namespace

bool VectorRowsActive() {
    return g_mode.load(std::memory_order_relaxed) != 0 && rfcpu::HasAvx2();
}

void SetVectorRowsForTesting(int mode) {
    g_mode.store(mode);
}

void MixRow(const BYTE* in, BYTE* out, int width, int step, int offset, double wr, double wb,
            double wg) {
    if (step == 4)
        Mix<BYTE, 4, true>(in, out, width, offset, 255, wr, wb, wg);
    else
        Mix<BYTE, 3, true>(in, out, width, offset, 255, wr, wb, wg);
}

void MixRow(const WORD* in, WORD* out, int width, int offset, double wr, double wb, double wg) {
    Mix<WORD, 4, false>(in, out, width, offset, 65535, wr, wb, wg);
}

void SaturateRow(const BYTE* in, BYTE* out, int width, double f, const int (&weight)[3]) {
    Saturate<BYTE, 3, true>(in, out, width, 255, f, weight);
}

void SaturateRow(const WORD* in, WORD* out, int width, double f, const int (&weight)[3]) {
    Saturate<WORD, 4, false>(in, out, width, 65535, f, weight);
}

} // namespace rflibrows

namespace rflibrows {

void MedianInteriorRow(const BYTE* above, const BYTE* row, const BYTE* below, BYTE* out, int begin,
                       int end, int step, int shape) {
    Median(above, row, below, out, begin, end, step, shape);
}

void MedianInteriorRow(const WORD* above, const WORD* row, const WORD* below, WORD* out, int begin,
                       int end, int step, int shape) {
    Median(above, row, below, out, begin, end, step, shape);
}

} // namespace rflibrows
