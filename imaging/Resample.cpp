#include "imaging/Resample.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "imaging/RowLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

bool CResampleParams::Equals(const CFilterParams& other) const {
    const auto* o = dynamic_cast<const CResampleParams*>(&other);
    return o && width == o->width && height == o->height && method == o->method && flag == o->flag;
}

std::unique_ptr<CFilterParams> CResampleParams::Clone() const {
    return std::make_unique<CResampleParams>(*this);
}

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

// Each target row first combines its source rows into one line of floats, then filters the
// line across; no whole-image intermediate is needed and every row is independent.
template <typename T, int N, int Max>
bool ResampleRows(const CDIB& src, const CDIB& dst, bool cubic, ImageProgressCallback progress,
                  void* user) {
    const int sw = src.GetWidth(), sh = src.GetHeight();
    const int tw = dst.GetWidth(), th = dst.GetHeight();
    const std::vector<Taps> columns = BuildTaps(sw, tw, cubic);
    const std::vector<Taps> rows = BuildTaps(sh, th, cubic);
    const int lineLength = sw * N;
    std::atomic<bool> goOn{true};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForRanges(0, th, kRowsPerPart, [&](int first, int last) {
        std::vector<float> line(lineLength);
        for (int y = first; y < last; ++y) {
            if (!goOn.load(std::memory_order_relaxed))
                return;
            const Taps& t = rows[y];
            std::fill(line.begin(), line.end(), 0.0f);
            float* acc = line.data();
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const float w = t.weights[k];
                const T* in = reinterpret_cast<const T*>(src.GetRow(t.first + static_cast<int>(k)));
                for (int i = 0; i < lineLength; ++i)
                    acc[i] += w * in[i];
            }
            T* out = reinterpret_cast<T*>(dst.GetRow(y));
            for (int x = 0; x < tw; ++x) {
                const Taps& c = columns[x];
                float sum[N] = {};
                const float* p = acc + N * c.first;
                for (std::size_t k = 0; k < c.weights.size(); ++k, p += N)
                    for (int ch = 0; ch < N; ++ch)
                        sum[ch] += c.weights[k] * p[ch];
                for (int ch = 0; ch < N; ++ch)
                    out[N * x + ch] =
                        static_cast<T>(std::clamp(std::lrint(sum[ch]), 0L, static_cast<long>(Max)));
            }
            if (progress && std::this_thread::get_id() == caller &&
                !progress(user, static_cast<UINT>(y), static_cast<UINT>(th)))
                goOn.store(false, std::memory_order_relaxed);
        }
    });
    return goOn.load();
}

} // namespace

CResample::CResample() {
    m_formats = {PF_GRAY8, PF_BGR24, PF_BGRA32, PF_RGBA64, PF_GRAY16};
}

bool CResample::Apply(CDIBPtr& result, const CDIBPtr& input, CFilterParams& params) {
    result.Reset();
    auto* p = dynamic_cast<CResampleParams*>(&params);
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!p || !input || !factory || p->width <= 0 || p->height <= 0)
        return false;
    const CDIB& src = input.Deref();
    const int code = src.GetPixelFormat();
    if (!IsFormatSupported(code))
        return false;
    CDIBPtr target = factory->GetDIB(p->width, p->height, src.GetBitCount(), src.GetPaletteSize(),
                                     src.GetPalette(), nullptr, code == PF_GRAY16, 0);
    if (!target)
        return false;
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
    if (ok)
        result = target;
    return ok;
}
