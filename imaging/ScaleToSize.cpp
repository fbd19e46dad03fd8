/*
 * Brings an image to a requested pixel size. ScaleDIBToSize unpacks the size, picks and allocates
 * the output format and hands on to ScaleDIBInto, which enlarges through ResampleDIB, reduces
 * through the Reduce template, or does one after the other when one side grows while the other
 * shrinks. The reducers differ in the two callbacks they give Reduce: one reads a source pixel as
 * output channels, the other fills an output pixel that takes a single sample. Reduce computes
 * rows in parallel into a private buffer and copies them to the target at the end, so a failed
 * allocation leaves the target's pixels untouched.
 */
#include "imaging/ScaleToSize.h"

#include "imaging/AlphaUtilities.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/ImageGeometry.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelMemory.h"
#include "imaging/Resample.h"
#include "imaging/RowLoop.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The span of source positions of each output position, and where each span starts.
struct Spans {
    // Both hold one entry more than there are output positions: the last count stays 0 and the
    // last start is the end of the final span.
    std::vector<int> count, start;
};

// Shares the source positions out by an integer error accumulator, so no rounding drift builds up.
// For 10 positions into 4, acc runs 4, 8, 12 (over 10, next span, back to 2), 6, 10, 14 and so on,
// giving counts 2, 3, 2, 3 and starts 0, 2, 5, 7. One subtraction per step is enough only because
// targetSize is not above sourceSize, which Reduce checks first.
Spans BuildSpans(int sourceSize, int targetSize) {
    Spans s;
    s.count.assign(targetSize + 1, 0);
    int k = 0;
    long long acc = 0;
    for (int pos = 0; pos < sourceSize; ++pos) {
        acc += targetSize;
        if (acc > sourceSize) {
            if (++k >= targetSize)
                break; // the spill-over entry is never used
            acc -= sourceSize;
        }
        ++s.count[k];
    }
    s.start.assign(targetSize + 1, 0);
    for (int j = 1; j <= targetSize; ++j)
        s.start[j] = s.start[j - 1] + s.count[j - 1];
    return s;
}

// A full 256-entry copy of the colour table, so that no index reads past a short table.
void PadTable(const CDIB& src, RGBQUAD (&table)[256]) {
    // Entries beyond the image's own table stay black, so an 8-bit index of 200 into a 16-entry
    // table reads as black.
    std::fill(table, table + 256, RGBQUAD{0, 0, 0, 0});
    const int n = std::min(256, src.GetPaletteSize());
    if (n > 0)
        std::copy(src.GetPalette(), src.GetPalette() + n, table);
}

// Returns a pointer to three bytes in blue, green, red order, which may lie in the row, in the
// table or in scratch. The caller must therefore use the result before reusing scratch, and must
// not write through it. Table entries can be returned directly because RGBQUAD begins with blue,
// green and red.
const BYTE* ReadBGR(int bits, bool gray16, const RGBQUAD* table, const BYTE* row, int column,
                    int rowLength, BYTE scratch[3]) {
    switch (bits) {
    case 24:
        return row + 3 * column;
    case 8:
        return reinterpret_cast<const BYTE*>(&table[row[column]]);
    case 4:
        return reinterpret_cast<const BYTE*>(
            &table[(row[column >> 1] >> (column & 1 ? 0 : 4)) & 0xF]);
    case 1: {
        // Reduce takes 2 x 2 blocks of a 1-bit image even where a span is one column wide, so
        // column can equal the width. At width 16 column 16 asks for byte 2 of a 2-byte row, and
        // the limit keeps the read on byte 1.
        const int byte = std::min(column >> 3, rowLength - 1);
        return reinterpret_cast<const BYTE*>(&table[(row[byte] >> (7 - (column & 7))) & 1]);
    }
    case 16: {
        const WORD w = reinterpret_cast<const WORD*>(row)[column];
        if (gray16) {
            scratch[0] = scratch[1] = scratch[2] = static_cast<BYTE>(w >> 8);
        } else {
            // Blue is the low five bits, green the next five, red the five above; each lands in
            // the top five bits of its byte, so full intensity 31 becomes 248.
            scratch[0] = static_cast<BYTE>((w * 8) & 0xFF);
            scratch[1] = static_cast<BYTE>((w >> 2) & 0xF8);
            scratch[2] = static_cast<BYTE>((w >> 7) & 0xF8);
        }
        return scratch;
    }
    default:
        scratch[0] = scratch[1] = scratch[2] = 0;
        return scratch;
    }
}

// The shared block-averaging loop. read(x, y, out) gives a pixel's channels; single(x, y, s,
// p, q, out) the single-sample case.
template <int Channels, typename Read, typename Single>
int Reduce(const CDIB& src, const CDIB& dst, int upright, bool oneBit, Read read, Single single) {
    const int sw = src.GetWidth(), sh = src.GetHeight();
    const int tw = dst.GetWidth(), th = dst.GetHeight();
    // Reduction only: equal sizes pass and give spans of one pixel, while a larger target side is
    // refused.
    if (tw <= 0 || th <= 0 || tw > sw || th > sh)
        return 0;
    const Spans columns = BuildSpans(sw, tw);
    const Spans rows = BuildSpans(sh, th);
    const double u = static_cast<double>(sw) / tw, v = static_cast<double>(sh) / th;
    const int rowLength = dst.GetStride();
    PixelMemoryPtr buffer(AllocatePixelMemory(static_cast<std::size_t>(rowLength) * th));
    if (!buffer)
        return 0;
    BYTE* work = buffer.get();
    rfpar::ForEach(0, th, kRowsPerPart, [&](int i) {
        // The fractional source row of output row i, counted from the far end when the picture is
        // turned over. With 10 rows into 4 the step is 2.5, so row 1 upright gives p = 2.5, y = 2
        // and quarter phase q = 2.
        const double p = upright ? i * v : (sh - 1) - i * v;
        const int y = static_cast<int>(p);
        const int q = static_cast<int>((p - y) * 4);
        BYTE* out = work + static_cast<std::ptrdiff_t>(i) * rowLength;
        double s = 0.0;
        for (int j = 0; j < tw; ++j, s += u, out += Channels) {
            const int x = columns.start[j];
            // The block side is the largest of 8, 4 or 2 that fits the smaller of the two spans,
            // so a block does not cover the whole span: spans of 7 by 5 average a 4 x 4 block. The
            // tests on y step down to a smaller block near the last source row, since rows r up to
            // y + size - 1 are read.
            const int b = std::min(columns.count[j], rows.count[i]);
            int size = 1, shift = 0;
            if (b >= 8 && y < sh - 7)
                size = 8, shift = 6;
            else if (b >= 4 && y < sh - 3)
                size = 4, shift = 4;
            else if ((b >= 2 || oneBit) && y < sh - 1)
                size = 2, shift = 2;
            if (size == 1) {
                single(x, y, s, p, q, out);
                continue;
            }
            int sums[Channels] = {};
            BYTE pixel[Channels];
            for (int r = y; r < y + size; ++r)
                for (int c = x; c < x + size; ++c) {
                    read(c, r, pixel);
                    for (int k = 0; k < Channels; ++k)
                        sums[k] += pixel[k];
                }
            // The block holds size squared samples, a power of two, so the shift is an exact
            // division rounded down: 8 x 8 is 64 samples and shift 6.
            for (int k = 0; k < Channels; ++k)
                out[k] = static_cast<BYTE>(sums[k] >> shift);
        }
    });
    // Copies the pixel bytes alone, leaving the padding at the end of target rows as it was.
    for (int i = 0; i < th; ++i)
        std::memcpy(dst.GetRow(i), work + static_cast<std::ptrdiff_t>(i) * rowLength,
                    static_cast<std::size_t>(tw) * Channels);
    return 1;
}

} // namespace

// Sums are added to and not cleared, so the caller zeroes them once and can run over several rows
// to total a block.
void SumRowPixels(const BYTE* row, int bitCount, const RGBQUAD* table, int firstColumn, int count,
                  int rowLength, int sums[3]) {
    BYTE scratch[3];
    for (int c = firstColumn; c < firstColumn + count; ++c) {
        const BYTE* p = GetPixelBGR(bitCount, table, row, c, rowLength, scratch);
        sums[0] += p[0];
        sums[1] += p[1];
        sums[2] += p[2];
    }
}

const BYTE* GetPixelBGR(int bitCount, const RGBQUAD* table, const BYTE* row, int column,
                        int rowLength, BYTE scratch[3]) {
    // 15 bits is treated as 16, and 16 bits is read as 5-5-5 here; the grey reading is reserved
    // for DownscaleToRGB24.
    return ReadBGR(bitCount == 15 ? 16 : bitCount, false, table, row, column, rowLength, scratch);
}

void SampleBilinearQuarter24(const BYTE* row, int rowLength, BYTE* out, int width, int height,
                             double s, int y, int q) {
    const int x = std::min(static_cast<int>(s), width - 1);
    const int xq = static_cast<int>((s - static_cast<int>(s)) * 4);
    const BYTE* p = row + 3 * x;
    if (xq == 0 && q == 0) {
        std::memcpy(out, p, 3);
        return;
    }
    // At the last column or row the missing neighbour is the pixel itself, so its weight folds
    // back onto the edge and nothing outside the image is read.
    const BYTE* px = x >= width - 1 ? p : p + 3;
    const std::ptrdiff_t next = y >= height - 1 ? 0 : rowLength;
    const BYTE* py = p + next;
    const BYTE* pxy = px + next;
    // Sixteenths in every case: the coarser forms are the same sums scaled down.
    const int w = (4 - xq) * (4 - q), wx = xq * (4 - q), wy = (4 - xq) * q, wxy = xq * q;
    // The four weights always total 16. With xq = 2 and q = 0 they are 8, 8, 0, 0, so samples 100
    // and 50 give 1200 >> 4 = 75.
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<BYTE>((p[k] * w + px[k] * wx + py[k] * wy + pxy[k] * wxy) >> 4);
}

int DownscaleToRGB24(const CDIBPtr& source, const CDIBPtr& target, int upright) {
    if (!source || !target || target->GetBitCount() != 24)
        return 0;
    const CDIB& src = source.Deref();
    const int bits = src.GetBitCount();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24)
        return 0;
    const bool gray16 = src.GetPixelFormat() == PF_GRAY16;
    RGBQUAD table[256];
    PadTable(src, table);
    const int rowLength = src.GetStride();
    // Bytes that hold pixels, without the stride's padding: the 1-bit limit in ReadBGR works on
    // this, while the stride rowLength is for stepping to the next row.
    const int rowBytes = (src.GetWidth() * bits + 7) / 8;
    auto read = [&](int x, int y, BYTE* out) {
        BYTE scratch[3];
        const BYTE* p = ReadBGR(bits, gray16, table, src.GetRow(y), x, rowBytes, scratch);
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
    };
    // Only 24-bit sources interpolate, using the running position s; the others take the pixel at
    // x, the start of the column's span.
    auto single = [&](int x, int y, double s, double, int q, BYTE* out) {
        if (bits == 24)
            SampleBilinearQuarter24(src.GetRow(y), rowLength, out, src.GetWidth(), src.GetHeight(),
                                    s, y, q);
        else
            read(x, y, out);
    };
    return Reduce<3>(src, target.Deref(), upright, bits == 1, read, single);
}

namespace {

// 16-bit RGBA reduced to 8-bit BGR (3 channels) or BGRA (4): each channel's high byte.
template <int Channels>
int DownscaleRGBA16(const CDIB& src, CDIB& target, int upright) {
    // Swaps the stored R, G, B, A words into B, G, R order and drops the low bytes before
    // averaging. Channels are averaged independently, so colour is not weighted by alpha.
    auto read = [&](int x, int y, BYTE* out) {
        const WORD* p = reinterpret_cast<const WORD*>(src.GetRow(y)) + 4 * x;
        out[0] = static_cast<BYTE>(p[2] >> 8);
        out[1] = static_cast<BYTE>(p[1] >> 8);
        out[2] = static_cast<BYTE>(p[0] >> 8);
        if constexpr (Channels == 4)
            out[3] = static_cast<BYTE>(p[3] >> 8);
    };
    auto single = [&](int x, int y, double, double, int, BYTE* out) { read(x, y, out); };
    return Reduce<Channels>(src, target, upright, false, read, single);
}

} // namespace

int DownscaleRGBA16ToRGB24(const CDIBPtr& source, const CDIBPtr& target, int upright) {
    if (!source || !target || target->GetBitCount() != 24 || source->GetPixelFormat() != PF_RGBA64)
        return 0;
    return DownscaleRGBA16<3>(source.Deref(), target.Deref(), upright);
}

int DownscaleRGBA16ToBGRA32(const CDIBPtr& source, const CDIBPtr& target, int upright) {
    if (!source || !target || target->GetPixelFormat() != PF_BGRA32 ||
        source->GetPixelFormat() != PF_RGBA64)
        return 0;
    return DownscaleRGBA16<4>(source.Deref(), target.Deref(), upright);
}

int DownscaleGray8(const CDIBPtr& source, const CDIBPtr& target, int upright) {
    if (!source || !target || target->GetBitCount() != 8 || source->GetBitCount() != 8)
        return 0;
    const CDIB& src = source.Deref();
    RGBQUAD table[256];
    PadTable(src, table);
    // The index goes through the table and its red component is averaged; averaging raw indices
    // would be wrong for a table that is not a plain ramp.
    auto read = [&](int x, int y, BYTE* out) { out[0] = table[src.GetRow(y)[x]].rgbRed; };
    auto single = [&](int x, int y, double, double, int, BYTE* out) { read(x, y, out); };
    return Reduce<1>(src, target.Deref(), upright, false, read, single);
}

bool IsGray8DownscaleCase(CDIBPtr source, SIZE target) {
    return source && source->GetPixelFormat() == PF_GRAY8 && target.cx < source->GetWidth() &&
           target.cy < source->GetHeight();
}

int ResampleToDestinationSize(const CDIBPtr& source, CDIBPtr& target, int) {
    if (!source || !target)
        return 0;
    // The incoming target supplies its size alone; the pointer is then replaced by the new image,
    // or by null on failure. Callers must not hold on to the old object expecting pixels in it.
    target = ResampleDIB(source, target->GetSize(), CResampleParams().method, nullptr, nullptr);
    return target ? 1 : 0;
}

int ScaleDIBInto(const CDIBPtr& source, CDIBPtr& target, int upright) {
    if (!source || !target)
        return 0;
    const int w = source->GetWidth(), h = source->GetHeight();
    const int W = target->GetWidth(), H = target->GetHeight();
    auto reduce = [&](const CDIBPtr& from) {
        if (from->GetPixelFormat() != PF_RGBA64)
            return DownscaleToRGB24(from, target, upright);
        return target->GetPixelFormat() == PF_BGRA32
                   ? DownscaleRGBA16ToBGRA32(from, target, upright)
                   : DownscaleRGBA16ToRGB24(from, target, upright);
    };
    if (w < W && h < H)
        return ResampleToDestinationSize(source, target, upright);
    if (w >= W && h >= H)
        return reduce(source);
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory)
        return 0;
    const CDIB& src = source.Deref();
    // One side grows and the other does not: 100 x 50 to 40 x 80 goes through 100 x 80, enlarging
    // first so that reduce then sees no side that has to grow. An unchanged side lands here too
    // when the other one grows.
    CDIBPtr middle =
        factory->GetDIB(std::max(w, W), std::max(h, H), src.GetBitCount(), src.GetPaletteSize(),
                        src.GetPalette(), nullptr, src.GetPixelFormat() == PF_GRAY16, 0);
    if (!middle || !ResampleToDestinationSize(source, middle, upright))
        return 0;
    return reduce(middle);
}

int ScaleDIBToSize(const CDIBPtr& source, CDIBPtr& result, UINT64 size, int grayFlag) {
    if (!source)
        return 0;
    // Width and height are read as signed numbers, so a half with its top bit set turns negative
    // and is refused below with zero. 0x0000003200000064 means 100 wide and 50 high.
    const int width = static_cast<int>(size & 0xFFFFFFFFu);
    const int height = static_cast<int>(size >> 32);
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory || width <= 0 || height <= 0)
        return 0;
    if (grayFlag == 0 && IsGray8DownscaleCase(source, SIZE{width, height})) {
        result = factory->GetDIB(width, height, 8, 0, nullptr, nullptr, FALSE, 0);
        return result ? DownscaleGray8(source, result, 1) : 0;
    }
    if (source->GetPixelFormat() == PF_BGRA32) {
        result = ResampleDIB(source, SIZE{width, height}, 9, nullptr, nullptr);
        return result ? 1 : 0;
    }
    // 16-bit pictures with alpha keep it, as 8-bit ones do; opaque ones need no fourth byte.
    const bool translucent = source->GetPixelFormat() == PF_RGBA64 && !IsDIBFullyOpaque(source);
    const int bits = translucent ? 32 : 24;
    result = factory->GetDIB(width, height, bits, 0, nullptr, nullptr, FALSE, 0);
    return result ? ScaleDIBInto(source, result, 1) : 0;
}
