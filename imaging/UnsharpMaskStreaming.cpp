// The streaming path of CUnsharpMask for 64-bit images: each worker walks down its chunk of rows
// with a window of 2n + 1 converted rows and a squared-triangle blur of its own, so it holds a
// few rows instead of whole planes, and can write into the input itself.
#include "imaging/ColorSpace.h"
#include "imaging/DIB.h"
#include "imaging/UnsharpMask.h"
#include "imaging/UnsharpMaskRows.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

using namespace unsharp;

namespace {

// One row of the window: the converted Y, Cb, Cr and the horizontally blurred luma; the rows
// keep their memory while the window slides.
struct WindowRow {
    std::vector<WORD> y, cb, cr, blurred;
    bool filled = false;
};

// An output row kept until every worker has finished, because a neighbour still reads it.
struct HeldRow {
    int index;
    std::vector<WORD> samples;
};

class SquaredTriangle {
public:
    explicit SquaredTriangle(int n) : m_n(n), m_weights(std::size_t(2 * n + 1)) {
        for (int j = 0; j <= n; ++j)
            m_weights[std::size_t(n - j)] = m_weights[std::size_t(n + j)] =
                std::uint32_t((n + 1 - j) * (n + 1 - j));
        for (std::uint32_t w : m_weights)
            m_sum += w;
    }
    int Size() const { return int(m_weights.size()); }
    std::uint32_t operator[](int k) const { return m_weights[std::size_t(k)]; }

    // Missing taps at the row's ends leave the divisor as well as the sum.
    void BlurRow(const WORD* in, WORD* out, int width) const {
        const int N = Size();
        const std::uint32_t* w = m_weights.data();
        const auto edge = [&](int x) {
            const int first = std::max(0, m_n - x);
            const int end = x < width - m_n ? N : m_n + width - x;
            std::uint32_t sum = 0, weights = 0;
            for (int k = first; k < end; ++k) {
                sum += std::uint32_t(in[x - m_n + k]) * w[k];
                weights += w[k];
            }
            out[x] = WORD(first == 0 && end == N ? sum / m_sum : sum / weights);
        };
        const int interiorEnd = std::max(width - m_n, m_n);
        for (int x = 0; x < std::min(m_n, width); ++x)
            edge(x);
        for (int x = m_n; x < interiorEnd; ++x) {
            std::uint32_t sum = 0;
            for (int k = 0; k < N; ++k)
                sum += std::uint32_t(in[x - m_n + k]) * w[k];
            out[x] = WORD(sum / m_sum);
        }
        for (int x = std::max(interiorEnd, std::min(m_n, width)); x < width; ++x)
            edge(x);
    }

private:
    int m_n;
    std::vector<std::uint32_t> m_weights;
    std::uint32_t m_sum = 0;
};

} // namespace

bool CUnsharpMask::SharpenStreaming16(const CDIBPtr& output, const CDIBPtr& input,
                                      const CUnsharpMaskParams& params) {
    if (!output || !input || input->GetBitCount() != 64 || output->GetBitCount() != 64 ||
        !output->HasSameSize(input) || !(params.radius >= 1.0f) || params.amount < 1) {
        LogWarning("imaging", "unsharp mask: no streaming sharpening at radius %g, amount %d",
                   params.radius, params.amount);
        return false;
    }
    const CDIB& in = input.Deref();
    const CDIB& out = output.Deref();
    const int width = in.GetWidth(), height = in.GetHeight();
    const int n = int(params.radius);
    const SquaredTriangle kernel(n);
    const int N = kernel.Size();
    const SharpenRule rule = SharpenRule::For(params.threshold, params.detail, params.amount, true);
    const CorrectionTable table(rule, 65535);
    const bool keepAlpha = output.IsSame(input);

    const int workers = std::max(GetMaxThreads(), 1);
    const int chunk = (height + workers - 1) / workers;
    std::vector<std::vector<HeldRow>> held(static_cast<std::size_t>(workers));
    std::atomic<bool> stopped{false};
    const double from = progressPoints[3], to = progressPoints[4];

    // Writes a converted row into the output, over the alpha that is there when in place.
    const auto store = [&](const std::vector<WORD>& samples, int row) {
        WORD* target = RowOf<WORD>(out, row);
        if (!keepAlpha) {
            std::memcpy(target, samples.data(), samples.size() * sizeof(WORD));
            return;
        }
        for (int x = 0; x < width; ++x)
            std::memcpy(target + 4 * x, samples.data() + 4 * x, 3 * sizeof(WORD));
    };

    rfpar::ForEachPart(workers, [&](int worker) {
        const int first = worker * chunk, end = std::min(first + chunk, height);
        std::vector<WindowRow> window(static_cast<std::size_t>(N));
        for (WindowRow& slot : window)
            for (auto* plane : {&slot.y, &slot.cb, &slot.cr, &slot.blurred})
                plane->resize(std::size_t(width));
        std::vector<WORD> luma(static_cast<std::size_t>(width)),
            rgba(static_cast<std::size_t>(width) * 4);
        std::vector<std::uint32_t> sum(static_cast<std::size_t>(width));
        for (int y = first; y < end && !stopped.load(std::memory_order_relaxed); ++y) {
            std::uint32_t divisor = 0;
            std::fill(sum.begin(), sum.end(), 0u);
            for (int s = 0; s < N; ++s) {
                WindowRow& slot = window[std::size_t(s)];
                const int i = y - n + s;
                if (i < 0 || i >= height) {
                    slot.filled = false;
                    continue;
                }
                if (!slot.filled) {
                    RGBToYCbCr16(RowOf<WORD>(in, i), slot.y.data(), slot.cb.data(), slot.cr.data(),
                                 width, 4);
                    kernel.BlurRow(slot.y.data(), slot.blurred.data(), width);
                    slot.filled = true;
                }
                const std::uint32_t w = kernel[s];
                const WORD* blurred = slot.blurred.data();
                for (int x = 0; x < width; ++x)
                    sum[std::size_t(x)] += std::uint32_t(blurred[x]) * w;
                divisor += w;
            }
            const WindowRow& centre = window[std::size_t(n)];
            for (int x = 0; x < width; ++x) {
                const int B = int(sum[std::size_t(x)] / divisor), S = centre.y[std::size_t(x)];
                luma[std::size_t(x)] = WORD(std::clamp(S + table(B - S), 0, 65535));
            }
            YCbCrToRGB16(luma.data(), centre.cb.data(), centre.cr.data(), rgba.data(), width, 4);
            // Rows within n of the chunk's edges are read by the neighbouring workers.
            if (y < first + n || y >= end - n)
                held[std::size_t(worker)].push_back(HeldRow{y, rgba});
            else
                store(rgba, y);

            if (worker == 0 && params.progress && y % 100 == 0) {
                const double percent = from + double(y) / height * (to - from);
                if (!params.progress(params.progressUser, UINT(int(percent * 100.0)), 100))
                    stopped.store(true, std::memory_order_relaxed);
            }
            // The rows move down a slot; the one that falls out is refilled at the far end.
            std::rotate(window.begin(), window.begin() + 1, window.end());
            window.back().filled = false;
        }
    });
    for (const std::vector<HeldRow>& rows : held)
        for (const HeldRow& row : rows)
            store(row.samples, row.index);
    return !stopped.load();
}
