#include "imaging/Convolution.h"

#include "imaging/LibraryFilterSupport.h"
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

// How a channel sum becomes a byte.
struct SumToByte {
    bool divide = false;
    double divisor = 1.0;
    long long bias = 0;

    BYTE operator()(std::uint32_t wrapped) const {
        // The sums wrap as int32 sums would; unsigned arithmetic keeps that defined.
        double v = double(std::int32_t(wrapped));
        // A 32-bit quotient is exact in double, and the division cannot trap.
        if (divide)
            v = std::trunc(v / divisor);
        v += double(bias);
        return BYTE(std::clamp(v, 0.0, 255.0));
    }
};

// One output row of the convolution: acc holds 3 * width sums.
void ConvolveRow(const CDIB& out, const CDIB& in, int y, const KernelTaps& kernel,
                 const SumToByte& toByte, std::uint32_t* acc) {
    const int width = in.GetWidth(), height = in.GetHeight();
    const int half = kernel.half;
    std::fill(acc, acc + 3 * std::size_t(width), 0u);
    const int innerBegin = 3 * half, innerEnd = 3 * (width - half);
    for (const KernelTaps::Tap& tap : kernel.taps) {
        const BYTE* src = in.GetRow(std::clamp(y + tap.row, 0, height - 1));
        const std::uint32_t w = tap.weight;
        const BYTE* shifted = src + 3 * tap.column;
        for (int i = innerBegin; i < innerEnd; ++i)
            acc[i] += w * shifted[i];
        // The columns within half the side of an edge read their neighbours clamped.
        const auto edge = [&](int x) {
            const BYTE* p = src + 3 * std::clamp(x + tap.column, 0, width - 1);
            for (int c = 0; c < 3; ++c)
                acc[3 * x + c] += w * p[c];
        };
        for (int x = 0; x < std::min(half, width); ++x)
            edge(x);
        for (int x = std::max(width - half, half); x < width; ++x)
            edge(x);
    }
    BYTE* dst = out.GetRow(y);
    for (int i = 0; i < 3 * width; ++i)
        dst[i] = toByte(acc[i]);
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

// row(y, scratch) for every row over the pool, scratch being sums of one range; the calling
// thread reports (its row, height) after each of its rows, and a 0 answer stops every thread
// before its next row.
template <typename Row>
bool ReportedRows(int height, const CFilterParams& params, Row&& row) {
    const std::thread::id caller = std::this_thread::get_id();
    return RunRowRanges(height, [&](int first, int last, const std::atomic<bool>& keepGoing) {
        const bool reports = std::this_thread::get_id() == caller;
        std::vector<std::uint32_t> scratch;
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

    const bool filtered = ReportedRows(height, params, [&](int y, std::vector<std::uint32_t>& acc) {
        acc.resize(3 * std::size_t(width));
        ConvolveRow(out, in, y, kernel, toByte, acc.data());
    });
    if (!filtered)
        return 0;
    if (!params.restoreBorder || kernel.half == 0)
        return 1;
    return ReportedRows(height, params,
                        [&](int y, std::vector<std::uint32_t>&) {
                            RestoreBorderRow(out, in, y, kernel.half);
                        })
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
