#include "imaging/Convolution.h"

#include "imaging/LibraryFilterSupport.h"
#include "platform/win/CpuFeatures.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Rows [0, height) over the pool in ranges; range(first, last, keepGoing) runs the rows of one
// range with a buffer of its own and answers false when asked to stop.
template <typename Range>
bool RunRowRanges(int height, Range&& range) {
    std::atomic<bool> keepGoing{true};
    rfpar::ForRanges(0, height, 8, [&](int first, int last) {
        if (keepGoing.load(std::memory_order_relaxed) && !range(first, last, keepGoing))
            keepGoing.store(false, std::memory_order_relaxed);
    });
    return keepGoing.load();
}

// The kernel as the rows apply it: its side and the entries that are not 0.
struct KernelTaps {
    struct Tap {
        int row, column; // offsets from the centre
        std::uint32_t weight;
    };
    int side = 0;
    int half = 0;
    std::vector<Tap> taps;
};

KernelTaps TapsOf(const std::vector<int>& kernel, int side) {
    KernelTaps t;
    t.side = side;
    t.half = side / 2;
    for (int j = 0; j < side; ++j)
        for (int k = 0; k < side; ++k)
            if (const int w = kernel[std::size_t(j) * std::size_t(side) + std::size_t(k)])
                t.taps.push_back({j - t.half, k - t.half, std::uint32_t(w)});
    return t;
}

// How a channel sum becomes a byte: divided (truncating toward zero) when asked, the bias
// added, held to [0, 255]. Where every sum stays within 2^22 the divisions run in float, which
// is exact there (the error of a float quotient is below 1 / |divisor|, and a whole quotient is
// exact), and the rest in int32; otherwise in double, exact for every int32.
struct SumToByte {
    enum Mode { kWhole, kFloat, kDouble };
    Mode mode = kWhole;
    bool divide = false;
    int divisor = 1;
    long long bias = 0;
};

constexpr long long kSmallSums = 1 << 22;

// q held to a byte.
__attribute__((always_inline)) inline BYTE HoldByte(int q) {
    return BYTE(q < 0 ? 0 : q > 255 ? 255 : q);
}

template <SumToByte::Mode M>
__attribute__((always_inline)) inline void
FinishLanes(const std::uint32_t* __restrict acc, BYTE* __restrict out, int n, const SumToByte& t) {
    if constexpr (M == SumToByte::kWhole) {
        // |sum| <= 2^22 and the bias held to +-2^23 cannot leave int32.
        const int bias = int(std::clamp<long long>(t.bias, -(1 << 23), 1 << 23));
        for (int i = 0; i < n; ++i)
            out[i] = HoldByte(std::int32_t(acc[i]) + bias);
    } else if constexpr (M == SumToByte::kFloat) {
        const float divisor = float(t.divisor);
        const int bias = int(std::clamp<long long>(t.bias, -(1 << 23), 1 << 23));
        for (int i = 0; i < n; ++i)
            out[i] = HoldByte(int(float(std::int32_t(acc[i])) / divisor) + bias);
    } else {
        // The sums wrap as int32 sums would; unsigned arithmetic kept that defined.
        const double divisor = t.divide ? double(t.divisor) : 1.0;
        const double bias = double(t.bias);
        for (int i = 0; i < n; ++i) {
            const double v = std::trunc(double(std::int32_t(acc[i])) / divisor) + bias;
            out[i] = BYTE(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
}

__attribute__((always_inline)) inline void
AddTap(std::uint32_t* __restrict acc, const BYTE* __restrict src, std::uint32_t w, int n) {
    for (int i = 0; i < n; ++i)
        acc[i] += w * src[i];
}

// Samples [begin, end) of one row whose every tap lies inside the row, tapRows[k] being the
// sample tap k reads for begin; in chunks whose sums stay in the first-level cache.
__attribute__((always_inline)) inline void InteriorLanes(const BYTE* const* tapRows,
                                                         const KernelTaps& kernel, int begin,
                                                         int end, BYTE* out, const SumToByte& t) {
    constexpr int kChunk = 1536;
    alignas(32) std::uint32_t acc[kChunk];
    for (int c0 = begin; c0 < end; c0 += kChunk) {
        const int n = std::min(kChunk, end - c0);
        std::fill(acc, acc + n, 0u);
#pragma GCC unroll 1
        for (std::size_t k = 0; k < kernel.taps.size(); ++k)
            AddTap(acc, tapRows[k] + (c0 - begin), kernel.taps[k].weight, n);
        switch (t.mode) {
        case SumToByte::kWhole:
            FinishLanes<SumToByte::kWhole>(acc, out + c0, n, t);
            break;
        case SumToByte::kFloat:
            FinishLanes<SumToByte::kFloat>(acc, out + c0, n, t);
            break;
        default:
            FinishLanes<SumToByte::kDouble>(acc, out + c0, n, t);
            break;
        }
    }
}

void InteriorPlain(const BYTE* const* tapRows, const KernelTaps& kernel, int begin, int end,
                   BYTE* out, const SumToByte& t) {
    InteriorLanes(tapRows, kernel, begin, end, out, t);
}
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void InteriorAvx2(const BYTE* const* tapRows,
                                                  const KernelTaps& kernel, int begin, int end,
                                                  BYTE* out, const SumToByte& t) {
    InteriorLanes(tapRows, kernel, begin, end, out, t);
}
#endif

// One pixel within half the side of an edge: every tap reads its neighbour clamped.
void BorderPixel(const CDIB& in, int x, int y, const KernelTaps& kernel, const SumToByte& t,
                 BYTE* out) {
    const int width = in.GetWidth(), height = in.GetHeight();
    std::uint32_t acc[3] = {0, 0, 0};
    for (const KernelTaps::Tap& tap : kernel.taps) {
        const BYTE* p = in.GetRow(std::clamp(y + tap.row, 0, height - 1)) +
                        3 * std::clamp(x + tap.column, 0, width - 1);
        for (int c = 0; c < 3; ++c)
            acc[c] += tap.weight * p[c];
    }
    FinishLanes<SumToByte::kDouble>(acc, out, 3, t);
}

// One output row: the interior columns as vector lanes, the columns by the edges one by one;
// tapRows has room for a row pointer per tap.
void ConvolveRow(const CDIB& out, const CDIB& in, int y, const KernelTaps& kernel,
                 const SumToByte& toByte, const BYTE** tapRows) {
    const int width = in.GetWidth(), height = in.GetHeight();
    const int half = kernel.half;
    BYTE* dst = out.GetRow(y);
    const bool rowInside = y >= half && y < height - half;
    if (rowInside && width > 2 * half) {
        for (std::size_t k = 0; k < kernel.taps.size(); ++k)
            tapRows[k] = in.GetRow(y + kernel.taps[k].row) + 3 * (half + kernel.taps[k].column);
#if defined(__x86_64__) || defined(__i386__)
        if (rfcpu::HasAvx2())
            InteriorAvx2(tapRows, kernel, 3 * half, 3 * (width - half), dst, toByte);
        else
#endif
            InteriorPlain(tapRows, kernel, 3 * half, 3 * (width - half), dst, toByte);
    }
    for (int x = 0; x < width; ++x) {
        if (rowInside && x == half && width > 2 * half)
            x = width - half;
        if (x < width)
            BorderPixel(in, x, y, kernel, toByte, dst + 3 * x);
    }
}

void RestoreBorderRow(const CDIB& out, const CDIB& in, int y, int half) {
    const int width = in.GetWidth(), height = in.GetHeight();
    const BYTE* src = in.GetRow(y);
    BYTE* dst = out.GetRow(y);
    if (y < half || y >= height - half) {
        std::copy(src, src + 3 * std::size_t(width), dst);
        return;
    }
    std::copy(src, src + 3 * half, dst);
    std::copy(src + 3 * (width - half), src + 3 * width, dst + 3 * (width - half));
}

// row(y, scratch) for every row over the pool, scratch being row pointers of one range; the
// calling thread reports (its row, height) after each of its rows, and a 0 answer stops every
// thread before its next row.
template <typename Row>
bool ReportedRows(int height, const CFilterParams& params, Row&& row) {
    const std::thread::id caller = std::this_thread::get_id();
    return RunRowRanges(height, [&](int first, int last, const std::atomic<bool>& keepGoing) {
        const bool reports = std::this_thread::get_id() == caller;
        std::vector<const BYTE*> scratch;
        for (int y = first; y < last; ++y) {
            if (!keepGoing.load(std::memory_order_relaxed))
                return false;
            row(y, scratch);
            if (reports && !ReportProgress(params, y, height))
                return false;
        }
        return true;
    });
}

} // namespace

int CConvolve::ConvolveRows(const CDIB& out, const CDIB& in, const CConvolveParams& params) {
    const std::size_t count = params.kernel.size();
    if (count % 2 == 0) {
        LogWarning("imaging", "convolve: a kernel of %zu entries refused (even)", count);
        return 0;
    }
    const int side = int(std::sqrt(double(count)));
    const int width = in.GetWidth(), height = in.GetHeight();
    if (width < side || height < side) {
        LogWarning("imaging", "convolve: the %d x %d image is smaller than the kernel side %d",
                   width, height, side);
        return 0;
    }
    if (in.GetBitCount() != 24 || out.GetBitCount() != 24 || out.GetWidth() != width ||
        out.GetHeight() != height) {
        LogWarning("imaging", "convolve: %d-bit input or output of another shape refused",
                   in.GetBitCount());
        return 0;
    }
    std::uint32_t wrappedSum = 0;
    for (const int entry : params.kernel)
        wrappedSum += std::uint32_t(entry);
    const int sum = std::int32_t(wrappedSum);
    SumToByte toByte;
    if (std::uint32_t(params.divisor) > 1u) {
        toByte.divide = true;
        toByte.divisor = params.divisor;
    } else if (std::uint32_t(sum) > 1u) {
        toByte.divide = true;
        toByte.divisor = sum;
    }
    toByte.bias = params.bias;
    const KernelTaps kernel = TapsOf(params.kernel, side);
    long long reach = 0;
    for (const KernelTaps::Tap& tap : kernel.taps)
        reach += std::llabs(std::int32_t(tap.weight)) * 255;
    if (reach <= kSmallSums && (!toByte.divide || std::llabs(toByte.divisor) <= kSmallSums))
        toByte.mode = toByte.divide ? SumToByte::kFloat : SumToByte::kWhole;
    else
        toByte.mode = SumToByte::kDouble;

    const bool filtered =
        ReportedRows(height, params, [&](int y, std::vector<const BYTE*>& tapRows) {
            tapRows.resize(kernel.taps.size());
            ConvolveRow(out, in, y, kernel, toByte, tapRows.data());
        });
    if (!filtered)
        return 0;
    if (!params.restoreBorder || kernel.half == 0)
        return 1;
    return ReportedRows(
               height, params,
               [&](int y, std::vector<const BYTE*>&) { RestoreBorderRow(out, in, y, kernel.half); })
               ? 1
               : 0;
}

CDIBPtr CConvolve::Apply(const CDIBPtr& in, CFilterParams& params) {
    return ApplyLibraryCore<CConvolveParams>(
        *this, in, params, NewOutputLike,
        [](const CDIB& src, const LibraryFilterOutput& out, const CConvolveParams& p) {
            return ConvolveRows(out.image.Deref(), src, p) != 0;
        });
}

namespace {

// One Sobel row (not the outermost): per sample, the larger of |V| and |H| held to 255.
void SobelRow(const BYTE* below, const BYTE* row, const BYTE* above, BYTE* out, int width) {
    out[0] = out[1] = out[2] = 0;
    for (int i = 3; i < 3 * (width - 1); ++i) {
        const int v = (above[i - 3] + 2 * above[i] + above[i + 3]) -
                      (below[i - 3] + 2 * below[i] + below[i + 3]);
        const int h = (below[i - 3] + 2 * row[i - 3] + above[i - 3]) -
                      (below[i + 3] + 2 * row[i + 3] + above[i + 3]);
        out[i] = BYTE(std::min(std::max(std::abs(v), std::abs(h)), 255));
    }
    if (width > 1)
        out[3 * (width - 1)] = out[3 * (width - 1) + 1] = out[3 * (width - 1) + 2] = 0;
}

} // namespace

int CSobel::ComputeEdges(const CDIB* out, const CDIB* in, const CFilterParams* params, int firstRow,
                         int endRow) {
    if (!out || !in || !params || !in->GetBits() || !out->GetBits() || in->GetBitCount() != 24)
        return 0;
    const int width = in->GetWidth(), height = in->GetHeight();
    for (int y = firstRow; y < endRow; ++y) {
        BYTE* dst = out->GetRow(y);
        if (y == 0 || y == height - 1)
            std::fill(dst, dst + 3 * std::size_t(width), BYTE(0));
        else
            SobelRow(in->GetRow(y - 1), in->GetRow(y), in->GetRow(y + 1), dst, width);
        if (y % 10 == 0 && !ReportProgress(*params, y, height))
            return 0;
    }
    return 1;
}

CDIBPtr CSobel::Apply(const CDIBPtr& in, CFilterParams& params) {
    return ApplyLibraryCore<CFilterParams>(
        *this, in, params, [&](const CDIB& src) { return BandOutputFor(src, params, "sobel"); },
        [](const CDIB& src, const LibraryFilterOutput& out, const CFilterParams& p) {
            if (src.GetBitCount() != 24) {
                LogWarning("imaging", "sobel: %d-bit input refused", src.GetBitCount());
                return false;
            }
            return ComputeEdges(&out.image.Deref(), &src, &p, out.firstRow, out.endRow) != 0;
        });
}

const std::vector<int>& CEdgeDetect::Kernel() {
    static const std::vector<int> laplacian{1, 1, 1, 1, -8, 1, 1, 1, 1};
    return laplacian;
}

CDIBPtr CEdgeDetect::Apply(const CDIBPtr& in, CFilterParams& params) {
    CConvolve convolve;
    CConvolveParams record;
    record.kernel = Kernel();
    record.progress = params.progress;
    record.progressUser = params.progressUser;
    record.progressFrom = params.progressFrom;
    record.progressTo = params.progressTo;
    return convolve.Run(in, record);
}
