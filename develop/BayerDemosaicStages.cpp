/*
 * Fills in the missing colours of a Bayer mosaic one row at a time, with colour scaling before and
 * after. Rows hold four WORDs a pixel; two planes beside them hold green minus colour 0 and green
 * minus colour 2. InterpolateGreen writes the first differences, the diagonal stage spreads them
 * to the opposite colour's sites, and the stage at green sites needs both results on the
 * neighbouring rows. EnhanceGreen then refines green from the channels filled so far, and the
 * medians rebuild pixels from smoothed differences. InterpolateBorder serves the margins that the
 * other stages skip.
 */
#include "develop/BayerDemosaicStages.h"

#include "develop/RawDevelopRows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bayer {

namespace {

int Clamp16(int v) {
    return v < 0 ? 0 : v > 65535 ? 65535 : v;
}

// rint in the default rounding mode (ties to even), held to 0 .. 65535; NaN gives 0.
WORD RoundClamped(float v) {
    // The test is written so that a NaN fails it and becomes 0 before lrint, whose result for NaN
    // is unspecified.
    v = v > 0.0f ? v : 0.0f;
    v = v < 65535.0f ? v : 65535.0f;
    return WORD(std::lrint(v));
}

int Median3(int a, int b, int c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

bool IsGreen(int colour, Rules rules) {
    return colour == 1 || (rules.colour3AsGreen && colour == 3);
}

// Averages one pair or the two middle values. When one pair lies wholly above the mean and the
// other wholly below, an edge runs between them, and the pair that agrees better is used: 10, 12
// against 50, 60 has mean 33 and gives (10 + 12) >> 1 = 11. Otherwise the largest and smallest are
// dropped: 10, 50 and 20, 30 give (20 + 30) >> 1 = 25. The shifts round down for negative
// differences too.
[[gnu::always_inline]] inline int Estimate(int p1, int p2, int q1, int q2) {
    const int sum = p1 + p2 + q1 + q2;
    const int mean = sum >> 2;
    int v;
    if ((p1 > mean && p2 > mean && q1 < mean && q2 < mean) ||
        (p1 < mean && p2 < mean && q1 > mean && q2 > mean))
        v = std::abs(p1 - p2) < std::abs(q1 - q2) ? p1 + p2 : q1 + q2;
    else
        v = sum - std::max({p1, p2, q1, q2}) - std::min({p1, p2, q1, q2});
    return v >> 1;
}

// Green is rebuilt as the mean of r + da and b + db, which is the old green unless red or blue was
// clamped. With g = 100, da = 150, db = 20, red is held at 0, blue is 80, and green becomes (0 +
// 80 + 150 + 20) >> 1 = 125.
[[gnu::always_inline]] inline void Recombined(WORD* p, int da, int db) {
    const int g = p[1];
    const int r = Clamp16(g - da);
    const int b = Clamp16(g - db);
    p[0] = WORD(r);
    p[2] = WORD(b);
    p[1] = WORD(Clamp16((r + b + da + db) >> 1));
}

// One row's view for the stage loops: the colours of its two column parities and of the rows
// around it, and rows of samples as WORD pointers (4 a pixel). A stage's loop runs over one
// parity at a time, so the channels it reads are fixed and the loop has no branches.
struct RowView {
    const Mosaic& m;
    int row;
    WORD* Row(int dr) const { return m.Pixel(row + dr, 0); }
    // A parity stands in for a column here, which relies on the colour pattern repeating every two
    // columns.
    int ColourAt(int dr, int parity) const { return m.Colour(row + dr, parity); }
    // The first column of that parity from column 2 on.
    static int FirstColumn(int parity, int from) { return from + ((from ^ parity) & 1); }
};

// The five rows around a colour-f site, and what the green stages read there: the site's own
// sample T, the green neighbours' own samples (their colours cn, cs, cw given) and the f values
// two pixels away.
struct CrossSamples {
    int t, gn, gs, gw, ge, tn, ts, tw, te;
};
struct CrossRows {
    WORD *n2, *n1, *cur, *s1, *s2;
    explicit CrossRows(const RowView& v)
        : n2(v.Row(-2)), n1(v.Row(-1)), cur(v.Row(0)), s1(v.Row(1)), s2(v.Row(2)) {}
    [[gnu::always_inline]] CrossSamples At(int c, int f, int cn, int cs, int cw) const {
        // The east sample is read with cw as well, because columns c - 1 and c + 1 have the same
        // parity and so the same colour.
        return CrossSamples{cur[4 * c + f],        n1[4 * c + cn],        s1[4 * c + cs],
                            cur[4 * (c - 1) + cw], cur[4 * (c + 1) + cw], n2[4 * c + f],
                            s2[4 * c + f],         cur[4 * (c - 2) + f],  cur[4 * (c + 2) + f]};
    }
};

// A plane's row as a pointer and an element step.
struct PlaneRow {
    int* base;
    std::ptrdiff_t step;
    int& operator[](int column) const { return base[std::ptrdiff_t(column) * step]; }
};

PlaneRow PlaneOf(const Differences& d, int colour, int row) {
    return PlaneRow{&d.Of(colour, row, 0), d.step};
}

} // namespace

// Scales by the largest of the first three multipliers, so those factors do not exceed 1 and
// balancing cannot push them past 16 bits: 2, 1, 1.5 give 1, 0.5, 0.75. The fourth is left out of
// the maximum, so its factor can be above 1.
BalanceFactors BalanceFactors::From(const std::array<double, 4>& multipliers) {
    std::array<float, 4> m{};
    for (int k = 0; k < 4; ++k)
        m[std::size_t(k)] = float(multipliers[std::size_t(k)]);
    const float h = 1.0f / std::max({m[0], m[1], m[2]});
    BalanceFactors f;
    for (std::size_t k = 0; k < 4; ++k) {
        f.factor[k] = h * m[k];
        f.reciprocal[k] = 1.0f / (h * m[k]);
    }
    return f;
}

int FindMedian(int p1, int p2, int q1, int q2) {
    return Estimate(p1, p2, q1, q2);
}

void ColorBalance(const Mosaic& m, int row, const BalanceFactors& f, Rules rules) {
    WORD* p = m.Pixel(row, 0);
    if (!rules.colour3AsGreen && RawDevelopVectorRows()) {
        rawrows::ColorBalanceAvx2(p, m.width, {f.factor[0], f.factor[1], f.factor[2]});
        return;
    }
    for (int c = 0; c < m.width; ++c, p += 4) {
        for (int k = 0; k < 3; ++k)
            p[k] = RoundClamped(float(p[k]) * f.factor[std::size_t(k)]);
        // The driver's channel 3 is rounded without a limit: past 16 bits it wraps, as the
        // integer store of the rounded value does.
        p[3] = rules.colour3AsGreen ? WORD(std::lrint(float(p[3]) * f.factor[3])) : WORD(0);
    }
}

void UndoColorBalance(const Mosaic& m, int row, const BalanceFactors& f) {
    WORD* p = m.Pixel(row, 0);
    if (RawDevelopVectorRows()) {
        rawrows::UndoColorBalanceAvx2(p, m.width,
                                      {f.reciprocal[0], f.reciprocal[1], f.reciprocal[2]});
        return;
    }
    for (int c = 0; c < m.width; ++c, p += 4) {
        // Green is saved before the loop overwrites it, so channel 3 receives the value from
        // before the scaling.
        const WORD g = p[1];
        for (int k = 0; k < 3; ++k)
            p[k] = RoundClamped(float(p[k]) * f.reciprocal[std::size_t(k)]);
        p[3] = g;
    }
}

// Estimates green at colour 0 and 2 sites and starts their difference planes. It reads two rows up
// and down and two columns to each side, so the row must have two rows on both sides, and the
// outer two columns are left alone.
void InterpolateGreen(const Mosaic& m, const Differences& d, int row, Rules rules) {
    const RowView v{m, row};
    const CrossRows x(v);
    WORD* const cur = x.cur;
    const int end = m.width - 2;
    for (int parity = 0; parity < 2; ++parity) {
        const int f = v.ColourAt(0, parity);
        const int first = RowView::FirstColumn(parity, 2);
        if (f == 3 && rules.colour3AsGreen) {
            // Channel 3 is copied into channel 1 because InterpolateRedAndBlueAtGreen reads the
            // green of these sites from there.
            for (int c = first; c < end; c += 2)
                cur[4 * c + 1] = cur[4 * c + 3];
            continue;
        }
        if (f != 0 && f != 2)
            continue;
        const int cn = v.ColourAt(-1, parity), cs = v.ColourAt(1, parity);
        const int cw = v.ColourAt(0, parity ^ 1);
        const PlaneRow plane = PlaneOf(d, f, row);
        int c = first;
        // The vector routine gets only a base pointer, so it can be used only when the plane's
        // elements are adjacent. It returns the column where it stopped, and the scalar loop
        // finishes the row from there.
        if (d.step == 1 && RawDevelopVectorRows()) {
            const WORD* const rows[5] = {x.n2, x.n1, x.cur, x.s1, x.s2};
            c = rawrows::GreenRowAvx2(rows, plane.base, f, cn, cs, cw, c, end);
        }
        for (; c < end; c += 2) {
            const auto [t, gn, gs, gw, ge, tn, ts, tw, te] = x.At(c, f, cn, cs, cw);
            const int lh = 2 * t - tw - te;
            const int lv = 2 * t - tn - ts;
            // Each direction's activity is its green step plus the bend of the site's own colour.
            // The calmer direction wins, so that green is not averaged across an edge; for example
            // dh = 12 and dv = 90 choose the horizontal estimate. A tie uses all four neighbours.
            const int dh = std::abs(gw - ge) + std::abs(lh);
            const int dv = std::abs(gn - gs) + std::abs(lv);
            const int horizontal = ((gw + ge) >> 1) + (lh >> 1);
            const int vertical = ((gn + gs) >> 1) + (lv >> 1);
            const int smooth = ((gw + ge + gn + gs) >> 2) + ((4 * t - tw - te - tn - ts) >> 3);
            const int g = Clamp16(dh < dv ? horizontal : dv < dh ? vertical : smooth);
            cur[4 * c + 1] = WORD(g);
            // The difference is taken from the clamped green, so green minus plane gives back the
            // sample t exactly.
            plane[c] = g - t;
        }
    }
}

// Estimates the opposite colour from the four diagonal neighbours, which are sites of that colour.
// Their differences come from InterpolateGreen, so the rows above and below must have been through
// it, as must this row for its own green.
void InterpolateInterpolateRedAtBlueBlueAtRed(const Mosaic& m, const Differences& d, int row) {
    const RowView v{m, row};
    WORD* const cur = v.Row(0);
    const int end = m.width - 2;
    for (int parity = 0; parity < 2; ++parity) {
        const int f = v.ColourAt(0, parity);
        if (f != 0 && f != 2)
            continue;
        // At a colour-2 site colour 0 from plane A, at a colour-0 site colour 2 from plane B.
        const int other = 2 - f;
        const PlaneRow up = PlaneOf(d, other, row - 1), here = PlaneOf(d, other, row),
                       down = PlaneOf(d, other, row + 1);
        int c = RowView::FirstColumn(parity, 2);
        if (d.step == 1 && RawDevelopVectorRows())
            c = rawrows::DiagonalRowAvx2(up.base, here.base, down.base, other, c, end, cur);
        for (; c < end; c += 2) {
            const int e = Estimate(up[c - 1], down[c + 1], up[c + 1], down[c - 1]);
            // The plane keeps the unclamped difference for the later stages; only the pixel is
            // limited to 16 bits.
            here[c] = e;
            cur[4 * c + other] = WORD(Clamp16(cur[4 * c + 1] - e));
        }
    }
}

// Fills colours 0 and 2 at green sites from the vertical and horizontal neighbours. In each plane
// one of these pairs was written by InterpolateGreen and the other by the diagonal stage, so both
// must be done for this row and the rows above and below.
void InterpolateRedAndBlueAtGreen(const Mosaic& m, const Differences& d, int row, Rules rules) {
    const RowView v{m, row};
    WORD* const cur = v.Row(0);
    const int end = m.width - 2;
    for (int parity = 0; parity < 2; ++parity) {
        if (!IsGreen(v.ColourAt(0, parity), rules))
            continue;
        const PlaneRow upB = PlaneOf(d, 2, row - 1), hereB = PlaneOf(d, 2, row),
                       downB = PlaneOf(d, 2, row + 1);
        const PlaneRow upA = PlaneOf(d, 0, row - 1), hereA = PlaneOf(d, 0, row),
                       downA = PlaneOf(d, 0, row + 1);
        int c = RowView::FirstColumn(parity, 2);
        if (d.step == 1 && RawDevelopVectorRows()) {
            const int* const a[3] = {upA.base, hereA.base, downA.base};
            const int* const b[3] = {upB.base, hereB.base, downB.base};
            c = rawrows::CrossRowAvx2(a, b, hereA.base, hereB.base, c, end, cur);
        }
        for (; c < end; c += 2) {
            const int g = cur[4 * c + 1];
            const int eb = Estimate(upB[c], downB[c], hereB[c + 1], hereB[c - 1]);
            hereB[c] = eb;
            cur[4 * c + 2] = WORD(Clamp16(g - eb));
            const int ea = Estimate(upA[c], downA[c], hereA[c + 1], hereA[c - 1]);
            hereA[c] = ea;
            cur[4 * c + 0] = WORD(Clamp16(g - ea));
        }
    }
}

// Recomputes green at colour 0 and 2 sites as a weighted mean of four directional estimates. It
// also reads colour f at the green neighbours, so the red and blue stage must have filled those
// first. It writes only channel 1 of sites whose channel 1 it never reads, so already enhanced
// rows do not affect the next ones.
void EnhanceGreen(const Mosaic& m, const Differences& d, int row) {
    const RowView v{m, row};
    const CrossRows x(v);
    WORD* const cur = x.cur;
    const int end = m.width - 2;
    for (int parity = 0; parity < 2; ++parity) {
        const int f = v.ColourAt(0, parity);
        if (f != 0 && f != 2)
            continue;
        const int cn = v.ColourAt(-1, parity), cs = v.ColourAt(1, parity);
        const int cw = v.ColourAt(0, parity ^ 1);
        const PlaneRow plane = PlaneOf(d, f, row);
        int c = RowView::FirstColumn(parity, 2);
        if (d.step == 1 && RawDevelopVectorRows()) {
            const WORD* const rows[5] = {x.n2, x.n1, x.cur, x.s1, x.s2};
            c = rawrows::EnhanceRowAvx2(rows, plane.base, f, cn, cs, cw, c, end);
        }
        for (; c < end; c += 2) {
            const auto [t, gn, gs, gw, ge, tn, ts, tw, te] = x.At(c, f, cn, cs, cw);
            const int fn = x.n1[4 * c + f], fs = x.s1[4 * c + f], fe = cur[4 * (c + 1) + f];
            // Each neighbouring green is corrected by half the change in the site's own colour: gn
            // = 100, t = 80 and tn = 60 give 100 + 10 = 110.
            const int en = gn + ((t - tn) >> 1);
            const int es = gs + ((t - ts) >> 1);
            const int ew = gw + ((t - tw) >> 1);
            const int ee = ge + ((t - te) >> 1);
            const int vertical = std::abs(gn - gs);
            const int horizontal = std::abs(gw - ge);
            // Weights fall as the samples along a direction differ more: differences of 20 and 10
            // with a green step of 9 give 1 / 40. The added 1 keeps a flat area from dividing by
            // zero.
            const double wn = 1.0 / (1 + std::abs(tn - t) + std::abs(fn - t) + vertical);
            const double ws = 1.0 / (1 + std::abs(ts - t) + std::abs(fs - t) + vertical);
            // The west weight reads the east neighbour, as the east weight does; kept so.
            const double ww = 1.0 / (1 + std::abs(tw - t) + std::abs(fe - t) + horizontal);
            const double we = 1.0 / (1 + std::abs(te - t) + std::abs(fe - t) + horizontal);
            const int g =
                Clamp16(int((en * wn + es * ws + ew * ww + ee * we) / (wn + ws + ww + we)));
            cur[4 * c + 1] = WORD(g);
            plane[c] = g - t;
        }
    }
}

void Recombine(WORD* p, int da, int db) {
    Recombined(p, da, db);
}

// Reads only the planes and writes only the pixels, so the differences stay unfiltered and the
// result does not depend on the order of rows.
void Median3x3(const Mosaic& m, const Differences& d, int row) {
    const PlaneRow a[3] = {PlaneOf(d, 0, row - 1), PlaneOf(d, 0, row), PlaneOf(d, 0, row + 1)};
    const PlaneRow b[3] = {PlaneOf(d, 2, row - 1), PlaneOf(d, 2, row), PlaneOf(d, 2, row + 1)};
    const auto median = [](const PlaneRow* p, int c) {
        const int x = p[1][c];
        const int mh = Median3(p[1][c - 1], x, p[1][c + 1]);
        const int mv = Median3(p[0][c], x, p[2][c]);
        const int md1 = Median3(p[0][c - 1], x, p[2][c + 1]);
        const int md2 = Median3(p[0][c + 1], x, p[2][c - 1]);
        // The centre is held between the lowest and highest of the four directional medians. A
        // lone 50 among 10s has four medians of 10 and becomes 10, while a 50 on a horizontal line
        // of 50s has mh = 50 and is kept, so thin lines survive.
        const int lo = std::min(std::min(mh, mv), std::min(md1, md2));
        const int hi = std::max(std::max(mh, mv), std::max(md1, md2));
        return Median3(lo, x, hi);
    };
    WORD* const cur = m.Pixel(row, 0);
    int c = 5;
    if (d.step == 1 && RawDevelopVectorRows()) {
        const int* const rowsA[3] = {&a[0][0], &a[1][0], &a[2][0]};
        const int* const rowsB[3] = {&b[0][0], &b[1][0], &b[2][0]};
        c = rawrows::Median3x3Avx2(rowsA, rowsB, c, m.width - 5, cur);
    }
    for (; c < m.width - 5; ++c)
        Recombined(cur + 4 * c, median(a, c), median(b, c));
}

// Takes the median of a 5 x 5 window in each plane with a histogram that slides along the row.
// Both histograms must arrive all zero, with the block counts stored after the kHistogramBins
// value bins, and they are handed back all zero for the next row.
void Median5x5(const Mosaic& m, const Differences& d, int row, int* histA, int* histB) {
    constexpr int h = 2;
    // 25 / 2 = 12, the zero-based rank of the median among 25 values.
    constexpr int k = (2 * h + 1) * (2 * h + 1) / 2;
    // Shifts differences of -65535 .. 65535 to bins 0 .. 131070, so that they can index the
    // histogram.
    constexpr int offset = 65535;
    constexpr int firstColumn = 3;
    const int endColumn = m.width - 7;
    if (firstColumn >= endColumn)
        return;

    // A histogram of the plane's values with a count per block of kHistogramBlock bins beside
    // it, so that the rank search steps over empty stretches a block at a time.
    struct Window {
        int* hist;
        int* blocks;
        PlaneRow rows[2 * h + 1];
        int p = 0;
        int s = 0; // window values in bins below p
        void Add(int v) {
            ++hist[v];
            ++blocks[v / kHistogramBlock];
            s += v < p;
        }
        void Remove(int v) {
            --hist[v];
            --blocks[v / kHistogramBlock];
            s -= v < p;
        }
        // Moves p to the bin that holds the value of rank k: count(< p) <= k < count(<= p).
        int Rank() {
            for (;;) {
                // A whole block may be skipped only from its first bin, and only if the count
                // below p then still does not exceed k. Otherwise the search moves bin by bin
                // until the bin at p holds rank k.
                if (p % kHistogramBlock == 0 && s + blocks[p / kHistogramBlock] <= k) {
                    s += blocks[p / kHistogramBlock];
                    p += kHistogramBlock;
                } else if (s + hist[p] <= k) {
                    s += hist[p++];
                } else {
                    break;
                }
            }
            while (s > k) {
                // Going down, a block is skipped only while more than k values would remain below
                // p; otherwise single bins are taken back so that the search cannot overshoot.
                if (p % kHistogramBlock == 0 && s - blocks[p / kHistogramBlock - 1] > k) {
                    s -= blocks[p / kHistogramBlock - 1];
                    p -= kHistogramBlock;
                } else {
                    s -= hist[--p];
                }
            }
            return p - offset;
        }
        int Bin(int dr, int c) const { return rows[dr][c] + offset; }
    };
    Window a{histA, histA + kHistogramBins, {}};
    Window b{histB, histB + kHistogramBins, {}};
    for (int dr = 0; dr <= 2 * h; ++dr) {
        a.rows[dr] = PlaneOf(d, 0, row - h + dr);
        b.rows[dr] = PlaneOf(d, 2, row - h + dr);
    }

    // The window of the column before the first. The rank pointer may start anywhere with s
    // the count below it; at the lowest value of that window and of the first column's new
    // one, s is 0.
    int lowA = 2 * offset, lowB = 2 * offset;
    for (int dr = 0; dr <= 2 * h; ++dr)
        for (int c = firstColumn - h - 1; c <= firstColumn + h; ++c) {
            const int va = a.Bin(dr, c), vb = b.Bin(dr, c);
            if (c < firstColumn + h) {
                a.Add(va);
                b.Add(vb);
            }
            lowA = std::min(lowA, va);
            lowB = std::min(lowB, vb);
        }
    // While p was still 0, Add could not raise s, and no value lies below the lowest one, so s = 0
    // is correct for the new p.
    a.p = lowA;
    b.p = lowB;

    WORD* const cur = m.Pixel(row, 0);
    for (int c = firstColumn; c < endColumn; ++c) {
        // The window moves by one column: at c = 3 column 0 leaves and column 5 enters. Add and
        // Remove keep s matched to p, so Rank starts from the previous median, which is usually
        // close.
        for (int dr = 0; dr <= 2 * h; ++dr) {
            a.Remove(a.Bin(dr, c - h - 1));
            a.Add(a.Bin(dr, c + h));
            b.Remove(b.Bin(dr, c - h - 1));
            b.Add(b.Bin(dr, c + h));
        }
        const int ma = a.Rank();
        const int mb = b.Rank();
        Recombined(cur + 4 * c, ma, mb);
    }
    // Empties the histograms again by taking out the last window.
    for (int dr = 0; dr <= 2 * h; ++dr)
        for (int c = endColumn - h - 1; c <= endColumn + h - 1; ++c) {
            a.Remove(a.Bin(dr, c));
            b.Remove(b.Bin(dr, c));
        }
}

// Fills missing colours with the plain mean of like-coloured samples in the 3 x 3 neighbourhood,
// cut off at the image edges. Only own samples are read and a pixel's own channel is not written,
// so filled pixels do not feed into their neighbours. A colour with no sample nearby is left as it
// was.
void InterpolateBorder(const Mosaic& m, int row, int bandEnd, int border, Rules rules) {
    const bool wholeRow = row < border || row >= bandEnd - border;
    for (int c = 0; c < m.width; ++c) {
        // In rows away from the band's ends, the loop jumps from the left margin straight to the
        // right one.
        if (!wholeRow && c >= border && c < m.width - border)
            c = m.width - border;
        if (c >= m.width)
            break;
        int sum[4] = {0, 0, 0, 0};
        int count[4] = {0, 0, 0, 0};
        for (int r = std::max(row - 1, 0); r <= std::min(row + 1, m.height - 1); ++r)
            for (int x = std::max(c - 1, 0); x <= std::min(c + 1, m.width - 1); ++x) {
                int colour = m.Colour(r, x);
                // The sample is read from its own channel before colour 3 is counted as green; the
                // other way round, channel 1 of that pixel would be read.
                const int own = m.Pixel(r, x)[colour];
                if (colour == 3 && rules.colour3AsGreen)
                    colour = 1;
                sum[colour] += own;
                ++count[colour];
            }
        const int colour = m.Colour(row, c);
        WORD* p = m.Pixel(row, c);
        for (int k = 0; k < 3; ++k)
            if (k != colour && count[k] > 0)
                p[k] = WORD(sum[k] / count[k]);
    }
}

} // namespace bayer
