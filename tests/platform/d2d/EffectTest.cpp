/*
 * Checks the built-in effects by drawing their output and comparing it with a direct computation,
 * or with a second route that must agree, such as pieces against the whole or vector rows against
 * plain loops. Sources are mostly float bitmaps of reproducible pixels, so rounding to bytes hides
 * nothing. An effect takes a bitmap or another effect as input, GetOutput turns it into an image,
 * and DrawImage evaluates the graph into a target that is read back. Comparisons are exact where
 * both routes should do the same float operations, and have a tolerance where the reference is
 * computed differently.
 */
#include "D2DTestSupport.h"
#include "platform/d2d/BuiltinEffects.h"
#include "platform/d2d/FastRows.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace {

// Premultiplied RGBA floats with alpha in [0, 1] and colour at most alpha.
std::vector<float> RandomPixels(UINT32 w, UINT32 h, unsigned seed) {
    // A fixed seed gives the same picture on each run, so a failure can be reproduced.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.f, 1.f);
    std::vector<float> v(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < v.size(); i += 4) {
        // Alpha is drawn first because the three colours are scaled by it, which keeps the pixel
        // validly premultiplied.
        v[i + 3] = u(rng);
        for (int c = 0; c < 3; ++c)
            v[i + c] = u(rng) * v[i + 3];
    }
    return v;
}

} // namespace

// Over a bitmap (rows made one at a time) and over an effect's output (the whole area at once,
// in strips of columns), rows wide enough for several strips and a part of one.
TEST_F(D2DTest, GaussianBlurMatchesADirectTwoDimensionalConvolution) {
    const UINT32 w = 37, h = 12;
    const auto pixels = RandomPixels(w, h, 7);
    auto src = MakeBitmap(w, h, DXGI_FORMAT_R32G32B32A32_FLOAT, pixels.data(), w * 16);
    // An identity colour matrix: the blur's input is then no bitmap.
    auto same = Effect(CLSID_D2D1ColorMatrix);
    same->SetInput(0, src.Get());
    ComPtr<ID2D1Image> sameOut;
    same->GetOutput(&sameOut);
    for (const bool overEffect : {false, true})
        for (float sigma : {0.8f, 1.5f, 3.f, 6.f}) {
            SCOPED_TRACE(testing::Message()
                         << "sigma " << sigma << (overEffect ? " over an effect" : ""));
            // Three deviations rounded up: the radii are 3, 5, 9 and 18, so the drawn widths are
            // 43, 47, 55 and 73.
            const int r = int(std::ceil(3 * sigma));
            auto blur = Effect(CLSID_D2D1GaussianBlur);
            // The same blur reads the bitmap directly in one pass and the output of the colour
            // matrix in the other, which takes it through both ways of making rows.
            blur->SetInput(0, overEffect ? sameOut.Get() : static_cast<ID2D1Image*>(src.Get()));
            ASSERT_EQ(blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, sigma), S_OK);
            ComPtr<ID2D1Image> out;
            blur->GetOutput(&out);
            // The soft border spreads the picture r pixels beyond its edges; draw all of it.
            const UINT32 tw = w + 2 * r, th = h + 2 * r;
            auto target = MakeBitmap(tw, th, DXGI_FORMAT_R32G32B32A32_FLOAT);
            // The image rectangle's corner (-r, -r) lands on the target's origin.
            const D2D1_RECT_F whole{float(-r), float(-r), float(w + r), float(h + r)};
            Draw(target.Get(), [&] { context->DrawImage(out.Get(), nullptr, &whole); });
            const auto got = ReadFloat(target.Get());

            // The sum of the whole kernel, including taps that will fall outside the picture.
            double norm = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    norm += std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma));
            double worst = 0;
            for (int y = -r; y < int(h) + r; ++y)
                for (int x = -r; x < int(w) + r; ++x)
                    for (int c = 0; c < 4; ++c) {
                        double sum = 0;
                        for (int dy = -r; dy <= r; ++dy)
                            for (int dx = -r; dx <= r; ++dx) {
                                const int sx = x + dx, sy = y + dy;
                                // Taps outside the picture add nothing, but norm still counts
                                // them. The reference therefore fades to transparent at the edges
                                // instead of being renormalised there.
                                if (sx < 0 || sy < 0 || sx >= int(w) || sy >= int(h))
                                    continue;
                                sum += std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma)) *
                                       pixels[(std::size_t(sy) * w + sx) * 4 + c];
                            }
                        const double expected = sum / norm;
                        // Position (x, y) of the picture is at (x + r, y + r) of the target,
                        // because the drawn rectangle starts at (-r, -r).
                        const float actual = got[(std::size_t(y + r) * tw + (x + r)) * 4 + c];
                        worst = std::max(worst, std::fabs(actual - expected));
                    }
            // The reference is a two-dimensional sum in doubles, so the effect can only be
            // expected to agree to within float rounding.
            EXPECT_LT(worst, 2e-6);
        }
}

// Over an effect's output the blur runs in column strips of 32 pixels, each strip's rows
// blurred along x into a ring that four output rows at a time read down, a tall area in pieces
// of rows: every value is the sum of its taps in their order along x, then down, as one row at
// a time would give it, bit for bit. Widths of one strip, several and a part of one; kernels
// shorter than the four rows and longer.
TEST_F(D2DTest, GaussianBlurOverAnEffectGivesTheSumsInTapOrderAlongXThenDown) {
    // With strips of 32 pixels, 150 is four strips and 22 pixels, 64 is exactly two, and 23 is
    // part of one.
    const struct {
        UINT32 w, h;
        float sigma;
    } cases[] = {{150, 200, 0.3f}, {150, 200, 1.5f}, {64, 131, 4.f}, {23, 300, 6.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " sigma " << c.sigma);
        const auto pixels = RandomPixels(c.w, c.h, 11);
        auto src = MakeBitmap(c.w, c.h, DXGI_FORMAT_R32G32B32A32_FLOAT, pixels.data(), c.w * 16);
        auto same = Effect(CLSID_D2D1ColorMatrix);
        same->SetInput(0, src.Get());
        ComPtr<ID2D1Image> sameOut;
        same->GetOutput(&sameOut);
        auto blur = Effect(CLSID_D2D1GaussianBlur);
        blur->SetInput(0, sameOut.Get());
        ASSERT_EQ(blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, c.sigma), S_OK);
        // The hard border keeps the output to the input's size, so a target of the same size holds
        // the whole result.
        ASSERT_EQ(blur->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD)),
                  S_OK);
        ComPtr<ID2D1Image> out;
        blur->GetOutput(&out);
        auto target = MakeBitmap(c.w, c.h, DXGI_FORMAT_R32G32B32A32_FLOAT);
        Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
        const auto got = ReadFloat(target.Get());

        // The weights come from the implementation's own function. Weights computed here could
        // differ in the last bit, and the comparison below allows no difference.
        const std::vector<float> w = GaussianWeights(c.sigma);
        const int r = int(w.size() / 2), W = int(c.w), H = int(c.h);
        const auto in = [&](int x, int y, int ch) {
            return x < 0 || y < 0 || x >= W || y >= H
                       ? 0.f
                       : pixels[(std::size_t(y) * c.w + std::size_t(x)) * 4 + std::size_t(ch)];
        };
        // Holds the rows blurred along x from -r to H + r - 1, so that the pass down finds its r
        // taps above the first row and below the last. The extra rows are zero, as the input is
        // transparent there.
        std::vector<float> along(std::size_t(W) * std::size_t(H + 2 * r) * 4);
        // Maps row -r to the start of the buffer. It returns a reference because the first pass
        // writes through it and the second reads.
        const auto at = [&](int x, int y, int ch) -> float& {
            return along[(std::size_t(y + r) * std::size_t(W) + std::size_t(x)) * 4 +
                         std::size_t(ch)];
        };
        for (int y = -r; y < H + r; ++y)
            for (int x = 0; x < W; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    // Float addition depends on order, so the sum starts at zero and adds the taps
                    // from left to right. Summing them in another order could change the last bits
                    // and break the exact comparison.
                    float acc = 0.f;
                    for (int k = 0; k <= 2 * r; ++k)
                        acc += w[std::size_t(k)] * in(x - r + k, y, ch);
                    at(x, y, ch) = acc;
                }
        std::size_t differ = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    // The second pass sums the finished row results from top to bottom, in the
                    // same fixed order.
                    float acc = 0.f;
                    for (int k = 0; k <= 2 * r; ++k)
                        acc += w[std::size_t(k)] * at(x, y - r + k, ch);
                    // Counts differing values instead of asserting on each one, so a fault gives
                    // one number rather than thousands of messages.
                    differ +=
                        acc != got[(std::size_t(y) * c.w + std::size_t(x)) * 4 + std::size_t(ch)];
                }
        EXPECT_EQ(differ, 0u);
    }
}

TEST_F(D2DTest, GaussianBlurWithAHardBorderStaysInsideTheInput) {
    std::vector<float> white(8 * 8 * 4, 1.f);
    auto src = MakeBitmap(8, 8, DXGI_FORMAT_R32G32B32A32_FLOAT, white.data(), 8 * 16);
    auto blur = Effect(CLSID_D2D1GaussianBlur);
    blur->SetInput(0, src.Get());
    blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 1.f);
    blur->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD));
    ComPtr<ID2D1Image> out;
    blur->GetOutput(&out);
    auto target = MakeBitmap(12, 12, DXGI_FORMAT_R32G32B32A32_FLOAT);
    // Two pixels of margin on each side: picture column 0 lands on target column 2, and target
    // column 1 must stay empty.
    const D2D1_RECT_F around{-2, -2, 10, 10};
    Draw(target.Get(), [&] { context->DrawImage(out.Get(), nullptr, &around); });
    const auto got = ReadFloat(target.Get());
    auto a = [&](int x, int y) { return got[(std::size_t(y) * 12 + x) * 4 + 3]; };
    EXPECT_EQ(a(1, 6), 0.f) << "left of the input";
    EXPECT_NEAR(a(6, 6), 1.f, 1e-6) << "the centre is far from the edges";
    // In the first column the taps to the left read transparent. With a deviation of 1 about 0.70
    // of the kernel's weight remains, which lies between the two limits.
    EXPECT_LT(a(2, 6), 0.9f) << "taps beyond the edge read transparent";
    EXPECT_GT(a(2, 6), 0.4f);
}

// A wide blur optimised for speed against the full blur of the same deviation, over a table of
// pictures (smooth ramps under edges and noise), deviations and both borders: within half an
// 8-bit level, a tenth of a level or so on average; below the width it starts at, the same values.
TEST_F(D2DTest, AWideBlurForSpeedIsTheFullBlurWithinHalfALevel) {
    // The wide blur starts at a deviation of 16, so the case of 15.5 lies just below it and must
    // give identical values, while the other four are approximated.
    const struct {
        UINT32 w, h;
        float sigma;
        UINT32 border;
    } cases[] = {{120, 90, 16.f, D2D1_BORDER_MODE_SOFT},
                 {160, 140, 20.f, D2D1_BORDER_MODE_HARD},
                 {300, 70, 45.f, D2D1_BORDER_MODE_HARD},
                 {90, 60, 15.5f, D2D1_BORDER_MODE_HARD},
                 {250, 200, 60.f, D2D1_BORDER_MODE_SOFT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " sigma " << c.sigma);
        std::mt19937 rng(c.w);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        std::vector<float> pixels(std::size_t(c.w) * c.h * 4);
        for (UINT32 y = 0; y < c.h; ++y)
            for (UINT32 x = 0; x < c.w; ++x) {
                float* p = &pixels[(std::size_t(y) * c.w + x) * 4];
                // Integer division cuts the picture into four columns and three rows of blocks,
                // and alternate blocks are brighter by 0.6. At width 120 the first vertical edge
                // is at x = 30.
                const float edge = (x * 4 / c.w + y * 3 / c.h) % 2 ? 0.6f : 0.f;
                // With full alpha, colours clamped to [0, 1] are valid premultiplied values.
                p[3] = 1.f;
                for (int k = 0; k < 3; ++k)
                    p[k] = std::clamp(0.2f * float(x) / float(c.w) + 0.1f * float(k) + edge +
                                          noise(rng),
                                      0.f, 1.f);
            }
        auto src = MakeBitmap(c.w, c.h, DXGI_FORMAT_R32G32B32A32_FLOAT, pixels.data(), c.w * 16);
        // Builds a new effect for each call with the same input, deviation and border, so the
        // optimisation setting is the sole difference between the two results.
        const auto draw = [&](UINT32 optimization) {
            auto blur = Effect(CLSID_D2D1GaussianBlur);
            blur->SetInput(0, src.Get());
            blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, c.sigma);
            blur->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, c.border);
            blur->SetValue(D2D1_GAUSSIANBLUR_PROP_OPTIMIZATION, optimization);
            ComPtr<ID2D1Image> out;
            blur->GetOutput(&out);
            auto target = MakeBitmap(c.w, c.h, DXGI_FORMAT_R32G32B32A32_FLOAT);
            Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
            return ReadFloat(target.Get());
        };
        const std::vector<float> full = draw(D2D1_GAUSSIANBLUR_OPTIMIZATION_QUALITY);
        const std::vector<float> fast = draw(D2D1_GAUSSIANBLUR_OPTIMIZATION_SPEED);
        double worst = 0, sum = 0;
        for (std::size_t i = 0; i < full.size(); ++i) {
            const double d = std::fabs(double(fast[i]) - full[i]);
            worst = std::max(worst, d), sum += d;
        }
        // Below the starting width both settings must take the same path, so the values are
        // compared exactly and the error limits are skipped.
        if (c.sigma < 16.f) {
            EXPECT_EQ(fast, full);
            continue;
        }
        // Multiplying by 255 expresses the difference in 8-bit levels.
        EXPECT_LT(worst * 255, 0.5);
        EXPECT_LT(sum / double(full.size()) * 255, 0.15);
        // A difference of exactly zero would mean that the fast path was not taken, and the limits
        // above would then prove nothing.
        EXPECT_GT(worst, 0.0) << "the cells were used";
    }
}

// A wide blur for speed drawn in pieces (the bands of one drawing, or drawings of parts of it
// at offsets that are no multiple of its cells) gives what one drawing of it whole gives, bit
// for bit: no seam where the pieces meet.
TEST_F(D2DTest, AWideBlurForSpeedDrawnInPiecesIsTheBlurDrawnWhole) {
    const struct {
        UINT32 w, h;
        float sigma;
        UINT32 border;
    } cases[] = {{300, 60, 45.f, D2D1_BORDER_MODE_HARD},
                 {260, 150, 45.f, D2D1_BORDER_MODE_SOFT},
                 {200, 140, 27.f, D2D1_BORDER_MODE_HARD}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " sigma " << c.sigma);
        const auto pixels = RandomPixels(c.w, c.h, c.w + c.h);
        auto src = MakeBitmap(c.w, c.h, DXGI_FORMAT_R32G32B32A32_FLOAT, pixels.data(), c.w * 16);
        auto blur = Effect(CLSID_D2D1GaussianBlur);
        blur->SetInput(0, src.Get());
        blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, c.sigma);
        blur->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, c.border);
        blur->SetValue(D2D1_GAUSSIANBLUR_PROP_OPTIMIZATION,
                       UINT32(D2D1_GAUSSIANBLUR_OPTIMIZATION_SPEED));
        ComPtr<ID2D1Image> out;
        blur->GetOutput(&out);
        // Draws the given parts of one blur output into one target. The offset equals the piece's
        // own corner, so a piece lands where it would in the whole picture, and source copy
        // replaces the pixels instead of blending over them.
        const auto draw = [&](const std::vector<D2D1_RECT_F>& pieces) {
            auto target = MakeBitmap(c.w, c.h, DXGI_FORMAT_R32G32B32A32_FLOAT);
            for (const D2D1_RECT_F& piece : pieces)
                Draw(target.Get(), [&] {
                    const D2D1_POINT_2F at{piece.left, piece.top};
                    context->DrawImage(out.Get(), &at, &piece, D2D1_INTERPOLATION_MODE_LINEAR,
                                       D2D1_COMPOSITE_MODE_SOURCE_COPY);
                });
            return ReadFloat(target.Get());
        };
        const float w = float(c.w), h = float(c.h), mx = 137.f, my = 23.f;
        // The cuts at 137 and 23 are meant to fall inside cells rather than on their borders.
        const std::vector<float> whole = draw({{0, 0, w, h}});
        // One band across the top, one block below it on the left, and the right side cut again at
        // row 64. In the 260 by 150 case the last piece runs from (137, 64) to (260, 150).
        const std::vector<float> pieces =
            draw({{0, 0, w, my}, {0, my, mx, h}, {mx, my, w, my + 41.f}, {mx, my + 41.f, w, h}});
        // Exact equality: a value must not depend on which part of the picture was asked for.
        EXPECT_EQ(pieces, whole);
        EXPECT_GT(*std::max_element(whole.begin(), whole.end()), 0.f) << "something was drawn";
    }
}

TEST_F(D2DTest, AnEffectGraphGivesWhatTheEffectsGiveOneByOne) {
    const UINT32 w = 24, h = 16;
    const auto pixels = RandomPixels(w, h, 11);
    auto src = MakeBitmap(w, h, DXGI_FORMAT_R32G32B32A32_FLOAT, pixels.data(), w * 16);
    // Rows stand for input channels and columns for output channels, with row 4 as the offset.
    // Output red is half the red plus half the green, green and alpha are unchanged, and blue is
    // 0.8 of itself plus 0.1.
    D2D1_MATRIX_5X4_F cm{};
    cm.m[0][0] = 0.5f, cm.m[1][0] = 0.5f, cm.m[1][1] = 1.f, cm.m[2][2] = 0.8f, cm.m[3][3] = 1.f;
    cm.m[4][2] = 0.1f;
    const D2D1_MATRIX_3X2_F turn = D2D1::RotationMatrix(30.f, {12.f, 8.f});

    auto makeBlur = [&](ID2D1Image* in) {
        auto e = Effect(CLSID_D2D1GaussianBlur);
        e->SetInput(0, in);
        e->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 1.2f);
        // The hard border keeps the blur within the picture. In the step-by-step route its result
        // is stored in a bitmap of that size, and a soft border's spread would be cut off there.
        e->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD));
        return e;
    };
    auto makeMatrix = [&](ID2D1Image* in) {
        auto e = Effect(CLSID_D2D1ColorMatrix);
        e->SetInput(0, in);
        EXPECT_EQ(e->SetValue(D2D1_COLORMATRIX_PROP_COLOR_MATRIX, cm), S_OK);
        return e;
    };
    auto makeTurn = [&](ID2D1Image* in) {
        auto e = Effect(CLSID_D2D12DAffineTransform);
        e->SetInput(0, in);
        EXPECT_EQ(e->SetValue(D2D1_2DAFFINETRANSFORM_PROP_TRANSFORM_MATRIX, turn), S_OK);
        return e;
    };
    // Draws an effect into a float bitmap and returns it, so it can serve as the next step's input
    // without being rounded to bytes.
    auto render = [&](ID2D1Effect* e) {
        ComPtr<ID2D1Image> out;
        e->GetOutput(&out);
        auto t = MakeBitmap(w, h, DXGI_FORMAT_R32G32B32A32_FLOAT);
        Draw(t.Get(), [&] { context->DrawImage(out.Get()); });
        return t;
    };

    auto blur = makeBlur(src.Get());
    // The null input is a placeholder that SetInputEffect fills on the next line, linking the
    // effects directly with no bitmap in between.
    auto matrix = makeMatrix(nullptr);
    matrix->SetInputEffect(0, blur.Get());
    auto graph = makeTurn(nullptr);
    graph->SetInputEffect(0, matrix.Get());
    const auto together = ReadFloat(render(graph.Get()).Get());

    // Each step is drawn to a bitmap before the next one reads it. The temporary effect lives
    // until the end of the statement, long enough for render to finish with it.
    auto step1 = render(makeBlur(src.Get()).Get());
    auto step2 = render(makeMatrix(step1.Get()).Get());
    const auto apart = ReadFloat(render(makeTurn(step2.Get()).Get()).Get());
    ASSERT_EQ(together.size(), apart.size());
    double worst = 0;
    for (std::size_t i = 0; i < together.size(); ++i)
        worst = std::max(worst, double(std::fabs(together[i] - apart[i])));
    // The two routes may round differently, so a small tolerance replaces exact equality.
    EXPECT_LT(worst, 1e-6);
}

TEST_F(D2DTest, AffineFlipTurnsAMaskUpsideDown) {
    std::vector<BYTE> rows(3 * 100);
    // Values rise by 2 per row and 1 per column and peak at 200, so they fit a byte, and a shift
    // or a swap of rows or columns shows up.
    for (UINT32 y = 0; y < 100; ++y)
        for (UINT32 x = 0; x < 3; ++x)
            rows[y * 3 + x] = BYTE(y * 2 + x);
    auto mask = MakeBitmap(3, 100, DXGI_FORMAT_A8_UNORM, rows.data(), 3);
    auto flip = Effect(CLSID_D2D12DAffineTransform);
    flip->SetInput(0, mask.Get());
    // Maps y to 100 - y. The centre of row 0 at 0.5 goes to 99.5, so the mask stays within rows 0
    // to 99 and row y shows source row 99 - y.
    const D2D1_MATRIX_3X2_F m{1, 0, 0, -1, 0, 100};
    ASSERT_EQ(flip->SetValue(D2D1_2DAFFINETRANSFORM_PROP_TRANSFORM_MATRIX, m), S_OK);
    ComPtr<ID2D1Image> out;
    flip->GetOutput(&out);
    auto target = MakeBitmap(3, 100, DXGI_FORMAT_A8_UNORM);
    Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
    const auto got = Read(target.Get());
    for (UINT32 y = 0; y < 100; ++y)
        for (UINT32 x = 0; x < 3; ++x)
            ASSERT_EQ(got[y * 3 + x], rows[(99 - y) * 3 + x]) << x << "," << y;
}

TEST_F(D2DTest, SimpleEffectsComputeTheirPixels) {
    auto src = MakeBgra(4, 1, {0xFF102030, 0x80603010, 0xFFFFFFFF, 0x00000000});
    // One row of the table: a label for the trace, the effect, a function that sets its
    // properties, and the four expected pixels as 0xAARRGGBB.
    struct Case {
        const char* what;
        CLSID id;
        std::function<void(ID2D1Effect*)> setup;
        UINT32 expected[4];
    };
    const Case cases[] = {
        {"erode over three columns",
         CLSID_D2D1Morphology,
         [](ID2D1Effect* e) { e->SetValue(D2D1_MORPHOLOGY_PROP_WIDTH, UINT32(3)); },
         // the minimum of each channel over the pixel and its neighbours (transparent outside)
         {0x00000000, 0x80102010, 0x00000000, 0x00000000}},
        {"dilate over three columns",
         CLSID_D2D1Morphology,
         [](ID2D1Effect* e) {
             e->SetValue(D2D1_MORPHOLOGY_PROP_MODE, UINT32(D2D1_MORPHOLOGY_MODE_DILATE));
             // Dilation takes the largest value of each channel separately. Pixel 0 mixes
             // 0xFF102030 and 0x80603010 into 0xFF603030, a colour that neither of them has.
             e->SetValue(D2D1_MORPHOLOGY_PROP_WIDTH, UINT32(3));
         },
         {0xFF603030, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"crop to the middle",
         CLSID_D2D1Crop,
         [](ID2D1Effect* e) {
             // The vector is left, top, right, bottom, so columns 1 and 2 are kept.
             e->SetValue(D2D1_CROP_PROP_RECT, D2D1_VECTOR_4F{1, 0, 3, 1});
         },
         {0x00000000, 0x80603010, 0xFFFFFFFF, 0x00000000}},
        {"unpremultiply",
         CLSID_D2D1UnPremultiply,
         [](ID2D1Effect*) {},
         // 0x60 / 0x80 = 0.75 -> 191, 0x30 -> 95.6, 0x10 -> 31.9
         {0xFF102030, 0x80BF6020, 0xFFFFFFFF, 0x00000000}},
        {"premultiply",
         CLSID_D2D1Premultiply,
         [](ID2D1Effect*) {},
         // 0x60 * 128/255 = 48.2, 0x30 -> 24.1, 0x10 -> 8.03
         {0xFF102030, 0x80301808, 0xFFFFFFFF, 0x00000000}},
    };
    // Each case gets a new effect and target, so no property or pixel carries over to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = Effect(c.id);
        e->SetInput(0, src.Get());
        c.setup(e.Get());
        ComPtr<ID2D1Image> out;
        e->GetOutput(&out);
        auto target = MakeBitmap(4, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
        Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
        for (UINT32 x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(target.Get(), x, 0), c.expected[x]) << x;
    }
}

TEST_F(D2DTest, FloodAndArithmeticCompositeCombineInputs) {
    auto flood = Effect(CLSID_D2D1Flood);
    // The flood colour is given with straight alpha, which is why half-transparent red becomes
    // (0.5, 0, 0, 0.5) in the sum below.
    ASSERT_EQ(flood->SetValue(D2D1_FLOOD_PROP_COLOR, D2D1_VECTOR_4F{1, 0, 0, 0.5f}), S_OK);
    auto src = MakeBgra(2, 1, {0xFF000080, 0xFF0000FF});
    auto arith = Effect(CLSID_D2D1ArithmeticComposite);
    // Input 0 is A and input 1 is B in the formula, so exchanging them would exchange the
    // coefficients' effect.
    arith->SetInputEffect(0, flood.Get());
    arith->SetInput(1, src.Get());
    // 0.5 A + 1.0 B: A = (0.5, 0, 0, 0.5) premultiplied, B opaque blue
    ASSERT_EQ(
        arith->SetValue(D2D1_ARITHMETICCOMPOSITE_PROP_COEFFICIENTS, D2D1_VECTOR_4F{0, 0.5f, 1, 0}),
        S_OK);
    ComPtr<ID2D1Image> out;
    arith->GetOutput(&out);
    auto target = MakeBitmap(2, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    // The flood has no bounds of its own, so the rectangle picks the two pixels to draw.
    const D2D1_RECT_F two{0, 0, 2, 1};
    Draw(target.Get(), [&] { context->DrawImage(out.Get(), nullptr, &two); });
    // red 0.25 -> 64; alpha 0.25 + 1 clamps to 1
    EXPECT_EQ(Pixel(target.Get(), 0, 0), 0xFF400080u);
    EXPECT_EQ(Pixel(target.Get(), 1, 0), 0xFF4000FFu);
}

TEST_F(D2DTest, ScaleKeepsAFlatImageFlatAndSizesItsOutput) {
    // In a flat picture any set of weights that sums to 1 gives the same grey, so a change of
    // value points to taps that are not normalised.
    std::vector<UINT32> grey(8 * 8, 0xFF808080);
    auto src = MakeBgra(8, 8, grey);
    for (UINT32 mode : {1u, 2u, 5u}) {
        for (float s : {0.5f, 2.f}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " scale " << s);
            auto scale = Effect(CLSID_D2D1Scale);
            scale->SetInput(0, src.Get());
            scale->SetValue(D2D1_SCALE_PROP_SCALE, D2D1_VECTOR_2F{s, s});
            scale->SetValue(D2D1_SCALE_PROP_INTERPOLATION_MODE, mode);
            // With the hard border the outermost pixels stay opaque, so the edge of the output can
            // be checked exactly.
            scale->SetValue(D2D1_SCALE_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD));
            ComPtr<ID2D1Image> out;
            scale->GetOutput(&out);
            auto target = MakeBitmap(20, 20, DXGI_FORMAT_B8G8R8A8_UNORM);
            Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
            // The output is 4 or 16 pixels wide, so both sizes leave room in the target to check
            // the first pixel outside.
            const UINT32 n = UINT32(8 * s);
            EXPECT_EQ(Pixel(target.Get(), n - 1, n - 1), 0xFF808080u) << "last pixel inside";
            EXPECT_EQ(Pixel(target.Get(), n / 2, 0), 0xFF808080u);
            EXPECT_EQ(Pixel(target.Get(), n, 0), 0u) << "first pixel outside";
        }
    }
    auto scale = Effect(CLSID_D2D1Scale);
    // A scale of zero in one direction is refused when the property is set, before anything is
    // drawn.
    EXPECT_EQ(scale->SetValue(D2D1_SCALE_PROP_SCALE, D2D1_VECTOR_2F{0, 1}), E_INVALIDARG);
}

// A cubic enlargement of random premultiplied pixels, rows wider than the blocks the vertical
// pass sums in: every value is the separable Catmull-Rom sum (taps renormalised at the hard
// edges), alpha clamped into [0, 1] and colour into [0, alpha] where the lobes overshoot.
// The scale's vertical taps summed by the vector rows and by the plain loops, over a table of
// reductions and enlargements of every filter width (two taps up to hundreds for a strong
// anisotropic reduction) and rows whose width leaves a vector tail: the same floats.
TEST_F(D2DTest, ScaleRowsGiveTheSameFloatsWithAndWithoutTheVectorRows) {
    const struct {
        UINT32 w, h;
        float sx, sy;
        D2D1_INTERPOLATION_MODE mode;
    } cases[] = {{90, 40, 1.5f, 2.7f, D2D1_INTERPOLATION_MODE_CUBIC},
                 {67, 300, 0.9f, 0.02f, D2D1_INTERPOLATION_MODE_ANISOTROPIC},
                 {33, 70, 2.7f, 0.37f, D2D1_INTERPOLATION_MODE_LINEAR},
                 {130, 90, 0.3f, 0.3f, D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " mode " << c.mode);
        const auto pixels = RandomPixels(c.w, c.h, c.w + c.h);
        auto src = MakeBitmap(c.w, c.h, DXGI_FORMAT_R32G32B32A32_FLOAT, pixels.data(), c.w * 16);
        auto scale = Effect(CLSID_D2D1Scale);
        scale->SetInput(0, src.Get());
        scale->SetValue(D2D1_SCALE_PROP_SCALE, D2D1_VECTOR_2F{c.sx, c.sy});
        scale->SetValue(D2D1_SCALE_PROP_INTERPOLATION_MODE, UINT32(c.mode));
        ComPtr<ID2D1Image> out;
        scale->GetOutput(&out);
        // Rounds the scaled size up and adds two spare pixels. The first case is 90 * 1.5 = 135
        // wide and gets a target of 137.
        const UINT32 ow = UINT32(std::ceil(c.w * c.sx)) + 2, oh = UINT32(std::ceil(c.h * c.sy)) + 2;
        const auto draw = [&](bool vector) {
            // The switch has to be set before Draw, since the effect is evaluated while drawing.
            // It is turned on again afterwards so that later drawing uses the vector rows.
            rfd2d::SetFastPathsEnabled(vector);
            auto target = MakeBitmap(ow, oh, DXGI_FORMAT_R32G32B32A32_FLOAT);
            Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
            rfd2d::SetFastPathsEnabled(true);
            return ReadFloat(target.Get());
        };
        // Both runs draw the same effect output, so the switch is the one thing that changed
        // between them.
        const std::vector<float> plain = draw(false), vector = draw(true);
        EXPECT_EQ(vector, plain);
        EXPECT_GT(*std::max_element(plain.begin(), plain.end()), 0.f) << "something was drawn";
    }
}

TEST_F(D2DTest, CubicScaleSumsItsTapsAndClampsTheOvershoot) {
    const UINT32 w = 90, h = 6;
    const float s = 1.5f;
    const auto pixels = RandomPixels(w, h, 5);
    auto src = MakeBitmap(w, h, DXGI_FORMAT_R32G32B32A32_FLOAT, pixels.data(), w * 16);
    auto scale = Effect(CLSID_D2D1Scale);
    scale->SetInput(0, src.Get());
    scale->SetValue(D2D1_SCALE_PROP_SCALE, D2D1_VECTOR_2F{s, s});
    scale->SetValue(D2D1_SCALE_PROP_INTERPOLATION_MODE, UINT32(D2D1_INTERPOLATION_MODE_CUBIC));
    scale->SetValue(D2D1_SCALE_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD));
    ComPtr<ID2D1Image> out;
    scale->GetOutput(&out);
    // The 90 by 6 picture becomes 135 by 9, both whole numbers, so the target ends where the
    // output does.
    const UINT32 ow = UINT32(w * s), oh = UINT32(h * s);
    auto target = MakeBitmap(ow, oh, DXGI_FORMAT_R32G32B32A32_FLOAT);
    Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
    const auto got = ReadFloat(target.Get());
    // Returns the source positions and weights for output pixel o along an axis of n pixels. Pixel
    // 0 has its centre at 0.5 / 1.5 = 0.333; positions -2 and -1 are skipped, positions 0 and 1
    // weigh 0.9375 and -0.0579, and position 2 weighs nothing. Dividing by their sum gives about
    // 1.066 and -0.066.
    const auto taps = [&](UINT32 o, UINT32 n) {
        const double centre = (o + 0.5) / s;
        std::vector<std::pair<int, double>> t;
        double sum = 0;
        for (int x = int(std::floor(centre - 2)); x < int(std::ceil(centre + 2)); ++x) {
            if (x < 0 || x >= int(n))
                continue;
            const double d = std::fabs(x + 0.5 - centre);
            // The Catmull-Rom kernel: it is negative for distances between 1 and 2, which is what
            // lets a sum go below zero or above its inputs.
            const double wt = d < 1   ? 1.5 * d * d * d - 2.5 * d * d + 1
                              : d < 2 ? -0.5 * d * d * d + 2.5 * d * d - 4 * d + 2
                                      : 0;
            t.push_back({x, wt});
            sum += wt;
        }
        // Dividing by the sum makes up for taps skipped beyond the edges, so edge pixels do not
        // fade.
        for (auto& [x, wt] : t)
            wt /= sum;
        return t;
    };
    int overshoots = 0;
    for (UINT32 oy = 0; oy < oh; ++oy)
        for (UINT32 ox = 0; ox < ow; ++ox) {
            double v[4] = {};
            for (const auto& [y, wy] : taps(oy, h))
                for (const auto& [x, wx] : taps(ox, w))
                    for (int c = 0; c < 4; ++c)
                        v[c] += wy * wx * pixels[(std::size_t(y) * w + x) * 4 + c];
            // Alpha is clamped first because its clamped value is the upper limit for the colours.
            const double a = std::clamp(v[3], 0.0, 1.0);
            const float* g = &got[(std::size_t(oy) * ow + ox) * 4];
            ASSERT_NEAR(g[3], a, 2e-5) << ox << ", " << oy;
            for (int c = 0; c < 3; ++c) {
                // Counts the colours that the clamp really changes. Without any, the test would
                // pass for an implementation that does not clamp.
                overshoots += v[c] > a || v[c] < 0;
                ASSERT_NEAR(g[c], std::clamp(v[c], 0.0, a), 2e-5) << ox << ", " << oy << " " << c;
            }
        }
    EXPECT_GT(overshoots, 0) << "the picture should make the lobes overshoot somewhere";
}

// The border effect drawn beyond its input on every side, for each edge mode in x and in y:
// inside, the input's own pixels; outside, the pixel the mode folds the position onto.
TEST_F(D2DTest, BorderExtendsItsInputByEachEdgeMode) {
    const UINT32 w = 7, h = 5;
    const auto pixels = RandomPixels(w, h, 9);
    auto src = MakeBitmap(w, h, DXGI_FORMAT_R32G32B32A32_FLOAT, pixels.data(), w * 16);
    // Gives the input position that shows at v for an axis of n pixels. The remainder of a
    // negative number is negative in C++, so n or 2n is added before the second one. For n = 7 and
    // v = -1, wrap gives 6, and mirror gives t = 13 and then 0, so the edge pixel is repeated.
    const auto fold = [](int v, int n, UINT32 mode) {
        if (mode == D2D1_BORDER_EDGE_MODE_WRAP)
            return ((v % n) + n) % n;
        if (mode == D2D1_BORDER_EDGE_MODE_MIRROR) {
            const int t = ((v % (2 * n)) + 2 * n) % (2 * n);
            return t < n ? t : 2 * n - 1 - t;
        }
        return std::clamp(v, 0, n - 1);
    };
    // Wider than the input in both directions (7 and 5), so the folding is checked beyond the
    // first repeated copy.
    const int margin = 9;
    const UINT32 modes[] = {D2D1_BORDER_EDGE_MODE_CLAMP, D2D1_BORDER_EDGE_MODE_WRAP,
                            D2D1_BORDER_EDGE_MODE_MIRROR};
    for (const UINT32 mx : modes)
        for (const UINT32 my : modes) {
            SCOPED_TRACE(testing::Message() << "modes " << mx << ", " << my);
            auto border = Effect(CLSID_D2D1Border);
            border->SetInput(0, src.Get());
            border->SetValue(D2D1_BORDER_PROP_EDGE_MODE_X, mx);
            border->SetValue(D2D1_BORDER_PROP_EDGE_MODE_Y, my);
            ComPtr<ID2D1Image> out;
            border->GetOutput(&out);
            const UINT32 tw = w + 2 * margin, th = h + 2 * margin;
            auto target = MakeBitmap(tw, th, DXGI_FORMAT_R32G32B32A32_FLOAT);
            const D2D1_POINT_2F offset{0.f, 0.f};
            // The border effect extends its input without end, so the area to draw is given
            // explicitly. Its corner at (-9, -9) lands on the target's origin.
            const D2D1_RECT_F area{-float(margin), -float(margin), float(w + margin),
                                   float(h + margin)};
            Draw(target.Get(), [&] { context->DrawImage(out.Get(), &offset, &area); });
            const auto got = ReadFloat(target.Get());
            for (UINT32 ty = 0; ty < th; ++ty)
                for (UINT32 tx = 0; tx < tw; ++tx) {
                    // Subtracting the margin turns the target position back into one relative to
                    // the input, which is negative to the left.
                    const int sx = fold(int(tx) - margin, int(w), mx);
                    const int sy = fold(int(ty) - margin, int(h), my);
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(got[(std::size_t(ty) * tw + tx) * 4 + c],
                                  pixels[(std::size_t(sy) * w + sx) * 4 + c])
                            << tx << ", " << ty << " channel " << c;
                }
        }
}

TEST_F(D2DTest, DirectionalBlurAtAngleZeroBlursAlongRowsOnly) {
    auto src = MakeBitmap(9, 3, DXGI_FORMAT_R32G32B32A32_FLOAT);
    std::vector<float> px(9 * 3 * 4, 0.f);
    for (int c = 0; c < 4; ++c)
        px[(1 * 9 + 4) * 4 + c] = 1.f; // one white pixel in the middle row
    // A single lit pixel makes the output the kernel itself, centred on column 4 of row 1. The
    // angle is left at its default of zero.
    ASSERT_EQ(src->CopyFromMemory(nullptr, px.data(), 9 * 16), S_OK);
    auto blur = Effect(CLSID_D2D1DirectionalBlur);
    blur->SetInput(0, src.Get());
    blur->SetValue(D2D1_DIRECTIONALBLUR_PROP_STANDARD_DEVIATION, 1.f);
    blur->SetValue(D2D1_DIRECTIONALBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD));
    ComPtr<ID2D1Image> out;
    blur->GetOutput(&out);
    auto target = MakeBitmap(9, 3, DXGI_FORMAT_R32G32B32A32_FLOAT);
    Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
    const auto got = ReadFloat(target.Get());
    // With a deviation of 1 the kernel reaches three pixels to each side and sums to about 2.506,
    // so the centre value is about 0.399.
    double norm = 0;
    for (int k = -3; k <= 3; ++k)
        norm += std::exp(-k * k / 2.0);
    for (int x = 0; x < 9; ++x) {
        const int k = x - 4;
        const double expected = std::abs(k) <= 3 ? std::exp(-k * k / 2.0) / norm : 0.0;
        // Row 1 starts at pixel 9. Row 0 is checked on the next line to show that nothing spreads
        // downwards or upwards.
        EXPECT_NEAR(got[(9 + x) * 4 + 3], expected, 1e-6) << x;
        EXPECT_EQ(got[x * 4 + 3], 0.f) << "row above stays empty";
    }
}

TEST_F(D2DTest, DrawingATallGraphInBandsGivesWhatDrawingItSliceBySliceGives) {
    const UINT32 w = 20, h = 300; // several bands of rows
    const auto pixels = RandomPixels(w, h, 3);
    auto src = MakeBitmap(w, h, DXGI_FORMAT_R32G32B32A32_FLOAT, pixels.data(), w * 16);
    auto blur = Effect(CLSID_D2D1GaussianBlur);
    blur->SetInput(0, src.Get());
    blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, 2.5f);
    auto blend = Effect(CLSID_D2D1Blend);
    blend->SetInput(0, src.Get());
    // The blend reads the source both directly and through the blur, so each band needs blurred
    // rows that depend on source rows outside it.
    blend->SetInputEffect(1, blur.Get());
    blend->SetValue(D2D1_BLEND_PROP_MODE, UINT32(D2D1_BLEND_MODE_OVERLAY));
    ComPtr<ID2D1Image> out;
    blend->GetOutput(&out);
    auto whole = MakeBitmap(w, h, DXGI_FORMAT_R32G32B32A32_FLOAT);
    Draw(whole.Get(), [&] { context->DrawImage(out.Get()); });
    auto slices = MakeBitmap(w, h, DXGI_FORMAT_R32G32B32A32_FLOAT);
    Draw(slices.Get(), [&] {
        // Slices of 7 rows: 42 full ones up to row 294 and a last one of 6. Their edges fall at
        // many places in the bands, and no row is drawn twice.
        for (UINT32 top = 0; top < h; top += 7) {
            const D2D1_RECT_F slice{0, float(top), float(w), float(std::min(h, top + 7))};
            const D2D1_POINT_2F at{0, float(top)};
            context->DrawImage(out.Get(), &at, &slice);
        }
    });
    // Exact equality shows that a row's values do not depend on where the band or slice containing
    // it begins.
    EXPECT_EQ(ReadFloat(whole.Get()), ReadFloat(slices.Get()));
}

// A shift by whole pixels, mirrored or not, puts every source pixel where it lands as it is, and
// leaves transparent what it does not reach, for each border and sampler.
TEST_F(D2DTest, AWholePixelMirrorOrShiftMovesEachPixelAsItIs) {
    // The target is 6 columns and 4 rows larger than the picture, so there are pixels the picture
    // does not reach and that must stay transparent.
    const UINT32 w = 13, h = 9, tw = w + 6, th = h + 4;
    const auto pixels = RandomPixels(w, h, 21);
    auto src = MakeBitmap(w, h, DXGI_FORMAT_R32G32B32A32_FLOAT, pixels.data(), w * 16);
    struct Case {
        const char* what;
        float a, d, tx, ty; // x' = a x + tx, y' = d y + ty
    };
    // The offsets keep mirrored pictures on the target: upside down maps y to 11 - y, so rows 0 to
    // 8 land on rows 10 to 2. The last case pushes four columns and three rows off the target.
    const Case cases[] = {
        {"shift", 1, 1, 3, 2},
        {"upside down", 1, -1, 1, float(h + 2)},
        {"mirrored", -1, 1, float(w + 4), 0},
        {"both", -1, -1, float(w), float(h)},
        {"part outside", 1, -1, -4, float(h - 3)},
    };
    // When centres land on centres, linear and cubic weights are 1 for one pixel and 0 for the
    // rest, so the three samplers must all return the source value unchanged.
    const D2D1_INTERPOLATION_MODE modes[] = {D2D1_INTERPOLATION_MODE_LINEAR,
                                             D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                                             D2D1_INTERPOLATION_MODE_CUBIC};
    for (const Case& c : cases)
        for (const UINT32 border : {UINT32(D2D1_BORDER_MODE_SOFT), UINT32(D2D1_BORDER_MODE_HARD)})
            for (const D2D1_INTERPOLATION_MODE mode : modes) {
                SCOPED_TRACE(testing::Message()
                             << c.what << " border " << border << " mode " << int(mode));
                auto e = Effect(CLSID_D2D12DAffineTransform);
                e->SetInput(0, src.Get());
                const D2D1_MATRIX_3X2_F m{c.a, 0, 0, c.d, c.tx, c.ty};
                ASSERT_EQ(e->SetValue(D2D1_2DAFFINETRANSFORM_PROP_TRANSFORM_MATRIX, m), S_OK);
                ASSERT_EQ(e->SetValue(D2D1_2DAFFINETRANSFORM_PROP_BORDER_MODE, border), S_OK);
                ASSERT_EQ(e->SetValue(D2D1_2DAFFINETRANSFORM_PROP_INTERPOLATION_MODE, mode), S_OK);
                ComPtr<ID2D1Image> out;
                e->GetOutput(&out);
                auto target = MakeBitmap(tw, th, DXGI_FORMAT_R32G32B32A32_FLOAT);
                Draw(target.Get(), [&] { context->DrawImage(out.Get()); });
                const auto got = ReadFloat(target.Get());
                std::size_t wrong = 0;
                for (UINT32 y = 0; y < th; ++y)
                    for (UINT32 x = 0; x < tw; ++x) {
                        // The source pixel whose centre lands on this one's.
                        const long sx = std::lround((x + 0.5f - c.tx) / c.a - 0.5f);
                        // Inverts the mapping at the pixel centre. For the upside-down case,
                        // target row 10 gives (10.5 - 11) / -1 - 0.5 = 0, the first source row.
                        const long sy = std::lround((y + 0.5f - c.ty) / c.d - 0.5f);
                        // The comparison is made in signed numbers because positions left of or
                        // above the picture are negative.
                        const bool inside = sx >= 0 && sx < long(w) && sy >= 0 && sy < long(h);
                        for (int ch = 0; ch < 4; ++ch) {
                            const float want =
                                inside ? pixels[(std::size_t(sy) * w + std::size_t(sx)) * 4 + ch]
                                       : 0.f;
                            // Compared without tolerance, since a whole-pixel move should copy the
                            // floats and not recompute them.
                            wrong += got[(std::size_t(y) * tw + x) * 4 + ch] != want;
                        }
                    }
                EXPECT_EQ(wrong, 0u);
            }
}
