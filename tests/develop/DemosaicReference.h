// A plain reference of the two-by-two demosaic, written from the formulas alone: every stage a
// loop over the whole band, colours looked up per pixel, medians by sorting. The
// duplicated-row form differs where the driver does.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace demosaicref {

// Samples are interleaved and rows are packed without padding, so pixel (r, c) starts at index (r
// * width + c) * 4. The vector must already hold width * height * 4 values.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> samples; // 4 a pixel, stored rows from the bottom

    // Returns a pointer to the four channels of one pixel, with no range check. It stays valid
    // only while the vector is not resized.
    std::uint16_t* At(int r, int c) { return &samples[(std::size_t(r) * width + c) * 4]; }
};

// The band is half open, rows first to end - 1. The gains are indexed by channel, so gains[3]
// belongs to colour 3. Level 0 stops after plain interpolation, 1 adds a refinement with a small
// median, and larger values use the 5 x 5 one.
struct Settings {
    std::uint32_t pattern = 0;
    int level = 0;
    std::array<double, 4> gains{1.0, 1.0, 1.0, 1.0};
    bool balance = true;
    int first = 0;
    int end = 0;
    bool duplicateRows = false; // the duplicated-row driver's rules
};

// The pattern word of a 2 x 2 layout given as colours of (row 0, col 0), (0, 1), (1, 0), (1, 1).
inline std::uint32_t PatternWord(int c00, int c01, int c10, int c11) {
    // Each colour takes two bits, two columns by eight rows, so the layout fills all 32 bits. For
    // 0, 1, 1, 2 the first two rows give 4 + 16 + 128 = 0x94, and the word is 0x94949494.
    std::uint32_t word = 0;
    for (int r = 0; r < 8; ++r) {
        const int a = r % 2 ? c10 : c00;
        const int b = r % 2 ? c11 : c01;
        word |= std::uint32_t(a) << (2 * (2 * r));
        word |= std::uint32_t(b) << (2 * (2 * r + 1));
    }
    return word;
}

inline void Run(Picture& pic, const Settings& s) {
    const int W = pic.width, H = pic.height, first = s.first, end = s.end;
    const bool dup = s.duplicateRows;
    const auto colour = [&](int r, int c) {
        // Rows count from the start of the picture, not of the band, so moving the band does not
        // shift the pattern.
        return int(s.pattern >> (2 * (2 * (r % 8) + c % 2))) & 3;
    };
    const auto own = [&](int r, int c) { return int(pic.At(r, c)[colour(r, c)]); };
    const auto clamp = [](int v) { return std::min(std::max(v, 0), 65535); };
    // A holds green minus channel 0 and B green minus channel 2. Both start at zero, and pixels
    // outside the interior stay zero, which neighbouring windows may read.
    std::vector<int> A(std::size_t(W) * H), B(std::size_t(W) * H);
    const auto plane = [&](int f, int r, int c) -> int& {
        return (f == 0 ? A : B)[std::size_t(r) * W + c];
    };
    // Combines two opposite pairs of differences. If one pair lies wholly above the mean and the
    // other wholly below, the pair with the smaller spread wins: 10, 12 against 0, 6 gives 22 >> 1
    // = 11. Otherwise the largest and smallest are dropped: 10, 2, 4, 8 gives (4 + 8) >> 1 = 6.
    const auto estimate = [](int p1, int p2, int q1, int q2) {
        const int sum = p1 + p2 + q1 + q2, mean = sum >> 2;
        int v;
        if ((p1 > mean && p2 > mean && q1 < mean && q2 < mean) ||
            (p1 < mean && p2 < mean && q1 > mean && q2 > mean))
            v = std::abs(p1 - p2) < std::abs(q1 - q2) ? p1 + p2 : q1 + q2;
        else
            v = sum - std::max({p1, p2, q1, q2}) - std::min({p1, p2, q1, q2});
        return v >> 1;
    };

    float m[4];
    for (int k = 0; k < 4; ++k)
        m[k] = float(s.gains[std::size_t(k)]);
    // Dividing by the largest of the first three gains makes their factors at most 1, so balancing
    // cannot push these channels past 65535. The fourth gain is left out of the maximum.
    const float h = 1.0f / std::max({m[0], m[1], m[2]});
    float f[4], rcp[4];
    for (int k = 0; k < 4; ++k) {
        f[k] = h * m[k];
        rcp[k] = 1.0f / (h * m[k]);
    }
    const auto interior = [&](auto&& body) {
        // The margin of two pixels covers the reads at distance two in green and enhance. A band
        // or width under five gives no iterations.
        for (int r = first + 2; r <= end - 3; ++r)
            for (int c = 2; c <= W - 3; ++c)
                body(r, c);
    };

    if (s.balance)
        for (int r = first; r < end; ++r)
            for (int c = 0; c < W; ++c) {
                std::uint16_t* p = pic.At(r, c);
                for (int k = 0; k < 3; ++k)
                    p[k] = std::uint16_t(std::rint(float(p[k]) * f[k]));
                p[3] = dup ? std::uint16_t(long(std::rint(float(p[3]) * f[3]))) : 0;
            }
    const auto green = [&](int r, int c) {
        const int fc = colour(r, c);
        // The second green is copied into channel 1, so later stages find green there at every
        // interior pixel. Channel 3 keeps the sample because own still reads it.
        if (dup && fc == 3) {
            pic.At(r, c)[1] = pic.At(r, c)[3];
            return;
        }
        if (fc != 0 && fc != 2)
            return;
        const int T = own(r, c), Gn = own(r - 1, c), Gs = own(r + 1, c), Gw = own(r, c - 1),
                  Ge = own(r, c + 1);
        const int Tn = pic.At(r - 2, c)[fc], Ts = pic.At(r + 2, c)[fc], Tw = pic.At(r, c - 2)[fc],
                  Te = pic.At(r, c + 2)[fc];
        const int Lh = 2 * T - Tw - Te, Lv = 2 * T - Tn - Ts;
        // The direction with the smaller change is taken to run along an edge. With Gw 100, Ge
        // 104, T 60, Tw 56 and Te 58, Lh is 6 and DH is 10; if DV is larger, G = 102 + 3 = 105.
        const int DH = std::abs(Gw - Ge) + std::abs(Lh), DV = std::abs(Gn - Gs) + std::abs(Lv);
        int G;
        if (DH < DV)
            G = ((Gw + Ge) >> 1) + (Lh >> 1);
        else if (DV < DH)
            G = ((Gn + Gs) >> 1) + (Lv >> 1);
        else
            G = ((Gw + Ge + Gn + Gs) >> 2) + ((4 * T - Tw - Te - Tn - Ts) >> 3);
        pic.At(r, c)[1] = std::uint16_t(clamp(G));
        // The difference uses the clamped green, so green minus the difference gives back the
        // measured sample exactly.
        plane(fc, r, c) = clamp(G) - T;
    };
    const auto redBlue = [&](int r, int c) {
        const int fc = colour(r, c);
        if (fc != 0 && fc != 2)
            return;
        // Maps 0 to 2 and 2 to 0. The diagonal neighbours of a red pixel are blue and the reverse,
        // and green has already stored their differences.
        const int o = 2 - fc;
        const int d = estimate(plane(o, r - 1, c - 1), plane(o, r + 1, c + 1),
                               plane(o, r - 1, c + 1), plane(o, r + 1, c - 1));
        plane(o, r, c) = d;
        pic.At(r, c)[o] = std::uint16_t(clamp(pic.At(r, c)[1] - d));
    };
    const auto atGreen = [&](int r, int c) {
        const int fc = colour(r, c);
        if (!(fc == 1 || (dup && fc == 3)))
            return;
        // Needs both planes at the four direct neighbours: one comes from green or enhance, the
        // other from redBlue. The two planes are independent, so their order does not matter.
        for (int k : {2, 0}) {
            const int d = estimate(plane(k, r - 1, c), plane(k, r + 1, c), plane(k, r, c + 1),
                                   plane(k, r, c - 1));
            plane(k, r, c) = d;
            pic.At(r, c)[k] = std::uint16_t(clamp(pic.At(r, c)[1] - d));
        }
    };
    const auto enhance = [&](int r, int c) {
        const int fc = colour(r, c);
        if (fc != 0 && fc != 2)
            return;
        const int T = own(r, c), Gn = own(r - 1, c), Gs = own(r + 1, c), Gw = own(r, c - 1),
                  Ge = own(r, c + 1);
        const int Tn = pic.At(r - 2, c)[fc], Ts = pic.At(r + 2, c)[fc], Tw = pic.At(r, c - 2)[fc],
                  Te = pic.At(r, c + 2)[fc];
        const int Fn = pic.At(r - 1, c)[fc], Fs = pic.At(r + 1, c)[fc], Fe = pic.At(r, c + 1)[fc];
        const int En = Gn + ((T - Tn) >> 1), Es = Gs + ((T - Ts) >> 1), Ew = Gw + ((T - Tw) >> 1),
                  Ee = Ge + ((T - Te) >> 1);
        // A weight falls as the samples in its direction differ more; the leading 1 keeps the
        // divisor above zero in flat areas. Total differences of 0 and 9 give weights 1 and 0.1.
        const double wn = 1.0 / (1 + std::abs(Tn - T) + std::abs(Fn - T) + std::abs(Gn - Gs));
        const double ws = 1.0 / (1 + std::abs(Ts - T) + std::abs(Fs - T) + std::abs(Gn - Gs));
        const double ww = 1.0 / (1 + std::abs(Tw - T) + std::abs(Fe - T) + std::abs(Gw - Ge));
        const double we = 1.0 / (1 + std::abs(Te - T) + std::abs(Fe - T) + std::abs(Gw - Ge));
        const int G = clamp(int((En * wn + Es * ws + Ew * ww + Ee * we) / (wn + ws + ww + we)));
        pic.At(r, c)[1] = std::uint16_t(G);
        plane(fc, r, c) = G - T;
    };
    const auto output = [&](int r, int c, int mA, int mB) {
        std::uint16_t* p = pic.At(r, c);
        const int G = p[1], R = clamp(G - mA), Bl = clamp(G - mB);
        p[0] = std::uint16_t(R);
        p[2] = std::uint16_t(Bl);
        // Green is rebuilt as the mean of R + mA and Bl + mB. It stays G unless a channel was
        // clamped: G 100, mA 300, mB 20 gives R 0, Bl 80 and green 400 >> 1 = 200.
        p[1] = std::uint16_t(clamp((R + Bl + mA + mB) >> 1));
    };
    const auto med3 = [](int a, int b, int c) {
        int v[3] = {a, b, c};
        std::sort(v, v + 3);
        return v[1];
    };
    const auto median3x3 = [&] {
        for (int r = first + 5; r <= end - 6; ++r)
            for (int c = 5; c <= W - 6; ++c) {
                int mP[2];
                for (int k = 0; k < 2; ++k) {
                    const auto v = [&](int dr, int dc) { return plane(2 * k, r + dr, c + dc); };
                    const int x = v(0, 0);
                    const int ms[4] = {med3(v(0, -1), x, v(0, 1)), med3(v(-1, 0), x, v(1, 0)),
                                       med3(v(-1, -1), x, v(1, 1)), med3(v(-1, 1), x, v(1, -1))};
                    // Limits the centre to the range of the four directional medians, which is not
                    // the full median of nine. Medians 10, 20, 30, 40 around a centre of 50 give
                    // 40.
                    mP[k] = med3(*std::min_element(ms, ms + 4), x, *std::max_element(ms, ms + 4));
                }
                output(r, c, mP[0], mP[1]);
            }
    };
    // The median of the 25 differences around each pixel, by sorting.
    const auto median5x5 = [&] {
        for (int r = first + 7; r <= end - 8; ++r)
            for (int c = 3; c <= W - 8; ++c) {
                int med[2];
                for (int q = 0; q < 2; ++q) {
                    std::vector<int> v;
                    for (int y = r - 2; y <= r + 2; ++y)
                        for (int x = c - 2; x <= c + 2; ++x)
                            v.push_back(plane(2 * q, y, x));
                    std::sort(v.begin(), v.end());
                    med[q] = v[12];
                }
                output(r, c, med[0], med[1]);
            }
    };
    const auto medianInPlace = [&] {
        const int a = s.level == 1 ? 3 : 5, half = a / 2;
        for (int r = first + a + 2; r <= end - a - 3; ++r)
            for (int c = a + 2; c <= W - a - 3; ++c) {
                int mP[2];
                for (int q = 0; q < 2; ++q) {
                    std::vector<int> v;
                    for (int y = r - half; y <= r + half; ++y)
                        for (int x = c - half; x <= c + half; ++x)
                            v.push_back(plane(2 * q, y, x));
                    std::sort(v.begin(), v.end());
                    mP[q] = v[v.size() / 2];
                }
                // Results go back into the planes being read, so later windows include medians
                // already computed above and to the left. Changing the row-by-row order changes
                // the output.
                A[std::size_t(r) * W + c] = mP[0];
                B[std::size_t(r) * W + c] = mP[1];
            }
    };
    const auto border = [&] {
        for (int r = first; r < end; ++r)
            for (int c = 0; c < W; ++c) {
                if (!(r < 3 || r >= end - 3 || c < 3 || c >= W - 3))
                    continue;
                int sum[4] = {}, count[4] = {};
                for (int y = r - 1; y <= r + 1; ++y)
                    for (int x = c - 1; x <= c + 1; ++x) {
                        if (y < 0 || y >= H || x < 0 || x >= W)
                            continue;
                        int k = colour(y, x);
                        const int v = own(y, x);
                        if (dup && k == 3)
                            k = 1;
                        sum[k] += v;
                        ++count[k];
                    }
                // Only channels other than the pixel's own are written, while the sums read own
                // samples, so filled values never feed a neighbour's average. At corner (0, 0) of
                // a red-first mosaic, green is the mean of two samples. A colour absent from the
                // window leaves its channel unchanged.
                for (int k = 0; k < 3; ++k)
                    if (k != colour(r, c) && count[k] > 0)
                        pic.At(r, c)[k] = std::uint16_t(sum[k] / count[k]);
            }
    };

    interior(green);
    interior(redBlue);
    interior(atGreen);
    if (s.level > 0) {
        // Enhance changes the differences at red and blue pixels, so both following passes must
        // run again to renew the values derived from them.
        interior(enhance);
        interior(redBlue);
        interior(atGreen);
        if (dup) {
            medianInPlace();
            // This area is wider than the median's, so its outer pixels are written from
            // unfiltered differences.
            for (int r = first + 4; r <= end - 5; ++r)
                for (int c = 4; c <= W - 5; ++c)
                    output(r, c, A[std::size_t(r) * W + c], B[std::size_t(r) * W + c]);
        } else if (s.level == 1) {
            median3x3();
        } else {
            median5x5();
        }
    }
    border();
    if (s.balance)
        for (int r = first; r < end; ++r)
            for (int c = 0; c < W; ++c) {
                std::uint16_t* p = pic.At(r, c);
                // Channel 3 receives the green from before the gain is undone, so it must be saved
                // before the loop overwrites p[1].
                const std::uint16_t g = p[1];
                for (int k = 0; k < 3; ++k)
                    p[k] = std::uint16_t(
                        std::min(std::max(std::rint(float(p[k]) * rcp[k]), 0.0f), 65535.0f));
                p[3] = g;
            }
}

} // namespace demosaicref
