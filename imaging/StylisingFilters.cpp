/*
 * Implements four picture effects: a median, a colour surround with a smooth edge around a centred
 * circle, tiles shifted over a gap colour, and a weave of shaded strands. Each Apply gives
 * ApplyLibraryCore one callback that provides the output image and one that fills it. The median
 * and the circle fill only the rows from firstRow to endRow, since each output pixel depends on
 * nearby source pixels alone. The tiles and the weave fill the full height. The fill callbacks
 * return false for a depth they do not handle or when ReportProgress returns false.
 */
#include "imaging/StylisingFilters.h"

#include "imaging/LibraryFilterRows.h"
#include "imaging/LibraryFilterSupport.h"
#include "imaging/RuntimeRandom.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Offset {
    int dx, dy;
};
// Each shape contains its own centre, so even a 1 x 1 image yields a value to select. Adding 1 to
// dy gives the index into the three row pointers of MedianRows.
constexpr Offset kSquare[9] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0},
                               {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
constexpr Offset kPlus[5] = {{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}};
constexpr Offset kCross[5] = {{-1, -1}, {1, -1}, {0, 0}, {-1, 1}, {1, 1}};

// Rows [first, end) of the median of the shape's values inside the image, per colour sample:
// samples per pixel step, colour samples channels, the rest of a pixel (alpha) copied. Inner
// pixels go through the exchange-network rows; border pixels select from what they have.
template <typename T>
bool MedianRows(const CDIB& in, const CDIB& out, int first, int end, int step, int channels,
                int shapeCode, const CFilterParams& params) {
    const Offset* shape = shapeCode == 0 ? kSquare : shapeCode == 1 ? kPlus : kCross;
    const int taps = shapeCode == 0 ? 9 : 5;
    const int w = in.GetWidth(), h = in.GetHeight();
    const auto row = [&](int y) { return reinterpret_cast<const T*>(in.GetRow(y)); };
    for (int y = first; y < end; ++y) {
        T* o = reinterpret_cast<T*>(out.GetRow(y));
        // Null marks a neighbour row outside the image. Neighbours are read after output rows
        // above them were written, so in and out must not share pixels.
        const T* rows[3] = {y > 0 ? row(y - 1) : nullptr, row(y), y + 1 < h ? row(y + 1) : nullptr};
        const auto border = [&](int x) {
            for (int c = 0; c < channels; ++c) {
                T v[9];
                int n = 0;
                for (int k = 0; k < taps; ++k) {
                    const int sx = x + shape[k].dx, sy = 1 + shape[k].dy;
                    if (sx >= 0 && sx < w && rows[sy])
                        v[n++] = rows[sy][std::ptrdiff_t(sx) * step + c];
                }
                // With an even number of values the lower middle one wins: a corner under the
                // square shape has four, and 10, 20, 30, 40 give 20. No average is taken, so the
                // result is always a value from the source.
                std::nth_element(v, v + (n - 1) / 2, v + n);
                o[std::ptrdiff_t(x) * step + c] = v[(n - 1) / 2];
            }
        };
        const auto copyRest = [&](int x) {
            for (int c = channels; c < step; ++c)
                o[std::ptrdiff_t(x) * step + c] = rows[1][std::ptrdiff_t(x) * step + c];
        };
        if (rows[0] && rows[2] && w >= 3) {
            // The range runs over whole pixels, from the second to the last but one, any alpha
            // included. copyRest must therefore come afterwards, to put the source alpha in place.
            rflibrows::MedianInteriorRow(rows[0], rows[1], rows[2], o, step, (w - 1) * step, step,
                                         shapeCode);
            for (int x = 1; x + 1 < w; ++x)
                copyRest(x);
            for (const int x : {0, w - 1})
                border(x), copyRest(x);
        } else {
            for (int x = 0; x < w; ++x)
                border(x), copyRest(x);
        }
        if (!ReportProgress(params, y, h))
            return false;
    }
    return true;
}

} // namespace

CDIBPtr CMedian::Apply(const CDIBPtr& in, CFilterParams& params) {
    const auto* record = dynamic_cast<const CMedianParams*>(&params);
    // Tested before any output is requested, because MedianRows treats every code other than 0 and
    // 1 as the cross. If params is of another type the pointer cast yields null and this test is
    // skipped.
    if (record && (record->medianShape < 0 || record->medianShape > 2)) {
        LogWarning("imaging", "median: shape %d refused", record->medianShape);
        return CDIBPtr();
    }
    return ApplyLibraryCore<CMedianParams>(
        *this, in, params, [&](const CDIB& src) { return BandOutputFor(src, params, "median"); },
        [&](const CDIB& src, const LibraryFilterOutput& out, const CMedianParams& p) {
            const int shape = p.medianShape;
            const CDIB& o = out.image.Deref();
            const int first = out.firstRow, end = out.endRow;
            switch (src.GetBitCount()) {
            case 8:
                return MedianRows<BYTE>(src, o, first, end, 1, 1, shape, p);
            case 16:
                return MedianRows<WORD>(src, o, first, end, 1, 1, shape, p);
            case 24:
                return MedianRows<BYTE>(src, o, first, end, 3, 3, shape, p);
            case 64:
                // Four samples a pixel, of which three are filtered; the fourth is copied by
                // copyRest.
                return MedianRows<WORD>(src, o, first, end, 4, 3, shape, p);
            default:
                LogWarning("imaging", "median: %d-bit input refused", src.GetBitCount());
                return false;
            }
        });
}

namespace {

inline void PutColour(BYTE* o, const BgrBytes& colour) {
    o[0] = colour.b, o[1] = colour.g, o[2] = colour.r;
}

// True means refused, so callers return false on it.
bool Refuse24(const char* name, const CDIB& src) {
    if (src.GetBitCount() == 24)
        return false;
    LogWarning("imaging", "%s: %d-bit input refused", name, src.GetBitCount());
    return true;
}

} // namespace

CDIBPtr CAntialiasAroundCircle::Apply(const CDIBPtr& in, CFilterParams& params) {
    return ApplyLibraryCore<CAntialiasAroundCircleParams>(
        *this, in, params,
        [&](const CDIB& src) { return BandOutputFor(src, params, "antialias around circle"); },
        [&](const CDIB& src, const LibraryFilterOutput& out,
            const CAntialiasAroundCircleParams& p) {
            if (Refuse24("antialias around circle", src))
                return false;
            const int w = src.GetWidth(), h = src.GetHeight();
            // The radius is a little under half the shorter side, so the circle and its one-pixel
            // blend zone fit inside larger images: 420 x 300 gives a radius of about 142.9 around
            // (210, 150).
            const double R = std::min(w, h) * 0.47619047619047616;
            const double cx = w * 0.5, cy = h * 0.5;
            const int Ri = int(R), cxi = int(cx), cyi = int(cy);
            const BgrBytes colour = BgrOf(p.outsideColor);
            const int outside[3] = {colour.b, colour.g, colour.r};
            for (int y = out.firstRow; y < out.endRow; ++y) {
                const BYTE* s = src.GetRow(y);
                BYTE* o = out.image->GetRow(y);
                for (int x = 0; x < w; ++x, s += 3, o += 3) {
                    // most of the four corner regions are settled without a square root
                    const bool corner = std::abs(x - cxi) >= Ri && std::abs(y - cyi) >= Ri;
                    const double d =
                        corner ? 0.0 : std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                    if (corner || d >= R + 1.0) {
                        PutColour(o, colour);
                        continue;
                    }
                    const double t = d - R;
                    // The blend runs over one pixel outside the radius. At t = 0.25, an outside
                    // value of 200 over a source value of 100 gives 50 + 75 = 125.
                    if (t > 0.0 && t < 1.0) {
                        for (int c = 0; c < 3; ++c)
                            o[c] = BYTE(int(outside[c] * t + s[c] * (1.0 - t)));
                    } else {
                        std::memcpy(o, s, 3);
                    }
                }
                if (!ReportProgress(p, y, h))
                    return false;
            }
            return true;
        });
}

CDIBPtr CScatteredTiles::Apply(const CDIBPtr& in, CFilterParams& params) {
    return ApplyLibraryCore<CScatteredTilesParams>(
        *this, in, params, NewOutputLike,
        [&](const CDIB& src, const LibraryFilterOutput& out, const CScatteredTilesParams& p) {
            if (Refuse24("scattered tiles", src))
                return false;
            const int w = src.GetWidth(), h = src.GetHeight();
            const double diag = std::sqrt(double(w) * w + double(h) * h);
            // The scatter range grows with the diagonal: a 600 x 800 image has a diagonal of 1000,
            // and a scatter of 105 gives 31. The minimum of 1 keeps the division by m below
            // defined.
            const int m = std::max(1, int(std::clamp(p.scatter, 1, 1000) * 0.0003 * diag));
            // Above this limit 32767 / m would be 0 and the shift computation would divide by it.
            if (m > 32767) {
                LogWarning("imaging",
                           "scattered tiles: a %d x %d image scatters beyond 32767 "
                           "pixels",
                           w, h);
                return false;
            }
            const auto side = [&](int value) {
                // At least 1, so that the tile loops advance; a value of 105 on a diagonal of 1000
                // gives 10 pixels.
                return std::max(1, int(std::clamp(value, 1, 1000) * 0.001 * (diag * 0.1)));
            };
            const int tw = side(p.tileWidth), th = p.squareTiles ? tw : side(p.tileHeight);
            const BgrBytes gap = BgrOf(p.tileGapColor);
            const CDIB& output = out.image.Deref();
            // The whole output gets the gap colour first, since shifted tiles leave places that
            // nothing else writes.
            for (int y = 0; y < h; ++y) {
                BYTE* o = output.GetRow(y);
                for (int x = 0; x < w; ++x, o += 3)
                    PutColour(o, gap);
            }
            // One number is drawn per tile, row by row, so the picture depends on the seed and on
            // this visiting order; another order or an extra draw would change it.
            rfrand::Seed(std::uint32_t(std::clamp(p.seed, 1, 999)));
            const int divisor = 32767 / m;
            for (int ty = 0; ty < h; ty += th) {
                for (int tx = 0; tx < w; tx += tw) {
                    // The same shift serves x and y, so tiles move along a diagonal. With m = 31
                    // the divisor is 1057: a draw of 0 gives -15 and one of 32767 gives 16. Where
                    // tiles overlap, the later one covers the earlier.
                    const int s = rfrand::Next() / divisor - m / 2;
                    for (int y = ty; y < std::min(ty + th, h); ++y) {
                        const int oy = y + s;
                        if (oy < 0 || oy >= h)
                            continue;
                        // A one-pixel rim in the gap colour outlines the tile. A tile cut off by
                        // the right or bottom image edge has no rim there, and one less than 3
                        // pixels wide or high is all rim.
                        const bool rimRow = y == ty || y == ty + th - 1;
                        const BYTE* srow = src.GetRow(y);
                        BYTE* orow = output.GetRow(oy);
                        for (int x = tx; x < std::min(tx + tw, w); ++x) {
                            const int ox = x + s;
                            if (ox < 0 || ox >= w)
                                continue;
                            BYTE* o = orow + 3 * std::ptrdiff_t(ox);
                            if (rimRow || x == tx || x == tx + tw - 1)
                                PutColour(o, gap);
                            else
                                std::memcpy(o, srow + 3 * std::ptrdiff_t(x), 3);
                        }
                    }
                }
                if (!ReportProgress(p, ty, h))
                    return false;
            }
            return true;
        });
}

namespace {

// dist(z) for z in [0, size) over the boundary sequence that starts at start and then advances
// by first and second in turn (both positive).
std::vector<int> BoundaryDistances(int size, int start, int first, int second) {
    std::vector<int> dist(std::size_t(std::max(size, 0)));
    int prev = start, next = start;
    bool useFirst = true;
    for (int z = 0; z < size; ++z) {
        // Afterwards prev <= z < next, except before start, where both equal start. With start 12,
        // first 10 and second 14 the boundaries are 12, 22, 36, 46, so z = 5 gives 7, z = 20 gives
        // 2 and z = 30 gives 6.
        while (next <= z) {
            prev = next;
            next += useFirst ? first : second;
            useFirst = !useFirst;
        }
        dist[std::size_t(z)] = std::min(std::abs(next - z), std::abs(prev - z));
    }
    return dist;
}

} // namespace

CDIBPtr CWeave::Apply(const CDIBPtr& in, CFilterParams& params) {
    return ApplyLibraryCore<CWeaveParams>(
        *this, in, params, NewOutputLike,
        [&](const CDIB& src, const LibraryFilterOutput& out, const CWeaveParams& p) {
            if (Refuse24("weave", src))
                return false;
            const int w = src.GetWidth(), h = src.GetHeight();
            // Strand width is in thousandths of the shorter side, and the gap scales with the
            // strand. A shorter side of 410 with strandWidth 50 gives S = 20; gapWidth 40 then
            // gives 3, made even as 4, and a period P of 24. The gap of at least 2 keeps P above 0
            // when S is 0.
            const int S = int(std::min(w, h) * p.strandWidth * 0.001);
            int G = int(p.gapWidth * (S * 0.004));
            if (G > 0 && G % 2 != 0)
                ++G;
            G = std::max(G, 2);
            const int V = int(S * 0.5), P = S + G;
            const int span = std::max(w, h);
            // With S of 0 every pixel lies in a gap row and a gap column; no distance is read.
            const std::vector<int> distA =
                S > 0 ? BoundaryDistances(span, S + G, S, S + 2 * G) : std::vector<int>();
            const std::vector<int> distB =
                S > 0 ? BoundaryDistances(span, S, S + 2 * G, S) : std::vector<int>();
            // Gives the darkening at len pixels from a strand's crossing edge: -204 at 0, -18
            // halfway to V, and 0 from V on. With V = 0 the comparison fails for every len, so
            // nothing is divided by 0.
            const auto shading = [&](int len) {
                return len < V
                           ? int(std::pow(0.3, 4.0 - (1.0 - double(len) / V) * 4.0) * 0.8 * -255.0)
                           : 0;
            };
            const BgrBytes gap = BgrOf(p.weaveGapColor);
            for (int y = 0; y < h; ++y) {
                const BYTE* s = src.GetRow(y);
                BYTE* o = out.image->GetRow(y);
                const int a = y / P;
                const bool gapRow = y % P >= S;
                for (int x = 0; x < w; ++x, s += 3, o += 3) {
                    const int b = x / P;
                    const bool gapColumn = x % P >= S;
                    if (gapRow && gapColumn) {
                        PutColour(o, gap);
                        continue;
                    }
                    int len;
                    // The horizontal strand shows where it is alone, in a gap column, or on top,
                    // where a + b is odd; its shade then follows x. Otherwise the vertical strand
                    // shows and the shade follows y. The parity of the visible strand's own index
                    // picks the table whose long spans lie where it is on top.
                    if (!gapRow && (gapColumn || (a + b) % 2 != 0))
                        len = (a % 2 != 0 ? distA : distB)[std::size_t(x)];
                    else
                        len = (b % 2 == 0 ? distA : distB)[std::size_t(y)];
                    const int k = shading(len);
                    // k is never positive, so only the lower end needs a clamp: 100 - 204 becomes
                    // 0.
                    for (int c = 0; c < 3; ++c)
                        o[c] = BYTE(std::max(s[c] + k, 0));
                }
                if (!ReportProgress(p, y, h))
                    return false;
            }
            return true;
        });
}
