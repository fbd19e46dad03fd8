// A plain reference of the X-Trans demosaic, written from the formulas alone: no tiles, no
// bands, each step one loop over the whole picture with colours looked up per pixel and the
// neighbour lists found by searching the pattern. Its values are those of the tiled filter
// because each output pixel depends only on a fixed window of raw samples.
#pragma once

#include "tests/develop/DemosaicReference.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace xtransref {

// 0 is red, 1 green, 2 blue. The second modulo brings negative coordinates back into range: row -1
// gives -1 % 6 = -1, then 5.
inline int Colour(int r, int c) {
    static const int table[6][6] = {
        {1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
        {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1},
    };
    return table[((r % 6) + 6) % 6][((c % 6) + 6) % 6];
}

// Sensor samples of a picture: each pixel keeps its colour's channel, the others are 0.
inline demosaicref::Picture Mosaic(const demosaicref::Picture& scene) {
    demosaicref::Picture m = scene;
    for (int r = 0; r < m.height; ++r)
        for (int c = 0; c < m.width; ++c)
            for (int k = 0; k < 4; ++k)
                if (k != Colour(r, c))
                    m.At(r, c)[k] = 0;
    return m;
}

// The missing colours of (r, c) as the integer means of their samples in the 5 x 5 window.
inline void Average5x5(demosaicref::Picture& p, const demosaicref::Picture& raw, int r, int c) {
    // The window is cut at the picture's edges. At (0, 0) it holds reds at (0, 2) and (2, 1) only,
    // so samples of 100 and 201 give 301 / 2 = 150. The pixel's own colour is left alone, and so
    // is a colour with no sample in reach.
    for (int k = 0; k < 3; ++k) {
        if (k == Colour(r, c))
            continue;
        int sum = 0, n = 0;
        for (int y = std::max(r - 2, 0); y <= std::min(r + 2, p.height - 1); ++y)
            for (int x = std::max(c - 2, 0); x <= std::min(c + 2, p.width - 1); ++x)
                if (Colour(y, x) == k) {
                    sum += const_cast<demosaicref::Picture&>(raw).At(y, x)[k];
                    ++n;
                }
        if (n)
            p.At(r, c)[k] = std::uint16_t(sum / n);
    }
}

// The demosaic of a mosaic with white-balance multipliers 1 (channel 3 becomes green).
inline demosaicref::Picture Run(const demosaicref::Picture& in) {
    const int W = in.width, H = in.height;
    demosaicref::Picture out = in;
    demosaicref::Picture& raw = const_cast<demosaicref::Picture&>(in);
    const auto S = [&](int r, int c) { return int(raw.At(r, c)[Colour(r, c)]); };
    // The frame is as wide as the steps below reach together: 1 pixel for the last 3 x 3 mean, 4
    // for the window statistics, 8 for the smoothing, 1 for the colour estimate and 2 for green
    // make 16. A longer reach in one step needs a wider frame.
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            if (r < 16 || r >= H - 16 || c < 16 || c >= W - 16)
                Average5x5(out, in, r, c);

    // Green of a red or blue pixel along one direction.
    const auto green = [&](int r, int c, bool vertical) {
        // Adds a colour correction to the weighted mean of the nearest greens. On each side it
        // looks for the pixel's own colour two steps straight ahead, or failing that two ahead and
        // one across. At (6, 2) horizontally that finds (5, 0) and (5, 4): with 1000 at the pixel
        // and 900 at both, colourSum is 400 and wc 16, a correction of 25. Greens of 500 and 520
        // at weight 4 average 510, so the value is 535, which the clamp cuts to 520.
        const int T = Colour(r, c);
        long colourSum = 0;
        int colourCount = 0, greenSum = 0, greenWeight = 0, lo = 65535, hi = 0;
        for (const int s : {-1, 1}) {
            const int sr = vertical ? s : 0, sc = vertical ? 0 : s;
            std::vector<std::pair<int, int>> used;
            if (Colour(r + 2 * sr, c + 2 * sc) == T)
                used.push_back({2 * sr, 2 * sc});
            else
                for (const int across : {-1, 1}) {
                    const int dr = vertical ? 2 * sr : across, dc = vertical ? across : 2 * sc;
                    if (Colour(r + dr, c + dc) == T)
                        used.push_back({dr, dc});
                }
            for (const auto& [dr, dc] : used) {
                colourSum += 2 * (S(r, c) - S(r + dr, c + dc));
                ++colourCount;
            }
            int gr = sr, gc = sc, w = 4;
            if (Colour(r + sr, c + sc) != 1) {
                gr = 2 * sr;
                gc = 2 * sc;
                w = 2;
            }
            if (Colour(r + gr, c + gc) == 1) {
                greenSum += w * S(r + gr, c + gc);
                greenWeight += w;
                lo = std::min(lo, S(r + gr, c + gc));
                hi = std::max(hi, S(r + gr, c + gc));
            }
        }
        // Both means share one integer division, so the result is truncated once; dividing them
        // separately could differ by one from the filter. Both counts must be nonzero.
        const long wc = 8L * colourCount, wg = greenWeight;
        const long value = (colourSum * wg + long(greenSum) * wc) / (wc * wg);
        return std::clamp(int(value), lo, hi);
    };

    std::vector<int> Gh(std::size_t(W) * H), Gv(std::size_t(W) * H);
    std::vector<int> Rh(Gh.size()), Rv(Gh.size()), Bh(Gh.size()), Bv(Gh.size());
    const auto at = [&](int r, int c) { return std::size_t(r) * W + c; };
    for (int r = 2; r < H - 2; ++r)
        for (int c = 2; c < W - 2; ++c) {
            const int T = Colour(r, c), s = S(r, c);
            Gh[at(r, c)] = T == 1 ? s : green(r, c, false);
            Gv[at(r, c)] = T == 1 ? s : green(r, c, true);
            (T == 0 ? Rh : Bh)[at(r, c)] = s;
            (T == 0 ? Rv : Bv)[at(r, c)] = s;
        }
    for (int r = 3; r < H - 3; ++r)
        for (int c = 3; c < W - 3; ++c)
            for (const int k : {0, 2}) {
                if (k == Colour(r, c))
                    continue;
                // The colour is taken to follow green: the neighbours' mean difference from their
                // own green is added to this pixel's green. Reds of 300 and 320 over greens of 200
                // and 210, with green 205 here, give (620 + 410 - 410) / 2 = 310.
                int sumS = 0, n = 0, sumH = 0, sumV = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        if ((dr || dc) && Colour(r + dr, c + dc) == k) {
                            sumS += S(r + dr, c + dc);
                            sumH += Gh[at(r + dr, c + dc)];
                            sumV += Gv[at(r + dr, c + dc)];
                            ++n;
                        }
                const auto est = [&](int g, int sumG) {
                    return std::clamp((sumS + n * g - sumG) / n, 0, 65535);
                };
                (k == 0 ? Rh : Bh)[at(r, c)] = est(Gh[at(r, c)], sumH);
                (k == 0 ? Rv : Bv)[at(r, c)] = est(Gv[at(r, c)], sumV);
            }
    // F0 .. F10 as whole planes.
    std::vector<std::vector<float>> F(11, std::vector<float>(Gh.size(), 0.0f));
    for (int r = 2; r < H - 2; ++r)
        for (int c = 2; c < W - 2; ++c) {
            // Planes 0 and 1 hold green minus red, horizontal and vertical, and planes 4 and 5
            // green minus blue. Their smoothed forms go to 2, 3, 6 and 7, so adding 4 to an index
            // switches from red to blue. Planes 8 and 9 are the two greens.
            const std::size_t i = at(r, c);
            F[0][i] = float(Gh[i] - Rh[i]) / 65535.0f;
            F[4][i] = float(Gh[i] - Bh[i]) / 65535.0f;
            F[1][i] = float(Gv[i] - Rv[i]) / 65535.0f;
            F[5][i] = float(Gv[i] - Bv[i]) / 65535.0f;
            F[8][i] = float(Gh[i]) / 65535.0f;
            F[9][i] = float(Gv[i]) / 65535.0f;
        }
    // Half of a symmetric kernel, indexed by distance. The centre plus twice the rest is 1 to
    // within float precision, so a constant difference keeps its level.
    const float w[9] = {0.10315262f,  0.099978946f, 0.091031864f, 0.07786368f, 0.06256522f,
                        0.047226712f, 0.03348875f,  0.022308318f, 0.013960189f};
    for (int r = 10; r < H - 10; ++r)
        for (int c = 10; c < W - 10; ++c) {
            float f2 = 0, f6 = 0, f3 = 0, f7 = 0;
            // The sums run from -8 to 8 in float; another order can change the last bit, and the
            // tests compare the final samples exactly.
            for (int k = -8; k <= 8; ++k) {
                const float wk = w[std::abs(k)];
                f2 += wk * F[0][at(r, c + k)];
                f6 += wk * F[4][at(r, c + k)];
                f3 += wk * F[1][at(r + k, c)];
                f7 += wk * F[5][at(r + k, c)];
            }
            F[2][at(r, c)] = f2;
            F[6][at(r, c)] = f6;
            F[3][at(r, c)] = f3;
            F[7][at(r, c)] = f7;
        }
    for (int r = 14; r < H - 14; ++r)
        for (int c = 14; c < W - 14; ++c) {
            const int T = Colour(r, c);
            if (T == 1)
                continue;
            const int p = T == 0 ? 0 : 1;
            float E[2][2], X[2][2], N[2][2]; // [direction][q]
            for (int q = 0; q < 2; ++q)
                for (int d = 0; d < 2; ++d) {
                    const int sm = (d ? 3 : 2) + 4 * q, raw0 = (d ? 1 : 0) + 4 * q;
                    float xs[9], sum = 0;
                    for (int k = -4; k <= 4; ++k) {
                        xs[k + 4] = F[std::size_t(sm)][d ? at(r + k, c) : at(r, c + k)];
                        sum += xs[k + 4];
                    }
                    const float m = sum * 0.11111111f;
                    float vx = 0, vn = 0;
                    for (int k = -4; k <= 4; ++k) {
                        // vx measures how much the smoothed difference varies over the nine
                        // pixels, vn how far the raw one strays from it.
                        vx += (xs[k + 4] - m) * (xs[k + 4] - m);
                        const float b =
                            F[std::size_t(raw0)][d ? at(r + k, c) : at(r, c + k)] - xs[k + 4];
                        vn += b * b;
                    }
                    // Keeps the divisions below defined on flat windows, where both sums are 0.
                    vx += 1e-7f;
                    vn += 1e-7f;
                    const std::size_t i = at(r, c);
                    // The larger vn is against vx, the more the smoothed value counts. With vx 3
                    // and vn 1, a smoothed 0.1 and a raw 0.2 give (0.1 + 0.6) / 4 = 0.175, and E
                    // is 0.75.
                    E[d][q] = vx * vn / (vx + vn);
                    X[d][q] = (vn * F[std::size_t((d ? 3 : 2) + 4 * p)][i] +
                               vx * F[std::size_t((d ? 1 : 0) + 4 * p)][i]) /
                              (vx + vn);
                    N[d][q] = vn;
                }
            const int s = N[0][0] + N[1][0] <= N[0][1] + N[1][0] ? 1 : 0;
            const std::size_t i = at(r, c);
            // Each direction is weighted by the other's error, so the steadier one counts more:
            // errors of 1 and 3 give the first direction 3 / 4.
            F[10][i] = (E[1][s] * X[0][s] + E[0][s] * X[1][s]) / (E[1][s] + E[0][s]);
            // Plane 8 can be replaced in place because the windows above read planes 0 to 7 only.
            F[8][i] = (N[1][s] * F[8][i] + N[0][s] * F[9][i]) / (N[1][s] + N[0][s]);
        }
    // From here planes 0, 1 and 2 are reused for red, green and blue, so this cannot be merged
    // into the loop above, whose windows still read the differences in them. A red or blue pixel's
    // own sample is replaced too, by green minus the fused difference.
    for (int r = 14; r < H - 14; ++r)
        for (int c = 14; c < W - 14; ++c) {
            const std::size_t i = at(r, c);
            const int T = Colour(r, c);
            if (T == 1) {
                F[1][i] = float(S(r, c)) / 65535.0f;
            } else {
                F[T == 0 ? 0 : 2][i] = F[8][i] - F[10][i];
                F[1][i] = F[8][i];
            }
        }
    std::vector<float> R(Gh.size()), B(Gh.size());
    for (int r = 16; r < H - 16; ++r)
        for (int c = 16; c < W - 16; ++c) {
            const std::size_t i = at(r, c);
            const int T = Colour(r, c);
            // A missing colour is this pixel's green plus the neighbours' mean of colour minus
            // green. The pixel's own colour is not summed, so its count stays 0 and must not be
            // divided by.
            float sums[3] = {}, counts[3] = {};
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int k = Colour(r + dr, c + dc);
                    if ((dr || dc) && k != 1 && k != T) {
                        sums[k] += F[std::size_t(k)][at(r + dr, c + dc)] - F[1][at(r + dr, c + dc)];
                        counts[k] += 1;
                    }
                }
            R[i] = T == 0 ? F[0][i] : sums[0] / counts[0] + F[1][i];
            B[i] = T == 2 ? F[2][i] : sums[2] / counts[2] + F[1][i];
        }
    const auto sample = [](float v) {
        // Adds 0.5 to round to nearest and holds values outside the range at 0 and 65535; an input
        // of 0.5 becomes 32768.
        const float s = v * 65535.0f + 0.5f;
        return s <= 0 ? std::uint16_t(0) : std::uint16_t(std::min(s, 65535.0f));
    };
    for (int r = 16; r < H - 16; ++r)
        for (int c = 16; c < W - 16; ++c) {
            const std::size_t i = at(r, c);
            out.At(r, c)[0] = sample(R[i]);
            out.At(r, c)[1] = sample(F[1][i]);
            out.At(r, c)[2] = sample(B[i]);
        }
    // Runs over the frame too, and last, so channel 3 copies the final green.
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            out.At(r, c)[3] = out.At(r, c)[1];
    return out;
}

} // namespace xtransref
