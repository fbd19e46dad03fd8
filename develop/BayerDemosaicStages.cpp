#include "develop/BayerDemosaicStages.h"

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
    if (!(v > 0.0f))
        return 0;
    if (v >= 65535.0f)
        return 65535;
    return WORD(std::lrint(v));
}

int Median3(int a, int b, int c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

bool IsGreen(int colour, Rules rules) {
    return colour == 1 || (rules.colour3AsGreen && colour == 3);
}

// The green neighbours and the same-colour values two pixels away of a colour-f site.
struct Cross {
    int t, gn, gs, gw, ge, tn, ts, tw, te;
    Cross(const Mosaic& m, int r, int c, int f)
        : t(m.Pixel(r, c)[f]), gn(m.Own(r - 1, c)), gs(m.Own(r + 1, c)), gw(m.Own(r, c - 1)),
          ge(m.Own(r, c + 1)), tn(m.Pixel(r - 2, c)[f]), ts(m.Pixel(r + 2, c)[f]),
          tw(m.Pixel(r, c - 2)[f]), te(m.Pixel(r, c + 2)[f]) {}
};

} // namespace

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

void ColorBalance(const Mosaic& m, int row, const BalanceFactors& f, Rules rules) {
    WORD* p = m.Pixel(row, 0);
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
    for (int c = 0; c < m.width; ++c, p += 4) {
        const WORD g = p[1];
        for (int k = 0; k < 3; ++k)
            p[k] = RoundClamped(float(p[k]) * f.reciprocal[std::size_t(k)]);
        p[3] = g;
    }
}

void InterpolateGreen(const Mosaic& m, const Differences& d, int row, Rules rules) {
    for (int c = 2; c < m.width - 2; ++c) {
        const int f = m.Colour(row, c);
        if (f == 3 && rules.colour3AsGreen) {
            WORD* p = m.Pixel(row, c);
            p[1] = p[3];
            continue;
        }
        if (f != 0 && f != 2)
            continue;
        const Cross x(m, row, c, f);
        const int lh = 2 * x.t - x.tw - x.te;
        const int lv = 2 * x.t - x.tn - x.ts;
        const int dh = std::abs(x.gw - x.ge) + std::abs(lh);
        const int dv = std::abs(x.gn - x.gs) + std::abs(lv);
        int g;
        if (dh < dv)
            g = ((x.gw + x.ge) >> 1) + (lh >> 1);
        else if (dv < dh)
            g = ((x.gn + x.gs) >> 1) + (lv >> 1);
        else
            g = ((x.gw + x.ge + x.gn + x.gs) >> 2) + ((4 * x.t - x.tw - x.te - x.tn - x.ts) >> 3);
        g = Clamp16(g);
        m.Pixel(row, c)[1] = WORD(g);
        d.Of(f, row, c) = g - x.t;
    }
}

void InterpolateInterpolateRedAtBlueBlueAtRed(const Mosaic& m, const Differences& d, int row) {
    for (int c = 2; c < m.width - 2; ++c) {
        const int f = m.Colour(row, c);
        if (f != 0 && f != 2)
            continue;
        // At a colour-2 site colour 0 from plane A, at a colour-0 site colour 2 from plane B.
        const int other = 2 - f;
        const int e = FindMedian(d.Of(other, row - 1, c - 1), d.Of(other, row + 1, c + 1),
                                 d.Of(other, row - 1, c + 1), d.Of(other, row + 1, c - 1));
        d.Of(other, row, c) = e;
        WORD* p = m.Pixel(row, c);
        p[other] = WORD(Clamp16(p[1] - e));
    }
}

void InterpolateRedAndBlueAtGreen(const Mosaic& m, const Differences& d, int row, Rules rules) {
    for (int c = 2; c < m.width - 2; ++c) {
        if (!IsGreen(m.Colour(row, c), rules))
            continue;
        WORD* p = m.Pixel(row, c);
        for (const int k : {2, 0}) {
            const int e = FindMedian(d.Of(k, row - 1, c), d.Of(k, row + 1, c), d.Of(k, row, c + 1),
                                     d.Of(k, row, c - 1));
            d.Of(k, row, c) = e;
            p[k] = WORD(Clamp16(p[1] - e));
        }
    }
}

void EnhanceGreen(const Mosaic& m, const Differences& d, int row) {
    for (int c = 2; c < m.width - 2; ++c) {
        const int f = m.Colour(row, c);
        if (f != 0 && f != 2)
            continue;
        const Cross x(m, row, c, f);
        const int fn = m.Pixel(row - 1, c)[f];
        const int fs = m.Pixel(row + 1, c)[f];
        const int fe = m.Pixel(row, c + 1)[f];
        const int en = x.gn + ((x.t - x.tn) >> 1);
        const int es = x.gs + ((x.t - x.ts) >> 1);
        const int ew = x.gw + ((x.t - x.tw) >> 1);
        const int ee = x.ge + ((x.t - x.te) >> 1);
        const int vertical = std::abs(x.gn - x.gs);
        const int horizontal = std::abs(x.gw - x.ge);
        const double wn = 1.0 / (1 + std::abs(x.tn - x.t) + std::abs(fn - x.t) + vertical);
        const double ws = 1.0 / (1 + std::abs(x.ts - x.t) + std::abs(fs - x.t) + vertical);
        // The west weight reads the east neighbour, as the east weight does; kept so.
        const double ww = 1.0 / (1 + std::abs(x.tw - x.t) + std::abs(fe - x.t) + horizontal);
        const double we = 1.0 / (1 + std::abs(x.te - x.t) + std::abs(fe - x.t) + horizontal);
        const int g = Clamp16(int((en * wn + es * ws + ew * ww + ee * we) / (wn + ws + ww + we)));
        m.Pixel(row, c)[1] = WORD(g);
        d.Of(f, row, c) = g - x.t;
    }
}

void Recombine(WORD* p, int da, int db) {
    const int g = p[1];
    const int r = Clamp16(g - da);
    const int b = Clamp16(g - db);
    p[0] = WORD(r);
    p[2] = WORD(b);
    p[1] = WORD(Clamp16((r + b + da + db) >> 1));
}

void Median3x3(const Mosaic& m, const Differences& d, int row) {
    const auto median = [&](int& (Differences::*plane)(int, int) const, int c) {
        const auto v = [&](int dr, int dc) { return (d.*plane)(row + dr, c + dc); };
        const int x = v(0, 0);
        const int mh = Median3(v(0, -1), x, v(0, 1));
        const int mv = Median3(v(-1, 0), x, v(1, 0));
        const int md1 = Median3(v(-1, -1), x, v(1, 1));
        const int md2 = Median3(v(-1, 1), x, v(1, -1));
        const int lo = std::min({mh, mv, md1, md2});
        const int hi = std::max({mh, mv, md1, md2});
        return Median3(lo, x, hi);
    };
    for (int c = 5; c < m.width - 5; ++c)
        Recombine(m.Pixel(row, c), median(&Differences::A, c), median(&Differences::B, c));
}

void Median5x5(const Mosaic& m, const Differences& d, int row, int* histA, int* histB) {
    constexpr int h = 2;
    constexpr int k = (2 * h + 1) * (2 * h + 1) / 2;
    constexpr int offset = 65535;
    constexpr int firstColumn = 3;
    const int endColumn = m.width - 7;
    if (firstColumn >= endColumn)
        return;

    struct Window {
        int* hist;
        int* plane;
        int p = 0;
        int s = 0;
        void Add(int v) {
            ++hist[v];
            if (v < p)
                ++s;
        }
        void Remove(int v) {
            --hist[v];
            if (v < p)
                --s;
        }
        // Moves p to the bin that holds the value of rank k: count(< p) <= k < count(<= p).
        int Rank() {
            while (s + hist[p] <= k)
                s += hist[p++];
            while (s > k)
                s -= hist[--p];
            return p - offset;
        }
    };
    Window a{histA, d.a};
    Window b{histB, d.b};
    const auto bin = [&](const Window& w, int r, int c) { return w.plane[d.Index(r, c)] + offset; };

    // The window of the column before the first. The rank pointer may start anywhere with s
    // the count below it; at the lowest value of that window and of the first column's new
    // one, s is 0.
    int lowA = 2 * offset, lowB = 2 * offset;
    for (int r = row - h; r <= row + h; ++r)
        for (int c = firstColumn - h - 1; c <= firstColumn + h; ++c) {
            const int va = bin(a, r, c), vb = bin(b, r, c);
            if (c < firstColumn + h) {
                ++a.hist[va];
                ++b.hist[vb];
            }
            lowA = std::min(lowA, va);
            lowB = std::min(lowB, vb);
        }
    a.p = lowA;
    b.p = lowB;

    for (int c = firstColumn; c < endColumn; ++c) {
        for (int r = row - h; r <= row + h; ++r) {
            a.Remove(bin(a, r, c - h - 1));
            a.Add(bin(a, r, c + h));
            b.Remove(bin(b, r, c - h - 1));
            b.Add(bin(b, r, c + h));
        }
        const int ma = a.Rank();
        const int mb = b.Rank();
        Recombine(m.Pixel(row, c), ma, mb);
    }
    // Empties the histograms again by taking out the last window.
    for (int r = row - h; r <= row + h; ++r)
        for (int c = endColumn - h - 1; c <= endColumn + h - 1; ++c) {
            --a.hist[bin(a, r, c)];
            --b.hist[bin(b, r, c)];
        }
}

void InterpolateBorder(const Mosaic& m, int row, int bandEnd, int border, Rules rules) {
    const bool wholeRow = row < border || row >= bandEnd - border;
    for (int c = 0; c < m.width; ++c) {
        if (!wholeRow && c >= border && c < m.width - border)
            c = m.width - border;
        if (c >= m.width)
            break;
        int sum[4] = {0, 0, 0, 0};
        int count[4] = {0, 0, 0, 0};
        for (int r = std::max(row - 1, 0); r <= std::min(row + 1, m.height - 1); ++r)
            for (int x = std::max(c - 1, 0); x <= std::min(c + 1, m.width - 1); ++x) {
                int colour = m.Colour(r, x);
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
