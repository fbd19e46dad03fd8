/*
 * Shrinks an image by weighted area averages, one source row per call. Init checks the reduction
 * and has Setup allocate the buffers; after that PushRow splits each source row's weight between
 * the output row it finishes, in EmitRow, and the one that follows, in AccumulateRow. A finished
 * row is still at source width and is then scaled across and, if wanted, sharpened. The
 * accumulators, m_need and m_weight carry the state from push to push, so rows must come in order
 * after a successful Init. ScaleRowOnly uses the horizontal half alone and leaves that state
 * untouched.
 */
#include "imaging/StreamingRowScaler.h"

#include <algorithm>
#include <cstring>

namespace {

// Weights of one output pixel add up to kUnit, which a shift of 12 divides out. kHalf is both the
// rounding term for that shift and the whole weight of the first pixel, which is shifted by 11.
constexpr int kUnit = 4096;
constexpr int kHalf = 2048;

int StrideOf(int width, int bits) {
    return (bits * width + 31) / 32 * 4;
}

int Index(const BYTE* row, int x, int bits) {
    if (bits == 1)
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    if (bits == 4)
        return (row[x >> 1] >> (x & 1 ? 0 : 4)) & 0xF;
    return row[x];
}

int Expand5(int v) {
    // Rounds to the nearest 8-bit level: 1 gives 8, 16 gives 132, 31 gives 255.
    return (v * 255 + 16) / 31;
}

// The horizontal scheme of one row of `channels`-byte samples: each source pixel weighs `step`;
// an output pixel ends when a pixel's remaining weight reaches what it still needs. Output
// pixels the row's weight does not reach (MulDiv's rounding on very wide rows) take the last
// source pixel for what they miss, so nothing past the row is read.
template <int Channels>
void ScaleRowBoxes(const BYTE* row, int sourceWidth, BYTE* out, int targetWidth, int step) {
    // From 4 pixels to 2 the step is 2048: output 0 is s0 alone, output 1 is the rounded mean of
    // s1 and s2, and s3 only enters an accumulator that is not written out.
    int acc[Channels] = {};
    int need = kHalf, shift = 11, emitted = 0;
    for (int x = 0; x < sourceWidth; ++x) {
        const BYTE* s = row + Channels * x;
        int weight = step;
        if (weight >= need && emitted < targetWidth) {
            BYTE* o = out + Channels * emitted;
            for (int c = 0; c < Channels; ++c) {
                o[c] = BYTE((acc[c] + s[c] * need) >> shift);
                acc[c] = kHalf;
            }
            ++emitted;
            shift = 12;
            weight -= need;
            need += kUnit;
        }
        for (int c = 0; c < Channels; ++c)
            acc[c] += s[c] * weight;
        // Together with the kUnit added above, this leaves one unit less what the pixel already
        // gave the next output. From 3 pixels to 2 the step is 2731: the first pixel spends 2048,
        // passes on 683, and need becomes 3413.
        need -= step;
    }
    const BYTE* last = row + Channels * (sourceWidth - 1);
    for (; emitted < targetWidth; ++emitted) {
        BYTE* o = out + Channels * emitted;
        for (int c = 0; c < Channels; ++c) {
            // The last source pixel supplies exactly the missing weight, so the shift stays right;
            // further outputs take a full unit of it and equal it.
            o[c] = BYTE((acc[c] + last[c] * need) >> shift);
            acc[c] = kHalf;
        }
        shift = 12;
        need = kUnit;
    }
}

} // namespace

int CStreamingRowScaler::Init(SIZE source, SIZE target, int sourceBitCount, int grayMode,
                              const RGBQUAD* palette, int sharpeningOn) {
    m_source = source;
    m_target = target;
    m_sourceBitCount = sourceBitCount;
    m_grayMode = grayMode;
    m_outputBitCount = grayMode ? 8 : 24;
    m_sharpeningOn = sharpeningOn;
    const int bits = sourceBitCount;
    // MulDiv rounds to nearest, so 8192 to 1 still gives a step of 1 while 8193 to 1 gives 0. A
    // failed Init may leave earlier buffers behind; m_usable keeps the row methods away from them.
    m_usable = source.cx > 0 && source.cy > 0 && target.cx > 0 && target.cy > 0 &&
               (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24) &&
               (bits > 8 || palette) && MulDiv(target.cx, kUnit, source.cx) > 0 &&
               MulDiv(target.cy, kUnit, source.cy) > 0;
    m_palette.reset();
    if (m_usable && bits <= 8) {
        // The colours are copied, so the caller's table need not outlive Init.
        m_palette = std::make_unique<RGBQUAD[]>(std::size_t(1) << bits);
        std::copy(palette, palette + (1 << bits), m_palette.get());
    }
    if (!m_usable)
        return -1;
    Setup();
    return 0;
}

void CStreamingRowScaler::Setup() {
    const int sw = m_source.cx, tw = m_target.cx;
    m_sourceStride = StrideOf(sw, m_sourceBitCount);
    m_outputStride = StrideOf(tw, m_outputBitCount);
    m_horizontalStep = MulDiv(tw, kUnit, sw);
    m_verticalStep = MulDiv(m_target.cy, kUnit, m_source.cy);
    const std::size_t columns = std::size_t(sw);
    // make_unique zeroes the sums. The first output row therefore truncates, while later ones
    // round by the kHalf that EmitRow leaves.
    m_red = std::make_unique<int[]>(columns);
    m_green = std::make_unique<int[]>(columns);
    m_blue = std::make_unique<int[]>(columns);
    // Four bytes a pixel and a stride's worth, so that a same-width copy of output-stride
    // bytes stays inside.
    const std::size_t rowBytes = std::max(columns * 4, std::size_t(m_outputStride));
    m_rowBuffer = std::make_unique<BYTE[]>(rowBytes);
    m_columnRow = std::make_unique<BYTE[]>(rowBytes);
    // A 24-bit stride is at most 3 bytes longer than its pixels, so a same-width copy of a whole
    // stride fits here too.
    m_sharpeningInput = std::make_unique<BYTE[]>(std::size_t(tw) * 3 + 3);
    m_need = kHalf;
    m_weight = m_verticalStep;
    m_rowsEmitted = 0;
    if (m_sharpeningOn)
        m_sharpening.Init(tw, m_target.cy, m_outputBitCount);
}

bool CStreamingRowScaler::UsesProductTable() const {
    // Filling costs three products per entry, so an 8-bit table saves work only when the row has
    // more pixels than its 256 entries; 4 bits need just 16.
    return !m_grayMode && (m_sourceBitCount == 4 || (m_sourceBitCount == 8 && m_source.cx > 256));
}

void CStreamingRowScaler::FillProductTable(int weight) {
    const int entries = 1 << m_sourceBitCount;
    for (int i = 0; i < entries; ++i) {
        m_products[i][0] = m_palette[i].rgbBlue * weight;
        m_products[i][1] = m_palette[i].rgbGreen * weight;
        m_products[i][2] = m_palette[i].rgbRed * weight;
    }
}

void CStreamingRowScaler::ReadSample(const BYTE* row, int x, int* bgr) const {
    switch (m_sourceBitCount) {
    case 24:
        bgr[0] = row[3 * x], bgr[1] = row[3 * x + 1], bgr[2] = row[3 * x + 2];
        return;
    case 16: {
        const int v = row[2 * x] | (row[2 * x + 1] << 8);
        bgr[0] = Expand5(v & 31), bgr[1] = Expand5((v >> 5) & 31), bgr[2] = Expand5((v >> 10) & 31);
        return;
    }
    default: {
        const RGBQUAD& q = m_palette[std::size_t(Index(row, x, m_sourceBitCount))];
        bgr[0] = q.rgbBlue, bgr[1] = q.rgbGreen, bgr[2] = q.rgbRed;
    }
    }
}

// Adds to the sums without clearing them. The weights of one output row total at most 4096, so a
// sum stays within 255 * 4096 + 2048, far inside an int. Grey mode keeps its sum in m_green alone.
void CStreamingRowScaler::AccumulateRow(const BYTE* sourceRow, int weight) {
    const int sw = m_source.cx;
    int* const red = m_red.get();
    int* const green = m_green.get();
    int* const blue = m_blue.get();
    if (m_grayMode) {
        int bgr[3];
        for (int x = 0; x < sw; ++x) {
            ReadSample(sourceRow, x, bgr);
            green[x] += bgr[1] * weight;
        }
        return;
    }
    if (m_sourceBitCount == 24) {
        for (int x = 0; x < sw; ++x) {
            blue[x] += sourceRow[3 * x] * weight;
            green[x] += sourceRow[3 * x + 1] * weight;
            red[x] += sourceRow[3 * x + 2] * weight;
        }
        return;
    }
    if (UsesProductTable()) {
        // The products hold for one weight only, and the weight changes whenever a row is split
        // between two outputs, so they are refilled for each row.
        FillProductTable(weight);
        for (int x = 0; x < sw; ++x) {
            const int* p = m_products[Index(sourceRow, x, m_sourceBitCount)];
            blue[x] += p[0];
            green[x] += p[1];
            red[x] += p[2];
        }
        return;
    }
    int bgr[3];
    for (int x = 0; x < sw; ++x) {
        ReadSample(sourceRow, x, bgr);
        blue[x] += bgr[0] * weight;
        green[x] += bgr[1] * weight;
        red[x] += bgr[2] * weight;
    }
}

// The share must be exactly what the sums lack to reach 2048 for shift 11 or 4096 for shift 12;
// otherwise the result would be too dark or overflow the byte.
void CStreamingRowScaler::EmitRow(const BYTE* sourceRow, int share, int shift) {
    const int sw = m_source.cx;
    int* const red = m_red.get();
    int* const green = m_green.get();
    int* const blue = m_blue.get();
    BYTE* const out = m_columnRow.get();
    int bgr[3];
    if (m_grayMode) {
        for (int x = 0; x < sw; ++x) {
            ReadSample(sourceRow, x, bgr);
            out[x] = BYTE((bgr[1] * share + green[x]) >> shift);
            green[x] = kHalf;
        }
        return;
    }
    for (int x = 0; x < sw; ++x) {
        ReadSample(sourceRow, x, bgr);
        out[3 * x] = BYTE((bgr[0] * share + blue[x]) >> shift);
        out[3 * x + 1] = BYTE((bgr[1] * share + green[x]) >> shift);
        out[3 * x + 2] = BYTE((bgr[2] * share + red[x]) >> shift);
        blue[x] = green[x] = red[x] = kHalf;
    }
}

void CStreamingRowScaler::ScaleRow24(const BYTE* row, BYTE* destination) const {
    // At equal widths the box scheme would make pixel 1 the mean of source pixels 0 and 1, so the
    // row is copied. The copy takes a whole stride, padding included, and both buffers must hold
    // that much.
    if (m_target.cx == m_source.cx) {
        std::memcpy(destination, row, std::size_t(m_outputStride));
        return;
    }
    ScaleRowBoxes<3>(row, m_source.cx, destination, m_target.cx, m_horizontalStep);
}

void CStreamingRowScaler::ScaleRow8(const BYTE* row, BYTE* destination) const {
    if (m_target.cx == m_source.cx) {
        std::memcpy(destination, row, std::size_t(m_outputStride));
        return;
    }
    ScaleRowBoxes<1>(row, m_source.cx, destination, m_target.cx, m_horizontalStep);
}

int CStreamingRowScaler::PushRow(const BYTE* sourceRow, BYTE* destinationRow) {
    if (!m_usable)
        return 0;
    // m_sharpeningInput still holds the last scaled row, which is pushed again to bring out the
    // row the stage holds back.
    if (m_rowsEmitted == m_target.cy)
        return m_sharpeningOn && m_sharpening.Push(m_sharpeningInput.get(), destinationRow) ? 1 : 0;
    int answer = 0;
    if (m_weight >= m_need) {
        // Has to run before AccumulateRow, because it resets the sums that the rest of this row
        // then starts to fill.
        EmitRow(sourceRow, m_need, m_rowsEmitted == 0 ? 11 : 12);
        ++m_rowsEmitted;
        BYTE* const scaled = m_sharpeningOn ? m_sharpeningInput.get() : destinationRow;
        if (m_grayMode)
            ScaleRow8(m_columnRow.get(), scaled);
        else
            ScaleRow24(m_columnRow.get(), scaled);
        m_weight -= m_need;
        m_need += kUnit;
        answer = m_sharpeningOn ? (m_sharpening.Push(scaled, destinationRow) ? 1 : 0) : 1;
    }
    // Only the weight left after the emitted share counts here; it can be 0, when the row ended
    // exactly on an output boundary.
    AccumulateRow(sourceRow, m_weight);
    m_need -= m_verticalStep;
    m_weight = m_verticalStep;
    return answer;
}

// At equal heights PushRow would still mix neighbouring rows, output row 1 being the mean of
// source rows 0 and 1; here each row stays separate.
void CStreamingRowScaler::ScaleRowOnly(const BYTE* sourceRow, BYTE* destinationRow) {
    if (!m_usable)
        return;
    const int sw = m_source.cx;
    BYTE* const buffer = m_rowBuffer.get();
    const BYTE* row = buffer;
    if (m_grayMode) {
        for (int x = 0; x < sw; ++x)
            buffer[x] = m_sourceBitCount <= 8
                            ? m_palette[std::size_t(Index(sourceRow, x, m_sourceBitCount))].rgbGreen
                            : sourceRow[x * (m_sourceBitCount / 8) + 1];
        ScaleRow8(row, destinationRow);
        return;
    }
    if (m_sourceBitCount == 24) {
        row = sourceRow;
    } else if (m_sourceBitCount == 16) {
        for (int x = 0; x < sw; ++x) {
            const int v = sourceRow[2 * x] | (sourceRow[2 * x + 1] << 8);
            buffer[3 * x] = BYTE((v & 31) << 3);
            buffer[3 * x + 1] = BYTE(((v >> 5) & 31) << 3);
            buffer[3 * x + 2] = BYTE(((v >> 10) & 31) << 3);
        }
    } else {
        for (int x = 0; x < sw; ++x) {
            const RGBQUAD& q = m_palette[std::size_t(Index(sourceRow, x, m_sourceBitCount))];
            buffer[3 * x] = q.rgbBlue, buffer[3 * x + 1] = q.rgbGreen, buffer[3 * x + 2] = q.rgbRed;
        }
    }
    ScaleRow24(row, destinationRow);
}
