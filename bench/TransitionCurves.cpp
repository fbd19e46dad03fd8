// Draws every transition type through the layer renderer from pure red to pure blue, and between
// two equal greys, at 13 moments across both halves (t = 0, 1/12, ..., 1), and prints each type's
// curve: the mean place of the frame on the way from red to blue (0 to 1), the largest distance
// of a pixel from a straight mix of the two, the largest step of the greys away from their grey,
// and the frames that are mostly black. A regression in any type's look shows in its line.
#include "effects/D2DTransition.h"
#include "tests/canvas/TransitionCurveRig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr UINT32 kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGrey = 0xFF808080;

const char* const kNames[kD2DTransitionTypeCount] = {
    "SlideLeft", "SlideRight",       "Barn",         "Insert",
    "DepositUp", "Blinds",           "Checkerboard", "Skew",
    "Fold",      "RoundZoom",        "Fade",         "ZigZag",
    "Pixelate",  "FadeThroughBlack", "Iris",         "RadialWipe",
    "Wheel",     "Strips",           "SlideTop",     "SlideBottom",
    "PuzzleIn",  "PuzzleOut",        "Stretch",      "Spiral",
    "Flip",      "FadeThroughWhite", "Ripple",       "CircleStretch",
    "Cube",      "GradientWipe"};

} // namespace

int main() {
    TransitionCurveRig rig(320, 180);
    if (!rig.Ready()) {
        std::fprintf(stderr, "bench_transition_curves: no drawing context\n");
        return 1;
    }
    std::printf("type name              red->blue progress at t = 0, 1/12 .. 1"
                "                                  off-mix grey-step dark\n");
    for (int type = 0; type < kD2DTransitionTypeCount; ++type) {
        double curve[TransitionCurveRig::kSteps + 1];
        double offMix = 0, greyStep = 0;
        int dark = 0;
        if (!rig.Build(type, kRed, kBlue)) {
            std::fprintf(stderr, "bench_transition_curves: type %d could not be built\n", type);
            return 1;
        }
        for (int k = 0; k <= TransitionCurveRig::kSteps; ++k) {
            const TransitionReading r =
                ReadTransitionFrame(rig.Frame(double(k) / TransitionCurveRig::kSteps), kRed, kBlue);
            curve[k] = r.progress;
            offMix = std::max(offMix, r.offMix);
            dark += r.dark > 0.5;
        }
        rig.Build(type, kGrey, kGrey);
        for (int k = 0; k <= TransitionCurveRig::kSteps; ++k) {
            const std::vector<UINT32> pixels = rig.Frame(double(k) / TransitionCurveRig::kSteps);
            for (const UINT32 p : pixels)
                for (int shift : {0, 8, 16})
                    greyStep = std::max(greyStep, std::fabs(double(ChannelOf(p, shift)) - 128));
        }
        std::printf("%4d %-17s", type, kNames[type]);
        for (const double v : curve)
            std::printf(" %5.3f", v);
        std::printf(" %7.0f %9.0f %4d\n", offMix, greyStep, dark);
    }
    return 0;
}
