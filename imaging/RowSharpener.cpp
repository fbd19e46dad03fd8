/*
 * Sharpens image rows one at a time with a 3 x 3 kernel. Init sizes the ring and must come before
 * Push; SharpenMiddle relies on Push having rotated the ring first.
 */
#include "imaging/RowSharpener.h"

#include <cstring>
#include <utility>

void CRowSharpener::Init(int width, int height, int bits) {
    m_width = width;
    m_height = height;
    m_bits = bits;
    // Rounds up to whole groups of 4 bytes: 5 pixels of 24 bits take 16.
    m_rowLength = (bits * width + 31) / 32 * 4;
    m_rows = std::make_unique<std::uint8_t[]>(std::size_t(m_rowLength) * 3);
    m_above = m_rows.get();
    m_middle = m_above + m_rowLength;
    m_below = m_middle + m_rowLength;
    m_received = 0;
}

bool CRowSharpener::Push(const std::uint8_t* in, std::uint8_t* out) {
    const std::size_t bytes = std::size_t(m_width) * std::size_t(m_bits / 8);
    if (m_width <= 2 || m_height <= 2) {
        std::memcpy(out, in, bytes);
        return true;
    }
    ++m_received;
    // The flush leaves the ring alone, so m_below still holds the last row.
    if (m_received <= m_height) {
        // The oldest buffer comes round to m_below and is overwritten.
        std::swap(m_above, m_middle);
        std::swap(m_middle, m_below);
        std::memcpy(m_below, in, bytes);
    }
    const int n = m_received;
    if (n == 1 || n > m_height + 1)
        return false;
    if (n == 2) {
        std::memcpy(out, m_middle, bytes);
        return true;
    }
    if (n == m_height + 1) {
        std::memcpy(out, m_below, bytes);
        return true;
    }
    SharpenMiddle(out);
    return true;
}

void CRowSharpener::SharpenMiddle(std::uint8_t* out) const {
    const int step = m_bits / 8;
    const int bytes = m_width * step;
    const std::uint8_t* a = m_above;
    const std::uint8_t* m = m_middle;
    const std::uint8_t* b = m_below;
    std::memcpy(out, m, std::size_t(step));
    std::memcpy(out + bytes - step, m + bytes - step, std::size_t(step));
    for (int i = step; i < bytes - step; ++i) {
        // The weights sum to 16, so flat areas keep their value: 100 gives 1600, and 1607 >> 4 is
        // 100.
        const int s = 28 * m[i] - (a[i - step] + 2 * a[i] + a[i + step]) - 2 * m[i - step] -
                      2 * m[i + step] - (b[i - step] + 2 * b[i] + b[i + step]);
        out[i] = s < 0 ? 0 : s <= 4080 ? std::uint8_t((s + 7) >> 4) : 255;
    }
}
