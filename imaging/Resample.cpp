#include "imaging/Resample.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "imaging/RowLoop.h"
#include "imaging/VectorRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The taps of one output position: the first source index and its normalised weights.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

float Linear(float t) {
    t = std::fabs(t);
    return t < 1.0f ? 1.0f - t : 0.0f;
}

// Catmull-Rom: sharp without the ringing of steeper cubics.
float Cubic(float t) {
    t = std::fabs(t);
    if (t < 1.0f)
        return 1.5f * t * t * t - 2.5f * t * t + 1.0f;
    if (t < 2.0f)
        return -0.5f * t * t * t + 2.5f * t * t - 4.0f * t + 2.0f;
    return 0.0f;
}

std::vector<Taps> BuildTaps(int sourceSize, int targetSize, bool cubic) {
    const double scale = static_cast<double>(sourceSize) / targetSize;
    const double stretch = std::max(1.0, scale);
    const double support = (cubic ? 2.0 : 1.0) * stretch;
    std::vector<Taps> taps(targetSize);
    for (int i = 0; i < targetSize; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        const int first = static_cast<int>(std::floor(centre - support)) + 1;
        const int last = static_cast<int>(std::ceil(centre + support)) - 1;
        Taps& t = taps[i];
        t.first = std::max(0, first);
        const int end = std::min(sourceSize - 1, last);
        float sum = 0.0f;
        for (int k = t.first; k <= end; ++k) {
            const float x = static_cast<float>((k - centre) / stretch);
            const float w = cubic ? Cubic(x) : Linear(x);
            t.weights.push_back(w);
            sum += w;
        }
        if (t.weights.empty()) {
            t.first = std::clamp(static_cast<int>(std::lround(centre)), 0, sourceSize - 1);
            t.weights.push_back(1.0f);
            sum = 1.0f;
        }
        for (float& w : t.weights)
            w /= sum;
    }
    return taps;
}

// The taps of every position along one axis in three flat arrays: position i reads count[i]
// source samples from first[i], weighted by weights[offset[i]] on.
struct TapTable {
    std::vector<int> first, count, offset;
    std::vector<float> weights;
    int widest = 0;
};

TapTable Flatten(const std::vector<Taps>& taps) {
    TapTable table;
    for (const Taps& t : taps) {
        table.first.push_back(t.first);
        table.count.push_back(static_cast<int>(t.weights.size()));
        table.offset.push_back(static_cast<int>(table.weights.size()));
        table.weights.insert(table.weights.end(), t.weights.begin(), t.weights.end());
        table.widest = std::max(table.widest, static_cast<int>(t.weights.size()));
    }
    return table;
}

// Floats the across pass may read past the line's end (a fourth lane beside three channels).
constexpr int kLineSlack = 4;

// One target row from its line of vertical sums. Clamping before rounding equals clamping
// after it, as both limits are whole numbers.
template <typename T, int N, int Max>
void FilterAcross(const float* line, const TapTable& columns, int tw, T* out) {
#if defined(__SSE2__)
    if constexpr (N == 3 || N == 4) {
        const __m128 low = _mm_setzero_ps(), high = _mm_set1_ps(static_cast<float>(Max));
        for (int x = 0; x < tw; ++x) {
            const float* p = line + N * columns.first[x];
            const float* w = columns.weights.data() + columns.offset[x];
            __m128 sum = _mm_setzero_ps();
            for (int k = 0, n = columns.count[x]; k < n; ++k, p += N)
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(p)));
            alignas(16) int v[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(v),
                            _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(sum, low), high)));
            for (int ch = 0; ch < N; ++ch)
                out[N * x + ch] = static_cast<T>(v[ch]);
        }
        return;
    }
#endif
    for (int x = 0; x < tw; ++x) {
        const float* p = line + N * columns.first[x];
        const float* w = columns.weights.data() + columns.offset[x];
        float sum[N] = {};
        for (int k = 0, n = columns.count[x]; k < n; ++k, p += N)
            for (int ch = 0; ch < N; ++ch)
                sum[ch] += w[k] * p[ch];
        for (int ch = 0; ch < N; ++ch)
            out[N * x + ch] =
                static_cast<T>(std::clamp(std::lrint(sum[ch]), 0L, static_cast<long>(Max)));
    }
}

// Each target row first combines its source rows into one line of floats, then filters the
// line across; no whole-image intermediate is needed and every row is independent.
template <typename T, int N, int Max>
bool ResampleRows(const CDIB& src, const CDIB& dst, bool cubic, ImageProgressCallback progress,
                  void* user) {
    const int sw = src.GetWidth(), sh = src.GetHeight();
    const int tw = dst.GetWidth(), th = dst.GetHeight();
    const TapTable columns = Flatten(BuildTaps(sw, tw, cubic));
    const TapTable rows = Flatten(BuildTaps(sh, th, cubic));
    const int lineLength = sw * N;
    std::atomic<bool> goOn{true};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForRanges(0, th, kRowsPerPart, [&](int first, int last) {
        std::vector<float> line(lineLength + kLineSlack);
        std::vector<const T*> sources(rows.widest);
        for (int y = first; y < last; ++y) {
            if (!goOn.load(std::memory_order_relaxed))
                return;
            const int taps = rows.count[y];
            for (int k = 0; k < taps; ++k)
                sources[k] = reinterpret_cast<const T*>(src.GetRow(rows.first[y] + k));
            rfrows::WeightedRowSum(sources.data(), rows.weights.data() + rows.offset[y], taps,
                                   lineLength, line.data());
            FilterAcross<T, N, Max>(line.data(), columns, tw, reinterpret_cast<T*>(dst.GetRow(y)));
            if (progress && std::this_thread::get_id() == caller &&
                !progress(user, static_cast<UINT>(y), static_cast<UINT>(th)))
                goOn.store(false, std::memory_order_relaxed);
        }
    });
    return goOn.load();
}

} // namespace

CResample::CResample() {
    supportedFormats = {PF_GRAY8, PF_BGR24, PF_BGRA32, PF_RGBA64, PF_GRAY16};
}

CDIBPtr CResample::Apply(const CDIBPtr& input, CFilterParams& params) {
    auto* p = dynamic_cast<CResampleParams*>(&params);
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!p || !input || !factory || p->targetWidth <= 0 || p->targetHeight <= 0)
        return CDIBPtr();
    const CDIB& src = input.Deref();
    const int code = src.GetPixelFormat();
    if (!IsFormatSupported(code, params) ||
        !IsOutputSizeAllowed(p->targetWidth, p->targetHeight, src.GetBitCount()))
        return CDIBPtr();
    CDIBPtr target =
        factory->GetDIB(p->targetWidth, p->targetHeight, src.GetBitCount(), src.GetPaletteSize(),
                        src.GetPalette(), nullptr, code == PF_GRAY16, 0);
    if (!target)
        return CDIBPtr();
    const bool cubic = p->method == 5 || p->method == 9;
    bool ok = false;
    const CDIB& dst = target.Deref();
    ImageProgressCallback fn = p->progress;
    void* user = p->progressUser;
    switch (code) {
    case PF_GRAY8:
        ok = ResampleRows<BYTE, 1, 255>(src, dst, cubic, fn, user);
        break;
    case PF_BGR24:
        ok = ResampleRows<BYTE, 3, 255>(src, dst, cubic, fn, user);
        break;
    case PF_BGRA32:
        ok = ResampleRows<BYTE, 4, 255>(src, dst, cubic, fn, user);
        break;
    case PF_RGBA64:
        ok = ResampleRows<WORD, 4, 65535>(src, dst, cubic, fn, user);
        break;
    case PF_GRAY16:
        ok = ResampleRows<WORD, 1, 65535>(src, dst, cubic, fn, user);
        break;
    }
    return ok ? target : CDIBPtr();
}
