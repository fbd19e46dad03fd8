/*
 * Cleans one gray plane, 8 or 16 bits a sample, scale by scale. The plane entry points lead to
 * PlaneRun, which optionally runs the median, builds a pyramid over the working plane and then
 * walks from the coarsest level to the finest, filtering a level before collapsing it into the
 * next. FilterLevel does the averaging: it adds up votes from similar patches over a list of
 * search offsets and writes pixels only when all offsets are done. A zero from the progress
 * callback travels back as false or an empty plane. ScaleBands uses the same kind of pyramid but
 * scales the levels instead of filtering them.
 */
#include "develop/PyramidNLMPlane.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/HybridMedian.h"
#include "imaging/ImageFilter.h"
#include "imaging/ImagePyramid.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Tells the two sample types apart by size, so each template fixes its bit depth, shifts and
// limits at compile time.
template <class T>
constexpr bool kWide = sizeof(T) == 2;

// Where a loop of the level filter stands, for the first strip's reports.
struct LevelProgress {
    ImageProgressCallback progress;
    void* user;
    // The share of the whole run that this level covers; PercentAt maps the level's own 0 .. 1
    // into it.
    double from, to;
    int offsets; // N
    // Set by the first strip when the callback returns 0 and polled by every strip at each row.
    // The loops then end early, and FilterLevel tests it again before it trusts their output.
    std::atomic<bool> stopped{false};
    // Not atomic: inside a loop only the first strip touches it, and ReportOffset runs between
    // loops.
    double lastReported = -1.0;

    // With from = 0.25 and to = 0.5, a fraction of 0.5 gives 37.5, reported as 37. Fractions above
    // 1 are held at 1, which the final pass relies on.
    int PercentAt(double fraction) const {
        return std::min(100, int((std::min(fraction, 1.0) * (to - from) + from) * 100.0));
    }
    // Steps 2 and 4 of an offset: false asks to stop.
    bool ReportOffset(int done) {
        if (!progress)
            return true;
        lastReported = double(done) / offsets;
        return progress(user, UINT(PercentAt(lastReported)), 100) != 0;
    }
    // The first strip inside a loop, whenever the position has grown by 0.01.
    void ReportWithin(int done, double loopFraction) {
        if (!progress)
            return;
        // Position in units of offsets: with 6 offsets, halfway through the third (done = 2) is
        // 2.5 / 6, about 0.42.
        const double at = (done + loopFraction) / offsets;
        if (at - lastReported < 0.01)
            return;
        lastReported = at;
        if (progress(user, UINT(PercentAt(at)), 100) == 0)
            stopped.store(true, std::memory_order_relaxed);
    }
};

// The level's rows in storage order and its working buffers.
template <class T>
struct LevelWork {
    int w = 0, h = 0;
    std::vector<const T*> rows;
    // The same row pointers as in rows, without const; only the final pass writes through them.
    std::vector<T*> writable;
    std::vector<std::uint32_t> patchRow; // horizontal patch sums
    std::vector<std::uint8_t> flags;
    std::vector<std::uint16_t> votes; // centres voting for each pixel, this offset
    // Running totals for each pixel over all offsets. They are cleared once per level, whereas
    // patchRow, flags and votes are rewritten for every offset.
    std::vector<std::uint32_t> sum, count;

    std::size_t At(int x, int y) const { return std::size_t(y) * std::size_t(w) + std::size_t(x); }
};

// Splits rows [0, h) into `strips` parts on the pool; body(strip, first, last).
template <class Body>
void ForStrips(int strips, int h, Body&& body) {
    rfpar::ForEachPart(strips, [&](int s) {
        // Each part ends where the next begins, so the rows are covered once without gaps: 250
        // rows in 3 strips give 0-83, 83-166 and 166-250. The 64-bit product keeps h x s from
        // overflowing.
        const int first = int(std::int64_t(h) * s / strips);
        const int last = int(std::int64_t(h) * (s + 1) / strips);
        body(s, first, last);
    });
}

// Filters one level in place. For each offset it measures patch distances in two passes
// (horizontal, then vertical sums), turns the similar centres into votes, and adds the voted
// samples to sum and count. Each pass is a ForStrips loop of its own because the next one reads
// rows that belong to neighbouring strips, so merging two passes would read unfinished rows. The
// pixels stay unchanged until the last loop, so every patch and vote sees unfiltered samples.
template <class T>
bool FilterLevel(const CDIBPtr& level, float s, float b, float R, int u, bool blockVoting,
                 int stride, bool weighting, bool colorDifference, ImageProgressCallback progress,
                 void* user, double from, double to) {
    constexpr int kBits = kWide<T> ? 16 : 8;
    if (!level || level->GetBitCount() != kBits || u < 1)
        return false;
    LevelWork<T> L;
    L.w = level->GetWidth();
    L.h = level->GetHeight();
    const int w = L.w, h = L.h;
    // An empty level counts as filtered, not as a failure.
    if (w < 1 || h < 1)
        return true;
    stride = std::max(stride, 1);
    L.rows.resize(std::size_t(h));
    L.writable.resize(std::size_t(h));
    for (int y = 0; y < h; ++y) {
        L.writable[std::size_t(y)] = reinterpret_cast<T*>(level->GetRow(y));
        L.rows[std::size_t(y)] = L.writable[std::size_t(y)];
    }
    const std::size_t n = std::size_t(w) * std::size_t(h);
    L.patchRow.assign(n, 0);
    L.flags.assign(n, 0);
    L.votes.assign(n, 0);
    L.sum.assign(n, 0);
    L.count.assign(n, 0);

    // Indexed by the average's top byte and used only when weighting is on; otherwise every pixel
    // gets the plain blend b.
    const std::array<float, 256> table = NLMIntensityTable(b, colorDifference);
    constexpr double K = kWide<T> ? 524280.0 : 2040.0;
    constexpr int shift = kWide<T> ? 8 : 0;
    // The limit for a whole patch sum, so it grows with the patch area. For 8 bits, s = 0.1 and u
    // = 2 give 0.1 x 2040 x 25 = 5100, a mean squared difference of 204 per sample. The 16-bit
    // constant is 257 times larger to go with squares shifted right by 8, so the same s means
    // nearly the same similarity at both depths.
    const std::uint32_t threshold =
        std::uint32_t(double(s) * K * double((2 * u + 1) * (2 * u + 1)) + 0.5);
    // One strip more than the whole hundreds of the shorter side, at most one per thread: 250 x
    // 1000 gives up to 3. The count never exceeds h, so no strip is empty and the divisions by
    // (last - first) in the progress reports are valid.
    const int strips = std::max(1, std::min(rfpar::ThreadCount(), std::min(w, h) / 100 + 1));
    const std::vector<NLMOffset> offsets = NLMSearchOffsets(R);
    // The count is at least 1 so that the progress divisions hold when the search radius yields no
    // offsets. In that case no votes are cast and the final pass leaves every sample as it was.
    LevelProgress P{progress, user, from, to, std::max(int(offsets.size()), 1)};
    // With u = 1 the inner block is the centre alone, so the plain path gives each pixel its own
    // flag; the stride then has no effect.
    const bool block = blockVoting && u > 1;
    const int inner = u - 1;

    for (int k = 0; k < int(offsets.size()); ++k) {
        const int dx = offsets[std::size_t(k)].dx, dy = offsets[std::size_t(k)].dy;
        // Horizontal patch sums of the squared differences to the clamped neighbour.
        ForStrips(strips, h, [&](int strip, int first, int last) {
            std::vector<std::uint32_t> d(std::size_t(w) + 1);
            for (int y = first; y < last; ++y) {
                if (P.stopped.load(std::memory_order_relaxed))
                    return;
                const T* a = L.rows[std::size_t(y)];
                const T* c = L.rows[std::size_t(std::clamp(y + dy, 0, h - 1))];
                // The neighbour is clamped only near the sides; between them the loop runs
                // over contiguous samples.
                const auto square = [&](int x, int neighbour) {
                    const int diff = int(c[neighbour]) - int(a[x]);
                    d[std::size_t(x)] = std::uint32_t(diff * diff) >> shift;
                };
                // Splits the row where x + dx leaves it. For w = 10 and dx = 2, x = 0 .. 7 runs
                // unclamped and 8 and 9 are clamped; for dx = -2 the clamped ones are 0 and 1. If
                // the offset is wider than the row, the middle range is empty.
                const int inner0 = std::min(w, std::max(0, -dx));
                const int inner1 = std::max(inner0, std::min(w, w - dx));
                for (int x = 0; x < inner0; ++x)
                    square(x, std::clamp(x + dx, 0, w - 1));
                for (int x = inner0; x < inner1; ++x)
                    square(x, x + dx);
                for (int x = inner1; x < w; ++x)
                    square(x, std::clamp(x + dx, 0, w - 1));
                std::uint32_t* out = &L.patchRow[L.At(0, y)];
                std::uint32_t run = 0;
                // The window for x = 0 holds only samples 0 .. u. Samples beyond either side add
                // nothing, so patches at the border have fewer terms but are compared with the
                // same threshold.
                for (int x = 0; x <= std::min(u, w - 1); ++x)
                    run += d[std::size_t(x)];
                for (int x = 0; x < w; ++x) {
                    // The 8-bit sum is capped at 65535. With u = 2 the largest threshold, at s =
                    // 1, is 51000, so a capped row alone already rules the patch out.
                    out[x] = kWide<T> ? run : std::min<std::uint32_t>(run, 65535);
                    if (x + u + 1 < w)
                        run += d[std::size_t(x + u + 1)];
                    if (x - u >= 0)
                        run -= d[std::size_t(x - u)];
                }
                if (strip == 0)
                    P.ReportWithin(k, double(y - first + 1) / double(3 * (last - first)));
            }
        });
        // Vertical running sums give the patch distance; a centre is similar below the
        // threshold (in block voting only the centres on the stride's grid).
        ForStrips(strips, h, [&](int strip, int first, int last) {
            std::vector<std::uint32_t> sums(std::size_t(w), 0);
            std::uint32_t* column = sums.data();
            const auto patchRow = [&](int y) { return &L.patchRow[L.At(0, y)]; };
            // Seeds the column sums for the strip's first row from patch rows up to u above and
            // below it, including rows computed by other strips.
            for (int y = std::max(0, first - u); y <= std::min(h - 1, first + u); ++y) {
                const std::uint32_t* row = patchRow(y);
                for (int x = 0; x < w; ++x)
                    column[x] += row[x];
            }
            for (int y = first; y < last; ++y) {
                if (P.stopped.load(std::memory_order_relaxed))
                    return;
                std::uint8_t* f = &L.flags[L.At(0, y)];
                // Rows off the grid have to be cleared, not skipped: the flags still hold the
                // previous offset's result and would vote again.
                if (block && y % stride != 0)
                    std::fill(f, f + w, std::uint8_t(0));
                else if (!block || stride == 1)
                    for (int x = 0; x < w; ++x)
                        f[x] = std::uint8_t(column[x] < threshold);
                else
                    for (int x = 0; x < w; ++x)
                        f[x] = std::uint8_t(column[x] < threshold && x % stride == 0);
                // Slides the window down one row only if this strip has another row to do; the
                // next strip seeds its own sums.
                if (y + 1 < last) {
                    if (y + u + 1 < h) {
                        const std::uint32_t* row = patchRow(y + u + 1);
                        for (int x = 0; x < w; ++x)
                            column[x] += row[x];
                    }
                    if (y - u >= 0) {
                        const std::uint32_t* row = patchRow(y - u);
                        for (int x = 0; x < w; ++x)
                            column[x] -= row[x];
                    }
                }
                if (strip == 0)
                    P.ReportWithin(k, double(last - first + y - first + 1) /
                                          double(3 * (last - first)));
            }
        });
        // Catches both a stop raised inside the two loops, whose flags may be incomplete, and one
        // asked for right now.
        if (P.stopped.load() || !P.ReportOffset(k))
            return false;
        // Each pixel's count of similar centres whose block holds it (block voting), or its own
        // flag.
        if (block) {
            // A box sum of the flags over (2u - 1)^2 pixels: columns first, then a running sum
            // along the row. With u = 2 a pixel gets up to 9 votes at stride 1. At stride 3 the 3
            // x 3 blocks just meet, so an inner pixel is covered by one centre; a wider stride
            // leaves pixels between blocks without votes.
            ForStrips(strips, h, [&](int, int first, int last) {
                std::vector<std::uint16_t> column(std::size_t(w), 0);
                for (int y = first; y < last; ++y) {
                    std::fill(column.begin(), column.end(), 0);
                    for (int q = std::max(0, y - inner); q <= std::min(h - 1, y + inner); ++q) {
                        const std::uint8_t* f = &L.flags[L.At(0, q)];
                        for (int x = 0; x < w; ++x)
                            column[std::size_t(x)] = std::uint16_t(column[std::size_t(x)] + f[x]);
                    }
                    std::uint16_t* v = &L.votes[L.At(0, y)];
                    int run = 0;
                    for (int x = 0; x <= std::min(inner, w - 1); ++x)
                        run += column[std::size_t(x)];
                    for (int x = 0; x < w; ++x) {
                        v[x] = std::uint16_t(run);
                        if (x + inner + 1 < w)
                            run += column[std::size_t(x + inner + 1)];
                        if (x - inner >= 0)
                            run -= column[std::size_t(x - inner)];
                    }
                }
            });
        } else {
            ForStrips(strips, h, [&](int, int first, int last) {
                std::copy(L.flags.begin() + std::ptrdiff_t(L.At(0, first)),
                          L.flags.begin() + std::ptrdiff_t(L.At(0, last)),
                          L.votes.begin() + std::ptrdiff_t(L.At(0, first)));
            });
        }
        // Every vote goes both ways; a strip writes only its own rows: the pixel's own votes
        // (its partner at +offset) and those it receives as a partner (from -offset).
        const int x0 = std::max(0, -dx), x1 = std::min(w, w - dx);
        ForStrips(strips, h, [&](int strip, int first, int last) {
            for (int y = first; y < last; ++y) {
                if (P.stopped.load(std::memory_order_relaxed))
                    return;
                std::uint32_t* sum = &L.sum[L.At(0, y)];
                std::uint32_t* count = &L.count[L.At(0, y)];
                // Only the upper edge needs a test, because dy is never positive; for the same
                // reason the mirrored row y - dy can only run past the bottom.
                if (y + dy >= 0) {
                    const std::uint16_t* v = &L.votes[L.At(0, y)];
                    const T* partner = L.rows[std::size_t(y + dy)];
                    for (int x = x0; x < x1; ++x) {
                        sum[x] += std::uint32_t(v[x]) * partner[x + dx];
                        count[x] += v[x];
                    }
                }
                // The mirrored half: the pixel at (x - dx, y - dy) has this one as its partner, so
                // its votes and its sample are added here. This is why only half of the search
                // window is listed. Pulling the values in, rather than pushing them out to the
                // partner, keeps each strip writing to its own rows.
                if (y - dy < h) {
                    const std::uint16_t* v = &L.votes[L.At(0, y - dy)];
                    const T* source = L.rows[std::size_t(y - dy)];
                    for (int x = x0 + dx; x < x1 + dx; ++x) {
                        sum[x] += std::uint32_t(v[x - dx]) * source[x - dx];
                        count[x] += v[x - dx];
                    }
                }
                if (strip == 0)
                    P.ReportWithin(k, double(2 * (last - first) + y - first + 1) /
                                          double(3 * (last - first)));
            }
        });
        if (P.stopped.load() || !P.ReportOffset(k))
            return false;
    }

    const float fixedBlend = b;
    // Turns the totals into pixels, the first write to the level. A stop in here leaves some rows
    // filtered and others not, and the function returns false.
    ForStrips(strips, h, [&](int strip, int first, int last) {
        for (int y = first; y < last; ++y) {
            if (P.stopped.load(std::memory_order_relaxed))
                return;
            T* row = L.writable[std::size_t(y)];
            const std::uint32_t* sum = &L.sum[L.At(0, y)];
            const std::uint32_t* count = &L.count[L.At(0, y)];
            for (int x = 0; x < w; ++x) {
                const std::uint32_t v = row[x];
                // The pixel votes once for itself, so the divisor is never 0. With v = 100, sum =
                // 330 and count = 3, avg is (330 + 100 + 2) / 4 = 108.
                const std::uint32_t votes = count[x] + 1;
                const std::uint32_t avg = (sum[x] + v + votes / 2) / votes;
                const float D = weighting ? table[kWide<T> ? avg >> 8 : avg] : fixedBlend;
                std::int64_t out = avg;
                // The difference is taken in signed 64-bit because avg can be below v, which would
                // wrap in unsigned arithmetic. Going on from v = 100 and avg = 108, D = 0.5 gives
                // 104.
                if (D != 1.0f)
                    out = std::int64_t(v) +
                          std::int64_t((float(std::int64_t(avg) - std::int64_t(v))) * D + 0.5f);
                row[x] = T(std::clamp<std::int64_t>(out, 0, kWide<T> ? 65535 : 255));
            }
            // The position is already at or past the end once real offsets have run, so PercentAt
            // holds it at the level's end; the calls still give the callback a chance to stop.
            if (strip == 0)
                P.ReportWithin(int(offsets.size()), double(y - first + 1) / (last - first));
        }
    });
    return !P.stopped.load();
}

// An uninitialised-by-contract target of the plane's size and depth: callers have to fill it, as
// the median does. Empty without a factory or when the size is not allowed.
CDIBPtr NewPlaneLike(const CDIBPtr& plane) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    const int w = plane->GetWidth(), h = plane->GetHeight(), bits = plane->GetBitCount();
    if (!factory || !IsOutputSizeAllowed(w, h, bits))
        return CDIBPtr();
    return bits == 8 ? factory->GetGrayDIB(w, h, nullptr)
                     : factory->GetDIB(w, h, 16, 0, nullptr, nullptr, TRUE, 0);
}

CDIBPtr CopyOfPlane(const CDIBPtr& plane) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    return factory ? factory->Duplicate(plane) : CDIBPtr();
}

// Source and target must have the same size and depth, since only the source's are looked at. Any
// depth but 8 is treated as 16, which PlaneRun has checked beforehand.
bool MedianBlend(const CDIBPtr& source, const CDIBPtr& target, double weight,
                 ImageProgressCallback progress, void* user, double from, double to) {
    const int w = source->GetWidth(), h = source->GetHeight();
    if (source->GetBitCount() == 8)
        return MedianPrefilter8(w, h, source->GetBits(), target->GetBits(), weight, progress, user,
                                from, to);
    return MedianPrefilter16(w, h, reinterpret_cast<const WORD*>(source->GetBits()),
                             reinterpret_cast<WORD*>(target->GetBits()), weight, progress, user,
                             from, to);
}

// Goes by the level's own depth. A missing level counts as depth 0 and fails, which ends the plane
// run.
bool FilterLevelByDepth(const CDIBPtr& level, float s, float b, const NLMPlaneSettings& p,
                        double from, double to) {
    const int bits = level ? level->GetBitCount() : 0;
    if (bits == 8)
        return NLMLevel8(level, s, b, p.searchRadius, p.patchRadius, p.blockVoting, p.stride,
                         p.intensityWeighting, p.colorDifference, p.progress, p.progressUser, from,
                         to);
    if (bits == 16)
        return NLMLevel16(level, s, b, p.searchRadius, p.patchRadius, p.blockVoting, p.stride,
                          p.intensityWeighting, p.colorDifference, p.progress, p.progressUser, from,
                          to);
    return false;
}

// Runs the whole chain for one plane. When neither the filter nor the median has work, the caller
// gets its own plane back, not a copy, even if inPlace is false. With inPlace set, a failed or
// stopped run may already have altered the plane although the result is empty.
CDIBPtr PlaneRun(const CDIBPtr& plane, const NLMPlaneSettings& p) {
    const int bits = plane ? plane->GetBitCount() : 0;
    if (bits != 8 && bits != 16)
        return CDIBPtr();
    const float A = p.strength, b = p.blend, q = p.prefilter;
    if (!((A > 0 && b > 0) || q > 0))
        return plane;
    const int n = NLMLevelCount(plane->GetWidth(), plane->GetHeight(), p.maxLevels);
    std::vector<float> strength(static_cast<std::size_t>(n)), blend(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Strength enters squared and falls with each coarser level: A = 0.8 and falloff = 0.15
        // give 0.64, 0.096, 0.0144 and 0.00216. The coarser levels blend a little more: b = 0.5
        // becomes 0.6, and b = 0.9 is held at 1.
        strength[std::size_t(i)] = std::min(1.0f, A * A * std::pow(p.falloff, float(i)));
        blend[std::size_t(i)] = i == 0 ? b : std::min(1.0f, 1.2f * b);
    }
    if (!p.filterFinest)
        strength[0] = 0.0f;
    // Equal shares for the optional median, the pyramid build and each level: 4 levels with the
    // median make 6 steps. A level that is skipped still uses up its share, and the collapses get
    // none.
    const double step = (p.progressTo - p.progressFrom) / (n + (q > 0 ? 1 : 0) + 1);
    double at = p.progressFrom;

    CDIBPtr work;
    if (q > 0) {
        // The median reads the unfiltered samples.
        const CDIBPtr source = p.inPlace ? CopyOfPlane(plane) : plane;
        work = p.inPlace ? plane : NewPlaneLike(plane);
        if (!source || !work ||
            !MedianBlend(source, work, q, p.progress, p.progressUser, at, at + step))
            return CDIBPtr();
        at += step;
    } else {
        work = p.inPlace ? plane : CopyOfPlane(plane);
        if (!work)
            return CDIBPtr();
    }

    CImagePyramid pyramid;
    // The pyramid is given work's own pixels and nothing is copied back at the end, so work must
    // stay alive until the last collapse.
    if (!pyramid.Build(work->GetBitmapInfo()->bmiHeader, work->GetBits(), n, p.progress,
                       p.progressUser, at, at + step))
        return CDIBPtr();
    at += step;
    // The order matters: level k is filtered first, then CollapseTop merges it into k - 1, so each
    // finer level is filtered with the coarser cleaning already in it. The loop leaves at k = 0
    // before collapsing, so 4 levels take 3 collapses. Levels of strength 0 are not filtered but
    // still collapsed.
    for (int k = n - 1;; --k) {
        if (strength[std::size_t(k)] > 0 &&
            !FilterLevelByDepth(pyramid.GetLevel(k), strength[std::size_t(k)],
                                blend[std::size_t(k)], p, at, at + step)) {
            pyramid.Clear();
            return CDIBPtr();
        }
        at += step;
        if (k == 0)
            break;
        if (!pyramid.CollapseTop(p.progress, p.progressUser, at, at)) {
            pyramid.Clear();
            return CDIBPtr();
        }
    }
    pyramid.Clear();
    return work;
}

// Scales each level about the middle value M and collapses the pyramid again. The depth is checked
// before anything is touched.
template <class T>
bool ScaleBands(const CDIBPtr& plane, float coarse, float finest, ImageProgressCallback progress,
                void* user) {
    constexpr int kBits = kWide<T> ? 16 : 8;
    constexpr int M = kWide<T> ? 32767 : 127;
    constexpr int top = kWide<T> ? 65535 : 255;
    if (!plane || plane->GetBitCount() != kBits)
        return false;
    CImagePyramid pyramid;
    if (!pyramid.Build(plane->GetBitmapInfo()->bmiHeader, plane->GetBits(), 3, progress, user, 0.0,
                       1.0))
        return false;
    for (int i = 0; i < pyramid.GetLevelCount(); ++i) {
        // Only asks whether to stop; the build has already reported the full range.
        if (progress && progress(user, 1, 1) == 0) {
            pyramid.Clear();
            return false;
        }
        const CDIBPtr level = pyramid.GetLevel(i);
        const float k = i == 0 ? finest : coarse;
        const int w = level->GetWidth();
        rfpar::ForEach(0, level->GetHeight(), 16, [&](int y) {
            T* row = reinterpret_cast<T*>(level->GetRow(y));
            for (int x = 0; x < w; ++x) {
                // A factor of 1 changes nothing. For 8 bits and a factor of 4, a sample of 130
                // becomes 4 x 3 + 127 = 139, while 60 would become -141 and is held at 0.
                const float v = k * float(int(row[x]) - M) + float(M);
                row[x] = T(std::clamp(int(std::lround(v)), 0, top));
            }
        });
    }
    // The collapsed image is only tested for success, since the caller looks for the result in its
    // own plane.
    const bool done = !pyramid.Collapse(progress, user, 1.0, 1.0).IsNull();
    pyramid.Clear();
    return done;
}

} // namespace

int NLMLevelCount(int width, int height, int maxLevels) {
    const float side = float(std::max(1, std::min(width, height)));
    // The factor is about 1 / ln 2, so this is the whole part of log2 of the shorter side: 10
    // pixels give 3 levels, 100 give 6 before the cap. At powers of two the product sits right at
    // a whole number, so changing the precision can change the count.
    const int levels = int(std::log(side) * 1.442695f);
    return std::max(1, std::min(maxLevels, levels));
}

std::array<float, 256> NLMIntensityTable(float blend, bool colorDifference) {
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const float x = colorDifference ? std::fabs(float(i) - 127.5f) / 127.5f : float(i) / 255.0f;
        // With blend = 1 the entries stay at 1 up to index 209 and then fall to 0.6 at 255, so the
        // brightest averages are blended in less. For colour differences both ends fall off and
        // the neutral middle keeps the full blend.
        table[std::size_t(i)] = std::min(1.0f, (1.5f - 0.9f * x * x * x) * blend);
    }
    return table;
}

// Lists one of each pair of opposite offsets, as FilterLevel applies every vote both ways. R = 2
// gives (0,-2), (-1,-1), (0,-1), (1,-1), (-2,0) and (-1,0), which reach 12 neighbours. A radius
// below 1, or one that is not finite, gives an empty list.
std::vector<NLMOffset> NLMSearchOffsets(float R) {
    std::vector<NLMOffset> offsets;
    if (!(R > 0) || !std::isfinite(R))
        return offsets;
    const int H = int(std::ceil(R));
    for (int dy = -H; dy <= 0; ++dy)
        for (int dx = -H; dx <= (dy < 0 ? H : -1); ++dx) {
            const float r = std::sqrt(float(dx * dx + dy * dy));
            if (r > 0 && r <= R)
                offsets.push_back({dx, dy});
        }
    return offsets;
}

bool NLMLevel8(const CDIBPtr& level, float s, float b, float R, int u, bool blockVoting, int stride,
               bool intensityWeighting, bool colorDifference, ImageProgressCallback progress,
               void* progressUser, double from, double to) {
    return FilterLevel<BYTE>(level, s, b, R, u, blockVoting, stride, intensityWeighting,
                             colorDifference, progress, progressUser, from, to);
}

bool NLMLevel16(const CDIBPtr& level, float s, float b, float R, int u, bool blockVoting,
                int stride, bool intensityWeighting, bool colorDifference,
                ImageProgressCallback progress, void* progressUser, double from, double to) {
    return FilterLevel<WORD>(level, s, b, R, u, blockVoting, stride, intensityWeighting,
                             colorDifference, progress, progressUser, from, to);
}

CDIBPtr PyramidNLMPlane8(const CDIBPtr& plane, const NLMPlaneSettings& settings) {
    return PlaneRun(plane, settings);
}

CDIBPtr PyramidNLMPlane16(const CDIBPtr& plane, const NLMPlaneSettings& settings) {
    return PlaneRun(plane, settings);
}

// Here the depth in the name is binding, unlike in PyramidNLMPlane8: a 16-bit plane is refused
// with false and left unchanged.
bool ScaleDetailBands8(const CDIBPtr& plane, float coarseFactor, float finestFactor,
                       ImageProgressCallback progress, void* progressUser) {
    return ScaleBands<BYTE>(plane, coarseFactor, finestFactor, progress, progressUser);
}

bool ScaleDetailBands16(const CDIBPtr& plane, float coarseFactor, float finestFactor,
                        ImageProgressCallback progress, void* progressUser) {
    return ScaleBands<WORD>(plane, coarseFactor, finestFactor, progress, progressUser);
}
