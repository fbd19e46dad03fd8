#include "platform/d2d/Raster.h"

#include "platform/win/CpuFeatures.h"
#include "platform/win/KeptBlocks.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
// GCC 12 warns about the deliberately undefined registers inside its AVX-512 headers.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#define RF_RASTER_AVX512 __attribute__((target("avx512f")))
#endif

namespace rfd2d {

RectL OuterPixels(const D2D1_RECT_F& r) {
    auto clampL = [](double v) {
        return static_cast<LONG>(std::clamp(v, double(-kInfiniteExtent), double(kInfiniteExtent)));
    };
    return {clampL(std::floor(r.left)), clampL(std::floor(r.top)), clampL(std::ceil(r.right)),
            clampL(std::ceil(r.bottom))};
}

namespace {

// Free buffers kept for reuse; a few frames' worth of full-size intermediates.
class BufferPool {
public:
    static BufferPool& Instance() {
        static BufferPool pool;
        return pool;
    }
    std::unique_ptr<float[]> Take(std::size_t n, std::size_t* capacity) {
        std::lock_guard lock(mutex_);
        // The smallest that fits: a first fit lets a small request take the buffer a larger
        // one of the same drawing needs next, which then comes fresh from the system.
        std::size_t best = free_.size();
        for (std::size_t i = 0; i < free_.size(); ++i)
            if (free_[i].capacity >= n && free_[i].capacity <= n * 2 &&
                (best == free_.size() || free_[i].capacity < free_[best].capacity))
                best = i;
        if (best < free_.size()) {
            *capacity = free_[best].capacity;
            held_ -= free_[best].capacity;
            auto p = std::move(free_[best].data);
            free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(best));
            return p;
        }
        *capacity = n;
        auto fresh = std::make_unique_for_overwrite<float[]>(n);
        // Frame-sized intermediates fault in on 2 MB pages: one fault and one cleared page where
        // 4 KB pages take 512 of each, from threads that would otherwise queue on the kernel.
        if (n * sizeof(float) >= rfmem::kLargeBlock)
            rfmem::PreferLargePages(fresh.get(), n * sizeof(float));
        return fresh;
    }
    // Over the count or the bytes, the buffers given longest ago go first. A drawing's bands
    // take and give back their band-sized buffers again and again while its full-size ones stay
    // out; a band buffer let go to the heap comes back unmapped and faults every page again.
    void Give(std::unique_ptr<float[]> p, std::size_t capacity) {
        std::lock_guard lock(mutex_);
        if (capacity > kMaxFloats)
            return;
        std::size_t drop = 0;
        while (drop < free_.size() &&
               (free_.size() - drop >= kMaxFree || held_ + capacity > kMaxFloats))
            held_ -= free_[drop++].capacity;
        free_.erase(free_.begin(), free_.begin() + static_cast<std::ptrdiff_t>(drop));
        held_ += capacity;
        free_.push_back({std::move(p), capacity});
    }

private:
    static constexpr std::size_t kMaxFree = 128;
    // 4 GiB of floats at most.
    static constexpr std::size_t kMaxFloats = std::size_t(1024) << 20;
    struct Entry {
        std::unique_ptr<float[]> data;
        std::size_t capacity;
    };
    std::size_t held_ = 0;
    std::mutex mutex_;
    std::vector<Entry> free_;
};

} // namespace

FloatImage::FloatImage(const RectL& rect) : rect_(rect), stride_(std::size_t(rect.Width()) * 4) {
    const std::size_t n = std::max<std::size_t>(stride_ * std::size_t(rect.Height()), 4);
    data_ = BufferPool::Instance().Take(n, &capacity_);
}

FloatImage::~FloatImage() {
    if (data_)
        BufferPool::Instance().Give(std::move(data_), capacity_);
}

FloatImage& FloatImage::operator=(FloatImage&& other) noexcept {
    if (this == &other)
        return *this;
    if (data_)
        BufferPool::Instance().Give(std::move(data_), capacity_);
    rect_ = other.rect_;
    stride_ = other.stride_;
    capacity_ = other.capacity_;
    data_ = std::move(other.data_);
    other.rect_ = RectL{};
    other.stride_ = other.capacity_ = 0;
    return *this;
}

void FloatImage::Reshape(const RectL& rect) {
    const std::size_t stride = std::size_t(rect.Width()) * 4;
    const std::size_t n = std::max<std::size_t>(stride * std::size_t(rect.Height()), 4);
    if (!data_ || n > capacity_) {
        FloatImage bigger(rect);
        std::swap(*this, bigger);
        return;
    }
    rect_ = rect;
    stride_ = stride;
}

void FloatImage::Clear() {
    const LONG h = rect_.Height();
    rfpar::ForEach(LONG(0), h, LONG(64), [&](LONG y) {
        std::memset(data_.get() + std::size_t(y) * stride_, 0, stride_ * sizeof(float));
    });
}

void FloatImage::ClearOutside(const RectL& inner) {
    const RectL in = inner.Intersect(rect_);
    for (LONG y = rect_.t; y < rect_.b; ++y) {
        float* row = At(rect_.l, y);
        if (in.Empty() || y < in.t || y >= in.b) {
            std::memset(row, 0, stride_ * sizeof(float));
            continue;
        }
        std::memset(row, 0, std::size_t(in.l - rect_.l) * 4 * sizeof(float));
        std::memset(At(in.r, y), 0, std::size_t(rect_.r - in.r) * 4 * sizeof(float));
    }
}

UINT32 BytesPerPixel(DXGI_FORMAT format) {
    switch (format) {
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        return 4;
    case DXGI_FORMAT_R16G16B16A16_UNORM:
        return 8;
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        return 16;
    case DXGI_FORMAT_A8_UNORM:
        return 1;
    default:
        return 0;
    }
}

bool IsSupportedFormat(DXGI_FORMAT format) {
    return BytesPerPixel(format) != 0;
}

namespace {

// The 8-bit BGRA rows are every layer's storage, so their conversions get explicit vector code;
// the compiler leaves the channel swap and the narrowing scalar. Both paths compute exactly what
// the scalar tail does.
constexpr float k8 = 1.f / 255.f;

#if defined(__x86_64__)
// Within each pixel's four lanes: blue and red change places.
RF_RASTER_AVX512 inline __m512i SwapRedBlue() {
    return _mm512_setr_epi32(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
}

// Four pixels a vector; the pixels done.
RF_RASTER_AVX512 LONG LoadBgra8Avx512(const BYTE* src, LONG count, bool opaque, float* dst) {
    const __m512 scale = _mm512_set1_ps(k8), one = _mm512_set1_ps(1.f);
    const __m512i swap = SwapRedBlue();
    const __mmask16 alpha = opaque ? 0x8888 : 0;
    LONG i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        __m512 v = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(px)), scale);
        v = _mm512_permutexvar_ps(swap, v);
        _mm512_storeu_ps(dst + 4 * i, _mm512_mask_blend_ps(alpha, v, one));
    }
    return i;
}

RF_RASTER_AVX512 LONG StoreBgra8Avx512(const float* src, LONG count, BYTE* dst) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.f);
    const __m512 scale = _mm512_set1_ps(255.f), half = _mm512_set1_ps(0.5f);
    const __m512i swap = SwapRedBlue();
    LONG i = 0;
    for (; i + 4 <= count; i += 4) {
        __m512 v = _mm512_permutexvar_ps(swap, _mm512_loadu_ps(src + 4 * i));
        // max(v, 0) answers 0 for NaN, as Quantise8 does.
        v = _mm512_min_ps(_mm512_max_ps(v, zero), one);
        const __m512i q = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(v, scale), half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm512_cvtusepi32_epi8(q));
    }
    return i;
}
#endif

void LoadBgra8(const BYTE* src, LONG count, bool opaque, float* dst) {
    LONG i = 0;
#if defined(__x86_64__)
    if (rfcpu::HasAvx512F())
        i = LoadBgra8Avx512(src, count, opaque, dst);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128 scale = _mm_set1_ps(k8);
    const __m128 alphaMask = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    const __m128 one = _mm_set1_ps(1.f);
    for (; i + 4 <= count; i += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        const __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
        const __m128i q[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                              _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
        for (int k = 0; k < 4; ++k) {
            __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(q[k]), scale);
            v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
            if (opaque)
                v = _mm_or_ps(_mm_andnot_ps(alphaMask, v), _mm_and_ps(alphaMask, one));
            _mm_storeu_ps(dst + 4 * (i + k), v);
        }
    }
#endif
    for (; i < count; ++i) {
        dst[4 * i + 0] = src[4 * i + 2] * k8;
        dst[4 * i + 1] = src[4 * i + 1] * k8;
        dst[4 * i + 2] = src[4 * i + 0] * k8;
        dst[4 * i + 3] = opaque ? 1.f : src[4 * i + 3] * k8;
    }
}

// Clamped to [0, 1] (NaN to 0), scaled and rounded half up.
inline BYTE Quantise8(float v) {
    v = v > 0.f ? v : 0.f;
    v = v < 1.f ? v : 1.f;
    return static_cast<BYTE>(static_cast<int>(v * 255.f + 0.5f));
}

void StoreBgra8(const float* src, LONG count, BYTE* dst) {
    LONG i = 0;
#if defined(__x86_64__)
    if (rfcpu::HasAvx512F())
        i = StoreBgra8Avx512(src, count, dst);
#endif
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f);
    const __m128 scale = _mm_set1_ps(255.f), half = _mm_set1_ps(0.5f);
    for (; i + 4 <= count; i += 4) {
        __m128i q[4];
        for (int k = 0; k < 4; ++k) {
            __m128 v = _mm_loadu_ps(src + 4 * (i + k));
            v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
            // max(v, 0) answers 0 for NaN, as Quantise8 does.
            v = _mm_min_ps(_mm_max_ps(v, zero), one);
            q[k] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
        }
        const __m128i packed =
            _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), packed);
    }
#endif
    for (; i < count; ++i) {
        dst[4 * i + 0] = Quantise8(src[4 * i + 2]);
        dst[4 * i + 1] = Quantise8(src[4 * i + 1]);
        dst[4 * i + 2] = Quantise8(src[4 * i + 0]);
        dst[4 * i + 3] = Quantise8(src[4 * i + 3]);
    }
}

} // namespace

void LoadRow(DXGI_FORMAT format, D2D1_ALPHA_MODE alpha, const BYTE* src, LONG count, float* dst) {
    const bool opaque = alpha == D2D1_ALPHA_MODE_IGNORE;
    constexpr float k16 = 1.f / 65535.f;
    switch (format) {
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        LoadBgra8(src, count, opaque, dst);
        break;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        for (LONG i = 0; i < count; ++i) {
            for (int c = 0; c < 4; ++c)
                dst[4 * i + c] = src[4 * i + c] * k8;
            if (opaque)
                dst[4 * i + 3] = 1.f;
        }
        break;
    case DXGI_FORMAT_R16G16B16A16_UNORM: {
        const auto* s = reinterpret_cast<const UINT16*>(src);
        for (LONG i = 0; i < count * 4; ++i)
            dst[i] = s[i] * k16;
        if (opaque)
            for (LONG i = 0; i < count; ++i)
                dst[4 * i + 3] = 1.f;
        break;
    }
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        std::memcpy(dst, src, std::size_t(count) * 16);
        if (opaque)
            for (LONG i = 0; i < count; ++i)
                dst[4 * i + 3] = 1.f;
        break;
    case DXGI_FORMAT_A8_UNORM:
        for (LONG i = 0; i < count; ++i) {
            dst[4 * i + 0] = dst[4 * i + 1] = dst[4 * i + 2] = 0.f;
            dst[4 * i + 3] = src[i] * k8;
        }
        break;
    default:
        std::memset(dst, 0, std::size_t(count) * 16);
    }
}

namespace {
inline UINT16 To16(float v) {
    v = v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
    return static_cast<UINT16>(v * 65535.f + 0.5f);
}
} // namespace

void StoreRow(DXGI_FORMAT format, const float* src, LONG count, BYTE* dst) {
    switch (format) {
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        StoreBgra8(src, count, dst);
        break;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        for (LONG i = 0; i < count * 4; ++i)
            dst[i] = Quantise8(src[i]);
        break;
    case DXGI_FORMAT_R16G16B16A16_UNORM: {
        auto* d = reinterpret_cast<UINT16*>(dst);
        for (LONG i = 0; i < count * 4; ++i)
            d[i] = To16(src[i]);
        break;
    }
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        std::memcpy(dst, src, std::size_t(count) * 16);
        break;
    case DXGI_FORMAT_A8_UNORM:
        for (LONG i = 0; i < count; ++i)
            dst[i] = Quantise8(src[4 * i + 3]);
        break;
    default:
        break;
    }
}

void SampleNearest(const FloatImage& img, const RectL& cr, float x, float y, float* out) {
    const LONG ix = ClampL(static_cast<LONG>(std::floor(x)), cr.l, cr.r - 1);
    const LONG iy = ClampL(static_cast<LONG>(std::floor(y)), cr.t, cr.b - 1);
    const float* p = img.At(ix, iy);
    for (int c = 0; c < 4; ++c)
        out[c] = p[c];
}

void SampleBilinear(const FloatImage& img, const RectL& cr, float x, float y, float* out) {
    BilinearAt(img, cr, x, y, out);
}

namespace {
// Catmull-Rom weights for the four taps around a fraction t.
inline void CubicWeights(float t, float* w) {
    const float t2 = t * t, t3 = t2 * t;
    w[0] = 0.5f * (-t3 + 2 * t2 - t);
    w[1] = 0.5f * (3 * t3 - 5 * t2 + 2);
    w[2] = 0.5f * (-3 * t3 + 4 * t2 + t);
    w[3] = 0.5f * (t3 - t2);
}
} // namespace

void SampleCubic(const FloatImage& img, const RectL& cr, float x, float y, float* out) {
    const float fx = x - 0.5f, fy = y - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    float wx[4], wy[4];
    CubicWeights(fx - x0f, wx);
    CubicWeights(fy - y0f, wy);
    const LONG x0 = static_cast<LONG>(x0f) - 1, y0 = static_cast<LONG>(y0f) - 1;
    float acc[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; ++j) {
        const LONG yy = ClampL(y0 + j, cr.t, cr.b - 1);
        float row[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const float* p = img.At(ClampL(x0 + i, cr.l, cr.r - 1), yy);
            for (int c = 0; c < 4; ++c)
                row[c] += wx[i] * p[c];
        }
        for (int c = 0; c < 4; ++c)
            acc[c] += wy[j] * row[c];
    }
    // Cubic overshoot must not leave the premultiplied range.
    const float a = std::clamp(acc[3], 0.f, 1.f);
    for (int c = 0; c < 3; ++c)
        out[c] = std::clamp(acc[c], 0.f, a);
    out[3] = a;
}

SampleFn SamplerFor(D2D1_INTERPOLATION_MODE mode) {
    switch (mode) {
    case D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR:
        return &SampleNearest;
    case D2D1_INTERPOLATION_MODE_CUBIC:
    case D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC:
        return &SampleCubic;
    default:
        return &SampleBilinear;
    }
}

Projective Projective::From3x2(const D2D1_MATRIX_3X2_F& a) {
    Projective p;
    p.m[0][0] = a._11, p.m[0][1] = a._12, p.m[0][2] = 0;
    p.m[1][0] = a._21, p.m[1][1] = a._22, p.m[1][2] = 0;
    p.m[2][0] = a._31, p.m[2][1] = a._32, p.m[2][2] = 1;
    return p;
}

Projective Projective::From4x4(const D2D1_MATRIX_4X4_F& a) {
    Projective p;
    p.m[0][0] = a._11, p.m[0][1] = a._12, p.m[0][2] = a._14;
    p.m[1][0] = a._21, p.m[1][1] = a._22, p.m[1][2] = a._24;
    p.m[2][0] = a._41, p.m[2][1] = a._42, p.m[2][2] = a._44;
    return p;
}

Projective Projective::Then(const Projective& n) const {
    Projective r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][0] * n.m[0][j] + m[i][1] * n.m[1][j] + m[i][2] * n.m[2][j];
    return r;
}

bool Projective::Invert(Projective* out) const {
    const auto& a = m;
    const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    if (std::fabs(det) < 1e-12)
        return false;
    const double k = 1.0 / det;
    auto& r = out->m;
    r[0][0] = c00 * k;
    r[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k;
    r[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k;
    r[1][0] = c01 * k;
    r[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k;
    r[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k;
    r[2][0] = c02 * k;
    r[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k;
    r[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k;
    return true;
}

void Projective::Map(double x, double y, double* ox, double* oy, double* ow) const {
    *ox = x * m[0][0] + y * m[1][0] + m[2][0];
    *oy = x * m[0][1] + y * m[1][1] + m[2][1];
    *ow = x * m[0][2] + y * m[1][2] + m[2][2];
}

bool Projective::MapCorners(double l, double t, double r, double b, double* box) const {
    box[0] = box[1] = 1e30;
    box[2] = box[3] = -1e30;
    bool front = true;
    for (double x : {l, r})
        for (double y : {t, b}) {
            double X, Y, W;
            Map(x, y, &X, &Y, &W);
            front = front && W > 1e-9;
            box[0] = std::min(box[0], X / W), box[2] = std::max(box[2], X / W);
            box[1] = std::min(box[1], Y / W), box[3] = std::max(box[3], Y / W);
        }
    return front;
}

} // namespace rfd2d
