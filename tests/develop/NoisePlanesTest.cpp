// The planes of the photo denoiser: the luma and colour-difference converter and the pyramid
// non-local-means plane denoiser, held to direct evaluations of their rules.
#include "develop/LumaChromaConverter.h"
#include "develop/PyramidNLMPlane.h"
#include "imaging/HybridMedian.h"
#include "platform/win/CrtRand.h"
#include "tests/imaging/NoiseTestSupport.h"

#include <cmath>
#include <random>

namespace {

class NoisePlanesTest : public NoiseTest {
protected:
    // A smooth ramp with a bright square and seeded noise of +-amplitude, in 8 or 16 bits.
    CDIBPtr Photo(int w, int h, int bits, int amplitude, unsigned seed = 3) {
        CDIBPtr p = factory->GetDIB(w, h, bits, 0, nullptr, nullptr, bits == 16 ? TRUE : FALSE, 0);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> noise(-amplitude, amplitude);
        const int top = bits == 16 ? 65535 : 255;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double v = 40 + 120.0 * x / std::max(w - 1, 1);
                if (x > w / 3 && x < 2 * w / 3 && y > h / 3 && y < 2 * h / 3)
                    v = 220;
                const int sample =
                    bits == 16 ? int(v * 257) + noise(random) * 257 : int(v) + noise(random);
                Put(p, x, y, std::clamp(sample, 0, top));
            }
        return p;
    }
};

struct LevelCase {
    int w, h, bits;
    float s, b, R;
    int u;
    bool block;
    int stride;
    bool weighting, colorDifference;
};

// NLMLevel evaluated pair by pair: every patch distance summed directly, every vote counted as
// the pair casts it.
std::vector<int> ReferenceLevel(const std::vector<int>& I, const LevelCase& c) {
    const int w = c.w, h = c.h, u = c.u;
    const bool wide = c.bits == 16;
    const auto at = [&](int x, int y) {
        return I[std::size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
    };
    const double K = wide ? 524280.0 : 2040.0;
    const std::int64_t t = std::int64_t(double(c.s) * K * double((2 * u + 1) * (2 * u + 1)) + 0.5);
    std::vector<std::int64_t> sum(I.size()), count(I.size());
    const auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h; };
    const auto vote = [&](int p, int q, int dx, int dy) {
        if (!inside(p, q) || !inside(p + dx, q + dy))
            return;
        sum[std::size_t(q) * w + p] += I[std::size_t(q + dy) * w + p + dx];
        ++count[std::size_t(q) * w + p];
        sum[std::size_t(q + dy) * w + p + dx] += I[std::size_t(q) * w + p];
        ++count[std::size_t(q + dy) * w + p + dx];
    };
    const int H = int(std::ceil(c.R));
    for (int dy = -H; dy <= 0; ++dy)
        for (int dx = -H; dx <= H; ++dx) {
            const double r = std::sqrt(double(dx * dx + dy * dy));
            if ((dy == 0 && dx >= 0) || r <= 0 || r > c.R)
                continue;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    std::int64_t D = 0;
                    for (int yy = std::max(0, y - u); yy <= std::min(h - 1, y + u); ++yy) {
                        std::int64_t row = 0;
                        for (int xx = std::max(0, x - u); xx <= std::min(w - 1, x + u); ++xx) {
                            const std::int64_t d = at(xx + dx, yy + dy) - at(xx, yy);
                            row += (d * d) >> (wide ? 8 : 0);
                        }
                        D += wide ? row : std::min<std::int64_t>(row, 65535);
                    }
                    if (D >= t)
                        continue;
                    if (c.block && u > 1) {
                        if (x % c.stride != 0 || y % c.stride != 0)
                            continue;
                        for (int q = y - (u - 1); q <= y + (u - 1); ++q)
                            for (int p = x - (u - 1); p <= x + (u - 1); ++p)
                                vote(p, q, dx, dy);
                    } else {
                        vote(x, y, dx, dy);
                    }
                }
        }
    const std::array<float, 256> T = NLMIntensityTable(c.b, c.colorDifference);
    std::vector<int> out(I.size());
    for (std::size_t i = 0; i < I.size(); ++i) {
        const std::int64_t v = I[i], n = count[i] + 1;
        const std::int64_t avg = (sum[i] + v + n / 2) / n;
        const float D = c.weighting ? T[std::size_t(wide ? avg >> 8 : avg)] : c.b;
        std::int64_t o = avg;
        if (D != 1.0f)
            o = v + std::int64_t(float(avg - v) * D + 0.5f);
        out[i] = int(std::clamp<std::int64_t>(o, 0, wide ? 65535 : 255));
    }
    return out;
}

TEST_F(NoisePlanesTest, TheLevelFilterMatchesThePairByPairReference) {
    const std::vector<LevelCase> cases{
        {1, 1, 8, 0.5f, 0.8f, 2.0f, 2, true, 1, true, false},
        {13, 9, 8, 0.3f, 0.8f, 2.5f, 2, true, 1, true, false},
        {13, 9, 8, 0.3f, 0.7f, 2.0f, 2, false, 1, false, false},
        {33, 21, 8, 0.2f, 1.0f, 4.0f, 2, true, 1, true, true},
        {33, 21, 8, 0.4f, 0.9f, 3.0f, 1, false, 1, true, true},
        {33, 21, 8, 0.3f, 0.9f, 2.0f, 3, true, 2, true, false},
        {1, 1, 16, 0.5f, 0.8f, 2.0f, 2, true, 1, true, false},
        {13, 9, 16, 0.3f, 0.8f, 2.0f, 2, true, 1, true, false},
        {33, 21, 16, 0.2f, 0.65f, 4.0f, 2, true, 1, true, false},
        {33, 21, 16, 0.5f, 1.0f, 2.0f, 1, false, 1, true, true},
        {33, 21, 16, 0.3f, 0.5f, 2.8f, 2, false, 1, false, false},
    };
    for (const LevelCase& c : cases)
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message()
                         << c.w << "x" << c.h << " bits " << c.bits << " u " << c.u << " block "
                         << c.block << " threads " << threads);
            const ThreadLimit limit(threads);
            const CDIBPtr level = Photo(c.w, c.h, c.bits, 14, unsigned(c.w * 7 + c.u));
            const std::vector<int> expected = ReferenceLevel(Samples(level), c);
            const bool done =
                c.bits == 8 ? NLMLevel8(level, c.s, c.b, c.R, c.u, c.block, c.stride, c.weighting,
                                        c.colorDifference, nullptr, nullptr, 0, 1)
                            : NLMLevel16(level, c.s, c.b, c.R, c.u, c.block, c.stride, c.weighting,
                                         c.colorDifference, nullptr, nullptr, 0, 1);
            ASSERT_TRUE(done);
            EXPECT_EQ(Samples(level), expected);
        }
}

TEST_F(NoisePlanesTest, TheFilterChangesSomethingButNotEverything) {
    // Guards the reference test against a setting where nothing is ever similar.
    const CDIBPtr level = Photo(33, 21, 8, 14);
    const std::vector<int> before = Samples(level);
    ASSERT_TRUE(
        NLMLevel8(level, 0.3f, 0.8f, 2.0f, 2, true, 1, true, false, nullptr, nullptr, 0, 1));
    const std::vector<int> after = Samples(level);
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        changed += before[i] != after[i];
    EXPECT_GT(changed, int(before.size()) / 4);
    EXPECT_LT(changed, int(before.size()));
}

TEST_F(NoisePlanesTest, TheLevelFilterReportsWithinItsRangeAndStopsOnRequest) {
    const CDIBPtr level = Photo(220, 210, 16, 14);
    StopCounter count;
    ASSERT_TRUE(NLMLevel16(level, 0.3f, 0.8f, 3.0f, 2, true, 1, true, false, StopCounter::Callback,
                           &count, 0.2, 0.6));
    EXPECT_GT(count.calls, 2 * 28); // two reports per offset at least, 28 offsets
    EXPECT_LE(count.highest, 60u);
    EXPECT_GE(count.highest, 55u);
    for (const int stopAt : {0, 7, 40}) {
        StopCounter stop;
        stop.stopAt = stopAt;
        EXPECT_FALSE(NLMLevel16(level, 0.3f, 0.8f, 3.0f, 2, true, 1, true, false,
                                StopCounter::Callback, &stop, 0.2, 0.6));
        EXPECT_EQ(stop.calls, stopAt + 1);
    }
}

TEST_F(NoisePlanesTest, OffsetsAreTheHalfDiscInVisitingOrder) {
    const std::vector<NLMOffset> two = NLMSearchOffsets(2.0f);
    std::vector<std::pair<int, int>> got;
    for (const NLMOffset& o : two)
        got.emplace_back(o.dx, o.dy);
    // dy = -2 holds only dx = 0 within radius 2; dy = -1 holds dx -1 .. 1 (sqrt 2 <= 2).
    const std::vector<std::pair<int, int>> expected{{0, -2}, {-1, -1}, {0, -1},
                                                    {1, -1}, {-2, 0},  {-1, 0}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(NLMSearchOffsets(4.0f).size(), 24u); // 48 points of the disc, half of them
    EXPECT_TRUE(NLMSearchOffsets(0.5f).empty());
}

TEST_F(NoisePlanesTest, LevelCountsFollowTheSmallerSide) {
    const std::vector<std::pair<int, int>> cases{{1, 1}, {2, 1},  {3, 1},  {4, 2},   {7, 2},
                                                 {8, 3}, {15, 3}, {16, 4}, {4000, 4}};
    for (const auto& [side, levels] : cases) {
        EXPECT_EQ(NLMLevelCount(side, 5000, 4), levels) << side;
        EXPECT_EQ(NLMLevelCount(5000, side, 4), levels) << side;
    }
    EXPECT_EQ(NLMLevelCount(4000, 4000, 2), 2);
}

TEST_F(NoisePlanesTest, NothingToDoGivesTheInputPlaneItself) {
    for (const int bits : {8, 16}) {
        const CDIBPtr plane = Photo(17, 11, bits, 10);
        const std::vector<int> before = Samples(plane);
        NLMPlaneSettings s;
        s.strength = 0.0f;
        s.blend = 0.8f;
        s.prefilter = 0.0f;
        EXPECT_TRUE(PyramidNLMPlane16(plane, s).IsSame(plane));
        s.strength = 0.6f;
        s.blend = 0.0f;
        EXPECT_TRUE(PyramidNLMPlane8(plane, s).IsSame(plane));
        EXPECT_EQ(Samples(plane), before);
    }
}

TEST_F(NoisePlanesTest, APixelWithoutSimilarNeighboursKeepsItsValue) {
    for (const int bits : {8, 16}) {
        const CDIBPtr level = Plane(15, 15, bits, 1, 0, 0);
        const int spike = bits == 16 ? 60000 : 233;
        Put(level, 7, 7, spike);
        const auto filter = bits == 8 ? NLMLevel8 : NLMLevel16;
        ASSERT_TRUE(
            filter(level, 0.2f, 1.0f, 3.0f, 1, false, 1, false, false, nullptr, nullptr, 0, 1));
        EXPECT_EQ(Get(level, 7, 7), spike);
        EXPECT_EQ(Get(level, 3, 3), 0);
    }
}

TEST_F(NoisePlanesTest, IntensityWeightingTakesDarkAndNeutralAveragesFully) {
    const std::array<float, 256> brightness = NLMIntensityTable(1.0f, false);
    EXPECT_EQ(brightness[0], 1.0f);
    EXPECT_NEAR(brightness[255], 0.6f, 1e-6f);
    const std::array<float, 256> difference = NLMIntensityTable(1.0f, true);
    EXPECT_EQ(difference[127], 1.0f);
    EXPECT_EQ(difference[128], 1.0f);
    EXPECT_NEAR(difference[0], 0.6f, 1e-6f);
    EXPECT_NEAR(difference[255], 0.6f, 1e-6f);
    EXPECT_NEAR(NLMIntensityTable(0.5f, false)[0], 0.75f, 1e-6f);
}

TEST_F(NoisePlanesTest, ASixteenBitPlaneOf257TimesFindsNearlyTheSameVotes) {
    const CDIBPtr narrow = Photo(40, 30, 8, 12);
    const CDIBPtr wide = Plane(40, 30, 16, 1, 0, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            Put(wide, x, y, Get(narrow, x, y) * 257);
    ASSERT_TRUE(
        NLMLevel8(narrow, 0.3f, 1.0f, 2.0f, 2, true, 1, false, false, nullptr, nullptr, 0, 1));
    ASSERT_TRUE(
        NLMLevel16(wide, 0.3f, 1.0f, 2.0f, 2, true, 1, false, false, nullptr, nullptr, 0, 1));
    int close = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            close += std::abs(Get(wide, x, y) / 257.0 - Get(narrow, x, y)) <= 1.0;
    EXPECT_GE(close, 40 * 30 * 97 / 100);
}

TEST_F(NoisePlanesTest, ThePrefilterIsTheWeightedHybridMedian) {
    for (const int bits : {8, 16})
        for (const double q : {0.3, 1.0}) {
            const CDIBPtr source = Photo(13, 9, bits, 30);
            const CDIBPtr target = Plane(13, 9, bits, 2, 0, 0);
            const bool done =
                bits == 8
                    ? HybridMedianBlend(13, 9, source->GetBits(), target->GetBits(), q, nullptr,
                                        nullptr, 0, 1)
                    : HybridMedianBlend(13, 9, reinterpret_cast<const WORD*>(source->GetBits()),
                                        reinterpret_cast<WORD*>(target->GetBits()), q, nullptr,
                                        nullptr, 0, 1);
            ASSERT_TRUE(done);
            const std::int64_t W = std::int64_t(q * 65536 + 0.5);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 13; ++x) {
                    int m;
                    if (bits == 8) {
                        std::vector<const BYTE*> rows;
                        for (int r = 0; r < 9; ++r)
                            rows.push_back(source->GetRow(r));
                        m = HybridMedian5x5(rows.data(), x, y, 13, 9);
                    } else {
                        std::vector<const WORD*> rows;
                        for (int r = 0; r < 9; ++r)
                            rows.push_back(reinterpret_cast<const WORD*>(source->GetRow(r)));
                        m = HybridMedian5x5(rows.data(), x, y, 13, 9);
                    }
                    const std::int64_t v = Get(source, x, y);
                    EXPECT_EQ(Get(target, x, y), int(((65536 - W) * v + W * m + 32768) >> 16));
                }
        }
}

TEST_F(NoisePlanesTest, ThePlaneRunCleansANoisyPlaneAndStopsOnRequest) {
    for (const int bits : {8, 16}) {
        const CDIBPtr clean = Photo(64, 48, bits, 0);
        const CDIBPtr noisy = Photo(64, 48, bits, 12);
        const auto error = [&](const CDIBPtr& p) {
            double e = 0;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    e += std::pow(Get(p, x, y) - Get(clean, x, y), 2);
            return e;
        };
        NLMPlaneSettings s;
        s.strength = 0.7f;
        s.blend = 0.9f;
        s.prefilter = 0.3f;
        const std::vector<int> before = Samples(noisy);
        const CDIBPtr cleaned = PyramidNLMPlane8(noisy, s);
        ASSERT_TRUE(cleaned);
        EXPECT_FALSE(cleaned.IsSame(noisy));
        EXPECT_EQ(Samples(noisy), before); // not in place: the plane is untouched
        EXPECT_LT(error(cleaned), 0.6 * error(noisy));

        StopCounter stop;
        stop.stopAt = 3;
        s.progress = StopCounter::Callback;
        s.progressUser = &stop;
        EXPECT_FALSE(PyramidNLMPlane16(noisy, s));
    }
}

TEST_F(NoisePlanesTest, DetailBandsScaleAboutTheMiddle) {
    for (const int bits : {8, 16}) {
        const int middle = bits == 16 ? 32767 : 127;
        const CDIBPtr flat = Photo(21, 17, bits, 20);
        ASSERT_TRUE(bits == 8 ? ScaleDetailBands8(flat, 0, 0, nullptr, nullptr)
                              : ScaleDetailBands16(flat, 0, 0, nullptr, nullptr));
        for (const int v : Samples(flat))
            ASSERT_EQ(v, middle);
        // The finest band alone: a ramp has none, a lone spike keeps five times its height.
        const CDIBPtr spike = Plane(21, 17, bits, 1, middle, middle);
        Put(spike, 10, 8, middle + (bits == 16 ? 1000 : 4));
        ASSERT_TRUE(bits == 8 ? ScaleDetailBands8(spike, 0, 5, nullptr, nullptr)
                              : ScaleDetailBands16(spike, 0, 5, nullptr, nullptr));
        EXPECT_GT(Get(spike, 10, 8), middle + (bits == 16 ? 2000 : 8));
        EXPECT_EQ(Get(spike, 0, 0), middle);
    }
}

// The converter.

class LumaChromaTest : public ::testing::Test {
protected:
    void SetUp() override {
        converter.SetLumaCoefficients(0.2126f, 0.0722f);
        converter.SetExponent(1.5f);
        converter.BuildTables();
    }
    CLumaChromaConverter converter;
};

TEST_F(LumaChromaTest, NeutralGreyHasNoColourAndReturnsWithinOneCode) {
    for (int v = 0; v <= 65535; v += 97) {
        const WORD in[4] = {WORD(v), WORD(v), WORD(v), 1234};
        WORD y, cb, cr, out[4];
        converter.ConvertRGBA16ToPlanes(in, &y, &cb, &cr, 1);
        ASSERT_EQ(cb, 32768) << v;
        ASSERT_EQ(cr, 32768) << v;
        converter.ConvertPlanesToRGBA16(&y, &cb, &cr, out, 1);
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(std::abs(out[c] - v), 1) << v;
        EXPECT_EQ(out[3], 65535);
    }
}

TEST_F(LumaChromaTest, EightBitWhiteAndBlackComeBackAsThePartSays) {
    const BYTE white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    WORD y, cb, cr;
    converter.ConvertRGB8ToPlanes(white, &y, &cb, &cr, 1, 3);
    EXPECT_LT(y, 65535);
    EXPECT_GT(y, 65300);
    EXPECT_EQ(cb, 32768);
    std::vector<WORD> Y(64, y), Cb(64, cb), Cr(64, cr);
    std::vector<BYTE> out(64 * 4, 7);
    for (int row = 0; row < 20; ++row) {
        converter.ConvertPlanesToRGB8(Y.data(), Cb.data(), Cr.data(), out.data(), 64, 4, row);
        for (int x = 0; x < 64; ++x) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(out[std::size_t(4 * x + c)], 255);
            ASSERT_EQ(out[std::size_t(4 * x + 3)], 7); // the fourth byte is left alone
        }
    }
    converter.ConvertRGB8ToPlanes(black, &y, &cb, &cr, 1, 3);
    EXPECT_NEAR(y, 127, 1);
    std::fill(Y.begin(), Y.end(), y);
    std::fill(Cb.begin(), Cb.end(), cb);
    std::fill(Cr.begin(), Cr.end(), cr);
    int ones = 0;
    for (int row = 0; row < 20; ++row) {
        converter.ConvertPlanesToRGB8(Y.data(), Cb.data(), Cr.data(), out.data(), 64, 3, row);
        for (int i = 0; i < 64 * 3; ++i) {
            ASSERT_LE(out[std::size_t(i)], 1);
            ones += out[std::size_t(i)];
        }
    }
    EXPECT_GT(ones, 0);
    EXPECT_LT(ones, 20 * 64 * 3);
}

TEST_F(LumaChromaTest, CurvesAreThePowerLawWithToesOrSRGB) {
    // Exponent 1.5: the branches meet, 1/256 decodes to 1/4096 and 1/4096 encodes to 1/256.
    EXPECT_NEAR(converter.Decode(256) / 65535.0, std::pow(256 / 65535.0, 1.5), 1e-7);
    EXPECT_NEAR(converter.Decode(200), 0.0625 * 200, 1e-3);
    EXPECT_NEAR(converter.Encode(10), 16.0 * 10, 1e-2);
    EXPECT_NEAR(converter.Encode(40000) / 65535.0, std::pow(40000 / 65535.0, 1 / 1.5), 1e-5);
    EXPECT_EQ(converter.Encode(-40000), -converter.Encode(40000));
    EXPECT_EQ(converter.Decode(65536), converter.Decode(65535));
    EXPECT_EQ(converter.Encode(-65536), converter.Encode(-65535));

    converter.SetExponent(2.2f);
    converter.BuildTables();
    for (const int i : {1, 100, 205, 206, 3000, 40000, 65535}) {
        const double x = i / 65535.0;
        const double e = x > 0.0031308 ? 1.055 * std::pow(x, 1 / 2.4) - 0.055 : 12.92 * x;
        const double d = x > 0.04045 ? std::pow((x + 0.055) / 1.055, 2.4) : x / 12.92;
        EXPECT_NEAR(converter.Encode(i) / 65535.0, e, 2e-6) << i;
        EXPECT_NEAR(converter.Decode(i) / 65535.0, d, 2e-6) << i;
    }
}

TEST_F(LumaChromaTest, TheDitherTableIsTheRuntimeSequenceOfSeedOne) {
    // The Windows runtime's rand() after srand(1): 41, 18467, 6334, 26500.
    EXPECT_FLOAT_EQ(converter.Dither(0), 0.0041f);
    EXPECT_FLOAT_EQ(converter.Dither(1), 0.8467f);
    EXPECT_FLOAT_EQ(converter.Dither(2), 0.6334f);
    EXPECT_FLOAT_EQ(converter.Dither(3), 0.65f);
    for (int k = 0; k < CLumaChromaConverter::kDitherSize; ++k) {
        ASSERT_GE(converter.Dither(k), 0.0f);
        ASSERT_LT(converter.Dither(k), 1.0f);
    }
}

TEST_F(LumaChromaTest, ColoursRoundTripAndTheDitherStaysWithinOneStep) {
    std::mt19937 random(11);
    constexpr int n = 4000;
    std::vector<WORD> rgba(4 * n), Y(n), Cb(n), Cr(n), back(4 * n);
    std::vector<BYTE> bgr(3 * n), bgrAgain(3 * n);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            rgba[std::size_t(4 * i + c)] = WORD(random() & 0xFFFF);
    converter.ConvertRGBA16ToPlanes(rgba.data(), Y.data(), Cb.data(), Cr.data(), n);
    converter.ConvertPlanesToRGBA16(Y.data(), Cb.data(), Cr.data(), back.data(), n);
    converter.ConvertPlanesToRGB8(Y.data(), Cb.data(), Cr.data(), bgr.data(), n, 3, 5);
    converter.ConvertPlanesToRGB8(Y.data(), Cb.data(), Cr.data(), bgrAgain.data(), n, 3, 5);
    EXPECT_EQ(bgr, bgrAgain); // a row's dither depends on the row alone
    int largest = 0;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            largest = std::max(
                largest, std::abs(back[std::size_t(4 * i + c)] - rgba[std::size_t(4 * i + c)]));
            const int undithered = back[std::size_t(4 * i + c)] / 256;
            const int dithered = bgr[std::size_t(3 * i + 2 - c)];
            ASSERT_GE(dithered, undithered - 1);
            ASSERT_LE(dithered, std::min(undithered + 1, 255));
        }
    EXPECT_LT(largest, 700); // the planes' steps in perceptual space, about 1 % at worst
}

TEST_F(LumaChromaTest, ADifferenceAndItsNegativeEncodeSymmetrically) {
    // Pure blue and its complement have colour differences of opposite sign.
    const WORD blue[4] = {20000, 20000, 30000, 0}, yellow[4] = {30000, 30000, 20000, 0};
    WORD y1, cb1, cr1, y2, cb2, cr2;
    converter.ConvertRGBA16ToPlanes(blue, &y1, &cb1, &cr1, 1);
    converter.ConvertRGBA16ToPlanes(yellow, &y2, &cb2, &cr2, 1);
    EXPECT_GT(cb1, 32768);
    EXPECT_LT(cb2, 32768);
    EXPECT_LT(cr1, 32768);
    EXPECT_GT(cr2, 32768);
}

} // namespace
