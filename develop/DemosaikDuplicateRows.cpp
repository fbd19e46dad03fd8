/*
 * Demosaics a mosaic whose sensor rows are stored several times over by working on one copy of
 * each row. Apply collapses the image, then runs Demosaik once over all rows or splits them near
 * the middle: a second thread takes the rows before the split, this thread those after it, and a
 * strip demosaiced beforehand replaces the rows around the join. Both bands write to one image and
 * one array of differences, so their row ranges must not meet. The result is then copied back over
 * the repeated rows. A cancel or failure returns 0 and leaves what was already written.
 */
#include "develop/DemosaikDuplicateRows.h"

#include "develop/DemosaicRowLoop.h"
#include "develop/Demosaik.h"
#include "imaging/AlphaUtilities.h"
#include "imaging/Crop.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "platform/win/KernelObject.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/Thread.h"
#include "platform/win/Wait.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <utility>

namespace {

// Collapsed images below this height are demosaiced as one band.
constexpr int kTwoBandHeight = 161;

// The odd-even merge sort of 32 values, without the exchanges that touch the seven beyond
// 25 (they would meet only the largest values) and without those that cannot reach the
// middle output: what is left takes exactly the median to index 12.
struct Exchange {
    // Indices of the two values compared; afterwards the smaller one sits at lo and the larger at
    // hi.
    std::int8_t lo, hi;
};

// Visits the compare pairs of Batcher's odd-even merge sort in the order they must run. p is the
// length of the sorted runs being merged and k the distance between partners; the division test
// drops pairs that straddle two blocks of 2p. With p = 2 and k = 1 it visits (1,2) and (5,6) but
// not (3,4), since 3 / 4 and 4 / 4 differ.
template <class Visit>
constexpr void ForEachMergeExchange(int n, Visit&& visit) {
    for (int p = 1; p < n; p *= 2)
        for (int k = p; k >= 1; k /= 2)
            for (int j = k % p; j + k < n; j += 2 * k)
                for (int i = 0; i < std::min(k, n - j - k); ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p))
                        visit(i + j, i + j + k);
}

template <int Count, int Middle>
constexpr auto PrunedMedianNetwork() {
    // The full network for 32 values has 191 exchanges, so 256 slots are enough before and after
    // pruning.
    std::array<Exchange, 256> all{};
    int total = 0;
    ForEachMergeExchange(32, [&](int a, int b) {
        // b is the higher index of the pair, so testing it alone finds the pairs that reach beyond
        // Count.
        if (b < Count)
            all[std::size_t(total++)] = Exchange{std::int8_t(a), std::int8_t(b)};
    });
    std::array<bool, 256> keep{};
    std::array<bool, 32> needed{};
    needed[Middle] = true;
    int kept = 0;
    // Walks from the last exchange to the first: one whose outputs are not needed later is
    // dropped, and one that is kept makes both of its inputs needed by the exchanges before it.
    for (int i = total - 1; i >= 0; --i) {
        const Exchange e = all[std::size_t(i)];
        if (needed[std::size_t(e.lo)] || needed[std::size_t(e.hi)]) {
            keep[std::size_t(i)] = true;
            needed[std::size_t(e.lo)] = needed[std::size_t(e.hi)] = true;
            ++kept;
        }
    }
    std::array<Exchange, 256> network{};
    int n = 0;
    for (int i = 0; i < total; ++i)
        if (keep[std::size_t(i)])
            network[std::size_t(n++)] = all[std::size_t(i)];
    return std::pair{network, kept};
}

constexpr auto kMedian25 = PrunedMedianNetwork<25, 12>();

inline void Sort2(int& a, int& b) {
    const int lo = std::min(a, b);
    b = std::max(a, b);
    a = lo;
}

// What the worker band is handed: the collapsed image, its record and the shared pairs, and
// the run's continue flag, read by the band's progress callback in place of the caller's.
struct WorkerBand {
    CDIBPtr image;
    std::unique_ptr<CFilterParams> params;
    int* pairs = nullptr;
    int result = 0;
};

// A zero stored by the other band stops the worker at its next progress report.
int ReturnBandContinue(void* user, UINT, UINT) {
    return static_cast<const std::atomic<int>*>(user)->load();
}

// The driver keeps its run in members, so the worker builds its own. The outcome travels back
// through band->result, which may be read only after the thread has ended.
unsigned RunWorkerBand(void* argument) {
    auto* band = static_cast<WorkerBand*>(argument);
    CDemosaikDuplicateRows driver;
    band->result =
        driver.Demosaik(band->image, static_cast<CDemosaikParams&>(*band->params), band->pairs);
    return 0;
}

std::unique_ptr<int[]> ZeroedPairs(int width, int height) {
    // The trailing parentheses zero the array, and the sizes are widened before multiplying so
    // that a large image does not overflow an int.
    std::unique_ptr<int[]> pairs(
        new (std::nothrow) int[std::size_t(width) * std::size_t(height) * 2]());
    if (!pairs)
        LogError("develop", "demosaic: no memory for the differences of %d x %d", width, height);
    return pairs;
}

std::unique_ptr<CDemosaikParams> BandRecord(const CDemosaikParams& params, int first, int end) {
    std::unique_ptr<CDemosaikParams> band(static_cast<CDemosaikParams*>(params.Clone().release()));
    band->firstRow = first;
    band->endRow = end;
    return band;
}

} // namespace

// Sorts three triples, then takes the largest minimum, the median of the middles and the smallest
// maximum; the median of those three is the median of all nine. For 9 1 8, 2 7 3 and 6 4 5 they
// are 4, 5 and 6, so the result is 5.
int MedianOf9(int* p) {
    Sort2(p[1], p[2]);
    Sort2(p[4], p[5]);
    Sort2(p[7], p[8]);
    Sort2(p[0], p[1]);
    Sort2(p[3], p[4]);
    Sort2(p[6], p[7]);
    Sort2(p[1], p[2]);
    Sort2(p[4], p[5]);
    Sort2(p[7], p[8]);
    Sort2(p[0], p[3]);
    Sort2(p[5], p[8]);
    Sort2(p[4], p[7]);
    Sort2(p[3], p[6]);
    Sort2(p[1], p[4]);
    Sort2(p[2], p[5]);
    Sort2(p[4], p[7]);
    // Here p[6], p[4] and p[2] hold those three values.
    Sort2(p[4], p[2]);
    Sort2(p[6], p[4]);
    Sort2(p[4], p[2]);
    return p[4];
}

// Replays the pruned network; index 12 is the one position sure to hold its sorted value
// afterwards.
int MedianOf25(int* p) {
    for (int i = 0; i < kMedian25.second; ++i)
        Sort2(p[kMedian25.first[std::size_t(i)].lo], p[kMedian25.first[std::size_t(i)].hi]);
    return p[12];
}

void CollapseDuplicateRows(const CDIBPtr& source, const CDIBPtr& target, int repeat) {
    const std::size_t bytes = std::size_t(target->GetWidth()) * 8;
    // Keeps the first row of each group without comparing it with its repeats.
    for (int i = 0; i < target->GetHeight(); ++i)
        std::memcpy(target->GetRow(i), source->GetRow(i * repeat), bytes);
}

void ExpandDuplicateRows(const CDIBPtr& source, const CDIBPtr& target, int repeat) {
    const std::size_t bytes = std::size_t(source->GetWidth()) * 8;
    for (int i = 0; i < source->GetHeight(); ++i)
        for (int k = 0; k < repeat; ++k)
            std::memcpy(target->GetRow(i * repeat + k), source->GetRow(i), bytes);
}

int CDemosaikDuplicateRows::Apply(const CDIBPtr& input, const CDemosaikParams& params) {
    const CDIBPtr image = MakeContiguousDIB(input);
    if (!image || params.cfaPattern == 0) {
        LogWarning("develop", "demosaic of repeated rows: no image or no mosaic (pattern 0)");
        return 0;
    }
    const int width = image->GetWidth();
    const int repeat = params.reductionA;
    CDIBPtr collapsed = image;
    if (repeat > 1) {
        // Integer division: 1001 rows stored twice give 500, and the last one is filled at the
        // end. An image shorter than one group gives 0 and is refused below.
        const int rows = image->GetHeight() / repeat;
        const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
        if (rows > 0 && factory)
            collapsed = MakeContiguousDIB(
                factory->GetDIB(width, rows, image->GetBitCount(), 0, nullptr, nullptr, FALSE, 0));
        else
            collapsed = CDIBPtr();
        if (!collapsed) {
            LogError("develop", "demosaic of repeated rows: no %d x %d collapsed image", width,
                     rows);
            return 0;
        }
        CollapseDuplicateRows(image, collapsed, repeat);
    }
    const int height = collapsed->GetHeight();
    const std::unique_ptr<int[]> pairs = ZeroedPairs(width, height);
    if (!pairs)
        return 0;

    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    // A single band uses the caller's record unchanged, including its row range; the split below
    // sets its own ranges.
    if (system.dwNumberOfProcessors < 2 || height < kTwoBandHeight) {
        if (!Demosaik(collapsed, params, pairs.get()))
            return 0;
    } else {
        // For 201 rows w is 100. The worker takes rows 0 to 98 and this thread rows 100 to 200, so
        // row 99 belongs to neither band and gets its result from the strip.
        int w = height / 2;
        if (w % 2)
            --w;
        // u makes height - (w + 16 + u) even, the number from which the seam copy counts: 201 -
        // 117 = 84.
        const int u = (height - (w + 16)) % 2;

        // The seam strip, cut before either band changes a row.
        CCrop crop;
        CCropParams cut;
        cut.cropRect = RECT{0, w - 17, width, w + 16 + u};
        const CDIBPtr strip = MakeContiguousDIB(crop.Run(collapsed, cut));
        if (!strip) {
            LogError("develop", "demosaic of repeated rows: the seam strip could not be cut");
            return 0;
        }
        {
            // The strip is an image of its own, so its record counts from row 0 and its
            // differences go to a separate array.
            const std::unique_ptr<CDemosaikParams> stripRecord =
                BandRecord(params, 0, strip->GetHeight());
            const std::unique_ptr<int[]> stripPairs = ZeroedPairs(width, strip->GetHeight());
            if (!stripPairs || !Demosaik(strip, *stripRecord, stripPairs.get()))
                return 0;
        }

        // The run's own continue flag, so that two runs at once do not stop each other.
        std::atomic<int> bandContinue{1};
        // The worker record and the flag live on this stack frame, so once the thread has started
        // it must be waited for before any return.
        WorkerBand worker;
        worker.image = collapsed;
        worker.params = BandRecord(params, 0, w - 1);
        worker.params->progress = ReturnBandContinue;
        worker.params->progressUser = &bandContinue;
        worker.pairs = pairs.get();
        const std::uintptr_t thread =
            _beginthreadex(nullptr, 0, RunWorkerBand, &worker, 0, nullptr);
        if (!thread) {
            LogWarning("develop",
                       "demosaic of repeated rows: no worker thread; one after the other");
            RunWorkerBand(&worker);
        }

        const std::unique_ptr<CDemosaikParams> own = BandRecord(params, w, height);
        const int ownResult = Demosaik(collapsed, *own, pairs.get());
        // Also stops the worker, so that the wait below need not last for its whole band.
        if (!ownResult)
            bandContinue = 0;
        if (thread) {
            WaitForSingleObject(reinterpret_cast<HANDLE>(thread), INFINITE);
            CloseHandle(reinterpret_cast<HANDLE>(thread));
        }
        if (!ownResult)
            return 0;
        if (!worker.result) {
            LogError("develop", "demosaic of repeated rows: the worker band failed");
            return 0;
        }
        // The range spans 17 + u rows. For 201 rows it runs from 92 to 110, 18 of the strip's 34,
        // which leaves out 8 at each end, where the strip's own borders lie.
        if (!CopyDIBRows(strip, collapsed, height - (w + 16 + u) + 8, height - (w - 1) + 8, 8)) {
            LogError("develop", "demosaic of repeated rows: the seam could not be copied");
            return 0;
        }
    }

    if (repeat > 1) {
        ExpandDuplicateRows(collapsed, image, repeat);
        // Rows past the last whole group would stay mosaic: they take the last result row.
        const std::size_t bytes = std::size_t(width) * 8;
        for (int r = height * repeat; r < image->GetHeight(); ++r)
            std::memcpy(image->GetRow(r), collapsed->GetRow(height - 1), bytes);
    }
    return 1;
}

// base counts the rows of the stages before this one, so (r + base) / m_total is the share done,
// mapped onto progressFrom..progressTo. At height 100 and level 0, row 50 of the third stage gives
// 250 / 600, reported as 41 for a range of 0 to 1. An empty range succeeds without a report.
template <class Row>
bool CDemosaikDuplicateRows::PlainLoop(int first, int end, int base, Row&& row) {
    const CDemosaikParams& p = *m_params;
    for (int r = first; r < end; ++r) {
        row(r);
        if (p.progress) {
            const double share = double(r + base) / double(m_total);
            const double percent =
                (share * (p.progressTo - p.progressFrom) + p.progressFrom) * 100.0;
            if (!p.progress(p.progressUser, UINT(percent), 100))
                return false;
        }
    }
    return true;
}

// Results go back into the array the windows read from, so a window can hold pairs already
// filtered above it and to its left. The outcome therefore depends on this row and column order.
bool CDemosaikDuplicateRows::MedianInPlace(int base) {
    const int a = m_params->interpolation == 1 ? 3 : 5;
    const int half = a / 2;
    // With a margin of 5 or 7 rows no window reaches the two outermost rows of the band, which the
    // interior stages skip.
    return PlainLoop(m_first + a + 2, m_end - a - 2, base, [&](int r) {
        // The median networks reorder their input, so the differences are copied out first.
        int windowA[25];
        int windowB[25];
        for (int c = a + 2; c < m_width - a - 2; ++c) {
            int n = 0;
            for (int y = r - half; y <= r + half; ++y)
                for (int x = c - half; x <= c + half; ++x, ++n) {
                    const int* pair = m_pairs + (std::size_t(y) * std::size_t(m_width) + x) * 2;
                    windowA[n] = pair[0];
                    windowB[n] = pair[1];
                }
            const int ma = a == 3 ? MedianOf9(windowA) : MedianOf25(windowA);
            const int mb = a == 3 ? MedianOf9(windowB) : MedianOf25(windowB);
            int* pair = m_pairs + (std::size_t(r) * std::size_t(m_width) + c) * 2;
            pair[0] = ma;
            pair[1] = mb;
        }
    });
}

int CDemosaikDuplicateRows::Demosaik(const CDIBPtr& image, const CDemosaikParams& params,
                                     int* pairs) {
    if (!image || !pairs || !IsDemosaicRecordAccepted(params))
        return 0;
    m_pairs = pairs;
    m_pattern = DWORD(params.cfaPattern);
    m_params = &params;
    m_width = image->GetWidth();
    m_height = image->GetHeight();
    m_image = image;
    m_bits = reinterpret_cast<WORD*>(image->GetBits());
    m_factors = bayer::BalanceFactors::From(params.channelGains);
    m_first = std::clamp(params.firstRow, 0, m_height);
    // An end before the first row gives an empty band.
    m_end = std::clamp(params.endRow, m_first, m_height);
    const int level = params.interpolation;
    // Six stages at level 0 and eleven otherwise, each counted as a full image height even when
    // the band is shorter.
    m_total = (level == 0 ? 6 : 11) * m_height;

    const bayer::Mosaic m{m_bits, m_width, m_height, m_pattern};
    const bayer::Differences d{pairs, pairs + 1, 2, m_width};
    constexpr bayer::Rules rules = bayer::kDuplicateRowRules;
    const int first = m_first, end = m_end;
    int step = 0;
    // Hands out the progress base of the next stage, so it must be called once for each stage in
    // running order.
    const auto next = [&] { return m_height * step++; };
    const auto balance = [&] {
        // Taken before the gains are tested, so a skipped balance still uses up its share of the
        // progress.
        const int base = next();
        return !params.applyGains ||
               RunDemosaicRows(params, m_first, m_end, base, m_total,
                               [&](int r) { bayer::ColorBalance(m, r, m_factors, rules); });
    };
    const auto undo = [&] {
        const int base = next();
        return !params.applyGains ||
               RunDemosaicRows(params, m_first, m_end, base, m_total,
                               [&](int r) { bayer::UndoColorBalance(m, r, m_factors); });
    };
    const auto interior = [&](auto&& stage) {
        return PlainLoop(first + 2, end - 2, next(), stage);
    };
    const auto green = [&](int r) { bayer::InterpolateGreen(m, d, r, rules); };
    const auto redBlue = [&](int r) { bayer::InterpolateInterpolateRedAtBlueBlueAtRed(m, d, r); };
    const auto atGreen = [&](int r) { bayer::InterpolateRedAndBlueAtGreen(m, d, r, rules); };
    const auto border = [&] {
        return PlainLoop(first, end, next(),
                         [&](int r) { bayer::InterpolateBorder(m, r, end, 3, rules); });
    };

    // The first stage to return false ends the chain, which skips the undo as well.
    bool done = balance() && interior(green) && interior(redBlue) && interior(atGreen);
    if (level == 0) {
        done = done && border() && undo();
    } else {
        // Recombine must follow the medians, since it reads the pairs they rewrite.
        done = done && interior([&](int r) { bayer::EnhanceGreen(m, d, r); }) &&
               interior(redBlue) && interior(atGreen) && MedianInPlace(next()) &&
               PlainLoop(first + 4, end - 4, next(),
                         [&](int r) {
                             for (int c = 4; c < m_width - 4; ++c)
                                 bayer::Recombine(m.Pixel(r, c), d.A(r, c), d.B(r, c));
                         }) &&
               border() && undo();
    }
    m_image = CDIBPtr();
    return done ? 1 : 0;
}
