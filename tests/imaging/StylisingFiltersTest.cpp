/*
 * Checks four image filters (CMedian, CAntialiasAroundCircle, CScatteredTiles and CWeave) by
 * running them through RunKind and inspecting the pixels that come back. The expected pixels are
 * worked out a second time here with plain loops: three reference functions build a whole image
 * for FirstDifference, and the circle's values are computed inside its test. Other tests use small
 * inputs that can be solved by hand, or expect a null image for bad parameters and cancelled runs.
 * The references copy the integer truncations and the order of random draws, so a filter change in
 * either must be matched here.
 */
#include "imaging/StylisingFilters.h"

#include "imaging/PixelFormat.h"
#include "tests/imaging/LibraryFilterTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class StylisingFiltersTest : public LibraryFilterTest {};

// The median by the text: the centre and the shape's neighbours that lie inside, sorted, the
// value of rank (n - 1) / 2; per colour sample, alpha copied.
CDIBPtr MedianReference(const CDIBPtr& in, int shape, const std::shared_ptr<CDIBFactory>& f) {
    const int w = in->GetWidth(), h = in->GetHeight(), bits = in->GetBitCount();
    CDIBPtr out = f->GetDIB(w, h, bits, in->GetPaletteSize(), in->GetPalette(), nullptr,
                            bits == 16 ? TRUE : FALSE, 0);
    // 16-bit and 64-bit images hold WORD samples. The row pointer is cast before it is indexed, so
    // perPixel * x + c counts samples, not bytes.
    const bool wide = bits == 16 || bits == 64;
    const int perPixel = bits == 24 ? 3 : bits == 64 ? 4 : 1;
    // With four samples per pixel just the first three are filtered; the loop after the colours
    // copies the fourth unchanged.
    const int colours = perPixel == 1 ? 1 : 3;
    const auto sample = [&](const CDIBPtr& image, int x, int y, int c) -> int {
        return wide ? reinterpret_cast<const WORD*>(image->GetRow(y))[perPixel * x + c]
                    : image->GetRow(y)[perPixel * x + c];
    };
    const auto put = [&](int x, int y, int c, int v) {
        if (wide)
            reinterpret_cast<WORD*>(out->GetRow(y))[perPixel * x + c] = WORD(v);
        else
            out->GetRow(y)[perPixel * x + c] = BYTE(v);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < colours; ++c) {
                std::vector<int> values;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Shape 0 takes the full 3x3 square, 1 the plus and any other value the
                        // diagonals. The centre needs its own test because dx * dy is 0 there,
                        // which would leave it out of the diagonal shape.
                        const bool inShape = shape == 0 || (dx == 0 && dy == 0) ||
                                             (shape == 1 ? dx * dy == 0 : dx * dy != 0);
                        const int sx = x + dx, sy = y + dy;
                        // Neighbours outside the image are dropped, not clamped to the edge, so
                        // the list shrinks: a corner of a larger image has 4 values with the
                        // square, 3 with the plus and 2 with the diagonals.
                        if (inShape && sx >= 0 && sy >= 0 && sx < w && sy < h)
                            values.push_back(sample(in, sx, sy, c));
                    }
                std::sort(values.begin(), values.end());
                // The centre is always in the list, so size() - 1 cannot wrap below zero. An even
                // count takes the lower of the two middle values, without averaging: 4 values give
                // rank 1.
                put(x, y, c, values[(values.size() - 1) / 2]);
            }
            for (int c = colours; c < perPixel; ++c)
                put(x, y, c, sample(in, x, y, c));
        }
    return out;
}

TEST_F(StylisingFiltersTest, KindsNamesFormatsAndBanding) {
    for (const KindSlots& row :
         {KindSlots{31, 8155, 1, 1, 1, 0, {72, 80, 40, 48}}, KindSlots{32, 8136, 1, 1, 0, 0, {40}},
          KindSlots{34, 8186, 0, 0, 0, 0, {40}}, KindSlots{35, 8193, 0, 0, 0, 0, {40}}})
        ExpectSlots(row);
}

TEST_F(StylisingFiltersTest, MedianMatchesItsReferenceForEveryShapeAndDepth) {
    for (const int shape : {0, 1, 2})
        for (const int bits : {8, 16, 24, 64})
            for (const auto& [w, h] : OddSizes()) {
                const CDIBPtr in =
                    Noise(w, h, bits, std::uint32_t(shape * 1000 + bits * 10 + w + h));
                CMedianParams p;
                p.medianShape = shape;
                const CDIBPtr out = RunKind(CMedian::kKind, p, in);
                EXPECT_EQ(FirstDifference(out, MedianReference(in, shape, factory)), "")
                    << "shape " << shape << " " << bits << "-bit " << w << "x" << h;
            }
}

TEST_F(StylisingFiltersTest, MedianNeighbourhoodCases) {
    CDIBPtr in = Uniform(9, 9, 50, 50, 50);
    // A window that reaches this pixel lies wholly inside the image, so it holds 5 or 9 values
    // with a single 250 among them, and the median stays 50.
    PutBGR(in, 4, 4, 250, 250, 250); // an isolated bright pixel
    for (const int shape : {0, 1, 2}) {
        CMedianParams p;
        p.medianShape = shape;
        const CDIBPtr out = RunKind(CMedian::kKind, p, in);
        ASSERT_TRUE(out);
        EXPECT_EQ(FirstDifference(out, Uniform(9, 9, 50, 50, 50)), "") << "shape " << shape;
    }
    // A line one pixel thick tells the plus from the square. On the line the plus sees 0, 0, 200,
    // 200, 200 and rank 2 is 200, whereas the square would see three 200s among nine values and
    // erase it. At x = 0 the plus has 0, 0, 200, 200 and rank 1 gives 0, so the loop below leaves
    // the ends out.
    CDIBPtr line = Uniform(9, 9, 0, 0, 0);
    for (int x = 0; x < 9; ++x)
        PutBGR(line, x, 4, 200, 200, 200);
    CMedianParams plus;
    plus.medianShape = 1;
    const CDIBPtr kept = RunKind(CMedian::kKind, plus, line);
    ASSERT_TRUE(kept);
    for (int x = 1; x < 8; ++x) // at the image's edge a line end has only four values
        EXPECT_EQ(Px(kept, x, 4)[0], 200) << x;

    // Corner with the square: rank 1 of its four values; edge: rank 2 of six.
    CDIBPtr g = Make(3, 3, 24);
    const int values[3][3] = {{10, 40, 70}, {20, 50, 80}, {30, 60, 90}}; // [y][x]
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            PutBGR(g, x, y, BYTE(values[y][x]), 0, 0);
    // Relies on a fresh record having the square as its shape; the expected values below would not
    // hold for the other two.
    CMedianParams square;
    const CDIBPtr sq = RunKind(CMedian::kKind, square, g);
    ASSERT_TRUE(sq);
    EXPECT_EQ(Px(sq, 0, 0)[0], 20); // {10, 20, 40, 50}
    EXPECT_EQ(Px(sq, 1, 0)[0], 40); // {10, 20, 40, 50, 70, 80}
    // Diagonal cross corner: the lower of its two values.
    CMedianParams cross;
    cross.medianShape = 2;
    const CDIBPtr cr = RunKind(CMedian::kKind, cross, g);
    ASSERT_TRUE(cr);
    EXPECT_EQ(Px(cr, 0, 0)[0], 10); // {10, 50}
    EXPECT_EQ(Px(cr, 2, 2)[0], 50); // {90, 50}
    EXPECT_EQ(Px(cr, 2, 0)[0], 50); // {70, 50}
}

TEST_F(StylisingFiltersTest, MedianRefusesAnUnknownShape) {
    // A shape outside 0 to 2 must give no image, rather than fall back to one of the known shapes.
    for (const int shape : {3, -1, 100}) {
        CMedianParams p;
        p.medianShape = shape;
        EXPECT_FALSE(RunKind(CMedian::kKind, p, Noise(25, 25, 24, 1))) << shape;
    }
}

TEST_F(StylisingFiltersTest, BandedRunsEqualUnbandedOnes) {
    // 71 rows do not divide evenly by four, so four bands cannot all have the same height.
    const CDIBPtr in = Noise(53, 71, 24, 33);
    for (const int shape : {0, 1, 2}) {
        CMedianParams p;
        p.medianShape = shape;
        ExpectSameAtOneAndFourThreads(CMedian::kKind, p, in);
        // The limit lasts until the end of this loop pass, so the run below works under it.
        // Comparing with the reference also catches an error that one and four threads would
        // share, such as a wrong neighbour at a band's border.
        ThreadLimit limit(4);
        EXPECT_EQ(
            FirstDifference(RunKind(CMedian::kKind, p, in), MedianReference(in, shape, factory)),
            "");
    }
    CAntialiasAroundCircleParams circle;
    ExpectSameAtOneAndFourThreads(CAntialiasAroundCircle::kKind, circle, in);
    CScatteredTilesParams tiles;
    ExpectSameAtOneAndFourThreads(CScatteredTiles::kKind, tiles, in);
    CWeaveParams weave;
    ExpectSameAtOneAndFourThreads(CWeave::kKind, weave, in);
}

TEST_F(StylisingFiltersTest, AntialiasAroundCircleMatchesItsReference) {
    CAntialiasAroundCircleParams p;
    p.outsideColor = RGB(200, 100, 50);
    for (const auto& [w, h] : OddSizes()) {
        const CDIBPtr in = Noise(w, h, 24, std::uint32_t(w * h + 5));
        const CDIBPtr out = RunKind(CAntialiasAroundCircle::kKind, p, in);
        ASSERT_TRUE(out);
        // The radius is 10/21 of the shorter side, which leaves 1/42 of that side between the
        // circle and the nearest edges.
        const double R = std::min(w, h) * 10.0 / 21.0, cx = w / 2.0, cy = h / 2.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                // The first condition cuts off the corners by whole-pixel distances, the second is
                // the true distance. They differ for small circles: a shorter side of 2 gives R =
                // 0.95, int(R) is 0, and the first condition then holds for the whole image.
                const bool outside =
                    (std::abs(x - int(cx)) >= int(R) && std::abs(y - int(cy)) >= int(R)) ||
                    d >= R + 1;
                // RGB() keeps red in the low byte while pixels are stored blue, green, red, so the
                // order is reversed here.
                const int colour[3] = {50, 100, 200};
                for (int c = 0; c < 3; ++c) {
                    // t is the distance past the radius. From 0 to 1 it is the weight of the
                    // outside colour, and the sum is truncated, not rounded; at 0 or below the
                    // source pixel stays.
                    const double t = d - R;
                    const int expected = outside ? colour[c]
                                         : t > 0 && t < 1
                                             ? int(colour[c] * t + Px(in, x, y)[c] * (1 - t))
                                             : Px(in, x, y)[c];
                    ASSERT_EQ(Px(out, x, y)[c], expected) << w << "x" << h << " " << x << "," << y;
                }
            }
    }
}

TEST_F(StylisingFiltersTest, AntialiasAroundCircleOnTwoHundredTenByOneHundredFive) {
    // This size gives R = 105 * 10 / 21 = 50 and the centre (105, 52.5), so pixels straight above
    // and below the centre lie at half-pixel distances.
    const CDIBPtr in = Uniform(210, 105, 0, 0, 0);
    CAntialiasAroundCircleParams p;
    p.outsideColor = RGB(200, 200, 200);
    const CDIBPtr out = RunKind(CAntialiasAroundCircle::kKind, p, in);
    ASSERT_TRUE(out);
    // (105 + 50.5, 52.5) lies between pixel rows; (105, 52.5 + 50.5) = row 103 is 50.5 away
    EXPECT_EQ(Px(out, 105, 103)[0], 100); // an even blend
    EXPECT_EQ(Px(out, 156, 52)[0], 200);  // 51.0 away: the colour
    EXPECT_EQ(Px(out, 105, 52)[0], 0);    // the centre keeps the source
}

// The tiles by the text, with the runtime generator written out again.
CDIBPtr TilesReference(const CDIBPtr& in, const CScatteredTilesParams& p,
                       const std::shared_ptr<CDIBFactory>& f) {
    const int w = in->GetWidth(), h = in->GetHeight();
    CDIBPtr out = f->GetDIB(w, h, 24, 0, nullptr, nullptr, FALSE, 0);
    const auto lim = [](int v, int lo, int hi) { return std::min(hi, std::max(lo, v)); };
    unsigned state = unsigned(lim(p.seed, 1, 999));
    // Unsigned arithmetic makes the state wrap at 32 bits, and bits 16 to 30 give a draw from 0 to
    // 32767. Writing it out keeps the expected tiles independent of the platform's own rand().
    const auto rand = [&] {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    };
    const double diag = std::sqrt(double(w) * w + double(h) * h);
    // Tile sides are thousandths of a tenth of the diagonal, truncated and at least 1. On a 60x50
    // image the diagonal is 78.1, so a width of 400 gives int(3.12) = 3 pixels.
    const int tw = std::max(1, int(lim(p.tileWidth, 1, 1000) * 0.001 * (diag * 0.1)));
    const int th =
        p.squareTiles ? tw : std::max(1, int(lim(p.tileHeight, 1, 1000) * 0.001 * (diag * 0.1)));
    const int m = std::max(1, int(lim(p.scatter, 1, 1000) * 0.0003 * diag));
    const BYTE gap[3] = {BYTE(p.tileGapColor >> 16), BYTE(p.tileGapColor >> 8),
                         BYTE(p.tileGapColor)};
    // The gap colour goes down first, so places that no tile lands on keep it.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(out->GetRow(y) + 3 * x, gap, 3);
    // Tiles go row by row, left to right, with one draw for each. Changing the order would hand
    // the draws to other tiles and also change which tile covers which, since later ones overwrite
    // earlier ones.
    for (int ty = 0; ty < h; ty += th)
        for (int tx = 0; tx < w; tx += tw) {
            // The same shift is used for x and y, so tiles move along one diagonal. With m = 10
            // the divisor is 3276, the quotient runs from 0 to 10 and s from -5 to 5.
            const int s = rand() / (32767 / m) - m / 2;
            for (int y = ty; y < ty + th && y < h; ++y)
                for (int x = tx; x < tx + tw && x < w; ++x) {
                    // Pixels pushed past the border are lost; they neither wrap round nor stop at
                    // the edge.
                    if (x + s < 0 || x + s >= w || y + s < 0 || y + s >= h)
                        continue;
                    // The rim is found at the tile's unshifted place and full size. A tile cut
                    // short by the right or bottom border therefore has no rim on that side.
                    const bool rim = x == tx || y == ty || x == tx + tw - 1 || y == ty + th - 1;
                    std::memcpy(out->GetRow(y + s) + 3 * (x + s), rim ? gap : Px(in, x, y), 3);
                }
        }
    return out;
}

TEST_F(StylisingFiltersTest, ScatteredTilesMatchTheirReference) {
    for (const auto& [w, h] : OddSizes())
        for (const int square : {0, 1}) {
            CScatteredTilesParams p;
            p.tileWidth = 300;
            p.tileHeight = 180;
            // With squareTiles set the height follows the width and tileHeight has no effect, so
            // the two passes cover both ways of getting th.
            p.squareTiles = square;
            p.scatter = 400;
            p.seed = 17 + w;
            p.tileGapColor = RGB(9, 99, 199);
            const CDIBPtr in = Noise(w, h, 24, std::uint32_t(w + h * 3));
            EXPECT_EQ(FirstDifference(RunKind(CScatteredTiles::kKind, p, in),
                                      TilesReference(in, p, factory)),
                      "")
                << w << "x" << h << " square " << square;
        }
    // a larger one with many tiles
    CScatteredTilesParams p;
    p.tileWidth = 150;
    const CDIBPtr in = Noise(190, 170, 24, 4);
    EXPECT_EQ(
        FirstDifference(RunKind(CScatteredTiles::kKind, p, in), TilesReference(in, p, factory)),
        "");
}

TEST_F(StylisingFiltersTest, ScatteredTilesEdgeCases) {
    // tiles of two pixels or less are all rim: the gap colour everywhere
    CScatteredTilesParams narrow;
    narrow.tileWidth = 1;
    narrow.tileGapColor = RGB(1, 2, 3);
    const CDIBPtr out = RunKind(CScatteredTiles::kKind, narrow, Noise(40, 30, 24, 2));
    EXPECT_EQ(FirstDifference(out, Uniform(40, 30, 3, 2, 1)), "");
    // scatter 1 on a small image: m = 1, no tile moves unless a draw is 32767
    CScatteredTilesParams still;
    still.scatter = 1;
    still.tileWidth = 400;
    const CDIBPtr in = Noise(60, 50, 24, 6);
    const CDIBPtr kept = RunKind(CScatteredTiles::kKind, still, in);
    ASSERT_TRUE(kept);
    EXPECT_EQ(Px(kept, 4, 4)[0], Px(in, 4, 4)[0]); // inside the tile of rows and columns 3 .. 5
    EXPECT_EQ(FirstDifference(kept, TilesReference(in, still, factory)), "");
    // an image whose scatter range would pass 32767 is refused
    CScatteredTilesParams wide;
    // The range is int(1000 * 0.0003 * 110000) = 33000, and 32767 / 33000 would be a zero divisor
    // in the shift formula. A single row keeps the image small.
    wide.scatter = 1000;
    EXPECT_FALSE(RunKind(CScatteredTiles::kKind, wide, Make(110000, 1, 24)));
}

// The weave by the text, with the two boundary sequences walked element by element.
CDIBPtr WeaveReference(const CDIBPtr& in, const CWeaveParams& p,
                       const std::shared_ptr<CDIBFactory>& f) {
    const int w = in->GetWidth(), h = in->GetHeight();
    CDIBPtr out = f->GetDIB(w, h, 24, 0, nullptr, nullptr, FALSE, 0);
    const int S = int(std::min(w, h) * p.strandWidth * 0.001);
    // The gap is truncated, raised to an even number and kept at 2 or more: with S = 10 and
    // gapWidth 90, 3.6 becomes 3 and then 4.
    int G = int(p.gapWidth * (S * 0.004));
    if (G > 0 && G % 2 == 1)
        G += 1;
    if (G < 2)
        G = 2;
    const int V = int(S * 0.5), P = S + G;
    // Distance from z to the nearest end of a visible stretch of strand. The stretches alternate
    // between S and S + 2 * G, because a strand on top covers the crossing strand and the gaps on
    // both sides of it. With S = 10 and G = 2 the ends are 12, 22, 36, 46 when a is true and 10,
    // 24, 34, 48 when it is false.
    const auto dist = [&](int z, bool a) {
        std::vector<int> seq{a ? S + G : S};
        for (int k = 0; seq.back() <= z; ++k)
            seq.push_back(seq.back() + ((k % 2 == 0) == a ? S : S + 2 * G));
        // Before the first end both values stay at seq[0], so the image border does not count as
        // an end: z = 3 with a first end at 10 gives 7.
        int prev = seq[0], next = seq[0];
        for (const int e : seq) {
            if (e <= z)
                prev = e;
            else {
                next = e;
                break;
            }
        }
        return std::min(std::abs(next - z), std::abs(prev - z));
    };
    const BYTE gap[3] = {BYTE(p.weaveGapColor >> 16), BYTE(p.weaveGapColor >> 8),
                         BYTE(p.weaveGapColor)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* o = out->GetRow(y) + 3 * x;
            const int a = y / P, b = x / P;
            // P is at least 2, so the divisions are defined even when S is 0. In that case both
            // flags hold for the whole image and it gets the gap colour.
            const bool gapRow = y % P >= S, gapCol = x % P >= S;
            if (gapRow && gapCol) {
                std::memcpy(o, gap, 3);
                continue;
            }
            // Picks the horizontal strand where it crosses a column gap or lies on top, which is
            // where a + b is odd; otherwise the vertical one shows. The opposite parities passed
            // to dist make over and under alternate between the two directions.
            const int len =
                !gapRow && (gapCol || (a + b) % 2 == 1) ? dist(x, a % 2 == 1) : dist(y, b % 2 == 0);
            // The shade fades from the end inwards as 0.3 to the power 4 * len / V: -204 at the
            // end itself, -18 halfway to V, and 0 from V on. When V is 0 the test fails first, so
            // there is no division by zero.
            const int k =
                len < V ? int(std::pow(0.3, 4 - (1 - double(len) / V) * 4) * 0.8 * -255) : 0;
            // k is 0 or negative, so clamping at 0 is enough to keep the byte from wrapping.
            for (int c = 0; c < 3; ++c)
                o[c] = BYTE(std::max(0, Px(in, x, y)[c] + k));
        }
    return out;
}

TEST_F(StylisingFiltersTest, WeaveMatchesItsReference) {
    for (const int strand : {100, 250})
        for (const int gap : {0, 90, 500})
            for (const auto& [w, h] : OddSizes()) {
                CWeaveParams p;
                p.strandWidth = strand;
                p.gapWidth = gap;
                p.weaveGapColor = RGB(30, 60, 90);
                const CDIBPtr in = Noise(w, h, 24, std::uint32_t(strand + gap + w * h));
                EXPECT_EQ(
                    FirstDifference(RunKind(CWeave::kKind, p, in), WeaveReference(in, p, factory)),
                    "")
                    << strand << " " << gap << " " << w << "x" << h;
            }
    CWeaveParams p;
    const CDIBPtr in = Noise(150, 120, 24, 8);
    EXPECT_EQ(FirstDifference(RunKind(CWeave::kKind, p, in), WeaveReference(in, p, factory)), "");
}

TEST_F(StylisingFiltersTest, WeaveWithoutStrandsIsAllGap) {
    CWeaveParams p;
    // No strand means S = 0, so the period consists of gap alone.
    p.strandWidth = 0;
    p.weaveGapColor = RGB(5, 6, 7);
    EXPECT_EQ(
        FirstDifference(RunKind(CWeave::kKind, p, Noise(30, 20, 24, 1)), Uniform(30, 20, 7, 6, 5)),
        "");
    CWeaveParams small; // 60 thousandths of 10 pixels is no strand
    EXPECT_EQ(FirstDifference(RunKind(CWeave::kKind, small, Noise(10, 10, 24, 1)),
                              Uniform(10, 10, 0, 0, 0)),
              "");
}

TEST_F(StylisingFiltersTest, RefusalsAndCancels) {
    const CDIBPtr in = Noise(30, 30, 24, 5);
    // Returning 0 from the progress callback stops a run, and a stopped run must give no image.
    const ImageProgressCallback stop = [](void*, UINT, UINT) { return 0; };
    CMedianParams median;
    median.progress = stop;
    CAntialiasAroundCircleParams circle;
    circle.progress = stop;
    CScatteredTilesParams tiles;
    tiles.progress = stop;
    CWeaveParams weave;
    weave.progress = stop;
    EXPECT_FALSE(RunKind(CMedian::kKind, median, in));
    EXPECT_FALSE(RunKind(CAntialiasAroundCircle::kKind, circle, in));
    EXPECT_FALSE(RunKind(CScatteredTiles::kKind, tiles, in));
    EXPECT_FALSE(RunKind(CWeave::kKind, weave, in));
    CMedian filter;
    CMedianParams p;
    // The target has the right size and the rows fit, but its 32-bit depth differs from the 24-bit
    // source, so Apply must refuse it.
    p.bandTarget = Make(30, 30, 32);
    p.endRow = 30;
    EXPECT_FALSE(filter.Apply(in, p));
    // A record of another filter's type must be turned down as well.
    CWeaveParams other;
    EXPECT_FALSE(filter.Apply(in, other));
}

TEST_F(StylisingFiltersTest, RecordsCompareAndCloneByTheirFields) {
    CMedianParams a;
    CAntialiasAroundCircleParams b;
    CScatteredTilesParams c;
    CWeaveParams d;
    CFilterParams* records[] = {&a, &b, &c, &d};
    for (CFilterParams* r : records) {
        EXPECT_TRUE(r->Clone()->Equals(*r));
        // The four records are of different kinds, so a record may equal itself alone, even though
        // they are all freshly made.
        for (CFilterParams* other : records)
            EXPECT_EQ(r->Equals(*other), r == other);
    }
    CScatteredTilesParams c2;
    c2.seed = 2;
    EXPECT_FALSE(c.Equals(c2));
    CWeaveParams d2;
    d2.weaveGapColor = 1;
    EXPECT_FALSE(d.Equals(d2));
}

} // namespace
