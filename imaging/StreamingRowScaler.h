// CStreamingRowScaler: reduces an image while its rows arrive one at a time, bottom row
// first. Output rows are 8-bit grey or 24-bit B,G,R. Sources of 1, 4 and 8 bits are read
// through their colour table, 16 bits as 5-5-5 and 24 bits as B,G,R.
#pragma once

#include "platform/win/BitmapInfo.h"
#include "platform/win/Rect.h"

#include <vector>

class CStreamingRowScaler {
public:
    // False for a target larger than the source in either direction, an empty size or an
    // unsupported depth. Smoothing averages each block of source pixels; without it each
    // output pixel is the first pixel of its block.
    bool Init(SIZE source, SIZE target, int sourceBitCount, int grayOutput,
              const RGBQUAD* colorTable, int smoothing);
    // Nonzero when this row finished an output row, written to outputRow. Rows after the
    // last output row are absorbed.
    int PushRow(const BYTE* sourceRow, BYTE* outputRow);

private:
    SIZE m_source{};
    SIZE m_target{};
    int m_bits = 0;
    bool m_gray = false;
    bool m_smooth = false;
    RGBQUAD m_table[256] = {};
    std::vector<int> m_columnStart; // target width + 1 entries
    std::vector<unsigned> m_sums;   // per output pixel and channel
    int m_rowsInSpan = 0;
    int m_pushed = 0;
    int m_written = 0;
};
