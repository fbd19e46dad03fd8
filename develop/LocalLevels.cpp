/*
 * Turns an image into two 8-bit maps of its local black and white levels. The picture is first
 * reduced to one byte per pixel, as luminance or as the lowest and highest channel; RunChain then
 * smooths that plane with LocalRangeFilter from the smallest radius up, each pass reading what the
 * one before wrote. ComputeLocalLevelMaps runs the chains one after the other, or hands colour
 * images with basis 1 to the per-channel variant, which gives each chain a thread. A
 * LocalLevelProgress record goes along and carries both the progress and the request to stop.
 */
#include "develop/LocalLevels.h"

#include "imaging/DIB.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Clock.h"
#include "platform/win/DeveloperTuning.h"
#include "platform/win/Event.h"
#include "platform/win/ParallelRows.h"
#include "platform/win/Thread.h"
#include "platform/win/Wait.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <thread>
#include <vector>

namespace {

// Rows a part of a parallel row loop claims at a time.
constexpr int kRowsPerChunk = 100;
// Least time between two reports from inside a row loop.
constexpr DWORD kReportIntervalMs = 30;

LevelBuffer NewLevelBuffer(int width, int height) {
    return LevelBuffer(new (std::nothrow) BYTE[std::size_t(LocalLevelStride(width)) * height]);
}

// Runs body(row) for every row over the pool. The calling thread reports (offset + rows done,
// total) through step at most every 30 ms; a 0 answer makes every thread skip its remaining
// rows. False then.
template <class Body>
bool RunLevelRows(int height, int offset, int total, LocalLevelStepProgress step,
                  LocalLevelProgress* record, Body&& body) {
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    const std::thread::id caller = std::this_thread::get_id();
    // Only the calling thread gets past the thread test below, so this needs no lock and step is
    // never called from another thread of the pool.
    DWORD lastReport = GetTickCount();
    const int chunks = (height + kRowsPerChunk - 1) / kRowsPerChunk;
    rfpar::ForEachPart(chunks, [&](int chunk) {
        const int last = std::min(height, (chunk + 1) * kRowsPerChunk);
        for (int y = chunk * kRowsPerChunk; y < last; ++y) {
            if (stop.load(std::memory_order_relaxed))
                return;
            body(y);
            const int rows = done.fetch_add(1, std::memory_order_relaxed) + 1;
            if (std::this_thread::get_id() != caller || step == nullptr)
                continue;
            const DWORD now = GetTickCount();
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
            // 0x10 it is 32, which is over the limit.
            if (DWORD(now - lastReport) <= kReportIntervalMs)
                continue;
            lastReport = now;
            if (!step(record, offset + rows, total))
                stop.store(true, std::memory_order_relaxed);
        }
    });
    return !stop.load();
}

// Full boxes of n = 2e + 1 samples divide through this: entry i is the rounded mean i / n.
std::vector<BYTE> RoundingTable(int e) {
    // The index is a sum of n bytes, at most 255 n. For e = 2, n is 5 and a sum of 13 gives (13 +
    // 2) / 5 = 3. The topmost entries, above any real sum, would reach 256, hence the limit: (1279
    // + 2) / 5.
    const int n = 2 * e + 1;
    std::vector<BYTE> table(std::size_t(n) * 256);
    for (int i = 0; i < n * 256; ++i)
        table[std::size_t(i)] = BYTE(std::min(255, (i + e) / n));
    return table;
}

// The mean of the samples at offsets -e .. e (along a row: stride 1; down a column: the row
// stride) that lie inside [0, count), for one position; full boxes through the rounding table.
inline BYTE BoxValue(std::uint32_t sum, int k, int n, const BYTE* rounding) {
    return k == n ? rounding[sum] : BYTE(sum / std::uint32_t(k));
}

} // namespace

// The weight of a difference d stands at index d + 256, largest at d = 0 and falling on both
// sides. With divFac 120, power 1 and exponent 6, a difference of 120 weighs 4096 / 64 = 64.
// Fractions are dropped, so with other values far differences can weigh 0. The pixel's own weight,
// centre, is on the same scale: a centerWeight10 of 10 gives 4096.
void BuildLocalLevelWeights(const LocalLevelTuning& tuning, std::int32_t weights[512],
                            std::uint32_t* centre) {
    const double power = tuning.pow100000 / 100000.0;
    const double exponent = tuning.exp100000 / 100000.0;
    for (int d = -256; d < 256; ++d)
        weights[d + 256] =
            d == 0
                ? 4096
                : std::int32_t(4096.0 * std::pow(1.0 + std::pow(std::abs(d), power) / tuning.divFac,
                                                 -exponent));
    *centre = std::uint32_t(tuning.centerWeight10 * 409.6);
}

LocalLevelTuning LocalLevelTuning::Read() {
    LocalLevelTuning t;
    const std::wstring file = DeveloperTuningFile();
    if (file.empty())
        return t;
    t.iterDivFac = ReadDeveloperTuningInt(file, L"LocalLevels", L"IterDivFac", 5, 2, 1000);
    t.iterMinRad = ReadDeveloperTuningInt(file, L"LocalLevels", L"IterMinRad", 1, 1, 100000);
    t.mFac = ReadDeveloperTuningInt(file, L"LocalLevels", L"MFac", 2, 1, 1000);
    t.dFac = ReadDeveloperTuningInt(file, L"LocalLevels", L"DFac", 2, 1, 16);
    t.divFac = ReadDeveloperTuningInt(file, L"GIWO", L"DivFac", 120, 1, 10000000);
    t.exp100000 = ReadDeveloperTuningInt(file, L"GIWO", L"100000exp", 600000, 1, 10000000);
    t.pow100000 = ReadDeveloperTuningInt(file, L"GIWO", L"100000pow", 100000, 1, 10000000);
    t.centerWeight10 = ReadDeveloperTuningInt(file, L"GIWO", L"10CenterWeight", 10, 0, 100000);
    return t;
}

// The step function for work that the calling thread reports itself: it calls the user's callback
// directly. Once the callback has answered 0, cancel stays set and later calls answer 0 without
// asking again.
int ReportLocalLevelProgress(LocalLevelProgress* record, int rowsDone, int rows) {
    if (record->cancel.load(std::memory_order_relaxed))
        return 0;
    if (record->callback == nullptr)
        return 1;
    // Steps done plus the part of the current one: half the rows of the third of 5 steps give (0.5
    // + 2) / 5 = 0.5, which between start 0.2 and end 0.6 is reported as 40.
    const float done =
        (float(rowsDone) / float(rows) + float(record->stepsCompleted)) / float(record->stepsTotal);
    const int percent =
        int(std::roundf((done * (record->end - record->start) + record->start) * 100.0f));
    if (record->callback(record->user, UINT(percent), 100) == 0) {
        record->cancel.store(1, std::memory_order_relaxed);
        return 0;
    }
    return 1;
}

// The step function of LocalLevelWorker: it leaves the callback to the thread that waits on the
// event. The fraction is stored before the event is set, so that the woken thread finds the new
// value.
int PostLocalLevelProgress(LocalLevelProgress* record, int rowsDone, int rows) {
    if (record->cancel.load(std::memory_order_relaxed))
        return 0;
    record->fraction.store((double(rowsDone) / double(rows) + record->stepsCompleted) /
                               record->stepsTotal,
                           std::memory_order_relaxed);
    SetEvent(record->event);
    return 1;
}

int BuildLocalLevelRadii(int radius, const LocalLevelTuning& tuning,
                         int radii[kMaxLocalLevelRadii]) {
    // At least 2, because with 1 the radii would grow instead of shrink.
    const int divisor = std::max(2, tuning.iterDivFac);
    int count = 0;
    radii[count++] = radius;
    // Radius 100 with divisor 5 and iterMinRad 1 gives 100, 20, 4 and 1, room permitting; the next
    // value, 0, ends the list. With divisor 2 a radius of 1 follows itself, and then
    // kMaxLocalLevelRadii ends it. The given radius is entered whatever iterMinRad says, so the
    // list is never empty.
    for (int next = (radius + 1) / divisor;
         count < kMaxLocalLevelRadii && next >= tuning.iterMinRad; next = (next + 1) / divisor)
        radii[count++] = next;
    return count;
}

// One smoothing pass: each pixel becomes a weighted mean of itself and of box means taken on a
// coarse grid around it, where means far from its own value count little, so strong edges survive.
// The destination serves as scratch while the source is still needed, so the two must be different
// buffers. step must not be null, since it is called directly between the phases.
int LocalRangeFilter(const BITMAPINFOHEADER& header, const BYTE* source, BYTE* destination,
                     int radius, int /*filterKind*/, LocalLevelStepProgress step,
                     LocalLevelProgress* record, const LocalLevelTuning& tuning) {
    if (header.biBitCount != 8)
        return 0;
    const int width = header.biWidth;
    const int height = std::abs(header.biHeight);
    const std::ptrdiff_t stride = LocalLevelStride(width);
    if (width < 1 || height < 1)
        return 0;
    radius = std::max(0, radius);
    // The box half-width e and the grid half-width h share the radius, so no sample lies further
    // off than radius. For radius 20, mFac 2 and dFac 2: e = 10, n = 21, h = 10, window = 21 and
    // sampleStep = 10.
    const int e = radius / std::max(1, tuning.mFac);
    const int n = 2 * e + 1;
    const int h = radius - e;
    const int window = 2 * h + 1;
    const int sampleStep = std::max(1, window / std::max(1, tuning.dFac));
    const std::vector<BYTE> rounding = RoundingTable(e);
    const BYTE* round = rounding.data();

    // A pass reports the rows of its horizontal box and of its weighted loop as one count, so
    // that its progress never goes back.
    const int passRows = 2 * height;
    // Horizontal box, into the destination as scratch.
    if (!RunLevelRows(height, 0, passRows, step, record, [&](int y) {
            const BYTE* in = source + y * stride;
            BYTE* out = destination + y * stride;
            std::uint32_t sum = 0;
            for (int x = 0; x < std::min(e, width); ++x)
                sum += in[x];
            // Handles a box that may be cut on either side: the entering sample is added before
            // the mean is taken and the leaving one dropped after it. With e = 2 at x = 0 in a row
            // of 10, k is 3.
            const auto edge = [&](int x) {
                if (x + e < width)
                    sum += in[x + e];
                const int k = std::min(width - 1, x + e) - std::max(0, x - e) + 1;
                out[x] = BoxValue(sum, k, n, round);
                if (x - e >= 0)
                    sum -= in[x - e];
            };
            int x = 0;
            for (; x < std::min(e, width); ++x)
                edge(x);
            // Runs up to width - e - 1, where both ends of the box lie inside. When width <= 2e
            // there are no such columns and edge does the whole row.
            for (; x < width - e; ++x) { // whole boxes
                sum += in[x + e];
                out[x] = round[sum];
                sum -= in[x - e];
            }
            for (; x < width; ++x)
                edge(x);
        }))
        return 0;
    if (!step(record, height, passRows))
        return 0;

    // Vertical box with running column sums, into the box means M.
    LevelBuffer means = NewLevelBuffer(width, height);
    std::unique_ptr<std::uint32_t[]> sums(new (std::nothrow) std::uint32_t[std::size_t(width)]);
    if (!means || !sums)
        return 0;
    std::fill_n(sums.get(), width, 0u);
    for (int y = 0; y < std::min(e, height); ++y)
        for (int x = 0; x < width; ++x)
            sums[std::size_t(x)] += destination[y * stride + x];
    for (int y = 0; y < height; ++y) {
        // The same sliding box as along the rows, for a whole row of columns at once: row y + e
        // enters, the means are taken, row y - e leaves. k is equal for all columns of a row, so
        // the choice between table and division is made once per row.
        if (y + e < height) {
            const BYTE* add = destination + (y + e) * stride;
            for (int x = 0; x < width; ++x)
                sums[std::size_t(x)] += add[x];
        }
        const int k = std::min(height - 1, y + e) - std::max(0, y - e) + 1;
        BYTE* out = means.get() + y * stride;
        if (k == n)
            for (int x = 0; x < width; ++x)
                out[x] = round[sums[std::size_t(x)]];
        else
            for (int x = 0; x < width; ++x)
                out[x] = BYTE(sums[std::size_t(x)] / std::uint32_t(k));
        if (y - e >= 0) {
            const BYTE* drop = destination + (y - e) * stride;
            for (int x = 0; x < width; ++x)
                sums[std::size_t(x)] -= drop[x];
        }
    }
    if (!step(record, height, passRows))
        return 0;

    // Weighted pass over the grid of box means around each pixel.
    std::int32_t weightTable[512];
    std::uint32_t centre = 0;
    BuildLocalLevelWeights(tuning, weightTable, &centre);
    const std::int32_t* weight = weightTable + 256;
    std::vector<int> columnOffsets;
    // For h = 10 and sampleStep 10 the offsets are -10, 0 and 10. They start at -h but need not
    // reach h: a sampleStep of 7 gives -10, -3 and 4.
    for (int q = 0; q * sampleStep < window; ++q)
        columnOffsets.push_back(q * sampleStep - h);
    const int taps = int(columnOffsets.size());
    const BYTE* m = means.get();
    // 32-bit sums whenever they cannot overflow (always with the default tuning): a 64-bit
    // division per pixel would cost more than all the samples.
    const bool narrow =
        (std::uint64_t(taps) * std::uint64_t(taps) * 4096u + centre) * 256u < (1ull << 32);
    const auto weightedRow = [&]<class Sum>(int y, Sum) {
        const BYTE* sampleRows[64];
        std::vector<const BYTE*> manyRows;
        const BYTE** rows = sampleRows;
        if (taps > int(std::size(sampleRows))) {
            manyRows.resize(std::size_t(taps));
            rows = manyRows.data();
        }
        for (int t = 0; t < taps; ++t)
            rows[t] = m + std::clamp(y + columnOffsets[std::size_t(t)], 0, height - 1) * stride;
        const BYTE* in = source + y * stride;
        BYTE* out = destination + y * stride;
        // The weight goes by the difference between the box mean b and the pixel's own value u.
        // With centre 4096, u = 100 and a single sample b = 220 weighing 64, the sums are 4160 and
        // 423680, and the rounded quotient is 102.
        const auto pixel = [&](int x, bool clampColumns) {
            const int u = in[x];
            Sum weightSum = centre;
            Sum valueSum = Sum(centre) * Sum(u);
            for (int q = 0; q < taps; ++q) {
                int column = x + columnOffsets[std::size_t(q)];
                if (clampColumns)
                    column = std::clamp(column, 0, width - 1);
                for (int t = 0; t < taps; ++t) {
                    const int b = rows[t][column];
                    const Sum w = Sum(weight[b - u]);
                    weightSum += w;
                    valueSum += w * Sum(b);
                }
            }
            // A weight sum of 0 is possible when centre is 0 and all samples differ too much; the
            // pixel then stays as it is.
            out[x] = weightSum == 0 ? BYTE(u) : BYTE((valueSum + weightSum / 2) / weightSum);
        };
        int x = 0;
        for (; x < std::min(h, width); ++x)
            pixel(x, true);
        for (; x < width - h; ++x)
            pixel(x, false);
        for (; x < width; ++x)
            pixel(x, true);
    };
    // The narrow case tap by tap along the row: short dependent chains, no per-pixel loops.
    const auto narrowRow = [&](int y) {
        // The vectors outlive the call and hold the sums of an earlier row, so both are filled
        // anew before use.
        thread_local std::vector<std::uint32_t> weightSums, valueSums;
        weightSums.assign(std::size_t(width), centre);
        valueSums.resize(std::size_t(width));
        const BYTE* in = source + y * stride;
        for (int x = 0; x < width; ++x)
            valueSums[std::size_t(x)] = centre * std::uint32_t(in[x]);
        std::uint32_t* ws = weightSums.data();
        std::uint32_t* vs = valueSums.data();
        // inner1 is never below inner0, so each column is handled once even if the image is
        // narrower than 2h: width 15 with h = 10 gives 10 and 10, and the middle loop is empty.
        const int inner0 = std::min(h, width), inner1 = std::max(inner0, width - h);
        for (int t = 0; t < taps; ++t) {
            const BYTE* row =
                m + std::clamp(y + columnOffsets[std::size_t(t)], 0, height - 1) * stride;
            for (int q = 0; q < taps; ++q) {
                const int offset = columnOffsets[std::size_t(q)];
                const auto add = [&](int x, int column) {
                    const std::uint32_t b = row[column];
                    const std::uint32_t w = std::uint32_t(weight[int(b) - int(in[x])]);
                    ws[x] += w;
                    vs[x] += w * b;
                };
                for (int x = 0; x < inner0; ++x)
                    add(x, std::clamp(x + offset, 0, width - 1));
                const BYTE* shifted = row + offset;
                for (int x = inner0; x < inner1; ++x) {
                    const std::uint32_t b = shifted[x];
                    const std::uint32_t w = std::uint32_t(weight[int(b) - int(in[x])]);
                    ws[x] += w;
                    vs[x] += w * b;
                }
                for (int x = inner1; x < width; ++x)
                    add(x, std::clamp(x + offset, 0, width - 1));
            }
        }
        BYTE* out = destination + y * stride;
        for (int x = 0; x < width; ++x)
            out[x] = ws[x] == 0 ? in[x] : BYTE((vs[x] + ws[x] / 2) / ws[x]);
    };
    return RunLevelRows(height, height, passRows, step, record,
                        [&](int y) {
                            if (narrow)
                                narrowRow(y);
                            else
                                weightedRow(y, std::uint64_t{});
                        })
               ? 1
               : 0;
}

int ExtractLuminance8(const CDIBPtr& image, LevelBuffer* out, LocalLevelStepProgress step,
                      LocalLevelProgress* record) {
    out->reset();
    if (!image)
        return 0;
    const CDIB& dib = image.Deref();
    const int width = dib.GetWidth();
    const int height = dib.GetHeight();
    const int format = dib.GetPixelFormat();
    // 8-bit grey is refused: its pixels are already levels, and ComputeLocalLevelMaps reads them
    // in place.
    if (format != PF_BGR24 && format != PF_BGRA32 && format != PF_RGBA64 && format != PF_GRAY16)
        return 0;
    LevelBuffer buffer = NewLevelBuffer(width, height);
    if (!buffer)
        return 0;
    const std::ptrdiff_t stride = LocalLevelStride(width);
    if (format == PF_GRAY16) {
        for (int y = 0; y < height; ++y) {
            const auto* in = reinterpret_cast<const std::uint16_t*>(dib.GetRow(y));
            BYTE* row = buffer.get() + y * stride;
            for (int x = 0; x < width; ++x)
                row[x] = BYTE(in[x] >> 8);
            if (!step(record, y + 1, height))
                return 0;
        }
        *out = std::move(buffer);
        return 1;
    }
    // A stop asked for here is kept in the record and ends the next pass; the levels stand.
    RunLevelRows(height, 0, height, step, record, [&](int y) {
        const BYTE* in = dib.GetRow(y);
        BYTE* row = buffer.get() + y * stride;
        if (format == PF_RGBA64) {
            // Red comes first in this format. The weights add up to 1000, and 256000 also takes 16
            // bits down to 8: 65535 gives 65535000 / 256000 = 255, rounded down. The sum fits 32
            // bits.
            const auto* s = reinterpret_cast<const std::uint16_t*>(in);
            for (int x = 0; x < width; ++x, s += 4)
                row[x] = BYTE((std::uint32_t(s[0]) * 299 + std::uint32_t(s[1]) * 587 +
                               std::uint32_t(s[2]) * 114) /
                              256000);
            return;
        }
        const int bytes = format == PF_BGRA32 ? 4 : 3;
        for (int x = 0; x < width; ++x, in += bytes)
            row[x] = BYTE((in[0] * 114 + in[1] * 587 + in[2] * 299 + 500) / 1000);
    });
    *out = std::move(buffer);
    return 1;
}

// Takes the lowest and the highest colour channel of each pixel, leaving alpha out. Either output
// may be null and is then not computed. A stop makes the call fail, and the outputs are set only
// after every row is done.
int ExtractChannelMinMax8(const CDIBPtr& image, LevelBuffer* outMin, LevelBuffer* outMax,
                          LocalLevelStepProgress step, LocalLevelProgress* record) {
    if (outMin)
        outMin->reset();
    if (outMax)
        outMax->reset();
    if (!image)
        return 0;
    const CDIB& dib = image.Deref();
    const int width = dib.GetWidth();
    const int height = dib.GetHeight();
    const int format = dib.GetPixelFormat();
    if (format != PF_BGR24 && format != PF_BGRA32 && format != PF_RGBA64)
        return 0;
    LevelBuffer minimum = outMin ? NewLevelBuffer(width, height) : nullptr;
    LevelBuffer maximum = outMax ? NewLevelBuffer(width, height) : nullptr;
    if ((outMin && !minimum) || (outMax && !maximum))
        return 0;
    const std::ptrdiff_t stride = LocalLevelStride(width);
    const bool ok = RunLevelRows(height, 0, height, step, record, [&](int y) {
        const BYTE* in = dib.GetRow(y);
        BYTE* low = minimum ? minimum.get() + y * stride : nullptr;
        BYTE* high = maximum ? maximum.get() + y * stride : nullptr;
        for (int x = 0; x < width; ++x) {
            int lo, hi;
            if (format == PF_RGBA64) {
                const auto* s = reinterpret_cast<const std::uint16_t*>(in) + 4 * x;
                lo = std::min({s[0], s[1], s[2]}) >> 8;
                hi = std::max({s[0], s[1], s[2]}) >> 8;
            } else {
                const BYTE* p = in + x * (format == PF_BGRA32 ? 4 : 3);
                lo = std::min({p[0], p[1], p[2]});
                hi = std::max({p[0], p[1], p[2]});
            }
            if (low)
                low[x] = BYTE(lo);
            if (high)
                high[x] = BYTE(hi);
        }
    });
    if (!ok)
        return 0;
    if (outMin)
        *outMin = std::move(minimum);
    if (outMax)
        *outMax = std::move(maximum);
    return 1;
}

namespace {

// Runs the passes of one list from its smallest radius up: the first reads `first`, later ones
// alternate between `a` (written first) and `b`. Returns the buffer holding the result, or null
// when a pass failed or a stop was asked. Each successful pass counts one step and reports it.
BYTE* RunChain(const BITMAPINFOHEADER& header, const BYTE* first, BYTE* a, BYTE* b,
               const int* radii, int count, int filterKind, LocalLevelStepProgress step,
               LocalLevelProgress* record, const LocalLevelTuning& tuning) {
    // Three passes go from first to a, from a to b and from b to a: an odd count ends in a, an
    // even one in b, so the caller must look at the pointer returned. Since first is read by the
    // opening pass only, b may be the same buffer.
    const BYTE* in = first;
    BYTE* out = a;
    for (int i = count - 1; i >= 0; --i) {
        if (!LocalRangeFilter(header, in, out, radii[i], filterKind, step, record, tuning))
            return nullptr;
        ++record->stepsCompleted;
        if (!step(record, 0, 1))
            return nullptr;
        in = out;
        out = out == a ? b : a;
    }
    return const_cast<BYTE*>(in);
}

// Describes the 8-bit plane by the image's own header; only the bit count is changed, so the other
// fields, such as biSizeImage, still speak of the image. The filter uses width, height and bit
// count alone.
BITMAPINFOHEADER WorkingHeader(const CDIB& dib) {
    BITMAPINFOHEADER header = dib.GetBitmapInfo()->bmiHeader;
    header.biBitCount = 8;
    return header;
}

bool IsLevelFormat(int format) {
    return format == PF_GRAY8 || format == PF_GRAY16 || format == PF_BGR24 || format == PF_BGRA32 ||
           format == PF_RGBA64;
}

// Closes the handles it holds.
struct HandleSet {
    std::vector<HANDLE> handles;
    ~HandleSet() {
        for (HANDLE h : handles)
            if (h)
                CloseHandle(h);
    }
};

} // namespace

// The thread function of a chain, also called directly when no thread could be made. The
// extraction buffer is both the input and the second buffer, so its levels can be overwritten. The
// return value becomes the thread's exit code: 1 when the map is complete.
unsigned LocalLevelWorker(void* argument) {
    auto* job = static_cast<LocalLevelJob*>(argument);
    const std::size_t bytes = std::size_t(LocalLevelStride(job->header.biWidth)) *
                              std::size_t(std::abs(job->header.biHeight));
    BYTE* result = RunChain(job->header, job->extraction, job->map, job->extraction, job->radii,
                            job->radiusCount, job->filterKind, PostLocalLevelProgress,
                            &job->progress, job->tuning);
    if (result == nullptr)
        return 0;
    if (result != job->map)
        std::memcpy(job->map, result, bytes);
    return 1;
}

// Takes black levels from the lowest channel and white ones from the highest, each chain on its
// own thread while this one waits and calls progress. Once the threads run, it returns only after
// both have ended, because they use jobs, radii and buffers that live in this call.
int ComputeLocalLevelMapsPerChannel(CDIBPtr image, BYTE* blackMap, BYTE* whiteMap, int blackRadius,
                                    int whiteRadius, int /*basis*/, int filterKind,
                                    ImageProgressCallback progress, void* user, float progressStart,
                                    float progressEnd) {
    if (!image || !blackMap || !whiteMap)
        return 0;
    image = MakeContiguousDIB(image);
    if (!image)
        return 0;
    const LocalLevelTuning tuning = LocalLevelTuning::Read();
    int blackRadii[kMaxLocalLevelRadii], whiteRadii[kMaxLocalLevelRadii];
    const int blackCount = BuildLocalLevelRadii(blackRadius, tuning, blackRadii);
    const int whiteCount = BuildLocalLevelRadii(whiteRadius, tuning, whiteRadii);

    LocalLevelProgress extraction;
    extraction.callback = progress;
    extraction.user = user;
    extraction.start = progressStart;
    extraction.end = progressEnd;
    // Extraction ends at 1 / (blackCount + whiteCount + 1) of the range. The chains then begin at
    // 1 / (count + 1) each, which is no less, so the progress does not go back.
    extraction.stepsTotal = blackCount + whiteCount + 1;
    LevelBuffer minimum, maximum;
    if (!ExtractChannelMinMax8(image, &minimum, &maximum, ReportLocalLevelProgress, &extraction))
        return 0;

    const BITMAPINFOHEADER header = WorkingHeader(image.Deref());
    image.Reset();
    LocalLevelJob jobs[2];
    const struct {
        BYTE* extraction;
        BYTE* map;
        const int* radii;
        int count;
    } chains[2] = {{minimum.get(), blackMap, blackRadii, blackCount},
                   {maximum.get(), whiteMap, whiteRadii, whiteCount}};
    HandleSet events, threads;
    for (int i = 0; i < 2; ++i) {
        LocalLevelJob& job = jobs[i];
        job.header = header;
        job.extraction = chains[i].extraction;
        job.map = chains[i].map;
        job.radii = chains[i].radii;
        job.radiusCount = chains[i].count;
        job.filterKind = filterKind;
        job.tuning = tuning;
        job.progress.callback = progress;
        job.progress.user = user;
        job.progress.start = progressStart;
        job.progress.end = progressEnd;
        job.progress.stepsCompleted = 1;
        job.progress.stepsTotal = chains[i].count + 1;
        job.progress.fraction = 1.0 / (chains[i].count + 1);
        // Resets itself when a wait takes it; several posts before a wait wake the loop once.
        job.progress.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        events.handles.push_back(job.progress.event);
        if (job.progress.event == nullptr)
            return 0;
    }
    DWORD exitCodes[2] = {0, 0};
    // Both jobs are complete and both events exist before a thread starts, so the failure returns
    // above cannot happen while one runs.
    for (int i = 0; i < 2; ++i) {
        const std::uintptr_t thread =
            _beginthreadex(nullptr, 0, LocalLevelWorker, &jobs[i], 0, nullptr);
        if (thread == 0) {
            // The chain that could not get a thread runs here, after the other one is waited for.
            threads.handles.push_back(nullptr);
            continue;
        }
        threads.handles.push_back(reinterpret_cast<HANDLE>(thread));
    }
    const auto report = [&] {
        if (progress == nullptr)
            return;
        const double fraction =
            (jobs[0].progress.fraction.load() + jobs[1].progress.fraction.load()) * 0.5;
        const int percent =
            int((fraction * (progressEnd - progressStart) + progressStart) * 100.0 + 0.5);
        if (progress(user, UINT(percent), 100) == 0) {
            jobs[0].progress.cancel = 1;
            jobs[1].progress.cancel = 1;
        }
    };
    for (;;) {
        // The events come first, then the threads still running, so that a thread ending without a
        // last post wakes the loop too. With no thread left, count stays 2 and the loop ends.
        HANDLE waitFor[4] = {jobs[0].progress.event, jobs[1].progress.event};
        DWORD count = 2;
        for (HANDLE thread : threads.handles)
            if (thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT)
                waitFor[count++] = thread;
        if (count == 2)
            break;
        WaitForMultipleObjects(count, waitFor, FALSE, INFINITE);
        report();
    }
    // Signals the loop left behind are wake-ups too: the last of them carries the end.
    while (WaitForMultipleObjects(2, events.handles.data(), FALSE, 0) < WAIT_OBJECT_0 + 2)
        report();
    for (int i = 0; i < 2; ++i) {
        if (threads.handles[std::size_t(i)] == nullptr)
            exitCodes[i] = LocalLevelWorker(&jobs[i]);
        else
            GetExitCodeThread(threads.handles[std::size_t(i)], &exitCodes[i]);
    }
    // A stop answered to the very last report also makes the call fail, though both maps are done.
    return exitCodes[0] != 0 && exitCodes[1] != 0 && !jobs[0].progress.cancel &&
                   !jobs[1].progress.cancel
               ? 1
               : 0;
}

int ComputeLocalLevelMaps(CDIBPtr image, BYTE* blackMap, BYTE* whiteMap, int blackRadius,
                          int whiteRadius, int basis, int filterKind,
                          ImageProgressCallback progress, void* user, float progressStart,
                          float progressEnd) {
    if (!image || !blackMap || !whiteMap)
        return 0;
    const int format = image->GetPixelFormat();
    if (!IsLevelFormat(format))
        return 0;
    // Grey pixels have no channels to compare, so they take the luminance way even with basis 1.
    const bool grey = format == PF_GRAY8 || format == PF_GRAY16;
    if (basis == 1 && !grey)
        return ComputeLocalLevelMapsPerChannel(std::move(image), blackMap, whiteMap, blackRadius,
                                               whiteRadius, basis, filterKind, progress, user,
                                               progressStart, progressEnd);
    image = MakeContiguousDIB(image);
    if (!image)
        return 0;
    const CDIB& dib = image.Deref();
    const int width = dib.GetWidth();
    const int height = dib.GetHeight();
    const std::size_t bytes = std::size_t(LocalLevelStride(width)) * std::size_t(height);
    const BITMAPINFOHEADER header = WorkingHeader(dib);
    const LocalLevelTuning tuning = LocalLevelTuning::Read();
    int blackRadii[kMaxLocalLevelRadii], whiteRadii[kMaxLocalLevelRadii];
    const int blackCount = BuildLocalLevelRadii(blackRadius, tuning, blackRadii);
    // 0 stands for equal radii: the white map is then a copy of the black one.
    const int whiteCount =
        whiteRadius != blackRadius ? BuildLocalLevelRadii(whiteRadius, tuning, whiteRadii) : 0;
    const bool extract = format != PF_GRAY8;

    LocalLevelProgress record;
    record.callback = progress;
    record.user = user;
    record.start = progressStart;
    record.end = progressEnd;
    record.stepsTotal = blackCount + whiteCount + (extract ? 1 : 0);

    LevelBuffer source;
    const BYTE* level = nullptr;
    BYTE* spare = nullptr; // the buffer the white chain alternates with
    if (extract) {
        if (!ExtractLuminance8(image, &source, ReportLocalLevelProgress, &record))
            return 0;
        ++record.stepsCompleted;
        level = source.get();
        spare = source.get();
    } else {
        // The image's own pixels are the levels here and must not be written, so the white chain
        // needs a separate buffer to alternate with.
        source = NewLevelBuffer(width, height);
        if (!source)
            return 0;
        level = dib.GetBits();
        spare = source.get();
    }

    // The white map is free until its own chain runs, so it serves as the second buffer; level
    // stays unwritten, as the white chain reads it again.
    const BYTE* black = RunChain(header, level, blackMap, whiteMap, blackRadii, blackCount,
                                 filterKind, ReportLocalLevelProgress, &record, tuning);
    if (black == nullptr)
        return 0;
    // Must come before the white chain, which writes over whiteMap.
    if (black != blackMap)
        std::memcpy(blackMap, black, bytes);
    if (whiteCount == 0) {
        std::memcpy(whiteMap, blackMap, bytes);
        return 1;
    }
    // With extracted levels spare is level itself: a second pass may overwrite it, since the first
    // has read it for the last time.
    const BYTE* white = RunChain(header, level, whiteMap, spare, whiteRadii, whiteCount, filterKind,
                                 ReportLocalLevelProgress, &record, tuning);
    if (white == nullptr)
        return 0;
    if (white != whiteMap)
        std::memcpy(whiteMap, white, bytes);
    return 1;
}
