// The kernels frame by frame against references computed here, in double precision at pixel
// centres, from each look's definition.
#include "EffectsTestSupport.h"
#include "effects/D2DTransitionClasses.h"
#include "effects/LayerEffectGraph.h"
#include "platform/d2d/ContextOptions.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>

namespace {

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// The part of a pixel hidden by an angular sector [0, a) of a period, before the clamp.
double Sector(double theta, double a, double period, double radius) {
    // The distance along the arc to the nearer edge, positive inside the sector and negative
    // outside, where the period wraps round. With radius 10, theta 0.3 and a 0.5 it is 2, and
    // adding a half gives 2.5, fully hidden. A pixel centred on the edge gets 0.5.
    const double d = theta < a ? radius * std::min(a - theta, theta)
                               : -radius * std::min(theta - a, period - theta);
    return d + 0.5;
}

// Measures clockwise from straight up, with y growing downwards: up is 0, right is a quarter turn,
// and left comes out of atan2 negative and is moved to three quarters. At the exact centre the
// angle doesn't matter, since Sector multiplies it by radius 0.
double ClockAngle(double dx, double dy) {
    double t = std::atan2(dx, -dy);
    return t < 0 ? t + 2 * std::numbers::pi : t;
}

// The place of cell (i, j) on a clockwise spiral that starts at the top left and runs inwards over
// c columns and r rows. In a 4 by 3 grid the border takes places 0 to 9, and the inner cells (1,
// 1) and (2, 1) take 10 and 11.
long SpiralPlace(long i, long j, long c, long r) {
    const long ring = std::min({i, j, c - 1 - i, r - 1 - j});
    // The cells in all outer rings: the whole grid less the rectangle that is left inside them.
    const long before = c * r - (c - 2 * ring) * (r - 2 * ring);
    const long w = c - 2 * ring - 1, h = r - 2 * ring - 1;
    // The order of the sides matters. A corner belongs to the first side that matches, and a ring
    // only one row high must be counted left to right here, not backwards by the bottom side.
    if (j == ring)
        return before + i - ring;
    if (i == c - 1 - ring)
        return before + w + j - ring;
    if (j == r - 1 - ring)
        return before + w + h + c - 1 - ring - i;
    return before + 2 * w + h + r - 1 - ring - j;
}

// A wipe's hidden part before the clamp at pixel (x, y) of a w × h picture.
using Wipe = std::function<double(double p, bool left, long x, long y, long w, long h)>;
// A recolouring: the output channels of a premultiplied source pixel (alpha last).
using Recolour = std::function<void(double p, const double* s, double* out)>;

// The reference is chosen by whichever of wipe, recolour and blocks is set, tried in that order by
// Compare. The type picks the transition to draw, and left says that the look is also to be tested
// in its other direction.
struct Look {
    const char* name;
    int type;
    bool left;
    Wipe wipe = nullptr;
    Recolour recolour = nullptr;
    bool blocks = false;
};

const std::vector<Look>& Looks() {
    static const std::vector<Look> looks = {
        {"Fade", 10, false, nullptr,
         [](double p, const double* s, double* o) {
             // Alpha is scaled too, so the picture becomes transparent instead of black.
             for (int c = 0; c < 4; ++c)
                 o[c] = s[c] * (1 - p);
         }},
        {"FadeThroughBlack", 13, false, nullptr,
         [](double p, const double* s, double* o) {
             for (int c = 0; c < 3; ++c)
                 o[c] = s[c] * (1 - p);
             o[3] = s[3];
         }},
        {"FadeThroughWhite", 25, false, nullptr,
         [](double p, const double* s, double* o) {
             // In premultiplied form white equals alpha, so the colours move towards s[3]: with
             // alpha 0.5 and a colour of 0.2, progress 1 gives 0.5.
             for (int c = 0; c < 3; ++c)
                 o[c] = s[c] + (s[3] - s[c]) * p;
             o[3] = s[3];
         }},
        {"Barn", 2, false,
         [](double p, bool, long x, long, long w, long) {
             // Opens from the middle column outwards. The extra 1 makes the outermost pixels fully
             // hidden at the end: for w = 10 and p = 1 the edge gives 6 - 4.5 = 1.5.
             return p * (w / 2.0 + 1) - std::fabs(x + 0.5 - w / 2.0);
         }},
        {"Blinds", 5, false,
         [](double p, bool, long, long y, long, long h) {
             // The lower limit of 1 keeps the remainder below defined for pictures under 10 rows.
             // For h = 23 the slats are 2 high, and at p = 0.5 row 4 gives 1 and row 5 gives 0.
             const long s = std::max(1L, h / 10);
             return p * double(s + 1) - (double(y % s) + 0.5);
         }},
        {"Checkerboard", 6, false,
         [](double p, bool, long x, long y, long w, long h) {
             const long q = std::max(1L, std::min(w, h) / 6);
             const long shift = (y / q) % 2 ? q / 2 : 0;
             // Adding q before taking the remainder keeps it from going negative in the shifted
             // rows: with q = 4 and shift 2, x = 0 lands at 2.
             return p * double(q + 1) - (double((x + q - shift) % q) + 0.5);
         }},
        {"Strips", 17, false,
         [](double p, bool, long x, long y, long w, long h) {
             const long d = std::max(1L, (w + h) / 10);
             const long n = (w + h - 2) / d + 1;
             // Each diagonal band runs for half of the progress, with staggered starts. A 37 by 23
             // picture has bands of 6 and n = 10, so band 4 starts at p = 0.2 and is done at 0.7.
             const double pk = Clamp01(2 * p - double((x + y) / d) / double(n));
             return pk * double(w + h) - (double(x - y + h - 1) + 0.5);
         }},
        {"Iris", 14, false,
         [](double p, bool, long x, long y, long w, long h) {
             const double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
             // Half the diagonal plus 1 takes the circle beyond the corner pixels, so they are
             // fully hidden at p = 1.
             return p * (0.5 * std::hypot(double(w), double(h)) + 1) - std::hypot(dx, dy);
         }},
        {"RadialWipe", 15, false,
         [](double p, bool, long x, long y, long w, long h) {
             // The ends are set apart because Sector gives 0.5 on an edge: at p = 0 a pixel
             // straight above the centre would count as half hidden. The values -1 and 2 lie
             // outside the margin, so Compare demands exact results.
             if (p <= 0 || p >= 1)
                 return p <= 0 ? -1.0 : 2.0;
             const double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
             const double turn = 2 * std::numbers::pi;
             return Sector(ClockAngle(dx, dy), turn * p, turn, std::hypot(dx, dy));
         }},
        {"Wheel", 16, false,
         [](double p, bool, long x, long y, long w, long h) {
             if (p <= 0 || p >= 1)
                 return p <= 0 ? -1.0 : 2.0;
             const double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
             const double quarter = std::numbers::pi / 2;
             // Folding the angle into one quarter turn makes four sectors grow at once from a
             // single formula.
             return Sector(std::fmod(ClockAngle(dx, dy), quarter), quarter * p, quarter,
                           std::hypot(dx, dy));
         }},
        {"Spiral", 23, false,
         [](double p, bool, long x, long y, long w, long h) {
             const long t = std::max(1L, std::min(w, h) / 8);
             // Rounded up so that the partial cells at the right and bottom have places too. A 37
             // by 23 picture has cells of 2 and a grid of 19 by 12; at p = 0.5, place 113 is just
             // hidden and place 114 still untouched.
             const long c = (w + t - 1) / t, r = (h + t - 1) / t;
             return p * double(c * r) - double(SpiralPlace(x / t, y / t, c, r));
         }},
        {"GradientWipe", 29, true,
         [](double p, bool left, long x, long, long w, long) {
             // The ramp is a quarter of the width, and the front travels w + band so that the last
             // pixel is also past it at the end. For w = 100 and p = 0.5 the front is at 62.5, and
             // pixel 49 gives 13 / 25 = 0.52.
             const double band = std::max(1.0, w / 4.0);
             const double s = left ? w - (x + 0.5) : x + 0.5;
             return (p * (w + band) - s) / band;
         }},
        {"ZigZag", 11, false,
         [](double p, bool, long x, long y, long w, long h) {
             const long tooth = std::max(2L, w / 10), depth = std::max(1L, h / 20);
             // A triangle wave that is 0 in the middle of a tooth and nears the full depth at its
             // sides, where the front lags behind. The factor h + depth + 1 below makes up for
             // that lag by p = 1.
             const double zig =
                 depth * std::fabs(2 * std::fmod(x + 0.5, double(tooth)) / tooth - 1);
             return p * double(h + depth + 1) - zig - (y + 0.5);
         }},
        {"Pixelate", 12, false, nullptr, nullptr, true},
    };
    return looks;
}

// A test picture: premultiplied channels in [0, 1] (alpha last), with gradients, opaque,
// transparent and semi-transparent pixels.
struct Picture {
    long w, h;
    bool eightBit;
    std::vector<double> px; // 4 per pixel, the values the engine holds

    const double* At(long x, long y) const { return &px[std::size_t(y * w + x) * 4]; }
};

Picture MakePicture(long w, long h, bool eightBit) {
    Picture p{w, h, eightBit, std::vector<double>(std::size_t(w * h) * 4)};
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            // A scattered pattern instead of a smooth one, so that neighbouring pixels differ in
            // alpha and a read from the wrong pixel shows. The test below for transparent pixels
            // comes second and wins where both match.
            double a = (x * 3 + y * 5) % 7 == 0 ? 1.0 : double((x * 37 + y * 59) % 256) / 255.0;
            if ((x + 2 * y) % 11 == 3)
                a = 0;
            double* o = &p.px[std::size_t(y * w + x) * 4];
            for (int c = 0; c < 3; ++c) {
                // The wrap at 1 leaves sharp edges in the gradients, and the different slopes keep
                // the three colours apart.
                const double g = std::fmod(
                    double(x) / double(w) * (c + 1) + double(y) / double(h) * (3 - c) * 0.5, 1.0);
                o[c] = a * g;
            }
            o[3] = a;
            if (eightBit) {
                // The picture is rounded to what a byte can hold, so the references start from the
                // stored values and not from finer ones. Alpha comes first because it caps the
                // colours, as premultiplied pixels require.
                o[3] = std::round(o[3] * 255) / 255;
                for (int c = 0; c < 3; ++c)
                    o[c] = std::min(o[3], std::round(o[c] * 255) / 255);
            } else {
                // The trip through float drops the digits that the float bitmap could not keep.
                for (int c = 0; c < 4; ++c)
                    o[c] = double(float(o[c]));
            }
        }
    return p;
}

class TransitionKernelsTest : public EffectsTest {
protected:
    // The bitmap of a picture: BGRA bytes or RGBA floats (channel order is kept apart from the
    // looks, which treat the three colours alike).
    ComPtr<ID2D1Bitmap1> Upload(const Picture& pic) {
        if (pic.eightBit) {
            std::vector<BYTE> bytes(pic.px.size());
            // The values are whole 255ths, and rounding gives the byte back even where the product
            // falls just short of a whole number.
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = BYTE(std::lround(pic.px[i] * 255));
            return MakeBitmap(UINT32(pic.w), UINT32(pic.h), DXGI_FORMAT_B8G8R8A8_UNORM,
                              bytes.data(), UINT32(pic.w * 4));
        }
        std::vector<float> f(pic.px.begin(), pic.px.end());
        return MakeBitmap(UINT32(pic.w), UINT32(pic.h), DXGI_FORMAT_R32G32B32A32_FLOAT, f.data(),
                          UINT32(pic.w * 16));
    }
    // The look drawn by its transition type's chain over a transparent target, in a buffer
    // that the next render overwrites.
    const std::vector<double>& Render(const Look& look, const Picture& pic, ID2D1Bitmap1* source,
                                      float p, bool left) {
        // Cleared first, so a chain that could not be made returns an empty frame, which Compare
        // counts as wrong because of its size.
        m_frame.clear();
        auto t = CreateD2DTransitionOfType(look.type);
        t->SetProgress(p);
        t->SetDirection(left ? 1 : 0);
        const auto chain = t->CreateEffect(wrapper);
        EXPECT_TRUE(chain);
        if (!chain)
            return m_frame;
        ComPtr<ID2D1Effect> last = chain->Link(source, nullptr);
        ComPtr<ID2D1Image> output;
        last->GetOutput(&output);
        ComPtr<ID2D1Bitmap1> target =
            MakeBitmap(UINT32(pic.w), UINT32(pic.h),
                       pic.eightBit ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_R32G32B32A32_FLOAT);
        context->SetTarget(target.Get());
        Frame([&] {
            // Over transparent black the drawn pixels are the look itself, with no background
            // mixed in.
            context->Clear(D2D1::ColorF(0, 0, 0, 0));
            context->DrawImage(output.Get());
        });
        context->SetTarget(nullptr);
        ReadChannels(target.Get(), m_frame);
        return m_frame;
    }

private:
    std::vector<double> m_frame;
};

// Pixelate's reference: every block's average, each pixel taking its block's.
std::vector<double> PixelateReference(const Picture& pic, float width) {
    // Width 0 gives blocks of one pixel, which leaves the picture as it is. Width 1 on a 37 by 23
    // picture gives 1 + floor(2.3) = 3.
    const long size = 1 + long(std::floor(double(width) * double(std::min(pic.w, pic.h)) / 10.0));
    std::vector<double> out(pic.px.size());
    for (long y0 = 0; y0 < pic.h; y0 += size)
        for (long x0 = 0; x0 < pic.w; x0 += size) {
            const long x1 = std::min(x0 + size, pic.w), y1 = std::min(y0 + size, pic.h);
            double sum[4] = {0, 0, 0, 0};
            for (long v = y0; v < y1; ++v)
                for (long u = x0; u < x1; ++u)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += pic.At(u, v)[c];
            // Blocks at the right and bottom may be cut short, so the average divides by the
            // pixels that are really there.
            const double n = double((x1 - x0) * (y1 - y0));
            for (long v = y0; v < y1; ++v)
                for (long u = x0; u < x1; ++u)
                    for (int c = 0; c < 4; ++c)
                        out[std::size_t(v * pic.w + u) * 4 + std::size_t(c)] = sum[c] / n;
        }
    return out;
}

// Compares one frame; returns the number of wrong channels (reporting the first few).
int Compare(const Look& look, const Picture& pic, const std::vector<double>& out, float p,
            bool left, const std::string& what) {
    constexpr double kMargin = 0.01; // of the hidden part, for single-precision kernels
    // Half a byte step for rounding plus a little slack; the float pictures allow only
    // single-precision error.
    const double tol = pic.eightBit ? 0.5 / 255 + 1e-4 : 2e-6;
    // Atomic because the rows are compared in parallel.
    std::atomic<int> wrong{0};
    if (out.size() != pic.px.size())
        return 1;
    const double pd = p;
    const std::vector<double> blocks =
        look.blocks ? PixelateReference(pic, PixelateWidthForProgress(p)) : std::vector<double>();
    rfpar::ForEach(0L, pic.h, 8L, [&](long y) {
        for (long x = 0; x < pic.w; ++x) {
            const double* s = pic.At(x, y);
            const double* o = &out[std::size_t(y * pic.w + x) * 4];
            double lo[4], hi[4];
            bool exact = false;
            if (look.wipe) {
                const double v = look.wipe(pd, left, x, y, pic.w, pic.h);
                // Clear of the ramp by more than the margin, a pixel must be wholly kept or wholly
                // hidden, and lo and hi coincide. In between a range is allowed: v = 0.5 lets the
                // source be scaled by 0.49 to 0.51.
                exact = v < -kMargin || v > 1 + kMargin;
                for (int c = 0; c < 4; ++c) {
                    // More hiding means a smaller result, which is why the larger v gives the
                    // lower limit.
                    lo[c] = s[c] * (1 - Clamp01(v + kMargin));
                    hi[c] = s[c] * (1 - Clamp01(v - kMargin));
                }
            } else if (look.recolour) {
                double e[4];
                look.recolour(pd, s, e);
                for (int c = 0; c < 4; ++c)
                    lo[c] = hi[c] = e[c];
            } else {
                for (int c = 0; c < 4; ++c)
                    lo[c] = hi[c] = blocks[std::size_t(y * pic.w + x) * 4 + std::size_t(c)];
            }
            for (int c = 0; c < 4; ++c) {
                const bool ok = exact ? o[c] == lo[c] : o[c] >= lo[c] - tol && o[c] <= hi[c] + tol;
                // The counter goes up for each wrong channel, but only the first three are
                // reported, so a broken look doesn't flood the log.
                if (!ok && ++wrong <= 3)
                    ADD_FAILURE() << look.name << " " << what << " p " << p << " pixel (" << x
                                  << ", " << y << ") channel " << c << ": " << o[c] << " not in ["
                                  << lo[c] << ", " << hi[c] << "]" << (exact ? " exactly" : "");
            }
        }
    });
    return wrong.load();
}

// The progress values of the 30 frames of each half: the outgoing property runs 0 to 0.5, the
// incoming one 0.5 to 1; and the end.
std::vector<float> Frames(int every = 1) {
    std::vector<float> f;
    // With every = 1 this makes 61 values: 0 to 29/60, 0.5 to 59/60, and 1. With every = 10 it
    // makes seven, which the full HD test uses to stay affordable.
    for (int half = 0; half < 2; ++half)
        for (int k = 0; k < 30; k += every)
            f.push_back(float(0.5 * half + double(k) / 60.0));
    f.push_back(1.f);
    return f;
}

} // namespace

TEST_F(TransitionKernelsTest, EveryFrameOfEveryLookOnSmallPictures) {
    // The tiny sizes reach the lower limits on slats, cells and teeth, and the odd ones leave cut
    // blocks at the edges.
    const struct { long w, h; } sizes[] = {{1, 1}, {3, 5}, {2, 1}, {37, 23}, {101, 131}};
    for (const auto& size : sizes)
        for (bool eightBit : {true, false}) {
            const Picture pic = MakePicture(size.w, size.h, eightBit);
            ComPtr<ID2D1Bitmap1> source = Upload(pic);
            const std::string what = std::to_string(size.w) + "x" + std::to_string(size.h) +
                                     (eightBit ? " 8-bit" : " float");
            for (const Look& look : Looks())
                for (bool left : {false, true}) {
                    if (left && !look.left)
                        continue;
                    int wrong = 0;
                    for (float p : Frames())
                        wrong += Compare(look, pic, Render(look, pic, source.Get(), p, left), p,
                                         left, what + (left ? " left" : ""));
                    EXPECT_EQ(wrong, 0) << look.name << " " << what;
                }
        }
}

TEST_F(TransitionKernelsTest, ProgressZeroKeepsTheSourceAndOneHidesTheWipes) {
    const Picture pic = MakePicture(19, 7, true);
    ComPtr<ID2D1Bitmap1> source = Upload(pic);
    for (const Look& look : Looks()) {
        SCOPED_TRACE(look.name);
        // Exact equality works because the picture holds whole 255ths: a single changed byte
        // fails.
        EXPECT_EQ(Render(look, pic, source.Get(), 0.f, false), pic.px) << "unchanged at 0";
        // The recolouring looks are left out since some keep their alpha to the end, so not all of
        // their channels reach 0.
        if (look.wipe) {
            const auto end = Render(look, pic, source.Get(), 1.f, false);
            EXPECT_TRUE(std::all_of(end.begin(), end.end(), [](double v) { return v == 0; }));
        }
    }
}

TEST_F(TransitionKernelsTest, FullHdFrames) {
    const Picture pic = MakePicture(1920, 1080, true);
    ComPtr<ID2D1Bitmap1> source = Upload(pic);
    for (const Look& look : Looks())
        for (bool left : {false, true}) {
            if (left && !look.left)
                continue;
            int wrong = 0;
            for (float p : Frames(10))
                wrong += Compare(look, pic, Render(look, pic, source.Get(), p, left), p, left,
                                 left ? "1920x1080 left" : "1920x1080");
            EXPECT_EQ(wrong, 0) << look.name;
        }
}

// The chain as the layer graph draws it over a background matches the same references.
TEST_F(TransitionKernelsTest, ThroughTheLayerGraphOverABackground) {
    const Picture pic = MakePicture(45, 70, true);
    std::vector<UINT32> bgPixels(45 * 70);
    // An opaque checkerboard, so a layer shifted by one pixel would show the wrong background
    // colour.
    for (std::size_t i = 0; i < bgPixels.size(); ++i)
        bgPixels[i] = (i / 45 + i % 45) % 2 ? 0xFF2040C0u : 0xFFC08020u;
    ComPtr<ID2D1Bitmap1> source = Upload(pic);
    for (const Look& look : Looks())
        for (float p : {0.1f, 0.35f, 0.6f, 0.85f}) {
            SCOPED_TRACE(testing::Message() << look.name << " p " << p);
            auto t = CreateD2DTransitionOfType(look.type);
            t->SetProgress(p);
            // Must agree with the left = true passed to Render and Compare below; of the
            // references only GradientWipe's reads it.
            t->SetDirection(1);
            LayerCompositeParams r;
            r.context = wrapper;
            r.background = MakeBgra(45, 70, bgPixels);
            r.layerImage = source;
            r.destinationRect = {0, 0, 45, 70};
            r.chains = std::make_shared<CAdjustmentLayerEffectChainList>();
            const auto chain = t->CreateEffect(wrapper);
            ASSERT_TRUE(chain);
            r.chains->push_back(chain);
            ComPtr<ID2D1Bitmap1> result;
            Frame([&] { result = BuildLayerEffectGraph(r); });
            ASSERT_TRUE(result);
            // Take the background out again: out = layer + bg × (1 − layer alpha), so the layer
            // is out − bg × (1 − alpha), compared with the look's range as above.
            std::vector<double> composed;
            ReadChannels(result.Get(), composed);
            const auto plain = Render(look, pic, source.Get(), p, true);
            ASSERT_EQ(plain.size(), composed.size());
            int wrong = 0;
            for (std::size_t i = 0; i < composed.size(); i += 4) {
                const UINT32 bg = bgPixels[i / 4];
                for (int c = 0; c < 3; ++c) {
                    // Premultiplied source-over: a layer colour of 0.2 with alpha 0.5 over a
                    // background of 0.5 gives 0.45.
                    const double expected =
                        plain[i + c] + Channel(bg, c) / 255.0 * (1 - plain[i + 3]);
                    // The layer's colour, its alpha and the composed value can each be half a byte
                    // step off, which adds up to 1.5 steps.
                    if (std::fabs(composed[i + c] - expected) > 1.5 / 255 && ++wrong <= 3)
                        ADD_FAILURE() << "pixel " << i / 4 << " channel " << c << ": "
                                      << composed[i + c] << " expected " << expected;
                }
            }
            EXPECT_EQ(wrong, 0);
            // And the look drawn alone matches its reference.
            EXPECT_EQ(Compare(look, pic, plain, p, true, "45x70"), 0);
        }
}

// The fades over an 8-bit picture run as tables of their own results: the bytes are those of
// the kernels run through the whole drawing, for transparent, partly transparent and opaque
// pixels.
TEST_F(TransitionKernelsTest, TheFadesOverBytesGiveTheKernelsBits) {
    const Picture pic = MakePicture(67, 29, true);
    ComPtr<ID2D1Bitmap1> source = Upload(pic);
    for (const Look& look : Looks()) {
        // Keeps the names that begin with Fade: Fade, FadeThroughBlack and FadeThroughWhite.
        if (std::string(look.name).rfind("Fade", 0) != 0)
            continue;
        for (const float p : {0.f, 0.13f, 0.5f, 0.87f, 1.f}) {
            SCOPED_TRACE(testing::Message() << look.name << " p " << p);
            SetD2DFastPaths(TRUE);
            // Both results are copied, since Render returns its shared buffer; two references
            // would compare the second frame with itself.
            const std::vector<double> table = Render(look, pic, source.Get(), p, false);
            SetD2DFastPaths(FALSE);
            const std::vector<double> kernel = Render(look, pic, source.Get(), p, false);
            // The switch outlives the test, so it goes back on before the assertion, which may
            // leave the function.
            SetD2DFastPaths(TRUE);
            // Two failed renders would both be empty and compare equal.
            ASSERT_FALSE(table.empty());
            EXPECT_EQ(table, kernel);
        }
    }
}
