#include "imaging/WarpRows.h"

#include "imaging/Samplers.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Taps reach two pixels past the position: beyond that margin every tap is outside and a
// bicubic sample with outside taps as the background is the background itself.
constexpr double kTapReach = 3.0;

} // namespace

CWarpRows::CWarpRows(const CDIB& source, COLORREF background, int transparentBackground,
                     int interpolation, bool edgeMode, bool nearestOnTransparent)
    : m_width(source.GetWidth()), m_height(source.GetHeight()), m_bits(source.GetBitCount()),
      m_stride(source.GetStride()), m_interpolation(interpolation), m_edgeMode(edgeMode ? 1 : 0),
      m_nearestOnTransparent(nearestOnTransparent ? 1 : 0), m_backgroundColor(background) {
    m_ready = (m_bits == 8 || m_bits == 24 || m_bits == 32 || m_bits == 64) && m_width > 0 &&
              m_height > 0;
    if (!m_ready)
        return;
    m_pixelBytes = m_bits / 8;
    m_rows.resize(std::size_t(m_height));
    for (int y = 0; y < m_height; ++y)
        m_rows[std::size_t(y)] = source.GetRow(y);
    const BYTE r = GetRValue(background), g = GetGValue(background), b = GetBValue(background);
    switch (m_bits) {
    case 8:
        m_background[0] = BYTE((r + g + b) / 3);
        break;
    case 24:
        m_background[0] = b, m_background[1] = g, m_background[2] = r;
        break;
    case 32:
        m_background[0] = b, m_background[1] = g, m_background[2] = r;
        m_background[3] = transparentBackground ? 0 : 255;
        break;
    default: {
        const WORD samples[4] = {WORD(r * 256), WORD(g * 256), WORD(b * 256),
                                 WORD(transparentBackground ? 0 : 65535)};
        std::memcpy(m_background, samples, sizeof samples);
    }
    }
    std::memcpy(&m_fill32, m_background, 4);
    std::memcpy(&m_fill64, m_background, 8);
}

void CWarpRows::WriteSample(double x, double y, int nearestX, int nearestY, BYTE* out) const {
    if (m_interpolation == 0) {
        WriteNearest(nearestX, nearestY, out);
        return;
    }
    const BYTE* const bits = m_rows[0];
    const int stride = m_stride;
    const int w = m_width, h = m_height;
    const int r = static_cast<int>(y);
    if (m_interpolation == 1) {
        const auto row = [&](int k) { return m_rows[std::size_t(std::clamp(k, 0, h - 1))]; };
        switch (m_bits) {
        case 8:
            return SampleQuarterPixel8(bits, stride, out, w, h, x, y);
        case 24:
            return SampleQuarterPixel24(bits, stride, out, w, h, x, y);
        case 32:
            return SampleBilinear32(row(r), row(r + 1 < h ? r + 1 : r), w, out, x, y, r);
        default:
            return SampleBilinear64(reinterpret_cast<const WORD*>(row(r)),
                                    reinterpret_cast<const WORD*>(row(r + 1 < h ? r + 1 : r)), w,
                                    reinterpret_cast<WORD*>(out), x, y, r);
        }
    }
    if (m_edgeMode &&
        !(x > -kTapReach && x < w + kTapReach && y > -kTapReach && y < h + kTapReach)) {
        WriteBackground(out); // also a position that is not a number
        return;
    }
    switch (m_bits) {
    case 8:
        return SampleBicubic8(bits, stride, out, w, h, x, y, m_edgeMode, m_background[0]);
    case 24:
        return SampleBicubic24(bits, stride, out, w, h, x, y, m_edgeMode, m_backgroundColor);
    default:
        break;
    }
    const BYTE* taps[4];
    for (int k = 0; k < 4; ++k)
        taps[k] = m_rows[std::size_t(std::clamp(r - 1 + k, 0, h - 1))];
    const bool written = m_bits == 32
                             ? SampleBicubic32(taps, out, w, h, x, y, r, m_edgeMode, m_fill32,
                                               m_nearestOnTransparent)
                             : SampleBicubic64(reinterpret_cast<const WORD* const*>(taps),
                                               reinterpret_cast<WORD*>(out), w, h, x, y, r,
                                               m_edgeMode, m_fill64, m_nearestOnTransparent);
    if (!written)
        WriteNearest(nearestX, nearestY, out);
}

bool CWarpRows::RunRows(int rows, int columns, const std::function<void(int, int, int)>& span,
                        const std::function<bool(int)>& report) const {
    constexpr int kBandRows = 16;
    constexpr int kTileColumns = 128;
    const int bands = (rows + kBandRows - 1) / kBandRows;
    std::atomic<int> goOn{1};
    std::atomic<int> finished{0};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForEach(0, bands, 1, [&](int band) {
        if (!goOn.load(std::memory_order_relaxed))
            return;
        const int first = band * kBandRows, last = std::min(first + kBandRows, rows);
        for (int x0 = 0; x0 < columns; x0 += kTileColumns)
            for (int i = first; i < last; ++i)
                span(i, x0, std::min(x0 + kTileColumns, columns));
        const int done = finished.fetch_add(last - first, std::memory_order_relaxed) + last - first;
        if (std::this_thread::get_id() == caller && !report(done))
            goOn.store(0, std::memory_order_relaxed);
    });
    return goOn.load() != 0;
}
