// The fused 8-bit row paths against the general float paths they stand in for: the same bytes,
// pixel for pixel, on random and edge pixels, odd widths and row pieces that leave vector tails.
#include "D2DTestSupport.h"
#include "platform/d2d/BuiltinEffects.h"
#include "platform/d2d/ContextOptions.h"
#include "platform/d2d/FastRows.h"
#include "platform/d2d/PixelStore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace {

using namespace rfd2d;

// Counts that cover the vector bodies (8 and 32 pixels wide), their tails, and tails alone.
constexpr LONG kFusedRowCounts[] = {1, 3, 7, 8, 9, 15, 31, 32, 33, 64, 127, 1001};

// Premultiplied BGRA pixels: random ones, with the edge values (transparent, opaque, white,
// colour at the alpha) mixed in.
std::vector<BYTE> Premultiplied(std::size_t pixels, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<BYTE> px(pixels * 4);
    for (std::size_t p = 0; p < pixels; ++p) {
        BYTE a = BYTE(rng());
        if (p % 7 == 0)
            a = 0;
        if (p % 7 == 1)
            a = 255;
        for (int c = 0; c < 3; ++c)
            px[4 * p + c] = p % 5 == 2 ? a : BYTE(rng() % (a + 1u));
        px[4 * p + 3] = a;
    }
    return px;
}

// Runs body with the fast paths on, then off, and answers both results.
template <class Body>
std::pair<std::vector<BYTE>, std::vector<BYTE>> FastAndGeneral(Body&& body) {
    SetFastPathsEnabled(true);
    std::vector<BYTE> fast = body();
    SetFastPathsEnabled(false);
    std::vector<BYTE> general = body();
    SetFastPathsEnabled(true);
    return {std::move(fast), std::move(general)};
}

TEST(FusedRowsTest, CombiningTwoRowsGivesWhatTheEffectsFloatRowsGive) {
    const Combine8 ops[] = {Combine8::SourceOver, Combine8::Screen,  Combine8::Multiply,
                            Combine8::Darken,     Combine8::Lighten, Combine8::Exclusion};
    for (const Combine8 op : ops)
        for (const LONG count : kFusedRowCounts) {
            SCOPED_TRACE(testing::Message() << "op " << int(op) << " count " << count);
            const auto below = Premultiplied(std::size_t(count), 1u + unsigned(count));
            const auto above = Premultiplied(std::size_t(count), 99u + unsigned(count));
            const auto [fast, general] = FastAndGeneral([&] {
                std::vector<BYTE> out(below.size());
                CombineBgra8(op, below.data(), above.data(), out.data(), count);
                return out;
            });
            EXPECT_EQ(fast, general);
            // In place over the lower row, as when the target is also the effect's input.
            const auto [inPlace, _] = FastAndGeneral([&] {
                std::vector<BYTE> out = below;
                CombineBgra8(op, out.data(), above.data(), out.data(), count);
                return out;
            });
            EXPECT_EQ(inPlace, general);
        }
}

// Source-over and screen run in integers, which must give the float rows' bytes for every input:
// each colour above, each alpha above and each colour below, colours above their alpha included.
TEST(FusedRowsTest, IntegerCombinationsGiveTheFloatBytesForEveryInput) {
    constexpr LONG kCount = 256 * 256;
    std::vector<BYTE> above(4 * std::size_t(kCount)), below(above.size());
    for (const Combine8 op : {Combine8::SourceOver, Combine8::Screen})
        for (int alpha = 0; alpha < 256; ++alpha) {
            SCOPED_TRACE(testing::Message() << "op " << int(op) << " alpha above " << alpha);
            for (LONG p = 0; p < kCount; ++p) {
                const BYTE s = BYTE(p % 256), d = BYTE(p / 256);
                BYTE* a = &above[4 * std::size_t(p)];
                BYTE* b = &below[4 * std::size_t(p)];
                a[0] = s, a[1] = BYTE(255 - s), a[2] = BYTE(s * 7), a[3] = BYTE(alpha);
                b[0] = d, b[1] = BYTE(d * 3), b[2] = BYTE(255 - d), b[3] = BYTE(d ^ s);
            }
            // Whole, through the widest vectors, and in runs of 8, which the 256-bit ones take.
            for (const LONG run : {kCount, LONG(8)}) {
                const auto [fast, general] = FastAndGeneral([&] {
                    std::vector<BYTE> out(below.size());
                    for (LONG p = 0; p < kCount; p += run)
                        CombineBgra8(op, &below[4 * std::size_t(p)], &above[4 * std::size_t(p)],
                                     &out[4 * std::size_t(p)], run);
                    return out;
                });
                const auto at = std::mismatch(fast.begin(), fast.end(), general.begin());
                ASSERT_TRUE(at.first == fast.end())
                    << "runs of " << run << ", byte " << (at.first - fast.begin()) << ": "
                    << int(*at.first) << " against " << int(*at.second);
            }
        }
}

// Above rows transparent in runs of every length and place, which the fused rows pass over:
// every mode leaves below as it is there, colours above their alpha included.
TEST(FusedRowsTest, CombiningUnderTransparentRunsGivesTheGeneralBytes) {
    const Combine8 ops[] = {Combine8::SourceOver, Combine8::Screen,  Combine8::Multiply,
                            Combine8::Darken,     Combine8::Lighten, Combine8::Exclusion};
    constexpr LONG kCount = 203;
    auto below = Premultiplied(std::size_t(kCount), 5);
    for (std::size_t p = 0; p < below.size(); p += 4 * 11)
        below[p] = 255, below[p + 3] = 9; // not premultiplied
    struct Run {
        LONG from, length;
    };
    const Run runs[] = {{0, 16}, {0, 203}, {3, 40}, {16, 32}, {100, 15}, {150, 53}, {7, 1}};
    for (const Combine8 op : ops)
        for (const Run& run : runs)
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE(testing::Message() << "op " << int(op) << " run " << run.from << "+"
                                                << run.length << (inPlace ? " in place" : ""));
                auto above = Premultiplied(std::size_t(kCount), 6);
                std::fill_n(above.begin() + 4 * run.from, 4 * run.length, BYTE(0));
                const auto [fast, general] = FastAndGeneral([&] {
                    std::vector<BYTE> out = inPlace ? below : std::vector<BYTE>(below.size(), 7);
                    CombineBgra8(op, inPlace ? out.data() : below.data(), above.data(), out.data(),
                                 kCount);
                    return out;
                });
                EXPECT_EQ(fast, general);
            }
}

TEST(FusedRowsTest, DrawingARowWithOpacityGivesTheGeneralSourceOver) {
    for (const float opacity : {1.f, 0.5f, 0.3f, 0.f})
        for (const bool opaque : {false, true})
            for (const LONG count : kFusedRowCounts) {
                SCOPED_TRACE(testing::Message() << "opacity " << opacity << " opaque " << opaque
                                                << " count " << count);
                const auto src = Premultiplied(std::size_t(count), 5u + unsigned(count));
                const auto dst = Premultiplied(std::size_t(count), 55u + unsigned(count));
                const auto [fast, general] = FastAndGeneral([&] {
                    std::vector<BYTE> out = dst;
                    OverBgra8(src.data(), opaque, opacity, out.data(), count);
                    return out;
                });
                EXPECT_EQ(fast, general);
            }
}

// Sources opaque in runs of every length and place, which the fused rows store as they are at
// full opacity, over rows that hold pictures or are known transparent.
TEST(FusedRowsTest, DrawingOpaqueRunsGivesTheGeneralSourceOver) {
    constexpr LONG kCount = 203;
    struct Run {
        LONG from, length;
    };
    const Run runs[] = {{0, 16}, {0, 203}, {3, 40}, {16, 32}, {100, 15}, {150, 53}, {7, 1}};
    const auto dst = Premultiplied(std::size_t(kCount), 8);
    for (const Run& run : runs)
        for (const float opacity : {1.f, 0.5f})
            for (const bool transparent : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "run " << run.from << "+" << run.length << " opacity " << opacity
                             << (transparent ? " over nothing" : ""));
                auto src = Premultiplied(std::size_t(kCount), 9);
                for (LONG p = run.from; p < run.from + run.length; ++p)
                    src[4 * std::size_t(p) + 3] = 255;
                const auto [fast, general] = FastAndGeneral([&] {
                    std::vector<BYTE> out = dst;
                    OverBgra8(src.data(), false, opacity, out.data(), kCount, transparent);
                    return out;
                });
                EXPECT_EQ(fast, general);
            }
}

// Told the row is transparent, the drawing neither reads nor needs the zeros: a row holding
// other bytes gives what the same drawing over a row of zeros gives, on either path.
TEST(FusedRowsTest, DrawingOverARowKnownTransparentIgnoresWhatItHolds) {
    for (const float opacity : {1.f, 0.5f})
        for (const bool opaque : {false, true})
            for (const LONG count : kFusedRowCounts) {
                SCOPED_TRACE(testing::Message() << "opacity " << opacity << " opaque " << opaque
                                                << " count " << count);
                const auto src = Premultiplied(std::size_t(count), 9u + unsigned(count));
                const auto dirt = Premultiplied(std::size_t(count), 99u + unsigned(count));
                const auto [zeros, general] = FastAndGeneral([&] {
                    std::vector<BYTE> out(dirt.size(), 0);
                    OverBgra8(src.data(), opaque, opacity, out.data(), count);
                    return out;
                });
                const auto [fast, generalKnown] = FastAndGeneral([&] {
                    std::vector<BYTE> out = dirt;
                    OverBgra8(src.data(), opaque, opacity, out.data(), count, true);
                    return out;
                });
                EXPECT_EQ(fast, general);
                EXPECT_EQ(generalKnown, general);
                EXPECT_EQ(zeros, general);
            }
}

// Over a transparent target the bytes stored are looked up per value where the processor can:
// every value in every channel, at opacities whose products round every way, opaque or not.
TEST(FusedRowsTest, DrawingOverTransparentGivesTheGeneralBytesForEveryValue) {
    constexpr LONG kCount = 256;
    std::vector<BYTE> src(4 * std::size_t(kCount));
    for (LONG v = 0; v < kCount; ++v) {
        BYTE* p = &src[4 * std::size_t(v)];
        p[0] = BYTE(v), p[1] = BYTE(255 - v), p[2] = BYTE(v * 3), p[3] = BYTE(v ^ 0x5A);
    }
    for (const float opacity : {0.f, 0.3f, 1.f / 3, 0.5f, 0.77f, 1.f})
        for (const bool opaque : {false, true}) {
            SCOPED_TRACE(testing::Message() << "opacity " << opacity << " opaque " << opaque);
            // Each of two drawings in a row, the first at another opacity or with the other kind
            // of alpha: neither may be served what the other drew with.
            for (const bool otherOpaque : {false, true}) {
                const auto [fast, general] = FastAndGeneral([&] {
                    std::vector<BYTE> out(2 * src.size(), 0xCC);
                    OverBgra8(src.data(), otherOpaque ? !opaque : opaque,
                              otherOpaque ? opacity : 0.6f, out.data(), kCount, true);
                    OverBgra8(src.data(), opaque, opacity, out.data() + src.size(), kCount, true);
                    return out;
                });
                EXPECT_EQ(fast, general);
            }
        }
}

// Drawings over a transparent target at every opacity step, where the fused rows store each
// byte through a multiplier and bias matched to the general path's bytes.
TEST(FusedRowsTest, ScaledCopiesOverTransparentGiveTheGeneralBytesAtEveryOpacityStep) {
    constexpr LONG kCount = 256 + 13;
    std::vector<BYTE> src(4 * std::size_t(kCount));
    for (LONG v = 0; v < kCount; ++v) {
        BYTE* p = &src[4 * std::size_t(v)];
        p[0] = BYTE(v), p[1] = BYTE(255 - v), p[2] = BYTE(v * 5), p[3] = BYTE(v * 3);
    }
    for (int step = 0; step <= 256; ++step)
        for (const bool opaque : {false, true}) {
            const float opacity = float(step) / 256.f;
            SCOPED_TRACE(testing::Message() << "opacity " << opacity << " opaque " << opaque);
            const auto [fast, general] = FastAndGeneral([&] {
                std::vector<BYTE> out(src.size(), 0xCC);
                OverBgra8(src.data(), opaque, opacity, out.data(), kCount, true);
                return out;
            });
            ASSERT_EQ(fast, general);
        }
}

// A scaled row combined as it is made, for every mode and in place over the lower row: the
// bytes of the row drawn over transparent black first and then combined, at opacity steps that
// take the multiply, the table and the float rows.
TEST(FusedRowsTest, ScaledRowsCombinedAsTheyAreMadeGiveTheBytesOfBothSteps) {
    const Combine8 ops[] = {Combine8::SourceOver, Combine8::Screen,  Combine8::Multiply,
                            Combine8::Darken,     Combine8::Lighten, Combine8::Exclusion};
    // 0.53 has no multiply form: its bytes are looked up.
    const float opacities[] = {0.f, 0.1f, 0.3f, 0.5f, 127.f / 256.f, 0.53f, 0.75f, 0.999f, 1.f};
    for (const Combine8 op : ops)
        for (const float opacity : opacities)
            for (const bool opaque : {false, true})
                for (const LONG count : kFusedRowCounts) {
                    SCOPED_TRACE(testing::Message() << "op " << int(op) << " opacity " << opacity
                                                    << " opaque " << opaque << " count " << count);
                    const auto src = Premultiplied(std::size_t(count), 7u + unsigned(count));
                    const auto below = Premultiplied(std::size_t(count), 8u + unsigned(count));
                    const auto [twoSteps, general] = FastAndGeneral([&] {
                        std::vector<BYTE> made(src.size(), 0xCC), out(src.size());
                        OverBgra8(src.data(), opaque, opacity, made.data(), count, true);
                        CombineBgra8(op, below.data(), made.data(), out.data(), count);
                        return out;
                    });
                    ASSERT_EQ(twoSteps, general);
                    std::vector<BYTE> out(src.size(), 0xCC), inPlace = below;
                    OverCombineBgra8(op, src.data(), opaque, opacity, below.data(), out.data(),
                                     count);
                    EXPECT_EQ(out, twoSteps);
                    OverCombineBgra8(op, src.data(), opaque, opacity, inPlace.data(),
                                     inPlace.data(), count);
                    EXPECT_EQ(inPlace, twoSteps);
                }
}

// The integer bilinear sample against the exact one: within half a step and the 16-bit
// arithmetic's few 256ths, and the tap itself where the fractions are 0. Fractions of 1 (a
// position a hair left of a pixel centre rounds its fraction up to 1) take the weight short of 1.
TEST(FusedRowsTest, IntegerBilinearBytesLieWithinHalfAStepOfTheExactSample) {
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> fraction(0.f, 1.f);
    const float edges[] = {0.f, 0.5f, 0.25f, 1.f / 3, 0.999f, 1.f - 1e-7f, 1.f};
    double worst = 0;
    for (int n = 0; n < 200000; ++n) {
        const int p[4] = {int(rng() % 256), int(rng() % 256), int(rng() % 256), int(rng() % 256)};
        const float ax = n < 49 ? edges[n % 7] : fraction(rng);
        const float ay = n < 49 ? edges[n / 7] : fraction(rng);
        const int b = BilinearByte(p[0], p[1], p[2], p[3], BilinearWeight(ax), BilinearWeight(ay));
        const double top = p[0] + (p[1] - p[0]) * double(ax);
        const double bottom = p[2] + (p[3] - p[2]) * double(ax);
        const double exact = top + (bottom - top) * double(ay);
        worst = std::max(worst, std::abs(b - exact));
        if (ax == 0.f && ay == 0.f) {
            ASSERT_EQ(b, p[0]);
        }
    }
    EXPECT_LE(worst, 0.53);
    // Extremes: full swings along both axes.
    EXPECT_EQ(BilinearByte(0, 255, 255, 0, BilinearWeight(0.5f), BilinearWeight(0.5f)), 128);
    EXPECT_EQ(BilinearByte(255, 255, 255, 255, BilinearWeight(1.f), BilinearWeight(1.f)), 255);
    EXPECT_EQ(BilinearByte(0, 255, 0, 255, BilinearWeight(1.f), 0), 255);
}

// Sampled rows through turns near the axes and the diagonal, enlarged and reduced, over every
// way a row is put (over pixels, over nothing, copied, and over a row below, also in place), on
// rows of odd width and pieces of them: the vector rows, whose runs inside the source take
// their taps unclamped and whose blocks outside it are copied whole, give the general bytes,
// for sources of mixed alpha, all opaque and all transparent, whole and through a part with
// fractional edges; and through a map that is not finite, which samples nothing.
TEST(FusedRowsTest, SampledRowsGiveTheGeneralBytesAtTurnsNearTheAxesAndTheDiagonal) {
    constexpr LONG kW = 67, kH = 41, kTargetW = 131, kTargetH = 47;
    const std::vector<BYTE> mixed = Premultiplied(std::size_t(kW) * kH, 51);
    std::vector<BYTE> opaqueRows = mixed;
    for (std::size_t p = 0; p < opaqueRows.size(); p += 4)
        opaqueRows[p + 3] = 255;
    const std::vector<BYTE>& opaque = opaqueRows;
    const std::vector<BYTE> clear(mixed.size(), 0);
    const std::vector<BYTE> below = Premultiplied(std::size_t(kTargetW) * kTargetH, 52);
    struct Part {
        D2D1_RECT_F rect;
        RectL reach;
    };
    const Part parts[] = {{{0, 0, float(kW), float(kH)}, {0, 0, kW, kH}},
                          {{3.5f, 2.25f, 60.75f, 37.5f}, {3, 2, 61, 38}}};
    enum class Put { OverPixels, OverNothing, Copy, OverBelow, OverBelowInPlace };
    for (const double degrees : {0.0, 0.3, -0.7, 12.0, 44.6, 45.0, 45.4, 89.5, 90.0, 90.4})
        // A scale of NaN makes a map that samples nothing.
        for (const double scale : {0.8, 1.3, std::numeric_limits<double>::quiet_NaN()})
            for (const Part& part : parts)
                for (const std::vector<BYTE>* source : {&mixed, &opaque, &clear})
                    for (const float opacity : {1.f, 0.6f})
                        for (const Put put : {Put::OverPixels, Put::OverNothing, Put::Copy,
                                              Put::OverBelow, Put::OverBelowInPlace}) {
                            SCOPED_TRACE(testing::Message()
                                         << degrees << " degrees, scale " << scale << ", part "
                                         << part.rect.left << ", source "
                                         << (source == &mixed    ? "mixed"
                                             : source == &opaque ? "opaque"
                                                                 : "clear")
                                         << ", opacity " << opacity << ", put " << int(put));
                            // Device to source: the turn and scale about the centres undone.
                            const double a = degrees * 3.14159265358979 / 180;
                            AffineSample8 s;
                            s.base = source->data();
                            s.pitch = 4 * std::size_t(kW);
                            s.opaque = source == &opaque && opacity == 1.f;
                            s.reach = part.reach;
                            s.srcRect = part.rect;
                            s.t[0][0] = std::cos(a) / scale, s.t[1][0] = std::sin(a) / scale;
                            s.t[0][1] = -std::sin(a) / scale, s.t[1][1] = std::cos(a) / scale;
                            const double cx = kTargetW / 2.0, cy = kTargetH / 2.0;
                            s.t[2][0] = kW / 2.0 - (cx * s.t[0][0] + cy * s.t[1][0]);
                            s.t[2][1] = kH / 2.0 - (cx * s.t[0][1] + cy * s.t[1][1]);
                            s.t[2][2] = 1;
                            s.opacity = opacity;
                            s.over = put != Put::Copy;
                            s.overNothing = put == Put::OverNothing;
                            const auto [fast, general] = FastAndGeneral([&] {
                                std::vector<BYTE> out = put == Put::OverNothing
                                                            ? std::vector<BYTE>(below.size(), 0)
                                                            : below;
                                for (LONG y = 0; y < kTargetH; ++y) {
                                    // Whole rows, and pieces that start and end inside blocks.
                                    const LONG x0 = y % 3 == 0 ? 0 : 5,
                                               x1 = y % 3 == 0 ? kTargetW : kTargetW - 3;
                                    const std::size_t at =
                                        4 * (std::size_t(y) * kTargetW + std::size_t(x0));
                                    if (put == Put::OverBelow)
                                        SampleAffineOverBgra8(s, y, x0, x1, below.data() + at,
                                                              out.data() + at);
                                    else if (put == Put::OverBelowInPlace)
                                        SampleAffineOverBgra8(s, y, x0, x1, out.data() + at,
                                                              out.data() + at);
                                    else
                                        SampleAffineBgra8(s, y, x0, x1, out.data() + at);
                                }
                                return out;
                            });
                            ASSERT_EQ(fast, general);
                        }
}

TEST(FusedRowsTest, StoringFloatRowsOverEightBitsClampsAsTheGeneralPathDoes) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> value(-0.25f, 1.25f);
    for (const LONG count : kFusedRowCounts) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        std::vector<float> src(std::size_t(count) * 4);
        for (float& v : src)
            v = value(rng);
        // A NaN and values on the rounding edges.
        src[0] = std::nanf("");
        src[std::size_t(count) * 4 - 1] = 0.5f / 255.f;
        const auto dst = Premultiplied(std::size_t(count), 7u + unsigned(count));
        const auto [fast, general] = FastAndGeneral([&] {
            std::vector<BYTE> out = dst;
            OverStoreBgra8(src.data(), out.data(), count);
            return out;
        });
        EXPECT_EQ(fast, general);
    }
}

// The sums in order of the taps, as a per-pixel loop computes them.
std::vector<float> ReferenceTaps(const std::vector<const float*>& rows, const std::vector<float>& w,
                                 std::size_t m, std::size_t first) {
    std::vector<float> o(m);
    for (std::size_t q = 0; q < m; ++q) {
        float acc = 0.f;
        for (std::size_t k = 0; k < w.size(); ++k)
            acc += w[k] * rows[first + k][q];
        o[q] = acc;
    }
    return o;
}

TEST(FusedRowsTest, WeightedTapsSumInTapOrderWhateverTheWidth) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> value(0.f, 1.f);
    const std::vector<float> w = {0.05f, 0.1f, 0.2f, 0.3f, 0.2f, 0.1f, 0.05f};
    for (const std::size_t m : {std::size_t(1), std::size_t(15), std::size_t(64), std::size_t(127),
                                std::size_t(128), std::size_t(129), std::size_t(1000)}) {
        SCOPED_TRACE(testing::Message() << "m " << m);
        // Rows of a column of taps, each spaced by the same stride, as both the horizontal
        // (stride 4) and the vertical pass see them.
        const std::size_t stride = m + 4;
        std::vector<float> data(stride * (w.size() + 3));
        for (float& v : data)
            v = value(rng);
        std::vector<const float*> rows;
        for (std::size_t k = 0; k < w.size() + 3; ++k)
            rows.push_back(data.data() + k * stride);
        std::vector<float> o(m);
        WeightedTaps(data.data(), std::ptrdiff_t(stride), w.data(), w.size(), o.data(), m);
        EXPECT_EQ(o, ReferenceTaps(rows, w, m, 0));
        WeightedRows(rows.data() + 1, w.data(), w.size(), o.data(), m);
        EXPECT_EQ(o, ReferenceTaps(rows, w, m, 1));
        std::vector<float> four(4 * m);
        float* outs[4] = {four.data(), four.data() + m, four.data() + 2 * m, four.data() + 3 * m};
        WeightedRows4(rows.data(), w.data(), w.size(), outs, m);
        for (std::size_t j = 0; j < 4; ++j)
            EXPECT_EQ(std::vector<float>(outs[j], outs[j] + m), ReferenceTaps(rows, w, m, j))
                << "output row " << j;
    }
}

// The fixed-point blur's vector loops against its scalar ones: the same values, for every width
// that leaves vector tails, for one to eight output rows, for kernels whose weights fit the
// registers and a longer one, with the extreme inputs (0 and 255) mixed in so that the sums
// reach the top of their 16 bits.
TEST(FusedRowsTest, FixedPointBlurRowsGiveTheScalarValues) {
    std::mt19937 rng(29);
    for (const float sigma : {1.f, 3.f, 4.5f, 10.f}) {
        const std::vector<float> wf = GaussianWeights(sigma);
        const std::vector<UINT16> w = FixedWeights(wf);
        const std::size_t taps = w.size();
        for (const LONG count : kFusedRowCounts) {
            SCOPED_TRACE(testing::Message() << "sigma " << sigma << ", " << count << " pixels");
            const std::size_t m = std::size_t(count) * 4;
            // Rows of bytes: random, all opaque white, all transparent.
            std::vector<std::vector<BYTE>> bytes(taps + 7);
            for (std::size_t k = 0; k < bytes.size(); ++k) {
                bytes[k] = Premultiplied(std::size_t(count) + taps, unsigned(rng()));
                if (k % 5 == 1)
                    std::fill(bytes[k].begin(), bytes[k].end(), BYTE(255));
                if (k % 5 == 3)
                    std::fill(bytes[k].begin(), bytes[k].end(), BYTE(0));
            }
            struct Result {
                std::vector<std::vector<UINT16>> wide, along;
                std::vector<std::vector<BYTE>> asBytes[8];
                std::vector<std::vector<float>> asFloat[8];
            };
            auto run = [&] {
                Result r;
                for (const auto& b : bytes) {
                    // The horizontal pass reads taps - 1 pixels beyond the row.
                    std::vector<UINT16> wide(m + 4 * (taps - 1));
                    WidenBgra8(b.data(), LONG(wide.size() / 4), wide.data());
                    std::vector<UINT16> along(m);
                    FixedTaps(wide.data(), w.data(), taps, along.data(), m);
                    r.wide.push_back(std::move(wide));
                    r.along.push_back(std::move(along));
                }
                std::vector<const UINT16*> rows;
                for (const auto& a : r.along)
                    rows.push_back(a.data());
                for (int n = 1; n <= 8; ++n) {
                    r.asBytes[n - 1].assign(std::size_t(n), std::vector<BYTE>(m));
                    r.asFloat[n - 1].assign(std::size_t(n), std::vector<float>(m));
                    BYTE* ob[8] = {};
                    float* of[8] = {};
                    for (int j = 0; j < n; ++j) {
                        ob[j] = r.asBytes[n - 1][std::size_t(j)].data();
                        of[j] = r.asFloat[n - 1][std::size_t(j)].data();
                    }
                    FixedRowsToBgra8(rows.data(), w.data(), taps, ob, m, n);
                    FixedRowsToFloat(rows.data(), w.data(), taps, of, m, n);
                }
                return r;
            };
            SetFastPathsEnabled(true);
            const Result fast = run();
            SetFastPathsEnabled(false);
            const Result general = run();
            SetFastPathsEnabled(true);
            EXPECT_EQ(fast.wide, general.wide);
            EXPECT_EQ(fast.along, general.along);
            for (int n = 0; n < 8; ++n) {
                EXPECT_EQ(fast.asBytes[n], general.asBytes[n]) << n + 1 << " rows";
                EXPECT_EQ(fast.asFloat[n], general.asFloat[n]) << n + 1 << " rows";
            }
        }
    }
}

TEST(FusedRowsTest, StreamingBytesCopiesThemAtEveryAlignmentAndLength) {
    std::vector<BYTE> from(300), to(320);
    for (std::size_t i = 0; i < from.size(); ++i)
        from[i] = BYTE(i * 7 + 1);
    for (const std::size_t at : {0, 1, 4, 15, 16, 17})
        for (const std::size_t bytes : {0, 1, 15, 16, 17, 100, 244, 300}) {
            SCOPED_TRACE(testing::Message() << at << " bytes in, " << bytes << " bytes");
            std::fill(to.begin(), to.end(), BYTE(0xEE));
            StreamBytes(to.data() + at, from.data(), bytes);
            StreamFence();
            EXPECT_TRUE(std::equal(from.begin(), from.begin() + std::ptrdiff_t(bytes),
                                   to.begin() + std::ptrdiff_t(at)));
            const auto untouched = [](auto first, auto last) {
                return std::all_of(first, last, [](BYTE b) { return b == 0xEE; });
            };
            EXPECT_TRUE(untouched(to.begin(), to.begin() + std::ptrdiff_t(at)));
            EXPECT_TRUE(untouched(to.begin() + std::ptrdiff_t(at + bytes), to.end()));
        }
}

class FusedDrawTest : public D2DTest {
protected:
    void TearDown() override { SetD2DFastPaths(TRUE); }

    // The bytes of a w x h 8-bit target over the start pixels after draw: on the fused paths
    // first, then on the general ones.
    std::array<std::vector<BYTE>, 2> DrawnBothWays(UINT32 w, UINT32 h,
                                                   const std::vector<BYTE>& start,
                                                   const std::function<void()>& draw) {
        std::array<std::vector<BYTE>, 2> results;
        for (int general = 0; general < 2; ++general) {
            SetD2DFastPaths(general ? FALSE : TRUE);
            const auto target = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, start.data(), w * 4);
            Draw(target.Get(), draw);
            results[std::size_t(general)] = Read(target.Get());
        }
        return results;
    }
};

struct Placement {
    const char* name;
    D2D1_MATRIX_3X2_F world;
    float opacity;
    D2D1_RECT_F source; // empty: the whole bitmap
};

// Bitmaps drawn through each placement into an 8-bit target over random pixels: sampled in place
// and composited in 8 bits, or sampled and composited through float rows.
TEST_F(FusedDrawTest, DrawBitmapGivesTheSameBytesOnTheFusedAndTheGeneralPath) {
    constexpr UINT32 kW = 45, kH = 29;
    const D2D1_POINT_2F c{22.f, 14.f};
    const Placement placements[] = {
        {"identity at half opacity", D2D1::IdentityMatrix(), 0.5f, {}},
        {"whole-pixel offset", D2D1::TranslationMatrix(3.f, -2.f), 1.f, {}},
        {"fractional offset", D2D1::TranslationMatrix(2.25f, 1.5f), 1.f, {}},
        {"scale", D2D1::ScaleMatrix(0.8f, 0.8f, c), 1.f, {}},
        {"scale and rotation",
         D2D1::Multiply(D2D1::ScaleMatrix(0.8f, 0.8f, c), D2D1::RotationMatrix(12.f, c)),
         0.7f,
         {}},
        {"enlarging rotation",
         D2D1::Multiply(D2D1::ScaleMatrix(1.7f, 1.3f, c), D2D1::RotationMatrix(45.f, c)),
         1.f,
         {}},
        {"mirror", D2D1_MATRIX_3X2_F{-1.f, 0.f, 0.f, 1.f, float(kW), 0.f}, 1.f, {}},
        {"part of the source", D2D1::RotationMatrix(-20.f, c), 1.f, {5.5f, 3.f, 31.f, 20.25f}},
    };
    const auto below = Premultiplied(std::size_t(kW) * kH, 11);
    const auto picture = Premultiplied(std::size_t(kW) * kH, 12);
    // Over a transparent clear the target's pixels are known and not read; a second draw must
    // read what the first one left.
    for (const bool cleared : {false, true})
        for (const Placement& p : placements)
            for (const D2D1_ALPHA_MODE alpha :
                 {D2D1_ALPHA_MODE_PREMULTIPLIED, D2D1_ALPHA_MODE_IGNORE}) {
                SCOPED_TRACE(testing::Message() << p.name << ", alpha mode " << alpha
                                                << (cleared ? ", over a clear, twice" : ""));
                const auto props = D2D1::BitmapProperties1(
                    D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, alpha));
                ComPtr<ID2D1Bitmap1> source;
                ASSERT_EQ(context->CreateBitmap({kW, kH}, picture.data(), kW * 4, &props, &source),
                          S_OK);
                const bool part = p.source.right > p.source.left;
                const auto results = DrawnBothWays(kW, kH, below, [&] {
                    if (cleared)
                        context->Clear(nullptr);
                    context->SetTransform(&p.world);
                    for (int times = cleared ? 2 : 1; times > 0; --times)
                        context->DrawBitmap(source.Get(), nullptr, p.opacity,
                                            D2D1_INTERPOLATION_MODE_LINEAR,
                                            part ? &p.source : nullptr);
                });
                EXPECT_EQ(results[0], results[1]);
                // The draw changed the target.
                EXPECT_NE(results[0], below);
            }
}

// A turned bitmap over a wide target of odd size, so that the rows leave vector tails and the
// source's edges cross the rows at every slant; whole, and through source rectangles down to one
// column, whose taps are clamped into the rectangle.
TEST_F(FusedDrawTest, TurnedBitmapsOverAWideTargetGiveTheGeneralBytes) {
    constexpr UINT32 kW = 301, kH = 53, kSourceW = 277, kSourceH = 41;
    const auto below = Premultiplied(std::size_t(kW) * kH, 13);
    const auto picture = Premultiplied(std::size_t(kSourceW) * kSourceH, 14);
    const auto props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_NONE,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ComPtr<ID2D1Bitmap1> source;
    ASSERT_EQ(
        context->CreateBitmap({kSourceW, kSourceH}, picture.data(), kSourceW * 4, &props, &source),
        S_OK);
    const D2D1_POINT_2F c{150.f, 26.f};
    const D2D1_RECT_F whole{0, 0, float(kSourceW), float(kSourceH)}, box{60, 4, 240, 48};
    for (const D2D1_RECT_F& part : {whole, D2D1_RECT_F{5, 3, 200, 37}, D2D1_RECT_F{10, 2, 11, 40},
                                    D2D1_RECT_F{10.5f, 2, 12.5f, 40}})
        for (const float degrees : {12.f, -33.f, 90.f}) {
            SCOPED_TRACE(testing::Message()
                         << degrees << " degrees, source " << part.left << "," << part.top << " to "
                         << part.right << "," << part.bottom);
            const D2D1_MATRIX_3X2_F world =
                D2D1::Multiply(D2D1::ScaleMatrix(1.1f, 0.9f, c), D2D1::RotationMatrix(degrees, c));
            const auto results = DrawnBothWays(kW, kH, below, [&] {
                context->SetTransform(&world);
                // Parts are stretched over most of the target, so that they reach it.
                context->DrawBitmap(source.Get(), part.right == whole.right ? nullptr : &box, 0.8f,
                                    D2D1_INTERPOLATION_MODE_LINEAR, &part);
            });
            EXPECT_EQ(results[0], results[1]);
            EXPECT_NE(results[0], below);
        }
}

// Turned bitmaps narrower than the sampler's 32-pixel window of source columns, whose windows
// reach past the last row's end: they read only the bitmap's bytes and give the general ones.
TEST_F(FusedDrawTest, NarrowTurnedBitmapsGiveTheGeneralBytes) {
    constexpr UINT32 kW = 61, kH = 47;
    const auto below = Premultiplied(std::size_t(kW) * kH, 15);
    const D2D1_POINT_2F c{30.f, 23.f};
    for (const UINT32 sourceW : {5u, 19u, 31u}) {
        const UINT32 sourceH = 37;
        const auto picture = Premultiplied(std::size_t(sourceW) * sourceH, 16 + sourceW);
        // Exactly as wide as its pixels: the last row ends where the bitmap's bytes do.
        const auto source =
            MakeBitmap(sourceW, sourceH, DXGI_FORMAT_B8G8R8A8_UNORM, picture.data(), sourceW * 4);
        for (const float degrees : {12.f, -70.f}) {
            SCOPED_TRACE(testing::Message() << sourceW << " columns, " << degrees << " degrees");
            const D2D1_MATRIX_3X2_F world = D2D1::Multiply(
                D2D1::TranslationMatrix(c.x - sourceW / 2.f, c.y - sourceH / 2.f),
                D2D1::Multiply(D2D1::ScaleMatrix(1.2f, 1.1f, c), D2D1::RotationMatrix(degrees, c)));
            const auto results = DrawnBothWays(kW, kH, below, [&] {
                context->SetTransform(&world);
                context->DrawBitmap(source.Get(), nullptr, 0.9f);
            });
            EXPECT_EQ(results[0], results[1]);
            EXPECT_NE(results[0], below);
        }
    }
}

// Unturned bitmaps, whose taps lie at evenly spaced columns of one row pair: drawn whole, at
// half size and shifted by fractions, over pixels and over a clear, with their edges inside the
// odd-sized target and beyond it, so that some vectors meet the source's last row and column.
TEST_F(FusedDrawTest, UnturnedBitmapsGiveTheGeneralBytesAtEveryOffset) {
    constexpr UINT32 kW = 301, kH = 53, kSourceW = 283, kSourceH = 61;
    const auto below = Premultiplied(std::size_t(kW) * kH, 15);
    const auto picture = Premultiplied(std::size_t(kSourceW) * kSourceH, 16);
    const auto props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_NONE,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ComPtr<ID2D1Bitmap1> source;
    ASSERT_EQ(
        context->CreateBitmap({kSourceW, kSourceH}, picture.data(), kSourceW * 4, &props, &source),
        S_OK);
    const Placement placements[] = {
        {"whole", D2D1::TranslationMatrix(7.f, -3.f), 0.6f, {}},
        {"fractional offset", D2D1::TranslationMatrix(30.25f, 2.75f), 1.f, {}},
        {"half size",
         D2D1::Multiply(D2D1::ScaleMatrix(0.5f, 0.5f, {}), D2D1::TranslationMatrix(150.f, 20.f)),
         0.5f,
         {}},
        {"half size at a fraction",
         D2D1::Multiply(D2D1::ScaleMatrix(0.5f, 0.5f, {}), D2D1::TranslationMatrix(3.25f, -4.5f)),
         1.f,
         {}},
        {"half size, part of the source",
         D2D1::ScaleMatrix(0.5f, 0.5f, {}),
         1.f,
         {17.f, 9.f, 250.f, 55.f}},
        {"nearly half size", D2D1::ScaleMatrix(0.499f, 0.5f, {}), 1.f, {}},
    };
    for (const bool cleared : {false, true})
        for (const Placement& p : placements) {
            SCOPED_TRACE(testing::Message() << p.name << (cleared ? ", over a clear" : ""));
            const bool part = p.source.right > p.source.left;
            const auto results = DrawnBothWays(kW, kH, below, [&] {
                if (cleared)
                    context->Clear(nullptr);
                context->SetTransform(&p.world);
                context->DrawBitmap(source.Get(), nullptr, p.opacity,
                                    D2D1_INTERPOLATION_MODE_LINEAR, part ? &p.source : nullptr);
            });
            EXPECT_EQ(results[0], results[1]);
            EXPECT_NE(results[0], below);
        }
}

// The layer renderer's combinations: two full bitmaps through a composite or blend effect drawn
// with source-copy, and a blurred bitmap drawn over a target, at whole-pixel offsets and clipped.
TEST_F(FusedDrawTest, CombinationsGiveTheGeneralBytesAndBlursStayWithinAStepOfThem) {
    constexpr UINT32 kW = 41, kH = 150; // taller than a band, odd width
    const auto lower = Premultiplied(std::size_t(kW) * kH, 21);
    const auto upper = Premultiplied(std::size_t(kW) * kH, 22);
    const auto below = MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM, lower.data(), kW * 4);
    const auto above = MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM, upper.data(), kW * 4);
    struct Case {
        const char* name;
        int blend; // -1: composite source-over; -2: Gaussian blur of the upper bitmap, -3: the
                   // same over a transparent clear
        D2D1_POINT_2F offset;
        bool clip;
        UINT32 border;
    };
    const Case cases[] = {
        {"composite", -1, {0, 0}, false, 0},
        {"composite clipped", -1, {0, 0}, true, 0},
        {"screen", D2D1_BLEND_MODE_SCREEN, {0, 0}, false, 0},
        {"multiply moved", D2D1_BLEND_MODE_MULTIPLY, {-3, 2}, false, 0},
        {"darken", D2D1_BLEND_MODE_DARKEN, {0, 0}, false, 0},
        {"lighten", D2D1_BLEND_MODE_LIGHTEN, {0, 0}, true, 0},
        {"exclusion", D2D1_BLEND_MODE_EXCLUSION, {0, 0}, false, 0},
        {"overlay (no fused row)", D2D1_BLEND_MODE_OVERLAY, {0, 0}, false, 0},
        {"hard-border blur", -2, {0, 0}, false, D2D1_BORDER_MODE_HARD},
        {"soft-border blur", -2, {0, 0}, false, D2D1_BORDER_MODE_SOFT},
        {"blur moved and clipped", -2, {4, -5}, true, D2D1_BORDER_MODE_HARD},
        {"blur over a clear", -3, {0, 0}, false, D2D1_BORDER_MODE_SOFT},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ComPtr<ID2D1Effect> effect;
        const bool blur = k.blend <= -2;
        if (blur) {
            effect = Effect(CLSID_D2D1GaussianBlur);
            ASSERT_EQ(effect->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 3.f), S_OK);
            ASSERT_EQ(effect->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, k.border), S_OK);
            effect->SetInput(0, above.Get());
        } else {
            effect = Effect(k.blend == -1 ? CLSID_D2D1Composite : CLSID_D2D1Blend);
            if (k.blend >= 0) {
                ASSERT_EQ(effect->SetValue(D2D1_BLEND_PROP_MODE, UINT32(k.blend)), S_OK);
            }
            effect->SetInput(0, below.Get());
            effect->SetInput(1, above.Get());
        }
        ComPtr<ID2D1Image> image;
        effect->GetOutput(&image);
        const D2D1_COMPOSITE_MODE mode =
            blur ? D2D1_COMPOSITE_MODE_SOURCE_OVER : D2D1_COMPOSITE_MODE_SOURCE_COPY;
        const auto results = DrawnBothWays(kW, kH, lower, [&] {
            if (k.blend == -3)
                context->Clear(nullptr);
            if (k.clip)
                context->PushAxisAlignedClip({3.f, 7.f, 30.f, 120.f}, D2D1_ANTIALIAS_MODE_ALIASED);
            context->DrawImage(image.Get(), &k.offset, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                               mode);
            if (k.clip)
                context->PopAxisAlignedClip();
        });
        EXPECT_NE(results[0], lower);
        SetD2DFastPaths(TRUE);
        if (!blur || !FixedBlurActive()) {
            EXPECT_EQ(results[0], results[1]);
            continue;
        }
        // The fixed-point blur stays within a fifth of a step of the float sums, so it rounds to
        // the same byte or, near a rounding edge, to the next one.
        ASSERT_EQ(results[0].size(), results[1].size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < results[0].size(); ++i) {
            const int d = std::abs(int(results[0][i]) - int(results[1][i]));
            EXPECT_LE(d, 1) << "byte " << i;
            differing += d != 0;
        }
        EXPECT_LT(differing, results[0].size() / 20);
    }
}

// A combination whose upper input is an effect streams the effect's rows into the combination as
// they are made: where the effect makes 8-bit rows, the bytes are those of the effect drawn into
// a bitmap of its own and combined with the lower one; where it makes float rows or cannot
// stream, those of the general path.
TEST_F(FusedDrawTest, CombinationsOverAStreamedEffectGiveTheBytesOfTheEffectDrawnFirst) {
    constexpr UINT32 kW = 45, kH = 170; // several chunks of rows, odd width
    const auto lower = Premultiplied(std::size_t(kW) * kH, 31);
    const auto upper = Premultiplied(std::size_t(kW) * kH, 32);
    const auto above = MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM, upper.data(), kW * 4);
    struct Case {
        const char* name;
        int blend;        // -1: composite source-over
        bool directional; // a directional blur, which does not stream
        UINT32 border;
        D2D1_POINT_2F offset;
        bool clip;
        bool inPlace; // the target is the lower input
    };
    const Case cases[] = {
        {"composite over a blur", -1, false, D2D1_BORDER_MODE_HARD, {0, 0}, false, false},
        {"screen over a blur",
         D2D1_BLEND_MODE_SCREEN,
         false,
         D2D1_BORDER_MODE_HARD,
         {0, 0},
         false,
         false},
        {"soft-border blur, clipped", -1, false, D2D1_BORDER_MODE_SOFT, {0, 0}, true, false},
        {"moved", D2D1_BLEND_MODE_MULTIPLY, false, D2D1_BORDER_MODE_HARD, {0, 3}, true, false},
        {"in place", -1, false, D2D1_BORDER_MODE_HARD, {0, 0}, false, true},
        {"directional blur", -1, true, D2D1_BORDER_MODE_HARD, {0, 0}, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ComPtr<ID2D1Effect> blur;
        if (k.directional) {
            blur = Effect(CLSID_D2D1DirectionalBlur);
            ASSERT_EQ(blur->SetValue(D2D1_DIRECTIONALBLUR_PROP_STANDARD_DEVIATION, 2.f), S_OK);
        } else {
            blur = Effect(CLSID_D2D1GaussianBlur);
            ASSERT_EQ(blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 3.f), S_OK);
            ASSERT_EQ(blur->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, k.border), S_OK);
        }
        blur->SetInput(0, above.Get());
        ComPtr<ID2D1Image> blurred;
        blur->GetOutput(&blurred);
        // The effect drawn into a bitmap of its own (bitmaps combine in 8 bits).
        const auto drawn = MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM);
        Draw(drawn.Get(), [&] {
            context->DrawImage(blurred.Get(), nullptr, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                               D2D1_COMPOSITE_MODE_SOURCE_COPY);
        });
        std::array<std::vector<BYTE>, 2> results;
        for (int way = 0; way < 2; ++way) {
            const auto target =
                MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM, lower.data(), kW * 4);
            const auto below =
                k.inPlace ? target
                          : MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM, lower.data(), kW * 4);
            auto combine = Effect(k.blend == -1 ? CLSID_D2D1Composite : CLSID_D2D1Blend);
            if (k.blend >= 0) {
                ASSERT_EQ(combine->SetValue(D2D1_BLEND_PROP_MODE, UINT32(k.blend)), S_OK);
            }
            combine->SetInput(0, below.Get());
            // The other way: the effect drawn first, or the general path.
            combine->SetInput(1, way == 0 || k.directional ? blurred.Get() : drawn.Get());
            SetD2DFastPaths(way == 1 && k.directional ? FALSE : TRUE);
            ComPtr<ID2D1Image> image;
            combine->GetOutput(&image);
            Draw(target.Get(), [&] {
                if (k.clip)
                    context->PushAxisAlignedClip({3.f, 7.f, 40.f, 150.f},
                                                 D2D1_ANTIALIAS_MODE_ALIASED);
                context->DrawImage(image.Get(), &k.offset, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                                   D2D1_COMPOSITE_MODE_SOURCE_COPY);
                if (k.clip)
                    context->PopAxisAlignedClip();
            });
            results[std::size_t(way)] = Read(target.Get());
            SetD2DFastPaths(TRUE);
        }
        EXPECT_NE(results[0], lower);
        EXPECT_EQ(results[0], results[1]);
    }
}

// The 8-bit blur against a direct two-dimensional convolution of the bytes, in doubles.
TEST_F(FusedDrawTest, BlurringEightBitsStaysWithinRoundingOfTheExactConvolution) {
    constexpr UINT32 kW = 37, kH = 70;
    constexpr float kSigma = 2.f;
    constexpr int r = 6; // ceil(3 sigma)
    const auto bytes = Premultiplied(std::size_t(kW) * kH, 41);
    const auto source = MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM, bytes.data(), kW * 4);
    auto blur = Effect(CLSID_D2D1GaussianBlur);
    ASSERT_EQ(blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, kSigma), S_OK);
    ASSERT_EQ(blur->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD)),
              S_OK);
    blur->SetInput(0, source.Get());
    ComPtr<ID2D1Image> image;
    blur->GetOutput(&image);
    const auto target = MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM);
    Draw(target.Get(), [&] {
        context->DrawImage(image.Get(), nullptr, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                           D2D1_COMPOSITE_MODE_SOURCE_COPY);
    });
    const auto got = Read(target.Get());
    double norm = 0;
    for (int d = -r; d <= r; ++d)
        norm += std::exp(-d * d / (2.0 * kSigma * kSigma));
    double worst = 0;
    for (int y = 0; y < int(kH); ++y)
        for (int x = 0; x < int(kW); ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        if (sx < 0 || sy < 0 || sx >= int(kW) || sy >= int(kH))
                            continue; // transparent outside the bitmap
                        sum += std::exp(-(dx * dx + dy * dy) / (2.0 * kSigma * kSigma)) *
                               bytes[(std::size_t(sy) * kW + sx) * 4 + c];
                    }
                const double exact = sum / (norm * norm);
                const std::size_t i = (std::size_t(y) * kW + x) * 4 + c;
                worst = std::max(worst, std::fabs(got[i] - exact));
            }
    // Rounding to bytes is worth half a step; the sums may add a fifth of one.
    EXPECT_LE(worst, 0.7);
}

TEST_F(FusedDrawTest, ClearingAnEightBitTargetFillsTheClipWithTheStoredColour) {
    constexpr UINT32 kW = 19, kH = 9;
    const auto start = Premultiplied(std::size_t(kW) * kH, 31);
    const D2D1_COLOR_F colours[] = {{0.2f, 0.4f, 0.6f, 0.8f},
                                    {1.f, 1.f, 1.f, 1.f},
                                    {0.f, 0.f, 0.f, 0.f},
                                    {1.5f, -0.5f, 0.5f, 0.5f}};
    for (const D2D1_COLOR_F& colour : colours)
        for (const bool clip : {false, true}) {
            SCOPED_TRACE(testing::Message() << "colour " << colour.r << "," << colour.g << ","
                                            << colour.b << "," << colour.a << " clip " << clip);
            const auto results = DrawnBothWays(kW, kH, start, [&] {
                if (clip)
                    context->PushAxisAlignedClip({2.f, 1.f, 11.f, 6.f},
                                                 D2D1_ANTIALIAS_MODE_ALIASED);
                context->Clear(colour);
                if (clip)
                    context->PopAxisAlignedClip();
            });
            EXPECT_EQ(results[0], results[1]);
        }
}

// Odd, and large enough that the store of its pixels is kept for the next bitmap of the size.
constexpr UINT32 kStoreW = 257, kStoreH = 263;

// Zeros a bitmap owes (a new one on a reused store, or one cleared transparent as a whole) are
// seen by every reader, and draws that skip writing them give the bytes of a bitmap that holds
// them.
class OwedZerosTest : public FusedDrawTest {
protected:
    // A bitmap with written zeros, or a new one on a store left full of other bytes.
    ComPtr<ID2D1Bitmap1> Blank(bool owed,
                               D2D1_BITMAP_OPTIONS options = D2D1_BITMAP_OPTIONS_TARGET) {
        if (!owed) {
            const std::vector<BYTE> zeros(std::size_t(kStoreW) * kStoreH * 4, 0);
            return MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, zeros.data(),
                              kStoreW * 4, options);
        }
        const std::vector<BYTE> dirt(std::size_t(kStoreW) * kStoreH * 4, 0xAB);
        MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, dirt.data(), kStoreW * 4);
        EXPECT_GE(rfd2d::PixelStore::KeptBytes(), dirt.size());
        return MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr, 0, options);
    }
    // A layer's premultiplied bytes, the same made opaque, and the picture below it.
    struct LayerOverAPicture {
        std::vector<BYTE> layer, opaque, lower;
        explicit LayerOverAPicture(unsigned seed)
            : layer(Premultiplied(kPixels, seed - 2)), opaque(Premultiplied(kPixels, seed)),
              lower(Premultiplied(kPixels, seed - 1)) {
            for (std::size_t p = 3; p < opaque.size(); p += 4)
                opaque[p] = 255;
        }
        static constexpr std::size_t kPixels = std::size_t(kStoreW) * kStoreH;
    };
    ComPtr<ID2D1Bitmap1> Store(const std::vector<BYTE>& bytes) {
        return MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, bytes.data(), kStoreW * 4);
    }
    // A store-sized bitmap of the bytes whose alpha is ignored: drawn, it is opaque.
    ComPtr<ID2D1Bitmap1> IgnoringAlpha(const std::vector<BYTE>& bytes) {
        const D2D1_BITMAP_PROPERTIES1 ignoreAlpha = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_NONE,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE));
        ComPtr<ID2D1Bitmap1> bitmap;
        EXPECT_EQ(context->CreateBitmap({kStoreW, kStoreH}, bytes.data(), kStoreW * 4, &ignoreAlpha,
                                        &bitmap),
                  S_OK);
        return bitmap;
    }
    // The bytes of `below` combined (composite source-over at blend -1, else the blend mode) with
    // a layer that drawLayer draws into a fresh target first, in one drawing, as a frame is
    // composed: the layer stays owed until the combination reads it.
    std::vector<BYTE> CombinedInOneDrawing(ID2D1Bitmap1* below, int blend,
                                           const std::function<void()>& drawLayer) {
        const auto target = Blank(true), result = Blank(true);
        ComPtr<ID2D1Effect> combine = Effect(blend == -1 ? CLSID_D2D1Composite : CLSID_D2D1Blend);
        if (blend >= 0) {
            EXPECT_EQ(combine->SetValue(D2D1_BLEND_PROP_MODE, UINT32(blend)), S_OK);
        }
        combine->SetInput(0, below);
        combine->SetInput(1, target.Get());
        ComPtr<ID2D1Image> image;
        combine->GetOutput(&image);
        Draw(target.Get(), [&] {
            drawLayer();
            context->SetTarget(result.Get());
            context->DrawImage(image.Get());
        });
        return Read(result.Get());
    }
};

TEST_F(OwedZerosTest, EveryReaderOfANewBitmapOnAReusedStoreSeesZeros) {
    const auto picture = Premultiplied(std::size_t(kStoreW) * kStoreH, 51);
    const BYTE patch[5 * 3 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    struct Reader {
        const char* name;
        std::function<std::vector<BYTE>(bool owed)> read;
    };
    const Reader readers[] = {
        {"read back", [&](bool owed) { return Read(Blank(owed).Get()); }},
        {"mapped",
         [&](bool owed) {
             const auto b =
                 Blank(owed, D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW);
             D2D1_MAPPED_RECT mapped{};
             EXPECT_EQ(b->Map(D2D1_MAP_OPTIONS_READ, &mapped), S_OK);
             std::vector<BYTE> bytes(mapped.bits,
                                     mapped.bits + std::size_t(kStoreH) * mapped.pitch);
             EXPECT_EQ(b->Unmap(), S_OK);
             return bytes;
         }},
        {"drawn as a bitmap and as an image over a picture",
         [&](bool owed) {
             const auto blank = Blank(owed);
             const auto target = MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM,
                                            picture.data(), kStoreW * 4);
             Draw(target.Get(), [&] {
                 context->DrawBitmap(blank.Get(), nullptr, 0.5f);
                 context->DrawImage(blank.Get());
             });
             return Read(target.Get());
         }},
        {"written in part from memory",
         [&](bool owed) {
             const auto b = Blank(owed);
             const D2D1_RECT_U corner{kStoreW - 5, kStoreH - 3, kStoreW, kStoreH};
             EXPECT_EQ(b->CopyFromMemory(&corner, patch, 5 * 4), S_OK);
             return Read(b.Get());
         }},
        {"copied into in part",
         [&](bool owed) {
             const auto b = Blank(owed);
             const auto from = MakeBitmap(5, 3, DXGI_FORMAT_B8G8R8A8_UNORM, patch, 5 * 4);
             const D2D1_POINT_2U at{3, 100};
             EXPECT_EQ(b->CopyFromBitmap(&at, from.Get(), nullptr), S_OK);
             return Read(b.Get());
         }},
        {"filled in part",
         [&](bool owed) {
             const auto b = Blank(owed);
             ComPtr<ID2D1SolidColorBrush> brush;
             EXPECT_EQ(context->CreateSolidColorBrush({0.2f, 0.4f, 0.6f, 0.8f}, &brush), S_OK);
             Draw(b.Get(), [&] {
                 context->FillRectangle({10.5f, 7.f, 99.f, 200.5f}, brush.Get());
             });
             return Read(b.Get());
         }},
    };
    for (const Reader& reader : readers)
        for (const bool general : {false, true}) {
            SCOPED_TRACE(testing::Message() << reader.name << (general ? ", general path" : ""));
            SetD2DFastPaths(general ? FALSE : TRUE);
            EXPECT_EQ(reader.read(true), reader.read(false));
        }
}

// Clears, and composites drawn over transparent targets, which store the composite without
// reading or first zeroing the target when they cover all of it.
TEST_F(OwedZerosTest, ClearsAndCompositesOverTransparentTargetsGiveTheGeneralBytes) {
    const std::size_t n = std::size_t(kStoreW) * kStoreH;
    const auto lower = Premultiplied(n, 61), upper = Premultiplied(n, 62),
               old = Premultiplied(n, 63);
    const auto below =
        MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, lower.data(), kStoreW * 4);
    const auto above =
        MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, upper.data(), kStoreW * 4);
    enum class Start { Picture, ClearedPicture, New };
    struct Case {
        const char* name;
        Start start;
        D2D1_POINT_2F offset;
        bool clip;
        bool inPlace; // the target is the composite's lower input
        D2D1_COLOR_F clear;
        bool composite;
    };
    const D2D1_COLOR_F none{0, 0, 0, 0}, halfRed{1, 0, 0, 0.5f};
    const Case cases[] = {
        {"transparent clear", Start::Picture, {0, 0}, false, false, none, false},
        {"coloured clear", Start::New, {0, 0}, false, false, halfRed, false},
        {"clipped transparent clear", Start::Picture, {0, 0}, true, false, none, false},
        {"composite over a clear", Start::ClearedPicture, {0, 0}, false, false, none, true},
        {"composite over a new bitmap", Start::New, {0, 0}, false, false, none, true},
        {"composite moved over a new bitmap", Start::New, {-3, 2}, false, false, none, true},
        {"composite clipped over a clear", Start::ClearedPicture, {0, 0}, true, false, none, true},
        {"composite in place over a clear", Start::ClearedPicture, {0, 0}, false, true, none, true},
        {"composite over a picture", Start::Picture, {0, 0}, false, false, none, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<BYTE> results[2];
        for (int general = 0; general < 2; ++general) {
            SetD2DFastPaths(general ? FALSE : TRUE);
            const auto target = k.start == Start::New
                                    ? Blank(true)
                                    : MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM,
                                                 old.data(), kStoreW * 4);
            if (k.start == Start::ClearedPicture)
                Draw(target.Get(), [&] { context->Clear(nullptr); });
            ComPtr<ID2D1Effect> composite = Effect(CLSID_D2D1Composite);
            composite->SetInput(0, k.inPlace ? target.Get() : below.Get());
            composite->SetInput(1, above.Get());
            ComPtr<ID2D1Image> image;
            composite->GetOutput(&image);
            Draw(target.Get(), [&] {
                if (k.clip)
                    context->PushAxisAlignedClip({3.f, 7.f, 200.f, 120.f},
                                                 D2D1_ANTIALIAS_MODE_ALIASED);
                if (k.composite)
                    context->DrawImage(image.Get(), &k.offset);
                else
                    context->Clear(&k.clear);
                if (k.clip)
                    context->PopAxisAlignedClip();
            });
            results[general] = Read(target.Get());
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_NE(results[0], old);
    }
}

// Bitmaps drawn at whole pixels over targets cleared transparent (or new on a store of other
// bytes): a drawing that covers the whole target stores it without writing the zeros first,
// and gives the general path's bytes, as do the drawings that cover only part of it.
TEST_F(OwedZerosTest, BitmapsDrawnOverTransparentTargetsGiveTheGeneralBytes) {
    const std::size_t n = std::size_t(kStoreW) * kStoreH;
    const auto picture = Premultiplied(n, 71), old = Premultiplied(n, 72);
    const auto layer =
        MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, picture.data(), kStoreW * 4);
    const auto opaqueLayer = IgnoringAlpha(picture);
    struct Case {
        const char* name;
        bool cleared; // a picture cleared transparent; else a new bitmap on a dirty store
        float opacity;
        bool opaque;
        D2D1_MATRIX_3X2_F place;
    };
    const D2D1_MATRIX_3X2_F stay = D2D1::IdentityMatrix();
    const Case cases[] = {
        {"whole over a clear", true, 1.f, false, stay},
        {"whole at half over a clear", true, 0.5f, false, stay},
        {"whole opaque over a new bitmap", false, 1.f, true, stay},
        {"whole at half over a new bitmap", false, 0.5f, false, stay},
        {"moved over a clear", true, 1.f, false, D2D1_MATRIX_3X2_F{1, 0, 0, 1, 5.f, -2.f}},
        {"moved at half over a new bitmap", false, 0.5f, false,
         D2D1_MATRIX_3X2_F{1, 0, 0, 1, -7.f, 3.f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<BYTE> results[2];
        for (int general = 0; general < 2; ++general) {
            SetD2DFastPaths(general ? FALSE : TRUE);
            const auto target = k.cleared ? MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM,
                                                       old.data(), kStoreW * 4)
                                          : Blank(true);
            Draw(target.Get(), [&] {
                if (k.cleared)
                    context->Clear(nullptr);
                context->SetTransform(&k.place);
                context->DrawBitmap(k.opaque ? opaqueLayer.Get() : layer.Get(), nullptr, k.opacity);
                context->SetTransform(&stay);
            });
            results[general] = Read(target.Get());
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_NE(results[0], old);
    }
}

// A coloured clear of a whole target is owed: a drawing covering the whole target fills each
// row just before drawing over it, and every other reader or partial drawing finds the colour
// written first. Both give the general path's bytes.
TEST_F(OwedZerosTest, DrawingsOverAColouredClearGiveTheGeneralBytes) {
    const std::size_t n = std::size_t(kStoreW) * kStoreH;
    const auto picture = Premultiplied(n, 81), old = Premultiplied(n, 82);
    const auto layer =
        MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, picture.data(), kStoreW * 4);
    const auto opaqueLayer = IgnoringAlpha(picture);
    // Opaque but for one pixel of every fifth row: those rows still need the colour below.
    auto opaqueRows = picture;
    for (std::size_t p = 0; p < n; ++p)
        opaqueRows[4 * p + 3] = (p / kStoreW) % 5 == 0 && p % kStoreW == 100 ? 128 : 255;
    const auto mostlyOpaque =
        MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, opaqueRows.data(), kStoreW * 4);
    ComPtr<ID2D1SolidColorBrush> brush;
    ASSERT_EQ(context->CreateSolidColorBrush({0.2f, 0.4f, 0.6f, 0.8f}, &brush), S_OK);
    enum class Then { Nothing, Whole, WholeOpaque, MostlyOpaque, Moved, Filled, Clipped, TwoDraws };
    struct Case {
        const char* name;
        D2D1_COLOR_F clear;
        float opacity;
        Then then;
    };
    const D2D1_COLOR_F black{0, 0, 0, 1}, halfRed{1, 0, 0, 0.5f};
    const Case cases[] = {
        {"the clear alone", halfRed, 1.f, Then::Nothing},
        {"whole over black", black, 1.f, Then::Whole},
        {"whole at half over half red", halfRed, 0.5f, Then::Whole},
        {"whole opaque over black", black, 1.f, Then::WholeOpaque},
        {"opaque rows over half red", halfRed, 1.f, Then::MostlyOpaque},
        {"opaque rows at half over half red", halfRed, 0.5f, Then::MostlyOpaque},
        {"moved over black", black, 1.f, Then::Moved},
        {"a rectangle filled over half red", halfRed, 1.f, Then::Filled},
        {"whole in a clip over black", black, 0.5f, Then::Clipped},
        {"whole twice at half over half red", halfRed, 0.5f, Then::TwoDraws},
    };
    const D2D1_MATRIX_3X2_F stay = D2D1::IdentityMatrix();
    const D2D1_MATRIX_3X2_F moved{1, 0, 0, 1, -4.f, 3.f};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<BYTE> results[2];
        for (int general = 0; general < 2; ++general) {
            SetD2DFastPaths(general ? FALSE : TRUE);
            const auto target =
                MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, old.data(), kStoreW * 4);
            Draw(target.Get(), [&] {
                context->Clear(&k.clear);
                switch (k.then) {
                case Then::Nothing:
                    break;
                case Then::Whole:
                    context->DrawBitmap(layer.Get(), nullptr, k.opacity);
                    break;
                case Then::WholeOpaque:
                    context->DrawBitmap(opaqueLayer.Get(), nullptr, k.opacity);
                    break;
                case Then::MostlyOpaque:
                    context->DrawBitmap(mostlyOpaque.Get(), nullptr, k.opacity);
                    break;
                case Then::Moved:
                    context->SetTransform(&moved);
                    context->DrawBitmap(layer.Get(), nullptr, k.opacity);
                    context->SetTransform(&stay);
                    break;
                case Then::Filled:
                    context->FillRectangle({10.5f, 7.f, 99.f, 200.5f}, brush.Get());
                    break;
                case Then::Clipped:
                    context->PushAxisAlignedClip({3.f, 7.f, 200.f, 120.f},
                                                 D2D1_ANTIALIAS_MODE_ALIASED);
                    context->DrawBitmap(layer.Get(), nullptr, k.opacity);
                    context->PopAxisAlignedClip();
                    break;
                case Then::TwoDraws:
                    context->DrawBitmap(layer.Get(), nullptr, k.opacity);
                    context->DrawBitmap(layer.Get(), nullptr, k.opacity);
                    break;
                }
            });
            results[general] = Read(target.Get());
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_NE(results[0], old);
    }
}

// A copy of a whole bitmap that owes a fill owes it too; what it gives, read back or drawn
// over, is what a copy of the written fill gives. A copy of part of one writes the pixels.
TEST_F(OwedZerosTest, CopiesOfBitmapsThatOweAFillGiveTheFilledBytes) {
    const std::size_t n = std::size_t(kStoreW) * kStoreH;
    const auto picture = Premultiplied(n, 91), old = Premultiplied(n, 92);
    const auto layer =
        MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, picture.data(), kStoreW * 4);
    const D2D1_COLOR_F halfRed{1, 0, 0, 0.5f}, black{0, 0, 0, 1};
    struct Case {
        const char* name;
        const D2D1_COLOR_F* clear; // null: a new bitmap on a dirty store
        D2D1_POINT_2U at;
        float opacity; // 0: only read back
    };
    const Case cases[] = {
        {"half red, read back", &halfRed, {0, 0}, 0.f},
        {"black, drawn over", &black, {0, 0}, 1.f},
        {"half red, drawn over at half", &halfRed, {0, 0}, 0.5f},
        {"new, drawn over at half", nullptr, {0, 0}, 0.5f},
        {"half red, in part", &halfRed, {3, 2}, 1.f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<BYTE> results[2];
        for (int written = 0; written < 2; ++written) {
            auto source = k.clear ? MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM,
                                               old.data(), kStoreW * 4)
                                  : Blank(true);
            if (k.clear)
                Draw(source.Get(), [&] { context->Clear(k.clear); });
            if (written) {
                // The same bytes, held by the store.
                const std::vector<BYTE> bytes = Read(source.Get());
                source = MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, bytes.data(),
                                    kStoreW * 4);
            }
            const auto target =
                MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, old.data(), kStoreW * 4);
            const D2D1_RECT_U part{0, 0, kStoreW - k.at.x, kStoreH - k.at.y};
            ASSERT_EQ(target->CopyFromBitmap(&k.at, source.Get(), &part), S_OK);
            if (k.opacity > 0)
                Draw(target.Get(), [&] { context->DrawBitmap(layer.Get(), nullptr, k.opacity); });
            results[written] = Read(target.Get());
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_NE(results[0], old);
    }
}

// A perspective transform that only moves by whole pixels takes the copy of the rows; the
// sampler gives the same bytes, as a projectively equal matrix that it must take shows.
TEST_F(FusedDrawTest, BitmapsShiftedByWholePixelsThroughAPerspectiveGiveTheSampledBytes) {
    constexpr UINT32 kW = 45, kH = 29;
    const auto below = Premultiplied(std::size_t(kW) * kH, 71);
    const auto picture = Premultiplied(std::size_t(kW) * kH, 72);
    const auto source = MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM, picture.data(), kW * 4);
    struct Shift {
        float x, y, opacity;
    };
    const Shift shifts[] = {
        {0, 0, 1.f}, {3, -2, 1.f}, {-40, 20, 0.6f}, {43, 27, 1.f}, {7, 0, 0.25f}};
    for (const Shift& shift : shifts)
        for (const bool cleared : {false, true}) {
            SCOPED_TRACE(testing::Message() << "by " << shift.x << ", " << shift.y << " at "
                                            << shift.opacity << (cleared ? ", over a clear" : ""));
            D2D1_MATRIX_4X4_F moved = D2D1::IdentityMatrix4x4();
            moved._41 = shift.x, moved._42 = shift.y;
            // The same map with w = 2 throughout.
            D2D1_MATRIX_4X4_F doubled = moved;
            doubled._11 = doubled._22 = doubled._44 = 2.f;
            doubled._41 *= 2.f, doubled._42 *= 2.f;
            std::vector<BYTE> results[3];
            for (int way = 0; way < 3; ++way)
                for (int general = 0; general < 2; ++general) {
                    SetD2DFastPaths(general ? FALSE : TRUE);
                    const auto target =
                        MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM, below.data(), kW * 4);
                    Draw(target.Get(), [&] {
                        if (cleared)
                            context->Clear(nullptr);
                        const D2D1_MATRIX_3X2_F world =
                            way == 2 ? D2D1::TranslationMatrix(shift.x, shift.y)
                                     : D2D1::IdentityMatrix();
                        context->SetTransform(&world);
                        context->DrawBitmap(source.Get(), nullptr, shift.opacity,
                                            D2D1_INTERPOLATION_MODE_LINEAR, nullptr,
                                            way == 0   ? &moved
                                            : way == 1 ? &doubled
                                                       : nullptr);
                    });
                    const auto bytes = Read(target.Get());
                    if (general == 0)
                        results[way] = bytes;
                    else
                        EXPECT_EQ(bytes, results[way]) << "way " << way << ", general path";
                }
            EXPECT_EQ(results[0], results[1]);
            EXPECT_EQ(results[0], results[2]);
            EXPECT_NE(results[0], below);
        }
}

} // namespace

// A layer scaled into part of a target that owes a fill (new, or cleared to a colour) fills
// only what it covers and leaves the rest owed; whoever reads the target after (a read-back, a
// combine over a picture that copies the picture where nothing was drawn, another drawing
// inside or outside the covered part, a map) gets the general path's bytes.
TEST_F(OwedZerosTest, LayersDrawnOverPartOfATargetOwingAFillGiveTheGeneralBytes) {
    const std::size_t n = std::size_t(kStoreW) * kStoreH;
    const auto picture = Premultiplied(n, 91), lower = Premultiplied(n, 92);
    const auto layer =
        MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, picture.data(), kStoreW * 4);
    const auto below =
        MakeBitmap(kStoreW, kStoreH, DXGI_FORMAT_B8G8R8A8_UNORM, lower.data(), kStoreW * 4);
    const D2D1_MATRIX_3X2_F half{0.5f, 0, 0, 0.5f, 61.25f, 70.f};
    const D2D1_MATRIX_3X2_F corner{0.25f, 0, 0, 0.25f, 80.f, 90.f}; // inside half's area
    const D2D1_MATRIX_3X2_F apart{0.1f, 0, 0, 0.1f, 3.f, 230.f};    // outside it
    const D2D1_MATRIX_3X2_F stay = D2D1::IdentityMatrix();
    const D2D1_COLOR_F halfBlue{0, 0, 1, 0.5f};
    enum class Then { ReadBack, CombinedOverAPicture, DrawnInside, DrawnOutside, Mapped };
    struct Case {
        const char* name;
        const D2D1_COLOR_F* clear; // null: a new bitmap on a dirty store
        float opacity;
        Then then;
    };
    const Case cases[] = {
        {"read back", nullptr, 0.5f, Then::ReadBack},
        {"over a coloured clear, read back", &halfBlue, 1.f, Then::ReadBack},
        {"combined over a picture", nullptr, 0.5f, Then::CombinedOverAPicture},
        {"combined over a picture, coloured clear", &halfBlue, 0.5f, Then::CombinedOverAPicture},
        {"drawn again inside", nullptr, 1.f, Then::DrawnInside},
        {"drawn again outside", nullptr, 0.5f, Then::DrawnOutside},
        {"mapped through a copy", nullptr, 0.5f, Then::Mapped},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<BYTE> results[2];
        for (int general = 0; general < 2; ++general) {
            SetD2DFastPaths(general ? FALSE : TRUE);
            const auto target = Blank(true);
            Draw(target.Get(), [&] {
                if (k.clear)
                    context->Clear(k.clear);
                context->SetTransform(&half);
                context->DrawBitmap(layer.Get(), nullptr, k.opacity);
                if (k.then == Then::DrawnInside || k.then == Then::DrawnOutside) {
                    context->SetTransform(k.then == Then::DrawnInside ? &corner : &apart);
                    context->DrawBitmap(layer.Get(), nullptr, 0.75f);
                }
                context->SetTransform(&stay);
            });
            if (k.then == Then::CombinedOverAPicture) {
                ComPtr<ID2D1Effect> composite = Effect(CLSID_D2D1Composite);
                composite->SetInput(0, below.Get());
                composite->SetInput(1, target.Get());
                ComPtr<ID2D1Image> image;
                composite->GetOutput(&image);
                const auto result = Blank(true);
                Draw(result.Get(), [&] { context->DrawImage(image.Get()); });
                results[general] = Read(result.Get());
            } else if (k.then == Then::Mapped) {
                const auto readable =
                    Blank(true, D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW);
                EXPECT_EQ(readable->CopyFromBitmap(nullptr, target.Get(), nullptr), S_OK);
                D2D1_MAPPED_RECT mapped{};
                EXPECT_EQ(readable->Map(D2D1_MAP_OPTIONS_READ, &mapped), S_OK);
                results[general].assign(mapped.bits,
                                        mapped.bits + std::size_t(kStoreH) * mapped.pitch);
                EXPECT_EQ(readable->Unmap(), S_OK);
            } else {
                results[general] = Read(target.Get());
            }
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_NE(results[0], std::vector<BYTE>(n * 4, 0));
    }
}

// A combination drawn over the whole of its target is owed to whoever reads the target next: a
// frame's combinations, each over the one before, are made in one pass. Whatever reads the
// bitmaps so owed, or writes one of their inputs after, sees the bytes the steps give when each
// is made before the next one reads it.
class OwedCombinationsTest : public FusedDrawTest {
protected:
    static constexpr UINT32 kW = 61, kH = 150; // several bands of rows, odd width
    ComPtr<ID2D1Bitmap1> background, layers[3], layerTarget, result, spare, picture;

    void SetUp() override {
        FusedDrawTest::SetUp();
        MakeBitmaps();
    }
    void MakeBitmaps() {
        background = Picture(101);
        picture = Picture(110);
        for (unsigned i = 0; i < 3; ++i)
            layers[i] = Picture(102 + i);
        layerTarget = MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM);
        result = MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM);
        spare = MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM);
    }
    ComPtr<ID2D1Bitmap1> Picture(unsigned seed) {
        const auto bytes = Premultiplied(std::size_t(kW) * kH, seed);
        return MakeBitmap(kW, kH, DXGI_FORMAT_B8G8R8A8_UNORM, bytes.data(), kW * 4);
    }
    // Below combined with a layer (a bitmap, or an image drawn straight) into out, source-copy;
    // a layer placed or at part opacity is drawn into the layer target first.
    void Combine(ID2D1Bitmap1* below, ID2D1Image* layer, const D2D1_MATRIX_3X2_F* place,
                 float opacity, int blendMode, ID2D1Bitmap1* out) {
        const D2D1_MATRIX_3X2_F stay = D2D1::IdentityMatrix();
        ID2D1Image* above = layer;
        if (place || opacity < 1.f) {
            ComPtr<ID2D1Bitmap> bitmap;
            ASSERT_EQ(
                layer->QueryInterface(rf_uuidof<ID2D1Bitmap>(), reinterpret_cast<void**>(&bitmap)),
                S_OK);
            context->SetTarget(layerTarget.Get());
            context->Clear(nullptr);
            context->SetTransform(place ? place : &stay);
            context->DrawBitmap(bitmap.Get(), nullptr, opacity);
            context->SetTransform(&stay);
            above = layerTarget.Get();
        }
        auto combine = Effect(blendMode < 0 ? CLSID_D2D1Composite : CLSID_D2D1Blend);
        if (blendMode >= 0)
            combine->SetValue(D2D1_BLEND_PROP_MODE, UINT32(blendMode));
        combine->SetInput(0, below);
        combine->SetInput(1, above);
        ComPtr<ID2D1Image> image;
        combine->GetOutput(&image);
        context->SetTarget(out);
        context->DrawImage(image.Get(), nullptr, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                           D2D1_COMPOSITE_MODE_SOURCE_COPY);
    }
    // What a step wrote, read back between the steps so that the next one reads it made.
    void Settle(bool settle, ID2D1Bitmap1* written) {
        if (settle)
            Read(written);
    }
};

TEST_F(OwedCombinationsTest, OwedCombinationsGiveTheBytesOfEachStepMadeInTurn) {
    const D2D1_MATRIX_3X2_F turned = D2D1::Multiply(D2D1::ScaleMatrix(0.8f, 0.8f, {30.f, 75.f}),
                                                    D2D1::RotationMatrix(12.f, {30.f, 75.f}));
    // Narrower than the target: the combination over it copies below on either side.
    const D2D1_MATRIX_3X2_F small = D2D1::Multiply(D2D1::ScaleMatrix(0.5f, 0.5f, {30.f, 75.f}),
                                                   D2D1::RotationMatrix(12.f, {30.f, 75.f}));
    ComPtr<ID2D1Effect> blur = Effect(CLSID_D2D1GaussianBlur);
    ASSERT_EQ(blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 3.f), S_OK);
    ASSERT_EQ(blur->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD)),
              S_OK);
    blur->SetInput(0, layers[2].Get());
    ComPtr<ID2D1Image> blurred;
    blur->GetOutput(&blurred);
    using Frame = std::function<void(bool settle)>;
    struct Chain {
        const char* name;
        Frame frame;
        bool general; // the general path gives the same bytes (no blur)
    };
    const Chain chains[] = {
        {"turned, screened at half, blurred",
         [&](bool settle) {
             Combine(background.Get(), layers[0].Get(), &turned, 1.f, -1, result.Get());
             Settle(settle, result.Get());
             Combine(result.Get(), layers[1].Get(), nullptr, 0.5f, D2D1_BLEND_MODE_SCREEN,
                     spare.Get());
             Settle(settle, spare.Get());
             Combine(spare.Get(), blurred.Get(), nullptr, 1.f, -1, result.Get());
         },
         false},
        {"unmoved, at full, half and full opacity",
         [&](bool settle) {
             Combine(background.Get(), layers[0].Get(), nullptr, 1.f, -1, result.Get());
             Settle(settle, result.Get());
             Combine(result.Get(), layers[1].Get(), nullptr, 0.5f, -1, spare.Get());
             Settle(settle, spare.Get());
             Combine(spare.Get(), layers[2].Get(), nullptr, 1.f, D2D1_BLEND_MODE_MULTIPLY,
                     result.Get());
         },
         true},
        {"into a bitmap the combination before reads",
         [&](bool settle) {
             Combine(background.Get(), layers[0].Get(), &turned, 1.f, -1, result.Get());
             Settle(settle, result.Get());
             Combine(result.Get(), layers[1].Get(), nullptr, 1.f, D2D1_BLEND_MODE_SCREEN,
                     background.Get());
             Settle(settle, background.Get());
             Combine(background.Get(), result.Get(), nullptr, 1.f, D2D1_BLEND_MODE_DARKEN,
                     spare.Get());
             Settle(settle, spare.Get());
             Combine(spare.Get(), layers[2].Get(), nullptr, 1.f, -1, layers[0].Get());
         },
         true},
        {"turned over a combination made in the same row",
         [&](bool settle) {
             Combine(background.Get(), layers[1].Get(), nullptr, 1.f, D2D1_BLEND_MODE_SCREEN,
                     result.Get());
             Settle(settle, result.Get());
             Combine(result.Get(), layers[0].Get(), &turned, 1.f, -1, spare.Get());
             Settle(settle, spare.Get());
             Combine(spare.Get(), layers[2].Get(), nullptr, 0.5f, -1, result.Get());
         },
         true},
        {"a combination over a turned layer, itself the upper input of another",
         [&](bool settle) {
             Combine(background.Get(), layers[0].Get(), &small, 1.f, D2D1_BLEND_MODE_SCREEN,
                     result.Get());
             Settle(settle, result.Get());
             Combine(layers[1].Get(), result.Get(), nullptr, 1.f, -1, spare.Get());
             Settle(settle, spare.Get());
             Combine(layers[2].Get(), spare.Get(), nullptr, 1.f, D2D1_BLEND_MODE_SCREEN,
                     background.Get());
         },
         true},
        {"read by two combinations, one of them over itself",
         [&](bool settle) {
             Combine(background.Get(), layers[0].Get(), nullptr, 1.f, D2D1_BLEND_MODE_SCREEN,
                     result.Get());
             Settle(settle, result.Get());
             Combine(result.Get(), layers[1].Get(), nullptr, 0.5f, -1, spare.Get());
             Settle(settle, spare.Get());
             Combine(result.Get(), result.Get(), nullptr, 1.f, D2D1_BLEND_MODE_MULTIPLY,
                     layers[2].Get());
             Settle(settle, layers[2].Get());
             Combine(layers[2].Get(), spare.Get(), nullptr, 1.f, -1, background.Get());
         },
         true},
    };
    // After the frame: nothing, or a write of one of the inputs, or a read of the spare bitmap
    // (owed still) by another drawing.
    using After = std::function<void()>;
    struct Then {
        std::string name;
        After after;
    };
    std::vector<Then> thens = {{"nothing", [] {}}};
    for (const Write& write : WaysToWrite()) {
        thens.push_back({std::string(write.name) + " the background",
                         [&, write] { write.write(background.Get()); }});
        for (int i = 0; i < 3; ++i)
            thens.push_back({std::string(write.name) + " layer " + std::to_string(i),
                             [&, write, i] { write.write(layers[i].Get()); }});
    }
    thens.push_back(
        {"the spare bitmap drawn over a picture",
         [&] { Draw(picture.Get(), [&] { context->DrawBitmap(spare.Get(), nullptr, 0.5f); }); }});
    thens.push_back({"the spare bitmap copied", [&] {
                         EXPECT_EQ(picture->CopyFromBitmap(nullptr, spare.Get(), nullptr), S_OK);
                     }});
    for (const Chain& chain : chains)
        for (const Then& then : thens) {
            SCOPED_TRACE(testing::Message() << chain.name << ", then " << then.name);
            std::vector<std::vector<BYTE>> results[3];
            for (int way = 0; way < 3; ++way) {
                // Owed, then made in turn, then made in turn on the general path.
                if (way == 2 && !chain.general)
                    continue;
                SetD2DFastPaths(way == 2 ? FALSE : TRUE);
                MakeBitmaps();
                Draw(result.Get(), [&] { chain.frame(way != 0); });
                then.after();
                for (ID2D1Bitmap1* b :
                     {result.Get(), spare.Get(), layerTarget.Get(), background.Get(),
                      layers[0].Get(), layers[1].Get(), layers[2].Get(), picture.Get()})
                    results[way].push_back(Read(b));
            }
            for (std::size_t i = 0; i < results[0].size(); ++i) {
                SCOPED_TRACE(testing::Message() << "bitmap " << i);
                EXPECT_TRUE(results[0][i] == results[1][i]);
                if (chain.general) {
                    EXPECT_TRUE(results[1][i] == results[2][i]);
                }
            }
            EXPECT_NE(results[0][0], Read(Picture(101).Get()));
        }
}

// A layer drawn turned over a transparent target and combined over a picture, as the layer
// renderer composes one: source-over samples the layer straight onto the picture, the sampled
// row never stored; other modes combine the row made first. Both give the general bytes, where
// the layer crosses the rows' vector blocks and tails and where it leaves the source.
TEST_F(OwedZerosTest, TurnedLayersCombinedOverAPictureGiveTheGeneralBytes) {
    const LayerOverAPicture bytes(95);
    const auto layer = Store(bytes.layer), below = Store(bytes.lower);
    const auto opaqueLayer = Store(bytes.opaque);
    const auto& lower = bytes.lower;
    const D2D1_POINT_2F c{kStoreW / 2.f, kStoreH / 2.f};
    const D2D1_MATRIX_3X2_F stay = D2D1::IdentityMatrix();
    struct Case {
        const char* name;
        D2D1_MATRIX_3X2_F place;
        float opacity;
        bool opaque;
        int blend; // -1: composite source-over
    };
    const Case cases[] = {
        {"scaled and turned",
         D2D1::Multiply(D2D1::ScaleMatrix(0.8f, 0.8f, c), D2D1::RotationMatrix(12.f, c)), 1.f,
         false, -1},
        {"opaque, scaled and turned",
         D2D1::Multiply(D2D1::ScaleMatrix(0.8f, 0.8f, c), D2D1::RotationMatrix(12.f, c)), 1.f, true,
         -1},
        {"turned the other way, part opaque",
         D2D1::Multiply(D2D1::ScaleMatrix(1.1f, 0.7f, c), D2D1::RotationMatrix(-33.f, c)), 0.6f,
         false, -1},
        {"enlarged past the edges and mirrored",
         D2D1::Multiply(D2D1_MATRIX_3X2_F{-1.3f, 0.f, 0.f, 1.2f, 1.3f * kStoreW, -20.f},
                        D2D1::RotationMatrix(3.f, c)),
         1.f, false, -1},
        {"scaled and turned, screen",
         D2D1::Multiply(D2D1::ScaleMatrix(0.8f, 0.8f, c), D2D1::RotationMatrix(12.f, c)), 1.f,
         false, D2D1_BLEND_MODE_SCREEN},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<BYTE> results[2];
        for (int general = 0; general < 2; ++general) {
            SetD2DFastPaths(general ? FALSE : TRUE);
            results[general] = CombinedInOneDrawing(below.Get(), k.blend, [&] {
                context->SetTransform(&k.place);
                context->DrawBitmap(k.opaque ? opaqueLayer.Get() : layer.Get(), nullptr, k.opacity);
                context->SetTransform(&stay);
            });
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_NE(results[0], lower);
    }
}

// A layer drawn unturned at part opacity over a transparent target, then combined over a
// picture: each mode takes the scaled rows as they are made, over all of the target or part.
TEST_F(OwedZerosTest, ScaledLayersCombinedOverAPictureGiveTheGeneralBytes) {
    const LayerOverAPicture bytes(85);
    const auto layer = Store(bytes.layer), below = Store(bytes.lower);
    const auto opaqueLayer = IgnoringAlpha(bytes.opaque);
    const auto& lower = bytes.lower;
    struct Case {
        const char* name;
        float opacity;
        bool opaque;
        int blend; // -1: composite source-over
        D2D1_POINT_2F offset;
    };
    const Case cases[] = {
        {"half, screen", 0.5f, false, D2D1_BLEND_MODE_SCREEN, {0, 0}},
        {"half, ignored alpha, screen", 0.5f, true, D2D1_BLEND_MODE_SCREEN, {0, 0}},
        {"part, source-over", 0.3f, false, -1, {0, 0}},
        {"part, ignored alpha, source-over", 0.7f, true, -1, {0, 0}},
        {"half, multiply", 0.5f, false, D2D1_BLEND_MODE_MULTIPLY, {0, 0}},
        {"part, darken", 0.6f, true, D2D1_BLEND_MODE_DARKEN, {0, 0}},
        {"half, screen, moved", 0.5f, false, D2D1_BLEND_MODE_SCREEN, {37, 11}},
        {"part, source-over, moved back", 0.4f, true, -1, {-29, -5}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<BYTE> results[2];
        for (int general = 0; general < 2; ++general) {
            SetD2DFastPaths(general ? FALSE : TRUE);
            results[general] = CombinedInOneDrawing(below.Get(), k.blend, [&] {
                context->Clear(nullptr);
                const D2D1_RECT_F at{k.offset.x, k.offset.y, k.offset.x + float(kStoreW),
                                     k.offset.y + float(kStoreH)};
                context->DrawBitmap(k.opaque ? opaqueLayer.Get() : layer.Get(), &at, k.opacity);
            });
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_NE(results[0], lower);
    }
}
