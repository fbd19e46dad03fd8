#include "imaging/StreamingRowScaler.h"

#include "imaging/ScaleToSize.h"

#include <algorithm>
#include <cstring>

bool CStreamingRowScaler::Init(SIZE source, SIZE target, int sourceBitCount, int grayOutput,
                               const RGBQUAD* colorTable, int smoothing) {
    const int bits = sourceBitCount;
    if (target.cx <= 0 || target.cy <= 0 || target.cx > source.cx || target.cy > source.cy ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24))
        return false;
    m_source = source;
    m_target = target;
    m_bits = bits;
    m_gray = grayOutput != 0;
    m_smooth = smoothing != 0;
    if (bits <= 8) {
        if (!colorTable)
            return false;
        std::memcpy(m_table, colorTable, sizeof(RGBQUAD) << bits);
    }
    m_columnStart.resize(target.cx + 1);
    for (int j = 0; j <= target.cx; ++j)
        m_columnStart[j] = static_cast<int>(static_cast<long long>(j) * source.cx / target.cx);
    m_sums.assign(static_cast<std::size_t>(target.cx) * 3, 0);
    m_rowsInSpan = 0;
    m_pushed = 0;
    m_written = 0;
    return true;
}

int CStreamingRowScaler::PushRow(const BYTE* sourceRow, BYTE* outputRow) {
    if (m_written >= m_target.cy)
        return 0;
    const int tw = m_target.cx;
    if (m_smooth || m_rowsInSpan == 0) {
        const int rowBytes = (m_source.cx * m_bits + 7) / 8;
        BYTE scratch[3];
        for (int j = 0; j < tw; ++j) {
            const int last = m_smooth ? m_columnStart[j + 1] : m_columnStart[j] + 1;
            for (int x = m_columnStart[j]; x < last; ++x) {
                const BYTE* pixel = GetPixelBGR(m_bits, m_table, sourceRow, x, rowBytes, scratch);
                for (int c = 0; c < 3; ++c)
                    m_sums[3 * j + c] += pixel[c];
            }
        }
    }
    ++m_rowsInSpan;
    ++m_pushed;
    // Fixed-point step: output row k ends after source row floor((k + 1) H / h) - 1.
    const long long end = static_cast<long long>(m_written + 1) * m_source.cy / m_target.cy;
    if (m_pushed < end)
        return 0;
    for (int j = 0; j < tw; ++j) {
        const unsigned count =
            m_smooth
                ? static_cast<unsigned>((m_columnStart[j + 1] - m_columnStart[j]) * m_rowsInSpan)
                : 1u;
        unsigned* s = &m_sums[3 * j];
        if (m_gray) {
            outputRow[j] = static_cast<BYTE>((s[2] + count / 2) / count);
        } else {
            for (int c = 0; c < 3; ++c)
                outputRow[3 * j + c] = static_cast<BYTE>((s[c] + count / 2) / count);
        }
        s[0] = s[1] = s[2] = 0;
    }
    m_rowsInSpan = 0;
    ++m_written;
    return 1;
}
