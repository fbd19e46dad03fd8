// The develop geometry stage against a chain of the same filters run directly, step by step,
// with the settings the develop gives them; the mask geometry pass; and automatic lens
// correction through our bridge library over the installed lens database.
#include "DatabaseLens.h"
#include "RetouchTestSupport.h"
#include "develop/DevelopProcessor.h"
#include "develop/LensBridge.h"
#include "develop/PerspectiveQuad.h"
#include "imaging/Crop.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DistortionCorrection.h"
#include "imaging/FilterParamClasses.h"
#include "imaging/FreeAngleRotate.h"
#include "imaging/ImageGeometry.h"
#include "imaging/PerspectiveCorrection.h"
#include "platform/win/TextConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <lensfun.h>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Settings = std::function<void(CDevelopParams&)>;
using ChainStep = std::function<CDIBPtr(const CDIBPtr&)>;

// Checks the geometry stage by running it on a generated picture and comparing the pixels with a
// reference chain of the same filters called directly. The small helpers first build those filter
// calls, and a table pairs settings with the chain they should produce. Later tests cover
// processing flags, background fill, progress shares and the pass that applies the same geometry
// to brush masks. The last part loads the lens bridge, bends a synthetic scene with a database
// lens and measures how well the stage restores it. References and requests share this background
// colour, because filled edges are part of the comparison.
constexpr COLORREF kBackground = RGB(10, 200, 30);

// Both the reference filters and the stage must fill uncovered pixels alike, so a request built
// without this background would fail wherever a filter leaves an edge open.
DevelopRenderRequest Request(int raw = 0) {
    DevelopRenderRequest request;
    request.BackgroundColor = kBackground;
    request.IsRaw = raw;
    return request;
}

// Filters run the way the stage is specified to run them.
CDIBPtr Distort(const CDIBPtr& in, int amount, int mode, int zoom, int redCyan = 0,
                int blueYellow = 0, int defringe = 0) {
    // The amount is a magnitude and the mode carries its sign: a correction of -25 is passed as 25
    // with mode 1, and one of +28 as 28 with mode 0. Colour shifts and defringe go through the
    // same filter, so they cost no separate pass.
    CDistortionCorrectionParams d;
    d.amount = amount;
    d.amountMode = mode;
    d.zoom = zoom;
    d.smoothEdges = 1;
    d.backgroundColor = kBackground;
    d.redCyanShift = redCyan;
    d.blueYellowShift = blueYellow;
    d.defringeStrength = defringe;
    return CDistortionCorrection().Run(in, d);
}

// The corner points and the output size both come from the settings, so a straighten angle set
// there is already part of the quadrilateral. A null crop renders the whole output. Otherwise the
// crop fractions are taken of the output size, not of the input size, and only that rectangle is
// rendered.
CDIBPtr Perspective(const CDIBPtr& in, const CDevelopParams& settings, const DevelopCrop* crop,
                    int interpolation = 2) {
    POINT corners[4];
    SIZE size{};
    BuildPerspectiveQuad(in->GetWidth(), in->GetHeight(), settings, corners, size);
    CPerspectiveCorrectionParams p;
    p.cornerPoints.assign(corners, corners + 4);
    p.referenceRect = RECT{0, 0, in->GetWidth(), in->GetHeight()};
    p.outputSize = size;
    p.smoothEdges = 1;
    p.backgroundColor = kBackground;
    p.interpolation = interpolation;
    p.skipQuadCheck = 1;
    if (crop) {
        p.useOutputRect = 1;
        p.sourceRect = p.referenceRect;
        p.outputRect = CropRectangle(size, *crop);
    }
    return CPerspectiveCorrection().Run(in, p);
}

// The filter is given an angle from 0 upwards, so -4.5 becomes 355.5. The crop is measured on the
// bounding box of the turned picture, which is larger than the input, and has to be computed with
// the same adjusted angle.
CDIBPtr Straighten(const CDIBPtr& in, double angle, const DevelopCrop* crop) {
    CFreeAngleRotateParams r;
    r.angle = angle < 0 ? angle + 360 : angle;
    r.backgroundColor = kBackground;
    r.blendEdgesWithBackground = 1;
    if (crop) {
        r.useOutputRect = 1;
        r.outputRect = CropRectangle(RotatedBoundingSize(in->GetSize(), r.angle), *crop);
    }
    return CFreeAngleRotate().Run(in, r);
}

// The right and bottom edges are exclusive: 6 to 46 keeps 40 columns.
CDIBPtr Cropped(const CDIBPtr& in, RECT rect) {
    CCropParams c;
    c.cropRect = rect;
    return CCrop().Run(in, c);
}

CDIBPtr Turned(const CDIBPtr& in, int angle) {
    return RotateDIBByRightAngle(in, angle, nullptr, nullptr, 0, 1);
}

CDIBPtr Mirrored(const CDIBPtr& in) {
    return FlipDIB(in, 1, 0, nullptr, nullptr, 0, 1);
}

// The edges are fractions of the picture that reaches the crop step, so after a turn or a
// straighten they refer to the new size. On 61 x 43, a left of 0.1 is 6.1 and lands on 6, and a
// top of 0.2 is 8.6 and lands on 9.
void SetCrop(CDevelopParams& p, double left, double top, double right, double bottom) {
    p.Crop->Active = 1;
    p.Crop->Left = left, p.Crop->Top = top, p.Crop->Right = right, p.Crop->Bottom = bottom;
}

// Used on both sides of a comparison, by the settings under test and by the reference, so that the
// two quadrilaterals are built from equal values.
void SetPerspective(CDevelopParams& p) {
    p.Perspective->Active = 1;
    p.Perspective->Vertical = 12;
    p.Perspective->TrapezoidH = -7;
}

class DevelopGeometryStageTest : public RetouchTest {
protected:
    // The fixed seed makes repeated calls with equal arguments give equal pixels. Width and height
    // differ and are odd by default, so a turn in the wrong direction or a rectangle off by one
    // shows up. The gradients differ per channel, with noise on top; an 8-bit picture is pure
    // noise.
    CDIBPtr Picture(int width = 61, int height = 43, int bits = 24) {
        CDIBPtr dib = GetDIBFactory()->GetDIB(width, height, bits, 0, nullptr, nullptr, FALSE, 0);
        std::mt19937 random(7);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (bits == 8)
                    PutGray(dib, x, y, int(random() % 256));
                else
                    Put(dib, x, y,
                        {int(x * 4 + random() % 20), int(y * 5 + random() % 20),
                         int((x + y) * 2 + random() % 20), 65535});
        return dib;
    }

    // A new processor for each call keeps anything cached by one run out of the next. An empty
    // settings function leaves the defaults in place, which is how the tests ask for no work at
    // all.
    CDIBPtr Run(const CDIBPtr& in, const Settings& settings, DevelopRenderRequest request,
                int inPlace = 0, int repairMode = 0) {
        CDevelopParams params;
        if (settings)
            settings(params);
        CDevelopProcessor processor;
        processor.SetRunRequest(request);
        return processor.ApplyGeometry(in, params, inPlace, 0, 0, 0, repairMode, CCloneHealHolder(),
                                       0);
    }
};

// The reference is written out by hand for each case and doesn't look at the settings function, so
// an error in one isn't repeated in the other.
struct ChainCase {
    const char* name;
    Settings settings;
    ChainStep reference;
    int raw = 0;
};

TEST_F(DevelopGeometryStageTest, EachStepMatchesItsFilterRunDirectly) {
    const CDIBPtr input = Picture();
    const ChainCase cases[] = {
        {"rotate 90", [](CDevelopParams& p) { p.Rotation->Active = 1, p.Rotation->Rotate90 = 1; },
         [](const CDIBPtr& in) { return Turned(in, 90); }},
        {"rotate 180", [](CDevelopParams& p) { p.Rotation->Active = 1, p.Rotation->Rotate90 = 2; },
         [](const CDIBPtr& in) { return Turned(in, 180); }},
        {"rotate -90", [](CDevelopParams& p) { p.Rotation->Active = 1, p.Rotation->Rotate90 = -1; },
         [](const CDIBPtr& in) { return Turned(in, 270); }},
        {"rotate code 3 is no turn",
         [](CDevelopParams& p) { p.Rotation->Active = 1, p.Rotation->Rotate90 = 3; },
         [](const CDIBPtr& in) { return in; }},
        {"rotate code with the group off", [](CDevelopParams& p) { p.Rotation->Rotate90 = 1; },
         [](const CDIBPtr& in) { return in; }},
        {"manual barrel, zoom grows by a tenth of the amount",
         [](CDevelopParams& p) {
             // A tenth of 25 is 2.5, and the whole-number zoom becomes 102. The combined case
             // further down uses 40 and so expects 104.
             p.LensDistortion->bActive = 1, p.LensDistortion->nCorrection = -25;
         },
         [](const CDIBPtr& in) { return Distort(in, 25, 1, 102); }},
        {"legacy pincushion zoom",
         [](CDevelopParams& p) {
             // A tenth of 28, cut to 2, comes off 100 and leaves 98. The next case has the same
             // correction without the legacy switch and gets its zoom from the cubic instead.
             p.LensDistortion->bActive = 1, p.LensDistortion->nCorrection = 28;
             p.LensDistortion->bLegacyScaleCalculation = 1;
         },
         [](const CDIBPtr& in) { return Distort(in, 28, 0, 98); }},
        {"pincushion zoom from the cubic",
         [](CDevelopParams& p) {
             p.LensDistortion->bActive = 1, p.LensDistortion->nCorrection = 28;
         },
         [](const CDIBPtr& in) {
             // This is half the height over the diagonal: 21.5 / 74.6, about 0.288. The cubic's
             // solution is taken relative to it, so a solution equal to r would mean a zoom of
             // 100. The conversion to int drops the fraction.
             const double r = 0.5 * 43 / std::sqrt(61.0 * 61 + 43 * 43);
             return Distort(in, 28, 0, int(SolveDistortionCubic(0.28, r) * 100 / r));
         }},
        {"aberration and defringe",
         [](CDevelopParams& p) {
             // With no lens correction set, the filter still has to run for the colour work, at
             // amount 0 and zoom 100 so that the geometry stays put.
             p.ChromaticAberration->bActive = 1, p.ChromaticAberration->nRedCyan = 30;
             p.ChromaticAberration->nBlueYellow = -20;
             p.ChromaticAberration->nDefringeStrength = 60;
         },
         [](const CDIBPtr& in) { return Distort(in, 0, 0, 100, 30, -20, 60); }},
        {"perspective", [](CDevelopParams& p) { SetPerspective(p); },
         [](const CDIBPtr& in) {
             CDevelopParams p;
             SetPerspective(p);
             return Perspective(in, p, nullptr);
         }},
        {"straighten",
         [](CDevelopParams& p) { p.Rotation->Active = 1, p.Rotation->StraightenAngle = -4.5; },
         [](const CDIBPtr& in) { return Straighten(in, -4.5, nullptr); }},
        {"straighten with perspective turns the quadrilateral instead",
         [](CDevelopParams& p) {
             // The reference has a single perspective call and no free rotation. The angle reaches
             // it through the settings from which the corners are built, so the picture is
             // resampled once.
             SetPerspective(p);
             p.Rotation->Active = 1, p.Rotation->StraightenAngle = 6;
         },
         [](const CDIBPtr& in) {
             CDevelopParams p;
             SetPerspective(p);
             p.Rotation->Active = 1, p.Rotation->StraightenAngle = 6;
             return Perspective(in, p, nullptr);
         }},
        {"crop", [](CDevelopParams& p) { SetCrop(p, 0.1, 0.2, 0.75, 0.9); },
         [](const CDIBPtr& in) {
             // 61 x 43: left 6, right 6 + 40, top 9, bottom 9 + 30.
             return Cropped(in, RECT{6, 9, 46, 39});
         }},
        {"whole crop is no crop", [](CDevelopParams& p) { SetCrop(p, 0, 0, 1, 1); },
         [](const CDIBPtr& in) { return in; }},
        {"crop fractions past the picture are held to it",
         [](CDevelopParams& p) { SetCrop(p, -0.5, 0.2, 1.5, 1); },
         [](const CDIBPtr& in) {
             // The left and right edges are held to 0 and 61. The top is 0.2 of 43, rounded to 9,
             // and the bottom is the picture's own edge at 43.
             return Cropped(in, RECT{0, 9, 61, 43});
         }},
        {"crop folded into the perspective",
         [](CDevelopParams& p) {
             // A crop after a perspective isn't a step of its own: the reference passes it as the
             // output rectangle of the perspective filter. Running the crop filter afterwards
             // would be a different chain.
             SetPerspective(p);
             SetCrop(p, 0.1, 0.05, 0.8, 0.9);
         },
         [](const CDIBPtr& in) {
             CDevelopParams p;
             SetPerspective(p);
             SetCrop(p, 0.1, 0.05, 0.8, 0.9);
             return Perspective(in, p, p.Crop.get());
         }},
        {"crop folded into the straighten",
         [](CDevelopParams& p) {
             p.Rotation->Active = 1, p.Rotation->StraightenAngle = 8;
             SetCrop(p, 0.15, 0.1, 0.85, 0.95);
         },
         [](const CDIBPtr& in) {
             // Only the crop is needed in these settings, as the angle goes to the helper
             // directly.
             CDevelopParams p;
             SetCrop(p, 0.15, 0.1, 0.85, 0.95);
             return Straighten(in, 8, p.Crop.get());
         }},
        {"everything in order",
         [](CDevelopParams& p) {
             // The reference reads from the inside out: turn by 270, lens correction, then
             // straighten with the crop folded in. The turn makes the 61 x 43 input 43 x 61, so
             // the lens correction and the crop fractions already work on the turned size.
             p.Rotation->Active = 1, p.Rotation->Rotate90 = -1, p.Rotation->StraightenAngle = 3;
             p.LensDistortion->bActive = 1, p.LensDistortion->nCorrection = -40;
             SetCrop(p, 0.05, 0.1, 0.9, 0.9);
         },
         [](const CDIBPtr& in) {
             CDevelopParams p;
             SetCrop(p, 0.05, 0.1, 0.9, 0.9);
             return Straighten(Distort(Turned(in, 270), 40, 1, 104), 3, p.Crop.get());
         }},
        {"RAW sensor turn added to the code",
         [](CDevelopParams& p) { p.Rotation->Active = 1, p.Rotation->Rotate90 = 1; },
         [](const CDIBPtr& in) { return Turned(Mirrored(in), 180); }, 1},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        DevelopRenderRequest request = Request(c.raw);
        // The sensor values are set for all cases, but only the one marked raw may react to them.
        // There the mirror comes first, and then the sensor's 90 degrees and the code's 90 make
        // one turn of 180. The other cases show that the values are ignored when the request isn't
        // raw.
        request.RawInfo.SensorRotation = 90;
        request.RawInfo.SensorFlip = 1;
        const CDIBPtr expected = c.reference(input);
        const CDIBPtr result = Run(input, c.settings, request);
        ASSERT_TRUE(expected && result);
        // Applies to the cases that change nothing too: without the in-place argument the caller
        // gets an object of its own.
        EXPECT_FALSE(result.Holds(input.Get()));
        EXPECT_TRUE(SamePixels(result, expected));
    }
}

// Whether idle settings give a copy or the input itself depends on the in-place argument alone.
// The flag set here must survive the copy, and an empty picture gives an empty result.
TEST_F(DevelopGeometryStageTest, NothingToDoGivesACopyOrTheInputItself) {
    const CDIBPtr input = Picture();
    input->AddProcessingFlags(0x20);
    const CDIBPtr copy = Run(input, nullptr, Request());
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy.Holds(input.Get()));
    EXPECT_TRUE(SamePixels(copy, input));
    EXPECT_EQ(copy->GetProcessingFlags(), 0x20u);
    EXPECT_TRUE(Run(input, nullptr, Request(), 1).Holds(input.Get()));
    EXPECT_FALSE(Run(CDIBPtr(), nullptr, Request()));
}

TEST_F(DevelopGeometryStageTest, FlagsAreCarriedAndSetByTheStepsThatRun) {
    const CDIBPtr input = Picture();
    input->AddProcessingFlags(0x20);
    const Settings aberration = [](CDevelopParams& p) {
        p.Rotation->Active = 1, p.Rotation->Rotate90 = 1;
        p.ChromaticAberration->bActive = 1, p.ChromaticAberration->nRedCyan = 10;
        p.ChromaticAberration->nDefringeStrength = 50;
    };
    // The 0x20 comes in with the input and passes through the turn. The colour shift adds 0x4 and
    // defringe adds 0x8.
    EXPECT_EQ(Run(input, aberration, Request())->GetProcessingFlags(), 0x20u | 0x4u | 0x8u);
    // RAW pictures are defringed later by the colour stage: no defringe, no flag 0x8.
    const CDIBPtr raw = Picture(61, 43, 64);
    // The defringe argument is left at 0 although the settings ask for 50, and the shift of 10
    // stays. This picture carried no flags, so 0x4 is the only one expected below.
    CDIBPtr expected = Distort(Turned(raw, 90), 0, 0, 100, 10);
    const CDIBPtr result = Run(raw, aberration, Request(1));
    ASSERT_TRUE(result);
    EXPECT_TRUE(SamePixels(result, expected));
    EXPECT_EQ(result->GetProcessingFlags(), 0x4u);
    // The vignette step sets 0x2, and a picture that carries it is not corrected again.
    const Settings vignette = [](CDevelopParams& p) {
        p.Vignette->Active = 1, p.Vignette->Strength = 60;
    };
    const CDIBPtr once = Run(input, vignette, Request());
    ASSERT_TRUE(once);
    EXPECT_FALSE(SamePixels(once, input));
    EXPECT_EQ(once->GetProcessingFlags() & 0x2u, 0x2u);
    // The second run gets the same settings, so only the 0x2 flag on its input can stop it from
    // correcting the vignette twice.
    EXPECT_TRUE(SamePixels(Run(once, vignette, Request()), once));
}

// A turn by 20 degrees enlarges the canvas to the bounding box, which leaves its corners outside
// the picture. The three background channels have different values, so swapped channels would be
// noticed too.
TEST_F(DevelopGeometryStageTest, UncoveredPixelsTakeTheBackgroundColour) {
    const CDIBPtr input = Picture();
    const CDIBPtr result = Run(
        input, [](CDevelopParams& p) { p.Rotation->Active = 1, p.Rotation->StraightenAngle = 20; },
        Request());
    ASSERT_TRUE(result);
    const auto corner = At(result, 0, 0);
    EXPECT_EQ(corner[0], 10);
    EXPECT_EQ(corner[1], 200);
    EXPECT_EQ(corner[2], 30);
}

TEST_F(DevelopGeometryStageTest, TheTurnReportsInItsShareOfTheWeights) {
    struct Reports {
        std::vector<double> fractions;
        // The user pointer brings the callback back to its collector, since a static function has
        // no object. Returning 1 lets the work go on; the mask test further down returns 0 to
        // cancel.
        static int Callback(void* user, UINT done, UINT total) {
            static_cast<Reports*>(user)->fractions.push_back(double(done) / total);
            return 1;
        }
    };
    // Over [0.2, 0.8]: the turn (weight 1, reporting 0.3 of it) comes first; the total weight
    // is 2 with a straighten (1) and 6 with a lens correction (5).
    const struct {
        Settings more;
        // The end points come to 0.29 with the straighten and 0.23 with the lens correction: the
        // same turn takes a smaller part of the range when heavier steps follow.
        double turnEnd;
    } cases[] = {
        {[](CDevelopParams& p) { p.Rotation->StraightenAngle = 5; }, 0.2 + 0.6 * 0.3 / 2},
        {[](CDevelopParams& p) {
             p.LensDistortion->bActive = 1, p.LensDistortion->nCorrection = 9;
         },
         0.2 + 0.6 * 0.3 / 6},
    };
    for (const auto& c : cases) {
        Reports reports;
        CDevelopParams params;
        params.progress = &Reports::Callback;
        params.progressUser = &reports;
        params.progressFrom = 0.2;
        params.progressTo = 0.8;
        params.Rotation->Active = 1, params.Rotation->Rotate90 = 1;
        // Runs after the Rotation group has been switched on, which the straighten case relies on,
        // as it sets only the angle.
        c.more(params);
        CDevelopProcessor processor;
        processor.SetRunRequest(Request());
        ASSERT_TRUE(processor.ApplyGeometry(Picture(200, 150), params, 0, 0, 0, 0, 0,
                                            CCloneHealHolder(), 0));
        ASSERT_FALSE(reports.fractions.empty());
        // The turn's reports run up to the end of its share and stay inside it.
        const auto end = std::find_if(reports.fractions.begin(), reports.fractions.end(),
                                      [&](double f) { return std::fabs(f - c.turnEnd) < 1e-6; });
        ASSERT_NE(end, reports.fractions.end());
        for (auto f = reports.fractions.begin(); f != end; ++f) {
            EXPECT_GE(*f, 0.2 - 1e-9);
            EXPECT_LT(*f, c.turnEnd);
        }
    }
}

// The mask pass: a list whose first entry has a live brush with an amount.
LocalAdjustmentList MaskList(const CDIBPtr& mask, int orientation) {
    LocalAdjustmentList list;
    list.Active = 1;
    list.MasksNeedOrientation = orientation;
    for (int i = 0; i < 2; ++i) {
        list.Entries[std::size_t(i)].Active = 1;
        list.Entries[std::size_t(i)].Enabled = i == 0 ? 1 : 0;
        list.Entries[std::size_t(i)].Exposure = 0.5;
        list.Entries[std::size_t(i)].Mask = mask;
    }
    return list;
}

// The vignette and colour settings are there to be ignored: the expected mask is a plain turn of
// the input. The brush has to follow the picture's shape, while its values are coverage and not
// colour.
TEST_F(DevelopGeometryStageTest, MasksGetTheGeometryWithoutVignetteOrColourAndTheirOrientation) {
    const CDIBPtr mask = Picture(61, 43, 8);
    CDevelopParams params;
    params.Rotation->Active = 1, params.Rotation->Rotate90 = 2;
    params.Vignette->Active = 1, params.Vignette->Strength = 80;
    params.ChromaticAberration->bActive = 1, params.ChromaticAberration->nRedCyan = 40;
    params.ChromaticAberration->nDefringeStrength = 70;
    DevelopRenderRequest request = Request(1);
    request.RawInfo.SensorRotation = 90;
    // For raw pictures, orientation 0 adds the sensor's 90 to the 180 of the settings and gives
    // 270; 1 applies the 180 alone, and 2 means that nothing is left to do. For other pictures
    // there is no sensor turn, so 0 gives 180 and 1 already leaves the list alone.
    struct Case {
        int raw, orientation;
        int turn; // -1: the list is left alone
    } const cases[] = {{1, 0, 270}, {1, 1, 180}, {1, 2, -1}, {0, 0, 180}, {0, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw " << c.raw << " orientation " << c.orientation);
        // The pass replaces masks inside the list, so each case needs a list of its own. The
        // source mask can be shared, as the pass has to put new objects in its place.
        LocalAdjustmentList list = MaskList(mask, c.orientation);
        request.IsRaw = c.raw;
        CDevelopProcessor processor;
        processor.SetRunRequest(request);
        processor.TransformListMasks(list, params, request, c.raw);
        const CDIBPtr& result = list.Entries[0].Mask;
        ASSERT_TRUE(result);
        if (c.turn < 0) {
            // Left alone means the same object, not an equal copy. The clearing of entries that
            // aren't enabled isn't expected on this path, so the case ends here.
            EXPECT_TRUE(result.Holds(mask.Get()));
            continue;
        }
        EXPECT_TRUE(SamePixels(result, Turned(mask, c.turn)));
        EXPECT_FALSE(list.Entries[1].Mask) << "an entry that is not enabled loses its mask";
    }
    // A list without an active effect loses every mask.
    LocalAdjustmentList idle = MaskList(mask, 0);
    idle.Active = 0;
    CDevelopProcessor().TransformListMasks(idle, params, request, 1);
    for (const LocalAdjustmentEntry& entry : idle.Entries)
        EXPECT_FALSE(entry.Mask);
}

// A cancelled turn must not leave the old mask behind: with the picture turned and the mask not,
// the brush would act in the wrong place. An empty mask is the result to expect instead.
TEST_F(DevelopGeometryStageTest, AMaskWhoseGeometryFailsBecomesEmpty) {
    // The caller's progress callback cancels the turn of the mask.
    CDevelopParams params;
    params.Rotation->Active = 1, params.Rotation->Rotate90 = 1;
    params.progress = [](void*, UINT, UINT) { return 0; };
    LocalAdjustmentList list = MaskList(Picture(61, 43, 8), 0);
    CDevelopProcessor processor;
    processor.TransformListMasks(list, params, Request(), 0);
    EXPECT_FALSE(list.Entries[0].Mask);
}

// Automatic correction through our bridge library, which the test program's folder does not
// hold: the processor is given the objects of a bridge loaded from a copy of it.
const LensBridge& GeometryBridge() {
    struct Folder {
        // The folder member is complete before this body runs, because members are initialised
        // first, so its path can be used here. The copy then gets full owner permissions whatever
        // the source file had.
        Folder() {
            fs::copy_file(fs::path(RF_PROGRAM_DIR) / "OptiqBridge.so",
                          folder.File("OptiqBridge.so"));
            fs::permissions(folder.File("OptiqBridge.so"), fs::perms::owner_all);
        }
        TempFolder folder;
    };
    static const Folder folder;
    static const LensBridge bridge(Utf8ToWide(folder.folder.Path()));
    return bridge;
}

// A smooth scene with detail at every place, different in each channel.
int Scene(double x, double y, int channel) {
    const double phase = channel * 1.3;
    return int(std::lround(128 + 90 * std::sin(x / 7.0 + phase) * std::cos(y / 9.0 - phase)));
}

// The camera's picture of the scene: each place shows the scene where the lens object of
// direction 1 puts it (per channel with TCA), sampled exactly.
CDIBPtr CameraPicture(const AutoLensCorrectionParams& record, int width, int height) {
    AutoLensCorrectionParams forward = record;
    forward.m_bFlag1 = 1;
    std::unique_ptr<CLensFunModWrapper> lens(GeometryBridge().CreateLensObject(forward));
    // Prepare takes the height first, unlike the width and height order of this function.
    if (!lens || lens->Prepare(height, width) == 0)
        return CDIBPtr();
    // Per-channel mapping gives three x, y pairs for each pixel, in the order red, green, blue.
    // Otherwise one pair serves all three channels. The row buffer is sized by this count and is
    // filled one picture row at a time.
    const int values = lens->IsPerChannel() ? 6 : 2;
    CDIBPtr picture = GetDIBFactory()->GetDIB(width, height, 24, 0, nullptr, nullptr, FALSE, 0);
    std::vector<float> row(std::size_t(width) * values);
    for (int y = 0; y < height; ++y) {
        lens->MapRun(0, y, width, 1, row.data());
        for (int x = 0; x < width; ++x) {
            const float* at = row.data() + std::size_t(x) * values;
            std::array<int, 4> rgb{};
            for (int c = 0; c < 3; ++c) {
                const float* p = values == 6 ? at + 2 * c : at;
                rgb[std::size_t(c)] = Scene(p[0], p[1], c);
            }
            // The lens counts rows from the top while the bitmap stores them from the bottom, so y
            // = 0 goes to row height - 1. Within a pixel the bytes are blue, green, red.
            BYTE* pixel = picture->GetRow(height - 1 - y) + 3 * x;
            pixel[2] = BYTE(rgb[0]), pixel[1] = BYTE(rgb[1]), pixel[0] = BYTE(rgb[2]);
        }
    }
    return picture;
}

// Against the scene, over the middle (the corrected picture's rim shows the background).
double Psnr(const CDIBPtr& picture) {
    const int w = picture->GetWidth(), h = picture->GetHeight();
    double sum = 0;
    int count = 0;
    for (int y = h / 10; y < h - h / 10; ++y)
        for (int x = w / 10; x < w - w / 10; ++x) {
            const BYTE* pixel = picture->GetRow(h - 1 - y) + 3 * x;
            for (int c = 0; c < 3; ++c) {
                const double d = pixel[2 - c] - Scene(x, y, c);
                sum += d * d;
                ++count;
            }
        }
    return 10 * std::log10(255.0 * 255.0 / std::max(sum / count, 1e-12));
}

// The scene is bent by the lens object in direction 1, and the stage then has to undo it using the
// unchanged record. Because the scene is a formula, the result can be compared with exact values
// instead of a stored picture.
TEST_F(DevelopGeometryStageTest, ADatabaseLensIsCorrectedBackWithAndWithoutTCA) {
    const DatabaseLens found;
    ASSERT_NE(found.lens, nullptr) << "no calibrated lens in the installed lensfun database";
    const int width = 480, height = 320;
    for (const int tca : {0, 1}) {
        SCOPED_TRACE(testing::Message() << lf_mlstr_get(found.lens->Model) << " tca " << tca);
        AutoLensCorrectionParams record = found.Record();
        record.m_dScale = 1.0; // the lens model alone, no zoom either way
        record.m_bDoTCA = tca;
        const CDIBPtr camera = CameraPicture(record, width, height);
        CDevelopParams params;
        params.LensDistortion->bActive = 1;
        params.LensDistortion->bIsAutoCorrectionEnabled = 1;
        *params.LensDistortion->AutoLensCorrectionParams = record;
        CDevelopProcessor processor;
        processor.SetRunRequest(Request());
        int made = 0;
        // Hands the processor objects from the copied bridge in place of its usual source and
        // counts them. One run must ask for exactly one object. The counter is captured by
        // reference, so it has to outlive the run.
        processor.SetLensObjectMaker([&made](const AutoLensCorrectionParams& lens) {
            ++made;
            return GeometryBridge().CreateLensObject(lens);
        });
        const CDIBPtr corrected =
            processor.ApplyGeometry(camera, params, 0, 0, 0, 0, 0, CCloneHealHolder(), 0);
        // Catches a failed camera picture as well, since an empty input gives an empty result.
        // Both measurements below need real pictures.
        ASSERT_TRUE(corrected);
        EXPECT_EQ(made, 1);
        const double before = Psnr(camera), after = Psnr(corrected);
        RecordProperty(tca ? "psnr_tca" : "psnr", std::to_string(after));
        std::printf("lens %s, TCA %d: PSNR %.1f dB uncorrected, %.1f dB corrected\n",
                    lf_mlstr_get(found.lens->Model), tca, before, after);
        // 38 dB is a mean squared error of about 10, or some 3 levels out of 255. The next check
        // demands a gain of 8 dB, an error at least six times smaller, so a lens that hardly bends
        // the picture can't pass for a working correction.
        EXPECT_GT(after, 38.0);
        EXPECT_GT(after, before + 8.0);
    }
}

// Automatic correction is asked for but no lens object can be had, so the stage has to fall back
// to the manual amount. The expected picture is the one from the manual barrel case: amount 25,
// mode 1, zoom 102.
TEST_F(DevelopGeometryStageTest, WithoutTheBridgeTheManualCorrectionStillApplies) {
    const CDIBPtr input = Picture();
    CDevelopParams params;
    params.LensDistortion->bActive = 1;
    params.LensDistortion->bIsAutoCorrectionEnabled = 1;
    params.LensDistortion->nCorrection = -25;
    CDevelopProcessor processor; // the process's bridge: none beside the test program
    processor.SetRunRequest(Request());
    const CDIBPtr result =
        processor.ApplyGeometry(input, params, 0, 0, 0, 0, 0, CCloneHealHolder(), 0);
    ASSERT_TRUE(result);
    EXPECT_TRUE(SamePixels(result, Distort(input, 25, 1, 102)));
}

} // namespace
