// The clone-heal stage: strokes cloned and healed where their fractions put them, the ones
// that cannot be applied skipped and not recorded, the clone's source at the picture's edge,
// RAW pictures retouched in their gain-and-power form, the manager and its shared holder.
#include "develop/CloneHealStage.h"

#include "RetouchTestSupport.h"
#include "develop/DevelopProcessor.h"
#include "develop/FeatheredDiscMask.h"
#include "develop/RepairBrush.h"
#include "develop/RepairToolInstructions.h"
#include "imaging/Composite.h"
#include "imaging/Crop.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/FilterParamClasses.h"
#include "imaging/ImageGeometry.h"
#include "imaging/PerspectiveCorrection.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

namespace {

// SizeFor and Frac turn pixels into fractions of this size, so they fit only pictures made with
// Picture's default width and height.
constexpr int kCloneWidth = 100;
constexpr int kCloneHeight = 80;

// A stroke as the tests write it. Points, source and target are fractions of width and height,
// size is a fraction of width plus height, and feather is a fraction of the brush diameter. The
// cases fill it by position, so the order of the fields matters.
struct StrokeSpec {
    std::vector<POINTF> points;
    float size;
    float feather;
    int mode;
    POINTF source;
    POINTF target;
};

// Strokes reach the stage as text, so each test also passes through the writing and reading of
// that text.
CString Text(const StrokeSpec& s) {
    CRepairToolInstructions stroke;
    stroke.Points = s.points;
    stroke.Size = s.size;
    stroke.Feather = s.feather;
    stroke.ToolMode = s.mode;
    stroke.SourcePoint = s.source;
    stroke.TargetPoint = s.target;
    return stroke.ToText();
}

// A size fraction that gives a brush of diameter pixels on the test picture.
float SizeFor(int diameter) {
    // A 12 pixel brush is 12 / 180, about 0.067.
    return float(diameter) / float(kCloneWidth + kCloneHeight);
}

POINTF Frac(int x, int y) {
    return POINTF{float(x) / kCloneWidth, float(y) / kCloneHeight};
}

class CloneHealStageTest : public RetouchTest {
protected:
    // Noise from a fixed seed, so each call with the same arguments gives the same picture. Since
    // neighbouring pixels differ, an equal pixel tells which place it was copied from.
    CDIBPtr Picture(int bits = 24, int width = kCloneWidth, int height = kCloneHeight) {
        CDIBPtr dib = GetDIBFactory()->GetDIB(width, height, bits, 0, nullptr, nullptr, FALSE, 0);
        std::mt19937 random(11);
        // Keeps values below the top of the range, 255 or 65535 per channel.
        const int top = bits == 64 ? 60000 : 250;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                Put(dib, x, y,
                    {int(random() % top), int(random() % top), int(random() % top),
                     int(random() % top)});
        return dib;
    }

    // The stage on image with these strokes; the manager stays in holder.
    CDIBPtr Retouch(const CDIBPtr& image, const std::vector<CString>& strokes,
                    DevelopRenderRequest request = {}) {
        // Builds new parameters and a new manager for each run. Assigning holder drops the manager
        // of the run before, so what a run recorded must be read before the next call.
        CDevelopParams params;
        params.CloneHeal->Active = 1;
        params.CloneHeal->Strokes = strokes;
        auto manager = std::make_unique<CCloneHealCacheMgr>();
        manager->SetImage(image);
        holder = CCloneHealHolder(std::move(manager));
        CDevelopProcessor processor;
        processor.SetRunRequest(request);
        return processor.ApplyCloneHeal(params, holder, image->GetSize(), nullptr);
    }

    static bool SameAt(const CDIBPtr& a, int ax, int ay, const CDIBPtr& b, int bx, int by) {
        return RetouchTest::At(a, ax, ay) == RetouchTest::At(b, bx, by);
    }

    // Compares only the first three channels, each within levels; SameAt compares the complete
    // pixel.
    static bool Near(const CDIBPtr& a, int ax, int ay, const CDIBPtr& b, int bx, int by,
                     int levels) {
        const auto p = RetouchTest::At(a, ax, ay), q = RetouchTest::At(b, bx, by);
        for (int c = 0; c < 3; ++c)
            if (std::abs(p[std::size_t(c)] - q[std::size_t(c)]) > levels)
                return false;
        return true;
    }

    CCloneHealHolder holder;
};

TEST_F(CloneHealStageTest, ACloneCopiesTheSourceUnderABrushOfTheSizeOfItsFraction) {
    const CDIBPtr input = Picture();
    const CDIBPtr before = GetDIBFactory()->Duplicate(input);
    // The source lies 30 pixels left of the target, so a cloned pixel at x must equal the input at
    // x - 30.
    const CString text = Text({{Frac(50, 40)}, SizeFor(12), 0, 9, Frac(20, 40), Frac(50, 40)});
    const CDIBPtr result = Retouch(input, {text});
    ASSERT_TRUE(result);
    EXPECT_TRUE(SamePixels(input, before)) << "the input is not touched";
    int cloned = 0;
    for (int y = 0; y < kCloneHeight; ++y)
        for (int x = 0; x < kCloneWidth; ++x) {
            const double r = std::hypot(x - 50, y - 40);
            // The brush has a radius of 6. Pixels within 4.5 must be cloned and those beyond 7.5
            // unchanged; the ring between is not checked, as the disc's edge falls there.
            if (r <= 4.5) {
                EXPECT_TRUE(SameAt(result, x, y, input, x - 30, y)) << x << "," << y;
            } else if (r >= 7.5) {
                EXPECT_TRUE(SameAt(result, x, y, input, x, y)) << x << "," << y;
            }
            // Counting the cloned pixels on the row through the centre measures the diameter that
            // was really painted: 11 or 12 for a fraction that asks for 12.
            if (y == 40 && SameAt(result, x, y, input, x - 30, y))
                ++cloned;
        }
    EXPECT_GE(cloned, 11);
    EXPECT_LE(cloned, 12);
    // Recorded, flagged, and the manager's image is the result.
    EXPECT_EQ(holder->GetStrokeCount(), 1);
    EXPECT_EQ(holder->GetStroke(0), text);
    // An index past the end or below 0 gives an empty string.
    EXPECT_EQ(holder->GetStroke(1), CString());
    EXPECT_EQ(holder->GetStroke(-1), CString());
    EXPECT_TRUE(holder->GetImage().Holds(result.Get()));
    EXPECT_EQ(result->GetProcessingFlags() & 0x10u, 0x10u);
}

TEST_F(CloneHealStageTest, OnlyMode11HealsAndItHealsThroughTheRepairBrush) {
    const CDIBPtr input = Picture();
    const int diameter = 9, feather = 4;
    // The target (46, 33) is the middle one of these points; the source offset counts from the
    // target, not from the first point.
    const POINT points[] = {{40, 30}, {46, 33}, {52, 36}};
    StrokeSpec spec{{}, SizeFor(diameter), float(feather) / diameter,
                    11, Frac(20, 60),      Frac(46, 33)};
    for (const POINT& p : points)
        spec.points.push_back(Frac(p.x, p.y));
    const CDIBPtr healed = Retouch(input, {Text(spec)});
    ASSERT_TRUE(healed);

    // The same heal by hand: the stamped mask and the repair brush on a copy.
    CDIBPtr mask = Gray(kCloneWidth, kCloneHeight, 8);
    FeatheredDiscMask stamps;
    const CDIBPtr stamp = stamps.GetMask(diameter, feather, 8);
    // The stamp is wider than the disc by the feather on each side: 9 + 2 * 4 = 17 pixels.
    CDIBPtr white = Gray(diameter + 2 * feather, diameter + 2 * feather, 8);
    std::memset(white->GetBits(), 255, white->GetImageSize());
    // Distance from the stamp's corner to its centre: 4 + (9 + 1) / 2 = 9, so the stamp for (40,
    // 30) is placed at (31, 21).
    const int off = feather + (diameter + 1) / 2;
    for (const POINT& p : points) {
        CompositeParams at;
        at.x = p.x - off, at.y = p.y - off;
        // White is laid through the stamp once per point into the same mask, so overlapping stamps
        // join into a single stroke.
        ASSERT_EQ(CompositeDIBInto(mask, CDIBPtr(), white, stamp, at, nullptr, nullptr), 1);
    }
    CRepairBrushParams brush;
    brush.strokeMask = mask;
    brush.strokePoints.assign(std::begin(points), std::end(points));
    // The rectangle around the points grows by 9 + 4 = 13 on each side, from (40, 30)-(52, 36) to
    // (27, 17)-(65, 49).
    const int grow = diameter + feather;
    brush.strokeRect = RECT{40 - grow, 30 - grow, 52 + grow, 36 + grow};
    brush.sourceOffset = SIZE{20 - 46, 60 - 33};
    brush.brushSize = diameter;
    brush.featherRadius = feather;
    // Runs on a copy, because the input is needed unchanged for the clones below.
    const CDIBPtr expected = CRepairBrush().Run(GetDIBFactory()->Duplicate(input), brush);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(SamePixels(healed, expected));

    // Every other mode clones, the repair tool's default 9 and the airbrush's 15 alike.
    spec.mode = 9;
    const CDIBPtr cloned = Retouch(input, {Text(spec)});
    spec.mode = 15;
    const CDIBPtr airbrush = Retouch(input, {Text(spec)});
    ASSERT_TRUE(cloned && airbrush);
    EXPECT_FALSE(SamePixels(cloned, healed));
    EXPECT_TRUE(SamePixels(cloned, airbrush));
    // Makes sure the clones changed the picture at all; two runs that did nothing would be equal
    // as well.
    EXPECT_FALSE(SameAt(cloned, 46, 33, input, 46, 33));
}

TEST_F(CloneHealStageTest, StrokesThatCannotBeAppliedAreSkippedAndNotRecorded) {
    const CDIBPtr input = Picture();
    const CString good = Text({{Frac(50, 40)}, SizeFor(8), 0, 9, Frac(30, 40), Frac(50, 40)});
    // Each case stops a stroke for another reason. The fraction 3e9 would be pixel 3e11, far
    // beyond an int; size 1.5 would be a 270 pixel brush; a source at 3.0 moves the brush's box
    // 250 pixels to the right, off a picture 100 wide.
    const struct {
        const char* name;
        CString text;
    } cases[] = {
        {"every point outside", Text({{POINTF{1.2f, 0.5f}, POINTF{-0.1f, 0.5f}},
                                      SizeFor(8),
                                      0,
                                      9,
                                      Frac(30, 40),
                                      Frac(50, 40)})},
        {"points too far out to be pixels",
         Text({{POINTF{3e9f, 0.5f}}, SizeFor(8), 0, 9, Frac(30, 40), Frac(50, 40)})},
        {"text that ends early", CString(L"2, 0.5,0.5, 0.6")},
        {"a size no one can paint", Text({{Frac(50, 40)}, 1.5f, 0, 9, Frac(30, 40), Frac(50, 40)})},
        {"clone source outside the picture",
         Text({{Frac(50, 40)}, SizeFor(8), 0, 9, POINTF{3.0f, 0.5f}, Frac(50, 40)})},
        {"heal without a common area",
         Text({{Frac(50, 40)}, SizeFor(8), 0, 11, POINTF{3.0f, 0.5f}, Frac(50, 40)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CDIBPtr alone = Retouch(input, {c.text});
        ASSERT_TRUE(alone);
        EXPECT_TRUE(SamePixels(alone, input));
        // Even when no stroke was applied the result is a picture of its own and not the input
        // handed back, and it still carries the stage's flag.
        EXPECT_FALSE(alone.Holds(input.Get()));
        EXPECT_EQ(holder->GetStrokeCount(), 0);
        EXPECT_EQ(alone->GetProcessingFlags() & 0x10u, 0x10u);
        // A good stroke after it is applied and recorded alone.
        const CDIBPtr after = Retouch(input, {c.text, good});
        ASSERT_TRUE(after);
        EXPECT_TRUE(SamePixels(after, Retouch(input, {good})));
        EXPECT_EQ(holder->GetStrokeCount(), 1);
        EXPECT_EQ(holder->GetStroke(0), good);
    }
    // Without strokes (or with the group off) the stage gives nothing and empties the manager.
    EXPECT_FALSE(Retouch(input, {}));
    EXPECT_FALSE(holder->GetImage());
    CDevelopProcessor processor;
    // With default parameters the stage must return before it needs a manager, since this holder
    // is empty.
    EXPECT_FALSE(
        processor.ApplyCloneHeal(CDevelopParams(), CCloneHealHolder(), SIZE{1, 1}, nullptr));
}

TEST_F(CloneHealStageTest, ACloneFromTheEdgeTakesTheLastColumnAndRow) {
    const CDIBPtr input = Picture();
    // The box (40, 30)-(60, 50) moved by (45, 35) reaches past the right and bottom edges.
    const CDIBPtr result =
        Retouch(input, {Text({{Frac(50, 40)}, SizeFor(10), 0, 9, Frac(95, 75), Frac(50, 40)})});
    ASSERT_TRUE(result);
    // The offset is (45, 35), so x 54 reads column 99 and y 44 reads row 79, the last ones.
    // Cutting the box one pixel too early would leave these two pixels uncloned.
    EXPECT_TRUE(SameAt(result, 54, 40, input, 99, 75)) << "last column";
    EXPECT_TRUE(SameAt(result, 50, 44, input, 95, 79)) << "last row";
    EXPECT_TRUE(SameAt(result, 50, 40, input, 95, 75));
}

TEST_F(CloneHealStageTest, TheStampIsCappedByTheShorterSideWhileTheBoxGrowsByTheWholeBrush) {
    const int w = 40, h = 30;
    const CDIBPtr input = Picture(24, w, h);
    // Filled in directly, as SizeFor and Frac assume the 100 by 80 picture.
    CRepairToolInstructions stroke;
    stroke.Points = {POINTF{0.5f, 0.5f}};
    stroke.Size = 1.0f; // 70 pixels; the stamp takes 30
    stroke.ToolMode = 9;
    // The source is 2 pixels right of the target at x 20, so each cloned pixel comes from x + 2.
    // The capped disc has a radius of 15: x 33 and 6 are 13 and 14 from the centre, while 3 and 37
    // are 17 away.
    stroke.SourcePoint = POINTF{22.0f / w, 0.5f};
    stroke.TargetPoint = POINTF{0.5f, 0.5f};
    const CDIBPtr result = Retouch(input, {stroke.ToText()});
    ASSERT_TRUE(result);
    EXPECT_TRUE(SameAt(result, 20, 15, input, 22, 15));
    EXPECT_TRUE(SameAt(result, 33, 15, input, 35, 15)) << "inside the capped disc";
    EXPECT_TRUE(SameAt(result, 6, 15, input, 8, 15)) << "inside the capped disc";
    EXPECT_TRUE(SameAt(result, 3, 15, input, 3, 15)) << "outside it";
    EXPECT_TRUE(SameAt(result, 37, 15, input, 37, 15)) << "outside it";
}

TEST_F(CloneHealStageTest, RawPicturesAreRetouchedInTheirGainAndPowerFormAndBack) {
    const CDIBPtr input = Picture(64);
    Put(input, 10, 10, {1000, 2000, 3000, 50000});
    DevelopRenderRequest request;
    request.IsRaw = 1;
    request.RawInfo.DemosaicFactors = {2.0, 1.0, 1.5, 3.0};
    const CString text = Text({{Frac(50, 40)}, SizeFor(10), 0, 9, Frac(20, 40), Frac(50, 40)});
    const CDIBPtr result = Retouch(input, {text}, request);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->GetBitCount(), 64);
    // The gains are the factors divided by 2.0, here both the first one and the largest of the
    // first three: 1.0 / 2 = 0.5, 1.5 / 2 = 0.75 and 3.0 / 2 = 1.5.
    const std::array<double, 4> gains{1.0, 0.5, 0.75, 1.5};
    const std::array<double, 4> inverse{1.0, 2.0, 1 / 0.75, 1 / 1.5};
    // The expected picture is the input sent there and back without a stroke; the second call
    // works on trip itself. Pixels outside the brush are compared with trip and not with the
    // input, because rounding and saturation on the way change them.
    const CDIBPtr trip = ApplyGainAndPower(input, gains, 1 / 1.8);
    ASSERT_TRUE(trip && ApplyPowerAndGain(trip, inverse, 1.8));
    EXPECT_TRUE(SameAt(result, 10, 10, trip, 10, 10));
    EXPECT_TRUE(SameAt(result, 90, 70, trip, 90, 70));
    // The white stroke mask lets a 16-bit composite through within a level.
    EXPECT_TRUE(Near(result, 50, 40, trip, 20, 40, 3));
    // The fourth gain above 1 saturates in the forward table: 50000 comes back as 65535 / 1.5.
    EXPECT_EQ(RetouchTest::At(result, 10, 10)[3], 43690);
    // Pictures that are not RAW are retouched on a plain copy.
    const CDIBPtr plain = Retouch(input, {text});
    ASSERT_TRUE(plain);
    EXPECT_TRUE(SameAt(plain, 10, 10, input, 10, 10));
    EXPECT_TRUE(Near(plain, 50, 40, input, 20, 40, 1));
}

TEST_F(CloneHealStageTest, TheGainAndPowerTablesRoundHalvesToEvenAndSaturate) {
    CDIBPtr image = Picture(64, 4, 1);
    Put(image, 0, 0, {1, 3, 5, 7});
    Put(image, 1, 0, {40000, 65535, 0, 2});
    image->AddProcessingFlags(0x21);
    const CDIBPtr half = ApplyGainAndPower(image, {0.5, 0.5, 0.5, 0.5}, 1.0);
    ASSERT_TRUE(half);
    // Half of 1, 3, 5 and 7 is 0.5, 1.5, 2.5 and 3.5, which give 0, 2, 2 and 4; rounding halves up
    // would give 1, 2, 3 and 4.
    EXPECT_EQ(RetouchTest::At(half, 0, 0), (std::array<int, 4>{0, 2, 2, 4}));
    // The new picture takes over the processing flags of its input.
    EXPECT_EQ(half->GetProcessingFlags(), 0x21u);
    const CDIBPtr twice = ApplyGainAndPower(image, {2, 2, 2, 2}, 1.0);
    ASSERT_TRUE(twice);
    EXPECT_EQ(RetouchTest::At(twice, 1, 0), (std::array<int, 4>{65535, 65535, 0, 4}));
    const CDIBPtr power = ApplyGainAndPower(image, {1, 1, 1, 1}, 0.5);
    ASSERT_TRUE(power);
    // The power works on the value scaled to 0..1: the root of 40000 / 65535 is about 0.781, which
    // gives 51200.
    EXPECT_EQ(RetouchTest::At(power, 1, 0)[0],
              int(std::nearbyint(std::sqrt(40000.0 / 65535) * 65535)));
    // Unlike ApplyGainAndPower, which returns a new picture, this one changes its argument: 40000
    // * 2 saturates at 65535 and 2 * 0.5 gives 1.
    ASSERT_TRUE(ApplyPowerAndGain(image, {2, 1, 1, 0.5}, 1.0));
    EXPECT_EQ(RetouchTest::At(image, 1, 0), (std::array<int, 4>{65535, 65535, 0, 1}));
    // Both functions refuse a 24-bit picture instead of converting it.
    const CDIBPtr narrow = Picture(24, 4, 1);
    EXPECT_FALSE(ApplyGainAndPower(narrow, {1, 1, 1, 1}, 1.0));
    EXPECT_FALSE(ApplyPowerAndGain(narrow, {1, 1, 1, 1}, 1.0));
}

TEST(ClipMovedRectTest, TheMovedBoxIsCutToThePictureWithExclusiveEdges) {
    const struct {
        RECT box;
        POINT source;
        bool inside;
        RECT out;
        // How much was cut off at the left and top, which a caller needs to shift its mask by the
        // same amount. In the second row the box moves to (-5, -2)-(15, 18), is cut to start at
        // (0, 0), and cut is (5, 2). Cuts at the right or bottom, as in the third row, leave it at
        // 0.
        POINT cut;
    } cases[] = {
        {{10, 10, 30, 30}, {5, 0}, true, {15, 10, 35, 30}, {0, 0}},
        {{10, 10, 30, 30}, {-15, -12}, true, {0, 0, 15, 18}, {5, 2}},
        {{60, 40, 90, 70}, {20, 20}, true, {80, 60, 100, 80}, {0, 0}},
        {{10, 10, 30, 30}, {-30, 0}, false, {}, {}},
        {{10, 10, 30, 30}, {0, 70}, false, {}, {}},
        {{10, 10, 30, 30}, {89, 0}, true, {99, 10, 100, 30}, {0, 0}},
        {{10, 10, 30, 30}, {90, 0}, false, {}, {}},
    };
    for (const auto& c : cases) {
        RECT out{};
        POINT cut{0, 0};
        // The target is (0, 0), so source is the movement itself. Moved by 89 the box starts at
        // column 99 and keeps one column; moved by 90 it starts at 100, the exclusive edge, and
        // nothing is left.
        const bool inside = ClipMovedRect(c.box, c.source, POINT{0, 0}, 100, 80, out, cut);
        EXPECT_EQ(inside, c.inside) << c.source.x << "," << c.source.y;
        // Without an overlap only the return value counts; the rectangles are not compared.
        if (!inside || !c.inside)
            continue;
        EXPECT_TRUE(EqualRect(&out, &c.out))
            << out.left << " " << out.top << " " << out.right << " " << out.bottom;
        EXPECT_EQ(cut.x, c.cut.x);
        EXPECT_EQ(cut.y, c.cut.y);
    }
}

TEST_F(CloneHealStageTest, TheGeometryStageRetouchesBeforeItsSeparateCrop) {
    const CDIBPtr input = Picture();
    CDevelopParams params;
    params.Perspective->Active = 1;
    params.Perspective->Vertical = 10;
    params.Crop->Active = 1;
    params.Crop->Left = 0.1, params.Crop->Top = 0.1, params.Crop->Right = 0.9,
    params.Crop->Bottom = 0.8;
    params.CloneHeal->Active = 1;
    params.CloneHeal->Strokes = {
        Text({{Frac(50, 40)}, SizeFor(10), 0, 9, Frac(25, 40), Frac(50, 40)})};
    CDevelopProcessor processor;
    const CDIBPtr result =
        processor.ApplyGeometry(input, params, 0, 0, 0, 0, 1, CCloneHealHolder(), 0);
    ASSERT_TRUE(result);

    // By hand: the perspective alone, the strokes on it, then the crop.
    CDevelopParams straight = params;
    // Both are switched off so that this run gives the perspective alone, still uncropped.
    straight.Crop->Active = 0;
    straight.CloneHeal->Active = 0;
    CDevelopProcessor perspective;
    const CDIBPtr warped =
        perspective.ApplyGeometry(input, straight, 0, 0, 0, 0, 0, CCloneHealHolder(), 0);
    ASSERT_TRUE(warped);
    auto manager = std::make_unique<CCloneHealCacheMgr>();
    manager->SetImage(warped);
    // Passed in place of the crop in params, which is active, so that the strokes are placed on
    // the uncropped picture.
    DevelopCrop off;
    off.Active = 0;
    CDevelopProcessor retouch;
    const CDIBPtr retouched = retouch.ApplyCloneHeal(params, CCloneHealHolder(std::move(manager)),
                                                     input->GetSize(), &off);
    ASSERT_TRUE(retouched);
    // Guards the comparison below: a retouch that changed nothing would make it say nothing about
    // the order of the steps.
    EXPECT_FALSE(SamePixels(retouched, warped));
    CCropParams crop;
    // The crop fractions are applied to the size of the retouched picture, not to that of the
    // input.
    crop.cropRect = CropRectangle(retouched->GetSize(), *params.Crop);
    const CDIBPtr expected = CCrop().Run(retouched, crop);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(SamePixels(result, expected));
    EXPECT_EQ(result->GetProcessingFlags() & 0x10u, 0x10u);

    // With repairMode 0 the strokes are left alone and the crop folds into the perspective.
    const CDIBPtr plain =
        processor.ApplyGeometry(input, params, 0, 0, 0, 0, 0, CCloneHealHolder(), 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetProcessingFlags() & 0x10u, 0u);
}

// A manager that counts its destructions.
struct CountedManager : CCloneHealCacheMgr {
    // Keeps a reference to the counter, so the counter must outlive the last holder; the test
    // declares it before the holders for that reason.
    explicit CountedManager(std::atomic<int>& gone) : gone(gone) {}
    ~CountedManager() override { ++gone; }
    std::atomic<int>& gone;
};

TEST(SharedHolderTest, TheLastReferenceDestroysTheManagerOnce) {
    std::atomic<int> gone{0};
    CCloneHealHolder first(std::make_unique<CountedManager>(gone));
    EXPECT_EQ(first.UseCount(), 1);
    {
        CCloneHealHolder second = first;
        EXPECT_EQ(first.UseCount(), 2);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&second] {
                for (int i = 0; i < 20000; ++i) {
                    CCloneHealHolder copy = second;
                    // Releasing empties the copy, so its destructor at the end of the loop body
                    // must not give up the reference a second time.
                    copy.ReleaseSharedHolder();
                    EXPECT_FALSE(copy);
                }
            });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(first.UseCount(), 2);
    }
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(first.UseCount(), 1);
    first.ReleaseSharedHolder();
    EXPECT_EQ(gone, 1);
    EXPECT_FALSE(first);
    EXPECT_EQ(first.get(), nullptr);
    // Releasing an empty holder does nothing, so the count of destructions stays at 1.
    first.ReleaseSharedHolder();
    EXPECT_EQ(gone, 1);
}

} // namespace
