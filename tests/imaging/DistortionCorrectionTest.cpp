/*
 * Checks the lens distortion filter by working out each output pixel's source a second time and
 * comparing the bytes. A parameter record and a noise or patterned image go through the filter,
 * and the result is held against MapByText, the library's own samplers or a formula written out in
 * the test. Positions close to a rounding boundary are skipped, because the filter's rows round
 * downward while the reference rounds to nearest. The fringe tests keep one filter object across
 * runs, since the edge map they read back is cached in it.
 */
#include "imaging/DistortionCorrection.h"

#include "imaging/ColorSpace.h"
#include "imaging/Convolution.h"
#include "imaging/GaussianBlur.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/Samplers.h"
#include "tests/imaging/LibraryFilterTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

class DistortionCorrectionTest : public LibraryFilterTest {};

// Where each colour of output pixel (x, y) comes from, by the text, in double and to nearest.
struct ReferenceMap {
    bool covered = true;
    bool nearBoundary = false; // a floor or table index too close to call
    double x[3], y[3];         // red, green, blue
};

// Near a whole number but not on it: where the row's downward rounding may take the floor
// across it.
bool NearWhole(double v, double margin) {
    // At margin 1e-6 a value of 7.0000004 counts as near, while exactly 7 gives off 0 and stays
    // comparable. Without that exception every unmoved pixel would be skipped.
    const double off = std::fabs(v - std::round(v));
    return off > 0 && off < margin;
}

// Scales the offset from the centre by the zoom, then corrects its length: by atan in mode 2,
// otherwise through the cubic t + k t^3 = r, with r as a fraction of the diagonal. Red and blue
// take their own scale of the offset before the cubic. Positions outside the image are settled
// last.
ReferenceMap MapByText(const CDistortionCorrectionParams& p, int w, int h, int x, int y) {
    const double cx = w * (p.centerX * 0.001), cy = h * (p.centerY * 0.001);
    const double D = std::sqrt(double(w) * w + double(h) * h), F = 100.0 / p.zoom;
    // Mode 1 turns the sign round, so amount 25 gives k = -0.25 where mode 0 gives 0.25. Mode 2
    // uses an angle factor instead: amount 8 gives 0.251.
    const double k = p.amountMode == 0   ? p.amount * 0.01
                     : p.amountMode == 1 ? -p.amount * 0.01
                                         : p.amount * 0.0314159265;
    const bool shifts = p.redCyanShift != 0 || p.blueYellowShift != 0;
    // A red shift of 100 gives 0.992, which pulls red's source towards the centre. A blue shift of
    // -300 gives 0.976.
    const double Rs = 1 - p.redCyanShift * 0.00008, Bs = 1 + p.blueYellowShift * 0.00008;
    const double s[3] = {shifts ? Rs : 1.0, 1.0, shifts ? Bs : 1.0};
    const double dx = (x - cx) * F, dy = (y - cy) * F;
    ReferenceMap m;
    if (p.amountMode == 2) {
        // The zoom enters a second time here, so zoom 150 scales the offset by 0.667 twice, or
        // 0.444. The channel shifts play no part in this mode.
        const double ex = dx * F, ey = dy * F;
        const double r = std::sqrt(ex * ex + ey * ey) * k / w;
        const double g = r == 0 ? 1 : std::atan(r) / r;
        for (int c = 0; c < 3; ++c) {
            m.x[c] = cx + ex * g;
            m.y[c] = cy + ey * g;
        }
    } else {
        // The number of steps that the radius is cut into. At 41 x 29 the diagonal is 50.2, so n
        // is 500 and one step is 0.002 of the diagonal.
        const int n = 10 * int(D);
        const double rG = std::sqrt(dx * dx + dy * dy) / D;
        for (int c = 0; c < 3; ++c) {
            double f = 1;
            if (p.amount != 0) {
                double r = s[c] * rG;
                // A shifted channel whose radius passes 1 falls back to green's radius, itself
                // limited to 1. Green always takes the limited one.
                if (r > 1)
                    r = std::min(rG, 1.0);
                if (c == 1)
                    r = std::min(rG, 1.0);
                if (r > 0) {
                    const double scaled = n * r;
                    // The row's r may fall just below a whole index, exact or not.
                    m.nearBoundary =
                        m.nearBoundary || std::fabs(scaled - std::round(scaled)) < 0.01;
                    // The radius is floored to a step before solving, but the division below uses
                    // the full r. With n = 500, r = 0.3013 gives 150.65, so the cubic is solved
                    // for 0.3.
                    double t = SolveDistortionCubic(k, std::floor(scaled) / n);
                    // A negative t is used as it stands and would mirror the position, so cases
                    // checked against this map must stay where a positive root exists. For k =
                    // -0.3 that is r up to 0.70, and with the centre in the middle the corners lie
                    // at 0.5.
                    f = double(float(t)) / r;
                }
            }
            m.x[c] = cx + s[c] * dx * f;
            m.y[c] = cy + s[c] * dy * f;
        }
    }
    for (double* axis : {m.x, m.y}) {
        const int limit = axis == m.x ? w : h;
        const int own = axis == m.x ? x : y;
        // One channel outside decides for all three: they go back to the pixel's own coordinate
        // together, or the pixel is uncovered. The axes are judged apart, so x can be put back
        // while y stays moved.
        for (int c = 0; c < 3; ++c)
            if (!(axis[c] >= 0 && axis[c] < limit)) {
                if (!p.keepSourceOutside) {
                    m.covered = false;
                    break;
                }
                axis[0] = axis[1] = axis[2] = own;
                break;
            }
        for (int c = 0; c < 3; ++c)
            m.nearBoundary = m.nearBoundary || NearWhole(axis[c], 1e-6);
    }
    return m;
}

// Compares a 24-bit result with the text's map, channel by channel: nearest exactly, bicubic
// within one step. Returns the pixels that were compared.
int ExpectAsByText(const CDIBPtr& in, const CDIBPtr& out, const CDistortionCorrectionParams& p) {
    const int w = in->GetWidth(), h = in->GetHeight();
    const bool perChannel = p.redCyanShift != 0 || p.blueYellowShift != 0;
    // The colour keeps red in its low byte while pixels are stored blue first, so 0x102030 is
    // expected as bytes 10, 20, 30 in hex.
    const BYTE background[3] = {BYTE(p.backgroundColor >> 16), BYTE(p.backgroundColor >> 8),
                                BYTE(p.backgroundColor)};
    int compared = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const ReferenceMap m = MapByText(p, w, h, x, y);
            if (m.nearBoundary)
                continue;
            // Background pixels count too. The caller needs this number to see that skipping
            // near-boundary pixels has not emptied the comparison.
            ++compared;
            const BYTE* got = Px(out, x, y);
            if (!m.covered) {
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(got[c], background[c]) << x << "," << y;
                continue;
            }
            // Bytes B, G, R take the blue, green and red positions.
            const int channelOf[3] = {2, 1, 0};
            if (p.interpolation == 0) {
                for (int b = 0; b < 3; ++b) {
                    // Without shifts the three bytes share green's position, even though the map
                    // holds one for each colour.
                    const int c = perChannel ? channelOf[b] : 1;
                    EXPECT_EQ(got[b], Px(in, int(std::floor(m.x[c])), int(std::floor(m.y[c])))[b])
                        << x << "," << y << " byte " << b;
                }
                continue;
            }
            // The samplers' own index and final rounding follow the mode, as in the filter's rows.
            BYTE want[3];
            // The rounding mode belongs to the thread and outlasts this call. It has to be back at
            // nearest before the next pixel, because MapByText and the expectations are meant to
            // run in that mode.
            std::fesetround(FE_DOWNWARD);
            if (perChannel) {
                // The position pairs go in as green, red, blue, which differs from the red, green,
                // blue order of ReferenceMap.
                SampleBicubicPerChannel24(in->GetBits(), in->GetStride(), want, w, h, m.x[1],
                                          m.y[1], m.x[0], m.y[0], m.x[2], m.y[2], 0,
                                          p.backgroundColor);
            } else {
                SampleBicubic24(in->GetBits(), in->GetStride(), want, w, h, m.x[1], m.y[1], 0,
                                p.backgroundColor);
            }
            std::fesetround(FE_TONEAREST);
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR(got[b], want[b], 1) << x << "," << y << " byte " << b;
        }
    return compared;
}

TEST_F(DistortionCorrectionTest, NoCorrectionIsADeepCopy) {
    const CDIBPtr in = Noise(17, 11, 24, 1);
    CDistortionCorrectionParams p;
    const CDIBPtr out = RunKind(CDistortionCorrection::kKind, p, in);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out.IsSame(in));
    EXPECT_TRUE(SamePixelRows(out, in));
}

TEST_F(DistortionCorrectionTest, SolveDistortionCubicGivesTheRootOfTheCubic) {
    EXPECT_NEAR(SolveDistortionCubic(0.1, 0.5), 0.48835, 5e-6);
    EXPECT_NEAR(SolveDistortionCubic(0.1, 1.0), 0.92170, 5e-6);
    EXPECT_NEAR(SolveDistortionCubic(-0.5, 0.5), 0.61803, 5e-6);
    EXPECT_EQ(SolveDistortionCubic(0.3, 0.0), 0.0);
    for (const double k : {-1.5, -0.5, -0.1, 0.01, 0.1, 0.5, 2.0})
        for (const double r : {0.01, 0.1, 0.25, 0.3, 0.5, 0.75, 1.0}) {
            const double t = SolveDistortionCubic(k, r);
            // For negative k, t + k t^3 peaks at this value for positive t, so a larger r leaves
            // just a negative root. With k = -0.5 the peak is 0.544: r = 0.5 has the root 0.618, r
            // = 0.75 has no positive one.
            if (k < 0 && r > 2 / (3 * std::sqrt(3 * -k))) {
                EXPECT_LT(t, 0) << k << ", " << r; // no positive root
                continue;
            }
            EXPECT_NEAR(t + k * t * t * t, r, 1e-9) << k << ", " << r;
            EXPECT_GT(t, 0);
            if (k > 0) {
                EXPECT_LT(t, r);
            }
        }
}

TEST_F(DistortionCorrectionTest, NearestAndBicubicFollowTheInverseMap) {
    struct Case {
        int amount, mode, zoom, red, blue, interpolation, keepOutside;
    };
    // The values follow the field order of Case. The set covers the three modes, zoom in both
    // directions, each shift alone and together, and keeping the source outside.
    const Case cases[] = {
        {10, 0, 100, 0, 0, 0, 0},  {25, 1, 100, 0, 0, 0, 0},     {40, 0, 120, 0, 0, 0, 0},
        {0, 0, 100, 100, 0, 0, 0}, {0, 0, 100, 0, -300, 0, 0},   {15, 0, 90, 200, 150, 0, 0},
        {30, 1, 100, 0, 0, 0, 1},  {8, 2, 100, 0, 0, 0, 0},      {8, 2, 150, 50, 0, 0, 0},
        {10, 0, 100, 0, 0, 2, 0},  {20, 1, 110, 120, -80, 2, 0}, {50, 0, 200, 0, 0, 0, 0}};
    for (const auto& [w, h] : {std::pair{41, 29}, std::pair{64, 64}, std::pair{3, 67}}) {
        const CDIBPtr in = Noise(w, h, 24, std::uint32_t(w * h));
        for (const Case& c : cases) {
            CDistortionCorrectionParams p;
            p.amount = c.amount;
            p.amountMode = c.mode;
            p.zoom = c.zoom;
            p.redCyanShift = c.red;
            p.blueYellowShift = c.blue;
            p.interpolation = c.interpolation;
            p.keepSourceOutside = c.keepOutside;
            p.backgroundColor = 0x102030;
            const CDIBPtr out = RunKind(CDistortionCorrection::kKind, p, in);
            ASSERT_TRUE(out);
            SCOPED_TRACE(::testing::Message() << "amount " << c.amount << " mode " << c.mode
                                              << " zoom " << c.zoom << " at " << w << " x " << h);
            // At least three quarters of the pixels must really have been compared, for example
            // more than 891 of the 1189 at 41 x 29. Otherwise a map that skips nearly everything
            // would pass.
            EXPECT_GT(ExpectAsByText(in, out, p), w * h * 3 / 4);
        }
    }
}

TEST_F(DistortionCorrectionTest, RedShiftMovesOnlyRed) {
    const CDIBPtr in = Coordinates(101, 81);
    CDistortionCorrectionParams p;
    p.redCyanShift = 100;
    p.interpolation = 0;
    const CDIBPtr out = RunKind(CDistortionCorrection::kKind, p, in);
    ASSERT_TRUE(out);
    EXPECT_TRUE(SamePixelRows(out, in)); // red is 0 everywhere; blue and green stay
    CDIBPtr red = Make(101, 81, 24);
    for (int y = 0; y < 81; ++y)
        for (int x = 0; x < 101; ++x)
            PutBGR(red, x, y, 0, 0, BYTE(x));
    const CDIBPtr moved = RunKind(CDistortionCorrection::kKind, p, red);
    for (int x = 0; x < 101; ++x) {
        // A shift of 100 scales the offset by 0.992 around the centre at 50.5. Column 0 reads from
        // 0.404 and stays 0, column 51 reads from 50.996 and gets 50, and column 100 gets 99.
        const double from = 50.5 + 0.992 * (x - 50.5);
        EXPECT_EQ(Px(moved, x, 40)[2], int(std::floor(from))) << x;
    }
}

// Corner (0, 0) lies at r = 0.5, where the root for k = -1.5 is -1. Using it would give the factor
// -2 and send the corner to (96, 72), outside the picture. The test therefore wants each corner
// covered, and taken from its own quadrant.
TEST_F(DistortionCorrectionTest, APictureBeyondTheCubicsReachFoldsInsteadOfFlipping) {
    const CDIBPtr in = Coordinates(64, 48);
    CDistortionCorrectionParams p;
    p.amount = 150; // k = -1.5: no positive root past r = 0.314
    p.amountMode = 1;
    p.interpolation = 0;
    p.backgroundColor = 0xFFFFFF;
    const CDIBPtr out = RunKind(CDistortionCorrection::kKind, p, in);
    ASSERT_TRUE(out);
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 47}, std::pair{63, 47}}) {
        const BYTE* px = Px(out, x, y);
        // Coordinates leaves red at 0 everywhere, so a red of 255 can come from the white
        // background alone.
        ASSERT_NE(px[2], 255) << "corner " << x << "," << y << " is uncovered";
        EXPECT_EQ(px[0] < 32, x < 32) << x << "," << y;
        EXPECT_EQ(px[1] < 24, y < 24) << x << "," << y;
    }
}

TEST_F(DistortionCorrectionTest, RefusesWhatIsNotDefined) {
    const CDIBPtr in = Noise(20, 20, 24, 3);
    CDistortionCorrectionParams p;
    p.amount = 10;
    p.zoom = 0;
    EXPECT_FALSE(RunKind(CDistortionCorrection::kKind, p, in));
    p.zoom = 100;
    p.amountMode = 3;
    EXPECT_FALSE(RunKind(CDistortionCorrection::kKind, p, in));
    p.amountMode = 0;
    p.bandTarget = Make(20, 21, 24);
    CDistortionCorrection filter;
    EXPECT_FALSE(filter.Apply(in, p));
    p.bandTarget = Make(20, 20, 24);
    const CDIBPtr into = filter.Apply(in, p);
    EXPECT_TRUE(into.IsSame(p.bandTarget));
    p.bandTarget.DropRef();
    // Returning 0 from the progress callback cancels the run. The rounding mode is checked
    // straight afterwards, since leaving early must not keep downward rounding on the calling
    // thread.
    p.progress = [](void*, UINT, UINT) { return 0; };
    EXPECT_FALSE(RunKind(CDistortionCorrection::kKind, p, in));
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST_F(DistortionCorrectionTest, EveryFormatGivesTheSameBytesAtOneAndFourThreads) {
    for (const int bits : {8, 24, 32, 64})
        for (const int interpolation : {0, 1, 2})
            for (const int smooth : {0, 1}) {
                CDIBPtr in =
                    Noise(47, 63, bits == 8 ? 24 : bits, std::uint32_t(bits + interpolation));
                if (bits == 8)
                    in = ConvertDIB(in, PF_GRAY8);
                CDistortionCorrectionParams p;
                p.amount = 20;
                p.zoom = 95;
                p.redCyanShift = 150;
                p.blueYellowShift = -90;
                p.interpolation = interpolation;
                p.smoothEdges = smooth;
                p.transparentBackground = 1;
                p.defringeStrength = bits == 8 ? 0 : 6;
                CDIBPtr one, four;
                {
                    // The block ends this limit before the next one begins, so the two runs do not
                    // share a thread setting.
                    ThreadLimit limit(1);
                    one = RunKind(CDistortionCorrection::kKind, p, in);
                }
                {
                    ThreadLimit limit(4);
                    four = RunKind(CDistortionCorrection::kKind, p, in);
                }
                ASSERT_TRUE(one) << bits;
                EXPECT_EQ(one->GetBitCount(), in->GetBitCount());
                EXPECT_EQ(FirstDifference(one, four), "")
                    << bits << " bits, interpolation " << interpolation << " smooth " << smooth;
                EXPECT_EQ(std::fegetround(), FE_TONEAREST);
            }
}

TEST_F(DistortionCorrectionTest, AGrayInputIgnoresTheChannelShifts) {
    const CDIBPtr in = ConvertDIB(Noise(33, 21, 24, 5), PF_GRAY8);
    CDistortionCorrectionParams p;
    p.amount = 12;
    CDistortionCorrectionParams shifted = p;
    shifted.redCyanShift = 300;
    EXPECT_EQ(FirstDifference(RunKind(CDistortionCorrection::kKind, p, in),
                              RunKind(CDistortionCorrection::kKind, shifted, in)),
              "");
}

// A lens model that moves every position by a fixed offset per channel and records its calls.
class RecordingLens : public CLensFunModWrapper {
public:
    explicit RecordingLens(bool perChannel) : m_perChannel(perChannel) {}
    int Prepare(int height, int width) override {
        prepared = {height, width};
        return 1;
    }
    // Writes one x, y pair per position, or three in red, green, blue order when per channel, so
    // out must hold 2 or 6 floats for each of count positions. From (10, 20) the channels go to x
    // = 12, 13 and 14, with y = 19 for each.
    void MapRun(double x, double y, int count, int step, float* out) override {
        const int now = ++m_inFlight;
        int seen = mostAtOnce.load();
        // A failed exchange reloads seen, so the loop ends either when this thread's count is
        // stored or when another thread has stored one at least as high.
        while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
        }
        for (int i = 0; i < count; ++i) {
            const int shifts = m_perChannel ? 3 : 1;
            for (int c = 0; c < shifts; ++c) {
                *out++ = float(x + i * step + 2 + c);
                *out++ = float(y - 1);
            }
        }
        {
            // Rows arrive from several threads at once, and neither the vector nor the set may be
            // changed by two of them together.
            std::lock_guard<std::mutex> guard(m_lock);
            calls.push_back({x, y, count, step});
            threads.insert(std::this_thread::get_id());
        }
        --m_inFlight;
    }
    bool Matches(const AutoLensCorrectionParams&, int, int) override { return true; }
    int IsPerChannel() override { return m_perChannel ? 1 : 0; }
    void SetGrayInput(int v) override { grayInput = v; }

    struct Call {
        double x, y;
        int count, step;
    };
    std::vector<Call> calls;
    std::set<std::thread::id> threads;
    std::pair<int, int> prepared{0, 0};
    std::atomic<int> mostAtOnce{0};
    int grayInput = -1;

private:
    bool m_perChannel;
    std::atomic<int> m_inFlight{0};
    std::mutex m_lock;
};

TEST_F(DistortionCorrectionTest, TheLensModelIsAskedForEveryRowOfTheRegion) {
    for (const bool perChannel : {false, true}) {
        const int w = 40, h = 30;
        const CDIBPtr in = Coordinates(w, h);
        CDistortionCorrectionParams p;
        p.useLensModel = 1;
        p.useLensModelTCA = perChannel ? 1 : 0;
        p.interpolation = 0;
        p.useRegion = 1;
        p.imageSize = SIZE{100, 80};
        p.regionRect = RECT{10, 5, 10 + w, 60}; // picture row of stored row y: y + 20
        p.centerX = 250;                        // the centre stays inside the region
        p.centerY = 437;
        // The raw pointer stays valid while p holds the lens, which lasts to the end of this loop
        // pass. The recorded calls are read through it after the run.
        auto* lens = new RecordingLens(perChannel);
        p.lensModel.Reset(lens);
        CDIBPtr out;
        {
            ThreadLimit limit(4);
            out = RunKind(CDistortionCorrection::kKind, p, in);
        }
        ASSERT_TRUE(out);
        // The model is prepared for the whole 100 x 80 picture, height first, and not for the 40 x
        // 30 region.
        EXPECT_EQ(lens->prepared, (std::pair{80, 100}));
        ASSERT_EQ(lens->calls.size(), std::size_t(h));
        std::set<double> rows;
        for (const RecordingLens::Call& c : lens->calls) {
            EXPECT_EQ(c.x, 10);
            EXPECT_EQ(c.count, w);
            EXPECT_EQ(c.step, 1);
            // Threads finish in no fixed order, so the set sorts the rows. With 30 calls, 30
            // different rows mean that none was asked for twice.
            rows.insert(c.y - 20);
        }
        EXPECT_EQ(rows.size(), std::size_t(h));
        EXPECT_EQ(*rows.begin(), 0);
        // These counts depend on scheduling, so they are printed and not asserted.
        std::printf("lens rows from %zu threads, at most %d at once\n", lens->threads.size(),
                    lens->mostAtOnce.load());
        // Green (and blue and red without channels) from (x + 2, y - 1); red and blue one
        // column either side of it with channels.
        for (int y = 1; y < h; ++y)
            for (int x = 0; x + 4 < w; ++x) {
                // Row 0 and the last four columns are left out, because y - 1 and blue's x + 4
                // would fall outside the input there.
                const BYTE* px = Px(out, x, y);
                EXPECT_EQ(px[1], y - 1) << x << "," << y;
                EXPECT_EQ(px[0], perChannel ? x + 4 : x + 2) << x << "," << y; // blue is x
            }
    }
}

TEST_F(DistortionCorrectionTest, PointsTravelThroughTheModelAndBack) {
    const int w = 600, h = 400;
    std::vector<POINT> grid;
    for (int y = 0; y <= h; y += 37)
        for (int x = 0; x <= w; x += 41)
            grid.push_back(POINT{x, y});
    std::vector<POINT> same = grid;
    DistortionUnmapPoints(w, h, 0, 0, 100, same.data(), int(same.size()), nullptr);
    DistortionMapPoints(w, h, 0, 1, 100, same.data(), int(same.size()), nullptr);
    for (std::size_t i = 0; i < grid.size(); ++i)
        EXPECT_TRUE(same[i].x == grid[i].x && same[i].y == grid[i].y);
    for (const int mode : {0, 1})
        for (const int amount : {5, 20, 40})
            for (const int zoom : {100, 125}) {
                std::vector<POINT> pts = grid;
                DistortionMapPoints(w, h, amount, mode, zoom, pts.data(), int(pts.size()), nullptr);
                DistortionUnmapPoints(w, h, amount, mode, zoom, pts.data(), int(pts.size()),
                                      nullptr);
                for (std::size_t i = 0; i < grid.size(); ++i) {
                    // The points are whole numbers, so each direction loses a fraction and the
                    // round trip is held to one pixel instead of equality.
                    EXPECT_LE(std::abs(pts[i].x - grid[i].x), 1) << mode << "/" << amount;
                    EXPECT_LE(std::abs(pts[i].y - grid[i].y), 1) << mode << "/" << amount;
                }
            }
    // Unmapping a corrected point samples where the filter samples for that pixel.
    CDistortionCorrectionParams p;
    p.amount = 20;
    for (const POINT q : {POINT{10, 10}, POINT{590, 380}, POINT{300, 50}}) {
        POINT pt = q;
        DistortionUnmapPoints(w, h, 20, 0, 100, &pt, 1, nullptr);
        const double cx = w / 2, cy = h / 2, D = std::sqrt(double(w) * w + double(h) * h);
        // None of the three points is the centre, so r is not 0 in the divisions below. For (300,
        // 50) the distance is 150, r is 0.208 and t about 0.2063, which puts y near 51.3.
        const double r = std::hypot(q.x - cx, q.y - cy) / D;
        const double t = SolveDistortionCubic(0.2, r);
        EXPECT_NEAR(pt.x, cx + (q.x - cx) * t / r, 1.0);
        EXPECT_NEAR(pt.y, cy + (q.y - cy) * t / r, 1.0);
    }
    // With a lens model: unmapping goes through it first (rounded), mapping last (truncated).
    auto lens = std::make_shared<RecordingLens>(true);
    POINT pt{100, 50};
    DistortionUnmapPoints(w, h, 0, 0, 100, &pt, 1, lens);
    EXPECT_EQ(pt.x, 103); // the green pair: x + 3
    EXPECT_EQ(pt.y, 49);
    // The recording lens adds the same offset whichever way it is used, so the two calls do not
    // cancel: 103 + 3 is 106 and 49 - 1 is 48.
    DistortionMapPoints(w, h, 0, 0, 100, &pt, 1, lens);
    EXPECT_EQ(pt.x, 106);
    EXPECT_EQ(pt.y, 48);
}

// A purple ramp beside black, so that the edge is strong and the hue near the target.
CDIBPtr FringeCard(const std::shared_ptr<CDIBFactory>& f, int bits) {
    const int w = 40, h = 24;
    CDIBPtr card = f->GetDIB(w, h, bits, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int on = x >= 18;
            // Red runs from 150 to 189 down the rows, which takes the hue at column 18 from about
            // 0.775 to 0.820, on both sides of the target 0.8. Black gives no fringe colour, so
            // the changes are expected on the purple side.
            const int r = on ? 150 + (y * 3) % 40 : 0, g = on ? 40 + x : 0, b = on ? 200 : 0;
            if (bits == 64) {
                // The 16-bit samples are stored red first, unlike the 24-bit bytes. The factor 257
                // maps 255 to 65535 exactly.
                WORD* s = Samples(card, x, y, 4);
                s[0] = WORD(r * 257);
                s[1] = WORD(g * 257);
                s[2] = WORD(b * 257);
                s[3] = 65535;
            } else {
                PutBGR(card, x, y, BYTE(b), BYTE(g), BYTE(r));
            }
        }
    return card;
}

TEST_F(DistortionCorrectionTest, TheFringeStepLowersSaturationByItsFormula) {
    const CDIBPtr in = FringeCard(factory, 24);
    CDistortionCorrectionParams p;
    p.defringeStrength = 10;
    p.defringeRadius = 1;
    p.interpolation = 0;
    CDistortionCorrection filter;
    const CDIBPtr out = filter.Run(in, p);
    ASSERT_TRUE(out);
    const CDIBPtr map = filter.CachedEdgeMap();
    ASSERT_TRUE(map);
    // The map is the blurred gray Laplacian of the input.
    CEdgeDetect detect;
    CEdgeDetectParams dp;
    CGaussianBlur blur;
    CGaussianBlurParams bp;
    bp.radius = 1.5f;
    bp.integerKernel = 0;
    EXPECT_EQ(FirstDifference(map, blur.Run(ConvertDIB(detect.Run(in, dp), PF_GRAY8), bp)), "");
    // With these settings the strength comes to 1.05, the factor that the channel gains test below
    // writes as a number.
    const float strength = 10 * 0.1f * ((1.5f - 1) * 0.1f + 1);
    int changed = 0;
    for (int y = 0; y < in->GetHeight(); ++y)
        for (int x = 0; x < in->GetWidth(); ++x) {
            const BYTE* s = Px(in, x, y);
            BYTE want[3] = {s[0], s[1], s[2]};
            const int weight = map->GetRow(y)[x] * 2;
            float hue, sat, light;
            RGBToHSL8(s[2], s[1], s[0], hue, sat, light);
            // The distance from the target hue becomes an index that peaks at 128. A hue of 0.775
            // gives 124 and a weight g of 0.88. The cut at 0.1 leaves out hues more than about
            // 0.13 away.
            const int i = int(128 - std::fabs(hue - 0.8) * 128);
            const float g = i < 0 ? 0.0f : std::exp(-float((i - 128) * (i - 128)) / 128.0f);
            if (weight > 0 && i >= 0 && g > 0.1f) {
                // The last factor is 1/256. A weight of 100 with g = 0.88 and strength 1.05 keeps
                // about 64 percent of the saturation, and the clamp stops a large weight from
                // turning it negative.
                const float s2 =
                    std::clamp((1 - weight * g * strength * 0.00390625f) * sat, 0.0f, 1.0f);
                HSLToRGB8(hue, s2, light, want[2], want[1], want[0]);
                ++changed;
            }
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(Px(out, x, y)[c], want[c], 1) << x << "," << y;
        }
    // Without this the test would also pass for a filter and a card where no pixel qualifies.
    EXPECT_GT(changed, 20);
    // A uniform picture has no edges: nothing changes.
    const CDIBPtr flat = Uniform(30, 20, 200, 40, 150);
    EXPECT_TRUE(SamePixelRows(filter.Run(flat, p), flat));
}

TEST_F(DistortionCorrectionTest, TheEdgeMapIsBuiltOncePerPictureAndKey) {
    const CDIBPtr in = FringeCard(factory, 24);
    CDistortionCorrectionParams p;
    p.defringeStrength = 5;
    CDistortionCorrection filter;
    ASSERT_TRUE(filter.Run(in, p));
    const CDIBPtr first = filter.CachedEdgeMap();
    // The second run has the same picture and settings, so the very same map object must come
    // back, not an equal copy.
    ASSERT_TRUE(filter.Run(in, p));
    EXPECT_TRUE(filter.CachedEdgeMap().IsSame(first));
    // Another picture under the same key gets its own map.
    const CDIBPtr other = Noise(40, 24, 24, 9);
    // This picture has the size of the first one, so size and settings alone cannot be enough to
    // reuse a map.
    ASSERT_TRUE(filter.Run(other, p));
    EXPECT_FALSE(filter.CachedEdgeMap().IsSame(first));
    const CDIBPtr second = filter.CachedEdgeMap();
    // A radius that differs (the scale moves it by 0.00002) rebuilds it.
    p.scale = 1.00002f;
    ASSERT_TRUE(filter.Run(other, p));
    EXPECT_FALSE(filter.CachedEdgeMap().IsSame(second));
    // Another size under the same key as well.
    const CDIBPtr smaller = Noise(20, 12, 24, 9);
    ASSERT_TRUE(filter.Run(smaller, p));
    EXPECT_EQ(filter.CachedEdgeMap()->GetWidth(), 20);
}

TEST_F(DistortionCorrectionTest, ChannelGainsOfZeroKeepTheChannels) {
    const CDIBPtr in = FringeCard(factory, 64);
    CDistortionCorrectionParams p;
    p.defringeStrength = 10;
    p.interpolation = 0;
    p.useChannelGains = 1; // gains all 0: every ratio would divide by zero
    const CDIBPtr kept = RunKind(CDistortionCorrection::kKind, p, in);
    EXPECT_TRUE(SamePixelRows(kept, in));
    p.channelGains = {1.0, 1.0, 1.0, 0.0};
    CDistortionCorrection filter;
    const CDIBPtr out = filter.Run(in, p);
    ASSERT_TRUE(out);
    const CDIBPtr map = filter.CachedEdgeMap();
    int changed = 0;
    for (int y = 0; y < in->GetHeight(); ++y)
        for (int x = 0; x < in->GetWidth(); ++x) {
            const WORD* s = Samples(in, x, y, 4);
            const WORD* o = Samples(out, x, y, 4);
            WORD want[3] = {s[0], s[1], s[2]};
            // The map is multiplied by 16 for 16-bit samples, where the 8-bit test uses 2.
            const int weight = map->GetRow(y)[x] * 16;
            float hue, sat, light;
            RGBToHSL16(s[0], s[1], s[2], hue, sat, light);
            const int i = int(128 - std::fabs(hue - 0.8) * 128);
            const float g = i < 0 ? 0.0f : std::exp(-float((i - 128) * (i - 128)) / 128.0f);
            if (weight > 0 && i >= 0 && g > 0.1f) {
                const float s2 =
                    std::clamp((1 - weight * g * (1.05f) * 0.00390625f) * sat, 0.0f, 1.0f);
                WORD h[3];
                HSLToRGB16(hue, s2, light, h[0], h[1], h[2]);
                // Rescales the desaturated colour so that green keeps its source value. If it has
                // red 36000 and green 18000 and the source green is 15000, red becomes 30000. A
                // desaturated green of 0 leaves the pixel as it was.
                if (h[1] != 0) {
                    want[0] = WORD(std::trunc(double(h[0]) / s[0] * s[1] / h[1] * s[0]));
                    want[2] = WORD(std::trunc(double(h[2]) / s[2] * s[1] / h[1] * s[2]));
                }
                ++changed;
            }
            // The allowance grows with the sample, because small errors in the ratios are
            // multiplied by it: the blue source value 51400 would allow 14 steps.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(o[c], want[c], 2 + want[c] / 4096) << x << "," << y << " " << c;
            EXPECT_EQ(o[1], s[1]);
            EXPECT_EQ(o[3], 65535);
        }
    EXPECT_GT(changed, 20);
}

TEST_F(DistortionCorrectionTest, TheDiagnosticTextContextKeepsItsValues) {
    DebugTextDC record;
    InitDebugTextDC(record, 12, 34);
    EXPECT_EQ(record.x, 12);
    EXPECT_EQ(record.y, 34);
    EXPECT_EQ(record.fixedValues, (std::array<int, 3>{30, 10, 0}));
    // After the release the record must hold a null handle, so nothing can go on drawing through
    // the old one.
    ReleaseDebugTextDC(record);
    EXPECT_EQ(record.dc, nullptr);
}

} // namespace
